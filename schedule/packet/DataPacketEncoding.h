#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The text encodings a packet may declare, and the checks that keep a wrong one from passing as
// letters: UTF-8 is taken only when it is valid, another declared encoding is decoded as what it
// says or refused.
namespace DataPacketEncoding {

// How a declared encoding name is read; the common spellings of each name count as that name.
enum class Declared
{
    None,        // no declaration, or one without an encoding
    Utf8,        // "UTF-8", "utf8", ...
    Windows1252, // "windows-1252", "cp1252", "ISO-8859-1", "latin1", "US-ASCII", ...
    Other        // decoded by the C library's converter
};

// The encoding name the XML declaration at the start gives, as written; empty when none.
QByteArray DeclaredName(QByteArrayView bytes);
Declared Classify(QByteArrayView name);

// The offset of the first byte that is not part of a well-formed UTF-8 sequence, or -1.
qsizetype FirstInvalidUtf8(QByteArrayView bytes);

// The bytes decoded from the named encoding. Throws Exception naming the encoding when the system
// has no converter for it, or naming the offset of the first byte that is not text in it.
QString Decode(QByteArrayView bytes, QByteArrayView name);

} // namespace DataPacketEncoding
