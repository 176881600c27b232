/*
 * Exercises the schedule editor window end to end. Each test gets a fresh temporary folder, a
 * manual clock, collected error reports, and scripted answers for message boxes and file dialogs,
 * then builds the schedule modules over that folder. Tests drive the window with real key presses
 * and mouse clicks. They read results back from the client table, the grid model, the trigger list
 * and the bytes of the schedule file. Rows a test starts from go straight into the table, so only
 * the behaviour under test passes through the controls. Cleanup closes and releases any open
 * editor before it drops the modules, and fails a test that leaves a queued dialog answer unused.
 */
#include "common/FakeProcessLauncher.h"
#include "common/RunHistoryFixture.h"
#include "common/TestMain.h"
#include "core/ApplicationGlobal.h"
#include "core/Clock.h"
#include "core/FormatSettings.h"
#include "debugview/DebugBox.h"
#include "debugview/DebugWindow.h"
#include "schedule/ScheduleModuleFixture.h"
#include "schedule/packet/DataPacketCodec.h"
#include "support/CommonFormPlacement.h"
#include "support/VersionInformation.h"
#include "toolkit/table/ClientTable.h"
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
#include "trigger/TriggerList.h"
#include "ui/ScheduleSaving.h"
#include "ui/SetSchedule.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <unistd.h>

// The schedule editor, driven through its controls with keys and mouse clicks under the offscreen
// platform, over the real schedule module and file.
class TestSetSchedule : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every test function, once per data row for the
    // data-driven ones, so no folder, clock, message or queued answer carries over from one run to
    // the next.
    void init();
    void cleanup();
    void firstOpeningOfAnEmptyTable();
    void browseOnAnEmptyTable();
    void newRowDefaults();
    // Each slot ending in _data fills the rows for the slot of the same name without that ending;
    // QFETCH in that slot reads the values of the row being run.
    void refusedPost_data();
    void refusedPost();
    void tooLongTaskNameIsRefused();
    void titleClicksSortAndShowArrows();
    void sortOrderWithNullsAndLetterCase();
    void dateAndWeekdaysExcludeEachOther();
    void browsingRowsChangesNothing();
    void weekdayClickInBrowseStartsAnEdit();
    void emptyWeekdayTextCountsAsChosen();
    void resizeWidensColumns_data();
    void resizeWidensColumns();
    void storedWideWindowShowsEveryColumn();
    void closingWithoutChangesAsksNothing();
    void closingWithAPendingChange_data();
    void closingWithAPendingChange();
    void terminationPostsWhatPassesTheRules_data();
    void terminationPostsWhatPassesTheRules();
    void tabWalksEveryControl_data();
    void tabWalksEveryControl();
    void navigatorByKeyboard();
    void taskMadeWithTheKeyboardAlone();
    void timePickerStepsTheSectionUnderTheCursor_data();
    void timePickerStepsTheSectionUnderTheCursor();
    void commentFormatKeys();
    void exitAfterAFailedSave_data();
    void exitAfterAFailedSave();
    void recoveryCopyReportedAtStart();
    void outsideRewrite_data();
    void outsideRewrite();
    void outsideRewriteBeforeReopening();
    void unusableSchedulePath_data();
    void unusableSchedulePath();
    void gridColumnsShowWholeValues();
    void maximiseAndRestoreKeepsColumns();
    void sortIndexKeptForTheNextOpening();
    void postKeepsCurrentRowAndScrollPosition();
    void testButtonStartsTheTask();
    void failedWriteKeepsTheRows();
    void unreadableFileOpensNoEditor();
    void clearDebugWindowButton();
    void fullRound();
    void runIfMissedFromTheKeyboard();
    void runColumnsShowTheRunsAndAreNotSaved();

private:
    // The data folder inside this test's temporary folder; the trailing slash lets scheduleFile
    // append the bare file name, and startModules takes it as the folder the schedule is read from
    // and written to.
    QString dataPath() const { return m_dir->path() + QStringLiteral("/data/Quillfern/Hourglen/2.0.0.0/"); }
    QString scheduleFile() const { return dataPath() + QStringLiteral("Hourglen.xml"); }
    // Builds a new set of modules over the given folder; tests that point the modules elsewhere
    // reset the old set first, so two sets never work on the same table at once.
    void startModules(const QString& path);
    // Opens the editor through its own factory, shows it and makes it the active window so that
    // keys reach it; returns null, with nothing shown, when the factory declines to open.
    TForm_SetSchedule* openEditor();
    void closeEditor();
    // The client table the editor works on belongs to the modules, not to the form, so tests can
    // still read it after the editor has been closed and released.
    ClientTable& table() const { return m_modules->table(); }
    // Looks a control up by object name anywhere under the editor; a missing name stops the whole
    // run with qFatal instead of letting a test go on with a null pointer.
    template <class T> T* control(const char* name) const
    {
        T* found = m_form->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    void clickButton(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    // The navigator's buttons carry object names that match their kinds, such as "nbInsert" or
    // "nbPost", which is how they are found here.
    void clickNavigator(const char* name)
    {
        QTest::mouseClick(control<DBNavigator>("DBNavigator1")->findChild<QToolButton*>(QLatin1String(name)),
                          Qt::LeftButton);
    }
    void clickTitle(int column);
    void clickCheckBox(const char* name);
    void typeInto(QWidget* edit, const QString& text, bool replace = false);
    // The control that has the focus, by name (an edit inside a picker by the picker's).
    QString focusName() const;
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Opens the editor on a file that holds one posted task, and inserts a second one through the
    // window, typed and posted.
    void postedAndTypedRow();
    // days holds one character per weekday, Sunday first, in the order of Days; "0100000" ticks
    // only Monday, and date may be an invalid QVariant for a null date.
    void addTask(const QString& name, const QVariant& date, const QTime& time, const QString& days);
    QStringList gridColumn(int column) const;

    // Created afresh in init; it holds the data, configuration and state folders of the test, all
    // removed with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScheduleModules> m_modules;
    // Held from openEditor until closeEditor or an explicit Release, which takes ownership back
    // and destroys the form.
    std::unique_ptr<TForm_SetSchedule> m_form;
    // The clock the code under test reads; init stops it at 2 March 2026, 09:15:30.250, and every
    // time-stamped name or default the tests expect comes from it.
    std::shared_ptr<TManualClock> m_clock;
    // The clock installed before init replaced it, put back by cleanup.
    std::shared_ptr<TClock> m_realClock;
    // Every message the error reporter received during the current test, in order; most tests
    // expect it to stay empty.
    QStringList m_messages;
};

namespace {

// Weekday field names, Sunday first; the position of a day here is its position in the day strings
// that addTask takes and the number in DBCheckBox1 to DBCheckBox7, less one.
const QStringList Days{"launchcbsun", "launchcbmon", "launchcbtue", "launchcbwed",
                       "launchcbthu", "launchcbfri", "launchcbsat"};

// Collects the editing buttons among insert, delete, edit, post and cancel that are not hidden, so
// one comparison checks the navigator's whole state; buttons outside those five are not looked at.
NavigateButtons shownButtons(DBNavigator* navigator)
{
    NavigateButtons shown;
    for (NavigateButton which : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel}) {
        if (!navigator->button(which)->isHidden())
            shown |= which;
    }
    return shown;
}

} // namespace

void TestSetSchedule::init()
{
    // A new temporary folder for every test, so a schedule file or placement file from one test
    // never reaches the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir().mkpath(dataPath());
    // The placement file lives in a configuration folder of the test's own.
    ApplicationGlobal::ConfigPath = m_dir->path() + QStringLiteral("/config/");
    QDir().mkpath(ApplicationGlobal::ConfigPath);
    // Dates are read and shown month first with four-digit years, times with seconds and an AM/PM
    // marker; typed dates such as "12/25/30" and the expected picker texts depend on these
    // settings.
    TFormatSettings settings;
    settings.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    settings.LongTimeFormat = QStringLiteral("hh:nn:ss AMPM");
    FormatSettings.Set(settings);
    // The manual clock does not move unless a test sets it: a new row's launch time is
    // 09:15:30.250, and recovery and backup copies get the stamp 20260302-091530.
    m_clock = std::make_shared<TManualClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 15, 30, 250)));
    // Clock::Replace hands back the clock it displaces, kept so cleanup can restore it.
    m_realClock = Clock::Replace(m_clock);
    // Points the state folder into the temporary folder, where recoveryCopyReportedAtStart puts
    // its files and runColumnsShowTheRunsAndAreNotSaved its run history.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->path() + QStringLiteral("/state")));
    m_messages.clear();
    // Errors are collected instead of shown, so a test can compare the exact texts and no dialog
    // blocks the run.
    ErrorReport::setReporter([this](const QString& message) { m_messages << message; });
    // Forgets answers left from before; cleanup checks that each test consumes every answer it
    // queues.
    MessageBox::clearAnswers();
    FileDialog::clearAnswers();
    // Most tests use the modules built here over the default data folder; the others reset them
    // and start new ones.
    startModules(dataPath());
}

void TestSetSchedule::cleanup()
{
    // Tests that release the editor themselves leave m_form empty, so only an editor still open is
    // closed here.
    if (m_form) {
        // A test that ends in the middle of an edit has shown what it wanted: no question here.
        if (table().state() == TableState::Edit || table().state() == TableState::Insert)
            table().cancel();
        // closeEditor closes and releases, so the form is destroyed before the modules it works on
        // are reset below.
        closeEditor();
    }
    m_modules.reset();
    ApplicationGlobal::ConfigPath.clear();
    Clock::Replace(m_realClock);
    ErrorReport::setReporter({});
    // An answer still queued means a dialog the test expected never appeared, and the test fails
    // here.
    QCOMPARE(MessageBox::pendingAnswers(), 0);
    QCOMPARE(FileDialog::pendingAnswers(), 0);
}

void TestSetSchedule::startModules(const QString& path)
{
    m_modules = std::make_unique<ScheduleModules>(path);
}

TForm_SetSchedule* TestSetSchedule::openEditor()
{
    // Open returns null when the schedule file cannot be used or the user cancels at an outside
    // rewrite, as later tests show; the global Form_SetSchedule then stays null as well.
    m_form = TForm_SetSchedule::Open(nullptr);
    if (!m_form)
        return nullptr;
    m_form->show();
    // Under the offscreen platform a shown window does not become active on its own; activating it
    // lets focus and key events reach its controls. A timeout only warns, it does not fail.
    QApplication::setActiveWindow(m_form.get());
    if (!QTest::qWaitForWindowActive(m_form.get()))
        qWarning("the editor did not become active");
    return m_form.get();
}

void TestSetSchedule::closeEditor()
{
    // close runs the form's close handling, with its question and post, before Release takes the
    // form back and destroys it.
    m_form->close();
    TForm_SetSchedule::Release(std::move(m_form));
}

QString TestSetSchedule::focusName() const
{
    // The walk stops at the form, so a focused widget outside any picker gives its own name, and
    // "(none)" stands for no focus at all.
    QWidget* const focus = QApplication::focusWidget();
    for (QWidget* widget = focus; widget && widget != m_form.get(); widget = widget->parentWidget()) {
        if (qobject_cast<DBDateTimePicker*>(widget))
            return widget->objectName();
    }
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

void TestSetSchedule::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Falls back to the form when nothing has focus, so a key is never sent to null.
    QWidget* const focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_form.get(), key, modifiers);
}

