/*
 * Turns schedule entries and run-history records into the texts the list command and the grid
 * show. Each function works on its arguments alone, apart from Result's check of a live process.
 */
#include "schedule/listing/RunTexts.h"

#include "platform/ProcessState.h"
#include "trigger/TriggerList.h"

#include <QDateTime>
#include <QStringList>

#include <cstdlib>

namespace RunTexts {

TFormatSettings Formats()
{
    TFormatSettings settings;
    settings.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    settings.DateSeparator = u'-';
    settings.LongTimeFormat = QStringLiteral("hh:nn:ss");
    settings.ShortTimeFormat = QStringLiteral("hh:nn");
    settings.TimeSeparator = u':';
    return settings;
}

QString Days(const TRec& entry)
{
    static const char* const Names[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    QStringList days;
    // Day 1 pairs with Names[0], so the flags read in Sunday-to-Saturday order.
    for (int day = 1; day <= 7; ++day) {
        // Only "1" makes a task due on a day, so only "1" shows as ticked.
        if (entry.DayFlag(day) == u"1")
            days << QLatin1String(Names[day - 1]);
    }
    return days.join(u' ');
}

QString Schedule(const TRec& entry)
{
    QStringList parts;
    for (const QString& part : {Days(entry), entry.launchdate, entry.launchtime}) {
        if (!part.isEmpty())
            parts << part;
    }
    // An entry with only a time, say 08:00:00, reads "08:00:00"; with none of the three parts it
    // reads "-".
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(u' ');
}

QString LocalStamp(std::optional<qint64> utcMs, const QTimeZone& zone)
{
    if (!utcMs)
        return QStringLiteral("-");
    return QDateTime::fromMSecsSinceEpoch(*utcMs, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString IsoStamp(std::optional<qint64> utcMs, const QTimeZone& zone)
{
    if (!utcMs)
        return {};
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(*utcMs, zone);
    const int offset = local.offsetFromUtc();
    // Example: an offset of -19800 seconds gives 330 minutes, so the suffix is "-05:30".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> LastRunMs(const std::optional<TLastRun>& run)
{
    if (!run)
        return std::nullopt;
    // A run with a recorded start uses it; otherwise the due second is scaled to milliseconds,
    // e.g. due 1700 gives 1700000.
    return run->StartedUtcMs ? *run->StartedUtcMs : run->DueUtc * 1000;
}

QString Result(const std::optional<TLastRun>& run)
{
    if (!run)
        return QStringLiteral("-");
    QString text = run->Outcome;
    // Only a started run is refined: a signal wins over an exit status, and "running" needs no
    // recorded end plus ProcessState confirming the pid and start time.
    if (run->Outcome == u"started") {
        if (run->ExitSignal)
            text = QStringLiteral("signal %1").arg(*run->ExitSignal);
        else if (run->ExitStatus)
            text = QStringLiteral("exit %1").arg(*run->ExitStatus);
        else if (!run->EndedUtcMs && run->Pid && run->StartedUtcMs &&
                 ProcessState::running(*run->Pid, *run->StartedUtcMs))
            text = QStringLiteral("running");
    }
    if (text.isEmpty())
        text = QStringLiteral("-");
    if (run->Late)
        text += QStringLiteral(" (late)");
    return text;
}

} // namespace RunTexts
