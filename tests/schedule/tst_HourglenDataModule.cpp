/*
 * Exercises the schedule data module end to end, and every test starts from a fresh temporary
 * folder. Each test builds a ScheduleModules fixture and then works the module the way the editor
 * does. EvaluateCdsStructure creates the table or opens it from the file, the test changes the
 * live ClientTable, and DataSetClose writes the file and closes the table. The results are checked
 * against the exact file bytes, the table state, or the BEG/END trace the fixture collects. The
 * last group of tests covers the trigger list. LoadTriggerList reads the file through a table of
 * its own, RebuildTriggerList copies the live table, and ReleaseTriggerList drops the module's
 * reference to the list.
 */
#include "ScheduleModuleFixture.h"
#include "common/TestMain.h"
#include "core/FormatSettings.h"
#include "trigger/TriggerList.h"
#include "toolkit/base/Exception.h"
#include "toolkit/table/ClientTable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>
#include <QTime>

// The schedule module: creating, opening and closing the schedule table, the field presentation,
// the handlers and the navigator rule, through the real schedule file format.
class TestHourglenDataModule : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so no schedule file or folder left by one test is seen by the next.
    void init();
    void createsFileNameAndTriggerList();
    void createdNewAndClosedAtOnce();
    void structureOfNewTable();
    void presentationAfterOpen();
    void backupTaskFileByteForByte();
    void openedFileShowsStoredOrder();
    void reopenKeepsIndex();
    void openAndCloseWithoutChangeLeavesFile();
    void modifiedTwiceAfterReading();
    void deleteAfterSave();
    void missingFieldOnOpen();
    void refusedFileLeavesTableClosed();
    void reopenAfterFailedWrite();
    void missingDataFolderCreated();
    void longTaskNameRefused();
    void controlCharactersInParameterKept();
    void navigatorRule_data();
    void navigatorRule();
    void handlersApplyNavigatorRule();
    void handlersAreTraced();
    void closedTableDataSetCloseDoesNothing();
    void loadTriggerListFromFile();
    void loadTriggerListWithoutFile();
    void loadTriggerListFromUnreadableFile_data();
    void loadTriggerListFromUnreadableFile();
    void rebuildTriggerListFromLiveTable();
    void releasedTriggerListIsGone();

private:
    // Points at a folder below the temporary directory that does not exist until the module writes
    // the file, which missingDataFolderCreated and loadTriggerListWithoutFile rely on.
    QString dataPath() const { return m_dir->path() + QStringLiteral("/Quillfern/Hourglen/2.0.0.0/"); }
    QString scheduleFile() const { return dataPath() + QStringLiteral("Hourglen.xml"); }

    // Replaced in init, which deletes the previous test's directory together with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Walks the table from first to eof, so it leaves the cursor past the last row; the order follows
// the active index, sorted by name under the primary index and stored order with no index.
QStringList taskNames(ClientTable& table)
{
    QStringList names;
    for (table.first(); !table.eof(); table.next())
        names << table.value(QStringLiteral("taskname")).toString();
    return names;
}

// Posts a row with launch time 02:00 and exactly one day flag set to "1", for example day "mon"
// gives launchcbmon "1" and the other six "0"; any other text for day leaves all seven at "0".
void insertWeekdayTask(ClientTable& table, const QString& name, const QString& day)
{
    table.insert();
    table.setValue(QStringLiteral("taskname"), name);
    table.setValue(QStringLiteral("launchtime"), QTime(2, 0));
    for (const char* d : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}) {
        const QString field = QStringLiteral("launchcb") + QLatin1String(d);
        table.setValue(field, QLatin1String(d) == day ? QStringLiteral("1") : QStringLiteral("0"));
    }
    table.post();
}

// The params text is spliced directly after "<PARAMS", so a non-empty value has to begin with a
// space, as in " CHANGE_LOG=\"1 0 4\"".
QByteArray fileWithRows(const QByteArray& params, const QByteArray& rows)
{
    return scheduleHead() + "<PARAMS" + params + "/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

} // namespace

