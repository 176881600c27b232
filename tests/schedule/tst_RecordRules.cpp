/*
 * Checks the rules the schedule module applies to rows while the editor window is attached. The
 * rules cover the focus before an insert, the defaults of a new row, and the trim and three checks
 * before a post. init replaces the global clock with a manual one fixed at a known time, so new
 * rows get a predictable launch time, and cleanup restores the real clock. EditedSchedule opens
 * the table and attaches a FakeEditor that records focus calls. The tests then insert, set values
 * and post, and compare the error message, the focused control and the values left in the table.
 * rulesNeedTheEditor shows that without the editor only the defaults of a new row apply.
 */
#include "ScheduleModuleFixture.h"
#include "common/TestMain.h"
#include "core/Clock.h"
#include "toolkit/base/Exception.h"
#include "toolkit/table/ClientTable.h"

#include <QDate>
#include <QTest>
#include <QTime>

// The record rules of the schedule table: the focus before an insert, the defaults of a new row,
// and the trim and the three checks before a post, with the editor window seen through a fake.
class TestRecordRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void beforeInsertFocusesTaskNameOnTheUsersRow();
    void newRowDefaults();
    void postRules_data();
    void postRules();
    void refusedEditKeepsTheUsersValues();
    void correctedRowPostsAfterRefusal();
    void launchTimeIsTheTimeOfTheInsert();
    void rulesNeedTheEditor();

private:
    QString dataPath() const { return m_dir->path() + QStringLiteral("/Quillfern/Hourglen/2.0.0.0/"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // A manual clock, which the tests set and advance to control the launch time given to new
    // rows.
    std::shared_ptr<TManualClock> m_clock;
    // The clock Clock::Replace gave back in init, put back in cleanup so later tests see the real
    // time.
    std::shared_ptr<TClock> m_realClock;
};

namespace {

// Ordered Sunday first, matching the order of the days column in postRules_data.
const QStringList Days{"launchcbsun", "launchcbmon", "launchcbtue", "launchcbwed",
                       "launchcbthu", "launchcbfri", "launchcbsat"};
const QString TaskNameMessage = QStringLiteral("Task Name cannot be blank");
const QString LaunchTimeMessage = QStringLiteral("Launch Time cannot be blank");
const QString DateDayMessage =
    QStringLiteral("Launch Date can be blank and Launch Day can be blank, but not both at the same time");
// The names of the controls the rules focus when a check refuses a post.
const QString TaskNameControl = QStringLiteral("wwDBEdit_TaskName");
const QString LaunchTimeControl = QStringLiteral("wwDBDateTimePicker_LaunchTime");
const QString LaunchDateControl = QStringLiteral("wwDBDateTimePicker_LaunchDate");

// The seven weekday texts, Sunday first.
QStringList dayTexts(const ClientTable& table)
{
    QStringList texts;
    for (const QString& day : Days)
        texts << table.value(day).toString();
    return texts;
}

// Posts, and answers the message of the error that refused it (empty when it was taken).
QString postMessage(ClientTable& table)
{
    try {
        table.post();
    } catch (const Exception& error) {
        return error.message();
    }
    return {};
}

QVariant nullValue()
{
    // An invalid QVariant, which the table treats as a null field value.
    return {};
}

// The schedule table with the editor window's stand-in attached; detached again before either goes,
// also when a check ends the test early.
struct EditedSchedule
{
    // The table is opened before the editor is attached, so opening runs without the editor.
    explicit EditedSchedule(const QString& dataPath) : modules(dataPath)
    {
        modules.hourglen->EvaluateCdsStructure();
        modules.hourglen->SetScheduleEditor(&editor);
    }
    // Runs before the members are destroyed, so the module never keeps a pointer to the editor
    // after it is gone.
    ~EditedSchedule() { modules.hourglen->SetScheduleEditor(nullptr); }
    Q_DISABLE_COPY_MOVE(EditedSchedule)

    ScheduleModules modules;
    FakeEditor editor;
};

} // namespace

void TestRecordRules::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // 13:14:15.678 reappears as the default launch time of every row inserted before the clock is
    // changed.
    m_clock = std::make_shared<TManualClock>(QDateTime(QDate(2024, 5, 6), QTime(13, 14, 15, 678)));
    m_realClock = Clock::Replace(m_clock);
}

void TestRecordRules::cleanup()
{
    Clock::Replace(m_realClock);
}

