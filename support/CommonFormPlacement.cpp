#include "support/CommonFormPlacement.h"

#include "core/ApplicationGlobal.h"
#include "core/DataModuleDebug.h"
#include "support/LibStrng.h"
#include "toolkit/base/Exception.h"
#include "toolkit/widgets/ErrorReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

// The INI text is kept as the file's own bytes (UTF-8); no conversion library is needed. The
// member definitions come from the header itself (only this file includes it).
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace CommonFormPlacement {

namespace {

const char KeyHeight[] = "(TForm)_Height";
const char KeyWidth[] = "(TForm)_Width";
const char KeyLeft[] = "(TForm)_Left";
const char KeyTop[] = "(TForm)_Top";
const char KeyPosition[] = "(TForm)_Position";

const char CentreProperty[] = "PlacementCentreOnShow";
const QLatin1StringView CentreFilterName("CommonFormPlacement.CentreOnShow");

// A placement file is a few hundred bytes; anything far larger is not one of ours.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

// Window coordinates are 16-bit signed numbers on X11; nothing beyond them can be shown anyway.
constexpr int CoordinateLimit = 32767;

// The part of a window's top edge that must lie on a screen for the user to reach it with the mouse:
// the height of a title bar, and enough of its width to grab.
constexpr int TitleBarHeight = 24;
constexpr int TitleBarGrip = 48;

// The largest size a window reads from the file: the desktop over all screens.
QSize largestSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {CoordinateLimit, CoordinateLimit};
    return screen->virtualSize().boundedTo({CoordinateLimit, CoordinateLimit});
}

bool titleBarInReach(const QRect& frame, const QRect& area)
{
    const QRect bar(frame.left(), frame.top(), frame.width(), TitleBarHeight);
    const QRect seen = bar.intersected(area);
    return seen.height() == TitleBarHeight && seen.width() >= std::min(TitleBarGrip, frame.width());
}

qint64 areaOf(const QRect& rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// A stored placement that leaves the window out of reach (its title bar on no screen) moves it onto
// the screen that shows most of it, or centres it on the primary screen when none shows any; a size
// larger than that screen is brought down to it. The window's own size limits still hold.
void keepInReach(QWidget* form)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (screens.isEmpty() || !primary)
        return;
    const QRect frame(form->pos(), form->frameGeometry().size());
    const QScreen* home = nullptr;
    for (const QScreen* screen : screens) {
        if (titleBarInReach(frame, screen->availableGeometry())) {
            home = screen;
            break;
        }
    }
    const bool inReach = home != nullptr;
    if (!home) {
        qint64 most = 0;
        for (const QScreen* screen : screens) {
            const qint64 shown = areaOf(frame.intersected(screen->availableGeometry()));
            if (shown > most) {
                most = shown;
                home = screen;
            }
        }
    }
    const bool centre = home == nullptr;
    if (!home)
        home = primary;
    const QRect area = home->availableGeometry();

    // The frame around the client area stays as it is; only the client area is made smaller.
    const QSize margins = frame.size() - form->size();
    const QSize client = form->size().boundedTo(area.size() - margins);
    if (client != form->size())
        form->resize(client);
    const QSize outer = form->size() + margins;
    if (inReach && titleBarInReach(QRect(frame.topLeft(), outer), area))
        return;
    QPoint place;
    if (centre) {
        place = {area.x() + (area.width() - outer.width()) / 2,
                 area.y() + (area.height() - outer.height()) / 2};
    } else {
        place = {std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
                 std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()))};
    }
    form->move(place);
}

QString& programFilePath()
{
    static QString path;
    return path;
}

