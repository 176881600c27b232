/*
 * Converts the XML data packet's values between Qt types and the file's bytes. Text goes through a
 * Windows-1252 table built at compile time. Attribute values are escaped in Windows-1252 or UTF-8,
 * and the module also handles fixed-width dates and times, shortest floats, memo bytes and Base64.
 * Writers append to the caller's QByteArray; readers signal an unreadable value with an invalid
 * QDate/QTime/QDateTime or an empty optional. DecodeTable and AnsiByte are inverses over all 256
 * bytes, so AnsiByte(DecodeTable[b]) gives b back for every byte b.
 */
#include "schedule/packet/DataPacketText.h"

#include <QLocale>
#include <QStringDecoder>

#include <array>
#include <cmath>

namespace DataPacketText {

namespace {

// Characters of the bytes 0x80 to 0x9F; the five bytes the code page leaves undefined stand for the
// C1 control of the same number, as the system conversion has it, so every byte reads and writes back.
constexpr std::array<char16_t, 32> HighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Identity for 0x00–0x7F and 0xA0–0xFF, where Windows-1252 agrees with Latin-1, then 0x80–0x9F
// overwritten from HighTable, so byte 0x80 reads as U+20AC.
constexpr std::array<char16_t, 256> makeDecodeTable()
{
    std::array<char16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<char16_t>(i);
    for (int i = 0; i < 32; ++i)
        table[0x80 + i] = HighTable[i];
    return table;
}
constexpr std::array<char16_t, 256> DecodeTable = makeDecodeTable();

// Writes exactly width digits, with leading zeros and without higher digits: 987 in width 4 gives
// "0987", 12345 in width 2 gives "45"; width must stay within the 12-byte buffer.
void appendDigits(QByteArray& out, int value, int width)
{
    char buffer[12];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, width);
}

// Reached only for code points from 0x80 up, so the one-byte form is not needed; the lead byte
// holds the top bits and the last byte, appended after the branch, the low six: U+00E9 gives 0xC3
// 0xA9.
void appendUtf8(QByteArray& out, char32_t code)
{
    if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
    }
    out.append(char(0x80 | (code & 0x3F)));
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Digits from position at on, at most maxDigits of them; the count read goes to digits.
int readNumber(QStringView text, qsizetype& at, int maxDigits, int& digits)
{
    int value = 0;
    digits = 0;
    // Stops at the first non-digit or after maxDigits, so an undivided run of digits is split by
    // the widths the callers pass: eight digits read as 4, 2 and 2.
    while (at < text.size() && digits < maxDigits && isDigit(text[at])) {
        value = value * 10 + (text[at].unicode() - u'0');
        ++digits;
        ++at;
    }
    return value;
}

void skipNonDigits(QStringView text, qsizetype& at)
{
    while (at < text.size() && !isDigit(text[at]))
        ++at;
}

// A sign just before the first digit: a date or a time has none, and the digit scan would drop it.
bool signedNumber(QStringView text, qsizetype firstDigit)
{
    return firstDigit > 0 && (text[firstDigit - 1] == u'-' || text[firstDigit - 1] == u'+');
}

bool isBase64Char(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' ||
           u == u'/';
}

} // namespace

