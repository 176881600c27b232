/*
 * Tests a ClientTable bound to a file through a shared FakeCodec. Each case builds a fresh table
 * with makeTable and drives open, edit, post, delete and close. It then reads the file back with
 * readPacket, or compares its bytes and modification time. Files live in a temporary folder that
 * init replaces before every case, so no case sees another's files. Error cases check the
 * exception text, that the table ends Inactive (or, after a failed write, still in Browse with its
 * rows), and that the file on disk is unchanged; some lower the process file-size limit or make
 * FIFOs and sparse files.
 */
#include "FakeCodec.h"
#include "TestTables.h"
#include "common/TestMain.h"
#include "toolkit/base/Exception.h"
#include "toolkit/table/ClientTable.h"
#include "toolkit/table/TableFile.h"
#include "toolkit/table/TableFileError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace TestTables;

// Opening, creating and closing a client table with its file: the save rule, the atomic write,
// and a file's rows and change log carried on.
class TestTableFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createdNewAndClosedWritesFile();
    void unchangedFileUntouched();
    void changedFileWritten();
    void modifiedTwiceAfterReading();
    void deleteAfterSave();
    void readingContinuesNumbering();
    void closeDiscardsUnposted();
    void failedWriteKeepsOldFile();
    void parentIsRegularFile();
    void notARegularFileRefused_data();
    void notARegularFileRefused();
    void missingFolderCreated();
    void refusedFiles_data();
    void refusedFiles();
    void oversizedFileRefused_data();
    void oversizedFileRefused();
    void longValuesReadWhole();
    void extraFieldsKept();
    void presentationSurvivesReopen();
    void failingAfterOpenLeavesTableClosed();

private:
    // Every file a case uses sits in the current temporary folder; the path need not exist yet.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Writes the packet with the same codec the tables use, so the table reads exactly what the
    // case built; a failed open fails the case through QVERIFY.
    void writePacket(const QString& file, const TablePacket& packet) const;
    // Returns an empty packet when the file cannot be opened, so a missing file reads as no
    // fields, rows or change log rather than failing here.
    TablePacket readPacket(const QString& file) const;
    // The table is named "T", the prefix the expected error messages carry; no fields are defined
    // here, so a case either defines them or takes them from the file on open.
    std::unique_ptr<ClientTable> makeTable(const QString& file) const;

    // Replaced in init, which deletes the previous case's folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One codec object for helpers and tables alike, so both sides of each comparison use a single
    // format.
    std::shared_ptr<const TableCodec> m_codec = std::make_shared<FakeCodec>();
};

void TestTableFile::init()
{
    // A fresh folder per case keeps files such as t.dat from one case out of the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTableFile::writePacket(const QString& file, const TablePacket& packet) const
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(m_codec->write(packet));
}

TablePacket TestTableFile::readPacket(const QString& file) const
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return m_codec->read(in.readAll());
}

std::unique_ptr<ClientTable> TestTableFile::makeTable(const QString& file) const
{
    auto table = std::make_unique<ClientTable>(QStringLiteral("T"));
    table->setFileName(file);
    table->setCodec(m_codec);
    return table;
}

namespace {

// One unchanged row, as a file written without a change log holds it.
TablePacket onePlainRow()
{
    // A table used only for its field list: defineFields gives it the four fields, and packet()
    // hands them over with no rows.
    ClientTable shape;
    defineFields(shape);
    TablePacket packet = shape.packet();
    // Four values, one per field in field order; the third is a time of two o'clock, which
    // modifiedTwiceAfterReading checks after a rewrite.
    packet.rows.append({0, {QStringLiteral("one"), QVariant(), QTime(2, 0), QVariant()}});
    return packet;
}

} // namespace

void TestTableFile::createdNewAndClosedWritesFile()
{
    const QString file = path("t.dat");
    auto table = makeTable(file);
    defineFields(*table);
    // Creating the data set with no rows still leads close to write the file, holding the field
    // list with empty rows and change log.
    table->createDataSet();
    table->close();
    QVERIFY(QFileInfo::exists(file));
    const TablePacket packet = readPacket(file);
    QCOMPARE(packet.fields.size(), 4);
    QCOMPARE(packet.fields.at(0).name, QStringLiteral("name"));
    QVERIFY(packet.rows.isEmpty());
    QVERIFY(packet.changeLog.isEmpty());
}

