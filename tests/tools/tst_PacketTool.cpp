/*
 * Runs hourglen-packet as a separate process through QProcess and checks its exit code, standard
 * output and standard error. Printing is compared with exact tab-separated text. Rewriting is
 * compared against what TDataPacketCodec itself writes and reads for the same file. Refused
 * packets, missing files and wrong arguments are checked for their messages and exit codes. The
 * tool's path and the test data folder come in as HOURGLEN_PACKET_TOOL and HOURGLEN_TEST_DATA.
 */
#include "common/TestMain.h"
#include "schedule/packet/DataPacketCodec.h"

#include "common/ScheduleFixture.h"
#include "common/SharedPackets.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// hourglen-packet driven as a user runs it.
class TestPacketTool final : public QObject
{
    Q_OBJECT

private:
    // exitCode stays -1 when the process did not finish normally, so a crash or hang fails every
    // comparison of the code.
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    static Run run(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(HOURGLEN_PACKET_TOOL), arguments);
        Run result;
        // Waits at most 60 seconds; a timeout or crash returns the default Run with empty output.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    static QString data(const char* name)
    {
        // Names a file in the schedule subfolder of the test data.
        return QStringLiteral(HOURGLEN_TEST_DATA "/schedule/") + QString::fromLatin1(name);
    }

    // The tool rewrites file as the writer would, and the rewritten file prints as the original does.
    static void checkRewrite(const QString& file)
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(QStringLiteral("out.xml"));
        const Run result = run({QStringLiteral("--rewrite"), out, file});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        const TDataPacketCodec codec;
        // The expected bytes are the codec's own rewrite of the input, not the input itself, so
        // formatting of the original does not count.
        const QByteArray expected = codec.write(codec.read(ScheduleFixture::readFile(file)));
        QCOMPARE(ScheduleFixture::readFile(out), expected);
        // It reads back as the same table: fields, rows with their states, change log.
        QCOMPARE(codec.read(ScheduleFixture::readFile(out)), codec.read(ScheduleFixture::readFile(file)));
        // The rewritten file prints as the original does.
        QCOMPARE(run({out}).out, run({file}).out);
    }

private slots:
    void printsFieldsAndCurrentRows()
    {
        const Run result = run({data("tool_values.xml")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        // Each field gives its name and type, and each row its values in field order; a backslash
        // in a value is written doubled, tab, line feed and carriage return are written as
        // backslash escapes, and nulls leave empty columns.
        const QByteArray expected =
            "field\ttaskname\tstring\n"
            "field\tlaunchdate\tdate\n"
            "field\tlaunchtime\ttime\n"
            "field\ttaskmemo\tbin.hex\n"
            "field\tdone\tboolean\n"
            "field\tseen\tdateTime\n"
            "field\tcount\ti4\n"
            "row\tC:\\\\Tools\\tx\\ny\\rz\t0990-01-01\t08:15:00.375\tline 1\\r\\nline 2\ttrue\t"
            "2012-04-28 14:30:05.250\t-3\n"
            "row\tcaf\xC3\xA9 & <b>\t\t\t\tfalse\t\t\n";
        QCOMPARE(result.out, expected);
    }

    void rewritesThroughTheWriter_data()
    {
        QTest::addColumn<QString>("file");
        // Each file must come out byte for byte as the codec writes it and must print as the
        // original does.
        QTest::newRow("tool values") << data("tool_values.xml");
        QTest::newRow("schedule after edits, with a change log") << data("edited_schedule.xml");
        QTest::newRow("many field types in windows-1252") << data("typed_fields.xml");
        QTest::newRow("fields and no rows") << data("no_rows.xml");
        QTest::newRow("full-width names") << data("fullwidth_names.xml");
    }

    void rewritesThroughTheWriter()
    {
        QFETCH(QString, file);
        checkRewrite(file);
    }

    void rewritesSharedPackets_data()
    {
        HOURGLEN_SKIP_WITHOUT_SHARED_PACKETS();
        QTest::addColumn<QString>("file");
        QTest::newRow("changelog from another program")
            << SharedPackets::file("countries_changelog_memo_utf8.xml");
        QTest::newRow("param child") << SharedPackets::file("field_param_child.xml");
    }

    void rewritesSharedPackets()
    {
        QFETCH(QString, file);
        checkRewrite(file);
    }

    void refusedPacket_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        // Each message names the file it is about.
        const QByteArray badType =
            data("bad_type.xml").toUtf8() +
            ": Invalid field type. The field \"a\" has the type \"money\", which is not known.\n";
        // The message begins with the file's path, then the reason, and goes to standard error
        // only.
        QTest::newRow("unknown type word") << QStringList{data("bad_type.xml")} << badType;
        QTest::newRow("empty file") << QStringList{data("empty.xml")}
                                    << data("empty.xml").toUtf8() +
                                           ": Missing data provider or data packet\n";
        // The refused input must stop the rewrite before the output file "unused.xml" is made,
        // which refusedPacket checks.
        QTest::newRow("rewrite of a refused packet")
            << QStringList{QStringLiteral("--rewrite"), QStringLiteral("unused.xml"), data("bad_type.xml")}
            << badType;
    }

    void refusedPacket()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        const Run result = run(arguments);
        // Refusals exit with 1 and print nothing to standard output.
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, message);
        QVERIFY(!QFile::exists(QStringLiteral("unused.xml")));
    }

    void fullWidthNamesPrinted()
    {
        const Run result = run({data("fullwidth_names.xml")});
        QCOMPARE(result.exitCode, 0);
        // Compared after UTF-8 decoding, so the full-width field names and other text are checked
        // as characters; the null memo in the first row leaves its column empty.
        QCOMPARE(QString::fromUtf8(result.out),
                 QStringLiteral(
                     "field\t\uFF2E\uFF21\uFF2D\uFF25\tstring\nfield\t\uFF23\uFF4F\uFF44\uFF45\ti4\n"
                     "field\tNote\tbin.hex\nrow\tZ\u00FCrich\t8001\t\nrow\t\u6771\u4EAC\u90FD\t13\tFirst\n"));
    }

    void notARegularFileIsRefused()
    {
        const Run result = run({QStringLiteral("/dev/zero")});
        QCOMPARE(result.exitCode, 1);
        // The device is refused before any read, with the same reason text the table reader gives.
        QCOMPARE(result.err, QByteArray("Cannot open file \"/dev/zero\". Not a regular file\n"));
    }

    void missingFileIsRefused()
    {
        const Run result = run({data("no_such_file.xml")});
        QCOMPARE(result.exitCode, 1);
        // Only the start is checked, since the rest is the system's reason.
        QVERIFY2(result.err.startsWith("Cannot open file"), result.err.constData());
    }

    // --help alone prints the usage on standard output; wrong arguments print it on standard error.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // Exit 0 for --help; 2 when the file is missing, with or without --rewrite.
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0;
        QTest::newRow("nothing") << QStringList() << 2;
        QTest::newRow("--rewrite without its file")
            << QStringList{QStringLiteral("--rewrite"), QStringLiteral("out")} << 2;
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const Run result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        // The usage goes to the stream the exit code points to, and the other stream must stay
        // empty.
        const QByteArray usage = exitCode == 0 ? result.out : result.err;
        QVERIFY2(usage.startsWith("usage: hourglen-packet FILE\n"), usage.constData());
        QCOMPARE((exitCode == 0 ? result.err : result.out), QByteArray());
    }
};

HOURGLEN_TEST_MAIN_CORE(TestPacketTool)
#include "tst_PacketTool.moc"
