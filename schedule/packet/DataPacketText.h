#pragma once

#include "toolkit/table/TablePacket.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

// The value encodings of the XML data packet: Windows-1252 text, escapes, dates, times, Base64 memos
// and the type words. Reader and writer share them so that both sides agree on every byte.
namespace DataPacketText {

// Windows-1252 byte for a character, or nothing when the code page cannot hold it.
std::optional<char> AnsiByte(char16_t c);
// The file's 8-bit text as characters.
QString FromAnsi(QByteArrayView bytes);

// The encoding of a file's text: Windows-1252, or UTF-8 (declared) for a table whose names
// Windows-1252 cannot hold.
enum class FileText
{
    Ansi,
    Utf8
};

// Appends a string value escaped as an attribute value: the nine escaped characters as entities,
// every other character as it is (control characters included), in Windows-1252 or UTF-8; in
// Windows-1252, characters beyond it as decimal character references. U+FFFE and U+FFFF, which no
// encoding may carry as they are, go as references too.
void AppendEscaped(QByteArray& out, QStringView text, FileText encoding = FileText::Ansi);

void AppendDate(QByteArray& out, QDate date);
void AppendTime(QByteArray& out, QTime time);
void AppendDateTime(QByteArray& out, const QDateTime& dateTime);
// A floating-point number in the shortest form that reads back the same, in plain decimals where
// that stays short.
QByteArray FormatFloat(double value);

// Lenient readers: separators between the digits are skipped. An unreadable value (too few digits,
// out of range, a sign in front) gives an invalid result.
QDate ParseDate(QStringView text);
QTime ParseTime(QStringView text);
QDateTime ParseDateTime(QStringView text);

// Memo text as bytes and back: Windows-1252 when every character fits, otherwise UTF-8 behind a
// UTF-8 byte-order mark, so nothing the user types is lost.
QByteArray MemoBytes(QStringView text);
QString MemoText(const QByteArray& bytes);

// Base64 of a memo value, or nothing when the value is not well-formed Base64 (other programs store
// text memos as the text itself). Line breaks between runs are allowed.
std::optional<QByteArray> DecodeBase64(QStringView text);

// The field kind for a type word matched without regard to case, with the canonical spelling.
struct TypeWord
{
    QString word;
    FieldKind kind = FieldKind::String;
};
std::optional<TypeWord> FindTypeWord(QStringView text);

// The value type of a parameter name the format knows; empty for MINVALUE and the like,
// nothing for a name it does not know.
std::optional<QString> KnownParamType(QStringView name);

// True when the text can stand as an XML attribute name (field names become ROW attributes).
bool IsXmlName(QStringView name);

} // namespace DataPacketText
