/*
 * Tests TableModel over a DataSource bound to a ClientTable, each case under
 * QAbstractItemModelTester in QtTest mode so that any broken model contract fails the case. The
 * cases change the table directly, through field settings, inserts, posts, index changes, deletes
 * and close. They then check rows, columns, headers and data through the model, with QSignalSpy
 * recording which model signals each change raised. They also cover the model losing its table,
 * fields replaced while controls are disabled, and computed columns that follow the field columns.
 */
#include "TestTables.h"
#include "common/TestMain.h"
#include "toolkit/table/ClientTable.h"
#include "toolkit/table/DataSource.h"
#include "toolkit/table/TableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace TestTables;

// The grid's table model over a data source: its columns follow the visible fields, its rows the
// table's order, and every change reaches the views; Qt's model tester watches each case.
class TestTableModel : public QObject
{
    Q_OBJECT

private slots:
    void columnsAndHeaders();
    void followsTable();
    void reportsRowsNotResets();
    void outlivesTable();
    void hearsNewFieldsWhileDisabled();
    void computedColumnsAfterTheFields();
};

void TestTableModel::columnsAndHeaders()
{
    ClientTable table(QStringLiteral("T"));
    defineFields(table);
    DataSource source;
    source.setDataSet(&table);
    TableModel model(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Four field columns exist before any data set; rows stay 0 until createDataSet.
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.rowCount(), 0);
    // Hiding "note" removes its column and setPosition(0) puts "at" first; the header takes the
    // display label where one is set, else the field name, giving at, Task Name, day.
    table.fieldByName(QStringLiteral("note")).setVisible(false);
    table.fieldByName(QStringLiteral("at")).setPosition(0);
    table.fieldByName(QStringLiteral("name")).setDisplayLabel(QStringLiteral("Task Name"));
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("at"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Task Name"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("day"));
    // columnField maps a column back to its field object, here after the reorder.
    QCOMPARE(model.columnField(1), &table.fieldByName(QStringLiteral("name")));
}

void TestTableModel::followsTable()
{
    ClientTable table(QStringLiteral("T"));
    defineFields(table);
    // Descending order on name, not in force until setIndexName below.
    table.addIndexDef({QStringLiteral("byName"), {QStringLiteral("name")}, IndexDef::Descending, {}});
    DataSource source;
    source.setDataSet(&table);
    TableModel model(&source);
    // The formatter wraps each value so the case can tell formatted text from raw values.
    model.setFormatter([](const TableField&, const QVariant& value) {
        return QStringLiteral("<%1>").arg(value.toString());
    });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    table.createDataSet();
    QCOMPARE(model.rowCount(), 0);
    addRow(table, QStringLiteral("a"));
    addRow(table, QStringLiteral("b"));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("<b>"));
    // A null value comes back empty, not as "<>".
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString()); // null shows empty

    table.moveTo(1);
    // With no index in force, the new row shows at row 1 and "b" moves to row 2 until the post.
    table.insert(); // shown at the current row's place
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.currentRow(), 1);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    table.setValue(QStringLiteral("name"), QStringLiteral("c"));
    // Exactly one dataChanged, for the edited row only.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("<c>"));
    QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("<b>"));
    table.post();
    QCOMPARE(model.rowCount(), 3);
    // Once posted with no index in force, the row takes its place at the end.
    QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("<c>"));

    table.setIndexName(QStringLiteral("byName"));
    // Descending by name gives c, b, a, and the current row follows "c" to row 0.
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("<c>"));
    QCOMPARE(model.currentRow(), 0);
    table.edit();
    table.setValue(QStringLiteral("name"), QStringLiteral("0"));
    // Before post the edited row stays at row 0 showing its new value; after post "0" sorts below
    // "a" and moves to row 2.
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("<0>"));
    table.post();
    QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("<0>"));
    table.deleteRecord();
    QCOMPARE(model.rowCount(), 2);
    table.close();
    // Close empties the rows but keeps the field columns.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 4);
}

void TestTableModel::reportsRowsNotResets()
{
    ClientTable table(QStringLiteral("T"));
    defineFields(table);
    // Ascending order by name, so added rows are kept sorted.
    table.addIndexDef({QStringLiteral("byName"), {QStringLiteral("name")}, {}, {}});
    DataSource source;
    source.setDataSet(&table);
    TableModel model(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.createDataSet();
    table.setIndexName(QStringLiteral("byName"));
    for (const char* name : {"b", "d", "f"})
        addRow(table, QLatin1String(name));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    table.moveTo(2);
    // A persistent index shows whether rows are reported as moves, since a reset would make it
    // invalid.
    QPersistentModelIndex first = model.index(0, 0); // "b" stays where it is throughout
    table.insert();
    QCOMPARE(inserted.count(), 1);
    // The second argument of rowsInserted is the first new row: the insert goes at the current
    // row, 2.
    QCOMPARE(inserted.first().at(1).toInt(), 2);
    table.setValue(QStringLiteral("name"), QStringLiteral("a"));
    table.post(); // the new row moves from the place of the insert to the top
    // One rowsMoved and no reset, so the persistent index for "b" shifts from 0 to 1.
    QCOMPARE(moved.count(), 1);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("a"));
    QCOMPARE(model.currentRow(), 0);
    QCOMPARE(first.row(), 1);
    QCOMPARE(first.data().toString(), QStringLiteral("b"));

    table.insert();
    table.cancel(); // the unposted row goes again
    QCOMPARE(removed.count(), 1);
    table.moveTo(3);
    table.deleteRecord();
    // After the post the rows are a, b, d, f; deleting row 3 removes "f" and leaves 3, each
    // removal reported as rowsRemoved.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(resets.count(), 0);

    table.fieldByName(QStringLiteral("name")).setDisplayWidth(33); // same columns: headers only
    QCOMPARE(resets.count(), 0);
    table.setIndexName({}); // a new order is a new content
    QCOMPARE(resets.count(), 1);
}

