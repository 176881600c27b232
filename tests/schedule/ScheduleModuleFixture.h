/*
 * Test doubles for the schedule module. FakeEditor stands in for the editor window and records
 * what the module does to it: whether the grid and the test run are enabled, and each focus
 * request. Its FakeNavigator keeps the visible button set that the navigator rule reads and
 * writes. Every focus call goes through one private helper, which stores the last control, appends
 * it to the call list and then runs the optional onFocus hook, so a test can look at the table at
 * the moment focus moves. fileBytes and writeBytes read and write whole files for tests that
 * compare file contents.
 */
#pragma once

#include "common/ScheduleFileHead.h"
#include "common/ScheduleModules.h"
#include "core/ApplicationGlobal.h"
#include "schedule/DataModuleDatabase.h"
#include "schedule/HourglenDataModule.h"
#include "schedule/ScheduleEditor.h"
#include "toolkit/table/DataSource.h"
#include "toolkit/table/NavigatorButtons.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A navigator as the navigator rule sees it.
class FakeNavigator final : public NavigatorControl
{
public:
    DataSource* dataSource() const override { return source; }
    NavigateButtons visibleButtons() const override { return buttons; }
    void setVisibleButtons(NavigateButtons shown) override { buttons = shown; }

    DataSource* source = nullptr;
    // Starts with the design-time set, so a test that never sets the buttons sees what the rule
    // meets on a freshly built navigator.
    NavigateButtons buttons = nbInsert | nbDelete | nbEdit | nbPost | nbCancel; // the design-time set
};

// The editor window as the schedule module sees it.
class FakeEditor final : public TScheduleEditor
{
public:
    NavigatorControl* DBNavigator1() override { return &navigator; }
    void SetGridEnabled(bool enabled) override { gridEnabled = enabled; }
    void SetTestRunEnabled(bool enabled) override { testRunEnabled = enabled; }
    void FocusTaskName() override { Focus(QStringLiteral("wwDBEdit_TaskName")); }
    void FocusLaunchTime() override { Focus(QStringLiteral("wwDBDateTimePicker_LaunchTime")); }
    void FocusLaunchDate() override { Focus(QStringLiteral("wwDBDateTimePicker_LaunchDate")); }

    FakeNavigator navigator;
    bool gridEnabled = false;
    bool testRunEnabled = false;
    QString focused;                             // the control focused last
    QStringList focusCalls;                      // every control focused, in order
    std::function<void(const QString&)> onFocus; // runs at each focus call, to see the table then

private:
    // The order matters: focused and focusCalls are updated before onFocus runs, so the hook
    // already sees its own call recorded.
    void Focus(const QString& control)
    {
        focused = control;
        focusCalls << control;
        if (onFocus)
            onFocus(control);
    }
};

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened, a missing one included, gives an empty array, the same as an
    // empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so a path inside a new folder can be written; if the open
    // fails, nothing is written and the caller is not told.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}
