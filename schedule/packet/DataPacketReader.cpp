/*
 * Reads a data packet, an XML table of field metadata, rows and an optional change log, into a
 * TablePacket. TDataPacketReader::Read first settles the encoding in parserInput, which yields
 * either UTF-8 bytes or decoded text. DataPacketScan then measures depth, attribute pairs and any
 * document type, so costly input is refused before parsing. PacketParser walks DATAPACKET with
 * QXmlStreamReader: fields from METADATA fill the name tables that ROWDATA rows are matched
 * against. After the rows, the change log is checked and replaced memos are filled in; every
 * failure is thrown as an Exception with a message.
 */
#include "schedule/packet/DataPacketReader.h"

#include "schedule/packet/DataPacketEncoding.h"
#include "schedule/packet/DataPacketScan.h"
#include "schedule/packet/DataPacketText.h"
#include "toolkit/base/Exception.h"

#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

using namespace DataPacketText;

namespace {

// Both prefixes open many refusal messages below, which append the particular cause.
const QString Mismatch = QStringLiteral("Mismatch in datapacket.");
const QString InvalidType = QStringLiteral("Invalid field type.");

// Attribute pairs the parser may compare, summed over the elements: about two seconds' work.
// A 20 MB table of 120 fields with every value set stays within it; rows of thousands of
// attributes each do not.
constexpr qint64 MaxAttributePairs = 200'000'000;
// A data packet nests five levels deep; the parser's cost per level is high.
constexpr qint64 MaxDepth = 256;

// Always throws, so code after a call never runs, and a switch case may end on it.
[[noreturn]] void refuse(const QString& message)
{
    throw Exception(message);
}

// A name or value from the file as a message shows it: short enough to read.
QString shown(QStringView text)
{
    constexpr qsizetype Longest = 60;
    // Example: a 100-character name shows as its first 60 characters and an ellipsis.
    if (text.size() <= Longest)
        return text.toString();
    return text.first(Longest).toString() + QChar(0x2026);
}

// Line and column, from 1, of a unit of the text, counted as the parser counts them.
template <typename Text> std::pair<qsizetype, qsizetype> lineAndColumn(Text text, qsizetype at)
{
    qsizetype line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, at - lineStart + 1};
}

