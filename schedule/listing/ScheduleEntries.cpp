#include "schedule/listing/ScheduleEntries.h"

#include "schedule/packet/ScheduleCodec.h"
#include "schedule/packet/ScheduleRecord.h"
#include "toolkit/table/ClientTable.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTime>

#include <memory>

namespace {

// A value's plain text as the table gives it: dates and times in the formats, null empty.
QString FieldText(const QVariant& value, const TFormatSettings& settings)
{
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return FormatDateTime(settings.ShortDateFormat, QDateTime(value.toDate(), QTime(0, 0), Qt::UTC),
                              settings);
    case QMetaType::QTime:
        return FormatDateTime(settings.LongTimeFormat, QDateTime(QDate(2000, 1, 1), value.toTime(), Qt::UTC),
                              settings);
    case QMetaType::QDateTime: {
        const QDateTime stamp = value.toDateTime();
        return FormatDateTime(QStringLiteral("c"), QDateTime(stamp.date(), stamp.time(), Qt::UTC), settings);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

} // namespace

TRec ScheduleEntry(const TScheduleValue& value, const TFormatSettings& settings)
{
    const auto text = [&](const char* name) { return FieldText(value(QLatin1String(name)), settings); };
    TRec entry;
    entry.taskname = text("taskname");
    entry.taskparm = text("taskparm");
    entry.launchdate = text("launchdate");
    entry.launchtime = text("launchtime");
    entry.launchcbsun = text("launchcbsun");
    entry.launchcbmon = text("launchcbmon");
    entry.launchcbtue = text("launchcbtue");
    entry.launchcbwed = text("launchcbwed");
    entry.launchcbthu = text("launchcbthu");
    entry.launchcbfri = text("launchcbfri");
    entry.launchcbsat = text("launchcbsat");
    // A table without the field (or a row without a value) never asks for a catch-up run.
    entry.launchifmissed = text(LaunchIfMissedFieldName);
    if (entry.launchifmissed.isEmpty())
        entry.launchifmissed = QStringLiteral("0");
    entry.fired = 0;
    return entry;
}

TRec ScheduleEntry(const ClientTable& table, const TFormatSettings& settings)
{
    // The twelve fields must be there (the table's own error names a missing one); only the
    // optional one may be absent.
    return ScheduleEntry(
        [&table](const QString& name) {
            if (name == QLatin1String(LaunchIfMissedFieldName)) {
                const TableField* const field = table.findField(name);
                return field ? table.fieldValue(*field) : QVariant();
            }
            return table.value(name);
        },
        settings);
}

TRec ScheduleEntryAt(const ClientTable& table, int viewRow, const TFormatSettings& settings)
{
    return ScheduleEntry(
        [&table, viewRow](const QString& name) {
            const TableField* const field = table.findField(name);
            return field ? table.viewValue(viewRow, field->index()) : QVariant();
        },
        settings);
}

std::vector<TRec> ReadScheduleEntries(const QString& fileName, const TFormatSettings& settings)
{
    std::vector<TRec> entries;
    if (!QFileInfo(fileName).isFile())
        return entries;
    ClientTable table; // no component name: the reason alone names the fault
    table.setCodec(std::make_shared<TScheduleCodec>());
    table.setFileName(fileName);
    table.open();
    entries.reserve(std::size_t(table.recordCount()));
    for (table.first(); !table.eof(); table.next())
        entries.push_back(ScheduleEntry(table, settings));
    // Closed unchanged, so the file is not written.
    table.close();
    return entries;
}