void TestHourglenDataModule::init()
{
    // Assigning the new directory destroys the old one, so each test gets an empty tree.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHourglenDataModule::createsFileNameAndTriggerList()
{
    ScheduleModules modules(dataPath());
    QCOMPARE(modules.table().fileName(), scheduleFile());
    QCOMPARE(modules.table().componentName(), QStringLiteral("ClientDataSet_Schedule"));
    QCOMPARE(modules.hourglen->DataSource_Schedule().objectName(), QStringLiteral("DataSource_Schedule"));
    QCOMPARE(modules.hourglen->DataSource_Schedule().dataSet(), &modules.table());
    QCOMPARE(modules.table().state(), TableState::Inactive);
    // The module's global pointer must refer to the instance the fixture just created.
    QCOMPARE(DataModule_Hourglen, modules.hourglen.get());
    QVERIFY(modules.hourglen->TriggerList() != nullptr);
    QCOMPARE(modules.hourglen->TriggerList()->Count(), 0);
    // Exactly two lines are expected, which shows that construction runs only the create handler
    // and does not open the table.
    QCOMPARE(modules.trace.trimmed(), (QStringList{"BEG    TDataModule_Hourglen.DataModuleCreate",
                                                   "END    TDataModule_Hourglen.DataModuleCreate"}));
}

void TestHourglenDataModule::createdNewAndClosedAtOnce()
{
    ScheduleModules modules(dataPath());
    // No file exists yet, so the table is created from its definition instead of being read.
    modules.hourglen->EvaluateCdsStructure();
    QVERIFY(modules.trace.lines().contains(QStringLiteral(" ------------ Dataset Created")));
    // Closing at once writes a packet with no PARAMS attributes and no rows.
    modules.hourglen->DataSetClose();
    QCOMPARE(fileBytes(scheduleFile()),
             scheduleHead() + "<PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>");
}

void TestHourglenDataModule::structureOfNewTable()
{
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    ClientTable& table = modules.table();
    QCOMPARE(table.state(), TableState::Browse);
    const QStringList names{"taskname",    "taskparm",    "launchdate",  "launchtime",
                            "launchcbsun", "launchcbmon", "launchcbtue", "launchcbwed",
                            "launchcbthu", "launchcbfri", "launchcbsat", "taskmemo"};
    QCOMPARE(table.fieldCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const TableField& field = table.field(i);
        QCOMPARE(field.fieldName(), names.at(i));
        QCOMPARE(field.componentName(), QLatin1Char('_') + names.at(i));
        // Expected size per field: taskname and taskparm are 254, the seven day flags are 2, and
        // the others are 0, for example launchdate at index 2 gives 0.
        const int size = i < 2 ? 254 : (names.at(i).startsWith(QLatin1String("launchcb")) ? 2 : 0);
        QCOMPARE(field.size(), size);
    }
    QCOMPARE(table.field(2).kind(), FieldKind::Date);
    QCOMPARE(table.field(3).kind(), FieldKind::Time);
    QCOMPARE(table.field(11).kind(), FieldKind::Memo);
    // A newly created table is browsed through its primary index on taskname.
    QCOMPARE(table.indexName(), QStringLiteral("CDSPrimaryIndex"));
    QCOMPARE(table.indexDefs().size(), 1);
    const IndexDef& primary = table.indexDefs().first();
    QCOMPARE(primary.fields, QStringList{"taskname"});
    QCOMPARE(primary.options, IndexDef::Options(IndexDef::Primary));

    insertWeekdayTask(table, QStringLiteral("b"), QStringLiteral("mon"));
    insertWeekdayTask(table, QStringLiteral("a"), QStringLiteral("tue"));
    insertWeekdayTask(table, QStringLiteral("a"), QStringLiteral("wed")); // the same name twice is kept
    // Rows were inserted as b, a, a and come back as a, a, b: the primary index sorts them, and
    // the duplicate is not refused.
    QCOMPARE(taskNames(table), (QStringList{"a", "a", "b"}));
}

void TestHourglenDataModule::presentationAfterOpen()
{
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    ClientTable& table = modules.table();
    QStringList shown;
    // Only visible fields are collected, in display order, so the hidden day flags and memo do not
    // appear.
    for (TableField* field : table.displayFields()) {
        if (field->visible())
            shown << field->fieldName() + QLatin1Char('=') + field->displayLabel();
    }
    QCOMPARE(shown, (QStringList{"taskname=Task Name", "taskparm=Task Parameter", "launchdate=Launch Date",
                                 "launchtime=Launch Time"}));
    QCOMPARE(table.fieldByName(QStringLiteral("taskmemo")).displayLabel(), QStringLiteral("Task Comment"));
    QCOMPARE(table.fieldByName(QStringLiteral("taskmemo")).visible(), false);
    // The day flags have no label of their own and show their field name.
    QCOMPARE(table.fieldByName(QStringLiteral("launchcbmon")).displayLabel(), QStringLiteral("launchcbmon"));
    QCOMPARE(table.fieldByName(QStringLiteral("taskname")).displayWidth(), 40);
    QCOMPARE(table.fieldByName(QStringLiteral("taskparm")).displayWidth(), 20);
    // The four shown fields keep the first four positions in field order.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(table.field(i).position(), i);
}

void TestHourglenDataModule::backupTaskFileByteForByte()
{
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    // Each backslash in the name is written to the file as the reference &#092;.
    insertWeekdayTask(modules.table(), QStringLiteral("C:\\Tools\\backup.bat"), QStringLiteral("mon"));
    modules.hourglen->DataSetClose();
    // A row inserted in this session is written with RowState 4 and one change-log triple "1 0 4".
    // The null fields taskparm, launchdate and taskmemo are left out. The time is written as
    // hh:mm:ss followed directly by three millisecond digits, so 02:00 becomes 02:00:00000.
    const QByteArray expected = fileWithRows(
        " CHANGE_LOG=\"1 0 4\"",
        "<ROW RowState=\"4\" taskname=\"C:&#092;Tools&#092;backup.bat\" launchtime=\"02:00:00000\" "
        "launchcbsun=\"0\" launchcbmon=\"1\" launchcbtue=\"0\" launchcbwed=\"0\" launchcbthu=\"0\" "
        "launchcbfri=\"0\" launchcbsat=\"0\"/>");
    QCOMPARE(fileBytes(scheduleFile()), expected);
}

void TestHourglenDataModule::openedFileShowsStoredOrder()
{
    // The file is written before the fixture exists, with zeta stored ahead of alpha.
    writeBytes(scheduleFile(), fileWithRows("", "<ROW taskname=\"zeta\"/><ROW taskname=\"alpha\"/>"));
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    QVERIFY(modules.trace.lines().contains(QStringLiteral(" ------------ Dataset File Open")));
    // A file opened by a fresh module has no active index, so the rows appear in stored order
    // rather than sorted.
    QCOMPARE(modules.table().indexName(), QString());
    QCOMPARE(modules.table().recNo(), 0);
    QCOMPARE(taskNames(modules.table()), (QStringList{"zeta", "alpha"}));
}

void TestHourglenDataModule::reopenKeepsIndex()
{
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    insertWeekdayTask(modules.table(), QStringLiteral("b"), QStringLiteral("mon"));
    insertWeekdayTask(modules.table(), QStringLiteral("a"), QStringLiteral("mon"));
    modules.hourglen->DataSetClose();
    // The file keeps insertion order, b before a, whatever index the table used.
    QVERIFY(fileBytes(scheduleFile()).indexOf("taskname=\"b\"") <
            fileBytes(scheduleFile()).indexOf("taskname=\"a\""));
    modules.hourglen->EvaluateCdsStructure(); // from the file, in the same run
    // Reopening within the same module brings back the primary index, so the same file now reads
    // a, b. Compare openedFileShowsStoredOrder, where a fresh module opens with no index.
    QCOMPARE(modules.table().indexName(), QStringLiteral("CDSPrimaryIndex"));
    QCOMPARE(taskNames(modules.table()), (QStringList{"a", "b"}));
}

void TestHourglenDataModule::openAndCloseWithoutChangeLeavesFile()
{
    // The time 08:15:00375 is read as 08:15:00 and 375 milliseconds, as the check after opening
    // confirms.
    const QByteArray bytes = fileWithRows("", "<ROW taskname=\"one\" launchtime=\"08:15:00375\"/>");
    writeBytes(scheduleFile(), bytes);
    {
        QFile file(scheduleFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The timestamp is moved two days back, so any rewrite during close would change it even
        // if it happened within the same second.
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }
    const QDateTime modified = QFileInfo(scheduleFile()).lastModified();
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    QCOMPARE(modules.table().value(QStringLiteral("launchtime")).toTime(), QTime(8, 15, 0, 375));
    modules.hourglen->DataSetClose();
    QCOMPARE(fileBytes(scheduleFile()), bytes);
    // A close with no changes neither rewrites the bytes nor touches the file's modification time.
    QCOMPARE(QFileInfo(scheduleFile()).lastModified(), modified);
}

void TestHourglenDataModule::modifiedTwiceAfterReading()
{
    writeBytes(scheduleFile(), fileWithRows("", "<ROW taskname=\"one\" launchcbmon=\"1\"/>"));
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    // Two posts on the same stored row, which the change log records as two separate changes.
    for (const char* name : {"two", "three"}) {
        modules.table().edit();
        modules.table().setValue(QStringLiteral("taskname"), QLatin1String(name));
        modules.table().post();
    }
    modules.hourglen->DataSetClose();
    // All three versions stay in the file. Numbering rows in file order, the triples "2 1 8" and
    // "3 2 8" pair each edited version with the version before it.
    QCOMPARE(fileBytes(scheduleFile()),
             fileWithRows(" CHANGE_LOG=\"2 1 8 3 2 8\"",
                          "<ROW RowState=\"1\" taskname=\"one\" launchcbmon=\"1\"/>"
                          "<ROW RowState=\"9\" taskname=\"two\" launchcbmon=\"1\"/>"
                          "<ROW RowState=\"8\" taskname=\"three\" launchcbmon=\"1\"/>"));
    modules.hourglen->EvaluateCdsStructure();
    // After reopening, only the latest version of the row is visible.
    QCOMPARE(taskNames(modules.table()), QStringList{"three"});
    insertWeekdayTask(modules.table(), QStringLiteral("four"), QStringLiteral("fri"));
    // The log read from the file is kept, and the new insert appends row 4 with the same "0 4"
    // ending as any fresh insert.
    QCOMPARE(modules.table().changeLog(), (QList<uint>{2, 1, 8, 3, 2, 8, 4, 0, 4}));
}

void TestHourglenDataModule::deleteAfterSave()
{
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    insertWeekdayTask(modules.table(), QStringLiteral("a"), QStringLiteral("sun"));
    insertWeekdayTask(modules.table(), QStringLiteral("b"), QStringLiteral("sat"));
    modules.hourglen->DataSetClose();
    modules.hourglen->EvaluateCdsStructure();
    modules.table().first();
    modules.table().deleteRecord();
    modules.hourglen->DataSetClose();
    const QByteArray bytes = fileBytes(scheduleFile());
    // Two saved inserts "1 0 4" and "2 0 4" are followed by "1 0 2" for deleting row 1, and the
    // deleted row stays in the file with RowState 6.
    QVERIFY(bytes.contains("CHANGE_LOG=\"1 0 4 2 0 4 1 0 2\""));
    QVERIFY(bytes.contains("<ROW RowState=\"6\" taskname=\"a\""));
    modules.hourglen->EvaluateCdsStructure();
    // The deleted row is not shown once the file is reopened.
    QCOMPARE(taskNames(modules.table()), QStringList{"b"});
}

void TestHourglenDataModule::missingFieldOnOpen()
{
    QByteArray head = scheduleHead();
    // This text must match the header exactly, or nothing is removed and the test reaches QFAIL.
    head.replace("<FIELD attrname=\"taskmemo\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>", "");
    const QByteArray bytes = head + "<PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>";
    writeBytes(scheduleFile(), bytes);
    ScheduleModules modules(dataPath());
    try {
        modules.hourglen->EvaluateCdsStructure();
        QFAIL("a file without taskmemo was opened");
    } catch (const Exception& error) {
        // The message carries the live table's component name as its prefix.
        QCOMPARE(error.message(), QStringLiteral("ClientDataSet_Schedule: Field 'taskmemo' not found"));
    }
    // A failed open leaves the table inactive and the file byte for byte as it was.
    QCOMPARE(modules.table().state(), TableState::Inactive);
    QCOMPARE(fileBytes(scheduleFile()), bytes);
}

void TestHourglenDataModule::refusedFileLeavesTableClosed()
{
    // A zero-byte file is refused on open.
    writeBytes(scheduleFile(), QByteArray());
    ScheduleModules modules(dataPath());
    try {
        modules.hourglen->EvaluateCdsStructure();
        QFAIL("an empty file was opened");
    } catch (const Exception& error) {
        // The fixed text, then the file and why.
        QCOMPARE(error.message(),
                 QStringLiteral("ClientDataSet_Schedule: Missing data provider or data packet. "
                                "The file \"%1\" is empty.")
                     .arg(scheduleFile()));
    }
    QCOMPARE(modules.table().state(), TableState::Inactive);
}

void TestHourglenDataModule::reopenAfterFailedWrite()
{
    // The data folder cannot be made: a plain file stands where a folder would be.
    const QString blocker = m_dir->filePath(QStringLiteral("Quillfern"));
    // A plain file stands at the first level of the data path, so creating the folders below it
    // fails.
    writeBytes(blocker, "not a folder");
    ScheduleModules modules(dataPath());
    // Opening still succeeds, because there is no file to read and the table is created in memory.
    modules.hourglen->EvaluateCdsStructure();
    insertWeekdayTask(modules.table(), QStringLiteral("kept"), QStringLiteral("mon"));
    try {
        modules.hourglen->DataSetClose();
        QFAIL("the write was reported as done");
    } catch (const Exception& error) {
        QVERIFY2(
            error.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(scheduleFile())),
            qPrintable(error.message()));
    }
    // The table stays open with the task, and the editor's next opening goes on with it.
    QCOMPARE(modules.table().state(), TableState::Browse);
    // Calling it again on the open table keeps the row, the 12 fields and the single index rather
    // than adding a second set.
    modules.hourglen->EvaluateCdsStructure();
    QCOMPARE(modules.table().state(), TableState::Browse);
    QCOMPARE(modules.table().recordCount(), 1);
    QCOMPARE(modules.table().fieldCount(), 12);
    QCOMPARE(modules.table().field(0).componentName(), QStringLiteral("_taskname"));
    QCOMPARE(modules.table().indexDefs().size(), 1);
    QCOMPARE(modules.table().indexName(), QStringLiteral("CDSPrimaryIndex"));

    // With the blocker gone, the next close can create the folders and write the kept task.
    QFile::remove(blocker);
    modules.hourglen->DataSetClose();
    QCOMPARE(modules.table().state(), TableState::Inactive);
    QVERIFY(fileBytes(scheduleFile()).contains("taskname=\"kept\""));

    // A table defined again in the same run keeps one set of fields.
    QVERIFY(QFile::remove(scheduleFile()));
    // The file is gone, so the structure is created again within the same module.
    modules.hourglen->EvaluateCdsStructure();
    QCOMPARE(modules.table().fieldCount(), 12);
    QCOMPARE(modules.table().indexDefs().size(), 1);
    modules.hourglen->DataSetClose();
    QCOMPARE(fileBytes(scheduleFile()),
             scheduleHead() + "<PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>");
}

void TestHourglenDataModule::missingDataFolderCreated()
{
    ScheduleModules modules(dataPath());
    // The whole folder chain is absent before the first open; the close has to create it to write
    // the file.
    QVERIFY(!QFileInfo::exists(dataPath()));
    modules.hourglen->EvaluateCdsStructure();
    insertWeekdayTask(modules.table(), QStringLiteral("first"), QStringLiteral("thu"));
    modules.hourglen->DataSetClose();
    QVERIFY(fileBytes(scheduleFile()).contains("taskname=\"first\""));
}

void TestHourglenDataModule::longTaskNameRefused()
{
    // 300 characters, which is more than the field's size of 254.
    const QString longName(300, QLatin1Char('p'));
    writeBytes(scheduleFile(), fileWithRows("", "<ROW taskname=\"" + longName.toLatin1() + "\"/>"));
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    ClientTable& table = modules.table();
    // Values read from a file are not cut to the field size.
    QCOMPARE(table.value(QStringLiteral("taskname")).toString(), longName); // read whole
    table.edit();
    try {
        // 255 characters is one over the limit and is refused, while the next step shows 254 is
        // accepted.
        table.setValue(QStringLiteral("taskparm"), QString(255, QLatin1Char('q')));
        QFAIL("an oversize parameter was taken");
    } catch (const Exception& error) {
        QCOMPARE(error.message(), QStringLiteral("ClientDataSet_Schedule: Value for field 'taskparm' is too "
                                                 "long: 255 characters, at most 254 allowed"));
    }
    table.setValue(QStringLiteral("taskparm"), QString(254, QLatin1Char('q')));
    table.post();
    // The size check applies to values being set, so the over-long name read earlier survives the
    // post.
    QCOMPARE(table.value(QStringLiteral("taskname")).toString(), longName);
}

void TestHourglenDataModule::controlCharactersInParameterKept()
{
    // Mixes U+0001, an escape sequence and U+E000 to test how the writer and reader handle them.
    const QString parameter = QStringLiteral("--mark \u0001 --colour \u001B[1m \uE000");
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    insertWeekdayTask(modules.table(), QStringLiteral("/usr/bin/printf"), QStringLiteral("tue"));
    modules.table().edit();
    modules.table().setValue(QStringLiteral("taskparm"), parameter);
    modules.table().post();
    modules.hourglen->DataSetClose(); // writes the file
    // Written as the format writes every character but its nine escapes: as it is.
    QVERIFY(fileBytes(scheduleFile()).contains("taskparm=\"--mark \x01 --colour \x1B[1m &#57344;\""));

    modules.hourglen->EvaluateCdsStructure(); // read back from the file
    QCOMPARE(modules.table().state(), TableState::Browse);
    QCOMPARE(modules.table().recordCount(), 1);
    // The string read back equals the original exactly.
    QCOMPARE(modules.table().value(QStringLiteral("taskparm")).toString(), parameter);
}

void TestHourglenDataModule::navigatorRule_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("withRow");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("enabled");

    // All five editing buttons, the set the fake navigator starts with, which the rule leaves
    // untouched in the rows that expect it.
    const int designSet = int(nbInsert | nbDelete | nbEdit | nbPost | nbCancel);
    // In Browse the grid and test-run flags are enabled; with no rows only insert remains, since
    // there is nothing to delete or edit.
    QTest::newRow("browse, empty") << true << false << int(TableState::Browse) << int(nbInsert) << true;
    QTest::newRow("browse, rows") << true << true << int(TableState::Browse)
                                  << int(nbInsert | nbDelete | nbEdit) << true;
    // While editing or inserting, only post and cancel are offered and the grid and test-run flags
    // are disabled.
    QTest::newRow("edit") << true << true << int(TableState::Edit) << int(nbPost | nbCancel) << false;
    QTest::newRow("insert") << true << false << int(TableState::Insert) << int(nbPost | nbCancel) << false;
    // An inactive state leaves the buttons as they were but still disables the flags.
    QTest::newRow("inactive") << true << true << int(TableState::Inactive) << designSet << false;
    // With no data source bound, the buttons are left alone, but the flags still follow the state.
    QTest::newRow("unbound, browse") << false << true << int(TableState::Browse) << designSet << true;
    QTest::newRow("unbound, edit") << false << true << int(TableState::Edit) << designSet << false;
}

