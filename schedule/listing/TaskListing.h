#pragma once

#include <QByteArray>
#include <QString>
#include <QTimeZone>

// The list command: every task of the schedule with its schedule, next run, last run and how that
// ended, as tab-separated lines under a header or as a JSON array. Qt Core only; it reads the
// schedule and the run history and changes neither.

struct TListRequest
{
    QString ScheduleFile;
    QString HistoryFile;
    bool Json = false;
    qint64 NowMs = 0; // the current instant, UTC
    QTimeZone Zone;   // the zone of the local times
};

struct TListResult
{
    int ExitCode = 0;
    QByteArray Output; // for standard output, UTF-8
    QString Errors;    // for standard error, one line each
};

TListResult ListTasks(const TListRequest& request);

// The schedule file and the run history of a product version, in the standard folders.
QString ScheduleFileFor(const QString& productVersion);
QString RunHistoryFileFor(const QString& productVersion);
