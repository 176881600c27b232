#pragma once

#include <QString>

// Starting the program when the user logs in: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart) that starts the program by its full path.
namespace Autostart {

// The entry's path.
QString EntryPath();

// Whether the entry exists.
bool IsEnabled();

// Writes the entry for program (a full path), creating the folder; the file is replaced at once or
// left as it was. A failure throws the error class with the system's reason.
void Enable(const QString& program);

// Removes the entry; a missing one is no failure. A failure throws the error class with the reason.
void Disable();

} // namespace Autostart
