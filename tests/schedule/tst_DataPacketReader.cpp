/*
 * Checks the data packet reader of TDataPacketCodec against byte strings built by hand. onePacket
 * wraps a FIELD list and one ROW in the DATAPACKET, METADATA and ROWDATA frame, fieldXml makes a
 * field named v, read decodes through a new codec, and refusal turns a thrown Exception into its
 * message. The data-driven slots pair each packet with the expected value, field definition or
 * refusal message. They cover text encodings, value formats, Base64 memos, change logs, extreme
 * sizes and nesting, and writing back through write. Each value test expects exactly one row
 * holding one value whose validity, type and content match.
 */
#include "common/TestMain.h"
#include "schedule/packet/DataPacketCodec.h"
#include "schedule/packet/DataPacketText.h"
#include "toolkit/base/Exception.h"

#include "common/ScheduleFixture.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace ScheduleFixture;

namespace {

// The default prolog names no encoding, so packets built with it are read as windows-1252, as the
// row for undeclared UTF-8 bytes shows; the two trailing spaces stand between the prolog and the
// root element.
const QByteArray Declaration = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";

// A packet of the given FIELD elements and one ROW with the given attributes.
QByteArray onePacket(const QByteArray& fields, const QByteArray& rowAttributes,
                     const QByteArray& declaration = Declaration)
{
    // The pieces are joined as raw bytes, so rowAttributes reaches the reader exactly as written,
    // and tests put entities, references and raw control bytes straight into it. With an empty
    // declaration the packet begins with <DATAPACKET>.
    return declaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
           "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW " + rowAttributes + "/></ROWDATA></DATAPACKET>";
}

QByteArray fieldXml(const QByteArray& type, const QByteArray& extra = {})
{
    // The field is always named v, the attribute that onePacket rows fill in. extra is appended
    // inside the tag, so it must begin with a space.
    return "<FIELD attrname=\"v\" fieldtype=\"" + type + "\"" + extra + "/>";
}

TablePacket read(const QByteArray& bytes)
{
    // Each call builds its own codec.
    return TDataPacketCodec().read(bytes);
}

// Returns the message of the Exception that the reader throws, or the marker "(read)" if the
// packet is accepted. No expected message equals that marker, so an accepted packet fails the
// comparison and the output shows it.
QString refusal(const QByteArray& bytes)
{
    try {
        read(bytes);
    } catch (const Exception& error) {
        return error.message();
    }
    return QStringLiteral("(read)");
}

} // namespace

