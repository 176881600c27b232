// The engine's precise wake-up beside its tick, on the manual clock: the wake-up alone starts a
// task in its second and re-arms for the next; a task found by the wake-up traces the same lines as
// one found by the tick; and the two racing over hundreds of seconds start every task once.

#include "common/FakeProcessLauncher.h"
#include "common/TestMain.h"
#include "common/TraceCapture.h"

#include "core/Clock.h"
#include "core/FormatSettings.h"
#include "trigger/LaunchCreateProcess.h"
#include "trigger/LaunchThreadList.h"
#include "trigger/PreciseWake.h"
#include "trigger/ScheduleEngine.h"
#include "trigger/TriggerList.h"
#include "trigger/ZylTimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <random>

namespace {

const QDate Day(2030, 3, 4); // far ahead of the real clock: its timer never wakes for these seconds

qint64 At(const QTime& time)
{
    return QDateTime(Day, time, Qt::UTC).toSecsSinceEpoch();
}

TRec Daily(const QString& program, const QString& parameter, const QTime& time)
{
    TRec r;
    r.taskname = program;
    r.taskparm = parameter;
    r.launchtime = time.toString(QStringLiteral("HH:mm:ss"));
    r.launchcbsun = r.launchcbmon = r.launchcbtue = r.launchcbwed = QStringLiteral("1");
    r.launchcbthu = r.launchcbfri = r.launchcbsat = QStringLiteral("1");
    return r;
}

// The engine on a manual clock in UTC, launching through a recording launcher.
struct Engine
{
    Engine()
    {
        Clock::Replace(clock);
        TFormatSettings settings;
        settings.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
        settings.LongTimeFormat = QStringLiteral("hh:nn:ss");
        FormatSettings.Set(settings);
        program = dir.filePath(QStringLiteral("job.sh"));
        QFile file(program);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        engine.SetTriggerListSource([l = list] { return l; });
        engine.SetLaunchThreadFactory([l = launcher](const QString& command, const QString& parameter) {
            return std::make_unique<TThreadProcessLaunch>(command, parameter, l);
        });
    }
    ~Engine()
    {
        engine.Stop(true);
        if (engine.HasLaunchThreads())
            engine.EndLaunchThreads();
        Clock::Replace(nullptr);
    }
    Q_DISABLE_COPY_MOVE(Engine)

