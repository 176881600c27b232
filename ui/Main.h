#pragma once

#include "toolkit/widgets/ImageList.h"
#include "trigger/RunOutcome.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class DesktopNotifier;
class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QWidget;
class TFailureNotices;
class TTrayIcon;
class TZylTimer;
class TLaunchThreadList;
class TScheduleEngine;
class TThreadProcessLaunch;
struct TNotice;

// The main window: the date and time in large letters under a coloured strip, and the menu. The
// scheduling engine it owns ticks and starts every due task; the window shows what it reports.
class TForm_Hourglen final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm_Hourglen)

public:
    using TLaunchThreadFactory = std::function<std::unique_ptr<TThreadProcessLaunch>(
        const QString& Command, const QString& Parameter)>;

    explicit TForm_Hourglen(QWidget* parent = nullptr);
    ~TForm_Hourglen() override;

    // 0 at creation, 1 once the trigger list has been built (first showing or activation).
    int Tag = 0;

    QWidget* Panel1() const { return m_panel1; }
    QLabel* Label_Notification() const { return m_labelNotification; }
    QLabel* Label_DateTime() const { return m_labelDateTime; }
    // The status line: the next run, or the latest failure until that task starts again.
    QLabel* Label_Status() const { return m_labelStatus; }
    TZylTimer* ZylTimer_Action() const;
    const ImageList& PngImageList1() const { return m_pngImageList1; }
    TLaunchThreadList& LaunchThreadList() const;
    TScheduleEngine& Engine() const { return *m_engine; }

    // The tick, handed to the engine: the due check over the trigger list, launches, and the
    // date-time label. Runs on the timer's worker thread and never waits for the user-interface
    // thread.
    void ZylTimer_ActionTimer(TZylTimer* Sender);

    // Closes after a termination signal: nothing asks; a schedule that cannot be saved goes to a
    // recovery copy.
    void CloseOnTermination();
    // A run that went wrong, told to the desktop when "Notify on failures" is on.
    void ShowFailure(const TNotice& Notice);
    // The next run, shown in the tray icon's tooltip (empty task: none).
    void ShowNextRun(const QString& Task, const QDateTime& At);
    TFailureNotices& FailureNotices() const { return *m_failureNotices; }
    // The tray icon, where the desktop has a tray when the window is made; else null.
    TTrayIcon* TrayIcon() const { return m_trayIcon; }

    // Replaces how launch threads are made (tests: a recording launcher); empty: the real one.
    void SetLaunchThreadFactory(TLaunchThreadFactory factory);

    // The label's two lines: the date (global short date format), a line break, and the time as
    // "hh:nn:ss AM/PM" with the letters AM and PM whatever the locale says.
    static QString DateTimeText(const QDateTime& date, const QDateTime& time);

signals:
    // The window has closed: the program's message loop ends.
    void closed();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void FormResize();
    void MenuItemFile_ScheduleEventClick();
    void MenuItemFile_ExitClick();
    void MenuItemFile_NotifyOnFailuresClick(bool Checked);
    void MenuItemFile_StartAtLoginClick(bool Checked);
    void MenuItemFile_AboutToShow();
    void MenuItemHelp_AboutClick();

    void BuildTriggerListOnce();
    void NormaliseFont();
    void SetDateTimeLabel(const QString& text);
    void WatchScheduleFile();
    void ScheduleFileMayHaveChanged();
    void EngineOutcome(const TRunOutcome& outcome);
    void EngineNextRun(const QString& task, const QDateTime& dueUtc);
    void ShowStatus();
    void LayoutPanel();

    QWidget* m_panel1 = nullptr;
    QLabel* m_labelNotification = nullptr;
    QLabel* m_labelDateTime = nullptr;
    QLabel* m_labelStatus = nullptr;
    TScheduleEngine* m_engine = nullptr;
    QMenu* m_menuItemFile = nullptr;
    QMenu* m_menuItemHelp = nullptr;
    QAction* m_menuItemFileScheduleEvent = nullptr;
    QAction* m_menuItemFileNotifyOnFailures = nullptr;
    QAction* m_menuItemFileStartAtLogin = nullptr;
    QAction* m_menuItemFileExit = nullptr;
    QAction* m_menuItemHelpAbout = nullptr;
    ImageList m_pngImageList1;
    DesktopNotifier* m_notifier = nullptr;
    TFailureNotices* m_failureNotices = nullptr;
    TTrayIcon* m_trayIcon = nullptr;
    bool m_closing = false;
    bool m_terminating = false;
    bool m_closeAfterEditor = false; // a close asked for while the editor was shown

    // The schedule file as last read, to read it again when another program changes it.
    QFileSystemWatcher* m_scheduleWatcher = nullptr;
    QString m_scheduleSignature;
    QString m_scheduleFailure; // the reason said last, said once

    // What the status line shows.
    QString m_nextTask;
    QDateTime m_nextDueUtc;
    QHash<QString, TRunOutcome> m_failures; // by task and parameter, until the task starts again
    QString m_shownFailure;                 // the key of the failure shown
};

extern TForm_Hourglen* Form_Hourglen;
