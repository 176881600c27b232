#pragma once

#include "common/GatedLauncher.h"
#include "common/ScheduleModules.h"
#include "core/ApplicationGlobal.h"
#include "core/Clock.h"
#include "core/FormatSettings.h"
#include "schedule/HourglenDataModule.h"
#include "trigger/TriggerList.h"
#include "trigger/LaunchCreateProcess.h"
#include "ui/Main.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

// The modules the main window needs, in the start order, on a manual clock, with the trace lines
// collected and launches recorded. Destroyed in the reverse order.
struct MainWindowModules
{
    MainWindowModules()
    {
        form = std::make_unique<TForm_Hourglen>();
        form->SetLaunchThreadFactory([l = launcher](const QString& command, const QString& parameter) {
            return std::make_unique<TThreadProcessLaunch>(command, parameter, l);
        });
    }
    ~MainWindowModules()
    {
        // The close waits for launch threads still listed, so none outlives the trace module.
        if (form)
            form->close();
        form.reset();
    }
    Q_DISABLE_COPY_MOVE(MainWindowModules)

    // A program file the launch thread finds (it starts nothing itself: the launcher records).
    QString program(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\n");
        return path;
    }

    // Puts entries into the trigger list as a rebuild would.
    void setList(std::vector<TRec> entries) const { hourglen->TriggerList()->Replace(std::move(entries)); }

    static TRec due(const QString& program, const QString& parameter, const QString& time)
    {
        TRec r;
        r.taskname = program;
        r.taskparm = parameter;
        r.launchtime = time;
        for (QString* day : {&r.launchcbsun, &r.launchcbmon, &r.launchcbtue, &r.launchcbwed, &r.launchcbthu,
                             &r.launchcbfri, &r.launchcbsat})
            *day = QStringLiteral("1");
        return r;
    }

    // What the modules read as they are made: the configuration folder, the clock, the time format.
    struct Surroundings
    {
        Surroundings(const QString& folder, const std::shared_ptr<TManualClock>& clock)
        {
            ApplicationGlobal::ConfigPath = folder + QStringLiteral("/config/");
            QDir().mkpath(ApplicationGlobal::ConfigPath);
            qputenv("XDG_STATE_HOME", QFile::encodeName(folder + QStringLiteral("/state")));
            Clock::Replace(clock);
            TFormatSettings settings;
            settings.LongTimeFormat = QStringLiteral("hh:nn:ss");
            FormatSettings.Set(settings);
        }
        ~Surroundings()
        {
            Clock::Replace(nullptr);
            ApplicationGlobal::ConfigPath.clear();
        }
        Q_DISABLE_COPY_MOVE(Surroundings)
    };

    QTemporaryDir dir;
    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>(
        QDateTime(QDate(2026, 12, 9), QTime(21, 5, 7), Qt::UTC), QTimeZone::utc());
    std::shared_ptr<GatedLauncher> launcher = std::make_shared<GatedLauncher>();
    Surroundings surroundings{dir.path(), clock};
    ScheduleModules modules{dir.path() + u'/'}; // the trace log and the schedule modules
    std::unique_ptr<TDataModule_Hourglen>& hourglen = modules.hourglen;
    QStringList& lines = modules.trace.lines();
    std::unique_ptr<TForm_Hourglen> form;
};