void TestTableModel::outlivesTable()
{
    DataSource source;
    TableModel model(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    {
        ClientTable table(QStringLiteral("T"));
        defineFields(table);
        source.setDataSet(&table);
        table.createDataSet();
        addRow(table, QStringLiteral("a"));
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.rowCount(), 1);
    }
    // When the table is destroyed the model drops its columns and rows.
    QCOMPARE(model.columnCount(), 0);
    QCOMPARE(model.rowCount(), 0);
    // The 1 is QAbstractItemModel's default header for section 0, the section number plus one,
    // since no field supplies a title.
    QCOMPARE(model.headerData(0, Qt::Horizontal), QVariant(1)); // the plain section number
}

void TestTableModel::hearsNewFieldsWhileDisabled()
{
    ClientTable table(QStringLiteral("T"));
    defineFields(table);
    DataSource source;
    source.setDataSet(&table);
    TableModel model(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The column count must follow field changes even while controls are disabled, because the old
    // field objects no longer exist to be shown.
    table.disableControls();
    table.clearFields(); // the old field objects are gone at once
    QCOMPARE(model.columnCount(), 0);
    table.addField(stringField(QStringLiteral("only"), 5));
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("only"));
    table.createDataSet();
    QCOMPARE(model.rowCount(), 0);
    table.enableControls();
    // After enableControls the column maps to the new field object.
    QCOMPARE(model.columnField(0), &table.field(0));
}

// Columns worked out by the owner follow the fields: their own titles and widths, read-only, with
// the row's cells told anew when its fields change and all of them on a refresh.
void TestTableModel::computedColumnsAfterTheFields()
{
    ClientTable table(QStringLiteral("T"));
    defineFields(table);
    DataSource source;
    source.setDataSet(&table);
    TableModel model(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.createDataSet();
    addRow(table, QStringLiteral("a"));
    addRow(table, QStringLiteral("b"));
    // Each computed column gives a title, a width, a function from the view row to its text, and
    // an empty fourth value.
    model.setComputedColumns(
        {{QStringLiteral("Upper"), 7,
          [&table](int row) { return table.viewValue(row, 0).toString().toUpper(); }, QString()},
         {QStringLiteral("Row"), 3, [](int row) { return QString::number(row); }, QString()}});
    // Computed columns come after the 4 field columns, 6 in all, with fieldColumnCount still 4 and
    // columnField null for them.
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.fieldColumnCount(), 4);
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Upper"));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Row"));
    QCOMPARE(model.columnField(4), nullptr);
    QCOMPARE(model.displayWidth(4), 7);
    QCOMPARE(model.displayWidth(0), table.field(0).displayWidth());
    // Row 1 holds "b": its upper-case form, and the row number itself.
    QCOMPARE(model.data(model.index(1, 4)).toString(), QStringLiteral("B"));
    QCOMPARE(model.data(model.index(1, 5)).toString(), QStringLiteral("1"));
    QVERIFY(!(model.flags(model.index(1, 4)) & Qt::ItemIsEditable));

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    table.last();
    table.edit();
    table.setValue(QStringLiteral("name"), QStringLiteral("c"));
    // Editing a field of row 1 raises a dataChanged covering that row's computed columns 4 to 5.
    QVERIFY(std::any_of(changes.cbegin(), changes.cend(), [](const QList<QVariant>& change) {
        const QModelIndex from = change.at(0).toModelIndex();
        const QModelIndex to = change.at(1).toModelIndex();
        return from.row() == 1 && to.row() == 1 && from.column() == 4 && to.column() == 5;
    }));
    QCOMPARE(model.data(model.index(1, 4)).toString(), QStringLiteral("C"));
    table.post();
    changes.clear();
    model.refreshComputedColumns();
    // A refresh raises one dataChanged over the whole block, rows 0 to 1 and columns 4 to 5.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex(), model.index(0, 4));
    QCOMPARE(changes.first().at(1).toModelIndex(), model.index(1, 5));

    model.setComputedColumns({});
    // An empty list leaves only the field columns.
    QCOMPARE(model.columnCount(), 4);
}

HOURGLEN_TEST_MAIN_CORE(TestTableModel)
#include "tst_TableModel.moc"