bool isAscii(QByteArrayView bytes)
{
    // Bytes all below 0x80 read the same in UTF-8 and Windows-1252, so they can go to the parser
    // unchanged.
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What the parser gets, by the encoding rule: UTF-8 behind a byte-order mark or under a declaration
// that says UTF-8, refused where a byte is not UTF-8; another declared encoding decoded as itself;
// otherwise Windows-1252. The parser reads UTF-8 bytes fastest; a declaration naming any other
// encoding would mislead it, so that text goes to it decoded.
struct ParserInput
{
    QByteArray utf8; // when set, UTF-8 bytes whose declaration names UTF-8 or nothing
    QString text;    // otherwise
};

// UTF-16 text, told by its byte-order mark or, without one, by the zero byte beside the first "<".
std::optional<QStringDecoder::Encoding> utf16Encoding(QByteArrayView bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    // Without a mark, "<" followed by a zero byte is the first character in little-endian UTF-16;
    // a zero byte then "<" is the big-endian form.
    if (bytes.startsWith("\xFF\xFE") || (bytes[0] == '<' && bytes[1] == '\0'))
        return QStringDecoder::Utf16LE;
    if (bytes.startsWith("\xFE\xFF") || (bytes[0] == '\0' && bytes[1] == '<'))
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

QString hexByte(char byte)
{
    // Example: byte 10 reads "0x0A"; the cast keeps bytes above 0x7F from being read as negative
    // where char is signed.
    return QStringLiteral("0x") +
           QString::number(static_cast<unsigned char>(byte), 16).toUpper().rightJustified(2, u'0');
}

void checkUtf8(QByteArrayView bytes, qsizetype skipped, const QString& why)
{
    const qsizetype bad = DataPacketEncoding::FirstInvalidUtf8(bytes);
    // skipped shifts the offset to the whole file's count: a bad byte at 5 after the three-byte
    // mark is reported at offset 8.
    if (bad >= 0)
        refuse(QStringLiteral("The datapacket %1, but the byte at offset %2 (%3) is not UTF-8.")
                   .arg(why)
                   .arg(bad + skipped)
                   .arg(hexByte(bytes[bad])));
}

// A packet begins with "<"; shown names what it begins with instead.
void checkFirst(bool begins, const QString& shown)
{
    if (!begins)
        refuse(Mismatch + QStringLiteral(" It begins with %1, not with \"<\".").arg(shown));
}

QString firstByte(QByteArrayView bytes)
{
    const char c = bytes.front();
    // Shows a zero byte in words, a printable ASCII character other than a blank in quotes, and
    // anything else as hex.
    if (c == '\0')
        return QStringLiteral("a zero byte");
    if (c > 0x20 && c < 0x7F)
        return QStringLiteral("\"%1\"").arg(QChar(c));
    return QStringLiteral("the byte %1").arg(hexByte(c));
}

ParserInput parserInput(const QByteArray& bytes)
{
    using namespace DataPacketEncoding;
    const QByteArrayView view(bytes);
    if (const std::optional<QStringDecoder::Encoding> utf16 = utf16Encoding(view)) {
        // Only a real mark is cut off; a packet told by its zero byte keeps all its bytes.
        const bool marked = view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF");
        const QByteArrayView units = marked ? view.sliced(2) : view;
        QStringDecoder decoder(*utf16, QStringDecoder::Flag::Stateless);
        QString text = decoder(units);
        // An odd byte count leaves half a code unit, which is checked apart from the decoder's own
        // errors.
        if (units.size() % 2 != 0 || decoder.hasError())
            refuse(QStringLiteral("The datapacket is not valid UTF-16 text."));
        if (text.isEmpty())
            refuse(Mismatch + QStringLiteral(" It holds nothing but its byte-order mark."));
        checkFirst(text.front() == u'<',
                   QStringLiteral("U+") +
                       QString::number(text.front().unicode(), 16).toUpper().rightJustified(4, u'0'));
        // Handed over as decoded text, so the parser goes neither by its bytes nor by what its
        // declaration names.
        return {{}, std::move(text)};
    }
    if (view.startsWith("\xEF\xBB\xBF")) {
        const QByteArrayView rest = view.sliced(3);
        if (rest.isEmpty())
            refuse(Mismatch + QStringLiteral(" It holds nothing but its byte-order mark."));
        // The first byte is checked before validity, so a file that merely starts wrong gets the
        // plainer message.
        checkFirst(rest.front() == '<', firstByte(rest));
        checkUtf8(rest, 3, QStringLiteral("begins with the UTF-8 byte-order mark"));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Given as text, since a declaration after the mark may name another encoding that the
        // parser would otherwise follow.
        return {{}, decoder(rest)};
    }
    // From here the file has no mark, and the choice rests on its XML declaration.
    checkFirst(view.front() == '<', firstByte(view));
    const QByteArray declared = DeclaredName(view);
    switch (Classify(declared)) {
    case Declared::Utf8:
        checkUtf8(view, 0, QStringLiteral("declares the encoding \"%1\"").arg(QString::fromLatin1(declared)));
        // Valid UTF-8 under a UTF-8 declaration goes to the parser as the original bytes, its
        // fastest path.
        return {bytes, {}};
    case Declared::Other: {
        QString text = Decode(view, declared);
        // The declaration itself must read the same in the encoding it names.
        if (!text.startsWith(QLatin1String("<?xml")))
            refuse(QStringLiteral("The datapacket declares the encoding \"%1\", but does not read as it.")
                       .arg(QString::fromLatin1(declared)));
        return {{}, std::move(text)};
    }
    case Declared::Windows1252:
        // Passed as text, so the declaration's own name does not steer the parser.
        return {{}, FromAnsi(view)};
    case Declared::None:
        break;
    }
    // No encoding is declared: pure ASCII passes as it is, and anything else is taken as
    // Windows-1252 and re-encoded to UTF-8 bytes, which no declaration contradicts.
    if (isAscii(view))
        return {bytes, {}};
    return {FromAnsi(view).toUtf8(), {}};
}

// Walks one packet with QXmlStreamReader in a single pass; Parse moves the built packet out, so it
// is called once. Fields are read before rows. m_attrnames and m_attrIndex hold the fields'
// attribute names in field order, so a row's attributes can be placed.
class PacketParser
{
public:
    // mapped: the input carries the stand-ins of DataPacketScan, to be turned back in values.
    PacketParser(const ParserInput& input, qsizetype fileSize, bool mapped)
        : m_costLimit(fileSize / 4 * 3 + 65536), m_mapped(mapped)
    {
        m_xml.setNamespaceProcessing(false); // a data packet has no namespaces; "a:b" is just a name
        // Only one of the two inputs is set; a null utf8 array means the text is the input.
        if (input.utf8.isNull())
            m_xml.addData(input.text);
        else
            m_xml.addData(input.utf8);
    }

    TablePacket Parse()
    {
        // The document's first element must be DATAPACKET; text, comments and processing
        // instructions before it are passed over by nextChild.
        if (!nextChild())
            refuse(Mismatch + QStringLiteral(" It holds no element."));
        if (m_xml.qualifiedName() != QLatin1String("DATAPACKET"))
            refuse(Mismatch +
                   QStringLiteral(" Its first element is <%1> (%2); a data packet begins with <DATAPACKET>.")
                       .arg(shown(m_xml.qualifiedName()), where()));
        // first marks DATAPACKET's first child: only that child must be METADATA or ROWDATA, and
        // later unknown children are skipped.
        bool first = true;
        while (nextChild()) {
            const QStringView name = m_xml.qualifiedName();
            // Fields come before the rows that use them; a later METADATA is not taken.
            if (name == QLatin1String("METADATA") && !m_haveMetadata && !m_haveRows) {
                m_haveMetadata = true;
                readMetadata();
            } else if (name == QLatin1String("ROWDATA") && !m_haveRows) {
                m_haveRows = true;
                readRows();
            } else if (first) {
                refuse(
                    Mismatch +
                    QStringLiteral(" <DATAPACKET> begins with <%1> (%2), not with <METADATA> or <ROWDATA>.")
                        .arg(shown(name), where()));
            } else {
                skip();
            }
            first = false;
        }
        // first still being set means DATAPACKET closed with no child at all.
        if (first)
            refuse(Mismatch + QStringLiteral(" <DATAPACKET> holds neither <METADATA> nor <ROWDATA>."));
        // The change log is checked only now, since its row numbers are bounded by the count of
        // rows read.
        checkChangeLog();
        // Runs after the check, so every log entry it uses names existing rows.
        takeReplacedMemos();
        return std::move(m_packet);
    }

private:
    // Where the parser stands: just after the element it read last.
    QString where() const
    {
        // The reader counts columns from 0, hence the 1 added.
        return QStringLiteral("line %1, column %2").arg(m_xml.lineNumber()).arg(m_xml.columnNumber() + 1);
    }

    void checkError()
    {
        if (m_xml.hasError())
            refuse(QStringLiteral("Error in datapacket at line %1, column %2: %3")
                       .arg(m_xml.lineNumber())
                       .arg(m_xml.columnNumber())
                       .arg(m_xml.errorString()));
    }

    // Moves to the next child element of the current element; false at its end tag.
    bool nextChild()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            // Text, comments, processing instructions and other tokens fall to default and are
            // passed over.
            switch (token) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::DTD:
                // A data packet has no document type; its entities could grow without end.
                refuse(Mismatch +
                       QStringLiteral(" It has a document type declaration (%1); a data packet has none.")
                           .arg(where()));
            // A reader error gives its own message through checkError; without one, the document
            // simply ended early.
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                checkError();
                refuse(Mismatch + QStringLiteral(" It ends before </DATAPACKET>."));
            default:
                break;
            }
        }
    }

    void skip()
    {
        // Consumes the element's whole subtree and its end tag, leaving the reader at the parent's
        // level.
        m_xml.skipCurrentElement();
        checkError();
    }

    void readMetadata()
    {
        // FIELDS must be METADATA's first child; after it, each PARAMS is read and any other child
        // is skipped.
        if (!nextChild() || m_xml.qualifiedName() != QLatin1String("FIELDS"))
            refuse(Mismatch + QStringLiteral(" <METADATA> does not begin with <FIELDS> (%1).").arg(where()));
        readFields();
        while (nextChild()) {
            if (m_xml.qualifiedName() == QLatin1String("PARAMS"))
                readParams();
            else
                skip();
        }
    }

    void readFields()
    {
        while (nextChild()) {
            if (m_xml.qualifiedName() != QLatin1String("FIELD")) {
                skip();
                continue;
            }
            // The number in messages is the field's place from 1, counting only the FIELD elements
            // taken so far.
            PacketField field = readField(m_packet.fields.size() + 1);
            const QString& attrname = field.attrname.isEmpty() ? field.name : field.attrname;
            // RowState is refused as a field name because rows use that attribute for their state.
            if (!IsXmlName(attrname) || attrname == QLatin1String("RowState"))
                refuse(QStringLiteral("Invalid field name \"%1\".").arg(attrname));
            if (m_attrIndex.contains(attrname))
                refuse(QStringLiteral("Duplicate field name \"%1\".").arg(attrname));
            // m_attrIndex holds each name's place in m_attrnames, which runs parallel to
            // m_packet.fields.
            m_attrIndex.insert(attrname, m_attrnames.size());
            m_attrnames.append(attrname);
            m_packet.fields.append(std::move(field));
        }
    }

    // A value as the file meant it.
    QString valueText(QStringView value) const
    {
        if (m_mapped && value.contains(QChar(DataPacketScan::Escape)))
            return DataPacketScan::Unmap(value);
        return value.toString();
    }

    static bool isTrue(QStringView value)
    {
        // Any case counts: "TRUE", "True" and "true" are true; every other text, empty included,
        // is false.
        return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }

    PacketParam attributeParam(const QXmlStreamAttribute& attribute) const
    {
        PacketParam param;
        param.name = valueText(attribute.qualifiedName());
        param.value = valueText(attribute.value());
        // A name that KnownParamType does not know gets the type "string".
        param.type = KnownParamType(param.name).value_or(QStringLiteral("string"));
        return param;
    }

    PacketParam readParamChild()
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        PacketParam param;
        param.name = valueText(attributes.value(QLatin1String("Name")));
        param.value = valueText(attributes.value(QLatin1String("Value")));
        param.type = valueText(attributes.value(QLatin1String("Type")));
        // Roundtrip, like the other flags, is true only for the text "true" in any case.
        param.roundtrip = isTrue(attributes.value(QLatin1String("Roundtrip")));
        param.child = true;
        // Its child elements are passed over; skip also takes the PARAM's end tag, so the caller's
        // loop resumes among the siblings.
        skip();
        return param;
    }

    // number: the field's place among the fields, from 1.
    PacketField readField(qsizetype number)
    {
        PacketField field;
        QString attrname;
        QString tagname;
        QString fieldname;
        QString typeWord;
        bool haveType = false;
        // Attributes other than the recognised ones become parameters of the field, typed by
        // attributeParam.
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            const QStringView name = attribute.qualifiedName();
            const QStringView value = attribute.value();
            if (name == QLatin1String("attrname")) {
                attrname = value.toString();
            } else if (name == QLatin1String("tagname")) {
                tagname = value.toString();
            } else if (name == QLatin1String("fieldname")) {
                fieldname = value.toString();
            } else if (name == QLatin1String("fieldtype")) {
                typeWord = value.toString();
                haveType = true;
            } else if (name == QLatin1String("readonly")) {
                field.readonly = isTrue(value);
            } else if (name == QLatin1String("required")) {
                field.required = isTrue(value);
            } else if (name == QLatin1String("hidden")) {
                field.hidden = isTrue(value);
            } else if (name == QLatin1String("linkfield")) {
                field.linkfield = isTrue(value);
            } else if (name == QLatin1String("SUBTYPE")) {
                field.subtype = valueText(value);
            } else if (name == QLatin1String("WIDTH") && value.toInt() > 0) {
                field.size = value.toInt();
            } else {
                field.params.append(attributeParam(attribute));
            }
        }
        // tagname stands in only when attrname is missing or empty.
        if (attrname.isEmpty())
            attrname = tagname;
        if (attrname.isEmpty())
            refuse(Mismatch +
                   QStringLiteral(" Field %1 (%2) has no name: neither \"attrname\" nor \"tagname\".")
                       .arg(number)
                       .arg(where()));
        // FindTypeWord runs only when fieldtype was given, so an unknown word and a missing
        // attribute get different messages.
        const std::optional<TypeWord> type = haveType ? FindTypeWord(typeWord) : std::nullopt;
        if (!type && haveType)
            refuse(InvalidType + QStringLiteral(" The field \"%1\" has the type \"%2\", which is not known.")
                                     .arg(shown(attrname), shown(typeWord)));
        if (!type)
            refuse(InvalidType +
                   QStringLiteral(" The field \"%1\" names no type (\"fieldtype\").").arg(shown(attrname)));
        field.typeWord = type->word;
        field.kind = type->kind;
        // A Blob whose SUBTYPE is "Text" in any case is read as a Memo.
        if (field.kind == FieldKind::Blob &&
            field.subtype.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
            field.kind = FieldKind::Memo;
        // fieldname, when given, becomes the name; attrname is then stored only if it differs, so
        // an empty field.attrname means both agree.
        field.name = fieldname.isEmpty() ? attrname : fieldname;
        if (field.name != attrname)
            field.attrname = attrname;
        while (nextChild()) {
            if (m_xml.qualifiedName() == QLatin1String("PARAM"))
                field.params.append(readParamChild());
            else
                skip();
        }
        return field;
    }

    void readParams()
    {
        // CHANGE_LOG is kept out of the packet's parameters and parsed into numbers; every other
        // attribute becomes a parameter.
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            if (attribute.qualifiedName() == QLatin1String("CHANGE_LOG"))
                readChangeLog(attribute.value());
            else
                m_packet.params.append(attributeParam(attribute));
        }
        while (nextChild()) {
            if (m_xml.qualifiedName() == QLatin1String("PARAM"))
                m_packet.params.append(readParamChild());
            else
                skip();
        }
    }

    void readChangeLog(QStringView text)
    {
        const QString message = QStringLiteral("Invalid change log in datapacket.");
        // Numbers are split on blanks, several blanks counting as one; a non-number such as "x"
        // refuses the whole log.
        for (const QStringView number : text.split(u' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint value = number.toUInt(&ok);
            if (!ok)
                refuse(message);
            m_packet.changeLog.append(value);
        }
        // Entries come in threes: a row, the row it replaces (0 when none), and its state flags;
        // e.g. "3 1 4 2" has four numbers and is refused.
        if (m_packet.changeLog.size() % 3 != 0)
            refuse(message);
    }

    void checkChangeLog() const
    {
        const uint count = static_cast<uint>(m_packet.rows.size());
        const QList<uint>& log = m_packet.changeLog;
        for (qsizetype i = 0; i < log.size(); i += 3) {
            // With three rows, "2 0 s" passes, while "2 2 s", "4 1 s" and "0 1 s" are refused. The
            // first number must be a row from 1; the second may be at most the count and must
            // differ from the first.
            if (log[i] < 1 || log[i] > count || log[i + 1] > count || log[i + 1] == log[i])
                refuse(QStringLiteral("Invalid change log in datapacket."));
        }
    }

    QVariant fieldValue(const PacketField& field, QStringView value, qsizetype row) const
    {
        // Same test as valueText: values of an unmapped input, or ones without the escape, are
        // parsed as they stand.
        if (m_mapped && value.contains(QChar(DataPacketScan::Escape)))
            return fieldText(field, DataPacketScan::Unmap(value), row);
        return fieldText(field, value, row);
    }

    // A value its field cannot hold is refused rather than read as null: the next save would
    // drop it from the file for good.
    [[noreturn]] static void unreadable(const PacketField& field, QStringView text, qsizetype row,
                                        const QString& what)
    {
        // Messages name the field as the rows write it, by its attribute name.
        const QString& attrname = field.attrname.isEmpty() ? field.name : field.attrname;
        refuse(QStringLiteral("The datapacket's row %1 holds \"%2\" in the field \"%3\", which is not %4.")
                   .arg(row)
                   .arg(shown(text), shown(attrname), what));
    }

    // An empty attribute stands for no value in the fields that have no empty text.
    QVariant fieldText(const PacketField& field, QStringView text, qsizetype row) const
    {
        // String, Fixed and Other keep an empty attribute as an empty string; Date, Time,
        // DateTime, Boolean, Integer and Float read it as null; Memo and Blob have no empty case
        // of their own.
        switch (field.kind) {
        case FieldKind::String:
        case FieldKind::Fixed:
        case FieldKind::Other:
            return text.toString();
        case FieldKind::Date: {
            if (text.isEmpty())
                return {};
            const QDate date = ParseDate(text);
            if (!date.isValid())
                unreadable(field, text, row, QStringLiteral("a date"));
            return date;
        }
        case FieldKind::Time: {
            if (text.isEmpty())
                return {};
            const QTime time = ParseTime(text);
            if (!time.isValid())
                unreadable(field, text, row, QStringLiteral("a time of day"));
            return time;
        }
        case FieldKind::DateTime: {
            if (text.isEmpty())
                return {};
            const QDateTime dateTime = ParseDateTime(text);
            if (!dateTime.isValid())
                unreadable(field, text, row, QStringLiteral("a date and time"));
            return dateTime;
        }
        case FieldKind::Boolean:
            if (text.isEmpty())
                return {};
            if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
                return true;
            if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
                return false;
            unreadable(field, text, row, QStringLiteral("TRUE or FALSE"));
        case FieldKind::Integer: {
            if (text.isEmpty())
                return {};
            bool ok = false;
            // Blanks around a number are allowed: " 42 " gives 42.
            const qlonglong value = text.trimmed().toLongLong(&ok);
            if (!ok)
                unreadable(field, text, row, QStringLiteral("a whole number"));
            return value;
        }
        case FieldKind::Float: {
            if (text.isEmpty())
                return {};
            bool ok = false;
            const double value = text.trimmed().toDouble(&ok);
            if (!ok)
                unreadable(field, text, row, QStringLiteral("a number"));
            return value;
        }
        case FieldKind::Memo: {
            // Base64 is tried first; text that does not decode is kept as the memo itself.
            if (std::optional<QByteArray> bytes = DecodeBase64(text))
                return MemoText(*bytes);
            return text.toString(); // a memo another program stored as the text itself
        }
        case FieldKind::Blob: {
            if (std::optional<QByteArray> bytes = DecodeBase64(text))
                return *bytes;
            return MemoBytes(text);
        }
        }
        return {};
    }

    void readRows()
    {
        const qsizetype fieldCount = m_packet.fields.size();
        while (nextChild()) {
            if (m_xml.qualifiedName() != QLatin1String("ROW")) {
                skip();
                continue;
            }
            // Empty ROW elements of many fields cost little to write: keep memory in proportion to the file.
            // A value takes about 40 bytes of memory, a row about two values more: with at most
            // three values for four bytes of file, memory stays within 30 times the file's size.
            spend(fieldCount + 2);
            // Example: with 10 fields, each ROW spends 12 whether it holds values or not.
            PacketRow row;
            // Each row has a slot per field; a slot whose attribute is absent stays an invalid
            // QVariant, read as null.
            row.values.resize(fieldCount);
            QList<bool> present(fieldCount, false);
            qsizetype cursor = 0;
            for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
                const QStringView name = attribute.qualifiedName();
                if (name == QLatin1String("RowState")) {
                    bool ok = false;
                    const int state = attribute.value().toInt(&ok);
                    // A state that is not a number, or is 0 or below, is stored as 0.
                    row.state = ok && state > 0 ? state : 0;
                    continue;
                }
                // Attributes mostly come in field order: try the field after the last match first.
                qsizetype index = -1;
                if (cursor < fieldCount && m_attrnames[cursor] == name) {
                    index = cursor;
                } else if (fieldCount <= 16) {
                    for (qsizetype f = 0; f < fieldCount; ++f) {
                        if (m_attrnames[f] == name) {
                            index = f;
                            break;
                        }
                    }
                } else {
                    index = m_attrIndex.value(name.toString(), -1);
                }
                if (index < 0)
                    continue; // names no field
                // The next attribute is expected to name the following field.
                cursor = index + 1;
                present[index] = true;
                // The row being read is numbered rows.size() + 1 in messages, counting from 1.
                row.values[index] =
                    fieldValue(m_packet.fields[index], attribute.value(), m_packet.rows.size() + 1);
            }
            if (row.state & RowState::Modified) {
                for (qsizetype f = 0; f < fieldCount; ++f) {
                    const FieldKind kind = m_packet.fields[f].kind;
                    // Only a modified row may leave a memo or blob out. Each such gap is noted
                    // with the row's 0-based index (rows.size() before the append) and filled
                    // later from the row it replaces.
                    if (!present[f] && (kind == FieldKind::Memo || kind == FieldKind::Blob)) {
                        spend(1);
                        m_missingMemos.append({m_packet.rows.size(), f});
                    }
                }
            }
            m_packet.rows.append(std::move(row));
            // Passes over the row's children and its end tag.
            skip();
        }
    }

    void spend(qsizetype cost)
    {
        m_cost += cost;
        // The limit is three quarters of the file's bytes plus 65536: a 4000-byte file allows 3000
        // + 65536 = 68536 units.
        if (m_cost > m_costLimit)
            refuse(QStringLiteral("The datapacket holds more values than its size allows."));
    }

    // A modified version that does not carry its memo kept the memo of the version it replaces.
    void takeReplacedMemos()
    {
        if (m_missingMemos.isEmpty())
            return;
        // replaces maps a row's 0-based index to its source's, taken only from modified entries
        // that name a source; a later entry for the same row overwrites an earlier one.
        QHash<qsizetype, qsizetype> replaces;
        const QList<uint>& log = m_packet.changeLog;
        for (qsizetype i = 0; i < log.size(); i += 3) {
            if ((log[i + 2] & RowState::Modified) && log[i + 1] > 0)
                replaces.insert(log[i] - 1, log[i + 1] - 1);
        }
        // Gaps are noted in row order, so where version C replaces B and B replaces A, B gets A's
        // memo before C copies it from B.
        for (const auto& [row, field] : m_missingMemos) {
            const qsizetype source = replaces.value(row, -1);
            if (source >= 0 && source < row) // earlier versions are already complete
                m_packet.rows[row].values[field] = m_packet.rows[source].values[field];
        }
    }

    QXmlStreamReader m_xml;
    TablePacket m_packet;
    QList<QString> m_attrnames;
    QHash<QString, qsizetype> m_attrIndex;
    // Pairs of 0-based row and field index whose memo or blob a modified row left out.
    QList<std::pair<qsizetype, qsizetype>> m_missingMemos;
    // Cost units allowed, set from the file's size; m_cost counts those spent through spend.
    qsizetype m_costLimit;
    qsizetype m_cost = 0;
    // Whether DataPacketScan::MapForParser rewrote the input, so that values must go through
    // Unmap.
    bool m_mapped;
    // METADATA and ROWDATA are each taken once; these mark that they were.
    bool m_haveMetadata = false;
    bool m_haveRows = false;
};

} // namespace

