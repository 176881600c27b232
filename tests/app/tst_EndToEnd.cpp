// The real program on a schedule file whose tasks, real scripts that record their arguments, fall
// due two seconds after it starts: each starts exactly once, with its arguments, even when second
// copies are started beside it, whatever their runtime folder; SIGTERM ends it cleanly and its window's
// placement is saved. A task typed into the editor on a display, with a schedule that cannot be
// written, outlives SIGTERM in a recovery copy. The run history and the list command tell how each
// start ended; due times that passed while the program was stopped or suspended are caught up for
// "Run If Missed" tasks and recorded missed for the others.

#include "common/ScheduleFileHead.h"
#include "common/TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

#include <unistd.h>

namespace {

const QString ProductFolder = QStringLiteral("/Quillfern/Hourglen/2.0.0.0/");
// The last second the program examined, as its run history keeps it.
const QString LastExaminedSql =
    QStringLiteral("SELECT value FROM engine_state WHERE key = 'last_examined_utc'");

// One row of the schedule file, every weekday on, or dated when a date is given.
QByteArray Row(const QString& program, const QByteArray& parameter, const QTime& time, const QDate& date = {})
{
    QByteArray row =
        "<ROW RowState=\"4\" taskname=\"" + program.toUtf8() + "\" taskparm=\"" + parameter + '"';
    if (date.isValid())
        row += " launchdate=\"" + date.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '"';
    row += " launchtime=\"" + time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + "000\"";
    for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"})
        row += QByteArray(" launchcb") + day + "=\"" + (date.isValid() ? "0" : "1") + '"';
    return row + "/>";
}

// A row of a schedule that has the "Run If Missed" field.
QByteArray RowOfMissed(bool runIfMissed, const QString& program, const QTime& time, const QDate& date = {})
{
    QByteArray row = Row(program, "", time, date);
    return row.insert(row.size() - 2, runIfMissed ? " launchifmissed=\"1\"" : " launchifmissed=\"0\"");
}

QByteArray ScheduleFile(const QByteArray& rows, int count, bool launchIfMissed = false)
{
    QByteArray file = scheduleHead(launchIfMissed) + "<PARAMS CHANGE_LOG=\"";
    for (int i = 1; i <= count; ++i)
        file += QByteArray::number(i) + " 0 4" + (i < count ? " " : "");
    return file + "\"/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// Names of the program's threads, from /proc.
QStringList ThreadNames(qint64 pid)
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLatin1(comm.readAll()).trimmed();
    }
    return names;
}

QStringList Runs(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // What comes before the first mark is nothing; each mark begins one run.
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("--run\n")).mid(1);
}

// The keys and values of one section of an INI file, read as plain text.
QMap<QString, QString> IniSection(const QString& file, const QString& section)
{
    QMap<QString, QString> keys;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inside = false;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'['))
            inside = line == u'[' + section + u']';
        else if (inside && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0).trimmed(), line.section(u'=', 1).trimmed());
    }
    return keys;
}

// What a sanitizer writes when it finds a fault (a leak, a bad access, undefined behaviour).
bool HasSanitizerReport(const QByteArray& errors)
{
    return errors.contains("Sanitizer") || errors.contains("runtime error:");
}

