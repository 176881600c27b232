#pragma once

#include "core/FormatSettings.h"
#include "schedule/listing/RunHistoryReader.h"

#include <QString>
#include <QTimeZone>

#include <optional>

struct TRec;

// How a task's schedule and runs read, in the list command and in the editor's grid alike.
namespace RunTexts {

// The formats of the entries these texts are made from: dates as YYYY-MM-DD, times as HH:MM:SS.
TFormatSettings Formats();

// The ticked weekdays, "Su Mo Tu We Th Fr Sa" order, a blank between two; empty with none.
QString Days(const TRec& entry);
// The ticked weekdays and/or the date, a blank, and the time, of an entry made in Formats();
// "-" for an entry with none of them.
QString Schedule(const TRec& entry);

// A UTC instant (milliseconds) as the local date and time "YYYY-MM-DD HH:MM:SS" in zone; "-" for none.
QString LocalStamp(std::optional<qint64> utcMs, const QTimeZone& zone);
// The same in ISO 8601 with the zone's offset then ("2026-12-24T08:00:00+01:00"); empty for none.
QString IsoStamp(std::optional<qint64> utcMs, const QTimeZone& zone);

// When the latest run happened: its start, or the due time a run that never started stands for.
std::optional<qint64> LastRunMs(const std::optional<TLastRun>& run);
// How the latest run went: "exit N", "signal N", "running" (no end recorded and the process still
// there), "started" (no end recorded and the process gone), "not found", "not executable",
// "failed: REASON", "missed", " (late)" added for a run that caught up a missed due time; "-"
// when the task has not run.
QString Result(const std::optional<TLastRun>& run);

} // namespace RunTexts
