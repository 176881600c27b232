/*
 * Builds packets of many shapes up to the size limit and has each one read by a child copy of this
 * program, so that every read's time and memory are measured in a process of its own. Each packet
 * is written to a temporary file, and the child is started with "--read" and that file.
 * ReadOnePacket runs in the child: it resets the peak resident size, reads the file through
 * TableFile and the codec, and prints one line with the outcome, wall milliseconds, added KiB,
 * rows, processor milliseconds and any refusal message. RunBoundedReadCases splits that line on
 * spaces and reports each case's processor time and its added memory per packet byte as targets.
 */
#include "BoundedRead.h"
#include "BenchTarget.h"
#include "SchedulePackets.h"

#include "schedule/packet/DataPacketCodec.h"
#include "schedule/packet/ScheduleRecord.h"
#include "toolkit/base/Exception.h"
#include "toolkit/table/TableFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// Decimal megabytes: 20,000,000 bytes. Most cases are built to about this size.
constexpr qint64 SizeLimit = 20 * 1000 * 1000;
constexpr double TimeLimitMs = 5000;
// The largest allowed ratio of added resident bytes to packet bytes: for a 20 MB packet, 50 allows
// about 1 GB more.
constexpr double MemoryLimitRatio = 50;

// A line of /proc/self/status in kilobytes.
qint64 statusKb(const char* key)
{
    // Returns the number after the key. For example, "VmRSS:    12345 kB" gives 12345. Returns -1
    // if the file cannot be opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

// Everything up to and including <ROWDATA>. The field declarations go inside FIELDS and the params
// element follows it, so a caller only appends rows and Tail.
QByteArray head(const QByteArray& fields, const QByteArray& params = "<PARAMS/>")
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
           fields + "</FIELDS>" + params + "</METADATA><ROWDATA>";
}

const QByteArray Tail = "</ROWDATA></DATAPACKET>";

// Takes the declarations exactly as the codec writes them: it writes an empty packet and keeps the
// text between the tags. The 8 is the length of "<FIELDS>".
QByteArray scheduleFields()
{
    TablePacket packet;
    packet.fields = ScheduleRecordFields();
    const QByteArray bytes = TDataPacketCodec().write(packet);
    const qsizetype from = bytes.indexOf("<FIELDS>") + 8;
    return bytes.mid(from, bytes.indexOf("</FIELDS>") - from);
}

// Declares fields named f0, f1, … with the given type. This matches the attribute names the
// row-building cases use.
QByteArray fieldList(int count, const char* type)
{
    QByteArray fields;
    for (int f = 0; f < count; ++f)
        fields += "<FIELD attrname=\"f" + QByteArray::number(f) + "\" fieldtype=\"" + type + "\"/>";
    return fields;
}

// Rows until the packet reaches the size.
QByteArray fill(QByteArray packet, const std::function<QByteArray(int)>& row, qint64 size)
{
    // Rows are appended while the packet plus Tail is under the size, so the result reaches at
    // least the size and overshoots it by less than one row. For example, a 15-byte sparse row
    // overshoots by at most 14 bytes.
    packet.reserve(size + 4096);
    for (int r = 0; packet.size() + Tail.size() < size; ++r)
        packet += row(r);
    return packet + Tail;
}

// A real schedule of about the size.
QByteArray schedule(qint64 size)
{
    // Bytes per task come from a 1000-task sample, in whole bytes. For example, if the sample were
    // 2,000,000 bytes, perTask would be 2000 and a 20 MB target would get 10,000 tasks. The result
    // is near the size but not exact, because row length grows with the task number's digits.
    constexpr int Sample = 1000;
    const qint64 perTask = TDataPacketCodec().write(BenchSchedulePacket(Sample)).size() / Sample;
    return TDataPacketCodec().write(BenchSchedulePacket(int(size / perTask)));
}

// One packet shape. Its name is used for the file name and for both target names.
struct Case
{
    const char* name;
    bool mustRead; // a valid packet that fits the bounds
    // The packet is built only when its case runs, so only one large packet is in memory at a
    // time.
    std::function<QByteArray()> bytes;
};

