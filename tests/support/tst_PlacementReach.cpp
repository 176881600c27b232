// A stored placement that would leave a window out of reach, on a desktop of two screens side by side:
// the primary 1024 x 768 at the origin and a second 800 x 600 to its right, 100 pixels lower, so the
// desktop has a dead corner above the second screen.

#include "common/TestMain.h"

#include "core/ApplicationGlobal.h"
#include "core/DebugCallStack.h"
#include "support/CommonFormPlacement.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace {

// The same section name and sizes as the store's other test, so the minimum and design size mean
// the same here.
const QString Section = QStringLiteral("Form_SetSchedule");
const QSize DesignSize(640, 520);
const QSize MinimumSize(574, 474);
// These must match the screens in ScreensConfig; initTestCase checks that the platform took them.
const QRect Primary(0, 0, 1024, 768);
const QRect Second(1024, 100, 800, 600);

// Handed to the test main to build the desktop; with frame margins off, a window's frame geometry
// equals its position and size, which lets storedPlacement compare frameGeometry with the stored
// rectangle.
const char ScreensConfig[] = R"({
    "synchronousWindowSystemEvents": true,
    "windowFrameMargins": false,
    "screens": [
        {"name": "primary", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "dpr": 1},
        {"name": "second", "x": 1024, "y": 100, "width": 800, "height": 600, "logicalDpi": 96, "dpr": 1}
    ]
})";

// Position is always written as 0, so no row asks for centring and any move comes from the reach
// check itself.
QByteArray sectionOf(int height, int width, int left, int top)
{
    return "[" + Section.toUtf8() + "]\n(TForm)_Height=" + QByteArray::number(height) +
           "\n(TForm)_Width=" + QByteArray::number(width) + "\n(TForm)_Left=" + QByteArray::number(left) +
           "\n(TForm)_Top=" + QByteArray::number(top) + "\n(TForm)_Position=0\n";
}

// E.g. the primary screen and 600 x 500 give (212, 134); with the 574 x 474 minimum, (225, 147).
QPoint centredOn(const QRect& area, const QSize& size)
{
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

} // namespace

class TestPlacementReach : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TCallStackInstance> m_stack;

private slots:
    // Fails early if the screens are not the two the rows are computed for.
    void initTestCase()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), Primary);
        QCOMPARE(screens.at(1)->availableGeometry(), Second);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        ApplicationGlobal::ConfigPath = m_dir->path() + u'/';
        // Per the name rule, this path makes the file "HOURGLEN" in the configuration folder.
        CommonFormPlacement::SetProgramFilePath(QStringLiteral("/usr/bin/hourglen"));
        m_stack = std::make_unique<TCallStackInstance>();
    }

    void cleanup()
    {
        m_stack.reset();
        CommonFormPlacement::SetProgramFilePath(QString());
        ApplicationGlobal::Clear();
        m_dir.reset();
    }

    // Rows whose title bar can be reached keep the stored rectangle; otherwise the window goes
    // onto the screen showing most of it. E.g. (1794, 670) with 600 x 500 is pushed back to the
    // second screen's right and bottom edges, 1824 - 600 = 1224 and 700 - 500 = 200; with no
    // screen showing most of it, the window is centred on the primary screen. Sizes larger than
    // the chosen screen shrink to its size.
    void storedPlacement_data()
    {
        QTest::addColumn<QRect>("stored"); // left, top, width, height as the file holds them
        QTest::addColumn<QRect>("expected");

        const QSize size(600, 500);
        QTest::newRow("on the primary screen") << QRect(10, 20, 600, 500) << QRect(10, 20, 600, 500);
        QTest::newRow("on the second screen") << QRect(1100, 150, 600, 500) << QRect(1100, 150, 600, 500);
        QTest::newRow("title bar on the primary, body on the second")
            << QRect(900, 200, 600, 500) << QRect(900, 200, 600, 500);
        QTest::newRow("far off, negative")
            << QRect(-5000, -5000, 600, 500) << QRect(centredOn(Primary, size), size);
        QTest::newRow("far off, huge")
            << QRect(30000, 30000, 600, 500) << QRect(centredOn(Primary, size), size);
        QTest::newRow("only the bottom-right corner seen")
            << QRect(-580, -480, 600, 500) << QRect(0, 0, 600, 500);
        QTest::newRow("only the top-left corner seen, on the second screen")
            << QRect(1794, 670, 600, 500) << QRect(1224, 200, 600, 500);
        QTest::newRow("title bar above the screen") << QRect(100, -10, 600, 500) << QRect(100, 0, 600, 500);
        QTest::newRow("title bar in the dead corner above the second screen")
            << QRect(1100, 0, 600, 500) << QRect(1100, 100, 600, 500);
        QTest::newRow("too little of the title bar to grab, most on the second screen")
            << QRect(1000, 10, 600, 500) << QRect(1024, 100, 600, 500);
        QTest::newRow("below the primary screen, most on none")
            << QRect(10, 768, 600, 500) << QRect(centredOn(Primary, size), size);
        QTest::newRow("larger than the primary screen")
            << QRect(0, 0, 3000, 2000) << QRect(0, 0, Primary.width(), Primary.height());
        QTest::newRow("larger than the second screen")
            << QRect(1024, 100, 1000, 700) << QRect(1024, 100, Second.width(), Second.height());
        QTest::newRow("larger and far off") << QRect(-5000, 30000, 5000, 5000) << Primary;
        QTest::newRow("smaller than the window allows, far off")
            << QRect(30000, -5000, 10, 10) << QRect(centredOn(Primary, MinimumSize), MinimumSize);
    }

    // The window is placed where the file says when its title bar can be reached there, and otherwise
    // brought onto the screen that shows most of it, or centred on the primary screen.
    void storedPlacement()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        // The file is written at whatever name the store itself returns, so the row values reach
        // ReadFormParameters exactly as given.
        QFile file(CommonFormPlacement::ReturnIniFileNameFullName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sectionOf(stored.height(), stored.width(), stored.x(), stored.y()));
        file.close();

        QWidget form;
        form.setObjectName(Section);
        form.setMinimumSize(MinimumSize);
        form.resize(DesignSize);
        form.move(30, 40);
        CommonFormPlacement::ReadFormParameters(&form);
        QCOMPARE(QRect(form.pos(), form.size()), expected);
        // All correction must already be done by reading, not deferred to the first showing.
        QVERIFY(!CommonFormPlacement::CentreOnShow(&form));

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // After showing, the window system leaves the frame exactly where reading put it.
        QCOMPARE(form.frameGeometry(), expected);
    }
};

// The test's own desktop of two screens.
HOURGLEN_TEST_MAIN_ON_SCREENS(TestPlacementReach, ScreensConfig)
#include "tst_PlacementReach.moc"
