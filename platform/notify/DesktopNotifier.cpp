#include "platform/notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

    QDBusConnection& connection()
    {
        if (!bus)
            bus = connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName);
        return *bus;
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
    QDBusConnection& bus = d->connection();
    if (!bus.isConnected())
        return false;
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
