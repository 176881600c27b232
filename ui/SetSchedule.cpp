/*
 * Builds and runs the modal schedule editor over the global schedule table. Open first settles an
 * outside change to rows still held in memory, then constructs the form. The constructor builds
 * the controls in code, and FormCreate binds them to the table's data source, normalises the font,
 * adds the run columns and fits the grid; when FormCreate fails, the table is closed unchanged and
 * Open returns null. Execute shows the form and Release clears the global pointers. Every close
 * passes through reject, which settles a pending row edit and any outside change before FormClose
 * rebuilds the trigger list; the destructor's FormDestroy then closes the table through the data
 * module. The terminating flag turns every question into a choice made without asking, with
 * messages going to standard error.
 */
#include "ui/SetSchedule.h"

#include "ui/ScheduleSaving.h"

#include "core/DataModuleDebug.h"
#include "core/FormatSettings.h"
#include "debugview/DebugBox.h"
#include "debugview/DebugWindow.h"
#include "platform/ProcessLauncher.h"
#include "schedule/DataModuleDatabase.h"
#include "schedule/HourglenDataModule.h"
#include "schedule/listing/TaskListing.h"
#include "schedule/packet/ScheduleRecord.h"
#include "support/AlterGrid.h"
#include "support/CommonFormPlacement.h"
#include "support/LibStrng.h"
#include "support/VersionInformation.h"
#include "toolkit/base/Exception.h"
#include "toolkit/table/ClientTable.h"
#include "toolkit/table/DataSource.h"
#include "toolkit/table/TableModel.h"
#include "toolkit/widgets/DBCheckBox.h"
#include "toolkit/widgets/DBDateTimePicker.h"
#include "toolkit/widgets/DBEdit.h"
#include "toolkit/widgets/DBGrid.h"
#include "toolkit/widgets/DBNavigator.h"
#include "toolkit/widgets/DBRichEdit.h"
#include "toolkit/widgets/ErrorReport.h"
#include "toolkit/widgets/FileDialog.h"
#include "toolkit/widgets/MessageBox.h"
#include "trigger/LaunchCreateProcess.h"
#include "ui/ScheduleRunColumns.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

// Set by Open once the form is created and cleared by Release after the form is destroyed.
TForm_SetSchedule* Form_SetSchedule = nullptr;

namespace {

// The window at design: client area, minimum outer size, and the frame between them.
constexpr QSize DesignClient(558, 436);
// DesignFrameWidth works out to 574 - 558 = 16 pixels. OuterWidth falls back on it when the window
// system reports no frame.
constexpr int MinOuterWidth = 574;
constexpr int MinOuterHeight = 474;
constexpr int DesignFrameWidth = MinOuterWidth - 558;
constexpr int DesignFontPixels = 10;
// The grid's design rectangle. FormCreate also uses its x of 8 as the margin on each side when it
// caps the grid's width.
const QRect DesignGrid(8, 7, 543, 152);

// Weekday abbreviations, matched by index with DayX, with the seven day check boxes and with the
// weekday field names.
const char* const DayLabels[] = {"Su", "M", "Tu", "W", "Th", "F", "Sa"};
const int DayX[] = {16, 37, 58, 79, 100, 120, 141};

// The filter entries of the file dialog: files the user may execute first (programs and scripts
// have no ending of their own here), then the program, batch and command files, then every file.
const QString ExecutableFilter = QStringLiteral("Executable files (*)");
const QStringList BrowseFilters = {ExecutableFilter, QStringLiteral("Program Files (*.exe)"),
                                   QStringLiteral("Batch Files (*.bat)"),
                                   QStringLiteral("Command Files (*.com)"), QStringLiteral("All Files (*)")};

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double value)
{
    return int(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

// Qt's date format for the program's short date format ("mm/dd/yyyy": months, days, years).
QString QtDateFormat(const TFormatSettings& settings)
{
    QString format;
    for (const QChar c : settings.ShortDateFormat) {
        // Letters are matched without regard to case, and each "/" becomes the separator.
        // "mm/dd/yyyy" with separator "." becomes "MM.dd.yyyy"; any other character is copied as
        // it is.
        switch (c.toLower().unicode()) {
        case 'm':
            format += u'M';
            break;
        case 'd':
            format += u'd';
            break;
        case 'y':
            format += u'y';
            break;
        case '/':
            format += settings.DateSeparator;
            break;
        default:
            format += c;
            break;
        }
    }
    return format;
}

QPushButton* GlyphButton(QWidget* parent, const char* name, const QString& caption,
                         QStyle::StandardPixmap glyph, const QString& hint)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    // The style's icon carries its own disabled look.
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(hint);
    button->setAutoDefault(false); // Enter in an edit never closes or browses
    return button;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Sized to its text at the design font; FormCreate sizes every label again after the font
    // changes.
    label->adjustSize();
    label->move(x, y);
    return label;
}

} // namespace

