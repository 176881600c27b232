/*
 * Turns entries' launch time and date texts into UTC seconds in a zone. TDueCalendar caches, per
 * local day, the offsets around that day and the second of any offset change; on first request it
 * adds the day's date text and weekday, and it caches parsed time and date texts, failures
 * included. NextDueSecond, DueSecondsBetween and TNextDueSearch walk local days through one
 * calendar, matching an entry by date text or weekday flag and mapping its time of day through
 * TDay::Instant. TNextDueSearch keeps an index of the list and its last answer.
 */
#include "trigger/DueTimes.h"

#include <algorithm>
#include <array>

namespace {

constexpr qint64 SecondsPerDay = 86400;
// Days kept by a calendar before it starts afresh (a gap of centuries, a clock set far ahead).
constexpr qsizetype MaxKeptDays = 100000;

// The numbers of a text, in their order.
QList<int> Numbers(const QString& text)
{
    QList<int> numbers;
    int value = 0;
    int digits = 0;
    for (const QChar c : text) {
        // A run of digits is capped at six so that no value overflows int; the seventh digit ends
        // the number and is dropped, so "1234567" gives only 123456.
        if (c >= u'0' && c <= u'9' && digits < 6) {
            value = value * 10 + (c.unicode() - u'0');
            ++digits;
            continue;
        }
        if (digits > 0)
            numbers.append(value);
        value = 0;
        digits = 0;
    }
    if (digits > 0)
        numbers.append(value);
    return numbers;
}

bool DueOn(const TRec& entry, const TDueCalendar::TDay& day)
{
    // An entry is due on a day when its launch date is literally that day's text, or when its
    // weekday flag for that day is "1".
    return entry.launchdate == day.Text || entry.DayFlag(day.Weekday) == QLatin1String("1");
}

bool AnyDayFlag(const TRec& entry)
{
    for (int day = 1; day <= 7; ++day) {
        if (entry.DayFlag(day) == QLatin1String("1"))
            return true;
    }
    return false;
}

} // namespace

qint64 TDueCalendar::TDay::Instant(int secondOfDay) const
{
    // local is the wall time read as if it were UTC, so subtracting the offset gives the UTC
    // second.
    const qint64 local = LocalStart + secondOfDay;
    if (OffsetBefore == OffsetAfter)
        return local - OffsetBefore;
    // Read with the offset before the change, the time must lie before it; with the one after,
    // after it. Both: a repeated time, its first occurrence. Neither: skipped, the change itself.
    const qint64 early = local - OffsetBefore;
    const qint64 late = local - OffsetAfter;
    const bool earlyHolds = early < Change;
    const bool lateHolds = late >= Change;
    // Take an offset rising from 3600 to 7200 at Change = LocalStart + 3600. Local 02:30 is
    // LocalStart + 9000; early, LocalStart + 5400, is not before Change, and late, LocalStart +
    // 1800, is not after it, so the time lands on Change. With 7200 falling to 3600 at the same
    // Change, both hold and early, LocalStart + 1800, is taken.
    if (earlyHolds && lateHolds)
        return std::min(early, late);
    if (earlyHolds)
        return early;
    if (lateHolds)
        return late;
    return Change;
}

TDueCalendar::TDueCalendar(const QTimeZone& zone, const TFormatSettings& settings)
    : m_zone(zone.isValid() ? zone : QTimeZone::utc()), m_settings(settings)
{}

int TDueCalendar::Offset(qint64 second) const
{
    return m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(second, Qt::UTC));
}

