// 100 tasks due in the same second: from the engine's tick that finds them to the last of their
// programs running, through real launch threads and real process starts, with the run history on;
// then until all 100 runs are in the history. Then the idle program, started as a
// child on the offscreen platform: its processor use, its wake-ups per second over all its threads
// and its resident memory, over 30 seconds.

#include "BenchScript.h"
#include "BenchTarget.h"
#include "core/Clock.h"
#include "core/FormatSettings.h"
#include "platform/ProcessLauncher.h"
#include "trigger/DueCheck.h"
#include "trigger/LaunchCreateProcess.h"
#include "trigger/LaunchThreadList.h"
#include "trigger/RunHistory.h"
#include "trigger/ScheduleEngine.h"
#include "trigger/TriggerList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace {

// The first 100 entries share the due time text. The other entries get texts of their own.
constexpr int DueTasks = 100;
constexpr int ListSize = 10000;
// Length of the window over which the idle program's use is measured, after its start-up.
constexpr int IdleSeconds = 30;

// Counts the programs that run, and when the last one did.
class CountingLauncher final : public ProcessLauncher
{
public:
    // Goes through startWatched with an empty end handler, so starts through either entry point
    // are counted.
    LaunchOutcome start(const QString& program, const QStringList& arguments) override
    {
        return startWatched(program, arguments, {});
    }
    LaunchOutcome startWatched(const QString& program, const QStringList& arguments,
                               ChildEndHandler onEnd) override
    {
        // Delegates each start to the system launcher. The counters are atomic because launch
        // threads call this concurrently while the main thread reads them.
        const LaunchOutcome outcome = m_system->startWatched(program, arguments, std::move(onEnd));
        if (outcome.started())
            ++m_started;
        else
            ++m_failed;
        return outcome;
    }
    int started() const { return m_started.load(); }
    int failed() const { return m_failed.load(); }

private:
    std::shared_ptr<ProcessLauncher> m_system = ProcessLauncher::system();
    std::atomic<int> m_started{0};
    std::atomic<int> m_failed{0};
};

// One sample of a process, taken from /proc. The figures are compared as differences between two
// samples.
struct Usage
{
    qint64 cpuTicks = 0; // user and system time of the process
    qint64 switches = 0; // context switches of all its threads
    // Resident size in KiB, read from VmRSS.
    qint64 rssKiB = 0;
    int threads = 0;
};

// Returns the number that follows the first occurrence of the key, up to a space or a newline.
// Returns 0 when the key is absent.
qint64 FieldAfter(const QByteArray& text, const QByteArray& key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return 0;
    return text.mid(at + key.size()).trimmed().split(' ').value(0).split('\n').value(0).toLongLong();
}

Usage Sample(qint64 pid)
{
    Usage usage;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Index 0 is the state, which is the line's third field, so indexes 11 and 12 are the 14th
        // and 15th fields. Both are in clock ticks.
        usage.cpuTicks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        usage.rssKiB = FieldAfter(status.readAll(), "VmRSS:");
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // Sums over every thread present at the moment of sampling. A thread that ends between listing
    // and opening is skipped.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile taskStatus(tasks.filePath(task) + QStringLiteral("/status"));
        if (!taskStatus.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = taskStatus.readAll();
        usage.switches +=
            FieldAfter(text, "voluntary_ctxt_switches:") + FieldAfter(text, "nonvoluntary_ctxt_switches:");
        ++usage.threads;
    }
    return usage;
}

