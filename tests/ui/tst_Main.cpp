// The main window: its parts and their look, the date-time label, centring, the menu and the
// windows it opens, the first building of the trigger list, ticks that launch due tasks without the
// user-interface thread, and the close sequence with and without running launch threads.

#include "MainFixture.h"
#include "common/ScheduleFixture.h"
#include "common/TestMain.h"

#include "support/CommonFormPlacement.h"
#include "toolkit/table/ClientTable.h"
#include "toolkit/table/DataSource.h"
#include "toolkit/widgets/DBCheckBox.h"
#include "toolkit/widgets/DBEdit.h"
#include "toolkit/widgets/DBNavigator.h"
#include "toolkit/widgets/ErrorReport.h"
#include "toolkit/widgets/MessageBox.h"
#include "trigger/LaunchThreadList.h"
#include "trigger/ZylTimer.h"
#include "ui/ScheduleSaving.h"
#include "ui/SetSchedule.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Builds a UTC time on the tests' fixed day, 2026-12-09, which is a Wednesday; the tests set the
// fixture's clock with it.
QDateTime Utc(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 9), QTime(h, m, s, ms), Qt::UTC);
}

// Counts exact matches only, so an indented trace line and an unindented one are different lines.
int countOf(const QStringList& lines, const QString& line)
{
    return int(lines.count(line));
}

} // namespace

class TestMain : public QObject
{
    Q_OBJECT

private slots:
    // Every error report is collected in m_reported so a test can check how many reports there
    // were and what they said.
    void init()
    {
        ErrorReport::setReporter([this](const QString& message) { m_reported << message; });
    }
    // Removes the reporter and empties the list so the next test starts with no reports.
    void cleanup()
    {
        ErrorReport::setReporter({});
        m_reported.clear();
    }

