/*
 * Holds the task entries under one mutex, with an index from launch-time text to entry positions,
 * so Examine looks only at entries whose time text matches each examined second. Replace swaps in
 * a new filling together with its index and hold list. Examine first ends any hold made for
 * another second, then fires matching entries. The version read with each copy lets a reader tell
 * whether its snapshots of entries and flags belong together.
 */
#include "trigger/TriggerList.h"

#include <atomic>

namespace {

// Builds are numbered across all lists, so no two fillings of any lists share a number.
quint64 NextBuild()
{
    // Atomic, so concurrent fillings of different lists still get distinct numbers; counting
    // starts at 1, so a default version's Build of 0 never names a filling.
    static std::atomic<quint64> builds{0};
    return ++builds;
}

} // namespace

const QString& TRec::DayFlag(int day) const
{
    switch (day) {
    case 1:
        return launchcbsun;
    case 2:
        return launchcbmon;
    case 3:
        return launchcbtue;
    case 4:
        return launchcbwed;
    case 5:
        return launchcbthu;
    case 6:
        return launchcbfri;
    case 7:
        return launchcbsat;
    // A day outside 1..7, such as weekday 0 for an unreadable date, gets the empty static text,
    // which never equals "1", so only a date match can make the entry due.
    default:
        break;
    }
    static const QString none;
    return none;
}

bool TRec::SameTexts(const TRec& other) const
{
    return taskname == other.taskname && taskparm == other.taskparm && launchdate == other.launchdate &&
           launchtime == other.launchtime && launchcbsun == other.launchcbsun &&
           launchcbmon == other.launchcbmon && launchcbtue == other.launchcbtue &&
           launchcbwed == other.launchcbwed && launchcbthu == other.launchcbthu &&
           launchcbfri == other.launchcbfri && launchcbsat == other.launchcbsat;
}

void TTriggerList::Replace(std::vector<TRec> entries)
{
    // Any fired value passed in is discarded; the hold below decides which entries start fired.
    for (TRec& entry : entries)
        entry.fired = 0;
    QHash<QString, QList<int>> byTime;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries with an empty time text stay out of the index, so Examine can never find them
        // due.
        if (!entries[i].launchtime.isEmpty())
            byTime[entries[i].launchtime].append(int(i));
    }
    std::vector<int> held;
    {
        const std::lock_guard lock(m_lock);
        // Example: a task launched in current second 1000 and rebuilt during it stays fired with
        // held second 1000; Examine with 1001 re-arms it.
        if (m_launchSecondSet) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                for (const TRec& launched : m_launched) {
                    if (entries[i].SameTexts(launched)) {
                        entries[i].fired = 1;
                        held.push_back(int(i));
                        break;
                    }
                }
            }
        }
        // Entries, index and holds change under one lock, so Examine never pairs an index with
        // another filling's vector.
        m_entries.swap(entries);
        m_byTime.swap(byTime);
        m_held.swap(held);
        m_heldSecond = m_launchSecond;
        m_version.Build = NextBuild();
        ++m_version.Change;
    }
    // The old entries are freed here, after the lock has been given up.
}

void TTriggerList::Clear()
{
    Replace({});
}

int TTriggerList::Count() const
{
    const std::lock_guard lock(m_lock);
    return int(m_entries.size());
}

std::vector<TRec> TTriggerList::Entries() const
{
    const std::lock_guard lock(m_lock);
    return m_entries;
}

TTriggerListVersion TTriggerList::Version() const
{
    const std::lock_guard lock(m_lock);
    return m_version;
}

std::vector<TRec> TTriggerList::Entries(TTriggerListVersion& version) const
{
    const std::lock_guard lock(m_lock);
    version = m_version;
    return m_entries;
}

std::vector<qint32> TTriggerList::FiredFlags(TTriggerListVersion& version) const
{
    std::vector<qint32> fired;
    const std::lock_guard lock(m_lock);
    version = m_version;
    fired.reserve(m_entries.size());
    for (const TRec& entry : m_entries)
        fired.push_back(entry.fired);
    return fired;
}

std::vector<TDueLaunch> TTriggerList::Examine(const std::vector<TExaminedSecond>& seconds,
                                              qint64 currentSecond)
{
    std::vector<TDueLaunch> due;
    const std::lock_guard lock(m_lock);
    // Holds end before any matching, so a held entry is due again in a later second.
    if (!m_held.empty() && m_heldSecond != currentSecond) {
        for (const int index : m_held)
            m_entries[std::size_t(index)].fired = 0;
        m_held.clear();
        ++m_version.Change;
    }
    for (const TExaminedSecond& second : seconds) {
        const auto found = m_byTime.constFind(second.Time);
        if (found == m_byTime.constEnd())
            continue;
        for (const int index : found.value()) {
            TRec& entry = m_entries[std::size_t(index)];
            // The time text matched through the index; date or weekday, then fired.
            if (entry.launchdate != second.Date && entry.DayFlag(second.Weekday) != QLatin1String("1"))
                continue;
            if (entry.fired != 0)
                continue;
            // Marking it fired means a second examination of the same second, from the tick or the
            // precise wake, launches it only once.
            entry.fired = 1;
            ++m_version.Change;
            due.push_back({index, entry.taskname, entry.taskparm, second.Utc, second.Date, second.Time});
            // Only launches in the current second itself are kept for holding; the list is
            // restarted whenever that second changes, so it covers one second at most.
            if (second.Current) {
                if (!m_launchSecondSet || m_launchSecond != currentSecond) {
                    m_launched.clear();
                    m_launchSecond = currentSecond;
                    m_launchSecondSet = true;
                }
                m_launched.push_back(entry);
            }
        }
    }
    return due;
}