void TestHourglenDataModule::navigatorRule()
{
    QFETCH(bool, bound);
    QFETCH(bool, withRow);
    QFETCH(int, state);
    QFETCH(int, buttons);
    QFETCH(bool, enabled);

    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    if (withRow)
        insertWeekdayTask(modules.table(), QStringLiteral("x"), QStringLiteral("mon"));
    FakeEditor editor;
    // Both flags start opposite to the expected result, so the test proves the rule set them.
    editor.gridEnabled = !enabled;
    editor.testRunEnabled = !enabled;
    // A null source means the navigator is not bound to the schedule data source.
    editor.navigator.source = bound ? &modules.hourglen->DataSource_Schedule() : nullptr;
    modules.hourglen->SetScheduleEditor(&editor);
    // The state is passed in explicitly, so the rule is tested independently of the table's own
    // state, which is Browse here.
    modules.hourglen->CommonSetNavigatorButtons(&editor.navigator, TableState(state));
    QCOMPARE(int(editor.navigator.buttons), buttons);
    QCOMPARE(editor.gridEnabled, enabled);
    QCOMPARE(editor.testRunEnabled, enabled);
    // The editor is a local object, so it is detached before it is destroyed.
    modules.hourglen->SetScheduleEditor(nullptr);
}

void TestHourglenDataModule::handlersApplyNavigatorRule()
{
    ScheduleModules modules(dataPath());
    FakeEditor editor;
    editor.navigator.source = &modules.hourglen->DataSource_Schedule();
    ClientTable& table = modules.table();
    modules.hourglen->EvaluateCdsStructure(); // no editor yet: the rule does not run
    // The buttons still hold the fake's initial full set.
    QCOMPARE(editor.navigator.buttons, nbInsert | nbDelete | nbEdit | nbPost | nbCancel);
    modules.hourglen->SetScheduleEditor(&editor);

    table.insert(); // state change
    QCOMPARE(editor.navigator.buttons, nbPost | nbCancel);
    QVERIFY(!editor.gridEnabled);
    table.setValue(QStringLiteral("taskname"), QStringLiteral("x"));
    table.setValue(QStringLiteral("launchcbmon"), QStringLiteral("1")); // a day, for the record rules

    // Each handler below is checked through the buttons the rule leaves behind.
    table.post(); // after post
    QCOMPARE(editor.navigator.buttons, nbInsert | nbDelete | nbEdit);
    QVERIFY(editor.gridEnabled);
    QVERIFY(editor.testRunEnabled);
    table.edit();
    QCOMPARE(editor.navigator.buttons, nbPost | nbCancel);
    table.cancel(); // after cancel
    QCOMPARE(editor.navigator.buttons, nbInsert | nbDelete | nbEdit);
    table.deleteRecord(); // after delete: the table is empty again
    QCOMPARE(editor.navigator.buttons, NavigateButtons(nbInsert));
    modules.hourglen->SetScheduleEditor(nullptr);
}