void TestTableFile::unchangedFileUntouched()
{
    const QString file = path("t.dat");
    writePacket(file, onePlainRow());
    // The modification time is set three days back so that any rewrite during the case gives a
    // visibly later time, whatever the file system's time resolution.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    {
        QFile touch(file);
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(touch.setFileTime(past, QFileDevice::FileModificationTime));
    }
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    const QDateTime modified = QFileInfo(file).lastModified();

    auto table = makeTable(file);
    table->open();
    // edit, setValue and cancel leave nothing posted, so close must neither rewrite the bytes nor
    // touch the time.
    table->edit(); // an edit that is never posted changes nothing
    table->setValue(QStringLiteral("name"), QStringLiteral("other"));
    table->cancel();
    table->close();

    // Both the time and the bytes are compared, because equal bytes alone would not reveal a
    // rewrite of identical content.
    QCOMPARE(QFileInfo(file).lastModified(), modified);
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
}

void TestTableFile::changedFileWritten()
{
    const QString file = path("t.dat");
    writePacket(file, onePlainRow());
    auto table = makeTable(file);
    table->open();
    // The row read from the file came without a change log and adds nothing to it; the log written
    // holds only the three numbers recorded for the added row.
    addRow(*table, QStringLiteral("two"));
    table->close();
    const TablePacket packet = readPacket(file);
    QCOMPARE(packet.rows.size(), 2);
    QCOMPARE(packet.rows.at(1).values.at(0).toString(), QStringLiteral("two"));
    QCOMPARE(packet.changeLog, (QList<uint>{2, 0, 4}));
}

void TestTableFile::modifiedTwiceAfterReading()
{
    const QString file = path("t.dat");
    writePacket(file, onePlainRow());
    auto table = makeTable(file);
    table->open();
    // Two posted edits of the single row read from the file.
    for (const char* name : {"uno", "eins"}) {
        table->edit();
        table->setValue(QStringLiteral("name"), QString::fromLatin1(name));
        table->post();
    }
    table->close();
    const TablePacket packet = readPacket(file);
    QList<int> rowStates;
    for (const PacketRow& row : packet.rows)
        rowStates << row.state;
    // One visible row is stored as three rows, each with its own state, and the change log gains
    // one group of three numbers per edit; the numbers are compared exactly as the file holds
    // them.
    QCOMPARE(rowStates, (QList<int>{1, 9, 8}));
    QCOMPARE(packet.changeLog, (QList<uint>{2, 1, 8, 3, 2, 8}));

    table->open();
    // Reopening shows only the last value, and the untouched time field keeps what the original
    // file held.
    QCOMPARE(names(*table), QStringList{"eins"});
    QCOMPARE(table->value(QStringLiteral("at")).toTime(), QTime(2, 0));
}

void TestTableFile::deleteAfterSave()
{
    const QString file = path("t.dat");
    auto table = makeTable(file);
    defineFields(*table);
    table->createDataSet();
    addRow(*table, QStringLiteral("one"));
    addRow(*table, QStringLiteral("two"));
    // The first close writes two added rows with their log.
    table->close();

    table->open();
    // The log is read back as written, so the deletion after reopening extends it rather than
    // starting it over.
    QCOMPARE(table->changeLog(), (QList<uint>{1, 0, 4, 2, 0, 4}));
    table->first();
    table->deleteRecord();
    table->close();

    // The deleted row stays in the file with its own state and values, and the log gains one more
    // group; reopening shows only the row that remains.
    const TablePacket packet = readPacket(file);
    QCOMPARE(packet.rows.size(), 2);
    QCOMPARE(packet.rows.at(0).state, 6);
    QCOMPARE(packet.rows.at(0).values.at(0).toString(), QStringLiteral("one"));
    QCOMPARE(packet.changeLog, (QList<uint>{1, 0, 4, 2, 0, 4, 1, 0, 2}));
    table->open();
    QCOMPARE(names(*table), QStringList{"two"});
}

