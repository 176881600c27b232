// The texts of a failed run's notice, and at most three notices in one second.

#include "common/TestMain.h"

#include "ui/FailureNotices.h"

#include <QSignalSpy>
#include <QTimeZone>

class TestFailureNotices : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        const QString at = QStringLiteral("2026-12-09 21:05:07");
        QTest::newRow("not found") << int(TFailure::CouldNotStart) << 0 << "The program file was not found."
                                   << "/opt/backup.sh could not start"
                                   << "The program file was not found.\n" + at;
        QTest::newRow("exit status") << int(TFailure::ExitStatus) << 3 << QString()
                                     << "/opt/backup.sh ended with exit status 3" << at;
        QTest::newRow("signal") << int(TFailure::Signal) << 9 << "Killed"
                                << "/opt/backup.sh was ended by signal 9"
                                << "Killed\n" + at;
    }

    void texts()
    {
        QFETCH(int, failure);
        QFETCH(int, number);
        QFETCH(QString, reason);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        // The time is shown in local time; a local time given stays as it is.
        const QDateTime time(QDate(2026, 12, 9), QTime(21, 5, 7), Qt::LocalTime);
        const TNotice notice =
            ComposeFailureNotice(TFailure(failure), QStringLiteral("/opt/backup.sh"), number, reason, time);
        QCOMPARE(notice.Summary, summary);
        QCOMPARE(notice.Body, body);
    }

    // Three notices go out at once; the rest of that second become one that counts them, and the
    // next second starts afresh.
    void moreThanThreeInOneSecondAreCounted()
    {
        QList<TNotice> sent;
        TFailureNotices notices([&](const TNotice& n) { sent << n; });
        for (int i = 1; i <= 6; ++i)
            notices.Show({QStringLiteral("task %1 could not start").arg(i), QString()});
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(2).Summary, QStringLiteral("task 3 could not start"));
        QTRY_COMPARE(sent.size(), 4);
        QCOMPARE(sent.at(3).Summary, QStringLiteral("3 more tasks failed"));
        QCOMPARE(sent.at(3).Body, QStringLiteral("task 4 could not start\ntask 5 could not start\n"
                                                 "task 6 could not start"));
        notices.Show({QStringLiteral("later"), QString()});
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent.at(4).Summary, QStringLiteral("later"));
    }

    // Turned off: nothing goes out, nor is it counted; what was held back when it was turned off is
    // dropped.
    void offSendsNothing()
    {
        QList<TNotice> sent;
        TFailureNotices notices([&](const TNotice& n) { sent << n; });
        QSignalSpy ended(&notices, &TFailureNotices::SecondEnded);
        notices.SetEnabled(false);
        for (int i = 0; i < 5; ++i)
            notices.Show({QStringLiteral("off"), QString()});
        QVERIFY(sent.isEmpty());
        notices.SetEnabled(true);
        for (int i = 0; i < 4; ++i)
            notices.Show({QStringLiteral("on"), QString()});
        QCOMPARE(sent.size(), 3);
        notices.SetEnabled(false);
        notices.SetEnabled(true);
        QVERIFY(ended.wait(3000));
        QCOMPARE(sent.size(), 3);
        notices.Show({QStringLiteral("next second"), QString()});
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.last().Summary, QStringLiteral("next second"));
    }
};

HOURGLEN_TEST_MAIN_CORE(TestFailureNotices)
#include "tst_FailureNotices.moc"