void TestHourglenDataModule::handlersAreTraced()
{
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    ClientTable& table = modules.table();
    table.insert();
    table.setValue(QStringLiteral("taskname"), QStringLiteral("x"));
    table.post();
    table.edit();
    table.cancel();
    table.deleteRecord();
    modules.hourglen->DataSetClose();
    QStringList begins;
    // Each BEG line is trimmed to "BEG    TDataModule_Hourglen." plus the handler name.
    const QStringList lines = modules.trace.trimmed();
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("BEG    TDataModule_Hourglen.")))
            begins << line.mid(28);
    }
    // removeDuplicates keeps the first occurrence, so the list gives each handler in the order it
    // first ran.
    begins.removeDuplicates();
    QCOMPARE(begins, (QStringList{"DataModuleCreate", "EvaluateCdsStructure", "CreateScheduleCDSStructure",
                                  "ClientDataSet_ScheduleBeforeOpen", "DataSource_ScheduleStateChange",
                                  "ClientDataSet_ScheduleAfterOpen", "ClientDataSet_ScheduleBeforeInsert",
                                  "ClientDataSet_ScheduleAfterInsert", "ClientDataSet_ScheduleBeforePost",
                                  "ClientDataSet_ScheduleAfterPost", "CommonSetNavigatorButtons",
                                  "ClientDataSet_ScheduleAfterCancel", "ClientDataSet_ScheduleAfterDelete",
                                  "DataSetClose"}));
    const int begun = int(std::count_if(
        lines.cbegin(), lines.cend(), [](const QString& l) { return l.startsWith(QLatin1String("BEG ")); }));
    const int ended = int(std::count_if(
        lines.cbegin(), lines.cend(), [](const QString& l) { return l.startsWith(QLatin1String("END ")); }));
    // Every begin is paired with an end, including the begins of nested handlers.
    QCOMPARE(begun, ended);
}

