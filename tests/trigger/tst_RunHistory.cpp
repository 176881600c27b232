// The run history: runs and their ends written from a queue by a thread of its own, the last runs
// per task kept, the queue's bound, and a database that cannot be written (damaged, locked, a
// state folder that is a file, a full disk) never holding anything up.

#include "common/TestMain.h"
#include "trigger/RunHistory.h"
#include "trigger/RunHistorySchema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/mount.h>

namespace {

// The messages a history says, collected from its thread.
class Reports
{
public:
    // Hands the history a callback that appends each message under the lock, because the history
    // calls it from its own thread while the test reads the list. The callback holds this, so each
    // test declares its Reports before the history that uses it, and the history goes first.
    TRunHistory::TReport function()
    {
        return [this](const QString& message) {
            const std::lock_guard lock(m_lock);
            m_messages << message;
        };
    }
    // Returns a copy taken under the lock, so a test can compare it while the history thread may
    // still be adding messages.
    QStringList messages() const
    {
        const std::lock_guard lock(m_lock);
        return m_messages;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_messages;
};

// Reads a database the way the list command does, through a connection of the test's own.
class Reader
{
public:
    // Each reader gets a connection name of its own from the counter (reader-1, reader-2, …), so a
    // reader never takes over a connection Qt already holds under that name. A failed open is not
    // checked here; rows() then returns a single error row that a comparison shows.
    explicit Reader(const QString& path) : m_name(QStringLiteral("reader-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // Closes without reopening, then removes the name from Qt's list of connections, so the next
    // reader can open the same file again.
    ~Reader()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY_MOVE(Reader)

    // One row per result row, the columns joined by "|"; NULL as "-".
    QStringList rows(const QString& sql) const
    {
        // A query that fails yields the single row "error: …" instead of nothing, so a comparison
        // prints why it failed. NULL becomes "-" while an empty text stays empty: a run with a
        // null pid and an empty parameter reads "/no/such||100|…|-|…".
        QStringList rows;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql))
            return {QStringLiteral("error: ") + query.lastError().text()};
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns << (query.isNull(i) ? QStringLiteral("-") : query.value(i).toString());
            rows << columns.join(u'|');
        }
        return rows;
    }
    // The connection itself, for a test that holds a transaction on it.
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    // Shared by all readers of the test run and only ever counted up, so names never repeat.
    static inline int s_count = 0;
    QString m_name;
};

// Every run has the parameter "-v" and the same due date and time texts, and it starts 20 ms after
// its due second: a due of 100 gives a started_utc of 100020, as the expected rows show. A pid of
// 0 is left out of the stored row, which then reads "-".
TRunRecord Run(const QString& task, qint64 due, const QString& outcome, qint64 pid = 0)
{
    TRunRecord run;
    run.Task = task;
    run.Parameter = QStringLiteral("-v");
    run.DueUtc = due;
    run.DueDate = QStringLiteral("12/09/2026");
    run.DueTime = QStringLiteral("21:05:07");
    run.StartedUtcMs = due * 1000 + 20;
    run.Outcome = outcome;
    run.Pid = pid;
    return run;
}

// Every end is at 5000 ms. Exactly one of status or signal is given; the other stays empty and
// reads "-" in the rows.
TRunEnd End(qint64 pid, std::optional<int> status, std::optional<int> signal = {})
{
    TRunEnd end;
    end.Pid = pid;
    end.EndedUtcMs = 5000;
    end.ExitStatus = status;
    end.Signal = signal;
    return end;
}

} // namespace

class TestRunHistory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts cases so that each test works in a folder of its own under the one temporary folder.
    int m_case = 0;

    // The second call gives case2/state/history.sqlite. The folders are not made here, so the
    // history has to make them itself.
    QString freshPath()
    {
        return m_dir.filePath(QStringLiteral("case%1/state/history.sqlite").arg(++m_case));
    }

