/*
 * Runs small shell scripts and a report program through the launch thread (startLaunch with a
 * LaunchEnd flag) and through SystemProcessLauncher directly. It then reads what each started
 * program wrote, to check its arguments, session, folder, environment and start-up state. Each
 * test gets a fresh temporary folder and trace capture in init, and both are dropped in cleanup.
 * Scripts write their record to a ".part" file and rename it, so a record file that exists is
 * complete, and tests wait for it with QTRY timeouts. After launches, zombieChildren scans /proc
 * to show that every child of this process has been reaped.
 */
#include "LaunchFixture.h"
#include "common/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a recording script wrote about itself.
struct Record
{
    // True only when the file ended with a newline, had the six header lines, and the argument
    // count on the sixth line matched the lines after it.
    bool valid = false;
    qint64 pid = 0;
    // The fourth field after the command name in /proc/<pid>/stat (state, parent, group, session),
    // so this is the session id.
    qint64 session = 0;
    QString folder;
    QString mark;
    // From date +%s%N: nanoseconds since the epoch at the moment the script ran.
    qint64 startNanoseconds = 0;
    QStringList arguments;
};

Record readRecord(const QString& path)
{
    Record record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return record;
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // A file cut short would not end in a newline, so its last split element would not be empty;
    // six header lines and the newline give at least seven elements.
    if (lines.size() < 7 || !lines.last().isEmpty())
        return record;
    // Drops the empty element after the final newline so mid(6) holds only the arguments; with no
    // arguments, seven elements become six and mid(6) is empty, matching a count of 0.
    lines.removeLast();
    record.pid = lines.at(0).toLongLong();
    record.session = lines.at(1).toLongLong();
    record.folder = lines.at(2);
    record.mark = lines.at(3);
    record.startNanoseconds = lines.at(4).toLongLong();
    const int count = lines.at(5).toInt();
    record.arguments = lines.mid(6);
    record.valid = record.arguments.size() == count;
    return record;
}

bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions)
{
    QFile file(path);
    // A short write counts as a failure, as does a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    // Closes the file first, so the permissions are set on the fully written file.
    file.close();
    return file.setPermissions(permissions);
}

// Real processes start slowly on a loaded machine, and under the sanitizers.
constexpr int ProcessTimeout = 30000;

const QFile::Permissions Executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions Plain = QFile::ReadOwner | QFile::WriteOwner;

// Shell-quotes a path for the scripts' own text.
QByteArray quoted(const QString& path)
{
    QByteArray text = QFile::encodeName(path);
    // Each single quote becomes '\'' (close, escaped quote, reopen), so a'b turns into 'a'\''b'
    // once wrapped.
    text.replace("'", "'\\''");
    return "'" + text + "'";
}

// What the report program wrote, as keys and values.
QMap<QString, QString> readReport(const QString& path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QString& line : QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return values;
}

// An empty handler, so SIGUSR2 is caught rather than ignored in this process; a handler cannot
// carry over an exec, so the child should see the default.
void caught(int) {}

} // namespace

// Real launches of small scripts that record how they were started.
class TestLaunchProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void argumentsArriveAsPlainText_data();
    void argumentsArriveAsPlainText();
    void childRunsDetachedWithOurEnvironmentAndFolder();
    void pathWithBlanksStartsThatFile();
    void unstartableFilesStartNothing_data();
    void unstartableFilesStartNothing();
    void severalLaunchThreadsAtOnce();
    void noZombieAfterManyLaunches();
    void eachMethodStartsDetachedAndReaped_data();
    void eachMethodStartsDetachedAndReaped();
    void scriptWithoutInterpreterLineStarts_data();
    void scriptWithoutInterpreterLineStarts();
    void scriptWithoutInterpreterLineThroughTheLaunchThread();
    void missingInterpreterIsNamed_data();
    void missingInterpreterIsNamed();
    void startedProgramGetsACleanStart_data();
    void startedProgramGetsACleanStart();

private:
    // A script that writes its record to recordPath; returns its path. Without the interpreter
    // line, only the shell fallback can start it.
    QString recordingScript(const QString& name, const QString& recordPath, bool interpreterLine = true);
    // Pids of this process's children that have ended but have not been waited for.
    QStringList zombieChildren() const;

    // Recreated for every test in init, so records and scripts never carry over between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TraceCapture> m_trace;
};

