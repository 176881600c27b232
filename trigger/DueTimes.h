#pragma once

#include "core/FormatSettings.h"
#include "trigger/TriggerList.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <vector>

// When the entries of the trigger list fall due, as UTC seconds. A local date and time becomes its
// UTC second by the zone's rules: a time that a daylight-saving change skips falls due at the
// first second after the jump, a time that comes twice falls due once, at its first occurrence.
// The due check examines the local seconds by the same rule, so both agree on every second.

// The UTC second of a local date and time in zone, by the rule above.
qint64 DueInstant(const QDate& date, const QTime& time, const QTimeZone& zone);

// The local days of one zone under one set of formats, as the due rule reads them: each date's
// text, its weekday read back from that text, and the UTC second of each of its local times.
// Days are kept once computed. One caller at a time.
class TDueCalendar
{
public:
    TDueCalendar(const QTimeZone& zone, const TFormatSettings& settings);
    Q_DISABLE_COPY_MOVE(TDueCalendar)

    const QTimeZone& Zone() const { return m_zone; }
    const TFormatSettings& Settings() const { return m_settings; }

    // The UTC second at which a second of the day of a local date falls due.
    qint64 Instant(const QDate& date, int secondOfDay);
    // The local date of a UTC second.
    QDate LocalDate(qint64 second) const;
    // The date's text in the short date format.
    const QString& DateText(const QDate& date);
    // The weekday the due check gives the date: its text read back (1 = Sunday ... 7 = Saturday;
    // 0 when the text does not read back as a date).
    int Weekday(const QDate& date);

    // The second of the day whose long-time text is timeText; none when no second is written so.
    std::optional<int> SecondOfDay(const QString& timeText);
    // The date whose short-date text is dateText; none when no date is written so.
    std::optional<QDate> Date(const QString& dateText);

    // One local day: its texts, and the zone's offsets around it (at most one change near a day).
    struct TDay
    {
        QString Text;
        int Weekday = 0;
        bool HasTexts = false;
        qint64 LocalStart = 0; // 00:00:00 of the day, counted as if it were UTC
        int OffsetBefore = 0;  // seconds east of UTC before the change
        int OffsetAfter = 0;   // and after it; equal when the day has none
        qint64 Change = 0;     // the UTC second the change takes effect
        qint64 Instant(int secondOfDay) const;
    };
    const TDay& Day(const QDate& date);

private:
    TDay& Offsets(const QDate& date); // the day with its offsets, its texts perhaps not yet
    int Offset(qint64 second) const;
    QString TimeText(int secondOfDay) const;

    QTimeZone m_zone;
    TFormatSettings m_settings;
    QHash<qint64, TDay> m_days; // by Julian day
    QHash<QString, std::optional<int>> m_times;
    QHash<QString, std::optional<QDate>> m_dates;
    // Every second of the day by its text, made only for texts the plain reading cannot place.
    std::unique_ptr<QHash<QString, int>> m_allTimes;
};

// Whether fired entries count.
enum class TFiredEntries
{
    Skip,
    Include
};

// The first UTC second at or after from at which the entry falls due under the due rule: its time
// text on a day whose date text equals its date, or whose weekday flag is exactly "1". None when it
// never does again (no time, neither date nor weekday, texts the formats never write) or, when
// fired entries are skipped, when it has fired.
std::optional<qint64> NextDueSecond(const TRec& entry, qint64 from, TDueCalendar& calendar,
                                    TFiredEntries fired = TFiredEntries::Skip);

// The UTC seconds in (from, to] at which the entry falls due, in order, fired or not: the due times
// of a gap that no tick examined.
std::vector<qint64> DueSecondsBetween(const TRec& entry, qint64 from, qint64 to, TDueCalendar& calendar);

// The due times of every entry with at least one in (from, to], in list order: the due times of a
// gap after the second examined last. No second examined (a first start) or a clock set back
// (to not after from) hold none.
struct TEntryDueTimes
{
    int Index = -1;
    std::vector<qint64> Seconds;
};
std::vector<TEntryDueTimes> DueTimesBetween(const std::vector<TRec>& entries, std::optional<qint64> from,
                                            qint64 to, const QTimeZone& zone,
                                            const TFormatSettings& settings);

// The earliest second, from a given one on, at which an entry of a trigger list that has not fired
// falls due. The entries are read once per build of the list; the answer is kept until the list, a
// fired flag, the zone or the formats change, the clock goes back or the answer has passed, so
// asking after every examined second costs next to nothing. One caller at a time.
class TNextDueSearch
{
public:
    TNextDueSearch() = default;
    Q_DISABLE_COPY_MOVE(TNextDueSearch)

    std::optional<qint64> Next(const TTriggerList& list, qint64 from, const QTimeZone& zone,
                               const TFormatSettings& settings);

    // How often the answer was worked out anew (not kept); for the benchmark and the tests.
    int Searches() const { return m_searches; }

private:
    struct TEntry
    {
        int SecondOfDay = -1; // -1: never due
        quint8 Days = 0;      // bit n: weekday n (1 = Sunday) flagged "1"
        QDate Date;           // invalid: no date the format writes
    };
    void Index(const std::vector<TRec>& entries);
    std::optional<qint64> Search(qint64 from);

    std::unique_ptr<TDueCalendar> m_calendar;
    std::optional<TTriggerListVersion> m_version;
    std::vector<TEntry> m_entries;
    std::vector<qint32> m_fired;
    bool m_known = false;
    qint64 m_from = 0;
    std::optional<qint64> m_next;
    int m_searches = 0;
};
