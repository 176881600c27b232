/*
 * Turns the engine's run outcomes into notice texts and paces them to the desktop. FailureNoticeOf
 * picks one of the three failure forms for an outcome and builds the texts with
 * ComposeFailureNotice. Show sends up to MostPerSecond notices in a one-second window that the
 * first notice opens, and holds only the summaries of the rest. A single-shot timer then runs
 * EndOfSecond, which sends one counting notice and emits SecondEnded.
 */
#include "ui/FailureNotices.h"

#include "trigger/RunOutcome.h"

#include <QScopeGuard>

#include <cstring>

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
    // With an empty reason the body is only the local time.
    notice.Body = reason.isEmpty() ? when : reason + u'\n' + when;
    return notice;
}

std::optional<TNotice> FailureNoticeOf(const TRunOutcome& outcome)
{
    if (!outcome.IsFailure())
        return std::nullopt;
    using TKind = TRunOutcome::TKind;
    switch (outcome.Kind) {
    case TKind::NotFound:
    case TKind::NotExecutable: {
        // The launcher's detail (a missing interpreter, say) after the short outcome.
        const QString reason = outcome.Reason.isEmpty()
                                   ? outcome.Text()
                                   : outcome.Text() + QStringLiteral(": ") + outcome.Reason;
        // The number 0 goes unused, since the CouldNotStart summary shows none.
        return ComposeFailureNotice(TFailure::CouldNotStart, outcome.Task, 0, reason, outcome.Time);
    }
    case TKind::Failed:
        return ComposeFailureNotice(TFailure::CouldNotStart, outcome.Task, 0, outcome.Text(), outcome.Time);
    case TKind::Exited:
        return ComposeFailureNotice(TFailure::ExitStatus, outcome.Task, outcome.ExitStatus, outcome.Text(),
                                    outcome.Time);
    case TKind::Signalled:
        // The reason is the system's name for the signal.
        return ComposeFailureNotice(TFailure::Signal, outcome.Task, outcome.Signal,
                                    QString::fromLocal8Bit(strsignal(outcome.Signal)), outcome.Time);
    case TKind::Started:
    case TKind::Missed:
        break;
    }
    // Started, Missed and every non-failure give no notice.
    return std::nullopt;
}

TFailureNotices::TFailureNotices(TSend send, QObject* parent) : QObject(parent), m_send(std::move(send))
{
    m_endOfSecond.setSingleShot(true);
    connect(&m_endOfSecond, &QTimer::timeout, this, [this] { EndOfSecond(); });
}

void TFailureNotices::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    // Held summaries are dropped, so a later EndOfSecond has nothing to count.
    if (!enabled)
        m_held.clear();
}

void TFailureNotices::Show(const TNotice& notice)
{
    if (!m_enabled || !m_send)
        return;
    // The timer may fire just before 1000 ms have elapsed, so EndOfSecond invalidates the clock to
    // make the next Show open a new window.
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
    // For example, five notices in one second send three and hold two summaries.
    m_held << notice.Summary;
}

void TFailureNotices::EndOfSecond()
{
    m_second.invalidate();
    // The guard emits SecondEnded on every return, after any counting notice has been sent.
    const auto ended = qScopeGuard([this] { emit SecondEnded(); });
    if (m_held.isEmpty() || !m_enabled)
        return;
    TNotice counted;
    counted.Summary =
        QString::number(m_held.size()) +
        (m_held.size() == 1 ? QStringLiteral(" more task failed") : QStringLiteral(" more tasks failed"));
    // For example, seven held summaries give "7 more tasks failed", with five names and then "and
    // 2 more".
    QStringList named = m_held.mid(0, NamedHeld);
    if (m_held.size() > NamedHeld)
        named << QStringLiteral("and %1 more").arg(m_held.size() - NamedHeld);
    counted.Body = named.join(u'\n');
    m_held.clear();
    m_send(counted);
}
