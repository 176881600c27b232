// A schedule of 10,000 tasks with comments and a change log of 10,000 entries: how long the writer
// and the reader take, beside a plain QXmlStreamReader pass over the same bytes. Then packets of
// every shape up to 20 MB, read or refused within bounds (BoundedRead.h).

#include "BenchTarget.h"
#include "BoundedRead.h"
#include "SchedulePackets.h"
#include "schedule/packet/DataPacketCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int Tasks = 10000;
constexpr int Rounds = 7;

// The fastest of several rounds, in milliseconds.
double best(const std::function<void()>& work)
{
    double fastest = 1e300;
    for (int r = 0; r < Rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return ReadOnePacket(argv[2]);
    QCoreApplication app(argc, argv);
    const TDataPacketCodec codec;
    const TablePacket packet = BenchSchedulePacket(Tasks);
    QByteArray bytes;
    qsizetype rows = 0;
    qsizetype elements = 0;

    const double write = best([&] { bytes = codec.write(packet); });
    const double read = best([&] { rows = codec.read(bytes).rows.size(); });
    const double parse = best([&] {
        QXmlStreamReader xml(bytes);
        qsizetype count = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement)
                ++count;
        }
        elements = xml.hasError() ? -1 : count;
    });

    std::printf(
        "schedule: %d tasks, change log of %lld entries, %lld bytes, %lld rows read, %lld elements parsed\n",
        Tasks, static_cast<long long>(packet.changeLog.size() / 3), static_cast<long long>(bytes.size()),
        static_cast<long long>(rows), static_cast<long long>(elements));
    std::printf("write %.2f ms, read %.2f ms, plain QXmlStreamReader pass %.2f ms (best of %d)\n", write,
                read, parse, Rounds);
    PrintTarget("read_vs_parser", read / parse, 3, "", 3);
    PrintTarget("write_vs_read", write / read, 1, "", 3);
    std::fflush(stdout);
    RunBoundedReadCases(argv[0]);
    return 0;
}
