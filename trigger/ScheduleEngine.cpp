#include "trigger/ScheduleEngine.h"

#include "core/Clock.h"
#include "core/DataModuleDebug.h"
#include "core/FormatSettings.h"
#include "trigger/DueCheck.h"
#include "trigger/LaunchCreateProcess.h"
#include "trigger/LaunchThreadList.h"
#include "trigger/TriggerList.h"
#include "trigger/ZylTimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {

const QString DisplayTimeFormat = QStringLiteral("hh:nn:ss AM/PM");

} // namespace

TScheduleEngine::TScheduleEngine(QObject* parent)
    : QObject(parent), m_launchThreadList(std::make_unique<TLaunchThreadList>()),
      m_launcher(ProcessLauncher::system())
{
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
    m_timer->SetEnabled(true);
}

void TScheduleEngine::Stop(bool processEvents)
{
    m_timer->SetEnabled(false);
    while (m_timer->TickRunning()) {
        if (processEvents)
            QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
}

bool TScheduleEngine::StopWithin(int milliseconds)
{
    m_timer->SetEnabled(false);
    const QDeadlineTimer deadline(milliseconds);
    while (m_timer->TickRunning()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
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
        TTriggerListSource source;
        {
            const std::lock_guard lock(m_settingsLock);
            source = m_triggerListSource;
        }
        if (const std::shared_ptr<TTriggerList> list = source ? source() : nullptr) {
            const TDueCheckResult due = DueCheck(now, zone, m_lastExamined, *list, settings);
            m_lastExamined = due.LastExamined;
            for (const TDueLaunch& launch : due.Launches)
                TriggerAlarmProcess(launch);
        }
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

void TScheduleEngine::TriggerAlarmProcess(const TDueLaunch& Launch)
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
