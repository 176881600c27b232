// The list command over a schedule of 10,000 tasks and a run history of 500,000 runs (50 per task,
// the most the history keeps): the program file started with --list as a user starts it, and the
// listing alone in this process. "--quick" runs a small schedule once: it shows the benchmark
// works (for example without a display), not how fast it is.

#include "BenchTarget.h"
#include "schedule/listing/RunHistoryReader.h"
#include "schedule/listing/RunTexts.h"
#include "schedule/listing/ScheduleEntries.h"
#include "schedule/listing/TaskListing.h"
#include "schedule/packet/ScheduleCodec.h"
#include "schedule/packet/ScheduleRecord.h"
#include "trigger/RunHistorySchema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>

namespace {

// The full run uses 10,000 tasks × 50 runs = 500,000 history rows. The quick run uses 200 tasks
// and one round, so 10,000 rows.
constexpr int Tasks = 10000;
constexpr int RunsPerTask = 50;
constexpr int QuickTasks = 200;
constexpr int Rounds = 5;
constexpr double LimitSeconds = 0.5;

const QString Version = QStringLiteral("2.0.0.0");

QString TaskName(int i)
{
    return QStringLiteral("/opt/jobs/nightly/backup-job-%1.sh").arg(i);
}

QString TaskParameter(int i)
{
    return QStringLiteral("--target /srv/backup/set-%1 --verbose").arg(i % 97);
}

// Builds one inserted row per task, with 13 values, and writes the whole packet through the
// schedule codec; false when the file cannot be opened or nothing is written.
bool WriteSchedule(const QString& fileName, int tasks)
{
    TablePacket packet;
    packet.fields = ScheduleRecordFields();
    packet.fields.append(LaunchIfMissedField());
    for (int i = 0; i < tasks; ++i) {
        PacketRow row;
        row.state = RowState::Inserted;
        row.values.resize(13);
        row.values[0] = TaskName(i);
        row.values[1] = TaskParameter(i);
        // Every third task gets a date and no day flags. Task 0 gets 2027-01-01 at 00:00:00, all
        // seven flags "0" and value 12 "1".
        if (i % 3 == 0)
            row.values[2] = QDate(2027, 1 + i % 12, 1 + i % 28);
        row.values[3] = QTime(i % 24, i % 60, (i * 7) % 60);
        // Seven "1"/"0" values, one per d. Task 1 gets only d = 3 set, since (1 + 3) % 4 == 0.
        // Value 11 is left empty.
        for (int d = 0; d < 7; ++d)
            row.values[4 + d] = (i % 3 != 0 && (i + d) % 4 == 0) ? QStringLiteral("1") : QStringLiteral("0");
        row.values[12] = i % 5 == 0 ? QStringLiteral("1") : QStringLiteral("0");
        packet.rows.append(row);
        // Three numbers per row, the first counting rows from 1.
        packet.changeLog << uint(i + 1) << 0u << 4u;
    }
    // The version folder may not exist yet in a fresh temporary folder.
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(TScheduleCodec().write(packet)) > 0;
}

bool WriteHistory(const QString& fileName, int tasks)
{
    QDir().mkpath(QFileInfo(fileName).path());
    bool ok = false;
    {
        // A named connection, opened inside its own block so that the database and query objects
        // are gone before removeDatabase releases the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-writer"));
        db.setDatabaseName(fileName);
        ok = db.open();
        QSqlQuery query(db);
        // Each step runs only while all before it succeeded, so the first failure skips the rest
        // and reaches the error print.
        for (const char* statement : {"PRAGMA journal_mode=WAL", RunHistoryCreateRuns,
                                      RunHistoryCreateRunsIndex, RunHistoryCreateState})
            ok = ok && query.exec(QLatin1String(statement));
        // All rows go into one transaction, committed once at the end.
        ok = ok && db.transaction();
        ok = ok &&
             query.prepare(QStringLiteral(
                 "INSERT INTO runs (task, parameter, due_utc, due_date, due_time, started_utc, outcome,"
                 " pid, late, ended_utc, exit_status) VALUES (?, ?, ?, '', '', ?, 'started', ?, 0, ?, ?)"));
        const qint64 start = QDateTime(QDate(2026, 10, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        // Runs in the order the engine writes them: day by day, every task once a day.
        for (int run = 0; ok && run < RunsPerTask; ++run) {
            for (int i = 0; ok && i < tasks; ++i) {
                // Day run, offset by i seconds within the day. Run 2 of task 5 is due at start +
                // 172,805 s.
                const qint64 due = start + qint64(run) * 86400 + i % 86400;
                query.bindValue(0, TaskName(i));
                query.bindValue(1, TaskParameter(i));
                query.bindValue(2, due);
                // Times in milliseconds: started 20 ms after due, ended 2,000 ms after due.
                query.bindValue(3, due * 1000 + 20);
                query.bindValue(4, 100000 + i);
                query.bindValue(5, due * 1000 + 2000);
                // Exit status 1 where (i + run) is a multiple of 7, else 0.
                query.bindValue(6, (i + run) % 7 == 0 ? 1 : 0);
                ok = query.exec();
            }
        }
        ok = ok && db.commit();
        if (!ok)
            std::fprintf(stderr, "history: %s\n", qPrintable(db.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-writer"));
    return ok;
}

// The processor time (user and system) of the ended children of this process, in seconds.
double ChildCpuSeconds()
{
    // Counts only children that have ended and been waited for; the return value of getrusage is
    // not checked.
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs work rounds times and returns the shortest wall time in seconds. ok must start true. It
// turns false for good once any round fails, because work() is evaluated before ok and so still
// runs every round.
double BestSeconds(int rounds, const std::function<bool()>& work, bool& ok)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        ok = work() && ok;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = QCoreApplication::arguments().contains(QStringLiteral("--quick"));
    const int tasks = quick ? QuickTasks : Tasks;
    const int rounds = quick ? 1 : Rounds;

    // Every file lives here and is removed with the folder when main returns.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString state = dir.filePath(QStringLiteral("state"));
    // The same relative folder under the data and state roots. XDG_DATA_HOME and XDG_STATE_HOME
    // below point the started program at these roots.
    const QString folder = QStringLiteral("/Quillfern/Hourglen/") + Version + u'/';
    const QString schedule = data + folder + QStringLiteral("Hourglen.xml");
    const QString history = state + folder + QLatin1String(RunHistoryFileName);
    QElapsedTimer setup;
    setup.start();
    if (!dir.isValid() || !WriteSchedule(schedule, tasks) || !WriteHistory(history, tasks)) {
        std::fprintf(stderr, "cannot write the schedule and the history\n");
        return 1;
    }
    std::printf("%d tasks, %d runs in the history (written in %.1f s)\n", tasks, tasks * RunsPerTask,
                double(setup.elapsed()) / 1000.0);

    // The listing in this process: schedule, history, next runs and the text.
    TListRequest request;
    request.ScheduleFile = schedule;
    request.HistoryFile = history;
    // A fixed now and zone keep the result independent of the machine. The last due day is start +
    // 49 days, 2026-11-19, so every history run lies before this moment.
    request.NowMs = QDateTime(QDate(2026, 11, 25), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    request.Zone = QTimeZone("Europe/Berlin");
    bool ok = true;
    qsizetype lines = 0;
    const double inProcess = BestSeconds(
        rounds,
        [&] {
            const TListResult result = ListTasks(request);
            // One header line plus one line per task: 10,001 lines for the full run, 201 for the
            // quick one.
            lines = result.Output.count('\n');
            return result.ExitCode == 0 && result.Errors.isEmpty();
        },
        ok);
    if (!ok || lines != tasks + 1) {
        std::fprintf(stderr, "the listing failed (%lld lines)\n", qlonglong(lines));
        return 1;
    }
    std::printf("listing in this process: %.3f s\n", inProcess);
    // Its parts: the schedule read into entries, and the latest runs read from the history.
    const double scheduleRead = BestSeconds(
        rounds,
        [&] { return ReadScheduleEntries(schedule, RunTexts::Formats()).size() == std::size_t(tasks); }, ok);
    // One latest run per distinct task name, so the count must equal the number of tasks. ok from
    // both part timings is checked only with the program runs below.
    const double historyRead = BestSeconds(
        rounds, [&] { return ReadLastRuns(history).Runs.size() == tasks; }, ok);
    std::printf("  schedule read: %.3f s, latest runs read: %.3f s\n", scheduleRead, historyRead);

    // The program file, as a user starts it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // Without a display, --list must still answer, since main handles it before any window system
    // starts.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The processor time of the best run too: on a machine busy with other work the time on the
    // clock says more about the others than about the command.
    double processCpu = 1e300;
    const double process = BestSeconds(
        rounds,
        [&] {
            // The difference in reaped-children time gives this round's child alone. QProcess
            // reaps it inside waitForFinished.
            const double cpuBefore = ChildCpuSeconds();
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(HOURGLEN_PROGRAM_FILE), {QStringLiteral("--list")});
            // After a minute, the child is killed and waited for so it does not run on into the
            // next round, and the round fails.
            if (!program.waitForFinished(60000)) {
                program.kill();
                program.waitForFinished();
                return false;
            }
            // The shortest processor time over all rounds, which may come from a different round
            // than the shortest wall time.
            processCpu = std::min(processCpu, ChildCpuSeconds() - cpuBefore);
            return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0 &&
                   program.readAllStandardOutput().count('\n') == tasks + 1;
        },
        ok);
    if (!ok) {
        std::fprintf(stderr, "hourglen --list failed\n");
        return 1;
    }
    std::printf("hourglen --list: best %.3f s on the clock, %.3f s of processor time\n", process, processCpu);
    // Judged on the best wall time against 0.5 s, printed with three decimals.
    PrintTarget("list_command", process, LimitSeconds, " s", 3);
    return 0;
}
