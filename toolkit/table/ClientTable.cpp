/*
 * Holds a table's field definitions, index definitions and stored rows, and moves a cursor over
 * the rows in the order that the current index gives. Edits go through a buffer: insert() and
 * edit() fill it, cancel() drops it, and post() appends it as a new stored row instead of
 * overwriting, flagging the old row and logging a triple of row number, older row number and row
 * state. Deleting only flags a stored row. Each change is reported to the attached data sources
 * through notify(), and navigation first settles any open edit through checkBrowseMode().
 */
#include "toolkit/table/ClientTable.h"

#include "toolkit/base/Exception.h"
#include "toolkit/table/DataSource.h"

ClientTable::ClientTable(QString componentName) : m_componentName(std::move(componentName)) {}

ClientTable::~ClientTable()
{
    // An Exception from close() is only logged as a warning so that destruction goes on; other
    // exception types are not caught here.
    try {
        close();
    } catch (const Exception& error) {
        qWarning("%s", error.what());
    }
    // The list is copied and emptied before the sources hear of it, so a source that detaches
    // itself in tableDestroyed() touches neither the list being iterated nor a stale entry.
    const QList<DataSource*> sources = m_sources;
    m_sources.clear();
    for (DataSource* source : sources)
        source->tableDestroyed();
}

void ClientTable::fail(const QString& message) const
{
    // Every error is an Exception whose text is prefixed with the component name, such as "Grid1:
    // Field name missing"; with no name only the message remains.
    throw Exception(m_componentName.isEmpty() ? message : m_componentName % QStringLiteral(": ") % message);
}