std::optional<char> AnsiByte(char16_t c)
{
    // Windows-1252 shares ASCII and 0xA0–0xFF with Unicode, so those map to the same byte;
    // U+0080–U+009F other than the five C1 controls kept in HighTable find no entry and give
    // nothing.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (HighTable[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

QString FromAnsi(QByteArrayView bytes)
{
    // One character per byte, so the text is exactly as long as the input and is filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(DecodeTable[static_cast<unsigned char>(bytes[i])]);
    return text;
}

void AppendEscaped(QByteArray& out, QStringView text, FileText encoding)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // These nine are escaped in both encodings; tab, line feed and carriage return go as
        // numeric references because XML attribute-value normalisation would turn them, written
        // raw, into blanks.
        switch (c) {
        case u'\t':
            out.append("&#009;");
            continue;
        case u'\n':
            out.append("&#010;");
            continue;
        case u'\r':
            out.append("&#013;");
            continue;
        case u'"':
            out.append("&quot;");
            continue;
        case u'&':
            out.append("&amp;");
            continue;
        case u'\'':
            out.append("&apos;");
            continue;
        case u'<':
            out.append("&lt;");
            continue;
        case u'>':
            out.append("&gt;");
            continue;
        case u'\\':
            out.append("&#092;");
            continue;
        default:
            break;
        }
        if (c < 0x80) {
            out.append(static_cast<char>(c));
            continue;
        }
        // A character the code page holds goes as its single byte; any other falls through to a
        // reference below.
        if (encoding == FileText::Ansi) {
            if (const std::optional<char> byte = AnsiByte(c)) {
                out.append(*byte);
                continue;
            }
        }
        char32_t code = c;
        // A valid pair becomes one code point and both units are consumed: U+1F600 goes as
        // &#128512; in Windows-1252 or as four UTF-8 bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            code = 0xFFFD; // half a pair is no character; keep a visible mark instead
        }
        if (encoding == FileText::Utf8 && code != 0xFFFE && code != 0xFFFF) {
            appendUtf8(out, code);
            continue;
        }
        // Every character reaching this point in Windows-1252 becomes a decimal reference, e.g.
        // U+4E2D as &#20013;, as do U+FFFE and U+FFFF in UTF-8.
        out.append("&#");
        out.append(QByteArray::number(static_cast<uint>(code)));
        out.append(';');
    }
}

void AppendDate(QByteArray& out, QDate date)
{
    // Eight digits, year, month, day, with no separators; ParseDate reads them back by their
    // widths.
    appendDigits(out, date.year(), 4);
    appendDigits(out, date.month(), 2);
    appendDigits(out, date.day(), 2);
}

void AppendTime(QByteArray& out, QTime time)
{
    appendDigits(out, time.hour(), 2);
    out.append(':');
    appendDigits(out, time.minute(), 2);
    out.append(':');
    // Seconds and milliseconds share one five-digit field: 7 s 250 ms gives "07250", so the whole
    // time reads "09:05:07250".
    appendDigits(out, time.second() * 1000 + time.msec(), 5);
}

void AppendDateTime(QByteArray& out, const QDateTime& dateTime)
{
    AppendDate(out, dateTime.date());
    out.append('T');
    AppendTime(out, dateTime.time());
}

