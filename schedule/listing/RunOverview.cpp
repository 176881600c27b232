/*
 * Builds the run summary that listings show for one task. It takes the texts from RunTexts and
 * looks up the latest run by task name and parameter among the runs given to SetLastRuns. The
 * calendar, made for the overview's zone, works out the next due second.
 */
#include "schedule/listing/RunOverview.h"

#include "schedule/listing/RunTexts.h"
#include "trigger/DueTimes.h"
#include "trigger/TriggerList.h"

#include <algorithm>

TRunOverview::TRunOverview(const QTimeZone& zone)
    : m_zone(zone), m_calendar(std::make_unique<TDueCalendar>(zone, RunTexts::Formats()))
{}

TRunOverview::~TRunOverview() = default;

TTaskRunInfo TRunOverview::Info(const TRec& entry, qint64 nowSecond)
{
    TTaskRunInfo info;
    info.Days = RunTexts::Days(entry);
    info.Schedule = RunTexts::Schedule(entry);
    const auto run = m_runs.constFind(TTaskKey{entry.taskname, entry.taskparm});
    if (run != m_runs.cend())
        info.LastRun = *run;
    // A due time of this very second that has already been dealt with is not the next one.
    qint64 from = nowSecond;
    if (info.LastRun)
        from = std::max(from, info.LastRun->DueUtc + 1);
    if (const std::optional<qint64> next = NextDueSecond(entry, from, *m_calendar, TFiredEntries::Include))
        info.NextRunMs = *next * 1000;
    info.LastRunMs = RunTexts::LastRunMs(info.LastRun);
    info.Result = RunTexts::Result(info.LastRun);
    return info;
}
