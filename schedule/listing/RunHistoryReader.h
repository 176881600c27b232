#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The latest run of a task as the run history records it.
struct TLastRun
{
    qint64 DueUtc = 0;                  // the due second it stands for, UTC
    std::optional<qint64> StartedUtcMs; // when it was started, if it was
    QString Outcome;                    // "started", "not found", "not executable", "failed: ...", "missed"
    std::optional<qint64> Pid;
    bool Late = false; // started to catch up a due time that was missed
    std::optional<qint64> EndedUtcMs;
    std::optional<int> ExitStatus;
    std::optional<int> ExitSignal;
};

// A task's key in the history: its program and its parameter text, as the trigger list has them.
struct TTaskKey
{
    QString Task;
    QString Parameter;
    friend bool operator==(const TTaskKey&, const TTaskKey&) = default;
};
size_t qHash(const TTaskKey& key, size_t seed = 0) noexcept;

// What reading the history gave: the latest run of every task it knows, and why it could not be
// read, when it could not (a missing file is no error: nothing has run yet).
struct TLastRuns
{
    QHash<TTaskKey, TLastRun> Runs;
    QString Error;
};

// Reads the latest run of every task from the run history file, read-only: the file is never
// created or changed, and a program writing it at the same time is not disturbed.
TLastRuns ReadLastRuns(const QString& fileName);