// Turns the file's bytes into a packet. Empty input is refused outright; then the encoding is
// settled and the scan's shape is checked against the limits. The input is mapped where the scan
// rewrites it, and only then does PacketParser run, with its cost limit set from the original byte
// count.
TablePacket TDataPacketReader::Read(const QByteArray& bytes) const
{
    if (bytes.isEmpty())
        refuse(QStringLiteral("Missing data provider or data packet"));
    ParserInput input = parserInput(bytes);
    // The parser checks each element's attributes against each other; its time would grow with the
    // square of one element's attributes, so a packet that would keep it busy is refused up front.
    const DataPacketScan::Shape shape =
        input.utf8.isNull() ? DataPacketScan::Measure(input.text) : DataPacketScan::Measure(input.utf8);
    if (shape.documentType) {
        // A data packet has no document type; its entities could grow without end.
        const auto [line, column] = input.utf8.isNull()
                                        ? lineAndColumn(QStringView(input.text), shape.documentTypeAt)
                                        : lineAndColumn(QByteArrayView(input.utf8), shape.documentTypeAt);
        // The position is worked out from the offset in whichever input the scan measured, so it
        // counts the same units the parser reads.
        refuse(Mismatch + QStringLiteral(" It has a document type declaration (line %1, column %2); a data "
                                         "packet has none.")
                              .arg(line)
                              .arg(column));
    }
    if (shape.maxDepth > MaxDepth)
        refuse(QStringLiteral("The datapacket nests its elements deeper than can be read."));
    if (shape.attributePairs > MaxAttributePairs)
        refuse(QStringLiteral("The datapacket has more attributes in one element than can be read."));
    bool mapped = false;
    // The mapped copy replaces the input only when MapForParser returns true; mapped then tells
    // the parser to unmap values.
    if (input.utf8.isNull()) {
        QString text;
        if ((mapped = DataPacketScan::MapForParser(input.text, text)))
            input.text = std::move(text);
    } else {
        QByteArray utf8;
        if ((mapped = DataPacketScan::MapForParser(input.utf8, utf8)))
            input.utf8 = std::move(utf8);
    }
    // The cost limit uses bytes.size(), the size of the file as read, not that of the converted
    // input.
    PacketParser parser(input, bytes.size(), mapped);
    return parser.Parse();
}
