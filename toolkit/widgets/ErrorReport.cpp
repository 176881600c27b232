/*
 * Sends each error message by one route: to standard error once EndingBySignal is active,
 * otherwise to an installed Reporter, otherwise to a critical message box under a QApplication,
 * and otherwise to qWarning. Exceptions are turned into text, with Exception giving its own
 * message, and guard runs a function and reports anything it throws. The reporter lives in a
 * function-local static guarded by reporterLock.
 */
#include "toolkit/widgets/ErrorReport.h"

#include "toolkit/base/EndingBySignal.h"
#include "toolkit/base/Exception.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <mutex>

namespace {

// Guards every read and swap of the reporter.
std::mutex reporterLock;
ErrorReport::Reporter& reporter()
{
    static ErrorReport::Reporter instance;
    return instance;
}

// After a termination signal nobody may be there to click a box away: the message goes to standard
// error, one line for each of its lines, the first one headed by the program's name.
void writeToStandardError(const QString& message)
{
    // Carriage returns are removed and empty lines dropped. For example, "a\n\nb" under the name
    // "app" prints "app: a" and then "  b". Text with no lines prints "error".
    QStringList lines = QString(message).remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        lines.append(QStringLiteral("error"));
    const QString name = QCoreApplication::applicationName();
    QString text = (name.isEmpty() ? QString() : name + QStringLiteral(": ")) + lines.takeFirst() + u'\n';
    for (const QString& line : lines)
        text += QStringLiteral("  ") + line + u'\n';
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

namespace ErrorReport {

void show(const QString& message, QWidget* parent)
{
    if (EndingBySignal::active()) {
        writeToStandardError(message);
        return;
    }
    // The reporter is copied under the lock and called outside it, so a reporter that calls
    // setReporter itself does not deadlock.
    Reporter current;
    {
        std::lock_guard lock(reporterLock);
        current = reporter();
    }
    if (current) {
        current(message);
        return;
    }
    // A message box needs a widget application; in other applications the text goes to qWarning.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(parent, QCoreApplication::applicationName(), message);
    else
        qWarning("%s", qPrintable(message));
}

void show(const std::exception& error, QWidget* parent)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        show(own->message(), parent);
    else
        show(QString::fromLocal8Bit(error.what()), parent);
}

// Must be called while an exception is being handled, since a bare throw with none active calls
// std::terminate.
void showCurrent(QWidget* parent)
{
    try {
        throw;
    } catch (const std::exception& error) {
        show(error, parent);
    } catch (...) {
        show(QStringLiteral("Unknown error"), parent);
    }
}

bool guard(const std::function<void()>& fn, QWidget* parent)
{
    try {
        fn();
        return true;
    } catch (...) {
        showCurrent(parent);
        // false tells the caller the function threw and the error was already shown.
        return false;
    }
}

Reporter setReporter(Reporter replacement)
{
    std::lock_guard lock(reporterLock);
    // Returns the previous reporter so a caller can put it back later; an empty one restores the
    // default routes.
    return std::exchange(reporter(), std::move(replacement));
}

} // namespace ErrorReport
