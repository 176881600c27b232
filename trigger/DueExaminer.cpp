/*
 * Examine and ListChanged both take the list from the list source before locking, then work under
 * one mutex. Examine runs DueCheck from the stored last examined second, passes each launch to the
 * launch callback in order, stores the new last examined second and rearms from now; ListChanged
 * only rearms. Rearm asks the next-due search from a given second and calls the arm callback only
 * on the first rearm or when the answer differs from the one last handed out.
 */
#include "trigger/DueExaminer.h"

TDueExaminer::TDueExaminer(TListSource list, TLaunch launch, TArm arm)
    : m_list(std::move(list)), m_launch(std::move(launch)), m_arm(std::move(arm))
{}

std::optional<qint64> TDueExaminer::Rearm(const TTriggerList* list, qint64 from, const QTimeZone& zone,
                                          const TFormatSettings& settings)
{
    const std::optional<qint64> next = list ? m_search.Next(*list, from, zone, settings) : std::nullopt;
    // m_armed makes the first rearm call back even when nothing is due, a result that equals the
    // initial empty m_nextDue.
    if (!m_armed || next != m_nextDue) {
        m_nextDue = next;
        m_armed = true;
        if (m_arm)
            m_arm(next);
    }
    return next;
}

TDueExaminer::TPass TDueExaminer::Examine(const TClock& clock, const TFormatSettings& settings)
{
    TPass pass;
    const std::shared_ptr<TTriggerList> list = m_list ? m_list() : nullptr;
    const std::lock_guard lock(m_lock);
    const QDateTime now = clock.UtcNow();
    const QTimeZone zone = clock.Zone();
    pass.Second = now.toSecsSinceEpoch();
    if (list) {
        pass.First = !m_lastExamined;
        // With the last examined second at 1000 and now at 1061, the 61 seconds exceed
        // DueCatchUpSeconds, so GapAfter is 1000.
        if (m_lastExamined && pass.Second - *m_lastExamined > DueCatchUpSeconds)
            pass.GapAfter = m_lastExamined;
        const TDueCheckResult due = DueCheck(now, zone, m_lastExamined, *list, settings);
        m_lastExamined = due.LastExamined;
        for (const TDueLaunch& launch : due.Launches) {
            if (m_launch)
                m_launch(launch);
        }
        pass.Launched = due.Launches.size();
    }
    // Due times from the second just examined on: what it held has fired.
    pass.NextDue = Rearm(list.get(), pass.Second, zone, settings);
    return pass;
}

std::optional<qint64> TDueExaminer::ListChanged(const TClock& clock, const TFormatSettings& settings)
{
    const std::shared_ptr<TTriggerList> list = m_list ? m_list() : nullptr;
    const std::lock_guard lock(m_lock);
    return Rearm(list.get(), clock.UtcNow().toSecsSinceEpoch(), clock.Zone(), settings);
}

std::optional<qint64> TDueExaminer::LastExamined() const
{
    const std::lock_guard lock(m_lock);
    return m_lastExamined;
}

std::optional<qint64> TDueExaminer::NextDue() const
{
    const std::lock_guard lock(m_lock);
    return m_nextDue;
}
