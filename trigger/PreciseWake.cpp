/*
 * Runs the wake-up thread on a realtime timerfd and an eventfd polled together. Start makes both
 * descriptors under m_lock and arms the timer with whatever Arm stored; Run waits on both and
 * calls the handler for a due second or a clock set; RequestStop and Stop write to the eventfd so
 * the poll returns. m_lock guards the descriptors, m_armed and m_armedWoke, while the counters and
 * flags are atomics any thread may read. A failing system call is reported once through Fail and
 * prevents or ends the thread, leaving the tick in charge.
 */
#include "trigger/PreciseWake.h"

#include "core/DataModuleDebug.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// The thread's timer slack in nanoseconds: the kernel may end its sleep this much late at most.
constexpr unsigned long TimerSlackNanoseconds = 1;

} // namespace

TPreciseWake::TPreciseWake(THandler handler) : m_handler(std::move(handler)) {}

TPreciseWake::~TPreciseWake()
{
    Stop();
}

void TPreciseWake::Fail(const char* what, int error)
{
    // exchange makes the report one per object: the first failure sets the flag, and later ones,
    // from Start or from the thread, return at once.
    if (m_reported.exchange(true))
        return;
    const QString text = QStringLiteral("Precise start times are off (%1: %2); tasks start on the tick")
                             .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
    DebugLine(text);
    std::fprintf(stderr, "hourglen: %s\n", qPrintable(text));
}

bool TPreciseWake::Start()
{
    // While the thread object is joinable nothing new is made; after Stop has joined, Start can
    // make a fresh thread.
    if (m_thread.joinable())
        return m_running.load();
    // Cleared so a start after an earlier Stop does not end the new thread at once.
    m_stop.store(false);
    {
        const std::lock_guard lock(m_lock);
        m_timer = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_timer < 0) {
            Fail("timerfd_create", errno);
            return false;
        }
        m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0) {
            Fail("eventfd", errno);
            // The timer already made is closed too, so a failed start leaves both descriptors at
            // -1.
            Close();
            return false;
        }
        // Armed (or not) with the cancel on a clock set from the start.
        if (!SetTimer(m_armed)) {
            Close();
            return false;
        }
    }
    // Set before the thread exists, so Running reads true as soon as Start returns; Run clears it
    // when its loop ends.
    m_running.store(true);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
        m_running.store(false);
        Fail("thread", error.code().value());
        const std::lock_guard lock(m_lock);
        Close();
        return false;
    }
    return true;
}

void TPreciseWake::Close()
{
    if (m_timer >= 0)
        ::close(m_timer);
    if (m_wake >= 0)
        ::close(m_wake);
    m_timer = -1;
    m_wake = -1;
}

void TPreciseWake::RequestStop()
{
    // The flag is set before the write, so the thread woken by the eventfd sees it and breaks; the
    // write is under m_lock so it cannot meet a concurrent Close.
    m_stop.store(true);
    const std::lock_guard lock(m_lock);
    if (m_wake >= 0) {
        const quint64 one = 1;
        static_cast<void>(::write(m_wake, &one, sizeof one));
    }
}

void TPreciseWake::Stop()
{
    // Close runs only after the join, so the thread never polls a closed descriptor.
    RequestStop();
    if (m_thread.joinable())
        m_thread.join();
    m_running.store(false);
    const std::lock_guard lock(m_lock);
    Close();
}

bool TPreciseWake::SetTimer(std::optional<qint64> second)
{
    if (m_timer < 0)
        return false;
    // An all-zero itimerspec disarms the timer, which is what none passes.
    itimerspec expiry{};
    if (second) {
        // A second at or before the epoch is long past: the smallest valid time wakes at once.
        expiry.it_value.tv_sec = time_t(std::max<qint64>(*second, 0));
        // Example: second 0 or -5 gives 0 s and 1 ns (a valid, long-past time); second 1700 gives
        // 1700 s and 0 ns.
        expiry.it_value.tv_nsec = *second > 0 ? 0 : 1;
    }
    // With TFD_TIMER_CANCEL_ON_SET a read fails with ECANCELED when the realtime clock is set,
    // which Run turns into a ClockSet call.
    if (timerfd_settime(m_timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) != 0) {
        Fail("timerfd_settime", errno);
        return false;
    }
    return true;
}

