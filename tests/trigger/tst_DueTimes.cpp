// When trigger-list entries fall due, as UTC seconds: the next due second of one entry and of the
// whole list, and the due times in a gap; date and weekday tasks, midnight, a week, the
// daylight-saving nights in Europe/Berlin, fired entries, and agreement with the due check itself.

#include "common/TestMain.h"
#include "common/TriggerEntries.h"

#include "core/FormatSettings.h"
#include "trigger/DueCheck.h"
#include "trigger/DueTimes.h"
#include "trigger/TriggerList.h"

#include <QTimeZone>

#include <optional>

namespace {

// Builds the zone from its IANA id on each call; initTestCase fails the whole run if it is
// missing, because every Berlin row would otherwise compare against an invalid zone.
QTimeZone Berlin()
{
    return QTimeZone("Europe/Berlin");
}

// "yyyy-MM-dd HH:mm:ss" in UTC, and back.
qint64 Utc(const QString& text)
{
    // The text is parsed as a plain wall time and then rebuilt with Qt::UTC, so the machine's own
    // zone never shifts the result; "2026-12-24 07:00:00" is read as that instant in UTC. The
    // Q_ASSERT is active only in debug builds, so malformed row text is caught there alone.
    const QDateTime utc = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Q_ASSERT(utc.isValid());
    return QDateTime(utc.date(), utc.time(), Qt::UTC).toSecsSinceEpoch();
}

// An empty optional becomes "-", so "no due second" reads as text in QCOMPARE failures and in the
// rows' expected columns.
QString UtcText(std::optional<qint64> second)
{
    if (!second)
        return QStringLiteral("-");
    return QDateTime::fromSecsSinceEpoch(*second, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

class TestDueTimes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dueInstant_data();
    void dueInstant();
    void nextDue_data();
    void nextDue();
    void timeTextsOfOtherFormats_data();
    void timeTextsOfOtherFormats();
    void dueInGap_data();
    void dueInGap();
    void gapOverTheList();
    void nextDueOverTheList();
    void nextDueFollowsTheList();
    void agreesWithTheDueCheck_data();
    void agreesWithTheDueCheck();
};

// QTest runs this slot before the others, so a missing Berlin zone gives one clear message instead
// of many unrelated mismatches.
void TestDueTimes::initTestCase()
{
    QVERIFY2(Berlin().isValid(), "the Europe/Berlin zone is missing (package tzdata)");
}

// Each row is a Berlin wall time and the UTC second DueInstant is expected to give. Winter is
// UTC+1 and summer UTC+2. Skipped spring times (02:00:00 to 02:59:59) map to 01:00:00 UTC, the
// first real instant after the jump. Repeated autumn times map to their first pass, still at +2.
void TestDueTimes::dueInstant_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("expected");
    QTest::newRow("winter") << "2026-12-24 08:00:00"
                            << "2026-12-24 07:00:00";
    QTest::newRow("summer") << "2026-07-01 08:00:00"
                            << "2026-07-01 06:00:00";
    QTest::newRow("spring: the last second before the jump") << "2027-03-28 01:59:59"
                                                             << "2027-03-28 00:59:59";
    QTest::newRow("spring: skipped, right after the jump") << "2027-03-28 02:00:00"
                                                           << "2027-03-28 01:00:00";
    QTest::newRow("spring: skipped, its last second") << "2027-03-28 02:59:59"
                                                      << "2027-03-28 01:00:00";
    QTest::newRow("spring: the first second after the jump") << "2027-03-28 03:00:00"
                                                             << "2027-03-28 01:00:00";
    QTest::newRow("spring: a second later") << "2027-03-28 03:00:01"
                                            << "2027-03-28 01:00:01";
    QTest::newRow("autumn: before the repeated hour") << "2026-10-25 01:59:59"
                                                      << "2026-10-24 23:59:59";
    QTest::newRow("autumn: repeated, its first occurrence") << "2026-10-25 02:00:00"
                                                            << "2026-10-25 00:00:00";
    QTest::newRow("autumn: repeated, last second of the first pass") << "2026-10-25 02:59:59"
                                                                     << "2026-10-25 00:59:59";
    QTest::newRow("autumn: after the repeated hour") << "2026-10-25 03:00:00"
                                                     << "2026-10-25 02:00:00";
}

void TestDueTimes::dueInstant()
{
    QFETCH(QString, local);
    QFETCH(QString, expected);
    const QDateTime wall = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The parsed wall time is not checked for validity; every row's text is well formed.
    QCOMPARE(UtcText(DueInstant(wall.date(), wall.time(), Berlin())), expected);
}

// fired is written straight into the entry. includeFired chooses TFiredEntries::Include or Skip.
// from is the UTC second the search starts at, and "-" in expected means no due second at all.
void TestDueTimes::nextDue_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("fired");
    QTest::addColumn<bool>("includeFired");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("expected");
    // Times in UTC; Berlin is an hour ahead in winter, two in summer. 12/13/2026 is a Sunday.
    const QString date = QStringLiteral("a|12/24/2026|08:00:00|");
    // 08:00:00 in Berlin in December is 07:00:00 UTC. The next two rows show that the start second
    // itself counts, and that a date task one second past its time has nothing left.
    QTest::newRow("date task later that day") << date << 0 << false << "2026-12-24 06:00:00"
                                              << "2026-12-24 07:00:00";
    QTest::newRow("date task, from its own second") << date << 0 << false << "2026-12-24 07:00:00"
                                                    << "2026-12-24 07:00:00";
    QTest::newRow("date task, a second past") << date << 0 << false << "2026-12-24 07:00:01"
                                              << "-";
    QTest::newRow("date task months ahead, in summer time")
        << "a|06/01/2027|08:00:00|" << 0 << false << "2026-12-24 06:00:00"
        << "2027-06-01 06:00:00";
    // Monday 00:00:30 in Berlin is still Sunday 23:00:30 in UTC, so the UTC search crosses into
    // the Berlin Monday while the UTC date is Sunday.
    QTest::newRow("weekday task across midnight")
        << "mon||00:00:30|0100000" << 0 << false << "2026-12-13 22:59:50"
        << "2026-12-13 23:00:30";
    QTest::newRow("weekday task across a week")
        << "mon||08:00:00|0100000" << 0 << false << "2026-12-14 07:00:01"
        << "2026-12-21 07:00:00";
    QTest::newRow("weekday task across the year's end")
        << "fri||23:59:59|0000010" << 0 << false << "2026-12-26 00:00:00"
        << "2027-01-01 22:59:59";
    // With both a date and a weekday flag, the earlier of the two wins. From Saturday the Monday
    // comes first; from Monday 08:00 UTC, past that Monday's 07:00, the Wednesday date comes
    // first.
    QTest::newRow("date and weekday: the weekday comes first")
        << "both|12/30/2026|08:00:00|0100000" << 0 << false << "2026-12-26 12:00:00"
        << "2026-12-28 07:00:00";
    QTest::newRow("date and weekday: the date comes first")
        << "both|12/30/2026|08:00:00|0100000" << 0 << false << "2026-12-28 08:00:00"
        << "2026-12-30 07:00:00";
    // A fired weekday entry has no next due second under Skip, even though its weekday comes round
    // again.
    QTest::newRow("fired entry skipped") << "mon||08:00:00|0100000" << 1 << false << "2026-12-13 00:00:00"
                                         << "-";
    QTest::newRow("fired entry counted when asked")
        << "mon||08:00:00|0100000" << 1 << true << "2026-12-13 00:00:00"
        << "2026-12-14 07:00:00";
    // Only the character "1" sets a weekday; "2", "-", "0" and a space all count as off.
    QTest::newRow("flags other than \"1\" are off")
        << "x||08:00:00|2-0 000" << 0 << false << "2026-12-13 00:00:00"
        << "-";
    QTest::newRow("empty time") << "x||||1111111" << 0 << false << "2026-12-13 00:00:00"
                                << "-";
    // Times and dates must match the settings' format exactly; "8:00:00" lacks the leading zero
    // and the ISO date is not the mm/dd/yyyy form, so neither can fall due.
    QTest::newRow("a time text the format never writes")
        << "x||8:00:00|1111111" << 0 << false << "2026-12-13 00:00:00"
        << "-";
    QTest::newRow("a date text the format never writes")
        << "x|2026-12-24|08:00:00|" << 0 << false << "2026-12-13 00:00:00"
        << "-";
    QTest::newRow("spring: skipped time right after the jump")
        << "x||02:30:00|1111111" << 0 << false << "2027-03-28 00:00:00"
        << "2027-03-28 01:00:00";
    QTest::newRow("spring: the hour after the jump")
        << "x||03:00:00|1111111" << 0 << false << "2027-03-28 00:00:00"
        << "2027-03-28 01:00:00";
    // From 01:00:01 UTC the skipped 02:30:00 has had its turn at the jump. The next is the
    // following day's 02:30:00 summer time, which is 00:30:00 UTC.
    QTest::newRow("spring: skipped time from the jump on: the next day")
        << "x||02:30:00|1111111" << 0 << false << "2027-03-28 01:00:01"
        << "2027-03-29 00:30:00";
    QTest::newRow("autumn: repeated time, its first occurrence")
        << "x||02:30:00|1111111" << 0 << false << "2026-10-25 00:00:00"
        << "2026-10-25 00:30:00";
    // 00:30:01 UTC is just after the first pass of 02:30:00. The second pass, at 01:30:00 UTC, is
    // not counted, so the next is the following day's 02:30:00 winter time, which is 01:30:00 UTC.
    QTest::newRow("autumn: between the two passes: the next day")
        << "x||02:30:00|1111111" << 0 << false << "2026-10-25 00:30:01"
        << "2026-10-26 01:30:00";
    QTest::newRow("autumn: the hour after the repeated one")
        << "x||03:00:00|1111111" << 0 << false << "2026-10-25 00:30:01"
        << "2026-10-25 02:00:00";
}

