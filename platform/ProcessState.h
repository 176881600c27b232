#pragma once

#include <QtGlobal>

// Whether a started program still runs, as far as this machine can tell.
namespace ProcessState {

// True when process pid exists, has not ended (a zombie has), and began within a minute of
// startedUtcMs (milliseconds since the epoch), so that a process id the system has handed to
// another program since does not count. Where the start time cannot be read, existence decides.
bool running(qint64 pid, qint64 startedUtcMs);

} // namespace ProcessState
