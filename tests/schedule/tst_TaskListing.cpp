/*
 * Drives ListTasks end to end. Each test writes a schedule file with TScheduleCodec and a SQLite
 * run history through RunHistoryFixture into a fresh temporary directory, then lists with a fixed
 * now in Berlin time and checks the text or JSON output, the exit code and the error text. History
 * rows are matched to tasks by both task and parameter, and the result column is RunTexts::Result
 * over the last run. Further cases cover a live process, unreadable or damaged files, absent
 * files, and a history that another connection is writing to.
 */
#include "common/RunHistoryFixture.h"
#include "common/ScheduleFixture.h"
#include "common/TestMain.h"
#include "schedule/listing/RunTexts.h"
#include "schedule/listing/TaskListing.h"
#include "schedule/packet/ScheduleCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ScheduleFixture;

// The list command over a schedule file and a run history made here: every task in the file's
// order with its schedule, next run, last run and result, as text and as JSON.
class TestTaskListing final : public QObject
{
    Q_OBJECT

private:
    // Fixture times and expected output are wall-clock times in this zone, whose offset is +01:00
    // in winter and +02:00 in summer.
    const QTimeZone m_zone{"Europe/Berlin"};
    // Recreated by init before every test, so each test starts with neither file present.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString scheduleFile() const { return m_dir->filePath(QStringLiteral("Hourglen.xml")); }
    QString historyFile() const { return m_dir->filePath(QStringLiteral("history.sqlite")); }

