#include "core/data/KpGlobals.h"
#include <QDialog>
#include <gtest/gtest.h>

TEST(KpGlobals, InitialStates)
{
    EXPECT_EQ(g_strDigitSet, "0123456789");
    EXPECT_TRUE(g_strCurrUserID.isEmpty());
    EXPECT_TRUE(g_strCurrUserName.isEmpty());
    EXPECT_EQ(g_nRunMode, 0);
    EXPECT_EQ(g_nDbKind, 0);
    EXPECT_EQ(g_strFldNameAlign, "center");
    ASSERT_EQ(g_arrSmsResult.size(), 9);
    EXPECT_EQ(g_arrSmsResult[0], QStringLiteral("操作执行成功！"));
    EXPECT_EQ(g_arrSmsResult[8], QStringLiteral("手机号码格式不正确，请重新填写！"));
    const char *modes[] = {"none", "input", "batInp", "modify", "detail", "query", "detailQuery", "stat", "max"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(g_strPageMode[i], QString::fromLatin1(modes[i]));
    EXPECT_EQ(g_strPageMode[KP_PM_DETAILQUERY], "detailQuery");
    EXPECT_EQ(g_smsQueue.stopRequest, 0);
    EXPECT_EQ(g_smsQueue.stopped, 1);
    EXPECT_TRUE(g_smsQueue.items.isEmpty());
    EXPECT_TRUE(g_stRemind.pending.isEmpty());
    EXPECT_FALSE(g_stRemind.dayStart);
    EXPECT_LE(g_stRemind.lastCheck, QDateTime::currentDateTime());
    EXPECT_EQ(g_stPhoneBox.pAgent, nullptr);
    EXPECT_EQ(g_stICCard.handle.load(), 0);
    EXPECT_EQ(g_stICCard.stop.load(), 0);
    EXPECT_EQ(g_stICCard.target, nullptr);
    EXPECT_EQ(g_pDataAgent, nullptr);
    EXPECT_EQ(g_pDiagnose, nullptr);
}

TEST(KpGlobals, EventsStartAsListed)
{
    EXPECT_FALSE(g_evtExitBak.IsSet());
    EXPECT_FALSE(g_evtExitBak.Wait(0));
    EXPECT_TRUE(g_stICCard.evt.IsSet());
    CKpEvent autoEvt(false, true);
    EXPECT_TRUE(autoEvt.Wait(0));
    EXPECT_FALSE(autoEvt.Wait(0)); // reset by the wait
    CKpEvent manual(true, false);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
}

namespace {
int s_made = 0;
QDialog *makeNotice(int kind)
{
    ++s_made;
    auto *d = new QDialog;
    d->setProperty("kind", kind);
    return d;
}
} // namespace

TEST(KpGlobals, NoticeDialogsMadeOnFirstUse)
{
    EXPECT_EQ(KP_GetNoticeDlg(KP_NOTICE_CARD), nullptr); // no factory yet
    KP_SetNoticeDlgFactory(makeNotice);
    QDialog *card = KP_GetNoticeDlg(KP_NOTICE_CARD);
    QDialog *phone = KP_GetNoticeDlg(KP_NOTICE_PHONE);
    ASSERT_TRUE(card && phone);
    EXPECT_EQ(card->property("kind").toInt(), 0);
    EXPECT_EQ(phone->property("kind").toInt(), 1);
    EXPECT_EQ(KP_GetNoticeDlg(KP_NOTICE_CARD), card);
    EXPECT_EQ(s_made, 2);
    EXPECT_EQ(KP_GetNoticeDlg(2), nullptr);
    KP_FreeNoticeDlgs();
    KP_SetNoticeDlgFactory(nullptr);
}
