// The precise wake-up on the system clock's timer, and the examination of due seconds that it
// shares with the tick: the tick and the wake-up racing over the same seconds start every due
// task exactly once; a clock set forward or back examines at once and re-arms the wake-up.

#include "common/TestMain.h"
#include "common/TraceCapture.h"
#include "common/TriggerEntries.h"

#include "core/Clock.h"
#include "core/FormatSettings.h"
#include "trigger/DueExaminer.h"
#include "trigger/PreciseWake.h"

#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

TRec Daily(const QString& name, const QTime& time)
{
    TRec r;
    r.taskname = name;
    r.launchtime = time.toString(QStringLiteral("HH:mm:ss"));
    r.launchcbsun = r.launchcbmon = r.launchcbtue = r.launchcbwed = QStringLiteral("1");
    r.launchcbthu = r.launchcbfri = r.launchcbsat = QStringLiteral("1");
    return r;
}

qint64 RealSecondNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// What a handler saw, from any thread.
class Recorder
{
public:
    void Add(TWakeReason reason, qint64 realMSecs)
    {
        const std::lock_guard lock(m_lock);
        m_reasons.append(reason);
        m_times.append(realMSecs);
    }
    QList<TWakeReason> Reasons() const
    {
        const std::lock_guard lock(m_lock);
        return m_reasons;
    }
    QList<qint64> Times() const
    {
        const std::lock_guard lock(m_lock);
        return m_times;
    }

private:
    mutable std::mutex m_lock;
    QList<TWakeReason> m_reasons;
    QList<qint64> m_times;
};

// Launches counted by task name.
class LaunchCount
{
public:
    void Add(const QString& name)
    {
        const std::lock_guard lock(m_lock);
        ++m_counts[name];
    }
    QHash<QString, int> Counts() const
    {
        const std::lock_guard lock(m_lock);
        return m_counts;
    }
    int Total() const
    {
        int total = 0;
        for (const int count : Counts())
            total += count;
        return total;
    }

private:
    mutable std::mutex m_lock;
    QHash<QString, int> m_counts;
};

// An examiner over a list that counts its launches and arms a precise wake-up, whose handler the
// test gives; the wake-up is stopped before the examiner goes.
struct WokenExaminer
{
    explicit WokenExaminer(std::shared_ptr<TTriggerList> list)
        : examiner([list] { return list; }, [this](const TDueLaunch& l) { launched.Add(l.taskname); },
                   [this](std::optional<qint64> second) {
                       if (wake)
                           wake->Arm(second);
                   })
    {}
    ~WokenExaminer()
    {
        if (wake)
            wake->Stop();
    }
    Q_DISABLE_COPY_MOVE(WokenExaminer)

    // The wake-up's thread, calling handler; false without a timer descriptor.
    bool Start(std::function<void(TWakeReason)> handler)
    {
        wake = std::make_unique<TPreciseWake>(std::move(handler));
        return wake->Start();
    }

    LaunchCount launched;
    std::unique_ptr<TPreciseWake> wake;
    TDueExaminer examiner;
};

} // namespace

class TestPreciseWake : public QObject
{
    Q_OBJECT

private slots:
    void wakesAtItsSecond();
    void oneWakeUpPerArmedSecond();
    void clockSetWakesAtOnce();
    void stopEndsTheThread();
    void noTimerSaysSoOnce();
    void tickAndWakeUpRace();
    void clockSetForwardAndBackRearms();
};

void TestPreciseWake::wakesAtItsSecond()
{
    Recorder seen;
    TPreciseWake wake([&seen](TWakeReason reason) { seen.Add(reason, QDateTime::currentMSecsSinceEpoch()); });
    QVERIFY(wake.Start());
    QVERIFY(wake.Running());
    const qint64 second = RealSecondNow() + 1;
    wake.Arm(second);
    QCOMPARE(wake.Armed(), std::optional<qint64>(second));
    QTRY_COMPARE_WITH_TIMEOUT(seen.Reasons().size(), 1, 5000);
    QCOMPARE(seen.Reasons().front(), TWakeReason::DueSecond);
    // Never before its second.
    QVERIFY2(seen.Times().front() >= second * 1000,
             qPrintable(QStringLiteral("%1 < %2").arg(seen.Times().front()).arg(second * 1000)));
    QCOMPARE(wake.DueWakeups(), quint64(1));
    QVERIFY(wake.LastLatenessMicroseconds() >= 0);

    // The thread carries its name.
    bool named = false;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == TPreciseWake::ThreadName)
            named = true;
    }
    QVERIFY(named);
}

