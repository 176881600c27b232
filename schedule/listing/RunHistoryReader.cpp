#include "schedule/listing/RunHistoryReader.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QAtomicInteger<quint64> ConnectionCount;

std::optional<qint64> OptionalInteger(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

// The latest row of each task and parameter: the index on (task, parameter, id) gives each
// group's highest id without reading the rows themselves.
const char LatestRunsQuery[] =
    "SELECT task, parameter, due_utc, started_utc, outcome, pid, late, ended_utc, exit_status, exit_signal"
    " FROM runs WHERE id IN (SELECT MAX(id) FROM runs GROUP BY task, parameter)";

TLastRuns Query(QSqlDatabase& database)
{
    TLastRuns result;
    if (!database.open()) {
        result.Error = database.lastError().text();
        return result;
    }
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // A history made a moment ago may not have its tables yet.
    if (!query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'runs'"))) {
        result.Error = query.lastError().text();
        return result;
    }
    if (!query.next())
        return result;
    query.finish();
    if (!query.exec(QLatin1String(LatestRunsQuery))) {
        result.Error = query.lastError().text();
        return result;
    }
    while (query.next()) {
        TLastRun run;
        run.DueUtc = query.value(2).toLongLong();
        run.StartedUtcMs = OptionalInteger(query.value(3));
        run.Outcome = query.value(4).toString();
        run.Pid = OptionalInteger(query.value(5));
        run.Late = query.value(6).toLongLong() != 0;
        run.EndedUtcMs = OptionalInteger(query.value(7));
        if (const std::optional<qint64> status = OptionalInteger(query.value(8)))
            run.ExitStatus = int(*status);
        if (const std::optional<qint64> signal = OptionalInteger(query.value(9)))
            run.ExitSignal = int(*signal);
        result.Runs.insert({query.value(0).toString(), query.value(1).toString()}, run);
    }
    if (query.lastError().isValid())
        result.Error = query.lastError().text();
    return result;
}

} // namespace

size_t qHash(const TTaskKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.Task, key.Parameter);
}

TLastRuns ReadLastRuns(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return {};
    const QString connection = QStringLiteral("hourglen-history-read-%1").arg(++ConnectionCount);
    TLastRuns result;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        if (!database.isValid()) {
            result.Error = QStringLiteral("the SQLite driver of Qt is missing");
        } else {
            database.setDatabaseName(fileName);
            // Read-only, so the file is never created or changed; a writer's lock is waited for
            // a moment rather than taken as an error.
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
            result = Query(database);
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}
