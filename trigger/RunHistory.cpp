/*
 * Keeps the run history in an SQLite database owned by one writer thread. Callers push run
 * records, run ends, the last examined second and state reads onto a bounded queue under m_lock;
 * the writer takes the whole queue as one batch, applies it in a transaction and counts it done. A
 * locked database sends the batch back to the front for a later try, a damaged one is set aside
 * under a new name and replaced, and other failures drop records into m_dropped. Each kind of
 * message reaches the report callback at most once. Histories still alive are stopped at exit, so
 * queued work is written before Qt's statics go.
 */
#include "trigger/RunHistory.h"

#include "core/DataModuleDebug.h"
#include "platform/StandardFolders.h"
#include "support/VersionInformation.h"
#include "trigger/RunHistorySchema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <QVariant>
#include <cstdlib>
#include <mutex>
#include <set>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <pthread.h>

namespace {

// How long one statement waits for a lock another program holds, on the history's thread.
constexpr int BusyMilliseconds = 1000;
// How long the writer waits before it tries a locked or unopenable database again.
constexpr auto RetryDelay = std::chrono::seconds(2);

enum class TResult
{
    Ok,
    Busy,    // locked by another program: try again later
    Damaged, // not a database, or a damaged one: start a fresh one
    Failed   // anything else (a full disk, a folder without write permission)
};

TResult Classify(const QSqlError& error)
{
    if (!error.isValid())
        return TResult::Ok;
    bool ok = false;
    // & 0xff keeps the primary result code, so an extended code classifies with its primary one; a
    // code text that is not a number is Failed.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return TResult::Failed;
    switch (code) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return TResult::Busy;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return TResult::Damaged;
    default:
        return TResult::Failed;
    }
}

QString Reason(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// A text as SQL sees it: never NULL (an empty parameter is a null text in Qt).
QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant Optional(const std::optional<qint64>& value)
{
    // A null QVariant of the given type binds as SQL NULL for an absent value.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant Optional(const std::optional<int>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Int));
}

} // namespace

// The work of the history's thread: it owns the database connection and works off the queue.
class TRunHistory::TWriter final
{
public:
    // The connection name comes from the writer's address, so several histories in one process
    // never share a connection.
    explicit TWriter(TRunHistory& owner)
        : m_owner(owner), m_connection(QStringLiteral("hourglen-history-%1").arg(quintptr(this), 0, 16))
    {}
    Q_DISABLE_COPY_MOVE(TWriter)

    void Run();

private:
    enum class TOpen
    {
        Closed,
        Open,
        Unavailable // the path cannot hold a database: nothing more is tried
    };

    bool EnsureOpen();
    TResult OpenDatabase();
    void Close();
    void SetAside();
    TResult Process(std::vector<TItem>& batch);
    TResult Apply(TItem& item);
    TResult WriteRun(const TRunRecord& run);
    TResult WriteEnd(const TRunEnd& end, qint64 row);
    TResult WriteState(qint64 second);
    TRunHistoryState ReadState(qint64 startedFrom);
    void Say(bool& said, const QString& message);
    TResult Failure(const QSqlError& error)
    {
        m_lastError = error;
        return Classify(error);
    }

    TRunHistory& m_owner;
    const QString m_connection;
    TOpen m_open = TOpen::Closed;
    bool m_saidOpen = false;
    bool m_saidBusy = false;
    bool m_saidDamaged = false;
    bool m_saidWrite = false;
    // Started runs waiting for their end, and ends that came before their run was written.
    QHash<qint64, qint64> m_awaitingEnd; // pid -> row id
    QHash<qint64, TRunEnd> m_earlyEnds;  // pid -> end
    QSqlError m_lastError;               // of the statement that failed last
};

void TRunHistory::TWriter::Say(bool& said, const QString& message)
{
    if (said)
        return;
    said = true;
    if (m_owner.m_report)
        m_owner.m_report(message);
}

