// Reading and setting a client table's values, and what a grid shows of its rows.
#include "toolkit/table/ClientTable.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

// Resolves the field to its column, so a field object from another table or a closed table reads
// as an invalid QVariant. In browse state it maps the cursor through m_order to the stored row.
QVariant ClientTable::fieldValue(const TableField& field) const
{
    const int index = fieldIndex(field);
    if (index < 0 || !active())
        return {};
    // While editing or inserting, the unposted buffer is read, so values set before post() read
    // back at once. QList::value gives an invalid QVariant for a column the buffer lacks.
    if (isEditing())
        return m_buffer.value(index);
    if (m_cursor < 0)
        return {};
    return m_rows.at(storedIndexAt(m_cursor)).values.value(index);
}

void ClientTable::setFieldValue(TableField& field, const QVariant& value)
{
    if (!isEditing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    const int index = fieldIndex(field);
    if (index < 0)
        fail(QStringLiteral("Field '%1' not found").arg(field.fieldName()));
    // coerce throws before this assignment, so a rejected value leaves the buffer, the modified
    // flag and the bound controls as they were.
    m_buffer[index] = coerce(field, value);
    m_modified = true;
    notify(Notice::FieldChanged, &field);
}

// Maps a value to the stored type of the field's kind. An invalid QVariant stays invalid, meaning
// null, for every kind.
QVariant ClientTable::coerce(const TableField& field, const QVariant& value) const
{
    if (!value.isValid())
        return {};
    const QString& name = field.fieldName();
    const auto invalid = [&] {
        fail(QStringLiteral("'%1' is not a valid value for field '%2'").arg(value.toString(), name));
    };
    // Only a QString of zero length counts as blank. For date, time and numeric fields it becomes
    // null rather than a conversion error.
    const bool blankText = value.typeId() == QMetaType::QString && value.toString().isEmpty();
    switch (field.kind()) {
    case FieldKind::String: {
        QString text = value.toString();
        // A size of 0 means no limit. With size 5, a text of 6 characters throws.
        if (field.size() > 0 && text.size() > field.size()) {
            fail(QStringLiteral("Value for field '%1' is too long: %2 characters, at most %3 allowed")
                     .arg(name)
                     .arg(text.size())
                     .arg(field.size()));
        }
        return text;
    }
    case FieldKind::Memo:
    case FieldKind::Fixed:
    case FieldKind::Other:
        return value.toString();
    case FieldKind::Blob:
        return value.toByteArray();
    case FieldKind::Date: {
        if (blankText)
            return {};
        // Text is parsed as ISO 8601. Other types go through QVariant's own conversion, and any
        // result that is not valid throws.
        const QDate date = value.typeId() == QMetaType::QString
                               ? QDate::fromString(value.toString(), Qt::ISODate)
                               : value.toDate();
        if (!date.isValid())
            invalid();
        return date;
    }
    case FieldKind::Time: {
        if (blankText)
            return {};
        const QTime time = value.typeId() == QMetaType::QString
                               ? QTime::fromString(value.toString(), Qt::ISODateWithMs)
                               : value.toTime();
        if (!time.isValid())
            invalid();
        return time;
    }
    case FieldKind::DateTime: {
        if (blankText)
            return {};
        const QDateTime moment = value.typeId() == QMetaType::QString
                                     ? QDateTime::fromString(value.toString(), Qt::ISODateWithMs)
                                     : value.toDateTime();
        if (!moment.isValid())
            invalid();
        return moment;
    }
    case FieldKind::Boolean:
        // A Boolean never fails: every value converts through toBool.
        return value.toBool();
    case FieldKind::Integer: {
        if (blankText)
            return {};
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // Text such as "abc" leaves ok false and throws. Text such as "12" stores 12.
        if (!ok)
            invalid();
        return number;
    }
    case FieldKind::Float: {
        if (blankText)
            return {};
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            invalid();
        return number;
    }
    }
    // Reached only for a kind the switch does not list; the value passes through unchanged.
    return value;
}

// What a grid shows.

int ClientTable::viewRowCount() const
{
    return recordCount() + (m_state == TableState::Insert ? 1 : 0);
}

int ClientTable::viewCurrentRow() const
{
    return m_state == TableState::Insert ? m_insertAt : m_cursor;
}

QVariant ClientTable::viewValue(int row, int fieldIndex) const
{
    if (row < 0 || row >= viewRowCount() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    if (m_state == TableState::Insert) {
        // The inserted row sits at m_insertAt, and later view rows shift back by one. For example,
        // with m_insertAt 2, view row 3 reads current row 2.
        if (row == m_insertAt)
            return m_buffer.value(fieldIndex);
        if (row > m_insertAt)
            --row;
    } else if (m_state == TableState::Edit && row == m_cursor) {
        return m_buffer.value(fieldIndex);
    }
    return m_rows.at(storedIndexAt(row)).values.value(fieldIndex);
}
