#include "platform/notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The service's own default expiry.
constexpr int DefaultTimeout = -1;
// How long the library keeps an unanswered call before it reports it failed; nothing waits for it.
constexpr int CallTimeoutMs = 10000;

} // namespace

struct DesktopNotifier::Private
{
    QString appName;
    QString iconName;
    QString connectionName;
    std::optional<QDBusConnection> bus;
    int pending = 0;

    // Null when there is no session bus to connect to.
    QDBusConnection* connection()
    {
        if (!bus) {
            if (!connectionName.isEmpty())
                bus = QDBusConnection(connectionName);
            else if (sessionBusKnown())
                bus = QDBusConnection::sessionBus();
            else
                return nullptr;
        }
        return &*bus;
    }

    // Without an address and without the usual socket, the bus library would start a bus of its own
    // through X11 (and wait for it): a desktop without a session bus gets no notifications instead.
    static bool sessionBusKnown()
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return true;
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
    }
};

DesktopNotifier::DesktopNotifier(const QString& appName, const QString& iconName, QObject* parent,
                                 const QString& connectionName)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->appName = appName;
    d->iconName = iconName;
    d->connectionName = connectionName;
}

DesktopNotifier::~DesktopNotifier() = default;

int DesktopNotifier::pending() const
{
    return d->pending;
}

bool DesktopNotifier::notify(const QString& summary, const QString& body)
{
    QDBusConnection* connection = d->connection();
    if (!connection || !connection->isConnected())
        return false;
    QDBusConnection& bus = *connection;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << d->appName << uint(0) << d->iconName << summary << body << QStringList() << QVariantMap()
         << DefaultTimeout;
    const QDBusPendingCall reply = bus.asyncCall(call, CallTimeoutMs);
    ++d->pending;
    auto* watcher = new QDBusPendingCallWatcher(reply, this); // freed below, or with this object
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        --d->pending;
        const QDBusPendingReply<uint> result = *answered;
        if (result.isError())
            emit failed(result.error().name() + QStringLiteral(": ") + result.error().message());
        else
            emit delivered(result.value());
        answered->deleteLater();
    });
    return true;
}
