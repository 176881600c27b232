// The window placement store: the INI file's name, reading and writing a window's placement,
// centring on show, and a write that fails.

#include "common/TestMain.h"

#include "core/ApplicationGlobal.h"
#include "core/DataModuleDebug.h"
#include "core/DebugCallStack.h"
#include "support/CommonFormPlacement.h"
#include "toolkit/widgets/ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace {

const QString Section = QStringLiteral("Form_SetSchedule");
const QSize DesignSize(640, 520);
const QSize MinimumSize(574, 474);
const QPoint DesignPosition(30, 40);

// Returns a marker instead of an empty array when the file cannot be opened, so a comparison with
// expected contents fails visibly rather than quietly matching an empty expectation.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY2 and QCOMPARE inside this void helper return only from the helper on failure; the
// failure is still recorded, but the calling test carries on to its own checks.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds the exact bytes the store is expected to write for one window: the section header, then
// Height, Width, Left, Top and Position in that order, each ending in "\n"; e.g. sectionOf(520,
// 640, 30, 40, 1) yields
// "[Form_SetSchedule]\n(TForm)_Height=520\n(TForm)_Width=640\n(TForm)_Left=30\n(TForm)_Top=40\n(TForm)_Position=1\n".
QByteArray sectionOf(int height, int width, int left, int top, int position)
{
    return "[" + Section.toUtf8() + "]\n(TForm)_Height=" + QByteArray::number(height) +
           "\n(TForm)_Width=" + QByteArray::number(width) + "\n(TForm)_Left=" + QByteArray::number(left) +
           "\n(TForm)_Top=" + QByteArray::number(top) + "\n(TForm)_Position=" + QByteArray::number(position) +
           "\n";
}

} // namespace