void TestDueTimes::nextDue()
{
    QFETCH(QString, entry);
    QFETCH(int, fired);
    QFETCH(bool, includeFired);
    QFETCH(QString, from);
    QFETCH(QString, expected);
    // Entry builds one TRec from the row's "name|date|time|flags" text; fired is then overwritten,
    // whatever Entry set.
    TRec rec = Entry(entry);
    rec.fired = fired;
    TDueCalendar calendar(Berlin(), EntrySettings());
    const std::optional<qint64> next =
        NextDueSecond(rec, Utc(from), calendar, includeFired ? TFiredEntries::Include : TFiredEntries::Skip);
    QCOMPARE(UtcText(next), expected);

    // The list search gives the same for a list of this one entry.
    TTriggerList list;
    // This block checks that the list search gives the same answer as NextDueSecond for a list of
    // this one entry.
    list.Replace({rec});
    // The only fired rows hold Monday entries with no date. Weekday 2 is Monday, as in the fire
    // calls further down where 1 is Sunday, so Examine finds them due and marks them fired.
    if (fired != 0) // Replace arms every entry; fire it through the due rule
        list.Examine({{rec.launchdate, rec.launchtime, 2, false}}, 0);
    TNextDueSearch search;
    // The search takes no fired mode. It gives "-" for the includeFired row, so it leaves fired
    // entries out as Skip does, while the Skip rows expect the same as NextDueSecond.
    QCOMPARE(UtcText(search.Next(list, Utc(from), Berlin(), EntrySettings())),
             includeFired ? QStringLiteral("-") : expected);
}

