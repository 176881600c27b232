/*
 * Guards the schedule's rows where they meet the disk. AskAboutOutsideChange notices that the file
 * was changed outside. On "Keep mine" it renames that version aside under a timestamped name
 * before it tells the table to accept the file on disk. WriteRecoveryCopy writes the table's bytes
 * into the first recovery folder that takes them and collects the message of each failure;
 * FindRecoveryCopies and ReportRecoveryCopies list such copies. SaveAtExit ties these together. It
 * writes a table that still needs writing, asks about an outside change unless terminating, and
 * after a failed write either keeps the program running or moves the rows to a recovery copy and
 * discards the table.
 */
#include "ui/ScheduleSaving.h"

#include "core/ApplicationGlobal.h"
#include "core/Clock.h"
#include "platform/StandardFolders.h"
#include "schedule/HourglenDataModule.h"
#include "toolkit/base/Exception.h"
#include "toolkit/table/ClientTable.h"
#include "toolkit/table/TableFile.h"
#include "toolkit/widgets/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace ScheduleSaving {

namespace {

const QString OutsideQuestion = QStringLiteral(
    "The schedule file was changed by another program. Keep your version (the other one is kept as a "
    "backup copy) or load theirs (your unsaved changes are dropped)?");
const QString ExitQuestion = QStringLiteral(
    "The schedule could not be saved: %1. Exit anyway? Your changes will be kept in a recovery copy.");
// Both words sit between the file name and the timestamp. FindRecoveryCopies searches by
// RecoveredWord, so changing it changes which copies are found.
const QString RecoveredWord = QStringLiteral(".recovered-");
const QString TheirsWord = QStringLiteral(".theirs-");

QString Title()
{
    return QCoreApplication::applicationName();
}

// The file name with a word and the date and time added; a name already taken gets a number too.
QString StampedName(const QString& folder, const QString& baseName, const QString& word)
{
    // The stamp is exact to the second. A second name made within the same second gets "-2", then
    // "-3", and so on.
    const QString stem = folder + baseName + word + Clock::Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem;
    // Numbering starts at 2 because the unnumbered stem counts as the first.
    for (int n = 2; TableFile::pathTaken(name); ++n)
        name = stem + u'-' + QString::number(n);
    return name;
}

QString WithSeparator(const QString& folder)
{
    // Lets callers append a file name straight to the folder.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

void WriteError(const QString& line)
{
    // Written in the local 8-bit encoding and flushed at once, so the line is not left in a buffer
    // when the program ends.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

OutsideAnswer AskAboutOutsideChange(QWidget* parent)
{
    // With no schedule module there is no table and so nothing to ask about.
    if (!DataModule_Hourglen)
        return OutsideAnswer::NoChange;
    ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
    if (!table.fileChangedOutside())
        return OutsideAnswer::NoChange;
    // Cancel is the default. Any answer other than the two named buttons, such as closing the box,
    // falls through to Cancel.
    const MessageBox::Button answer = MessageBox::question(
        parent, Title(), OutsideQuestion, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        QMessageBox::Cancel,
        {{QMessageBox::Save, QStringLiteral("Keep mine")},
         {QMessageBox::Discard, QStringLiteral("Load theirs")}});
    if (answer == QMessageBox::Discard)
        return OutsideAnswer::LoadTheirs;
    if (answer != QMessageBox::Save)
        return OutsideAnswer::Cancel;
    const QFileInfo file(table.fileName());
    // The other version may already be gone; then there is nothing to move aside.
    if (TableFile::pathTaken(file.filePath())) {
        const QString backup = StampedName(WithSeparator(file.absolutePath()), file.fileName(), TheirsWord);
        QFile other(file.filePath());
        // A failed rename throws before acceptFileOnDisk, so the table is not told to take the
        // file as its own.
        if (!other.rename(backup))
            throw Exception(QStringLiteral("The other version of \"%1\" cannot be kept as \"%2\": %3")
                                .arg(file.filePath(), backup, other.errorString()));
    }
    // Only once the other version is out of the way is the table told to treat the file on disk as
    // the one it knows.
    table.acceptFileOnDisk();
    return OutsideAnswer::KeepMine;
}

QStringList RecoveryFolders()
{
    QStringList folders;
    // Empty paths are skipped. The order here is the order in which WriteRecoveryCopy tries the
    // folders.
    for (const QString& folder : {ApplicationGlobal::DataPath, ApplicationGlobal::ConfigPath}) {
        if (!folder.isEmpty())
            folders << WithSeparator(folder);
    }
    const QString state = SpecialFolders::path(SpecialFolders::Folder::State);
    if (!state.isEmpty())
        folders << state + QStringLiteral("/Quillfern/Hourglen/");
    // Two settings that name the same folder would otherwise be tried and searched twice.
    folders.removeDuplicates();
    return folders;
}

QString WriteRecoveryCopy(QString* errors)
{
    if (!DataModule_Hourglen)
        return {};
    const ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
    const QString baseName = QFileInfo(table.fileName()).fileName();
    QStringList reasons;
    QByteArray bytes;
    try {
        // When the table cannot produce its bytes, no copy is written and the reason is kept for
        // errors.
        bytes = table.fileBytes();
    } catch (const Exception& error) {
        reasons << error.message();
    }
    // Empty bytes write nothing and return empty. If no exception was raised, errors is then set
    // to an empty string.
    if (!bytes.isEmpty()) {
        for (const QString& folder : RecoveryFolders()) {
            const QString name = StampedName(folder, baseName, RecoveredWord);
            try {
                TableFile::write(name, bytes);
                // The first folder that accepts the write wins, and later folders are not tried.
                return name;
            } catch (const Exception& error) {
                reasons << error.message();
            }
        }
    }
    if (errors)
        *errors = reasons.join(QStringLiteral("; "));
    return {};
}

QStringList FindRecoveryCopies()
{
    QStringList copies;
    // Matches only copies of the file named from AppName plus ".xml"; a schedule file with another
    // name has its copies missed here.
    const QString pattern = QString::fromUtf16(AppName) + QStringLiteral(".xml") + RecoveredWord + u'*';
    for (const QString& folder : RecoveryFolders()) {
        const QDir dir(folder);
        // Sorted by name within each folder. With the stamp format, this puts copies of one file
        // in time order.
        for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Name))
            copies << dir.filePath(name);
    }
    return copies;
}

void ReportRecoveryCopies(QWidget* parent)
{
    const QStringList copies = FindRecoveryCopies();
    if (copies.isEmpty())
        return;
    // Singular or plural wording by count; every path appears on its own line.
    const QString text =
        (copies.size() == 1 ? QStringLiteral("A recovery copy of the schedule was kept when it could not be "
                                             "saved:\n%1\n\nIt holds the rows of that time. To use them, "
                                             "copy it over the schedule file while Hourglen is closed; "
                                             "delete it when you no longer need it.")
                            : QStringLiteral("Recovery copies of the schedule were kept when it could not be "
                                             "saved:\n%1\n\nThey hold the rows of those times. To use one, "
                                             "copy it over the schedule file while Hourglen is closed; "
                                             "delete them when you no longer need them."))
            .arg(copies.join(u'\n'));
    MessageBox::information(parent, Title(), text);
}

namespace {

// Runs only after a write has failed. The outcome goes to standard error, not a window, because
// this also runs when terminating.
void KeepInRecoveryCopy(ClientTable& table)
{
    QString errors;
    const QString copy = WriteRecoveryCopy(&errors);
    if (copy.isEmpty())
        WriteError(
            QStringLiteral("Hourglen: the schedule's unsaved rows could not be kept in a recovery copy "
                           "(%1); they are lost.")
                .arg(errors));
    else
        WriteError(QStringLiteral("Hourglen: the schedule's unsaved rows were kept in the recovery copy %1")
                       .arg(copy));
    // Nothing is left for the table's own close to try again.
    table.discard();
}

} // namespace

bool SaveAtExit(QWidget* parent, bool terminating)
{
    if (!DataModule_Hourglen)
        return true;
    ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
    if (!table.active())
        return true;
    // Nothing to write: the table is dropped without touching the file.
    if (!table.needsWrite()) {
        table.discard();
        return true;
    }
    if (terminating) {
        // Nobody can be asked: another program's version is not overwritten, nor are the rows lost.
        try {
            // An error here means the write failed. The rows then go to a recovery copy, and the
            // program may end either way.
            DataModule_Hourglen->DataSetClose();
        } catch (const Exception& error) {
            WriteError(QStringLiteral("Hourglen: the schedule could not be saved: %1").arg(error.message()));
            KeepInRecoveryCopy(table);
        }
        return true;
    }
    // Cancel keeps the program running; LoadTheirs drops our rows and lets it end without writing.
    switch (AskAboutOutsideChange(parent)) {
    case OutsideAnswer::Cancel:
        return false;
    case OutsideAnswer::LoadTheirs:
        table.discard();
        return true;
    case OutsideAnswer::NoChange:
    case OutsideAnswer::KeepMine:
        break;
    }
    try {
        DataModule_Hourglen->DataSetClose();
        return true;
    } catch (const Exception& error) {
        QString reason = error.message();
        // Trailing full stops are removed because ExitQuestion places its own after %1.
        while (reason.endsWith(u'.'))
            reason.chop(1);
        // No is the default, so Enter keeps the program running with the rows still in memory.
        if (MessageBox::question(parent, Title(), ExitQuestion.arg(reason),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return false;
    }
    // Reached only after the user answered Yes to exiting despite the failed write.
    KeepInRecoveryCopy(table);
    return true;
}

} // namespace ScheduleSaving