    void partsAsStored()
    {
        MainWindowModules m;
        TForm_Hourglen& form = *m.form;
        QCOMPARE(form.objectName(), QStringLiteral("Form_Hourglen"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Hourglen"));
        QCOMPARE(form.centralWidget(), form.Panel1());
        QCOMPARE(form.Label_Notification()->parent(), form.Panel1());
        QCOMPARE(form.Label_Notification()->text(), QString());
        QCOMPARE(form.Label_Notification()->palette().color(QPalette::Window), QColor(166, 202, 240));
        QVERIFY(form.Label_Notification()->autoFillBackground());
        QCOMPARE(form.Label_DateTime()->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QCOMPARE(form.Label_DateTime()->alignment(), Qt::AlignCenter);
        QCOMPARE(form.Label_DateTime()->font().pixelSize(), 24);
        QCOMPARE(form.Panel1()->font().pixelSize(), 19);
        // The stored 10-pixel font ends as an 8-point font 11 pixels high.
        QCOMPARE(form.font().pointSize(), 8);
        QCOMPARE(QFontInfo(form.font()).pixelSize(), 11);
        QCOMPARE(form.ZylTimer_Action()->Interval(), 0.3);
        QVERIFY(form.ZylTimer_Action()->Enabled());
        QCOMPARE(form.Tag, 0);
        QVERIFY(!form.LaunchThreadList().Exists());
        QCOMPARE(FormatSettings.Get().ShortDateFormat, QStringLiteral("mm/dd/yyyy"));
        // m.lines holds BEG/END trace lines; a call made inside another is indented by a tab. The
        // tab-indented line right after FormCreate's BEG shows the placement read nested in it.
        const qsizetype created = m.lines.indexOf(QStringLiteral("BEG    TForm_Hourglen.FormCreate"));
        QVERIFY(created >= 0);
        // The placement is read inside the creation.
        QCOMPARE(m.lines.at(created + 1), QStringLiteral("\tBEG    CommonFormPlacement.ReadFormParameters"));
        // FormCreate's END must come after both the BEG at created+1 and the END of the placement
        // read.
        QVERIFY(m.lines.indexOf(QStringLiteral("END    TForm_Hourglen.FormCreate")) > created + 2);
        // The client area as stored.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The panel's size is polled because layout can settle after the window is first exposed.
        QTRY_COMPARE(form.Panel1()->size(), QSize(418, 215));
    }

    void menuWithMnemonicsAndIcons()
    {
        MainWindowModules m;
        TForm_Hourglen& form = *m.form;
        QCOMPARE(form.menuBar()->objectName(), QStringLiteral("MainMenu1"));
        // findChild returns null when no child has that name, so the next check confirms both
        // menus exist before their titles are read.
        const auto menu = [&](const char* name) { return form.findChild<QMenu*>(QLatin1String(name)); };
        const auto item = [&](const char* name) { return form.findChild<QAction*>(QLatin1String(name)); };
        QVERIFY(menu("MenuItemFile") && menu("MenuItemHelp"));
        QCOMPARE(menu("MenuItemFile")->title(), QStringLiteral("&File"));
        QCOMPARE(menu("MenuItemHelp")->title(), QStringLiteral("&Help"));
        QCOMPARE(item("MenuItemFile_ScheduleEvent")->text(), QStringLiteral("&Schedule an event"));
        QCOMPARE(item("MenuItemFile_Exit")->text(), QStringLiteral("E&xit"));
        QCOMPARE(item("MenuItemHelp_About")->text(), QStringLiteral("&About"));
        QCOMPARE(item("MenuItemFile_NotifyOnFailures")->text(), QStringLiteral("&Notify on failures"));
        QCOMPARE(item("MenuItemFile_StartAtLogin")->text(), QStringLiteral("Start at &login"));
        QList<QAction*> fileItems = menu("MenuItemFile")->actions();
        // Separators are dropped so the comparison fixes only the order of the real items.
        fileItems.removeIf([](const QAction* a) { return a->isSeparator(); });
        QCOMPARE(fileItems,
                 (QList<QAction*>{item("MenuItemFile_ScheduleEvent"), item("MenuItemFile_NotifyOnFailures"),
                                  item("MenuItemFile_StartAtLogin"), item("MenuItemFile_Exit")}));
        QCOMPARE(form.PngImageList1().count(), 2);
        for (int i = 0; i < 2; ++i) {
            const QImage image = form.PngImageList1().image(i);
            QCOMPARE(image.size(), QSize(16, 16));
            // Drawn, and on the window background: some pixels opaque, the corners see-through.
            QVERIFY(qAlpha(image.pixel(8, 8)) == 255);
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        }
        QVERIFY(!item("MenuItemFile_ScheduleEvent")->icon().isNull());
        QVERIFY(!item("MenuItemHelp_About")->icon().isNull());
        QVERIFY(item("MenuItemFile_Exit")->icon().isNull());
    }

    // The rows show a 12-hour clock with two-digit hours: 00:30 shows as 12:30 AM, 12:00 as 12:00
    // PM, and 13:05 as 01:05 PM. The AM/PM designators stay in English whatever TimeAMString
    // holds, while the time separator comes from the settings.
    void labelTexts_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("am");
        QTest::addColumn<QString>("text");
        QTest::newRow("after midnight")
            << QTime(0, 30, 15) << QChar(u':') << QString("AM") << QStringLiteral("12/09/2026\n12:30:15 AM");
        QTest::newRow("afternoon") << QTime(13, 5, 0) << QChar(u':') << QString("AM")
                                   << QStringLiteral("12/09/2026\n01:05:00 PM");
        QTest::newRow("noon") << QTime(12, 0, 0) << QChar(u':') << QString("AM")
                              << QStringLiteral("12/09/2026\n12:00:00 PM");
        QTest::newRow("evening") << QTime(21, 5, 7) << QChar(u':') << QString("AM")
                                 << QStringLiteral("12/09/2026\n09:05:07 PM");
        QTest::newRow("the locale's designators are not used")
            << QTime(9, 5, 7) << QChar(u':') << QString("vorm.") << QStringLiteral("12/09/2026\n09:05:07 AM");
        QTest::newRow("the locale's time separator is")
            << QTime(13, 5, 0) << QChar(u'.') << QString("AM") << QStringLiteral("12/09/2026\n01.05.00 PM");
    }

    void labelTexts()
    {
        QFETCH(QTime, time);
        QFETCH(QChar, separator);
        QFETCH(QString, am);
        QFETCH(QString, text);
        MainWindowModules m;
        // The settings are copied, changed and set back as a whole; the new separator and
        // designator are what DateTimeText reads.
        TFormatSettings settings = FormatSettings.Get();
        settings.TimeSeparator = separator;
        settings.TimeAMString = am;
        FormatSettings.Set(settings);
        const QDateTime at(QDate(2026, 12, 9), time, Qt::UTC);
        // The static DateTimeText is checked directly first; the ticks must then produce the same
        // text.
        QCOMPARE(TForm_Hourglen::DateTimeText(at, at), text);
        // The ticks show it in the label.
        m.clock->Set(at);
        QTRY_COMPARE(m.form->Label_DateTime()->text(), text);
    }

    // The fixture's clock starts at 21:05:07 UTC, so creation alone must already have put 09:05:07
    // PM in the label.
    void labelSetByCreationAndOnlyWhenTheTextChanges()
    {
        MainWindowModules m;
        // Before the window is shown, the creation has set the date and time.
        QCOMPARE(m.form->Label_DateTime()->text(), QStringLiteral("12/09/2026\n09:05:07 PM"));
        // The timer is stopped so only the hand-made tick calls below can change the label.
        m.form->ZylTimer_Action()->SetEnabled(false);
        QLabel* label = m.form->Label_DateTime();
        label->setText(QStringLiteral("changed by hand"));
        // Ticks within the same second post nothing, so the label keeps what it has.
        for (int i = 0; i < 3; ++i)
            m.form->ZylTimer_ActionTimer(m.form->ZylTimer_Action());
        // Anything a tick posted would be delivered here; the label keeping the hand-set text
        // proves nothing was posted.
        QCoreApplication::processEvents();
        QCOMPARE(label->text(), QStringLiteral("changed by hand"));
        // One second later the text differs from the last one shown, so the next tick posts it.
        m.clock->AdvanceMSecs(1000);
        m.form->ZylTimer_ActionTimer(m.form->ZylTimer_Action());
        QTRY_COMPARE(label->text(), QStringLiteral("12/09/2026\n09:05:08 PM"));
    }

    void resizeCentresTheLabel()
    {
        MainWindowModules m;
        TForm_Hourglen& form = *m.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Centred means integer halves: a panel 701 wide with a label 200 wide puts the label at x
        // = 350 - 100 = 250.
        const auto centred = [&form] {
            const QWidget* panel = form.Panel1();
            const QLabel* label = form.Label_DateTime();
            return label->pos() ==
                   QPoint(panel->width() / 2 - label->width() / 2, panel->height() / 2 - label->height() / 2);
        };
        QTRY_VERIFY(centred());
        // The notification label lies across the top of the panel, 24 pixels high and as wide as
        // the panel.
        QCOMPARE(form.Label_Notification()->geometry(), QRect(0, 0, form.Panel1()->width(), 24));
        form.resize(701, 433);
        QTRY_COMPARE(form.Panel1()->width(), 701);
        QTRY_VERIFY(centred());
        QCOMPARE(form.Label_Notification()->geometry(), QRect(0, 0, 701, 24));
        QVERIFY(m.lines.contains(QStringLiteral("BEG    TForm_Hourglen.FormResize")));
        // A longer text changes the label's size where it stands; only a resize centres it again.
        const QPoint before = form.Label_DateTime()->pos();
        const int width = form.Label_DateTime()->width();
        // The long date format widens the label; advancing a second makes a tick post the new
        // text.
        FormatSettings.SetShortDateFormat(QStringLiteral("dddd, mmmm dd, yyyy"));
        m.clock->AdvanceMSecs(1000);
        QTRY_VERIFY(form.Label_DateTime()->width() > width);
        QCOMPARE(form.Label_DateTime()->pos(), before);
        QVERIFY(!centred());
        form.resize(702, 433);
        QTRY_VERIFY(centred());
    }

    void firstShowingBuildsTheListOnce()
    {
        MainWindowModules m;
        TForm_Hourglen& form = *m.form;
        // A file written as the editor does: one task.
        ClientTable& table = m.hourglen->ClientDataSet_Schedule();
        m.hourglen->EvaluateCdsStructure();
        table.insert();
        table.setValue(QStringLiteral("taskname"), QStringLiteral("/opt/job"));
        table.setValue(QStringLiteral("launchtime"), QTime(8, 0));
        table.post();
        // Closing the data set writes the row to the file; the trigger list is still empty because
        // nothing has read it yet.
        m.hourglen->DataSetClose();
        QCOMPARE(m.hourglen->TriggerList()->Count(), 0);
        m.lines.clear();
        // Shown without being activated (focus-stealing prevention, started minimised).
        form.setAttribute(Qt::WA_ShowWithoutActivating);
        form.show();
        // Tag changes from 0 to 1 on the first showing, and that showing loads the one task from
        // the file.
        QCOMPARE(form.Tag, 1);
        QCOMPARE(m.hourglen->TriggerList()->Count(), 1);
        // The launch time is kept as text in the list's entries, 08:00 becoming "08:00:00".
        QCOMPARE(m.hourglen->TriggerList()->Entries().front().launchtime, QStringLiteral("08:00:00"));
        const qsizetype shown = m.lines.indexOf(QStringLiteral("BEG    TForm_Hourglen.FormShow"));
        QVERIFY(shown >= 0);
        // The tab-indented LoadTriggerList line right after FormShow's BEG shows the list is built
        // inside the showing.
        QCOMPARE(m.lines.at(shown + 1), QStringLiteral("\tBEG    TDataModule_Hourglen.LoadTriggerList"));
        // Activations afterwards do not build it again.
        form.activateWindow();
        QTRY_VERIFY(m.lines.contains(QStringLiteral("BEG    TForm_Hourglen.FormActivate")));
        form.hide();
        form.show();
        // After an activation and a second showing there is still exactly one load in the trace.
        QCOMPARE(countOf(m.lines, QStringLiteral("\tBEG    TDataModule_Hourglen.LoadTriggerList")), 1);
    }

    // A schedule file that cannot be parsed must be reported exactly once, must still mark the
    // first showing done, and must leave the timer running.
    void unreadableScheduleIsReportedAndTicksGoOn()
    {
        MainWindowModules m;
        QFile file(m.hourglen->ClientDataSet_Schedule().fileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<not a data packet");
        file.close();
        m.form->show();
        QCOMPARE(m_reported.size(), 1);
        // The engine's own message.
        QVERIFY2(m_reported.front().startsWith(QStringLiteral("Error in datapacket at line 1, column ")),
                 qPrintable(m_reported.front()));
        QCOMPARE(m.form->Tag, 1);
        QVERIFY(m.form->ZylTimer_Action()->Enabled());
        m.clock->AdvanceMSecs(3000);
        // Three seconds after the start time of 21:05:07 the label must show 21:05:10, so the
        // ticks go on.
        QTRY_COMPARE(m.form->Label_DateTime()->text(), QStringLiteral("12/09/2026\n09:05:10 PM"));
    }

    void dueTaskLaunchedByTheTick()
    {
        MainWindowModules m;
        const QString job = m.program(QStringLiteral("job one.sh"));
        // due() builds a list entry from program, parameter text and time. The parameter text "
        // --now \"a b\" " is expected to start as "--now a b": the quotes are gone and the outer
        // spaces dropped.
        m.setList(
            {MainWindowModules::due(job, QStringLiteral(" --now \"a b\" "), QStringLiteral("21:05:09")),
             MainWindowModules::due(m.program(QStringLiteral("later.sh")), {}, QStringLiteral("21:06:00"))});
        // 100 ms into 21:05:09 the first entry is due; later.sh at 21:06:00 is not.
        m.clock->Set(Utc(21, 5, 9, 100));
        QTRY_COMPARE(m.launcher->started(), QStringList{job + QStringLiteral(" --now a b")});
        // The thread count falls back to 0 once the launch thread ends, but the list itself
        // remains.
        QTRY_COMPARE(m.form->LaunchThreadList().Count(), 0);
        QVERIFY(m.form->LaunchThreadList().Exists());
        QTRY_VERIFY(m.lines.contains(QStringLiteral("BEG    TForm_Hourglen.ThreadTerminateHandler")));
        QVERIFY(m.lines.contains(QStringLiteral("BEG    TForm_Hourglen.TriggerAlarmProcess")));
        // Further ticks in that second and after it launch nothing more.
        m.clock->AdvanceMSecs(1500);
        QTRY_COMPARE(m.form->Label_DateTime()->text(), QStringLiteral("12/09/2026\n09:05:10 PM"));
        QCOMPARE(m.launcher->started().size(), 1);
    }

    // A program that does not exist is traced as "Cannot start", marked fired so it is not tried
    // again, never reaches the launcher, and is not reported.
    void missingProgramCountsAsLaunched()
    {
        MainWindowModules m;
        const QString missing = m.dir.filePath(QStringLiteral("gone.sh"));
        m.setList({MainWindowModules::due(missing, {}, QStringLiteral("21:05:08"))});
        m.clock->Set(Utc(21, 5, 8, 100));
        QTRY_VERIFY(!m.lines.filter(QStringLiteral("Cannot start \"") + missing).isEmpty());
        QCOMPARE(m.hourglen->TriggerList()->Entries().front().fired, 1);
        QVERIFY(m.launcher->started().isEmpty());
        QTRY_COMPARE(m.form->LaunchThreadList().Count(), 0);
        QVERIFY(m_reported.isEmpty());
    }

    // The status line: the next run, a failed start until the task starts again, then the next run.
    void statusLineShowsNextRunAndFailure()
    {
        MainWindowModules m;
        // dir.filePath only names the file without creating it, so the program is missing at the
        // first run.
        const QString task = m.dir.filePath(QStringLiteral("late job.sh"));
        m.setList({MainWindowModules::due(task, {}, QStringLiteral("21:05:09"))});
        // Before the run, the status names the task and its time of day only.
        QTRY_COMPARE(m.form->Label_Status()->text(),
                     QStringLiteral("Next: ") + task + QStringLiteral(" at 21:05:09"));
        m.clock->Set(Utc(21, 5, 9, 100));
        // The failure line gives the task, the reason and the time it was due.
        QTRY_COMPARE(m.form->Label_Status()->text(),
                     QStringLiteral("Failed: ") + task + QStringLiteral(": not found at 21:05:09"));
        QTRY_COMPARE(m.form->LaunchThreadList().Count(), 0);
        // Still failed on later ticks; the next run is tomorrow's.
        m.clock->AdvanceMSecs(1000);
        QTRY_COMPARE(m.form->Label_DateTime()->text(), QStringLiteral("12/09/2026\n09:05:10 PM"));
        QCOMPARE(m.form->Label_Status()->text(),
                 QStringLiteral("Failed: ") + task + QStringLiteral(": not found at 21:05:09"));
        // The program appears and the task, due again, starts: the failure goes.
        QCOMPARE(m.program(QStringLiteral("late job.sh")), task);
        const QString other = m.program(QStringLiteral("other.sh"));
        m.setList({MainWindowModules::due(task, {}, QStringLiteral("21:05:11")),
                   MainWindowModules::due(other, {}, QStringLiteral("21:05:12"))});
        m.clock->Set(Utc(21, 5, 11, 100));
        QTRY_COMPARE(m.launcher->started(), QStringList{task});
        // Once the task has started its failure is cleared, and the status moves on to the other
        // entry at 21:05:12.
        QTRY_COMPARE(m.form->Label_Status()->text(),
                     QStringLiteral("Next: ") + other + QStringLiteral(" at 21:05:12"));
        // A started entry waits for the next reading of the schedule: tomorrow's run of the other.
        m.clock->Set(Utc(21, 5, 12, 100));
        QTRY_COMPARE(m.launcher->started(), QStringList({task, other}));
        // With both entries started and not yet read again, there is no next run to show.
        QTRY_COMPARE(m.form->Label_Status()->text(), QString());
        m.setList({MainWindowModules::due(other, {}, QStringLiteral("21:05:12"))});
        // Held for the rest of the second it started in, then armed for tomorrow.
        m.clock->AdvanceMSecs(1000);
        // The next run is on another day than the clock's, so its date is shown before the time.
        QTRY_COMPARE(m.form->Label_Status()->text(),
                     QStringLiteral("Next: ") + other + QStringLiteral(" at 12/10/2026 21:05:12"));
        QTRY_COMPARE(m.form->LaunchThreadList().Count(), 0);
    }

    // Another program rewrites the schedule file: read again within two seconds, as an editor close
    // would; a version that cannot be read keeps the tasks read before, and says why once.
    void scheduleFileChangedOutsideReadAgain()
    {
        MainWindowModules m;
        const QString fileName = m.hourglen->ClientDataSet_Schedule().fileName();
        const QString job = m.program(QStringLiteral("outside.sh"));
        m.form->show();
        QTRY_COMPARE(m.form->Tag, 1);
        QCOMPARE(m.hourglen->TriggerList()->Count(), 0);
        // QSaveFile writes to a temporary file and replaces the schedule only on commit, so the
        // watcher never sees a half-written file.
        const auto write = [&](const QByteArray& content) {
            QSaveFile file(fileName);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            QVERIFY(file.commit());
        };
        // All seven day flags are set so the row is due whatever the day is.
        QByteArray row =
            "<ROW RowState=\"4\" taskname=\"" + job.toUtf8() + "\" taskparm=\"\" launchtime=\"21:05:12000\"";
        for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"})
            row += QByteArray(" launchcb") + day + "=\"1\"";
        row += "/>";
        // A whole data packet with the schedule's field definitions taken from ScheduleFixture.
        write("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
              ScheduleFixture::scheduleFieldsXml() +
              "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA><ROWDATA>" + row +
              "</ROWDATA></DATAPACKET>");
        // The timeout of 2500 ms leaves a margin over the two seconds within which the file must
        // be read again.
        QTRY_COMPARE_WITH_TIMEOUT(m.hourglen->TriggerList()->Count(), 1, 2500);
        m.clock->Set(Utc(21, 5, 12, 100));
        QTRY_COMPARE(m.launcher->started(), QStringList{job});

        write("<not a data packet");
        // The unreadable version is traced exactly once, the list keeps its one task, and nothing
        // goes to the error reporter.
        QTRY_COMPARE_WITH_TIMEOUT(m.lines.filter(QStringLiteral("changed and cannot be read")).size(), 1,
                                  2500);
        QCOMPARE(m.hourglen->TriggerList()->Count(), 1);
        QVERIFY(m_reported.isEmpty());
        QTRY_COMPARE(m.form->LaunchThreadList().Count(), 0);
    }

    void launchThreadThatCannotBeMadeIsTraced()
    {
        MainWindowModules m;
        const QString job = m.program(QStringLiteral("job.sh"));
        // Making any launch thread now throws a system_error with EAGAIN, as failing thread
        // creation would.
        m.form->SetLaunchThreadFactory(
            [](const QString&, const QString&) -> std::unique_ptr<TThreadProcessLaunch> {
                throw std::system_error(EAGAIN, std::generic_category(), "thread creation");
            });
        m.setList({MainWindowModules::due(job, {}, QStringLiteral("21:05:08")),
                   MainWindowModules::due(job, QStringLiteral("second"), QStringLiteral("21:05:09"))});
        m.clock->Set(Utc(21, 5, 8, 100));
        QTRY_VERIFY(!m.lines.filter(QStringLiteral("Cannot start the launch thread for \"") + job).isEmpty());
        QVERIFY(m.form->LaunchThreadList().Count() == 0);
        QVERIFY(m_reported.isEmpty());
        // The tick went on: the next due task starts once threads can be made again.
        m.form->SetLaunchThreadFactory([l = m.launcher](const QString& command, const QString& parameter) {
            return std::make_unique<TThreadProcessLaunch>(command, parameter, l);
        });
        m.clock->Set(Utc(21, 5, 9, 100));
        QTRY_COMPARE(m.launcher->started(), QStringList{job + QStringLiteral(" second")});
        // Finds the index of the first trace line of the failed thread creation.
        qsizetype failed = 0;
        while (failed < m.lines.size() &&
               !m.lines.at(failed).startsWith(QStringLiteral("Cannot start the launch")))
            ++failed;
        // The line must have neighbours on both sides; the next two checks need failed - 1 and
        // failed + 1.
        QVERIFY(failed > 0 && failed + 1 < m.lines.size());
        // The failure is traced directly between TriggerAlarmProcess's BEG and END, so it was
        // handled inside the alarm processing.
        QCOMPARE(m.lines.at(failed - 1), QStringLiteral("BEG    TForm_Hourglen.TriggerAlarmProcess"));
        QCOMPARE(m.lines.at(failed + 1), QStringLiteral("END    TForm_Hourglen.TriggerAlarmProcess"));
    }

    // The tick does its work while the user-interface thread is busy: the task starts although no
    // event is processed. How soon it starts is measured by the benchmarks, not here: on a loaded
    // machine under a sanitizer the tick's thread may wait long for a core.
    void launchedWhileTheUiThreadIsBusy()
    {
        MainWindowModules m;
        const QString job = m.program(QStringLiteral("busy.sh"));
        m.setList({MainWindowModules::due(job, {}, QStringLiteral("21:05:08"))});
        QElapsedTimer busy;
        busy.start();
        // Exactly at 21:05:08.000, so the whole second of the task lies ahead while the loop
        // spins.
        m.clock->Set(Utc(21, 5, 8, 0));
        bool seen = false;
        // No events are processed in here; the clock stays in the task's second.
        while (!seen && busy.elapsed() < 60000)
            seen = !m.launcher->started().isEmpty();
        QVERIFY2(seen, "no launch while the user-interface thread was busy");
        QCOMPARE(m.launcher->started(), QStringList{job});
    }

    void closeWithoutLaunchThreads()
    {
        MainWindowModules m;
        TForm_Hourglen& form = *m.form;
        form.show();
        QSignalSpy closed(&form, &TForm_Hourglen::closed);
        m.lines.clear();
        // close() returns true, and closed is emitted once, with no waiting caption and without
        // disabling the window.
        QVERIFY(form.close());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(form.windowTitle(), QStringLiteral("Hourglen"));
        QVERIFY(form.isEnabled());
        QVERIFY(!form.ZylTimer_Action()->Enabled());
        QVERIFY(!form.ZylTimer_Action()->TickRunning());
        QCOMPARE(m.lines.first(), QStringLiteral("BEG    TForm_Hourglen.FormClose"));
        QCOMPARE(m.lines.last(), QStringLiteral("END    TForm_Hourglen.FormClose"));
        // No tick after the close: the timer's workers end, and the label stands still.
        const QString label = form.Label_DateTime()->text();
        // Five seconds of clock change would move the label if any tick were still running.
        m.clock->AdvanceMSecs(5000);
        QTRY_COMPARE(form.ZylTimer_Action()->WorkerCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(form.Label_DateTime()->text(), label);
    }

    void closeWritesThePlacement()
    {
        MainWindowModules m;
        m.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.form.get()));
        // The new width of 500 must appear as Width=500 in the file.
        m.form->resize(500, 300);
        QVERIFY(m.form->close());
        // The placement file is read back as text and searched for the form's section and keys.
        QFile ini(CommonFormPlacement::ReturnIniFileNameFullName());
        QVERIFY2(ini.open(QIODevice::ReadOnly), qPrintable(ini.fileName()));
        const QString text = QString::fromUtf8(ini.readAll());
        QVERIFY(text.contains(QStringLiteral("[Form_Hourglen]")));
        for (const char* key :
             {"(TForm)_Height", "(TForm)_Width", "(TForm)_Left", "(TForm)_Top", "(TForm)_Position"})
            QVERIFY2(text.contains(QLatin1String(key)), key);
        QVERIFY(text.contains(QStringLiteral("(TForm)_Width=500")));
        // Shown once, the window no longer asks to be centred.
        QVERIFY(text.contains(QStringLiteral("(TForm)_Position=0")));
        const qsizetype closeBegin = m.lines.indexOf(QStringLiteral("BEG    TForm_Hourglen.FormClose"));
        // Writing the placement is nested directly inside FormClose.
        QCOMPARE(m.lines.at(closeBegin + 1),
                 QStringLiteral("\tBEG    CommonFormPlacement.WriteFormParameters"));
    }

    void closeWaitsForLaunchThreads()
    {
        MainWindowModules m;
        TForm_Hourglen& form = *m.form;
        const QString a = m.program(QStringLiteral("a.sh"));
        const QString b = m.program(QStringLiteral("b.sh"));
        m.setList({MainWindowModules::due(a, {}, QStringLiteral("21:05:08")),
                   MainWindowModules::due(b, {}, QStringLiteral("21:05:08"))});
        // hold() makes the launches block in the launcher, so both launch threads stay alive until
        // open().
        m.launcher->hold();
        m.clock->Set(Utc(21, 5, 8, 100));
        QTRY_COMPARE(m.launcher->started().size(), 2);
        // Both threads are still alive when the close starts.
        QCOMPARE(form.LaunchThreadList().Count(), 2);
        form.show();
        // While the close waits: the window disabled, its caption the closing text.
        QString captionWhileWaiting;
        bool enabledWhileWaiting = true;
        // This timer can only fire if the close processes events while it waits. It records the
        // window's state and then open() lets the launch threads finish.
        QTimer::singleShot(50, &form, [&] {
            captionWhileWaiting = form.windowTitle();
            enabledWhileWaiting = form.isEnabled();
            m.launcher->open();
        });
        QSignalSpy closed(&form, &TForm_Hourglen::closed);
        QVERIFY(form.close());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(captionWhileWaiting, QStringLiteral("Closing application. Please wait..."));
        QVERIFY(!enabledWhileWaiting);
        // After the close the launch thread list is gone entirely, not just empty.
        QVERIFY(!form.LaunchThreadList().Exists());
        // Both threads reported their end while the close waited (trace lines of several threads
        // interleave, so only their order against the close's beginning is fixed).
        QStringList trimmed;
        // Trimming removes the tab indents so lines of nested and unnested calls compare alike.
        for (const QString& line : m.lines)
            trimmed << line.trimmed();
        QCOMPARE(countOf(trimmed, QStringLiteral("BEG    TForm_Hourglen.ThreadTerminateHandler")), 2);
        const qsizetype closeBegin = trimmed.indexOf(QStringLiteral("BEG    TForm_Hourglen.FormClose"));
        QVERIFY(closeBegin > 0);
        QVERIFY(trimmed.indexOf(QStringLiteral("BEG    TForm_Hourglen.ThreadTerminateHandler")) > closeBegin);
    }

    void menuOpensItsWindowsModally_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("trace");
        // Each row gives the menu item's name, the object name of the window it must open modally,
        // and the traced handler.
        QTest::newRow("schedule an event") << "MenuItemFile_ScheduleEvent"
                                           << "Form_SetSchedule"
                                           << "TForm_Hourglen.MenuItemFile_ScheduleEventClick";
        QTest::newRow("about") << "MenuItemHelp_About"
                               << "Form_About"
                               << "TForm_Hourglen.MenuItemHelp_AboutClick";
    }

    void menuOpensItsWindowsModally()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(QString, trace);
        MainWindowModules m;
        m.form->show();
        QPointer<QWidget> shown;
        QString shownName;
        bool ticking = false;
        // A zero-delay timer runs inside the modal loop that trigger() starts; it records the
        // modal window and whether the timer is still on, then closes the window to end the loop.
        QTimer::singleShot(0, this, [&] {
            shown = QApplication::activeModalWidget();
            shownName = shown ? shown->objectName() : QString();
            ticking = m.form->ZylTimer_Action()->Enabled();
            if (shown)
                shown->close();
        });
        m.form->findChild<QAction*>(item)->trigger();
        QCOMPARE(shownName, window);
        QVERIFY(ticking);
        // Released as soon as the modal showing has ended.
        QVERIFY(shown.isNull());
        QVERIFY(m.lines.contains(QStringLiteral("BEG    ") + trace));
        QVERIFY(m.lines.contains(QStringLiteral("END    ") + trace));
    }