// Each row is a LongTimeFormat, a text, and the second of the day SecondOfDay should give, or -1
// for none. 1:05:09 PM is 13*3600+5*60+9 = 47109. 12 AM is 0 and 12 PM is 43200.
void TestDueTimes::timeTextsOfOtherFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("12-hour, afternoon") << "h:nn:ss AMPM"
                                        << "1:05:09 PM" << 13 * 3600 + 5 * 60 + 9;
    QTest::newRow("12-hour, midnight") << "h:nn:ss AMPM"
                                       << "12:00:00 AM" << 0;
    QTest::newRow("12-hour, noon") << "h:nn:ss AMPM"
                                   << "12:00:00 PM" << 12 * 3600;
    QTest::newRow("12-hour, written in 24 hours") << "h:nn:ss AMPM"
                                                  << "13:05:09" << -1;
    QTest::newRow("seconds first") << "ss.nn.hh"
                                   << "09.05.13" << 13 * 3600 + 5 * 60 + 9;
    // 24:00:00 would be second 86400, one past the last second of a day, so it is refused.
    QTest::newRow("no second of the day") << "hh:nn:ss"
                                          << "24:00:00" << -1;
    QTest::newRow("not a time") << "hh:nn:ss"
                                << "x12" << -1;
}

void TestDueTimes::timeTextsOfOtherFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(int, expected);
    TFormatSettings settings = EntrySettings();
    settings.LongTimeFormat = format;
    TDueCalendar calendar(QTimeZone::utc(), settings);
    // SecondOfDay returns an optional; value_or(-1) turns "no second" into the rows' -1.
    QCOMPARE(calendar.SecondOfDay(text).value_or(-1), expected);
}

