#pragma once

#include "toolkit/table/TablePacket.h"

// The schedule file: the XML data packet with the schedule's one optional field. A file without
// "launchifmissed" reads as if every row held "0"; the field is written only while a stored row
// holds "1", so a schedule that never used it keeps its twelve fields byte for byte.
class TScheduleCodec final : public TableCodec
{
public:
    TablePacket read(const QByteArray& bytes) const override;
    QByteArray write(const TablePacket& packet) const override;
};
