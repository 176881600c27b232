// Writes a desktop entry for a program at its full path: the template with its @EXEC@ and @TRY_EXEC@
// filled in as desktop entries quote them. Run when installing, with the installed program's path.
//   hourglen_desktopentry TEMPLATE OUTPUT PROGRAM

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: hourglen_desktopentry TEMPLATE OUTPUT PROGRAM\n", stderr);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    const QString entry =
        DesktopEntry::fill(QString::fromUtf8(in.readAll()), QString::fromLocal8Bit(argv[3]));
    const QString output = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(QFileInfo(output).absolutePath());
    QSaveFile out(output);
    const QByteArray bytes = entry.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
