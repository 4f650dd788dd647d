#include "platform/win/MessageBoxService.h"
#include "tests/common/MessageBoxScript.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace kp::win;
using kp::test::MessageBoxScript;

TEST(MessageBox, TypeFlagsKeepWindowsValues)
{
    EXPECT_EQ(IDOK, 1);
    EXPECT_EQ(IDCANCEL, 2);
    EXPECT_EQ(IDYES, 6);
    EXPECT_EQ(IDNO, 7);
    struct Case {
        unsigned type;
        MsgIcon icon;
        MsgButtons buttons;
        int def;
    } cases[] = {
        {0x40, MsgIcon::Information, MsgButtons::Ok, IDOK},
        {0x24, MsgIcon::Question, MsgButtons::YesNo, IDYES},
        {0x21, MsgIcon::Question, MsgButtons::OkCancel, IDOK},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, MsgIcon::Question, MsgButtons::YesNo, IDNO},
        {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, MsgIcon::Warning, MsgButtons::YesNoCancel, IDCANCEL},
        {MB_OK | MB_ICONERROR | MB_DEFBUTTON3, MsgIcon::Error, MsgButtons::Ok, IDOK}, // no third button
        {MB_OK, MsgIcon::None, MsgButtons::Ok, IDOK},
    };
    for (const Case &c : cases) {
        MessageBoxRequest r{"t", "c", c.type};
        EXPECT_EQ(r.icon(), c.icon) << c.type;
        EXPECT_EQ(r.buttons(), c.buttons) << c.type;
        EXPECT_EQ(r.defaultAnswer(), c.def) << c.type;
    }
}

TEST(MessageBox, ScriptRecordsAndAnswers)
{
    MessageBoxScript boxes;
    boxes.answer(IDNO).answer(IDCANCEL);
    EXPECT_EQ(MessageBoxService::show(QStringLiteral("确定要删除吗？"), QStringLiteral("装修"), MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBoxService::show("second", "cap", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(boxes.count(), 2);
    const MessageBoxRequest first = boxes.shown().first();
    EXPECT_EQ(first.text, QStringLiteral("确定要删除吗？"));
    EXPECT_EQ(first.caption, QStringLiteral("装修"));
    EXPECT_EQ(first.icon(), MsgIcon::Question);
    EXPECT_EQ(first.buttons(), MsgButtons::YesNo);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("确定要删除吗？"), "second"}));
    boxes.answerRest(IDOK);
    EXPECT_EQ(MessageBoxService::show("third", "cap"), IDOK);
    EXPECT_EQ(boxes.last().text, "third");
}

TEST(MessageBox, UnexpectedBoxFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(MessageBoxService::show("nobody expects this", "cap", MB_YESNO), "nobody expects this");
    EXPECT_NONFATAL_FAILURE(
        {
            MessageBoxScript boxes;
            boxes.answer(IDYES);
            MessageBoxService::show("one", "cap", MB_YESNO);
            MessageBoxService::show("two", "cap", MB_YESNO);
        },
        "two");
    EXPECT_NONFATAL_FAILURE(
        {
            MessageBoxScript boxes;
            boxes.answer(IDYES);
        },
        "not used");
}

TEST(MessageBox, WorkerWaitsForTheUiThread)
{
    MessageBoxScript boxes;
    boxes.answer(IDYES);
    int answer = 0;
    Qt::HANDLE answeredOn = nullptr;
    MessageBoxService::Responder script = MessageBoxService::responder();
    MessageBoxService::setResponder([&](const MessageBoxRequest &r) {
        answeredOn = QThread::currentThreadId();
        return script(r);
    });
    QThread *worker = QThread::create([&] { answer = MessageBoxService::show("from worker", "cap", MB_YESNO); });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    MessageBoxService::setResponder(script);
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(answeredOn, QThread::currentThreadId());
    EXPECT_EQ(boxes.last().text, "from worker");
}

// The real box, driven by clicking its buttons.
TEST(MessageBox, RealBoxShowsButtonsAndDefault)
{
    struct Case {
        unsigned type;
        const char *click; // text of the button to click, empty: reject (Escape)
        int expected;
        QStringList texts;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, "是(&Y)", IDYES, {"是(&Y)", "否(&N)"}},
        {MB_YESNOCANCEL, "取消", IDCANCEL, {"是(&Y)", "否(&N)", "取消"}},
        {MB_YESNOCANCEL, "否(&N)", IDNO, {"是(&Y)", "否(&N)", "取消"}},
        {MB_OKCANCEL, "", IDCANCEL, {"确定", "取消"}},
        {MB_OK | MB_ICONINFORMATION, "", IDOK, {"确定"}},
    };
    for (const Case &c : cases) {
        QStringList seen;
        QString defaultText;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "标题");
            for (QAbstractButton *b : box->buttons())
                seen.append(b->text());
            if (box->defaultButton())
                defaultText = box->defaultButton()->text();
            if (!*c.click)
                box->reject();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QString::fromUtf8(c.click))
                    b->click();
        });
        MessageBoxRequest req{"文字", "标题", c.type};
        EXPECT_EQ(MessageBoxService::execBox(req, nullptr), c.expected) << c.type;
        seen.sort();
        QStringList want = c.texts;
        want.sort();
        EXPECT_EQ(seen, want) << c.type;
        EXPECT_EQ(defaultText, c.texts.at(req.answers().indexOf(req.defaultAnswer()))) << c.type;
    }
}

// A box opens centred over the window the user is in, also when the caller names no owner, and is
// wide enough for its caption; a box without a caption carries the program's title.
TEST(MessageBox, RealBoxSitsOverItsOwnerAndShowsItsCaption)
{
    QWidget owner;
    owner.setGeometry(300, 200, 700, 500);
    owner.show();
    owner.activateWindow();
    QApplication::setActiveWindow(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    ASSERT_EQ(QApplication::activeWindow(), &owner);
    MessageBoxService::setDefaultCaption(QStringLiteral("Lumarin装饰装修管理软件"));
    struct Case {
        QWidget *parent;
        const char *caption;
        const char *shown;
    } cases[] = {
        {&owner, "标题", "标题"},
        {nullptr, "", "Lumarin装饰装修管理软件"},
        {nullptr, "一个很长很长的标题，比它的文字宽得多的标题", "一个很长很长的标题，比它的文字宽得多的标题"},
    };
    for (const Case &c : cases) {
        QRect shownAt;
        QString title;
        int captionWidth = 0;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownAt = box->frameGeometry();
            title = box->windowTitle();
            captionWidth = QFontMetrics(box->font()).horizontalAdvance(title);
            box->reject();
        });
        // the user is in the owner (a closed box hands the activation back through the window system)
        QApplication::setActiveWindow(&owner);
        MessageBoxService::execBox(MessageBoxRequest{"文字", QString::fromUtf8(c.caption), MB_OK}, c.parent);
        EXPECT_EQ(title, QString::fromUtf8(c.shown));
        EXPECT_LE(qAbs(shownAt.center().x() - owner.frameGeometry().center().x()), 2) << c.caption;
        EXPECT_LE(qAbs(shownAt.center().y() - owner.frameGeometry().center().y()), 2) << c.caption;
        EXPECT_GT(shownAt.width(), captionWidth) << c.caption;
    }
    MessageBoxService::setDefaultCaption(QString());
}