void TestLaunchProcess::initTestCase()
{
    // Set before any thread of ours runs; the started programs inherit it.
    qputenv("HOURGLEN_LAUNCH_MARK", "inherited");
}

void TestLaunchProcess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_trace = std::make_unique<TraceCapture>();
}

void TestLaunchProcess::cleanup()
{
    // The trace goes first, then the folder with every script and record in it.
    m_trace.reset();
    m_dir.reset();
}

QString TestLaunchProcess::recordingScript(const QString& name, const QString& recordPath,
                                           bool interpreterLine)
{
    const QString path = m_dir->filePath(name);
    const QByteArray record = quoted(recordPath);
    // The braces send the pid, session, folder, mark, start time, argument count and arguments
    // into record.part; the mv runs only if the group succeeded, so the record appears all at
    // once. Without the interpreter line the file starts directly with "{".
    const QByteArray script = QByteArray(interpreterLine ? "#!/bin/sh\n" : "") +
                              "{\n"
                              "  echo $$\n"
                              "  sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4\n"
                              "  pwd\n"
                              "  printf '%s\\n' \"$HOURGLEN_LAUNCH_MARK\"\n"
                              "  date +%s%N\n"
                              "  printf '%s\\n' \"$#\"\n"
                              "  for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                              "} > " +
                              record + ".part && mv " + record + ".part " + record + "\n";
    // An empty path means the script could not be written; callers check for it.
    if (!writeFile(path, script, Executable))
        return {};
    return path;
}

QStringList TestLaunchProcess::zombieChildren() const
{
    QStringList zombies;
    const QString self = QString::number(getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        // Only numeric entries in /proc are processes.
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // A process may end between the listing and the open; it is then skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // The command name may hold blanks or ')', so parsing starts two characters past the last
        // ')'; fields[0] is the state and fields[1] the parent pid.
        const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() > 1 && fields.at(1) == self && fields.at(0) == QLatin1String("Z"))
            zombies.append(entry);
    }
    return zombies;
}

void TestLaunchProcess::argumentsArriveAsPlainText_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QStringList>("arguments");

    // Empty parameter text gives no arguments at all, not one empty argument.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList();
    QTest::newRow("two blanks around a switch")
        << QStringLiteral("  /s  ") << QStringList{QStringLiteral("/s")};
    // "" yields one empty argument, and quotes inside a word only group it: x"y z" arrives as xy
    // z.
    QTest::newRow("quoted arguments")
        << QStringLiteral("\"first one\" \"\" x\"y z\"")
        << QStringList{QStringLiteral("first one"), QString(), QStringLiteral("xy z")};
    // Split only at blanks, with no expansion, redirection or globbing; the single quotes around q
    // stay in the argument.
    QTest::newRow("shell characters")
        << QStringLiteral("; | & $(touch pwned) > out < in * ~ $HOME `id` 'q'")
        << QStringList{QStringLiteral(";"),       QStringLiteral("|"),      QStringLiteral("&"),
                       QStringLiteral("$(touch"), QStringLiteral("pwned)"), QStringLiteral(">"),
                       QStringLiteral("out"),     QStringLiteral("<"),      QStringLiteral("in"),
                       QStringLiteral("*"),       QStringLiteral("~"),      QStringLiteral("$HOME"),
                       QStringLiteral("`id`"),    QStringLiteral("'q'")};
}

void TestLaunchProcess::argumentsArriveAsPlainText()
{
    QFETCH(QString, parameter);
    QFETCH(QStringList, arguments);
    const QString recordPath = m_dir->filePath(QStringLiteral("record"));
    const QString script = recordingScript(QStringLiteral("record.sh"), recordPath);
    QVERIFY(!script.isEmpty());
    // Milliseconds here against the script's nanoseconds; the check allows one second of slack.
    const qint64 launched = QDateTime::currentMSecsSinceEpoch();
    LaunchEnd ended;
    startLaunch(script, parameter, ended);
    QTRY_VERIFY_WITH_TIMEOUT(ended.ended, ProcessTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordPath), ProcessTimeout);
    const Record record = readRecord(recordPath);
    QVERIFY(record.valid);
    QCOMPARE(record.arguments, arguments);
    // Started by this launch, not left over from another.
    QVERIFY(record.startNanoseconds / 1000000 >= launched - 1000);
    // Relative names in the current folder: these files would exist only if the parameter text had
    // been run by a shell.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    QVERIFY(!QFile::exists(QStringLiteral("out")));
    QVERIFY(m_trace->linesContaining(QStringLiteral("Cannot start")).isEmpty());
}