class TestDataPacketReader final : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a packet whose one row holds the value under test, together with the QVariant
    // expected; an invalid QVariant means the value must be absent.
    void value_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected");
        const auto text = [](const char* t) { return QVariant(QString::fromUtf8(t)); };
        const QByteArray str = fieldXml("string", " WIDTH=\"20\"");
        const QByteArray utf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  ";

        // The UTF-8 byte-order mark makes the bytes read as UTF-8 even though the declaration
        // names no encoding, so C3 A9 becomes one é.
        QTest::newRow("byte-order mark")
            << "\xEF\xBB\xBF" + onePacket(str, "v=\"caf\xC3\xA9\"") << text("café");
        QTest::newRow("UTF-8 declaration")
            << onePacket(str, "v=\"caf\xC3\xA9\"", utf8Declaration) << text("café");
        // One character of each UTF-8 length, from one byte to four, including U+FFFD written out
        // as bytes and a character from the last plane, must come through unchanged.
        QTest::newRow("UTF-8 sequences of every length")
            << onePacket(
                   str,
                   "v=\"a \xC3\xA9 \xD0\x96 \xE4\xB8\xAD \xEF\xBF\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD\"",
                   utf8Declaration)
            << text("a é Ж 中 \uFFFD 😀 \U0010FFFD");
        // The encoding name in the declaration is matched without regard to case; this prolog also
        // leaves out standalone and the trailing spaces.
        QTest::newRow("utf-8 declaration in lower case")
            << onePacket(str, "v=\"caf\xC3\xA9\"", "<?xml version=\"1.0\" encoding=\"utf-8\"?>")
            << text("café");
        // With no mark and no declaration the bytes are windows-1252, so 0x80 and 0x9F give € and
        // Ÿ instead of C1 control codes.
        QTest::newRow("windows-1252 without declaration")
            << onePacket(str, "v=\"\xE9\x80\x9F\"", "") << text("é€Ÿ");
        QTest::newRow("windows-1252 declared")
            << onePacket(str, "v=\"\xE9\x80\"", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>")
            << text("é€");
        // Other encodings are read as what their declaration says, by their common names too.
        const auto declaring = [](const char* name) -> QByteArray {
            return "<?xml version=\"1.0\" encoding=\"" + QByteArray(name) + "\" standalone=\"yes\"?>  ";
        };
        // The same word comes from three different byte sequences, each decoded by the encoding
        // its own declaration names.
        QTest::newRow("ISO-8859-5") << onePacket(str, "v=\"\xB6\xE3\xDA\"", declaring("ISO-8859-5"))
                                    << text("Жук");
        QTest::newRow("windows-1251")
            << onePacket(str, "v=\"\xC6\xF3\xEA\"", declaring("windows-1251")) << text("Жук");
        QTest::newRow("KOI8-R") << onePacket(str, "v=\"\xF6\xD5\xCB\"", declaring("KOI8-R")) << text("Жук");
        // The trail byte of 表 is the backslash's byte: it stays part of its letter.
        QTest::newRow("Shift_JIS") << onePacket(str, "v=\"\x93\x8C\x8B\x9E\x95\x5C\x8E\xA6\"",
                                                declaring("Shift_JIS"))
                                   << text("東京表示");
        // The alias without a hyphen is accepted as UTF-8.
        QTest::newRow("UTF8") << onePacket(str, "v=\"caf\xC3\xA9\"", declaring("UTF8")) << text("café");
        QTest::newRow("latin1") << onePacket(str, "v=\"caf\xE9\"", declaring("latin1")) << text("café");
        // A declared ISO-8859-1 is still decoded as windows-1252, as 0x80 giving € shows; the
        // latin1 row above uses only a byte on which both agree.
        QTest::newRow("ISO-8859-1 as windows-1252")
            << onePacket(str, "v=\"\xE9\x80\"", declaring("ISO-8859-1")) << text("é€");
        QTest::newRow("cp1252") << onePacket(str, "v=\"\x80\x9F\"", declaring("cp1252")) << text("€Ÿ");
        // Under the default Declaration, bytes that would be valid UTF-8 are still taken one at a
        // time, so C3 A9 gives two letters.
        QTest::newRow("UTF-8 bytes undeclared are windows-1252")
            << onePacket(str, "v=\"\xC3\xA9\"") << text("Ã©");
        QTest::newRow("entities") << onePacket(str, "v=\"&amp;&lt;&gt;&quot;&apos;\"") << text("&<>\"'");
        // Decimal and hexadecimal references, with leading zeros, a tab and a character beyond the
        // Basic Multilingual Plane, each give their one character.
        QTest::newRow("character references")
            << onePacket(str, "v=\"C:&#092;x&#009;&#x41;&#x42;&#1046;&#128512;\"")
            << text("C:\\x\tAB"
                    "Ж😀");
        // References to carriage return and line feed give those two characters, not spaces.
        QTest::newRow("line break references") << onePacket(str, "v=\"a&#013;&#010;b\"") << text("a\r\nb");
        // A field the row has no attribute for gives an invalid QVariant, which value() tells
        // apart from the empty string in the next row.
        QTest::newRow("missing attribute is null") << onePacket(str, "other=\"x\"") << QVariant();
        QTest::newRow("empty text") << onePacket(str, "v=\"\"") << text("");
        // Type words are matched without regard to case.
        QTest::newRow("type word STRING") << onePacket(fieldXml("STRING"), "v=\"x\"") << text("x");

        // Dates are eight digits yyyymmdd, or have separators, in which case the day may have one
        // digit and a two-digit year such as 12 reads as 2012; an empty value gives no date.
        const QByteArray date = fieldXml("date");
        QTest::newRow("date") << onePacket(date, "v=\"20120428\"") << QVariant(QDate(2012, 4, 28));
        QTest::newRow("date with separators")
            << onePacket(date, "v=\"2012-04-28\"") << QVariant(QDate(2012, 4, 28));
        QTest::newRow("date with one day digit")
            << onePacket(date, "v=\"2012/04/5\"") << QVariant(QDate(2012, 4, 5));
        // Four year digits with a leading zero give year 990; one or three year digits are refused
        // in refused_data.
        QTest::newRow("year 990") << onePacket(date, "v=\"09900101\"") << QVariant(QDate(990, 1, 1));
        QTest::newRow("two-digit year") << onePacket(date, "v=\"12-04-28\"") << QVariant(QDate(2012, 4, 28));
        QTest::newRow("date: empty") << onePacket(date, "v=\"\"") << QVariant();

        const QByteArray time = fieldXml("time");
        // Times are hh:mm:ss followed directly by milliseconds with no separator, so 05250 is 5
        // seconds and 250 milliseconds; the milliseconds may be left out.
        QTest::newRow("time") << onePacket(time, "v=\"14:30:05250\"") << QVariant(QTime(14, 30, 5, 250));
        QTest::newRow("time without milliseconds")
            << onePacket(time, "v=\"14:30:05\"") << QVariant(QTime(14, 30, 5));
        QTest::newRow("time 08:15:00") << onePacket(time, "v=\"08:15:00\"") << QVariant(QTime(8, 15));
        QTest::newRow("time with milliseconds")
            << onePacket(time, "v=\"08:15:00375\"") << QVariant(QTime(8, 15, 0, 375));
        // The largest time accepted; hour 24, minute 60 and 60000 in the last group are refused in
        // refused_data.
        QTest::newRow("time: last millisecond")
            << onePacket(time, "v=\"23:59:59999\"") << QVariant(QTime(23, 59, 59, 999));
        // Hours alone are enough, and the minutes and seconds become zero.
        QTest::newRow("time: hours only") << onePacket(time, "v=\"07\"") << QVariant(QTime(7, 0));
        QTest::newRow("time: empty") << onePacket(time, "v=\"\"") << QVariant();

        // A bin.hex field with SUBTYPE Text is a memo. Its value is decoded as Base64 when it
        // passes as Base64 and is then read as text; otherwise the value is kept as written.
        const QByteArray memo = fieldXml("bin.hex", " SUBTYPE=\"Text\"");
        QTest::newRow("memo") << onePacket(memo, "v=\"SGVsbG8NCldvcmxk\"") << text("Hello\r\nWorld");
        // 100 bytes give 136 Base64 characters, so a break at 76 leaves one full line and a last
        // line of 60, the shape of line-wrapped Base64.
        const QByteArray lines = QByteArray(100, 'm').toBase64();
        QTest::newRow("memo in lines of 76")
            << onePacket(memo, "v=\"" + lines.left(76) + "&#013;&#010;" + lines.mid(76) + "\"")
            << QVariant(QString(100, QLatin1Char('m')));
        // The same break written as a raw line feed instead of references still decodes.
        QTest::newRow("memo in raw lines of 76")
            << onePacket(memo, "v=\"" + lines.left(76) + "\n" + lines.mid(76) + "\"")
            << QVariant(QString(100, QLatin1Char('m')));
        // The decoded bytes are read as windows-1252, unless, as the next row's name says, they
        // begin with the UTF-8 byte-order mark and are then read as UTF-8.
        QTest::newRow("memo in windows-1252") << onePacket(memo, "v=\"6YA=\"") << text("é€");
        QTest::newRow("memo as UTF-8 behind a mark") << onePacket(memo, "v=\"77u/0JY=\"") << text("Ж");
        // These values do not pass as Base64: words with spaces, a length that is not a multiple
        // of four, data after padding, or short words. Each is kept exactly as written.
        QTest::newRow("plain-text memo") << onePacket(memo, "v=\"This is memo 1\"") << text("This is memo 1");
        QTest::newRow("plain-text memo of bad length") << onePacket(memo, "v=\"abcde\"") << text("abcde");
        QTest::newRow("plain-text memo with data after padding")
            << onePacket(memo, "v=\"ab==cd==\"") << text("ab==cd==");
        QTest::newRow("short words are text, not Base64")
            << onePacket(memo, "v=\"Good luck\"") << text("Good luck");
        // Lines of 40, 60 and 36 characters are not the equal-length lines of wrapped Base64, so
        // the value is kept as text with its line feeds.
        QTest::newRow("lines of unequal length are text")
            << onePacket(memo, "v=\"" + lines.left(40) + "&#010;" + lines.mid(40, 60) + "&#010;" +
                                   lines.mid(100) + "\"")
            << QVariant(
                   QString::fromLatin1(lines.left(40) + "\n" + lines.mid(40, 60) + "\n" + lines.mid(100)));
        QTest::newRow("empty memo") << onePacket(memo, "v=\"\"") << text("");
        // Without SUBTYPE Text a bin.hex value is binary: it is decoded to a QByteArray, here the
        // two bytes 00 and FF.
        QTest::newRow("binary blob") << onePacket(fieldXml("bin.hex"), "v=\"AP8=\"")
                                     << QVariant(QByteArray("\x00\xFF", 2));

        // Every integer type, signed or not, arrives as qlonglong, so the whole ui4 range fits;
        // value() compares the metatype, so an int would fail.
        QTest::newRow("i2") << onePacket(fieldXml("i2"), "v=\"-12\"") << QVariant(qlonglong(-12));
        QTest::newRow("i4") << onePacket(fieldXml("i4"), "v=\"2147483647\"")
                            << QVariant(qlonglong(2147483647));
        QTest::newRow("ui4") << onePacket(fieldXml("ui4"), "v=\"4294967295\"")
                             << QVariant(qlonglong(4294967295));
        QTest::newRow("r8") << onePacket(fieldXml("r8"), "v=\"4.5\"") << QVariant(4.5);
        QTest::newRow("boolean TRUE") << onePacket(fieldXml("boolean"), "v=\"TRUE\"") << QVariant(true);
        QTest::newRow("boolean false") << onePacket(fieldXml("boolean"), "v=\"false\"") << QVariant(false);
        // A dateTime is the date, a T, and then the time in the same form as above; a bare date
        // gives midnight.
        QTest::newRow("dateTime") << onePacket(fieldXml("dateTime"), "v=\"19950202T01:05:03000\"")
                                  << QVariant(QDateTime(QDate(1995, 2, 2), QTime(1, 5, 3)));
        QTest::newRow("dateTime as date") << onePacket(fieldXml("dateTime"), "v=\"19880412\"")
                                          << QVariant(QDateTime(QDate(1988, 4, 12), QTime(0, 0)));
        QTest::newRow("SQLdateTime") << onePacket(fieldXml("SQLdateTime"), "v=\"20200101T23:59:59500\"")
                                     << QVariant(QDateTime(QDate(2020, 1, 1), QTime(23, 59, 59, 500)));
        // fixed and fixedFMT stay strings, so trailing zeros such as those in 12.3400 are kept
        // exactly.
        QTest::newRow("fixed") << onePacket(fieldXml("fixed"), "v=\"12.3400\"") << text("12.3400");
        QTest::newRow("fixedFMT") << onePacket(fieldXml("fixedFMT"), "v=\"-0.5\"") << text("-0.5");
        // Indentation and line breaks between elements are ignored, as is the newline after the
        // prolog.
        QTest::newRow("whitespace between elements")
            << QByteArray(
                   "<?xml version=\"1.0\"?>\n<DATAPACKET Version=\"2.0\">\n  <METADATA>\n    <FIELDS>\n"
                   "      <FIELD attrname=\"v\" fieldtype=\"string\"/>\n    </FIELDS>\n    <PARAMS/>\n"
                   "  </METADATA>\n  <ROWDATA>\n    <ROW v=\"x\"/>\n  </ROWDATA>\n</DATAPACKET>\n")
            << text("x");
        // A colon in a name is part of the name; replace renames the field to a:v, and the row
        // attribute uses the same name.
        QTest::newRow("names with a colon")
            << onePacket(fieldXml("string").replace("\"v\"", "\"a:v\""), "a:v=\"x\"") << text("x");
        // RowState may stand after the values and is not counted as one, since value() expects
        // exactly one value.
        QTest::newRow("RowState 0 in any place") << onePacket(str, "v=\"x\" RowState=\"0\"") << text("x");

        // Control characters stand in the file as they are, or as references.
        const auto chars = [](std::initializer_list<char16_t> units) {
            // Appends each UTF-16 unit as a QChar, so a zero unit stays inside the string instead
            // of ending a literal.
            QString t;
            for (const char16_t u : units)
                t.append(QChar(u));
            return QVariant(t);
        };
        // Control characters that XML 1.0 does not allow are still taken as characters when given
        // by reference, whether decimal or hexadecimal.
        QTest::newRow("reference to a control character")
            << onePacket(str, "v=\"a&#1;b\"") << chars({'a', 1, 'b'});
        QTest::newRow("hexadecimal references to control characters")
            << onePacket(str, "v=\"&#x1B;&#x0;&#31;\"") << chars({0x1B, 0, 0x1F});
        // Raw bytes below 0x20 and 0x7F are kept as well: under the default prolog, under a UTF-8
        // declaration, and behind a byte-order mark.
        QTest::newRow("raw escape byte")
            << onePacket(str, "v=\"a\x1B[0m\"") << chars({'a', 0x1B, '[', '0', 'm'});
        // Under the UTF-8 declaration the escape byte stays one unit and C3 A9 joins into one,
        // giving two units in all.
        QTest::newRow("raw escape byte under a UTF-8 declaration")
            << onePacket(str, "v=\"\x1B\xC3\xA9\"", utf8Declaration) << chars({0x1B, 0xE9});
        QTest::newRow("raw control bytes behind a byte-order mark")
            << "\xEF\xBB\xBF" + onePacket(str, "v=\"\x01\x7F\x02\"") << chars({1, 0x7F, 2});
        // The length 7 keeps the zero byte inside the QByteArray instead of letting it end the
        // literal.
        QTest::newRow("raw zero byte") << onePacket(str, QByteArray("v=\"a\0b\"", 7)) << chars({'a', 0, 'b'});
        // U+FFFE and U+FFFF are kept when given by reference.
        QTest::newRow("references to the two non-characters")
            << onePacket(str, "v=\"&#65534;&#xFFFF;\"") << chars({0xFFFE, 0xFFFF});
        // Private-use characters, raw or by reference and mixed with a control character, come
        // through unit for unit.
        QTest::newRow("private-use characters as they are")
            << onePacket(str, "v=\"\xEE\x80\x80\xEE\x84\x81\xEE\x80\x80\x01\"", utf8Declaration)
            << chars({0xE000, 0xE101, 0xE000, 1});
        QTest::newRow("private-use characters as references")
            << onePacket(str, "v=\"&#57344;&#57601;&#1;&#57344;&#57344;\"")
            << chars({0xE000, 0xE101, 1, 0xE000, 0xE000});
        // Two references to the halves of a surrogate pair combine into the one character they
        // encode.
        QTest::newRow("surrogate pair as two references")
            << onePacket(str, "v=\"&#55357;&#56832;\"") << text("\U0001F600");
        // A lone half becomes U+FFFD and leaves its neighbours as they are.
        QTest::newRow("half a surrogate pair") << onePacket(str, "v=\"a&#55357;b\"") << text("a\uFFFDb");
        QTest::newRow("control character in a memo")
            << onePacket(memo, "v=\"x&#1;y\"") << chars({'x', 1, 'y'});
        // In a date the control character is dropped before the digits are read, so the value is
        // still 28 April 2012.
        QTest::newRow("control character in a date is skipped")
            << onePacket(date, "v=\"2012&#1;0428\"") << QVariant(QDate(2012, 4, 28));

        // UTF-16, with or without a byte-order mark, is read as UTF-16.
        const QString packet16 = QString::fromUtf8(onePacket(str, "v=\"caf\xC3\xA9 \xD0\x96\"", ""));
        // Encodes the packet, which has no declaration, as UTF-16 and puts mark in front of it;
        // with an empty mark the reader must recognise UTF-16 from the bytes alone.
        const auto utf16 = [&](QStringConverter::Encoding encoding, const QByteArray& mark) -> QByteArray {
            QStringEncoder encoder(encoding);
            return mark + QByteArray(encoder(packet16));
        };
        QTest::newRow("UTF-16LE without byte-order mark")
            << utf16(QStringConverter::Utf16LE, {}) << text("café Ж");
        QTest::newRow("UTF-16BE without byte-order mark")
            << utf16(QStringConverter::Utf16BE, {}) << text("café Ж");
        QTest::newRow("UTF-16LE behind its mark")
            << utf16(QStringConverter::Utf16LE, "\xFF\xFE") << text("café Ж");
        QTest::newRow("UTF-16BE behind its mark")
            << utf16(QStringConverter::Utf16BE, "\xFE\xFF") << text("café Ж");
    }

    // A thrown Exception fails the row with its message. Validity is compared first so that a
    // missing value differs from an empty one, and then the metatype, so that 12 as a qlonglong
    // differs from "12", before the values are compared.
    void value()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        TablePacket packet;
        try {
            packet = read(bytes);
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.message()));
        }
        QCOMPARE(packet.rows.size(), 1);
        QCOMPARE(packet.rows[0].values.size(), 1);
        const QVariant actual = packet.rows[0].values[0];
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(actual.metaType(), expected.metaType());
            QCOMPARE(actual, expected);
        }
    }

    // Runs all 256 bytes through the system's windows-1252 decoder and checks both directions:
    // FromAnsi must give what the system gives, and AnsiByte must map that first character back to
    // the same byte. Ж is not in the code page, so AnsiByte gives nothing for it.
    void windows1252LikeTheSystemConversion()
    {
        QStringDecoder system("windows-1252");
        QVERIFY(system.isValid());
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString expected = system(QByteArrayView(&byte, 1));
            QCOMPARE(DataPacketText::FromAnsi(QByteArrayView(&byte, 1)), expected);
            QCOMPARE(DataPacketText::AnsiByte(expected.front().unicode()), std::optional<char>(byte));
        }
        QCOMPARE(DataPacketText::AnsiByte(u'\u0416'), std::nullopt);
    }

    // Each row pairs bytes with the exact message that the reader's Exception must carry; mismatch
    // and badType are the fixed openings of two families of messages.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString mismatch = QStringLiteral("Mismatch in datapacket. ");
        const QString badType = QStringLiteral("Invalid field type. ");
        const QByteArray good = onePacket(fieldXml("string"), "v=\"x\"");
        // An empty input has its own message, outside the mismatch family.
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("Missing data provider or data packet");
        QTest::newRow("byte-order mark alone")
            << QByteArray("\xEF\xBB\xBF") << mismatch + "It holds nothing but its byte-order mark.";
        // Anything before the first < is refused, even a single space. The message names what it
        // found: a printable character in quotes, a space by its byte value, and a zero byte in
        // words.
        QTest::newRow("space first") << " " + good
                                     << mismatch + "It begins with the byte 0x20, not with \"<\".";
        QTest::newRow("text first") << QByteArray("hello")
                                    << mismatch + "It begins with \"h\", not with \"<\".";
        QTest::newRow("zero byte first") << QByteArray("\0\0<DATAPACKET/>", 15)
                                         << mismatch + "It begins with a zero byte, not with \"<\".";
        // The byte-order mark is skipped before this check, so the x after it is what the message
        // names.
        QTest::newRow("text behind a byte-order mark")
            << QByteArray("\xEF\xBB\xBFx<DATAPACKET/>") << mismatch + "It begins with \"x\", not with \"<\".";
        // Line and column give the position just after the offending tag: <TABLE/> is eight bytes
        // long, so the column is 9, and in the next row 12 bytes of <DATAPACKET> plus 7 of <ROWS/>
        // give column 20.
        QTest::newRow("other first element")
            << QByteArray("<TABLE/>")
            << mismatch +
                   "Its first element is <TABLE> (line 1, column 9); a data packet begins with <DATAPACKET>.";
        QTest::newRow("empty DATAPACKET")
            << QByteArray("<DATAPACKET Version=\"2.0\"/>")
            << mismatch + "<DATAPACKET> holds neither <METADATA> nor <ROWDATA>.";
        QTest::newRow("other element in DATAPACKET")
            << QByteArray("<DATAPACKET><ROWS/><ROWDATA/></DATAPACKET>")
            << mismatch +
                   "<DATAPACKET> begins with <ROWS> (line 1, column 20), not with <METADATA> or <ROWDATA>.";
        QTest::newRow("METADATA without FIELDS")
            << QByteArray("<DATAPACKET><METADATA><PARAMS/></METADATA></DATAPACKET>")
            << mismatch + "<METADATA> does not begin with <FIELDS> (line 1, column 32).";
        // Fields are counted from 1, and fieldname alone does not name a field; only attrname or
        // tagname does.
        QTest::newRow("FIELD without attrname")
            << QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/>\n"
                          "<FIELD fieldname=\"v\" fieldtype=\"string\"/></FIELDS></METADATA></DATAPACKET>")
            << mismatch + "Field 2 (line 2, column 42) has no name: neither \"attrname\" nor \"tagname\".";
        // An unknown type word and a missing fieldtype each have their own message, and each names
        // the field.
        QTest::newRow("unknown type word")
            << onePacket(fieldXml("text"), "v=\"x\"")
            << badType + "The field \"v\" has the type \"text\", which is not known.";
        QTest::newRow("no type word") << onePacket("<FIELD attrname=\"v\"/>", "v=\"x\"")
                                      << badType + "The field \"v\" names no type (\"fieldtype\").";
        // A document type declaration is refused outright, together with the internal entity it
        // defines.
        QTest::newRow("document type")
            << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE DATAPACKET [<!ENTITY a \"aaaa\">]><DATAPACKET>"
                          "<ROWDATA/></DATAPACKET>")
            << mismatch + "It has a document type declaration (line 2, column 1); a data packet has none.";

        // Text that is not what its encoding says is refused where it goes wrong.
        const QByteArray utf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  ";
        // Invalid UTF-8 is reported at the offset of the first bad byte, found with indexOf on the
        // same bytes so that the expected offset follows the packet's layout: a stray byte, an
        // encoded surrogate, and an overlong form.
        const QByteArray stray = onePacket(fieldXml("string"), "v=\"Muria\xE9\"", utf8Declaration);
        QTest::newRow("a stray byte under a UTF-8 declaration")
            << stray
            << QStringLiteral(
                   "The datapacket declares the encoding \"UTF-8\", but the byte at offset %1 (0xE9) "
                   "is not UTF-8.")
                   .arg(stray.indexOf('\xE9'));
        // The message names what claimed UTF-8, whether that was the declaration or the byte-order
        // mark.
        const QByteArray surrogate =
            "\xEF\xBB\xBF" + onePacket(fieldXml("string"), "v=\"a\xED\xA0\x80\"", Declaration);
        QTest::newRow("an encoded surrogate behind a byte-order mark")
            << surrogate
            << QStringLiteral(
                   "The datapacket begins with the UTF-8 byte-order mark, but the byte at offset %1 "
                   "(0xED) is not UTF-8.")
                   .arg(surrogate.indexOf('\xED'));
        const QByteArray overlong = onePacket(fieldXml("string"), "v=\"\xC0\xAF\"", utf8Declaration);
        QTest::newRow("an overlong form under a UTF-8 declaration")
            << overlong
            << QStringLiteral(
                   "The datapacket declares the encoding \"UTF-8\", but the byte at offset %1 (0xC0) "
                   "is not UTF-8.")
                   .arg(overlong.indexOf('\xC0'));
        // An encoding name the system does not know, or one with a converter option appended, is
        // refused as unreadable.
        QTest::newRow("an encoding the system does not know")
            << onePacket(fieldXml("string"), "v=\"x\"", "<?xml version=\"1.0\" encoding=\"x-martian\"?>")
            << QStringLiteral("The datapacket's encoding \"x-martian\" cannot be read on this system.");
        QTest::newRow("an encoding with a converter option")
            << onePacket(fieldXml("string"), "v=\"x\"", "<?xml version=\"1.0\" encoding=\"KOI8-R//IGNORE\"?>")
            << QStringLiteral("The datapacket's encoding \"KOI8-R//IGNORE\" cannot be read on this system.");
        // 0x81 begins a two-byte character in Shift_JIS, and a space cannot follow it, so the byte
        // is no text in that encoding.
        const QByteArray sjis =
            onePacket(fieldXml("string"), "v=\"\x81 \"", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>");
        QTest::newRow("a byte that is no text in the declared encoding")
            << sjis
            << QStringLiteral("The datapacket declares the encoding \"Shift_JIS\", but the byte at offset %1 "
                              "(0x81) is not text in it.")
                   .arg(sjis.indexOf('\x81'));
        // A UTF-16 declaration on 8-bit bytes does not switch how they are read; the packet is
        // refused.
        QTest::newRow("8-bit text declared UTF-16")
            << onePacket(fieldXml("string"), "v=\"x\"", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>")
            << QStringLiteral("The datapacket declares the encoding \"UTF-16\", but does not read as it.");

        // A value its field cannot hold names the row, the field and the value.
        const auto secondRow = [](const QByteArray& type, const QByteArray& value) -> QByteArray {
            // Puts value into the field when on the second row, so every message below names row
            // 2, counting rows from 1.
            return Declaration +
                   "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"name\" "
                   "fieldtype=\"string\"/><FIELD attrname=\"when\" fieldtype=\"" +
                   type +
                   "\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW name=\"a\"/><ROW name=\"b\" when=\"" +
                   value + "\"/></ROWDATA></DATAPACKET>";
        };
        const auto notA = [](const char* value, const char* what) -> QString {
            return QStringLiteral(
                       "The datapacket's row 2 holds \"%1\" in the field \"when\", which is not %2.")
                .arg(QString::fromUtf8(value), QString::fromUtf8(what));
        };
        // Each entry gives the test row name, the field type, the value, and the words the message
        // uses for that type. For example, 30 February is refused even though 30 and 02 are each
        // in range, and a year with separators needs two or four digits.
        const struct
        {
            const char* row;
            const char* type;
            const char* value;
            const char* what;
        } values[] = {
            {"date: month 13", "date", "20271340", "a date"},
            {"date: day 32", "date", "20120132", "a date"},
            {"date: 30 February", "date", "20120230", "a date"},
            {"date: one year digit", "date", "1-04-28", "a date"},
            {"date: three year digits", "date", "990-01-01", "a date"},
            {"date: one month digit", "date", "2012-4-28", "a date"},
            {"date: no day", "date", "201204", "a date"},
            {"date: a minus sign", "date", "-20120428", "a date"},
            {"date: a plus sign", "date", "+20120428", "a date"},
            {"time: 25:61:99", "time", "25:61:99", "a time of day"},
            {"time: no digit", "time", "::", "a time of day"},
            {"time: letter first", "time", "T14:30:05000", "a time of day"},
            {"time: hour 24", "time", "24:00:00000", "a time of day"},
            {"time: minute 60", "time", "12:60:00000", "a time of day"},
            {"time: remainder 60000", "time", "12:00:60000", "a time of day"},
            {"time: six digits", "time", "12:00:000001", "a time of day"},
            {"time: a plus sign", "time", "+08:00:00", "a time of day"},
            {"time: a minus sign", "time", "-08:00:00", "a time of day"},
            {"dateTime: bad time", "dateTime", "20200101T25:00:00000", "a date and time"},
            {"dateTime: bad date", "dateTime", "20201301", "a date and time"},
            {"i4: 12abc", "i4", "12abc", "a whole number"},
            {"i4: a word", "i4", "x", "a whole number"},
            {"r8: 1.5e", "r8", "1.5e", "a number"},
            {"boolean: yes", "boolean", "yes", "TRUE or FALSE"},
        };
        for (const auto& value : values)
            QTest::newRow(value.row) << secondRow(value.type, value.value) << notA(value.value, value.what);
        // A value of 100 characters is shown as its first 60 followed by an ellipsis, U+2026.
        QTest::newRow("a long value is shortened")
            << secondRow("date", QByteArray(100, '9'))
            << notA(QByteArray(60, '9').constData(), "a date")
                   .replace(QString(60, u'9'), QString(60, u'9') + QChar(0x2026));
        QTest::newRow("duplicate field") << onePacket(fieldXml("string") + fieldXml("i4"), "v=\"x\"")
                                         << QStringLiteral("Duplicate field name \"v\".");
        // A name that cannot be an XML attribute name, such as one with a space, is refused, and
        // so is RowState, which rows use for their state.
        QTest::newRow("field name no attribute can carry")
            << onePacket("<FIELD attrname=\"a b\" fieldtype=\"string\"/>", "")
            << QStringLiteral("Invalid field name \"a b\".");
        QTest::newRow("field named like the row state")
            << onePacket("<FIELD attrname=\"RowState\" fieldtype=\"i4\"/>", "")
            << QStringLiteral("Invalid field name \"RowState\".");
        // 2,000 fields times 20,000 empty rows would be 40 million values from about 200,000
        // bytes, so the packet is refused by its size.
        QByteArray wide = "<DATAPACKET><METADATA><FIELDS>";
        for (int f = 0; f < 2000; ++f)
            wide += "<FIELD attrname=\"f" + QByteArray::number(f) + "\" fieldtype=\"i4\"/>";
        wide += "</FIELDS></METADATA><ROWDATA>" + QByteArray("<ROW/>").repeated(20000) +
                "</ROWDATA></DATAPACKET>";
        QTest::newRow("more values than the file's size allows")
            << wide << QStringLiteral("The datapacket holds more values than its size allows.");
        // Five bytes whose zero bytes mark them as UTF-16, but which end halfway through a code
        // unit.
        QTest::newRow("UTF-16 cut in the middle of a character")
            << QByteArray("<\0D\0A\0", 5) << QStringLiteral("The datapacket is not valid UTF-16 text.");
        // %1 is replaced by each change log in turn; the packet has a single row.
        const QByteArray log = Declaration + "<DATAPACKET><METADATA><FIELDS>" + fieldXml("string") +
                               "</FIELDS><PARAMS CHANGE_LOG=\"%1\"/></METADATA><ROWDATA><ROW RowState=\"4\" "
                               "v=\"x\"/></ROWDATA></DATAPACKET>";
        const QString badLog = QStringLiteral("Invalid change log in datapacket.");
        // The log must be whole triples of numbers, each naming a row that exists, counted from 1,
        // and no entry may name its own row in its second number.
        QTest::newRow("change log not in threes") << QByteArray(log).replace("%1", "1 0") << badLog;
        QTest::newRow("change log not numbers") << QByteArray(log).replace("%1", "1 0 x") << badLog;
        QTest::newRow("change log beyond the rows") << QByteArray(log).replace("%1", "2 0 4") << badLog;
        QTest::newRow("change log row zero") << QByteArray(log).replace("%1", "0 0 4") << badLog;
        QTest::newRow("change log replacing itself") << QByteArray(log).replace("%1", "1 1 8") << badLog;
    }

    // The message must match exactly, not just begin the same way.
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(refusal(bytes), message);
    }

    // Errors from the XML parser itself only have to name a line and a column; the column number
    // is not checked.
    void parserErrorNamesLineAndColumn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("where");
        const QByteArray good = onePacket(fieldXml("string"), "v=\"x\"");
        // Dropping the last five bytes ends the input inside the closing DATAPACKET tag.
        QTest::newRow("cut short") << good.left(good.size() - 5) << QStringLiteral("line 1, column");
        // &nbsp; is not one of the XML predefined entities, and a packet may not declare it,
        // because document types are refused.
        QTest::newRow("undeclared entity")
            << onePacket(fieldXml("string"), "v=\"&nbsp;\"") << QStringLiteral("line 1, column");
        QTest::newRow("bad tag on line 2")
            << QByteArray("<DATAPACKET>\n<METADATA><FIELDS></FIELDZ>") << QStringLiteral("line 2, column");
        // A control byte inside an element name is a parser error, unlike control bytes in values.
        QTest::newRow("control character in an element name")
            << onePacket(fieldXml("string"), "v=\"x\"").replace("<ROW ", "<RO\x01W ")
            << QStringLiteral("line 1, column");
    }

    void parserErrorNamesLineAndColumn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, where);
        const QString message = refusal(bytes);
        QVERIFY2(message.startsWith(QStringLiteral("Error in datapacket at ")), qPrintable(message));
        QVERIFY2(message.contains(where), qPrintable(message));
    }

    // Packets whose shape would cost the reader far more than their size; each is read within
    // bounds or refused with a message (time and memory are measured by the benchmark).
    void hostileShapes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // empty: read, with this many rows
        QTest::addColumn<int>("rows");

        // 800,000 empty attributes on one row are refused by a limit on the attributes one element
        // may have.
        QByteArray manyAttributes =
            "<DATAPACKET><METADATA><FIELDS>" + fieldXml("string") + "</FIELDS></METADATA><ROWDATA><ROW";
        for (int a = 0; a < 800000; ++a)
            manyAttributes += " a" + QByteArray::number(a) + "=\"\"";
        manyAttributes += "/></ROWDATA></DATAPACKET>";
        QTest::newRow("800,000 attributes on one row")
            << manyAttributes
            << QStringLiteral("The datapacket has more attributes in one element than can be read.") << 0;

        // 850,000 empty rows against 2,000 fields would be 1.7 billion values.
        QByteArray wide = "<DATAPACKET><METADATA><FIELDS>";
        for (int f = 0; f < 2000; ++f)
            wide += "<FIELD attrname=\"f" + QByteArray::number(f) + "\" fieldtype=\"i4\"/>";
        wide += "</FIELDS></METADATA><ROWDATA>" + QByteArray("<ROW/>").repeated(850000) +
                "</ROWDATA></DATAPACKET>";
        QTest::newRow("2,000 fields and 850,000 empty rows")
            << wide << QStringLiteral("The datapacket holds more values than its size allows.") << 0;

        // A million empty rows against the schedule's fields is refused in the same way, from
        // about six million bytes of rows.
        const QByteArray empty = Declaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
                                 scheduleFieldsXml() + "</FIELDS><PARAMS/></METADATA><ROWDATA>" +
                                 QByteArray("<ROW/>").repeated(1000000) + "</ROWDATA></DATAPACKET>";
        QTest::newRow("1,000,000 empty schedule rows")
            << empty << QStringLiteral("The datapacket holds more values than its size allows.") << 0;

        // 20,000 full rows must be read, once as written and once as UTF-16LE with no mark, which
        // doubles the byte count.
        QByteArray tasks = Declaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
                           scheduleFieldsXml() + "</FIELDS><PARAMS/></METADATA><ROWDATA>";
        for (int r = 0; r < 20000; ++r)
            tasks += "<ROW taskname=\"/usr/bin/task" + QByteArray::number(r) +
                     "\" launchtime=\"02:00:00000\" launchcbsun=\"0\" launchcbmon=\"1\" launchcbtue=\"0\" "
                     "launchcbwed=\"0\" launchcbthu=\"0\" launchcbfri=\"0\" launchcbsat=\"0\"/>";
        tasks += "</ROWDATA></DATAPACKET>";
        QTest::newRow("20,000 tasks") << tasks << QString() << 20000;

        QStringEncoder utf16(QStringConverter::Utf16LE);
        QTest::newRow("20,000 tasks in UTF-16 without byte-order mark")
            << QByteArray(utf16(QString::fromLatin1(tasks))) << QString() << 20000;

        // A single value of 4,000,000 characters is read whole.
        QByteArray longValue = onePacket(fieldXml("string"), "v=\"" + QByteArray(4000000, 'x') + "\"");
        QTest::newRow("one value of 4,000,000 characters") << longValue << QString() << 1;

        // Half a million pairs of a reference and a raw escape byte make a million control
        // characters in one value.
        QByteArray controls =
            onePacket(fieldXml("string"), "v=\"" + QByteArray("&#1;\x1B").repeated(500000) + "\"");
        QTest::newRow("a million control characters") << controls << QString() << 1;
    }

    // Rows with a message must be refused with that message; the others must be read with the
    // expected row count and a valid first value in the last row.
    void hostileShapes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(int, rows);
        if (!message.isEmpty()) {
            QCOMPARE(refusal(bytes), message);
            return;
        }
        TablePacket packet;
        try {
            packet = read(bytes);
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.message()));
        }
        QCOMPARE(packet.rows.size(), rows);
        QVERIFY(packet.rows.last().values.first().isValid());
    }

    // Type words are lowered, and flags are read from TRUE, true or True. fieldname gives c its
    // shown name, while c_attr remains the attribute that rows use, so the row's Shown attribute
    // is ignored.
    void fieldDefinitions()
    {
        const QByteArray fields =
            "<FIELD attrname=\"a\" fieldtype=\"STRING\" WIDTH=\"30\" readonly=\"TRUE\" required=\"false\"/>"
            "<FIELD tagname=\"b\" fieldtype=\"Date\" hidden=\"true\" linkfield=\"True\" MYPARAM=\"x&amp;y\" "
            "DECIMALS=\"2\"/>"
            "<FIELD attrname=\"c_attr\" fieldname=\"Shown\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\">"
            "<PARAM Name=\"PROVFLAGS\" Value=\"7\" Type=\"i4\" Roundtrip=\"True\"/></FIELD>";
        const TablePacket packet =
            read(onePacket(fields, "a=\"1\" b=\"20200101\" c_attr=\"dGV4dA==\" Shown=\"ignored\""));
        QCOMPARE(packet.fields.size(), 3);
        const PacketField& a = packet.fields[0];
        QCOMPARE(a.name, QStringLiteral("a"));
        QCOMPARE(a.typeWord, QStringLiteral("string"));
        QCOMPARE(a.kind, FieldKind::String);
        QCOMPARE(a.size, 30);
        QVERIFY(a.readonly);
        QVERIFY(!a.required);
        QVERIFY(a.params.isEmpty());
        const PacketField& b = packet.fields[1];
        QCOMPARE(b.name, QStringLiteral("b"));
        QCOMPARE(b.typeWord, QStringLiteral("date"));
        QVERIFY(b.hidden);
        QVERIFY(b.linkfield);
        // Attributes the reader does not know become params in their order, with entities decoded;
        // MYPARAM is given the type string and DECIMALS i2.
        QCOMPARE(b.params, (QList<PacketParam>{
                               {QStringLiteral("MYPARAM"), QStringLiteral("x&y"), QStringLiteral("string")},
                               {QStringLiteral("DECIMALS"), QStringLiteral("2"), QStringLiteral("i2")}}));
        const PacketField& c = packet.fields[2];
        QCOMPARE(c.name, QStringLiteral("Shown"));
        QCOMPARE(c.attrname, QStringLiteral("c_attr"));
        QCOMPARE(c.kind, FieldKind::Memo);
        QCOMPARE(c.subtype, QStringLiteral("Text"));
        // The fourth member follows Roundtrip: it is true here, and false for Extra in
        // tableParameters, where Roundtrip is absent. The fifth is true for both PARAM elements
        // and false for params made from attributes.
        QCOMPARE(c.params, (QList<PacketParam>{{QStringLiteral("PROVFLAGS"), QStringLiteral("7"),
                                                QStringLiteral("i4"), true, true}}));
        // a is a string field, so 1 stays text; c_attr is decoded as a Text memo.
        QCOMPARE(packet.rows[0].values,
                 (QList<QVariant>{QStringLiteral("1"), QDate(2020, 1, 1), QStringLiteral("text")}));
    }

    // CHANGE_LOG becomes changeLog and not a param, while the other PARAMS attributes and nested
    // PARAM elements become params in order. Writing the packet back must give the same bytes,
    // with the entity restored.
    void tableParameters()
    {
        const QByteArray bytes =
            Declaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fieldXml("i4") +
            "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4\" LCID=\"1033\" OWN=\"o\">"
            "<PARAM Name=\"Extra\" Value=\"&lt;v&gt;\" Type=\"string\"/></PARAMS></METADATA>"
            "<ROWDATA><ROW RowState=\"4\" v=\"5\"/></ROWDATA></DATAPACKET>";
        const TablePacket packet = read(bytes);
        QCOMPARE(packet.changeLog, (QList<uint>{1, 0, 4}));
        QCOMPARE(packet.params,
                 (QList<PacketParam>{{QStringLiteral("LCID"), QStringLiteral("1033"), QStringLiteral("i2")},
                                     {QStringLiteral("OWN"), QStringLiteral("o"), QStringLiteral("string")},
                                     {QStringLiteral("Extra"), QStringLiteral("<v>"),
                                      QStringLiteral("string"), false, true}}));
        QCOMPARE(packet.rows[0].state, 4);
        // Kept and written back as they came.
        QCOMPARE(TDataPacketCodec().write(packet), bytes);
    }

    // Fields beyond the schedule's are kept: owner is the thirteenth, at index 12. Its value, its
    // unknown MINE attribute and its PARAM all come back unchanged when the packet is written.
    void extraFieldsAndParamsWrittenBack()
    {
        const QByteArray bytes =
            Declaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + scheduleFieldsXml() +
            "<FIELD attrname=\"owner\" fieldtype=\"string\" WIDTH=\"20\" MINE=\"1\"><PARAM Name=\"P\" "
            "Value=\"1\" "
            "Type=\"i4\" Roundtrip=\"True\"/></FIELD></FIELDS><PARAMS CHANGE_LOG=\"1 0 4\" LCID=\"1033\" "
            "OTHER=\"x\"/></METADATA><ROWDATA><ROW RowState=\"4\" taskname=\"a\" owner=\"me\"/></ROWDATA>"
            "</DATAPACKET>";
        const TablePacket packet = read(bytes);
        QCOMPARE(packet.fields.size(), 13);
        QCOMPARE(packet.rows[0].values[12], QVariant(QStringLiteral("me")));
        QCOMPARE(TDataPacketCodec().write(packet), bytes);
    }

    // RowState may stand before or after the values; the log's fifteen numbers are five triples,
    // kept as read.
    void rowsAndStates()
    {
        const QByteArray bytes =
            Declaration + "<DATAPACKET><METADATA><FIELDS>" + fieldXml("string") +
            "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 1 8 3 2 8 4 0 4 4 0 2\"/></METADATA><ROWDATA>"
            "<ROW v=\"x\" RowState=\"5\"/><ROW RowState=\"13\" v=\"y\"/><ROW RowState=\"12\" "
            "v=\"z\"/><ROW RowState=\"6\" v=\"d\"/></ROWDATA></DATAPACKET>";
        const TablePacket packet = read(bytes);
        QCOMPARE(packet.rows.size(), 4);
        QCOMPARE(packet.rows[0].state, 5);
        QCOMPARE(packet.rows[1].state, 13);
        QCOMPARE(packet.rows[2].state, 12);
        QCOMPARE(packet.rows[3].state, 6);
        QCOMPARE(packet.rows[0].values[0], QVariant(QStringLiteral("x")));
        QCOMPARE(packet.changeLog.size(), 15);
    }

    // Two field counts, so the match by name is checked on a short row and on a longer one.
    void attributesInAnyOrder_data()
    {
        QTest::addColumn<int>("fields");
        QTest::newRow("few fields") << 5;
        QTest::newRow("many fields") << 40;
    }

    // Values are matched to fields by attribute name, not by position: the row lists the fields
    // last first, with an unknown attribute among them.
    void attributesInAnyOrder()
    {
        QFETCH(int, fields);
        QByteArray defs;
        QByteArray row;
        for (int f = 0; f < fields; ++f) {
            defs += "<FIELD attrname=\"f" + QByteArray::number(f) + "\" fieldtype=\"i4\"/>";
            // Backwards, with a stranger in between.
            row = " f" + QByteArray::number(f) + "=\"" + QByteArray::number(f * 10) + "\"" + row;
            // Put in front when f is 2, so the fields added later come before it and the row reads
            // f3, stranger, f2, f1, f0 at the end.
            if (f == 2)
                row = " stranger=\"1\"" + row;
        }
        const TablePacket packet = read(onePacket(defs, row));
        QCOMPARE(packet.rows[0].values.size(), fields);
        for (int f = 0; f < fields; ++f)
            QCOMPARE(packet.rows[0].values[f], QVariant(qlonglong(f * 10)));
    }

    // nested(200) gives 200 opening and 200 closing x tags, unknown elements inside ROWDATA that
    // are skipped, so the ROW after them is still read.
    void deepNestingIsSkippedOrRefused()
    {
        const auto nested = [](int depth) -> QByteArray {
            return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
        };
        const QByteArray packet = onePacket(fieldXml("string"), "v=\"a\"");
        // Nesting a packet has no use for is skipped while it stays shallow...
        const TablePacket packetRead = read(
            QByteArray(packet).replace("</ROWDATA>", QByteArray(nested(200) + "<ROW v=\"b\"/></ROWDATA>")));
        QCOMPARE(packetRead.rows.size(), 2);
        QCOMPARE(packetRead.rows[1].values[0], QVariant(QStringLiteral("b")));
        // ...and refused before the parser pays for it when deep, closed or left open.
        const QString deep = QStringLiteral("The datapacket nests its elements deeper than can be read.");
        // Nesting 100,000 deep is refused with its own message whether every tag is closed or not;
        // left(300000) keeps exactly the 100,000 three-byte opening tags and none of the closing
        // ones.
        QCOMPARE(refusal(QByteArray(packet).replace("</ROWDATA>", QByteArray(nested(100000) + "</ROWDATA>"))),
                 deep);
        QCOMPARE(refusal(QByteArray(packet).replace("</ROWDATA>", nested(100000).left(300000))), deep);
        // Self-closed elements and end tags do not count as depth.
        QByteArray flat = QByteArray(packet).replace(
            "</ROWDATA>", QByteArray(QByteArray("<y/><z></z>").repeated(1000) + "</ROWDATA>"));
        // 2,000 elements that open and close at once add no depth, so the packet reads with its
        // one row.
        QCOMPARE(read(flat).rows.size(), 1);
    }

    // METADATA after ROWDATA: both rows are kept, but the fields are not taken, so each row has no
    // values.
    void rowsWithoutMetadata()
    {
        // Fields declared after the rows would leave the rows without their values: they are not taken.
        const TablePacket packet =
            read("<DATAPACKET><ROWDATA><ROW a=\"1\"/><ROW/></ROWDATA><METADATA><FIELDS>"
                 "<FIELD attrname=\"a\" fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>");
        QVERIFY(packet.fields.isEmpty());
        QCOMPARE(packet.rows.size(), 2);
        QVERIFY(packet.rows[0].values.isEmpty());
    }

    // When the last row has no taskmemo, its memo is taken from the row it replaces, following the
    // change log through each step. A memo present but empty stays empty, a present memo is kept,
    // and an inserted row takes nothing.
    void memoFromReplacedVersion_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QVariant>("memo"); // of the last row
        const QByteArray old = "<ROW RowState=\"5\" taskname=\"a\" taskmemo=\"b2xk\"/>";
        QTest::newRow("taken from the replaced row")
            << old + "<ROW RowState=\"12\" taskname=\"b\"/>" << QByteArray("1 0 4 2 1 8")
            << QVariant(QStringLiteral("old"));
        QTest::newRow("through two modifications")
            << old + "<ROW RowState=\"13\" taskname=\"b\"/><ROW RowState=\"12\" taskname=\"c\"/>"
            << QByteArray("1 0 4 2 1 8 3 2 8") << QVariant(QStringLiteral("old"));
        QTest::newRow("cleared memo stays cleared")
            << old + "<ROW RowState=\"12\" taskname=\"b\" taskmemo=\"\"/>" << QByteArray("1 0 4 2 1 8")
            << QVariant(QString(QLatin1String("")));
        QTest::newRow("changed memo") << old + "<ROW RowState=\"12\" taskname=\"b\" taskmemo=\"bmV3\"/>"
                                      << QByteArray("1 0 4 2 1 8") << QVariant(QStringLiteral("new"));
        QTest::newRow("an insert takes nothing")
            << old + "<ROW RowState=\"4\" taskname=\"b\"/>" << QByteArray("1 0 4 2 0 4") << QVariant();
    }

    void memoFromReplacedVersion()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QByteArray, log);
        QFETCH(QVariant, memo);
        const QByteArray bytes = Declaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
                                 scheduleFieldsXml() + "</FIELDS><PARAMS CHANGE_LOG=\"" + log +
                                 "\"/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
        const TablePacket packet = read(bytes);
        // TaskMemo indexes the schedule fields; validity is compared first so that a missing memo
        // differs from an empty one.
        const QVariant actual = packet.rows.last().values[TaskMemo];
        QCOMPARE(actual.isValid(), memo.isValid());
        QCOMPARE(actual, memo);
    }
};

HOURGLEN_TEST_MAIN_CORE(TestDataPacketReader)
#include "tst_DataPacketReader.moc"