// A whole number as the placement file holds it: "0x" or "0X" followed by hexadecimal digits, or a
// signed decimal. Anything else, or a number outside the range of int, is not one.
std::optional<int> wholeNumber(const QByteArray& text)
{
    qint64 value = 0;
    qsizetype i = 0;
    bool negative = false;
    int base = 10;
    if (text.size() > 2 && text.at(0) == '0' && (text.at(1) == 'x' || text.at(1) == 'X')) {
        base = 16;
        i = 2;
    } else if (!text.isEmpty() && (text.at(0) == '-' || text.at(0) == '+')) {
        negative = text.at(0) == '-';
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

// One placement file in memory: other sections, keys and comments are kept as they were read.
class IniFile
{
public:
    IniFile() : m_ini(/*isUtf8*/ true, /*multiKey*/ false, /*multiLine*/ false) { m_ini.SetSpaces(false); }

    // Reads the file at path. A missing file reads as an empty one; a file that exists but cannot be
    // read (not a regular file, unreadable, far too large) is an error, so that no write replaces it.
    bool load(const QString& path)
    {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return true;
        if (!info.isFile() || info.size() > MaxFileSize)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = file.read(MaxFileSize + 1);
        if (file.error() != QFileDevice::NoError || data.size() > MaxFileSize)
            return false;
        m_signature = data.startsWith("\xEF\xBB\xBF");
        return m_ini.LoadData(data.constData(), size_t(data.size())) >= 0;
    }

    std::optional<int> number(const QByteArray& section, const char* key) const
    {
        const char* value = m_ini.GetValue(section.constData(), key, nullptr);
        if (!value)
            return std::nullopt;
        return wholeNumber(QByteArray(value));
    }

    void setNumber(const QByteArray& section, const char* key, int value)
    {
        if (m_ini.SetValue(section.constData(), key, QByteArray::number(value).constData()) < 0)
            throw Exception(QStringLiteral("The placement could not be kept in memory."));
    }

    // Writes the whole file anew beside the old one and puts it in its place, so that a failed write
    // leaves the old file as it was.
    void save(const QString& path) const
    {
        std::string text;
        if (m_ini.Save(text, m_signature) < 0)
            throw Exception(QStringLiteral("The placement file could not be composed."));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
            throw Exception(file.errorString());
    }

private:
    CSimpleIniA m_ini;
    bool m_signature = false;
};

// Centres its window on the available area of the window's screen when the window is shown with the
// centring flag set, and clears the flag. It runs before the window is mapped, so nothing flickers.
class CentreOnShowFilter final : public QObject
{
public:
    explicit CentreOnShowFilter(QWidget* form) : QObject(form) { setObjectName(CentreFilterName); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* form = static_cast<QWidget*>(watched);
            if (CentreOnShow(form)) {
                form->setProperty(CentreProperty, false);
                centre(form);
            }
        }
        return false;
    }

private:
    static void centre(QWidget* form)
    {
        const QScreen* screen = form->screen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QRect frame = form->frameGeometry();
        form->move(area.x() + (area.width() - frame.width()) / 2,
                   area.y() + (area.height() - frame.height()) / 2);
    }
};

} // namespace

void SetProgramFilePath(const QString& path)
{
    programFilePath() = path;
}

void SetCentreOnShow(QWidget* form, bool centre)
{
    if (!form)
        return;
    form->setProperty(CentreProperty, centre);
    if (centre && !form->findChild<QObject*>(CentreFilterName, Qt::FindDirectChildrenOnly))
        form->installEventFilter(new CentreOnShowFilter(form)); // owned by form
}

bool CentreOnShow(const QWidget* form)
{
    return form && form->property(CentreProperty).toBool();
}

QString ReturnIniFileNameFullName()
{
    TraceBegin(QStringLiteral("CommonFormPlacement.ReturnIniFileNameFullName"));
    const QString program =
        programFilePath().isEmpty() ? QCoreApplication::applicationFilePath() : programFilePath();
    QString name = program.mid(program.lastIndexOf(u'/') + 1);
    for (QChar& c : name) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    name = LibStrng::ReplaceAllText(name, QStringLiteral(".EXE"), QStringLiteral(".ini"));
    const QString result = ApplicationGlobal::ConfigPath + name;
    DebugLine(QStringLiteral("Result =>") + result + u'<');
    TraceEnd();
    return result;
}