// The task is test-launched through the system launcher unless SetProcessLauncher replaces it.
TForm_SetSchedule::TForm_SetSchedule(QWidget* parent) : QDialog(parent), m_launcher(ProcessLauncher::system())
{
    setObjectName(QStringLiteral("Form_SetSchedule"));
    setWindowTitle(QStringLiteral("Schedule"));
    // The height works out to 474 - (474 - 436) = 436 and the width to 574 - 16 = 558, so the
    // minimum client size equals the design size.
    setMinimumSize(MinOuterWidth - DesignFrameWidth,
                   MinOuterHeight - (MinOuterHeight - DesignClient.height()));
    resize(DesignClient);
    QFont designFont = font();
    // The controls are placed in pixels from the design, so the font is given in pixels before
    // they are built.
    designFont.setPixelSize(DesignFontPixels);
    setFont(designFont);
    BuildControls();
    // guard returns false when FormCreate raised an error. m_created also tells FormDestroy
    // whether the table is to be closed at all.
    m_created = ErrorReport::guard([this] { FormCreate(); }, this);
    if (!m_created) {
        // The editor does not open on a table that could not be read whole; a table that did
        // open is closed unchanged, so its file is not written.
        ErrorReport::guard([] {
            if (DataModule_Hourglen && DataModule_Hourglen->ClientDataSet_Schedule().active())
                DataModule_Hourglen->ClientDataSet_Schedule().close();
        });
    }
}

TForm_SetSchedule::~TForm_SetSchedule()
{
    FormDestroy();
}

std::unique_ptr<TForm_SetSchedule> TForm_SetSchedule::Open(QWidget* parent)
{
    // Rows held in memory after a failed write are shown again only when the file is still the
    // one they were read from, or the user says which version counts.
    if (DataModule_Hourglen && DataModule_Hourglen->ClientDataSet_Schedule().active()) {
        ScheduleSaving::OutsideAnswer answer = ScheduleSaving::OutsideAnswer::Cancel;
        // An error while asking, such as a failed rename, counts as Cancel, and no editor opens.
        if (!ErrorReport::guard([&] { answer = ScheduleSaving::AskAboutOutsideChange(parent); }, parent) ||
            answer == ScheduleSaving::OutsideAnswer::Cancel)
            return nullptr;
        // discard drops the rows held in memory so the new editor does not show them.
        if (answer == ScheduleSaving::OutsideAnswer::LoadTheirs)
            DataModule_Hourglen->ClientDataSet_Schedule().discard();
    }
    auto form = std::make_unique<TForm_SetSchedule>(parent);
    // A form whose FormCreate failed is destroyed here. Its destructor leaves the table alone
    // because m_created is false.
    if (!form->Created())
        return nullptr;
    Form_SetSchedule = form.get();
    if (DataModule_Hourglen)
        DataModule_Hourglen->SetScheduleEditor(form.get());
    return form;
}

void TForm_SetSchedule::Release(std::unique_ptr<TForm_SetSchedule> form)
{
    // The form is destroyed first, so FormDestroy runs while the global pointer and the module's
    // editor still refer to it.
    form.reset();
    Form_SetSchedule = nullptr;
    if (DataModule_Hourglen)
        DataModule_Hourglen->SetScheduleEditor(nullptr);
}

int TForm_SetSchedule::Execute(QWidget* parent)
{
    std::unique_ptr<TForm_SetSchedule> form = Open(parent);
    if (!form)
        return QDialog::Rejected;
    // Blocks until the dialog is closed; the result is the one reject or accept set.
    const int result = form->exec();
    Release(std::move(form));
    return result;
}

