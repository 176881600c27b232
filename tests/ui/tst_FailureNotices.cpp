// The texts of a failed run's notice, and at most three notices in one second.

#include "common/TestMain.h"

#include "trigger/RunOutcome.h"
#include "ui/FailureNotices.h"

#include <QSignalSpy>
#include <QTimeZone>

class TestFailureNotices : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the failure kind as an int (cast back to TFailure in texts()), the number it
    // reports, the reason text, and the expected summary and body. A non-empty reason is the
    // body's first line, followed by a newline and the time; with no reason, as in the exit-status
    // row, the body is the time alone, with no leading newline.
    void texts_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        // The time text every body ends with; it has to match the local time that texts() builds,
        // 2026-12-09 21:05:07.
        const QString at = QStringLiteral("2026-12-09 21:05:07");
        QTest::newRow("not found") << int(TFailure::CouldNotStart) << 0 << "The program file was not found."
                                   << "/opt/backup.sh could not start"
                                   << "The program file was not found.\n" + at;
        // The exit status and the signal both arrive through the same number column: 3 here, 9 in
        // the next row.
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
        // The task path is the same in every row, so the summary differs only in the verb phrase
        // and the number.
        const TNotice notice =
            ComposeFailureNotice(TFailure(failure), QStringLiteral("/opt/backup.sh"), number, reason, time);
        QCOMPARE(notice.Summary, summary);
        QCOMPARE(notice.Body, body);
    }

    // The engine's outcomes: failures become notices with the outcome's reason, the rest none.
    void outcomes_data()
    {
        using TKind = TRunOutcome::TKind;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("summary"); // empty: no notice
        QTest::addColumn<QString>("firstLine");
        // Started, Missed and an exit with status 0 are not failures, so these rows leave the
        // summary empty to expect no notice at all.
        QTest::newRow("started") << int(TKind::Started) << QString() << 0 << QString() << QString();
        QTest::newRow("missed") << int(TKind::Missed) << QString() << 0 << QString() << QString();
        QTest::newRow("exit 0") << int(TKind::Exited) << QString() << 0 << QString() << QString();
        // NotFound with no reason gives the bare word "not found"; the next row shows that a
        // reason is appended after a colon.
        QTest::newRow("not found") << int(TKind::NotFound) << QString() << 0
                                   << "/opt/backup.sh could not start"
                                   << "not found";
        QTest::newRow("missing interpreter")
            << int(TKind::NotFound) << "interpreter /usr/bin/python9 of the #! line" << 0
            << "/opt/backup.sh could not start"
            << "not found: interpreter /usr/bin/python9 of the #! line";
        QTest::newRow("not executable")
            << int(TKind::NotExecutable) << QString() << 0 << "/opt/backup.sh could not start"
            << "not executable";
        QTest::newRow("failed") << int(TKind::Failed) << "Resource temporarily unavailable" << 0
                                << "/opt/backup.sh could not start"
                                << "failed: Resource temporarily unavailable";
        QTest::newRow("exit 3") << int(TKind::Exited) << QString() << 3
                                << "/opt/backup.sh ended with exit status 3"
                                << "exit 3";
        // The outcome's reason is empty, yet the expected first line is "Killed", so the body's
        // text comes from the signal number 9 rather than from Reason.
        QTest::newRow("signal 9") << int(TKind::Signalled) << QString() << 9
                                  << "/opt/backup.sh was ended by signal 9"
                                  << "Killed";
    }

    void outcomes()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(int, number);
        QFETCH(QString, summary);
        QFETCH(QString, firstLine);
        TRunOutcome outcome;
        outcome.Task = QStringLiteral("/opt/backup.sh");
        outcome.Kind = TRunOutcome::TKind(kind);
        outcome.Reason = reason;
        // Only the field that belongs to the kind gets the number, and the other stays 0. An
        // Exited row with number 3 therefore sets ExitStatus 3 and Signal 0.
        outcome.ExitStatus = outcome.Kind == TRunOutcome::TKind::Exited ? number : 0;
        outcome.Signal = outcome.Kind == TRunOutcome::TKind::Signalled ? number : 0;
        outcome.Time = QDateTime(QDate(2026, 12, 9), QTime(21, 5, 7), Qt::LocalTime);
        const std::optional<TNotice> notice = FailureNoticeOf(outcome);
        // An empty expected summary marks a row that wants no notice; the test stops there so it
        // never dereferences an empty optional.
        if (summary.isEmpty()) {
            QVERIFY(!notice);
            return;
        }
        QVERIFY(notice);
        QCOMPARE(notice->Summary, summary);
        // Every expected body is the row's first line, a newline, then the outcome's time in local
        // time.
        QCOMPARE(notice->Body, firstLine + QStringLiteral("\n2026-12-09 21:05:07"));
    }

    // Three notices go out at once; the rest of that second become one that counts them, and the
    // next second starts afresh.
    void moreThanThreeInOneSecondAreCounted()
    {
        QList<TNotice> sent;
        // The callback records each notice in the order it goes out, so the test sees exactly what
        // was sent and when.
        TFailureNotices notices([&](const TNotice& n) { sent << n; });
        // The six calls run back to back, well inside one second, so the first three go out and
        // the other three are held.
        for (int i = 1; i <= 6; ++i)
            notices.Show({QStringLiteral("task %1 could not start").arg(i), QString()});
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(2).Summary, QStringLiteral("task 3 could not start"));
        // QTRY_COMPARE polls for up to five seconds until the end of the second sends the held
        // notices as one.
        QTRY_COMPARE(sent.size(), 4);
        QCOMPARE(sent.at(3).Summary, QStringLiteral("3 more tasks failed"));
        // The counted notice's body lists the held summaries in the order they were shown, one per
        // line, with no trailing newline.
        QCOMPARE(sent.at(3).Body, QStringLiteral("task 4 could not start\ntask 5 could not start\n"
                                                 "task 6 could not start"));
        // The held notices were flushed at the end of the previous second, so the count has
        // started again and this one goes out at once.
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
        // The spy lets the test wait for the end of a second without relying on a notice being
        // sent.
        QSignalSpy ended(&notices, &TFailureNotices::SecondEnded);
        notices.SetEnabled(false);
        for (int i = 0; i < 5; ++i)
            notices.Show({QStringLiteral("off"), QString()});
        QVERIFY(sent.isEmpty());
        notices.SetEnabled(true);
        for (int i = 0; i < 4; ++i)
            notices.Show({QStringLiteral("on"), QString()});
        // The fourth "on" is past the limit of three, so it is held for the end of the second.
        QCOMPARE(sent.size(), 3);
        // Turning off and back on drops the held fourth notice; the end of the second must then
        // send nothing, and the count stays 3.
        notices.SetEnabled(false);
        notices.SetEnabled(true);
        // wait() returns false if SecondEnded does not come within 3000 ms, which fails the test
        // instead of hanging it.
        QVERIFY(ended.wait(3000));
        QCOMPARE(sent.size(), 3);
        // After SecondEnded a new second has begun, so this notice is among its first three and
        // goes out immediately.
        notices.Show({QStringLiteral("next second"), QString()});
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.last().Summary, QStringLiteral("next second"));
    }
};

HOURGLEN_TEST_MAIN_CORE(TestFailureNotices)
#include "tst_FailureNotices.moc"
