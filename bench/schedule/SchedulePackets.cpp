/*
 * Builds a TablePacket with the schedule record fields and one inserted row per task. The values
 * vary with the task's index, so no two rows are quite alike. Each task also adds three numbers to
 * the change log: the task's number counting from 1, then 0, then 4.
 */
#include "SchedulePackets.h"

#include "schedule/packet/ScheduleRecord.h"

#include <QDate>
#include <QTime>

TablePacket BenchSchedulePacket(int tasks)
{
    TablePacket packet;
    packet.fields = ScheduleRecordFields();
    packet.rows.reserve(tasks);
    packet.changeLog.reserve(3 * qsizetype(tasks));
    for (int i = 0; i < tasks; ++i) {
        PacketRow row;
        row.state = RowState::Inserted;
        row.values.resize(12);
        row.values[0] = QStringLiteral("/home/user/bin/backup-job-%1.sh").arg(i);
        row.values[1] = QStringLiteral("--target \"/srv/backup/set %1\" --verbose").arg(i % 97);
        // Only every third task has a date. Those tasks keep all seven weekday flags at "0".
        if (i % 3 == 0)
            row.values[2] = QDate(2026, 1 + i % 12, 1 + i % 28);
        row.values[3] = QTime(i % 24, i % 60, (i * 7) % 60, i % 1000);
        for (int d = 0; d < 7; ++d)
            row.values[4 + d] = (i % 3 != 0 && (i + d) % 4 == 0) ? QStringLiteral("1") : QStringLiteral("0");
        row.values[11] =
            QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Task %1: nightly "
                           "backup of the project share, checked by the morning shift.\\par\r\n}\r\n")
                .arg(i);
        packet.rows.append(row);
        packet.changeLog << uint(i + 1) << 0u << 4u;
    }
    return packet;
}