void TestLaunchProcess::childRunsDetachedWithOurEnvironmentAndFolder()
{
    const QString recordPath = m_dir->filePath(QStringLiteral("record"));
    const QString script = recordingScript(QStringLiteral("record.sh"), recordPath);
    LaunchEnd ended;
    startLaunch(script, QString(), ended);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordPath), ProcessTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(ended.ended, ProcessTimeout);
    const Record record = readRecord(recordPath);
    QVERIFY(record.valid);
    QCOMPARE(record.session, record.pid); // a session of its own
    // Not the session this test runs in either.
    QVERIFY(record.session != getsid(0));
    // Canonical paths, so a symbolic link in either path does not make equal folders compare
    // unequal.
    QCOMPARE(QDir(record.folder).canonicalPath(), QDir::current().canonicalPath());
    QCOMPARE(record.mark, QStringLiteral("inherited"));
}

void TestLaunchProcess::pathWithBlanksStartsThatFile()
{
    const QString recordPath = m_dir->filePath(QStringLiteral("record"));
    const QString decoyRecord = m_dir->filePath(QStringLiteral("decoy-record"));
    // A prefix of the path that names a program of its own must not be what starts.
    QVERIFY(!recordingScript(QStringLiteral("my"), decoyRecord).isEmpty());
    const QString script = recordingScript(QStringLiteral("my job.sh"), recordPath);
    LaunchEnd ended;
    // The parameter matches the part after the blank, so a split path and a whole one would both
    // produce the argument "job.sh"; only the decoy record tells them apart.
    startLaunch(script, QStringLiteral("job.sh"), ended);
    QTRY_VERIFY_WITH_TIMEOUT(ended.ended, ProcessTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordPath), ProcessTimeout);
    QCOMPARE(readRecord(recordPath).arguments, QStringList{QStringLiteral("job.sh")});
    QVERIFY(!QFile::exists(decoyRecord));
}

void TestLaunchProcess::unstartableFilesStartNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("not found");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("not executable");
    QTest::newRow("no execute permission") << QStringLiteral("plain") << QStringLiteral("not executable");
}

void TestLaunchProcess::unstartableFilesStartNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString recordPath = m_dir->filePath(QStringLiteral("record"));
    // For "missing" nothing is created at this path.
    QString path = m_dir->filePath(kind);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(kind));
    } else if (kind == QLatin1String("plain")) {
        const QString script = recordingScript(QStringLiteral("plain"), recordPath);
        // The script is complete but loses its execute permission.
        QVERIFY(QFile::setPermissions(script, Plain));
    }
    LaunchEnd ended;
    startLaunch(path, QStringLiteral("arg"), ended);
    QTRY_VERIFY_WITH_TIMEOUT(ended.ended, ProcessTimeout);
    // Exactly one line, even though the trace is polled until it appears.
    QTRY_COMPARE_WITH_TIMEOUT(m_trace->linesContaining(QStringLiteral("Cannot start")).size(), 1,
                              ProcessTimeout);
    const QString line = m_trace->linesContaining(QStringLiteral("Cannot start")).front();
    // The line must name the path in double quotes.
    QVERIFY2(line.contains(u'"' + path + u'"'), qPrintable(line));
    QVERIFY2(line.contains(reason), qPrintable(line));
    QVERIFY(!QFile::exists(recordPath));
    // DataModule_Debug->Depth() must be back at 0 once the launch has ended.
    QCOMPARE(DataModule_Debug->Depth(), 0);
}

