/*
 * Writes a one-line script that writes one byte into the FIFO given as its argument, makes that
 * FIFO, and holds its read end plus one writer of its own. Await then polls the read end for that
 * byte.
 */
#include "SignalFifo.h"

#include "BenchScript.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

SignalFifo::SignalFifo(const QString& folder)
    : m_script(QDir(folder).filePath(QStringLiteral("signal.sh"))),
      m_path(QDir(folder).filePath(QStringLiteral("running")))
{
    if (!WriteBenchScript(m_script, "#!/bin/sh\nprintf x > \"$1\"\n"))
        return;
    const QByteArray name = QFile::encodeName(m_path);
    // Fails when the path already exists, and then both descriptors stay at -1, so Valid() is
    // false.
    if (mkfifo(name.constData(), 0600) != 0)
        return;
    // The read end opens first, because a non-blocking write-only open of a FIFO fails while no
    // reader has it open.
    m_read = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_keepOpen = open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

SignalFifo::~SignalFifo()
{
    if (m_keepOpen >= 0)
        close(m_keepOpen);
    if (m_read >= 0)
        close(m_read);
}

bool SignalFifo::Await() const
{
    pollfd wait{m_read, POLLIN, 0};
    for (;;) {
        const int ready = poll(&wait, 1, 10000);
        // A signal restarts the wait with the full ten seconds.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[64];
        if (read(m_read, buffer, sizeof buffer) > 0)
            return true;
    }
}
