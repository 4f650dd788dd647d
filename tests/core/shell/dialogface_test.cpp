// The borderless dialogs' faces: every text fits its control, and the mouse moves the dialog only
// from the bare face, never from a control.
#include "login_fixture.h"

#include "core/shell/DlgMdfyPwd.h"
#include "core/lists/DlgTextFit.h"
#include "core/lists/AdvStatic.h"

#include <QLineEdit>
#include <QWindow>

namespace dialogface_test {
using namespace kplt;
using kp::test::MessageBoxScript;

QString shotDir()
{
    const QString out = qEnvironmentVariable("KP_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(out);
    return out;
}

// The first-run hint (which carries the initial manager's password) in both layouts, the usual
// hint and the password dialog.
// The initial manager must exist for the first-run hint.
void expectTextsFit(bool multi)
{
    CDlgLogin first;
    first.OnInitDialog();
    ASSERT_TRUE(first.HintText().contains(QStringLiteral("初始密码为“qorvt”")));
    EXPECT_EQ(KP_DlgTextsThatDoNotFit(&first), QStringList());
    const CAdvStatic *hint = KP_DlgStatic(&first, 1139);
    ASSERT_TRUE(hint);
    EXPECT_LE(hint->geometry().right(), first.width());
    EXPECT_LE(hint->geometry().bottom(), first.height());
    first.show();
    EXPECT_TRUE(first.grab().save(shotDir() + (multi ? QStringLiteral("/login_firstrun_multi.png")
                                                     : QStringLiteral("/login_firstrun.png"))));
    CDlgMdfyPwd pwd;
    EXPECT_EQ(KP_DlgTextsThatDoNotFit(&pwd), QStringList());
}

TEST_P(LoginTest, DialogTextsFit)
{
    if (pg())
        GTEST_SKIP() << "the faces do not depend on the engine";
    addUser(QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("qorvt"));
    addRight(QStringLiteral("admin"), QStringLiteral("customer"), 2047);
    expectTextsFit(false);
}

TEST_P(LoginSOTest, DialogTextsFit)
{
    if (pg())
        GTEST_SKIP() << "the faces do not depend on the engine";
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"));
    {
        CDlgLogin dlg;
        dlg.OnInitDialog();
        EXPECT_EQ(KP_DlgTextsThatDoNotFit(&dlg), QStringList());
    }
    ASSERT_EQ(exec(QStringLiteral("delete from kpUser")), 1);
    addUser(QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("qorvt"));
    addRight(QStringLiteral("admin"), QStringLiteral("customer"), 2047);
    expectTextsFit(true);
}

// A press, a move of 20 x 10 pixels and a release, sent to the dialog's window at a point.
QPoint dragFrom(QWidget &dlg, const QPoint &at)
{
    QWindow *w = dlg.windowHandle();
    const QPoint before = dlg.pos();
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseMove(w, at + QPoint(20, 10));
    // the pointer ends where the move took it: in a moved window that is the press point again
    const QPoint end = dlg.pos() == before ? at + QPoint(20, 10) : at;
    QTest::mouseRelease(w, Qt::LeftButton, {}, end);
    QCoreApplication::processEvents();
    return dlg.pos() - before;
}

TEST_P(LoginTest, MouseOnButtonsClicksAndOnTheFaceMoves)
{
    if (pg())
        GTEST_SKIP() << "the mouse does not depend on the engine";
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"));
    CDlgMdfyPwd pwd;
    pwd.move(200, 150);
    pwd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pwd));
    const CAdvStatic *ok = KP_DlgStatic(&pwd, 1011);
    ASSERT_TRUE(ok);
    {
        // 确定 with nothing typed asks for the old password and leaves the dialog where it is
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(dragFrom(pwd, ok->geometry().center() - QPoint(5, 0)), QPoint(0, 0));
        EXPECT_EQ(boxes.texts(), QStringList(QStringLiteral("请输入旧密码")));
        EXPECT_TRUE(pwd.isVisible());
    }
    EXPECT_EQ(dragFrom(pwd, QPoint(pwd.width() / 2, 10)), QPoint(20, 10));
    // a press on an edit box stays with the edit
    const QLineEdit *edit = pwd.OldEdit();
    EXPECT_EQ(dragFrom(pwd, edit->geometry().center()), QPoint(0, 0));

    CDlgLogin login;
    login.OnInitDialog();
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    login.UserEdit()->clear();
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(dragFrom(login, KP_DlgStatic(&login, 1011)->geometry().center()), QPoint(0, 0));
        EXPECT_FALSE(boxes.texts().isEmpty());
    }
    EXPECT_EQ(dragFrom(login, QPoint(login.width() / 2, login.height() - 8)), QPoint(20, 10));
}

}  // namespace dialogface_test
