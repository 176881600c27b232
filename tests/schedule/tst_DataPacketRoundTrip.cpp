/*
 * Checks that TDataPacketCodec turns a TablePacket into bytes and reads it back unchanged. The
 * cases cover single awkward values, a change log holding several versions of rows, a packet
 * declaring windows-1251, and shared packet files written by other programs. Each test builds or
 * reads a packet, runs it through write and then read, and compares the result with QCOMPARE, so
 * the checks rest on TablePacket's equality. Tests that use shared files first pass through
 * HOURGLEN_SKIP_WITHOUT_SHARED_PACKETS.
 */
#include "common/TestMain.h"
#include "schedule/packet/DataPacketCodec.h"
#include "toolkit/base/Exception.h"

#include "common/ScheduleFixture.h"
#include "common/SharedPackets.h"

#include <QTest>

using namespace ScheduleFixture;

// What the writer writes, the reader reads back unchanged: the schedule record and the real packets
// of other programs.
class TestDataPacketRoundTrip final : public QObject
{
    Q_OBJECT

private:
    // A single codec writes and then reads the packet, so anything the writer drops or the reader
    // alters shows up as an inequality against the input.
    static TablePacket roundTrip(const TablePacket& packet)
    {
        const TDataPacketCodec codec;
        return codec.read(codec.write(packet));
    }

