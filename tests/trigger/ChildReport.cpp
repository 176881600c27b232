// A program that reports how it was started, for the tests of the launcher: the descriptors it holds
// beyond 0-2, the signals whose disposition is not the default, the signals blocked, its nice value,
// its scheduling policy, whether it leads a session of its own, one variable of its environment and
// its current folder. It is built without the sanitizers, whose run-time would add signal handlers
// and descriptors of its own.
//
//   hourglen_childreport REPORT   writes REPORT (through REPORT.part) and ends with status 0

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string descriptors()
{
    std::string list;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return "unknown";
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != dirfd(folder))
            list += (list.empty() ? "" : ",") + std::to_string(fd);
    }
    closedir(folder);
    return list;
}

std::string handledSignals()
{
    std::string list;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        struct sigaction action
        {};
        if (sigaction(signal, nullptr, &action) != 0)
            continue; // the C library's own signals
        if (action.sa_handler != SIG_DFL)
            list += (list.empty() ? "" : ",") + std::to_string(signal);
    }
    return list;
}

std::string blockedSignals()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    std::string list;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (sigismember(&blocked, signal) == 1)
            list += (list.empty() ? "" : ",") + std::to_string(signal);
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // Read before anything of ours opens a descriptor.
    const std::string fds = descriptors();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    const char* mark = std::getenv("HOURGLEN_LAUNCH_MARK");
    char folder[4096] = {};
    if (!getcwd(folder, sizeof folder))
        folder[0] = '\0';

    const std::string part = std::string(argv[1]) + ".part";
    FILE* report = std::fopen(part.c_str(), "w");
    if (!report)
        return 1;
    std::fprintf(report, "descriptors=%s\n", fds.c_str());
    std::fprintf(report, "handled=%s\n", handledSignals().c_str());
    std::fprintf(report, "blocked=%s\n", blockedSignals().c_str());
    std::fprintf(report, "nice=%d\n", nice);
    std::fprintf(report, "policy=%d\n", sched_getscheduler(0));
    std::fprintf(report, "own session=%s\n", getsid(0) == getpid() ? "yes" : "no");
    std::fprintf(report, "session=%ld\n", static_cast<long>(getsid(0)));
    std::fprintf(report, "mark=%s\n", mark ? mark : "");
    std::fprintf(report, "folder=%s\n", folder);
    if (std::fclose(report) != 0)
        return 1;
    return std::rename(part.c_str(), argv[1]) == 0 ? 0 : 1;
}
