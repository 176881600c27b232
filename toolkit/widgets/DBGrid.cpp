/*
 * Shows the table behind a DataSource in a non-editing, row-selecting table view, using one header
 * that draws title images and another that draws a row indicator. setDataSource builds a fresh
 * TableModel each time, ties model signals to column sizing and source signals to
 * followCurrentRow, which moves the view's selection to the model's current row. currentChanged
 * works the other way: a row the user picks in browse state moves the table. m_following stops
 * these two directions from feeding each other. Column widths are refitted on a reset or title
 * change and only widened when rows change or arrive.
 */
#include "toolkit/widgets/DBGrid.h"

#include "toolkit/table/ClientTable.h"
#include "toolkit/table/DataSource.h"
#include "toolkit/table/TableField.h"
#include "toolkit/table/TableModel.h"
#include "toolkit/widgets/ErrorReport.h"
#include "toolkit/widgets/ImageList.h"
#include "toolkit/widgets/MessageBox.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Pixel width of the vertical header; indicatorWidth reports it only while that header is shown.
constexpr int IndicatorWidth = 12;

// Column titles as buttons, each with the image its grid chooses at its right end.
class TitleHeader final : public QHeaderView
{
public:
    explicit TitleHeader(DBGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    // The stock section is painted inside save/restore, so nothing it sets on the painter carries
    // over to the image. The image sits 2 pixels from the right edge and is centred vertically.
    // For example, a section at x 0 that is 100 wide has right() 99, so a 16x16 image lands at x
    // 99-16-2 = 81. Nothing is drawn for a negative index, a missing list or an index past the
    // list's count.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const int image = m_grid->titleImageIndex(logicalIndex);
        const ImageList* const images = m_grid->titleImageList();
        if (image < 0 || !images || image >= images->count())
            return;
        const QPixmap pixmap = images->pixmap(image);
        const QSize size = images->size();
        const QRect place(rect.right() - size.width() - 2, rect.top() + (rect.height() - size.height()) / 2,
                          size.width(), size.height());
        painter->drawPixmap(place, pixmap);
    }

    // Every section is widened by the image width plus 4 once a list is set, even where the
    // handler picks no image.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        if (const ImageList* images = m_grid->titleImageList())
            size.rwidth() += images->size().width() + 4;
        return size;
    }

private:
    // The owning grid, which is also the header's parent; images and current row are read back
    // from it at paint time.
    DBGrid* m_grid;
};

// The row indicator: a pointer at the current row, an I-beam while it is edited, a star while a
// new row is inserted.
class IndicatorHeader final : public QHeaderView
{
public:
    explicit IndicatorHeader(DBGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setFixedWidth(IndicatorWidth);
        setSectionResizeMode(QHeaderView::Fixed);
    }

protected:
    // Every row gets a plain section, and only the model's current row gets a marker. With no data
    // source the state counts as Inactive, which draws the arrow.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        const TableModel* const model = m_grid->tableModel();
        if (!model || model->currentRow() != logicalIndex)
            return;
        const DataSource* const source = m_grid->dataSource();
        const TableState state = source ? source->state() : TableState::Inactive;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(palette().color(QPalette::WindowText));
        painter->setBrush(palette().color(QPalette::WindowText));
        const QPoint centre = rect.center();
        if (state == TableState::Insert) {
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        } else if (state == TableState::Edit) {
            // An I-beam: an 8-pixel vertical bar with 4-pixel caps at top and bottom.
            painter->drawLine(centre.x(), centre.y() - 4, centre.x(), centre.y() + 4);
            painter->drawLine(centre.x() - 2, centre.y() - 4, centre.x() + 2, centre.y() - 4);
            painter->drawLine(centre.x() - 2, centre.y() + 4, centre.x() + 2, centre.y() + 4);
        } else {
            // A right-pointing triangle 4 pixels wide and 8 tall around the centre.
            const QPoint arrow[] = {{centre.x() - 2, centre.y() - 4},
                                    {centre.x() + 2, centre.y()},
                                    {centre.x() - 2, centre.y() + 4}};
            painter->drawPolygon(arrow, 3);
        }
        painter->restore();
    }

private:
    DBGrid* m_grid;
};

} // namespace

