#include "trigger/ScheduleEngine.h"

#include "core/Clock.h"
#include "core/DataModuleDebug.h"
#include "core/FormatSettings.h"
#include "trigger/DueCheck.h"
#include "trigger/DueExaminer.h"
#include "trigger/DueTimes.h"
#include "trigger/LaunchCreateProcess.h"
#include "trigger/LaunchThreadList.h"
#include "trigger/PreciseWake.h"
#include "trigger/RunHistory.h"
#include "trigger/TriggerList.h"
#include "trigger/ZylTimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace {

const QString DisplayTimeFormat = QStringLiteral("hh:nn:ss AM/PM");
// How often the last examined second is handed to the run history.
constexpr qint64 StateWriteSeconds = 30;
// How long a start waits for the history's state, which tells the first seconds' starts already made.
constexpr auto StateReadWait = std::chrono::seconds(2);

TRunOutcome::TKind KindOf(LaunchOutcome::Status status)
{
    switch (status) {
    case LaunchOutcome::Status::Started:
        return TRunOutcome::TKind::Started;
    case LaunchOutcome::Status::NotFound:
        return TRunOutcome::TKind::NotFound;
    case LaunchOutcome::Status::NotExecutable:
        return TRunOutcome::TKind::NotExecutable;
    case LaunchOutcome::Status::Failed:
        break;
    }
    return TRunOutcome::TKind::Failed;
}

// A length of time as "2 d 3 h 4 min 5 s", leaving out the parts that are nought.
QString Duration(qint64 seconds)
{
    QStringList parts;
    const std::pair<qint64, const char*> units[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    for (const auto& [size, name] : units) {
        if (seconds >= size || (size == 1 && parts.isEmpty())) {
            parts << QStringLiteral("%1 %2").arg(seconds / size).arg(QLatin1String(name));
            seconds %= size;
        }
    }
    return parts.join(u' ');
}

} // namespace

// Reached by launch threads and the child reaper, which may outlive the engine: the engine clears
// it before it goes, under the lock, so nothing is told to an engine or a history that is gone.
struct TScheduleEngine::TOutcomeSink
{
    std::mutex Lock;
    TScheduleEngine* Engine = nullptr;
    TRunHistory* History = nullptr;

    static void Publish(const std::weak_ptr<TOutcomeSink>& weak, const TRunOutcome& outcome,
                        const TRunRecord* run, const TRunEnd* end)
    {
        const std::shared_ptr<TOutcomeSink> sink = weak.lock();
        if (!sink)
            return;
        const std::lock_guard lock(sink->Lock);
        if (sink->History) {
            if (run)
                sink->History->RecordRun(*run);
            if (end)
                sink->History->RecordEnd(*end);
        }
        if (sink->Engine)
            emit sink->Engine->OutcomeRecorded(outcome);
    }
};

struct TScheduleEngine::TCatchUp
{
    std::mutex Lock;
    std::condition_variable Read;           // Stored was set
    std::optional<TRunHistoryState> Stored; // the history's state, once read
    std::optional<qint64> FirstSecond;      // the first second examined over a list
    bool StartDone = false;
};

TScheduleEngine::TScheduleEngine(QObject* parent)
    : QObject(parent), m_launchThreadList(std::make_unique<TLaunchThreadList>()),
      m_launcher((static_cast<void>(Clock::Current()), ProcessLauncher::system())),
      m_examiner(std::make_unique<TDueExaminer>(
          [this]() -> std::shared_ptr<TTriggerList> {
              TTriggerListSource source;
              {
                  const std::lock_guard lock(m_settingsLock);
                  source = m_triggerListSource;
              }
              return source ? source() : nullptr;
          },
          [this](const TDueLaunch& launch) {
              if (!StartedBefore(launch))
                  TriggerAlarmProcess(launch);
          },
          [this](std::optional<qint64> second) { m_preciseWake->Arm(second); })),
      m_preciseWake(std::make_unique<TPreciseWake>([this](TWakeReason) { PreciseWakeUp(); }))
{
    // The clock is made before the launcher (above): the launcher's reaper tells of ends through
    // it, and static objects go in the reverse order of their making.
    qRegisterMetaType<TRunOutcome>();
    m_sink = std::make_shared<TOutcomeSink>();
    m_sink->Engine = this;
    m_catchUp = std::make_shared<TCatchUp>();
    m_timer = new TZylTimer(this);
    m_timer->setObjectName(QStringLiteral("ZylTimer_Action"));
    m_timer->SetEnabled(false);
    m_timer->SetInterval(0.3);
    m_timer->SetOnTimer([this](TZylTimer*) { Tick(); });
}

