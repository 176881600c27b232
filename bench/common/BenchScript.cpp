/*
 * Writes the whole text or fails, then sets owner-only read, write and execute permissions.
 */
#include "BenchScript.h"

#include <QFile>

bool WriteBenchScript(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