void TForm_SetSchedule::BuildControls()
{
    wwDBGrid1 = new DBGrid(this);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setGeometry(DesignGrid);
    // Base geometry for Relayout; FormCreate replaces it with the fitted grid.
    m_gridBase = DesignGrid;
    m_gridBaseSize = DesignClient;
    connect(wwDBGrid1, &DBGrid::titleButtonClick, this, [this](const QString& name) {
        ErrorReport::guard([&] { wwDBGrid1TitleButtonClick(name); }, this);
    });
    // Lets the grid ask which title image each column shows.
    wwDBGrid1->setCalcTitleImage(
        [this](const TableField& field, int& image) { wwDBGrid1CalcTitleImage(field, image); });

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Label(Panel1, "Label8", QStringLiteral("Task Name"), 13, 7);
    wwDBEdit_TaskName = new DBEdit(Panel1);
    wwDBEdit_TaskName->setObjectName(QStringLiteral("wwDBEdit_TaskName"));
    BitBtn_Browse = GlyphButton(Panel1, "BitBtn_Browse", QStringLiteral("&Browse"), QStyle::SP_DirOpenIcon,
                                QStringLiteral("Browse for a task to launch"));
    Label(Panel1, "Label9", QStringLiteral("Task Parameter"), 13, 48);
    wwDBEdit_TaskParm = new DBEdit(Panel1);
    wwDBEdit_TaskParm->setObjectName(QStringLiteral("wwDBEdit_TaskParm"));
    Label(Panel1, "Label10", QStringLiteral("Launch Date"), 13, 91);
    wwDBDateTimePicker_LaunchDate = new DBDateTimePicker(DBDateTimePicker::Kind::Date, Panel1);
    wwDBDateTimePicker_LaunchDate->setObjectName(QStringLiteral("wwDBDateTimePicker_LaunchDate"));
    wwDBDateTimePicker_LaunchDate->setGeometry(13, 106, 124, 21);
    wwDBDateTimePicker_LaunchDate->setEpoch(1950);
    Label(Panel1, "Label11", QStringLiteral("Launch Time"), 174, 91);
    wwDBDateTimePicker_LaunchTime = new DBDateTimePicker(DBDateTimePicker::Kind::Time, Panel1);
    wwDBDateTimePicker_LaunchTime->setObjectName(QStringLiteral("wwDBDateTimePicker_LaunchTime"));
    wwDBDateTimePicker_LaunchTime->setGeometry(174, 106, 124, 21);
    // FormCreate reuses this format for the grid's time column, so both read alike.
    wwDBDateTimePicker_LaunchTime->setDisplayFormat(QStringLiteral("hh:mm:ss AP"));
    wwDBDateTimePicker_LaunchTime->setEpoch(1950);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setGeometry(346, 93, 170, 46);
    // Pointers to the members so the loop can fill them. The tab-order loop below walks the same
    // array.
    DBCheckBox** boxes[] = {&DBCheckBox1, &DBCheckBox2, &DBCheckBox3, &DBCheckBox4,
                            &DBCheckBox5, &DBCheckBox6, &DBCheckBox7};
    for (int day = 0; day < 7; ++day) {
        // Object names such as "Label_Su" are built from the abbreviation.
        Label(Panel2, QStringLiteral("Label_%1").arg(DayLabels[day]).toLatin1().constData(),
              QLatin1String(DayLabels[day]), DayX[day], 7);
        auto* box = new DBCheckBox(Panel2);
        box->setObjectName(QStringLiteral("DBCheckBox%1").arg(day + 1));
        box->setToolTip(QLatin1String(DayLabels[day]));
        box->adjustSize();
        box->move(DayX[day], 25);
        // Any change to a day box goes to LaunchDayClicked, which clears the launch date.
        connect(box, &DBCheckBox::changed, this,
                [this] { ErrorReport::guard([this] { LaunchDayClicked(); }, this); });
        *boxes[day] = box;
    }
    DBCheckBox_LaunchIfMissed = new DBCheckBox(Panel1);
    DBCheckBox_LaunchIfMissed->setObjectName(QStringLiteral("DBCheckBox_LaunchIfMissed"));
    DBCheckBox_LaunchIfMissed->setText(QStringLiteral("Run if &missed"));
    DBCheckBox_LaunchIfMissed->setToolTip(
        QStringLiteral("Start the task once after a time it was due while the computer was off or asleep"));
    DBCheckBox_LaunchIfMissed->adjustSize();
    DBCheckBox_LaunchIfMissed->move(174, 128);
    Label(Panel1, "Label12", QStringLiteral("Task Comment"), 13, 131);
    wwDBRichEdit_TaskMemo = new DBRichEdit(Panel1);
    wwDBRichEdit_TaskMemo->setObjectName(QStringLiteral("wwDBRichEdit_TaskMemo"));
    wwDBRichEdit_TaskMemo->setGeometry(13, 145, 504, 51);
    QFont memoFont = wwDBRichEdit_TaskMemo->font();
    memoFont.setPixelSize(11);
    wwDBRichEdit_TaskMemo->setFont(memoFont);
    BitBtn_TestRun = GlyphButton(Panel1, "BitBtn_TestRun", QStringLiteral("&Test"), QStyle::SP_MediaPlay,
                                 QStringLiteral("Test launch the task"));

    DBNavigator1Widget = new DBNavigator(this);
    DBNavigator1Widget->setObjectName(QStringLiteral("DBNavigator1"));
    BitBtn_Close = new QPushButton(QStringLiteral("Close"), this);
    BitBtn_Close->setObjectName(QStringLiteral("BitBtn_Close"));
    BitBtn_Close->setToolTip(QStringLiteral("Changes take effect when this screen is closed"));
    BitBtn_Close->setAutoDefault(false);
    BitBtn_ClearDebugWindow =
        GlyphButton(this, "BitBtn_ClearDebugWindow", QString(), QStyle::SP_TitleBarNormalButton,
                    QStringLiteral("Clear Debug Window"));

    // Tab order: the grid, the navigator, Close, the panel (in its own order), the clear button.
    // The navigator's buttons take the focus from Tab (only those shown are reached).
    QWidget* before = wwDBGrid1;
    // Only these five navigator buttons join the tab chain, in this order.
    for (const NavigateButton which : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel}) {
        setTabOrder(before, DBNavigator1Widget->button(which));
        before = DBNavigator1Widget->button(which);
    }
    setTabOrder(before, BitBtn_Close);
    setTabOrder(BitBtn_Close, wwDBEdit_TaskName);
    setTabOrder(wwDBEdit_TaskName, BitBtn_Browse);
    setTabOrder(BitBtn_Browse, wwDBEdit_TaskParm);
    setTabOrder(wwDBEdit_TaskParm, wwDBDateTimePicker_LaunchDate);
    setTabOrder(wwDBDateTimePicker_LaunchDate, wwDBDateTimePicker_LaunchTime);
    QWidget* previous = wwDBDateTimePicker_LaunchTime;
    for (DBCheckBox** box : boxes) {
        setTabOrder(previous, *box);
        previous = *box;
    }
    setTabOrder(previous, DBCheckBox_LaunchIfMissed);
    setTabOrder(DBCheckBox_LaunchIfMissed, wwDBRichEdit_TaskMemo);
    setTabOrder(wwDBRichEdit_TaskMemo, BitBtn_TestRun);
    setTabOrder(BitBtn_TestRun, BitBtn_ClearDebugWindow);

    // The button goes through close() so it ends in reject, like the close box, and gets the same
    // settling.
    connect(BitBtn_Close, &QPushButton::clicked, this, &QDialog::close);
    connect(BitBtn_Browse, &QPushButton::clicked, this,
            [this] { ErrorReport::guard([this] { BitBtn_BrowseClick(); }, this); });
    connect(BitBtn_TestRun, &QPushButton::clicked, this,
            [this] { ErrorReport::guard([this] { BitBtn_TestRunClick(); }, this); });
    connect(BitBtn_ClearDebugWindow, &QPushButton::clicked, this,
            [this] { ErrorReport::guard([this] { BitBtn_ClearDebugWindowClick(); }, this); });
    connect(wwDBDateTimePicker_LaunchDate, &DBDateTimePicker::changed, this,
            [this] { ErrorReport::guard([this] { wwDBDateTimePicker_LaunchDateChange(); }, this); });
    InstallKeys();
    Relayout();
}