TDueCalendar::TDay& TDueCalendar::Offsets(const QDate& date)
{
    const qint64 key = date.toJulianDay();
    const auto found = m_days.find(key);
    if (found != m_days.end())
        return *found;
    // The whole cache is dropped once it holds MaxKeptDays days, rather than evicting single
    // entries.
    if (m_days.size() >= MaxKeptDays)
        m_days.clear();
    TDay day;
    day.LocalStart = QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // Every UTC second of the day's local times lies in this window, whatever the offset.
    qint64 low = day.LocalStart - SecondsPerDay;
    qint64 high = day.LocalStart + 2 * SecondsPerDay;
    day.OffsetBefore = Offset(low);
    day.OffsetAfter = Offset(high);
    day.Change = high;
    if (day.OffsetBefore != day.OffsetAfter) {
        // The zone changes its offset once in the window: the first second of the new one.
        while (high - low > 1) {
            // Bisection keeps Offset(low) equal to OffsetBefore and Offset(high) different, so it
            // ends with high on the first second of the new offset, in about 18 steps over the
            // three-day window.
            const qint64 middle = low + (high - low) / 2;
            if (Offset(middle) == day.OffsetBefore)
                low = middle;
            else
                high = middle;
        }
        day.Change = high;
    }
    return *m_days.insert(key, day);
}

const TDueCalendar::TDay& TDueCalendar::Day(const QDate& date)
{
    TDay& day = Offsets(date);
    // Texts are formatted only when Day is asked; Instant and DueInstant need only the offsets.
    if (!day.HasTexts) {
        day.Text =
            FormatDateTime(m_settings.ShortDateFormat, QDateTime(date, QTime(0, 0), Qt::UTC), m_settings);
        // Qt's Sunday 7 becomes 1 and Saturday 6 becomes 7; a date text that does not parse back
        // gives weekday 0, which matches no flag mask in Search.
        const std::optional<QDate> parsed = StrToDate(day.Text, m_settings);
        // Qt counts Monday 1 ... Sunday 7; the flags count Sunday 1 ... Saturday 7.
        day.Weekday = parsed ? parsed->dayOfWeek() % 7 + 1 : 0;
        day.HasTexts = true;
    }
    return day;
}

qint64 TDueCalendar::Instant(const QDate& date, int secondOfDay)
{
    return Offsets(date).Instant(secondOfDay);
}

QDate TDueCalendar::LocalDate(qint64 second) const
{
    return QDateTime::fromSecsSinceEpoch(second, m_zone).date();
}

const QString& TDueCalendar::DateText(const QDate& date)
{
    return Day(date).Text;
}

int TDueCalendar::Weekday(const QDate& date)
{
    return Day(date).Weekday;
}

QString TDueCalendar::TimeText(int secondOfDay) const
{
    // A fixed date in UTC means only the time of day affects the text; a second of day past
    // midnight wraps through addSecs.
    const QDateTime wall(QDate(2000, 1, 1), QTime(0, 0).addSecs(secondOfDay), Qt::UTC);
    return FormatDateTime(m_settings.LongTimeFormat, wall, m_settings);
}

std::optional<int> TDueCalendar::SecondOfDay(const QString& timeText)
{
    const auto known = m_times.constFind(timeText);
    if (known != m_times.constEnd())
        return *known;
    std::optional<int> result;
    const QList<int> numbers = Numbers(timeText);
    // Under a format writing "hh:mm:ss AP", for instance, "02:15:30 PM" fails as hour 2 and
    // matches as hour 14, while "12:00:00 AM" fails as 12, skips 24 and matches as 0.
    if (numbers.size() >= 3 && numbers[1] < 60 && numbers[2] < 60) {
        // Hours, minutes and seconds in this order, on a 24- or a 12-hour clock; the text the
        // formats write for the second decides.
        for (const int hour : {numbers[0], numbers[0] + 12, numbers[0] - 12}) {
            if (hour < 0 || hour > 23)
                continue;
            const int second = hour * 3600 + numbers[1] * 60 + numbers[2];
            if (TimeText(second) == timeText) {
                result = second;
                break;
            }
        }
    }
    if (!result && numbers.size() >= 2) {
        // A format of another order: every second of the day, written once.
        if (!m_allTimes) {
            m_allTimes = std::make_unique<QHash<QString, int>>();
            m_allTimes->reserve(int(SecondsPerDay));
            // The table is built downward so that, where several seconds share one text (a format
            // without seconds), the earliest second is kept: "00:01" under "hh:mm" maps to 60.
            for (int second = int(SecondsPerDay) - 1; second >= 0; --second)
                m_allTimes->insert(TimeText(second), second);
        }
        const auto found = m_allTimes->constFind(timeText);
        if (found != m_allTimes->constEnd())
            result = *found;
    }
    // Failures are cached too, so an unreadable text is worked out only once per calendar.
    m_times.insert(timeText, result);
    return result;
}

