/*
 * Keeps the schedule table, stored in a file named from the data path and AppName with ".xml", and
 * a data source bound to it, and routes the table's events to member handlers. Those handlers lay
 * out the columns on open, fill defaults on insert, reject incomplete rows before a post, and
 * reset the navigator after each change. The checks and button updates only run while an editor
 * has been set with SetScheduleEditor. The trigger list is a shared pointer behind a mutex, and
 * PublishTriggerList replaces its contents whole. The entries come either from a temporary table
 * that reads the file (LoadTriggerList, ReloadTriggerList) or from the live table
 * (RebuildTriggerList).
 */
#include "schedule/HourglenDataModule.h"

#include "core/ApplicationGlobal.h"
#include "core/Clock.h"
#include "core/DataModuleDebug.h"
#include "core/FormatSettings.h"
#include "schedule/DataModuleDatabase.h"
#include "schedule/ScheduleEditor.h"
#include "schedule/listing/ScheduleEntries.h"
#include "schedule/packet/ScheduleCodec.h"
#include "schedule/packet/ScheduleRecord.h"
#include "support/LibStrng.h"
#include "toolkit/base/Exception.h"
#include "toolkit/table/ClientTable.h"
#include "toolkit/table/DataSource.h"
#include "toolkit/table/TableFile.h"
#include "trigger/TriggerList.h"

#include <QDate>
#include <QTime>

#include <algorithm>

// The one module the program reaches globally. The constructor sets it, and the destructor clears
// it only while it still points at that object, so destroying an older module after a newer one
// exists leaves the newer pointer in place.
TDataModule_Hourglen* DataModule_Hourglen = nullptr;

namespace {

const QString PrimaryIndexName = QStringLiteral("CDSPrimaryIndex");
const QString BlankMessage = QStringLiteral("%1 cannot be blank");

// The four fields that get column sort indexes; their order here is the order of SortIndexNames
// and of the definitions SetIndexName adds.
const QStringList SortFieldNames{QStringLiteral("taskname"), QStringLiteral("taskparm"),
                                 QStringLiteral("launchdate"), QStringLiteral("launchtime")};

// A field's value as text; a null value is the empty text.
QString FieldText(const ClientTable& dataSet, const QString& fieldName)
{
    const QVariant value = dataSet.value(fieldName);
    // An invalid variant gives empty text. Dates and times are written in ISO form, so the text
    // does not depend on the locale's format.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs);
    default:
        return value.toString();
    }
}

// Without the leading and trailing characters with codes 0 to 32 (blanks and control characters).
} // namespace

TDataModule_Hourglen::TDataModule_Hourglen(QObject* parent)
    : QObject(parent),
      m_clientDataSetSchedule(std::make_unique<ClientTable>(QStringLiteral("ClientDataSet_Schedule"))),
      m_dataSourceSchedule(std::make_unique<DataSource>())
{
    setObjectName(QStringLiteral("DataModule_Hourglen"));
    m_dataSourceSchedule->setObjectName(QStringLiteral("DataSource_Schedule"));
    // The data source is bound to the table before any handler is set, so a state change can
    // already find its data set.
    m_dataSourceSchedule->setDataSet(m_clientDataSetSchedule.get());
    // The codec is set before any open, so reading and writing the file both go through it.
    m_clientDataSetSchedule->setCodec(std::make_shared<TScheduleCodec>());

    // Each lambda captures this, which is why the destructor clears the events before the module
    // goes away.
    ClientTable::Events& events = m_clientDataSetSchedule->events();
    events.beforeOpen = [this](ClientTable& t) { ClientDataSet_ScheduleBeforeOpen(t); };
    events.afterOpen = [this](ClientTable& t) { ClientDataSet_ScheduleAfterOpen(t); };
    events.beforeInsert = [this](ClientTable& t) { ClientDataSet_ScheduleBeforeInsert(t); };
    events.afterInsert = [this](ClientTable& t) { ClientDataSet_ScheduleAfterInsert(t); };
    events.beforePost = [this](ClientTable& t) { ClientDataSet_ScheduleBeforePost(t); };
    events.afterPost = [this](ClientTable& t) { ClientDataSet_ScheduleAfterPost(t); };
    events.afterCancel = [this](ClientTable& t) { ClientDataSet_ScheduleAfterCancel(t); };
    events.afterDelete = [this](ClientTable& t) { ClientDataSet_ScheduleAfterDelete(t); };
    m_dataSourceSchedule->onStateChange = [this](DataSource& s) { DataSource_ScheduleStateChange(s); };

    // The global is set before DataModuleCreate runs, so code reached from there already finds
    // this module.
    DataModule_Hourglen = this;
    DataModuleCreate();
}

