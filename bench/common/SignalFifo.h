#pragma once

#include <QString>
#include <QtGlobal>

// How a benchmark sees the moment a started child runs: a script that writes one byte into a FIFO,
// and that FIFO, which the benchmark keeps a writer of its own open on, so it never reports a
// hang-up between runs.
class SignalFifo
{
public:
    // Makes the script "signal.sh" and the FIFO "running" in folder; see Valid().
    explicit SignalFifo(const QString& folder);
    ~SignalFifo();
    Q_DISABLE_COPY_MOVE(SignalFifo)

    bool Valid() const { return m_read >= 0 && m_keepOpen >= 0; }
    // The script to start, and the FIFO's path, its one argument.
    const QString& Script() const { return m_script; }
    const QString& Path() const { return m_path; }

    // Waits until the script has written its byte; false after ten seconds without it.
    bool Await() const;

private:
    QString m_script;
    QString m_path;
    int m_read = -1;
    int m_keepOpen = -1;
};