void TestHourglenDataModule::closedTableDataSetCloseDoesNothing()
{
    ScheduleModules modules(dataPath());
    modules.hourglen->DataSetClose();
    QVERIFY(!QFileInfo::exists(scheduleFile()));
    // mid(2) skips the two creation lines; closing an inactive table writes no file and traces
    // only its own BEG/END pair.
    QCOMPARE(modules.trace.trimmed().mid(2), (QStringList{"BEG    TDataModule_Hourglen.DataSetClose",
                                                          "END    TDataModule_Hourglen.DataSetClose"}));
}

namespace {

// The formats the main window fixes before the list is first built.
void SetListFormats()
{
    TFormatSettings s;
    s.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    // The formats are global and stay set for later tests. With "mm/dd/yyyy", 20261224 is shown as
    // 12/24/2026, and with "hh:nn:ss", 08:00:00000 is shown as 08:00:00.
    FormatSettings.Set(s);
}

QStringList EntryTexts(const TRec& r)
{
    // Twelve texts in field order, with the fired counter last as a number; the memo is not part
    // of an entry.
    return {r.taskname,    r.taskparm,    r.launchdate,  r.launchtime,
            r.launchcbsun, r.launchcbmon, r.launchcbtue, r.launchcbwed,
            r.launchcbthu, r.launchcbfri, r.launchcbsat, QString::number(r.fired)};
}

} // namespace