bool TRunHistory::TWriter::EnsureOpen()
{
    if (m_open == TOpen::Open)
        return true;
    if (m_open == TOpen::Unavailable)
        return false;
    // A damaged file gets one set-aside and one fresh open; any other failure closes the
    // connection so the next batch starts from Closed.
    TResult result = OpenDatabase();
    if (result == TResult::Damaged) {
        SetAside();
        result = OpenDatabase();
    }
    if (result != TResult::Ok) {
        Close();
        return false;
    }
    m_open = TOpen::Open;
    return true;
}

TResult TRunHistory::TWriter::OpenDatabase()
{
    const QString& path = m_owner.m_path;
    const QString folder = QFileInfo(path).absolutePath();
    // Unavailable is final: every later batch is dropped without another try.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        Say(m_saidOpen, QStringLiteral("Run history not kept: cannot make the folder %1").arg(folder));
        m_open = TOpen::Unavailable;
        return TResult::Failed;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyMilliseconds));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        Say(m_saidOpen, QStringLiteral("Run history not kept: cannot open %1: %2").arg(path, Reason(error)));
        // An error that classifies as Ok still counts as Failed, so a connection that did not open
        // is never taken as open.
        return Classify(error) == TResult::Ok ? TResult::Failed : Classify(error);
    }
    QSqlQuery query(db);
    for (const char* statement : {"PRAGMA journal_mode=WAL", RunHistoryCreateRuns, RunHistoryCreateRunsIndex,
                                  RunHistoryCreateState}) {
        if (!query.exec(QString::fromLatin1(statement))) {
            const QSqlError error = query.lastError();
            const TResult result = Classify(error);
            if (result == TResult::Busy)
                Say(m_saidBusy, QStringLiteral("Run history %1 is locked by another program; runs are "
                                               "recorded once it is free")
                                    .arg(path));
            else if (result != TResult::Damaged)
                Say(m_saidOpen, QStringLiteral("Run history not kept: %1: %2").arg(path, Reason(error)));
            return result == TResult::Ok ? TResult::Failed : result;
        }
    }
    // A file that reads as a database may still be damaged inside.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() ||
        query.value(0).toString() != QLatin1String("ok"))
        return Classify(query.lastError()) == TResult::Busy ? TResult::Busy : TResult::Damaged;
    return TResult::Ok;
}

void TRunHistory::TWriter::Close()
{
    // The scoped handle goes out of scope before removeDatabase, which Qt needs for a connection
    // no longer in use.
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    // Unavailable is kept, so a closed connection does not make the path eligible again.
    if (m_open == TOpen::Open)
        m_open = TOpen::Closed;
}

// Keeps a damaged database (and its log) under a name of its own, so a fresh one can take its place.
void TRunHistory::TWriter::SetAside()
{
    Close();
    const QString& path = m_owner.m_path;
    // The UTC time suffix gives each set-aside file its own name, unless two happen within one
    // second.
    const QString kept = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    bool moved = QFile::rename(path, kept);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFile::exists(companion))
            QFile::rename(companion, kept + QLatin1String(suffix));
    }
    Say(m_saidDamaged,
        moved ? QStringLiteral("Run history %1 is damaged; kept as %2, a fresh one started").arg(path, kept)
              : QStringLiteral("Run history %1 is damaged and cannot be set aside").arg(path));
    // A file that could not be moved would fail again, so nothing more is tried.
    if (!moved)
        m_open = TOpen::Unavailable;
}

