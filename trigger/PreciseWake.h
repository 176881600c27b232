#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Why the precise wake-up calls its handler.
enum class TWakeReason
{
    DueSecond, // the armed second has begun
    ClockSet   // the system clock was set (by hand, by time synchronisation, on resume)
};

// A thread of its own that sleeps until the first instant of one UTC second on a timer descriptor
// of the system clock (absolute, with the lowest timer slack) and then calls its handler, so a task
// starts within milliseconds of its second rather than at the next 0.3-second tick. A clock set
// wakes it at once as well. Each armed second wakes it once; arming the same second again does
// nothing, so a handler that finds the second already examined cannot make it spin.
//
// When the timer descriptor cannot be made, or fails later, it says so once (the trace and
// stderr) and stays idle: the tick alone goes on.
class TPreciseWake final
{
public:
    using THandler = std::function<void(TWakeReason reason)>;

    explicit TPreciseWake(THandler handler);
    ~TPreciseWake();
    Q_DISABLE_COPY_MOVE(TPreciseWake)

    // Makes the timer and starts the thread; false when it cannot (said once).
    bool Start();
    // Asks the thread to end and returns at once; Stop() then waits for it. A handler call that
    // runs finishes first. Never called from the handler.
    void RequestStop();
    void Stop();
    // Whether the thread runs (false before Start, after a stop or a failure of the timer).
    bool Running() const { return m_running.load(); }

    // Arms the wake-up for the first instant of a UTC second (one already begun wakes it at once);
    // none disarms it. Any thread, the handler included.
    void Arm(std::optional<qint64> second);
    std::optional<qint64> Armed() const;

    // Tells the thread that the clock was set, as the system does through the timer; for callers
    // that learn of it another way, and for tests, which may not set the machine's clock.
    void ClockWasSet();

    // Wake-ups for a due second and for a clock set so far; how late, in microseconds past the
    // start of its second, the last due-second wake-up came.
    quint64 DueWakeups() const { return m_dueWakeups.load(); }
    quint64 ClockSets() const { return m_clockSets.load(); }
    qint64 LastLatenessMicroseconds() const { return m_lateness.load(); }

    // The thread's name, as the system shows it.
    static constexpr const char* ThreadName = "PreciseWake";

private:
    void Run();
    bool SetTimer(std::optional<qint64> second); // m_lock held
    void Fail(const char* what, int error);
    void Call(TWakeReason reason);
    void Close();

    THandler m_handler;
    mutable std::mutex m_lock;
    int m_timer = -1;
    int m_wake = -1; // eventfd: stop, or a clock set told by hand
    std::optional<qint64> m_armed;
    bool m_armedWoke = false; // the armed second has woken the thread
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_clockSetTold{false};
    std::atomic<bool> m_reported{false};
    std::atomic<quint64> m_dueWakeups{0};
    std::atomic<quint64> m_clockSets{0};
    std::atomic<qint64> m_lateness{0};
};