// The rows expect the due seconds in the gap after from, up to and including to. A to earlier than
// from, as after a clock set back, holds nothing.
void TestDueTimes::dueInGap_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("across midnight") << "daily||00:00:30|1111111"
                                     << "2026-12-13 22:00:00"
                                     << "2026-12-14 00:00:00" << QStringList{"2026-12-13 23:00:30"};
    QTest::newRow("across a week, two weekdays")
        << "mw||08:00:00|0101000"
        << "2026-12-13 00:00:00"
        << "2026-12-20 00:00:00" << QStringList{"2026-12-14 07:00:00", "2026-12-16 07:00:00"};
    QTest::newRow("five weeks") << "mon||08:00:00|0100000"
                                << "2026-12-13 00:00:00"
                                << "2027-01-17 00:00:00"
                                << QStringList{"2026-12-14 07:00:00", "2026-12-21 07:00:00",
                                               "2026-12-28 07:00:00", "2027-01-04 07:00:00",
                                               "2027-01-11 07:00:00"};
    QTest::newRow("the start is not in the gap, the end is")
        << "daily||08:00:00|1111111"
        << "2026-12-14 07:00:00"
        << "2026-12-15 07:00:00" << QStringList{"2026-12-15 07:00:00"};
    QTest::newRow("date task in the gap") << "d|12/24/2026|08:00:00|"
                                          << "2026-12-20 00:00:00"
                                          << "2026-12-27 00:00:00" << QStringList{"2026-12-24 07:00:00"};
    // from is the date task's own due second, and the start is outside the gap, so nothing is
    // left.
    QTest::newRow("date task outside") << "d|12/24/2026|08:00:00|"
                                       << "2026-12-24 07:00:00"
                                       << "2026-12-27 00:00:00" << QStringList{};
    QTest::newRow("date and weekday on the same day: once")
        << "d|12/24/2026|08:00:00|0000100"
        << "2026-12-23 00:00:00"
        << "2026-12-25 00:00:00" << QStringList{"2026-12-24 07:00:00"};
    QTest::newRow("spring night: the skipped time right after the jump")
        << "x||02:30:00|1111111"
        << "2027-03-27 23:00:00"
        << "2027-03-28 02:00:00" << QStringList{"2027-03-28 01:00:00"};
    // The repeated 02:30:00 counts only on its first pass (00:30:00 UTC); the second pass at
    // 01:30:00 UTC is in the gap but is not listed. The next row checks that second pass alone.
    QTest::newRow("autumn night, both passes: once")
        << "x||02:30:00|1111111"
        << "2026-10-24 23:00:00"
        << "2026-10-25 03:00:00" << QStringList{"2026-10-25 00:30:00"};
    QTest::newRow("autumn night, only the second pass") << "x||02:30:00|1111111"
                                                        << "2026-10-25 01:00:00"
                                                        << "2026-10-25 02:00:00" << QStringList{};
    QTest::newRow("a clock set back: no gap") << "daily||08:00:00|1111111"
                                              << "2026-12-15 07:00:00"
                                              << "2026-12-14 00:00:00" << QStringList{};
}