QList<Case> cases()
{
    return {
        {"schedule_20mb", true, []() -> QByteArray { return schedule(SizeLimit); }},
        {"schedule_utf16_without_mark", true,
         []() -> QByteArray {
             // The 10 MB schedule is read as Latin-1 and written as UTF-16LE without a byte order
             // mark, which gives about 20 MB.
             QStringEncoder encoder(QStringConverter::Utf16LE);
             return QByteArray(encoder(QString::fromLatin1(schedule(SizeLimit / 2))));
         }},
        {"row_of_800000_attributes", false,
         []() -> QByteArray {
             // One row with 800,000 attributes a0 to a799999, none of them the declared f0.
             // Because mustRead is false, both reading and refusing pass, as long as the child
             // answers within the limits.
             QByteArray packet = head(fieldList(1, "string")) + "<ROW";
             for (int a = 0; a < 800000; ++a)
                 packet += " a" + QByteArray::number(a) + "=\"\"";
             return packet + "/>" + Tail;
         }},
        {"2000_fields_850000_empty_rows", false,
         []() -> QByteArray {
             // 850,000 six-byte rows make only 5.1 MB, but against 2000 declared fields they stand
             // for 1.7 billion cells.
             return head(fieldList(2000, "i4")) + QByteArray("<ROW/>").repeated(850000) + Tail;
         }},
        {"1000000_empty_rows", false,
         []() -> QByteArray {
             return head(scheduleFields()) + QByteArray("<ROW/>").repeated(1000000) + Tail;
         }},
        {"2000_fields_full_rows", false,
         []() -> QByteArray {
             // Every one of the 2000 fields gets a one-digit value, and the same row is repeated
             // until the packet reaches 20 MB.
             QByteArray row = "<ROW";
             for (int f = 0; f < 2000; ++f)
                 row += " f" + QByteArray::number(f) + "=\"" + QByteArray::number(f % 10) + "\"";
             row += "/>";
             return fill(
                 head(fieldList(2000, "i4")), [&](int) -> QByteArray { return row; }, SizeLimit);
         }},
        {"120_fields_full_rows", true,
         []() -> QByteArray {
             QByteArray row = "<ROW";
             for (int f = 0; f < 120; ++f)
                 row += " f" + QByteArray::number(f) + "=\"" + QByteArray::number(f % 10) + "\"";
             row += "/>";
             return fill(
                 head(fieldList(120, "i4")), [&](int) -> QByteArray { return row; }, SizeLimit);
         }},
        {"sparse_rows_of_50_fields", false,
         []() -> QByteArray {
             // Each row sets a single field, cycling through f0 to f49 by row number.
             return fill(
                 head(fieldList(50, "string")),
                 [](int r) -> QByteArray { return "<ROW f" + QByteArray::number(r % 50) + "=\"x\"/>"; },
                 SizeLimit);
         }},
        {"one_value_of_20mb", true,
         []() -> QByteArray {
             // 19,999,600 bytes of x, which leaves 400 bytes for the head, the row markup and
             // Tail.
             return head(fieldList(1, "string")) + "<ROW f0=\"" + QByteArray(SizeLimit - 400, 'x') + "\"/>" +
                    Tail;
         }},
        {"control_characters", true,
         []() -> QByteArray {
             // Each repetition is 5 bytes, so 3,999,900 repetitions come to 19,999,500 bytes.
             return head(fieldList(1, "string")) + "<ROW f0=\"" +
                    QByteArray("&#1;\x1B").repeated(SizeLimit / 5 - 100) + "\"/>" + Tail;
         }},
        {"deep_nesting", false,
         []() -> QByteArray {
             // 2,500,000 levels. At 3 bytes to open and 4 to close, that is 17.5 MB of nesting
             // inside ROWDATA.
             const int depth = int(SizeLimit / 8);
             return head(fieldList(1, "string")) + QByteArray("<x>").repeated(depth) +
                    QByteArray("</x>").repeated(depth) + Tail;
         }},
        {"400000_fields", true,
         []() -> QByteArray { return head(fieldList(400000, "string")) + "<ROW f0=\"x\"/>" + Tail; }},
        {"change_log_of_3000000_entries", true,
         []() -> QByteArray {
             // A change log of 3,000,000 triples, at 6 bytes each, makes an 18 MB attribute. The
             // triples have the same three-number shape that BenchSchedulePacket writes per task.
             return head(fieldList(1, "string"),
                         "<PARAMS CHANGE_LOG=\"" + QByteArray("1 0 4 ").repeated(3000000) + "\"/>") +
                    "<ROW RowState=\"4\" f0=\"x\"/>" + Tail;
         }},
        {"modified_rows_without_memos", false,
         []() -> QByteArray {
             // Fifty bin.hex text fields, with every row marked RowState 8 and carrying no values.
             QByteArray fields;
             for (int f = 0; f < 50; ++f)
                 fields += "<FIELD attrname=\"m" + QByteArray::number(f) +
                           "\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>";
             return fill(
                 head(fields), [](int) -> QByteArray { return QByteArray("<ROW RowState=\"8\"/>"); },
                 SizeLimit);
         }},
    };
}

} // namespace

