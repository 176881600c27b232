/*
 * Binds a QTextEdit to a field through FieldDataLink: onShow loads the field's value and onWrite
 * stores the edit's HTML. Every user change, whether typed, dropped, pasted or from the pop-up
 * editor, first asks the link to start an edit and is undone or dropped when that is refused.
 * m_dirty marks text not yet written. m_showing hides the textChanged signals that loading causes.
 * m_shown keeps the last value shown, so showing it again leaves the cursor alone.
 */
#include "toolkit/widgets/DBRichEdit.h"

#include "toolkit/widgets/DBEdit.h"
#include "toolkit/widgets/RtfText.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

#include <optional>

DBRichEdit::DBRichEdit(QWidget* parent) : QTextEdit(parent), m_link(this)
{
    setAcceptRichText(true);
    setTextInteractionFlags(Qt::TextEditorInteraction); // no link detection
    setTabChangesFocus(true);                           // Tab goes on to the next control
    // The selection stays visible when the edit loses the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
    // The link calls these when the row must be shown again and when the row is posted.
    m_link.onShow = [this] { showValue(); };
    m_link.onWrite = [this] { writeValue(); };
    connect(this, &QTextEdit::textChanged, this, &DBRichEdit::userChanged);
    // m_shown starts as a newline, so even an empty value differs from it and is shown.
    showValue();
}

DBRichEdit::~DBRichEdit()
{
    // The pointer is already null when the dialog closed itself (WA_DeleteOnClose), and deleting
    // null does nothing.
    delete m_editor;
}

void DBRichEdit::showStored(QTextEdit& edit, const QString& stored)
{
    // Only the first 20 characters of the trimmed text are tested for HTML. RTF is tested first on
    // the whole text.
    const QStringView head = QStringView(stored).trimmed().left(20);
    if (RtfText::isRtf(stored))
        edit.setPlainText(RtfText::toPlainText(stored));
    else if (head.startsWith(QLatin1String("<!DOCTYPE HTML"), Qt::CaseInsensitive) ||
             head.startsWith(QLatin1String("<html"), Qt::CaseInsensitive))
        edit.setHtml(stored);
    else
        edit.setPlainText(stored);
}

void DBRichEdit::showValue()
{
    const QVariant value = m_link.value();
    const QString stored = value.isValid() ? value.toString() : QString();
    // The same value again keeps the user's cursor (an edit that starts shows the row anew).
    if (stored == m_shown && !m_dirty)
        return;
    // The load fires textChanged, which userChanged must not treat as the user's edit.
    m_showing = true;
    showStored(*this, stored);
    m_showing = false;
    m_shown = stored;
    m_dirty = false;
}

void DBRichEdit::writeValue()
{
    if (!m_dirty)
        return;
    try {
        // An empty document is stored as a null value, not as the HTML of an empty page.
        m_link.write(document()->isEmpty() ? QVariant() : QVariant(toHtml()));
    } catch (...) {
        // On a failed write the focus returns here and the exception passes on to the caller.
        setFocus(Qt::OtherFocusReason);
        throw;
    }
    m_dirty = false;
    // The value is read back as stored, so the next show of that same value is skipped.
    const QVariant stored = m_link.value();
    m_shown = stored.isValid() ? stored.toString() : QString();
}

void DBRichEdit::userChanged()
{
    if (m_showing)
        return;
    if (!m_link.editing()) {
        // A change that came without a key (drag and drop, say): keep it and start the edit.
        const QString html = toHtml();
        if (!m_link.edit()) {
            // Refused: the field's value replaces the change.
            showValue();
            return;
        }
        m_showing = true;
        setHtml(html);
        m_showing = false;
    }
    // Any user change, with or without a key, marks the text as not yet written.
    m_dirty = true;
}