TScheduleEngine::~TScheduleEngine()
{
    // The tick copies the liveness token: it is given up only once no tick runs.
    Stop();
    m_alive.reset();
    {
        const std::lock_guard lock(m_sink->Lock);
        m_sink->Engine = nullptr;
        m_sink->History = nullptr;
    }
    // Writes what is queued and ends the history's thread.
    m_history.reset();
}

void TScheduleEngine::OpenRunHistory(const QString& path)
{
    SetRunHistory(path.isEmpty() ? nullptr
                                 : std::make_unique<TRunHistory>(path, &TRunHistory::ReportToTraceAndStderr));
}

void TScheduleEngine::SetRunHistory(std::unique_ptr<TRunHistory> history)
{
    {
        // Taken before the sink's lock, never while holding it (the catch-up publishes through it).
        const std::lock_guard catchUp(m_catchUp->Lock);
        m_catchUp->Stored.reset();
        m_catchUp->StartDone = false;
    }
    std::unique_ptr<TRunHistory> old;
    const std::lock_guard lock(m_sink->Lock);
    old = std::move(m_history);
    m_history = std::move(history);
    m_sink->History = m_history.get();
    if (!m_history)
        return;
    // Answered on the history's thread; the first examination after it catches up the time since.
    m_history->ReadState(0, [weak = std::weak_ptr<TCatchUp>(m_catchUp)](const TRunHistoryState& state) {
        if (const std::shared_ptr<TCatchUp> catchUp = weak.lock()) {
            const std::lock_guard lock(catchUp->Lock);
            catchUp->Stored = state;
            catchUp->Read.notify_all();
        }
    });
}

void TScheduleEngine::SetTriggerListSource(TTriggerListSource source)
{
    const std::lock_guard lock(m_settingsLock);
    m_triggerListSource = std::move(source);
}

void TScheduleEngine::SetLaunchThreadFactory(TLaunchThreadFactory factory)
{
    const std::lock_guard lock(m_settingsLock);
    m_launchThreadFactory = std::move(factory);
}

void TScheduleEngine::Start()
{
    // The first seconds examined may be ones a run that just ended started tasks in; the state
    // says which. A database slow to answer costs this wait once, never a start.
    if (m_history) {
        std::unique_lock lock(m_catchUp->Lock);
        m_catchUp->Read.wait_for(lock, StateReadWait, [this] { return m_catchUp->Stored.has_value(); });
    }
    m_timer->SetEnabled(true);
    // Without a timer descriptor it has said so; the tick alone goes on.
    if (m_preciseWake->Start())
        TriggerListChanged();
}