void TestTableFile::readingContinuesNumbering()
{
    const QString file = path("t.dat");
    // A file as an earlier session would leave it: three rows and a log whose groups begin 1, 2
    // and 3.
    TablePacket packet = onePlainRow();
    packet.rows.first().state = 4;
    packet.rows.append({4, {QStringLiteral("two"), QVariant(), QVariant(), QVariant()}});
    packet.rows.append({4, {QStringLiteral("three"), QVariant(), QVariant(), QVariant()}});
    packet.changeLog = {1, 0, 4, 2, 0, 4, 3, 0, 4};
    writePacket(file, packet);

    auto table = makeTable(file);
    table->open();
    QCOMPARE(names(*table), (QStringList{"one", "two", "three"}));
    addRow(*table, QStringLiteral("four"));
    table->moveTo(1);
    table->edit();
    table->setValue(QStringLiteral("name"), QStringLiteral("TWO"));
    table->post();
    // The added row's group begins at 4 and the edit's at 5: numbering continues after the largest
    // group read instead of restarting at 1.
    QCOMPARE(table->changeLog(), (QList<uint>{1, 0, 4, 2, 0, 4, 3, 0, 4, 4, 0, 4, 5, 2, 8}));
    // Five stored rows for four visible ones, since the edit of "two" is kept as a further row.
    QCOMPARE(states(*table), (QList<int>{4, 5, 4, 4, 12}));
    QCOMPARE(names(*table), (QStringList{"one", "TWO", "three", "four"}));
}

void TestTableFile::closeDiscardsUnposted()
{
    const QString file = path("t.dat");
    auto table = makeTable(file);
    defineFields(*table);
    int posts = 0;
    // Counts posts so the case can prove that close cancelled the pending insert rather than
    // posting it.
    table->events().beforePost = [&posts](ClientTable&) { ++posts; };
    table->createDataSet();
    table->insert();
    table->setValue(QStringLiteral("name"), QStringLiteral("pending"));
    table->close();
    QCOMPARE(posts, 0);
    // The file is still written, with the fields and no rows.
    QVERIFY(readPacket(file).rows.isEmpty());
}

void TestTableFile::failedWriteKeepsOldFile()
{
    const QString file = path("t.dat");
    writePacket(file, onePlainRow());
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    auto table = makeTable(file);
    table->open();
    // 200 added rows make the new content far larger than the 1 KiB limit set below.
    for (int i = 0; i < 200; ++i)
        addRow(*table, QStringLiteral("row number %1").arg(i));

    // Let no file grow beyond 1 KiB, so the new content cannot be written; root ignores permissions.
    // The signal the system raises for it is left as it is: the save must not end the program.
    rlimit saved{};
    // The current limits are kept so they can be put back exactly.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    // A write past this limit fails with EFBIG and the system raises SIGXFSZ, whose default action
    // ends the process.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        // close tries to save; the failure must come back as an Exception instead of ending the
        // program.
        table->close();
    } catch (const Exception& error) {
        message = error.message();
    }
    // Put back before any comparison, since a failing QCOMPARE returns at once and would leave the
    // low limit for the cases that follow.
    setrlimit(RLIMIT_FSIZE, &saved);

    // The system's own reason, not a placeholder.
    QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". %2")
                          .arg(file, QString::fromLocal8Bit(std::strerror(EFBIG))));
    // SIGXFSZ must not be left pending, where it would arrive once unblocked and end the program.
    sigset_t pending;
    QCOMPARE(sigpending(&pending), 0);
    QVERIFY(!sigismember(&pending, SIGXFSZ)); // nothing left to strike later
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    // The new content goes to a temporary file first; a failure must leave only the original in
    // the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"t.dat"}); // no temporary left

    // Nothing posted is lost: the table stays open with its rows, and the next close writes them.
    QCOMPARE(table->state(), TableState::Browse);
    // 201 is the row from the file plus the 200 added ones.
    QCOMPARE(table->recordCount(), 201);
    // With the limit restored, the same close succeeds and the table becomes Inactive.
    table->close();
    QCOMPARE(table->state(), TableState::Inactive);
    QCOMPARE(readPacket(file).rows.size(), 201);
}

