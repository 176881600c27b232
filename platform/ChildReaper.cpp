#include "platform/ChildReaper.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The epoll data of the wake-up descriptor; a child's is its process id and descriptor.
constexpr std::uint64_t WakeMark = ~std::uint64_t(0);

std::uint64_t childMark(pid_t child, int fd)
{
    return (std::uint64_t(std::uint32_t(child)) << 32) | std::uint32_t(fd);
}

// Whether the child has ended (and is reaped now), without waiting; status is its wait status when
// this call reaped it.
bool reaped(pid_t child, std::optional<int>& status)
{
    int result = 0;
    int raw = 0;
    while ((result = waitpid(child, &raw, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (result == child)
        status = raw;
    // ECHILD: someone reaped it already; nothing is left to wait for.
    return result == child || (result < 0 && errno == ECHILD);
}

} // namespace

int ChildReaper::openDescriptor(pid_t process)
{
    // The library's declaration lacks C linkage in C++; the system call is the same.
    return static_cast<int>(syscall(SYS_pidfd_open, process, 0));
}

ChildReaper::~ChildReaper()
{
    {
        const std::lock_guard lock(m_lock);
        m_stop = true;
        ++m_wakes;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // Children still running are left to the system; their descriptors are not.
    for (const int fd : m_descriptors)
        close(fd);
    if (m_poll >= 0)
        close(m_poll);
    if (m_wake >= 0)
        close(m_wake);
}

bool ChildReaper::ready()
{
    const std::lock_guard lock(m_lock);
    if (m_thread.joinable())
        return true;
    if (m_poll < 0) {
        // Without them the thread still works, by looking at every child in turn.
        m_poll = epoll_create1(EPOLL_CLOEXEC);
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event wakeUp{};
        wakeUp.events = EPOLLIN;
        wakeUp.data.u64 = WakeMark;
        if (m_poll < 0 || m_wake < 0 || epoll_ctl(m_poll, EPOLL_CTL_ADD, m_wake, &wakeUp) != 0) {
            if (m_poll >= 0)
                close(m_poll);
            if (m_wake >= 0)
                close(m_wake);
            m_poll = m_wake = -1;
        }
    }
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false; // no thread to be had now; the next start tries again
    }
    return true;
}

void ChildReaper::watch(pid_t child, EndHandler onEnd)
{
    if (onEnd) {
        // Known before the child can be found ended.
        const std::lock_guard lock(m_lock);
        m_handlers[child] = std::move(onEnd);
    }
    // m_poll is set before the thread starts and stays until the object goes: ready() published it.
    const int fd = m_poll >= 0 ? openDescriptor(child) : -1; // close-on-exec by nature
    if (fd >= 0) {
        {
            const std::lock_guard lock(m_lock);
            m_descriptors.push_back(fd);
        }
        epoll_event ended{};
        ended.events = EPOLLIN;
        ended.data.u64 = childMark(child, fd);
        // Joining the set needs no wake-up of the thread: it sleeps until a child ends.
        if (epoll_ctl(m_poll, EPOLL_CTL_ADD, fd, &ended) == 0)
            return;
        const std::lock_guard lock(m_lock);
        m_descriptors.erase(std::find(m_descriptors.begin(), m_descriptors.end(), fd));
        close(fd);
    }
    {
        const std::lock_guard lock(m_lock);
        m_polled.push_back(child);
        ++m_wakes;
    }
    wake(); // the thread now sleeps no longer than the polling interval
}

int ChildReaper::watching() const
{
    const std::lock_guard lock(m_lock);
    return int(m_polled.size() + m_descriptors.size());
}

void ChildReaper::wake()
{
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        while (write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    m_changed.notify_all();
}

void ChildReaper::reapPolled()
{
    std::vector<pid_t> children;
    {
        const std::lock_guard lock(m_lock);
        children = m_polled;
    }
    std::vector<pid_t> ended;
    for (const pid_t child : children) {
        std::optional<int> status;
        if (reaped(child, status)) {
            ended.push_back(child);
            tellEnd(child, status);
        }
    }
    if (ended.empty())
        return;
    const std::lock_guard lock(m_lock);
    std::erase_if(m_polled,
                  [&](pid_t child) { return std::find(ended.begin(), ended.end(), child) != ended.end(); });
}

void ChildReaper::tellEnd(pid_t child, const std::optional<int>& status)
{
    EndHandler handler;
    {
        const std::lock_guard lock(m_lock);
        const auto found = m_handlers.find(child);
        if (found == m_handlers.end())
            return;
        handler = std::move(found->second);
        m_handlers.erase(found);
    }
    if (handler && status)
        handler(child, WIFSIGNALED(*status), WIFSIGNALED(*status) ? WTERMSIG(*status) : WEXITSTATUS(*status));
}

void ChildReaper::run()
{
    pthread_setname_np(pthread_self(), "ChildReaper");
    epoll_event events[16];
    for (;;) {
        int timeout = -1;
        {
            std::unique_lock lock(m_lock);
            if (m_stop)
                return;
            if (!m_polled.empty())
                timeout = PollMilliseconds;
            if (m_poll < 0) {
                const std::uint64_t seen = m_wakes;
                const auto woken = [&] { return m_stop || m_wakes != seen; };
                if (timeout < 0)
                    m_changed.wait(lock, woken);
                else
                    m_changed.wait_for(lock, std::chrono::milliseconds(timeout), woken);
                if (m_stop)
                    return;
            }
        }
        if (m_poll >= 0) {
            const int count = epoll_wait(m_poll, events, 16, timeout);
            if (count < 0 && errno != EINTR) {
                // Should the set fail, the children are still looked at, a few times a second.
                std::unique_lock lock(m_lock);
                m_changed.wait_for(lock, std::chrono::milliseconds(PollMilliseconds),
                                   [this] { return m_stop; });
            }
            for (int i = 0; i < count; ++i) {
                const std::uint64_t mark = events[i].data.u64;
                if (mark == WakeMark) {
                    std::uint64_t value = 0;
                    while (read(m_wake, &value, sizeof value) < 0 && errno == EINTR) {
                    }
                    continue;
                }
                const auto child = static_cast<pid_t>(mark >> 32);
                const auto fd = static_cast<int>(mark & 0xFFFFFFFFu);
                std::optional<int> status;
                if (!reaped(child, status))
                    continue; // not ended yet
                epoll_ctl(m_poll, EPOLL_CTL_DEL, fd, nullptr);
                {
                    const std::lock_guard lock(m_lock);
                    m_descriptors.erase(std::find(m_descriptors.begin(), m_descriptors.end(), fd));
                    close(fd);
                }
                tellEnd(child, status);
            }
        }
        reapPolled();
    }
}