void TestSetSchedule::clickTitle(int column)
{
    // The click point is the middle of the column's title in the header viewport's coordinates;
    // sectionViewportPosition takes the horizontal scroll offset into account.
    QHeaderView* header = m_form->wwDBGrid1->horizontalHeader();
    const QPoint place(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                       header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, place);
}

void TestSetSchedule::clickCheckBox(const char* name)
{
    // Clicks half the box's height in from its left and top edges, a point at the left end of the
    // box rather than the middle of its label.
    auto* box = control<DBCheckBox>(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

void TestSetSchedule::typeInto(QWidget* edit, const QString& text, bool replace)
{
    // Pickers and similar controls hand focus to an inner edit through focusProxy; typing goes
    // straight there so the keys reach the text.
    QWidget* target = edit->focusProxy() ? edit->focusProxy() : edit;
    target->setFocus(Qt::MouseFocusReason);
    // Ctrl+A then Backspace empties the edit first; with an empty text this leaves the control
    // blank, which is how refusedPost clears the launch time.
    if (replace) {
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Backspace);
    }
    QTest::keyClicks(target, text);
}

void TestSetSchedule::addTask(const QString& name, const QVariant& date, const QTime& time,
                              const QString& days)
{
    // Rows a test starts from go in through the table; the behaviour under test goes through the window.
    table().insert();
    table().setValue(QStringLiteral("taskname"), name);
    table().setValue(QStringLiteral("launchdate"), date);
    table().setValue(QStringLiteral("launchtime"), time);
    // Each weekday gets one character of days: for "0100000", mid(1, 1) gives "1" for launchcbmon
    // and every other day gets "0".
    for (int day = 0; day < 7; ++day)
        table().setValue(Days.at(day), days.mid(day, 1));
    table().post();
}

QStringList TestSetSchedule::gridColumn(int column) const
{
    QStringList texts;
    // Reads the display texts the grid model holds, in the model's row order, so the list follows
    // the current sort.
    const TableModel* model = m_form->wwDBGrid1->tableModel();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->data(model->index(row, column)).toString();
    return texts;
}

void TestSetSchedule::firstOpeningOfAnEmptyTable()
{
    // A first opening: no schedule file exists yet.
    QVERIFY(!QFile::exists(scheduleFile()));
    QVERIFY(openEditor());
    QCOMPARE(Form_SetSchedule, m_form.get());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Schedule"));
    // The modules' trace records the form's create handler; the marker is compared exactly as it
    // is logged.
    QVERIFY(m_modules->trace.trimmed().contains(QStringLiteral("BEG    REDTForm_SetSchedule.FormCreate")));
    QCOMPARE(table().state(), TableState::Browse);
    QCOMPARE(table().indexName(), QStringLiteral("CDSPrimaryIndex"));
    // On an empty table in browse state only Insert is offered.
    QCOMPARE(shownButtons(m_form->DBNavigator1Widget), NavigateButtons(nbInsert));
    QVERIFY(m_form->wwDBGrid1->isEnabled());
    QVERIFY(m_form->BitBtn_TestRun->isEnabled());
    QVERIFY(m_form->LinkedFieldsBusy == false);
    // None of the four field titles shows an arrow before a title is clicked.
    for (int column = 0; column < 4; ++column)
        QCOMPARE(m_form->wwDBGrid1->titleImageIndex(column), -1);
    QCOMPARE(m_form->wwDBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Task Name"));
    QCOMPARE(m_form->wwDBGrid1->palette().color(QPalette::Base), QColor(192, 220, 192));
    QVERIFY(m_form->BitBtn_ClearDebugWindow->isHidden()); // no "/DEBUG"
    QCOMPARE(control<QPushButton>("BitBtn_Close")->toolTip(),
             QStringLiteral("Changes take effect when this screen is closed"));
    QCOMPARE(m_form->DBNavigator1Widget->button(nbInsert)->toolTip(), QStringLiteral("Insert record"));
    // The fitted grid is centred across the window, and the columns of the four fields fit in it;
    // the computed columns after them are reached by scrolling.
    const QRect grid = m_form->wwDBGrid1->geometry();
    // grid.right() is the last pixel inside the grid, so the right margin is width minus right
    // minus one: with a 600-pixel window and a grid from 10 to 589 both margins are 10.
    QVERIFY(qAbs(grid.left() - (m_form->width() - grid.right() - 1)) <= 1);
    QVERIFY2(grid.left() >= 0, qPrintable(QString::number(grid.left())));
    int fieldsWidth = 0;
    for (int column = 0; column < 4; ++column)
        fieldsWidth += m_form->wwDBGrid1->columnWidth(column);
    QVERIFY2(fieldsWidth <= m_form->wwDBGrid1->viewport()->width(), qPrintable(QString::number(fieldsWidth)));
    // Every label shows its whole text in the window's font.
    for (const QLabel* label : m_form->findChildren<QLabel*>())
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
}

void TestSetSchedule::browseOnAnEmptyTable()
{
    const QString program = m_dir->path() + QStringLiteral("/bin/task.sh");
    QDir().mkpath(m_dir->path() + QStringLiteral("/bin"));
    QVERIFY(openEditor());
    // The fake dialog answers the next request with this path; Browse on an empty table starts an
    // insert and puts the answer into the task name.
    FileDialog::setNextFileName(program);
    clickButton("BitBtn_Browse");

    QCOMPARE(table().state(), TableState::Insert);
    QCOMPARE(table().value(QStringLiteral("taskname")).toString(), program);
    QCOMPARE(m_form->wwDBEdit_TaskName->text(), program);
    for (const QString& day : Days)
        QCOMPARE(table().value(day).toString(), QStringLiteral("0"));
    // In insert state the navigator shows only post and cancel, and the grid and the test button
    // stay disabled until the row is posted or cancelled.
    QCOMPARE(shownButtons(m_form->DBNavigator1Widget), nbPost | nbCancel);
    QVERIFY(!m_form->wwDBGrid1->isEnabled());
    QVERIFY(!m_form->BitBtn_TestRun->isEnabled());

    const std::optional<FileDialog::OpenRequest> asked = FileDialog::lastRequest();
    QVERIFY(asked);
    // The dialog is asked with these filters in this order, the first preselected and also named
    // as the filter for executables.
    QCOMPARE(asked->filters, (QStringList{"Executable files (*)", "Program Files (*.exe)",
                                          "Batch Files (*.bat)", "Command Files (*.com)", "All Files (*)"}));
    QCOMPARE(asked->selectedFilter, QStringLiteral("Executable files (*)"));
    QCOMPARE(asked->executableFilter, QStringLiteral("Executable files (*)"));
    // No task name yet, so the dialog starts with no file name.
    QVERIFY(asked->fileName.isEmpty());
    QVERIFY(asked->directory.isEmpty()); // no task yet

    // A second Browse starts in the task's folder; dismissing it changes nothing.
    FileDialog::setNextFileName(QString());
    clickButton("BitBtn_Browse");
    // The second request starts in the folder of the task name set by the first, given without a
    // trailing slash.
    QCOMPARE(FileDialog::lastRequest()->directory, m_dir->path() + QStringLiteral("/bin"));
    QCOMPARE(table().value(QStringLiteral("taskname")).toString(), program);
    QCOMPARE(table().state(), TableState::Insert);
}

void TestSetSchedule::newRowDefaults()
{
    QVERIFY(openEditor());
    clickNavigator("nbInsert");
    QCOMPARE(table().state(), TableState::Insert);
    for (const QString& day : Days)
        QCOMPARE(table().value(day).toString(), QStringLiteral("0"));
    // The new row's launch time is the clock's time to the millisecond, while the picker shows
    // whole seconds only.
    QCOMPARE(table().value(QStringLiteral("launchtime")).toTime(), QTime(9, 15, 30, 250));
    QCOMPARE(m_form->wwDBDateTimePicker_LaunchTime->text(),
             QLocale().toString(QTime(9, 15, 30), "hh:mm:ss AP"));
    // These fields of a new row are null, not empty strings.
    for (const char* field : {"taskname", "taskparm", "launchdate", "taskmemo"})
        QVERIFY(!table().value(QLatin1String(field)).isValid());
    // Insert moves focus to the task name edit.
    QCOMPARE(m_form->focusWidget(), m_form->wwDBEdit_TaskName);
    QCOMPARE(control<DBCheckBox>("DBCheckBox1")->checkState(), Qt::Unchecked);
}

void TestSetSchedule::refusedPost_data()
{
    // Each row gives the text typed as task name, whether the launch time is cleared, whether
    // Monday is ticked, the single message expected and the control that should receive the focus.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("clearTime");
    QTest::addColumn<bool>("tickDay");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    // "   " trims to an empty name; Monday is ticked, so only the name rule fails.
    QTest::newRow("blank name") << "   " << false << true << "Task Name cannot be blank"
                                << "wwDBEdit_TaskName";
    // Here no day is ticked either, so two rules fail, yet only the time message is expected: one
    // refused post reports a single rule.
    QTest::newRow("blank time") << "/bin/true" << true << false << "Launch Time cannot be blank"
                                << "wwDBDateTimePicker_LaunchTime";
    // Nothing sets a date or ticks a day, so only the rule that needs one of the two fails.
    QTest::newRow("no date, no day")
        << "/bin/true" << false << false
        << "Launch Date can be blank and Launch Day can be blank, but not both at the same time"
        << "wwDBDateTimePicker_LaunchDate";
}

void TestSetSchedule::refusedPost()
{
    QFETCH(QString, name);
    QFETCH(bool, clearTime);
    QFETCH(bool, tickDay);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    QVERIFY(openEditor());
    clickNavigator("nbInsert");
    typeInto(m_form->wwDBEdit_TaskName, name);
    typeInto(m_form->wwDBEdit_TaskParm, QStringLiteral("-v"));
    if (clearTime)
        typeInto(m_form->wwDBDateTimePicker_LaunchTime, QString(), true);
    if (tickDay)
        clickCheckBox("DBCheckBox2");
    clickNavigator("nbPost");

    // Exactly one message, and the row is not in the table: it stays in insert state with the
    // values typed.
    QCOMPARE(m_messages, QStringList{message});
    QCOMPARE(table().state(), TableState::Insert);
    QCOMPARE(table().recordCount(), 0);
    QWidget* focus = m_form->focusWidget();
    QVERIFY(focus);
    QWidget* expected = m_form->findChild<QWidget*>(focused);
    // The expected control may be a picker whose inner edit holds the focus, hence the ancestor
    // check as an alternative.
    QVERIFY2(focus == expected || expected->isAncestorOf(focus), qPrintable(focus->objectName()));
    // The user's values stay, the trimmed name included.
    QCOMPARE(table().value(QStringLiteral("taskparm")).toString(), QStringLiteral("-v"));
    QCOMPARE(m_form->wwDBEdit_TaskParm->text(), QStringLiteral("-v"));
    QCOMPARE(table().value(QStringLiteral("taskname")).toString(), name.trimmed());
    QCOMPARE(table().value(QStringLiteral("launchcbmon")).toString(),
             tickDay ? QStringLiteral("1") : QStringLiteral("0"));
}

void TestSetSchedule::tooLongTaskNameIsRefused()
{
    QVERIFY(openEditor());
    clickNavigator("nbInsert");
    clickCheckBox("DBCheckBox2");
    // A slash and 300 letters, 301 characters in all.
    const QString name = QStringLiteral("/") + QString(300, u'a');
    m_form->wwDBEdit_TaskName->setFocus();
    m_form->wwDBEdit_TaskName->insert(name);           // as a paste would
    QCOMPARE(m_form->wwDBEdit_TaskName->text(), name); // nothing cut off silently
    m_form->wwDBEdit_TaskParm->setFocus();
    clickNavigator("nbPost");
    // One message naming the field and saying the value is too long; the row stays in insert state
    // with the focus and the full text back in the name edit.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(QStringLiteral("too long")), qPrintable(m_messages.first()));
    QVERIFY(m_messages.first().contains(QStringLiteral("taskname")));
    QCOMPARE(table().state(), TableState::Insert);
    QCOMPARE(m_form->focusWidget(), m_form->wwDBEdit_TaskName);
    QCOMPARE(m_form->wwDBEdit_TaskName->text(), name);
}

void TestSetSchedule::titleClicksSortAndShowArrows()
{
    QVERIFY(openEditor());
    // Names b, a, c, so neither the insertion order nor ascending order matches the descending
    // order checked first.
    addTask(QStringLiteral("/b"), QDate(2026, 5, 1), QTime(8, 0), QStringLiteral("0000000"));
    addTask(QStringLiteral("/a"), QVariant(), QTime(9, 0), QStringLiteral("0100000"));
    addTask(QStringLiteral("/c"), QDate(2026, 4, 1), QTime(7, 0), QStringLiteral("0000000"));

    // The form starts with TASKNAME ascending remembered, so the first click on its title reverses
    // to descending. The index is then named X-1 followed by the field, X1 for ascending. Title
    // image 2 is the solid descending arrow and 0 the solid ascending one.
    clickTitle(0);
    QCOMPARE(m_modules->hourglen->GetIndexName(), QStringLiteral("X-1TASKNAME"));
    QCOMPARE(gridColumn(0), (QStringList{"/c", "/b", "/a"}));
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(0), 2);
    clickTitle(0);
    QCOMPARE(m_modules->hourglen->GetIndexName(), QStringLiteral("X1TASKNAME"));
    QCOMPARE(gridColumn(0), (QStringList{"/a", "/b", "/c"}));
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(0), 0);
    clickTitle(0);
    QCOMPARE(m_modules->hourglen->GetIndexName(), QStringLiteral("X-1TASKNAME"));
    // The previous click left the direction descending, so the date index becomes X-1LAUNCHDATE
    // and the arrow moves off the name column.
    clickTitle(2); // another column, in the direction used last
    QCOMPARE(m_modules->hourglen->GetIndexName(), QStringLiteral("X-1LAUNCHDATE"));
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(0), -1);
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(2), 2);
    // The form remembers the sorted field in upper case.
    QCOMPARE(m_form->SortFieldName, QStringLiteral("LAUNCHDATE"));

    // An edit turns the arrow into its outline; post and cancel make it solid again.
    clickNavigator("nbEdit");
    // During an edit image 3 marks descending and image 1 ascending; cancel or post brings back 2
    // or 0.
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(2), 3);
    clickNavigator("nbCancel");
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(2), 2);
    // The second click on the date title makes it ascending, X1LAUNCHDATE.
    clickTitle(2); // ascending
    clickNavigator("nbEdit");
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(2), 1);
    typeInto(m_form->wwDBEdit_TaskParm, QStringLiteral("x"));
    clickNavigator("nbPost");
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(2), 0);

    // Only the active window shows arrows.
    QWidget other;
    // A second top-level window takes activation away from the editor, whose titles then show no
    // arrow at all.
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(2), -1);
}

