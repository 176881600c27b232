/*
 * Implements the list command: it reads the schedule file, then the run history, and turns each
 * entry into one line or one JSON object. One TRunOverview that holds the history's latest runs
 * serves every entry. A schedule that cannot be read ends the command with exit code 1 and no
 * output; an unreadable history only adds an error line. Both outputs use one current second, so
 * every task is judged against the same instant.
 */
#include "schedule/listing/TaskListing.h"

#include "platform/StandardFolders.h"
#include "schedule/listing/RunOverview.h"
#include "schedule/listing/RunTexts.h"
#include "schedule/listing/ScheduleEntries.h"
#include "toolkit/base/Exception.h"
#include "trigger/RunHistorySchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const QString Header = QStringLiteral("TASK\tPARAMETER\tSCHEDULE\tNEXT RUN\tLAST RUN\tRESULT");

// One field of a tab-separated line: a tab or a line break inside a value would split it, so each
// control character reads as a blank (the JSON form keeps the text as it is).
QString Field(QString text)
{
    for (QChar& c : text) {
        // Codes 0 to 31 and 127 become blanks, e.g. "a\tb" reads "a b".
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u' ';
    }
    return text;
}

QString ProgramFolder(SpecialFolders::Folder folder, const QString& productVersion)
{
    // The product version is part of the path, so each version has its own folder for schedule and
    // history.
    return SpecialFolders::path(folder) + QStringLiteral("/Quillfern/Hourglen/") + productVersion + u'/';
}

} // namespace

QString ScheduleFileFor(const QString& productVersion)
{
    return ProgramFolder(SpecialFolders::Folder::CommonAppData, productVersion) +
           QStringLiteral("Hourglen.xml");
}

QString RunHistoryFileFor(const QString& productVersion)
{
    return ProgramFolder(SpecialFolders::Folder::State, productVersion) + QLatin1String(RunHistoryFileName);
}

TListResult ListTasks(const TListRequest& request)
{
    TListResult result;
    std::vector<TRec> entries;
    try {
        // Formats() fixes the date and time texts the entries get, the same ones the overview's
        // calendar is built with.
        entries = ReadScheduleEntries(request.ScheduleFile, RunTexts::Formats());
    } catch (const Exception& error) {
        result.ExitCode = 1;
        result.Errors = QStringLiteral("hourglen: cannot read the schedule %1: %2\n")
                            .arg(request.ScheduleFile, error.message());
        return result;
    }

    TRunOverview overview(request.Zone);
    TLastRuns history = ReadLastRuns(request.HistoryFile);
    // Without the history the tasks are still listed, with no last run.
    if (!history.Error.isEmpty())
        result.Errors = QStringLiteral("hourglen: cannot read the run history %1: %2\n")
                            .arg(request.HistoryFile, history.Error);
    overview.SetLastRuns(std::move(history.Runs));

    // Floors toward minus infinity: 1999 ms gives second 1, and -1 ms gives (-1000)/1000 = -1
    // rather than 0.
    const qint64 nowSecond = request.NowMs >= 0 ? request.NowMs / 1000 : (request.NowMs - 999) / 1000;
    if (request.Json) {
        QJsonArray tasks;
        for (const TRec& entry : entries) {
            const TTaskRunInfo info = overview.Info(entry, nowSecond);
            // A missing instant becomes JSON null rather than an empty string.
            const auto stamp = [&](std::optional<qint64> ms) {
                return ms ? QJsonValue(RunTexts::IsoStamp(ms, request.Zone)) : QJsonValue(QJsonValue::Null);
            };
            QJsonObject task;
            task.insert(QStringLiteral("task"), entry.taskname);
            task.insert(QStringLiteral("parameter"), entry.taskparm);
            task.insert(QStringLiteral("schedule"), info.Schedule);
            task.insert(QStringLiteral("next_run"), stamp(info.NextRunMs));
            task.insert(QStringLiteral("last_run"), stamp(info.LastRunMs));
            // result is null only when the history holds no run, not when the run's text is "-".
            task.insert(QStringLiteral("result"),
                        info.LastRun ? QJsonValue(info.Result) : QJsonValue(QJsonValue::Null));
            tasks.append(task);
        }
        result.Output = QJsonDocument(tasks).toJson(QJsonDocument::Indented);
        return result;
    }

    QString text = Header + u'\n';
    for (const TRec& entry : entries) {
        const TTaskRunInfo info = overview.Info(entry, nowSecond);
        // Task name, parameter and result come from files as written, so they go through Field;
        // the schedule and the stamps are built from fixed formats.
        const QStringList fields{Field(entry.taskname),
                                 Field(entry.taskparm),
                                 info.Schedule,
                                 RunTexts::LocalStamp(info.NextRunMs, request.Zone),
                                 RunTexts::LocalStamp(info.LastRunMs, request.Zone),
                                 Field(info.Result)};
        text += fields.join(u'\t') + u'\n';
    }
    result.Output = text.toUtf8();
    return result;
}
