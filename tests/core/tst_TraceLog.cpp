// The call stack and the trace log.

#include "common/ColourFixture.h"
#include "common/TestMain.h"

#include "core/DataModuleDebug.h"
#include "core/DebugCallStack.h"
#include "debugview/DebugBox.h"
#include "debugview/DebugWindow.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Runs a script of trace calls: "+Name" opens a block, "-" closes one, "=text" writes a plain line.
void runScript(TDataModule_Debug& module, const QStringList& script)
{
    // Each step is read by its first character: "+" passes the rest as the block name, a lone "-"
    // closes the innermost block, and "=" writes the rest as a plain line. Any other step, such as
    // "" or "x", is skipped without a call.
    for (const QString& step : script) {
        if (step.startsWith(u'+'))
            module.TraceBegin(step.mid(1));
        else if (step == u'-')
            module.TraceEnd();
        else if (step.startsWith(u'='))
            module.AddLine(step.mid(1));
    }
}

} // namespace

// Each test builds its module through makeModule and reads back what the module handed on from
// m_lines. init gives every test a fresh call stack, and cleanup destroys the module before the
// stack, then checks that the globals DataModule_Debug and CallStack are both null again.
class TestTraceLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TCallStackInstance> m_stack;
    // Declared after m_stack, so when the test object is destroyed the module goes first and never
    // outlives the stack it traces onto.
    std::unique_ptr<TDataModule_Debug> m_module;
    // Every line the module emits through lineHanded, in order of arrival; it is cleared whenever
    // makeModule builds a new module.
    QStringList m_lines;

    TDataModule_Debug& makeModule(const QStringList& arguments = {})
    {
        // Any module built earlier in the same test is destroyed before the new one is
        // constructed. So at most one module exists at a time, and DataModule_Debug ends up
        // pointing at the new one, as moduleAndWindowNames checks.
        m_module.reset();
        m_lines.clear();
        // The module takes ownership of its window; the arguments decide whether that window is
        // shown, as debugSwitch checks.
        m_module = std::make_unique<TDataModule_Debug>(arguments, std::make_unique<TDebugWindow>());
        // An automatic connection with this test as context. Lines emitted on the test's own
        // thread are recorded at once, and lines from worker threads only when the event loop
        // delivers them. That is why the threaded tests wait with QTRY or call Flush or
        // processEvents.
        connect(m_module.get(), &TDataModule_Debug::lineHanded, this,
                [this](const QString& line) { m_lines << line; });
        return *m_module;
    }