void TestTableFile::parentIsRegularFile()
{
    // A regular file named "plain" stands where the table's folder would have to be, so the folder
    // cannot be created.
    const QString blocker = path("plain");
    QFile plain(blocker);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString file = blocker + QStringLiteral("/t.dat");
    auto table = makeTable(file);
    defineFields(*table);
    table->createDataSet();
    try {
        table->close();
        QFAIL("the write was reported as done");
    } catch (const Exception& error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(file)),
                 qPrintable(error.message()));
    }
    // The failed close leaves the table open in Browse and the blocking file untouched.
    QCOMPARE(table->state(), TableState::Browse);
    QVERIFY(QFileInfo(blocker).isFile());

    // Once the cause is gone the same close writes the table, and it can be created anew.
    QVERIFY(QFile::remove(blocker));
    // With the blocker gone, the folder "plain" can be created as in missingFolderCreated, and the
    // write succeeds.
    table->close();
    QCOMPARE(table->state(), TableState::Inactive);
    QVERIFY(QFileInfo(file).isFile());
    // The fields survive the close, so createDataSet works again without redefining them; 4 is the
    // count defineFields gave.
    table->createDataSet();
    QCOMPARE(table->fieldCount(), 4);
}

void TestTableFile::notARegularFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Each row makes a path that exists but cannot be read as a table file; for a folder the
    // expected reason is the system's own text for EISDIR.
    QTest::newRow("endless device") << QStringLiteral("device") << QStringLiteral("Not a regular file");
    QTest::newRow("FIFO without a writer") << QStringLiteral("fifo") << QStringLiteral("Not a regular file");
    QTest::newRow("folder") << QStringLiteral("folder") << QString::fromLocal8Bit(std::strerror(EISDIR));
}

void TestTableFile::notARegularFileRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString file = path("t.dat");
    // Reading /dev/zero never ends and opening a FIFO with no writer blocks, so both must be
    // refused before any read; the folder is made at the table path itself.
    if (kind == QLatin1String("device"))
        file = QStringLiteral("/dev/zero");
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(file));
    auto table = makeTable(file);
    try {
        table->open(); // a read of it would never end, or never start
        QFAIL("it was opened");
    } catch (const Exception& error) {
        // The table's name "T" leads the message, then the path in quotes, then the reason.
        QCOMPARE(error.message(), QStringLiteral("T: Cannot open file \"%1\". %2").arg(file, reason));
    }
    QCOMPARE(table->state(), TableState::Inactive);
}

void TestTableFile::missingFolderCreated()
{
    const QString file = path("a/b/c/t.dat");
    auto table = makeTable(file);
    defineFields(*table);
    table->createDataSet();
    addRow(*table, QStringLiteral("one"));
    table->close();
    QCOMPARE(readPacket(file).rows.size(), 1);
}

void TestTableFile::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // An empty file and a file the codec cannot parse; only the start of each message is fixed,
    // because the file and reason follow.
    QTest::newRow("empty") << QByteArray() << "T: Missing data provider or data packet";
    QTest::newRow("not a packet") << QByteArray("garbage") << "Mismatch in datapacket.";
}

void TestTableFile::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString file = path("t.dat");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    auto table = makeTable(file);
    try {
        table->open();
        QFAIL("a refused file was opened");
    } catch (const TableFileError& error) {
        // The fixed text first, then the file and the reason.
        QVERIFY2(error.message().startsWith(expected), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("\"%1\"").arg(file)), qPrintable(error.message()));
        // fileName carries the path apart from the text, so a caller can name the file without
        // parsing the message.
        QCOMPARE(error.fileName(), file); // for the caller to name
    }
    QCOMPARE(table->state(), TableState::Inactive);
    // Destroying the table runs its close; since it never opened, the original bytes must still be
    // there afterwards.
    table.reset(); // closing a table that never opened writes nothing
    QFile again(file);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes);
}

void TestTableFile::oversizedFileRefused_data()
{
    QTest::addColumn<qint64>("size");
    // qint64(2) << 40 is 2,199,023,255,552 bytes; the second row tests the bound itself,
    // MaxFileSize plus one.
    QTest::newRow("2 TiB, sparse") << (qint64(2) << 40);
    QTest::newRow("one byte beyond the bound") << TableFile::MaxFileSize + 1;
}

