#pragma once

#include "platform/ProcessLauncher.h"

#include <QHash>

#include <mutex>
#include <optional>
#include <vector>

// Records what would have been started, and answers with a chosen outcome; a program given an end
// "ends" at once, before its start returns, as a program that fails straight away can. For tests.
class FakeProcessLauncher final : public ProcessLauncher
{
public:
    struct Launch
    {
        QString program;
        QStringList arguments;
    };

    LaunchOutcome start(const QString& program, const QStringList& arguments) override;
    LaunchOutcome startWatched(const QString& program, const QStringList& arguments,
                               ChildEndHandler onEnd) override;

    void setOutcome(const LaunchOutcome& outcome);
    // The outcome of one program, and how it ends (none: it never ends).
    void setResult(const QString& program, const LaunchOutcome& outcome, std::optional<ChildEnd> end = {});
    std::vector<Launch> launches() const;

private:
    mutable std::mutex m_lock;
    std::vector<Launch> m_launches;
    LaunchOutcome m_outcome{LaunchOutcome::Status::Started, 0, {}};
    QHash<QString, std::pair<LaunchOutcome, std::optional<ChildEnd>>> m_results;
};
