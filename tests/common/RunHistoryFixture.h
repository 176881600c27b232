#pragma once

#include "trigger/RunHistorySchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// A run history database made with the program's schema, as the engine writes it, for the readers
// to read. WAL mode, as the engine keeps it.
namespace RunHistoryFixture {

struct Row
{
    QString task;
    QString parameter;
    qint64 dueUtc = 0;
    std::optional<qint64> startedMs;
    QString outcome = QStringLiteral("started");
    std::optional<qint64> pid;
    bool late = false;
    std::optional<qint64> endedMs;
    std::optional<int> exitStatus;
    std::optional<int> exitSignal;
};

inline QVariant Optional(const std::optional<qint64>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<qlonglong>());
}

inline QVariant Optional(const std::optional<int>& value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<int>());
}

// A writing connection of the test's own; closed and removed with the object.
class Database
{
public:
    explicit Database(const QString& fileName, const QString& connection = QStringLiteral("fixture-writer"))
        : m_connection(connection)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        m_db.setDatabaseName(fileName);
        m_ok = m_db.open();
        QSqlQuery query(m_db);
        for (const char* statement : {"PRAGMA journal_mode=WAL", RunHistoryCreateRuns,
                                      RunHistoryCreateRunsIndex, RunHistoryCreateState}) {
            if (m_ok && !query.exec(QLatin1String(statement)))
                m_ok = false;
        }
    }
    ~Database()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool ok() const { return m_ok; }
    QSqlDatabase& db() { return m_db; }
    QString error() const { return m_error.isEmpty() ? m_db.lastError().text() : m_error; }

    // Adds the rows in one transaction; false when one could not be written.
    bool add(const std::vector<Row>& rows)
    {
        if (!m_db.transaction())
            return false;
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral(
            "INSERT INTO runs (task, parameter, due_utc, due_date, due_time, started_utc, outcome, pid, late,"
            " ended_utc, exit_status, exit_signal) VALUES (?, ?, ?, '', '', ?, ?, ?, ?, ?, ?, ?)"));
        for (const Row& row : rows) {
            // A task without a parameter is recorded with an empty one.
            query.bindValue(0, row.task.isNull() ? QStringLiteral("") : row.task);
            query.bindValue(1, row.parameter.isNull() ? QStringLiteral("") : row.parameter);
            query.bindValue(2, row.dueUtc);
            query.bindValue(3, Optional(row.startedMs));
            query.bindValue(4, row.outcome);
            query.bindValue(5, Optional(row.pid));
            query.bindValue(6, row.late ? 1 : 0);
            query.bindValue(7, Optional(row.endedMs));
            query.bindValue(8, Optional(row.exitStatus));
            query.bindValue(9, Optional(row.exitSignal));
            if (!query.exec()) {
                m_error = query.lastError().text();
                m_db.rollback();
                return false;
            }
        }
        return m_db.commit();
    }

private:
    QString m_connection;
    QSqlDatabase m_db;
    bool m_ok = false;
    QString m_error;
};

} // namespace RunHistoryFixture
