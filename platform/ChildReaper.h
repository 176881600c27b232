#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

// Reaps started children when they end, so that none stays behind as a zombie, without waiting
// for any other child of the process (no SIGCHLD handler, no wait for any child). One named thread
// of its own watches every child: through a process descriptor where the system gives one, so the
// child is reaped the moment it ends; where it gives none (out of descriptors, an old kernel) by
// looking at that child a few times a second, which needs no descriptor at all. The thread starts
// with the first child, sleeps while nothing is to be done, and ends with the object; children
// still running then are left to the system.
class ChildReaper final
{
public:
    ChildReaper() = default;
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // Starts the watching thread if it does not run yet; false when no thread can be made now
    // (a later call tries again). Call before starting a child that watch() is to take.
    bool ready();

    // Called on the watching thread once the child has ended and been reaped: whether a signal
    // ended it, and the exit status or the signal.
    using EndHandler = std::function<void(pid_t child, bool signalled, int code)>;

    // Takes the child over; the thread is running (ready() said so). Never fails: a child whose
    // descriptor cannot be had is looked at by its process id.
    void watch(pid_t child, EndHandler onEnd = {});

    // Children taken over and not reaped yet.
    int watching() const;

    // A descriptor that tells when the process ends, or -1 with errno set (kernels before 5.3 have
    // none; none is left when the process is out of descriptors).
    static int openDescriptor(pid_t process);

    // How often a child without a descriptor is looked at.
    static constexpr int PollMilliseconds = 100;

private:
    void run();
    void wake();
    void reapPolled();
    void tellEnd(pid_t child, const std::optional<int>& status);

    mutable std::mutex m_lock; // guards everything below but the thread's own epoll work
    std::condition_variable m_changed;
    int m_poll = -1; // epoll set of the children's descriptors and m_wake, or -1 when none was had
    int m_wake = -1; // eventfd that wakes the thread, or -1
    bool m_stop = false;
    std::uint64_t m_wakes = 0;                        // counts wake-ups, for the thread without an epoll set
    std::vector<pid_t> m_polled;                      // children without a descriptor
    std::unordered_map<pid_t, EndHandler> m_handlers; // of the children that have one
    std::vector<int>
        m_descriptors; // the descriptors of the other children, closed at the latest with the object
    std::thread m_thread;
};