void TestHourglenDataModule::loadTriggerListFromFile()
{
    // Must run before LoadTriggerList, because the entries are built as text in these formats.
    SetListFormats();
    const QByteArray bytes = fileWithRows(
        "",
        "<ROW taskname=\"/opt/jobs/backup\" taskparm=\" --full \" launchdate=\"20261224\" "
        "launchtime=\"08:00:00000\" launchcbsun=\"0\" launchcbmon=\"1\" launchcbtue=\"0\" launchcbwed=\"0\" "
        "launchcbthu=\"0\" launchcbfri=\"1\" launchcbsat=\"0\"/>"
        "<ROW taskname=\"first version\" launchtime=\"09:30:15000\"/>"
        "<ROW taskname=\"alpha\" launchtime=\"23:59:59999\" launchcbsat=\"1\"/>");
    writeBytes(scheduleFile(), bytes);
    ScheduleModules modules(dataPath());
    // Clears the creation lines so the trace holds only the load.
    modules.trace.clear();
    modules.hourglen->LoadTriggerList();
    const std::vector<TRec> entries = modules.hourglen->TriggerList()->Entries();
    QCOMPARE(entries.size(), std::size_t(3));
    // In the order of the file, every field as its text; empty fields empty.
    QCOMPARE(EntryTexts(entries[0]), (QStringList{"/opt/jobs/backup", " --full ", "12/24/2026", "08:00:00",
                                                  "0", "1", "0", "0", "0", "1", "0", "0"}));
    QCOMPARE(EntryTexts(entries[1]),
             (QStringList{"first version", "", "", "09:30:15", "", "", "", "", "", "", "", "0"}));
    // 23:59:59999 becomes 23:59:59: the milliseconds are dropped, not rounded up to the next
    // second.
    QCOMPARE(entries[2].launchtime, QStringLiteral("23:59:59"));
    QCOMPARE(entries[2].launchcbsat, QStringLiteral("1"));
    // Read through a table of its own: the live table stays closed and the file untouched.
    QCOMPARE(modules.table().state(), TableState::Inactive);
    QCOMPARE(fileBytes(scheduleFile()), bytes);
    QCOMPARE(modules.trace.trimmed(), (QStringList{"BEG    TDataModule_Hourglen.LoadTriggerList",
                                                   "END    TDataModule_Hourglen.LoadTriggerList"}));
}