void TestDueTimes::dueInGap()
{
    QFETCH(QString, entry);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    TDueCalendar calendar(Berlin(), EntrySettings());
    QStringList got;
    // The seconds are compared in the order DueSecondsBetween returns them, so the expected lists
    // are ascending.
    for (const qint64 second : DueSecondsBetween(Entry(entry), Utc(from), Utc(to), calendar))
        got << UtcText(second);
    QCOMPARE(got, expected);
}

// DueTimesBetween gives one element per entry that has due seconds in the gap, with Index as its
// place in the input. "none" has no date and no flag, so it is absent and the indices start at 1.
void TestDueTimes::gapOverTheList()
{
    const std::vector<TRec> entries = Entries({"none||09:00:00|0000000", "mon||08:00:00|0100000",
                                               "d|12/15/2026|10:00:00|", "daily||23:00:00|1111111"});
    const qint64 from = Utc("2026-12-13 12:00:00");
    const qint64 to = Utc("2026-12-15 12:00:00");
    const std::vector<TEntryDueTimes> due = DueTimesBetween(entries, from, to, Berlin(), EntrySettings());
    QCOMPARE(due.size(), std::size_t(3));
    QCOMPARE(due[0].Index, 1);
    QCOMPARE(due[0].Seconds, std::vector<qint64>{Utc("2026-12-14 07:00:00")});
    QCOMPARE(due[1].Index, 2);
    QCOMPARE(due[1].Seconds, std::vector<qint64>{Utc("2026-12-15 09:00:00")});
    QCOMPARE(due[2].Index, 3);
    // The daily 23:00:00 Berlin is 22:00:00 UTC; the gap from Sunday 12:00 to Tuesday 12:00 UTC
    // holds it twice.
    QCOMPARE(due[2].Seconds, (std::vector<qint64>{Utc("2026-12-13 22:00:00"), Utc("2026-12-14 22:00:00")}));

    // No recorded second, and a clock set back, hold no due times at all.
    QVERIFY(DueTimesBetween(entries, std::nullopt, to, Berlin(), EntrySettings()).empty());
    // Reversed bounds, like a clock set back, give nothing, as does an empty list.
    QVERIFY(DueTimesBetween(entries, to, from, Berlin(), EntrySettings()).empty());
    QVERIFY(DueTimesBetween({}, from, to, Berlin(), EntrySettings()).empty());
}