    QStringList Started() const
    {
        QStringList started;
        for (const FakeProcessLauncher::Launch& launch : launcher->launches())
            started << launch.arguments.join(u' ');
        return started;
    }
    // The lines of launches: the engine's and the launch threads'.
    QStringList LaunchLines()
    {
        trace.module().Flush();
        QStringList lines;
        for (const QString& line : trace.trimmed()) {
            if (line.contains(QStringLiteral("TriggerAlarmProcess")) ||
                line.contains(QStringLiteral("TThreadProcessLaunch")) ||
                line.contains(QStringLiteral("ThreadTerminateHandler")))
                lines << line;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    QTemporaryDir dir;
    QString program;
    TraceCapture trace;
    std::shared_ptr<TManualClock> clock =
        std::make_shared<TManualClock>(QDateTime(Day, QTime(8, 0, 0), Qt::UTC), QTimeZone::utc());
    std::shared_ptr<FakeProcessLauncher> launcher = std::make_shared<FakeProcessLauncher>();
    std::shared_ptr<TTriggerList> list = std::make_shared<TTriggerList>();
    TScheduleEngine engine;
};

} // namespace

class TestEnginePrecise : public QObject
{
    Q_OBJECT

private slots:
    void wakeUpAloneStartsTheTask();
    void sameTraceWhicheverPathFoundIt();
    void tickAndWakeUpRace();
};

void TestEnginePrecise::wakeUpAloneStartsTheTask()
{
    Engine e;
    e.engine.Start();
    QVERIFY(e.engine.PreciseWake().Running());
    // No ticks: whatever starts now, the wake-up started.
    e.engine.Stop(true);
    e.engine.Timer()->SetEnabled(false);
    QVERIFY(e.engine.PreciseWake().Start());
    e.list->Replace({Daily(e.program, QStringLiteral("a"), QTime(8, 0, 10)),
                     Daily(e.program, QStringLiteral("b"), QTime(9, 0, 0))});
    e.engine.TriggerListChanged();
    QCOMPARE(e.engine.NextDueSecond(), std::optional<qint64>(At(QTime(8, 0, 10))));

    // The system would wake it at 08:00:10; the manual clock's stand-in is a clock-set notice.
    e.clock->Set(QDateTime(Day, QTime(8, 0, 10, 2), Qt::UTC));
    e.engine.PreciseWake().ClockWasSet();
    QTRY_COMPARE(e.Started(), QStringList{QStringLiteral("a")});
    QTRY_COMPARE(e.engine.NextDueSecond(), std::optional<qint64>(At(QTime(9, 0, 0))));

    // Set back an hour: the set-back rule at once, and "a" is not due again (it has fired).
    e.clock->Set(QDateTime(Day, QTime(7, 0, 0), Qt::UTC));
    e.engine.PreciseWake().ClockWasSet();
    QTRY_COMPARE(e.engine.PreciseWake().ClockSets(), quint64(2));
    QCOMPARE(e.engine.NextDueSecond(), std::optional<qint64>(At(QTime(9, 0, 0))));
    // Forward to just before "b", then past it by 20 seconds: caught up at once.
    e.clock->Set(QDateTime(Day, QTime(8, 59, 55), Qt::UTC));
    e.engine.PreciseWake().ClockWasSet();
    QTRY_COMPARE(e.engine.PreciseWake().ClockSets(), quint64(3));
    e.clock->Set(QDateTime(Day, QTime(9, 0, 20), Qt::UTC));
    e.engine.PreciseWake().ClockWasSet();
    QTRY_COMPARE(e.Started(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QTRY_COMPARE(e.engine.NextDueSecond(), std::nullopt);
    QTRY_COMPARE(e.engine.LaunchThreadList().Count(), 0);
}

void TestEnginePrecise::sameTraceWhicheverPathFoundIt()
{
    QStringList byTick;
    {
        Engine e;
        e.list->Replace({Daily(e.program, QStringLiteral("a"), QTime(8, 0, 1))});
        e.engine.Start();
        e.clock->Set(QDateTime(Day, QTime(8, 0, 1), Qt::UTC));
        QTRY_COMPARE(e.Started(), QStringList{QStringLiteral("a")});
        QTRY_COMPARE(e.engine.LaunchThreadList().Count(), 0);
        // The armed second lies years ahead of the real clock: the tick found it.
        QCOMPARE(e.engine.PreciseWake().DueWakeups(), quint64(0));
        QCOMPARE(e.engine.PreciseWake().ClockSets(), quint64(0));
        byTick = e.LaunchLines();
    }
    QStringList byWakeUp;
    {
        Engine e;
        e.list->Replace({Daily(e.program, QStringLiteral("a"), QTime(8, 0, 1))});
        e.engine.Start();
        e.engine.Timer()->SetEnabled(false);
        QTRY_VERIFY(!e.engine.Timer()->TickRunning());
        e.clock->Set(QDateTime(Day, QTime(8, 0, 1), Qt::UTC));
        e.engine.PreciseWake().ClockWasSet();
        QTRY_COMPARE(e.Started(), QStringList{QStringLiteral("a")});
        QTRY_COMPARE(e.engine.LaunchThreadList().Count(), 0);
        byWakeUp = e.LaunchLines();
    }
    QVERIFY(byTick.contains(QStringLiteral("BEG    TForm_Hourglen.TriggerAlarmProcess")));
    QCOMPARE(byWakeUp, byTick);
}

void TestEnginePrecise::tickAndWakeUpRace()
{
    // 300 tasks a second apart; the clock moves on in steps of up to 0.7 s, and after each step
    // the wake-up is told; the tick runs as it always does.
    constexpr int Tasks = 300;
    Engine e;
    std::vector<TRec> entries;
    for (int i = 0; i < Tasks; ++i)
        entries.push_back(Daily(e.program, QString::number(i), QTime(8, 0, 1).addSecs(i)));
    e.list->Replace(std::move(entries));
    e.engine.Start();
    std::mt19937 random(14);
    std::uniform_int_distribution<int> msecs(1, 700);
    const QDateTime end(Day, QTime(8, 0, 1).addSecs(Tasks), Qt::UTC);
    while (e.clock->UtcNow() < end) {
        e.clock->AdvanceMSecs(msecs(random));
        const quint64 told = e.engine.PreciseWake().ClockSets();
        e.engine.PreciseWake().ClockWasSet();
        QDeadlineTimer deadline(10000);
        while (e.engine.PreciseWake().ClockSets() <= told && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::yieldCurrentThread();
        }
        QVERIFY(e.engine.PreciseWake().ClockSets() > told);
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(e.launcher->launches().size()), Tasks, 20000);
    QTRY_COMPARE(e.engine.LaunchThreadList().Count(), 0);
    QStringList started = e.Started();
    started.removeDuplicates();
    QCOMPARE(started.size(), Tasks);
    QCOMPARE(int(e.launcher->launches().size()), Tasks);
}

HOURGLEN_TEST_MAIN_CORE(TestEnginePrecise)
#include "tst_EnginePrecise.moc"
