#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// What became of one due time of a task: its start, a failure to start, a due time missed, or the
// end of the started program. Published by the engine to whoever shows it.
struct TRunOutcome
{
    enum class TKind
    {
        Started,       // the program runs, with Pid
        NotFound,      // no such program file
        NotExecutable, // a folder, no execute permission, or nothing the system can start
        Failed,        // the system refused for another reason, in Reason
        Missed,        // due while no tick examined its second, and not caught up
        Exited,        // the started program ended with ExitStatus
        Signalled      // the started program was ended by Signal
    };

    QString Task;
    QString Parameter;
    QDateTime DueUtc;  // the due second the run stands for
    bool Late = false; // started to catch up a due time that was missed
    TKind Kind = TKind::Started;
    QString Reason; // the system's text for a failure
    qint64 Pid = 0;
    int ExitStatus = 0;
    int Signal = 0;
    QDateTime Time; // when it happened: the start, the failure, the end (UTC)

    // Whether this ends the task's run badly: a start that failed, or an end other than exit 0.
    bool IsFailure() const
    {
        switch (Kind) {
        case TKind::NotFound:
        case TKind::NotExecutable:
        case TKind::Failed:
        case TKind::Signalled:
            return true;
        case TKind::Exited:
            return ExitStatus != 0;
        case TKind::Started:
        case TKind::Missed:
            break;
        }
        return false;
    }

    // The outcome as the run history and the list write it: "started", "not found",
    // "not executable", "failed: REASON", "missed", "exit N", "signal N".
    QString Text() const
    {
        switch (Kind) {
        case TKind::Started:
            return QStringLiteral("started");
        case TKind::NotFound:
            return QStringLiteral("not found");
        case TKind::NotExecutable:
            return QStringLiteral("not executable");
        case TKind::Failed:
            return QStringLiteral("failed: ") + Reason;
        case TKind::Missed:
            return QStringLiteral("missed");
        case TKind::Exited:
            return QStringLiteral("exit %1").arg(ExitStatus);
        case TKind::Signalled:
            return QStringLiteral("signal %1").arg(Signal);
        }
        return {};
    }
};

Q_DECLARE_METATYPE(TRunOutcome)
