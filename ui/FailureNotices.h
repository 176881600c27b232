#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

struct TRunOutcome;

// What went wrong with one run, as the user is told about it.
enum class TFailure
{
    CouldNotStart, // not found, not executable, the system refused to start it
    ExitStatus,    // ended with a non-zero exit status
    Signal         // ended by a signal
};

// One notification's texts.
struct TNotice
{
    QString Summary;
    QString Body;
};

// The notice for a failed run of task: "TASK could not start", "TASK ended with exit status N" or
// "TASK was ended by signal N" (number is the status or the signal), the reason and the local time.
TNotice ComposeFailureNotice(TFailure failure, const QString& task, int number, const QString& reason,
                             const QDateTime& time);

// The notice for an engine's run outcome, when the outcome is a failure.
std::optional<TNotice> FailureNoticeOf(const TRunOutcome& outcome);

// Passes notices on to the desktop, at most MostPerSecond in one second: the rest of that second
// become one notice, sent when the second is over, that counts them. Nothing is passed on while
// turned off. Thread of the object only.
class TFailureNotices final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFailureNotices)

public:
    using TSend = std::function<void(const TNotice& notice)>;
    static constexpr int MostPerSecond = 3;

    explicit TFailureNotices(TSend send, QObject* parent = nullptr);

    void SetEnabled(bool enabled);
    bool Enabled() const { return m_enabled; }

    void Show(const TNotice& notice);

signals:
    // The second that began with a notice is over (after its counting notice, if any).
    void SecondEnded();

private:
    void EndOfSecond();

    TSend m_send;
    bool m_enabled = true;
    QElapsedTimer m_second;
    int m_sent = 0;
    QStringList m_held;
    QTimer m_endOfSecond;
};
