#include "ui/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

const QString Name = QStringLiteral("Hourglen");
// How often a window hidden in the tray checks that the tray is still there.
constexpr int WatchMilliseconds = 2000;

} // namespace

TTrayIcon::TTrayIcon(QWidget* window, const QIcon& icon, std::function<void()> scheduleEvent,
                     std::function<void()> exit)
    : QObject(window), m_window(window), m_menu(std::make_unique<QMenu>()),
      m_available([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    setObjectName(QStringLiteral("TrayIcon"));
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    m_show = m_menu->addAction(QStringLiteral("&Show Hourglen"));
    m_show->setObjectName(QStringLiteral("TrayItem_Show"));
    m_scheduleEvent = m_menu->addAction(QStringLiteral("&Schedule an event"));
    m_scheduleEvent->setObjectName(QStringLiteral("TrayItem_ScheduleEvent"));
    m_menu->addSeparator();
    m_exit = m_menu->addAction(QStringLiteral("E&xit"));
    m_exit->setObjectName(QStringLiteral("TrayItem_Exit"));

    connect(m_show, &QAction::triggered, this, [this] { ShowWindow(); });
    // The editor is modal to the main window, which is shown first so the editor has it to return to.
    // While a modal window is open the main window's menu cannot be reached, and neither can these
    // two: the open window comes to the front instead.
    connect(m_scheduleEvent, &QAction::triggered, this, [this, scheduleEvent = std::move(scheduleEvent)] {
        ShowWindow();
        if (!RaiseModalWindow())
            scheduleEvent();
    });
    connect(m_exit, &QAction::triggered, this, [this, exit = std::move(exit)] {
        if (RaiseModalWindow())
            ShowWindow();
        else
            exit();
    });
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        const bool free = !QApplication::activeModalWidget();
        m_scheduleEvent->setEnabled(free);
        m_exit->setEnabled(free);
    });

    m_icon = new QSystemTrayIcon(icon, this);
    m_icon->setObjectName(QStringLiteral("TrayIcon_Icon"));
    m_icon->setContextMenu(m_menu.get());
    m_icon->setToolTip(Name);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            ShowWindow();
    });
    m_icon->show();

    m_watch.setInterval(WatchMilliseconds);
    connect(&m_watch, &QTimer::timeout, this, [this] { WatchTray(); });
    m_window->installEventFilter(this);
}

TTrayIcon::~TTrayIcon()
{
    m_window->removeEventFilter(this);
    // The icon goes before the menu it shows.
    delete m_icon;
    m_icon = nullptr;
}

void TTrayIcon::SetTrayAvailable(std::function<bool()> available)
{
    m_available = std::move(available);
}

bool TTrayIcon::TrayAvailable() const
{
    return m_available && m_available();
}

void TTrayIcon::SetNextRun(const QString& task, const QDateTime& at)
{
    m_icon->setToolTip(task.isEmpty() || !at.isValid()
                           ? Name
                           : Name + QStringLiteral(" \u2014 next: ") + task + QStringLiteral(" at ") +
                                 at.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
}

QString TTrayIcon::ToolTip() const
{
    return m_icon->toolTip();
}

void TTrayIcon::ShowWindow()
{
    m_watch.stop();
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool TTrayIcon::RaiseModalWindow() const
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    modal->raise();
    modal->activateWindow();
    return true;
}

void TTrayIcon::HideToTray()
{
    // Still minimised and the tray still there: the window leaves the task bar for the tray.
    if (!m_window->isMinimized() || !m_window->isVisible() || !TrayAvailable() || !m_icon->isVisible())
        return;
    m_window->hide();
    m_watch.start();
}

void TTrayIcon::WatchTray()
{
    if (m_window->isVisible()) {
        m_watch.stop();
        return;
    }
    if (!TrayAvailable())
        ShowWindow();
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized() &&
        TrayAvailable())
        // Hiding within the state change confuses some window managers; it is done right after.
        QTimer::singleShot(0, this, [this] { HideToTray(); });
    return QObject::eventFilter(watched, event);
}
