#pragma once

#include "core/Clock.h"
#include "core/FormatSettings.h"
#include "trigger/DueCheck.h"
#include "trigger/DueTimes.h"
#include "trigger/TriggerList.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The one road from a reading of the clock to the due launches, shared by the tick and the precise
// wake-up: one lock and one "last examined second", so whichever of the two comes first examines a
// second and the other finds it done. After every examined second, and when the list is built
// anew, it works out the next due second and hands it to the wake-up.
class TDueExaminer final
{
public:
    // The trigger list in use (none: nothing to examine).
    using TListSource = std::function<std::shared_ptr<TTriggerList>()>;
    // Starts one due task; called in launch order with the examiner's lock held, so it must not
    // wait for the user-interface thread.
    using TLaunch = std::function<void(const TDueLaunch& launch)>;
    // Takes the next due second (none: nothing will fall due).
    using TArm = std::function<void(std::optional<qint64> second)>;

    TDueExaminer(TListSource list, TLaunch launch, TArm arm = {});
    Q_DISABLE_COPY_MOVE(TDueExaminer)

    struct TPass
    {
        qint64 Second = 0;             // the UTC second of now
        std::size_t Launched = 0;      // tasks started by this pass
        std::optional<qint64> NextDue; // the next due second after it
        bool First = false;            // the first second examined over a list
        // The second examined before, when the seconds after it up to this one were too many to
        // be caught up by the due check (a suspended machine, a stopped process, a clock set on).
        std::optional<qint64> GapAfter;
    };

    // Reads the clock and examines the seconds it brings under settings: the due check from the
    // last examined second on, its launches, then the next due second. The clock is read under
    // the lock, so the two callers' readings reach the due check in the order they were made.
    TPass Examine(const TClock& clock, const TFormatSettings& settings);
    // The list was built anew: the next due second from now on.
    std::optional<qint64> ListChanged(const TClock& clock, const TFormatSettings& settings);

    std::optional<qint64> LastExamined() const;
    std::optional<qint64> NextDue() const;

private:
    std::optional<qint64> Rearm(const TTriggerList* list, qint64 from, const QTimeZone& zone,
                                const TFormatSettings& settings); // lock held

    const TListSource m_list;
    const TLaunch m_launch;
    const TArm m_arm;
    mutable std::mutex m_lock;
    std::optional<qint64> m_lastExamined;
    TNextDueSearch m_search;
    std::optional<qint64> m_nextDue;
    bool m_armed = false;
};
