/*
 * Binds a line edit, and for dates a drop-down calendar, to a date or time field through a
 * FieldDataLink. The link's onShow callback runs showValue, which formats the field's value into
 * the text, and its onWrite callback runs writeValue, which parses the text and writes it back.
 * m_dirty marks text changed by the user since the last show or write: typing, Up/Down stepping
 * and calendar picks set it; showValue and a successful write clear it. Typing, stepping and
 * picking each need the link to be editing or to start an edit.
 */
#include "toolkit/widgets/DBDateTimePicker.h"

#include "toolkit/base/Exception.h"
#include "toolkit/widgets/DBEdit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QToolButton>

DBDateTimePicker::DBDateTimePicker(Kind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind),
      m_format(kind == Kind::Date ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("hh:mm:ss AP")),
      m_edit(new QLineEdit(this)), m_link(this)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit->setObjectName(QStringLiteral("edit"));
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);
    // Only dates get the drop-down button; a null m_dropDown is how the rest of the file tells
    // that a picker has no calendar.
    if (kind == Kind::Date) {
        m_dropDown = new QToolButton(this);
        m_dropDown->setObjectName(QStringLiteral("dropDown"));
        m_dropDown->setArrowType(Qt::DownArrow);
        m_dropDown->setFocusPolicy(Qt::NoFocus);
        m_dropDown->setToolTip(tr("Pick a date"));
        layout->addWidget(m_dropDown);
        connect(m_dropDown, &QToolButton::clicked, this, &DBDateTimePicker::showCalendar);
    }
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &DBDateTimePicker::userEdited);
    m_link.onShow = [this] { showValue(); };
    m_link.onWrite = [this] { writeValue(); };
    // Fills the text from whatever the link holds at construction.
    showValue();
}

DBDateTimePicker::~DBDateTimePicker()
{
    // The calendar is created without a parent as a popup, so it is not deleted with the widget
    // unless deleted here; the QPointer makes this a no-op if it is already gone.
    delete m_calendar;
}

void DBDateTimePicker::setDisplayFormat(const QString& format)
{
    m_format = format;
    showValue();
}

QString DBDateTimePicker::text() const
{
    return m_edit->text();
}

void DBDateTimePicker::showValue()
{
    const QVariant value = m_link.value();
    QString shown;
    if (value.isValid()) {
        shown = m_kind == Kind::Date ? QLocale().toString(value.toDate(), m_format)
                                     : QLocale().toString(value.toTime(), m_format);
    }
    // The text is rewritten when dirty even if it matches, so typed changes are discarded and the
    // cursor goes back to the start of the value.
    if (shown != m_edit->text() || m_dirty) {
        m_edit->setText(shown);
        m_edit->setCursorPosition(0);
    }
    m_dirty = false;
}

std::optional<QVariant> DBDateTimePicker::parsedValue() const
{
    const QString shown = m_edit->text().trimmed();
    // A blank text is a null value (an invalid QVariant), distinct from std::nullopt, which means
    // the text is no date or time.
    if (shown.isEmpty())
        return QVariant();
    if (m_kind == Kind::Date) {
        if (const auto date = parseDate(shown, m_format, m_epoch))
            return QVariant(*date);
    } else if (const auto time = parseTime(shown)) {
        return QVariant(*time);
    }
    return std::nullopt;
}

void DBDateTimePicker::writeValue()
{
    // Untouched text leaves the field as it is, so a shown value is never reparsed and written
    // back.
    if (!m_dirty)
        return;
    const std::optional<QVariant> value = parsedValue();
    try {
        if (!value) {
            throw Exception(
                (m_kind == Kind::Date ? tr("'%1' is not a valid date") : tr("'%1' is not a valid time"))
                    .arg(m_edit->text()));
        }
        m_link.write(*value);
    } catch (...) {
        // On a bad text or a failed write, focus returns to the text and the exception goes on to
        // the caller; m_dirty stays set, so the next write tries again.
        m_edit->setFocus(Qt::OtherFocusReason);
        throw;
    }
    m_dirty = false;
}

