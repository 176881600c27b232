// The scheduling engine without a window: the ticks over a trigger list on a manual clock, every
// launch's outcome published and recorded in the run history, the next run announced, and a run
// history that cannot be written keeping no task from starting.

#include "common/FakeProcessLauncher.h"
#include "common/TestMain.h"
#include "common/TraceCapture.h"
#include "core/Clock.h"
#include "core/FormatSettings.h"
#include "trigger/LaunchCreateProcess.h"
#include "trigger/LaunchThreadList.h"
#include "trigger/RunHistory.h"
#include "trigger/ScheduleEngine.h"
#include "trigger/TriggerList.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The clock's starting moment in UTC. A task whose time is 21:05:07 is due at the first tick.
const QDateTime Start(QDate(2026, 12, 9), QTime(21, 5, 7), Qt::UTC);

// A daily task: all seven day flags are "1", and the time text is used as given.
TRec Daily(const QString& program, const QString& time)
{
    TRec r;
    r.taskname = program;
    r.launchtime = time;
    for (QString* day : {&r.launchcbsun, &r.launchcbmon, &r.launchcbtue, &r.launchcbwed, &r.launchcbthu,
                         &r.launchcbfri, &r.launchcbsat})
        *day = QStringLiteral("1");
    return r;
}

// A started outcome for the given pid, built from the other fields as given.
LaunchOutcome StartedAs(qint64 pid)
{
    LaunchOutcome outcome{LaunchOutcome::Status::Started, 0, {}};
    outcome.pid = pid;
    return outcome;
}

// The child end the fake launcher reports for pid, with an exit status.
ProcessLauncher::ChildEnd Exit(qint64 pid, int status)
{
    return {pid, false, status};
}

// An engine on a manual clock and a trigger list of the test's own, launching through a fake
// launcher; the outcomes it publishes are collected on the test's thread.
struct EngineFixture
{
    // Installs the manual clock as the program's clock before the engine is made. The time format
    // set here is what turns due times into texts such as "21:05:07" in the history. Both signals
    // are queued to receiver, which lives on the test's thread, so outcomes and nextRuns grow only
    // while that thread runs its event loop. This is why the tests wait with the QTRY_ macros.
    EngineFixture()
    {
        Clock::Replace(clock);
        TFormatSettings settings;
        settings.LongTimeFormat = QStringLiteral("hh:nn:ss");
        FormatSettings.Set(settings);
        engine = std::make_unique<TScheduleEngine>();
        engine->SetTriggerListSource([l = list] { return l; });
        engine->SetLaunchThreadFactory([l = launcher](const QString& command, const QString& parameter) {
            return std::make_unique<TThreadProcessLaunch>(command, parameter, l);
        });
        QObject::connect(
            engine.get(), &TScheduleEngine::OutcomeRecorded, &receiver,
            [this](const TRunOutcome& outcome) { outcomes.push_back(outcome); }, Qt::QueuedConnection);
        QObject::connect(
            engine.get(), &TScheduleEngine::NextRunChanged, &receiver,
            [this](const QString& task, const QDateTime& due) {
                nextRuns << task + u'@' + due.toUTC().toString(Qt::ISODate);
            },
            Qt::QueuedConnection);
    }
    // The order matters. The engine stops, its launch threads end, and the engine is destroyed
    // before the manual clock is removed, so nothing in the engine runs without a clock.
    ~EngineFixture()
    {
        engine->Stop();
        // No launch thread may outlive the trace module.
        QTRY_COMPARE(engine->LaunchThreadList().Count(), 0);
        engine.reset();
        Clock::Replace(nullptr);
    }
    Q_DISABLE_COPY_MOVE(EngineFixture)

    // A program file the launch thread finds (the fake launcher starts nothing).
    QString program(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\n");
        return path;
    }