void TestLaunchProcess::severalLaunchThreadsAtOnce()
{
    constexpr int Count = 8;
    std::vector<std::unique_ptr<LaunchEnd>> ends;
    QStringList records;
    QStringList scripts;
    // Every script is written before the first launch: a file still open for writing in this
    // process while another thread starts a child cannot be executed (the system says busy).
    for (int i = 0; i < Count; ++i) {
        records.append(m_dir->filePath(QStringLiteral("record%1").arg(i)));
        scripts.append(recordingScript(QStringLiteral("task %1.sh").arg(i), records.back()));
        QVERIFY(!scripts.back().isEmpty());
    }
    for (int i = 0; i < Count; ++i) {
        ends.push_back(std::make_unique<LaunchEnd>());
        // The quotes keep "task N" as one argument despite its blank.
        startLaunch(scripts.at(i), QStringLiteral("\"task %1\"").arg(i), *ends.back());
    }
    for (int i = 0; i < Count; ++i) {
        // Each launch's end is awaited in the order started; a "Cannot start" line from any of
        // them fails the test at once.
        QTRY_VERIFY_WITH_TIMEOUT(ends[i]->ended, ProcessTimeout);
        QVERIFY2(m_trace->linesContaining(QStringLiteral("Cannot start")).isEmpty(),
                 qPrintable(m_trace->linesContaining(QStringLiteral("Cannot start")).join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(records.at(i)), ProcessTimeout);
        const Record record = readRecord(records.at(i));
        QVERIFY(record.valid);
        QCOMPARE(record.arguments, QStringList{QStringLiteral("task %1").arg(i)});
    }
    // Six trace lines per launch: eight launches give 48.
    QTRY_COMPARE_WITH_TIMEOUT(m_trace->lines().size(), Count * 6, ProcessTimeout);
    QCOMPARE(DataModule_Debug->Depth(), 0);
}

void TestLaunchProcess::noZombieAfterManyLaunches()
{
    // The check sees a zombie child when there is one.
    const pid_t unreaped = fork();
    if (unreaped == 0)
        _exit(0);
    QVERIFY(unreaped > 0);
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList{QString::number(unreaped)}, ProcessTimeout);
    // Reaps that child, so only the launcher's children can show up afterwards.
    QCOMPARE(waitpid(unreaped, nullptr, 0), unreaped);
    // Children of earlier launches may still be on their way to their reaper.
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), ProcessTimeout);

    const QString program = m_dir->filePath(QStringLiteral("quick.sh"));
    QVERIFY(writeFile(program, "#!/bin/sh\nexit 0\n", Executable));
    // 300 launches in all, ten at a time, each batch awaited before the next starts.
    constexpr int Batches = 30;
    constexpr int PerBatch = 10;
    for (int batch = 0; batch < Batches; ++batch) {
        std::vector<std::unique_ptr<LaunchEnd>> ends;
        for (int i = 0; i < PerBatch; ++i) {
            ends.push_back(std::make_unique<LaunchEnd>());
            startLaunch(program, QString::number(i), *ends.back());
        }
        for (const auto& e : ends)
            QTRY_VERIFY_WITH_TIMEOUT(e->ended, ProcessTimeout);
    }
    QVERIFY(m_trace->linesContaining(QStringLiteral("Cannot start")).isEmpty());
    // Every program has ended by now, or ends soon; each is reaped as it ends.
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), ProcessTimeout);
}

void TestLaunchProcess::eachMethodStartsDetachedAndReaped_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("spawn") << int(SystemProcessLauncher::Method::Spawn);
    QTest::newRow("double fork") << int(SystemProcessLauncher::Method::DoubleFork);
}

void TestLaunchProcess::eachMethodStartsDetachedAndReaped()
{
    QFETCH(int, method);
    // A fresh launcher per row, started with the method the row names.
    SystemProcessLauncher launcher{SystemProcessLauncher::Method(method)};
    constexpr int Count = 5;
    QStringList records;
    for (int i = 0; i < Count; ++i) {
        records.append(m_dir->filePath(QStringLiteral("record%1").arg(i)));
        const QString script = recordingScript(QStringLiteral("task %1.sh").arg(i), records.back());
        QVERIFY(!script.isEmpty());
        // The arguments are passed as a list, so the blank and the "$HOME" arrive unchanged.
        QVERIFY(launcher.start(script, {QStringLiteral("a b"), QStringLiteral("$HOME")}).started());
    }
    for (const QString& path : records) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), ProcessTimeout);
        const Record record = readRecord(path);
        QVERIFY(record.valid);
        QCOMPARE(record.arguments, (QStringList{QStringLiteral("a b"), QStringLiteral("$HOME")}));
        QCOMPARE(record.session, record.pid);
        QCOMPARE(record.mark, QStringLiteral("inherited"));
    }
    // A missing file is reported at once with NotFound in the outcome.
    const LaunchOutcome missing = launcher.start(m_dir->filePath(QStringLiteral("missing")), {});
    QCOMPARE(int(missing.status), int(LaunchOutcome::Status::NotFound));
    // Every child started above must be reaped by now, the missing launch included.
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), ProcessTimeout);
}

