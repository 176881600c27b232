#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Whole-file reads and writes for table files. Both throw Exception with the system's reason; a read
// throws TableFileError, which names the file.
namespace TableFile {

// Far beyond any schedule; a larger file is refused before anything is allocated for it.
constexpr qint64 MaxFileSize = qint64(512) * 1024 * 1024;

// The bytes of a regular file. Anything else (a folder, a device such as /dev/zero, a FIFO) is
// refused before a byte is read, so a read never blocks or runs without end; so is a file larger
// than MaxFileSize.
QByteArray read(const QString& fileName);

// Replaces the file with the bytes: written beside it, synced to disk, renamed over it, and the
// folder synced after the rename, so a failure or a power loss leaves the old file or the new one.
// A failure throws "Cannot create file "NAME". REASON" with the system's reason; a file-size limit
// is reported the same way rather than ending the program.
void write(const QString& fileName, const QByteArray& bytes);

// What a table knows of its file as it last read or wrote it: whether there was one, its size, its
// modification time and a hash of its bytes. Two stamps are the same file when they agree on
// existence, size and hash (a file touched but not changed is the same).
struct Stamp
{
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    QByteArray hash;

    bool sameFile(const Stamp& other) const
    {
        return exists == other.exists && (!exists || (size == other.size && hash == other.hash));
    }
};

// The stamp of bytes just read from or written to the file.
Stamp stampOf(const QString& fileName, const QByteArray& bytes);
// The stamp of the file as it is now; a file that cannot be read has an empty hash.
Stamp stampNow(const QString& fileName);

// Whether anything at all stands at the path: a file, a folder, a symbolic link (even a dangling one).
bool pathTaken(const QString& fileName);

} // namespace TableFile
