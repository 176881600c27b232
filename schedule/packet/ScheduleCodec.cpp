#include "schedule/packet/ScheduleCodec.h"

#include "schedule/packet/DataPacketReader.h"
#include "schedule/packet/DataPacketWriter.h"
#include "schedule/packet/ScheduleRecord.h"

#include <algorithm>

namespace {

qsizetype LaunchIfMissedColumn(const TablePacket& packet)
{
    for (qsizetype column = 0; column < packet.fields.size(); ++column) {
        if (packet.fields.at(column).name.compare(QLatin1String(LaunchIfMissedFieldName),
                                                  Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

// Whether a row that the file will hold sets the field. Earlier versions and deleted rows, which
// the file keeps while there is a change log, count too: dropping the field would change what they
// record.
bool AnyRowSets(const TablePacket& packet, qsizetype column)
{
    const bool everyRow = !packet.changeLog.isEmpty();
    return std::any_of(packet.rows.cbegin(), packet.rows.cend(), [column, everyRow](const PacketRow& row) {
        const bool written = everyRow || (row.state & RowState::NotCurrent) == 0;
        return written && column < row.values.size() && row.values.at(column).toString() == u"1";
    });
}

} // namespace

TablePacket TScheduleCodec::read(const QByteArray& bytes) const
{
    TablePacket packet = TDataPacketReader().Read(bytes);
    if (LaunchIfMissedColumn(packet) < 0) {
        packet.fields.append(LaunchIfMissedField());
        for (PacketRow& row : packet.rows)
            row.values.append(QStringLiteral("0"));
    }
    return packet;
}

QByteArray TScheduleCodec::write(const TablePacket& packet) const
{
    const qsizetype column = LaunchIfMissedColumn(packet);
    if (column < 0 || AnyRowSets(packet, column))
        return TDataPacketWriter().Write(packet);
    TablePacket plain = packet;
    plain.fields.removeAt(column);
    for (PacketRow& row : plain.rows) {
        if (column < row.values.size())
            row.values.removeAt(column);
    }
    return TDataPacketWriter().Write(plain);
}