void TestPreciseWake::oneWakeUpPerArmedSecond()
{
    Recorder seen;
    TPreciseWake wake([&seen](TWakeReason reason) { seen.Add(reason, 0); });
    QVERIFY(wake.Start());
    // A second long past wakes it at once, and once.
    const qint64 past = RealSecondNow() - 100;
    wake.Arm(past);
    QTRY_COMPARE(wake.DueWakeups(), quint64(1));
    wake.Arm(past);
    // Two clock-set notices in a row: by the second one's handler, any wake-up the repeated arm
    // could have caused has been handled.
    wake.ClockWasSet();
    QTRY_COMPARE(wake.ClockSets(), quint64(1));
    wake.ClockWasSet();
    QTRY_COMPARE(wake.ClockSets(), quint64(2));
    QCOMPARE(wake.DueWakeups(), quint64(1));
    // Another second wakes it again; disarmed, nothing does.
    wake.Arm(past + 1);
    QTRY_COMPARE(wake.DueWakeups(), quint64(2));
    wake.Arm(std::nullopt);
    QCOMPARE(wake.Armed(), std::nullopt);
    wake.ClockWasSet();
    QTRY_COMPARE(wake.ClockSets(), quint64(3));
    QCOMPARE(wake.DueWakeups(), quint64(2));
}

void TestPreciseWake::clockSetWakesAtOnce()
{
    Recorder seen;
    TPreciseWake wake([&seen](TWakeReason reason) { seen.Add(reason, 0); });
    QVERIFY(wake.Start());
    wake.Arm(RealSecondNow() + 3600);
    wake.ClockWasSet();
    QTRY_COMPARE(seen.Reasons(), QList<TWakeReason>{TWakeReason::ClockSet});
    QCOMPARE(wake.DueWakeups(), quint64(0));
}

void TestPreciseWake::stopEndsTheThread()
{
    std::atomic<int> calls{0};
    auto wake = std::make_unique<TPreciseWake>([&calls](TWakeReason) { calls.fetch_add(1); });
    QVERIFY(wake->Start());
    wake->Arm(RealSecondNow() + 3600);
    wake->Stop();
    QVERIFY(!wake->Running());
    // Arming a stopped wake-up does nothing and says nothing.
    wake->Arm(RealSecondNow() - 1);
    QCOMPARE(calls.load(), 0);
    // Destroyed while running and asleep.
    auto running = std::make_unique<TPreciseWake>([&calls](TWakeReason) { calls.fetch_add(1); });
    QVERIFY(running->Start());
    running->Arm(RealSecondNow() + 3600);
    running.reset();
    QCOMPARE(calls.load(), 0);
}

void TestPreciseWake::noTimerSaysSoOnce()
{
    TraceCapture trace;
    // No descriptor left for the timer.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
    int highest = 0;
    for (const QString& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System))
        highest = std::max(highest, fd.toInt());
    rlimit tight = old;
    tight.rlim_cur = rlim_t(highest + 1);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Fill the holes below the limit.
    std::vector<int> fillers;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        fillers.push_back(fd);
    TPreciseWake wake([](TWakeReason) {});
    const bool first = wake.Start();
    const bool second = wake.Start();
    for (const int fd : fillers)
        ::close(fd);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &old), 0);
    QVERIFY(!first);
    QVERIFY(!second);
    QVERIFY(!wake.Running());
    trace.module().Flush();
    QCOMPARE(trace.linesContaining(QStringLiteral("Precise start times are off")).size(), 1);
}

