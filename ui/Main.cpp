#include "ui/Main.h"

#include "core/Clock.h"
#include "core/DataModuleDebug.h"
#include "core/FormatSettings.h"
#include "platform/notify/DesktopNotifier.h"
#include "schedule/HourglenDataModule.h"
#include "support/CommonFormPlacement.h"
#include "toolkit/table/ClientTable.h"
#include "toolkit/widgets/ErrorReport.h"
#include "trigger/LaunchCreateProcess.h"
#include "trigger/LaunchThreadList.h"
#include "trigger/RunHistory.h"
#include "trigger/ScheduleEngine.h"
#include "trigger/ZylTimer.h"
#include "ui/About.h"
#include "ui/Autostart.h"
#include "ui/DesktopFiles.h"
#include "ui/FailureNotices.h"
#include "ui/ModalWindow.h"
#include "ui/ScheduleSaving.h"
#include "ui/SetSchedule.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include <cmath>
#include <cstdio>
#include <utility>

TForm_Hourglen* Form_Hourglen = nullptr;

namespace {

const QString Caption = QStringLiteral("Hourglen");
const QString ClosingCaption = QStringLiteral("Closing application. Please wait...");
const QString ShortDateFormat = QStringLiteral("mm/dd/yyyy");
const QString InitialDateTimeText = QStringLiteral("- - - - - ");
// The program's settings in the placement file.
const QString SettingsSection = QStringLiteral("Settings");
const QString NotifyOnFailuresKey = QStringLiteral("NotifyOnFailures");

// The client area as stored with the window.
constexpr int ClientWidth = 418;
constexpr int ClientHeight = 215;
constexpr int NotificationHeight = 24;
// The toolkit's colours of these names.
const QColor SkyBlue(166, 202, 240);
const QColor Navy(0, 0, 128);

// Fonts as stored, by character height in pixels; the platform's sans font stands in for the
// stored face.
QFont FontOfPixels(const QFont& base, int pixels)
{
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

int RoundHalfAwayFromZero(double value)
{
    return int(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

} // namespace

TForm_Hourglen::TForm_Hourglen(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form_Hourglen"));
    setWindowTitle(Caption);
    setFont(FontOfPixels(font(), 10));

    m_panel1 = new QWidget(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFont(FontOfPixels(font(), 19));
    setCentralWidget(m_panel1);

    m_labelNotification = new QLabel(m_panel1);
    m_labelNotification->setObjectName(QStringLiteral("Label_Notification"));
    m_labelNotification->setAlignment(Qt::AlignCenter);
    m_labelNotification->setAutoFillBackground(true);
    QPalette strip = m_labelNotification->palette();
    strip.setColor(QPalette::Window, SkyBlue);
    m_labelNotification->setPalette(strip);

    m_labelDateTime = new QLabel(InitialDateTimeText, m_panel1);
    m_labelDateTime->setObjectName(QStringLiteral("Label_DateTime"));
    m_labelDateTime->setAlignment(Qt::AlignCenter);
    m_labelDateTime->setFont(FontOfPixels(font(), 24));
    QPalette letters = m_labelDateTime->palette();
    letters.setColor(QPalette::WindowText, Navy);
    m_labelDateTime->setPalette(letters);
    m_labelDateTime->adjustSize();
    m_panel1->installEventFilter(this);

    m_engine = new TScheduleEngine(this);
    m_engine->setObjectName(QStringLiteral("ScheduleEngine"));
    m_engine->SetTriggerListSource([]() -> std::shared_ptr<TTriggerList> {
        const TDataModule_Hourglen* module = DataModule_Hourglen;
        return module ? module->TriggerList() : nullptr;
    });
    // The engine reports from its threads: the labels are set here, on the user-interface thread.
    connect(m_engine, &TScheduleEngine::DateTimeTextChanged, this, &TForm_Hourglen::SetDateTimeLabel,
            Qt::QueuedConnection);
    connect(m_engine, &TScheduleEngine::OutcomeRecorded, this, &TForm_Hourglen::EngineOutcome,
            Qt::QueuedConnection);
    connect(m_engine, &TScheduleEngine::NextRunChanged, this, &TForm_Hourglen::EngineNextRun,
            Qt::QueuedConnection);

    m_labelStatus = new QLabel(this);
    m_labelStatus->setObjectName(QStringLiteral("Label_Status"));
    m_labelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(m_labelStatus, 1);

    Q_INIT_RESOURCE(MainImages); // the resource lives in a static library
    m_pngImageList1.add(QImage(QStringLiteral(":/ui/images/calendar3.png")));
    m_pngImageList1.add(QImage(QStringLiteral(":/ui/images/info.png")));

    QMenuBar* mainMenu1 = menuBar();
    mainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    m_menuItemFile = mainMenu1->addMenu(QStringLiteral("&File"));
    m_menuItemFile->setObjectName(QStringLiteral("MenuItemFile"));
    m_menuItemFileScheduleEvent =
        m_menuItemFile->addAction(QIcon(m_pngImageList1.pixmap(0)), QStringLiteral("&Schedule an event"));
    m_menuItemFileScheduleEvent->setObjectName(QStringLiteral("MenuItemFile_ScheduleEvent"));
    m_menuItemFile->addSeparator();
    m_menuItemFileNotifyOnFailures = m_menuItemFile->addAction(QStringLiteral("&Notify on failures"));
    m_menuItemFileNotifyOnFailures->setObjectName(QStringLiteral("MenuItemFile_NotifyOnFailures"));
    m_menuItemFileNotifyOnFailures->setCheckable(true);
    m_menuItemFileStartAtLogin = m_menuItemFile->addAction(QStringLiteral("Start at &login"));
    m_menuItemFileStartAtLogin->setObjectName(QStringLiteral("MenuItemFile_StartAtLogin"));
    m_menuItemFileStartAtLogin->setCheckable(true);
    m_menuItemFile->addSeparator();
    m_menuItemFileExit = m_menuItemFile->addAction(QStringLiteral("E&xit"));
    m_menuItemFileExit->setObjectName(QStringLiteral("MenuItemFile_Exit"));
    m_menuItemHelp = mainMenu1->addMenu(QStringLiteral("&Help"));
    m_menuItemHelp->setObjectName(QStringLiteral("MenuItemHelp"));
    m_menuItemHelpAbout =
        m_menuItemHelp->addAction(QIcon(m_pngImageList1.pixmap(1)), QStringLiteral("&About"));
    m_menuItemHelpAbout->setObjectName(QStringLiteral("MenuItemHelp_About"));
    connect(m_menuItemFileScheduleEvent, &QAction::triggered, this,
            [this] { ErrorReport::guard([this] { MenuItemFile_ScheduleEventClick(); }, this); });
    connect(m_menuItemFileExit, &QAction::triggered, this, [this] { MenuItemFile_ExitClick(); });
    connect(m_menuItemHelpAbout, &QAction::triggered, this,
            [this] { ErrorReport::guard([this] { MenuItemHelp_AboutClick(); }, this); });
    connect(m_menuItemFileNotifyOnFailures, &QAction::triggered, this, [this](bool checked) {
        ErrorReport::guard([this, checked] { MenuItemFile_NotifyOnFailuresClick(checked); }, this);
    });
    connect(m_menuItemFileStartAtLogin, &QAction::triggered, this, [this](bool checked) {
        ErrorReport::guard([this, checked] { MenuItemFile_StartAtLoginClick(checked); }, this);
    });
    connect(m_menuItemFile, &QMenu::aboutToShow, this, [this] { MenuItemFile_AboutToShow(); });

    // Failures go to the desktop's notification service; sending never waits for it.
    m_notifier = new DesktopNotifier(Caption, QStringLiteral("hourglen"), this);
    m_failureNotices = new TFailureNotices(
        [this](const TNotice& notice) { m_notifier->notify(notice.Summary, notice.Body); }, this);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon = new TTrayIcon(
            this, DesktopFiles::HourglassIcon(),
            [this] { ErrorReport::guard([this] { MenuItemFile_ScheduleEventClick(); }, this); },
            [this] { MenuItemFile_ExitClick(); });

    // Placed in the centre of the screen unless the placement store says otherwise.
    CommonFormPlacement::SetCentreOnShow(this, true);

    Form_Hourglen = this;
    ErrorReport::guard([this] { FormCreate(); }, this);
}

TForm_Hourglen::~TForm_Hourglen()
{
    // Normally the close has done this; a window destroyed without closing stops its ticks here,
    // before anything a tick uses goes.
    m_engine->Stop();
    FormDestroy();
    if (Form_Hourglen == this)
        Form_Hourglen = nullptr;
}

QString TForm_Hourglen::DateTimeText(const QDateTime& date, const QDateTime& time)
{
    return TScheduleEngine::DateTimeText(date, time);
}

TZylTimer* TForm_Hourglen::ZylTimer_Action() const
{
    return m_engine->Timer();
}

TLaunchThreadList& TForm_Hourglen::LaunchThreadList() const
{
    return m_engine->LaunchThreadList();
}

void TForm_Hourglen::NormaliseFont()
{
    // The point size plus one, then minus one: a point size is the pixel height times 72 over the
    // screen's pixels per inch, rounded half away from zero.
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    const auto points = [dpi](const QFont& font) {
        return font.pointSize() > 0 ? font.pointSize() : RoundHalfAwayFromZero(font.pixelSize() * 72.0 / dpi);
    };
    QFont normalised = font();
    normalised.setPointSize(points(normalised) + 1);
    setFont(normalised);
    normalised.setPointSize(points(font()) - 1);
    setFont(normalised);
}

void TForm_Hourglen::FormCreate()
{
    TraceBegin(QStringLiteral("TForm_Hourglen.FormCreate"));
    NormaliseFont();
    // The client area as stored, with the menu in its final font.
    resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    CommonFormPlacement::ReadFormParameters(this);
    const bool notify = CommonFormPlacement::ReadSetting(SettingsSection, NotifyOnFailuresKey, true);
    m_menuItemFileNotifyOnFailures->setChecked(notify);
    m_failureNotices->SetEnabled(notify);
    m_menuItemFileStartAtLogin->setChecked(Autostart::IsEnabled());
    FormatSettings.SetShortDateFormat(ShortDateFormat);
    SetDateTimeLabel(m_engine->PresentDateTimeText());
    m_engine->OpenRunHistory(TRunHistory::DefaultPath());
    m_engine->Start();
    TraceEnd();
}

void TForm_Hourglen::BuildTriggerListOnce()
{
    if (Tag != 0)
        return;
    Tag = 1;
    ScheduleSaving::ReportRecoveryCopies(this);
    if (DataModule_Hourglen) {
        // Watched from before the reading, so no change after it goes unseen.
        WatchScheduleFile();
        // The precise wake-up follows the list, also what a load that failed half-way left of it.
        const auto rearm = qScopeGuard([this] { m_engine->TriggerListChanged(); });
        DataModule_Hourglen->LoadTriggerList();
    }
}

namespace {

// What tells a changed schedule file: its size and time of change, or its absence.
QString FileSignature(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile())
        return {};
    return QString::number(info.size()) + u'/' + QString::number(info.lastModified().toMSecsSinceEpoch()) +
           u'/' + QString::number(info.metadataChangeTime().toMSecsSinceEpoch());
}

} // namespace

void TForm_Hourglen::WatchScheduleFile()
{
    const QString fileName = DataModule_Hourglen->ClientDataSet_Schedule().fileName();
    m_scheduleSignature = FileSignature(fileName);
    // The folder as well: a program that replaces the file by renaming another over it ends the
    // watch on the file itself. No polling: an idle program wakes no more often than its ticks.
    m_scheduleWatcher = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QFileInfo(folder).isDir())
        m_scheduleWatcher->addPath(folder);
    if (QFileInfo(fileName).isFile())
        m_scheduleWatcher->addPath(fileName);
    connect(m_scheduleWatcher, &QFileSystemWatcher::fileChanged, this,
            &TForm_Hourglen::ScheduleFileMayHaveChanged);
    connect(m_scheduleWatcher, &QFileSystemWatcher::directoryChanged, this,
            &TForm_Hourglen::ScheduleFileMayHaveChanged);
}

void TForm_Hourglen::ScheduleFileMayHaveChanged()
{
    TDataModule_Hourglen* module = DataModule_Hourglen;
    // While the editor is open its closing reads the table, and then writes the file.
    if (!module || module->ScheduleEditor())
        return;
    const QString fileName = module->ClientDataSet_Schedule().fileName();
    const QString signature = FileSignature(fileName);
    if (signature == m_scheduleSignature)
        return;
    m_scheduleSignature = signature;
    if (!signature.isEmpty() && !m_scheduleWatcher->files().contains(fileName))
        m_scheduleWatcher->addPath(fileName);
    QString reason;
    if (module->ReloadTriggerList(&reason)) {
        m_engine->TriggerListChanged();
        m_scheduleFailure.clear();
        return;
    }
    if (reason == m_scheduleFailure)
        return;
    m_scheduleFailure = reason;
    const QString message =
        QStringLiteral("The schedule file %1 changed and cannot be read: %2; the tasks read "
                       "before go on")
            .arg(fileName, reason);
    DebugLine(message);
    std::fprintf(stderr, "Hourglen: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TForm_Hourglen::FormActivate()
{
    TraceBegin(QStringLiteral("TForm_Hourglen.FormActivate"));
    BuildTriggerListOnce();
    TraceEnd();
}

void TForm_Hourglen::FormClose()
{
    TraceBegin(QStringLiteral("TForm_Hourglen.FormClose"));
    // No tick may start launches or touch the list while the close waits for it.
    m_engine->Stop(true);
    if (m_engine->HasLaunchThreads()) {
        setEnabled(false);
        setWindowTitle(ClosingCaption);
        m_engine->EndLaunchThreads();
    }
    CommonFormPlacement::WriteFormParameters(this);
    TraceEnd();
}

void TForm_Hourglen::FormDestroy()
{
    // Not traced.
    if (DataModule_Hourglen)
        DataModule_Hourglen->ReleaseTriggerList();
}

void TForm_Hourglen::FormResize()
{
    TraceBegin(QStringLiteral("TForm_Hourglen.FormResize"));
    m_labelDateTime->move(m_panel1->width() / 2 - m_labelDateTime->width() / 2,
                          m_panel1->height() / 2 - m_labelDateTime->height() / 2);
    TraceEnd();
}

void TForm_Hourglen::LayoutPanel()
{
    m_labelNotification->setGeometry(0, 0, m_panel1->width(), NotificationHeight);
}

void TForm_Hourglen::SetDateTimeLabel(const QString& text)
{
    // The label sizes itself to its text where it stands; only a resize centres it again.
    m_labelDateTime->setText(text);
    m_labelDateTime->adjustSize();
}

void TForm_Hourglen::EngineOutcome(const TRunOutcome& outcome)
{
    const QString key = outcome.Task + u'\t' + outcome.Parameter;
    if (outcome.IsFailure()) {
        m_failures.insert(key, outcome);
        m_shownFailure = key;
        if (const std::optional<TNotice> notice = FailureNoticeOf(outcome))
            ShowFailure(*notice);
    } else if (outcome.Kind == TRunOutcome::TKind::Started) {
        m_failures.remove(key);
        if (m_shownFailure == key) {
            // The latest failure of another task, if any, comes back.
            m_shownFailure.clear();
            QDateTime latest;
            for (auto failure = m_failures.cbegin(); failure != m_failures.cend(); ++failure) {
                if (m_shownFailure.isEmpty() || failure->Time > latest) {
                    m_shownFailure = failure.key();
                    latest = failure->Time;
                }
            }
        }
    }
    ShowStatus();
}

void TForm_Hourglen::EngineNextRun(const QString& task, const QDateTime& dueUtc)
{
    m_nextTask = task;
    m_nextDueUtc = dueUtc;
    ShowStatus();
    ShowNextRun(task, dueUtc);
}

void TForm_Hourglen::ShowStatus()
{
    const QTimeZone zone = Clock::Zone();
    QString text;
    if (const auto failure = m_failures.constFind(m_shownFailure); failure != m_failures.constEnd()) {
        text = QStringLiteral("Failed: %1: %2 at %3")
                   .arg(failure->Task, failure->Text(),
                        failure->Time.toTimeZone(zone).toString(QStringLiteral("HH:mm:ss")));
    } else if (m_nextDueUtc.isValid()) {
        const QDateTime due = m_nextDueUtc.toTimeZone(zone);
        QString when = due.toString(QStringLiteral("HH:mm:ss"));
        if (due.date() != Clock::Now().toTimeZone(zone).date())
            when = FormatDateTime(FormatSettings.Get().ShortDateFormat, due) + u' ' + when;
        text = QStringLiteral("Next: %1 at %2").arg(m_nextTask, when);
    }
    m_labelStatus->setText(text);
}

void TForm_Hourglen::SetLaunchThreadFactory(TLaunchThreadFactory factory)
{
    m_engine->SetLaunchThreadFactory(std::move(factory));
}

void TForm_Hourglen::ZylTimer_ActionTimer(TZylTimer* Sender)
{
    Q_UNUSED(Sender)
    // Not traced.
    m_engine->Tick();
}

void TForm_Hourglen::MenuItemFile_ScheduleEventClick()
{
    TraceBegin(QStringLiteral("TForm_Hourglen.MenuItemFile_ScheduleEventClick"));
    // The editor is reachable through Form_SetSchedule while it is shown; an editor whose table
    // could not be opened is not shown. Closing it rebuilds the list.
    const auto rearm = qScopeGuard([this] { m_engine->TriggerListChanged(); });
    TForm_SetSchedule::Execute(nullptr);
    TraceEnd();
    if (std::exchange(m_closeAfterEditor, false))
        close();
}

void TForm_Hourglen::MenuItemFile_ExitClick()
{
    close();
}

void TForm_Hourglen::MenuItemFile_NotifyOnFailuresClick(bool Checked)
{
    TraceBegin(QStringLiteral("TForm_Hourglen.MenuItemFile_NotifyOnFailuresClick"));
    m_failureNotices->SetEnabled(Checked);
    CommonFormPlacement::WriteSetting(SettingsSection, NotifyOnFailuresKey, Checked, this);
    TraceEnd();
}

void TForm_Hourglen::MenuItemFile_StartAtLoginClick(bool Checked)
{
    TraceBegin(QStringLiteral("TForm_Hourglen.MenuItemFile_StartAtLoginClick"));
    // The check always shows whether the entry is there, also after a failure.
    const auto shown =
        qScopeGuard([this] { m_menuItemFileStartAtLogin->setChecked(Autostart::IsEnabled()); });
    if (Checked)
        Autostart::Enable(QCoreApplication::applicationFilePath());
    else
        Autostart::Disable();
    TraceEnd();
}

void TForm_Hourglen::MenuItemFile_AboutToShow()
{
    // The entry may have been added or removed by hand since.
    m_menuItemFileStartAtLogin->setChecked(Autostart::IsEnabled());
}

void TForm_Hourglen::ShowFailure(const TNotice& Notice)
{
    m_failureNotices->Show(Notice);
}

void TForm_Hourglen::ShowNextRun(const QString& Task, const QDateTime& At)
{
    if (m_trayIcon)
        m_trayIcon->SetNextRun(Task, At);
}

void TForm_Hourglen::MenuItemHelp_AboutClick()
{
    TraceBegin(QStringLiteral("TForm_Hourglen.MenuItemHelp_AboutClick"));
    ShowModalWindow(Form_About);
    TraceEnd();
}

void TForm_Hourglen::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ErrorReport::guard([this] { FormActivate(); }, this);
}

void TForm_Hourglen::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A desktop that does not activate a newly started window must not keep every task from
    // firing: the first showing builds the list as well.
    if (Tag == 0)
        ErrorReport::guard([this] { FormShow(); }, this);
}

void TForm_Hourglen::FormShow()
{
    TraceBegin(QStringLiteral("TForm_Hourglen.FormShow"));
    BuildTriggerListOnce();
    TraceEnd();
}

void TForm_Hourglen::CloseOnTermination()
{
    m_terminating = true;
    close();
}

void TForm_Hourglen::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        // Asked again while the close waits for launch threads: the first close goes on.
        event->ignore();
        return;
    }
    // The editor is closed first, with its own question; the window closes once it has gone.
    if (Form_SetSchedule && Form_SetSchedule->isVisible() && !m_terminating) {
        Form_SetSchedule->close();
        m_closeAfterEditor = !Form_SetSchedule->isVisible();
        event->ignore();
        return;
    }
    // Rows that could not be written are written now, or kept, or the user stays.
    if (!ScheduleSaving::SaveAtExit(this, m_terminating)) {
        event->ignore();
        return;
    }
    m_closing = true;
    ErrorReport::guard([this] { FormClose(); }, this);
    m_closing = false;
    event->accept();
    emit closed();
}

bool TForm_Hourglen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel1 && event->type() == QEvent::Resize) {
        // The panel fills the client area, so its resizing is the window's.
        LayoutPanel();
        ErrorReport::guard([this] { FormResize(); }, this);
    }
    return QMainWindow::eventFilter(watched, event);
}