void ReadFormParameters(QWidget* form)
{
    TraceBegin(QStringLiteral("CommonFormPlacement.ReadFormParameters"));
    const auto end = qScopeGuard([] { TraceEnd(); });
    if (!form)
        return;
    const QByteArray section = form->objectName().toUtf8();
    IniFile ini;
    ini.load(ReturnIniFileNameFullName()); // a file that cannot be read holds nothing: defaults apply

    // Each value takes effect as soon as it is read; resize() keeps to the window's own size limits.
    // A window larger than the whole desktop would ask for a buffer of that size (gigabytes and more),
    // and coordinates beyond what window systems hold overflow; such values are brought back to those
    // bounds; a place out of reach is brought back onto a screen at the end.
    const QSize largest = largestSize();
    bool anyStored = false;
    const auto size = [&](const char* key, int current, int limit) {
        const std::optional<int> stored = ini.number(section, key);
        anyStored = anyStored || stored;
        return stored ? std::min(*stored, limit) : current;
    };
    const auto coordinate = [&](const char* key, int current) {
        const std::optional<int> stored = ini.number(section, key);
        anyStored = anyStored || stored;
        return stored ? std::clamp(*stored, -CoordinateLimit - 1, CoordinateLimit) : current;
    };
    form->resize(form->width(), size(KeyHeight, form->height(), largest.height()));
    form->resize(size(KeyWidth, form->width(), largest.width()), form->height());
    form->move(coordinate(KeyLeft, form->x()), form->y());
    form->move(form->x(), coordinate(KeyTop, form->y()));
    SetCentreOnShow(form, ini.number(section, KeyPosition).value_or(1) != 0);
    if (anyStored)
        keepInReach(form);
}

namespace {

// The path is computed again for the message, with its own trace block and "Result =>" line.
// The fixed text and the file, then why it failed.
void ReportWriteFailure(QWidget* parent, const QString& reason)
{
    ErrorReport::show(QStringLiteral("Error writing to the following configuration file:") +
                          QStringLiteral("\n\r\n\r") + ReturnIniFileNameFullName() +
                          QStringLiteral("\n\r\n\r") + reason,
                      parent);
}

} // namespace

bool ReadSetting(const QString& section, const QString& key, bool defaultValue)
{
    TraceBegin(QStringLiteral("CommonFormPlacement.ReadSetting"));
    const auto end = qScopeGuard([] { TraceEnd(); });
    IniFile ini;
    if (!ini.load(ReturnIniFileNameFullName()))
        return defaultValue;
    const std::optional<int> stored = ini.number(section.toUtf8(), key.toUtf8().constData());
    return stored ? *stored != 0 : defaultValue;
}

bool WriteSetting(const QString& section, const QString& key, bool value, QWidget* parent)
{
    TraceBegin(QStringLiteral("CommonFormPlacement.WriteSetting"));
    const auto end = qScopeGuard([] { TraceEnd(); });
    const QString path = ReturnIniFileNameFullName();
    try {
        IniFile ini;
        if (!ini.load(path))
            throw Exception(QStringLiteral("The placement file cannot be read, so it is not replaced."));
        ini.setNumber(section.toUtf8(), key.toUtf8().constData(), value ? 1 : 0);
        ini.save(path);
        return true;
    } catch (const Exception& error) {
        ReportWriteFailure(parent, error.message());
        return false;
    }
}

void WriteFormParameters(QWidget* form)
{
    TraceBegin(QStringLiteral("CommonFormPlacement.WriteFormParameters"));
    const auto end = qScopeGuard([] { TraceEnd(); });
    if (!form)
        return;
    const QByteArray section = form->objectName().toUtf8();
    const QString path = ReturnIniFileNameFullName();
    try {
        IniFile ini;
        if (!ini.load(path))
            throw Exception(QStringLiteral("The placement file cannot be read, so it is not replaced."));
        ini.setNumber(section, KeyHeight, form->height());
        ini.setNumber(section, KeyWidth, form->width());
        ini.setNumber(section, KeyLeft, form->x());
        ini.setNumber(section, KeyTop, form->y());
        ini.setNumber(section, KeyPosition, CentreOnShow(form) ? 1 : 0);
        ini.save(path);
    } catch (const Exception& error) {
        ReportWriteFailure(form, error.message());
    }
}

} // namespace CommonFormPlacement