void TRunHistory::TWriter::Run()
{
    pthread_setname_np(pthread_self(), "RunHistory");
    for (;;) {
        std::vector<TItem> batch;
        {
            std::unique_lock lock(m_owner.m_lock);
            // Wakes on a stop or on a queue with items while not paused; Stop also clears the
            // pause, so a stopping writer still drains.
            m_owner.m_changed.wait(
                lock, [this] { return m_owner.m_stop || (!m_owner.m_paused && !m_owner.m_queue.empty()); });
            // Ends only on an empty queue, so items pushed before the stop are written first.
            if (m_owner.m_queue.empty() && m_owner.m_stop)
                break;
            batch.reserve(m_owner.m_queue.size());
            for (TItem& item : m_owner.m_queue)
                batch.push_back(std::move(item));
            m_owner.m_queue.clear();
        }
        const TResult result = Process(batch);
        const std::size_t count = batch.size();
        std::unique_lock lock(m_owner.m_lock);
        if (result == TResult::Busy && !m_owner.m_stop) {
            // Back to the front, in their order, and tried again a little later.
            for (auto item = batch.rbegin(); item != batch.rend(); ++item)
                m_owner.m_queue.push_front(std::move(*item));
            // The newest items at the back give way; each is counted done as well, so a Flush
            // waiting for them can still finish.
            while (m_owner.m_queue.size() > std::size_t(QueueLimit)) {
                m_owner.m_queue.pop_back();
                ++m_owner.m_dropped;
                ++m_owner.m_done;
            }
            // Returns early when Stop is called, so a stop is not held up by the delay.
            m_owner.m_changed.wait_for(lock, RetryDelay, [this] { return m_owner.m_stop; });
            continue;
        }
        // Still locked as the history stops: the batch is not tried again and counts as dropped.
        if (result == TResult::Busy)
            m_owner.m_dropped += qint64(count); // still locked when the history ends
        // m_done grows by the batch size, which Flush compares with m_queued.
        m_owner.m_done += qint64(count);
        m_owner.m_changed.notify_all();
    }
    Close();
}

TResult TRunHistory::TWriter::Process(std::vector<TItem>& batch)
{
    // Reads are answered with an empty state so no caller is left waiting; the other items count
    // as dropped.
    const auto dropAll = [&] {
        qint64 dropped = 0;
        for (TItem& item : batch) {
            if (auto* read = std::get_if<TRead>(&item)) {
                if (read->Done)
                    read->Done(TRunHistoryState{});
            } else {
                ++dropped;
            }
        }
        const std::lock_guard lock(m_owner.m_lock);
        m_owner.m_dropped += dropped;
    };
    if (!EnsureOpen()) {
        // Closed means this open failed but may work later; Unavailable falls through to dropAll.
        if (m_open == TOpen::Closed) {
            // Not opened this time (locked, say): kept and tried again, unless the history ends.
            const std::lock_guard lock(m_owner.m_lock);
            if (!m_owner.m_stop)
                return TResult::Busy;
        }
        dropAll();
        return TResult::Ok;
    }
    // A second attempt happens only after damage was set aside and a fresh database opened.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        // Apply changes the pairing maps as it goes; these copies restore them when the
        // transaction is rolled back.
        const QHash<qint64, qint64> awaiting = m_awaitingEnd;
        const QHash<qint64, TRunEnd> early = m_earlyEnds;
        db.transaction();
        TResult result = TResult::Ok;
        qint64 failed = 0; // records of the batch that could not be written
        for (TItem& item : batch) {
            result = Apply(item);
            if (result == TResult::Failed) {
                // One record that cannot be written costs that record only.
                Say(m_saidWrite, QStringLiteral("Run history %1 cannot be written: %2")
                                     .arg(m_owner.m_path, Reason(m_lastError)));
                ++failed;
                result = TResult::Ok;
            }
            // Busy or Damaged end the batch at once, since later statements would fail the same
            // way.
            if (result != TResult::Ok)
                break;
        }
        QSqlError commitError;
        if (result == TResult::Ok && !db.commit()) {
            commitError = db.lastError();
            result = Classify(commitError) == TResult::Ok ? TResult::Failed : Classify(commitError);
        }
        if (result == TResult::Ok) {
            const std::lock_guard lock(m_owner.m_lock);
            m_owner.m_dropped += failed;
            return TResult::Ok;
        }
        // The items are still in the batch, so a retry or a fresh database can apply them again.
        db.rollback();
        m_awaitingEnd = awaiting;
        m_earlyEnds = early;
        if (result == TResult::Failed) {
            // The commit failed (a full disk): the whole batch is lost, and counted so.
            Say(m_saidWrite, QStringLiteral("Run history %1 cannot be written: %2")
                                 .arg(m_owner.m_path, Reason(commitError)));
            // Reads are left out: Apply already answered them.
            const auto records = std::count_if(batch.cbegin(), batch.cend(), [](const TItem& item) {
                return !std::holds_alternative<TRead>(item);
            });
            const std::lock_guard lock(m_owner.m_lock);
            m_owner.m_dropped += qint64(records);
            return TResult::Ok;
        }
        // Run puts the batch back at the front and tries again after the retry delay.
        if (result == TResult::Busy) {
            Say(m_saidBusy, QStringLiteral("Run history %1 is locked by another program; runs are recorded "
                                           "once it is free")
                                .arg(m_owner.m_path));
            return TResult::Busy;
        }
        // Damaged while in use: a fresh database, and the batch once more.
        SetAside();
        // The row ids belonged to the set-aside file, so no end can be paired with them.
        m_awaitingEnd.clear();
        m_earlyEnds.clear();
        if (!EnsureOpen())
            break;
    }
    dropAll();
    return TResult::Ok;
}

