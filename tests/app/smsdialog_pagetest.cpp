// The bulk short-message dialog in the real main frame of the program, on SQLite and PostgreSQL:
// opened from the my-desktop entry and from the staff module's node (command 10), rows sent to the
// loopback gateway, a template saved and taken back; without the right neither opens it.
#include "app/MainFrame.h"
#include "core/data/KpConfig.h"
#include "core/devices/DlgMsgTemplate.h"
#include "core/devices/DlgSendMsg.h"
#include "core/devices/SmsClient.h"
#include "core/lists/LeftNavBar.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/SmsGateway.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using kp::test::MessageBoxScript;
using kp::test::onModal;

// Drives the bulk short-message dialog through the main frame, running each test once per database
// engine. The fixture empties the template table, starts a loopback gateway, and puts its address
// in the configuration and the account in sysInfo before a test body opens the dialog. While the
// dialog is modal the opening call does not return, so the checks inside it run in the callback
// handed to onModal. What reached the gateway and the database is read after the dialog has
// closed.
constexpr quint32 DO_SENDSMS = 10;


class SmsDialogPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(QStringLiteral("smsdialogpage"), {QStringLiteral("delete from msgTmpInfo")}, {DO_SENDSMS});
        // A fatal assertion or skip inside SetUpFrame leaves only that function, so it is tested
        // here before the frame and database are relied on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(gw.start());
        ASSERT_EQ(CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("smsServer"),
                                             gw.server.baseUrl()),
                  1);
        // The password is stored in the form ProtectSmsPwd gives it, while the dialog is expected
        // to show the plain text again.
        run(QStringLiteral("update sysInfo set smsAcctId='corp88', smsPwd='%1', distNum='0571'").arg(ProtectSmsPwd(QStringLiteral("s3cret"))));
    }
    CKpMainFrame *makeFrame() override { return new CMainFrame; }
    // Builds a new bar on each call, so the answer follows the rights as they stand at that
    // moment.
    bool desktopOffersIt()
    {
        CLeftNavBar bar;
        return bar.BuildMyDesktopHtml().contains(QStringLiteral("id='-1_sendSMS'"));
    }
    QString shot(const char *name) const { return FramePageTest::shot(QStringLiteral("smsdialog_") + QLatin1String(name)); }

    kp::test::SmsGateway gw;
};