QByteArray FormatFloat(double value)
{
    const double magnitude = std::abs(value);
    // Zero and magnitudes from 1e-5 to below 1e16 use plain decimals; smaller or larger ones use
    // 'g', which can take exponent form. FloatingPointShortest keeps just enough digits to read
    // the same double back: 0.1 gives "0.1".
    const bool plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
    return QByteArray::number(value, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

QDate ParseDate(QStringView text)
{
    qsizetype at = 0;
    int digits = 0;
    skipNonDigits(text, at);
    // A sign before the year rejects the value instead of reading its digits as a positive year.
    if (signedNumber(text, at))
        return {};
    int year = readNumber(text, at, 4, digits);
    // Only two- or four-digit years are taken; one or three digits give an invalid date.
    if (digits < 2 || digits == 3)
        return {};
    // Years 00–49 become 2000–2049 and 50–99 become 1950–1999, so "99" reads as 1999.
    if (digits == 2)
        year += year < 50 ? 2000 : 1900; // a two-digit year, read with the usual century window
    skipNonDigits(text, at);
    const int month = readNumber(text, at, 2, digits);
    // The month needs both digits, while the day takes one or two; a month of 0 or a day past the
    // month's end passes these checks and QDate then gives an invalid date.
    if (digits < 2 || month > 12)
        return {};
    skipNonDigits(text, at);
    const int day = readNumber(text, at, 2, digits);
    if (digits == 0 || day > 31)
        return {};
    return QDate(year, month, day);
}

QTime ParseTime(QStringView text)
{
    qsizetype first = 0;
    // Separators before the first digit are skipped, but any letter there rejects the whole text.
    while (first < text.size() && !isDigit(text[first])) {
        if (text[first].isLetter())
            return {};
        ++first;
    }
    if (first == text.size() || signedNumber(text, first))
        return {};
    int digits = 0;
    qsizetype at = first;
    // Up to three digits are read so that a three-digit hour is seen and rejected rather than
    // split.
    const int hours = readNumber(text, at, 3, digits);
    if (digits > 2 || hours > 23)
        return {};
    at = 3;
    const int minutes = readNumber(text, at, 3, digits);
    if (digits > 2 || minutes > 59)
        return {};
    int millis = 0;
    int count = 0;
    // Every digit from offset 6 on, separators skipped, forms the seconds-and-milliseconds field,
    // padded on the right to five digits: "56" becomes 56000, that is 56 s 0 ms.
    for (qsizetype i = 6; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            continue;
        if (++count > 5)
            return {}; // more digits than the encoding has: out of range
        millis = millis * 10 + (text[i].unicode() - u'0');
    }
    for (; count < 5; ++count)
        millis *= 10;
    // 59999 is 59 s 999 ms, the largest value that still makes a valid time.
    if (millis > 59999)
        return {};
    return QTime(hours, minutes, millis / 1000, millis % 1000);
}

QDateTime ParseDateTime(QStringView text)
{
    // The first T or t divides date from time; without one the value is the date at midnight.
    qsizetype t = text.indexOf(u'T', 0, Qt::CaseInsensitive);
    const QDate date = ParseDate(t < 0 ? text : text.left(t));
    if (!date.isValid())
        return {};
    if (t < 0)
        return QDateTime(date, QTime(0, 0));
    const QTime time = ParseTime(text.mid(t + 1));
    if (!time.isValid())
        return {};
    return QDateTime(date, time);
}

QByteArray MemoBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // One character outside Windows-1252 switches the whole memo to a byte-order mark plus UTF-8;
    // empty text gives empty bytes.
    for (const QChar c : text) {
        const std::optional<char> byte = AnsiByte(c.unicode());
        if (!byte)
            return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
        bytes.append(*byte);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) // text that starts like the mark goes as UTF-8, behind one
        return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    return bytes;
}

QString MemoText(const QByteArray& bytes)
{
    // A leading byte-order mark means UTF-8 and is stripped before decoding; anything else reads
    // as Windows-1252, mirroring MemoBytes.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return decoder(QByteArrayView(bytes).sliced(3));
    }
    return FromAnsi(bytes);
}

std::optional<QByteArray> DecodeBase64(QStringView text)
{
    // Line breaks reach us as line breaks (from references) or as blanks (the parser normalises raw
    // breaks in attribute values). They may only stand between lines of one length, as Base64 broken
    // into lines has them; otherwise a short text such as "Good luck" would pass for Base64.
    constexpr qsizetype ShortestLine = 16;
    const auto isBlank = [](QChar c) { return c == u'\r' || c == u'\n' || c == u' ' || c == u'\t'; };
    QByteArray compact;
    compact.reserve(text.size());
    QList<qsizetype> lines;
    qsizetype current = 0;
    int padding = 0;
    // Blanks end a line and are dropped; only non-empty lines are recorded, so a CR LF pair counts
    // as one break.
    for (const QChar c : text) {
        if (isBlank(c)) {
            if (current > 0)
                lines.append(current);
            current = 0;
            continue;
        }
        // Padding may only close the data: after the first '=', only more '=' or blanks are
        // accepted.
        if (c == u'=')
            ++padding;
        else if (!isBase64Char(c) || padding > 0)
            return std::nullopt; // not Base64, or data after the padding
        compact.append(static_cast<char>(c.unicode()));
        ++current;
    }
    if (current > 0)
        lines.append(current);
    if (lines.size() > 1) {
        const qsizetype length = lines.front();
        // With several lines the first sets the width, at least 16 and a multiple of 4; middle
        // lines must equal it and the last may be shorter, so lines of 76, 76 and 20 pass while 8
        // and 8 do not.
        if (length < ShortestLine || length % 4 != 0 || lines.back() > length)
            return std::nullopt;
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            if (lines[i] != length)
                return std::nullopt;
        }
    }
    // The joined characters, padding included, must fill whole groups of four with at most two
    // '='; Qt's decoder then aborts on anything still malformed.
    if (compact.size() % 4 != 0 || padding > 2)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

