/*
 * Places or removes a desktop entry in the autostart folder under the local application-data
 * folder. Enable and Disable trace their begin and end even when they throw.
 */
#include "ui/Autostart.h"

#include "core/DataModuleDebug.h"
#include "platform/StandardFolders.h"
#include "toolkit/base/Exception.h"
#include "ui/DesktopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

namespace Autostart {

QString EntryPath()
{
    const QString config = SpecialFolders::path(SpecialFolders::Folder::LocalAppData);
    // With no known folder the path is empty: IsEnabled is false, Disable does nothing, Enable
    // throws.
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/autostart/") + DesktopFiles::AppId + QStringLiteral(".desktop");
}

bool IsEnabled()
{
    const QString path = EntryPath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void Enable(const QString& program)
{
    TraceBegin(QStringLiteral("Autostart.Enable"));
    const auto end = qScopeGuard([] { TraceEnd(); });
    const QString path = EntryPath();
    if (path.isEmpty())
        throw Exception(QStringLiteral(
            "The configuration folder is not known (neither XDG_CONFIG_HOME nor HOME is set)."));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Exception(
            QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder)));
    const QByteArray entry = DesktopFiles::DesktopEntry(program).toUtf8();
    // An empty text comes back when the entry template resource cannot be opened.
    if (entry.isEmpty())
        throw Exception(QStringLiteral("The program's desktop entry is missing from the program file."));
    QSaveFile file(path);
    // QSaveFile writes a temporary file and commit renames it over the old one; a failed open,
    // short write or commit leaves the old file, and errorString gives the failing step's reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit())
        throw Exception(QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString());
}

void Disable()
{
    TraceBegin(QStringLiteral("Autostart.Disable"));
    const auto end = qScopeGuard([] { TraceEnd(); });
    const QString path = EntryPath();
    QFile file(path);
    // exists() follows links, so a dangling symbolic link reads as missing; isSymLink lets it
    // still be removed.
    if (path.isEmpty() || (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()))
        return;
    if (!file.remove())
        throw Exception(QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString());
}

} // namespace Autostart
