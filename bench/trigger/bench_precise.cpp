// How close to its second a task starts: 50 tasks due one a second on the real clock, found by the
// precise wake-up (with the 0.3-second tick beside it, as in the program) and started by launch
// threads; from the first instant of each due second until the started script runs (it writes to
// a FIFO the benchmark waits on). Then the wake-up's lateness, and its wake-ups while nothing is
// due.

#include "BenchTarget.h"
#include "SignalFifo.h"
#include "core/Clock.h"
#include "core/DataModuleDebug.h"
#include "core/DebugCallStack.h"
#include "core/FormatSettings.h"
#include "trigger/DueExaminer.h"
#include "trigger/LaunchCreateProcess.h"
#include "trigger/PreciseWake.h"
#include "trigger/ZylTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Tasks = 50;
constexpr int QuickTasks = 4; // "--quick": shows the benchmark works, not how fast it is
constexpr int IdleSeconds = 10;
constexpr int QuickIdleSeconds = 1;

// Reads the wall clock (CLOCK_REALTIME) in milliseconds, because tasks fall due on whole seconds
// of the real clock: tv_sec 100 and tv_nsec 250000000 give 100250.0.
double RealMSecs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Nearest-rank percentile of a sorted copy, so the caller's vector stays in its order; empty input
// gives 0. With 4 values, p 0.5 gives rank 2, which is index 1; p 1.0 gives rank 4, the largest; p
// 0 gives rank 0, clamped to index 0.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Context switches of this process's thread of a name.
qint64 Switches(const QByteArray& name)
{
    // Looks through every thread of this process for one whose comm matches name and sums its
    // voluntary and nonvoluntary switches. It gives -1 when no thread matches or its status cannot
    // be read.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        qint64 total = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return total;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = QCoreApplication::arguments().contains(QStringLiteral("--quick"));
    const int tasks = quick ? QuickTasks : Tasks;
    const int idleSeconds = quick ? QuickIdleSeconds : IdleSeconds;
    // Exits with 2 when the FIFO and its script cannot be set up, and with 1 when the measurement
    // itself fails.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const SignalFifo signal(dir.path());
    if (!signal.Valid())
        return 2;
    const QString& script = signal.Script();
    const QString& fifoPath = signal.Path();

    // The program's trace log, as in a real launch.
    TCallStackInstance stack;
    // Empty arguments, so no debug window is shown; constructing it sets DataModule_Debug, so
    // launches trace as the program does.
    TDataModule_Debug debug{QStringList()};

    TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
    settings.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    const TSystemClock clock;
    const QTimeZone zone = clock.Zone();
    // One task a second, from two seconds on.
    const qint64 first = QDateTime::currentSecsSinceEpoch() + 2;
    std::vector<TRec> entries;
    for (int i = 0; i < tasks; ++i) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(first + i, zone);
        TRec r;
        r.taskname = script;
        r.taskparm = fifoPath;
        // The zone's date and time fields are copied unchanged into a UTC QDateTime, so the
        // formatted time is the local clock reading for that second.
        r.launchtime =
            FormatDateTime(settings.LongTimeFormat, QDateTime(local.date(), local.time(), Qt::UTC), settings);
        // Every weekday box is ticked, so each task is due whatever day the run falls on.
        r.launchcbsun = r.launchcbmon = r.launchcbtue = r.launchcbwed = QStringLiteral("1");
        r.launchcbthu = r.launchcbfri = r.launchcbsat = QStringLiteral("1");
        entries.push_back(r);
    }
    auto list = std::make_shared<TTriggerList>();
    list->Replace(std::move(entries));

    std::atomic<int> ended{0};
    std::mutex wakeLock;
    std::vector<double> lateness;
    std::vector<double> dueToLaunch; // until the launch thread is asked to start
    std::unique_ptr<TPreciseWake> wake;
    // The arm callback checks wake because the examiner exists before wake is assigned; it is only
    // armed from ListChanged on.
    TDueExaminer examiner([list] { return list; },
                          [&](const TDueLaunch& launch) {
                              {
                                  // Each task is due at the start of the second it is found in.
                                  const double now = RealMSecs();
                                  const std::lock_guard lock(wakeLock);
                                  // Milliseconds past the start of the current second. For now
                                  // 5002003.4, floor gives 5002000, so 3.4 ms is recorded.
                                  dueToLaunch.push_back(now - std::floor(now / 1000.0) * 1000.0);
                              }
                              auto thread =
                                  std::make_unique<TThreadProcessLaunch>(launch.taskname, launch.taskparm);
                              thread->setOnTerminate([&ended](Thread&) { ended.fetch_add(1); });
                              thread->start();
                              // Ownership is given up only after start() returned; had start()
                              // thrown, the unique_ptr would still delete the thread.
                              static_cast<void>(thread.release()); // frees itself
                          },
                          [&wake](std::optional<qint64> second) {
                              if (wake)
                                  wake->Arm(second);
                          });
    // Every wake examines the list, but lateness is recorded only for DueSecond wakes. It is
    // converted from microseconds to milliseconds under wakeLock, because the wake thread writes
    // while main reads afterwards.
    wake = std::make_unique<TPreciseWake>([&](TWakeReason reason) {
        examiner.Examine(clock, settings);
        if (reason == TWakeReason::DueSecond) {
            const std::lock_guard lock(wakeLock);
            lateness.push_back(double(wake->LastLatenessMicroseconds()) / 1000.0);
        }
    });
    if (!wake->Start()) {
        std::fprintf(stderr, "no timer descriptor\n");
        return 1;
    }
    TZylTimer tick;
    tick.SetInterval(0.3);
    // Runs alongside the precise wake, so either of them may find a task first, as in the program.
    tick.SetOnTimer([&](TZylTimer*) { examiner.Examine(clock, settings); });
    // Makes the examiner look at the new list and arm the wake-up through the callback above.
    examiner.ListChanged(clock, settings);

    std::vector<double> dueToRunning;
    for (int i = 0; i < tasks; ++i) {
        // Blocks until a started script writes to the FIFO; one signal is counted per task.
        if (!signal.Await()) {
            std::fprintf(stderr, "task %d did not signal\n", i);
            return 1;
        }
        // Time since the first instant of task i's due second; for task 3 that second is first +
        // 3.
        dueToRunning.push_back(RealMSecs() - double(first + i) * 1000.0);
        // Lets queued events run, such as the trace log's flushes posted from launch threads,
        // since main runs no event loop.
        QCoreApplication::processEvents();
    }
    // Waits, handling events every 10 ms, until each launch thread has ended, so none of them runs
    // during the idle measurement.
    while (ended.load() < tasks)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const quint64 dueWakeups = wake->DueWakeups();

    // Nothing due any more: the wake-up sleeps until a change.
    const qint64 before = Switches(TPreciseWake::ThreadName);
    QThread::sleep(idleSeconds);
    const qint64 after = Switches(TPreciseWake::ThreadName);
    // Switches per second over the idle period; 3 switches over 10 s give 0.3. A missing thread
    // gives 1e9, so the zero target cannot be met by accident.
    const double idleWakeups = before < 0 || after < 0 ? 1e9 : double(after - before) / idleSeconds;

    // The tick is stopped and any running tick callback is waited out before wake->Stop(), because
    // that callback examines the list and may arm the wake again.
    tick.SetEnabled(false);
    while (tick.TickRunning())
        QThread::yieldCurrentThread();
    wake->Stop();

    std::vector<double> wokeLate;
    std::vector<double> launching;
    {
        // Copied under the lock, because the wake callback pushes to lateness from its own thread.
        const std::lock_guard lock(wakeLock);
        wokeLate = lateness;
        launching = dueToLaunch;
    }
    const double median = Percentile(dueToRunning, 0.5);
    const double p99 = Percentile(dueToRunning, 0.99);
    std::printf("due second to running child over %d tasks: median %.2f ms, 99th percentile %.2f ms, "
                "worst %.2f ms\n",
                tasks, median, p99, Percentile(dueToRunning, 1.0));
    std::printf("precise wake-ups for due seconds: %llu; lateness median %.3f ms, worst %.3f ms\n",
                static_cast<unsigned long long>(dueWakeups), Percentile(wokeLate, 0.5),
                Percentile(wokeLate, 1.0));
    std::printf(
        "due second to the launch thread's start: median %.3f ms (the rest is the thread and the spawn)\n",
        Percentile(launching, 0.5));
    std::printf("precise thread while nothing is due: %.2f wake-ups/s over %d s\n", idleWakeups, idleSeconds);
    PrintTarget("due_to_running_median", median, 5.0, " ms", 3);
    PrintTarget("due_to_running_p99", p99, 20.0, " ms", 3);
    PrintTarget("precise_wake_lateness_median", Percentile(wokeLate, 0.5), 1.0, " ms", 3);
    PrintTarget("precise_idle_wakeups_per_second", idleWakeups, 0.0, "", 3);
    return 0;
}
