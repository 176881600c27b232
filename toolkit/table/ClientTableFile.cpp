// Opening, creating, closing and writing a client table.
#include "toolkit/table/ClientTable.h"

#include "toolkit/base/Exception.h"
#include "toolkit/table/TableFile.h"
#include "toolkit/table/TableFileError.h"

#include <QFileInfo>
#include <QStringBuilder>

void ClientTable::open()
{
    if (active())
        return;
    if (m_events.beforeOpen)
        m_events.beforeOpen(*this);
    if (m_fileName.isEmpty())
        fail(QStringLiteral("Missing data provider or data packet"));
    QByteArray bytes;
    try {
        bytes = TableFile::read(m_fileName);
    } catch (const Exception& error) {
        failReading(error.message());
    }
    if (bytes.isEmpty())
        failReading(QStringLiteral("Missing data provider or data packet. The file \"%1\" is empty.")
                        .arg(m_fileName));
    if (!m_codec)
        fail(QStringLiteral("No file format for \"%1\"").arg(m_fileName));
    TablePacket packet;
    try {
        packet = m_codec->read(bytes);
    } catch (const Exception& error) {
        // The format's own message first, then which file it is about.
        throw TableFileError(
            m_fileName, error.message() + QStringLiteral(" The file \"%1\" cannot be read.").arg(m_fileName));
    }
    loadPacket(std::move(packet));
    activate();
    m_fileStamp = TableFile::stampOf(m_fileName, bytes);
}

void ClientTable::failReading(const QString& message) const
{
    throw TableFileError(
        m_fileName, m_componentName.isEmpty() ? message : m_componentName % QStringLiteral(": ") % message);
}

void ClientTable::createDataSet()
{
    checkInactive();
    if (m_fields.empty())
        fail(QStringLiteral("No fields defined; cannot create the table"));
    if (m_events.beforeOpen)
        m_events.beforeOpen(*this);
    m_rows.clear();
    m_rootOf.clear();
    m_changeLog.clear();
    m_params.clear();
    activate();
    m_fileStamp = TableFile::stampNow(m_fileName);
}

void ClientTable::activate()
{
    m_changed = false;
    m_buffer.clear();
    m_modified = false;
    try {
        rebuildOrder(-1);
    } catch (...) {
        release(); // the current index names a field the file lacks
        throw;
    }
    m_cursor = isEmpty() ? -1 : 0;
    m_eof = m_bof = true;
    m_eof = isEmpty();
    setState(TableState::Browse);
    notify(Notice::DataSetChanged);
    try {
        if (m_events.afterOpen)
            m_events.afterOpen(*this);
    } catch (...) {
        // A table whose opening failed stays closed, and nothing is written for it.
        setState(TableState::Inactive);
        release();
        throw;
    }
    scrolled();
}

void ClientTable::release()
{
    m_rows.clear();
    m_rootOf.clear();
    m_changeLog.clear();
    m_params.clear();
    m_order.clear();
    m_buffer.clear();
    m_modified = false;
    m_changed = false;
    m_cursor = -1;
    m_eof = m_bof = true;
    notify(Notice::DataSetChanged);
}

void ClientTable::close()
{
    if (!active())
        return;
    if (m_events.beforeClose)
        m_events.beforeClose(*this);
    // An unposted change is discarded, without the checks of a post.
    m_buffer.clear();
    m_modified = false;
    if (state() != TableState::Browse) {
        setState(TableState::Browse);
        notify(Notice::DataSetChanged);
    }
    if (needsWrite()) {
        if (!m_codec)
            fail(QStringLiteral("No file format for \"%1\"").arg(m_fileName));
        // Another program's version is never overwritten without the user's word.
        if (fileChangedOutside())
            fail(QStringLiteral("The file \"%1\" was changed by another program; it has not been "
                                "overwritten.")
                     .arg(m_fileName));
        // A write that fails leaves the table open with its rows, so no posted change is lost:
        // closing again once the cause is mended writes them.
        const QByteArray bytes = m_codec->write(packet());
        writeFile(bytes);
        m_fileStamp = TableFile::stampOf(m_fileName, bytes);
    }
    setState(TableState::Inactive);
    release();
    if (m_events.afterClose)
        m_events.afterClose(*this);
}

void ClientTable::discard()
{
    if (!active())
        return;
    m_buffer.clear();
    m_modified = false;
    setState(TableState::Inactive);
    release();
    if (m_events.afterClose)
        m_events.afterClose(*this);
}

bool ClientTable::needsWrite() const
{
    return active() && !m_fileName.isEmpty() && (m_changed || !QFileInfo(m_fileName).isFile());
}

bool ClientTable::fileChangedOutside() const
{
    return active() && !m_fileName.isEmpty() && !TableFile::stampNow(m_fileName).sameFile(m_fileStamp);
}

void ClientTable::acceptFileOnDisk()
{
    m_fileStamp = TableFile::stampNow(m_fileName);
}

QByteArray ClientTable::fileBytes() const
{
    checkActive();
    if (!m_codec)
        fail(QStringLiteral("No file format for \"%1\"").arg(m_fileName));
    return m_codec->write(packet());
}

void ClientTable::writeFile(const QByteArray& bytes) const
{
    // Written beside the old file and renamed over it, so a failed write leaves the old one whole.
    TableFile::write(m_fileName, bytes);
}

void ClientTable::loadPacket(TablePacket packet)
{
    // The field objects become those of the file; objects of the same name keep their presentation.
    std::vector<std::unique_ptr<TableField>> previous = std::move(m_fields);
    m_fields.clear();
    QList<TableField*> order;
    for (PacketField& definition : packet.fields) {
        std::unique_ptr<TableField> object;
        for (auto& old : previous) {
            if (old && old->fieldName().compare(definition.name, Qt::CaseInsensitive) == 0) {
                object = std::move(old);
                break;
            }
        }
        if (object)
            object->redefine(std::move(definition));
        else
            object = std::make_unique<TableField>(*this, std::move(definition), QString());
        m_fields.push_back(std::move(object));
    }
    // Keep the earlier column order for fields that stay; new fields follow.
    for (TableField* field : std::as_const(m_displayOrder)) {
        if (fieldIndex(*field) >= 0)
            order.append(field);
    }
    for (const auto& field : m_fields) {
        if (!order.contains(field.get()))
            order.append(field.get());
    }
    m_displayOrder = order;
    notify(Notice::LayoutChanged);

    const qsizetype width = qsizetype(m_fields.size());
    m_rows = std::move(packet.rows);
    for (PacketRow& row : m_rows)
        row.values.resize(width);
    m_changeLog = std::move(packet.changeLog);
    m_changeLog.resize(m_changeLog.size() - m_changeLog.size() % 3);
    m_params = std::move(packet.params);

    // Link each version made by a modification to the first version of its row.
    m_rootOf.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rootOf.append(i);
    for (qsizetype i = 0; i + 2 < m_changeLog.size(); i += 3) {
        const qsizetype row = qsizetype(m_changeLog[i]) - 1;
        const qsizetype replaced = qsizetype(m_changeLog[i + 1]) - 1;
        if ((m_changeLog[i + 2] & RowState::Modified) && row > replaced && replaced >= 0 &&
            row < m_rows.size())
            m_rootOf[row] = m_rootOf[replaced];
    }
}

TablePacket ClientTable::packet() const
{
    TablePacket packet;
    for (const auto& field : m_fields)
        packet.fields.append(field->definition());
    packet.params = m_params;
    packet.rows = m_rows;
    packet.changeLog = m_changeLog;
    return packet;
}