void TestPreciseWake::tickAndWakeUpRace()
{
    // 1500 tasks, one per second. The clock moves on in steps of up to 0.7 s; after each step the
    // tick thread and the wake-up (told of a clock set) examine at the same time. Besides, the
    // wake-up is armed for due seconds long past on the real clock, so its timer wakes it at once
    // whenever the next due second changes.
    constexpr int Tasks = 1500;
    const QTimeZone zone = QTimeZone::utc();
    const QDateTime start(QDate(2020, 3, 2), QTime(6, 0, 0), Qt::UTC);
    auto clock = std::make_shared<TManualClock>(start.addSecs(-1), zone);
    auto list = std::make_shared<TTriggerList>();
    std::vector<TRec> entries;
    for (int i = 0; i < Tasks; ++i)
        entries.push_back(Daily(QStringLiteral("t%1").arg(i), start.time().addSecs(i)));
    list->Replace(std::move(entries));

    std::atomic<int> step{0};
    std::atomic<int> tickSeen{0};
    std::atomic<int> wakeSeen{0};
    std::atomic<int> wakeExaminations{0};
    WokenExaminer woken(list);
    TDueExaminer& examiner = woken.examiner;
    QVERIFY(woken.Start([&](TWakeReason) {
        const int seen = step.load();
        examiner.Examine(*clock, EntrySettings());
        wakeExaminations.fetch_add(1);
        wakeSeen.store(seen);
    }));
    TPreciseWake* const wake = woken.wake.get();
    examiner.ListChanged(*clock, EntrySettings());

    std::atomic<bool> stop{false};
    std::thread tick([&] {
        while (!stop.load()) {
            const int seen = step.load();
            if (seen == tickSeen.load()) {
                std::this_thread::yield();
                continue;
            }
            examiner.Examine(*clock, EntrySettings());
            tickSeen.store(seen);
        }
    });
    auto joinTick = qScopeGuard([&] {
        stop.store(true);
        tick.join();
    });
    std::mt19937 random(17);
    std::uniform_int_distribution<int> msecs(1, 700);
    int steps = 0;
    while (clock->UtcNow() < start.addSecs(Tasks + 1)) {
        clock->AdvanceMSecs(msecs(random));
        step.store(++steps);
        wake->ClockWasSet();
        while (tickSeen.load() < steps || wakeSeen.load() < steps)
            std::this_thread::yield();
    }
    stop.store(true);
    tick.join();
    joinTick.dismiss();
    wake->Stop();

    const QHash<QString, int> counts = woken.launched.Counts();
    QCOMPARE(counts.size(), Tasks);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        QVERIFY2(it.value() == 1,
                 qPrintable(QStringLiteral("%1 started %2 times").arg(it.key()).arg(it.value())));
    QVERIFY2(steps > 2 * Tasks, qPrintable(QString::number(steps)));
    QVERIFY(wakeExaminations.load() >= steps);
    QVERIFY(wake->DueWakeups() > 0);
}

void TestPreciseWake::clockSetForwardAndBackRearms()
{
    // No tick at all: only the wake-up examines, so what happens on a clock set is its doing.
    const QTimeZone zone = QTimeZone::utc();
    const QDate day(2020, 3, 2);
    auto clock = std::make_shared<TManualClock>(QDateTime(day, QTime(8, 0, 0), Qt::UTC), zone);
    auto list = std::make_shared<TTriggerList>();
    list->Replace({Daily(QStringLiteral("early"), QTime(7, 30, 0)),
                   Daily(QStringLiteral("soon"), QTime(8, 0, 10)),
                   Daily(QStringLiteral("later"), QTime(9, 0, 0))});
    const auto at = [day](int h, int m, int s) {
        return QDateTime(day, QTime(h, m, s), Qt::UTC).toSecsSinceEpoch();
    };

    WokenExaminer woken(list);
    TDueExaminer& examiner = woken.examiner;
    QVERIFY(woken.Start([&](TWakeReason reason) {
        // The real clock's timer knows nothing of the manual clock: only the clock sets count here.
        if (reason == TWakeReason::ClockSet)
            examiner.Examine(*clock, EntrySettings());
    }));
    TPreciseWake* const wake = woken.wake.get();
    examiner.Examine(*clock, EntrySettings());
    QCOMPARE(wake->Armed(), std::optional<qint64>(at(8, 0, 10)));

    // Forward by 30 seconds: caught up at once, the next one armed.
    clock->Set(QDateTime(day, QTime(8, 0, 30), Qt::UTC));
    wake->ClockWasSet();
    QTRY_COMPARE(woken.launched.Counts().value(QStringLiteral("soon")), 1);
    QTRY_COMPARE(wake->Armed(), std::optional<qint64>(at(9, 0, 0)));

    // Back to 07:00: the earlier task of the day is next.
    clock->Set(QDateTime(day, QTime(7, 0, 0), Qt::UTC));
    wake->ClockWasSet();
    QTRY_COMPARE(wake->Armed(), std::optional<qint64>(at(7, 30, 0)));
    QCOMPARE(examiner.LastExamined(), std::optional<qint64>(at(7, 0, 0)));

    // Forward by two hours: beyond the catch-up, only the current second; nothing started.
    clock->Set(QDateTime(day, QTime(9, 30, 0), Qt::UTC));
    wake->ClockWasSet();
    QTRY_COMPARE(examiner.LastExamined(), std::optional<qint64>(at(9, 30, 0)));
    QTRY_COMPARE(wake->Armed(), std::optional<qint64>(at(7, 30, 0) + 86400));
    QCOMPARE(woken.launched.Total(), 1);
    wake->Stop();
}

HOURGLEN_TEST_MAIN_CORE(TestPreciseWake)
#include "tst_PreciseWake.moc"
