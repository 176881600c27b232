#pragma once

// The run history's tables, in one place for the engine that writes them and the list command that
// reads them. The database lives in the state folder: Quillfern/Hourglen/<product version>/.

inline constexpr char RunHistoryFileName[] = "history.sqlite";

// One row per due time the engine dealt with. Times are UTC: due_utc in seconds since the epoch,
// started_utc and ended_utc in milliseconds. outcome is "started", "not found", "not executable",
// "failed: REASON" or "missed"; a started run gets ended_utc with exit_status or exit_signal from the
// child reaper. late is 1 for a run started to catch up a due time that was missed.
inline constexpr char RunHistoryCreateRuns[] = "CREATE TABLE IF NOT EXISTS runs ("
                                               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                               " task TEXT NOT NULL,"
                                               " parameter TEXT NOT NULL,"
                                               " due_utc INTEGER NOT NULL,"
                                               " due_date TEXT NOT NULL,"
                                               " due_time TEXT NOT NULL,"
                                               " started_utc INTEGER,"
                                               " outcome TEXT NOT NULL,"
                                               " pid INTEGER,"
                                               " late INTEGER NOT NULL DEFAULT 0,"
                                               " ended_utc INTEGER,"
                                               " exit_status INTEGER,"
                                               " exit_signal INTEGER)";

inline constexpr char RunHistoryCreateRunsIndex[] =
    "CREATE INDEX IF NOT EXISTS runs_by_task ON runs (task, parameter, id)";

// Key-value state of the engine; "last_examined_utc" is the last second the engine examined.
inline constexpr char RunHistoryCreateState[] =
    "CREATE TABLE IF NOT EXISTS engine_state (key TEXT PRIMARY KEY, value INTEGER NOT NULL)";

inline constexpr char RunHistoryLastExaminedKey[] = "last_examined_utc";

// The runs kept per task (task and parameter).
inline constexpr int RunHistoryRunsPerTask = 50;