TEST_P(SmsDialogPage, SendsSavesAndLoadsTemplatesFromTheFrame)
{
    EXPECT_TRUE(desktopOffersIt());
    // the my-desktop entry: rows added and sent, a template saved and loaded back
    const bool opened = onModal<CDlgSendMsg>([&] { frame->OnNav(4, 0); }, [&](CDlgSendMsg *d) {
        EXPECT_EQ(d->Edit(1279)->text(), QStringLiteral("corp88"));
        EXPECT_EQ(d->Edit(1032)->text(), QStringLiteral("s3cret"));
        EXPECT_EQ(d->Edit(1286)->text(), QStringLiteral("0571"));
        // One mobile number and one local number without an area code, to cover both ways a number
        // is sent.
        const struct { const char16_t *name; const char *number; } people[] = {{u"张工", "13800000001"}, {u"李经理", "8765432"}};
        for (const auto &p : people) {
            d->Edit(1246)->setText(QString::fromUtf16(p.name));
            d->Edit(1287)->setText(QString::fromLatin1(p.number));
            d->Button(1037)->click();
        }
        ASSERT_EQ(d->List()->GetItemCount(), 2);
        d->TextEdit()->setPlainText(QStringLiteral("明天上午九点工地例会，请准时参加。"));
        {
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            d->Button(519)->click();
            EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
        }
        {
            // A second script, so its count starts at zero and the box from saving is not taken
            // for the one from sending.
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            d->Button(1288)->click();
            // The result arrives through the event loop, so events are pumped until the box has
            // been shown and the send has also ended.
            EXPECT_TRUE(pumpUntil([&] { return boxes.count() == 1 && d->SendEnded(); }, kp::test::kPageIdleCapMs));
            EXPECT_EQ(boxes.last().text, QStringLiteral("发送成功！"));
        }
        EXPECT_EQ(d->StatusLine()->text(), QStringLiteral("当前状态：发送成功！"));
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot("bulk")));
        // Emptied first, so the text found afterwards can only have come from the template.
        d->TextEdit()->clear();
        EXPECT_TRUE(onModal<CDlgMsgTemplate>([&] { d->Button(518)->click(); }, [&](CDlgMsgTemplate *t) {
            // SetUp cleared the table and one save followed, hence exactly one row.
            ASSERT_EQ(t->List()->GetItemCount(), 1);
            t->List()->SetSelectedItem(0, 1);
            t->OnRowClick();
            EXPECT_TRUE(kp::test::SaveScreenshot(t, shot("template")));
            t->OnRowDblClk(0);
        }));
        EXPECT_EQ(d->TextEdit()->toPlainText(), QStringLiteral("明天上午九点工地例会，请准时参加。"));
        d->Button(1159)->click();
    });
    ASSERT_TRUE(opened);
    const auto sent = gw.calls(QStringLiteral("sendMsg.asp"));
    // Both recipients travel in a single request.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).fields.at(0), QStringLiteral("corp88"));
    EXPECT_EQ(sent.at(0).fields.at(4), QStringLiteral("张工,李经理,"));
    // The numbers keep the order of the names, each followed by a comma. The distNum 0571 goes
    // before 8765432, giving 05718765432, and the 11-digit mobile stays as typed.
    EXPECT_EQ(sent.at(0).fields.at(5), QStringLiteral("13800000001,05718765432,"));
    EXPECT_EQ(rows(QStringLiteral("select msgCtnt from msgTmpInfo")), QStringList{QStringLiteral("明天上午九点工地例会，请准时参加。")});
    // the staff module's node
    EXPECT_TRUE(onModal<CDlgSendMsg>([&] { EXPECT_TRUE(frame->OnCommand(DO_SENDSMS)); },
                                     [](CDlgSendMsg *d) {
                                         EXPECT_EQ(d->Edit(1279)->text(), QStringLiteral("corp88"));
                                         d->close();
                                     }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Esc with no send running closes the dialog as 退出 does.
TEST_P(SmsDialogPage, EscapeClosesTheIdleDialog)
{
    bool closedByEsc = false;
    EXPECT_TRUE(onModal<CDlgSendMsg>([&] { EXPECT_TRUE(frame->OnCommand(DO_SENDSMS)); }, [&](CDlgSendMsg *d) {
        d->Edit(1246)->setFocus();
        QTest::keyClick(d->Edit(1246), Qt::Key_Escape);
        closedByEsc = pumpUntil([&] { return !d->isVisible(); }, kp::test::kPageIdleCapMs);
        // If Esc did nothing, closing here lets OnCommand return, and the test fails below instead
        // of hanging.
        if (!closedByEsc)
            d->close();
    }));
    EXPECT_TRUE(closedByEsc);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_P(SmsDialogPage, WithoutTheRightNothingOpens)
{
    g_arrViewAttr[DO_SENDSMS].granted = 0;
    EXPECT_FALSE(desktopOffersIt());
    bool shown = false;
    QTimer poll;
    poll.setInterval(20);
    // An opened dialog would hold OnCommand in its own event loop, where this timer still fires.
    // The cast ignores the refusal box, which may be the active modal widget too.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (qobject_cast<CDlgSendMsg *>(QApplication::activeModalWidget()))
            shown = true;
    });
    poll.start();
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    // A refused command still counts as handled, so the result is true and the box carries the
    // refusal.
    EXPECT_TRUE(frame->OnCommand(DO_SENDSMS));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("您没有执行该操作的权限。")});
    // Gives a dialog opened late the time to appear before the flag is read.
    kp::test::SettlePage();
    EXPECT_FALSE(shown);
}

INSTANTIATE_TEST_SUITE_P(Engines, SmsDialogPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return TestDb::engineName(i.param); });

} // namespace