TDataModule_Hourglen::~TDataModule_Hourglen()
{
    // A table still open is closed (and written) by its own destruction, without the handlers.
    m_clientDataSetSchedule->events() = {};
    // The data source is destroyed before the table, but a state change during teardown would
    // still call into this object without this line.
    m_dataSourceSchedule->onStateChange = nullptr;
    m_scheduleEditor = nullptr;
    if (DataModule_Hourglen == this)
        DataModule_Hourglen = nullptr;
}

void TDataModule_Hourglen::DataModuleCreate()
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.DataModuleCreate"));
    {
        // Locked because TriggerList may be called from any thread.
        const std::lock_guard lock(m_triggerListLock);
        m_triggerList = std::make_shared<TTriggerList>();
    }
    m_clientDataSetSchedule->setFileName(ApplicationGlobal::DataPath + QString::fromUtf16(AppName) +
                                         QStringLiteral(".xml"));
    TraceEnd();
}

void TDataModule_Hourglen::EvaluateCdsStructure()
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.EvaluateCdsStructure"));
    ClientTable& table = *m_clientDataSetSchedule;
    if (table.active()) {
        // Still open after a write that failed: its rows are the user's latest, so keep them.
    } else if (TableFile::pathTaken(table.fileName())) {
        // Whatever stands at the path (a folder, a dangling link, an unreadable file) is opened, so
        // its failure names the file and the reason; only where nothing is does a new table start.
        table.open();
        DebugLine(QStringLiteral(" ------------ Dataset File Open"));
    } else {
        // The fields and primary index are defined first, and createDataSet then makes the empty
        // table from them.
        CreateScheduleCDSStructure();
        table.createDataSet();
        DebugLine(QStringLiteral(" ------------ Dataset Created"));
    }
    // Whichever branch ran, the cursor starts on the first row.
    table.first();
    TraceEnd();
}

void TDataModule_Hourglen::CreateScheduleCDSStructure()
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.CreateScheduleCDSStructure"));
    ClientTable& table = *m_clientDataSetSchedule;
    // Defining the structure again in the same run (after a write that failed, say) gives the
    // same fields once, not a second set.
    table.clearFields();
    for (const PacketField& definition : ScheduleRecordFields()) {
        // Each field is added with its name prefixed by an underscore as the second argument, for
        // example taskname with _taskname.
        table.addField(definition, QLatin1Char('_') + definition.name);
    }
    // Added after the record fields, so launchifmissed comes last.
    const PacketField launchIfMissed = LaunchIfMissedField();
    table.addField(launchIfMissed, QLatin1Char('_') + launchIfMissed.name);
    // Added only when not yet defined, so a repeated call keeps a single primary index definition.
    if (!table.findIndexDef(PrimaryIndexName))
        table.addIndexDef(
            {PrimaryIndexName, {QStringLiteral("taskname")}, IndexDef::Primary, IndexDef::TextOrder::Locale});
    table.setIndexName(PrimaryIndexName);
    TraceEnd();
}

void TDataModule_Hourglen::DataSetClose()
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.DataSetClose"));
    // Only an open table is closed, since a closed one has nothing to write.
    if (m_clientDataSetSchedule->active())
        m_clientDataSetSchedule->close();
    TraceEnd();
}

QString TDataModule_Hourglen::SortIndexName(int direction, const QString& fieldName)
{
    // For example, SortIndexName(-1, "launchdate") gives "X-1LAUNCHDATE", and a direction of 1
    // gives "X1LAUNCHDATE".
    return QLatin1Char('X') + QString::number(direction) + fieldName.toUpper();
}

QStringList TDataModule_Hourglen::SortIndexNames()
{
    QStringList names;
    // Ascending then descending for each field gives eight names.
    for (const QString& field : SortFieldNames)
        names << SortIndexName(1, field) << SortIndexName(-1, field);
    return names;
}

QString TDataModule_Hourglen::GetIndexName()
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.GetIndexName"));
    const QString name = m_clientDataSetSchedule->indexName();
    TraceEnd();
    return name;
}