void TestHourglenDataModule::loadTriggerListWithoutFile()
{
    ScheduleModules modules(dataPath());
    modules.hourglen->LoadTriggerList();
    // With no file the list stays empty, and neither a file nor a folder is created.
    QCOMPARE(modules.hourglen->TriggerList()->Count(), 0);
    QVERIFY(!QFileInfo::exists(scheduleFile()));
    QVERIFY(!QFileInfo::exists(dataPath()));
}

void TestHourglenDataModule::loadTriggerListFromUnreadableFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << QByteArray()
                                << QStringLiteral("cds_CreatedDynamic: Missing data provider or data packet. "
                                                  "The file \"%1\" is empty.");
    QByteArray head = scheduleHead();
    // Two rows follow, so the test can show that no partial list is built from them.
    head.replace("<FIELD attrname=\"launchcbsat\" fieldtype=\"string\" WIDTH=\"2\"/>", "");
    QTest::newRow("a field missing") << head + "<PARAMS/></METADATA><ROWDATA><ROW taskname=\"a\"/><ROW "
                                               "taskname=\"b\"/></ROWDATA></DATAPACKET>"
                                     << QStringLiteral("cds_CreatedDynamic: Field 'launchcbsat' not found");
}

void TestHourglenDataModule::loadTriggerListFromUnreadableFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    writeBytes(scheduleFile(), bytes);
    ScheduleModules modules(dataPath());
    try {
        modules.hourglen->LoadTriggerList();
        QFAIL("an unreadable file was taken");
    } catch (const Exception& error) {
        QCOMPARE(error.message(),
                 message.contains(QStringLiteral("%1")) ? message.arg(scheduleFile()) : message);
    }
    // Nothing was read before the failure; the list is there and empty, the file as it was.
    QVERIFY(modules.hourglen->TriggerList());
    QCOMPARE(modules.hourglen->TriggerList()->Count(), 0);
    QCOMPARE(fileBytes(scheduleFile()), bytes);
    QCOMPARE(modules.table().state(), TableState::Inactive);
}