void TestSetSchedule::sortOrderWithNullsAndLetterCase()
{
    QVERIFY(openEditor());
    // Mixed letter case and two blank dates check how the indexes order names and nulls.
    addTask(QStringLiteral("/b"), QDate(2026, 5, 1), QTime(8, 0), QStringLiteral("0000000"));
    addTask(QStringLiteral("/Apple"), QVariant(), QTime(9, 0), QStringLiteral("0100000"));
    addTask(QStringLiteral("/C"), QDate(2026, 4, 1), QTime(7, 0), QStringLiteral("0000000"));
    addTask(QStringLiteral("/apple"), QVariant(), QTime(6, 0), QStringLiteral("0010000"));

    clickTitle(0);
    clickTitle(0); // ascending by name
    const QStringList names = gridColumn(0);
    // The two apple names come first in either order, so only their set is compared; "/b" before
    // "/C" shows names compare without regard to case, where plain code-point order would put "/C"
    // before "/apple".
    QCOMPARE(names.mid(2), (QStringList{"/b", "/C"}));
    QCOMPARE(QSet<QString>(names.begin(), names.begin() + 2), (QSet<QString>{"/apple", "/Apple"}));

    clickTitle(2); // by date, in the direction used last: ascending, blank dates first
    QCOMPARE(m_modules->hourglen->GetIndexName(), QStringLiteral("X1LAUNCHDATE"));
    QStringList dates = gridColumn(2);
    QCOMPARE(dates.mid(0, 2), (QStringList{QString(), QString()}));
    // Dates are compared as the grid shows them, through DateToStr under the month-first settings
    // from init.
    QCOMPARE(dates.mid(2), (QStringList{DateToStr(QDate(2026, 4, 1)), DateToStr(QDate(2026, 5, 1))}));
    clickTitle(2); // descending, blank dates last
    dates = gridColumn(2);
    QCOMPARE(dates.mid(0, 2), (QStringList{DateToStr(QDate(2026, 5, 1)), DateToStr(QDate(2026, 4, 1))}));
    QCOMPARE(dates.mid(2), (QStringList{QString(), QString()}));
}

void TestSetSchedule::dateAndWeekdaysExcludeEachOther()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QDate(2026, 5, 1), QTime(8, 0), QStringLiteral("0000000"));
    clickNavigator("nbEdit");
    // DBCheckBox3 is Tuesday: the tick sets launchcbtue and clears the date.
    clickCheckBox("DBCheckBox3"); // a tick clears the date
    QVERIFY(!table().value(QStringLiteral("launchdate")).isValid());
    QCOMPARE(m_form->wwDBDateTimePicker_LaunchDate->text(), QString());
    QCOMPARE(table().value(QStringLiteral("launchcbtue")).toString(), QStringLiteral("1"));
    clickCheckBox("DBCheckBox3"); // so does taking it off
    // DBCheckBox5 is Thursday.
    clickCheckBox("DBCheckBox5");
    QCOMPARE(table().value(QStringLiteral("launchcbthu")).toString(), QStringLiteral("1"));

    // A typed date clears every tick; two-digit years fall in 1950 to 2049.
    typeInto(m_form->wwDBDateTimePicker_LaunchDate, QStringLiteral("12/25/30"));
    for (const QString& day : Days)
        QCOMPARE(table().value(day).toString(), QStringLiteral("0"));
    QCOMPARE(control<DBCheckBox>("DBCheckBox5")->checkState(), Qt::Unchecked);
    clickNavigator("nbPost");
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(table().value(QStringLiteral("launchdate")).toDate(), QDate(2030, 12, 25));
    QVERIFY(!m_form->LinkedFieldsBusy);
}

void TestSetSchedule::browsingRowsChangesNothing()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QDate(2026, 5, 1), QTime(8, 0), QStringLiteral("0000000"));
    // The second row ticks Sunday, Tuesday, Thursday and Saturday ("1010101").
    addTask(QStringLiteral("/b"), QVariant(), QTime(8, 0), QStringLiteral("1010101"));
    const qsizetype rowsBefore = table().storedRows().size();
    const qsizetype logBefore = table().changeLog().size();
    DBGrid* grid = m_form->wwDBGrid1;
    // Clicks rows 1, 0 and 1 at the middle of their first cell; each click only changes the
    // current record and leaves the table in browse state.
    for (int row : {1, 0, 1}) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(table().recNo(), row);
        QCOMPARE(table().state(), TableState::Browse);
    }
    // Ending on row 1 shows its Sunday tick.
    QCOMPARE(control<DBCheckBox>("DBCheckBox1")->checkState(), Qt::Checked);
    // Row and change-log counts unchanged: moving between rows wrote nothing back to the table.
    QCOMPARE(table().storedRows().size(), rowsBefore);
    QCOMPARE(table().changeLog().size(), logBefore);
    QCOMPARE(table().value(QStringLiteral("launchcbsun")).toString(), QStringLiteral("1"));
    QVERIFY(m_messages.isEmpty());
}

void TestSetSchedule::weekdayClickInBrowseStartsAnEdit()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QDate(2026, 5, 1), QTime(8, 0), QStringLiteral("0000000"));
    // A tick in browse state on a dated row starts an edit, ticks Sunday and clears the date in
    // one step, with the navigator and grid as in any edit.
    clickCheckBox("DBCheckBox1");
    QCOMPARE(table().state(), TableState::Edit);
    QVERIFY(!table().value(QStringLiteral("launchdate")).isValid());
    QCOMPARE(table().value(QStringLiteral("launchcbsun")).toString(), QStringLiteral("1"));
    QCOMPARE(shownButtons(m_form->DBNavigator1Widget), nbPost | nbCancel);
    QVERIFY(!m_form->wwDBGrid1->isEnabled());
}

void TestSetSchedule::emptyWeekdayTextCountsAsChosen()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    // The edit here goes straight through the table, so no window handler runs on these values.
    table().edit();                                             // a row as another tool may have written it
    table().setValue(QStringLiteral("launchcbwed"), QString()); // empty, not "0"
    table().setValue(QStringLiteral("launchcbmon"), QStringLiteral("0"));
    // An empty day text shows as the partial third state, not as unchecked.
    QCOMPARE(control<DBCheckBox>("DBCheckBox4")->checkState(), Qt::PartiallyChecked);
    // Monday is "0" and there is no date, so the post passes the date-or-day rule only because the
    // empty Wednesday counts as chosen; the post keeps it empty rather than turning it into "1".
    clickNavigator("nbPost");
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(table().state(), TableState::Browse);
    QCOMPARE(table().value(QStringLiteral("launchcbwed")).toString(), QString());
}

// The two text columns grow by a twelfth of the window's width beyond the minimum, once the run
// columns after the schedule's four are shown; a window that wide shows every column.
void TestSetSchedule::resizeWidensColumns_data()
{
    QTest::addColumn<bool>("beyondRunColumns"); // the width counts from the minimum plus the run columns
    QTest::addColumn<int>("outerWidth");
    QTest::addColumn<int>("nameWidth");
    QTest::addColumn<int>("parmWidth");
    // Outer widths of 574 and 598 stay below the minimum plus the run columns, so the two text
    // columns keep their display widths of 40 and 20.
    QTest::newRow("574") << false << 574 << 40 << 20;
    QTest::newRow("598") << false << 598 << 40 << 20;
    // Past the minimum plus the run columns, each text column grows by a twelfth of the extra
    // width, rounded down: 11 adds 0, 24 adds 2 (42 and 22), 300 adds 25 (65 and 45).
    QTest::newRow("run columns +11") << true << 11 << 40 << 20;
    QTest::newRow("run columns +24") << true << 24 << 42 << 22;
    QTest::newRow("run columns +300") << true << 300 << 65 << 45;
}

