// The hooker base's defaults: what the framework gets from a data object without rules.
#include "core/shell/KpCoreHookers.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpUserHooker.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Pins down what a plain hooker answers when a data object adds no rules of its own. Checks and
// triggers let the action go on, page operations supply nothing, and commands stay unanswered.
// Further tests cover what Init resets and what it keeps, and how a derived class overrides one
// answer while inheriting the others. Derived hookers rely on these defaults, so changing one
// changes each class that does not override it.
TEST(KpDOHooker, VerificationsAndTriggersLetTheActionGoOn)
{
    CKpDOHooker h;
    using Op = int (CKpDOHooker::*)();
    struct Case { const char *name; Op op; int result; };
    // For the checks and triggers 1 means go on. IsUpdRO is a question, and its 0 means not
    // read-only.
    const Case cases[] = {
        {"IsUpdRO", &CKpDOHooker::IsUpdRO, 0},
        {"VerifyBeforeCreateSql", &CKpDOHooker::VerifyBeforeCreateSql, 1},
        {"VerifyIns", &CKpDOHooker::VerifyIns, 1},
        {"VerifyUpd", &CKpDOHooker::VerifyUpd, 1},
        {"VerifyDel", &CKpDOHooker::VerifyDel, 1},
        {"OnMDDelBegin", &CKpDOHooker::OnMDDelBegin, 1},
        {"OnMDUpdBegin", &CKpDOHooker::OnMDUpdBegin, 1},
        {"TrgForIns", &CKpDOHooker::TrgForIns, 1},
        {"TrgForUpd", &CKpDOHooker::TrgForUpd, 1},
        {"TrgForDel", &CKpDOHooker::TrgForDel, 1},
        {"TrgForBeginAudit", &CKpDOHooker::TrgForBeginAudit, 1},
        {"TrgForFinishAudit", &CKpDOHooker::TrgForFinishAudit, 1},
        {"TrgForAbortAudit", &CKpDOHooker::TrgForAbortAudit, 1},
        {"TrgCancelFinishAudit", &CKpDOHooker::TrgCancelFinishAudit, 1},
        {"TrgForAppendDTRec", &CKpDOHooker::TrgForAppendDTRec, 1},
        {"ProvideInpPrint", &CKpDOHooker::ProvideInpPrint, 1},
        {"ProvideQryPrint", &CKpDOHooker::ProvideQryPrint, 1},
        {"ProvideMdfyPrint", &CKpDOHooker::ProvideMdfyPrint, 1},
        {"CtmInit", &CKpDOHooker::CtmInit, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ((h.*c.op)(), c.result) << c.name;

    // Instead-triggers leave the statement to the framework and report success.
    using Instead = int (CKpDOHooker::*)(int *);
    // The return value and the flag say different things: 0 means the statement was not replaced,
    // and the 1 written to ok means no error. ok starts at 0 to prove that it is written, and a
    // null pointer must be accepted.
    for (Instead op : {&CKpDOHooker::TrgInsteadIns, &CKpDOHooker::TrgInsteadUpd, &CKpDOHooker::TrgInsteadDel}) {
        int ok = 0;
        EXPECT_EQ((h.*op)(&ok), 0);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ((h.*op)(nullptr), 0);
    }
    // A message is for a refusal, so none may be left after all these calls.
    EXPECT_TRUE(h.m_strMsg.isEmpty());
}

TEST(KpDOHooker, PageOperationsSupplyNothing)
{
    CKpDOHooker h;
    // Both outputs start with leftovers, because the default has to reset them and not merely
    // leave them alone.
    QString clause = u"stale"_s;
    int handled = 7;
    EXPECT_EQ(h.SetStatClause(u"where"_s, clause, &handled), 0);
    EXPECT_TRUE(clause.isEmpty());
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(h.SetStatClause(u"where"_s, clause, nullptr), 0);

    // A condition passed in is cleared too, so the caller cannot go on with an old one.
    QString cond = u"x=1"_s;
    EXPECT_EQ(h.SetAddiFKCdtn(3, cond), 0);
    EXPECT_TRUE(cond.isEmpty());

    EXPECT_TRUE(h.GetInpExtJs().isEmpty());
    EXPECT_TRUE(h.GetMdfyExtJs().isEmpty());
    // The field pointer may be null here, as the default answers do not depend on the field.
    EXPECT_EQ(h.IgnoreField(nullptr, 1), 0);
    // Answers 1, unlike its neighbours.
    EXPECT_EQ(h.IsAddRsFieldIdx(nullptr), 1);
    EXPECT_EQ(h.IsFieldUpdRO(nullptr), 0);

    QString html, value = u"v"_s, span1 = u"1"_s, span2 = u"1"_s;
    EXPECT_EQ(h.GetFNTdHtml(html, nullptr, value, span1, span2, 1, 0), 0);
    EXPECT_EQ(h.GetFVTdHtml(html, nullptr, value, span1, span2, 0, 1), 0);
    EXPECT_EQ(span2, u"1");

    QString cols, vals;
    QStringList stmts;
    EXPECT_EQ(h.ProcInsert(cols, vals, nullptr, stmts), 0);
    EXPECT_EQ(h.ProcUpdate(cols, vals, nullptr, stmts), 0);
    EXPECT_EQ(h.ProcQryCdtnField(cols, vals, nullptr, 1), 0);
    EXPECT_TRUE(stmts.isEmpty());

    QString id;
    // Unlike the handled flag above, this result is left untouched when no number is supplied.
    int result = 5;
    EXPECT_EQ(h.GetFormalIDForJet(id, u"GC-"_s, nullptr, &result), 0);
    EXPECT_EQ(result, 5);

    // The surrounding blanks show that the value is not even trimmed.
    QString field = u" 12 "_s;
    h.AdjustFldVal(u"amount"_s, field);
    EXPECT_EQ(field, u" 12 ");

    int answer = 0;
    EXPECT_EQ(h.SetSaveTip(&answer), 0);
    quint32 pages = 0;
    EXPECT_EQ(h.GetInputPageCount(&pages), 0);
    EXPECT_EQ(h.PrintInput(1), 0);

    QStringList extra;
    // Two overloads share this name, one filling a list and one describing a single button; the
    // argument types select between them.
    EXPECT_EQ(h.AddBtnBeforeDefBtn(u"import"_s, u"query"_s, extra), 0);
    quint32 btn = 0;
    QString image, text;
    EXPECT_EQ(h.AddBtnBeforeDefBtn(u"import"_s, u"query"_s, btn, image, text), 0);
    // Returns nothing to compare; the call only has to cope with the null pointer.
    h.CallCtmID(nullptr, 1);

    QString memo;
    EXPECT_EQ(h.GetSpeparatorMemo(memo, nullptr, nullptr, nullptr), 0);

    using Add = int (CKpDOHooker::*)(_st_dhAddInfoParam *);
    for (Add op : {&CKpDOHooker::SetBillInpHead, &CKpDOHooker::SetBillUpdHead, &CKpDOHooker::SetBillInpFoot,
                   &CKpDOHooker::SetBillUpdFoot, &CKpDOHooker::SetBillInpTitle, &CKpDOHooker::SetBillUpdTitle}) {
        _st_dhAddInfoParam p;
        EXPECT_EQ((h.*op)(&p), 0);
        // With no replacement asked for and no text added, a default hooker contributes nothing to
        // the bill's heads, feet and titles.
        EXPECT_EQ(p.bReplace, 0);
        EXPECT_TRUE(p.strText.isEmpty());
    }

    QString sql;
    EXPECT_EQ(h.SetAutoLoadSql(sql), 0);
    EXPECT_TRUE(sql.isEmpty());

    QString func;
    QStringList args;
    // The default for OnFunc is 1, even with an empty name and no arguments.
    EXPECT_EQ(h.OnFunc(func, args), 1);
}

TEST(KpDOHooker, CommonProcAnswersNoCommand)
{
    const QStringList &cmds = KpHookCmd::all();
    // A new command must raise this number. The set below has the same size only if no two
    // commands share a text.
    EXPECT_EQ(cmds.size(), 27);
    EXPECT_EQ(QSet<QString>(cmds.begin(), cmds.end()).size(), 27);
    EXPECT_TRUE(cmds.contains(u"cannotCancelAudit"_s));
    EXPECT_TRUE(cmds.contains(u"getMobileOfUser"_s));

    CKpDOHooker h;
    // An unknown command and a null string get the same answer as the listed ones.
    for (const QString &cmd : cmds + QStringList{u"unknown"_s, QString()}) {
        QStringList in{u"1"_s, u"key"_s};
        QStringList out;
        EXPECT_EQ(h.CommonProc(cmd, in, out), 0) << cmd.toStdString();
        EXPECT_TRUE(out.isEmpty());
        // The input list must come back with both entries, so a derived class can still read it
        // after calling the base.
        EXPECT_EQ(in.size(), 2);
    }
}

TEST(KpDOHooker, InitClearsRowButKeepsMainKeyAndDeletedKeys)
{
    CKpDOHooker h;
    h.SetRowID(u"R1"_s);
    h.SetMainDORowID(u"M1"_s);
    h.SetRowIdx(u"3"_s);
    h.SetRealRowIdx(u"2"_s);
    h.SetDeledID(u"'a','b'"_s);
    // Each setter gives a value that differs from a fresh hooker, so the checks after Init can
    // tell cleared from kept.
    h.SetForBatInp(1);

    _st_kpDOHook bind;
    bind.nPageKind = KP_PK_DETAIL_QUERY;
    h.Init(&bind);
    EXPECT_TRUE(h.m_strRowID.isEmpty());
    EXPECT_TRUE(h.m_strRowIdx.isEmpty());
    EXPECT_TRUE(h.m_strRealRowIdx.isEmpty());
    EXPECT_EQ(h.m_strMainDORowID, u"M1");
    // The deleted keys and the batch flag outlive a new binding; a caller that reuses the hooker
    // has to reset them itself.
    EXPECT_EQ(h.m_strDeledID, u"'a','b'");
    EXPECT_EQ(h.GetForBatInp(), 1);
    EXPECT_EQ(h.m_nPageKind, KP_PK_DETAIL_QUERY);
    EXPECT_EQ(h.m_stDOHook.nPageKind, KP_PK_DETAIL_QUERY);

    // Without a binding the hooker runs with no page.
    h.Init(nullptr);
    // The page kind of the earlier binding must not remain.
    EXPECT_EQ(h.m_nPageKind, 0);
    EXPECT_EQ(h.m_stDOHook.pDocInter, nullptr);
    EXPECT_EQ(h.m_stDOHook.pView, nullptr);

    CKpDOHooker fresh;
    EXPECT_EQ(fresh.m_bUseValMap, 0);
    EXPECT_EQ(fresh.m_bInAudit, 0);
    EXPECT_EQ(fresh.m_pValMap, nullptr);
}

namespace {
// Refuses an insert: the reason goes into m_strMsg and 0 is returned, while the other checks are
// inherited.
class CDHRefusing : public CKpDOHooker
{
public:
    int VerifyIns() override
    {
        m_strMsg = u"编号重复"_s;
        return 0;
    }
};
} // namespace

TEST(KpDOHooker, RuntimeClassAndOverrides)
{
    CDHRefusing refusing;
    CKpDOHooker *h = &refusing;
    // Asked through a base pointer, the hooker names its actual class, including the unnamed
    // namespace.
    EXPECT_EQ(h->GetRuntimeClass(), u"(anonymous namespace)::CDHRefusing");
    EXPECT_EQ(h->VerifyIns(), 0);
    EXPECT_EQ(h->m_strMsg, u"编号重复");
    // Overriding one check leaves the others at their default of 1.
    EXPECT_EQ(h->VerifyUpd(), 1);

    CKpDOHooker base;
    EXPECT_EQ(base.GetRuntimeClass(), u"CKpDOHooker");
    CSysInfoHooker sys;
    EXPECT_EQ(static_cast<CKpDOHooker &>(sys).GetRuntimeClass(), u"CSysInfoHooker");
    // The constructor argument becomes the mode: 1 for users, 0 for roles.
    CKpUserHooker user(1), role(0);
    EXPECT_EQ(user.m_bUserMode, 1);
    EXPECT_EQ(role.m_bUserMode, 0);
}