void TDataModule_Hourglen::SetIndexName(const QString& name)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.SetIndexName"));
    ClientTable& table = *m_clientDataSetSchedule;
    // The names already defined are collected (and logged), so each sort index is added at most
    // once however often this runs.
    QStringList defined;
    const QList<IndexDef>& definitions = table.indexDefs();
    for (qsizetype i = 0; i < definitions.size(); ++i) {
        DebugLine(QStringLiteral("   IndexDefs.Items[") + QString::number(i) + QStringLiteral("].Name = ") +
                  definitions.at(i).name);
        defined << definitions.at(i).name;
    }
    for (const QString& field : SortFieldNames) {
        for (const int direction : {1, -1}) {
            const QString indexName = SortIndexName(direction, field);
            if (defined.contains(indexName))
                continue;
            // Text in the locale's order, letter case deciding only between otherwise equal texts.
            table.addIndexDef({indexName,
                               {field},
                               direction < 0 ? IndexDef::Descending : IndexDef::Options(),
                               IndexDef::TextOrder::Locale});
        }
    }
    // A name with no definition leaves the current index selected.
    if (table.findIndexDef(name))
        table.setIndexName(name);
    TraceEnd();
}

NavigateButtons TDataModule_Hourglen::NavigatorButtonsFor(TableState state, bool tableEmpty)
{
    switch (state) {
    case TableState::Browse:
        // A browse on an empty table offers only Insert, since there is no row to edit or delete;
        // otherwise Insert, Delete and Edit are shown.
        return tableEmpty ? NavigateButtons(nbInsert) : (nbInsert | nbDelete | nbEdit);
    case TableState::Edit:
    case TableState::Insert:
        return nbPost | nbCancel;
    // An inactive table gives the empty set, which callers take as "leave the buttons as they
    // are".
    case TableState::Inactive:
        break;
    }
    return {};
}

void TDataModule_Hourglen::CommonSetNavigatorButtons(NavigatorControl* navigator, TableState state)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.CommonSetNavigatorButtons"));
    // The navigator needs a data source. A source without a data set counts as an empty table.
    if (navigator && navigator->dataSource()) {
        const ClientTable* const table = navigator->dataSource()->dataSet();
        const NavigateButtons buttons = NavigatorButtonsFor(state, !table || table->isEmpty());
        // An empty set (the inactive state) is not applied, so the buttons shown before stay
        // visible.
        if (buttons)
            navigator->setVisibleButtons(buttons);
    }
    if (m_scheduleEditor) {
        // The grid and the test run are enabled only in browse state and disabled during edit or
        // insert, so neither can be used while a row is unsaved.
        const bool browse = state == TableState::Browse;
        m_scheduleEditor->SetGridEnabled(browse);
        m_scheduleEditor->SetTestRunEnabled(browse);
    }
    TraceEnd();
}

void TDataModule_Hourglen::ClientDataSet_ScheduleBeforeOpen(ClientTable&)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ClientDataSet_ScheduleBeforeOpen"));
    TraceEnd();
}

void TDataModule_Hourglen::ClientDataSet_ScheduleAfterOpen(ClientTable& dataSet)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ClientDataSet_ScheduleAfterOpen"));
    // The field helpers live in the database module, so opening fails with an exception when it
    // does not exist.
    TDataModule_Database* const database = DataModule_Database;
    if (!database)
        throw Exception(QStringLiteral("The field-helper module does not exist"));
    // Every field is hidden first and then only the four schedule columns are shown again.
    database->SetFieldVisible(dataSet, false);
    for (const char* name : {"taskname", "taskparm", "launchdate", "launchtime"})
        dataSet.fieldByName(QLatin1String(name)).setVisible(true);
    database->SetFieldDisplayName(dataSet, QStringLiteral("taskname"), QStringLiteral("Task Name"));
    database->SetFieldDisplayName(dataSet, QStringLiteral("taskparm"), QStringLiteral("Task Parameter"));
    database->SetFieldDisplayName(dataSet, QStringLiteral("launchdate"), QStringLiteral("Launch Date"));
    database->SetFieldDisplayName(dataSet, QStringLiteral("launchtime"), QStringLiteral("Launch Time"));
    database->SetFieldDisplayName(dataSet, QStringLiteral("taskmemo"), QStringLiteral("Task Comment"));
    database->SetFieldDisplayWidth(dataSet, QStringLiteral("taskname"), 40);
    database->SetFieldDisplayWidth(dataSet, QStringLiteral("taskparm"), 20);
    // Positions 0 to 3 put the four visible columns first, in this order.
    dataSet.fieldByName(QStringLiteral("taskname")).setPosition(0);
    dataSet.fieldByName(QStringLiteral("taskparm")).setPosition(1);
    dataSet.fieldByName(QStringLiteral("launchdate")).setPosition(2);
    dataSet.fieldByName(QStringLiteral("launchtime")).setPosition(3);
    // The optional field has a label of its own; a file without it gets it from the codec.
    if (TableField* const launchIfMissed = dataSet.findField(QLatin1String(LaunchIfMissedFieldName)))
        launchIfMissed->setDisplayLabel(QStringLiteral("Run If Missed"));
    TraceEnd();
}