void TForm_SetSchedule::InstallKeys()
{
    // The navigator's actions from the keyboard, anywhere in the window: Insert, Ctrl+Enter to
    // post; F2 (and Enter in the grid) to edit; Escape to cancel (keyPressEvent); Ctrl+Delete in the
    // grid to delete.
    const auto navigate = [this](NavigateButton which) {
        if (DBNavigator1Widget->visibleButtons().testFlag(which) &&
            DBNavigator1Widget->button(which)->isEnabled())
            DBNavigator1Widget->btnClick(which);
    };
    const auto editRow = [this, navigate] {
        // Edit starts only from browsing. The focus moves to the task name only when the row
        // really entered edit, because the navigator may refuse.
        if (!DataModule_Hourglen ||
            DataModule_Hourglen->ClientDataSet_Schedule().state() != TableState::Browse)
            return;
        navigate(nbEdit);
        if (DataModule_Hourglen->ClientDataSet_Schedule().state() == TableState::Edit)
            wwDBEdit_TaskName->setFocus(Qt::ShortcutFocusReason);
    };
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    connect(insert, &QShortcut::activated, this, [navigate] { navigate(nbInsert); });
    // Return and Enter, on either part of the keyboard, both post when Ctrl is held.
    for (const QKeyCombination key :
         {QKeyCombination(Qt::ControlModifier, Qt::Key_Return),
          QKeyCombination(Qt::ControlModifier, Qt::Key_Enter),
          QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter)}) {
        auto* post = new QShortcut(QKeySequence(key), this);
        connect(post, &QShortcut::activated, this, [navigate] { navigate(nbPost); });
    }
    auto* edit = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(edit, &QShortcut::activated, this, editRow);
    // The grid's edit request (Enter in the grid) acts like F2.
    connect(wwDBGrid1, &DBGrid::editRequested, this, editRow);
}

void TForm_SetSchedule::Relayout()
{
    // Design places, with the sides each control follows: the grid all four, the panel left, right
    // and bottom (its edits left and right, its buttons right), the navigator and the buttons below
    // it the bottom, keeping their place across the width.
    const int dx = width() - DesignClient.width();
    const int dy = height() - DesignClient.height();
    // The grid grows from its base rectangle, which after FormCreate is the fitted grid rather
    // than the design one.
    wwDBGrid1->setGeometry(m_gridBase.x(), m_gridBase.y(),
                           m_gridBase.width() + width() - m_gridBaseSize.width(),
                           m_gridBase.height() + height() - m_gridBaseSize.height());
    DBNavigator1Widget->setGeometry(190 + dx / 2, 379 + dy, 180, 18);
    BitBtn_Close->setGeometry(249 + dx / 2, 407 + dy, 66, 24);
    Panel1->setGeometry(8, 171 + dy, 543 + dx, 202);
    BitBtn_ClearDebugWindow->setGeometry(364 + dx / 2, 402 + dy, 23, 25);
    wwDBEdit_TaskName->setGeometry(13, 22, 439 + dx, 21);
    BitBtn_Browse->setGeometry(464 + dx, 22, 61, 21);
    wwDBEdit_TaskParm->setGeometry(13, 63, 439 + dx, 21);
    BitBtn_TestRun->setGeometry(464 + dx, 62, 61, 21);
}

// ---- the program's editor window

NavigatorControl* TForm_SetSchedule::DBNavigator1()
{
    return DBNavigator1Widget;
}