private slots:
    // Runs before every test function, so each test starts with an empty call stack, which the
    // module reaches through the global CallStack.
    void init() { m_stack = std::make_unique<TCallStackInstance>(); }

    void cleanup()
    {
        // Module first, stack second, so the module never sees its stack gone while it is torn
        // down; the two comparisons prove that each destructor cleared its global.
        m_module.reset();
        m_stack.reset();
        QCOMPARE(DataModule_Debug, nullptr);
        QCOMPARE(CallStack, nullptr);
    }

    void blocksAndTabs_data()
    {
        // A BEG or END line is the word, four blanks and the block name, preceded by one tab per
        // enclosing open block, and an END takes its BEG's indentation. Plain lines get no tabs,
        // and a leading colour word stays in the handed-on name.
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one block") << QStringList{"+A", "-"} << QStringList{"BEG    A", "END    A"};
        QTest::newRow("A calls B") << QStringList{"+A", "+B", "-", "-"}
                                   << QStringList{"BEG    A", "\tBEG    B", "\tEND    B", "END    A"};
        QTest::newRow("three nested: 0 1 2 tabs, then 2 1 0")
            << QStringList{"+A", "+B", "+C", "-", "-", "-"}
            << QStringList{"BEG    A",     "\tBEG    B", "\t\tBEG    C",
                           "\t\tEND    C", "\tEND    B", "END    A"};
        QTest::newRow("siblings at one level")
            << QStringList{"+A", "+B", "-", "+C", "-", "-"}
            << QStringList{"BEG    A", "\tBEG    B", "\tEND    B", "\tBEG    C", "\tEND    C", "END    A"};
        QTest::newRow("plain lines carry no indentation")
            << QStringList{"+A", "+B", "=plain", "-", "-"}
            << QStringList{"BEG    A", "\tBEG    B", "plain", "\tEND    B", "END    A"};
        QTest::newRow("colour word RED written unchanged")
            << QStringList{"+A", "+REDTForm_SetSchedule.FormCreate", "-", "-"}
            << QStringList{"BEG    A", "\tBEG    REDTForm_SetSchedule.FormCreate",
                           "\tEND    REDTForm_SetSchedule.FormCreate", "END    A"};
        QTest::newRow("colour words BLOCK GREEN BLUE written unchanged")
            << QStringList{"+BLOCKx.y", "+GREENx.y", "+BLUEx.y", "-", "-", "-"}
            << QStringList{"BEG    BLOCKx.y",    "\tBEG    GREENx.y", "\t\tBEG    BLUEx.y",
                           "\t\tEND    BLUEx.y", "\tEND    GREENx.y", "END    BLOCKx.y"};
        // A TraceEnd with nothing open writes "END" and four blanks with an empty name and leaves
        // the depth at -1. The next block begins there, so it gets no tab and brings the depth
        // back to 0.
        QTest::newRow("one TraceEnd too many, then the outer level without a tab")
            << QStringList{"-", "+A", "-"} << QStringList{"END    ", "BEG    A", "END    A"};
        // The depth goes 0, 1, 0 for A, then -1 after the extra end. B begins at -1 and C at 0,
        // and a negative depth is written with no tabs, so neither line carries a tab.
        QTest::newRow("after one end too many each level is one too shallow")
            << QStringList{"+A", "-", "-", "+B", "+C", "-", "-"}
            << QStringList{"BEG    A", "END    A", "END    ", "BEG    B", "BEG    C", "END    C", "END    B"};
        // Ends are not matched to names: the three ends close B, then Abandoned, then A, innermost
        // first. A block left open inside A is therefore closed by the next end at its level.
        QTest::newRow("an abandoned block: later lines one deeper, next end names it")
            << QStringList{"+A", "+Abandoned", "+B", "-", "-", "-"}
            << QStringList{"BEG    A",     "\tBEG    Abandoned", "\t\tBEG    B",
                           "\t\tEND    B", "\tEND    Abandoned", "END    A"};
    }

    void blocksAndTabs()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        TDataModule_Debug& module = makeModule();
        // Indentation is on by default for a freshly built module.
        QVERIFY(module.IndentLines());
        runScript(module, script);
        QCOMPARE(m_lines, expected);
    }

    // Under the switch, a block whose trace name starts with a colour word reaches the window
    // without its indentation and colour word, and the window draws it and all it encloses in red.
    void colourBlockInTheWindow()
    {
        // "/DEBUG" as the first argument shows the window, so its view receives the lines.
        TDataModule_Debug& module = makeModule({QStringLiteral("/DEBUG")});
        runScript(module, {"+TForm_Hourglen.MenuItemClick", "+REDTForm_SetSchedule.FormCreate",
                           "+CommonFormPlacement.ReadFormParameters", "=plain", "-", "-", "-"});
        // In the window only the coloured block's own BEG and END lose their tab and the word RED.
        // The block nested inside keeps its two tabs, and the plain line stays flush left.
        QCOMPARE(ColourFixture::ViewLines(*DebugBoxOf(module)),
                 (QStringList{"BEG    TForm_Hourglen.MenuItemClick", "BEG    TForm_SetSchedule.FormCreate",
                              "\t\tBEG    CommonFormPlacement.ReadFormParameters", "plain",
                              "\t\tEND    CommonFormPlacement.ReadFormParameters",
                              "END    TForm_SetSchedule.FormCreate", "END    TForm_Hourglen.MenuItemClick"}));
        const QString red = ColourFixture::Red;
        const QString none = ColourFixture::None;
        // One colour per view line: the coloured BEG, everything it encloses and its END are red,
        // while the lines before and after it have none.
        QCOMPARE(ColourFixture::LineColours(DebugBoxOf(module)->View()->document()),
                 (QStringList{none, red, red, red, red, red, none}));
        // What the trace handed on keeps its colour word.
        QCOMPARE(m_lines.at(1), QStringLiteral("\tBEG    REDTForm_SetSchedule.FormCreate"));
    }

    void oneEndTooMany()
    {
        TDataModule_Debug& module = makeModule();
        module.TraceEnd();
        QCOMPARE(m_lines.size(), 1);
        QCOMPARE(m_lines.first(), QStringLiteral("END    "));
        // "END" plus four blanks is 7 characters, so the name is empty.
        QCOMPARE(m_lines.first().size(), 7);
        QCOMPARE(module.Depth(), -1);
        // Popping an empty stack leaves Current empty instead of failing.
        QCOMPARE(CallStack->Current(), QString());
        module.TraceBegin(QStringLiteral("Next"));
        // Begins at depth -1, so without a tab, and the depth is 0 afterwards.
        QCOMPARE(m_lines.last(), QStringLiteral("BEG    Next"));
        QCOMPARE(module.Depth(), 0);
    }

    void indentLinesFalse()
    {
        TDataModule_Debug& module = makeModule();
        // Turning indentation off changes only how lines are written. The depth is still counted,
        // so after three balanced blocks a fourth begin makes it 1.
        module.SetIndentLines(false);
        runScript(module, {"+A", "+B", "+C", "-", "-", "-"});
        QCOMPARE(m_lines,
                 (QStringList{"BEG    A", "BEG    B", "BEG    C", "END    C", "END    B", "END    A"}));
        module.TraceBegin(QStringLiteral("D"));
        QCOMPARE(module.Depth(), 1);
        // Closes D so the depth is back at 0 before cleanup.
        module.TraceEnd();
    }

    void depthAndStackFollowTheBlocks()
    {
        TDataModule_Debug& module = makeModule();
        QCOMPARE(module.Depth(), 0);
        module.TraceBegin(QStringLiteral("A"));
        module.TraceBegin(QStringLiteral("B"));
        QCOMPARE(module.Depth(), 2);
        QCOMPARE(CallStack->Current(), QStringLiteral("B"));
        // Items lists what Current held before each push, not the current name. Pushing A saved
        // the empty Current and pushing B saved A, so the list is "", "A" while Current is B.
        QCOMPARE(CallStack->Items(), (QStringList{QString(), QStringLiteral("A")}));
        module.AddLine(QStringLiteral("plain"));
        // A plain line moves neither the depth nor the stack.
        QCOMPARE(module.Depth(), 2);
        QCOMPARE(CallStack->Count(), 2);
        module.TraceEnd();
        module.TraceEnd();
        QCOMPARE(module.Depth(), 0);
        QCOMPARE(CallStack->Current(), QString());
        QCOMPARE(CallStack->Count(), 0);
    }

    // Without the switch every line is built and handed to the window, which drops it; the stack
    // and Depth change exactly as with it.
    void sameWithoutTheWindow()
    {
        // Leaves A and C open: A and B begin, B ends around the plain line, then C and D begin and
        // D ends. So the depth is 2 and Current is C.
        const QStringList script{"+A", "+B", "=plain", "-", "+C", "+D", "-"};
        struct Outcome
        {
            QStringList lines;
            int depth;
            QStringList stack;
            QString current;
            QString viewText;
            bool windowVisible;
        };
        // makeModule empties m_lines, so each Outcome holds only the lines of its own run. The
        // call stack, though, belongs to the test and is shared by both runs.
        auto run = [&](const QStringList& arguments) {
            TDataModule_Debug& module = makeModule(arguments);
            runScript(module, script);
            Outcome o{m_lines,
                      module.Depth(),
                      CallStack->Items(),
                      CallStack->Current(),
                      DebugBoxOf(module)->View()->toPlainText(),
                      DebugBoxOf(module)->Window()->isVisible()};
            // Closes A and C after the snapshot; without this the second run would start on a
            // stack with two names left over from the first.
            runScript(module, {"-", "-"});
            return o;
        };
        const Outcome hidden = run({});
        const Outcome shown = run({QStringLiteral("/DEBUG")});
        // Both modules hand on the same lines, so building the lines does not depend on the window
        // being shown.
        QCOMPARE(hidden.lines, shown.lines);
        QCOMPARE(hidden.depth, 2);
        QCOMPARE(shown.depth, 2);
        QCOMPARE(hidden.stack, shown.stack);
        QCOMPARE(hidden.current, QStringLiteral("C"));
        QCOMPARE(shown.current, QStringLiteral("C"));
        QVERIFY(!hidden.windowVisible);
        // The hidden window drops every line, leaving its view empty.
        QVERIFY(hidden.viewText.isEmpty());
        QVERIFY(shown.windowVisible);
        // The shown view holds exactly the handed lines, one per view line; the script has no
        // colour words, so nothing is stripped.
        QCOMPARE(shown.viewText, shown.lines.join(u'\n'));
    }

    void debugSwitch_data()
    {
        // Only the first argument counts. It is compared without regard to case and must be
        // "debug" with "/" or "--" in front and nothing after it. So "/DEBUG " with a blank,
        // "-debug", "DEBUG" and "/DEBUGX" are refused, as is "/DEBUG" in second place, even after
        // an empty first argument.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no arguments") << QStringList{} << false;
        QTest::newRow("/DEBUG") << QStringList{"/DEBUG"} << true;
        QTest::newRow("/debug") << QStringList{"/debug"} << true;
        QTest::newRow("/Debug") << QStringList{"/Debug"} << true;
        QTest::newRow("/dEbUg") << QStringList{"/dEbUg"} << true;
        QTest::newRow("--debug") << QStringList{"--debug"} << true;
        QTest::newRow("--DEBUG") << QStringList{"--DEBUG"} << true;
        QTest::newRow("/DEBUG then more") << QStringList{"/DEBUG", "other"} << true;
        QTest::newRow("second position") << QStringList{"other", "/DEBUG"} << false;
        QTest::newRow("second position, --debug") << QStringList{"x", "--debug"} << false;
        QTest::newRow("/DEBUGX") << QStringList{"/DEBUGX"} << false;
        QTest::newRow("/debug2") << QStringList{"/debug2"} << false;
        QTest::newRow("trailing blank") << QStringList{"/DEBUG "} << false;
        QTest::newRow("DEBUG without slash") << QStringList{"DEBUG"} << false;
        QTest::newRow("-debug") << QStringList{"-debug"} << false;
        QTest::newRow("empty first") << QStringList{"", "/DEBUG"} << false;
    }

    void debugSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        // The static check and the window of a module built from the same arguments must agree.
        QCOMPARE(TDataModule_Debug::DebugSwitchGiven(arguments), shown);
        TDataModule_Debug& module = makeModule(arguments);
        QCOMPARE(DebugBoxOf(module)->Visible(), shown);
        QCOMPARE(DebugBoxOf(module)->Window()->isVisible(), shown);
        module.TraceBegin(QStringLiteral("A"));
        module.TraceEnd();
        // One block writes two lines, and they reach the view only when the window is shown.
        QCOMPARE(DebugBoxOf(module)->View()->toPlainText().isEmpty(), !shown);
    }

    void moduleAndWindowNames()
    {
        TDataModule_Debug& module = makeModule();
        // Building the module sets the global that the free functions go through.
        QCOMPARE(DataModule_Debug, &module);
        QCOMPARE(module.objectName(), QStringLiteral("DataModule_Debug"));
        TkvtDebugBox* box = DebugBoxOf(module);
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("kvtDebugBox1"));
        QCOMPARE(box->Caption(), QStringLiteral("Debug Box"));
        // The box opens 500 wide and 1000 high at the top right, populating and without time
        // stamps.
        QCOMPARE(box->Width(), 500);
        QCOMPARE(box->Height(), 1000);
        QCOMPARE(box->Position(), poTopRight);
        QVERIFY(box->Populating());
        QVERIFY(!box->TimeStamp());
    }

    void freeFunctionsGoThroughTheModule()
    {
        ::TraceBegin(QStringLiteral("nobody listens"));
        ::TraceEnd();
        // With no module, the free functions hand nothing on and do not fail.
        QVERIFY(m_lines.isEmpty());
        makeModule();
        ::TraceBegin(QStringLiteral("A"));
        ::DebugLine(QStringLiteral("plain"));
        ::TraceEnd();
        // Once a module exists, the free functions write through it in the same format as the
        // module's own calls.
        QCOMPARE(m_lines, (QStringList{"BEG    A", "plain", "END    A"}));
    }

    void callStackPushPop()
    {
        // A stack of its own, apart from the global CallStack. Popping it when empty is harmless,
        // and Clear drops the current name along with the saved ones.
        TCallStack stack;
        QCOMPARE(stack.Current(), QString());
        stack.Pop();
        QCOMPARE(stack.Current(), QString());
        stack.Push(QStringLiteral("A"));
        stack.Push(QStringLiteral("B"));
        QCOMPARE(stack.Current(), QStringLiteral("B"));
        QCOMPARE(stack.Items(), (QStringList{QString(), QStringLiteral("A")}));
        stack.Pop();
        QCOMPARE(stack.Current(), QStringLiteral("A"));
        stack.Pop();
        QCOMPARE(stack.Current(), QString());
        QCOMPARE(stack.Count(), 0);
        stack.Push(QStringLiteral("C"));
        stack.Clear();
        QCOMPARE(stack.Current(), QString());
        QCOMPARE(stack.Count(), 0);
    }

    void blockedOperations_data()
    {
        QTest::addColumn<int>("operation");
        // A row's index is the case number in blockedOperations' switch, so these names must stay
        // in the order of the cases.
        const char* names[] = {"Add",    "AddStrings", "Insert",   "InsertObject",
                               "Delete", "Move",       "Exchange", "SetText (loading text)",
                               "Assign"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }

    void blockedOperations()
    {
        QFETCH(int, operation);
        TCallStack stack;
        stack.Push(QStringLiteral("A"));
        stack.Push(QStringLiteral("B"));
        // Snapshot taken to prove that the refused call changed nothing.
        const QStringList before = stack.Items();
        TCallStack other;
        int object = 0;
        try {
            switch (operation) {
            case 0:
                stack.Add(QStringLiteral("x"));
                break;
            case 1:
                stack.AddStrings({QStringLiteral("x"), QStringLiteral("y")});
                break;
            case 2:
                stack.Insert(0, QStringLiteral("x"));
                break;
            case 3:
                stack.InsertObject(0, QStringLiteral("x"), &object);
                break;
            case 4:
                stack.Delete(0);
                break;
            case 5:
                stack.Move(0, 1);
                break;
            case 6:
                stack.Exchange(0, 1);
                break;
            case 7:
                stack.SetText(QStringLiteral("x\ny"));
                break;
            case 8:
                stack.Assign(other);
                break;
            }
            // Reached only if the call returned normally; every blocked operation must throw
            // instead.
            QFAIL("no EHiddenProc raised");
        } catch (const EHiddenProc& error) {
            // All nine operations give the same message.
            QCOMPARE(error.message(), QStringLiteral("Error - use only push & pop to access stack"));
        }
        QCOMPARE(stack.Items(), before);
        QCOMPARE(stack.Current(), QStringLiteral("B"));
        // Push and Pop still work after the refused call: C goes on top, two pops return to A, and
        // the last pop empties the stack.
        stack.Push(QStringLiteral("C"));
        QCOMPARE(stack.Current(), QStringLiteral("C"));
        stack.Pop();
        stack.Pop();
        QCOMPARE(stack.Current(), QStringLiteral("A"));
        stack.Pop();
        QCOMPARE(stack.Count(), 0);
    }

    void unblockedOperations()
    {
        TCallStack stack;
        int object = 0;
        // AddObject, Put, PutObject, Objects and Sort reach the list directly. The first AddObject
        // lands at index 0, Put replaces "a" with "c", and Sort leaves "b", "c".
        QCOMPARE(stack.AddObject(QStringLiteral("b"), &object), 0);
        stack.AddObject(QStringLiteral("a"), nullptr);
        stack.Put(1, QStringLiteral("c"));
        stack.PutObject(1, &object);
        QCOMPARE(stack.Objects(1), &object);
        stack.Sort();
        QCOMPARE(stack.Items(), (QStringList{"b", "c"}));
    }

    // Several threads trace at once: every line arrives whole, the lines form one correctly nested
    // log (each END names the innermost open block, at its BEG's indentation), and each thread's
    // own lines keep their order.
    void severalThreadsAtOnce()
    {
        TDataModule_Debug& module = makeModule();
        constexpr int Threads = 4;
        constexpr int Rounds = 150;
        std::latch ready(Threads); // all start tracing together
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t) {
            workers.emplace_back([&module, &ready, t] {
                // No worker traces until all four have started, so their calls overlap.
                ready.arrive_and_wait();
                for (int r = 0; r < Rounds; ++r) {
                    // Each round is two nested blocks, so four lines.
                    module.TraceBegin(QStringLiteral("T%1.outer%2").arg(t).arg(r));
                    module.TraceBegin(QStringLiteral("T%1.inner%2").arg(t).arg(r));
                    module.TraceEnd();
                    module.TraceEnd();
                }
            });
        }
        // The user-interface thread traces meanwhile too.
        for (int r = 0; r < Rounds; ++r) {
            module.TraceBegin(QStringLiteral("UI.block%1").arg(r));
            module.TraceEnd();
        }
        for (std::thread& worker : workers)
            worker.join();
        // 4 × 150 × 4 worker lines plus 150 × 2 from this thread makes 2400 + 300 = 2700. Worker
        // lines arrive through queued events, hence the wait of up to 30 seconds.
        const int expected = Threads * Rounds * 4 + Rounds * 2;
        QTRY_COMPARE_WITH_TIMEOUT(m_lines.size(), expected, 30000);
        // Every begin was matched by an end, so the depth shared by all threads is back at 0.
        QCOMPARE(module.Depth(), 0);

        // A whole line is any tabs, BEG or END, exactly four blanks and one of the three name
        // shapes, so a torn or merged line fails to match. The thread number is a single digit,
        // which holds for 4 threads.
        static const QRegularExpression whole(
            QStringLiteral("^(\\t*)(BEG|END)    ((T\\d\\.(outer|inner)|UI\\.block)\\d+)$"));
        // open replays the nesting in the order the log reads, whichever thread wrote each line;
        // nextOuter counts each thread's outer blocks seen so far.
        QStringList open;
        QList<int> nextOuter(Threads, 0);
        for (const QString& line : std::as_const(m_lines)) {
            const QRegularExpressionMatch m = whole.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int tabs = int(m.capturedLength(1));
            const QString name = m.captured(3);
            if (m.captured(2) == QLatin1String("BEG")) {
                // A BEG sits one tab deeper for each block still open before it.
                QCOMPARE(tabs, int(open.size()));
                open.append(name);
                if (name.startsWith(u'T') && name.contains(QLatin1String("outer"))) {
                    const int t = name.mid(1, 1).toInt();
                    // Each thread's outer blocks must appear in its own order 0, 1, 2 and so on;
                    // mid(1, 1) reads the one-digit thread number.
                    QCOMPARE(name, QStringLiteral("T%1.outer%2").arg(t).arg(nextOuter[t]));
                    ++nextOuter[t];
                }
            } else {
                QVERIFY(!open.isEmpty());
                // An END sits at its BEG's indentation and names the innermost open block.
                QCOMPARE(tabs, int(open.size()) - 1);
                QCOMPARE(name, open.last());
                open.removeLast();
            }
        }
        QVERIFY(open.isEmpty());
        for (int t = 0; t < Threads; ++t)
            QCOMPARE(nextOuter[t], Rounds);
    }

    // Module finalisation closes the log: no trace call writes a line or touches the call stack,
    // so the stack can be released while the module still exists.
    void closedLogWritesNothing()
    {
        TDataModule_Debug& module = makeModule();
        // Goes through the free function and is the only line expected.
        TraceBegin(QStringLiteral("Open"));
        module.CloseTraceLog();
        QVERIFY(module.TraceLogClosed());
        // From here no call writes: neither the end of "Open" nor the new begin.
        TraceEnd();
        TraceBegin(QStringLiteral("Late"));
        DebugLine(QStringLiteral("late line"));
        // The stack is released while the module lives, so the module calls after this must not
        // reach it.
        m_stack.reset();
        module.TraceEnd();
        module.AddLine(QStringLiteral("late line"));
        // Delivers anything still queued, so a late line would show up in the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(m_lines, QStringList{"BEG    Open"});
    }

    // A burst from another thread larger than the queue for the window: the first lines arrive in
    // order, then one line with the count of the dropped ones, then what comes later. Depth and the
    // stack follow every call, shown or dropped.
    void burstBeyondTheBound_data()
    {
        QTest::addColumn<int>("beyond");
        QTest::addColumn<QString>("droppedLine");
        QTest::newRow("one line too many") << 1 << QStringLiteral("… 1 trace line dropped");
        QTest::newRow("37 lines too many") << 37 << QStringLiteral("… 37 trace lines dropped");
    }

    void burstBeyondTheBound()
    {
        QFETCH(int, beyond);
        QFETCH(QString, droppedLine);
        TDataModule_Debug& module = makeModule();
        constexpr int Bound = TDataModule_Debug::PendingLineBound;
        // The user-interface thread hands nothing on while the burst is queued.
        std::thread burst([&module, beyond] {
            module.TraceBegin(QStringLiteral("Burst"));
            // Writes Bound − 2 + beyond numbered lines.
            for (int i = 1; i < Bound - 1 + beyond; ++i)
                module.AddLine(QString::number(i));
            module.TraceEnd();
        });
        // The burst ends before this thread runs its event loop, so all of its lines wait in the
        // queue.
        burst.join();
        // The dropped END still closed the block and popped the stack.
        QCOMPARE(module.Depth(), 0);
        QCOMPARE(CallStack->Current(), QString());
        QCOMPARE(CallStack->Count(), 0);
        // Hands the queued lines on here on this thread, so the counts can be checked at once:
        // Bound kept lines plus the one count line.
        module.Flush();
        QCOMPARE(m_lines.size(), Bound + 1);
        QCOMPARE(m_lines.first(), QStringLiteral("BEG    Burst"));
        for (int i = 1; i < Bound; ++i) {
            if (m_lines.at(i) != QString::number(i))
                QFAIL(qPrintable(QStringLiteral("line %1 reads %2").arg(i).arg(m_lines.at(i))));
        }
        QCOMPARE(m_lines.last(), droppedLine);
        // Room again: later lines follow the count.
        module.AddLine(QStringLiteral("after"));
        // The queue is empty again, so a line written on this thread is handed on within the call,
        // right after the count.
        QCOMPARE(m_lines.size(), Bound + 2);
        QCOMPARE(m_lines.last(), QStringLiteral("after"));
    }

    // Lines that lead to further lines without end (here a slot of lineHanded) do not keep the
    // caller in the trace log: one call hands on at most a queue's worth, the event loop the rest.
    void handingOnIsBoundedPerCall()
    {
        TDataModule_Debug& module = makeModule();
        constexpr int Bound = TDataModule_Debug::PendingLineBound;
        // Twice the queue and ten more, so the feed cannot finish within one call.
        constexpr int Total = 2 * Bound + 10;
        // Counts "first" as the first of the Total lines.
        int fed = 1;
        // Connected after makeModule's recording slot, so each line is recorded before this slot
        // writes the next one.
        connect(&module, &TDataModule_Debug::lineHanded, this, [&module, &fed] {
            if (fed < Total) {
                ++fed;
                module.AddLine(QStringLiteral("fed"));
            }
        });
        module.AddLine(QStringLiteral("first"));
        // Right after the first call returns, between Bound and Bound + 1 lines have been handed
        // on; the rest wait for the event loop.
        QVERIFY2(m_lines.size() <= Bound + 1, qPrintable(QString::number(m_lines.size())));
        QVERIFY(m_lines.size() >= Bound);
        // Allows up to a minute for the event loop to hand on all 2 × Bound + 10 lines, "first"
        // and Total − 1 "fed".
        QTRY_COMPARE_WITH_TIMEOUT(m_lines.size(), Total, 60000);
        QCOMPARE(m_lines.first(), QStringLiteral("first"));
        QCOMPARE(m_lines.count(QStringLiteral("fed")), Total - 1);
    }

    // Threads keep tracing through the shorthands while the log is closed, the stack released and
    // the module destroyed, as late threads may while the program ends: no call touches anything
    // that is gone (the sanitizers watch), and the lines before the close arrive whole. Each thread
    // makes a bounded number of calls, so the test ends even if the stop never comes.
    void tracingWhileTheModuleIsDestroyed()
    {
        makeModule();
        constexpr int Threads = 3;
        // A cap so that the workers end on their own even if stop is never set.
        constexpr int MaxCalls = 1000000;
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t) {
            workers.emplace_back([&stop, &calls] {
                for (int i = 0; i < MaxCalls && !stop.load(); ++i) {
                    TraceBegin(QStringLiteral("Worker.Call"));
                    DebugLine(QStringLiteral("worker line"));
                    TraceEnd();
                    ++calls;
                }
            });
        }
        // Waits until the workers are well into tracing before anything is torn down.
        QTRY_VERIFY(calls.load() > 100);
        // The same order as closedLogWritesNothing: the log is closed before the stack and then
        // the module go.
        DataModule_Debug->CloseTraceLog();
        m_stack.reset();
        m_module.reset();
        // Destroying the module cleared the global the shorthands go through.
        QCOMPARE(DataModule_Debug, nullptr);
        const int atDestruction = calls.load();
        // Workers must make over 100 more calls after the module is gone, so the shorthands run
        // with no module at all.
        QTRY_VERIFY(calls.load() > atDestruction + 100);
        stop = true;
        for (std::thread& worker : workers)
            worker.join();
        // Lines from before the close reached m_lines; each must be a whole worker line or a count
        // of dropped lines.
        QVERIFY(!m_lines.isEmpty());
        for (const QString& line : std::as_const(m_lines))
            QVERIFY2(line.endsWith(QLatin1String("Worker.Call")) || line == QLatin1String("worker line") ||
                         line.endsWith(QLatin1String(" trace lines dropped")),
                     qPrintable(line));
    }
};

HOURGLEN_TEST_MAIN(TestTraceLog)
#include "tst_TraceLog.moc"
