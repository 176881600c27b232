#include "schedule/packet/DataPacketEncoding.h"

#include "toolkit/base/Exception.h"

#include <cerrno>
#include <iconv.h>

namespace DataPacketEncoding {

namespace {

// Lower case without the separators people vary: "ISO_8859-1", "iso-8859-1" and "ISO8859-1" agree.
QByteArray folded(QByteArrayView name)
{
    QByteArray out;
    for (const char c : name) {
        if (c != '-' && c != '_' && c != ' ')
            out.append(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    return out;
}

// A name the converter may be asked for: letters, digits and the usual separators only, so that
// no converter option ("//IGNORE" would drop bytes without a word) comes in with it.
bool plainName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter && c != '-' && c != '_' && c != '.' && c != ':')
            return false;
    }
    return true;
}

// A converter descriptor closed when it goes out of scope.
class Converter
{
public:
    explicit Converter(const char* from) : m_cd(iconv_open("UTF-8", from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray DeclaredName(QByteArrayView bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    const QByteArrayView declaration = bytes.first(end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '='))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i];
    const qsizetype close = declaration.indexOf(quote, i + 1);
    return close > i ? declaration.sliced(i + 1, close - i - 1).toByteArray() : QByteArray();
}

Declared Classify(QByteArrayView name)
{
    if (name.isEmpty())
        return Declared::None;
    const QByteArray key = folded(name);
    if (key == "utf8")
        return Declared::Utf8;
    // The Latin-1 names are read as Windows-1252, as browsers do: files that say Latin-1 mostly
    // hold Windows-1252, and every Latin-1 letter is the same byte in both.
    static const char* const western[] = {"windows1252",  "cp1252",  "xcp1252", "iso88591",
                                          "iso885911987", "latin1",  "l1",      "cp819",
                                          "ibm819",       "usascii", "ascii",   "ansix3.41968"};
    for (const char* alias : western) {
        if (key == alias)
            return Declared::Windows1252;
    }
    return Declared::Other;
}

qsizetype FirstInvalidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        qsizetype length = 0;
        unsigned char low = 0x80;  // the range of the second byte, which rules out overlong forms,
        unsigned char high = 0xBF; // surrogates and code points beyond U+10FFFF
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        if (i + 1 >= n || p[i + 1] < low || p[i + 1] > high)
            return i;
        for (qsizetype k = 2; k < length; ++k) {
            if (i + k >= n || p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        }
        i += length;
    }
    return -1;
}

QString Decode(QByteArrayView bytes, QByteArrayView name)
{
    const QString shownName = QString::fromLatin1(name.first(std::min<qsizetype>(name.size(), 64)));
    const auto cannot = [&shownName] {
        return Exception(
            QStringLiteral("The datapacket's encoding \"%1\" cannot be read on this system.").arg(shownName));
    };
    if (!plainName(name))
        throw cannot();
    const Converter converter(name.toByteArray().constData());
    if (!converter.valid())
        throw cannot();
    QByteArray utf8;
    utf8.reserve(bytes.size() + bytes.size() / 2 + 16);
    char buffer[65536];
    char* in = const_cast<char*>(bytes.data()); // iconv takes a non-const pointer; it only reads
    size_t inLeft = size_t(bytes.size());
    for (bool flushing = false;;) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = flushing ? iconv(converter.get(), nullptr, nullptr, &out, &outLeft)
                                       : iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        const int error = errno;
        utf8.append(buffer, qsizetype(out - buffer));
        if (result != size_t(-1)) {
            if (flushing)
                break;
            flushing = true; // a stateful encoding may still owe a shift back
            continue;
        }
        if (error == E2BIG)
            continue;
        const qsizetype offset = bytes.size() - qsizetype(inLeft);
        if (error == EINVAL || offset >= bytes.size())
            throw Exception(
                QStringLiteral("The datapacket ends at offset %1 inside a character of its encoding "
                               "\"%2\".")
                    .arg(offset)
                    .arg(shownName));
        throw Exception(
            QStringLiteral("The datapacket declares the encoding \"%1\", but the byte at offset %2 "
                           "(0x%3) is not text in it.")
                .arg(shownName)
                .arg(offset)
                .arg(uint(static_cast<unsigned char>(bytes[offset])), 2, 16, QLatin1Char('0')));
    }
    return QString::fromUtf8(utf8);
}

} // namespace DataPacketEncoding