void TDataModule_Hourglen::ClientDataSet_ScheduleBeforeInsert(ClientTable&)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ClientDataSet_ScheduleBeforeInsert"));
    // Focus moves to the task name before the new row appears.
    if (m_scheduleEditor)
        m_scheduleEditor->FocusTaskName();
    TraceEnd();
}

void TDataModule_Hourglen::ClientDataSet_ScheduleAfterInsert(ClientTable& dataSet)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ClientDataSet_ScheduleAfterInsert"));
    // A new row starts with every weekday field "0" (no day chosen) and the launch time
    // Clock::Time gives.
    for (const QString& day : ScheduleWeekdayFieldNames())
        dataSet.setValue(day, QStringLiteral("0"));
    dataSet.setValue(QStringLiteral("launchtime"), Clock::Time());
    // Only a file that has launchifmissed gets it set to "0".
    if (dataSet.findField(QLatin1String(LaunchIfMissedFieldName)))
        dataSet.setValue(QLatin1String(LaunchIfMissedFieldName), QStringLiteral("0"));
    TraceEnd();
}

void TDataModule_Hourglen::ClientDataSet_ScheduleBeforePost(ClientTable& dataSet)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ClientDataSet_ScheduleBeforePost"));
    // The table is open only while the editor exists; a table driven without it has no rules.
    if (m_scheduleEditor) {
        // The task name is trimmed and written back only when trimming changed it. An all-blank
        // name is stored as null. For example, " Backup " becomes "Backup", while "   " becomes
        // null and the post is rejected below.
        const QString taskName = FieldText(dataSet, QStringLiteral("taskname"));
        const QString trimmed = LibStrng::Trim(taskName);
        if (trimmed != taskName)
            dataSet.setValue(QStringLiteral("taskname"), trimmed.isEmpty() ? QVariant() : QVariant(trimmed));
        // Throwing here aborts the post and leaves the row in edit, with focus on the field to
        // correct.
        if (trimmed.isEmpty()) {
            m_scheduleEditor->FocusTaskName();
            throw Exception(BlankMessage.arg(QStringLiteral("Task Name")));
        }
        // The launch time may not be blank.
        if (LibStrng::Trim(FieldText(dataSet, QStringLiteral("launchtime"))).isEmpty()) {
            m_scheduleEditor->FocusLaunchTime();
            throw Exception(BlankMessage.arg(QStringLiteral("Launch Time")));
        }
        // A blank launch date is allowed only when at least one weekday field is not "0". A row
        // with no date and every weekday "0" is rejected, and one weekday set to "1" lets it post.
        if (LibStrng::Trim(FieldText(dataSet, QStringLiteral("launchdate"))).isEmpty()) {
            // Any text but "0" (an empty one too) counts as a chosen day.
            const bool noDay =
                std::all_of(ScheduleWeekdayFieldNames().cbegin(), ScheduleWeekdayFieldNames().cend(),
                            [&](const QString& day) { return FieldText(dataSet, day) == u"0"; });
            if (noDay) {
                m_scheduleEditor->FocusLaunchDate();
                throw Exception(QStringLiteral(
                    "Launch Date can be blank and Launch Day can be blank, but not both at the same time"));
            }
        }
    }
    TraceEnd();
}

void TDataModule_Hourglen::SetNavigatorForTableState(ClientTable& dataSet)
{
    // The editor exists whenever the table is open; tested all the same, so a table driven
    // without the window (a test, a tool) never reaches a missing window.
    CommonSetNavigatorButtons(m_scheduleEditor ? m_scheduleEditor->DBNavigator1() : nullptr, dataSet.state());
}

void TDataModule_Hourglen::ClientDataSet_ScheduleAfterPost(ClientTable& dataSet)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ClientDataSet_ScheduleAfterPost"));
    SetNavigatorForTableState(dataSet);
    TraceEnd();
}

void TDataModule_Hourglen::ClientDataSet_ScheduleAfterCancel(ClientTable& dataSet)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ClientDataSet_ScheduleAfterCancel"));
    SetNavigatorForTableState(dataSet);
    TraceEnd();
}

void TDataModule_Hourglen::ClientDataSet_ScheduleAfterDelete(ClientTable& dataSet)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ClientDataSet_ScheduleAfterDelete"));
    SetNavigatorForTableState(dataSet);
    TraceEnd();
}

