#pragma once

#include "schedule/listing/RunHistoryReader.h"

#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

class TDueCalendar;
struct TRec;

// What the list command and the editor's grid show of one task besides its fields.
struct TTaskRunInfo
{
    QString Days;                    // the ticked weekdays
    QString Schedule;                // days and/or date, and time
    std::optional<qint64> NextRunMs; // when it falls due next, UTC
    std::optional<qint64> LastRunMs; // when it last ran (or was missed), UTC
    std::optional<TLastRun> LastRun; // the latest run the history records
    QString Result;                  // how that run went
};

// Works out the next and the last run of tasks in one zone, from the entries' texts in
// RunTexts::Formats() and the latest runs of the history. One caller at a time.
class TRunOverview
{
public:
    explicit TRunOverview(const QTimeZone& zone);
    ~TRunOverview();
    TRunOverview(const TRunOverview&) = delete;
    TRunOverview& operator=(const TRunOverview&) = delete;

    const QTimeZone& Zone() const { return m_zone; }
    void SetLastRuns(QHash<TTaskKey, TLastRun> runs) { m_runs = std::move(runs); }
    const QHash<TTaskKey, TLastRun>& LastRuns() const { return m_runs; }

    // The task as of the UTC second now. The next run is the first due second from now on that
    // the history does not already hold as the latest run's.
    TTaskRunInfo Info(const TRec& entry, qint64 nowSecond);

private:
    QTimeZone m_zone;
    std::unique_ptr<TDueCalendar> m_calendar;
    QHash<TTaskKey, TLastRun> m_runs;
};
