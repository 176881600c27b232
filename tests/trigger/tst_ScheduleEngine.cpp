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

const QDateTime Start(QDate(2026, 12, 9), QTime(21, 5, 7), Qt::UTC);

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

LaunchOutcome StartedAs(qint64 pid)
{
    LaunchOutcome outcome{LaunchOutcome::Status::Started, 0, {}};
    outcome.pid = pid;
    return outcome;
}

ProcessLauncher::ChildEnd Exit(qint64 pid, int status)
{
    return {pid, false, status};
}

// An engine on a manual clock and a trigger list of the test's own, launching through a fake
// launcher; the outcomes it publishes are collected on the test's thread.
struct EngineFixture
{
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

    const TRunOutcome* outcome(const QString& task, TRunOutcome::TKind kind) const
    {
        for (const TRunOutcome& o : outcomes) {
            if (o.Task == task && o.Kind == kind)
                return &o;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>(Start, QTimeZone::utc());
    std::shared_ptr<FakeProcessLauncher> launcher = std::make_shared<FakeProcessLauncher>();
    std::shared_ptr<TTriggerList> list = std::make_shared<TTriggerList>();
    TraceCapture trace;
    QObject receiver;
    std::vector<TRunOutcome> outcomes;
    QStringList nextRuns;
    std::unique_ptr<TScheduleEngine> engine;
};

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
        f.clock->AdvanceMSecs(1000);
        f.engine->Tick();
        QTRY_COMPARE(f.launcher->launches().size(), std::size_t(2));
        QTRY_COMPARE(f.outcomes.size(), std::size_t(2));
        QVERIFY(f.engine->RunHistory()->Flush(10000));
        const std::lock_guard lock(saidLock);
        QCOMPARE(said.size(), 1);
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
        const auto written = [&] {
            return f.engine->RunHistory()->Flush(10000) ? Rows(path, sql)
                                                        : QStringList{QStringLiteral("timeout")};
        };
        f.engine->Tick();
        QCOMPARE(written(), QStringList{QString::number(start)});
        f.clock->AdvanceMSecs(10000);
        f.engine->Tick();
        QCOMPARE(written(), QStringList{QString::number(start)});
        f.clock->AdvanceMSecs(21000);
        f.engine->Tick();
        QCOMPARE(written(), QStringList{QString::number(start + 31)});
        f.clock->AdvanceMSecs(5000);
        f.engine->Tick();
        QCOMPARE(written(), QStringList{QString::number(start + 31)});
        f.engine->Stop();
        QCOMPARE(written(), QStringList{QString::number(start + 36)});
    }

    void nextRunAnnounced()
    {
        EngineFixture f;
        const QString early = f.program(QStringLiteral("early.sh"));
        const QString later = f.program(QStringLiteral("later.sh"));
        f.list->Replace({Daily(later, QStringLiteral("22:00:00")), Daily(early, QStringLiteral("21:10:00"))});
        f.engine->Tick();
        QTRY_COMPARE(f.nextRuns, QStringList{early + QStringLiteral("@2026-12-09T21:10:00Z")});
        // Asked again within the same answer: nothing new is announced.
        f.clock->AdvanceMSecs(1000);
        f.engine->Tick();
        f.clock->Set(QDateTime(QDate(2026, 12, 9), QTime(21, 10, 0), Qt::UTC));
        f.engine->Tick();
        QTRY_COMPARE(f.nextRuns.size(), 2);
        QCOMPARE(f.nextRuns.at(1), later + QStringLiteral("@2026-12-09T22:00:00Z"));
    }
};

HOURGLEN_TEST_MAIN_CORE(TestScheduleEngine)
#include "tst_ScheduleEngine.moc"