void TestLaunchProcess::scriptWithoutInterpreterLineStarts_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("name");
    QTest::newRow("spawn") << int(SystemProcessLauncher::Method::Spawn) << QStringLiteral("plain script");
    QTest::newRow("double fork") << int(SystemProcessLauncher::Method::DoubleFork)
                                 << QStringLiteral("plain script");
    // Started by a relative name from its own folder: the shell must not read "-x" as an option.
    QTest::newRow("name like an option") << int(SystemProcessLauncher::Method::Spawn) << QStringLiteral("-x");
}

// The system refuses a script without a "#!" line; the shell reads it, and every argument arrives as
// it was given, shell characters and all.
void TestLaunchProcess::scriptWithoutInterpreterLineStarts()
{
    QFETCH(int, method);
    QFETCH(QString, name);
    SystemProcessLauncher launcher{SystemProcessLauncher::Method(method)};
    const QString recordPath = m_dir->filePath(QStringLiteral("record"));
    const QString script = recordingScript(name, recordPath, false);
    QVERIFY(!script.isEmpty());
    // An empty argument and "-c" are among them; both must reach the script as given.
    const QStringList arguments{QStringLiteral(";"),
                                QStringLiteral("|"),
                                QStringLiteral("&"),
                                QStringLiteral("$(touch pwned)"),
                                QStringLiteral("> out"),
                                QStringLiteral("<"),
                                QStringLiteral("*"),
                                QStringLiteral("~"),
                                QStringLiteral("$HOME"),
                                QStringLiteral("`touch pwned`"),
                                QStringLiteral("'single' \"double\""),
                                QString(),
                                QStringLiteral("-c")};

    const QString before = QDir::currentPath();
    // An option-like name is started by its relative name from the script's folder, so the current
    // folder changes only for this start.
    const bool relative = name.startsWith(u'-');
    if (relative)
        QVERIFY(QDir::setCurrent(m_dir->path()));
    const LaunchOutcome outcome = launcher.start(relative ? name : script, arguments);
    // Restored before the outcome is checked, so a failed start does not leave the folder changed.
    QVERIFY(QDir::setCurrent(before));
    QVERIFY2(outcome.started(), qPrintable(outcome.describe()));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordPath), ProcessTimeout);
    const Record record = readRecord(recordPath);
    QVERIFY(record.valid);
    QCOMPARE(record.arguments, arguments);
    QCOMPARE(record.session, record.pid);
    // Both folders are checked, since stray files could land in either.
    for (const QString& folder : {before, m_dir->path()}) {
        QVERIFY(!QFile::exists(folder + QStringLiteral("/pwned")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/out")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), ProcessTimeout);
}

// The same file from the schedule's side: the launch thread starts it with its parameter text.
void TestLaunchProcess::scriptWithoutInterpreterLineThroughTheLaunchThread()
{
    const QString recordPath = m_dir->filePath(QStringLiteral("record"));
    const QString script = recordingScript(QStringLiteral("nightly"), recordPath, false);
    QVERIFY(!script.isEmpty());
    LaunchEnd ended;
    // The parameter text is split into words first; the quoted words keep their blank, and nothing
    // after the split is expanded.
    startLaunch(script, QStringLiteral("\"a b\" ; $(id) | x"), ended);
    QTRY_VERIFY_WITH_TIMEOUT(ended.ended, ProcessTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordPath), ProcessTimeout);
    QCOMPARE(readRecord(recordPath).arguments,
             (QStringList{QStringLiteral("a b"), QStringLiteral(";"), QStringLiteral("$(id)"),
                          QStringLiteral("|"), QStringLiteral("x")}));
    QVERIFY(m_trace->linesContaining(QStringLiteral("Cannot start")).isEmpty());
}

void TestLaunchProcess::missingInterpreterIsNamed_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("interpreter"); // a name in the test's folder
    QTest::addColumn<QByteArray>("options");  // after the interpreter on the "#!" line
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    const int notFound = int(LaunchOutcome::Status::NotFound);
    const int notExecutable = int(LaunchOutcome::Status::NotExecutable);
    for (const auto& [method, name] : {std::pair{SystemProcessLauncher::Method::Spawn, "spawn"},
                                       std::pair{SystemProcessLauncher::Method::DoubleFork, "double fork"}}) {
        // "python9" is never created in the test folder.
        QTest::addRow("%s: missing", name) << int(method) << QStringLiteral("python9") << QByteArray()
                                           << notFound << QStringLiteral("No such file or directory");
        // The subfolder "no-such" does not exist; the options follow the interpreter after a
        // blank.
        QTest::addRow("%s: missing, with an option", name)
            << int(method) << QStringLiteral("no-such/env") << QByteArray(" -S x") << notFound
            << QStringLiteral("No such file or directory");
        // "plain" is written below without execute permission, and a tab precedes its option.
        QTest::addRow("%s: not executable", name)
            << int(method) << QStringLiteral("plain") << QByteArray("\t-e") << notExecutable
            << QStringLiteral("Permission denied");
    }
}

