#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The program's icon in the desktop's system tray: the hourglass, a tooltip with the next run, a menu
// to show the main window, open the schedule editor or end the program. While the tray is there, a
// minimised main window hides in it; a click on the icon brings the window back. Should the tray go
// away while the window is hidden, the window comes back by itself.
class TTrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTrayIcon)

public:
    TTrayIcon(QWidget* window, const QIcon& icon, std::function<void()> scheduleEvent,
              std::function<void()> exit);
    ~TTrayIcon() override;

    // Whether the desktop has a tray now (QSystemTrayIcon::isSystemTrayAvailable); tests replace it.
    void SetTrayAvailable(std::function<bool()> available);

    // The tooltip: "Hourglen — next: TASK at HH:MM:SS" (local time), or "Hourglen" with no next run.
    void SetNextRun(const QString& task, const QDateTime& at);
    QString ToolTip() const;

    QMenu* Menu() const { return m_menu.get(); }
    QSystemTrayIcon* Icon() const { return m_icon; }

    // Shows, raises and activates the main window.
    void ShowWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool TrayAvailable() const;
    // Brings an open modal window to the front; false when there is none.
    bool RaiseModalWindow() const;
    void HideToTray();
    void WatchTray();

    QWidget* m_window;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
    QAction* m_show = nullptr;
    QAction* m_scheduleEvent = nullptr;
    QAction* m_exit = nullptr;
    std::function<bool()> m_available;
    QTimer m_watch;
};
