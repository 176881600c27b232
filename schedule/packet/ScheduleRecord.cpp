/*
 * Keeps the schedule table's twelve fields in one constant table and derives everything else from
 * it. ScheduleRecordFields turns each entry into a PacketField in table order, and
 * ScheduleWeekdayFieldNames takes its seven names from a fixed slice of the same table.
 * LaunchIfMissedField builds the optional thirteenth field separately.
 */
#include "schedule/packet/ScheduleRecord.h"

namespace {

struct ScheduleFieldEntry
{
    const char* name;
    FieldKind kind;
    const char* typeWord;
    // Declared width: 254 for the task name and parameter, 2 for the weekday flags, 0 for the
    // date, time and memo fields.
    int size;
};

// Entry order is field order; the weekday names rely on entries 4 to 10 running Sunday to
// Saturday.
constexpr ScheduleFieldEntry ScheduleRecord[] = {
    {"taskname", FieldKind::String, "string", 254},  {"taskparm", FieldKind::String, "string", 254},
    {"launchdate", FieldKind::Date, "date", 0},      {"launchtime", FieldKind::Time, "time", 0},
    {"launchcbsun", FieldKind::String, "string", 2}, {"launchcbmon", FieldKind::String, "string", 2},
    {"launchcbtue", FieldKind::String, "string", 2}, {"launchcbwed", FieldKind::String, "string", 2},
    {"launchcbthu", FieldKind::String, "string", 2}, {"launchcbfri", FieldKind::String, "string", 2},
    {"launchcbsat", FieldKind::String, "string", 2}, {"taskmemo", FieldKind::Memo, "bin.hex", 0},
};

} // namespace

const QStringList& ScheduleWeekdayFieldNames()
{
    // Fields 5 to 11 of the record.
    static const QStringList names = [] {
        QStringList list;
        // Indices 4 to 10, collected once on the first call and shared by every later caller.
        for (int field = 4; field < 11; ++field)
            list << QLatin1String(ScheduleRecord[field].name);
        return list;
    }();
    return names;
}

QList<PacketField> ScheduleRecordFields()
{
    QList<PacketField> fields;
    for (const ScheduleFieldEntry& entry : ScheduleRecord) {
        PacketField field;
        field.name = QLatin1String(entry.name);
        field.typeWord = QLatin1String(entry.typeWord);
        field.kind = entry.kind;
        field.size = entry.size;
        // Only memo entries get a subtype, "Text".
        if (entry.kind == FieldKind::Memo)
            field.subtype = QStringLiteral("Text");
        fields.append(field);
    }
    return fields;
}

PacketField LaunchIfMissedField()
{
    PacketField field;
    field.name = QLatin1String(LaunchIfMissedFieldName);
    field.typeWord = QStringLiteral("string");
    field.kind = FieldKind::String;
    // Same string type and width 2 as the weekday flags.
    field.size = 2;
    return field;
}