void TestSetSchedule::resizeWidensColumns()
{
    QFETCH(bool, beyondRunColumns);
    QFETCH(int, outerWidth);
    QFETCH(int, nameWidth);
    QFETCH(int, parmWidth);
    QVERIFY(openEditor());
    DBGrid* const grid = m_form->wwDBGrid1;
    int runColumns = 0;
    // Sums the widths of every column after the four field columns, the run columns.
    for (int column = 4; column < grid->model()->columnCount(); ++column)
        runColumns += grid->columnWidth(column);
    QVERIFY(runColumns > 0);
    if (beyondRunColumns)
        outerWidth += 574 + runColumns;
    // A first resize puts the window at another width so the frame can be measured: OuterWidth
    // less the inner width is the frame, and the inner width to set is the outer target less that
    // frame.
    m_form->resize(m_form->width() + 100, m_form->height());
    const int frame = m_form->OuterWidth() - m_form->width();
    m_form->resize(outerWidth - frame, m_form->height());
    // QTRY retries until the resize has been handled and the display widths have followed it.
    QTRY_COMPARE(m_form->OuterWidth(), outerWidth);
    QTRY_COMPARE(table().fieldByName(QStringLiteral("taskname")).displayWidth(), nameWidth);
    QCOMPARE(table().fieldByName(QStringLiteral("taskparm")).displayWidth(), parmWidth);
    // The first column has exactly the width the grid derives from the field's display width.
    QCOMPARE(grid->columnWidth(0), grid->columnWidthFor(table().fieldByName(QStringLiteral("taskname"))));
    // Only once the run columns fit does every column have to lie within the viewport.
    if (beyondRunColumns) {
        int columns = 0;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            columns += grid->columnWidth(column);
        QVERIFY2(
            columns <= grid->viewport()->width(),
            qPrintable(
                QStringLiteral("%1 px of columns in %2 px").arg(columns).arg(grid->viewport()->width())));
    }
}

