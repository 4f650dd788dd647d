// How the pages read the hooker's head, foot and title texts and the cancel-approval answer.
#include "core/base/KpHookCall.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Answers every add-info operation alike, from the fields set by the test.
class CDHAddInfo : public CKpDOHooker
{
public:
    int result = 0, wrap = 0, replace = 0;
    QString text;

    int fill(_st_dhAddInfoParam *p)
    {
        p->bWrap = wrap;
        p->bReplace = replace;
        p->strText = text;
        return result;
    }
    int SetBillInpHead(_st_dhAddInfoParam *p) override { return fill(p); }
    int SetBillInpTitle(_st_dhAddInfoParam *p) override { return fill(p); }
    int SetBillInpFoot(_st_dhAddInfoParam *p) override { return fill(p); }
};

class CDHNoCancel : public CKpDOHooker
{
public:
    QStringList seen;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &) override
    {
        seen = in;
        return cmd == KpHookCmd::cannotCancelAudit ? 1 : 0;
    }
};
} // namespace

TEST(KpHookCall, HeadText)
{
    const QString br = u"<br><br>\n"_s;
    struct Case { int result, wrap, replace; const char16_t *html; };
    const Case cases[] = {
        {1, 0, 0, u"已被使用"},
        {1, 1, 0, u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<font class='headAndFootAddInfo'>已被使用</font>"},
        {1, 1, 1, u"<br><br>\n"},   // replace flag: nothing shown, the page keeps its breaks
        {0, 1, 0, u"<br><br>\n"},
        {2, 0, 0, u"<br><br>\n"},   // only 1 counts
    };
    for (const Case &c : cases) {
        CDHAddInfo h;
        h.result = c.result;
        h.wrap = c.wrap;
        h.replace = c.replace;
        h.text = u"已被使用"_s;
        EXPECT_EQ(KP_HookHeadFootHtml(&h, &CKpDOHooker::SetBillInpHead, br), QString::fromUtf16(c.html))
            << c.result << c.wrap << c.replace;
    }
    EXPECT_EQ(KP_HookHeadFootHtml(nullptr, &CKpDOHooker::SetBillInpHead, br), br);
    CKpDOHooker plain;
    EXPECT_EQ(KP_HookHeadFootHtml(&plain, &CKpDOHooker::SetBillUpdHead, br), br);
}

TEST(KpHookCall, FootOfModifyPageStaysEmptyUnlessPassedOn)
{
    // A hook overriding only the input-page foot gives nothing on the modify page.
    CDHAddInfo h;
    h.result = 1;
    h.text = u"备注"_s;
    EXPECT_EQ(KP_HookHeadFootHtml(&h, &CKpDOHooker::SetBillInpFoot, QString()), u"备注");
    EXPECT_TRUE(KP_HookHeadFootHtml(&h, &CKpDOHooker::SetBillUpdFoot, QString()).isEmpty());
}

TEST(KpHookCall, TitleText)
{
    CDHAddInfo h;
    h.text = u"工程承包合同（变更）"_s;
    EXPECT_EQ(KP_HookTitleHtml(&h, &CKpDOHooker::SetBillInpTitle, u"工程承包合同"_s),
              u"<DIV align=center>工程承包合同</DIV>\n");
    h.result = 1;
    EXPECT_EQ(KP_HookTitleHtml(&h, &CKpDOHooker::SetBillInpTitle, u"工程承包合同"_s),
              u"<DIV align=center>工程承包合同（变更）</DIV>\n");
    // A 0 result with the replace flag still replaces the caption, also with an empty text.
    h.result = 0;
    h.replace = 1;
    h.text.clear();
    EXPECT_EQ(KP_HookTitleHtml(&h, &CKpDOHooker::SetBillInpTitle, u"工程承包合同"_s), u"<DIV align=center></DIV>\n");
    EXPECT_EQ(KP_HookTitleHtml(nullptr, &CKpDOHooker::SetBillUpdTitle, u"付款单"_s), u"<DIV align=center>付款单</DIV>\n");
}

TEST(KpHookCall, CancelAuditLinkNeedsAHookerThatAllowsIt)
{
    EXPECT_EQ(KP_HookOffersCancelAudit(nullptr, u"FKD-1"_s), 0);
    CKpDOHooker plain;
    EXPECT_EQ(KP_HookOffersCancelAudit(&plain, u"FKD-1"_s), 1);
    CDHNoCancel refusing;
    EXPECT_EQ(KP_HookOffersCancelAudit(&refusing, u"FKD-1"_s), 0);
    EXPECT_EQ(refusing.seen, QStringList{u"FKD-1"_s});
}