TResult TRunHistory::TWriter::Apply(TItem& item)
{
    if (const auto* run = std::get_if<TRunRecord>(&item))
        return WriteRun(*run);
    if (const auto* end = std::get_if<TRunEnd>(&item)) {
        const auto row = m_awaitingEnd.constFind(end->Pid);
        // An end that comes before its run's row waits in m_earlyEnds; WriteRun writes it once the
        // row exists.
        if (row == m_awaitingEnd.constEnd()) {
            m_earlyEnds.insert(end->Pid, *end);
            return TResult::Ok;
        }
        const qint64 id = row.value();
        m_awaitingEnd.erase(row);
        return WriteEnd(*end, id);
    }
    if (const auto* state = std::get_if<TState>(&item))
        return WriteState(state->LastExamined);
    if (auto* read = std::get_if<TRead>(&item)) {
        if (read->Done)
            read->Done(ReadState(read->StartedFrom));
    }
    return TResult::Ok;
}

TResult TRunHistory::TWriter::WriteRun(const TRunRecord& run)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(
        QStringLiteral("INSERT INTO runs (task, parameter, due_utc, due_date, due_time, started_utc, "
                       "outcome, pid, late) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(Text(run.Task));
    query.addBindValue(Text(run.Parameter));
    query.addBindValue(run.DueUtc);
    query.addBindValue(Text(run.DueDate));
    query.addBindValue(Text(run.DueTime));
    query.addBindValue(Optional(run.StartedUtcMs));
    query.addBindValue(Text(run.Outcome));
    // A pid of zero or below is stored as NULL and is never paired with an end.
    query.addBindValue(run.Pid > 0 ? QVariant(run.Pid) : QVariant(QMetaType(QMetaType::LongLong)));
    query.addBindValue(run.Late ? 1 : 0);
    if (!query.exec())
        return Failure(query.lastError());
    const qint64 id = query.lastInsertId().toLongLong();
    // Runs and ends are paired by pid: an end already waiting is written now, otherwise the row
    // waits for its end.
    if (run.Pid > 0) {
        const auto early = m_earlyEnds.constFind(run.Pid);
        if (early != m_earlyEnds.constEnd()) {
            const TRunEnd end = early.value();
            m_earlyEnds.erase(early);
            if (const TResult result = WriteEnd(end, id); result != TResult::Ok)
                return result;
        } else {
            m_awaitingEnd.insert(run.Pid, id);
        }
    }
    // The oldest runs of the task beyond the number kept.
    QSqlQuery prune(QSqlDatabase::database(m_connection, false));
    prune.prepare(
        QStringLiteral("DELETE FROM runs WHERE task = ? AND parameter = ? AND id <= (SELECT id FROM runs "
                       "WHERE task = ? AND parameter = ? ORDER BY id DESC LIMIT 1 OFFSET ?)"));
    prune.addBindValue(Text(run.Task));
    prune.addBindValue(Text(run.Parameter));
    prune.addBindValue(Text(run.Task));
    prune.addBindValue(Text(run.Parameter));
    prune.addBindValue(RunHistoryRunsPerTask);
    if (!prune.exec())
        return Failure(prune.lastError());
    return TResult::Ok;
}

TResult TRunHistory::TWriter::WriteEnd(const TRunEnd& end, qint64 row)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(
        QStringLiteral("UPDATE runs SET ended_utc = ?, exit_status = ?, exit_signal = ? WHERE id = ?"));
    query.addBindValue(end.EndedUtcMs);
    query.addBindValue(Optional(end.ExitStatus));
    query.addBindValue(Optional(end.Signal));
    query.addBindValue(row);
    return query.exec() ? TResult::Ok : Failure(query.lastError());
}