namespace {

// Ctrl+B, Ctrl+I and Ctrl+U: the character format they toggle; none for another key.
std::optional<QTextCharFormat> formatKey(const QKeyEvent* event, const QTextCharFormat& current)
{
    // Only Ctrl alone counts, with the keypad flag ignored, so Ctrl+Shift+B gives none.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return std::nullopt;
    QTextCharFormat format;
    switch (event->key()) {
    case Qt::Key_B:
        // Any weight above normal counts as bold and turns back to normal.
        format.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        return format;
    case Qt::Key_I:
        format.setFontItalic(!current.fontItalic());
        return format;
    case Qt::Key_U:
        format.setFontUnderline(!current.fontUnderline());
        return format;
    default:
        return std::nullopt;
    }
}

} // namespace

bool DBRichEdit::event(QEvent* event)
{
    // The format keys belong to the edit, whatever shortcut the window has for them.
    if (event->type() == QEvent::ShortcutOverride &&
        formatKey(static_cast<QKeyEvent*>(event), currentCharFormat())) {
        // Accepting the override makes the key arrive as a key press here instead of firing a
        // window shortcut.
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void DBRichEdit::keyPressEvent(QKeyEvent* event)
{
    const std::optional<QTextCharFormat> format = formatKey(event, currentCharFormat());
    const bool newLine = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                         !(event->modifiers() & Qt::ControlModifier); // Ctrl+Enter posts the row
    // Format keys, Return and keys that keyModifiesText reports first start an edit. When the link
    // refuses, the key is swallowed so the text stays as the field holds it. Read-only edits pass
    // the key on untouched.
    if ((format || keyModifiesText(event) || newLine) && !isReadOnly() && !m_link.editing()) {
        if (!m_link.edit()) {
            event->accept();
            return;
        }
    }
    if (format) {
        // On the selection, or on what is typed next when nothing is selected.
        mergeCurrentCharFormat(*format);
        // A format change fires no textChanged when nothing is selected, so the dirty mark is set
        // here.
        m_dirty = true;
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void DBRichEdit::insertFromMimeData(const QMimeData* source)
{
    // A drop or paste with no edit under way first starts one, and is dropped when that is
    // refused.
    if (!m_link.editing() && !m_link.edit())
        return;
    QTextEdit::insertFromMimeData(source);
}

void DBRichEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    QAction* open = menu->addAction(tr("Edit Rich Text..."));
    open->setObjectName(QStringLiteral("editRichText"));
    connect(open, &QAction::triggered, this, &DBRichEdit::showEditor);
    // The menu deletes itself once it closes, since popup returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void DBRichEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click with Ctrl opens the larger editor; a plain one selects a word, as usual.
    if (event->modifiers() & Qt::ControlModifier) {
        showEditor();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void DBRichEdit::showEditor()
{
    // Only one pop-up exists at a time; a second request raises it.
    if (m_editor) {
        m_editor->raise();
        return;
    }
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("RichEditDialog"));
    dialog->setWindowTitle(tr("Edit Rich Text"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* edit = new QTextEdit(dialog);
    edit->setObjectName(QStringLiteral("RichEditDialog_Edit"));
    edit->setAcceptRichText(true);
    // The dialog edits a clone of the document, so this edit changes only when the dialog is
    // accepted.
    edit->setDocument(document()->clone(edit));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("RichEditDialog_Buttons"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, &DBRichEdit::editorAccepted);
    dialog->resize(520, 360);
    // The QPointer clears itself when the dialog deletes itself on close.
    m_editor = dialog;
    dialog->open();
}

void DBRichEdit::editorAccepted()
{
    // The dialog's edit is found by its object name, which therefore must match the one set in
    // showEditor.
    const auto* edit =
        m_editor ? m_editor->findChild<QTextEdit*>(QStringLiteral("RichEditDialog_Edit")) : nullptr;
    if (!edit)
        return;
    const QString html = edit->document()->isEmpty() ? QString() : edit->toHtml();
    // If no edit can be started, the accepted text is dropped.
    if (!m_link.editing() && !m_link.edit())
        return;
    m_showing = true;
    // An empty result clears the edit, so writeValue stores a null value.
    if (html.isEmpty())
        clear();
    else
        setHtml(html);
    m_showing = false;
    m_dirty = true;
}
