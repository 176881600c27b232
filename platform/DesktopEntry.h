#pragma once

#include <QString>

// The quoting rules of freedesktop desktop entries, for the entries that start a program by its full
// path: the installed menu entry and the autostart entry.
namespace DesktopEntry {

// A value of the string kind: backslashes doubled, tabs and line ends written as escapes.
QString stringValue(const QString& text);

// The Exec value that starts program with no arguments. A path with blanks or reserved characters is
// put in double quotes, where " ` $ and \ take a backslash; as Exec is also a string, its backslashes
// are then doubled; % is written %%.
QString execValue(const QString& program);

// text with every @EXEC@ replaced by execValue(program) and every @TRY_EXEC@ by stringValue(program).
QString fill(const QString& text, const QString& program);

} // namespace DesktopEntry