TResult TRunHistory::TWriter::WriteState(qint64 second)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO engine_state (key, value) VALUES (?, ?)"));
    query.addBindValue(QString::fromLatin1(RunHistoryLastExaminedKey));
    query.addBindValue(second);
    return query.exec() ? TResult::Ok : Failure(query.lastError());
}

TRunHistoryState TRunHistory::TWriter::ReadState(qint64 startedFrom)
{
    TRunHistoryState state;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT value FROM engine_state WHERE key = ?"));
    query.addBindValue(QString::fromLatin1(RunHistoryLastExaminedKey));
    // A failed query returns before Available is set, with whatever was read so far.
    if (!query.exec())
        return state;
    if (query.next())
        state.LastExamined = query.value(0).toLongLong();
    // Runs due before the last examined second were dealt with by the run that examined it.
    QSqlQuery started(QSqlDatabase::database(m_connection, false));
    started.prepare(QStringLiteral("SELECT task, parameter, due_utc FROM runs WHERE due_utc >= ? AND "
                                   "started_utc IS NOT NULL AND outcome <> 'missed'"));
    // Example: startedFrom 100 and a stored 160 give due_utc >= 160; with no stored second, 100.
    started.addBindValue(state.LastExamined ? std::max(startedFrom, *state.LastExamined) : startedFrom);
    if (!started.exec())
        return state;
    while (started.next())
        state.Started.push_back(
            {started.value(0).toString(), started.value(1).toString(), started.value(2).toLongLong()});
    state.Available = true;
    return state;
}

namespace {

// The histories whose writers run, for an end of the process through exit(), which the window
// system's plug-in calls when the display goes away, at any point of the program's life.
struct TLiveHistories
{
    std::mutex Lock;
    std::set<TRunHistory*> Histories;
};

TLiveHistories& LiveHistories()
{
    // Made on first use; LiveHistories is called before the atexit registration, so it is
    // destroyed after that handler runs.
    static TLiveHistories live;
    return live;
}

void StopHistoriesAtExit()
{
    TLiveHistories& live = LiveHistories();
    const std::lock_guard lock(live.Lock);
    // Holding the lock makes a destructor on another thread wait before it erases its history, so
    // no history is freed while this loop stops it.
    for (TRunHistory* history : live.Histories)
        history->Stop();
}

} // namespace

