// hourglen-packet FILE              prints the fields and the current rows of a data packet
// hourglen-packet --rewrite OUT FILE  reads FILE and writes it to OUT through the writer
// hourglen-packet --help             prints the usage

#include "schedule/packet/DataPacketCodec.h"
#include "schedule/packet/DataPacketText.h"
#include "toolkit/base/Exception.h"
#include "toolkit/table/TableFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <cstdio>

namespace {

// Turns tab, newline, carriage return and backslash into two-character escapes so that a value
// stays inside one tab-separated column of one line; the backslash is doubled so that a literal
// backslash followed by t is not read as a tab.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString cell(const PacketField& field, const QVariant& value)
{
    // An invalid variant, which is also what print passes when a row is shorter than the field
    // list, prints as an empty cell.
    if (!value.isValid())
        return {};
    // Non-text kinds get fixed formats here, with times to the millisecond and blobs as Base64;
    // the text kinds leave the switch and are escaped below.
    switch (field.kind) {
    case FieldKind::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldKind::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case FieldKind::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case FieldKind::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldKind::Integer:
        return QString::number(value.toLongLong());
    case FieldKind::Float:
        return QString::fromLatin1(DataPacketText::FormatFloat(value.toDouble()));
    case FieldKind::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case FieldKind::String:
    case FieldKind::Fixed:
    case FieldKind::Memo:
    case FieldKind::Other:
        break;
    }
    return escaped(value.toString());
}

void print(const TablePacket& packet)
{
    QByteArray out;
    // One line per field, with the name escaped; the type word is written as it is.
    for (const PacketField& field : packet.fields)
        out += ("field\t" + escaped(field.name) + u'\t' + field.typeWord + u'\n').toUtf8();
    for (const PacketRow& row : packet.rows) {
        // Only current rows are printed; a row with the NotCurrent bit set is left out.
        if (row.state & RowState::NotCurrent)
            continue;
        QString line = QStringLiteral("row");
        for (qsizetype f = 0; f < packet.fields.size(); ++f)
            line += u'\t' + cell(packet.fields[f], f < row.values.size() ? row.values[f] : QVariant());
        out += line.toUtf8() + '\n';
    }
    // The whole output goes out as UTF-8 bytes in one write.
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
}

const char Usage[] = "usage: hourglen-packet FILE\n       hourglen-packet --rewrite OUT FILE\n";

int usage()
{
    std::fputs(Usage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--help")}) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // For example, "--rewrite out.pkt in.pkt" gives three arguments, with OUT at args[1] and FILE
    // last; "in.pkt" alone prints; "--rewrite" alone, or any other count, gives the usage and exit
    // code 2.
    const bool rewrite = !args.isEmpty() && args.front() == QLatin1String("--rewrite");
    if ((rewrite && args.size() != 3) || (!rewrite && args.size() != 1))
        return usage();
    try {
        const TDataPacketCodec codec;
        const QString& file = args.back();
        const QByteArray bytes = TableFile::read(file); // its messages name the file
        TablePacket packet;
        try {
            packet = codec.read(bytes);
        } catch (const Exception& error) {
            // Codec messages get the file name in front, like those of TableFile::read, and go on
            // to the outer handler.
            throw Exception(file + QStringLiteral(": ") + error.message());
        }
        if (rewrite)
            TableFile::write(args[1], codec.write(packet));
        else
            print(packet);
    } catch (const Exception& error) {
        // Any Exception from reading, decoding or writing ends with its message on standard error
        // and exit code 1.
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
