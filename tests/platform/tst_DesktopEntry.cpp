// The quoting of a program's full path in a desktop entry's Exec and TryExec values.

#include "common/TestMain.h"

#include "platform/DesktopEntry.h"

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("tryExec");
        QTest::newRow("plain") << "/usr/bin/hourglen"
                               << "/usr/bin/hourglen"
                               << "/usr/bin/hourglen";
        QTest::newRow("blank") << "/opt/my apps/hourglen"
                               << "\"/opt/my apps/hourglen\""
                               << "/opt/my apps/hourglen";
        // Exec doubles each % to escape it, while TryExec keeps % unchanged; neither value is
        // quoted here.
        QTest::newRow("percent needs no quotes") << "/opt/100%/hourglen"
                                                 << "/opt/100%%/hourglen"
                                                 << "/opt/100%/hourglen";
        // One backslash becomes two in TryExec and four in Exec. In Exec, $, " and ` each get two
        // backslashes in front, and % is doubled; TryExec leaves those three and % as they are.
        QTest::newRow("every reserved character")
            << "/opt/my apps/a\\b$c\"d`e%f/hourglen"
            << "\"/opt/my apps/a\\\\\\\\b\\\\$c\\\\\"d\\\\`e%%f/hourglen\""
            << "/opt/my apps/a\\\\b$c\"d`e%f/hourglen";
        QTest::newRow("quote and semicolon") << "/opt/it's;here/hourglen"
                                             << "\"/opt/it's;here/hourglen\""
                                             << "/opt/it's;here/hourglen";
        // Tab and line end become the escapes \t and \n in both values, and Exec is quoted.
        QTest::newRow("tab and line end") << "/opt/a\tb\nc/hourglen"
                                          << "\"/opt/a\\tb\\nc/hourglen\""
                                          << "/opt/a\\tb\\nc/hourglen";
    }

    void values()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QFETCH(QString, tryExec);
        QCOMPARE(DesktopEntry::execValue(program), exec);
        QCOMPARE(DesktopEntry::stringValue(program), tryExec);
        // fill puts the Exec value in place of @EXEC@ and the TryExec value in place of
        // @TRY_EXEC@, keeping the rest of the template as it is.
        QCOMPARE(DesktopEntry::fill(QStringLiteral("Exec=@EXEC@\nTryExec=@TRY_EXEC@\n"), program),
                 QStringLiteral("Exec=") + exec + QStringLiteral("\nTryExec=") + tryExec + u'\n');
    }
};

HOURGLEN_TEST_MAIN_CORE(TestDesktopEntry)
#include "tst_DesktopEntry.moc"
