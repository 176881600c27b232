#pragma once

#include "platform/ProcessLauncher.h"

#include <QStringList>

#include <condition_variable>
#include <mutex>

// A launcher that records every start ("program arguments...") and, while its gate is closed,
// holds each start until the gate opens, as a slow start would. Starts nothing itself.
class GatedLauncher final : public ProcessLauncher
{
public:
    enum class Gate
    {
        Open,
        Closed
    };
    explicit GatedLauncher(Gate gate = Gate::Open) : m_open(gate == Gate::Open) {}

    LaunchOutcome start(const QString& program, const QStringList& arguments) override
    {
        std::unique_lock lock(m_lock);
        m_started.push_back(program + (arguments.isEmpty() ? QString() : u' ' + arguments.join(u' ')));
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        ++m_done;
        return {LaunchOutcome::Status::Started, 0, {}};
    }

    // Every start so far, held ones included.
    QStringList started() const
    {
        const std::lock_guard lock(m_lock);
        return m_started;
    }
    int entered() const
    {
        const std::lock_guard lock(m_lock);
        return int(m_started.size());
    }
    // Starts that have returned.
    int done() const
    {
        const std::lock_guard lock(m_lock);
        return m_done;
    }

    void hold()
    {
        const std::lock_guard lock(m_lock);
        m_open = false;
    }
    void open()
    {
        const std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_started;
    bool m_open;
    int m_done = 0;
};
