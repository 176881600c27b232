// The main window on the desktop: failure notices through the notification service (one of the
// test's own on a private session bus), "Notify on failures" and "Start at login" in the File menu,
// the tray icon's menu, and minimising to the tray.

#include "MainFixture.h"
#include "common/FakeNotificationService.h"
#include "common/TestMain.h"

#include "support/CommonFormPlacement.h"
#include "toolkit/widgets/ErrorReport.h"
#include "ui/Autostart.h"
#include "ui/FailureNotices.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <memory>

namespace {

QAction* item(const TForm_Hourglen& form, const char* name)
{
    return form.findChild<QAction*>(QLatin1String(name));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QAction* trayItem(const TTrayIcon& tray, const char* name)
{
    for (QAction* action : tray.Menu()->actions()) {
        if (action->objectName() == QLatin1String(name))
            return action;
    }
    return nullptr;
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeNotificationService> m_service;
    QStringList m_reports;
    ErrorReport::Reporter m_previousReporter;

    QString iniPath() const { return CommonFormPlacement::ReturnIniFileNameFullName(); }

private slots:
    void init()
    {
        m_service = std::make_unique<FakeNotificationService>();
        QVERIFY2(m_service->start(), "the test runs on a session bus of its own");
        m_reports.clear();
        m_previousReporter =
            ErrorReport::setReporter([this](const QString& message) { m_reports << message; });
        QFile::remove(Autostart::EntryPath());
    }

    void cleanup()
    {
        ErrorReport::setReporter(m_previousReporter);
        m_service.reset();
    }

    // A task whose program is missing and one that ended with exit status 3 are told to the
    // notification service with the program's name and icon.
    void failuresReachTheNotificationService()
    {
        MainWindowModules m;
        QVERIFY(item(*m.form, "MenuItemFile_NotifyOnFailures")->isChecked());
        const QDateTime at(QDate(2026, 12, 9), QTime(21, 5, 7), Qt::LocalTime);
        m.form->ShowFailure(ComposeFailureNotice(TFailure::CouldNotStart, QStringLiteral("/opt/missing"), 0,
                                                 QStringLiteral("The program file was not found."), at));
        m.form->ShowFailure(
            ComposeFailureNotice(TFailure::ExitStatus, QStringLiteral("/opt/backup.sh"), 3, QString(), at));
        QTRY_COMPARE(m_service->calls.size(), 2);
        QCOMPARE(m_service->calls.at(0).appName, QStringLiteral("Hourglen"));
        QCOMPARE(m_service->calls.at(0).icon, QStringLiteral("hourglen"));
        QCOMPARE(m_service->calls.at(0).summary, QStringLiteral("/opt/missing could not start"));
        QCOMPARE(m_service->calls.at(0).body,
                 QStringLiteral("The program file was not found.\n2026-12-09 21:05:07"));
        QCOMPARE(m_service->calls.at(1).summary, QStringLiteral("/opt/backup.sh ended with exit status 3"));
    }

    // Turned off from the menu, nothing reaches the service, and the choice is kept in the placement
    // file's "Settings" section beside the windows' sections; the next window starts with it.
    void notifyOnFailuresOffIsKept()
    {
        MainWindowModules m;
        const QString ini = iniPath();
        const auto rewrite = [&](const QByteArray& text) {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(text), text.size());
        };
        const auto newWindow = [&] {
            m.form->close();
            m.form.reset();
            m.form = std::make_unique<TForm_Hourglen>();
        };
        rewrite("; the program's windows\n[Form_SetSchedule]\n(TForm)_Height=500\nOther=kept\n");
        newWindow();
        QAction* notify = item(*m.form, "MenuItemFile_NotifyOnFailures");
        QVERIFY(notify->isChecked());
        notify->trigger();
        QVERIFY(!notify->isChecked());
        QVERIFY(!m.form->FailureNotices().Enabled());
        m.form->ShowFailure({QStringLiteral("silent"), QString()});
        const QByteArray written = readAll(ini);
        QVERIFY2(written.contains("[Settings]\nNotifyOnFailures=0\n"), written.constData());
        QVERIFY2(written.startsWith("; the program's windows\n") &&
                     written.contains("[Form_SetSchedule]\n(TForm)_Height=500\nOther=kept\n"),
                 written.constData());

        newWindow();
        notify = item(*m.form, "MenuItemFile_NotifyOnFailures");
        QVERIFY(!notify->isChecked());
        m.form->ShowFailure({QStringLiteral("still silent"), QString()});
        notify->trigger();
        QVERIFY(notify->isChecked());
        // Only what came after turning it on arrives.
        m.form->ShowFailure({QStringLiteral("heard"), QString()});
        QTRY_COMPARE(m_service->calls.size(), 1);
        QCOMPARE(m_service->calls.first().summary, QStringLiteral("heard"));
        QVERIFY(readAll(ini).contains("[Settings]\nNotifyOnFailures=1\n"));

        // Garbage in the setting reads as on.
        rewrite("[Settings]\nNotifyOnFailures=perhaps\n");
        newWindow();
        QVERIFY(item(*m.form, "MenuItemFile_NotifyOnFailures")->isChecked());
        QVERIFY(m_reports.isEmpty());
    }

    // A service that never answers: each notice still goes out at once, the next one as well.
    void hangingServiceHoldsNothingUp()
    {
        m_service->setAnswering(false);
        MainWindowModules m;
        m.form->ShowFailure({QStringLiteral("first"), QString()});
        m.form->ShowFailure({QStringLiteral("second"), QString()});
        QTRY_COMPARE(m_service->calls.size(), 2);
        QCOMPARE(m_service->unanswered.size(), 2);
    }

    // "Start at login" writes a desktop entry that starts this program by its full path, which the
    // validator accepts, and removes it again; the check shows whether the file is there.
    void startAtLoginWritesAndRemovesTheEntry()
    {
        MainWindowModules m;
        QAction* login = item(*m.form, "MenuItemFile_StartAtLogin");
        const QString path = Autostart::EntryPath();
        QCOMPARE(path, qEnvironmentVariable("XDG_CONFIG_HOME") +
                           QStringLiteral("/autostart/com.quillfern.Hourglen.desktop"));
        QVERIFY(!login->isChecked());
        login->trigger();
        QVERIFY(login->isChecked());
        QVERIFY(QFileInfo(path).isFile());
        const QStringList lines = QString::fromUtf8(readAll(path)).split(u'\n');
        QVERIFY(lines.contains(QStringLiteral("Exec=") + QCoreApplication::applicationFilePath()));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY(lines.contains(QStringLiteral("Icon=hourglen")));
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/setup.sh installs desktop-file-utils)");
        QProcess validate;
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        QVERIFY2(validate.exitCode() == 0 && !said.contains("error") && !said.contains("warning"),
                 said.constData());

        // Removed by hand: the menu shows it when it opens.
        QVERIFY(QFile::remove(path));
        emit m.form->findChild<QMenu*>(QStringLiteral("MenuItemFile"))->aboutToShow();
        QVERIFY(!login->isChecked());
        login->trigger();
        QVERIFY(QFileInfo(path).isFile());
        login->trigger();
        QVERIFY(!login->isChecked());
        QVERIFY(!QFileInfo(path).exists());
        QVERIFY(m_reports.isEmpty());
    }