void TDataModule_Hourglen::DataSource_ScheduleStateChange(DataSource& sender)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.DataSource_ScheduleStateChange"));
    // Only a source with a data set is acted on; the state comes from the sender, not the table.
    if (m_scheduleEditor && sender.dataSet())
        CommonSetNavigatorButtons(m_scheduleEditor->DBNavigator1(), sender.state());
    TraceEnd();
}

std::shared_ptr<TTriggerList> TDataModule_Hourglen::TriggerList() const
{
    const std::lock_guard lock(m_triggerListLock);
    // The copy is taken under the lock, and the caller's reference keeps the list alive after it
    // is released.
    return m_triggerList;
}

void TDataModule_Hourglen::ReleaseTriggerList()
{
    std::shared_ptr<TTriggerList> released;
    {
        const std::lock_guard lock(m_triggerListLock);
        // The pointer is swapped out under the lock. The last reference is dropped when released
        // leaves scope, after the lock is freed, so destroying the list never happens while
        // holding it.
        released.swap(m_triggerList);
    }
}

TRec TDataModule_Hourglen::TriggerEntry(const ClientTable& table)
{
    // Each entry is built with the format settings current at the time of the call.
    return ScheduleEntry(table, FormatSettings.Get());
}

void TDataModule_Hourglen::PublishTriggerList(std::vector<TRec> entries)
{
    // Once the list has been released, the entries are dropped.
    if (const std::shared_ptr<TTriggerList> list = TriggerList())
        list->Replace(std::move(entries));
}

void TDataModule_Hourglen::ReadTriggerEntries(const QString& fileName, std::vector<TRec>& entries)
{
    // The live table is not touched; the temporary one is released however the reading ends.
    ClientTable dataSet(QStringLiteral("cds_CreatedDynamic"));
    // The temporary table gets its own codec, the same kind the live table uses.
    dataSet.setCodec(std::make_shared<TScheduleCodec>());
    dataSet.setFileName(fileName);
    dataSet.open();
    // Each row is appended as it is read, so on a failure entries already holds the rows before
    // it.
    for (dataSet.first(); !dataSet.eof(); dataSet.next())
        entries.push_back(TriggerEntry(dataSet));
}

void TDataModule_Hourglen::LoadTriggerList()
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.LoadTriggerList"));
    const QString fileName = m_clientDataSetSchedule->fileName();
    // Without a file nothing is published, and the list keeps what it had.
    if (TableFile::pathTaken(fileName)) {
        std::vector<TRec> entries;
        try {
            ReadTriggerEntries(fileName, entries);
        } catch (...) {
            // What was read before the failure still counts.
            PublishTriggerList(std::move(entries));
            throw;
        }
        PublishTriggerList(std::move(entries));
    }
    TraceEnd();
}

bool TDataModule_Hourglen::ReloadTriggerList(QString* reason)
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.ReloadTriggerList"));
    bool read = true;
    const QString fileName = m_clientDataSetSchedule->fileName();
    if (TableFile::pathTaken(fileName)) {
        std::vector<TRec> entries;
        try {
            // An unreadable new version keeps the list that runs.
            ReadTriggerEntries(fileName, entries);
            PublishTriggerList(std::move(entries));
        } catch (const std::exception& error) {
            read = false;
            if (reason)
                *reason = QString::fromUtf8(error.what());
        }
    }
    TraceEnd();
    return read;
}

void TDataModule_Hourglen::RebuildTriggerList()
{
    TraceBegin(QStringLiteral("TDataModule_Hourglen.RebuildTriggerList"));
    ClientTable& table = *m_clientDataSetSchedule;
    // A pending edit or insert is cancelled, so the unsaved row is not read into the list; the
    // cancel also fires the after-cancel handler, which updates the navigator.
    if (table.state() == TableState::Edit || table.state() == TableState::Insert)
        table.cancel();
    // The bound controls are frozen while the cursor walks the table, and ControlsBack turns them
    // back on however the function ends, a throw included.
    table.disableControls();
    struct ControlsBack
    {
        ClientTable& table;
        ~ControlsBack() { table.enableControls(); }
    } controlsBack{table};
    std::vector<TRec> entries;
    // Reserved from the record count, so filling the vector does not reallocate.
    entries.reserve(std::size_t(table.recordCount()));
    // Walking the rows moves the live cursor, which is why the table ends at its end.
    for (table.first(); !table.eof(); table.next())
        entries.push_back(TriggerEntry(table));
    PublishTriggerList(std::move(entries));
    TraceEnd();
}
