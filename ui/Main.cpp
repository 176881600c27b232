#include "ui/Main.h"

#include "core/DataModuleDebug.h"
#include "core/FormatSettings.h"
#include "platform/notify/DesktopNotifier.h"
#include "schedule/HourglenDataModule.h"
#include "support/CommonFormPlacement.h"
#include "toolkit/widgets/ErrorReport.h"
#include "trigger/LaunchCreateProcess.h"
#include "trigger/LaunchThreadList.h"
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
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSystemTrayIcon>

#include <cmath>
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
    // The engine ticks on its worker thread: the label is set here, on the user-interface thread.
    connect(m_engine, &TScheduleEngine::DateTimeTextChanged, this, &TForm_Hourglen::SetDateTimeLabel,
            Qt::QueuedConnection);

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
    resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
    CommonFormPlacement::ReadFormParameters(this);
    const bool notify = CommonFormPlacement::ReadSetting(SettingsSection, NotifyOnFailuresKey, true);
    m_menuItemFileNotifyOnFailures->setChecked(notify);
    m_failureNotices->SetEnabled(notify);
    m_menuItemFileStartAtLogin->setChecked(Autostart::IsEnabled());
    FormatSettings.SetShortDateFormat(ShortDateFormat);
    SetDateTimeLabel(m_engine->PresentDateTimeText());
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
        // The precise wake-up follows the list, also what a load that failed half-way left of it.
        const auto rearm = qScopeGuard([this] { m_engine->TriggerListChanged(); });
        DataModule_Hourglen->LoadTriggerList();
    }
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
