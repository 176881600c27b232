/*
 * Turns a program path into desktop entry values: stringValue escapes backslashes, tabs and line
 * ends; execValue also quotes a path that holds reserved characters and doubles %; fill puts both
 * into a template text.
 */
#include "platform/DesktopEntry.h"

#include <QRegularExpression>

namespace DesktopEntry {

namespace {

QString escapeControls(QString text)
{
    text.replace(u'\t', QLatin1String("\\t"));
    text.replace(u'\n', QLatin1String("\\n"));
    text.replace(u'\r', QLatin1String("\\r"));
    return text;
}

} // namespace

QString stringValue(const QString& text)
{
    QString value = text;
    value.replace(u'\\', QLatin1String("\\\\"));
    return escapeControls(value);
}

QString execValue(const QString& program)
{
    static const QRegularExpression reserved(QStringLiteral("[ \t\n\"'\\\\><~|&;$*?#()`]"));
    QString exec = program;
    if (exec.contains(reserved)) {
        exec.replace(u'\\', QLatin1String("\\\\"));
        exec.replace(u'"', QLatin1String("\\\""));
        exec.replace(u'`', QLatin1String("\\`"));
        exec.replace(u'$', QLatin1String("\\$"));
        exec = u'"' + exec + u'"';
        // The quoted text is escaped once more as a string value, so /a b\c becomes "/a b\\c"
        // after quoting and "/a b\\\\c" here.
        exec.replace(u'\\', QLatin1String("\\\\"));
    }
    exec.replace(u'%', QLatin1String("%%"));
    return escapeControls(exec);
}

QString fill(const QString& text, const QString& program)
{
    QString entry = text;
    entry.replace(QLatin1String("@TRY_EXEC@"), stringValue(program));
    entry.replace(QLatin1String("@EXEC@"), execValue(program));
    return entry;
}

} // namespace DesktopEntry
