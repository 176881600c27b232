#pragma once

// Trigger-list entries written as short texts, in the date and time formats the trigger tests use.

#include "core/FormatSettings.h"
#include "trigger/TriggerList.h"

#include <QStringList>

#include <vector>

// "mm/dd/yyyy" and "hh:nn:ss".
inline TFormatSettings EntrySettings()
{
    TFormatSettings s;
    s.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    s.DateSeparator = u'/';
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeSeparator = u':';
    return s;
}

// "name|date|time|flags", the flags Sunday to Saturday, one character each ('-' for empty).
inline TRec Entry(const QString& line)
{
    const QStringList parts = line.split(u'|');
    TRec r;
    r.taskname = parts.value(0);
    r.taskparm = QStringLiteral("--for ") + parts.value(0);
    r.launchdate = parts.value(1);
    r.launchtime = parts.value(2);
    const QString flags = parts.value(3).leftJustified(7, u'0');
    QString* days[] = {&r.launchcbsun, &r.launchcbmon, &r.launchcbtue, &r.launchcbwed,
                       &r.launchcbthu, &r.launchcbfri, &r.launchcbsat};
    for (int i = 0; i < 7; ++i)
        *days[i] = flags.at(i) == u'-' ? QString() : QString(flags.at(i));
    return r;
}

inline std::vector<TRec> Entries(const QStringList& lines)
{
    std::vector<TRec> entries;
    for (const QString& line : lines)
        entries.push_back(Entry(line));
    return entries;
}