void TPreciseWake::Arm(std::optional<qint64> second)
{
    const std::lock_guard lock(m_lock);
    // The timer is one-shot, so an equal second leaves it spent after its wake-up instead of
    // firing it again.
    if (second == m_armed)
        return;
    m_armed = second;
    // Read by Run's clock-set path to decide whether this second still needs a wake-up.
    m_armedWoke = false;
    SetTimer(second);
}

std::optional<qint64> TPreciseWake::Armed() const
{
    const std::lock_guard lock(m_lock);
    return m_armed;
}

void TPreciseWake::ClockWasSet()
{
    // The flag is set before the write, so the read of the eventfd finds it; several writes before
    // one read make one ClockSet call.
    m_clockSetTold.store(true);
    const std::lock_guard lock(m_lock);
    if (m_wake >= 0) {
        const quint64 one = 1;
        static_cast<void>(::write(m_wake, &one, sizeof one));
    }
}

void TPreciseWake::Call(TWakeReason reason)
{
    // Exceptions are caught so a throwing handler does not end the thread through std::terminate.
    try {
        if (m_handler)
            m_handler(reason);
    } catch (const std::exception& error) {
        DebugLine(QStringLiteral("Precise wake-up failed: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        DebugLine(QStringLiteral("Precise wake-up failed"));
    }
}

void TPreciseWake::Run()
{
    pthread_setname_np(pthread_self(), ThreadName);
    prctl(PR_SET_TIMERSLACK, TimerSlackNanoseconds, 0, 0, 0);
    int timer = -1;
    int wake = -1;
    {
        // Copied once: the descriptors stay open until Stop closes them after joining this thread.
        const std::lock_guard lock(m_lock);
        timer = m_timer;
        wake = m_wake;
    }
    while (!m_stop.load()) {
        pollfd fds[2] = {{timer, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            Fail("poll", errno);
            break;
        }
        if (fds[1].revents != 0) {
            quint64 count = 0;
            static_cast<void>(::read(wake, &count, sizeof count));
            if (m_stop.load())
                break;
            if (m_clockSetTold.exchange(false)) {
                m_clockSets.fetch_add(1);
                Call(TWakeReason::ClockSet);
            }
        }
        if (fds[0].revents == 0)
            continue;
        quint64 expirations = 0;
        // One read takes the expiration; with no interval the timer stays quiet until armed again.
        if (::read(timer, &expirations, sizeof expirations) == ssize_t(sizeof expirations)) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::optional<qint64> armed;
            {
                const std::lock_guard lock(m_lock);
                armed = m_armed;
                m_armedWoke = true;
            }
            // Example: armed 100, now 100 s and 4,200,000 ns gives 0 × 1000000 + 4200 = 4200
            // microseconds. Left as it was when the second was disarmed meanwhile.
            if (armed)
                m_lateness.store((qint64(now.tv_sec) - *armed) * 1000000 + now.tv_nsec / 1000);
            m_dueWakeups.fetch_add(1);
            Call(TWakeReason::DueSecond);
            continue;
        }
        const int error = errno;
        // EAGAIN: the nonblocking read found no expiration, as after Arm reset the timer between
        // poll and read.
        if (error == EAGAIN || error == EINTR)
            continue;
        if (error == ECANCELED) {
            // The clock was set: a second not yet woken for is armed anew (a past one wakes at
            // once), and the next set is told as well; the handler decides again.
            {
                const std::lock_guard lock(m_lock);
                SetTimer(m_armedWoke ? std::nullopt : m_armed);
            }
            m_clockSets.fetch_add(1);
            Call(TWakeReason::ClockSet);
            continue;
        }
        Fail("timer read", error);
        break;
    }
    // Reached on a stop or a failure; after a failure the thread object stays joinable, and Stop
    // still joins it and closes the descriptors.
    m_running.store(false);
}