std::optional<TypeWord> FindTypeWord(QStringView text)
{
    // Matched without regard to case, and the table's spelling is returned, so "DATETIME" yields
    // "dateTime".
    static const TypeWord words[] = {
        {QStringLiteral("string"), FieldKind::String},
        {QStringLiteral("string.uni"), FieldKind::String},
        {QStringLiteral("date"), FieldKind::Date},
        {QStringLiteral("time"), FieldKind::Time},
        {QStringLiteral("dateTime"), FieldKind::DateTime},
        {QStringLiteral("SQLdateTime"), FieldKind::DateTime},
        {QStringLiteral("boolean"), FieldKind::Boolean},
        {QStringLiteral("i1"), FieldKind::Integer},
        {QStringLiteral("i2"), FieldKind::Integer},
        {QStringLiteral("i4"), FieldKind::Integer},
        {QStringLiteral("i8"), FieldKind::Integer},
        {QStringLiteral("ui1"), FieldKind::Integer},
        {QStringLiteral("ui2"), FieldKind::Integer},
        {QStringLiteral("ui4"), FieldKind::Integer},
        {QStringLiteral("r8"), FieldKind::Float},
        {QStringLiteral("fixed"), FieldKind::Fixed},
        {QStringLiteral("fixedFMT"), FieldKind::Fixed},
        {QStringLiteral("bin.hex"), FieldKind::Blob},
        {QStringLiteral("nested"), FieldKind::Other},
        {QStringLiteral("IntArray"), FieldKind::Other},
        {QStringLiteral("UIntArray"), FieldKind::Other},
    };
    for (const TypeWord& word : words) {
        if (text.compare(word.word, Qt::CaseInsensitive) == 0)
            return word;
    }
    return std::nullopt;
}

std::optional<QString> KnownParamType(QStringView name)
{
    // Names are compared with case, unlike FindTypeWord; the empty type of MINVALUE, MAXVALUE and
    // DEFVALUE comes back as an empty string, distinct from nothing for an unknown name.
    static const std::pair<QLatin1String, QLatin1String> known[] = {
        {QLatin1String("UNIQUE_KEY"), QLatin1String("UIntArray")},
        {QLatin1String("DEFAULT_ORDER"), QLatin1String("UIntArray")},
        {QLatin1String("CHANGE_LOG"), QLatin1String("UIntArray")},
        {QLatin1String("SERVER_COL"), QLatin1String("string")},
        {QLatin1String("DATASET_DELTA"), QLatin1String("boolean")},
        {QLatin1String("READONLY"), QLatin1String("boolean")},
        {QLatin1String("SUBTYPE"), QLatin1String("string")},
        {QLatin1String("DECIMALS"), QLatin1String("i2")},
        {QLatin1String("WIDTH"), QLatin1String("i2")},
        {QLatin1String("LCID"), QLatin1String("i2")},
        {QLatin1String("AUTOINCVALUE"), QLatin1String("i4")},
        {QLatin1String("TABLENAME"), QLatin1String("string")},
        {QLatin1String("TYPENAME"), QLatin1String("string")},
        {QLatin1String("UPDATEMODE"), QLatin1String("i2")},
        {QLatin1String("MD_SEMANTICS"), QLatin1String("UIntArray")},
        {QLatin1String("CALCULATED"), QLatin1String("boolean")},
        {QLatin1String("DELTA"), QLatin1String("boolean")},
        {QLatin1String("PRIMARY_KEY"), QLatin1String("UIntArray")},
        {QLatin1String("MINVALUE"), QLatin1String()},
        {QLatin1String("MAXVALUE"), QLatin1String()},
        {QLatin1String("DEFVALUE"), QLatin1String()},
    };
    for (const auto& [known_name, type] : known) {
        if (name == known_name)
            return QString(type);
    }
    return std::nullopt;
}

bool IsXmlName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // The first character must be a letter, '_' or ':'; later ones may also be digits, '.',
        // '-' or combining marks, so "a-1" passes and "1a" or "-a" does not.
        const bool start = c.isLetter() || c == u'_' || c == u':';
        const bool inner = start || c.isDigit() || c == u'.' || c == u'-' || c.isMark();
        if (i == 0 ? !start : !inner)
            return false;
    }
    return true;
}

} // namespace DataPacketText
