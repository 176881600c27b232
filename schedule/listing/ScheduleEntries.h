#pragma once

#include "core/FormatSettings.h"
#include "trigger/TriggerList.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class ClientTable;

// A task of the schedule as the trigger list keeps it: the texts of its fields in the given formats
// (dates and times as those formats write them, null values empty), fired 0. A missing or empty
// launchifmissed is "0".

// A field's value by name; an invalid QVariant for null or for a field the table does not have.
using TScheduleValue = std::function<QVariant(const QString& fieldName)>;

TRec ScheduleEntry(const TScheduleValue& value, const TFormatSettings& settings);
// The entry for the table's current row; a table without one of the twelve fields throws Exception.
TRec ScheduleEntry(const ClientTable& table, const TFormatSettings& settings);
// The entry for a row as a grid shows it (the row being inserted included); a missing field is null.
TRec ScheduleEntryAt(const ClientTable& table, int viewRow, const TFormatSettings& settings);

// The tasks of a schedule file in the order the program reads them, through a table of their own.
// No file: none. A file that cannot be read throws Exception with the reason.
std::vector<TRec> ReadScheduleEntries(const QString& fileName, const TFormatSettings& settings);