void TestHourglenDataModule::rebuildTriggerListFromLiveTable()
{
    SetListFormats();
    ScheduleModules modules(dataPath());
    modules.hourglen->EvaluateCdsStructure();
    ClientTable& table = modules.table();
    insertWeekdayTask(table, QStringLiteral("zeta"), QStringLiteral("mon"));
    insertWeekdayTask(table, QStringLiteral("alpha"), QStringLiteral("fri"));
    // A list with a fired entry, as ticks leave it.
    TRec old;
    old.taskname = QStringLiteral("old");
    // Seeds the list with an entry that is not in the table, so the test can show that a rebuild
    // replaces the list instead of adding to it.
    modules.hourglen->TriggerList()->Replace({old});
    // An insert still pending when the editor closes is dropped.
    table.insert();
    table.setValue(QStringLiteral("taskname"), QStringLiteral("pending"));
    // Clears the trace so its last line can be checked against the rebuild alone.
    modules.trace.clear();
    modules.hourglen->RebuildTriggerList();
    const std::vector<TRec> entries = modules.hourglen->TriggerList()->Entries();
    // The pending row and the seeded entry are both gone; only the two posted rows remain.
    QCOMPARE(entries.size(), std::size_t(2));
    // The table's order (its primary index on the task name), every entry armed.
    QCOMPARE(EntryTexts(entries[0]),
             (QStringList{"alpha", "", "", "02:00:00", "0", "0", "0", "0", "0", "1", "0", "0"}));
    QCOMPARE(entries[1].taskname, QStringLiteral("zeta"));
    QCOMPARE(entries[1].launchcbmon, QStringLiteral("1"));
    // The rebuild leaves the table in Browse with two rows and the cursor at eof on zeta, the last
    // row in index order.
    QCOMPARE(table.state(), TableState::Browse);
    QCOMPARE(table.recordCount(), 2);
    QVERIFY(table.eof());
    QCOMPARE(table.value(QStringLiteral("taskname")).toString(), QStringLiteral("zeta"));
    QVERIFY(
        modules.trace.trimmed().contains(QStringLiteral("BEG    TDataModule_Hourglen.RebuildTriggerList")));
    // Nothing runs after the rebuild's END line.
    QCOMPARE(modules.trace.trimmed().last(),
             QStringLiteral("END    TDataModule_Hourglen.RebuildTriggerList"));
}

void TestHourglenDataModule::releasedTriggerListIsGone()
{
    ScheduleModules modules(dataPath());
    // This reference keeps the list alive after the module lets go of it.
    const std::shared_ptr<TTriggerList> held = modules.hourglen->TriggerList();
    modules.hourglen->ReleaseTriggerList();
    QVERIFY(!modules.hourglen->TriggerList());
    // Whoever still holds it (a tick) may finish with it.
    QCOMPARE(held->Count(), 0);
    // Loading after a release does not create a new list.
    modules.hourglen->LoadTriggerList();
    QVERIFY(!modules.hourglen->TriggerList());
}

HOURGLEN_TEST_MAIN(TestHourglenDataModule)
#include "tst_HourglenDataModule.moc"