void TScheduleEngine::Stop(bool processEvents)
{
    m_timer->SetEnabled(false);
    m_preciseWake->RequestStop();
    while (m_timer->TickRunning() || m_preciseWake->Running()) {
        if (processEvents)
            QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
    m_preciseWake->Stop();
    const std::lock_guard tick(m_tickLock);
    const std::optional<qint64> last = m_examiner->LastExamined();
    if (m_history && last && m_stateWritten != last) {
        m_history->RecordLastExamined(*last);
        m_stateWritten = last;
    }
}

bool TScheduleEngine::StopWithin(int milliseconds)
{
    m_timer->SetEnabled(false);
    m_preciseWake->RequestStop();
    const QDeadlineTimer deadline(milliseconds);
    while (m_timer->TickRunning() || m_preciseWake->Running()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    m_preciseWake->Stop();
    // The history's writer uses Qt SQL, whose static objects go once the process ends.
    if (m_history)
        m_history->Stop();
    return true;
}

void TScheduleEngine::TriggerListChanged()
{
    try {
        m_examiner->ListChanged(*Clock::Current(), FormatSettings.Get());
    } catch (const std::exception& error) {
        DebugLine(QStringLiteral("Next due second not found: ") + QString::fromLocal8Bit(error.what()));
    }
}

std::optional<qint64> TScheduleEngine::NextDueSecond() const
{
    return m_preciseWake->Armed();
}

void TScheduleEngine::PreciseWakeUp()
{
    // The second has begun (or the clock was set): examined as a tick would, before the tick.
    // Exceptions are the wake-up's to report; it goes on.
    const TDueExaminer::TPass pass = m_examiner->Examine(*Clock::Current(), FormatSettings.Get());
    CatchUp(pass.First, pass.GapAfter, pass.Second);
}

bool TScheduleEngine::HasLaunchThreads() const
{
    return m_launchThreadList->Exists() && m_launchThreadList->Count() > 0;
}

void TScheduleEngine::EndLaunchThreads()
{
    m_launchThreadList->TerminateAll();
    // Each thread removes itself through its end notification, which runs here.
    while (m_launchThreadList->Count() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_launchThreadList->Release();
}

QString TScheduleEngine::DateTimeText(const QDateTime& date, const QDateTime& time)
{
    const TFormatSettings settings = FormatSettings.Get();
    return FormatDateTime(settings.ShortDateFormat, date, settings) + u'\n' +
           FormatDateTime(DisplayTimeFormat, time, settings);
}

QString TScheduleEngine::PresentDateTimeText()
{
    const QDateTime now = Clock::Now();
    const QString text = DateTimeText(now, now);
    const std::lock_guard tick(m_tickLock);
    m_shownText = text;
    return text;
}

void TScheduleEngine::Tick()
{
    // Not traced. Nothing here waits for the user-interface thread.
    try {
        const std::lock_guard tick(m_tickLock);
        const std::shared_ptr<TClock> clock = Clock::Current();
        const TFormatSettings settings = FormatSettings.Get();
        const QDateTime now = clock->UtcNow();
        const QTimeZone zone = clock->Zone();
        const QDateTime today = now.toTimeZone(zone);
        const TDueExaminer::TPass pass = m_examiner->Examine(*clock, settings);
        CatchUp(pass.First, pass.GapAfter, pass.Second);
        AfterTick();
        const QString text = FormatDateTime(settings.ShortDateFormat, today, settings) + u'\n' +
                             FormatDateTime(DisplayTimeFormat, clock->Now(), settings);
        if (text != m_shownText) {
            m_shownText = text;
            emit DateTimeTextChanged(text);
        }
    } catch (const std::exception& error) {
        // A tick that threw would end the timer's worker, and with it every later launch.
        DebugLine(QStringLiteral("Tick failed: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        DebugLine(QStringLiteral("Tick failed"));
    }
}

void TScheduleEngine::AfterTick()
{
    // Kept for the next start, at most every StateWriteSeconds; the history never waits.
    const std::optional<qint64> last = m_examiner->LastExamined();
    if (last &&
        (!m_stateWritten || *last - *m_stateWritten >= StateWriteSeconds || *last < *m_stateWritten)) {
        const std::lock_guard lock(m_sink->Lock);
        if (m_sink->History) {
            m_sink->History->RecordLastExamined(*last);
            m_stateWritten = last;
        }
    }
    const std::optional<qint64> next = m_examiner->NextDue();
    if (m_nextAnnounced && next == m_announcedNext)
        return;
    m_nextAnnounced = true;
    m_announcedNext = next;
    QString task;
    if (next) {
        TTriggerListSource source;
        {
            const std::lock_guard lock(m_settingsLock);
            source = m_triggerListSource;
        }
        if (const std::shared_ptr<TTriggerList> list = source ? source() : nullptr) {
            // The first entry in list order due then.
            const std::shared_ptr<TClock> clock = Clock::Current();
            TDueCalendar calendar(clock->Zone(), FormatSettings.Get());
            for (const TRec& entry : list->Entries()) {
                if (::NextDueSecond(entry, *next, calendar) == next) {
                    task = entry.taskname;
                    break;
                }
            }
        }
    }
    emit NextRunChanged(task, next ? QDateTime::fromSecsSinceEpoch(*next, QTimeZone::utc()) : QDateTime());
}

bool TScheduleEngine::StartedBefore(const TDueLaunch& launch) const
{
    const std::lock_guard lock(m_catchUp->Lock);
    if (!m_catchUp->Stored)
        return false;
    const std::vector<TRunHistoryState::TStartedDue>& started = m_catchUp->Stored->Started;
    const bool found = std::any_of(started.cbegin(), started.cend(), [&](const auto& run) {
        return run.DueUtc == launch.DueUtc && run.Task == launch.taskname && run.Parameter == launch.taskparm;
    });
    if (found)
        DebugLine(QStringLiteral("Started before this start, not again: ") + launch.taskname + u' ' +
                  launch.DueDate + u' ' + launch.DueTime);
    return found;
}

void TScheduleEngine::CatchUp(const bool first, const std::optional<qint64> gapAfter, const qint64 second)
{
    const std::lock_guard lock(m_catchUp->Lock);
    if (first && !m_catchUp->FirstSecond)
        m_catchUp->FirstSecond = second;
    if (gapAfter)
        CatchUpGap(*gapAfter, second - 1, nullptr);
    // The time since the second examined last before this start (none kept: a first start).
    if (m_catchUp->FirstSecond && m_catchUp->Stored && !m_catchUp->StartDone) {
        m_catchUp->StartDone = true;
        const TRunHistoryState& stored = *m_catchUp->Stored;
        if (stored.Available && stored.LastExamined)
            CatchUpGap(*stored.LastExamined, *m_catchUp->FirstSecond - 1, &stored);
    }
}

void TScheduleEngine::CatchUpGap(const qint64 from, const qint64 to, const TRunHistoryState* stored)
{
    // A clock set back, or nothing between.
    if (to <= from)
        return;
    TTriggerListSource source;
    {
        const std::lock_guard lock(m_settingsLock);
        source = m_triggerListSource;
    }
    const std::shared_ptr<TTriggerList> list = source ? source() : nullptr;
    if (!list)
        return;
    try {
        const std::vector<TRec> entries = list->Entries();
        const QTimeZone zone = Clock::Current()->Zone();
        const TFormatSettings settings = FormatSettings.Get();
        const std::vector<TEntryDueTimes> due = DueTimesBetween(entries, from, to, zone, settings);
        std::size_t count = 0;
        for (const TEntryDueTimes& times : due)
            count += times.Seconds.size();
        if (count == 0)
            return;
        TRunHistory::ReportToTraceAndStderr(
            QStringLiteral("Not examined for %1 (after %2): %3 due times fell in that time")
                .arg(
                    Duration(to + 1 - from),
                    QDateTime::fromSecsSinceEpoch(from, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                .arg(count));
        for (const TEntryDueTimes& times : due) {
            const TRec& entry = entries.at(static_cast<std::size_t>(times.Index));
            // A run started before a crash that kept the last second from being written: the
            // due times up to it were dealt with then.
            qint64 dealtWith = from;
            if (stored) {
                for (const TRunHistoryState::TStartedDue& started : stored->Started) {
                    if (started.Task == entry.taskname && started.Parameter == entry.taskparm)
                        dealtWith = std::max(dealtWith, started.DueUtc);
                }
            }
            if (times.Seconds.back() <= dealtWith)
                continue;
            const QDateTime local = QDateTime::fromSecsSinceEpoch(times.Seconds.back(), zone);
            TDueLaunch launch;
            launch.Index = times.Index;
            launch.taskname = entry.taskname;
            launch.taskparm = entry.taskparm;
            launch.DueUtc = times.Seconds.back();
            launch.DueDate = FormatDateTime(settings.ShortDateFormat, local, settings);
            launch.DueTime = FormatDateTime(settings.LongTimeFormat, local, settings);
            if (entry.launchifmissed == QStringLiteral("1")) {
                TriggerAlarmProcess(launch, true);
                continue;
            }
            TRunOutcome outcome;
            outcome.Task = launch.taskname;
            outcome.Parameter = launch.taskparm;
            outcome.DueUtc = QDateTime::fromSecsSinceEpoch(launch.DueUtc, QTimeZone::utc());
            outcome.Kind = TRunOutcome::TKind::Missed;
            outcome.Time = Clock::UtcNow();
            TRunRecord record;
            record.Task = launch.taskname;
            record.Parameter = launch.taskparm;
            record.DueUtc = launch.DueUtc;
            record.DueDate = launch.DueDate;
            record.DueTime = launch.DueTime;
            record.Outcome = outcome.Text();
            TOutcomeSink::Publish(m_sink, outcome, &record, nullptr);
        }
    } catch (const std::exception& error) {
        DebugLine(QStringLiteral("Missed due times not caught up: ") + QString::fromLocal8Bit(error.what()));
    }
}

void TScheduleEngine::TriggerAlarmProcess(const TDueLaunch& Launch, bool Late)
{
    TraceBegin(QStringLiteral("TForm_Hourglen.TriggerAlarmProcess"));
    try {
        TLaunchThreadFactory factory;
        {
            const std::lock_guard lock(m_settingsLock);
            factory = m_launchThreadFactory;
        }
        std::unique_ptr<TThreadProcessLaunch> thread =
            factory ? factory(Launch.taskname, Launch.taskparm)
                    : std::make_unique<TThreadProcessLaunch>(Launch.taskname, Launch.taskparm, m_launcher);
        const std::weak_ptr<int> alive = m_alive;
        thread->setOnTerminate([this, alive](Thread& ended) {
            if (alive.lock())
                ThreadTerminateHandler(&ended);
        });
        TRunOutcome due;
        due.Task = Launch.taskname;
        due.Parameter = Launch.taskparm;
        due.DueUtc = QDateTime::fromSecsSinceEpoch(Launch.DueUtc, QTimeZone::utc());
        due.Late = Late;
        TRunRecord record;
        record.Task = Launch.taskname;
        record.Parameter = Launch.taskparm;
        record.DueUtc = Launch.DueUtc;
        record.DueDate = Launch.DueDate;
        record.DueTime = Launch.DueTime;
        record.Late = Late;
        const std::weak_ptr<TOutcomeSink> sink = m_sink;
        thread->SetOnOutcome([sink, due, record](const LaunchOutcome& launched) {
            TRunOutcome outcome = due;
            outcome.Kind = KindOf(launched.status);
            outcome.Reason = launched.reason;
            outcome.Pid = launched.pid;
            outcome.Time = Clock::UtcNow();
            TRunRecord run = record;
            run.StartedUtcMs = outcome.Time.toMSecsSinceEpoch();
            run.Outcome = outcome.Text();
            run.Pid = launched.pid;
            TOutcomeSink::Publish(sink, outcome, &run, nullptr);
        });
        thread->SetOnChildEnd([sink, due](const ProcessLauncher::ChildEnd& ended) {
            TRunOutcome outcome = due;
            outcome.Kind = ended.signalled ? TRunOutcome::TKind::Signalled : TRunOutcome::TKind::Exited;
            outcome.Pid = ended.pid;
            (ended.signalled ? outcome.Signal : outcome.ExitStatus) = ended.code;
            outcome.Time = Clock::UtcNow();
            TRunEnd end;
            end.Pid = ended.pid;
            end.EndedUtcMs = outcome.Time.toMSecsSinceEpoch();
            if (ended.signalled)
                end.Signal = ended.code;
            else
                end.ExitStatus = ended.code;
            TOutcomeSink::Publish(sink, outcome, nullptr, &end);
        });
        m_launchThreadList->Append(thread.get());
        try {
            thread->start();
        } catch (...) {
            m_launchThreadList->Remove(thread.get());
            throw;
        }
        // From here on the thread frees itself.
        static_cast<void>(thread.release());
    } catch (const std::exception& error) {
        DebugLine(QStringLiteral("Cannot start the launch thread for \"") + Launch.taskname +
                  QStringLiteral("\": ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        DebugLine(QStringLiteral("Cannot start the launch thread for \"") + Launch.taskname + u'"');
    }
    TraceEnd();
}

void TScheduleEngine::ThreadTerminateHandler(Thread* Sender)
{
    TraceBegin(QStringLiteral("TForm_Hourglen.ThreadTerminateHandler"));
    m_launchThreadList->Remove(Sender);
    TraceEnd();
}
