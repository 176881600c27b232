#pragma once

#include "schedule/listing/RunOverview.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class ClientTable;
class TableModel;

// The editor grid's read-only columns after the four of the schedule: "Days", "Next Run", "Last Run"
// and "Result", worked out for each row from its fields, the clock and the run history, the same
// texts the list command prints. They are not fields, so they are never written to the schedule.
// The history is read again when its files change; the columns follow the clock.
class TScheduleRunColumns final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScheduleRunColumns)

public:
    TScheduleRunColumns(TableModel& model, const ClientTable& table, const QString& historyFile,
                        QObject* parent = nullptr);
    ~TScheduleRunColumns() override;

    // Reads the history again when it has changed, and shows the columns anew.
    void Refresh();

    // How often the columns are brought up to date while the editor is open.
    static constexpr int RefreshMilliseconds = 2000;

private:
    QString Text(int row, int column);
    bool HistoryChanged();

    TableModel& m_model;
    const ClientTable& m_table;
    QString m_historyFile;
    std::unique_ptr<TRunOverview> m_overview;
    QString m_historyStamp; // sizes and times of the history's files when last read
    QTimer m_timer;
};