    // Returns the first outcome of that task and kind, or nullptr. The pointer points into
    // outcomes, so it holds only until another outcome is appended.
    const TRunOutcome* outcome(const QString& task, TRunOutcome::TKind kind) const
    {
        for (const TRunOutcome& o : outcomes) {
            if (o.Task == task && o.Kind == kind)
                return &o;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order: engine first, then the trace capture, and the
    // temporary folder with the programs and the history last.
    QTemporaryDir dir;
    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>(Start, QTimeZone::utc());
    std::shared_ptr<FakeProcessLauncher> launcher = std::make_shared<FakeProcessLauncher>();
    std::shared_ptr<TTriggerList> list = std::make_shared<TTriggerList>();
    TraceCapture trace;
    // Only the context the queued connections deliver on; it does nothing else.
    QObject receiver;
    std::vector<TRunOutcome> outcomes;
    QStringList nextRuns;
    std::unique_ptr<TScheduleEngine> engine;
};

// Uses one fixed connection name, so two calls must not overlap. The inner block ends the
// QSqlDatabase and the query before the name is removed from Qt's list. A failed open returns no
// rows; a failed query returns an "error: …" row.
QStringList Rows(const QString& path, const QString& sql)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-reader"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (!query.exec(sql))
                rows << QStringLiteral("error: ") + query.lastError().text();
            while (query.next()) {
                QStringList columns;
                for (int i = 0; i < query.record().count(); ++i)
                    columns << (query.isNull(i) ? QStringLiteral("-") : query.value(i).toString());
                rows << columns.join(u'|');
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-reader"));
    return rows;
}

// Sets launchifmissed, the flag that makes a task due while nothing examined start once, late.
TRec Flagged(const QString& program, const QString& time)
{
    TRec r = Daily(program, time);
    r.launchifmissed = QStringLiteral("1");
    return r;
}

// The second of the given time on Start's day, in UTC. At("20:30:00") is 2107 s before Start.
qint64 At(const QString& time)
{
    return QDateTime(Start.date(), QTime::fromString(time, Qt::ISODate), Qt::UTC).toSecsSinceEpoch();
}

// A history at path as an earlier run of the program left it: the second it examined last, and
// the runs it started.
void Stored(const QString& path, std::optional<qint64> lastExamined, const std::vector<TRunRecord>& runs = {})
{
    TRunHistory history(path);
    for (const TRunRecord& run : runs)
        history.RecordRun(run);
    if (lastExamined)
        history.RecordLastExamined(*lastExamined);
    QVERIFY(history.Flush(10000));
}

// Starts exactly at its due second with pid 77 and no parameter.
TRunRecord StartedRun(const QString& task, qint64 due)
{
    TRunRecord run;
    run.Task = task;
    run.DueUtc = due;
    run.StartedUtcMs = due * 1000;
    run.Outcome = QStringLiteral("started");
    run.Pid = 77;
    return run;
}

} // namespace

class TestScheduleEngine : public QObject
{
    Q_OBJECT

private slots:
    void outcomesPublishedAndRecorded()
    {
        EngineFixture f;
        const QString missing = f.dir.filePath(QStringLiteral("no such program"));
        const QString three = f.program(QStringLiteral("three.sh"));
        const QString zero = f.program(QStringLiteral("zero.sh"));
        f.launcher->setResult(three, StartedAs(300), Exit(300, 3));
        f.launcher->setResult(zero, StartedAs(301), Exit(301, 0));
        const QString path = f.dir.filePath(QStringLiteral("state/history.sqlite"));
        f.engine->SetRunHistory(std::make_unique<TRunHistory>(path));
        f.list->Replace({Daily(missing, QStringLiteral("21:05:07")), Daily(three, QStringLiteral("21:05:07")),
                         Daily(zero, QStringLiteral("21:05:07"))});

        // One tick examines Start's second, where all three tasks are due. The five outcomes are
        // one "not found" plus a Started and an Exited for each of the two programs.
        f.engine->Tick();
        QTRY_COMPARE(f.outcomes.size(), std::size_t(5));
        QTRY_COMPARE(f.engine->LaunchThreadList().Count(), 0);
        // A missing program never reaches the launcher.
        QCOMPARE(f.launcher->launches().size(), std::size_t(2));

        const TRunOutcome* notFound = f.outcome(missing, TRunOutcome::TKind::NotFound);
        QVERIFY(notFound);
        QCOMPARE(notFound->Text(), QStringLiteral("not found"));
        QVERIFY(notFound->IsFailure());
        QCOMPARE(notFound->DueUtc, Start);
        QVERIFY(!notFound->Late);
        const TRunOutcome* started = f.outcome(three, TRunOutcome::TKind::Started);
        QVERIFY(started);
        QCOMPARE(started->Pid, 300);
        QVERIFY(!started->IsFailure());
        const TRunOutcome* exit3 = f.outcome(three, TRunOutcome::TKind::Exited);
        QVERIFY(exit3);
        QCOMPARE(exit3->ExitStatus, 3);
        QCOMPARE(exit3->Text(), QStringLiteral("exit 3"));
        QVERIFY(exit3->IsFailure());
        const TRunOutcome* exit0 = f.outcome(zero, TRunOutcome::TKind::Exited);
        QVERIFY(exit0);
        QCOMPARE(exit0->Text(), QStringLiteral("exit 0"));
        QVERIFY(!exit0->IsFailure());

        // The ends arrive through the launch threads, so the rows are read only after the history
        // has flushed. The missing program has no pid and no end, so ended_utc IS NOT NULL reads 0
        // for it.
        QVERIFY(f.engine->RunHistory()->Flush(10000));
        const qint64 due = Start.toSecsSinceEpoch();
        QCOMPARE(Rows(path, QStringLiteral("SELECT task, due_utc, due_time, outcome, pid, late, exit_status, "
                                           "ended_utc IS NOT NULL FROM runs ORDER BY task")),
                 QStringList({QStringLiteral("%1|%2|21:05:07|not found|-|0|-|0").arg(missing).arg(due),
                              QStringLiteral("%1|%2|21:05:07|started|300|0|3|1").arg(three).arg(due),
                              QStringLiteral("%1|%2|21:05:07|started|301|0|0|1").arg(zero).arg(due)}));
    }