void TForm_SetSchedule::SetGridEnabled(bool enabled)
{
    wwDBGrid1->setEnabled(enabled);
}

void TForm_SetSchedule::SetTestRunEnabled(bool enabled)
{
    BitBtn_TestRun->setEnabled(enabled);
}

void TForm_SetSchedule::FocusTaskName()
{
    wwDBEdit_TaskName->setFocus(Qt::OtherFocusReason);
}

void TForm_SetSchedule::FocusLaunchTime()
{
    wwDBDateTimePicker_LaunchTime->setFocus(Qt::OtherFocusReason);
}

void TForm_SetSchedule::FocusLaunchDate()
{
    wwDBDateTimePicker_LaunchDate->setFocus(Qt::OtherFocusReason);
}

void TForm_SetSchedule::SetProcessLauncher(std::shared_ptr<ProcessLauncher> launcher)
{
    // A null argument restores the system launcher instead of leaving none.
    m_launcher = launcher ? std::move(launcher) : ProcessLauncher::system();
}

int TForm_SetSchedule::OuterWidth() const
{
    // Before the window is shown the frame may measure zero; the design frame of 16 pixels is used
    // then.
    const int frame = frameGeometry().width() - geometry().width();
    return width() + (frame > 0 ? frame : DesignFrameWidth);
}

// ---- events

void TForm_SetSchedule::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Runs on each activation; FormActivate does its work only the first time.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ErrorReport::guard([this] { FormActivate(); }, this);
}

void TForm_SetSchedule::resizeEvent(QResizeEvent* event)
{
    // Controls are placed for the new size before the field display widths are worked out.
    QDialog::resizeEvent(event);
    Relayout();
    ErrorReport::guard([this] { FormResize(); }, this);
}

