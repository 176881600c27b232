#pragma once

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

// One due time the engine dealt with, as the run history keeps it.
struct TRunRecord
{
    QString Task;
    QString Parameter;
    qint64 DueUtc = 0; // the due second
    QString DueDate;   // the local texts the due check matched
    QString DueTime;
    std::optional<qint64> StartedUtcMs; // none for a due time missed
    QString Outcome;                    // "started", "not found", "not executable", "failed: ...", "missed"
    qint64 Pid = 0;
    bool Late = false;
};

// The end of a started program, from the child reaper.
struct TRunEnd
{
    qint64 Pid = 0;
    qint64 EndedUtcMs = 0;
    std::optional<int> ExitStatus;
    std::optional<int> Signal;
};

// What the history holds for the engine's start: the second examined last, and the due times of
// runs recorded as started from a second on, and not before the second examined last.
struct TRunHistoryState
{
    bool Available = false; // false: no database could be read
    std::optional<qint64> LastExamined;
    struct TStartedDue
    {
        QString Task;
        QString Parameter;
        qint64 DueUtc = 0;
    };
    std::vector<TStartedDue> Started;
};

// The run history: an SQLite database (write-ahead log) written by a thread of its own from a
// queue, so that no tick and no launch thread ever waits on it. At most RunHistoryRunsPerTask runs
// are kept per task (task and parameter).
//
// A database that cannot be opened, is locked or damaged never holds anything up: the history says
// so once (through the report function), goes on without it, and retries; a damaged file is kept
// beside the fresh database that takes its place.
class TRunHistory final
{
public:
    // Told once per kind of trouble, on the history's thread.
    using TReport = std::function<void(const QString& message)>;

    // The database at path; its folder is made when missing. An empty path keeps no history.
    explicit TRunHistory(const QString& path, TReport report = {});
    // Writes what is queued, then ends the thread.
    ~TRunHistory();
    // The same, ahead of the destruction: what is recorded later stays queued and unwritten.
    void Stop();
    Q_DISABLE_COPY_MOVE(TRunHistory)

    // $XDG_STATE_HOME/Quillfern/Hourglen/<product version>/history.sqlite; empty when the state
    // folder is unknown.
    static QString DefaultPath();
    // Says the message once on the trace and on standard error.
    static void ReportToTraceAndStderr(const QString& message);

    const QString& Path() const { return m_path; }

    // Queued; they never wait for the database.
    void RecordRun(const TRunRecord& run);
    void RecordEnd(const TRunEnd& end);
    void RecordLastExamined(qint64 second);

    // Reads the state for a start on the history's thread and hands it to done there.
    void ReadState(qint64 startedFrom, std::function<void(const TRunHistoryState&)> done);

    // Waits until everything queued before the call has been dealt with; false at the deadline.
    bool Flush(int milliseconds);

    // The most items waiting; beyond it the oldest are dropped (a database that stays locked).
    static constexpr int QueueLimit = 10000;
    // Items dropped so far because the queue was full or no database could be written.
    qint64 Dropped() const;
    // Holds the writer before its next item (tests: a queue that fills).
    void SetPaused(bool paused);
    int Pending() const;

private:
    struct TRead
    {
        qint64 StartedFrom = 0;
        std::function<void(const TRunHistoryState&)> Done;
    };
    struct TState
    {
        qint64 LastExamined = 0;
    };
    using TItem = std::variant<TRunRecord, TRunEnd, TState, TRead>;
    class TWriter;

    void Push(TItem item);

    const QString m_path;
    const TReport m_report;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<TItem> m_queue;
    qint64 m_queued = 0; // items ever queued
    qint64 m_done = 0;   // items dealt with (written or dropped)
    qint64 m_dropped = 0;
    bool m_paused = false;
    bool m_stop = false;
    bool m_overflowSaid = false;

    std::unique_ptr<TWriter> m_writer;
    std::thread m_thread; // named "RunHistory"
};
