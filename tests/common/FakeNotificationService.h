#pragma once

// A notification service of the test's own: it takes the well-known name on a bus connection of its
// own (so calls to it really go through the bus), records every Notify call and answers it, or holds
// every answer back when told to, like a service that hangs.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct NotifyCall
{
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

class FakeNotificationService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    static inline const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");

    FakeNotificationService()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-notifications")))
    {}
    ~FakeNotificationService() override
    {
        stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }
    Q_DISABLE_COPY_MOVE(FakeNotificationService)

    // Registers the object and takes the service's name; false when there is no bus or the name is taken.
    bool start()
    {
        return m_bus.isConnected() &&
               m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(ServiceName);
    }

    // Gives the name up: calls find no service.
    void stop()
    {
        if (!m_bus.isConnected())
            return;
        m_bus.unregisterService(ServiceName);
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    void setAnswering(bool answering) { m_answering = answering; }

    QList<NotifyCall> calls;
    QList<QDBusMessage> unanswered;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout,
                const QDBusMessage& message)
    {
        calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        if (!m_answering) {
            message.setDelayedReply(true);
            unanswered.append(message);
            return 0;
        }
        return uint(calls.size());
    }

    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QDBusConnection m_bus;
    bool m_answering = true;
};