// The rows of a query over a run history, the columns joined by "|".
QStringList HistoryRows(const QString& path, const QString& sql)
{
    QStringList rows;
    const QString name = QStringLiteral("history-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (QFile::exists(path) && db.open()) {
            QSqlQuery query(db);
            query.exec(sql);
            while (query.next()) {
                QStringList columns;
                for (int i = 0; i < query.record().count(); ++i)
                    columns << query.value(i).toString();
                rows << columns.join(u'|');
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The folders one run of the program uses, under one test folder, and the environment that
// points it at them.
struct Folders
{
    explicit Folders(const QString& folder)
        : root(folder), data(folder + QStringLiteral("/data")), config(folder + QStringLiteral("/config")),
          state(folder + QStringLiteral("/state")), home(folder + QStringLiteral("/home"))
    {}
    QString root, data, config, state, home;

    QString schedule() const { return data + ProductFolder + QStringLiteral("Hourglen.xml"); }
    QString history() const { return state + ProductFolder + QStringLiteral("history.sqlite"); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_STATE_HOME"), state);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
};

// Replaces a file as an editor or a synchronising tool does: the new version renamed over it.
bool SaveFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The RESULT column of `hourglen --list` by task; empty when the command failed.
QMap<QString, QString> ListedResults(const QProcessEnvironment& env)
{
    QProcess list;
    list.setProcessEnvironment(env);
    list.start(QStringLiteral(HOURGLEN_PROGRAM_FILE), {QStringLiteral("--list")});
    QMap<QString, QString> results;
    if (!list.waitForFinished(60000) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0) {
        qWarning("hourglen --list failed: %s", list.readAllStandardError().constData());
        return results;
    }
    const QStringList lines =
        QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() == 6)
            results.insert(fields.first(), fields.last());
    }
    return results;
}

// Ends a program still running when a test leaves early.
struct KillOnExit
{
    QProcess& program;
    ~KillOnExit()
    {
        if (program.state() == QProcess::NotRunning)
            return;
        program.kill();
        program.waitForFinished();
    }
};

// Starts the program; empty once its timer's worker runs (the main window exists), else what
// went wrong.
QString StartTicking(QProcess& program, const Folders& folders)
{
    program.setProcessEnvironment(folders.environment());
    program.start(QStringLiteral(HOURGLEN_PROGRAM_FILE), QStringList());
    if (!program.waitForStarted(30000))
        return program.errorString();
    const QDeadlineTimer deadline(60000);
    while (!ThreadNames(program.processId()).contains(QStringLiteral("ZylTimer"))) {
        if (program.state() != QProcess::Running)
            return QStringLiteral("the program ended: ") +
                   QString::fromLocal8Bit(program.readAllStandardError());
        if (deadline.hasExpired())
            return QStringLiteral("the timer's worker did not start within 60 s");
        QTest::qWait(20);
    }
    return {};
}

// SIGTERM: the program ends by itself within 8 s with exit status 0 and no sanitizer report.
// Empty when it did, else what went wrong; its standard error goes to errors.
QString EndWithSigterm(QProcess& program, QByteArray& errors)
{
    program.terminate();
    // A thread that does not end holds the exit for ten seconds, so the deadline stays below that.
    if (!program.waitForFinished(8000))
        return QStringLiteral("the program did not end within 8 s of SIGTERM");
    errors = program.readAllStandardError();
    if (HasSanitizerReport(errors) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return QStringLiteral("exit code %1: ").arg(program.exitCode()) + QString::fromLocal8Bit(errors);
    return {};
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Records each start: a mark, then one argument per line.
    static QString script(const QString& folder, const QString& name)
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\nout=\"$0.out\"\n{ printf -- '--run\\n'; for a in \"$@\"; do printf "
                       "'%s\\n' \"$a\"; "
                       "done; } >> \"$out\"\n");
            file.close();
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
        }
        return path;
    }

    // runtime: the copy's XDG_RUNTIME_DIR; an empty text: none at all; none given: the test's own.
    static void startProgram(QProcess& program, const QString& data, const QString& config,
                             const QString& home, const std::optional<QString>& runtime = std::nullopt)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (runtime && runtime->isEmpty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else if (runtime)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), *runtime);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HOURGLEN_PROGRAM_FILE), QStringList());
    }

    // Runs xdotool on the display; its standard output, trimmed.
    static QByteArray xdotool(const QString& display, const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(20000);
        return tool.readAllStandardOutput().trimmed();
    }