void TestRecordRules::beforeInsertFocusesTaskNameOnTheUsersRow()
{
    EditedSchedule schedule(dataPath());
    ScheduleModules& modules = schedule.modules;
    ClientTable& table = modules.table();
    FakeEditor& editor = schedule.editor;
    table.insert();
    table.setValue(QStringLiteral("taskname"), QStringLiteral("/usr/bin/first"));
    table.setValue(QStringLiteral("launchcbmon"), QStringLiteral("1"));
    // Posting the first row leaves the table in Browse on that row when the second insert starts.
    QCOMPARE(postMessage(table), QString());

    // The focus moves while the table is still in browse state on the row the user was on.
    QStringList seen;
    // Records the control, the state as a number, and the current row's name at the moment of
    // focus.
    editor.onFocus = [&](const QString& control) {
        seen << control + QLatin1Char(' ') + QString::number(int(table.state())) + QLatin1Char(' ') +
                    table.value(QStringLiteral("taskname")).toString();
    };
    editor.focusCalls.clear();
    table.insert();
    QCOMPARE(seen, QStringList{TaskNameControl + QLatin1Char(' ') + QString::number(int(TableState::Browse)) +
                               QStringLiteral(" /usr/bin/first")});
    QCOMPARE(editor.focusCalls, QStringList{TaskNameControl});
    // Only after the focus has moved does the table enter Insert.
    QCOMPARE(table.state(), TableState::Insert);
}

void TestRecordRules::newRowDefaults()
{
    EditedSchedule schedule(dataPath());
    ScheduleModules& modules = schedule.modules;
    ClientTable& table = modules.table();
    table.insert();
    QCOMPARE(table.state(), TableState::Insert);
    // All seven day flags default to "0", and the launch time is the clock's time including the
    // milliseconds.
    QCOMPARE(dayTexts(table), QStringList(7, QStringLiteral("0")));
    QCOMPARE(table.value(QStringLiteral("launchtime")), QVariant(QTime(13, 14, 15, 678)));
    // The other fields start null.
    for (const char* name : {"taskname", "taskparm", "launchdate", "taskmemo"})
        QVERIFY2(!table.value(QLatin1String(name)).isValid(), name);
}

void TestRecordRules::postRules_data()
{
    QTest::addColumn<QVariant>("taskName");
    QTest::addColumn<QVariant>("launchTime");
    QTest::addColumn<QVariant>("launchDate");
    QTest::addColumn<QStringList>("days"); // Sunday first; "-" stands for a null value
    QTest::addColumn<QString>("message");  // empty: the post is taken
    QTest::addColumn<QString>("focus");    // the control focused by the rule; empty: none
    QTest::addColumn<QVariant>("storedName");

    const QVariant time(QTime(8, 0));
    const QVariant date(QDate(2024, 5, 7));
    const QStringList noDay(7, QStringLiteral("0"));
    const QStringList monday{"0", "1", "0", "0", "0", "0", "0"};
    const QVariant name(QStringLiteral("/usr/local/bin/backup"));

    // A null date with one day flag set passes the date/day check.
    QTest::newRow("weekday task") << name << time << nullValue() << monday << QString() << QString() << name;
    QTest::newRow("dated task") << name << time << date << noDay << QString() << QString() << name;
    QTest::newRow("date and day") << name << time << date << monday << QString() << QString() << name;
    for (int day = 0; day < 7; ++day) {
        QStringList days = noDay;
        days[day] = QStringLiteral("1");
        // Adds seven cases, one per weekday, each with only that day set, named "only launchcbsun"
        // through "only launchcbsat".
        QTest::addRow("only %s", qPrintable(Days.at(day)))
            << name << time << nullValue() << days << QString() << QString() << name;
    }
    QTest::newRow("blanks around the name")
        << QVariant(QStringLiteral("  /usr/bin/tool \t ")) << time << nullValue() << monday << QString()
        << QString() << QVariant(QStringLiteral("/usr/bin/tool"));
    QTest::newRow("control characters around the name")
        << QVariant(QStringLiteral("\x01\n/usr/bin/tool\r\x1f")) << time << nullValue() << monday << QString()
        << QString() << QVariant(QStringLiteral("/usr/bin/tool"));
    QTest::newRow("inner blanks and a no-break space kept")
        << QVariant(QStringLiteral("\u00a0/opt/My App/run")) << time << nullValue() << monday << QString()
        << QString() << QVariant(QStringLiteral("\u00a0/opt/My App/run"));
    QTest::newRow("a file that does not exist")
        << QVariant(QStringLiteral("/nowhere/none")) << time << date << noDay << QString() << QString()
        << QVariant(QStringLiteral("/nowhere/none"));

    QTest::newRow("no name") << nullValue() << time << nullValue() << monday << TaskNameMessage
                             << TaskNameControl << nullValue();
    QTest::newRow("name of blanks only") << QVariant(QStringLiteral(" \t  ")) << time << date << noDay
                                         << TaskNameMessage << TaskNameControl << nullValue();
    // With every check failing, the task-name check is reported first.
    QTest::newRow("blank name comes before a blank time")
        << QVariant(QStringLiteral(" ")) << nullValue() << nullValue() << noDay << TaskNameMessage
        << TaskNameControl << nullValue();
    QTest::newRow("no time") << name << nullValue() << date << monday << LaunchTimeMessage
                             << LaunchTimeControl << name;
    // A missing time is reported before a missing date and day.
    QTest::newRow("blank time comes before no date and no day")
        << name << nullValue() << nullValue() << noDay << LaunchTimeMessage << LaunchTimeControl << name;
    QTest::newRow("no date and no day")
        << name << time << nullValue() << noDay << DateDayMessage << LaunchDateControl << name;
    // The name is trimmed even when a later check refuses the post.
    QTest::newRow("name trimmed before the day check")
        << QVariant(QStringLiteral(" /usr/bin/tool ")) << time << nullValue() << noDay << DateDayMessage
        << LaunchDateControl << QVariant(QStringLiteral("/usr/bin/tool"));

    // Only the exact text "0" means "not on this day".
    QStringList emptyDay = noDay;
    // Index 3 is Wednesday.
    emptyDay[3] = QString();
    QTest::newRow("an empty day text counts as a day")
        << name << time << nullValue() << emptyDay << QString() << QString() << name;
    QStringList nullDay = noDay;
    // postRules turns "-" into a null value for that day.
    nullDay[6] = QStringLiteral("-");
    QTest::newRow("a null day counts as a day")
        << name << time << nullValue() << nullDay << QString() << QString() << name;
    QStringList paddedZero = noDay;
    paddedZero[0] = QStringLiteral("0 ");
    QTest::newRow("a zero with a blank counts as a day")
        << name << time << nullValue() << paddedZero << QString() << QString() << name;
}

