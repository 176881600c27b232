// The standard error report: a box (here the test's reporter) while the program runs, standard error
// once a termination signal has asked it to end, so that nothing on the way out waits for a click.

#include "common/TestMain.h"
#include "toolkit/base/EndingBySignal.h"
#include "toolkit/base/Exception.h"
#include "toolkit/widgets/ErrorReport.h"

#include <QTemporaryFile>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// What fn writes to standard error (descriptor 2), caught in a file of its own.
QByteArray standardErrorOf(const std::function<void()>& fn)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot make the capture file";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}

} // namespace

class TestErrorReport : public QObject
{
    Q_OBJECT

    QStringList m_reported;

private slots:
    void init()
    {
        EndingBySignal::clear();
        m_reported.clear();
        ErrorReport::setReporter([this](const QString& message) { m_reported << message; });
    }

    void cleanup()
    {
        EndingBySignal::clear();
        ErrorReport::setReporter({});
    }

    void whileRunningTheBoxShows()
    {
        QVERIFY(!EndingBySignal::active());
        const QByteArray written = standardErrorOf([] { ErrorReport::show(QStringLiteral("Disk full")); });
        QCOMPARE(m_reported, QStringList{QStringLiteral("Disk full")});
        QCOMPARE(written, QByteArray());
    }

    // Every way into the report goes to standard error after the signal; line breaks of the box's
    // text (carriage returns included) become lines of their own.
    void afterASignalStandardErrorTakesIt()
    {
        EndingBySignal::set(SIGTERM);
        EndingBySignal::set(SIGINT); // the first signal is the one that counts
        QCOMPARE(EndingBySignal::signalNumber(), int(SIGTERM));
        QCoreApplication::setApplicationName(QStringLiteral("Hourglen"));
        const QByteArray written = standardErrorOf([] {
            ErrorReport::show(QStringLiteral("Error writing to the following configuration file:\n\r\n\r/c/"
                                             "HOURGLEN\n\r\n\rPermission denied"));
            ErrorReport::guard([] { throw Exception(QStringLiteral("Table is not open")); });
        });
        QCOMPARE(m_reported, QStringList());
        QCOMPARE(written, QByteArray("Hourglen: Error writing to the following configuration file:\n"
                                     "  /c/HOURGLEN\n"
                                     "  Permission denied\n"
                                     "Hourglen: Table is not open\n"));
    }
};

HOURGLEN_TEST_MAIN(TestErrorReport)
#include "tst_ErrorReport.moc"
