/*
 * Checks that TScheduleCodec writes and reads schedule packets with the optional launchifmissed
 * column as a thirteenth field. The writer leaves the field out, byte for byte like a twelve-field
 * file, when every row it writes holds "0" or null there. It declares all thirteen fields once any
 * written row holds another value, and that includes a row kept only through the change log.
 * Reading a twelve-field file adds the field with "0" in each row, so an old file comes back
 * unchanged after a write. Fixture files must round-trip exactly as the plain TDataPacketCodec
 * round-trips them.
 */
#include "common/TestMain.h"
#include "schedule/packet/DataPacketCodec.h"
#include "schedule/packet/ScheduleCodec.h"
#include "schedule/packet/ScheduleRecord.h"

#include "common/ScheduleFixture.h"

#include <QTest>

using namespace ScheduleFixture;

// The schedule file with its optional "Run If Missed" field.
class TestScheduleCodec final : public QObject
{
    Q_OBJECT

private:
    // Index of the optional value in a row, one past the last of the twelve schedule fields.
    static constexpr int LaunchIfMissed = TaskMemo + 1;

    // The twelve schedule fields with the optional one appended as a string of width 2;
    // setWritesThirteenFields counts exactly 13 FIELD elements in the output.
    static QList<PacketField> thirteenFields()
    {
        QList<PacketField> fields = scheduleFields();
        fields.append(field("launchifmissed", "string", FieldKind::String, 2));
        return fields;
    }

    // The Monday task of the file example, with a value for the optional field.
    static PacketRow mondayRow(int state, const QVariant& launchIfMissed)
    {
        // weekdayRow gives twelve values with only the Monday flag set, so launchcbmon is "1" in
        // mondayAttributes; the appended value becomes the thirteenth, matching thirteenFields.
        PacketRow row = weekdayRow(state, QStringLiteral("m"));
        row.values[TaskName] = QStringLiteral("C:\\Tools\\backup.bat");
        row.values[LaunchTime] = QTime(2, 0);
        row.values.append(launchIfMissed);
        return row;
    }

    // Everything up to the end of the twelve FIELD elements; each expectation appends either
    // "</FIELDS>" directly or the thirteenth FIELD first.
    static QByteArray head()
    {
        return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
               scheduleFieldsXml();
    }

    // The attributes the writer must produce for mondayRow, with backslashes as character
    // references and the packet's own time form; no launchifmissed attribute appears here.
    static QByteArray mondayAttributes()
    {
        return "taskname=\"C:&#092;Tools&#092;backup.bat\" launchtime=\"02:00:00000\" launchcbsun=\"0\" "
               "launchcbmon=\"1\" launchcbtue=\"0\" launchcbwed=\"0\" launchcbthu=\"0\" launchcbfri=\"0\" "
               "launchcbsat=\"0\"";
    }

private slots:
    void unsetWritesTheTwelveFieldsByteForByte_data()
    {
        QTest::addColumn<TablePacket>("packet");
        QTest::addColumn<QByteArray>("expected");

        // An inserted row is written with RowState="4", and its change log goes into PARAMS as
        // space-separated numbers; the value "0" still leaves the field out.
        TablePacket inserted;
        inserted.fields = thirteenFields();
        inserted.rows = {mondayRow(RowState::Inserted, QStringLiteral("0"))};
        inserted.changeLog = {1, 0, 4};
        QTest::newRow("one task, 0") << inserted
                                     << head() +
                                            "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA><ROWDATA>"
                                            "<ROW RowState=\"4\" " +
                                            mondayAttributes() + "/></ROWDATA></DATAPACKET>";

        // Rows with state 0 get no RowState attribute, and an empty change log gives a bare PARAMS
        // element; null and "0" both count as unset.
        TablePacket nulls;
        nulls.fields = thirteenFields();
        nulls.rows = {mondayRow(0, QVariant()), mondayRow(0, QStringLiteral("0"))};
        QTest::newRow("null and 0, no log")
            << nulls
            << head() + "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW " + mondayAttributes() + "/><ROW " +
                   mondayAttributes() + "/></ROWDATA></DATAPACKET>";

        // Without a change log only the current rows are written: a replaced version's value is gone.
        TablePacket unwritten;
        unwritten.fields = thirteenFields();
        unwritten.rows = {mondayRow(RowState::Original, QStringLiteral("1")),
                          mondayRow(0, QStringLiteral("0"))};
        // The Original row holds the only "1" and is not written, so the field is left out.
        QTest::newRow("1 only in a row not written")
            << unwritten
            << head() + "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW " + mondayAttributes() +
                   "/></ROWDATA></DATAPACKET>";

        // An empty table still writes the twelve fields and an empty ROWDATA element.
        TablePacket empty;
        empty.fields = thirteenFields();
        QTest::newRow("no rows") << empty
                                 << head() + "</FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>";
    }

    void unsetWritesTheTwelveFieldsByteForByte()
    {
        QFETCH(TablePacket, packet);
        QFETCH(QByteArray, expected);
        // Compares the full output, so any stray attribute or field declaration fails.
        QCOMPARE(TScheduleCodec().write(packet), expected);
    }

