#pragma once

#include <QIcon>
#include <QString>

// What the program shares with its installed desktop files: the hourglass icon and the desktop
// entry, built into the program so that it needs no installed copy of them.
namespace DesktopFiles {

// The desktop's id of the program, the base name of its desktop entries.
extern const QString AppId;

// The hourglass in every size the icon theme has.
QIcon HourglassIcon();

// The desktop entry that starts program (a full path).
QString DesktopEntry(const QString& program);

} // namespace DesktopFiles