TRunHistory::TRunHistory(const QString& path, TReport report) : m_path(path), m_report(std::move(report))
{
    // Qt SQL's static objects, and the list of live histories, are made before the stop at exit is
    // registered: exit() runs that stop before it destroys them, so no writer uses them after.
    static const bool prepared = [] {
        // The driver's plug-in is loaded and used once, so that its objects exist before the stop.
        const QString name = QStringLiteral("hourglen-prepare");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("SELECT 1"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return true;
    }();
    Q_UNUSED(prepared)
    TLiveHistories& live = LiveHistories();
    static const bool stopAtExit = std::atexit(StopHistoriesAtExit) == 0;
    Q_UNUSED(stopAtExit)
    m_writer = std::make_unique<TWriter>(*this);
    // The writer starts before the history joins the live set; Stop at exit reaches it only after
    // the insert below.
    m_thread = std::thread([this] { m_writer->Run(); });
    const std::lock_guard lock(live.Lock);
    live.Histories.insert(this);
}

TRunHistory::~TRunHistory()
{
    {
        TLiveHistories& live = LiveHistories();
        const std::lock_guard lock(live.Lock);
        live.Histories.erase(this);
    }
    Stop();
}

void TRunHistory::Stop()
{
    {
        const std::lock_guard lock(m_lock);
        // A paused writer would never drain, so the pause is cleared for the stop.
        m_stop = true;
        m_paused = false;
    }
    m_changed.notify_all();
    // The thread writes what is queued first.
    if (m_thread.joinable())
        m_thread.join();
}

QString TRunHistory::DefaultPath()
{
    const QString state = SpecialFolders::path(SpecialFolders::Folder::State);
    const QString version = VersionInformation::Values.ProductVersion;
    // An unknown state folder or version gives an empty path.
    if (state.isEmpty() || version.isEmpty())
        return {};
    return QStringLiteral("%1/Quillfern/Hourglen/%2/%3")
        .arg(state, version, QString::fromLatin1(RunHistoryFileName));
}

void TRunHistory::ReportToTraceAndStderr(const QString& message)
{
    DebugLine(message);
    std::fprintf(stderr, "Hourglen: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TRunHistory::Push(TItem item)
{
    bool overflow = false;
    {
        const std::lock_guard lock(m_lock);
        // The oldest item that is not a read is erased; a queue holding only reads gets no erase
        // and grows past the limit.
        if (m_queue.size() >= std::size_t(QueueLimit)) {
            // The oldest record gives way; a read is always answered.
            for (auto oldest = m_queue.begin(); oldest != m_queue.end(); ++oldest) {
                if (!std::holds_alternative<TRead>(*oldest)) {
                    m_queue.erase(oldest);
                    ++m_dropped;
                    // Counted done so Flush does not wait for an item that will never be written.
                    ++m_done;
                    break;
                }
            }
            // The overflow is reported once per history, outside the lock.
            overflow = !m_overflowSaid;
            m_overflowSaid = true;
        }
        m_queue.push_back(std::move(item));
        // m_queued counts every push; Flush waits for m_done to reach it.
        ++m_queued;
    }
    m_changed.notify_all();
    if (overflow && m_report)
        m_report(QStringLiteral("Run history %1 falls behind; the oldest records waiting are dropped")
                     .arg(m_path));
}

void TRunHistory::RecordRun(const TRunRecord& run)
{
    Push(run);
}

void TRunHistory::RecordEnd(const TRunEnd& end)
{
    Push(end);
}

void TRunHistory::RecordLastExamined(qint64 second)
{
    Push(TState{second});
}

void TRunHistory::ReadState(qint64 startedFrom, std::function<void(const TRunHistoryState&)> done)
{
    Push(TRead{startedFrom, std::move(done)});
}

bool TRunHistory::Flush(int milliseconds)
{
    std::unique_lock lock(m_lock);
    // Example: m_queued is 10 at the call, so the wait ends when m_done reaches 10; later pushes
    // do not lengthen it, and a timeout returns false.
    const qint64 target = m_queued;
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return m_done >= target; });
}

qint64 TRunHistory::Dropped() const
{
    const std::lock_guard lock(m_lock);
    return m_dropped;
}

void TRunHistory::SetPaused(bool paused)
{
    {
        const std::lock_guard lock(m_lock);
        m_paused = paused;
    }
    m_changed.notify_all();
}

int TRunHistory::Pending() const
{
    const std::lock_guard lock(m_lock);
    // Counts the queue only, not a batch the writer is working on.
    return int(m_queue.size());
}