void TestRecordRules::postRules()
{
    QFETCH(QVariant, taskName);
    QFETCH(QVariant, launchTime);
    QFETCH(QVariant, launchDate);
    QFETCH(QStringList, days);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QVariant, storedName);

    EditedSchedule schedule(dataPath());
    ScheduleModules& modules = schedule.modules;
    ClientTable& table = modules.table();
    FakeEditor& editor = schedule.editor;
    table.insert();
    // Clears the focus call the insert itself made, so only the rule's focus is counted.
    editor.focusCalls.clear();
    table.setValue(QStringLiteral("taskname"), taskName);
    table.setValue(QStringLiteral("taskparm"), QStringLiteral("--quiet"));
    table.setValue(QStringLiteral("launchtime"), launchTime);
    table.setValue(QStringLiteral("launchdate"), launchDate);
    for (int day = 0; day < 7; ++day)
        table.setValue(Days.at(day), days.at(day) == u"-" ? QVariant() : QVariant(days.at(day)));

    QCOMPARE(postMessage(table), message);
    QCOMPARE(editor.focusCalls, focus.isEmpty() ? QStringList() : QStringList{focus});
    // On refusal the name is still stored trimmed, matching storedName.
    QCOMPARE(table.value(QStringLiteral("taskname")), storedName);
    if (message.isEmpty()) {
        QCOMPARE(table.state(), TableState::Browse);
        QCOMPARE(table.recordCount(), 1);
        // An accepted post stores one row and marks the table changed; a refused one stores
        // nothing and leaves it unchanged.
        QVERIFY(table.changed());
    } else {
        // Refused: still inserting, with every value the user gave, and nothing stored.
        QCOMPARE(table.state(), TableState::Insert);
        QCOMPARE(table.recordCount(), 0);
        QVERIFY(table.storedRows().isEmpty());
        QVERIFY(!table.changed());
    }
    // Whether the post is accepted or refused, every other value the user gave stays as set.
    QCOMPARE(table.value(QStringLiteral("taskparm")), QVariant(QStringLiteral("--quiet")));
    QCOMPARE(table.value(QStringLiteral("launchtime")), launchTime);
    QCOMPARE(table.value(QStringLiteral("launchdate")), launchDate);
    for (int day = 0; day < 7; ++day) {
        const QVariant expected = days.at(day) == u"-" ? QVariant() : QVariant(days.at(day));
        QCOMPARE(table.value(Days.at(day)), expected);
    }
}