    void exitClosesTheWindow()
    {
        MainWindowModules m;
        m.form->show();
        QSignalSpy closed(m.form.get(), &TForm_Hourglen::closed);
        // Exit goes through the same close as the window, so closed is emitted once and the window
        // is hidden.
        m.form->findChild<QAction*>(QStringLiteral("MenuItemFile_Exit"))->trigger();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!m.form->isVisible());
    }

    void destructionReleasesTheTriggerList()
    {
        MainWindowModules m;
        QVERIFY(m.hourglen->TriggerList());
        m.form->close();
        // Destroying the form, not just closing it, is what clears the trigger list.
        m.form.reset();
        QVERIFY(!m.hourglen->TriggerList());
    }

    // Ticks on several threads, the list rebuilt from the live table and launch threads ending, all
    // at once; run under the sanitizers.
    void stressTicksRebuildsAndLaunchThreads()
    {
        MainWindowModules m;
        // The timer is stopped so the only ticks come from the three ticker threads.
        m.form->ZylTimer_Action()->SetEnabled(false);
        ClientTable& table = m.hourglen->ClientDataSet_Schedule();
        m.hourglen->EvaluateCdsStructure();
        QStringList programs;
        for (int i = 0; i < 40; ++i) {
            programs << m.program(QStringLiteral("job%1.sh").arg(i));
            table.insert();
            table.setValue(QStringLiteral("taskname"), programs.last());
            // With i below 40, i % 40 is i, so the forty tasks fall one per second from 21:05:08
            // to 21:05:47.
            table.setValue(QStringLiteral("launchtime"), QTime(21, 5, 8 + i % 40));
            // Only the Wednesday flag is set, which matches the test day 2026-12-09.
            table.setValue(QStringLiteral("launchcbwed"), QStringLiteral("1"));
            table.post();
        }
        std::atomic<bool> stop{false};
        std::atomic<int> ticks{0};
        std::vector<std::thread> tickers;
        for (int t = 0; t < 3; ++t) {
            // Each ticker thread calls the tick handler directly in a tight loop, off the
            // user-interface thread.
            tickers.emplace_back([&] {
                while (!stop.load()) {
                    m.form->ZylTimer_ActionTimer(m.form->ZylTimer_Action());
                    ++ticks;
                }
            });
        }
        // The clock moves 50 ms every 2 ms or so, about 25 times real speed. The forty task
        // seconds therefore pass in roughly 800 steps, about 1.6 seconds of real time.
        std::thread clock([&] {
            while (!stop.load()) {
                m.clock->AdvanceMSecs(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // Rebuilds go on until the tickers have ticked a number of times during them; a time limit
        // only keeps a stalled ticker from holding the test.
        constexpr int Overlap = 200;
        QElapsedTimer running;
        running.start();
        const int ticksBefore = ticks.load();
        int rebuilds = 0;
        while ((rebuilds < Overlap || ticks.load() - ticksBefore < Overlap) && running.elapsed() < 60000) {
            m.hourglen->RebuildTriggerList();
            ++rebuilds;
            // Delivers what the ticks posted to the user-interface thread between rebuilds.
            QCoreApplication::processEvents();
        }
        const int ticksDuring = ticks.load() - ticksBefore;
        // All threads are stopped and joined before any check, so none of them still uses the
        // fixture when it is checked or torn down.
        stop.store(true);
        for (std::thread& t : tickers)
            t.join();
        clock.join();
        QVERIFY2(ticksDuring >= Overlap, qPrintable(QString::number(ticksDuring)));
        QVERIFY(rebuilds >= Overlap);
        m.form->close();
        QCOMPARE(m.form->LaunchThreadList().Count(), 0);
        const QStringList started = m.launcher->started();
        QVERIFY(!started.isEmpty());
        // Every program the launcher started must be one of the forty made for this test.
        for (const QString& program : started)
            QVERIFY2(programs.contains(program), qPrintable(program));
        m.hourglen->DataSetClose();
    }

    void closingWithTheEditorOpenAsksFirst()
    {
        MainWindowModules m;
        m.form->show();
        QSignalSpy closed(m.form.get(), &TForm_Hourglen::closed);
        bool typed = false;
        // Inside the editor's modal loop: a task typed, not posted, and the main window closed.
        QTimer::singleShot(0, m.form.get(), [&] {
            TForm_SetSchedule* editor = Form_SetSchedule;
            if (!editor)
                return;
            // Inserts a new row through the navigator, then types a task name into the edit
            // without posting it.
            editor->DBNavigator1Widget->btnClick(nbInsert);
            editor->wwDBEdit_TaskName->setFocus();
            QTest::keyClicks(editor->wwDBEdit_TaskName, QStringLiteral("/typed"));
            // Clicks half a box height in from the top-left corner, which lands inside the check
            // box's square.
            QTest::mouseClick(editor->DBCheckBox2, Qt::LeftButton, {},
                              QPoint(editor->DBCheckBox2->height() / 2, editor->DBCheckBox2->height() / 2));
            // Queues Yes as the answer to the prompt that closing with an unposted row must raise.
            MessageBox::setNextAnswer(QMessageBox::Yes);
            typed = true;
            m.form->close();
        });
        m.form->findChild<QAction*>(QStringLiteral("MenuItemFile_ScheduleEvent"))->trigger();
        QVERIFY(typed);
        // The queued answer must have been used, and by the prompt asking to save the task.
        QCOMPARE(MessageBox::pendingAnswers(), 0);
        QCOMPARE(MessageBox::lastRequest().text, QStringLiteral("Save the changes to this task?"));
        QCOMPARE(Form_SetSchedule, nullptr);
        QCOMPARE(closed.count(), 1);
        QVERIFY(m_reported.isEmpty());
        // Answering Yes saved the typed task into the schedule file before the window closed.
        QVERIFY(fileBytes(m.dir.filePath(QStringLiteral("Hourglen.xml"))).contains("/typed"));
    }

    void exitAfterAFailedSave()
    {
        MainWindowModules m;
        m.form->show();
        QSignalSpy closed(m.form.get(), &TForm_Hourglen::closed);
        // Rows held after a failed write: the schedule's folder is a file, which stops root too.
        const QString blocked = m.dir.filePath(QStringLiteral("blocked"));
        writeFile(blocked, "not a folder");
        ClientTable& table = m.hourglen->ClientDataSet_Schedule();
        table.setFileName(blocked + QStringLiteral("/Hourglen.xml"));
        m.hourglen->EvaluateCdsStructure();
        table.insert();
        table.setValue(QStringLiteral("taskname"), QStringLiteral("/held"));
        table.post();
        // The failed write throws and leaves the table open, still holding the new row.
        QVERIFY_THROWS_EXCEPTION(std::exception, m.hourglen->DataSetClose());
        QVERIFY(table.active());

        QAction* exit = m.form->findChild<QAction*>(QStringLiteral("MenuItemFile_Exit"));
        // Answering No to the prompt about the failed save keeps the program running with its
        // rows.
        MessageBox::setNextAnswer(QMessageBox::No);
        exit->trigger();
        QVERIFY(
            MessageBox::lastRequest().text.startsWith(QStringLiteral("The schedule could not be saved: ")));
        QCOMPARE(MessageBox::lastRequest().defaultButton, QMessageBox::No);
        QCOMPARE(closed.count(), 0); // the program goes on, with the rows
        QVERIFY(m.form->isVisible());
        QVERIFY(table.active());

        // Answering Yes closes the program, and the held rows are kept as a recovery copy.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        exit->trigger();
        QCOMPARE(closed.count(), 1);
        const QStringList copies = ScheduleSaving::FindRecoveryCopies();
        QCOMPARE(copies.size(), 1);
        // The data folder itself can still be written; only the file's own path is blocked.
        QVERIFY2(copies.first().startsWith(ApplicationGlobal::DataPath), qPrintable(copies.first()));
        QVERIFY(fileBytes(copies.first()).contains("/held"));
        QCOMPARE(MessageBox::pendingAnswers(), 0);
    }

private:
    // Returns an empty array when the file cannot be opened, so a contains() check on it fails
    // rather than throwing.
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes nothing and reports nothing if the file cannot be opened.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Error reports collected by the reporter that init() installs; cleanup() empties it.
    QStringList m_reported;
};

HOURGLEN_TEST_MAIN(TestMain)
#include "tst_Main.moc"