// Both headers are installed first so the header calls below act on them.
DBGrid::DBGrid(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new TitleHeader(this));
    setVerticalHeader(new IndicatorHeader(this));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; Enter and F2 emit editRequested instead.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setShowGrid(true);
    // Tab leaves the grid; keyPressEvent handles it by hand.
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The light green background; the selection stays shown when the grid has no focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(192, 220, 192));
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
    // Title clicks become titleButtonClick with the column's field name.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DBGrid::titleClicked);
    // m_model is still null here, so the early return in setDataSource can't fire; a model is
    // therefore always present after construction.
    setDataSource(nullptr);
}

DBGrid::~DBGrid() = default;

// The same source returns early only once a model exists. Otherwise every connection from the old
// source to this grid is dropped, a new TableModel is built (also for a null source) and the
// signals are wired again.
void DBGrid::setDataSource(DataSource* source)
{
    if (m_model && m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    TableModel* const old = m_model;
    m_model = new TableModel(source, this);
    setModel(m_model);
    // The old model is deleted only after the view holds the new one, so the view never points at
    // a deleted model.
    delete old;
    // A reset can change both columns and rows, so widths are refitted and the selection is placed
    // again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        followCurrentRow();
    });
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
        if (orientation == Qt::Horizontal)
            applyColumnWidths();
    });
    // Only the touched rows are measured, and columns can only grow here.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { widenToValues(from.row(), to.row()); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { widenToValues(first, last); });
    // Each change of row, data set or position re-syncs the selection to the table's current row.
    if (source) {
        connect(source, &DataSource::rowChanged, this, &DBGrid::followCurrentRow);
        connect(source, &DataSource::dataSetChanged, this, &DBGrid::followCurrentRow);
        connect(source, &DataSource::rowMoved, this, &DBGrid::followCurrentRow);
        connect(source, &DataSource::rowInserted, this, &DBGrid::followCurrentRow);
        connect(source, &DataSource::rowRemoved, this, &DBGrid::followCurrentRow);
        connect(source, &DataSource::stateChanged, this, [this] {
            horizontalHeader()->viewport()->update(); // the title images follow the state
            verticalHeader()->viewport()->update();
            followCurrentRow();
        });
    }
    // These run even without a source, so a switch to null empties the columns and clears the
    // selection.
    applyColumnWidths();
    followCurrentRow();
}

// Only the pointer is stored; the grid never deletes the list.
void DBGrid::setTitleImageList(const ImageList* images)
{
    m_titleImages = images;
    horizontalHeader()->viewport()->update();
}

void DBGrid::setCalcTitleImage(CalcTitleImage handler)
{
    m_calcTitleImage = std::move(handler);
    horizontalHeader()->viewport()->update();
}

// Starts at -1 and the handler may overwrite it. A column with no field, or no handler set, gives
// -1.
int DBGrid::titleImageIndex(int column) const
{
    int image = -1;
    const TableField* const field = m_model ? m_model->columnField(column) : nullptr;
    if (field && m_calcTitleImage)
        m_calcTitleImage(*field, image);
    return image;
}

// Example: a display width of 10 and an average character width of 7 give 10*7+4 = 74 pixels.
int DBGrid::columnWidthFor(const TableField& field) const
{
    return field.displayWidth() * fontMetrics().averageCharWidth() + 4;
}

int DBGrid::fieldCount() const
{
    return m_model ? m_model->columnCount() : 0;
}

bool DBGrid::rowIndicator() const
{
    return !verticalHeader()->isHidden();
}

// 0 while the vertical header is hidden.
int DBGrid::indicatorWidth() const
{
    return rowIndicator() ? verticalHeader()->width() : 0;
}

// The result is the largest of the display width, the title with its margins, a sample date or
// time, and the text of every row. A column with no field gives 0.
int DBGrid::fittedColumnWidth(int column) const
{
    const TableField* const field = m_model ? m_model->columnField(column) : nullptr;
    if (!field)
        return 0;
    int width = columnWidthFor(*field);
    // The title with its margins.
    const QHeaderView* const header = horizontalHeader();
    // The header margin applies on both sides of the title.
    const int headerMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int title =
        header->fontMetrics().horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) +
        headerMargin;
    width = std::max(width, title);
    // The cells: the text with the item's margins and the grid line.
    const int cellMargin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    const QFontMetrics metrics = fontMetrics();
    const auto fit = [&](const QString& text) {
        width = std::max(width, metrics.horizontalAdvance(text) + cellMargin);
    };
    // A whole date or time, at its widest (two-digit months, days, hours, the longer designator).
    switch (field->kind()) {
    case FieldKind::Date:
        fit(m_model->displayText(*field, QDate(2000, 12, 28)));
        break;
    case FieldKind::Time:
        fit(m_model->displayText(*field, QTime(10, 58, 58)));
        fit(m_model->displayText(*field, QTime(22, 58, 58)));
        break;
    default:
        break;
    }
    // Every row's text is measured, so the cost grows with the row count.
    for (int row = 0; row < m_model->rowCount(); ++row)
        fit(m_model->data(m_model->index(row, column)).toString());
    return width;
}

