#include "ui/FailureNotices.h"

#include <QScopeGuard>

namespace {

// Held notices named one by one in the counting notice; the rest are only counted.
constexpr int NamedHeld = 5;

} // namespace

TNotice ComposeFailureNotice(TFailure failure, const QString& task, int number, const QString& reason,
                             const QDateTime& time)
{
    TNotice notice;
    switch (failure) {
    case TFailure::CouldNotStart:
        notice.Summary = task + QStringLiteral(" could not start");
        break;
    case TFailure::ExitStatus:
        notice.Summary = task + QStringLiteral(" ended with exit status ") + QString::number(number);
        break;
    case TFailure::Signal:
        notice.Summary = task + QStringLiteral(" was ended by signal ") + QString::number(number);
        break;
    }
    const QString when = time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    notice.Body = reason.isEmpty() ? when : reason + u'\n' + when;
    return notice;
}

TFailureNotices::TFailureNotices(TSend send, QObject* parent) : QObject(parent), m_send(std::move(send))
{
    m_endOfSecond.setSingleShot(true);
    connect(&m_endOfSecond, &QTimer::timeout, this, [this] { EndOfSecond(); });
}

void TFailureNotices::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        m_held.clear();
}

void TFailureNotices::Show(const TNotice& notice)
{
    if (!m_enabled || !m_send)
        return;
    if (!m_second.isValid() || m_second.hasExpired(1000)) {
        m_second.start();
        m_sent = 0;
        m_endOfSecond.start(1000);
    }
    if (m_sent < MostPerSecond) {
        ++m_sent;
        m_send(notice);
        return;
    }
    m_held << notice.Summary;
}

void TFailureNotices::EndOfSecond()
{
    m_second.invalidate();
    const auto ended = qScopeGuard([this] { emit SecondEnded(); });
    if (m_held.isEmpty() || !m_enabled)
        return;
    TNotice counted;
    counted.Summary =
        QString::number(m_held.size()) +
        (m_held.size() == 1 ? QStringLiteral(" more task failed") : QStringLiteral(" more tasks failed"));
    QStringList named = m_held.mid(0, NamedHeld);
    if (m_held.size() > NamedHeld)
        named << QStringLiteral("and %1 more").arg(m_held.size() - NamedHeld);
    counted.Body = named.join(u'\n');
    m_held.clear();
    m_send(counted);
}
