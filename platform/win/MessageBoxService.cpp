#include "platform/win/MessageBoxService.h"

#include "platform/win/EarlySplash.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QMutex>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <cstdio>

namespace kp::win {

MsgIcon MessageBoxRequest::icon() const
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return MsgIcon::Error;
    case MB_ICONQUESTION:
        return MsgIcon::Question;
    case MB_ICONWARNING:
        return MsgIcon::Warning;
    case MB_ICONINFORMATION:
        return MsgIcon::Information;
    default:
        return MsgIcon::None;
    }
}

MsgButtons MessageBoxRequest::buttons() const
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return MsgButtons::OkCancel;
    case MB_ABORTRETRYIGNORE:
        return MsgButtons::AbortRetryIgnore;
    case MB_YESNOCANCEL:
        return MsgButtons::YesNoCancel;
    case MB_YESNO:
        return MsgButtons::YesNo;
    case MB_RETRYCANCEL:
        return MsgButtons::RetryCancel;
    default:
        return MsgButtons::Ok;
    }
}

QList<int> MessageBoxRequest::answers() const
{
    switch (buttons()) {
    case MsgButtons::OkCancel:
        return {IDOK, IDCANCEL};
    case MsgButtons::AbortRetryIgnore:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MsgButtons::YesNoCancel:
        return {IDYES, IDNO, IDCANCEL};
    case MsgButtons::YesNo:
        return {IDYES, IDNO};
    case MsgButtons::RetryCancel:
        return {IDRETRY, IDCANCEL};
    case MsgButtons::Ok:
        break;
    }
    return {IDOK};
}

int MessageBoxRequest::defaultAnswer() const
{
    const QList<int> a = answers();
    int idx = int((type & MB_DEFMASK) >> 8);
    return idx < a.size() ? a.at(idx) : a.first();
}

namespace {
QMutex g_msgBoxMutex;
MessageBoxService::Responder g_responder;
QString g_msgBoxCaption;

QString buttonText(int answer)
{
    switch (answer) {
    case IDOK:
        return QStringLiteral("确定");
    case IDCANCEL:
        return QStringLiteral("取消");
    case IDABORT:
        return QStringLiteral("中止(&A)");
    case IDRETRY:
        return QStringLiteral("重试(&R)");
    case IDIGNORE:
        return QStringLiteral("忽略(&I)");
    case IDYES:
        return QStringLiteral("是(&Y)");
    default:
        return QStringLiteral("否(&N)");
    }
}

QMessageBox::ButtonRole buttonRole(int answer)
{
    switch (answer) {
    case IDOK:
    case IDYES:
        return QMessageBox::AcceptRole;
    case IDNO:
        return QMessageBox::NoRole;
    case IDCANCEL:
    case IDABORT:
        return QMessageBox::RejectRole;
    default:
        return QMessageBox::ActionRole;
    }
}

// Keeps a box centred over its owner (or the screen) while it takes its final size on showing.
class MsgBoxCentre : public QObject
{
public:
    MsgBoxCentre(QWidget *box, QWidget *owner) : m_box(box), m_owner(owner) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_box && (e->type() == QEvent::Show || (e->type() == QEvent::Resize && m_box->isVisible()))) {
            QRect area;
            if (m_owner && m_owner->isVisible())
                area = m_owner->window()->frameGeometry();
            else if (QScreen *scr = QGuiApplication::screenAt(QCursor::pos()) ? QGuiApplication::screenAt(QCursor::pos())
                                                                               : QGuiApplication::primaryScreen())
                area = scr->availableGeometry();
            if (area.isValid()) {
                const QRect frame = m_box->frameGeometry();
                const QPoint offset = m_box->pos() - frame.topLeft();
                m_box->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2) + offset);
            }
        }
        return false;
    }

private:
    QWidget *m_box;
    QWidget *m_owner;
};

int answerOnUiThread(const MessageBoxRequest &req, QWidget *parent)
{
    MessageBoxService::Responder r = MessageBoxService::responder();
    if (r)
        return r(req);
    return MessageBoxService::execBox(req, parent);
}
} // namespace

void MessageBoxService::setResponder(Responder responder)
{
    QMutexLocker lock(&g_msgBoxMutex);
    g_responder = std::move(responder);
}

void MessageBoxService::setDefaultCaption(const QString &caption)
{
    QMutexLocker lock(&g_msgBoxMutex);
    g_msgBoxCaption = caption;
}

MessageBoxService::Responder MessageBoxService::responder()
{
    QMutexLocker lock(&g_msgBoxMutex);
    return g_responder;
}

int MessageBoxService::show(const QString &text, const QString &caption, unsigned type, QWidget *parent)
{
    return show(MessageBoxRequest{text, caption, type}, parent);
}

int MessageBoxService::show(const MessageBoxRequest &request, QWidget *parent)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // no UI at all (tools): say it on stderr and take the default button
        Responder r = responder();
        if (r)
            return r(request);
        std::fprintf(stderr, "%s: %s\n", request.caption.toLocal8Bit().constData(),
                     request.text.toLocal8Bit().constData());
        return request.defaultAnswer();
    }
    if (QThread::currentThread() == app->thread())
        return answerOnUiThread(request, parent);
    int result = request.defaultAnswer();
    QMetaObject::invokeMethod(
        app, [&] { result = answerOnUiThread(request, parent); }, Qt::BlockingQueuedConnection);
    return result;
}

int MessageBoxService::execBox(const MessageBoxRequest &req, QWidget *parent)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return req.defaultAnswer();
    // a box at start-up takes the place of the launcher's picture (it must not own the box)
    EndEarlySplash();
    // A box without an owner belongs to the window the user is in: it opens centred over it.
    if (!parent)
        parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(parent);
    // An empty caption is the program's title, not the executable's name.
    QString caption = req.caption;
    if (caption.isEmpty()) {
        QMutexLocker lock(&g_msgBoxMutex);
        caption = g_msgBoxCaption.isEmpty() ? QGuiApplication::applicationDisplayName() : g_msgBoxCaption;
    }
    box.setWindowTitle(caption);
    box.setText(req.text);
    switch (req.icon()) {
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::None:
        break;
    }
    const QList<int> answers = req.answers();
    QList<QPushButton *> buttons;
    for (int a : answers) {
        QPushButton *b = box.addButton(buttonText(a), buttonRole(a));
        buttons.append(b);
        if (a == IDCANCEL || (answers.size() == 1))
            box.setEscapeButton(b);
    }
    const int def = req.defaultAnswer();
    box.setDefaultButton(buttons.at(answers.indexOf(def)));
    // wide enough for its caption: a row of the box's own grid that only takes room
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int need = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption) + 120;
        grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    MsgBoxCentre centre(&box, parent);
    box.exec();
    int idx = int(buttons.indexOf(static_cast<QPushButton *>(box.clickedButton())));
    if (idx >= 0)
        return answers.at(idx);
    // closed without a button: the escape answer, as Windows gives it
    if (answers.contains(IDCANCEL))
        return IDCANCEL;
    return answers.size() == 1 ? answers.first() : def;
}

} // namespace kp::win