// The script is there; what is missing is the program its "#!" line names, and the reason says so.
void TestLaunchProcess::missingInterpreterIsNamed()
{
    QFETCH(int, method);
    QFETCH(QString, interpreter);
    QFETCH(QByteArray, options);
    QFETCH(int, status);
    QFETCH(QString, reason);
    const QString interpreterPath = m_dir->filePath(interpreter);
    // The interpreter for the "not executable" rows: present, but not executable.
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("plain")), "#!/bin/sh\n", Plain));
    const QString script = m_dir->filePath(QStringLiteral("job.py"));
    QVERIFY(
        writeFile(script, "#! " + QFile::encodeName(interpreterPath) + options + "\nprint(1)\n", Executable));

    SystemProcessLauncher launcher{SystemProcessLauncher::Method(method)};
    const LaunchOutcome outcome = launcher.start(script, {QStringLiteral("a")});
    QCOMPARE(int(outcome.status), status);
    // The reason must hold "interpreter " and the full path followed by a blank.
    QVERIFY2(outcome.reason.contains(QStringLiteral("interpreter ") + interpreterPath + u' '),
             qPrintable(outcome.describe()));
    QVERIFY2(outcome.reason.contains(reason), qPrintable(outcome.describe()));

    // The same through the launch thread: one line naming the script and the interpreter.
    LaunchEnd ended;
    // Empty parameter text: only the script and interpreter should show in the trace.
    startLaunch(script, QString(), ended);
    QTRY_VERIFY_WITH_TIMEOUT(ended.ended, ProcessTimeout);
    const QStringList lines = m_trace->linesContaining(QStringLiteral("Cannot start"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().contains(u'"' + script + u'"') && lines.front().contains(interpreterPath),
             qPrintable(lines.front()));
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), ProcessTimeout);
}

void TestLaunchProcess::startedProgramGetsACleanStart_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("spawn") << QStringLiteral("spawn");
    QTest::newRow("double fork") << QStringLiteral("double fork");
    QTest::newRow("launch thread") << QStringLiteral("launch thread");
}