    // Turns a bare file name into the path SharedPackets gives for it.
    static QString shared(const char* name) { return SharedPackets::file(name); }

private slots:
    // Each row puts one value into one column of a schedule row: strings go to TaskName or
    // TaskParm, dates to LaunchDate, times to LaunchTime, memos to TaskMemo.
    void value_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        const auto text = [](const char* t) { return QVariant(QString::fromUtf8(t)); };
        QTest::newRow("ampersand") << int(TaskName) << text("Tom & Jerry");
        QTest::newRow("less-than and greater-than") << int(TaskName) << text("<a> b>c");
        QTest::newRow("double quote") << int(TaskName) << text("say \"hi\"");
        QTest::newRow("apostrophe") << int(TaskName) << text("it's");
        QTest::newRow("backslash path") << int(TaskName) << text("C:\\Program Files\\x.exe");
        QTest::newRow("tab") << int(TaskParm) << text("a\tb");
        QTest::newRow("line breaks in a string") << int(TaskParm) << text("one\r\ntwo\nthree\r");
        QTest::newRow("every escaped character") << int(TaskParm) << text("\t\n\r\"&'<>\\");
        // Text that already looks like an entity must come back literally; the reader must not
        // decode it a second time.
        QTest::newRow("entity-like text") << int(TaskParm) << text("&amp; &#092; &lt;");
        QTest::newRow("empty string") << int(TaskParm) << text("");
        QTest::newRow("windows-1252 letters") << int(TaskName) << text("Grüße € „quoted“ ™");
        QTest::newRow("beyond windows-1252 in a string") << int(TaskName) << text("Жук 中文 😀");
        // Years 990 and 9999 test the narrowest and widest year the date format must keep.
        QTest::newRow("year 990") << int(LaunchDate) << QVariant(QDate(990, 1, 1));
        QTest::newRow("year 9999") << int(LaunchDate) << QVariant(QDate(9999, 12, 31));
        QTest::newRow("milliseconds") << int(LaunchTime) << QVariant(QTime(8, 15, 0, 375));
        QTest::newRow("last millisecond of the day") << int(LaunchTime) << QVariant(QTime(23, 59, 59, 999));
        QTest::newRow("memo with line breaks")
            << int(TaskMemo) << text("{\\rtf1 line one\\par\r\nline two}\r\n");
        QTest::newRow("memo in windows-1252") << int(TaskMemo) << text("café € done");
        QTest::newRow("memo beyond windows-1252") << int(TaskMemo) << text("Привет, 世界 😀\r\n");
        // The memo starts with letters that resemble a byte order mark, and they must come back in
        // the text.
        QTest::newRow("memo that looks like a mark") << int(TaskMemo) << text("ï»¿ three letters");
        // A 5000-character memo shows that long text is not cut short.
        QTest::newRow("long memo") << int(TaskMemo) << QVariant(QString(5000, QLatin1Char('z')));
        QTest::newRow("empty memo") << int(TaskMemo) << text("");
    }

    // The value is compared alone first, so a failure points at that column before the
    // whole-packet comparison runs.
    void value()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        TablePacket packet;
        packet.fields = scheduleFields();
        PacketRow row = weekdayRow(RowState::Inserted, QStringLiteral("mf"));
        row.values[column] = value;
        packet.rows.append(row);
        // A three-number change log goes with the single row, so every value also passes through
        // the change-log path.
        packet.changeLog = {1, 0, 4};
        const TablePacket back = roundTrip(packet);
        QCOMPARE(back.rows.size(), 1);
        QCOMPARE(back.rows[0].values[column], value);
        QCOMPARE(back, packet);
    }

    void changeLogVersions()
    {
        // Row 1 modified twice (states 1, 9, 8), row 4 inserted and deleted, a memo kept and one cleared.
        TablePacket packet;
        packet.fields = scheduleFields();
        // v1, v2 and v3 are successive versions of one row, each copied from the one before with
        // one more change.
        PacketRow v1 = weekdayRow(RowState::Original, QStringLiteral("s"));
        v1.values[TaskName] = QStringLiteral("/bin/true");
        v1.values[TaskMemo] = QStringLiteral("kept");
        PacketRow v2 = v1;
        v2.state = RowState::Original | RowState::Modified;
        v2.values[TaskParm] = QStringLiteral("-x");
        PacketRow v3 = v2;
        v3.state = RowState::Modified;
        v3.values[LaunchTime] = QTime(6, 30);
        PacketRow other = weekdayRow(RowState::Inserted | RowState::Original);
        other.values[TaskMemo] = QStringLiteral("to be cleared");
        PacketRow otherNew = weekdayRow(RowState::Inserted | RowState::Modified);
        PacketRow gone = weekdayRow(RowState::Inserted | RowState::Deleted);
        packet.rows = {v1, v2, v3, other, otherNew, gone};
        // Grouped in threes, e.g. 2,1,8 places the second row after the first with state 8; the
        // sixth row appears twice, with 4 and then with 2.
        packet.changeLog = {2, 1, 8, 3, 2, 8, 4, 0, 4, 5, 4, 8, 6, 0, 4, 6, 0, 2};

        const TDataPacketCodec codec;
        const QByteArray bytes = codec.write(packet);
        // The unchanged memo is left out of both later versions of row 1.
        QCOMPARE(bytes.count("taskmemo=\"a2VwdA==\""), 1);
        // The reader must restore the memo that the writer left out of the later versions.
        TablePacket back = codec.read(bytes);
        // The third row's memo is not written, yet it reads back as "kept" from the first version.
        QCOMPARE(back.rows[2].values[TaskMemo], QVariant(QStringLiteral("kept")));
        // otherNew has no memo while the row it follows had one, so it is written as cleared and
        // reads back as an empty string.
        QCOMPARE(back.rows[4].values[TaskMemo], QVariant(QString(QLatin1String(""))));
        // A cleared memo comes back empty rather than null; everything else is as written.
        back.rows[4].values[TaskMemo] = QVariant();
        QCOMPARE(back, packet);
        // Writing what was read gives the same bytes, so the output depends only on the packet's
        // contents.
        QCOMPARE(codec.write(back), bytes);
    }

    void declaredEncodingKeptThroughASave()
    {
        // Read as windows-1251; saved in the program's own encoding, the letters it cannot hold as
        // references, so the next reading gives the same letters.
        const QByteArray cyrillic =
            "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>  <DATAPACKET "
            "Version=\"2.0\">"
            "<METADATA><FIELDS><FIELD attrname=\"v\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/>"
            "</METADATA><ROWDATA><ROW v=\"\xC6\xF3\xEA \xE9\"/></ROWDATA></DATAPACKET>";
        const TDataPacketCodec codec;
        // The reader decodes the row bytes with the encoding named in the XML declaration.
        const TablePacket packet = codec.read(cyrillic);
        QCOMPARE(packet.rows[0].values[0], QVariant(QStringLiteral("Жук й")));
        const QByteArray saved = codec.write(packet);
        // The references are decimal code points; for example Ж is U+0416, which is 1046. QVERIFY2
        // prints the saved bytes when this fails.
        QVERIFY2(saved.contains("v=\"&#1046;&#1091;&#1082; &#1081;\""), saved.constData());
        QCOMPARE(codec.read(saved), packet);
    }

    void sharedPackets_data()
    {
        // Skipping in the data function skips every row below.
        HOURGLEN_SKIP_WITHOUT_SHARED_PACKETS();
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("current");
        // The second column is the number of rows whose state has no NotCurrent bit set.
        QTest::newRow("country_basic") << shared("country_basic.xml") << 18;
        QTest::newRow("customers_memo_plaintext") << shared("customers_memo_plaintext.xml") << 30;
        QTest::newRow("orders_datetime_mixed") << shared("orders_datetime_mixed.xml") << 205;
        QTest::newRow("countries_changelog_memo_utf8") << shared("countries_changelog_memo_utf8.xml") << 18;
        QTest::newRow("empty_rowdata") << shared("empty_rowdata.xml") << 0;
        QTest::newRow("field_param_child") << shared("field_param_child.xml") << 55;
    }

    void sharedPackets()
    {
        QFETCH(QString, file);
        QFETCH(int, current);
        const QByteArray bytes = readFile(file);
        QVERIFY2(!bytes.isEmpty(), qPrintable(file));
        const TDataPacketCodec codec;
        const TablePacket packet = codec.read(bytes);
        // Any NotCurrent bit excludes a row, so of several versions of a row only those without it
        // are counted.
        const auto count = std::count_if(packet.rows.cbegin(), packet.rows.cend(), [](const PacketRow& row) {
            return !(row.state & RowState::NotCurrent);
        });
        QCOMPARE(int(count), current);
        // Real files must also survive a write followed by a read.
        QCOMPARE(roundTrip(packet), packet);
    }

    void sharedValues()
    {
        HOURGLEN_SKIP_WITHOUT_SHARED_PACKETS();
        const TDataPacketCodec codec;
        const TablePacket country = codec.read(readFile(shared("country_basic.xml")));
        // Float fields read as doubles, so the values below are 2777815.0 and not integers.
        QCOMPARE(country.fields[3].kind, FieldKind::Float);
        QCOMPARE(country.rows[0].values,
                 (QList<QVariant>{QStringLiteral("Argentina"), QStringLiteral("Buenos Aires"),
                                  QStringLiteral("South America"), 2777815.0, 32300003.0}));
        QCOMPARE(country.params.size(), 3);
        // A packet parameter keeps its name, value and type word as text.
        QCOMPARE(country.params[2],
                 (PacketParam{QStringLiteral("LCID"), QStringLiteral("2057"), QStringLiteral("i2")}));
        QVERIFY(country.changeLog.isEmpty());
        // With no change log and no states, a rewrite gives the file's own bytes back.
        QCOMPARE(codec.write(country), readFile(shared("country_basic.xml")));

        const TablePacket customers = codec.read(readFile(shared("customers_memo_plaintext.xml")));
        QCOMPARE(customers.fields[0].kind, FieldKind::Integer);
        QVERIFY(customers.fields[0].readonly);
        QCOMPARE(customers.fields[0].subtype, QStringLiteral("Autoinc"));
        QCOMPARE(customers.fields[13].kind, FieldKind::Memo);
        // Integer fields come back as qlonglong, so a QVariant(int) would not compare equal.
        QCOMPARE(customers.rows[0].values[0], QVariant(qlonglong(1)));
        QCOMPARE(
            customers.rows[0].values[13],
            QVariant(QStringLiteral("VIP status since 1995.  Check on availability for translations (French, "
                                    "Indonesian)")));
        QCOMPARE(customers.rows[1].values[4], QVariant(QStringLiteral("Via Dell'Anguillara 10")));
        // A value the row does not give reads back as an invalid QVariant, not an empty string.
        QVERIFY(!customers.rows[1].values[5].isValid());

        const TablePacket orders = codec.read(readFile(shared("orders_datetime_mixed.xml")));
        QVERIFY(orders.fields[1].required);
        QCOMPARE(orders.fields[2].typeWord, QStringLiteral("dateTime"));
        // A dateTime value that falls at midnight still comes back as a QDateTime, not as a QDate.
        QCOMPARE(orders.rows[0].values[2], QVariant(QDateTime(QDate(1988, 4, 12), QTime(0, 0))));
        QCOMPARE(orders.rows[0].values[3], QVariant(QDateTime(QDate(1988, 5, 3), QTime(12, 0))));
        QCOMPARE(orders.fields[17].subtype, QStringLiteral("Money"));

        const TablePacket countries = codec.read(readFile(shared("countries_changelog_memo_utf8.xml")));
        QCOMPARE(countries.rows.size(), 19);
        QCOMPARE(countries.changeLog.size(), 57);
        // 57 numbers make 19 groups of three, one per row, and the last group refers to row 19.
        QCOMPARE(countries.changeLog.mid(54), (QList<uint>{19, 1, 8}));
        QCOMPARE(countries.rows[0].state, 5);
        QCOMPARE(countries.rows[18].state, 12);
        // Memos in this file are UTF-8 and come back as plain text.
        QCOMPARE(countries.rows[1].values[5], QVariant(QStringLiteral("This is memo 2")));
        QCOMPARE(
            countries.rows[18].values[5],
            QVariant(QStringLiteral("This is memo line 1\r\nThis is memo line 2\r\nThis is memo line 3\r\n"
                                    "This is memo line 4\r\n")));

        const TablePacket empty = codec.read(readFile(shared("empty_rowdata.xml")));
        QCOMPARE(empty.fields.size(), 7);
        QCOMPARE(empty.fields[4].kind, FieldKind::Date);
        QVERIFY(empty.rows.isEmpty());

        const TablePacket child = codec.read(readFile(shared("field_param_child.xml")));
        // A field can carry its own parameters, each with two extra flags besides name, value and
        // type word.
        QCOMPARE(child.fields[0].params,
                 (QList<PacketParam>{
                     {QStringLiteral("PROVFLAGS"), QStringLiteral("7"), QStringLiteral("i4"), true, true}}));
        QCOMPARE(child.rows[0].values[12], QVariant(QDateTime(QDate(1995, 2, 2), QTime(1, 5, 3))));
        // Field parameters are written back byte for byte, the same as the file-level data checked
        // above.
        QCOMPARE(codec.write(child), readFile(shared("field_param_child.xml")));
    }
};

HOURGLEN_TEST_MAIN_CORE(TestDataPacketRoundTrip)
#include "tst_DataPacketRoundTrip.moc"