// Compares each thread's name in comm with the given one. The caller uses this to tell when the
// program has started the named thread.
bool HasThread(qint64 pid, const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // --- 100 due in one second, real launches.
    const QString script = dir.filePath(QStringLiteral("job.sh"));
    // The script only exits, so every launch ends at once and the measurement shows launching, not
    // the job.
    if (!WriteBenchScript(script, "#!/bin/sh\nexit 0\n"))
        return 1;
    TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
    settings.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime local(QDate(2026, 12, 9), QTime(21, 0, 0), zone);
    // The local date and time are rebuilt as UTC before formatting, so the text shows 21:00:00
    // exactly, with no shift by the zone.
    const QString dueText =
        FormatDateTime(settings.LongTimeFormat, QDateTime(local.date(), local.time(), Qt::UTC), settings);
    std::vector<TRec> entries;
    for (int i = 0; i < ListSize; ++i) {
        TRec r;
        r.taskname = script;
        r.taskparm = QStringLiteral("%1").arg(i);
        r.launchtime = i < DueTasks ? dueText : QStringLiteral("x%1").arg(i);
        // 12/09/2026 is a Wednesday, so the Wednesday flag makes every entry eligible for that
        // day.
        r.launchcbwed = QStringLiteral("1");
        entries.push_back(r);
    }
    // The engine's source returns this same list on every call, so the engine and the benchmark
    // see one list.
    const auto list = std::make_shared<TTriggerList>();
    list->Replace(std::move(entries));
    const auto launcher = std::make_shared<CountingLauncher>();
    FormatSettings.Set(settings);
    // Fixes the engine's clock at 21:00:00 local, which puts the first tick on the due second. The
    // clock is replaced again only after the engine has been destroyed.
    Clock::Replace(std::make_shared<TManualClock>(local.toUTC(), zone));
    const QString historyPath = dir.filePath(QStringLiteral("state/history.sqlite"));
    double allRunning = 0;
    double allRecorded = 0;
    qint64 foundAfter = 0;
    int recorded = 0;
    {
        // The engine lives only in this block, so it has stopped and is gone before the history
        // database is read.
        TScheduleEngine engine;
        engine.SetTriggerListSource([list] { return list; });
        engine.SetLaunchThreadFactory([launcher](const QString& command, const QString& parameter) {
            return std::make_unique<TThreadProcessLaunch>(command, parameter, launcher);
        });
        engine.SetRunHistory(
            std::make_unique<TRunHistory>(historyPath, &TRunHistory::ReportToTraceAndStderr));
        // The history is open and idle, as in a running program, before the due second.
        engine.RunHistory()->RecordLastExamined(0);
        engine.RunHistory()->Flush(10000);
        QElapsedTimer clock;
        clock.start();
        engine.Tick();
        // Covers Tick alone: finding the due entries and starting their launch threads.
        foundAfter = clock.nsecsElapsed();
        // Waits until each of the 100 tasks has either started or failed. It processes events in 5
        // ms slices and gives up after 20 seconds.
        while (launcher->started() + launcher->failed() < DueTasks && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        allRunning = double(clock.nsecsElapsed()) / 1e6;
        // Every start in the history: the launch threads have handed theirs over once they end.
        while (engine.LaunchThreadList().Count() > 0 && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        engine.RunHistory()->Flush(20000);
        allRecorded = double(clock.nsecsElapsed()) / 1e6;
        engine.Stop();
    }
    Clock::Replace(nullptr);
    {
        // A connection with its own name, so that it can be removed later without touching others.
        // The block ends first because removeDatabase needs every QSqlDatabase for that name out
        // of scope.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(historyPath);
        if (db.open()) {
            QSqlQuery query(db);
            // If the query fails, recorded stays 0, and the all-recorded target below counts that
            // as a miss.
            if (query.exec(QStringLiteral("SELECT count(*) FROM runs WHERE outcome = 'started'")) &&
                query.next())
                recorded = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    std::printf("100 due: found and threads started in %.2f ms; all %d programs running after %.2f ms (%d "
                "failed); %d runs recorded after %.2f ms\n",
                double(foundAfter) / 1e6, launcher->started(), allRunning, launcher->failed(), recorded,
                allRecorded);

    // --- The idle program.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The XDG data, config and state folders point into the temporary folder, so the idle program
    // starts with empty data of its own. The offscreen platform lets it run without a display.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("idle-state")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(HOURGLEN_PROGRAM_FILE), QStringList());
    if (!program.waitForStarted())
        return 1;
    const qint64 pid = program.processId();
    QElapsedTimer startup;
    startup.start();
    // Polls every 20 ms, for up to 20 seconds, for the named thread to appear. A further 3 seconds
    // then pass before the first sample is taken.
    while (!HasThread(pid, "ZylTimer") && startup.elapsed() < 20000)
        QThread::msleep(20);
    QThread::sleep(3); // start-up done
    const Usage before = Sample(pid);
    QElapsedTimer window;
    window.start();
    QThread::sleep(IdleSeconds);
    const Usage after = Sample(pid);
    const double seconds = double(window.nsecsElapsed()) / 1e9;
    // Tick difference divided by ticks per second and by the window. For example, 3 ticks at 100
    // per second over 30 seconds gives 0.1 %.
    const double cpuPercent =
        double(after.cpuTicks - before.cpuTicks) / double(sysconf(_SC_CLK_TCK)) / seconds * 100;
    // Context switches of all threads per second. For example, 150 switches over 30 seconds gives
    // 5, which is exactly the limit below.
    const double wakeups = double(after.switches - before.switches) / seconds;
    // Asks the program to end, and kills it if it has not ended within 10 seconds.
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
    std::printf(
        "idle program over %.1f s: %d threads, processor %.3f %%, %.2f wake-ups/s, resident %lld KiB\n",
        seconds, after.threads, cpuPercent, wakeups, static_cast<long long>(after.rssKiB));

    // All 100 programs must be running within one second of the tick.
    PrintTarget("due_100_all_running", allRunning, 1000.0, " ms");
    // All recorded, or the figure is the limit's double: a lost record is a miss whatever the time.
    PrintTarget("due_100_all_recorded", recorded == DueTasks ? allRecorded : 2 * 2000.0, 2000.0, " ms");
    PrintTarget("idle_wakeups_per_second", wakeups, 5.0);
    return 0;
}