// The started program gets nothing of this process's own: no descriptor beyond 0-2 (even one that
// is not closed on exec), every signal at its default and none blocked, the user's nice value and the
// normal policy (not those of the thread that started it), a session of its own; and it gets this
// process's environment and current folder.
void TestLaunchProcess::startedProgramGetsACleanStart()
{
    QFETCH(QString, way);
    const QString report = m_dir->filePath(QStringLiteral("report"));
    // The report program's path comes from a build-time macro.
    const QString reporter = QStringLiteral(HOURGLEN_CHILD_REPORT);

    // Process-wide: descriptors left open on exec, an ignored and a caught signal.
    const int leaky = ::open("/dev/null", O_RDONLY);
    int pipeEnds[2] = {-1, -1};
    QVERIFY(leaky >= 0);
    QCOMPARE(::pipe(pipeEnds), 0);
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction handle = ignore;
    handle.sa_handler = caught;
    struct sigaction usr1
    {};
    struct sigaction usr2
    {};
    struct sigaction pipeSignal
    {};
    // The old actions are kept so the guard can restore them.
    sigaction(SIGUSR1, &ignore, &usr1);
    sigaction(SIGPIPE, &ignore, &pipeSignal);
    sigaction(SIGUSR2, &handle, &usr2);
    const QString before = QDir::currentPath();
    // Runs on every way out, a failed QVERIFY included, so later tests see the descriptors closed,
    // the signals as they were and the folder restored.
    const auto restore = qScopeGuard([&] {
        ::close(leaky);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        sigaction(SIGUSR1, &usr1, nullptr);
        sigaction(SIGPIPE, &pipeSignal, nullptr);
        sigaction(SIGUSR2, &usr2, nullptr);
        QDir::setCurrent(before);
    });
    // The child should report this folder as its own.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // getpriority can return -1 as a real value, so errno is the only sign of failure.
    errno = 0;
    const int userNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    QCOMPARE(errno, 0);

    // The starting thread, as the timer's worker may be: signals blocked, another policy, a raised
    // priority (or, without the right to raise it, a lowered one).
    std::unique_ptr<SystemProcessLauncher> launcher;
    if (way == QLatin1String("spawn"))
        launcher = std::make_unique<SystemProcessLauncher>(SystemProcessLauncher::Method::Spawn);
    else if (way == QLatin1String("double fork"))
        launcher = std::make_unique<SystemProcessLauncher>(SystemProcessLauncher::Method::DoubleFork);
    bool raised = false;
    LaunchOutcome outcome;
    LaunchEnd ended;
    // Changes this thread only: the signal mask, and on Linux the policy and nice value set with
    // id 0.
    std::thread starting([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : {SIGUSR1, SIGTERM, SIGALRM, SIGCHLD, SIGRTMIN})
            sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        const sched_param param{};
        sched_setscheduler(0, SCHED_BATCH, &param);
        // A lower nice value needs privilege; without it the thread moves five above the user's
        // value instead.
        raised = setpriority(PRIO_PROCESS, 0, userNice - 5) == 0;
        if (!raised)
            setpriority(PRIO_PROCESS, 0, userNice + 5);
        if (launcher)
            outcome = launcher->start(reporter, {report});
        else
            startLaunch(reporter, report, ended); // the launch thread inherits all of it
    });
    // Joined before outcome and raised are read, since the thread writes both.
    starting.join();
    if (launcher)
        QVERIFY2(outcome.started(), qPrintable(outcome.describe()));
    else
        QTRY_VERIFY_WITH_TIMEOUT(ended.ended, ProcessTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), ProcessTimeout);

    const QMap<QString, QString> values = readReport(report);
    // "missing" as the default makes an absent key fail; an empty value means nothing was found.
    QCOMPARE(values.value(QStringLiteral("descriptors"), QStringLiteral("missing")), QString());
    QCOMPARE(values.value(QStringLiteral("handled"), QStringLiteral("missing")), QString());
    QCOMPARE(values.value(QStringLiteral("blocked"), QStringLiteral("missing")), QString());
    // SCHED_OTHER is the normal policy, not the SCHED_BATCH set on the starting thread.
    QCOMPARE(values.value(QStringLiteral("policy")), QString::number(SCHED_OTHER));
    // With the thread at userNice - 5, the child must be back at userNice; after userNice + 5, it
    // may stay lower but never rise above the user's priority.
    if (raised)
        QCOMPARE(values.value(QStringLiteral("nice")), QString::number(userNice));
    else // never above the user's priority
        QVERIFY(values.value(QStringLiteral("nice")).toInt() >= userNice);
    QCOMPARE(values.value(QStringLiteral("own session")), QStringLiteral("yes"));
    QVERIFY(values.value(QStringLiteral("session")) != QString::number(getsid(0)));
    QCOMPARE(values.value(QStringLiteral("mark")), QStringLiteral("inherited"));
    // Canonical path, since the report's folder is compared as canonical.
    QCOMPARE(values.value(QStringLiteral("folder")), QDir(m_dir->path()).canonicalPath());
    QVERIFY(m_trace->linesContaining(QStringLiteral("Cannot start")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), QStringList(), ProcessTimeout);
}

HOURGLEN_TEST_MAIN(TestLaunchProcess)
#include "tst_LaunchProcess.moc"