void TestDueTimes::nextDueOverTheList()
{
    const TFormatSettings settings = EntrySettings();
    TNextDueSearch search;
    TTriggerList list;
    const qint64 from = Utc("2026-12-13 12:00:00"); // Sunday 13:00 in Berlin
    // An empty list has no due second, so the search gives none.
    QCOMPARE(UtcText(search.Next(list, from, Berlin(), settings)), QStringLiteral("-"));

    list.Replace(Entries({"mon||08:00:00|0100000", "sun||13:30:00|1000000", "past|12/01/2026|08:00:00|",
                          "d|12/13/2026|14:00:00|"}));
    // From Sunday 13:00 in Berlin, the candidates are sun 13:30 (12:30 UTC), d 14:00 (13:00 UTC)
    // and Monday 08:00 (07:00 UTC). "past" is 12 days earlier, so 12:30 wins.
    QCOMPARE(UtcText(search.Next(list, from, Berlin(), settings)), QStringLiteral("2026-12-13 12:30:00"));

    // Fired entries drop out, one after the other, until none is left.
    const auto fire = [&list](const char* date, const char* time, int weekday) {
        return list.Examine({{QLatin1String(date), QLatin1String(time), weekday, false}}, 0).size();
    };
    QCOMPARE(fire("12/13/2026", "13:30:00", 1), std::size_t(1));
    QCOMPARE(UtcText(search.Next(list, from, Berlin(), settings)), QStringLiteral("2026-12-13 13:00:00"));
    QCOMPARE(fire("12/13/2026", "14:00:00", 1), std::size_t(1));
    QCOMPARE(UtcText(search.Next(list, from, Berlin(), settings)), QStringLiteral("2026-12-14 07:00:00"));
    QCOMPARE(fire("12/14/2026", "08:00:00", 2), std::size_t(1));
    QCOMPARE(UtcText(search.Next(list, from, Berlin(), settings)), QStringLiteral("-"));

    // A rebuild arms them all again.
    list.Replace(list.Entries());
    // The rebuild clears every fired mark, so the first answer comes back.
    QCOMPARE(UtcText(search.Next(list, from, Berlin(), settings)), QStringLiteral("2026-12-13 12:30:00"));
    // Past the answer, the next one; a clock set back, the earlier one again.
    QCOMPARE(UtcText(search.Next(list, Utc("2026-12-13 12:30:01"), Berlin(), settings)),
             QStringLiteral("2026-12-13 13:00:00"));
    // Asking again from the earlier second gives 12:30:00 again, not the 13:00:00 the search gave
    // for 12:30:01, so the search does not hold on to an answer once asked for an earlier second.
    QCOMPARE(UtcText(search.Next(list, from, Berlin(), settings)), QStringLiteral("2026-12-13 12:30:00"));
    // Another zone, another answer.
    QCOMPARE(UtcText(search.Next(list, from, QTimeZone::utc(), settings)),
             QStringLiteral("2026-12-13 13:30:00"));
}

void TestDueTimes::nextDueFollowsTheList()
{
    // Ticks 37 seconds apart over two days, which the due check catches up: before each, the
    // search equals the earliest of the entries' own next due seconds, and it works the answer out
    // anew only when an entry fired or the answer passed.
    const TFormatSettings settings = EntrySettings();
    TTriggerList list;
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("t%1||%2|%3")
                     .arg(i)
                     .arg(QTime(0, 0).addSecs(i * 1231 % 86400).toString(QStringLiteral("HH:mm:ss")))
                     .arg(QString::number(1 << (i % 7), 2).rightJustified(7, u'0'));
    list.Replace(Entries(lines));
    TNextDueSearch search;
    TDueCalendar calendar(Berlin(), settings);
    const qint64 start = Utc("2026-12-13 00:00:00");
    std::optional<qint64> last;
    int launchTicks = 0;
    int launches = 0;
    // 2*86400/37 gives about 4670 ticks. NextDueSecond is called per entry on every tick for the
    // reference answer.
    for (qint64 now = start; now < start + 2 * 86400; now += 37) {
        const std::optional<qint64> next = search.Next(list, now, Berlin(), settings);
        std::optional<qint64> expected;
        for (const TRec& entry : list.Entries()) {
            const std::optional<qint64> own = NextDueSecond(entry, now, calendar);
            // The reference is the minimum over every entry's own next due second, or none if no
            // entry has one.
            if (own && (!expected || *own < *expected))
                expected = own;
        }
        QCOMPARE(UtcText(next), UtcText(expected));
        const TDueCheckResult due =
            DueCheck(QDateTime::fromSecsSinceEpoch(now, Qt::UTC), Berlin(), last, list, settings);
        last = due.LastExamined;
        launchTicks += due.Launches.empty() ? 0 : 1;
        launches += int(due.Launches.size());
    }
    // Every weekday of the two days had its tasks: each flagged one of them fires once.
    QVERIFY2(launches > 20, qPrintable(QString::number(launches)));
    // The search may redo its work at most twice per tick that launched, plus once for the first
    // call. With 30 launching ticks, that is at most 61 searches.
    QVERIFY2(
        search.Searches() <= 2 * launchTicks + 1,
        qPrintable(
            QStringLiteral("%1 searches, %2 ticks that launched").arg(search.Searches()).arg(launchTicks)));
}