void TForm_SetSchedule::keyPressEvent(QKeyEvent* event)
{
    // Escape while a row is edited gives up the edit; it closes the window only when nothing is
    // being edited.
    if (event->key() == Qt::Key_Escape && DataModule_Hourglen) {
        ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
        if (table.state() == TableState::Edit || table.state() == TableState::Insert) {
            // Returns without passing the key on, so the base dialog does not turn this Escape
            // into a close.
            ErrorReport::guard([&table] { table.cancel(); }, this);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TForm_SetSchedule::reject()
{
    // Every way of closing (Close, the close box, Escape, a termination signal) comes here once.
    if (m_closing) {
        QDialog::reject();
        return;
    }
    m_closing = true;
    // Stays true on the terminating path, so the editor always closes then.
    bool settled = true;
    if (m_terminating) {
        // No window may wait for an answer now: the editor closes whatever happens.
        try {
            SettleBeforeClose();
        } catch (const std::exception& error) {
            ScheduleSaving::WriteError(QStringLiteral("Hourglen: ") + QString::fromUtf8(error.what()));
        }
    } else {
        // Both guard and SettleBeforeClose must succeed. An error counts as unsettled, and the
        // editor stays open.
        settled = ErrorReport::guard([this, &settled] { settled = SettleBeforeClose(); }, this) && settled;
    }
    if (settled)
        ErrorReport::guard([this] { FormClose(); }, this);
    m_closing = false;
    // When unsettled, the dialog stays open for the user to correct the row or decide.
    if (settled)
        QDialog::reject();
}

void TForm_SetSchedule::CloseOnTermination()
{
    // Set before close so that reject, SettlePendingChange and FormDestroy take their paths that
    // ask nothing.
    m_terminating = true;
    close();
}

bool TForm_SetSchedule::SettleBeforeClose()
{
    // No open table: nothing to settle.
    if (!DataModule_Hourglen || !DataModule_Hourglen->ClientDataSet_Schedule().active())
        return true;
    if (!SettlePendingChange())
        return false;
    if (m_terminating)
        return true; // the write refuses another program's version; the exit keeps ours aside
    ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
    // With nothing to write, the file is not touched, so an outside change does not matter here.
    if (!table.needsWrite())
        return true;
    switch (ScheduleSaving::AskAboutOutsideChange(this)) {
    case ScheduleSaving::OutsideAnswer::Cancel:
        return false;
    case ScheduleSaving::OutsideAnswer::LoadTheirs:
        // Theirs is read again, and the trigger list is built from it.
        table.discard();
        DataModule_Hourglen->EvaluateCdsStructure();
        return true;
    case ScheduleSaving::OutsideAnswer::NoChange:
    case ScheduleSaving::OutsideAnswer::KeepMine:
        return true;
    }
    return true;
}

bool TForm_SetSchedule::SettlePendingChange()
{
    ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
    if (table.state() != TableState::Edit && table.state() != TableState::Insert)
        return true;
    bool pending = true; // a value that cannot even be taken into the row is a change too
    try {
        // Takes the controls' values into the row. If that throws, pending stays true.
        table.updateRecord();
        pending = table.pendingChange();
    } catch (const Exception&) {
    }
    if (!pending)
        return true; // the close cancels it
    // When terminating, the row is posted without asking. A refusal is reported on standard error
    // and the close goes on.
    if (m_terminating) {
        try {
            table.post();
        } catch (const Exception& error) {
            // The name comes from the edit because the row was not posted.
            QString name = wwDBEdit_TaskName->text().trimmed();
            ScheduleSaving::WriteError(
                QStringLiteral("Hourglen: the task \"%1\" was not saved: %2")
                    .arg(name.isEmpty() ? QStringLiteral("(no name)") : name, error.message()));
        }
        return true;
    }
    // Yes is the default button.
    switch (MessageBox::question(this, windowTitle(), QStringLiteral("Save the changes to this task?"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::Yes)) {
    case QMessageBox::Yes:
        // A refusal shows its message with the focus on the control to correct; the editor stays.
        return ErrorReport::guard([&table] { table.post(); }, this);
    case QMessageBox::No:
        table.cancel();
        return true;
    // Cancel, or closing the question, keeps the editor open.
    default:
        return false;
    }
}

// ---- handlers

void TForm_SetSchedule::FormCreate()
{
    TraceBegin(QStringLiteral("REDTForm_SetSchedule.FormCreate"));
    // LinkedFieldsBusy stays true until the first activation, so that binding the day boxes and
    // the date picker does not make them clear each other.
    LinkedFieldsBusy = true;
    // Font normalisation: the design font's point size plus one, then minus one; 10 pixels at 96
    // pixels per inch read as 8 points end as an 8-point font 11 pixels high.
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    QFont normalised = font();
    // A font given in points is converted to pixels first, so both kinds go through the same
    // rounding.
    const int pixels = normalised.pixelSize() > 0 ? normalised.pixelSize()
                                                  : RoundHalfAway(normalised.pointSizeF() * dpi / 72.0);
    const int points = RoundHalfAway(pixels * 72.0 / dpi);
    normalised.setPixelSize(RoundHalfAway((points + 1) * dpi / 72.0));
    setFont(normalised);
    normalised.setPixelSize(RoundHalfAway(points * dpi / 72.0));
    setFont(normalised);
    // Labels and check boxes take the size of their text in the new font.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    for (DBCheckBox* box : findChildren<DBCheckBox*>())
        box->adjustSize();

    // The stored placement is read before Relayout, so the controls fit the restored size.
    CommonFormPlacement::SetCentreOnShow(this, true);
    CommonFormPlacement::ReadFormParameters(this);
    Relayout();

    TDataModule_Hourglen& schedule = *DataModule_Hourglen;
    if (DataModule_Database)
        wwDBGrid1->setTitleImageList(&DataModule_Database->ImageList_ForData());

    DataSource* const source = &schedule.DataSource_Schedule();
    wwDBGrid1->setDataSource(source);
    // The time column reads as the time picker shows it.
    const QString timeFormat = wwDBDateTimePicker_LaunchTime->displayFormat();
    // Dates follow the program's short date format through DateToStr, times use the picker's
    // format, and other kinds their plain text.
    wwDBGrid1->tableModel()->setFormatter([timeFormat](const TableField& field, const QVariant& value) {
        switch (field.kind()) {
        case FieldKind::Date:
            return DateToStr(value.toDate());
        case FieldKind::Time:
            return QLocale().toString(value.toTime(), timeFormat);
        default:
            return value.toString();
        }
    });
    // Run columns are added to the grid's model once the formatter is in place; their history file
    // is the one for the product version.
    m_runColumns =
        std::make_unique<TScheduleRunColumns>(*wwDBGrid1->tableModel(), schedule.ClientDataSet_Schedule(),
                                              RunHistoryFileFor(VersionInformation::Values.ProductVersion));
    DBNavigator1Widget->setDataSource(source);
    wwDBEdit_TaskName->setDataSource(source);
    wwDBEdit_TaskName->setDataField(QStringLiteral("taskname"));
    wwDBEdit_TaskParm->setDataSource(source);
    wwDBEdit_TaskParm->setDataField(QStringLiteral("taskparm"));
    // The picker shows the program's short date format as converted by QtDateFormat.
    wwDBDateTimePicker_LaunchDate->setDisplayFormat(QtDateFormat(FormatSettings.Get()));
    wwDBDateTimePicker_LaunchDate->setDataSource(source);
    wwDBDateTimePicker_LaunchDate->setDataField(QStringLiteral("launchdate"));
    wwDBDateTimePicker_LaunchTime->setDataSource(source);
    wwDBDateTimePicker_LaunchTime->setDataField(QStringLiteral("launchtime"));
    DBCheckBox* const boxes[] = {DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4,
                                 DBCheckBox5, DBCheckBox6, DBCheckBox7};
    for (int day = 0; day < 7; ++day) {
        boxes[day]->setDataSource(source);
        // Box n takes the weekday field at index n, so the field names must come in the same order
        // as DayLabels.
        boxes[day]->setDataField(ScheduleWeekdayFieldNames().at(day));
        // Day fields hold "1" and "0" as text.
        boxes[day]->setValueChecked(QStringLiteral("1"));
        boxes[day]->setValueUnchecked(QStringLiteral("0"));
    }
    DBCheckBox_LaunchIfMissed->setDataSource(source);
    DBCheckBox_LaunchIfMissed->setDataField(QLatin1String(LaunchIfMissedFieldName));
    DBCheckBox_LaunchIfMissed->setValueChecked(QStringLiteral("1"));
    DBCheckBox_LaunchIfMissed->setValueUnchecked(QStringLiteral("0"));
    wwDBRichEdit_TaskMemo->setDataSource(source);
    wwDBRichEdit_TaskMemo->setDataField(QStringLiteral("taskmemo"));

    ClientTable& table = schedule.ClientDataSet_Schedule();
    // The controls are enabled again even when the evaluation throws, so a failure does not leave
    // them frozen before the error propagates.
    table.disableControls();
    try {
        schedule.EvaluateCdsStructure();
    } catch (...) {
        table.enableControls();
        throw;
    }
    table.enableControls();

    // The first sort is on the task name with direction 1; SetIndx reverses the direction when the
    // same title is clicked again.
    SortFieldName = QStringLiteral("taskname").toUpper();
    SortDirection = 1;
    // Fitted and centred as in a window of the design size, then grown with the window like every
    // other control: the text columns widen with the window from that size on, so a window opened
    // at a stored larger size shows what the same window resized to it would.
    AlterGridWidth(wwDBGrid1, 0, true, DesignClient.width(), gkTitleButtons);
    // The grid may be at most 558 - 2 * 8 = 542 pixels wide before it is capped.
    if (wwDBGrid1->width() > DesignClient.width() - 2 * DesignGrid.x()) {
        // Columns wider than the window (a long task name): the grid keeps its design place and
        // scrolls across them.
        wwDBGrid1->setGeometry(DesignGrid.x(), wwDBGrid1->y(), DesignClient.width() - 2 * DesignGrid.x(),
                               wwDBGrid1->height());
    }
    m_gridBase = wwDBGrid1->geometry();
    // The base height stays at the design height, so the grid's vertical growth follows the window
    // and not the fitted grid.
    m_gridBase.setHeight(DesignGrid.height());
    m_gridBaseSize = DesignClient;
    Relayout();

    const TkvtDebugBox* const debugBox = DataModule_Debug ? DebugBoxOf(*DataModule_Debug) : nullptr;
    // The clear button is shown only when a debug box exists and is visible.
    BitBtn_ClearDebugWindow->setVisible(debugBox && debugBox->Visible());
    TraceEnd();
}

void TForm_SetSchedule::FormActivate()
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.FormActivate"));
    // Tag marks the first activation. Only then are the navigator's buttons set from the table's
    // state and the linked fields unlocked.
    if (Tag == 0) {
        Tag = 1;
        DataModule_Hourglen->CommonSetNavigatorButtons(DBNavigator1Widget,
                                                       DataModule_Hourglen->ClientDataSet_Schedule().state());
        LinkedFieldsBusy = false;
    }
    TraceEnd();
}

void TForm_SetSchedule::FormClose()
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.FormClose"));
    // The trigger list is rebuilt from the rows as they stand at close.
    if (DataModule_Hourglen && DataModule_Hourglen->ClientDataSet_Schedule().active())
        DataModule_Hourglen->RebuildTriggerList();
    CommonFormPlacement::WriteFormParameters(this);
    TraceEnd();
}

void TForm_SetSchedule::FormDestroy()
{
    // Not traced. A write that fails keeps the table open with its rows (the next editor shows
    // them again, the exit saves or rescues them); its message is shown here, or after a
    // termination signal written to standard error.
    if (m_created && DataModule_Hourglen) {
        // When not terminating, guard shows the error and the table stays open with its rows.
        if (!m_terminating) {
            ErrorReport::guard([] { DataModule_Hourglen->DataSetClose(); }, this);
            return;
        }
        try {
            DataModule_Hourglen->DataSetClose();
        } catch (const Exception& error) {
            ScheduleSaving::WriteError(
                QStringLiteral("Hourglen: the schedule could not be saved: %1").arg(error.message()));
        }
    }
}

void TForm_SetSchedule::FormResize()
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.FormResize"));
    // The run columns after the four of the schedule keep their width: the two text columns grow
    // only with what the window has beyond them, so a wide window shows every column.
    int runColumns = 0;
    // Columns beyond the table's fields are the computed run columns. Their total width is taken
    // out of the growth.
    if (wwDBGrid1 && wwDBGrid1->model()) {
        for (int column = wwDBGrid1->fieldCount(); column < wwDBGrid1->model()->columnCount(); ++column)
            runColumns += wwDBGrid1->columnWidth(column);
    }
    // At an outer width of 874, the window is 300 pixels beyond the minimum. With run columns
    // totalling 180 pixels, 120 remain and extra = 10, so the task name shows 50 and the parameter
    // 30.
    int beyond = OuterWidth() - MinOuterWidth;
    if (beyond > 0)
        beyond = std::max(0, beyond - runColumns);
    const int extra = beyond / 12; // truncated toward zero
    if (DataModule_Hourglen && DataModule_Hourglen->ClientDataSet_Schedule().active()) {
        ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
        // Display widths are set only on an open table.
        table.fieldByName(QStringLiteral("taskname")).setDisplayWidth(40 + extra);
        table.fieldByName(QStringLiteral("taskparm")).setDisplayWidth(20 + extra);
    }
    TraceEnd();
}

void TForm_SetSchedule::BitBtn_BrowseClick()
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.BitBtn_BrowseClick"));
    FileDialog::OpenRequest request;
    request.filters = BrowseFilters;
    request.selectedFilter = ExecutableFilter;
    request.executableFilter = ExecutableFilter;
    // The dialog starts in the folder of the current task, when there is one.
    const QString current = wwDBEdit_TaskName->text().trimmed();
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        if (QFileInfo(folder).isDir())
            request.directory = folder;
    }
    const QString FileName = FileDialog::getOpenFileName(this, request);
    if (!FileName.isEmpty()) {
        ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
        // A browsed row is put into edit before the chosen path is written; in edit or insert the
        // path is written straight away.
        if (table.state() == TableState::Browse)
            table.edit();
        table.setValue(QStringLiteral("taskname"), FileName);
    }
    TraceEnd();
}

