#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QMutex>
#include <QPushButton>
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
    QMessageBox box(parent);
    box.setWindowTitle(req.caption);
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
