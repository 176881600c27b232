#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Keeping the schedule's rows safe when they meet the disk: another program's version of the file,
// a write that fails at exit, and the recovery copies that hold rows nobody could write.
namespace ScheduleSaving {

enum class OutsideAnswer
{
    NoChange,   // the file is the one the table read or wrote
    KeepMine,   // the other version was moved aside to a backup copy; ours may be written
    LoadTheirs, // ours is to be dropped and the file read again
    Cancel
};

// When the file on disk is no longer the one the open schedule table read or wrote, asks "Keep
// mine", "Load theirs" or Cancel. "Keep mine" renames the other version to a backup copy beside it
// ("Hourglen.xml.theirs-YYYYMMDD-HHMMSS") before anything is written. "Load theirs" is the caller's
// to carry out (ClientTable::discard, then open).
OutsideAnswer AskAboutOutsideChange(QWidget* parent);

// Writes the table's rows (a pending change is not among them) as a recovery copy
// "Hourglen.xml.recovered-YYYYMMDD-HHMMSS" into the first folder of RecoveryFolders that takes it.
// Returns its path; empty when no folder could take it (errors then says why for each folder).
QString WriteRecoveryCopy(QString* errors = nullptr);

// The data folder, the configuration folder and $XDG_STATE_HOME/Quillfern/Hourglen/, in that order.
QStringList RecoveryFolders();
// The recovery copies in those folders, by full path.
QStringList FindRecoveryCopies();
// At start: one message naming every recovery copy found; nothing when there is none.
void ReportRecoveryCopies(QWidget* parent);

// Before the program ends: writes a schedule table still held in memory after a failed write. When
// the write fails again, asks whether to exit anyway (No keeps the program running: false); on Yes,
// and without asking when terminating (a termination signal, no window may wait for an answer), the
// rows go to a recovery copy, named on standard error. True when the program may end.
bool SaveAtExit(QWidget* parent, bool terminating);

// One line on standard error.
void WriteError(const QString& line);

} // namespace ScheduleSaving