void TForm_SetSchedule::BitBtn_TestRunClick()
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.BitBtn_TestRunClick"));
    const QString Command = wwDBEdit_TaskName->text();
    // A test launch happens only when the task name is an existing file; the parameter is trimmed
    // first.
    if (QFileInfo(Command).isFile())
        WinExecAndWait32(Command, LibStrng::Trim(wwDBEdit_TaskParm->text()), 1, *m_launcher);
    TraceEnd();
}

void TForm_SetSchedule::BitBtn_ClearDebugWindowClick()
{
    if (TkvtDebugBox* const debugBox = DataModule_Debug ? DebugBoxOf(*DataModule_Debug) : nullptr)
        debugBox->ClearLines();
}

namespace {

// Sets a flag for the life of a scope and clears it again, also when an error leaves the scope.
class BusyScope
{
public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    Q_DISABLE_COPY_MOVE(BusyScope)

private:
    bool& m_flag;
};

// Covers both editing an existing row and inserting a new one.
bool Editing(const ClientTable& table)
{
    return table.state() == TableState::Edit || table.state() == TableState::Insert;
}

} // namespace

void TForm_SetSchedule::LaunchDayClicked()
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.LaunchDayClicked"));
    ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
    // Days and a date exclude each other: ticking a day clears the launch date. The busy flag
    // stops the date picker's change from clearing the days in turn.
    if (!LinkedFieldsBusy && Editing(table)) {
        BusyScope busy(LinkedFieldsBusy);
        table.setValue(QStringLiteral("launchdate"), QString());
        // Pending events are handled while the flag is still set, so any queued reaction to the
        // date change sees it and does nothing.
        QCoreApplication::processEvents();
    }
    TraceEnd();
}