// Each start is Berlin midnight: 23:00 UTC in winter, 22:00 UTC in summer time. The autumn night
// gets 6 hours because the repeated hour makes that night an hour longer.
void TestDueTimes::agreesWithTheDueCheck_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("hours");
    QTest::newRow("an ordinary night") << "2026-12-13 23:00:00" << 5;
    QTest::newRow("the spring night") << "2027-03-27 23:00:00" << 5;
    QTest::newRow("the autumn night") << "2026-10-24 22:00:00" << 6;
}

void TestDueTimes::agreesWithTheDueCheck()
{
    // The due check ticks through the night second by second; every entry starts exactly in the
    // second its next due second names.
    QFETCH(QString, start);
    QFETCH(int, hours);
    const TFormatSettings settings = EntrySettings();
    QStringList lines;
    // Entries every 7 minutes, minute 0 to 294, at second 29: 43 entries. Minute 147 gives
    // 02:27:29, inside the hour the spring night skips.
    for (int minute = 0; minute < 5 * 60; minute += 7)
        lines << QStringLiteral("m%1||%2|1111111")
                     .arg(minute)
                     .arg(QTime(0, 0).addSecs(minute * 60 + 29).toString(QStringLiteral("HH:mm:ss")));
    // On the spring night, 02:00:00 and 03:00:00 both map to 01:00:00 UTC, so several tasks share
    // one second there.
    lines << QStringLiteral("jump||02:00:00|1111111") << QStringLiteral("three||03:00:00|1111111");
    const std::vector<TRec> entries = Entries(lines);
    TTriggerList list;
    list.Replace(entries);
    const qint64 first = Utc(start);
    TDueCalendar calendar(Berlin(), settings);
    QHash<QString, qint64> expected;
    for (const TRec& entry : entries) {
        const std::optional<qint64> next = NextDueSecond(entry, first, calendar);
        // Only tasks whose next due second falls inside the ticked window are expected to start.
        if (next && *next < first + hours * 3600)
            expected.insert(entry.taskname, *next);
    }
    QHash<QString, qint64> started;
    std::optional<qint64> last;
    TNextDueSearch search;
    for (qint64 s = first; s < first + hours * 3600; ++s) {
        // The search, asked after every examined second, names the next second that starts one.
        const std::optional<qint64> next = search.Next(list, s, Berlin(), settings);
        const TDueCheckResult due =
            DueCheck(QDateTime::fromSecsSinceEpoch(s, Qt::UTC).addMSecs(300), Berlin(), last, list, settings);
        last = due.LastExamined;
        if (!due.Launches.empty())
            QCOMPARE(UtcText(next), UtcText(s));
        else
            QVERIFY2(!next || *next != s, qPrintable(UtcText(s)));
        for (const TDueLaunch& launch : due.Launches) {
            // No rebuild happens in this loop, so a task starting twice means the rule fired it
            // again, e.g. on the second autumn pass.
            QVERIFY2(!started.contains(launch.taskname), qPrintable(launch.taskname));
            started.insert(launch.taskname, s);
        }
    }
    // Both hashes must hold the same tasks at the same seconds, so every expected task starts, and
    // no other.
    QCOMPARE(started, expected);
}

HOURGLEN_TEST_MAIN_CORE(TestDueTimes)
#include "tst_DueTimes.moc"
