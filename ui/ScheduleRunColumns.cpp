/*
 * Supplies the editor grid's four computed run columns (days, next run, last run and result) and
 * keeps them current. The constructor registers each column with the table model as a callback
 * into Text. It then starts a timer that calls Refresh every RefreshMilliseconds. Refresh builds a
 * new run overview when the clock's zone changes, and reads the history again only when the size
 * or time of its files differs from the last stamp. It then asks the model to recompute. Text
 * takes the row's entry from the table and asks the overview for its figures at the current whole
 * second. The destructor clears the columns, so the model keeps no callback into a destroyed
 * object.
 */
#include "ui/ScheduleRunColumns.h"

#include "core/Clock.h"
#include "core/DataModuleDebug.h"
#include "schedule/listing/RunTexts.h"
#include "schedule/listing/ScheduleEntries.h"
#include "toolkit/table/ClientTable.h"
#include "toolkit/table/TableModel.h"

#include <QFileInfo>

namespace {

// The order matches the order in which the constructor registers the columns; Text casts the int
// it is given back to this enum.
enum Column
{
    DaysColumn,
    NextRunColumn,
    LastRunColumn,
    ResultColumn
};

} // namespace

TScheduleRunColumns::TScheduleRunColumns(TableModel& model, const ClientTable& table,
                                         const QString& historyFile, QObject* parent)
    : QObject(parent), m_model(model), m_table(table), m_historyFile(historyFile)
{
    setObjectName(QStringLiteral("ScheduleRunColumns"));
    // Builds one computed column from a title, a width, a callback that captures this and the
    // column it stands for, and a sample text.
    const auto column = [this](const char* title, int width, Column which, const char* sample) {
        return TableModel::ComputedColumn{QLatin1String(title), width,
                                          [this, which](int row) { return Text(row, which); },
                                          QLatin1String(sample)};
    };
    // Wide enough for seven days, a date with its time, and a usual result.
    m_model.setComputedColumns({column("Days", 20, DaysColumn, "Su Mo Tu We Th Fr Sa"),
                                column("Next Run", 19, NextRunColumn, "2000-12-28 22:58:58"),
                                column("Last Run", 19, LastRunColumn, "2000-12-28 22:58:58"),
                                column("Result", 16, ResultColumn, "signal 15 (late)")});
    m_timer.setInterval(RefreshMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &TScheduleRunColumns::Refresh);
    m_timer.start();
    // The first fill happens now rather than after the first timeout. The stored stamp starts
    // empty, so this first call always reads the history.
    Refresh();
}

TScheduleRunColumns::~TScheduleRunColumns()
{
    // The registered callbacks capture this, so they are removed before the object is gone.
    m_model.setComputedColumns({});
}

bool TScheduleRunColumns::HistoryChanged()
{
    QString stamp;
    // Both the file and its "-wal" companion count. Each adds its size and modification time in
    // milliseconds, or "-1/0" when it does not exist. A 4096-byte file with no companion gives
    // "4096/<ms>;-1/0;".
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        const QFileInfo file(m_historyFile + suffix);
        stamp += QString::number(file.exists() ? file.size() : -1) + u'/' +
                 QString::number(file.exists() ? file.lastModified().toMSecsSinceEpoch() : 0) + u';';
    }
    if (stamp == m_historyStamp)
        return false;
    m_historyStamp = stamp;
    return true;
}

void TScheduleRunColumns::Refresh()
{
    const QTimeZone zone = Clock::Zone();
    // An overview is tied to one time zone, so a changed zone, or the first call, needs a new one.
    const bool newZone = !m_overview || m_overview->Zone() != zone;
    if (newZone) {
        auto overview = std::make_unique<TRunOverview>(zone);
        // Runs already read are handed over so the columns are not blank until the history next
        // changes.
        if (m_overview)
            overview->SetLastRuns(m_overview->LastRuns());
        m_overview = std::move(overview);
    }
    if (HistoryChanged()) {
        TLastRuns history = ReadLastRuns(m_historyFile);
        // The columns show what could be read; the reason goes to the trace, once per change.
        if (!history.Error.isEmpty())
            DebugLine(QStringLiteral("Run history ") + m_historyFile + QStringLiteral(": ") + history.Error);
        // The runs that could be read replace the old ones even when an error was reported.
        m_overview->SetLastRuns(std::move(history.Runs));
    }
    // Recomputed on every tick, even when nothing was read, because next-run texts depend on the
    // clock.
    m_model.refreshComputedColumns();
}

QString TScheduleRunColumns::Text(int row, int column)
{
    // Empty text for a closed table, a missing overview or a row outside the view.
    if (!m_overview || !m_table.active() || row < 0 || row >= m_table.viewRowCount())
        return {};
    const TRec entry = ScheduleEntryAt(m_table, row, RunTexts::Formats());
    const qint64 nowMs = Clock::UtcNow().toMSecsSinceEpoch();
    // Floor division to whole seconds. For nowMs = -1500 it gives (-1500 - 999) / 1000 = -2, where
    // plain division would give -1.
    const qint64 nowSecond = nowMs >= 0 ? nowMs / 1000 : (nowMs - 999) / 1000;
    switch (Column(column)) {
    case DaysColumn:
        return RunTexts::Days(entry);
    case NextRunColumn:
        return RunTexts::LocalStamp(m_overview->Info(entry, nowSecond).NextRunMs, m_overview->Zone());
    case LastRunColumn:
        return RunTexts::LocalStamp(m_overview->Info(entry, nowSecond).LastRunMs, m_overview->Zone());
    case ResultColumn:
        return m_overview->Info(entry, nowSecond).Result;
    }
    // A column value outside the enum falls through to empty text.
    return {};
}
