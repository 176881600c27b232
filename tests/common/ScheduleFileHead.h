#pragma once

#include <QByteArray>
#include <QString>

// The schedule file's start, up to and including the field list, as the table writes it; with the
// optional "launchifmissed" field last when a task sets it.
inline QByteArray scheduleHead(bool launchIfMissed = false)
{
    QByteArray head =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"taskname\" fieldtype=\"string\" WIDTH=\"254\"/>"
        "<FIELD attrname=\"taskparm\" fieldtype=\"string\" WIDTH=\"254\"/>"
        "<FIELD attrname=\"launchdate\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"launchtime\" fieldtype=\"time\"/>";
    for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"})
        head += QByteArray("<FIELD attrname=\"launchcb") + day + "\" fieldtype=\"string\" WIDTH=\"2\"/>";
    head += "<FIELD attrname=\"taskmemo\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>";
    if (launchIfMissed)
        head += "<FIELD attrname=\"launchifmissed\" fieldtype=\"string\" WIDTH=\"2\"/>";
    head += "</FIELDS>";
    return head;
}