// Opened at a stored size wider than the design, the editor shows its grid as the same window
// resized to that size would: every column in view.
void TestSetSchedule::storedWideWindowShowsEveryColumn()
{
    // The placement file the editor reads its size and position from, in the configuration folder
    // that init set.
    QFile ini(CommonFormPlacement::ReturnIniFileNameFullName());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // A stored size of 1300 by 500 at 10, 10.
    ini.write("[Form_SetSchedule]\n(TForm)_Height=500\n(TForm)_Width=1300\n(TForm)_Left=10\n(TForm)_Top=10\n"
              "(TForm)_Position=0\n");
    ini.close();
    QVERIFY(openEditor());
    addTask(QStringLiteral("/usr/local/bin/backup"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    QVERIFY(m_form->OuterWidth() >= 1300);
    DBGrid* const grid = m_form->wwDBGrid1;
    // The display width follows the stored width, so it is above the base of 40.
    QVERIFY(table().fieldByName(QStringLiteral("taskname")).displayWidth() > 40);
    int columns = 0;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        columns += grid->columnWidth(column);
    QVERIFY2(
        columns <= grid->viewport()->width(),
        qPrintable(QStringLiteral("%1 px of columns in %2 px").arg(columns).arg(grid->viewport()->width())));
    // The grid ends inside the window.
    QVERIFY(grid->geometry().right() < m_form->width());
}

void TestSetSchedule::sortIndexKeptForTheNextOpening()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    clickTitle(1); // X1TASKPARM
    clickTitle(1); // X-1TASKPARM
    QCOMPARE(m_modules->hourglen->GetIndexName(), QStringLiteral("X-1TASKPARM"));
    closeEditor();

    QVERIFY(openEditor());
    // The index is kept by the modules' table, so it is still X-1TASKPARM after closing and
    // reopening, and column 1 shows the solid descending arrow.
    QCOMPARE(m_modules->hourglen->GetIndexName(), QStringLiteral("X-1TASKPARM"));
    QCOMPARE(m_form->wwDBGrid1->titleImageIndex(1), 2);
    QCOMPARE(m_form->SortFieldName, QStringLiteral("TASKNAME")); // the window's memory starts afresh
    QCOMPARE(m_form->SortDirection, 1);
    clickTitle(0); // so the first click on "Task Name" sorts descending
    QCOMPARE(m_modules->hourglen->GetIndexName(), QStringLiteral("X-1TASKNAME"));
}

void TestSetSchedule::postKeepsCurrentRowAndScrollPosition()
{
    QVERIFY(openEditor());
    // Names task00 to task59, zero-padded to two digits, so name order is number order and row 45
    // is task45.
    for (int i = 0; i < 60; ++i)
        addTask(QStringLiteral("/task%1").arg(i, 2, 10, QLatin1Char('0')), QVariant(), QTime(8, 0),
                QStringLiteral("0100000"));
    DBGrid* grid = m_form->wwDBGrid1;
    // A grid only 200 pixels tall, so the 60 rows need scrolling.
    grid->resize(grid->width(), 200);
    // Row 45 in the middle of the view, not at an edge where showing it again would put it.
    grid->scrollTo(grid->model()->index(42, 0), QAbstractItemView::PositionAtTop);
    // A model reset would lose the current index, the selection and the scroll position, so the
    // post must update the rows in place.
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    const QRect cell = grid->visualRect(grid->model()->index(45, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(table().recNo(), 45);
    const int scroll = grid->verticalScrollBar()->value();
    // A positive value shows the view is scrolled, so keeping that value after the post is a real
    // check.
    QVERIFY(scroll > 0);

    typeInto(m_form->wwDBEdit_TaskParm, QStringLiteral("--fast"));
    QCOMPARE(table().state(), TableState::Edit);
    clickNavigator("nbPost");
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(table().recNo(), 45);
    QCOMPARE(grid->currentIndex().row(), 45);
    QVERIFY(grid->selectionModel()->isRowSelected(45, {}));
    QCOMPARE(grid->verticalScrollBar()->value(), scroll);
    QCOMPARE(grid->model()->data(grid->model()->index(45, 1)).toString(), QStringLiteral("--fast"));
    QCOMPARE(resets.count(), 0);
}

void TestSetSchedule::testButtonStartsTheTask()
{
    QVERIFY(openEditor());
    const QString program = m_dir->path() + QStringLiteral("/task.sh");
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    addTask(program, QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    table().edit();
    // The first task gets a parameter of blanks and a tab only.
    table().setValue(QStringLiteral("taskparm"), QStringLiteral("  \t "));
    table().post();
    QDir().mkpath(m_dir->path() + QStringLiteral("/zfolder"));
    // A folder as the second task; its name starts with z, so in name order it follows task.sh.
    addTask(m_dir->path() + QStringLiteral("/zfolder"), QVariant(), QTime(9, 0), QStringLiteral("0100000"));
    auto launcher = std::make_shared<FakeProcessLauncher>();
    // The fake launcher records each launch instead of starting a process.
    m_form->SetProcessLauncher(launcher);

    // In name order the first row is the script.
    table().first();
    QCOMPARE(m_form->wwDBEdit_TaskName->text(), program);
    clickButton("BitBtn_TestRun");
    QCOMPARE(launcher->launches().size(), std::size_t(1));
    QCOMPARE(launcher->launches().front().program, program);
    QVERIFY(launcher->launches().front().arguments.isEmpty()); // blanks only: no parameter

    // The next row is the folder.
    table().next();
    clickButton("BitBtn_TestRun"); // a folder is no program: nothing, silently
    QCOMPARE(launcher->launches().size(), std::size_t(1));
    QVERIFY(m_messages.isEmpty());
}

void TestSetSchedule::failedWriteKeepsTheRows()
{
    // A file stands where the data folder should be: the write on destruction fails.
    const QString missing = m_dir->path() + QStringLiteral("/blocked/");
    // A file named blocked, so nothing can be created under the path blocked/.
    writeBytes(m_dir->path() + QStringLiteral("/blocked"), "not a folder");
    // The modules built in init are dropped, and new ones work on the blocked folder.
    m_modules.reset();
    startModules(missing);
    QVERIFY(openEditor());
    clickNavigator("nbInsert");
    typeInto(m_form->wwDBEdit_TaskName, QStringLiteral("/kept"));
    clickCheckBox("DBCheckBox2");
    clickNavigator("nbPost");
    QVERIFY(m_messages.isEmpty());
    // Closing is where the failed write shows: one message, naming the file that could not be
    // created.
    closeEditor();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(QStringLiteral("Cannot create file")),
             qPrintable(m_messages.first()));
    // The rows stay loaded in the table after the failed write.
    QVERIFY(table().active());
    QCOMPARE(table().recordCount(), 1);

    m_messages.clear();
    // With the blocking file gone, the folder can be created on the next write.
    QVERIFY(QFile::remove(m_dir->path() + QStringLiteral("/blocked")));
    QVERIFY(openEditor()); // the rows it had
    QCOMPARE(m_form->wwDBGrid1->model()->rowCount(), 1);
    QCOMPARE(m_form->wwDBEdit_TaskName->text(), QStringLiteral("/kept"));
    closeEditor();
    QVERIFY(m_messages.isEmpty());
    // The second close writes the held row into the folder that now exists.
    QVERIFY(fileBytes(missing + QStringLiteral("Hourglen.xml")).contains("/kept"));
}

void TestSetSchedule::unreadableFileOpensNoEditor()
{
    // A packet head followed by an unfinished row, cut off in the middle of its element.
    const QByteArray broken = scheduleHead() + "<ROWDATA><ROW taskname=\"/a\"";
    writeBytes(scheduleFile(), broken);
    // Open returns null on a file it cannot read, and the global editor pointer stays null with
    // it.
    m_form = TForm_SetSchedule::Open(nullptr);
    QVERIFY(!m_form);
    QCOMPARE(Form_SetSchedule, nullptr);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(!m_messages.first().isEmpty());
    // The table is not opened empty in place of the file.
    QVERIFY(!table().active());
    QCOMPARE(fileBytes(scheduleFile()), broken); // never overwritten
}

void TestSetSchedule::clearDebugWindowButton()
{
    m_modules.reset();
    // Modules built with a debug window, which makes the clear button appear; the default modules
    // from init leave it hidden.
    m_modules = std::make_unique<ScheduleModules>(dataPath(), std::make_unique<TDebugWindow>());
    TkvtDebugBox* box = DebugBoxOf(m_modules->trace.module());
    QVERIFY(box);
    box->SetVisible(true);
    // Populating fills the box with trace text, which QTRY waits for before the button is clicked.
    box->SetPopulating(true);
    QVERIFY(openEditor());
    QVERIFY(!m_form->BitBtn_ClearDebugWindow->isHidden());
    QTRY_VERIFY(!box->View()->toPlainText().isEmpty());
    clickButton("BitBtn_ClearDebugWindow");
    QVERIFY(box->View()->toPlainText().isEmpty());
    box->SetVisible(false);
}

void TestSetSchedule::fullRound()
{
    const QString program = m_dir->path() + QStringLiteral("/weekly.sh");
    QVERIFY(openEditor());
    FileDialog::setNextFileName(program);
    clickButton("BitBtn_Browse");
    clickCheckBox("DBCheckBox2"); // Monday
    // Replaces the picker's text with eight in the morning.
    typeInto(m_form->wwDBDateTimePicker_LaunchTime, QStringLiteral("08:00:00 AM"), true);
    typeInto(m_form->wwDBRichEdit_TaskMemo, QStringLiteral("every week"));
    clickNavigator("nbPost");
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(table().state(), TableState::Browse);
    QCOMPARE(shownButtons(m_form->DBNavigator1Widget), nbInsert | nbDelete | nbEdit);
    QVERIFY(table().value(QStringLiteral("taskmemo")).toString().contains(QStringLiteral("every week")));
    // The memo is stored as rich-text HTML with a doctype at its start.
    QVERIFY(
        table().value(QStringLiteral("taskmemo")).toString().startsWith(QStringLiteral("<!DOCTYPE HTML")));
    // The row is already posted, so Close asks nothing; Release destroys the form, after which the
    // trigger list holds one entry and the file holds the program.
    clickButton("BitBtn_Close");
    TForm_SetSchedule::Release(std::move(m_form));

    const std::vector<TRec> entries = m_modules->hourglen->TriggerList()->Entries();
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries.front().taskname, program);
    QCOMPARE(entries.front().launchcbmon, QStringLiteral("1"));
    QCOMPARE(entries.front().launchtime, TimeToStr(QTime(8, 0)));
    QCOMPARE(entries.front().launchdate, QString());
    // A new entry has not fired yet.
    QCOMPARE(entries.front().fired, 0);
    QVERIFY(fileBytes(scheduleFile()).contains(program.toUtf8()));
}

namespace {

// Standard error of this process while it lives, read back as text.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Flushes the C stream first so output written before the capture goes to the real
        // standard error, not into the file.
        std::fflush(stderr);
        // Keeps a copy of descriptor 2 so restore can put it back; the temporary file is then
        // opened for its descriptor, which dup2 puts in place of 2.
        m_saved = ::dup(2);
        m_file.open();
        ::dup2(m_file.handle(), 2);
    }
    // The destructor restores as well, so a test that returns early leaves standard error as it
    // was.
    ~StderrCapture() { restore(); }
    Q_DISABLE_COPY_MOVE(StderrCapture)

    QString text()
    {
        // Restores first, which flushes what was written into the file and points descriptor 2
        // back before the file is read.
        restore();
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    void restore()
    {
        // m_saved is -1 once restored, so text and the destructor may both call this without
        // closing a descriptor twice.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    // QTemporaryFile deletes its file when the capture is destroyed.
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The rows of a schedule file, read through a table of its own: the task names.
QStringList taskNamesIn(const QString& path)
{
    // A table of its own with its own codec reads the file as written, apart from the modules'
    // table.
    ClientTable table(QStringLiteral("check"));
    table.setCodec(std::make_shared<TDataPacketCodec>());
    table.setFileName(path);
    table.open();
    QStringList names;
    for (table.first(); !table.eof(); table.next())
        names << table.value(QStringLiteral("taskname")).toString();
    table.discard();
    return names;
}

// Whether this process can still write in a folder (root can, whatever its mode says).
bool canWriteIn(const QString& folder)
{
    // Writes a probe file and removes it again; only whether the open succeeded is returned.
    QFile probe(folder + QStringLiteral("/probe"));
    const bool written = probe.open(QIODevice::WriteOnly);
    if (written)
        probe.remove();
    return written;
}

} // namespace

// Leaves the row in insert state with no date and no day, so posting it as it is fails the
// date-or-day rule; callers tick Monday when the post should pass.
void TestSetSchedule::postedAndTypedRow()
{
    clickNavigator("nbInsert");
    typeInto(m_form->wwDBEdit_TaskName, QStringLiteral("/typed"));
    typeInto(m_form->wwDBEdit_TaskParm, QStringLiteral("--now"));
}

void TestSetSchedule::closingWithoutChangesAsksNothing()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/posted"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    clickNavigator("nbInsert"); // the new-row defaults alone are no change
    // Counts the dialogs asked so far; the same count after Close means no question was asked.
    const int asked = MessageBox::requestCount();
    clickButton("BitBtn_Close");
    QVERIFY(!m_form->isVisible());
    QCOMPARE(MessageBox::requestCount(), asked);
    QCOMPARE(m_modules->hourglen->TriggerList()->Entries().size(), std::size_t(1));
    // The trace records the close handler.
    QVERIFY(m_modules->trace.trimmed().contains(QStringLiteral("BEG    TForm_SetSchedule.FormClose")));
    // Closing writes the form's placement into the ini file.
    QVERIFY(fileBytes(CommonFormPlacement::ReturnIniFileNameFullName()).contains("[Form_SetSchedule]"));
}

void TestSetSchedule::closingWithAPendingChange_data()
{
    // The answer to the save question, whether Monday is ticked so the post can pass, whether the
    // close box is used instead of the Close button, whether the window should close, and whether
    // the typed row should end up saved.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("tickDay");
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Yes posts") << int(QMessageBox::Yes) << true << false << true << true;
    QTest::newRow("Yes by the close box") << int(QMessageBox::Yes) << true << true << true << true;
    QTest::newRow("No drops") << int(QMessageBox::No) << true << false << true << false;
    QTest::newRow("Cancel stays") << int(QMessageBox::Cancel) << true << true << false << false;
    // No day is ticked, so Yes tries the post, the rule refuses it and the window stays with the
    // rule's message and the focus on the date.
    QTest::newRow("Yes refused by a rule") << int(QMessageBox::Yes) << false << false << false << false;
}

void TestSetSchedule::closingWithAPendingChange()
{
    QFETCH(int, answer);
    QFETCH(bool, tickDay);
    QFETCH(bool, closeBox);
    QFETCH(bool, closes);
    QFETCH(bool, kept);
    QVERIFY(openEditor());
    addTask(QStringLiteral("/posted"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    postedAndTypedRow();
    if (tickDay)
        clickCheckBox("DBCheckBox2");
    MessageBox::setNextAnswer(MessageBox::Button(answer));
    // close() on the form stands for the window's close box.
    if (closeBox)
        m_form->close();
    else
        clickButton("BitBtn_Close");

    const MessageBox::Request asked = MessageBox::lastRequest();
    QCOMPARE(asked.text, QStringLiteral("Save the changes to this task?"));
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(asked.defaultButton, QMessageBox::Yes);
    QCOMPARE(m_form->isVisible(), !closes);
    if (!closes) {
        // Where the user was, with the values typed.
        QCOMPARE(table().state(), TableState::Insert);
        QCOMPARE(m_form->wwDBEdit_TaskName->text(), QStringLiteral("/typed"));
        QCOMPARE(m_form->wwDBEdit_TaskParm->text(), QStringLiteral("--now"));
        if (!tickDay) {
            QCOMPARE(m_messages, QStringList{QStringLiteral(
                                     "Launch Date can be blank and Launch Day can be blank, but not both at "
                                     "the same time")});
            QCOMPARE(focusName(), QStringLiteral("wwDBDateTimePicker_LaunchDate"));
        }
        return;
    }
    QVERIFY(m_messages.isEmpty());
    QStringList names;
    // Every entry in the trigger list is new and has not fired.
    for (const TRec& entry : m_modules->hourglen->TriggerList()->Entries()) {
        names << entry.taskname;
        QCOMPARE(entry.fired, 0);
    }
    names.sort();
    QCOMPARE(names, kept ? QStringList({"/posted", "/typed"}) : QStringList{"/posted"});
    TForm_SetSchedule::Release(std::move(m_form)); // destruction writes the file
    QCOMPARE(taskNamesIn(scheduleFile()).contains(QStringLiteral("/typed")), kept);
    QVERIFY(taskNamesIn(scheduleFile()).contains(QStringLiteral("/posted")));
}

void TestSetSchedule::terminationPostsWhatPassesTheRules_data()
{
    QTest::addColumn<bool>("tickDay");
    QTest::newRow("passes") << true;
    QTest::newRow("refused") << false;
}

void TestSetSchedule::terminationPostsWhatPassesTheRules()
{
    QFETCH(bool, tickDay);
    QVERIFY(openEditor());
    postedAndTypedRow();
    if (tickDay)
        clickCheckBox("DBCheckBox2");
    const int asked = MessageBox::requestCount();
    StderrCapture errors;
    // CloseOnTermination closes without any dialog: a row that passes the rules is posted and
    // saved, and one that fails is described on standard error instead.
    m_form->CloseOnTermination();
    QVERIFY(!m_form->isVisible());
    TForm_SetSchedule::Release(std::move(m_form));
    const QString written = errors.text();
    QCOMPARE(MessageBox::requestCount(), asked); // no window after a termination signal
    QVERIFY(m_messages.isEmpty());
    if (tickDay) {
        QVERIFY2(written.isEmpty(), qPrintable(written));
        // The file holds only the typed row.
        QCOMPARE(taskNamesIn(scheduleFile()), QStringList{"/typed"});
    } else {
        // The report quotes the task name and gives the rule's message, and the file holds no
        // rows.
        QVERIFY2(written.contains(QStringLiteral("\"/typed\"")), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("Launch Date can be blank")), qPrintable(written));
        QCOMPARE(taskNamesIn(scheduleFile()), QStringList());
    }
}

void TestSetSchedule::tabWalksEveryControl_data()
{
    // The panel's controls in tab order, shared by all three states.
    const QStringList panel{"wwDBEdit_TaskName",
                            "BitBtn_Browse",
                            "wwDBEdit_TaskParm",
                            "wwDBDateTimePicker_LaunchDate",
                            "wwDBDateTimePicker_LaunchTime",
                            "DBCheckBox1",
                            "DBCheckBox2",
                            "DBCheckBox3",
                            "DBCheckBox4",
                            "DBCheckBox5",
                            "DBCheckBox6",
                            "DBCheckBox7",
                            "DBCheckBox_LaunchIfMissed",
                            "wwDBRichEdit_TaskMemo"};
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("order");
    // In browse state the grid, the three browse buttons and Close come first and the test button
    // ends the round; in insert and edit the grid and test button drop out and post and cancel
    // lead.
    QTest::newRow("browse") << "browse"
                            << (QStringList{"wwDBGrid1", "nbInsert", "nbDelete", "nbEdit", "BitBtn_Close"} +
                                panel + QStringList{"BitBtn_TestRun"});
    QTest::newRow("insert") << "insert" << (QStringList{"nbPost", "nbCancel", "BitBtn_Close"} + panel);
    QTest::newRow("edit") << "edit" << (QStringList{"nbPost", "nbCancel", "BitBtn_Close"} + panel);
}

void TestSetSchedule::tabWalksEveryControl()
{
    QFETCH(QString, state);
    QFETCH(QStringList, order);
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    // The row's state name picks the state to reach before walking.
    const TableState expected = state == u"insert" ? TableState::Insert
                                : state == u"edit" ? TableState::Edit
                                                   : TableState::Browse;
    if (expected == TableState::Insert)
        clickNavigator("nbInsert");
    else if (expected == TableState::Edit)
        clickNavigator("nbEdit");
    QWidget* first = m_form->findChild<QWidget*>(order.first());
    QVERIFY(first);
    // Focus placed as a Tab would place it, so the walk starts from the first control of the
    // order.
    first->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), order.first());

    // Twice round in each direction: each Tab reaches the next control, and the end wraps.
    QStringList forward{focusName()};
    // From order[0], 2n presses add 2n names, so the list holds the order twice and order[0]
    // again: with controls a, b, c it reads a b c a b c a.
    for (int i = 0; i < 2 * order.size(); ++i) {
        pressKey(Qt::Key_Tab);
        forward << focusName();
    }
    QCOMPARE(forward, order + order + QStringList{order.first()});
    QStringList backward{focusName()};
    for (int i = 0; i < 2 * order.size(); ++i) {
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        backward << focusName();
    }
    // Backtab from order[0] gives order[0] followed by the order reversed twice: with a, b, c it
    // reads a c b a c b a.
    QStringList reversed{order.first()};
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = order.size() - 1; i >= 0; --i)
            reversed << order.at(i);
    }
    QCOMPARE(backward, reversed);
    // Walking changed nothing.
    QCOMPARE(table().state(), expected);
    QCOMPARE(table().recordCount(), 1);
    QVERIFY(m_messages.isEmpty());
    // Leaves insert or edit by cancelling the unchanged row.
    if (expected != TableState::Browse)
        clickNavigator("nbCancel");
}