void ClientTable::checkActive() const
{
    if (!active())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void ClientTable::checkInactive() const
{
    if (active())
        fail(QStringLiteral("Cannot perform this operation on an open dataset"));
}

// ---- fields

TableField& ClientTable::addField(const PacketField& definition, const QString& componentName)
{
    // Fields change only while the table is closed; names compare case-insensitively through
    // findField(), so adding "Name" after "NAME" fails as a duplicate.
    checkInactive();
    if (definition.name.isEmpty())
        fail(QStringLiteral("Field name missing"));
    if (findField(definition.name))
        fail(QStringLiteral("Duplicate field name '%1'").arg(definition.name));
    // m_fields owns the field and m_displayOrder only points to it, so a new field starts last in
    // both storage order and display order.
    m_fields.push_back(std::make_unique<TableField>(*this, definition, componentName));
    m_displayOrder.append(m_fields.back().get());
    notify(Notice::LayoutChanged);
    return *m_fields.back();
}

void ClientTable::clearFields()
{
    checkInactive();
    // The display order is emptied before the owning list, so it never holds pointers to destroyed
    // fields.
    m_displayOrder.clear();
    m_fields.clear();
    notify(Notice::LayoutChanged);
}

TableField* ClientTable::findField(const QString& name) const
{
    for (const auto& field : m_fields) {
        if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

TableField& ClientTable::fieldByName(const QString& name) const
{
    TableField* const found = findField(name);
    if (!found)
        fail(QStringLiteral("Field '%1' not found").arg(name));
    return *found;
}

QList<TableField*> ClientTable::fields() const
{
    QList<TableField*> list;
    list.reserve(fieldCount());
    for (const auto& field : m_fields)
        list.append(field.get());
    return list;
}

QList<TableField*> ClientTable::displayFields() const
{
    return m_displayOrder;
}

int ClientTable::fieldIndex(const TableField& field) const
{
    // Storage order, unlike fieldPosition(), which gives display order; both return -1 for a field
    // not in this table.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].get() == &field)
            return int(i);
    }
    return -1;
}

int ClientTable::fieldPosition(const TableField& field) const
{
    return int(m_displayOrder.indexOf(&field));
}

void ClientTable::moveField(TableField& field, int position)
{
    const qsizetype from = m_displayOrder.indexOf(&field);
    if (from < 0)
        return;
    // The target is clamped to the list: with 4 fields, position 9 becomes 3 and -2 becomes 0. A
    // field not in the display order is ignored without error.
    const qsizetype to = std::clamp<qsizetype>(position, 0, m_displayOrder.size() - 1);
    if (from != to) {
        m_displayOrder.move(from, to);
        notify(Notice::LayoutChanged);
    }
}

void ClientTable::fieldLayoutChanged()
{
    notify(Notice::LayoutChanged);
}

// ---- indexes

void ClientTable::addIndexDef(const IndexDef& definition)
{
    // Unlike field names, index names compare case-sensitively in findIndexDef().
    if (definition.name.isEmpty())
        fail(QStringLiteral("Index name missing"));
    if (findIndexDef(definition.name))
        fail(QStringLiteral("Duplicate index name '%1'").arg(definition.name));
    m_indexDefs.append(definition);
}

const IndexDef* ClientTable::findIndexDef(const QString& name) const
{
    for (const IndexDef& definition : m_indexDefs) {
        if (definition.name == name)
            return &definition;
    }
    return nullptr;
}

void ClientTable::setIndexName(const QString& name)
{
    // An empty name means no index and is always accepted; while the table is closed the name is
    // only stored.
    if (!name.isEmpty() && !findIndexDef(name))
        fail(QStringLiteral("Index '%1' not found").arg(name));
    if (!active()) {
        m_indexName = name;
        return;
    }
    checkBrowseMode();
    // The stored row under the cursor is passed on so that rebuildOrder() can keep it current; if
    // the new order fails to build, the old name is put back and the order rebuilt again before
    // the error is passed on.
    const int keep = m_cursor >= 0 ? storedIndexAt(m_cursor) : -1;
    const QString previous = m_indexName;
    m_indexName = name;
    try {
        rebuildOrder(keep);
    } catch (...) {
        m_indexName = previous;
        rebuildOrder(keep);
        throw;
    }
    notify(Notice::DataSetChanged);
}

// ---- states and navigation

void ClientTable::setState(TableState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notify(Notice::StateChanged);
}

void ClientTable::checkBrowseMode()
{
    checkActive();
    // Control values are collected first; a changed buffer is then posted and an unchanged one
    // cancelled, so no edit stays open across navigation.
    if (isEditing()) {
        askControlsToWrite();
        if (m_modified)
            post();
        else
            cancel();
    }
}

void ClientTable::scrolled()
{
    notify(Notice::RowChanged);
    if (m_events.afterScroll)
        m_events.afterScroll(*this);
}

void ClientTable::first()
{
    checkBrowseMode();
    // On an empty table the cursor is -1 and both bof and eof are set.
    m_cursor = isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = isEmpty();
    scrolled();
}

void ClientTable::last()
{
    checkBrowseMode();
    // On an empty table this gives -1, matching first().
    m_cursor = int(m_order.size()) - 1;
    m_eof = true;
    m_bof = isEmpty();
    scrolled();
}

void ClientTable::next()
{
    checkBrowseMode();
    // At the last row only eof is set and no scroll is reported: with 3 rows and the cursor at 2,
    // next() leaves the cursor at 2.
    if (m_cursor + 1 < recordCount()) {
        ++m_cursor;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        m_eof = true;
    }
}

void ClientTable::prior()
{
    checkBrowseMode();
    // At the first row only bof is set, and no scroll is reported.
    if (m_cursor > 0) {
        --m_cursor;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        m_bof = true;
    }
}

void ClientTable::moveTo(int recordIndex)
{
    checkBrowseMode();
    if (recordIndex < 0 || recordIndex >= recordCount())
        fail(QStringLiteral("Record %1 does not exist").arg(recordIndex));
    m_cursor = recordIndex;
    m_bof = false;
    m_eof = false;
    scrolled();
}

// ---- editing

void ClientTable::insert()
{
    checkBrowseMode();
    if (m_events.beforeInsert)
        m_events.beforeInsert(*this);
    const TableState before = m_state;
    // The new row appears at the cursor position, or at 0 when the table is empty and the cursor
    // is -1.
    const int at = std::max(m_cursor, 0);
    notifyRow(Notice::RowAboutToBeInserted, at);
    m_insertAt = at;
    // One null QVariant per field.
    m_buffer = QList<QVariant>(fieldCount());
    m_modified = false;
    m_state = TableState::Insert;
    notifyRow(Notice::RowInserted, m_insertAt);
    finishState(TableState::Insert, before);
    if (m_events.afterInsert)
        m_events.afterInsert(*this);
    // The snapshot is taken after the afterInsert handler, so values set there do not count for
    // pendingChange().
    m_bufferAtStart = m_buffer;
    scrolled();
}

void ClientTable::finishState(TableState state, TableState before)
{
    m_state = state;
    if (state != before)
        notify(Notice::StateChanged);
}

void ClientTable::edit()
{
    checkActive();
    if (isEditing())
        return;
    // Editing an empty table starts an insert instead.
    if (isEmpty()) {
        insert();
        return;
    }
    if (m_events.beforeEdit)
        m_events.beforeEdit(*this);
    // The buffer is a copy of the stored row under the cursor; the stored row stays untouched
    // until post().
    m_buffer = m_rows.at(storedIndexAt(m_cursor)).values;
    m_modified = false;
    setState(TableState::Edit);
    notify(Notice::RowChanged);
    if (m_events.afterEdit)
        m_events.afterEdit(*this);
    m_bufferAtStart = m_buffer;
}

void ClientTable::updateRecord()
{
    if (m_state == TableState::Edit || m_state == TableState::Insert)
        askControlsToWrite();
}

bool ClientTable::pendingChange() const
{
    return (m_state == TableState::Edit || m_state == TableState::Insert) && m_buffer != m_bufferAtStart;
}

void ClientTable::post()
{
    checkActive();
    askControlsToWrite();
    if (!isEditing())
        return;
    if (m_events.beforePost)
        m_events.beforePost(*this);
    if (!isEditing())
        return; // the handler finished the change itself
    const TableState before = m_state;
    const int from = viewCurrentRow();
    // Change-log row numbers are 1-based: the posted row will be stored at index m_rows.size(), so
    // with 5 stored rows its number is 6.
    const uint number = uint(m_rows.size()) + 1;
    PacketRow row;
    row.values = m_buffer;
    if (m_state == TableState::Insert) {
        row.state = RowState::Inserted;
        // m_rootOf runs parallel to m_rows; an inserted row is its own root.
        m_rootOf.append(int(m_rows.size()));
        m_changeLog << number << 0u << uint(RowState::Inserted);
    } else {
        const int old = storedIndexAt(m_cursor);
        // The old row is kept and flagged Original; the new version is Modified, stays Inserted if
        // the old row was, and shares the old row's root.
        m_rows[old].state |= RowState::Original;
        row.state = RowState::Modified | (m_rows.at(old).state & RowState::Inserted);
        m_rootOf.append(m_rootOf.at(old));
        m_changeLog << number << uint(old + 1) << uint(RowState::Modified);
    }
    m_rows.append(std::move(row));
    m_changed = true;
    m_buffer.clear();
    m_modified = false;
    // Rebuilt around the new row so the cursor lands on it; when that changes the cursor position,
    // sources get RowMoved.
    rebuildOrder(int(m_rows.size()) - 1);
    m_eof = m_bof = false;
    m_state = TableState::Browse;
    if (from != m_cursor)
        notifyRow(Notice::RowMoved, from, m_cursor);
    notify(Notice::FieldChanged); // the whole row, as posted (trimmed, say)
    finishState(TableState::Browse, before);
    if (m_events.afterPost)
        m_events.afterPost(*this);
}

void ClientTable::cancel()
{
    checkActive();
    if (!isEditing())
        return;
    if (m_events.beforeCancel)
        m_events.beforeCancel(*this);
    const TableState before = m_state;
    // The provisional row shown at m_insertAt is announced as removed around clearing the buffer.
    if (before == TableState::Insert)
        notifyRow(Notice::RowAboutToBeRemoved, m_insertAt);
    m_buffer.clear();
    m_modified = false;
    m_state = TableState::Browse;
    if (before == TableState::Insert)
        notifyRow(Notice::RowRemoved, m_insertAt);
    notify(Notice::FieldChanged); // the whole row, as stored
    finishState(TableState::Browse, before);
    if (m_events.afterCancel)
        m_events.afterCancel(*this);
}

void ClientTable::deleteRecord()
{
    checkActive();
    // Deleting during an insert only drops the unposted row.
    if (m_state == TableState::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (m_events.beforeDelete)
        m_events.beforeDelete(*this);
    const int stored = storedIndexAt(m_cursor);
    const int place = m_cursor;
    notifyRow(Notice::RowAboutToBeRemoved, place);
    // The row stays stored, only flagged Deleted and logged with 0 as the older row number.
    m_rows[stored].state |= RowState::Deleted;
    m_changeLog << uint(stored + 1) << 0u << uint(RowState::Deleted);
    m_changed = true;
    const TableState before = m_state;
    m_buffer.clear();
    m_modified = false;
    rebuildOrder(-1);
    // The cursor keeps its position, clamped to the last row: deleting at position 2 with 2 rows
    // left puts it at 1.
    m_cursor = isEmpty() ? -1 : std::min(place, recordCount() - 1);
    m_eof = m_bof = isEmpty();
    m_state = TableState::Browse;
    notifyRow(Notice::RowRemoved, place);
    finishState(TableState::Browse, before);
    if (m_events.afterDelete)
        m_events.afterDelete(*this);
    scrolled();
}

// ---- data sources

void ClientTable::attach(DataSource* source)
{
    // A source attached twice is kept once.
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void ClientTable::detach(DataSource* source)
{
    m_sources.removeAll(source);
}

void ClientTable::disableControls()
{
    for (DataSource* source : std::as_const(m_sources))
        source->disableControls();
}

void ClientTable::enableControls()
{
    for (DataSource* source : std::as_const(m_sources))
        source->enableControls();
}

void ClientTable::notify(Notice notice, const TableField* field, int row, int other)
{
    const QList<DataSource*> sources = m_sources; // a handler may unbind a source
    for (DataSource* source : sources) {
        // The membership check skips a source that an earlier handler detached during this round.
        if (m_sources.contains(source))
            source->tableNotice(notice, field, row, other);
    }
}

void ClientTable::askControlsToWrite()
{
    const QList<DataSource*> sources = m_sources;
    for (DataSource* source : sources) {
        // Same check as in notify(): a source detached while another writes is skipped.
        if (m_sources.contains(source))
            source->askControlsToWrite();
    }
}