    void setWritesThirteenFields_data()
    {
        QTest::addColumn<TablePacket>("packet");
        QTest::addColumn<QByteArray>("rows");

        TablePacket current;
        current.fields = thirteenFields();
        // Both rows are current; a single "1" makes every row carry the attribute, the "0" row
        // included.
        current.rows = {mondayRow(RowState::Inserted, QStringLiteral("1")),
                        mondayRow(RowState::Inserted, QStringLiteral("0"))};
        current.changeLog = {1, 0, 4, 2, 0, 4};
        QTest::newRow("a current task")
            << current
            << "<ROW RowState=\"4\" " + mondayAttributes() + " launchifmissed=\"1\"/><ROW RowState=\"4\" " +
                   mondayAttributes() + " launchifmissed=\"0\"/>";

        // The change log keeps the version before the change; it keeps its value too.
        TablePacket earlier;
        earlier.fields = thirteenFields();
        earlier.rows = {mondayRow(RowState::Inserted | RowState::Original, QStringLiteral("1")),
                        mondayRow(RowState::Inserted | RowState::Modified, QStringLiteral("0"))};
        // Inserted|Original is written as RowState 5 and Inserted|Modified as 12; the earlier
        // version's "1" alone forces the field, though the current row holds "0".
        earlier.changeLog = {1, 0, 4, 2, 1, 8};
        QTest::newRow("an earlier version")
            << earlier
            << "<ROW RowState=\"5\" " + mondayAttributes() + " launchifmissed=\"1\"/><ROW RowState=\"12\" " +
                   mondayAttributes() + " launchifmissed=\"0\"/>";
    }

    void setWritesThirteenFields()
    {
        QFETCH(TablePacket, packet);
        QFETCH(QByteArray, rows);
        const QByteArray bytes = TScheduleCodec().write(packet);
        // The thirteenth FIELD must come last, straight after the twelve from head().
        QVERIFY2(
            bytes.startsWith(QByteArray(head() + "<FIELD attrname=\"launchifmissed\" fieldtype=\"string\" "
                                                 "WIDTH=\"2\"/></FIELDS>")),
            bytes.constData());
        QVERIFY2(bytes.contains(QByteArray("<ROWDATA>" + rows + "</ROWDATA>")), bytes.constData());
        // The twelve plus one, and no more.
        QCOMPARE(bytes.count("<FIELD "), 13);
    }

    void roundTrip()
    {
        TablePacket packet;
        packet.fields = thirteenFields();
        packet.rows = {mondayRow(RowState::Inserted | RowState::Original, QStringLiteral("0")),
                       mondayRow(RowState::Inserted | RowState::Modified, QStringLiteral("1")),
                       mondayRow(RowState::Inserted, QStringLiteral("0"))};
        // The log is not sorted by its first numbers; the round trip must keep it exactly as
        // given.
        packet.changeLog = {1, 0, 4, 3, 0, 4, 2, 1, 8};
        const TScheduleCodec codec;
        const QByteArray bytes = codec.write(packet);
        // Reading the written bytes must give an equal packet, states and log included; the next
        // compare shows that a read followed by a write reproduces the bytes.
        QCOMPARE(codec.read(bytes), packet);
        QCOMPARE(codec.write(codec.read(bytes)), bytes);
    }

    void fileWithoutTheFieldReadsZero()
    {
        // A file as the program wrote it before the field existed: a task inserted, then modified.
        TablePacket old;
        old.fields = scheduleFields();
        old.rows = {weekdayRow(RowState::Inserted | RowState::Original, QStringLiteral("m")),
                    weekdayRow(RowState::Inserted | RowState::Modified, QStringLiteral("mw")),
                    weekdayRow(0, QStringLiteral("f"))};
        old.changeLog = {1, 0, 4, 2, 1, 8};
        // Written with the plain codec and twelve fields, so the bytes lack the optional field
        // entirely.
        const QByteArray bytes = TDataPacketCodec().write(old);

        const TScheduleCodec codec;
        const TablePacket read = codec.read(bytes);
        // The reader appends the field definition itself when the file lacks it.
        QCOMPARE(read.fields.size(), 13);
        QCOMPARE(read.fields.last(), LaunchIfMissedField());
        QCOMPARE(read.rows.size(), 3);
        for (const PacketRow& row : read.rows) {
            QCOMPARE(row.values.size(), 13);
            // Every row, the Original and Modified versions included, gets "0", the value the
            // writer treats as unset.
            QCOMPARE(row.values.last(), QVariant(QStringLiteral("0")));
        }
        // And written back unchanged.
        QCOMPARE(codec.write(read), bytes);
    }

    void fieldPresentIsReadAsItIs()
    {
        TablePacket packet;
        packet.fields = thirteenFields();
        packet.rows = {mondayRow(0, QStringLiteral("1")), mondayRow(0, QVariant())};
        // This file declares the field, so the reader fills in nothing: the null stays invalid
        // rather than becoming "0" as in the old-file case.
        const TablePacket read = TScheduleCodec().read(TDataPacketCodec().write(packet));
        QCOMPARE(read.fields.size(), 13);
        QCOMPARE(read.rows.at(0).values.last(), QVariant(QStringLiteral("1")));
        QVERIFY(!read.rows.at(1).values.last().isValid());
    }

    void fixtureFilesRoundTripUnchanged_data()
    {
        QTest::addColumn<QString>("file");
        // Each name becomes a data row whose path lies under the directory given by
        // HOURGLEN_TEST_DATA.
        for (const char* name : {"edited_schedule.xml", "no_rows.xml", "tool_values.xml"})
            QTest::newRow(name) << QStringLiteral(HOURGLEN_TEST_DATA "/schedule/") + QLatin1String(name);
    }

    void fixtureFilesRoundTripUnchanged()
    {
        QFETCH(QString, file);
        const QByteArray bytes = readFile(file);
        QVERIFY(!bytes.isEmpty());
        const TScheduleCodec codec;
        // The schedule codec's round trip must give exactly what the plain codec's round trip
        // gives for the same bytes.
        QCOMPARE(codec.write(codec.read(bytes)), TDataPacketCodec().write(TDataPacketCodec().read(bytes)));
    }
};

HOURGLEN_TEST_MAIN_CORE(TestScheduleCodec)
#include "tst_ScheduleCodec.moc"