    void failedStartRecordedWithItsReason()
    {
        EngineFixture f;
        const QString refused = f.program(QStringLiteral("refused.sh"));
        // The launcher refuses with EAGAIN, and that error becomes the reason after "failed: ".
        f.launcher->setResult(refused, LaunchOutcome::fromError(EAGAIN));
        const QString path = f.dir.filePath(QStringLiteral("state/history.sqlite"));
        f.engine->SetRunHistory(std::make_unique<TRunHistory>(path));
        f.list->Replace({Daily(refused, QStringLiteral("21:05:07"))});
        f.engine->Tick();
        QTRY_COMPARE(f.outcomes.size(), std::size_t(1));
        QCOMPARE(f.outcomes.front().Kind, TRunOutcome::TKind::Failed);
        const QString text = f.outcomes.front().Text();
        QVERIFY2(text.startsWith(QStringLiteral("failed: ")) && text.size() > 8, qPrintable(text));
        QVERIFY(f.engine->RunHistory()->Flush(10000));
        // The stored outcome is the same text the published outcome shows.
        QCOMPARE(Rows(path, QStringLiteral("SELECT outcome FROM runs")), QStringList{text});
    }

    // A state folder that is a file: the tasks start all the same, and the trouble is said once.
    void unwritableHistoryKeepsLaunching()
    {
        EngineFixture f;
        QFile blocker(f.dir.filePath(QStringLiteral("state")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QStringList said;
        std::mutex saidLock;
        f.engine->SetRunHistory(std::make_unique<TRunHistory>(
            f.dir.filePath(QStringLiteral("state/Quillfern/history.sqlite")), [&](const QString& message) {
                const std::lock_guard lock(saidLock);
                said << message;
            }));
        const QString a = f.program(QStringLiteral("a.sh"));
        const QString b = f.program(QStringLiteral("b.sh"));
        f.list->Replace({Daily(a, QStringLiteral("21:05:07")), Daily(b, QStringLiteral("21:05:08"))});
        f.engine->Tick();
        // A second tick one second later makes the second task due, so the history is asked to
        // write twice.
        f.clock->AdvanceMSecs(1000);
        f.engine->Tick();
        // Both programs are launched even though every history write fails.
        QTRY_COMPARE(f.launcher->launches().size(), std::size_t(2));
        QTRY_COMPARE(f.outcomes.size(), std::size_t(2));
        QVERIFY(f.engine->RunHistory()->Flush(10000));
        const std::lock_guard lock(saidLock);
        // Two runs are recorded, but the folder failure is said once.
        QCOMPARE(said.size(), 1);
    }

    // A history another program holds locked when the engine starts: the start waits for its state
    // a short while only, and the task due then starts all the same.
    void lockedHistoryHoldsUpNoStart()
    {
        EngineFixture f;
        const QString path = f.dir.filePath(QStringLiteral("state/history.sqlite"));
        // A kept second 10 s before Start.
        Stored(path, Start.toSecsSinceEpoch() - 10);
        const QString connection = QStringLiteral("locker");
        {
            QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            locker.setDatabaseName(path);
            QVERIFY(locker.open());
            QSqlQuery lock(locker);
            // In the write-ahead log's mode only the exclusive locking mode keeps readers out too.
            QVERIFY(lock.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
            QVERIFY2(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(lock.lastError().text()));
            QVERIFY(lock.exec(QStringLiteral("DELETE FROM engine_state")));
            f.engine->SetRunHistory(std::make_unique<TRunHistory>(path, [](const QString&) {}));
            const QString a = f.program(QStringLiteral("a.sh"));
            f.list->Replace({Daily(a, Start.time().toString(Qt::ISODate))});
            // Start, not Tick: the engine reads its state from the history as it starts, and that
            // read cannot get past the lock.
            f.engine->Start();
            // The task due at Start is launched while the lock is still held.
            QTRY_COMPARE(f.launcher->launches().size(), std::size_t(1));
            f.engine->Stop();
            // The lock is released only after the engine has stopped, then the connection is
            // closed and removed once its handle has left scope.
            QVERIFY(lock.exec(QStringLiteral("COMMIT")));
            locker.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // The last examined second reaches the history at the first tick, then at most every 30 seconds,
    // and at the stop.
    void lastExaminedSecondKept()
    {
        EngineFixture f;
        const QString path = f.dir.filePath(QStringLiteral("state/history.sqlite"));
        f.engine->SetRunHistory(std::make_unique<TRunHistory>(path));
        const qint64 start = Start.toSecsSinceEpoch();
        const QString sql = QStringLiteral("SELECT value FROM engine_state WHERE key = 'last_examined_utc'");
        // Flushes and reads the stored value. A flush that times out shows up as "timeout" in the
        // comparison.
        const auto written = [&] {
            return f.engine->RunHistory()->Flush(10000) ? Rows(path, sql)
                                                        : QStringList{QStringLiteral("timeout")};
        };
        f.engine->Tick();
        // The first tick writes its second at once.
        QCOMPARE(written(), QStringList{QString::number(start)});
        f.clock->AdvanceMSecs(10000);
        f.engine->Tick();
        // 10 s later is still under 30 s, so the value stays at start.
        QCOMPARE(written(), QStringList{QString::number(start)});
        f.clock->AdvanceMSecs(21000);
        f.engine->Tick();
        // 31 s since the last write, so the tick writes start + 31.
        QCOMPARE(written(), QStringList{QString::number(start + 31)});
        f.clock->AdvanceMSecs(5000);
        f.engine->Tick();
        // Only 5 s since that write, so nothing new is written.
        QCOMPARE(written(), QStringList{QString::number(start + 31)});
        f.engine->Stop();
        // Stopping writes the last second examined, start + 36, even within 30 s.
        QCOMPARE(written(), QStringList{QString::number(start + 36)});
    }

    void nextRunAnnounced()
    {
        EngineFixture f;
        const QString early = f.program(QStringLiteral("early.sh"));
        const QString later = f.program(QStringLiteral("later.sh"));
        f.list->Replace({Daily(later, QStringLiteral("22:00:00")), Daily(early, QStringLiteral("21:10:00"))});
        f.engine->Tick();
        // Of the two tasks, the one due at 21:10:00 is the next to run.
        QTRY_COMPARE(f.nextRuns, QStringList{early + QStringLiteral("@2026-12-09T21:10:00Z")});
        // Asked again within the same answer: nothing new is announced.
        f.clock->AdvanceMSecs(1000);
        f.engine->Tick();
        // Set straight to 21:10:00: that tick starts the early task, and the next run becomes the
        // later one.
        f.clock->Set(QDateTime(QDate(2026, 12, 9), QTime(21, 10, 0), Qt::UTC));
        f.engine->Tick();
        QTRY_COMPARE(f.nextRuns.size(), 2);
        QCOMPARE(f.nextRuns.at(1), later + QStringLiteral("@2026-12-09T22:00:00Z"));
    }

    // A flagged and a plain task due while the program was not running: at the first examination
    // the flagged one starts once, late, for its due time; the plain one is recorded missed.
    void missedAtStart()
    {
        EngineFixture f;
        const QString flagged = f.program(QStringLiteral("flagged.sh"));
        const QString plain = f.program(QStringLiteral("plain.sh"));
        const QString path = f.dir.filePath(QStringLiteral("state/history.sqlite"));
        // Last examined one hour before Start, so the first tick catches up from 20:05:07.
        Stored(path, At(QStringLiteral("20:05:07")));
        f.launcher->setResult(flagged, StartedAs(400), Exit(400, 0));
        f.list->Replace(
            {Flagged(flagged, QStringLiteral("20:30:00")), Daily(plain, QStringLiteral("20:40:00"))});
        f.engine->SetRunHistory(std::make_unique<TRunHistory>(path));
        // The history has worked through its queue before the first tick.
        QVERIFY(f.engine->RunHistory()->Flush(10000));
        f.engine->Tick();
        QTRY_VERIFY(f.outcome(flagged, TRunOutcome::TKind::Exited));
        QTRY_COMPARE(f.engine->LaunchThreadList().Count(), 0);
        // Further ticks catch up nothing more.
        f.clock->AdvanceMSecs(1000);
        f.engine->Tick();
        QCOMPARE(f.launcher->launches().size(), std::size_t(1));
        QCOMPARE(f.launcher->launches().front().program, flagged);
        const TRunOutcome* started = f.outcome(flagged, TRunOutcome::TKind::Started);
        QVERIFY(started);
        // Started late, and its due time is 20:30:00, not Start.
        QVERIFY(started->Late);
        QCOMPARE(started->DueUtc.toSecsSinceEpoch(), At(QStringLiteral("20:30:00")));
        const TRunOutcome* missed = f.outcome(plain, TRunOutcome::TKind::Missed);
        QVERIFY(missed);
        QCOMPARE(missed->DueUtc.toSecsSinceEpoch(), At(QStringLiteral("20:40:00")));
        QVERIFY(!f.outcome(plain, TRunOutcome::TKind::Started));
        QVERIFY(f.engine->RunHistory()->Flush(10000));
        QCOMPARE(Rows(path, QStringLiteral(
                                "SELECT task, due_utc, due_time, outcome, late FROM runs ORDER BY due_utc")),
                 QStringList({QStringLiteral("%1|%2|20:30:00|started|1").arg(flagged).arg(At("20:30:00")),
                              QStringLiteral("%1|%2|20:40:00|missed|0").arg(plain).arg(At("20:40:00"))}));
        // The catch-up is traced once, over an hour, with both due times counted.
        QCOMPARE(f.trace.lines().filter(QStringLiteral("Not examined for 1 h")).size(), 1);
        QVERIFY(f.trace.lines()
                    .filter(QStringLiteral("Not examined for 1 h"))
                    .front()
                    .contains(QStringLiteral("2 due times")));
    }

    // Ticks that stop for three days (a suspended machine): the flagged task that missed three due
    // times starts once, for the latest; the plain one gets one missed record.
    void missedInTickGap()
    {
        EngineFixture f;
        const QString flagged = f.program(QStringLiteral("flagged.sh"));
        const QString plain = f.program(QStringLiteral("plain.sh"));
        f.launcher->setResult(flagged, StartedAs(500), Exit(500, 0));
        f.list->Replace(
            {Flagged(flagged, QStringLiteral("21:30:00")), Daily(plain, QStringLiteral("22:00:00"))});
        f.engine->Tick();
        // Three days later, the flagged task's 21:30:00 was due on each of the three days before,
        // while that time on the third day is still ahead. The plain task's 22:00:00 was due on
        // the same three days.
        f.clock->Set(Start.addDays(3));
        f.engine->Tick();
        QTRY_VERIFY(f.outcome(flagged, TRunOutcome::TKind::Exited));
        QTRY_VERIFY(f.outcome(plain, TRunOutcome::TKind::Missed));
        f.clock->AdvanceMSecs(1000);
        f.engine->Tick();
        QTRY_COMPARE(f.engine->LaunchThreadList().Count(), 0);
        QCOMPARE(f.launcher->launches().size(), std::size_t(1));
        const TRunOutcome* started = f.outcome(flagged, TRunOutcome::TKind::Started);
        QVERIFY(started);
        QVERIFY(started->Late);
        // The one late start is for the latest of the three, two days after Start's day.
        QCOMPARE(started->DueUtc.toSecsSinceEpoch(), At(QStringLiteral("21:30:00")) + 2 * 86400);
        int missed = 0;
        for (const TRunOutcome& o : f.outcomes)
            missed += o.Kind == TRunOutcome::TKind::Missed ? 1 : 0;
        QCOMPARE(missed, 1);
        QCOMPARE(f.outcome(plain, TRunOutcome::TKind::Missed)->DueUtc.toSecsSinceEpoch(),
                 At(QStringLiteral("22:00:00")) + 2 * 86400);
        const QStringList said = f.trace.lines().filter(QStringLiteral("Not examined for"));
        QCOMPARE(said.size(), 1);
        // The trace counts all six due times, three for each task.
        QVERIFY2(said.front().contains(QStringLiteral("3 d")) &&
                     said.front().contains(QStringLiteral("6 due times")),
                 qPrintable(said.front()));
    }

    // No time to catch up: a first start with no second kept, a kept second after the clock's
    // present time, a clock set back between ticks. A task due at the last tick's second shows
    // the examination done; nothing else starts or is recorded missed.
    void nothingCaughtUp_data()
    {
        QTest::addColumn<bool>("keptSecond");
        QTest::addColumn<qint64>("keptOffset");
        QTest::addColumn<qint64>("setBack");
        // No stored second: the first tick examines only its own second.
        QTest::newRow("first start") << false << qint64(0) << qint64(0);
        // A kept second two hours ahead of the clock's present.
        QTest::newRow("kept second ahead") << true << qint64(7200) << qint64(0);
        // The first tick at Start + 1 h, then the clock set back to Start − 2 h. The flagged and
        // plain due times then lie ahead of the clock.
        QTest::newRow("clock set back") << false << qint64(0) << qint64(7200);
    }
    void nothingCaughtUp()
    {
        QFETCH(bool, keptSecond);
        QFETCH(qint64, keptOffset);
        QFETCH(qint64, setBack);
        EngineFixture f;
        const QString flagged = f.program(QStringLiteral("flagged.sh"));
        const QString plain = f.program(QStringLiteral("plain.sh"));
        const QString sentinel = f.program(QStringLiteral("sentinel.sh"));
        const QString path = f.dir.filePath(QStringLiteral("state/history.sqlite"));
        const qint64 start = Start.toSecsSinceEpoch();
        Stored(path, keptSecond ? std::optional<qint64>(start + keptOffset) : std::nullopt);
        // The sentinel's time: Start itself, or 19:05:07 when the clock is set back.
        const QDateTime last = Start.addSecs(-setBack);
        // The same flagged program is listed twice, at 20:30:00 and 21:00:00. Both times are
        // between the plain task and Start, where a catch-up would have found them.
        f.list->Replace({Flagged(flagged, QStringLiteral("20:30:00")),
                         Daily(plain, QStringLiteral("20:40:00")),
                         Flagged(flagged, QStringLiteral("21:00:00")),
                         Daily(sentinel, last.time().toString(QStringLiteral("HH:mm:ss")))});
        f.engine->SetRunHistory(std::make_unique<TRunHistory>(path));
        QVERIFY(f.engine->RunHistory()->Flush(10000));
        if (setBack != 0) {
            f.clock->Set(Start.addSecs(3600));
            f.engine->Tick();
            f.clock->Set(last);
        }
        f.engine->Tick();
        // The sentinel due at the examined second proves that the examination ran.
        QTRY_VERIFY(f.outcome(sentinel, TRunOutcome::TKind::Started));
        QTRY_COMPARE(f.engine->LaunchThreadList().Count(), 0);
        QCOMPARE(f.launcher->launches().size(), std::size_t(1));
        QCOMPARE(f.launcher->launches().front().program, sentinel);
        QVERIFY(!f.outcome(plain, TRunOutcome::TKind::Missed));
        // Started on time, not as a catch-up.
        QVERIFY(!f.outcome(sentinel, TRunOutcome::TKind::Started)->Late);
    }

    // A due time the history records as started is not started again, while another due then is:
    // after a crash right after the launch, which kept the last second from being written (the
    // catch-up), and at a start within the second in which the run that just ended launched (the
    // first tick examines that second again).
    void startedDueTimeNotStartedAgain_data()
    {
        QTest::addColumn<QString>("lastExamined");
        QTest::addColumn<QString>("doneTime");
        QTest::addColumn<QString>("otherTime");
        QTest::addColumn<int>("said");
        // The history says the done task was started at 20:30:00, but the last examined second
        // stayed at 20:05:07. The catch-up from there reaches both 20:30:00 and 20:45:00, and
        // starts only the other task.
        QTest::newRow("crash after a start") << "20:05:07"
                                             << "20:30:00"
                                             << "20:45:00" << 0;
        // The clock's present second.
        const QString now = Start.time().toString(Qt::ISODate);
        // Everything at Start's second: that second was examined last and the done task started in
        // it. The first tick examines it again, skips the done task with a trace line, and starts
        // the other.
        QTest::newRow("start within that second") << now << now << now << 1;
    }
    void startedDueTimeNotStartedAgain()
    {
        QFETCH(QString, lastExamined);
        QFETCH(QString, doneTime);
        QFETCH(QString, otherTime);
        QFETCH(int, said);
        EngineFixture f;
        const QString done = f.program(QStringLiteral("done.sh"));
        const QString other = f.program(QStringLiteral("other.sh"));
        const QString path = f.dir.filePath(QStringLiteral("state/history.sqlite"));
        // Stores the kept second and one started run of the done task at its due time.
        Stored(path, At(lastExamined), {StartedRun(done, At(doneTime))});
        f.list->Replace({Flagged(done, doneTime), Flagged(other, otherTime)});
        f.engine->SetRunHistory(std::make_unique<TRunHistory>(path));
        QVERIFY(f.engine->RunHistory()->Flush(10000));
        f.engine->Tick();
        QTRY_VERIFY(f.outcome(other, TRunOutcome::TKind::Started));
        QTRY_COMPARE(f.engine->LaunchThreadList().Count(), 0);
        QCOMPARE(f.launcher->launches().size(), std::size_t(1));
        QCOMPARE(f.launcher->launches().front().program, other);
        QVERIFY(!f.outcome(done, TRunOutcome::TKind::Missed));
        // The number of "Started before this start, not again" lines the row expects for the done
        // task: none in the catch-up, one in the second examined again.
        QCOMPARE(
            f.trace.lines().filter(QStringLiteral("Started before this start, not again: ") + done).size(),
            said);
    }
};

HOURGLEN_TEST_MAIN_CORE(TestScheduleEngine)
#include "tst_ScheduleEngine.moc"
