// Desktop notifications on a session bus of the test's own: the Notify call as the service gets it,
// a service that never answers, no service, no bus.

#include "common/FakeNotificationService.h"
#include "common/TestMain.h"

#include "platform/notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <memory>

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeNotificationService> m_service;

    static bool withoutBus() { return qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

private slots:
    void initTestCase()
    {
        if (!withoutBus())
            QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                     "the test runs on a session bus of its own");
    }

    void init()
    {
        if (withoutBus())
            return;
        m_service = std::make_unique<FakeNotificationService>();
        QVERIFY(m_service->start());
    }

    void cleanup() { m_service.reset(); }

    // The service gets the program's name, the icon, the texts, no actions, its own default expiry,
    // and the call is answered with the notification's id.
    void notifyReachesTheService()
    {
        DesktopNotifier notifier(QStringLiteral("Hourglen"), QStringLiteral("hourglen"));
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
        QVERIFY(notifier.notify(QStringLiteral("backup could not start"),
                                QStringLiteral("No such file\nat 08:00")));
        QTRY_COMPARE(m_service->calls.size(), 1);
        const NotifyCall call = m_service->calls.first();
        QCOMPARE(call.appName, QStringLiteral("Hourglen"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.icon, QStringLiteral("hourglen"));
        QCOMPARE(call.summary, QStringLiteral("backup could not start"));
        QCOMPARE(call.body, QStringLiteral("No such file\nat 08:00"));
        QVERIFY(call.actions.isEmpty());
        QCOMPARE(call.timeout, -1);
        QTRY_COMPARE(delivered.size(), 1);
        QCOMPARE(delivered.first().first().toUInt(), 1u);
        QCOMPARE(notifier.pending(), 0);
    }

    // A service that never answers holds nothing up: each send returns at once, and the next call
    // reaches the service while the first is still unanswered.
    void hangingServiceDoesNotHoldUpTheNextSend()
    {
        m_service->setAnswering(false);
        DesktopNotifier notifier(QStringLiteral("Hourglen"), QStringLiteral("hourglen"));
        QVERIFY(notifier.notify(QStringLiteral("first"), QString()));
        QVERIFY(notifier.notify(QStringLiteral("second"), QString()));
        QCOMPARE(notifier.pending(), 2);
        QTRY_COMPARE(m_service->calls.size(), 2);
        QCOMPARE(m_service->unanswered.size(), 2);
        QCOMPARE(m_service->calls.at(1).summary, QStringLiteral("second"));
        QCOMPARE(notifier.pending(), 2);
    }

    // No service under the name: the call fails later, by itself; nothing is shown and nothing waits.
    void missingServiceFailsQuietly()
    {
        m_service->stop();
        DesktopNotifier notifier(QStringLiteral("Hourglen"), QStringLiteral("hourglen"));
        QSignalSpy failed(&notifier, &DesktopNotifier::failed);
        QVERIFY(notifier.notify(QStringLiteral("nobody listens"), QString()));
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains(QStringLiteral("ServiceUnknown")),
                 qPrintable(failed.first().first().toString()));
        QVERIFY(m_service->calls.isEmpty());
        QCOMPARE(notifier.pending(), 0);
    }

    // No session bus in the environment: nothing is sent, and no bus is started to send it to. Run
    // in a process of its own, whose environment names no bus.
    void noSessionBusSendsNothing()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sendWithoutSessionBus")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitCode() == 0 &&
                     output.contains("PASS   : TestDesktopNotifier::sendWithoutSessionBus()"),
                 output.constData());
    }

    // The child's part of noSessionBusSendsNothing.
    void sendWithoutSessionBus()
    {
        if (!withoutBus())
            QSKIP("run by noSessionBusSendsNothing in a process without a session bus");
        DesktopNotifier notifier(QStringLiteral("Hourglen"), QStringLiteral("hourglen"));
        QVERIFY(!notifier.notify(QStringLiteral("lost"), QString()));
        QCOMPARE(notifier.pending(), 0);
    }

    // No bus at all: nothing is sent.
    void noBusSendsNothing()
    {
        const QString name = QStringLiteral("no-bus");
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/hourglen-test-bus"), name);
        {
            DesktopNotifier notifier(QStringLiteral("Hourglen"), QStringLiteral("hourglen"), nullptr, name);
            QVERIFY(!notifier.notify(QStringLiteral("lost"), QString()));
            QCOMPARE(notifier.pending(), 0);
        }
        QDBusConnection::disconnectFromBus(name);
        // The service on the real bus heard nothing either; a later send there still arrives.
        DesktopNotifier notifier(QStringLiteral("Hourglen"), QStringLiteral("hourglen"));
        QVERIFY(notifier.notify(QStringLiteral("marker"), QString()));
        QTRY_COMPARE(m_service->calls.size(), 1);
        QCOMPARE(m_service->calls.first().summary, QStringLiteral("marker"));
    }
};

HOURGLEN_TEST_MAIN_CORE(TestDesktopNotifier)
#include "tst_DesktopNotifier.moc"