std::optional<QDate> TDueCalendar::Date(const QString& dateText)
{
    const auto known = m_dates.constFind(dateText);
    if (known != m_dates.constEnd())
        return *known;
    std::optional<QDate> result = StrToDate(dateText, m_settings);
    // A date is kept only if it formats back to the same text, since DueOn compares launchdate
    // with the day's text literally.
    if (result && DateText(*result) != dateText)
        result.reset();
    m_dates.insert(dateText, result);
    return result;
}

qint64 DueInstant(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    TDueCalendar calendar(zone, TFormatSettings());
    return calendar.Instant(date, time.msecsSinceStartOfDay() / 1000);
}

std::optional<qint64> NextDueSecond(const TRec& entry, qint64 from, TDueCalendar& calendar,
                                    TFiredEntries fired)
{
    if (fired == TFiredEntries::Skip && entry.fired != 0)
        return std::nullopt;
    const std::optional<int> time = calendar.SecondOfDay(entry.launchtime);
    if (!time)
        return std::nullopt;
    // From the day before (a local day can begin before its UTC one) through a whole week on.
    const QDate first = calendar.LocalDate(from).addDays(-1);
    const QDate last = first.addDays(8);
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const TDueCalendar::TDay& local = calendar.Day(day);
        if (!DueOn(entry, local))
            continue;
        const qint64 at = local.Instant(*time);
        if (at >= from)
            return at;
    }
    // A launch date beyond the window is converted directly; a date before the window, or a date
    // text that does not read back, gives nothing.
    if (!entry.launchdate.isEmpty()) {
        const std::optional<QDate> date = calendar.Date(entry.launchdate);
        if (date && *date > last)
            return calendar.Instant(*date, *time);
    }
    return std::nullopt;
}

std::vector<qint64> DueSecondsBetween(const TRec& entry, qint64 from, qint64 to, TDueCalendar& calendar)
{
    std::vector<qint64> seconds;
    if (to <= from)
        return seconds;
    const std::optional<int> time = calendar.SecondOfDay(entry.launchtime);
    if (!time)
        return seconds;
    // The gap is (from, to], excluding from and including to; its days run in local dates from the
    // day before from + 1 to the day after to.
    const QDate first = calendar.LocalDate(from + 1).addDays(-1);
    const QDate last = calendar.LocalDate(to).addDays(1);
    // Entries without any weekday flag are handled directly, so a long gap does not walk every day
    // for them.
    if (!AnyDayFlag(entry)) {
        // A date task: its one day, if the gap holds it.
        if (entry.launchdate.isEmpty())
            return seconds;
        const std::optional<QDate> date = calendar.Date(entry.launchdate);
        if (date && *date >= first && *date <= last) {
            const qint64 at = calendar.Instant(*date, *time);
            if (at > from && at <= to)
                seconds.push_back(at);
        }
        return seconds;
    }
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const TDueCalendar::TDay& local = calendar.Day(day);
        if (!DueOn(entry, local))
            continue;
        const qint64 at = local.Instant(*time);
        if (at > from && at <= to)
            seconds.push_back(at);
    }
    return seconds;
}

std::vector<TEntryDueTimes> DueTimesBetween(const std::vector<TRec>& entries, std::optional<qint64> from,
                                            qint64 to, const QTimeZone& zone, const TFormatSettings& settings)
{
    std::vector<TEntryDueTimes> due;
    // Nothing is returned without a previous second, or when to is not after it. Each entry with
    // due seconds is listed under its index, and one calendar serves all entries, so each day's
    // offsets and texts are worked out once.
    if (!from || to <= *from)
        return due;
    TDueCalendar calendar(zone, settings);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::vector<qint64> seconds = DueSecondsBetween(entries[i], *from, to, calendar);
        if (!seconds.empty())
            due.push_back({int(i), std::move(seconds)});
    }
    return due;
}

