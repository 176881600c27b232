/*
 * Implements the fake launcher: every start is recorded, and it answers with the default outcome
 * unless setResult gave that program its own. A program given an end has its end handler called
 * before startWatched returns. One mutex guards all the state, so tests may set results while
 * other threads start programs.
 */
#include "common/FakeProcessLauncher.h"

LaunchOutcome FakeProcessLauncher::start(const QString& program, const QStringList& arguments)
{
    // An empty handler means any end set for this program is never reported.
    return startWatched(program, arguments, {});
}

LaunchOutcome FakeProcessLauncher::startWatched(const QString& program, const QStringList& arguments,
                                                ChildEndHandler onEnd)
{
    LaunchOutcome outcome;
    std::optional<ChildEnd> end;
    {
        const std::lock_guard lock(m_lock);
        m_launches.push_back({program, arguments});
        outcome = m_outcome;
        const auto result = m_results.constFind(program);
        if (result != m_results.constEnd()) {
            outcome = result->first;
            end = result->second;
        }
    }
    // Runs outside the lock, so the handler can call launches() or setResult without deadlocking.
    if (end && outcome.started() && onEnd)
        onEnd(*end);
    return outcome;
}

void FakeProcessLauncher::setResult(const QString& program, const LaunchOutcome& outcome,
                                    std::optional<ChildEnd> end)
{
    const std::lock_guard lock(m_lock);
    // A later call for the same program replaces the earlier result.
    m_results.insert(program, {outcome, end});
}

void FakeProcessLauncher::setOutcome(const LaunchOutcome& outcome)
{
    const std::lock_guard lock(m_lock);
    m_outcome = outcome;
}

std::vector<FakeProcessLauncher::Launch> FakeProcessLauncher::launches() const
{
    const std::lock_guard lock(m_lock);
    return m_launches;
}