    // An autostart folder that cannot be made: the reason is shown and the check stays off.
    void startAtLoginFailureShowsTheReason()
    {
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart");
        QDir(folder).removeRecursively();
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        }
        MainWindowModules m;
        QAction* login = item(*m.form, "MenuItemFile_StartAtLogin");
        login->trigger();
        QVERIFY(!login->isChecked());
        QCOMPARE(m_reports.size(), 1);
        QVERIFY2(m_reports.first().contains(folder), qPrintable(m_reports.first()));
        QVERIFY(QFile::remove(folder));
    }

    // The tray's menu does what it says; a click shows the window; a minimised window hides in the
    // tray while there is one, and comes back when the tray goes away.
    void trayMenu()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Hourglen"));
        int scheduled = 0;
        int exits = 0;
        TTrayIcon tray(
            &window, QIcon(), [&] { ++scheduled; }, [&] { ++exits; });
        bool available = true;
        tray.SetTrayAvailable([&] { return available; });

        QStringList texts;
        for (const QAction* action : tray.Menu()->actions())
            if (!action->isSeparator())
                texts << action->text();
        QCOMPARE(texts, (QStringList{"&Show Hourglen", "&Schedule an event", "E&xit"}));

        QVERIFY(!window.isVisible());
        trayItem(tray, "TrayItem_Show")->trigger();
        QVERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.showMinimized();
        QTRY_VERIFY(!window.isVisible());
        emit tray.Icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());

        window.hide();
        trayItem(tray, "TrayItem_ScheduleEvent")->trigger();
        QCOMPARE(scheduled, 1);
        QVERIFY(window.isVisible());
        trayItem(tray, "TrayItem_Exit")->trigger();
        QCOMPARE(exits, 1);

        // While a modal window is open, the schedule editor cannot be opened a second time nor the
        // program ended from the tray: the open window comes to the front.
        {
            QDialog modal(&window);
            modal.setModal(true);
            modal.show();
            QVERIFY(QTest::qWaitForWindowExposed(&modal));
            QCOMPARE(QApplication::activeModalWidget(), &modal);
            emit tray.Menu()->aboutToShow();
            QVERIFY(!trayItem(tray, "TrayItem_ScheduleEvent")->isEnabled());
            QVERIFY(!trayItem(tray, "TrayItem_Exit")->isEnabled());
            QVERIFY(trayItem(tray, "TrayItem_Show")->isEnabled());
            // Chosen all the same (the menu was open before the modal window): nothing happens.
            trayItem(tray, "TrayItem_ScheduleEvent")->setEnabled(true);
            trayItem(tray, "TrayItem_Exit")->setEnabled(true);
            trayItem(tray, "TrayItem_ScheduleEvent")->trigger();
            trayItem(tray, "TrayItem_Exit")->trigger();
            QCOMPARE(scheduled, 1);
            QCOMPARE(exits, 1);
            QVERIFY(modal.isVisible());
            modal.hide();
        }
        emit tray.Menu()->aboutToShow();
        QVERIFY(trayItem(tray, "TrayItem_Exit")->isEnabled());

        // Hidden in the tray, and then the tray goes away: the window comes back by itself.
        window.showMinimized();
        QTRY_VERIFY(!window.isVisible());
        available = false;
        QTRY_VERIFY(window.isVisible());

        // Without a tray, minimising leaves the window where the desktop puts it.
        window.showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(window.isVisible());

        QCOMPARE(tray.ToolTip(), QStringLiteral("Hourglen"));
        tray.SetNextRun(QStringLiteral("backup"),
                        QDateTime(QDate(2026, 12, 9), QTime(8, 0, 5), Qt::LocalTime));
        QCOMPARE(tray.ToolTip(), QStringLiteral("Hourglen \u2014 next: backup at 08:00:05"));
    }

    // Exit from the tray ends the program the way the File menu's Exit does: the main window closes.
    void trayExitClosesTheMainWindow()
    {
        MainWindowModules m;
        m.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.form.get()));
        TTrayIcon tray(
            m.form.get(), QIcon(), [] {}, [&] { m.form->close(); });
        QSignalSpy closed(m.form.get(), &TForm_Hourglen::closed);
        trayItem(tray, "TrayItem_Exit")->trigger();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!m.form->isVisible());
    }
};

HOURGLEN_TEST_MAIN(TestDesktop)
#include "tst_Desktop.moc"