// Each test function gets a fresh temporary configuration folder from init, removed again in
// cleanup, so no INI file carries over from one test to the next.
class TestCommonFormPlacement : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Created before m_debug in init and destroyed after it in cleanup.
    std::unique_ptr<TCallStackInstance> m_stack;
    std::unique_ptr<TDataModule_Debug> m_debug;
    // Lines handed out by the debug data module, used to check the BEG/END trace; a leading tab
    // marks a call nested inside another traced call.
    QStringList m_lines;
    // Messages caught in place of the normal error reporter; the write tests expect none on
    // success and exactly one when a write fails.
    QStringList m_reports;
    // Put back in cleanup, so the capturing lambda, which holds this, does not stay installed
    // after the test object's data is gone.
    ErrorReport::Reporter m_previousReporter;

    // The name follows from the program path set in init, "/opt/quillfern/Tasks.exe": the base
    // name upper-cased with ".exe" turned into ".ini", the same rule the iniFileName rows pin
    // down.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("TASKS.ini")); }

    // A window like the schedule editor at its creation: its design size and position, its minimum.
    std::unique_ptr<QWidget> makeForm() const
    {
        auto form = std::make_unique<QWidget>();
        // The object name picks the section, so this window reads and writes the keys under
        // [Form_SetSchedule].
        form->setObjectName(Section);
        form->setMinimumSize(MinimumSize);
        form->resize(DesignSize);
        form->move(DesignPosition);
        return form;
    }

    // Uses the frame's size, since pos() of a top-level window is the frame's top-left; e.g. an
    // available area of 1024 x 768 at the origin and a 640 x 520 frame give (192, 124).
    QPoint centredPosition(const QWidget& form) const
    {
        const QRect area = form.screen()->availableGeometry();
        const QSize size = form.frameGeometry().size();
        return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The trailing slash is needed because the tests expect the file name to be appended
        // directly, as ConfigPath + "TASKS.ini".
        ApplicationGlobal::ConfigPath = m_dir->path() + u'/';
        // A fixed program path makes the file name independent of the test binary's own name;
        // iniFileNameOfTheRunningProgram clears it on purpose.
        CommonFormPlacement::SetProgramFilePath(QStringLiteral("/opt/quillfern/Tasks.exe"));
        m_stack = std::make_unique<TCallStackInstance>();
        m_debug = std::make_unique<TDataModule_Debug>(QStringList{});
        m_lines.clear();
        connect(m_debug.get(), &TDataModule_Debug::lineHanded, this,
                [this](const QString& l) { m_lines << l; });
        m_reports.clear();
        // setReporter hands back the reporter it replaces, kept so cleanup can restore it.
        m_previousReporter =
            ErrorReport::setReporter([this](const QString& message) { m_reports << message; });
    }

    // Undoes init in reverse: the reporter first because its lambda captures this, the debug
    // module before the stack, then the global paths, and the folder last, which deletes it with
    // the INI file inside.
    void cleanup()
    {
        ErrorReport::setReporter(m_previousReporter);
        m_debug.reset();
        m_stack.reset();
        CommonFormPlacement::SetProgramFilePath(QString());
        ApplicationGlobal::Clear();
        m_dir.reset();
    }

    // The rows pin the name rule: every ".exe", in any letter case and anywhere in the name,
    // becomes ".ini" while the remaining letters a to z are upper-cased and others such as "é"
    // stay as they are; a folder named like a program does not count, and a name without ".exe"
    // gets no suffix.
    void iniFileName_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("mixed-case extension") << "/usr/bin/x.Exe"
                                              << "X.ini";
        QTest::newRow("extension twice") << "/usr/bin/a.exe.exe"
                                         << "A.ini.ini";
        QTest::newRow("no extension") << "/usr/bin/prog"
                                      << "PROG";
        QTest::newRow("the program") << "/usr/local/bin/hourglen"
                                     << "HOURGLEN";
        QTest::newRow("folder named like a program") << "/opt/x.exe/tasks"
                                                     << "TASKS";
        QTest::newRow("only a to z upper-cased")
            << QStringLiteral("/b/\u00e9t\u00e9.exe") << QStringLiteral("\u00e9T\u00e9.ini");
        QTest::newRow("extension inside the name") << "/b/my.exetool"
                                                   << "MY.iniTOOL";
    }

    void iniFileName()
    {
        QFETCH(QString, program);
        QFETCH(QString, fileName);
        CommonFormPlacement::SetProgramFilePath(program);
        const QString expected = ApplicationGlobal::ConfigPath + fileName;
        QCOMPARE(CommonFormPlacement::ReturnIniFileNameFullName(), expected);
        // A direct call leaves its three trace lines unindented, with the returned path enclosed
        // between "Result =>" and "<".
        QCOMPARE(m_lines, (QStringList{"BEG    CommonFormPlacement.ReturnIniFileNameFullName",
                                       "Result =>" + expected + "<",
                                       "END    CommonFormPlacement.ReturnIniFileNameFullName"}));
    }

    void iniFileNameOfTheRunningProgram()
    {
        // With no path set, the running executable itself gives the name, here the test binary's
        // own name upper-cased.
        CommonFormPlacement::SetProgramFilePath(QString());
        QCOMPARE(CommonFormPlacement::ReturnIniFileNameFullName(),
                 ApplicationGlobal::ConfigPath + QStringLiteral("TST_COMMONFORMPLACEMENT"));
    }

    // No file: the window keeps its design size, is centred when shown, and is then written with
    // "(TForm)_Position" 0, the five keys in their order.
    void firstRunCentresAndWritesTheShownPosition()
    {
        auto form = makeForm();
        // With no file, reading leaves size and position as designed but records a request to
        // centre the window when it is first shown.
        CommonFormPlacement::ReadFormParameters(form.get());
        QCOMPARE(form->size(), DesignSize);
        QCOMPARE(form->pos(), DesignPosition);
        QVERIFY(CommonFormPlacement::CentreOnShow(form.get()));
        // ReadFormParameters calls ReturnIniFileNameFullName inside its own trace, so the inner
        // lines carry one tab.
        QCOMPARE(m_lines, (QStringList{"BEG    CommonFormPlacement.ReadFormParameters",
                                       "\tBEG    CommonFormPlacement.ReturnIniFileNameFullName",
                                       "Result =>" + iniPath() + "<",
                                       "\tEND    CommonFormPlacement.ReturnIniFileNameFullName",
                                       "END    CommonFormPlacement.ReadFormParameters"}));

        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->pos(), centredPosition(*form));
        // Proves the window was actually moved, since the design position is not the centre of the
        // screen.
        QVERIFY(form->pos() != DesignPosition);
        // The request is used up by the first showing.
        QVERIFY(!CommonFormPlacement::CentreOnShow(form.get()));

        // The flag is now cleared, so Position is written as 0 along with the shown position and
        // the design size.
        CommonFormPlacement::WriteFormParameters(form.get());
        QCOMPARE(readAll(iniPath()),
                 sectionOf(DesignSize.height(), DesignSize.width(), form->x(), form->y(), 0));
        QVERIFY(m_reports.isEmpty());

        // The next creation shows the window where it was, no longer centred.
        auto next = makeForm();
        // A different size and position, so the geometry comparison below can only pass if reading
        // restored both from the file.
        next->resize(700, 600);
        next->move(5, 5);
        CommonFormPlacement::ReadFormParameters(next.get());
        // Position 0 in the file means no centring on this showing.
        QVERIFY(!CommonFormPlacement::CentreOnShow(next.get()));
        next->show();
        QVERIFY(QTest::qWaitForWindowExposed(next.get()));
        QCOMPARE(next->geometry(), form->geometry());
    }

    // A window read with the flag but written before it was shown still asks to be centred.
    void unshownWindowKeepsItsCentringRequest()
    {
        auto form = makeForm();
        CommonFormPlacement::ReadFormParameters(form.get());
        // Because the window was never shown, the request is still pending and is written as
        // Position 1, beside the design position that was never centred.
        CommonFormPlacement::WriteFormParameters(form.get());
        QCOMPARE(readAll(iniPath()), sectionOf(DesignSize.height(), DesignSize.width(), DesignPosition.x(),
                                               DesignPosition.y(), 1));
    }

    // The rows pin how a height or width is parsed: decimal with an optional sign and blanks
    // around it, or hexadecimal after "0x" or "0X" with no sign; leading zeros stay decimal
    // ("000500" is 500). Empty, partly numeric or out-of-int text leaves the design value. A
    // parsed value below the minimum is raised to it in each dimension, e.g. "10" and "573" give
    // 474 and 574.
    void readsNumbers_data()
    {
        QTest::addColumn<QByteArray>("height");
        QTest::addColumn<QByteArray>("width");
        QTest::addColumn<QSize>("expected");
        const int w = DesignSize.width();
        const int h = DesignSize.height();
        QTest::newRow("decimal") << QByteArray("600") << QByteArray("800") << QSize(800, 600);
        QTest::newRow("hexadecimal") << QByteArray("0X1F4") << QByteArray("0x300") << QSize(768, 500);
        QTest::newRow("not a number") << QByteArray("abc") << QByteArray("abc") << DesignSize;
        QTest::newRow("negative: the smallest size") << QByteArray("-5") << QByteArray("-5") << MinimumSize;
        QTest::newRow("below the smallest size") << QByteArray("10") << QByteArray("573") << MinimumSize;
        QTest::newRow("plus sign") << QByteArray("+480") << QByteArray("+700") << QSize(700, 480);
        QTest::newRow("blanks around") << QByteArray("  490 ") << QByteArray("\t710") << QSize(710, 490);
        QTest::newRow("bare prefix") << QByteArray("0x") << QByteArray("0X") << DesignSize;
        QTest::newRow("not hexadecimal") << QByteArray("0xZ1") << QByteArray("0x1g") << DesignSize;
        QTest::newRow("prefix after a sign") << QByteArray("-0x10") << QByteArray("+0x300") << DesignSize;
        QTest::newRow("trailing letters") << QByteArray("500px") << QByteArray("7 00") << DesignSize;
        QTest::newRow("empty") << QByteArray("") << QByteArray("") << DesignSize;
        QTest::newRow("beyond int") << QByteArray("2147483648") << QByteArray("-99999999999999999999")
                                    << DesignSize;
        QTest::newRow("hexadecimal beyond int")
            << QByteArray("0x80000000") << QByteArray("0xFFFFFFFFFF") << QSize(w, h);
        QTest::newRow("most negative") << QByteArray("-2147483648") << QByteArray("-0") << MinimumSize;
        QTest::newRow("leading zeros") << QByteArray("000500") << QByteArray("0x0000300") << QSize(768, 500);
    }

    void readsNumbers()
    {
        QFETCH(QByteArray, height);
        QFETCH(QByteArray, width);
        QFETCH(QSize, expected);
        // Left is unparseable and Top is absent, so the position must stay at the design position;
        // with no Position key the centring request stays as well.
        writeAll(iniPath(), "[" + Section.toUtf8() + "]\n(TForm)_Height=" + height +
                                "\n(TForm)_Width=" + width + "\n(TForm)_Left=abc\n");
        auto form = makeForm();
        CommonFormPlacement::ReadFormParameters(form.get());
        QCOMPARE(form->size(), expected);
        QCOMPARE(form->pos(), DesignPosition);
        QVERIFY(CommonFormPlacement::CentreOnShow(form.get()));
    }

    // Only a value that parses to zero clears the centring request; a missing key, unparseable
    // text or any non-zero number keeps it.
    void readsTheCentringFlag_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("centre");
        QTest::newRow("0") << QByteArray("(TForm)_Position=0") << false;
        QTest::newRow("1") << QByteArray("(TForm)_Position=1") << true;
        QTest::newRow("any other number") << QByteArray("(TForm)_Position=-7") << true;
        QTest::newRow("hexadecimal 0") << QByteArray("(TForm)_Position=0x0") << false;
        QTest::newRow("not a number") << QByteArray("(TForm)_Position=no") << true;
        QTest::newRow("missing") << QByteArray("Other=0") << true;
    }

    void readsTheCentringFlag()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, centre);
        writeAll(iniPath(), "[" + Section.toUtf8() + "]\n" + line + "\n");
        auto form = makeForm();
        CommonFormPlacement::ReadFormParameters(form.get());
        QCOMPARE(CommonFormPlacement::CentreOnShow(form.get()), centre);
    }

    // Stored left and top with the flag set: the window is centred, the stored position not seen.
    void centringFlagOverridesTheStoredPosition()
    {
        writeAll(iniPath(), sectionOf(500, 600, 3, 4, 1));
        auto form = makeForm();
        CommonFormPlacement::ReadFormParameters(form.get());
        // Reading still applies the stored left and top; centring only happens when the window is
        // shown.
        QCOMPARE(form->pos(), QPoint(3, 4));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The stored size survives the centring.
        QCOMPARE(form->size(), QSize(600, 500));
        QCOMPARE(form->pos(), centredPosition(*form));
        QVERIFY(form->pos() != QPoint(3, 4));

        // Only the first showing centres: moved by the user, hidden and shown again, it stays.
        form->move(11, 12);
        form->hide();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->pos(), QPoint(11, 12));
    }

    // Nothing keeps a window on the visible screen: far off to the left it stays there.
    void offScreenPositionIsKept()
    {
        writeAll(iniPath(), sectionOf(500, 600, -3000, 25000, 0));
        auto form = makeForm();
        CommonFormPlacement::ReadFormParameters(form.get());
        form->show();
        // Events are processed instead of waiting for exposure, since a window outside every
        // screen need not be reported as exposed.
        QCoreApplication::processEvents();
        QVERIFY(form->isVisible());
        QCOMPARE(form->pos(), QPoint(-3000, 25000));
        CommonFormPlacement::WriteFormParameters(form.get());
        // The stored off-screen values round-trip through a write unchanged.
        QCOMPARE(readAll(iniPath()), sectionOf(500, 600, -3000, 25000, 0));
    }

    // Numbers at the ends of the range and garbage bytes do no harm: a size beyond the whole desktop
    // is brought back to it (a window that large would ask for a buffer of petabytes), coordinates to
    // those a window system holds; the window shows.
    void extremeValuesDoNoHarm()
    {
        // Garbage bytes and malformed lines come before the section, so the window's keys must
        // still be found after them.
        writeAll(iniPath(), "\x01\xff garbage [[[\n=\n[" + Section.toUtf8() +
                                "]\n(TForm)_Height=2147483647\n(TForm)_Width=0x7FFFFFFF\n"
                                "(TForm)_Left=-2147483648\n(TForm)_Top=2147483647\n(TForm)_Position=0\n");
        auto form = makeForm();
        CommonFormPlacement::ReadFormParameters(form.get());
        const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
        // Expected size is the primary screen's virtual desktop, grown to the minimum in case the
        // desktop is smaller than that.
        QCOMPARE(form->size(), desktop.expandedTo(MinimumSize));
        // The test expects the extreme left and top to be clamped to the range -32768 to 32767.
        QCOMPARE(form->pos(), QPoint(-32768, 32767));
        QVERIFY(!CommonFormPlacement::CentreOnShow(form.get()));
        form->show();
        QCoreApplication::processEvents();
        QVERIFY(form->isVisible());

        // Only stored values are bounded: a window designed larger than the desktop keeps its size
        // while the file says nothing about it.
        QFile::remove(iniPath());
        auto large = makeForm();
        large->resize(desktop + QSize(100, 50));
        CommonFormPlacement::ReadFormParameters(large.get());
        QCOMPARE(large->size(), desktop + QSize(100, 50));

        // A window that allows less than the desktop keeps to its own largest size.
        writeAll(iniPath(), sectionOf(5000, 5000, 0, 0, 0));
        auto small = makeForm();
        // Its own maximum caps the stored 5000 x 5000 before the desktop bound matters.
        small->setMaximumSize(600, 500);
        CommonFormPlacement::ReadFormParameters(small.get());
        QCOMPARE(small->size(), QSize(600, 500));
    }

    // Other sections, keys and comments stay; the window's own keys are replaced in place.
    void writeKeepsTheRestOfTheFile()
    {
        const QByteArray before = "; placement of the program's windows\n"
                                  "\n"
                                  "[Form_Hourglen]\n"
                                  "(TForm)_Height=300\n"
                                  "Colour=navy\n"
                                  "\n"
                                  "; the schedule editor\n"
                                  "[Form_SetSchedule]\n"
                                  "; size at the last close\n"
                                  "(TForm)_Height=1\n"
                                  "Remark=kept\n"
                                  "(TForm)_Width=2\n";
        writeAll(iniPath(), before);
        auto form = makeForm();
        // A negative left checks that it is written as it stands, with its sign.
        form->move(-20, 15);
        CommonFormPlacement::WriteFormParameters(form.get());
        QVERIFY(m_reports.isEmpty());
        const QByteArray after = readAll(iniPath());
        // Existing Height and Width lines are overwritten where they stand, the unknown key and
        // the comments stay, and the missing Left, Top and Position are appended at the end of the
        // section; the expected bytes also carry the blank lines this first write adds.
        QCOMPARE(after, QByteArray("; placement of the program's windows\n"
                                   "\n"
                                   "\n"
                                   "[Form_Hourglen]\n"
                                   "(TForm)_Height=300\n"
                                   "Colour=navy\n"
                                   "\n"
                                   "\n"
                                   "; the schedule editor\n"
                                   "[Form_SetSchedule]\n"
                                   "\n"
                                   "; size at the last close\n"
                                   "(TForm)_Height=520\n"
                                   "Remark=kept\n"
                                   "(TForm)_Width=640\n"
                                   "(TForm)_Left=-20\n"
                                   "(TForm)_Top=15\n"
                                   "(TForm)_Position=0\n"));
        // The layout settles: writing again changes nothing.
        CommonFormPlacement::WriteFormParameters(form.get());
        QCOMPARE(readAll(iniPath()), after);
    }

    // The configuration folder is gone: the message names the file and the reason, and the caller
    // goes on.
    void failedWriteIsReported()
    {
        // Points at a folder that is never created, so opening the file for writing fails.
        ApplicationGlobal::ConfigPath = m_dir->filePath(QStringLiteral("missing")) + u'/';
        const QString path = ApplicationGlobal::ConfigPath + QStringLiteral("TASKS.ini");
        auto form = makeForm();
        CommonFormPlacement::WriteFormParameters(form.get());
        // The message is the fixed text, then a line feed and a carriage return twice, the full
        // path, the same pair twice more, and the system's reason.
        QCOMPARE(m_reports,
                 QStringList{QStringLiteral("Error writing to the following configuration file:") +
                             QChar(10) + QChar(13) + QChar(10) + QChar(13) + path + QChar(10) + QChar(13) +
                             QChar(10) + QChar(13) + QStringLiteral("No such file or directory")});
        QVERIFY(!QFile::exists(path));
        const QString result = "Result =>" + path + "<";
        // WriteFormParameters asks for the file name twice, each call traced one level deeper than
        // the write itself.
        QCOMPARE(m_lines, (QStringList{"BEG    CommonFormPlacement.WriteFormParameters",
                                       "\tBEG    CommonFormPlacement.ReturnIniFileNameFullName", result,
                                       "\tEND    CommonFormPlacement.ReturnIniFileNameFullName",
                                       "\tBEG    CommonFormPlacement.ReturnIniFileNameFullName", result,
                                       "\tEND    CommonFormPlacement.ReturnIniFileNameFullName",
                                       "END    CommonFormPlacement.WriteFormParameters"}));
    }

    // Something at the file's place that cannot be read as one is reported and left alone.
    void unreadableFileIsNotReplaced()
    {
        // A folder in place of the INI file: it can be neither read as an INI file nor
        // overwritten.
        QVERIFY(QDir().mkdir(iniPath()));
        writeAll(iniPath() + "/inside", "kept");
        auto form = makeForm();
        CommonFormPlacement::ReadFormParameters(form.get());
        // Reading such a path leaves the design size, as if no file existed.
        QCOMPARE(form->size(), DesignSize);
        CommonFormPlacement::WriteFormParameters(form.get());
        QCOMPARE(m_reports.size(), 1);
        QVERIFY2(m_reports.first().contains(iniPath() + QStringLiteral("\n\r\n\r")),
                 qPrintable(m_reports.first()));
        QVERIFY2(m_reports.first().endsWith(QStringLiteral("cannot be read, so it is not replaced.")),
                 qPrintable(m_reports.first()));
        // The folder and the file inside it are still there after the write.
        QVERIFY(QFileInfo(iniPath()).isDir());
        QVERIFY(QFile::exists(iniPath() + "/inside"));
    }

    // Several windows share the file, one section each.
    void windowsKeepTheirOwnSections()
    {
        auto editor = makeForm();
        auto main = makeForm();
        main->setObjectName(QStringLiteral("Form_Hourglen"));
        main->setMinimumSize(100, 100);
        main->resize(300, 200);
        main->move(7, 8);
        // Both windows are written to the same file, then the main window again with new values,
        // which must replace only its own section.
        CommonFormPlacement::WriteFormParameters(editor.get());
        CommonFormPlacement::WriteFormParameters(main.get());
        main->resize(310, 210);
        main->move(9, 10);
        CommonFormPlacement::WriteFormParameters(main.get());

        auto editorAgain = makeForm();
        // A different size, so the comparison below shows that reading restored the editor's
        // stored size.
        editorAgain->resize(900, 700);
        auto mainAgain = makeForm();
        mainAgain->setObjectName(QStringLiteral("Form_Hourglen"));
        CommonFormPlacement::ReadFormParameters(editorAgain.get());
        CommonFormPlacement::ReadFormParameters(mainAgain.get());
        QCOMPARE(editorAgain->geometry(), editor->geometry());
        QCOMPARE(mainAgain->size(), MinimumSize); // the stored 310 x 210 is below this window's own minimum
        QCOMPARE(mainAgain->pos(), QPoint(9, 10));
    }
};

HOURGLEN_TEST_MAIN(TestCommonFormPlacement)
#include "tst_CommonFormPlacement.moc"