bool DBDateTimePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_dropDown && key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
            showCalendar();
            return true;
        }
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && !m_edit->isReadOnly()) {
            stepSection(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
        // A key that keyModifiesText accepts is swallowed when the link is not editing and refuses
        // to start an edit, so the text never drifts from a field that cannot change.
        if (keyModifiesText(key) && !m_edit->isReadOnly() && !m_link.editing() && !m_link.edit())
            return true; // the table cannot edit: the key changes nothing
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The letters of the format's sections in order (h, m, s, a for the time; M, d, y for the date),
// one per run of the same letter; AP and ap count as one section.
QString formatSections(const QString& format)
{
    QString sections;
    QChar previous;
    for (const QChar c : format) {
        QChar letter = c;
        if (letter == u'H')
            letter = u'h';
        else if (letter == u'A' || letter == u'P' || letter == u'p')
            letter = u'a';
        // Other characters end a run, so "hh:mm:ss AP" gives "hmsa" and "MM/dd/yyyy" gives "Mdy";
        // a letter repeated after a separator counts again.
        if (!QStringLiteral("hmsaMdy").contains(letter)) {
            previous = QChar();
            continue;
        }
        if (letter != previous)
            sections += letter;
        previous = letter;
    }
    return sections;
}

} // namespace

void DBDateTimePicker::stepSection(int step)
{
    // The sections of the text are its runs of digits or of letters, in the format's order.
    static const QRegularExpression runs(QStringLiteral("\\d+|[^\\d\\s\\p{P}\\p{S}]+"));
    const QString sections = formatSections(m_format);
    const std::optional<QVariant> shown = parsedValue();
    int section = 0;
    const int cursor = m_edit->cursorPosition();
    int index = 0;
    // The section is the last run starting at or before the cursor: in "09:30:15 PM" the runs
    // start at 0, 3, 6 and 9, so a cursor at 4 picks index 1, the minutes.
    for (auto it = runs.globalMatch(m_edit->text()); it.hasNext(); ++index) {
        const QRegularExpressionMatch run = it.next();
        if (cursor >= run.capturedStart())
            section = index;
    }
    if (sections.isEmpty() || !m_link.field())
        return;
    section = std::min<int>(section, int(sections.size()) - 1);
    // Stepping needs an edit; if the link is not editing and cannot start one, the text stays as
    // it is.
    if (!m_link.editing() && !m_link.edit())
        return;
    QString text;
    if (m_kind == Kind::Time) {
        // A blank or unreadable time steps from midnight; milliseconds are dropped before
        // stepping.
        QTime time = shown && shown->isValid() ? shown->toTime() : QTime(0, 0);
        time = QTime(time.hour(), time.minute(), time.second());
        switch (sections.at(section).unicode()) {
        case 'h':
            time = time.addSecs(3600 * step);
            break;
        case 'm':
            time = time.addSecs(60 * step);
            break;
        case 's':
            time = time.addSecs(step);
            break;
        default: // the AM/PM designator
            // The designator toggles whatever the step's direction: twelve hours forward turns
            // 09:00 into 21:00 and 21:00 into 09:00.
            time = time.addSecs(12 * 3600);
            break;
        }
        text = QLocale().toString(time, m_format);
    } else {
        // A blank or unreadable date steps from today; a day section, or any section other than M
        // and y, steps days.
        QDate date = shown && shown->isValid() ? shown->toDate() : QDate::currentDate();
        switch (sections.at(section).unicode()) {
        case 'M':
            date = date.addMonths(step);
            break;
        case 'y':
            date = date.addYears(step);
            break;
        default:
            date = date.addDays(step);
            break;
        }
        text = QLocale().toString(date, m_format);
    }
    m_edit->setText(text);
    // The cursor stays in the section it was in.
    index = 0;
    for (auto it = runs.globalMatch(text); it.hasNext(); ++index) {
        const QRegularExpressionMatch run = it.next();
        if (index == section) {
            m_edit->setCursorPosition(int(run.capturedStart()));
            break;
        }
    }
    // The stepped text waits for the post like typed text.
    m_dirty = true;
    emit changed();
}

void DBDateTimePicker::userEdited(const QString& text)
{
    // Typing while the table browses first asks the link to start an edit; a refusal restores the
    // field's value over what was typed.
    if (!m_link.editing()) {
        const int cursor = m_edit->cursorPosition();
        if (!m_link.edit()) {
            showValue();
            return;
        }
        // The typed text and cursor are put back over anything that starting the edit displayed.
        m_edit->setText(text);
        m_edit->setCursorPosition(cursor);
    }
    m_dirty = true;
    emit changed();
}

void DBDateTimePicker::showCalendar()
{
    if (!m_dropDown || !m_link.field())
        return;
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(nullptr);
        m_calendar->setObjectName(QStringLiteral("calendar"));
        m_calendar->setWindowFlags(Qt::Popup);
        QFont font = m_calendar->font();
        font.setPixelSize(13);
        m_calendar->setFont(font);
        connect(m_calendar, &QCalendarWidget::activated, this, &DBDateTimePicker::datePicked);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DBDateTimePicker::datePicked);
    }
    const std::optional<QVariant> shown = parsedValue();
    // Opens on the typed date when it parses, otherwise on today.
    m_calendar->setSelectedDate(shown && shown->isValid() ? shown->toDate() : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DBDateTimePicker::datePicked(const QDate& date)
{
    if (m_calendar)
        m_calendar->hide();
    // If the row cannot be edited, the pick is dropped and the text stays.
    if (!m_link.edit())
        return;
    m_edit->setText(QLocale().toString(date, m_format));
    m_dirty = true;
    // A picked date is whole: it reaches the field (and the grid) at once.
    try {
        m_link.write(date);
        m_dirty = false;
    } catch (const std::exception&) {
        // Kept as typed text; the post reports it.
    }
    emit changed();
}

std::optional<QDate> DBDateTimePicker::parseDate(const QString& text, const QString& format, int epoch)
{
    // The numbers of the text, in the order of day, month and year in the format.
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    QList<QString> parts;
    // Digit runs are collected before the letter check; a text with any letter, such as a month
    // name, is refused.
    for (auto it = numbers.globalMatch(text); it.hasNext();)
        parts << it.next().captured();
    static const QRegularExpression foreign(QStringLiteral("[^\\d\\s\\p{P}\\p{S}]"));
    if (foreign.match(text).hasMatch())
        return std::nullopt;
    QString order;
    // The order follows each letter's first appearance: "MM/dd/yyyy" gives mdy and "dd.MM.yy"
    // gives dmy; a format lacking one of the three falls back to mdy.
    for (const QChar c : format) {
        const QChar letter = c.toLower();
        if ((letter == u'd' || letter == u'm' || letter == u'y') && !order.contains(letter))
            order += letter;
    }
    if (order.size() != 3)
        order = QStringLiteral("mdy");
    // Two numbers are day and month: the year moves to the end of the order and its empty part
    // keeps the current year, so "15.3" with dmy is 15 March of this year.
    if (parts.size() == 2) {
        order.remove(u'y');
        parts << QString();
        order += u'y';
    }
    if (parts.size() != 3)
        return std::nullopt;
    int day = 0, month = 0, year = QDate::currentDate().year();
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty())
            continue;
        const int number = part.toInt();
        switch (order.at(i).unicode()) {
        case 'd':
            day = number;
            break;
        case 'm':
            month = number;
            break;
        default:
            year = number;
            // A year of one or two digits falls within the hundred years from epoch: with 1950, 75
            // gives 1900 + 75 = 1975, and 49 gives 1949, below the epoch, so 2049. Three or more
            // digits are taken as written.
            if (part.size() <= 2) {
                year = epoch - epoch % 100 + number;
                if (year < epoch)
                    year += 100;
            }
            break;
        }
    }
    // Impossible dates such as month 13, day 0 or February 30 fail here.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> DBDateTimePicker::parseTime(const QString& text)
{
    // h[:mm[:ss[.zzz]]] with an optional designator: AM/PM, A/P or the locale's own.
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?(?:[.,](\\d{1,3}))?\\s*(\\S*)\\s*$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const int second = match.captured(3).toInt();
    // A fraction is read as milliseconds, padded on the right: ".5" becomes "500".
    const int msec = match.captured(4).isEmpty() ? 0 : match.captured(4).leftJustified(3, u'0').toInt();
    const QString designator = match.captured(5);
    if (!designator.isEmpty()) {
        const QLocale locale;
        const bool am = designator.compare(locale.amText(), Qt::CaseInsensitive) == 0 ||
                        designator.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0 ||
                        designator.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0;
        const bool pm = designator.compare(locale.pmText(), Qt::CaseInsensitive) == 0 ||
                        designator.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0 ||
                        designator.compare(QLatin1String("P"), Qt::CaseInsensitive) == 0;
        // With a designator the hour must be 1 to 12; 12 AM becomes 0 and 9 PM becomes 21, while
        // 12 PM stays 12. Without one the hour is read on a 24-hour clock.
        if ((!am && !pm) || hour < 1 || hour > 12)
            return std::nullopt;
        if (pm && hour < 12)
            hour += 12;
        else if (am && hour == 12)
            hour = 0;
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;
    return time;
}