// Runs in the child, and always returns 0. The parent goes by the printed outcome, not by the exit
// code.
int ReadOnePacket(const char* fileName)
{
    const QString name = QString::fromLocal8Bit(fileName);
    // The peak from here on is what the read adds.
    const qint64 before = statusKb("VmRSS");
    // Writing 5 to clear_refs sets the peak (VmHWM) back to the current resident size. If the file
    // cannot be opened, the peak keeps any earlier, higher value.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    QElapsedTimer timer;
    timer.start();
    // std::clock counts the processor time of the whole process, across all its threads.
    const std::clock_t cpuStart = std::clock();
    QString outcome = QStringLiteral("read");
    QString message;
    qsizetype rows = 0;
    // Only Exception counts as a refusal, which leaves rows at 0. Any other exception ends the
    // child without printing a line, and the parent then treats the case as unanswered.
    try {
        rows = TDataPacketCodec().read(TableFile::read(name)).rows.size();
    } catch (const Exception& error) {
        outcome = QStringLiteral("refused");
        message = error.message();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    const qint64 added = statusKb("VmHWM") - before;
    // Five fixed words come first. The message may contain spaces, so the parent joins every word
    // after the fifth back together.
    std::printf("%s %.1f %lld %lld %.1f %s\n", qPrintable(outcome), ms, static_cast<long long>(added),
                static_cast<long long>(rows), cpuMs, qPrintable(message));
    return 0;
}

// A failed file write ends the whole run at once, so no later case and no target is printed.
void RunBoundedReadCases(const char* program)
{
    QTemporaryDir dir;
    for (const Case& c : cases()) {
        const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xml"));
        qint64 size = 0;
        {
            // The bytes are freed when this block ends, before the child starts, so the packet
            // does not stay in memory during the child's read.
            const QByteArray bytes = c.bytes();
            size = bytes.size();
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != size)
                return;
        }
        QProcess child;
        child.start(QString::fromLocal8Bit(program), {QStringLiteral("--read"), file});
        // The child gets 60 seconds. If it takes longer, it is killed and reaped, and its partial
        // output does not count.
        const bool ended = child.waitForFinished(60000);
        if (!ended)
            child.kill(), child.waitForFinished();
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        // A child that crashes or prints less than a full line counts as unanswered. It is then
        // scored at 60,000 ms and a ratio of 1e9.
        const bool answered = ended && words.size() >= 5;
        const QByteArray outcome = answered ? words[0] : QByteArray("unanswered");
        const double wallMs = answered ? words[1].toDouble() : 60000;
        // The reader's own processor time: on a shared machine the wall clock also counts others' work.
        const double ms = answered ? words[4].toDouble() : 60000;
        // Added KiB times 1024, divided by the packet's bytes. For example, 40,000 KiB added for a
        // 20,000,000-byte packet gives about 2.05.
        const double ratio = answered ? words[2].toDouble() * 1024 / double(size) : 1e9;
        std::printf("bounded read %s: %.1f MB, %s in %.1f ms of processor time (%.1f ms on the wall clock), "
                    "%.1f MB added (%s rows)%s%s\n",
                    c.name, size / 1e6, outcome.constData(), ms, wallMs,
                    answered ? words[2].toDouble() / 1024 : -1.0, answered ? words[3].constData() : "-",
                    words.size() > 5 ? ": " : "", words.size() > 5 ? words.mid(5).join(' ').constData() : "");
        const QByteArray name = QByteArray("bounded_read_") + c.name;
        // A packet that should be read counts as missed when it is refused.
        const bool wrongOutcome = !answered || (c.mustRead && outcome != "read") || outcome == "unanswered";
        // A wrong outcome is scored at 5,000,000 ms, a thousand times the limit, so it fails
        // however fast the read was.
        PrintTarget(QByteArray(name + "_ms").constData(), wrongOutcome ? TimeLimitMs * 1000 : ms, TimeLimitMs,
                    "", 1);
        PrintTarget(QByteArray(name + "_memory_per_byte").constData(), ratio, MemoryLimitRatio, "", 1);
    }
}