std::optional<qint64> TNextDueSearch::Next(const TTriggerList& list, qint64 from, const QTimeZone& zone,
                                           const TFormatSettings& settings)
{
    const QTimeZone effective = zone.isValid() ? zone : QTimeZone::utc();
    // A new zone or new settings change how texts parse, so the calendar is rebuilt and the
    // version forgotten, which forces a reindex below.
    if (!m_calendar || m_calendar->Zone() != effective || m_calendar->Settings() != settings) {
        m_calendar = std::make_unique<TDueCalendar>(effective, settings);
        m_version.reset();
    }
    TTriggerListVersion current = list.Version();
    // Same build with another change: only the fired flags are reread.
    if (m_version && current.Build == m_version->Build && current.Change != m_version->Change)
        m_fired = list.FiredFlags(current);
    // A new build, or no index yet: the entries are reread and reindexed along with their fired
    // flags.
    if (!m_version || current.Build != m_version->Build) {
        const std::vector<TRec> entries = list.Entries(current);
        Index(entries);
        m_fired.clear();
        for (const TRec& entry : entries)
            m_fired.push_back(entry.fired);
    }
    if (!m_version || current != *m_version) {
        m_version = current;
        m_known = false;
    }
    // The last answer still holds while the version is unchanged, from has not gone back and no
    // due second has been passed: an answer of 500 found from 100 still serves from 300, but not
    // from 600.
    if (m_known && from >= m_from && (!m_next || *m_next >= from))
        return m_next;
    m_next = Search(from);
    m_from = from;
    m_known = true;
    return m_next;
}

void TNextDueSearch::Index(const std::vector<TRec>& entries)
{
    m_entries.clear();
    m_entries.reserve(entries.size());
    for (const TRec& entry : entries) {
        TEntry indexed;
        if (const std::optional<int> time = m_calendar->SecondOfDay(entry.launchtime))
            indexed.SecondOfDay = *time;
        for (int day = 1; day <= 7; ++day) {
            if (entry.DayFlag(day) == QLatin1String("1"))
                indexed.Days |= quint8(1u << day);
        }
        if (!entry.launchdate.isEmpty())
            indexed.Date = m_calendar->Date(entry.launchdate).value_or(QDate());
        m_entries.push_back(indexed);
    }
}

std::optional<qint64> TNextDueSearch::Search(qint64 from)
{
    ++m_searches;
    constexpr int Days = 9; // the day before, today and a week on
    std::array<QDate, Days> dates;
    std::array<TDueCalendar::TDay, Days> days;
    std::array<quint8, Days> weekdays{};
    dates[0] = m_calendar->LocalDate(from).addDays(-1);
    for (int k = 0; k < Days; ++k) {
        if (k > 0)
            dates[k] = dates[k - 1].addDays(1);
        // TDay values are copied, so they stay valid if the calendar drops its day cache while
        // this array fills.
        days[k] = m_calendar->Day(dates[k]);
        weekdays[k] = days[k].Weekday > 0 ? quint8(1u << days[k].Weekday) : quint8(0);
    }
    std::optional<qint64> best;
    const std::size_t count = std::min(m_entries.size(), m_fired.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TEntry& entry = m_entries[i];
        // Fired entries are left out, and so are entries with a negative SecondOfDay; Index sets
        // SecondOfDay only for a time that parsed.
        if (m_fired[i] != 0 || entry.SecondOfDay < 0)
            continue;
        std::optional<qint64> at;
        for (int k = 0; k < Days; ++k) {
            if (entry.Date != dates[k] && (entry.Days & weekdays[k]) == 0)
                continue;
            const qint64 candidate = days[k].Instant(entry.SecondOfDay);
            if (candidate >= from) {
                at = candidate;
                break;
            }
        }
        if (!at && entry.Date.isValid() && entry.Date > dates[Days - 1])
            at = m_calendar->Instant(entry.Date, entry.SecondOfDay);
        if (at && (!best || *at < *best))
            best = at;
    }
    return best;
}