    // Converts a Berlin wall-clock time to epoch milliseconds, the unit of NowMs and of the
    // history's start and end times.
    qint64 ms(int year, int month, int day, int hour, int minute, int second = 0) const
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second), m_zone).toMSecsSinceEpoch();
    }

    // Thursday, 10 December 2026, noon in Berlin.
    TListRequest request(bool json = false) const
    {
        TListRequest r;
        r.ScheduleFile = scheduleFile();
        r.HistoryFile = historyFile();
        r.Json = json;
        r.NowMs = ms(2026, 12, 10, 12, 0);
        r.Zone = m_zone;
        return r;
    }

    // Builds a thirteen-value schedule row. days holds seven '0'/'1' characters from Sunday to
    // Saturday, each stored as its own value, so "0101010" sets Monday, Wednesday and Friday and
    // is listed as "Mo We Fr". launchIfMissed fills the optional field.
    static PacketRow task(int state, const char* name, const QVariant& parameter, const QVariant& date,
                          const QTime& time, const QString& days, const char* launchIfMissed = "0")
    {
        PacketRow row;
        row.state = state;
        row.values.resize(13);
        row.values[TaskName] = QString::fromUtf8(name);
        row.values[TaskParm] = parameter;
        row.values[LaunchDate] = date;
        row.values[LaunchTime] = time;
        for (int d = 0; d < 7; ++d)
            row.values[LaunchCbSun + d] = days.mid(d, 1);
        row.values[TaskMemo + 1] = QString::fromLatin1(launchIfMissed);
        return row;
    }

    void writeSchedule(const TablePacket& packet) const
    {
        QFile file(scheduleFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TScheduleCodec().write(packet));
    }

    void writeFixtureSchedule() const
    {
        TablePacket packet;
        packet.fields = scheduleFields();
        // Only one task sets the optional field to "1", and that one value makes the codec write
        // all thirteen fields.
        packet.fields.append(field("launchifmissed", "string", FieldKind::String, 2));
        const QVariant none;
        // Against now, Thursday 10 December at 12:00: Mo We Fr at 08:00 next runs Friday the 11th,
        // and Th 13:00 still runs today. The 10 December 09:00 date has passed, so it has no next
        // run. The 1 July date falls in summer time, which shows as +02:00 in JSON.
        packet.rows = {
            task(4, "/opt/jobs/backup", QStringLiteral("--full"), none, QTime(8, 0), "0101010"),
            task(4, "/usr/bin/report", none, QDate(2026, 12, 24), QTime(18, 30), "0000000"),
            task(6, "/opt/gone", none, none, QTime(5, 0), "1111111"), // deleted: not listed
            task(4, "/missing/prog", none, QDate(2026, 12, 10), QTime(9, 0), "0000000"),
            task(4, "/opt/catch-up", none, none, QTime(7, 0), "0010000", "1"),
            task(4, "/opt/killed", none, none, QTime(6, 0), "0100000"),
            task(4, "/opt/weekly", none, none, QTime(3, 0), "0000001"),
            task(4, "/opt/locked", QStringLiteral("a\tb"), none, QTime(13, 0), "0000100"),
            task(4, "/opt/jobs/backup", QStringLiteral("--quick"), none, QTime(8, 0), "1000000"),
            task(4, "/opt/summer", none, QDate(2027, 7, 1), QTime(10, 0), "0000000"),
        };
        packet.changeLog = {1, 0, 4, 2, 0, 4, 3, 0, 4, 4, 0,  4, 5, 0, 4, 6, 0,
                            4, 7, 0, 4, 8, 0, 4, 9, 0, 4, 10, 0, 4, 3, 0, 2};
        writeSchedule(packet);
    }

    void writeFixtureHistory() const
    {
        RunHistoryFixture::Database history(historyFile());
        QVERIFY2(history.ok(), qPrintable(history.error()));
        using Row = RunHistoryFixture::Row;
        // Each helper row is a finished run: its due time is stored in seconds, its end comes 1.5
        // s after its start, and its pid is 1.
        const auto started = [](QString task, QString parameter, qint64 dueMs, qint64 startedMs) {
            Row row;
            row.task = std::move(task);
            row.parameter = std::move(parameter);
            row.dueUtc = dueMs / 1000;
            row.startedMs = startedMs;
            row.pid = 1; // long gone as a task of ours: its start lies years before
            row.endedMs = startedMs + 1500;
            return row;
        };
        // Two runs share this task and parameter; only the later one, exit 3 on the 9th, appears
        // in the listing.
        Row backupOld =
            started("/opt/jobs/backup", "--full", ms(2026, 12, 7, 8, 0), ms(2026, 12, 7, 8, 0, 1));
        backupOld.exitStatus = 0;
        Row backup = started("/opt/jobs/backup", "--full", ms(2026, 12, 9, 8, 0), ms(2026, 12, 9, 8, 0, 2));
        backup.exitStatus = 3;
        // A start with no process: pid and end are cleared, and the outcome text becomes the
        // result.
        Row missing = started("/missing/prog", "", ms(2026, 12, 10, 9, 0), ms(2026, 12, 10, 9, 0));
        missing.outcome = QStringLiteral("not found");
        missing.pid.reset();
        missing.endedMs.reset();
        // Started over two hours after its due time and flagged late, which the result shows as
        // "(late)"; the last-run column shows the start, not the due time.
        Row catchUp = started("/opt/catch-up", "", ms(2026, 12, 8, 7, 0), ms(2026, 12, 8, 9, 15));
        catchUp.late = true;
        catchUp.exitStatus = 0;
        Row killed = started("/opt/killed", "", ms(2026, 12, 7, 6, 0), ms(2026, 12, 7, 6, 0));
        killed.exitSignal = 9;
        // Never started, so it has only a due time and an outcome; the listing shows that due time
        // as its last run.
        Row weekly;
        weekly.task = QStringLiteral("/opt/weekly");
        weekly.dueUtc = ms(2026, 12, 5, 3, 0) / 1000;
        weekly.outcome = QStringLiteral("missed");
        Row locked = started("/opt/locked", "a\tb", ms(2026, 12, 3, 13, 0), ms(2026, 12, 3, 13, 0));
        locked.outcome = QStringLiteral("failed: Resource temporarily unavailable");
        locked.pid.reset();
        locked.endedMs.reset();
        // Its task is not in the schedule, so it produces no line.
        Row stranger = started("/not/in/the/schedule", "", ms(2026, 12, 9, 1, 0), ms(2026, 12, 9, 1, 0));
        stranger.exitStatus = 0;
        // The rows go in an order unlike the schedule's; the listing still follows the schedule
        // file.
        QVERIFY2(history.add({backupOld, missing, catchUp, backup, killed, weekly, locked, stranger}),
                 qPrintable(history.error()));
    }

    // The output ends with a newline, so the split leaves a trailing empty string, which the
    // expectations include.
    static QStringList lines(const QByteArray& output) { return QString::fromUtf8(output).split(u'\n'); }

    static QJsonArray jsonArray(const QByteArray& output)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(output, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            qWarning("not a JSON array: %s", qPrintable(error.errorString()));
        // On a parse failure this still returns an empty array, so the caller's size checks fail
        // instead of the test crashing.
        return document.array();
    }