void TestRecordRules::refusedEditKeepsTheUsersValues()
{
    EditedSchedule schedule(dataPath());
    ScheduleModules& modules = schedule.modules;
    ClientTable& table = modules.table();
    FakeEditor& editor = schedule.editor;
    table.insert();
    table.setValue(QStringLiteral("taskname"), QStringLiteral("/usr/bin/report"));
    table.setValue(QStringLiteral("launchdate"), QDate(2024, 6, 1));
    QCOMPARE(postMessage(table), QString());
    // A snapshot of the stored version, used to show that the refused edit does not reach it.
    const QList<PacketRow> stored = table.storedRows();

    table.edit();
    table.setValue(QStringLiteral("taskname"), QStringLiteral("  /usr/bin/other  "));
    table.setValue(QStringLiteral("launchdate"), QVariant());
    QCOMPARE(postMessage(table), DateDayMessage);
    QCOMPARE(editor.focused, LaunchDateControl);
    QCOMPARE(table.state(), TableState::Edit);
    // The name is trimmed even though this edit is refused.
    QCOMPARE(table.value(QStringLiteral("taskname")), QVariant(QStringLiteral("/usr/bin/other")));
    QCOMPARE(table.value(QStringLiteral("launchdate")), QVariant());
    QCOMPARE(table.storedRows(), stored); // the posted version is untouched
    // The log holds only the original insert; the refused edit adds nothing.
    QCOMPARE(table.changeLog(), (QList<uint>{1, 0, 4}));

    // Date and day are still blank, but the time check comes first, so its message is the one
    // reported.
    table.setValue(QStringLiteral("launchtime"), QVariant());
    QCOMPARE(postMessage(table), LaunchTimeMessage);
    QCOMPARE(editor.focused, LaunchTimeControl);
    QCOMPARE(table.state(), TableState::Edit);
}

void TestRecordRules::correctedRowPostsAfterRefusal()
{
    EditedSchedule schedule(dataPath());
    ScheduleModules& modules = schedule.modules;
    ClientTable& table = modules.table();
    FakeEditor& editor = schedule.editor;
    table.insert();
    // A blank insert fails on the task name first, even though its time and day flags already have
    // their defaults.
    QCOMPARE(postMessage(table), TaskNameMessage);
    table.setValue(QStringLiteral("taskname"), QStringLiteral("/usr/bin/ok"));
    QCOMPARE(postMessage(table), DateDayMessage);
    table.setValue(QStringLiteral("launchcbfri"), QStringLiteral("1"));
    QCOMPARE(postMessage(table), QString());
    // The first TaskNameControl comes from the insert itself, the second from the refusal, and the
    // third entry from the date/day refusal.
    QCOMPARE(editor.focusCalls, (QStringList{TaskNameControl, TaskNameControl, LaunchDateControl}));
    QCOMPARE(table.state(), TableState::Browse);
    QCOMPARE(table.recordCount(), 1);
    // One insert triple is logged despite the two refused posts.
    QCOMPARE(table.changeLog(), (QList<uint>{1, 0, 4}));
    // The editor is detached before closing, so the close runs without the editor attached.
    modules.hourglen->SetScheduleEditor(nullptr);
    modules.hourglen->DataSetClose();
    const QByteArray file = fileBytes(dataPath() + QStringLiteral("Hourglen.xml"));
    // The launch time stored is the clock's 13:14:15.678 at the time of the insert.
    QVERIFY(file.contains("taskname=\"/usr/bin/ok\" launchtime=\"13:14:15678\""));
    QVERIFY(file.contains("launchcbfri=\"1\""));
}

void TestRecordRules::launchTimeIsTheTimeOfTheInsert()
{
    EditedSchedule schedule(dataPath());
    ScheduleModules& modules = schedule.modules;
    ClientTable& table = modules.table();
    table.insert();
    // Moves the clock 90 seconds on; the row keeps the time taken at its insert.
    m_clock->AdvanceMSecs(90'000);
    table.setValue(QStringLiteral("taskname"), QStringLiteral("/usr/bin/later"));
    table.setValue(QStringLiteral("launchcbsun"), QStringLiteral("1"));
    QCOMPARE(postMessage(table), QString());
    QCOMPARE(table.value(QStringLiteral("launchtime")), QVariant(QTime(13, 14, 15, 678)));

    // The next insert reads the clock again, here one millisecond before midnight.
    m_clock->Set(QDateTime(QDate(2024, 5, 6), QTime(23, 59, 59, 999)));
    table.insert();
    QCOMPARE(table.value(QStringLiteral("launchtime")), QVariant(QTime(23, 59, 59, 999)));
    // Cancels the open insert so the table is not left in Insert state.
    table.cancel();
}

void TestRecordRules::rulesNeedTheEditor()
{
    // Without the editor window the table takes any row (tools and tests drive it so), but a
    // new row still gets its defaults.
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    ClientTable& table = modules.table();
    table.insert();
    QCOMPARE(dayTexts(table), QStringList(7, QStringLiteral("0")));
    // With no editor attached, even a row with a null name is accepted.
    QCOMPARE(postMessage(table), QString());
    QCOMPARE(table.recordCount(), 1);
    // The accepted row still has its name null, since nothing filled it in.
    QVERIFY(!table.value(QStringLiteral("taskname")).isValid());
}

HOURGLEN_TEST_MAIN(TestRecordRules)
#include "tst_RecordRules.moc"
