#pragma once

#include "toolkit/table/TablePacket.h"

#include <QList>
#include <QStringList>

// The schedule record: the twelve fields of a task, in field order, as the table defines them.
QList<PacketField> ScheduleRecordFields();

// The seven weekday flags' field names, Sunday first, as the record defines them.
const QStringList& ScheduleWeekdayFieldNames();

// The optional thirteenth field: "1" when a task that fell due while the program was not looking
// (the machine asleep or off) is to be started once afterwards, "0" otherwise. A schedule in which
// no task sets it is written with the twelve fields alone.
inline constexpr char LaunchIfMissedFieldName[] = "launchifmissed";
PacketField LaunchIfMissedField();