private slots:
    void runsAndTheirEndsRecorded()
    {
        const QString path = freshPath();
        Reports reports;
        {
            TRunHistory history(path, reports.function());
            history.RecordRun(Run(QStringLiteral("/bin/three"), 100, QStringLiteral("started"), 41));
            // An empty parameter is a null text in Qt, and an empty text in the history.
            TRunRecord missing = Run(QStringLiteral("/no/such"), 100, QStringLiteral("not found"));
            missing.Parameter = QString();
            history.RecordRun(missing);
            // A program that ended before its start was written: the end waits for its run.
            history.RecordEnd(End(42, 0));
            // The end for pid 42 was queued before this run, and the expected row still carries
            // ended_utc 5000 and exit_status 0.
            history.RecordRun(Run(QStringLiteral("/bin/zero"), 101, QStringLiteral("started"), 42));
            // An end queued after its run, for pid 41, gives exit_status 3.
            history.RecordEnd(End(41, 3));
            // An end by signal, with no exit status: exit_status stays NULL and exit_signal holds
            // 9.
            history.RecordEnd(End(43, {}, 9));
            TRunRecord killed = Run(QStringLiteral("/bin/killed"), 102, QStringLiteral("started"), 43);
            // Shows up as late = 1; every other run reads 0.
            killed.Late = true;
            history.RecordRun(killed);
            // Waits up to the given time for the queue to be written and returns true only once it
            // has been.
            QVERIFY(history.Flush(10000));
            QCOMPARE(history.Dropped(), 0);
        }
        // Checked after the block, once the history has gone, so that any message its thread could
        // still say has been said.
        QCOMPARE(reports.messages(), QStringList());
        const Reader reader(path);
        // The rows come back in the order they were inserted, which is not the order the records
        // were queued in. The run that was not found has neither a pid nor an end.
        QCOMPARE(
            reader.rows(
                QStringLiteral("SELECT task, parameter, due_utc, due_date, due_time, started_utc, outcome, "
                               "pid, late, ended_utc, exit_status, exit_signal FROM runs ORDER BY id")),
            QStringList(
                {QStringLiteral("/bin/three|-v|100|12/09/2026|21:05:07|100020|started|41|0|5000|3|-"),
                 QStringLiteral("/no/such||100|12/09/2026|21:05:07|100020|not found|-|0|-|-|-"),
                 QStringLiteral("/bin/zero|-v|101|12/09/2026|21:05:07|101020|started|42|0|5000|0|-"),
                 QStringLiteral("/bin/killed|-v|102|12/09/2026|21:05:07|102020|started|43|1|5000|-|9")}));
        // Written ahead: other programs read while the history writes.
        QCOMPARE(reader.rows(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
    }

    void lastRunsKeptPerTask()
    {
        const QString path = freshPath();
        {
            // Made without a report callback.
            TRunHistory history(path);
            // RunHistoryRunsPerTask + 12 runs of one task. Only the last RunHistoryRunsPerTask are
            // kept, so the lowest due kept is 1000 + 12 and the highest is 1000 +
            // RunHistoryRunsPerTask + 11.
            for (int i = 0; i < RunHistoryRunsPerTask + 12; ++i)
                history.RecordRun(Run(QStringLiteral("/bin/often"), 1000 + i, QStringLiteral("started")));
            for (int i = 0; i < 3; ++i)
                history.RecordRun(Run(QStringLiteral("/bin/seldom"), 2000 + i, QStringLiteral("started")));
            // Same program, another parameter: another task.
            TRunRecord other = Run(QStringLiteral("/bin/often"), 3000, QStringLiteral("started"));
            other.Parameter = QStringLiteral("-q");
            history.RecordRun(other);
            QVERIFY(history.Flush(10000));
        }
        const Reader reader(path);
        QCOMPARE(reader.rows(
                     QStringLiteral("SELECT task, parameter, count(*), min(due_utc), max(due_utc) FROM runs "
                                    "GROUP BY task, parameter ORDER BY task, parameter")),
                 QStringList({QStringLiteral("/bin/often|-q|1|3000|3000"),
                              QStringLiteral("/bin/often|-v|%1|%2|%3")
                                  .arg(RunHistoryRunsPerTask)
                                  .arg(1000 + 12)
                                  .arg(1000 + RunHistoryRunsPerTask + 11),
                              QStringLiteral("/bin/seldom|-v|3|2000|2002")}));
    }

    void queueBoundDropsTheOldest()
    {
        const QString path = freshPath();
        Reports reports;
        {
            TRunHistory history(path, reports.function());
            // Paused, the thread writes nothing, so every record stays in the queue until the
            // bound is reached.
            history.SetPaused(true);
            const int extra = 7;
            // QueueLimit + 7 records. The queue holds QueueLimit of them and counts the 7 it
            // pushed out as dropped.
            for (int i = 0; i < TRunHistory::QueueLimit + extra; ++i)
                history.RecordLastExamined(i);
            QCOMPARE(history.Pending(), TRunHistory::QueueLimit);
            QCOMPARE(history.Dropped(), qint64(extra));
            // Still paused: the flush gives up after 50 ms and returns false.
            QVERIFY(!history.Flush(50));
            history.SetPaused(false);
            QVERIFY(history.Flush(20000));
            QCOMPARE(history.Pending(), 0);
            QCOMPARE(history.Dropped(), qint64(extra));
        }
        // The history says only once that it falls behind, however many records it drops.
        QCOMPARE(reports.messages().size(), 1);
        QVERIFY2(reports.messages().constFirst().contains(QStringLiteral("falls behind")),
                 qPrintable(reports.messages().constFirst()));
        const Reader reader(path);
        // Only the newest value is left, QueueLimit + 6 (the last i of the loop). This shows the 7
        // that were dropped were the oldest.
        QCOMPARE(reader.rows(QStringLiteral("SELECT key, value FROM engine_state")),
                 QStringList{QStringLiteral("last_examined_utc|%1").arg(TRunHistory::QueueLimit + 6)});
    }

    void damagedDatabaseKeptBesideAFreshOne()
    {
        const QString path = freshPath();
        // Made by hand here, since the garbage file has to be in place before the history opens
        // it.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // 400 copies of a 21-byte text, 8400 bytes that no SQLite reader takes for a database.
        const QByteArray garbage = QByteArray("this is no database, ").repeated(400);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        Reports reports;
        {
            TRunHistory history(path, reports.function());
            history.RecordRun(Run(QStringLiteral("/bin/after"), 100, QStringLiteral("started"), 7));
            QVERIFY(history.Flush(10000));
            QCOMPARE(history.Dropped(), 0);
        }
        QCOMPARE(reports.messages().size(), 1);
        QVERIFY2(reports.messages().constFirst().contains(QStringLiteral("damaged")),
                 qPrintable(reports.messages().constFirst()));
        // The damaged file is renamed beside the path, with a suffix after "damaged-". The test
        // checks only that exactly one such file exists and that it holds the original bytes.
        const QStringList kept =
            QFileInfo(path).dir().entryList({QStringLiteral("history.sqlite.damaged-*")});
        QCOMPARE(kept.size(), 1);
        QFile damaged(QFileInfo(path).dir().filePath(kept.constFirst()));
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), garbage);
        // The fresh database at the old path holds the run written after the damaged file was
        // moved aside.
        const Reader reader(path);
        QCOMPARE(reader.rows(QStringLiteral("SELECT task, pid FROM runs")),
                 QStringList{QStringLiteral("/bin/after|7")});
    }

    void stateFolderThatIsAFile()
    {
        const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++m_case));
        QVERIFY(QDir().mkpath(folder));
        // A regular file named "state" blocks any folder below that name from being made.
        QFile blocker(folder + QStringLiteral("/state"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Reports reports;
        TRunHistory history(folder + QStringLiteral("/state/Hourglen/history.sqlite"), reports.function());
        history.RecordRun(Run(QStringLiteral("/bin/a"), 100, QStringLiteral("started")));
        history.RecordRun(Run(QStringLiteral("/bin/b"), 100, QStringLiteral("started")));
        bool answered = false;
        TRunHistoryState state;
        // The answer is given even though the database cannot be opened: Available is false, and
        // the callback has run by the time Flush returns.
        history.ReadState(0, [&](const TRunHistoryState& read) {
            state = read;
            answered = true;
        });
        QVERIFY(history.Flush(10000));
        QVERIFY(answered);
        QVERIFY(!state.Available);
        // Both runs count as dropped, and the folder failure is said only once.
        QCOMPARE(history.Dropped(), 2);
        QCOMPARE(reports.messages().size(), 1);
        QVERIFY2(reports.messages().constFirst().contains(QStringLiteral("cannot make the folder")),
                 qPrintable(reports.messages().constFirst()));
    }

    // A full disk (a small file system of its own): the records that do not fit are counted as
    // dropped and said once; what was written before stays readable, and the database is not set
    // aside as damaged.
    void fullDiskDropsRecordsSaidOnce()
    {
        const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++m_case));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray target = QFile::encodeName(folder);
        // A 192 KiB tmpfs fills after a few thousand runs. Mounting takes root, so anywhere else
        // the test is skipped.
        if (::mount("hourglen-full", target.constData(), "tmpfs", 0, "size=192k") != 0)
            QSKIP(qPrintable(QStringLiteral("a small file system cannot be mounted here (it takes root): ") +
                             QString::fromLocal8Bit(std::strerror(errno))));
        // Lazily unmounts the small file system on every way out of the test, including a failed
        // QVERIFY that returns early.
        struct Unmount
        {
            QByteArray target;
            ~Unmount() { ::umount2(target.constData(), MNT_DETACH); }
        } unmount{target};

        const QString path = folder + QStringLiteral("/history.sqlite");
        Reports reports;
        qint64 dropped = 0;
        {
            TRunHistory history(path, reports.function());
            // Long names fill the file system in a few thousand runs, each of a task of its own;
            // the first ten are written before it is full.
            const QString name = QStringLiteral("/opt/") + QString(200, u'x') + QStringLiteral("/task%1");
            for (int i = 0; i < 3000; ++i) {
                history.RecordRun(Run(name.arg(i), 100 + i, QStringLiteral("started")));
                // The first ten are flushed before the disk fills, so at least ten rows are known
                // to be written.
                if (i == 9)
                    QVERIFY(history.Flush(60000));
            }
            // A long wait, since the history keeps trying to write the records that do not fit.
            QVERIFY(history.Flush(120000));
            dropped = history.Dropped();
        }
        QVERIFY2(dropped > 0, qPrintable(QString::number(dropped)));
        const QStringList said = reports.messages();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.constFirst().contains(QStringLiteral("cannot be written")),
                 qPrintable(said.constFirst()));
        QVERIFY2(said.constFirst().contains(QStringLiteral("full")), qPrintable(said.constFirst()));
        // A full disk must not be taken for a damaged database, so no file has been set aside.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
        const Reader reader(path);
        const QStringList count = reader.rows(QStringLiteral("SELECT count(*) FROM runs"));
        QCOMPARE(count.size(), 1);
        QVERIFY2(count.constFirst().toLongLong() >= 10, qPrintable(count.constFirst()));
        // Every run is either written or counted as dropped.
        QCOMPARE(count.constFirst().toLongLong() + dropped, 3000);
    }

    void lockedDatabaseWaitsWithoutLosingRuns()
    {
        const QString path = freshPath();
        {
            // This first history makes the file and its tables, then closes before the lock is
            // taken.
            TRunHistory history(path);
            history.RecordLastExamined(1);
            QVERIFY(history.Flush(10000));
        }
        const Reader locker(path);
        QSqlQuery lock(locker.database());
        // The exclusive transaction keeps the new history from writing until COMMIT.
        QVERIFY2(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(lock.lastError().text()));
        Reports reports;
        TRunHistory history(path, reports.function());
        history.RecordRun(Run(QStringLiteral("/bin/waiting"), 100, QStringLiteral("started")));
        // Locked: the record waits, and the history says so once.
        QTRY_COMPARE_WITH_TIMEOUT(reports.messages().size(), 1, 20000);
        QVERIFY2(reports.messages().constFirst().contains(QStringLiteral("locked")),
                 qPrintable(reports.messages().constFirst()));
        // Waiting on a lock drops nothing: the run is still in the queue.
        QCOMPARE(history.Dropped(), 0);
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        QVERIFY(history.Flush(30000));
        QCOMPARE(history.Dropped(), 0);
        QCOMPARE(locker.rows(QStringLiteral("SELECT task FROM runs")),
                 QStringList{QStringLiteral("/bin/waiting")});
        // Still one message after the wait ends: nothing more is said once the write goes through.
        QCOMPARE(reports.messages().size(), 1);
    }

    void stateForAStart()
    {
        const QString path = freshPath();
        TRunHistory history(path);
        std::optional<TRunHistoryState> empty;
        // Queued before any record, this read is answered with an available but empty state: no
        // last examined second and no started runs.
        history.ReadState(0, [&](const TRunHistoryState& read) { empty = read; });
        history.RecordLastExamined(500);
        // Only the later value, 540, is read back.
        history.RecordLastExamined(540);
        history.RecordRun(Run(QStringLiteral("/bin/old"), 400, QStringLiteral("started")));
        // After the second asked for, but before the one examined last.
        history.RecordRun(Run(QStringLiteral("/bin/examined"), 520, QStringLiteral("started")));
        history.RecordRun(Run(QStringLiteral("/bin/new"), 550, QStringLiteral("started")));
        history.RecordRun(Run(QStringLiteral("/bin/failed"), 560, QStringLiteral("not found")));
        TRunRecord missed = Run(QStringLiteral("/bin/missed"), 570, QStringLiteral("missed"));
        // With no start time, this run is not counted among the started ones.
        missed.StartedUtcMs.reset();
        history.RecordRun(missed);
        std::optional<TRunHistoryState> state;
        // Queued after all the records, so it sees them all. Of the five runs, 400 is before the
        // second asked for, 520 is before the last examined 540, and the missed run has no start.
        // That leaves 550 and 560, and the run that was not found counts because it has a start
        // time.
        history.ReadState(500, [&](const TRunHistoryState& read) { state = read; });
        QVERIFY(history.Flush(10000));
        QVERIFY(empty && empty->Available);
        QVERIFY(!empty->LastExamined);
        QVERIFY(state && state->Available);
        QCOMPARE(state->LastExamined, std::optional<qint64>(540));
        QStringList started;
        for (const TRunHistoryState::TStartedDue& due : state->Started)
            started << due.Task + u'@' + QString::number(due.DueUtc);
        // Sorted because the order of Started is not checked.
        started.sort();
        QCOMPARE(started, QStringList({QStringLiteral("/bin/failed@560"), QStringLiteral("/bin/new@550")}));
    }
};

HOURGLEN_TEST_MAIN_CORE(TestRunHistory)
#include "tst_RunHistory.moc"
