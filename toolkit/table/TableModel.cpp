/*
 * Presents a DataSource's table to a Qt view as a flat grid, caching the visible fields in
 * m_columns and the row count in m_rows. The constructor ties the source's signals to private
 * slots. Whole-table changes go through rebuild, which resets the model, while single insertions,
 * removals and moves are relayed as begin/end pairs, with m_pending linking each announcement to
 * its completion. Cell values are read from the table on demand in data and passed through the
 * optional formatter for display.
 */
#include "toolkit/table/TableModel.h"

#include "toolkit/table/DataSource.h"

// When the source is destroyed its QPointer is already null as rebuild runs, so the grid empties
// to no rows and no columns; with no source at all the model starts and stays empty.
TableModel::TableModel(DataSource* source, QObject* parent) : QAbstractTableModel(parent), m_source(source)
{
    if (source) {
        connect(source, &DataSource::dataSetChanged, this, &TableModel::rebuild);
        connect(source, &DataSource::layoutChanged, this, &TableModel::fieldsChanged);
        connect(source, &DataSource::stateChanged, this, &TableModel::currentRowChanged);
        connect(source, &DataSource::rowChanged, this, &TableModel::currentRowChanged);
        connect(source, &DataSource::fieldChanged, this, &TableModel::currentValueChanged);
        connect(source, &DataSource::rowAboutToBeInserted, this, &TableModel::rowAboutToBeInserted);
        connect(source, &DataSource::rowInserted, this, &TableModel::rowInserted);
        connect(source, &DataSource::rowAboutToBeRemoved, this, &TableModel::rowAboutToBeRemoved);
        connect(source, &DataSource::rowRemoved, this, &TableModel::rowRemoved);
        connect(source, &DataSource::rowMoved, this, &TableModel::rowMoved);
        connect(source, &QObject::destroyed, this, &TableModel::rebuild);
    }
    rebuild();
}

void TableModel::setFormatter(Formatter formatter)
{
    m_formatter = std::move(formatter);
    // Every cell's text may change with a new formatter; with no rows or no columns there is no
    // cell to name in the range.
    if (m_rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1), {Qt::DisplayRole});
}

QList<TableField*> TableModel::visibleFields() const
{
    QList<TableField*> columns;
    ClientTable* const table = m_source ? m_source->dataSet() : nullptr;
    if (table) {
        for (TableField* field : table->displayFields()) {
            if (field->visible())
                columns.append(field);
        }
    }
    return columns;
}

void TableModel::rebuild()
{
    // The shape of the table is taken anew each time, so the model never reads a row the table lost.
    beginResetModel();
    m_columns = visibleFields();
    m_rows = 0;
    ClientTable* const table = m_source ? m_source->dataSet() : nullptr;
    // A closed table keeps its columns but shows no rows.
    if (table && table->active())
        m_rows = table->viewRowCount();
    endResetModel();
}

void TableModel::fieldsChanged()
{
    // A new label or width on the same columns is only a header change; anything else is a new shape.
    if (visibleFields() != m_columns) {
        rebuild();
        return;
    }
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void TableModel::rowAboutToBeInserted(int row)
{
    // An index past the end becomes an append: with 5 rows, row 9 is announced as row 5. m_pending
    // records that the insertion was begun.
    m_pending = std::clamp(row, 0, m_rows);
    beginInsertRows({}, m_pending, m_pending);
}

void TableModel::rowInserted(int)
{
    // Only a begun insertion is ended, so an unannounced rowInserted leaves the model untouched.
    if (m_pending < 0)
        return;
    m_pending = -1;
    ++m_rows;
    endInsertRows();
}

void TableModel::rowAboutToBeRemoved(int row)
{
    // A row the model does not hold is not announced, and its rowRemoved is then skipped while
    // m_pending is -1.
    if (row < 0 || row >= m_rows)
        return;
    m_pending = row;
    beginRemoveRows({}, row, row);
}

void TableModel::rowRemoved(int)
{
    if (m_pending < 0)
        return;
    m_pending = -1;
    --m_rows;
    endRemoveRows();
}

void TableModel::rowMoved(int from, int to)
{
    // A move naming a row outside the grid, or no move at all, is ignored; the row count never
    // changes here.
    if (from < 0 || to < 0 || from >= m_rows || to >= m_rows || from == to)
        return;
    // Qt counts the destination before the move: one past the target when moving down.
    if (beginMoveRows({}, from, from, {}, to > from ? to + 1 : to))
        endMoveRows();
}

void TableModel::currentRowChanged()
{
    // The row indicator shows the current row and the table's state.
    if (m_rows > 0)
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

void TableModel::currentValueChanged(const TableField* field)
{
    // Only the current row's cells change; a null field stands for every column of that row, and a
    // field the grid does not show changes nothing.
    const int row = currentRow();
    if (row < 0 || row >= m_rows)
        return;
    for (int column = 0; column < m_columns.size(); ++column) {
        if (!field || m_columns.at(column) == field) {
            const QModelIndex cell = index(row, column);
            emit dataChanged(cell, cell);
        }
    }
}

// Gives the same text data gives for DisplayRole; an invalid value is a blank and never reaches
// the formatter.
QString TableModel::displayText(const TableField& field, const QVariant& value) const
{
    if (!value.isValid())
        return {};
    return m_formatter ? m_formatter(field, value) : value.toString();
}

TableField* TableModel::columnField(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column) : nullptr;
}

int TableModel::fieldColumn(const TableField* field) const
{
    for (int column = 0; column < m_columns.size(); ++column) {
        if (m_columns.at(column) == field)
            return column;
    }
    return -1;
}

int TableModel::currentRow() const
{
    ClientTable* const table = m_source ? m_source->dataSet() : nullptr;
    return table && table->active() ? table->viewCurrentRow() : -1;
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    // After this check the column lies within m_columns, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    ClientTable* const table = m_source ? m_source->dataSet() : nullptr;
    if (!table)
        return {};
    const TableField& field = *m_columns.at(index.column());
    const QVariant value = table->viewValue(index.row(), field.index());
    switch (role) {
    case Qt::DisplayRole:
        if (!value.isValid())
            return QString();
        return m_formatter ? m_formatter(field, value) : value.toString();
    case Qt::EditRole:
        // EditRole hands back the raw, unformatted value.
        return value;
    case Qt::ToolTipRole: // the cell's hint: its whole text, which a narrow column cuts off
        if (!value.isValid())
            return {};
        return m_formatter ? m_formatter(field, value) : value.toString();
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the columns fall to QAbstractTableModel's default.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section)->displayLabel();
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable a view opens no editor of its own in a cell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