private slots:
    void init()
    {
        // QTest calls init before each test function, so files from an earlier test never carry
        // over.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(m_zone.isValid());
    }

    void textListing()
    {
        writeFixtureSchedule();
        writeFixtureHistory();
        const TListResult result = ListTasks(request());
        QCOMPARE(result.ExitCode, 0);
        QCOMPARE(result.Errors, QString());
        // The deleted row and the stranger's run are absent. --quick shares the backup path but
        // not its parameter, so it has no last run. The tab in /opt/locked's parameter is printed
        // as a space, which keeps the columns intact.
        const QStringList expected{
            "TASK\tPARAMETER\tSCHEDULE\tNEXT RUN\tLAST RUN\tRESULT",
            "/opt/jobs/backup\t--full\tMo We Fr 08:00:00\t2026-12-11 08:00:00\t2026-12-09 08:00:02\texit 3",
            "/usr/bin/report\t\t2026-12-24 18:30:00\t2026-12-24 18:30:00\t-\t-",
            "/missing/prog\t\t2026-12-10 09:00:00\t-\t2026-12-10 09:00:00\tnot found",
            "/opt/catch-up\t\tTu 07:00:00\t2026-12-15 07:00:00\t2026-12-08 09:15:00\texit 0 (late)",
            "/opt/killed\t\tMo 06:00:00\t2026-12-14 06:00:00\t2026-12-07 06:00:00\tsignal 9",
            "/opt/weekly\t\tSa 03:00:00\t2026-12-12 03:00:00\t2026-12-05 03:00:00\tmissed",
            "/opt/locked\ta b\tTh 13:00:00\t2026-12-10 13:00:00\t2026-12-03 13:00:00\t"
            "failed: Resource temporarily unavailable",
            "/opt/jobs/backup\t--quick\tSu 08:00:00\t2026-12-13 08:00:00\t-\t-",
            "/opt/summer\t\t2027-07-01 10:00:00\t2027-07-01 10:00:00\t-\t-",
            ""};
        QCOMPARE(lines(result.Output), expected);
    }

    void jsonListing()
    {
        writeFixtureSchedule();
        writeFixtureHistory();
        const TListResult result = ListTasks(request(true));
        QCOMPARE(result.ExitCode, 0);
        QCOMPARE(result.Errors, QString());
        const QJsonArray tasks = jsonArray(result.Output);
        // Nine tasks: ten rows less the deleted one.
        QCOMPARE(tasks.size(), 9);
        const auto object = [](const char* task, const char* parameter, const char* schedule,
                               const QJsonValue& next, const QJsonValue& last, const QJsonValue& outcome) {
            return QJsonObject{{"task", task},     {"parameter", parameter}, {"schedule", schedule},
                               {"next_run", next}, {"last_run", last},       {"result", outcome}};
        };
        // Absent next runs, last runs and results are JSON null here, where the text form prints
        // "-".
        const QJsonValue null(QJsonValue::Null);
        QCOMPARE(tasks.at(0).toObject(),
                 object("/opt/jobs/backup", "--full", "Mo We Fr 08:00:00", "2026-12-11T08:00:00+01:00",
                        "2026-12-09T08:00:02+01:00", "exit 3"));
        QCOMPARE(tasks.at(1).toObject(), object("/usr/bin/report", "", "2026-12-24 18:30:00",
                                                "2026-12-24T18:30:00+01:00", null, null));
        QCOMPARE(tasks.at(2).toObject(), object("/missing/prog", "", "2026-12-10 09:00:00", null,
                                                "2026-12-10T09:00:00+01:00", "not found"));
        QCOMPARE(tasks.at(3).toObject(),
                 object("/opt/catch-up", "", "Tu 07:00:00", "2026-12-15T07:00:00+01:00",
                        "2026-12-08T09:15:00+01:00", "exit 0 (late)"));
        // The JSON form keeps a tab in a value as it is.
        QCOMPARE(tasks.at(6).toObject().value("parameter").toString(), QStringLiteral("a\tb"));
        // Summer time gives +02:00, unlike the December entries.
        QCOMPARE(tasks.at(8).toObject(),
                 object("/opt/summer", "", "2027-07-01 10:00:00", "2027-07-01T10:00:00+02:00", null, null));
    }

    void runningUntilTheProcessEnds()
    {
        TablePacket packet;
        packet.fields = scheduleFields();
        // This schedule has only the twelve fields; the listing reads it without the optional one.
        packet.rows = {weekdayRow(0, QStringLiteral("m"))};
        packet.rows[0].values[TaskName] = QStringLiteral("/bin/sleep");
        packet.rows[0].values[TaskParm] = QStringLiteral("30");
        packet.rows[0].values[LaunchTime] = QTime(8, 0);
        writeSchedule(packet);

        QProcess sleeper;
        // A live process whose pid the history row records, with no end, status or signal.
        sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(sleeper.waitForStarted());
        const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
        {
            // The block ends the fixture database object's life before ListTasks reads the file.
            RunHistoryFixture::Database history(historyFile());
            RunHistoryFixture::Row row;
            row.task = QStringLiteral("/bin/sleep");
            row.parameter = QStringLiteral("30");
            row.dueUtc = startedMs / 1000;
            row.startedMs = startedMs;
            row.pid = sleeper.processId();
            QVERIFY(history.add({row}));
        }
        // Section 5 of the first task line is the RESULT column.
        const auto result = [this] { return lines(ListTasks(request()).Output).at(1).section(u'\t', 5); };
        QCOMPARE(result(), QStringLiteral("running"));
        sleeper.kill();
        // After the kill nothing writes an end, so the row stays open and the text falls back to
        // the outcome.
        QVERIFY(sleeper.waitForFinished());
        // No end recorded (the reaper of another program would have written it), the process gone.
        QCOMPARE(result(), QStringLiteral("started"));
    }

    void resultTexts_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("late");
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QVariant>("signal");
        QTest::addColumn<QString>("expected");
        // An exit status or signal takes precedence over the outcome. With neither, and the pid
        // not the task's process, the outcome itself is shown, with " (late)" appended when the
        // run was late.
        const QVariant none;
        QTest::newRow("exit 0") << "started" << false << QVariant(0) << none << "exit 0";
        QTest::newRow("exit 255, late") << "started" << true << QVariant(255) << none << "exit 255 (late)";
        QTest::newRow("signal") << "started" << false << none << QVariant(15) << "signal 15";
        QTest::newRow("no end, gone") << "started" << false << none << none << "started";
        QTest::newRow("no end, gone, late") << "started" << true << none << none << "started (late)";
        QTest::newRow("not executable") << "not executable" << false << none << none << "not executable";
        QTest::newRow("not found, late") << "not found" << true << none << none << "not found (late)";
        QTest::newRow("failed") << "failed: Cannot allocate memory" << false << none << none
                                << "failed: Cannot allocate memory";
        QTest::newRow("missed") << "missed" << false << none << none << "missed";
    }

    void resultTexts()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, late);
        QFETCH(QVariant, status);
        QFETCH(QVariant, signal);
        QFETCH(QString, expected);
        TLastRun run;
        run.Outcome = outcome;
        run.Late = late;
        run.StartedUtcMs = ms(2026, 12, 1, 8, 0);
        run.Pid = 1; // began long before that start: not the task's process
        if (status.isValid())
            run.ExitStatus = status.toInt();
        if (signal.isValid())
            run.ExitSignal = signal.toInt();
        QCOMPARE(RunTexts::Result(run), expected);
        // No run at all gives "-", matching the empty cells of the text listing.
        QCOMPARE(RunTexts::Result(std::nullopt), QStringLiteral("-"));
    }

    void unreadableSchedule_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a packet") << QByteArray("garbage") << "Mismatch in datapacket.";
        QTest::newRow("empty") << QByteArray() << "Missing data provider or data packet";
        QTest::newRow("unknown type")
            << readFile(QStringLiteral(HOURGLEN_TEST_DATA "/schedule/bad_type.xml")) << "Invalid field type.";
    }

    void unreadableSchedule()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFile file(scheduleFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Both output forms must fail the same way: exit 1, empty Output, and an error naming the
        // file and the reason.
        for (const bool json : {false, true}) {
            const TListResult result = ListTasks(request(json));
            QCOMPARE(result.ExitCode, 1);
            QVERIFY(result.Output.isEmpty());
            QVERIFY2(result.Errors.contains(scheduleFile()) && result.Errors.contains(reason),
                     qPrintable(result.Errors));
        }
        // The listing must not rewrite a file it could not read.
        QCOMPARE(readFile(scheduleFile()), bytes);
    }

    void nothingYet()
    {
        // No schedule and no history: the header alone, and neither file made.
        TListResult result = ListTasks(request());
        QCOMPARE(result.ExitCode, 0);
        QCOMPARE(result.Errors, QString());
        // The header is still written, ending in a newline.
        QCOMPARE(result.Output, QByteArray("TASK\tPARAMETER\tSCHEDULE\tNEXT RUN\tLAST RUN\tRESULT\n"));
        result = ListTasks(request(true));
        QCOMPARE(result.ExitCode, 0);
        QCOMPARE(jsonArray(result.Output), QJsonArray());
        // Listing must not create either file.
        QVERIFY(!QFileInfo::exists(scheduleFile()));
        QVERIFY(!QFileInfo::exists(historyFile()));
    }

    void damagedHistoryStillListsTheTasks()
    {
        writeFixtureSchedule();
        // 8192 bytes of 'x', which is not a valid database.
        const QByteArray damage(8192, 'x');
        QFile file(historyFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damage);
        file.close();
        const TListResult result = ListTasks(request());
        QCOMPARE(result.ExitCode, 0);
        // An unreadable history is reported but does not stop the listing: exit 0, with every task
        // still listed.
        QVERIFY2(result.Errors.startsWith(QStringLiteral("hourglen: cannot read the run history ") +
                                          historyFile()),
                 qPrintable(result.Errors));
        const QStringList listed = lines(result.Output);
        // The header, nine tasks and the trailing empty string.
        QCOMPARE(listed.size(), 11);
        QCOMPARE(listed.at(1),
                 QStringLiteral("/opt/jobs/backup\t--full\tMo We Fr 08:00:00\t2026-12-11 08:00:00\t-\t-"));
        // The damaged file is left as it was.
        QCOMPARE(readFile(historyFile()), damage);
    }

    void readsBesideAWriter()
    {
        writeFixtureSchedule();
        writeFixtureHistory();
        // The engine keeps its connection open and may be in the middle of a write.
        RunHistoryFixture::Database writer(historyFile(), QStringLiteral("engine"));
        QVERIFY(writer.ok());
        QVERIFY(writer.db().transaction());
        QSqlQuery query(writer.db());
        QVERIFY(query.exec(
            QStringLiteral("INSERT INTO runs (task, parameter, due_utc, due_date, due_time, outcome) "
                           "VALUES ('/opt/jobs/backup', '--full', 0, '', '', 'not executable')")));
        // The uncommitted insert has made SQLite create its write-ahead log beside the database.
        QVERIFY(QFileInfo::exists(historyFile() + QStringLiteral("-wal")));
        const TListResult result = ListTasks(request());
        QCOMPARE(result.Errors, QString());
        QVERIFY(lines(result.Output).at(1).endsWith(QStringLiteral("\texit 3"))); // what was committed
        QVERIFY(writer.db().commit());
        // After the commit the new row is the one reported for the backup, although its due time
        // is 0 and it has no start; the row added last wins here, not the latest time.
        QVERIFY(lines(ListTasks(request()).Output).at(1).endsWith(QStringLiteral("\tnot executable")));
    }
};

HOURGLEN_TEST_MAIN_CORE(TestTaskListing)
#include "tst_TaskListing.moc"