private slots:
    void dueTasksStartOnceBesideASecondStart()
    {
        QVERIFY(m_dir.isValid());
        // The tasks fall due two seconds ahead. The first copy must be up, and the second copy
        // must have come and gone, before that second; a machine too slow for that gets a new
        // folder with a longer lead, so a copy that went on running would still meet the due time.
        QString data, config, weekly, dated, plain, errorsOfSecond;
        QDateTime due;
        QProcess program;
        KillOnExit guard{program};
        bool inTime = false;
        for (const int lead : {2, 5, 10, 20, 40}) {
            const QString folder = m_dir.filePath(QStringLiteral("lead%1").arg(lead));
            data = folder + QStringLiteral("/data");
            config = folder + QStringLiteral("/config");
            QVERIFY(QDir().mkpath(data + ProductFolder));
            // Every script is written before the program can start any of them.
            weekly = script(folder, QStringLiteral("weekly job.sh"));
            dated = script(folder, QStringLiteral("dated.sh"));
            plain = script(folder, QStringLiteral("plain.sh"));
            due = QDateTime::currentDateTime().addSecs(lead);
            const QByteArray rows = Row(weekly, "--mode &quot;two words&quot; $HOME;x", due.time()) +
                                    Row(dated, "  -v  ", due.time(), due.date()) +
                                    Row(plain, "", due.time().addSecs(1));
            QFile schedule(data + ProductFolder + QStringLiteral("Hourglen.xml"));
            QVERIFY(schedule.open(QIODevice::WriteOnly));
            schedule.write(ScheduleFile(rows, 3));
            schedule.close();

            const QString home = folder + QStringLiteral("/home");
            startProgram(program, data, config, home);
            QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
            // The timer's worker runs once the main window has been created.
            QTRY_VERIFY_WITH_TIMEOUT(ThreadNames(program.processId()).contains(QStringLiteral("ZylTimer")),
                                     30000);

            // A second copy on the same data folder ends at once, with one line on standard error:
            // with the same runtime folder, with another one (as through su or ssh) and with none
            // (as from a service).
            const QString otherRuntime = folder + QStringLiteral("/other runtime");
            QVERIFY(QDir().mkpath(otherRuntime));
            QVERIFY(
                QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            for (const std::optional<QString>& runtime :
                 {std::optional<QString>(), std::optional<QString>(otherRuntime),
                  std::optional<QString>(QString())}) {
                const QByteArray which =
                    runtime ? (runtime->isEmpty() ? "no runtime folder" : "another runtime folder")
                            : "the same runtime folder";
                QProcess second;
                startProgram(second, data, config, home, runtime);
                QVERIFY2(second.waitForStarted(30000), qPrintable(second.errorString()));
                QVERIFY2(second.waitForFinished(30000),
                         QByteArray("the second copy went on running: " + which).constData());
                QByteArray errors = second.readAllStandardError();
                // Qt's own note that the variable is missing is not the program's line.
                if (runtime && runtime->isEmpty() &&
                    errors.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"))
                    errors = errors.mid(errors.indexOf('\n') + 1);
                QVERIFY2(!HasSanitizerReport(errors), errors.constData());
                QCOMPARE(second.exitStatus(), QProcess::NormalExit);
                QCOMPARE(second.exitCode(), 0);
                QVERIFY2(errors.endsWith('\n') && errors.count('\n') == 1,
                         QByteArray(which + ": " + errors).constData());
                QVERIFY2(errors.contains("already running"), QByteArray(which + ": " + errors).constData());
                QCOMPARE(second.readAllStandardOutput(), QByteArray());
                QCOMPARE(program.state(), QProcess::Running);
            }

            if (QDateTime::currentDateTime() < due) {
                inTime = true;
                break;
            }
            qInfo("The program was not up %d s ahead of its tasks; trying a longer lead.", lead);
            program.terminate();
            QVERIFY(program.waitForFinished(20000));
            program.readAllStandardError();
        }
        QVERIFY2(inTime, "the program never came up before its tasks fell due");

        QTRY_COMPARE_WITH_TIMEOUT(Runs(weekly + QStringLiteral(".out")).size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Runs(dated + QStringLiteral(".out")).size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Runs(plain + QStringLiteral(".out")).size(), 1, 30000);
        // Every tick of the due seconds and of the two seconds after them has passed.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > due.addSecs(3), 30000);
        QCOMPARE(program.state(), QProcess::Running);

        QCOMPARE(Runs(weekly + QStringLiteral(".out")),
                 QStringList{QStringLiteral("--mode\ntwo words\n$HOME;x\n")});
        QCOMPARE(Runs(dated + QStringLiteral(".out")), QStringList{QStringLiteral("-v\n")});
        QCOMPARE(Runs(plain + QStringLiteral(".out")), QStringList{QStringLiteral("")});

        // SIGTERM closes the main window as Exit does: the timer stops, the placement is saved and
        // the program ends by itself, with nothing left for the leak check.
        QByteArray errors;
        const QString fault = EndWithSigterm(program, errors);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        const QMap<QString, QString> placement =
            IniSection(config + ProductFolder + QStringLiteral("HOURGLEN"), QStringLiteral("Form_Hourglen"));
        const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
        for (const char* key : {"(TForm)_Height", "(TForm)_Width", "(TForm)_Left", "(TForm)_Top"})
            QVERIFY2(number.match(placement.value(QLatin1String(key))).hasMatch(), key);
        QVERIFY(placement.value(QStringLiteral("(TForm)_Height")).toInt() > 0);
        QVERIFY(placement.value(QStringLiteral("(TForm)_Width")).toInt() > 0);
        // The window was shown, which used up the centring on first show.
        QCOMPARE(placement.value(QStringLiteral("(TForm)_Position")), QStringLiteral("0"));
        QCOMPARE(placement.size(), 5);
    }

    void typedTaskKeptInARecoveryCopyOnSigterm()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP(
                "Xvfb and xdotool are needed to type into the real window (scripts/setup.sh installs them).");
        const QString folder = m_dir.filePath(QStringLiteral("recovery"));
        QString data = folder + QStringLiteral("/data");
        const QString config = folder + QStringLiteral("/config");
        QVERIFY(QDir().mkpath(data + ProductFolder));
        QVERIFY(QDir().mkpath(config));
        // A read-only data folder; where that does not stop this user (root), a file in place of
        // the data folder, which stops everyone.
        QVERIFY(QFile::setPermissions(data + ProductFolder, QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(data + ProductFolder + QStringLiteral("probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            data = folder + QStringLiteral("/datafile");
            QFile blocker(data);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        struct Writable
        {
            QString folder;
            ~Writable()
            {
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        } writable{folder + QStringLiteral("/data") + ProductFolder};

        // A display of its own.
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        QVERIFY(server.waitForStarted(20000));
        struct StopServer
        {
            QProcess& server;
            ~StopServer()
            {
                server.terminate();
                if (!server.waitForFinished(10000))
                    server.kill();
            }
        } stopServer{server};
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() != QProcess::Running, 20000);
        const QString display = u':' + QString::fromLatin1(server.readLine().trimmed());
        QVERIFY2(display.size() > 1, "Xvfb gave no display number");

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("/state"));
        env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No session bus: nothing may try to start one through the display and wait for it.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // The keyboard library of the X platform reads strings past their end in a way the strict
        // string check reports, outside this program's code.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HOURGLEN_PROGRAM_FILE), QStringList());
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
        KillOnExit guard{program};

        // The main window, then the editor through the File menu, all by keyboard.
        // The timer's worker runs once the main window has been created.
        QTRY_VERIFY2_WITH_TIMEOUT(
            ThreadNames(program.processId()).contains(QStringLiteral("ZylTimer")),
            qPrintable(display + u' ' + QString::fromLocal8Bit(program.readAllStandardError())), 180000);
        QByteArray main;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(main = xdotool(display, {"search", "--onlyvisible", "--name", "^Hourglen$"})).isEmpty(),
            180000);
        main = main.split('\n').first();
        xdotool(display, {"windowfocus", "--sync", QString::fromLatin1(main)});
        xdotool(display, {"key", "--delay", "100", "alt+f", "s"});
        QByteArray editor;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(editor = xdotool(display, {"search", "--onlyvisible", "--name", "^Schedule$"})).isEmpty(),
            120000);
        editor = editor.split('\n').first();
        xdotool(display, {"windowfocus", "--sync", QString::fromLatin1(editor)});
        // A new task: its name, Tab on to Monday, ticked; not posted, so the signal posts it.
        xdotool(display, {"key", "--delay", "100", "Insert"});
        xdotool(display, {"type", "--delay", "50", "/bin/true"});
        xdotool(display, {"key", "--delay", "100", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"});

        program.terminate();
        QVERIFY2(program.waitForFinished(20000), "the program did not end after SIGTERM");
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(!HasSanitizerReport(errors), errors.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(errors.contains("recovery copy"), errors.constData());

        const QDir configFolder(config + ProductFolder);
        const QStringList copies =
            configFolder.entryList({QStringLiteral("Hourglen.xml.recovered-*")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(errors.contains(configFolder.filePath(copies.first()).toLocal8Bit()), errors.constData());
        QFile copy(configFolder.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray bytes = copy.readAll();
        QVERIFY2(bytes.contains("taskname=\"/bin/true\""), bytes.constData());
        QVERIFY2(bytes.contains("launchcbmon=\"1\""), bytes.constData());
    }

    // Real programs: one missing, a script exiting 3 and one exiting 0; the run history and the list
    // command hold their outcomes while the program runs, and still after it has been started again.
    void outcomesInTheRunHistory()
    {
        QVERIFY(m_dir.isValid());
        const QString folder = m_dir.filePath(QStringLiteral("history"));
        const Folders folders(folder);
        QVERIFY(QDir().mkpath(folders.data + ProductFolder));
        const QString missing = folder + QStringLiteral("/no such program");
        const auto exiting = [&](const QString& name, int status) {
            const QString path = folder + u'/' + name;
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("#!/bin/sh\nexit " + QByteArray::number(status) + "\n");
                file.close();
                file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
            }
            return path;
        };
        const QString three = exiting(QStringLiteral("three.sh"), 3);
        const QString zero = exiting(QStringLiteral("zero.sh"), 0);
        QProcess program;
        KillOnExit guard{program};
        bool inTime = false;
        for (const int lead : {3, 8, 20, 40}) {
            const QDateTime due = QDateTime::currentDateTime().addSecs(lead);
            QVERIFY(SaveFile(folders.schedule(),
                             ScheduleFile(Row(missing, "", due.time()) + Row(three, "", due.time()) +
                                              Row(zero, "", due.time()),
                                          3)));
            const QString fault = StartTicking(program, folders);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            if (QDateTime::currentDateTime() < due) {
                inTime = true;
                break;
            }
            program.terminate();
            QVERIFY(program.waitForFinished(20000));
        }
        QVERIFY2(inTime, "the program never came up before its tasks fell due");

        const QStringList expected{missing + QStringLiteral("|not found|-|-"),
                                   three + QStringLiteral("|started|3|-"),
                                   zero + QStringLiteral("|started|0|-")};
        const QString sql = QStringLiteral("SELECT task, outcome, coalesce(exit_status, '-'), "
                                           "coalesce(exit_signal, '-') FROM runs ORDER BY task");
        QTRY_COMPARE_WITH_TIMEOUT(HistoryRows(folders.history(), sql), expected, 60000);
        QCOMPARE(program.state(), QProcess::Running);
        const QMap<QString, QString> listed{{missing, QStringLiteral("not found")},
                                            {three, QStringLiteral("exit 3")},
                                            {zero, QStringLiteral("exit 0")}};
        QCOMPARE(ListedResults(folders.environment()), listed);

        QByteArray errors;
        QString fault = EndWithSigterm(program, errors);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(HistoryRows(folders.history(), sql), expected);

        fault = StartTicking(program, folders);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(ListedResults(folders.environment()), listed);
        fault = EndWithSigterm(program, errors);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(HistoryRows(folders.history(), sql), expected);
    }

    // A "Run If Missed" task and a plain one fall due while the program is not running: after the
    // next start only the first runs, once, within 5 s, marked late for the time it missed; the
    // plain one is recorded missed, and the list says both. A task that another program then adds to
    // the schedule, due 5 s later, starts at its time.
    void missedWhileStoppedRunsOnceAfterTheStart()
    {
        QVERIFY(m_dir.isValid());
        const Folders folders(m_dir.filePath(QStringLiteral("stopped")));
        QVERIFY(QDir().mkpath(folders.data + ProductFolder));
        const QString late = script(folders.root, QStringLiteral("late.sh"));
        const QString plain = script(folders.root, QStringLiteral("plain.sh"));
        const QString added = script(folders.root, QStringLiteral("added.sh"));
        // A task a year ahead, which never falls due here.
        const QByteArray yearAhead =
            RowOfMissed(false, QStringLiteral("/bin/true"), QTime(12, 0), QDate::currentDate().addYears(1));
        QVERIFY(SaveFile(folders.schedule(), ScheduleFile(yearAhead, 1, true)));

        // A first run keeps the last second it examined, from its first tick on.
        QProcess program;
        KillOnExit guard{program};
        QString fault = StartTicking(program, folders);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QString LastExaminedSql =
            QStringLiteral("SELECT value FROM engine_state WHERE key = 'last_examined_utc'");
        QTRY_COMPARE_WITH_TIMEOUT(HistoryRows(folders.history(), LastExaminedSql).size(), 1, 30000);
        QByteArray errors;
        fault = EndWithSigterm(program, errors);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QStringList examined = HistoryRows(folders.history(), LastExaminedSql);
        QCOMPARE(examined.size(), 1);

        // Both fall due while nothing runs.
        const QDateTime due = QDateTime::currentDateTime().addSecs(1);
        const QString dueUtc = QString::number(due.toSecsSinceEpoch());
        QVERIFY(due.toSecsSinceEpoch() > examined.first().toLongLong());
        const QByteArray missedRows =
            RowOfMissed(true, late, due.time()) + RowOfMissed(false, plain, due.time());
        QVERIFY(SaveFile(folders.schedule(), ScheduleFile(missedRows + yearAhead, 3, true)));
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > due.addSecs(1), 10000);

        fault = StartTicking(program, folders);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const qint64 tickingMs = QDateTime::currentMSecsSinceEpoch();
        const QString runs = late + QStringLiteral(".out");
        QTRY_COMPARE_WITH_TIMEOUT(Runs(runs).size(), 1, 30000);
        const QString sql =
            QStringLiteral("SELECT task, outcome, late, due_utc, coalesce(started_utc, '-') FROM runs "
                           "WHERE task <> '/bin/true' ORDER BY task");
        QStringList rows;
        QTRY_COMPARE_WITH_TIMEOUT((rows = HistoryRows(folders.history(), sql)).size(), 2, 30000);
        QCOMPARE(rows.at(0).section(u'|', 0, 3), late + QStringLiteral("|started|1|") + dueUtc);
        QCOMPARE(rows.at(1), plain + QStringLiteral("|missed|0|") + dueUtc + QStringLiteral("|-"));
        const qint64 startedMs = rows.at(0).section(u'|', 4).toLongLong();
        QVERIFY2(
            startedMs <= tickingMs + 5000,
            qPrintable(QStringLiteral("started %1 ms after the ticks began").arg(startedMs - tickingMs)));
        QTRY_COMPARE_WITH_TIMEOUT(ListedResults(folders.environment()).value(late),
                                  QStringLiteral("exit 0 (late)"), 30000);
        QCOMPARE(ListedResults(folders.environment()).value(plain), QStringLiteral("missed"));

        // Another program adds a task due 5 s later; the rebuilt list starts nothing a second time.
        const QDateTime addedDue = QDateTime::currentDateTime().addSecs(5);
        QVERIFY(SaveFile(
            folders.schedule(),
            ScheduleFile(missedRows + yearAhead + RowOfMissed(false, added, addedDue.time()), 4, true)));
        QTRY_COMPARE_WITH_TIMEOUT(Runs(added + QStringLiteral(".out")).size(), 1, 30000);
        const QString addedSql =
            QStringLiteral("SELECT due_utc, started_utc, late FROM runs WHERE task = '%1'").arg(added);
        QStringList addedRuns;
        QTRY_COMPARE_WITH_TIMEOUT((addedRuns = HistoryRows(folders.history(), addedSql)).size(), 1, 30000);
        QCOMPARE(addedRuns.first().section(u'|', 0, 0), QString::number(addedDue.toSecsSinceEpoch()));
        QVERIFY(addedRuns.first().section(u'|', 1, 1).toLongLong() >= addedDue.toSecsSinceEpoch() * 1000);
        QCOMPARE(addedRuns.first().section(u'|', 2, 2), QStringLiteral("0"));
        // Every tick of the seconds around it has passed.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > addedDue.addSecs(3), 30000);
        QCOMPARE(Runs(runs).size(), 1);
        QCOMPARE(Runs(added + QStringLiteral(".out")).size(), 1);
        QVERIFY(!QFile::exists(plain + QStringLiteral(".out")));

        fault = EndWithSigterm(program, errors);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(errors.count("Not examined for") == 1, errors.constData());
    }

    // The same across a 90-second stop of the running program (SIGSTOP, as a suspended machine):
    // after it goes on, only the "Run If Missed" task runs, once, within 5 s, marked late.
    void missedWhileSuspendedRunsOnceAfterwards()
    {
        QVERIFY(m_dir.isValid());
        QProcess program;
        KillOnExit guard{program};
        std::optional<Folders> folders;
        QString late, plain;
        QDateTime due;
        qint64 suspendedMs = 0;
        // The program must be up before its tasks fall due; a slow machine gets a longer lead, in a
        // folder of its own so a task started late leaves nothing behind.
        for (const int lead : {3, 8, 20, 40}) {
            folders.emplace(m_dir.filePath(QStringLiteral("suspended%1").arg(lead)));
            QVERIFY(QDir().mkpath(folders->data + ProductFolder));
            late = script(folders->root, QStringLiteral("late.sh"));
            plain = script(folders->root, QStringLiteral("plain.sh"));
            due = QDateTime::currentDateTime().addSecs(lead);
            QVERIFY(SaveFile(folders->schedule(), ScheduleFile(RowOfMissed(true, late, due.time()) +
                                                                   RowOfMissed(false, plain, due.time()),
                                                               2, true)));
            const QString fault = StartTicking(program, *folders);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            // Examining: the first tick keeps its second.
            QTRY_COMPARE_WITH_TIMEOUT(HistoryRows(folders->history(), LastExaminedSql).size(), 1, 30000);
            if (QDateTime::currentDateTime().addMSecs(500) < due) {
                QCOMPARE(::kill(pid_t(program.processId()), SIGSTOP), 0);
                suspendedMs = QDateTime::currentMSecsSinceEpoch();
                break;
            }
            qInfo("The program was not up %d s ahead of its tasks; trying a longer lead.", lead);
            QByteArray errors;
            const QString ended = EndWithSigterm(program, errors);
            QVERIFY2(ended.isEmpty(), qPrintable(ended));
        }
        QVERIFY2(suspendedMs != 0, "the program never came up before its tasks fell due");

        QTest::qWait(int(suspendedMs + 90000 - QDateTime::currentMSecsSinceEpoch()));
        QVERIFY(!QFile::exists(late + QStringLiteral(".out")));
        const qint64 resumedMs = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(::kill(pid_t(program.processId()), SIGCONT), 0);

        const QString runs = late + QStringLiteral(".out");
        QTRY_COMPARE_WITH_TIMEOUT(Runs(runs).size(), 1, 30000);
        const QString sql = QStringLiteral(
            "SELECT task, outcome, late, due_utc, coalesce(started_utc, '-') FROM runs ORDER BY task");
        QStringList rows;
        QTRY_COMPARE_WITH_TIMEOUT((rows = HistoryRows(folders->history(), sql)).size(), 2, 30000);
        const QString dueUtc = QString::number(due.toSecsSinceEpoch());
        QCOMPARE(rows.at(0).section(u'|', 0, 3), late + QStringLiteral("|started|1|") + dueUtc);
        QCOMPARE(rows.at(1), plain + QStringLiteral("|missed|0|") + dueUtc + QStringLiteral("|-"));
        const qint64 startedMs = rows.at(0).section(u'|', 4).toLongLong();
        QVERIFY2(startedMs <= resumedMs + 5000,
                 qPrintable(QStringLiteral("started %1 ms after SIGCONT").arg(startedMs - resumedMs)));
        QTest::qWait(3000);
        QCOMPARE(Runs(runs).size(), 1);
        QVERIFY(!QFile::exists(plain + QStringLiteral(".out")));

        QByteArray errors;
        const QString fault = EndWithSigterm(program, errors);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(errors.count("Not examined for") == 1, errors.constData());
    }

    // The display going away ends the program through exit() while the timer's worker ticks: the
    // ticks stop before the static objects they use are destroyed. Tried a few times, since the
    // fault depended on where the tick was when the process ended.
    void displayGoneEndsWithoutFault()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        QVERIFY(m_dir.isValid());
        for (int attempt = 0; attempt < 3; ++attempt) {
            // A display number no other server uses.
            int display = -1;
            for (int n = 200 + int(getpid() % 500); n < 1200; ++n) {
                if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                    !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                    display = n;
                    break;
                }
            }
            QVERIFY(display >= 0);
            QProcess server;
            server.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("640x480x24")});
            QVERIFY2(server.waitForStarted(20000), qPrintable(server.errorString()));
            struct StopServer
            {
                QProcess& server;
                ~StopServer()
                {
                    server.kill();
                    server.waitForFinished();
                }
            } stopServer{server};
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)), 20000);

            const QString folder = m_dir.filePath(QStringLiteral("display%1").arg(attempt));
            const QString data = folder + QStringLiteral("/data");
            QVERIFY(QDir().mkpath(data + ProductFolder));
            QProcess program;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_DATA_HOME"), data);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
            env.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("/state"));
            env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            // No session bus: nothing may try to start one through the display and wait for it.
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
            // The keyboard library of the window system reads past a string's end in a way the
            // strict string check reports; the check stays on for everything else.
            QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
            asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
            if (!asan.isEmpty())
                env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(HOURGLEN_PROGRAM_FILE), QStringList());
            QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
            QTRY_VERIFY2_WITH_TIMEOUT(ThreadNames(program.processId()).contains(QStringLiteral("ZylTimer")),
                                      program.readAllStandardError().constData(), 180000);

            server.kill();
            QVERIFY(server.waitForFinished(20000));
            const bool ended = program.waitForFinished(20000);
            if (!ended) {
                program.kill();
                program.waitForFinished();
            }
            const QByteArray errors = program.readAllStandardError();
            QVERIFY2(ended, "the program went on running without its display");
            QVERIFY2(!HasSanitizerReport(errors), errors.constData());
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        }
    }
};

HOURGLEN_TEST_MAIN(TestEndToEnd)
#include "tst_EndToEnd.moc"
