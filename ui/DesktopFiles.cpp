#include "ui/DesktopFiles.h"

#include "platform/DesktopEntry.h"

#include <QFile>

// Outside any namespace, as the resource's initialiser is.
static void InitResources()
{
    Q_INIT_RESOURCE(Desktop); // the resource lives in a static library
}

namespace DesktopFiles {

const QString AppId = QStringLiteral("com.quillfern.Hourglen");

QIcon HourglassIcon()
{
    InitResources();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/desktop/hourglen-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString DesktopEntry(const QString& program)
{
    InitResources();
    QFile entry(QStringLiteral(":/desktop/") + AppId + QStringLiteral(".desktop.in"));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    return DesktopEntry::fill(QString::fromUtf8(entry.readAll()), program);
}

} // namespace DesktopFiles