void TForm_SetSchedule::wwDBDateTimePicker_LaunchDateChange()
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.wwDBDateTimePicker_LaunchDateChange"));
    ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
    if (!LinkedFieldsBusy && Editing(table)) {
        BusyScope busy(LinkedFieldsBusy);
        // Choosing a date sets all seven day fields to "0".
        for (const QString& day : ScheduleWeekdayFieldNames())
            table.setValue(day, QStringLiteral("0"));
        QCoreApplication::processEvents();
    }
    TraceEnd();
}

void TForm_SetSchedule::wwDBGrid1TitleButtonClick(const QString& AFieldName)
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.wwDBGrid1TitleButtonClick"));
    // Upper-cased so that it compares equal with SortFieldName.
    SetIndx(AFieldName.toUpper());
    TraceEnd();
}

void TForm_SetSchedule::SetIndx(const QString& name)
{
    TraceBegin(QStringLiteral("TForm_SetSchedule.SetIndx"));
    // The same title again reverses the direction; a new title keeps the current direction.
    if (name == SortFieldName)
        SortDirection = -SortDirection;
    else
        SortFieldName = name;
    const QString IndexName = TDataModule_Hourglen::SortIndexName(SortDirection, SortFieldName);
    // The index name is set only when it differs from the current one.
    if (DataModule_Hourglen->GetIndexName() != IndexName)
        DataModule_Hourglen->SetIndexName(IndexName);
    TraceEnd();
}

void TForm_SetSchedule::wwDBGrid1CalcTitleImage(const TableField& Field, int& ImageIndex)
{
    // In an inactive window the titles keep the image index they were given.
    if (QApplication::activeWindow() != this)
        return;
    ImageIndex = -1;
    const ClientTable& table = DataModule_Hourglen->ClientDataSet_Schedule();
    const QString current = table.indexName();
    const QString name = Field.fieldName().toUpper();
    // Index names "X1" plus the field name and "X-1" plus the field name select images 0 and 2.
    // While a row is being edited, each moves to the next image, 1 or 3.
    if (current == QLatin1String("X1") + name)
        ImageIndex = 0;
    else if (current == QLatin1String("X-1") + name)
        ImageIndex = 2;
    if ((ImageIndex == 0 || ImageIndex == 2) && Editing(table))
        ++ImageIndex;
}