// Sets every column to its fitted width, which replaces any width the user dragged.
void DBGrid::applyColumnWidths()
{
    if (!m_model)
        return;
    for (int column = 0; column < m_model->columnCount(); ++column)
        setColumnWidth(column, fittedColumnWidth(column));
}

void DBGrid::widenToValues(int first, int last)
{
    // A row that came or changed may hold a longer value; columns only grow here, so the user's
    // own widening stays.
    if (!m_model)
        return;
    const QFontMetrics metrics = fontMetrics();
    const int cellMargin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        int width = columnWidth(column);
        // first is clamped to 0 and the loop stops at the row count, so a range past the end
        // measures only the rows that exist.
        for (int row = std::max(0, first); row <= last && row < m_model->rowCount(); ++row)
            width = std::max(
                width, metrics.horizontalAdvance(m_model->data(m_model->index(row, column)).toString()) +
                           cellMargin);
        // Only columns that grew are set, which avoids a resize for every other column.
        if (width != columnWidth(column))
            setColumnWidth(column, width);
    }
}

// m_following is set before the selection moves, so the currentChanged this causes does not move
// the table back. It also makes a nested call return at once.
void DBGrid::followCurrentRow()
{
    if (!m_model || m_following)
        return;
    m_following = true;
    const int row = m_model->currentRow();
    if (row >= 0 && row < m_model->rowCount()) {
        // The column stays where it was, or becomes 0 when there is no current index (column -1).
        const QModelIndex target = m_model->index(row, std::max(0, currentIndex().column()));
        // A different row gets a new current index plus the row selected. On the same row, a lost
        // selection is restored without moving the current index.
        if (currentIndex().row() != row)
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        else if (!selectionModel()->isRowSelected(row, {}))
            selectionModel()->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    } else {
        // Out of range, such as -1 with no current row, leaves nothing selected.
        selectionModel()->clearSelection();
    }
    // Repaints the indicator, whose marker follows the current row.
    verticalHeader()->viewport()->update();
    m_following = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Moves made by followCurrentRow, invalid indexes and a grid without a source are ignored.
    if (m_following || !current.isValid() || !m_source)
        return;
    ClientTable* const table = m_source->dataSet();
    // The table moves only while browsing and only to a row other than its current one, so
    // re-selecting the same row does nothing.
    if (!table || m_source->state() != TableState::Browse || current.row() == m_model->currentRow())
        return;
    // The user chose another row: the table follows (and the grid back, should it refuse).
    const int row = current.row();
    // Any error from moveTo is reported in a box. followCurrentRow then puts the selection on
    // whatever row the table ended on.
    ErrorReport::guard([table, row] { table->moveTo(row); }, window());
    followCurrentRow();
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Delete acts only in browse state on a non-empty table. It is consumed even when the
    // user cancels, so the view never sees it.
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && m_source &&
        m_source->dataSet() && m_source->state() == TableState::Browse && !m_source->dataSet()->isEmpty()) {
        ClientTable* const table = m_source->dataSet();
        if (MessageBox::question(window(), QCoreApplication::applicationName(), tr("Delete record?"),
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok)
            ErrorReport::guard([table] { table->deleteRecord(); }, window());
        return;
    }
    // The keypad flag is ignored, so keypad Enter counts as plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2) &&
        m_source && m_source->state() == TableState::Browse) {
        emit editRequested();
        return;
    }
    // Tab and Shift+Tab go to the next or previous control of the window, never round the grid's
    // own cells (the item view's tab navigation would call back into this handler).
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // Shift+Tab usually arrives as Backtab, and a Tab with Shift held also moves backwards.
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QTableView::keyPressEvent(event);
}

// Calls QWidget's version directly, skipping the item view's version, so focus moves between
// widgets and never between cells.
bool DBGrid::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

// A click on a section without a field emits nothing.
void DBGrid::titleClicked(int section)
{
    if (const TableField* field = m_model ? m_model->columnField(section) : nullptr)
        emit titleButtonClick(field->fieldName());
}
