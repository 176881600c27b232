#pragma once

#include "trigger/RunOutcome.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ProcessLauncher;
class TDueExaminer;
class TLaunchThreadList;
class TPreciseWake;
class TRunHistory;
class TThreadProcessLaunch;
class TTriggerList;
class TZylTimer;
class Thread;
struct TDueLaunch;
struct TRunHistoryState;

// The scheduling engine: the interval timer whose ticks examine the trigger list, the launch of
// every due task in a thread of its own, and the list of launch threads still running. Qt Core
// only; the main window shows what it reports.
//
// The tick runs on the timer's worker thread and never waits for the user-interface thread. Beside
// it a thread of the engine wakes at the first instant of the next due second and examines it
// through the same examiner, so a task starts within milliseconds of its second; the tick stays
// as the display's clock and the safety net. The trace names of the launch operations are the
// main window's, as the trace has always shown them, whichever of the two found the task.
class TScheduleEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScheduleEngine)

public:
    // How a launch thread is made for a task (created suspended, freeing itself).
    using TLaunchThreadFactory = std::function<std::unique_ptr<TThreadProcessLaunch>(
        const QString& Command, const QString& Parameter)>;
    // Where the tick finds the trigger list; null when there is none (released, or none yet).
    using TTriggerListSource = std::function<std::shared_ptr<TTriggerList>()>;

    explicit TScheduleEngine(QObject* parent = nullptr);
    // Stops the ticks first; launch threads that end later find the engine gone and are left alone.
    ~TScheduleEngine() override;

    TZylTimer* Timer() const { return m_timer; }
    TLaunchThreadList& LaunchThreadList() const { return *m_launchThreadList; }

    void SetTriggerListSource(TTriggerListSource source);

    // Records every launch and its outcome in the run history at path (before Start); an empty path
    // keeps none. Trouble with the database is said once on the trace and standard error.
    void OpenRunHistory(const QString& path);
    // The same with a history made by the caller (tests); null keeps none.
    void SetRunHistory(std::unique_ptr<TRunHistory> history);
    TRunHistory* RunHistory() const { return m_history.get(); }
    // Replaces how launch threads are made (tests: a recording launcher); empty: the real one.
    void SetLaunchThreadFactory(TLaunchThreadFactory factory);

    // Starts the ticks (the first one interval from now) and the precise wake-up, once the run
    // history's state has been read (two seconds at most).
    void Start();
    // Stops the ticks and the precise wake-up and returns once neither runs; processes events
    // meanwhile when asked. After it nothing starts a task until Start() is called again. The last
    // examined second goes to the run history.
    void Stop(bool processEvents = false);
    // Stop() with a deadline, for the end of the process, ending the history's writer as well:
    // returns false when a tick still ran then.
    bool StopWithin(int milliseconds);

    // The trigger list was built or rebuilt: the precise wake-up is armed for its next due second.
    void TriggerListChanged();
    // The next due second the precise wake-up is armed for (none: nothing due, or not armed).
    std::optional<qint64> NextDueSecond() const;
    // The precise wake-up, for tests (its clock-set seam) and the benchmarks.
    TPreciseWake& PreciseWake() const { return *m_preciseWake; }

    // Whether launch threads are listed; asks each to end and waits, processing events, until every
    // one has reported its end; then releases the list.
    bool HasLaunchThreads() const;
    void EndLaunchThreads();

    // One tick: the due check over the trigger list, the launches, and the date-time text.
    void Tick();

    // The date-time text for the clock's present time, remembered as shown, so that the ticks
    // announce only a change.
    QString PresentDateTimeText();

    // The two lines of the date-time display: the date (global short date format), a line break,
    // and the time as "hh:nn:ss AM/PM" with the letters AM and PM whatever the locale says.
    static QString DateTimeText(const QDateTime& date, const QDateTime& time);

signals:
    // The date-time text changed; emitted on the worker thread, so receivers connect queued.
    void DateTimeTextChanged(const QString& text);
    // What became of a due time: a start, a failure to start, a due time missed, an end. Emitted on
    // launch threads and the child reaper's thread, so receivers connect queued.
    void OutcomeRecorded(const TRunOutcome& outcome);
    // The next due time of the trigger list changed: the first task due then, and the due second
    // (invalid: nothing is due any more). Emitted on the worker thread; receivers connect queued.
    void NextRunChanged(const QString& task, const QDateTime& dueUtc);

private:
    struct TOutcomeSink;
    struct TCatchUp;

    void TriggerAlarmProcess(const TDueLaunch& Launch, bool Late = false);
    // Whether the history read at start records this due time as started: a start within the
    // second of a run that has just ended, or after a crash, starts nothing twice.
    bool StartedBefore(const TDueLaunch& launch) const;
    // After a tick: the last examined second to the history, now and then; the next run announced
    // when it changed. Tick lock held.
    void AfterTick();
    void ThreadTerminateHandler(Thread* Sender);
    void PreciseWakeUp();
    // After an examination: the time before it that no examination covered (since the second
    // the history kept, at start; a gap too long for the due check) is caught up once.
    void CatchUp(bool first, std::optional<qint64> gapAfter, qint64 second);
    // Due times in (from, to]: each flagged task started once, late, for its latest; the others
    // recorded missed once. Due times up to one stored as started are left alone. Catch-up lock held.
    void CatchUpGap(qint64 from, qint64 to, const TRunHistoryState* stored);

    TZylTimer* m_timer = nullptr;
    const std::unique_ptr<TLaunchThreadList> m_launchThreadList;
    // Made with the engine: a tick near the end of the process finds it still in place.
    const std::shared_ptr<ProcessLauncher> m_launcher;

    // The tick's own state: one tick at a time.
    std::mutex m_tickLock;
    QString m_shownText;
    // The last examined second and the next due one, shared by the tick and the precise wake-up.
    const std::unique_ptr<TDueExaminer> m_examiner;
    const std::unique_ptr<TPreciseWake> m_preciseWake;

    mutable std::mutex m_settingsLock; // over the two functions below
    TLaunchThreadFactory m_launchThreadFactory;
    TTriggerListSource m_triggerListSource;

    // Lets a launch thread's end notification see whether the engine still exists. Reset only once
    // no tick runs, since the tick copies it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    // Under the tick lock.
    std::optional<qint64> m_stateWritten; // the last examined second as last handed to the history
    std::optional<qint64> m_announcedNext;
    bool m_nextAnnounced = false;

    std::unique_ptr<TRunHistory> m_history;
    // What launch threads and the child reaper report through; outlives the engine while they hold
    // it, and then reaches neither the engine nor the history.
    std::shared_ptr<TOutcomeSink> m_sink;
    // The history's state read at start, and the first examined second; reached by the history's
    // thread, which may answer after the engine is gone.
    std::shared_ptr<TCatchUp> m_catchUp;
};
