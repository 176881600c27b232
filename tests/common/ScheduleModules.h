#pragma once

#include "common/TraceCapture.h"
#include "core/ApplicationGlobal.h"
#include "schedule/DataModuleDatabase.h"
#include "schedule/HourglenDataModule.h"

#include <QString>

#include <memory>

// The modules the schedule table needs, in the start order, with the trace lines collected.
struct ScheduleModules
{
    // view: the debug window the trace shows its lines in (none by default).
    explicit ScheduleModules(const QString& dataPath, std::unique_ptr<TDebugView> view = nullptr)
        : trace({}, std::move(view))
    {
        ApplicationGlobal::DataPath = dataPath;
        database = std::make_unique<TDataModule_Database>();
        hourglen = std::make_unique<TDataModule_Hourglen>();
    }
    ~ScheduleModules()
    {
        hourglen.reset();
        database.reset();
        ApplicationGlobal::DataPath.clear();
    }
    Q_DISABLE_COPY_MOVE(ScheduleModules)

    ClientTable& table() const { return hourglen->ClientDataSet_Schedule(); }

    TraceCapture trace; // made before the modules, released after them
    std::unique_ptr<TDataModule_Database> database;
    std::unique_ptr<TDataModule_Hourglen> hourglen;
};