void TestSetSchedule::navigatorByKeyboard()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    m_form->wwDBGrid1->setFocus(Qt::TabFocusReason);
    // Insert in the grid starts an insert and moves focus to the name edit.
    pressKey(Qt::Key_Insert);
    QCOMPARE(table().state(), TableState::Insert);
    QCOMPARE(focusName(), QStringLiteral("wwDBEdit_TaskName"));
    pressKey(Qt::Key_Escape); // cancels; the window stays
    QCOMPARE(table().state(), TableState::Browse);
    QVERIFY(m_form->isVisible());
    QCOMPARE(table().recordCount(), 1);

    // Both F2 and Return start an edit of the current row from the grid, and Escape cancels each
    // one.
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Return}) {
        m_form->wwDBGrid1->setFocus(Qt::TabFocusReason);
        pressKey(key);
        QCOMPARE(table().state(), TableState::Edit);
        QCOMPARE(focusName(), QStringLiteral("wwDBEdit_TaskName"));
        pressKey(Qt::Key_Escape);
        QCOMPARE(table().state(), TableState::Browse);
    }

    // Ctrl+Enter posts from any control, the comment included.
    m_form->wwDBGrid1->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_F2);
    m_form->wwDBEdit_TaskParm->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(m_form->wwDBEdit_TaskParm, QStringLiteral("-q"));
    m_form->wwDBRichEdit_TaskMemo->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(m_form->wwDBRichEdit_TaskMemo, QStringLiteral("note"));
    // Ctrl+Return posts even from the memo; the memo check shows it added no line break before the
    // closing paragraph tag.
    pressKey(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(table().state(), TableState::Browse);
    QCOMPARE(table().value(QStringLiteral("taskparm")).toString(), QStringLiteral("-q"));
    QVERIFY(!table().value(QStringLiteral("taskmemo")).toString().contains(u'\n' + QStringLiteral("</p>")));

    // Ctrl+Delete in the grid asks first.
    m_form->wwDBGrid1->setFocus(Qt::TabFocusReason);
    // With Cancel as the answer the row stays; with Ok, after "Delete record?", it is deleted.
    MessageBox::setNextAnswer(QMessageBox::Cancel);
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(table().recordCount(), 1);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(MessageBox::lastRequest().text, QStringLiteral("Delete record?"));
    QCOMPARE(table().recordCount(), 0);
}

