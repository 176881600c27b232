/*
 * Every box of the program goes through ask, which records the request and raises a counter before
 * anything else. It then hands back the first queued answer if the queue is not empty, and
 * otherwise runs a real modal QMessageBox. The queue, the last request and the counter are
 * function-local statics shared by all callers. A test therefore queues answers with setNextAnswer
 * before the code under test asks, and afterwards checks lastRequest, requestCount and
 * pendingAnswers.
 */
#include "toolkit/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QList>

namespace {

// The user-interface thread alone shows boxes, so the queue needs no lock.
QList<MessageBox::Button>& queue()
{
    static QList<MessageBox::Button> answers;
    return answers;
}

MessageBox::Request& last()
{
    static MessageBox::Request request;
    return request;
}

int& count()
{
    static int n = 0;
    return n;
}

MessageBox::Button ask(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                       MessageBox::Buttons buttons, MessageBox::Button defaultButton,
                       const QHash<MessageBox::Button, QString>& captions = {})
{
    // The request is recorded and counted even when a queued answer is used: with two answers
    // queued and three boxes asked, the first two get the queued answers in order, the third opens
    // a real box, and the count rises by three.
    last() = {icon, title, text, buttons, defaultButton, captions};
    ++count();
    if (!queue().isEmpty())
        return queue().takeFirst();
    QMessageBox box(icon, title, text, buttons, parent);
    // Captions for buttons that are not among buttons are skipped, since box.button finds no such
    // button.
    for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
        if (QAbstractButton* button = box.button(it.key()))
            button->setText(it.value());
    }
    // NoButton keeps QMessageBox's own choice of default.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return MessageBox::Button(box.exec());
}

} // namespace

namespace MessageBox {

Button question(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                Button defaultButton)
{
    return ask(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

Button question(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                Button defaultButton, const QHash<Button, QString>& captions)
{
    return ask(QMessageBox::Question, parent, title, text, buttons, defaultButton, captions);
}

Button warning(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
               Button defaultButton)
{
    return ask(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

Button critical(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                Button defaultButton)
{
    return ask(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

Button information(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                   Button defaultButton)
{
    return ask(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

void setNextAnswer(Button answer)
{
    queue().append(answer);
}

int pendingAnswers()
{
    return int(queue().size());
}

void clearAnswers()
{
    queue().clear();
}

Request lastRequest()
{
    return last();
}

int requestCount()
{
    return count();
}

} // namespace MessageBox
