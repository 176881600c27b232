#include "platform/ProcessState.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unistd.h>

namespace {

// How far the start the kernel gives may lie from the start the history recorded: the boot time
// it is counted from moves with clock corrections.
constexpr qint64 StartToleranceMs = 60'000;

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

// The boot time in seconds since the epoch.
std::optional<qint64> BootTime()
{
    const QByteArray stat = ReadSmallFile(QStringLiteral("/proc/stat"));
    for (const QByteArray& line : stat.split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return seconds;
        }
    }
    return std::nullopt;
}

} // namespace

namespace ProcessState {

bool running(qint64 pid, qint64 startedUtcMs)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    const QByteArray stat = ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty()) {
        // No process file system: the process exists when a signal could be sent to it.
        return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    }
    // The fields after the command name, which is in parentheses and may hold anything.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is the state (field 3 of the file), fields[19] the start time (field 22).
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return false;
    const char state = fields.at(0).at(0);
    if (state == 'Z' || state == 'X' || state == 'x')
        return false;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    const std::optional<qint64> boot = BootTime();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || !boot || perSecond <= 0)
        return true;
    const qint64 startMs = *boot * 1000 + ticks * 1000 / perSecond;
    return std::llabs(startMs - startedUtcMs) <= StartToleranceMs;
}

} // namespace ProcessState