void TestSetSchedule::taskMadeWithTheKeyboardAlone()
{
    QVERIFY(openEditor());
    m_form->wwDBGrid1->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_Insert);
    // The keys go to the name edit that Insert focused.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/bin/echo"));
    pressKey(Qt::Key_Tab); // Browse
    pressKey(Qt::Key_Tab); // the parameter
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello"));
    for (int i = 0; i < 4; ++i) // the date, the time, Sunday, Monday
        pressKey(Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("DBCheckBox2"));
    // Space ticks Monday, the box that has the focus.
    pressKey(Qt::Key_Space);
    pressKey(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(table().state(), TableState::Browse);
    QCOMPARE(table().recordCount(), 1);
    QCOMPARE(table().value(QStringLiteral("taskname")).toString(), QStringLiteral("/bin/echo"));
    QCOMPARE(table().value(QStringLiteral("taskparm")).toString(), QStringLiteral("hello"));
    QCOMPARE(table().value(QStringLiteral("launchcbmon")).toString(), QStringLiteral("1"));
    // A second one, Insert pressed in the time picker this time, the comment typed too.
    m_form->wwDBDateTimePicker_LaunchTime->lineEdit()->setFocus(Qt::TabFocusReason);
    // Insert also works from the time picker's inner edit, not only from the grid.
    pressKey(Qt::Key_Insert);
    QCOMPARE(focusName(), QStringLiteral("wwDBEdit_TaskName"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/bin/date"));
    QCOMPARE(m_form->wwDBEdit_TaskName->text(), QStringLiteral("/bin/date"));
    for (int i = 0; i < 6; ++i) // Browse, the parameter, the date, the time, Sunday, Monday
        pressKey(Qt::Key_Tab);
    pressKey(Qt::Key_Space);
    pressKey(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(table().recordCount(), 2);
    // The grid lists the rows in name order, date before echo.
    QCOMPARE(gridColumn(0), (QStringList{"/bin/date", "/bin/echo"}));

    // Escape in browse state closes, with nothing to ask.
    const int asked = MessageBox::requestCount();
    pressKey(Qt::Key_Escape);
    QVERIFY(!m_form->isVisible());
    QCOMPARE(MessageBox::requestCount(), asked);
    QCOMPARE(m_modules->hourglen->TriggerList()->Entries().size(), std::size_t(2));
}

void TestSetSchedule::timePickerStepsTheSectionUnderTheCursor_data()
{
    // Cursor positions in "09:15:30 AM": 0 and 1 are the hours, 3 the first minute digit, 7 the
    // last second digit and 9 the A of AM; each row steps that section one way.
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("key");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("hours up") << 0 << int(Qt::Key_Up) << QTime(10, 15, 30);
    QTest::newRow("hours down") << 1 << int(Qt::Key_Down) << QTime(8, 15, 30);
    QTest::newRow("minutes down") << 3 << int(Qt::Key_Down) << QTime(9, 14, 30);
    QTest::newRow("seconds up") << 7 << int(Qt::Key_Up) << QTime(9, 15, 31);
    // Stepping the AM/PM section up gives 21:15:30, twelve hours later.
    QTest::newRow("AM to PM") << 9 << int(Qt::Key_Up) << QTime(21, 15, 30);
}

void TestSetSchedule::timePickerStepsTheSectionUnderTheCursor()
{
    QFETCH(int, cursor);
    QFETCH(int, key);
    QFETCH(QTime, expected);
    QVERIFY(openEditor());
    // Launch time 09:15:30, the text the steps start from.
    addTask(QStringLiteral("/a"), QVariant(), QTime(9, 15, 30), QStringLiteral("0100000"));
    QLineEdit* edit = m_form->wwDBDateTimePicker_LaunchTime->lineEdit();
    edit->setFocus(Qt::TabFocusReason);
    edit->setCursorPosition(cursor);
    pressKey(Qt::Key(key)); // in browse state: the row goes into edit state
    QCOMPARE(table().state(), TableState::Edit);
    QCOMPARE(edit->text(), QLocale().toString(expected, QStringLiteral("hh:mm:ss AP")));
    // The cursor stays in its section, so a second step goes on there.
    const QString afterOne = edit->text();
    // The opposite key must bring back 09:15:30 exactly, and the first key again must reproduce
    // afterOne.
    pressKey(Qt::Key(key == Qt::Key_Up ? Qt::Key_Down : Qt::Key_Up));
    QCOMPARE(edit->text(), QLocale().toString(QTime(9, 15, 30), QStringLiteral("hh:mm:ss AP")));
    pressKey(Qt::Key(key));
    QCOMPARE(edit->text(), afterOne);
    // Ctrl+Return posts the stepped time.
    pressKey(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(table().value(QStringLiteral("launchtime")).toTime(), expected);
}

void TestSetSchedule::commentFormatKeys()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    DBRichEdit* memo = m_form->wwDBRichEdit_TaskMemo;
    memo->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(memo, QStringLiteral("plain strong"));
    // The second word selected, then bold, italic and underlined.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
    for (const Qt::Key key : {Qt::Key_B, Qt::Key_I, Qt::Key_U})
        pressKey(key, Qt::ControlModifier);
    // Six Shift+Left presses from the end selected the six letters of "strong".
    QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("strong"));
    QTextCursor last(memo->document());
    last.movePosition(QTextCursor::End); // the format of the character before it: the "g"
    const QTextCharFormat format = last.charFormat();
    QTextCursor first(memo->document());
    first.setPosition(1); // the "p" is left as it was
    QCOMPARE(first.charFormat().fontWeight(), int(QFont::Normal));
    QVERIFY(format.fontWeight() > QFont::Normal);
    QVERIFY(format.fontItalic());
    QVERIFY(format.fontUnderline());
    pressKey(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    const QString stored = table().value(QStringLiteral("taskmemo")).toString();
    // The stored HTML carries the three formats as style properties.
    QVERIFY2(stored.contains(QStringLiteral("font-weight:700")), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("font-style:italic")), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("underline")), qPrintable(stored));
    // Ctrl+B again takes it off.
    memo->setFocus(Qt::TabFocusReason);
    // Selects the whole document before Ctrl+B; the check is on the last character, which was
    // bold.
    QTextCursor all = memo->textCursor();
    all.select(QTextCursor::Document);
    memo->setTextCursor(all);
    pressKey(Qt::Key_B, Qt::ControlModifier);
    last.movePosition(QTextCursor::End);
    QVERIFY(last.charFormat().fontWeight() <= QFont::Normal);
    pressKey(Qt::Key_Escape);
}

void TestSetSchedule::exitAfterAFailedSave_data()
{
    // Two ways to make the write fail, each with both answers to the exit question.
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<int>("answer");
    QTest::newRow("read-only folder, No") << true << int(QMessageBox::No);
    QTest::newRow("read-only folder, Yes") << true << int(QMessageBox::Yes);
    QTest::newRow("file in place of the folder, No") << false << int(QMessageBox::No);
    QTest::newRow("file in place of the folder, Yes") << false << int(QMessageBox::Yes);
}

void TestSetSchedule::exitAfterAFailedSave()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(int, answer);
    QString data = dataPath();
    if (readOnlyFolder) {
        // Owner read and execute only, no write.
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
        // A successful probe means mode bits do not stop this user; the mode is restored and the
        // row skipped.
        if (canWriteIn(data)) {
            QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("A read-only folder does not stop this user's writes (root); the rows with a file in "
                  "place of the folder show the same.");
        }
    } else {
        // Stops root too: nothing can be made under a file.
        writeBytes(m_dir->path() + QStringLiteral("/blocked"), "not a folder");
        data = m_dir->path() + QStringLiteral("/blocked/");
        m_modules.reset();
        startModules(data);
    }
    // Restores owner read, write and execute on dataPath() when the function returns, early
    // returns and failed checks included.
    struct Writable
    {
        QString folder;
        ~Writable() { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    } writable{dataPath()};

    QVERIFY(openEditor());
    postedAndTypedRow();
    clickCheckBox("DBCheckBox2");
    // Ctrl+Return posts the typed row with Monday ticked; closeEditor then fails to write and
    // reports one message.
    pressKey(Qt::Key_Return, Qt::ControlModifier);
    closeEditor();
    QCOMPARE(m_messages.size(), 1); // the failed write
    QVERIFY(table().active());

    MessageBox::setNextAnswer(MessageBox::Button(answer));
    StderrCapture errors;
    // SaveAtExit asks whether to exit despite the failed save and returns whether the program
    // ends.
    const bool ends = ScheduleSaving::SaveAtExit(nullptr, false);
    const QString written = errors.text();
    const MessageBox::Request asked = MessageBox::lastRequest();
    QVERIFY2(asked.text.startsWith(QStringLiteral("The schedule could not be saved: ")),
             qPrintable(asked.text));
    QVERIFY2(asked.text.contains(data + QStringLiteral("Hourglen.xml")), qPrintable(asked.text));
    QVERIFY2(
        asked.text.endsWith(QStringLiteral(". Exit anyway? Your changes will be kept in a recovery copy.")),
        qPrintable(asked.text));
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    // The question offers Yes and No, No being the default.
    QCOMPARE(asked.defaultButton, QMessageBox::No);
    // Unless the answer is Yes, no recovery copy exists.
    QVERIFY(ScheduleSaving::FindRecoveryCopies().isEmpty() || answer == QMessageBox::Yes);
    if (answer == QMessageBox::No) {
        QVERIFY(!ends);
        QVERIFY(table().active()); // the program goes on with the rows
        QCOMPARE(table().recordCount(), 1);
        QVERIFY(written.isEmpty());
        return;
    }
    QVERIFY(ends);
    // The copy is the file name plus ".recovered-" and the clock's date and time to the second, so
    // 2026-03-02 09:15:30 gives 20260302-091530; it lies in the configuration folder.
    const QString copy =
        ApplicationGlobal::ConfigPath + QStringLiteral("Hourglen.xml.recovered-20260302-091530");
    QCOMPARE(ScheduleSaving::FindRecoveryCopies(), QStringList{copy});
    // The copy's path is written on standard error.
    QVERIFY2(written.contains(copy), qPrintable(written));
    QCOMPARE(taskNamesIn(copy), QStringList{"/typed"});
    // The data file that could not be written still does not exist.
    QVERIFY(!QFile::exists(data + QStringLiteral("Hourglen.xml")));
}

void TestSetSchedule::recoveryCopyReportedAtStart()
{
    const QString state = m_dir->path() + QStringLiteral("/state/Quillfern/Hourglen/");
    // A recovery copy and a file whose name does not carry ".recovered-", both in the state folder
    // that init set.
    writeBytes(state + QStringLiteral("Hourglen.xml.recovered-20261212-231500"), "rows");
    writeBytes(state + QStringLiteral("Hourglen.xml.theirs-20261212-231500"), "not a recovery copy");
    const int asked = MessageBox::requestCount();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // All copies found go into one message, answered with OK.
    ScheduleSaving::ReportRecoveryCopies(nullptr);
    QCOMPARE(MessageBox::requestCount(), asked + 1); // one message
    const QString text = MessageBox::lastRequest().text;
    QVERIFY2(text.contains(state + QStringLiteral("Hourglen.xml.recovered-20261212-231500")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("theirs")));
    QVERIFY(QFile::remove(state + QStringLiteral("Hourglen.xml.recovered-20261212-231500")));
    // With the copy removed, nothing is reported and no answer is consumed.
    ScheduleSaving::ReportRecoveryCopies(nullptr); // none left: no message
    QCOMPARE(MessageBox::requestCount(), asked + 1);
}

void TestSetSchedule::outsideRewrite_data()
{
    QTest::addColumn<int>("answer");
    // Save, Discard and Cancel stand for Keep mine, Load theirs and Cancel.
    QTest::newRow("Keep mine") << int(QMessageBox::Save);
    QTest::newRow("Load theirs") << int(QMessageBox::Discard);
    QTest::newRow("Cancel") << int(QMessageBox::Cancel);
}

void TestSetSchedule::outsideRewrite()
{
    QFETCH(int, answer);
    QVERIFY(openEditor());
    // The first editor saves /first on closing, so the file exists before the second opening.
    addTask(QStringLiteral("/first"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    closeEditor();
    QVERIFY(openEditor());
    // /mine lives only in the table, not yet in the file.
    addTask(QStringLiteral("/mine"), QVariant(), QTime(9, 0), QStringLiteral("0010000"));
    // Another program rewrites the file while the editor is open.
    const QByteArray theirs = fileBytes(scheduleFile()).replace("/first", "/theirs");
    writeBytes(scheduleFile(), theirs);

    MessageBox::setNextAnswer(MessageBox::Button(answer));
    // On closing the editor finds the file changed and asks which version to keep.
    clickButton("BitBtn_Close");
    const MessageBox::Request asked = MessageBox::lastRequest();
    QCOMPARE(asked.text,
             QStringLiteral("The schedule file was changed by another program. Keep your version "
                            "(the other one is kept as a backup copy) or load theirs (your unsaved "
                            "changes are dropped)?"));
    QCOMPARE(asked.captions.value(QMessageBox::Save), QStringLiteral("Keep mine"));
    QCOMPARE(asked.captions.value(QMessageBox::Discard), QStringLiteral("Load theirs"));
    QVERIFY(asked.buttons.testFlag(QMessageBox::Cancel));
    // The backup is the file name plus ".theirs-" and the clock stamp, 20260302-091530, next to
    // the file.
    const QString backup = dataPath() + QStringLiteral("Hourglen.xml.theirs-20260302-091530");
    if (answer == QMessageBox::Cancel) {
        QVERIFY(m_form->isVisible());
        QCOMPARE(fileBytes(scheduleFile()), theirs); // nothing overwritten
        QVERIFY(!QFile::exists(backup));
        QCOMPARE(table().recordCount(), 2);
        // Closing again asks the same question; Discard answers it, so the queued answer is used
        // and the file stays as the other program wrote it.
        MessageBox::setNextAnswer(QMessageBox::Discard);
        closeEditor();
        QCOMPARE(fileBytes(scheduleFile()), theirs);
        return;
    }
    QVERIFY(!m_form->isVisible());
    TForm_SetSchedule::Release(std::move(m_form));
    QVERIFY(m_messages.isEmpty());
    QStringList listed;
    for (const TRec& entry : m_modules->hourglen->TriggerList()->Entries())
        listed << entry.taskname;
    listed.sort();
    if (answer == QMessageBox::Save) {
        // Keep mine: their version is kept in the backup, and the file and trigger list get the
        // editor's rows, /first and /mine.
        QCOMPARE(fileBytes(backup), theirs);
        QStringList names = taskNamesIn(scheduleFile());
        names.sort();
        QCOMPARE(names, (QStringList{"/first", "/mine"}));
        QCOMPARE(listed, (QStringList{"/first", "/mine"}));
    } else {
        // Load theirs: no backup, the file untouched, and the trigger list built from their file.
        QVERIFY(!QFile::exists(backup));
        QCOMPARE(fileBytes(scheduleFile()), theirs);
        QCOMPARE(listed, QStringList{"/theirs"});
    }
}

void TestSetSchedule::outsideRewriteBeforeReopening()
{
    // Rows held after a failed write, and meanwhile another program writes the file.
    writeBytes(m_dir->path() + QStringLiteral("/blocked"), "not a folder");
    const QString data = m_dir->path() + QStringLiteral("/blocked/");
    m_modules.reset();
    startModules(data);
    QVERIFY(openEditor());
    addTask(QStringLiteral("/mine"), QVariant(), QTime(9, 0), QStringLiteral("0010000"));
    closeEditor();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(table().active());
    QVERIFY(QFile::remove(m_dir->path() + QStringLiteral("/blocked")));
    // A packet written by hand holding a single row, /theirs, with Sunday ticked.
    const QByteArray theirs = scheduleHead() +
                              "<PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA><ROWDATA><ROW RowState=\"4\" "
                              "taskname=\"/theirs\" launchtime=\"08:00:00000\" launchcbsun=\"1\" "
                              "launchcbmon=\"0\" launchcbtue=\"0\" launchcbwed=\"0\" launchcbthu=\"0\" "
                              "launchcbfri=\"0\" launchcbsat=\"0\"/></ROWDATA></DATAPACKET>";
    writeBytes(data + QStringLiteral("Hourglen.xml"), theirs);

    MessageBox::setNextAnswer(QMessageBox::Cancel);
    // Open checks the file first; Cancel leaves no editor and the held rows as they were.
    QVERIFY(!TForm_SetSchedule::Open(nullptr)); // where the user was: no editor, the rows held
    QVERIFY(MessageBox::lastRequest().text.startsWith(QStringLiteral("The schedule file was changed")));
    QVERIFY(table().active());
    QCOMPARE(table().value(QStringLiteral("taskname")).toString(), QStringLiteral("/mine"));

    // Discard loads their file; the editor opens on its single row, and closing leaves the bytes
    // as written.
    MessageBox::setNextAnswer(QMessageBox::Discard);
    QVERIFY(openEditor());
    QCOMPARE(gridColumn(0), QStringList{"/theirs"});
    closeEditor();
    QCOMPARE(fileBytes(data + QStringLiteral("Hourglen.xml")), theirs);
}

void TestSetSchedule::unusableSchedulePath_data()
{
    // kind picks how the schedule path is spoiled; reason is a piece of text the messages must
    // contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
    QTest::newRow("dangling link") << "link"
                                   << "symbolic link";
    QTest::newRow("empty file") << "empty"
                                << "Missing data provider or data packet. The file";
    QTest::newRow("broken packet") << "broken"
                                   << "cannot be read";
    QTest::newRow("unreadable") << "unreadable"
                                << "Permission denied";
}

void TestSetSchedule::unusableSchedulePath()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = scheduleFile();
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"link") {
        // A link that points at a file that does not exist.
        QVERIFY(QFile::link(m_dir->path() + QStringLiteral("/gone.xml"), path));
    } else if (kind == u"empty") {
        writeBytes(path, QByteArray());
    } else if (kind == u"broken") {
        writeBytes(path, "<?xml version=\"1.0\"?><NOT A PACKET");
    } else {
        // Only the head of a packet, made unreadable by clearing every permission.
        writeBytes(path, scheduleHead());
        QVERIFY(QFile::setPermissions(path, QFile::Permissions()));
        QFile probe(path);
        // A user that can still open it is root; permissions are restored and the row skipped.
        if (probe.open(QIODevice::ReadOnly)) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            QSKIP("This user (root) reads any file; the other rows show the same message.");
        }
    }
    // The path's state before any reading, compared afterwards.
    const QFileInfo before(path);

    // At start: the trigger list cannot be read, and the message says which file and why.
    QString atStart;
    // LoadTriggerList throws a std::exception whose text must name the path and the reason.
    try {
        m_modules->hourglen->LoadTriggerList();
    } catch (const std::exception& error) {
        atStart = QString::fromUtf8(error.what());
    }
    QVERIFY2(atStart.contains(path), qPrintable(atStart));
    QVERIFY2(atStart.contains(reason), qPrintable(atStart));

    // The editor does not open on an empty table in its place.
    m_form = TForm_SetSchedule::Open(nullptr);
    QVERIFY(!m_form);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(path), qPrintable(m_messages.first()));
    QVERIFY2(m_messages.first().contains(reason), qPrintable(m_messages.first()));
    QVERIFY(!table().active());

    // Untouched.
    const QFileInfo after(path);
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.exists(), before.exists());
    if (kind == u"folder")
        QVERIFY(QDir(path).isEmpty());
    if (kind == u"link")
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/gone.xml")));
    if (kind == u"unreadable")
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    else if (kind != u"folder" && kind != u"link")
        QCOMPARE(QFileInfo(path).size(), before.size());
}

