#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Desktop notifications through the freedesktop notification service on the session bus. Sending
// never waits: the call goes out and its answer, if one ever comes, arrives later. Without a session
// bus nothing is sent; a service that is missing, refuses or never answers holds nothing up.
// User-interface thread (or the thread the object lives in) only.
class DesktopNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifier)

public:
    // connectionName: a bus connection made with QDBusConnection::connectToBus under that name
    // (tests); empty for the session bus, connected when the first notification is sent.
    DesktopNotifier(const QString& appName, const QString& iconName, QObject* parent = nullptr,
                    const QString& connectionName = QString());
    ~DesktopNotifier() override;

    // Sends one notification (no actions, the service's default expiry). False when no bus is there
    // to take it; the service's own answer comes through delivered() or failed().
    bool notify(const QString& summary, const QString& body);

    // Calls sent and not answered yet.
    int pending() const;

signals:
    void delivered(uint id);
    void failed(const QString& reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