void TestTableFile::oversizedFileRefused()
{
    QFETCH(qint64, size);
    // A sparse file: its size costs no disk, and a reader that believed it would ask for all of it.
    const QString file = path("big.dat");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // resize makes a sparse file; where the file system cannot, the case is skipped rather than
    // failed.
    if (!out.resize(size))
        QSKIP(qPrintable(QStringLiteral("this file system holds no sparse file of that size: ") +
                         out.errorString()));
    out.close();
    auto table = makeTable(file);
    try {
        table->open();
        QFAIL("an oversized file was opened");
    } catch (const TableFileError& error) {
        // The refusal comes from the size alone, before any read, and the message gives the exact
        // byte count.
        QCOMPARE(
            error.message(),
            QStringLiteral("T: Cannot open file \"%1\". The file holds %2 bytes, more than the 512 MiB a "
                           "table file may hold.")
                .arg(file)
                .arg(size));
        QCOMPARE(error.fileName(), file);
    }
    QCOMPARE(table->state(), TableState::Inactive);
    table.reset();
    // Destroying the unopened table must neither truncate nor rewrite the file.
    QCOMPARE(QFileInfo(file).size(), size); // nothing written over it
}

void TestTableFile::longValuesReadWhole()
{
    const QString file = path("t.dat");
    TablePacket packet = onePlainRow();
    // A 300-character value in the first field.
    const QString longName(300, QLatin1Char('n'));
    packet.rows.first().values[0] = longName;
    writePacket(file, packet);
    auto table = makeTable(file);
    table->open();
    QCOMPARE(table->value(QStringLiteral("name")).toString(), longName);
    // Editing another field and posting must not shorten the long value, in the table or in the
    // file written on close.
    table->edit(); // another field edited: the long value stays whole
    table->setValue(QStringLiteral("at"), QTime(3, 0));
    table->post();
    QCOMPARE(table->value(QStringLiteral("name")).toString(), longName);
    table->close();
    QCOMPARE(readPacket(file).rows.last().values.at(0).toString(), longName);
}

void TestTableFile::extraFieldsKept()
{
    const QString file = path("t.dat");
    TablePacket packet = onePlainRow();
    // A fifth field that defineFields does not define, with a value in the one row; the table
    // takes its fields from the file.
    packet.fields.append(stringField(QStringLiteral("extra"), 5));
    packet.rows.first().values.append(QStringLiteral("kept"));
    writePacket(file, packet);
    auto table = makeTable(file);
    table->open();
    QCOMPARE(table->fieldCount(), 5);
    addRow(*table, QStringLiteral("two"));
    table->close();
    const TablePacket written = readPacket(file);
    QCOMPARE(written.fields.size(), 5);
    QCOMPARE(written.fields.last().name, QStringLiteral("extra"));
    // The extra field and its value in the original row are both written back.
    QCOMPARE(written.rows.first().values.last().toString(), QStringLiteral("kept"));
}

void TestTableFile::presentationSurvivesReopen()
{
    const QString file = path("t.dat");
    auto table = makeTable(file);
    defineFields(*table);
    // The field object is taken before createDataSet, and its label is set on it.
    TableField* const name = &table->fieldByName(QStringLiteral("name"));
    name->setDisplayLabel(QStringLiteral("Task Name"));
    table->createDataSet();
    table->close();
    table->open();
    // Close and reopen keep the same field object, so the pointer and its display label are
    // unchanged; its component name is the field name with a leading underscore.
    QCOMPARE(&table->fieldByName(QStringLiteral("name")), name);
    QCOMPARE(name->displayLabel(), QStringLiteral("Task Name"));
    QCOMPARE(name->componentName(), QStringLiteral("_name"));
}

void TestTableFile::failingAfterOpenLeavesTableClosed()
{
    const QString file = path("t.dat");
    writePacket(file, onePlainRow());
    auto table = makeTable(file);
    // The handler looks up a field the file does not have, which throws inside open after the data
    // has been read.
    table->events().afterOpen = [](ClientTable& t) { t.fieldByName(QStringLiteral("taskname")); };
    try {
        table->open();
        QFAIL("the open went through");
    } catch (const Exception& error) {
        QCOMPARE(error.message(), QStringLiteral("T: Field 'taskname' not found"));
    }
    // The exception from the handler leaves the table closed rather than half open.
    QCOMPARE(table->state(), TableState::Inactive);
}

HOURGLEN_TEST_MAIN_CORE(TestTableFile)
#include "tst_TableFile.moc"