void TestSetSchedule::gridColumnsShowWholeValues()
{
    QVERIFY(openEditor());
    // A late date and a time with two-digit parts give the longest texts to fit.
    addTask(QStringLiteral("/a"), QDate(2026, 12, 28), QTime(22, 58, 58), QStringLiteral("0000000"));
    addTask(QStringLiteral("/b"), QVariant(), QTime(8, 0, 1), QStringLiteral("0100000"));
    DBGrid* grid = m_form->wwDBGrid1;
    const QFontMetrics metrics = grid->fontMetrics();
    const QFontMetrics titles = grid->horizontalHeader()->fontMetrics();
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        const int width = grid->columnWidth(column);
        const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
        // Each width must exceed the title text and every value text in its column.
        QVERIFY2(width > titles.horizontalAdvance(title), qPrintable(title));
        for (const QString& value : gridColumn(column))
            QVERIFY2(width > metrics.horizontalAdvance(value), qPrintable(value));
    }
    // The least widths are the display widths.
    QVERIFY(grid->columnWidth(0) >= grid->columnWidthFor(table().fieldByName(QStringLiteral("taskname"))));
    QVERIFY(grid->columnWidth(1) >= grid->columnWidthFor(table().fieldByName(QStringLiteral("taskparm"))));
    // The time as the time picker shows it.
    QCOMPARE(gridColumn(3).first(), QLocale().toString(QTime(22, 58, 58), QStringLiteral("hh:mm:ss AP")));
    table().first();
    QCOMPARE(m_form->wwDBDateTimePicker_LaunchTime->text(), gridColumn(3).first());
    // Every column of a field fits in the grid at the design size; the computed ones after them are
    // reached by scrolling.
    int total = grid->verticalHeader()->width();
    // fieldCount counts the field columns only.
    for (int column = 0; column < grid->fieldCount(); ++column)
        total += grid->columnWidth(column);
    QVERIFY2(total <= grid->viewport()->width() + grid->verticalHeader()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(total).arg(grid->viewport()->width())));
}

void TestSetSchedule::maximiseAndRestoreKeepsColumns()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/a"), QDate(2026, 12, 28), QTime(22, 58, 58), QStringLiteral("0000000"));
    DBGrid* grid = m_form->wwDBGrid1;
    QList<int> widths;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        widths << grid->columnWidth(column);
    // Widths, grid place and window size before maximising, compared after restoring.
    const QRect place = grid->geometry();
    const QSize size = m_form->size();
    // Maximised, the window widens and the first column grows with it.
    m_form->showMaximized();
    QTRY_VERIFY(m_form->width() > size.width());
    QTRY_VERIFY(grid->columnWidth(0) > widths.at(0));
    // Back to normal size, the widths and the grid's place must be exactly as before.
    m_form->showNormal();
    QTRY_COMPARE(m_form->size(), size);
    QList<int> back;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        back << grid->columnWidth(column);
    QCOMPARE(back, widths);
    QCOMPARE(grid->geometry(), place);
}

void TestSetSchedule::runIfMissedFromTheKeyboard()
{
    QVERIFY(openEditor());
    addTask(QStringLiteral("/bin/true"), QVariant(), QTime(8, 0), QStringLiteral("0100000"));
    DBCheckBox* const box = control<DBCheckBox>("DBCheckBox_LaunchIfMissed");
    // The ampersand makes M the mnemonic, so Alt+M reaches the box.
    QCOMPARE(box->text(), QStringLiteral("Run if &missed"));
    QCOMPARE(box->checkState(), Qt::Unchecked);
    // The box sits on Panel1.
    QCOMPARE(box->parentWidget(), m_form->Panel1);
    // In the tab order after the weekday ticks and before the comment, both ways.
    m_form->DBCheckBox7->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_form->DBCheckBox7, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() == m_form->wwDBRichEdit_TaskMemo ||
            m_form->wwDBRichEdit_TaskMemo->isAncestorOf(QApplication::focusWidget()));
    box->setFocus(Qt::TabFocusReason);
    // Backtab from the box returns to Saturday's box, DBCheckBox7.
    QTest::keyClick(box, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), m_form->DBCheckBox7);

    // Alt+M ticks it, which starts an edit; the post keeps it.
    // Alt+M goes through the window's shortcuts; the box clicks itself a moment later.
    QTest::keySequence(m_form->windowHandle(), QKeySequence(Qt::ALT | Qt::Key_M));
    QTRY_COMPARE(box->checkState(), Qt::Checked);
    QCOMPARE(table().state(), TableState::Edit);
    // The field is stored as the text "1".
    QCOMPARE(table().value(QStringLiteral("launchifmissed")), QVariant(QStringLiteral("1")));
    clickNavigator("nbPost");
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    clickButton("BitBtn_Close");
    TForm_SetSchedule::Release(std::move(m_form));

    QCOMPARE(m_modules->hourglen->TriggerList()->Entries().at(0).launchifmissed, QStringLiteral("1"));
    // In the written row the attribute follows launchcbsat and ends the row.
    QVERIFY(fileBytes(scheduleFile()).contains("launchcbsat=\"0\" launchifmissed=\"1\"/>"));
}

void TestSetSchedule::runColumnsShowTheRunsAndAreNotSaved()
{
    // Monday, 2 March 2026, 09:15:30 in Berlin; the history of this version in a state folder of
    // the test's own.
    const QTimeZone berlin("Europe/Berlin");
    // With the zone set, wall-clock times convert as in Berlin.
    m_clock->SetZone(berlin);
    m_clock->Set(QDateTime(QDate(2026, 3, 2), QTime(9, 15, 30)));
    // The environment and version are changed for this test only; Restore puts them back on every
    // exit path.
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", m_dir->filePath(QStringLiteral("state")).toLocal8Bit());
    const QString oldVersion = VersionInformation::Values.ProductVersion;
    VersionInformation::Values.ProductVersion = QStringLiteral("2.0.0.0");
    struct Restore
    {
        QByteArray state;
        QString version;
        ~Restore()
        {
            qputenv("XDG_STATE_HOME", state);
            VersionInformation::Values.ProductVersion = version;
        }
    } restore{oldState, oldVersion};
    const QString historyFile =
        m_dir->filePath(QStringLiteral("state/Quillfern/Hourglen/2.0.0.0/history.sqlite"));
    QVERIFY(QDir().mkpath(QFileInfo(historyFile).path()));
    // Converts a Berlin wall-clock time in 2026 to milliseconds since the epoch.
    const auto ms = [&](int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), berlin).toMSecsSinceEpoch();
    };
    RunHistoryFixture::Database history(historyFile);
    QVERIFY2(history.ok(), qPrintable(history.error()));
    RunHistoryFixture::Row ran;
    ran.task = QStringLiteral("/opt/a");
    // The due time in whole seconds, hence the division by 1000.
    ran.dueUtc = ms(3, 2, 8, 0, 0) / 1000;
    ran.startedMs = ms(3, 2, 8, 0, 1);
    ran.endedMs = ms(3, 2, 8, 0, 4);
    ran.exitStatus = 0;
    QVERIFY(history.add({ran}));

    QVERIFY(openEditor());
    addTask(QStringLiteral("/opt/b"), QDate(2026, 3, 10), QTime(7, 30), QStringLiteral("0000000"));
    // /opt/a runs on Mondays and Tuesdays at 08:00.
    addTask(QStringLiteral("/opt/a"), QVariant(), QTime(8, 0), QStringLiteral("0110000"));
    const TableModel* model = m_form->wwDBGrid1->tableModel();
    // Eight columns: the four fields, then four computed ones.
    QCOMPARE(model->columnCount(), 8);
    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles << model->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"Task Name", "Task Parameter", "Launch Date", "Launch Time", "Days",
                                  "Next Run", "Last Run", "Result"}));
    QCOMPARE(gridColumn(0), (QStringList{"/opt/a", "/opt/b"}));
    QCOMPARE(gridColumn(4), (QStringList{"Mo Tu", ""}));
    // At Monday 09:15:30 Monday's 08:00 run is past, so /opt/a next runs Tuesday 3 March at 08:00;
    // /opt/b runs on its date, 10 March at 07:30.
    QCOMPARE(gridColumn(5), (QStringList{"2026-03-03 08:00:00", "2026-03-10 07:30:00"}));
    // Last Run shows the start of the recorded run, 08:00:01, and "-" where there is none.
    QCOMPARE(gridColumn(6), (QStringList{"2026-03-02 08:00:01", "-"}));
    QCOMPARE(gridColumn(7), (QStringList{"exit 0", "-"}));
    // Computed cells cannot be edited.
    QVERIFY(!(model->flags(model->index(0, 5)) & Qt::ItemIsEditable));

    // An edit shows at once; a run the engine records shows within the refresh.
    table().first();
    table().edit();
    // Tuesday off and Wednesday on: the next run moves to Wednesday 4 March at 08:00 and Days
    // reads "Mo We".
    table().setValue(QStringLiteral("launchcbtue"), QStringLiteral("0"));
    table().setValue(QStringLiteral("launchcbwed"), QStringLiteral("1"));
    table().post();
    QCOMPARE(gridColumn(4).at(0), QStringLiteral("Mo We"));
    QCOMPARE(gridColumn(5).at(0), QStringLiteral("2026-03-04 08:00:00"));
    RunHistoryFixture::Row missing;
    missing.task = QStringLiteral("/opt/b");
    missing.dueUtc = ms(3, 2, 9, 0, 0) / 1000;
    missing.startedMs = ms(3, 2, 9, 0, 0);
    missing.outcome = QStringLiteral("not found");
    QVERIFY(history.add({missing}));
    // Up to ten seconds for the refresh to pick up the new run.
    QTRY_COMPARE_WITH_TIMEOUT(gridColumn(7), (QStringList{"exit 0", "not found"}), 10000);
    // A run with only a start shows that start, 09:00:00.
    QCOMPARE(gridColumn(6).at(1), QStringLiteral("2026-03-02 09:00:00"));

    // A click on a computed title sorts nothing.
    const QString index = table().indexName();
    clickTitle(5);
    QCOMPARE(table().indexName(), index);

    clickButton("BitBtn_Close");
    TForm_SetSchedule::Release(std::move(m_form));
    const QByteArray bytes = fileBytes(scheduleFile());
    // The file holds 12 field definitions, and neither computed titles nor computed values are
    // written.
    QCOMPARE(bytes.count("<FIELD "), 12);
    for (const char* computed : {"Days", "Next", "Result", "2026-03-04", "exit 0"})
        QVERIFY2(!bytes.contains(computed), computed);
}

// A desktop wide enough for the editor to show every column of its grid when maximised.
const char WideScreen[] = R"({
    "screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 900, "logicalDpi": 96, "dpr": 1}]
})";

// The test class runs on the single 1600 by 900 screen described above.
HOURGLEN_TEST_MAIN_ON_SCREENS(TestSetSchedule, WideScreen)
#include "tst_SetSchedule.moc"
