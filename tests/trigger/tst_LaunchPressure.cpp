// Launching when the system runs short: this test program runs itself again as a child process. There
// a launch thread that the system cannot make fails as a result and starts once threads can be made
// again; then, under a low descriptor limit, a hundred long tasks use up every descriptor, and each
// of them must start and be reaped, and so must a task that comes after them.

#include "common/TestMain.h"
#include "common/TraceCapture.h"
#include "platform/ProcessLauncher.h"
#include "toolkit/base/Thread.h"
#include "trigger/LaunchCreateProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char ChildSwitch[] = "--pressure-child";
constexpr int LongTasks = 100;
constexpr rlim_t DescriptorLimit = 64;
// Real processes start slowly on a loaded machine, and under the sanitizers.
constexpr int Deadline = 120000;

// Processes events until done() holds or the deadline passes.
bool waitFor(const std::function<bool()>& done, int milliseconds = Deadline)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The children of this process, running or not yet reaped; empty also when /proc cannot be read
// just now, so the caller asks again.
std::optional<QStringList> childrenOfThisProcess()
{
    const QString self = QString::number(getpid());
    QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return std::nullopt;
    QStringList children;
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            if (stat.error() == QFileDevice::OpenError && errno == EMFILE)
                return std::nullopt;
            continue; // gone meanwhile
        }
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() > 1 && fields.at(1) == self)
            children.append(entry + u' ' + fields.at(0));
    }
    return children;
}

// Sizes every thread made from now on so that the system cannot make one (true), or as usual.
bool makeThreadsImpossible(bool impossible)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    const size_t size = impossible ? size_t(1) << 46 : size_t(8) << 20;
    const bool done =
        pthread_attr_setstacksize(&attributes, size) == 0 && pthread_setattr_default_np(&attributes) == 0;
    pthread_attr_destroy(&attributes);
    return done;
}

// The child's part. Prints one line per step on standard output; a failure on standard error,
// with status 1.
class PressureRun
{
public:
    explicit PressureRun(QString folder) : m_folder(std::move(folder)) {}

    int run()
    {
        const QString script = m_folder + QStringLiteral("/long.sh");
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return fail("cannot write the task script");
        // Records its process id, then goes on as a long-running program under the same id.
        file.write("#!/bin/sh\necho $$ > \"$1.part\" && mv \"$1.part\" \"$1\" && exec sleep 600\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // A thread the system cannot make: a result, nothing started, nothing counted; once threads
        // can be made again the same launch starts.
        if (!makeThreadsImpossible(true))
            return fail("cannot make thread creation fail");
        const int live = Thread::liveCount();
        auto* refused = new TThreadProcessLaunch(script, marker(0));
        refused->setOnTerminate([this](Thread&) { ++m_ended; });
        bool threw = false;
        try {
            refused->start();
        } catch (const std::system_error& error) {
            threw = error.code().value() == EAGAIN;
        }
        makeThreadsImpossible(false);
        if (!threw || refused->started() || Thread::liveCount() != live) {
            delete refused;
            return fail("a thread that could not be made was not refused cleanly");
        }
        std::printf("thread refused\n");
        refused->start();
        if (!waitFor([this] { return m_ended == 1 && allStarted(1); }))
            return fail("the task after the refused thread did not start");
        std::printf("task started once threads could be made again\n");

        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        const rlimit usual = limit;
        limit.rlim_cur = DescriptorLimit;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return fail("cannot lower the descriptor limit");

        for (int i = 1; i <= LongTasks; ++i)
            launch(script, i);
        if (!waitFor([this] { return m_ended == LongTasks + 1 && allStarted(LongTasks + 1); }))
            return fail("the long tasks did not all start");
        // Every descriptor is in use now: the later starts go without one.
        const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const bool exhausted = probe < 0 && errno == EMFILE;
        if (probe >= 0)
            close(probe);
        std::printf("long tasks started: %d; descriptors exhausted: %s\n", LongTasks,
                    exhausted ? "yes" : "no");

        launch(script, LongTasks + 1);
        if (!waitFor([this] { return m_ended == LongTasks + 2 && allStarted(LongTasks + 2); }))
            return fail("the later task did not start");
        std::printf("later task started\n");

        if (!m_trace.linesContaining(QStringLiteral("Cannot start")).isEmpty())
            return fail(m_trace.linesContaining(QStringLiteral("Cannot start")).join(u'\n'));

        // Descriptors to read the tasks' process ids with; then every task ends, and each is reaped,
        // those watched through a descriptor and those looked at without one alike.
        if (setrlimit(RLIMIT_NOFILE, &usual) != 0)
            return fail("cannot raise the descriptor limit again");
        for (int i = 0; i < LongTasks + 2; ++i) {
            const pid_t pid = taskPid(i);
            if (pid <= 0 || kill(pid, SIGTERM) != 0)
                return fail(QStringLiteral("task %1 (process %2) is not there to end: %3")
                                .arg(i)
                                .arg(pid)
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        QStringList left;
        const bool reaped = waitFor([&left] {
            const std::optional<QStringList> children = childrenOfThisProcess();
            if (children)
                left = *children;
            return children && children->isEmpty();
        });
        if (!reaped)
            return fail("children left: " + left.join(QStringLiteral(", ")));
        std::printf("all reaped\n");
        std::fflush(stdout);
        return 0;
    }

private:
    QString marker(int task) const { return m_folder + QStringLiteral("/started-%1").arg(task); }

    void launch(const QString& script, int task)
    {
        auto* thread = new TThreadProcessLaunch(script, marker(task));
        thread->setOnTerminate([this](Thread&) { ++m_ended; });
        thread->start();
    }

    bool allStarted(int count) const
    {
        for (int i = 0; i < count; ++i) {
            if (!QFile::exists(marker(i)))
                return false;
        }
        return true;
    }

    pid_t taskPid(int task) const
    {
        QFile file(marker(task));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<pid_t>(file.readAll().trimmed().toLongLong());
    }

    static int fail(const QString& why)
    {
        std::fprintf(stderr, "pressure run: %s\n", why.toLocal8Bit().constData());
        return 1;
    }

    QString m_folder;
    TraceCapture m_trace;
    int m_ended = 0;
};

// What a sanitizer writes when it finds a fault (a leak, a bad access, undefined behaviour, a race).
bool hasSanitizerReport(const QByteArray& errors)
{
    return errors.contains("Sanitizer") || errors.contains("runtime error:");
}

} // namespace

class TestLaunchPressure : public QObject
{
    Q_OBJECT

private slots:
    void longTasksUnderALowDescriptorLimit()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(ChildSwitch), dir.path()});
        child.start();
        QVERIFY2(child.waitForStarted(Deadline), qPrintable(child.errorString()));
        if (!child.waitForFinished(3 * Deadline)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the child did not end");
        }
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(!hasSanitizerReport(errors), errors.constData());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, errors.constData());
        QCOMPARE(out, QByteArray("thread refused\n"
                                 "task started once threads could be made again\n"
                                 "long tasks started: 100; descriptors exhausted: yes\n"
                                 "later task started\n"
                                 "all reaped\n"));
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        return PressureRun(folder).run();
    }
    QTemporaryDir& home = TestEnvironment::makeHome();
    if (!home.isValid())
        return 2;
    QCoreApplication app(argc, argv);
    TestLaunchPressure test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LaunchPressure.moc"
