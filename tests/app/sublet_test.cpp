// Subcontract rules: sub-project numbers of contract, change and claim rows, the delete checks, the
// contract and change locks, the claim postings, the row deletions from the queries, renames.
#include "app/material/DHSublet.h"
#include "core/base/KpCatalog.h"
#include "tests/app/PostFixture.h"

using kp::test::MessageBoxScript;

namespace sublet_test {

// Fixture that drives the subcontract hooks directly, without a page. A test sets the members the
// framework would set, such as m_strRowID, m_strMainDORowID or the value map, calls the hooks in
// the framework's order and reads the tables. Since the framework's own statements do not run
// here, saveRow or the test supplies the SQL that belongs between two hooks.
class SubletTest : public CataloguePostTest
{
protected:
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be asked for here before any SQL is run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // C1 and C2 belong to the same project and subcontractor, which lets the tests tell rules
        // that hold per project from rules that hold per contract. The subcontractor table is left
        // empty; a test that needs FBS-1 as a stored record inserts it.
        run(QStringLiteral("delete from subcontractor;"
                           "insert into subletCont (subletContId,contDate,projectId,subcontractorId,subletType,contType,contTtlAmt) "
                           "values ('C1',#2024-03-01#,'P1','FBS-1','劳务分包','其他',0);"
                           "insert into subletCont (subletContId,contDate,projectId,subcontractorId,subletType,contType,contTtlAmt) "
                           "values ('C2',#2024-03-02#,'P1','FBS-1','劳务分包','其他',0)"));
    }

    // One row saved as the framework does in value-map mode: the instead-insert, the INSERT with the
    // resolved number, the after-insert. The row's key, or "<refused: text>".
    QString saveRow(CKpSubProjRowBase &h, const QString &bill, const QString &name, const QString &type = QStringLiteral("分部分项"),
                    const QString &number = QString(), const QString &status = QStringLiteral("未开工"))
    {
        // The family describes the level being saved: its table, its key columns and whether it
        // has status tables. That lets one function serve contract, change and claim rows.
        const KpSubProjRowFamily &f = h.family();
        // A bill key starting with C is itself the contract; other bills, such as G1 or S1, are
        // taken as belonging to C1.
        QHash<QString, QString> map{{QStringLiteral("projectId"), QStringLiteral("P1")},
                                    {QStringLiteral("subletContId"), bill.startsWith(u'C') ? bill : QStringLiteral("C1")},
                                    {QStringLiteral("subProjectId"), number},
                                    {QStringLiteral("subProjectName"), name},
                                    {QStringLiteral("subProjType"), type},
                                    {QStringLiteral("spStatus"), status}};
        h.m_bUseValMap = 1;
        // The map works in both directions: the hook reads the typed values from it and puts the
        // resolved number back under subProjectId. It is a local variable, so the pointer is set
        // anew on each call.
        h.m_pValMap = &map;
        h.m_strMsg.clear();
        h.m_strMainDORowID = bill;
        int ok = 1;
        // The return value is 0 even for a refusal; only ok tells whether the row may be saved. It
        // starts at 1 so that a refusal has to clear it.
        EXPECT_EQ(h.TrgInsteadIns(&ok), 0);
        if (!ok)
            return QStringLiteral("<refused: %1>").arg(h.m_strMsg.trimmed());
        // The levels differ in their columns: spStatus is written only where the family names a
        // status table, and subletContId only for change rows.
        const bool withStatus = f.statusTables[0] != nullptr;
        const bool withCont = QString::fromLatin1(f.table) == QLatin1String("slCtSubProjChgDet");
        // Placeholders %3 and %4 add the optional column names, %10 and %11 their values; each
        // pair must be filled or left empty together, or the column and value counts differ.
        // Project and number come from the map and not from the parameters, so that what the hook
        // resolved is what gets stored.
        run(QStringLiteral("insert into %1 (%2,projectId,subProjectId,subProjectName,subProjType%3%4) values ('%5','%6','%7','%8','%9'%10%11)")
                .arg(QString::fromLatin1(f.table), QString::fromLatin1(f.billKeyCol), withStatus ? QStringLiteral(",spStatus") : QString(),
                     withCont ? QStringLiteral(",subletContId") : QString(), bill, map.value(QStringLiteral("projectId")),
                     map.value(QStringLiteral("subProjectId")), name, type,
                     withStatus ? QStringLiteral(",'%1'").arg(status) : QString(),
                     withCont ? QStringLiteral(",'C1'") : QString()));
        // Keys are handed out in rising order, so the highest one belongs to the row just
        // inserted.
        const QString key = one(QStringLiteral("select max(%1) from %2").arg(QString::fromLatin1(f.keyCol), QString::fromLatin1(f.table)));
        h.m_strRowID = key;
        // The after-insert can still refuse, and at this point the row is already in the table. It
        // needs m_strRowID, which is why the key is read first.
        if (!h.TrgForIns())
            return QStringLiteral("<refused: %1>").arg(h.m_strMsg.trimmed());
        return key;
    }
    // The row key is numeric and goes into the statement without quotes, so a refused text from
    // saveRow must not be passed in.
    QString numberOf(const char *table, const QString &key, const char *keyCol)
    {
        return one(QStringLiteral("select subProjectId from %1 where %2=%3").arg(QString::fromLatin1(table), QString::fromLatin1(keyCol), key));
    }
};

TEST_P(SubletTest, RowsOfOneNameShareOneNumberAcrossTheLevels)
{
    // Gives the project a client contract row, so that 基础 is a known name with number and type
    // before any subcontract row is saved.
    run(QStringLiteral("insert into projContDet (projContId,projectId,subProjectId,subProjectName,subProjType) "
                       "values ('PC1','P1','PTZKP-9','基础','分部分项')"));
    CDHSubletContSubProjDet contRows;
    // two rows of a new name end with one number, whichever came first
    const QString a = saveRow(contRows, QStringLiteral("C1"), QStringLiteral("主体"));
    // The second row is in another contract of the same project, so the number is shared across
    // the project. If the first row has key 1 and this one key 2, both end with FBZKP-1.
    const QString b = saveRow(contRows, QStringLiteral("C2"), QStringLiteral("主体"));
    // Stops here on a refusal, because the text would otherwise be used as a key in the selects
    // below.
    ASSERT_FALSE(a.startsWith(u'<')) << qPrintable(a);
    EXPECT_EQ(numberOf("subletContSubProjDet", a, "slCtSubProjDetId"), QStringLiteral("FBZKP-") + a);
    EXPECT_EQ(numberOf("subletContSubProjDet", b, "slCtSubProjDetId"), QStringLiteral("FBZKP-") + a);
    // a name of the client contract keeps its number; its type cannot change
    const QString c = saveRow(contRows, QStringLiteral("C1"), QStringLiteral("基础"));
    // The known number is taken over whole, so neither the subcontract prefix nor the row's own
    // key appears in it.
    EXPECT_EQ(numberOf("subletContSubProjDet", c, "slCtSubProjDetId"), QStringLiteral("PTZKP-9"));
    EXPECT_EQ(saveRow(contRows, QStringLiteral("C2"), QStringLiteral("基础"), QStringLiteral("措施项目")),
              QStringLiteral("<refused: 不能将子项目：“基础”的子项目类别：“分部分项”修改为：“措施项目”！>"));
    // a number another name of the project uses is refused
    EXPECT_TRUE(saveRow(contRows, QStringLiteral("C2"), QStringLiteral("装饰"), QStringLiteral("分部分项"), QStringLiteral("PTZKP-9"))
                    .contains(QStringLiteral("子项目编号重复")));

    // the change level knows the contract's names and numbers its new ones with its prefix
    run(QStringLiteral("insert into subletContChg (subletContChgId,chgDate,subletContId,projectId) values ('G1',#2024-04-01#,'C1','P1')"));
    CDHSubletContChgDet changes;
    const QString d = saveRow(changes, QStringLiteral("G1"), QStringLiteral("主体"));
    EXPECT_EQ(numberOf("slCtSubProjChgDet", d, "slCtSubProjChgDetId"), QStringLiteral("FBZKP-") + a);
    // A name new to the project gets the change prefix and this row's own key, whereas 主体 above
    // kept the number made from the contract row's key.
    const QString e = saveRow(changes, QStringLiteral("G1"), QStringLiteral("门窗"));
    EXPECT_EQ(numberOf("slCtSubProjChgDet", e, "slCtSubProjChgDetId"), QStringLiteral("FBBGZKP-") + e);
    // a name added by a claim cannot be used by a change
    run(QStringLiteral("insert into subletClaim (subletClaimId,claimDate,subletContId,projectId) values ('S1',#2024-04-02#,'C1','P1')"));
    CDHSubletClaimDet claims;
    const QString f = saveRow(claims, QStringLiteral("S1"), QStringLiteral("返工"));
    EXPECT_EQ(numberOf("subletClaimDet", f, "subletClaimDetId"), QStringLiteral("FBSPZKP-") + f);
    // The levels look one way: a change may use names of the contract, but a name first brought in
    // by a claim belongs to later business and is refused.
    EXPECT_TRUE(saveRow(changes, QStringLiteral("G1"), QStringLiteral("返工")).contains(QStringLiteral("后序业务")));
    // the contract's rows and its changes' rows of one name and site carry the last saved status
    saveRow(changes, QStringLiteral("G1"), QStringLiteral("主体"), QStringLiteral("分部分项"), QString(), QStringLiteral("施工中"));
    EXPECT_EQ(rows(QStringLiteral("select distinct spStatus from subletContSubProjDet where subletContId='C1' and subProjectName='主体'")),
              QStringList({QStringLiteral("施工中")}));
    // C2 has a row of the same name and number but stays as it was, so the status spreads within
    // one contract and not across the project.
    EXPECT_EQ(one(QStringLiteral("select spStatus from subletContSubProjDet where subletContId='C2'")), QStringLiteral("未开工"));
}

TEST_P(SubletTest, DeletedRowsWhoseNumbersLiveOnSkipTheReferenceCheck)
{
    CDHSubletContSubProjDet contRows;
    // The two names differ in what survives: 主体 is also saved in C2, so its number is still in use
    // after C1 is gone, while 屋面 exists in C1 alone.
    const QString shared = saveRow(contRows, QStringLiteral("C1"), QStringLiteral("主体"));
    const QString own = saveRow(contRows, QStringLiteral("C1"), QStringLiteral("屋面"));
    saveRow(contRows, QStringLiteral("C2"), QStringLiteral("主体"));
    // the whole contract C1 goes: 主体 lives on in C2, 屋面 does not
    contRows.m_strMainDORowID = QStringLiteral("C1");
    // With no row keys given, the bill key alone stands for deleting all its rows.
    contRows.m_strDeledID.clear();
    // VerifyDel is run ahead of each group of questions, with the same bill and key list that the
    // delete would use.
    ASSERT_EQ(contRows.VerifyDel(), 1);
    QStringList out;
    // The hook gets the key column in the second place and the row key in the third. An answer of
    // 1 means the reference check can be skipped, 0 means that it has to run.
    QStringList in{QString(), QStringLiteral("slCtSubProjDetId"), shared};
    EXPECT_EQ(contRows.CommonProc(KpHookCmd::CtmCheckIfInfoUsed, in, out), 1);
    in[2] = own;
    EXPECT_EQ(contRows.CommonProc(KpHookCmd::CtmCheckIfInfoUsed, in, out), 0);
    // one row by its key: the same answers; a key list that is no list of numbers refuses the delete
    contRows.m_strDeledID = shared;
    ASSERT_EQ(contRows.VerifyDel(), 1);
    in[2] = shared;
    EXPECT_EQ(contRows.CommonProc(KpHookCmd::CtmCheckIfInfoUsed, in, out), 1);
    contRows.m_strDeledID = QStringLiteral("1) or (1=1");
    // Put into a bracketed key list, that text would close the bracket and make the condition true
    // for each row, so the delete must be refused and not narrowed.
    EXPECT_EQ(contRows.VerifyDel(), 0);
    contRows.m_strMainDORowID = QStringLiteral("nope");
    contRows.m_strDeledID.clear();
    // A bill key that matches no contract is refused as well, even though the key list is empty.
    EXPECT_EQ(contRows.VerifyDel(), 0);
}

TEST_P(SubletTest, ContractAndChangeLocksAndTheirTexts)
{
    CDHSubletCont cont;
    cont.m_strRowID = QStringLiteral("C1");
    _st_dhAddInfoParam head;
    // Nothing follows C1 yet: the contract may be edited, and the head reports 0 because it has no
    // lock to explain.
    EXPECT_EQ(cont.IsUpdRO(), 0);
    EXPECT_EQ(cont.SetBillUpdHead(&head), 0);
    EXPECT_EQ(head.bWrap, 1);
    _st_dhAddInfoParam foot;
    EXPECT_EQ(cont.SetBillInpFoot(&foot), 1);
    // Tabs, line break and wide spaces are part of the comparison, so tidying the layout of the
    // footer text fails this check.
    EXPECT_TRUE(foot.strText.contains(QStringLiteral("中新增。\t\t<br>\u3000\u3000\u3000\u3000 2、“分包合同材料明细”")));

    // Both bills are dated after the contract's 2024-03-01, and the change falls on the same day
    // as the progress bill. That equal date is the edge case for the change's checks below.
    run(QStringLiteral("insert into subletContChg (subletContChgId,chgDate,subletContId,projectId,contType) values ('G1',#2024-05-10#,'C1','P1','其他');"
                       "insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId) values ('J1',#2024-05-10#,'C1','P1')"));
    EXPECT_EQ(cont.IsUpdRO(), 1);
    EXPECT_EQ(cont.SetBillUpdHead(&head), 1);
    EXPECT_TRUE(head.strText.startsWith(QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应分包合同的【分包合同变更】")));

    // a change dated on the latest progress date is refused on save and locked
    CDHSubletContChg chg;
    chg.m_strRowID = QStringLiteral("G1");
    EXPECT_EQ(chg.IsUpdRO(), 1);
    {
        // Each block has its own script, so its list of texts holds only the boxes raised by the
        // one call being checked.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(chg.TrgForIns(), 0);
        EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral(" 【分包合同】：“C1”的“合同变更日期”不能早于或等于该合同最近的“进度日期”，\n\n 请重新填写变更日期！")}));
    }
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(chg.VerifyDel(), 0);
        EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("【分包合同】：“C1”已经结算或已经在【分包进度】中使用，不能删除该合同变更！")}));
    }
    // a day later it is open; a settlement of the contract locks it again
    run(QStringLiteral("update subletContChg set chgDate=#2024-05-11# where subletContChgId='G1'"));
    // The comparison is strict: with progress on 05-10 a change of 05-10 is locked and one of
    // 05-11 is open.
    EXPECT_EQ(chg.IsUpdRO(), 0);
    EXPECT_EQ(chg.TrgForIns(), 1);
    run(QStringLiteral("insert into subletSettle (subletSettleId,slSettleDate,subletContId,projectId) values ('E1',#2024-06-01#,'C1','P1')"));
    EXPECT_EQ(chg.IsUpdRO(), 1);
    _st_dhAddInfoParam chgHead;
    // The progress bill no longer blocks the change, so the hint has to name the settlement as the
    // reason.
    EXPECT_EQ(chg.SetBillUpdHead(&chgHead), 1);
    EXPECT_TRUE(chgHead.strText.contains(QStringLiteral("【分包结算】")));
}

TEST_P(SubletTest, PaymentRatioUpToOneHundred)
{
    CDHSubletCont cont;
    QHash<QString, QString> map;
    cont.m_bUseValMap = 1;
    cont.m_pValMap = &map;
    // 100 itself is allowed and 100.5 is not, which a comparison of whole numbers would miss. An
    // empty field counts as no limit entered and passes.
    struct Case { const char *ratio; int ok; } cases[] = {{"100", 1}, {"100.5", 0}, {"", 1}, {"0", 1}, {"250", 0}};
    for (const Case &c : cases) {
        // The hook object holds a pointer to the map, so changing the entry is enough and the
        // pointer need not be set again.
        map[QStringLiteral("payCtnRat")] = QString::fromLatin1(c.ratio);
        cont.m_strMsg.clear();
        EXPECT_EQ(cont.VerifyIns(), c.ok) << c.ratio;
        EXPECT_EQ(cont.VerifyUpd(), c.ok) << c.ratio;
        // Compared after both calls, so the message must be there exactly once; appending on the
        // second call would fail.
        EXPECT_EQ(cont.m_strMsg, c.ok ? QString() : QStringLiteral("【分包合同】的付款限额比例不能大于100！")) << c.ratio;
    }
    // a contract type outside the two passes without the cost-plan control; a missing contract refuses
    cont.m_strRowID = QStringLiteral("C1");
    EXPECT_EQ(cont.TrgForIns(), 1);
    cont.m_strRowID = QStringLiteral("none");
    EXPECT_EQ(cont.TrgForIns(), 0);
}

TEST_P(SubletTest, ClaimsPostSignedAmountsAndRemoveThem)
{
    struct Case { const char *claimant; const char *amount; const char *posted; };
    // A subcontractor's claim is posted with its own sign and the company's with the opposite one,
    // so the company's -500 becomes 500. For an amount of zero nothing is posted, which the null
    // pointer marks.
    const Case cases[] = {{"分包商", "500", "500"}, {"本公司", "500", "-500"}, {"本公司", "-500", "500"}, {"分包商", "0", nullptr}};
    for (const Case &c : cases) {
        // Each case reuses key S1, so the claim and the four ledgers are cleared first; a posting
        // left from the case before would otherwise be counted again.
        run(QStringLiteral("delete from subletClaim; delete from subletClaimDet; delete from v_spoBill; delete from v_consSiteCost; delete from v_daySubProjCost; delete from v_dayProjCost;"
                           "insert into subletClaim (subletClaimId,claimDate,subletContId,projectId,subcontractorId,claimant,claimTtlAmt) "
                           "values ('S1',#2024-07-01#,'C1','P1','FBS-1','%1',%2);"
                           "insert into subletClaimDet (subletClaimId,projectId,subProjectId,subProjectName,subProjType,claimAmt) values ('S1','P1','X1','主体','分部分项',%2)")
                .arg(QString::fromUtf8(c.claimant), QString::fromLatin1(c.amount)));
        CDHSubletClaim claim;
        claim.m_strRowID = QStringLiteral("S1");
        ASSERT_EQ(claim.TrgForIns(), 1) << c.claimant << c.amount;
        const QString payable = one(QStringLiteral("select totalAmount from v_spoBill where billId='S1'"));
        if (!c.posted) {
            // For the zero amount there must be no ledger row at all, not a row holding 0.
            EXPECT_EQ(payable, QStringLiteral("<none>"));
            EXPECT_EQ(one(QStringLiteral("select count(*) from v_consSiteCost where billId='S1'")), QStringLiteral("0"));
        } else {
            EXPECT_EQ(payable.toDouble(), QString::fromLatin1(c.posted).toDouble()) << c.claimant << c.amount;
            EXPECT_EQ(one(QStringLiteral("select sum(actCost) from v_dayProjCost where billId='S1'")).toDouble(),
                      QString::fromLatin1(c.posted).toDouble())
                << c.claimant << c.amount;
        }
        // an update removes before the framework's statement, the after-update posts again: no double rows
        int ok = 0;
        // ok starts at 0 here, so the hook has to set it to 1 itself to let the update go on.
        EXPECT_EQ(claim.TrgInsteadUpd(&ok), 0);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(claim.TrgForUpd(), 1);
        EXPECT_EQ(one(QStringLiteral("select count(*) from v_spoBill where billId='S1'")), c.posted ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(claim.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 1);
        // The same check serves the zero case, where there was nothing to remove and the hook must
        // still succeed.
        for (const char *ledger : {"v_spoBill", "v_consSiteCost", "v_daySubProjCost", "v_dayProjCost"})
            EXPECT_EQ(one(QStringLiteral("select count(*) from %1 where billId='S1'").arg(QString::fromLatin1(ledger))), QStringLiteral("0")) << ledger;
    }
    // a settled contract locks its claims
    run(QStringLiteral("insert into subletSettle (subletSettleId,slSettleDate,subletContId,projectId) values ('E1',#2024-08-01#,'C1','P1')"));
    CDHSubletClaim claim;
    // S1 must still be stored after the loop, because the contract named in the refusal can be
    // reached only through the claim's key.
    claim.m_strRowID = QStringLiteral("S1");
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(claim.VerifyDel(), 0);
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("【分包合同】：“C1”已经结算，不能删除该记录！")}));
}

TEST_P(SubletTest, RowsDeletedFromTheQueriesLowerTheTotals)
{
    // The head totals are set higher than the sum of their rows on purpose. Deleting must subtract
    // the row's amount; adding up the remaining rows would give 0 for both heads.
    run(QStringLiteral("update subletCont set contTtlAmt=1000 where subletContId='C1';"
                       "insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,contAmt) values ('C1','P1','X1','主体',300);"
                       "insert into subletContChg (subletContChgId,chgDate,subletContId,projectId,chgTtlAmt) values ('G1',#2024-05-10#,'C1','P1',200);"
                       "insert into slCtSubProjChgDet (subletContChgId,subletContId,projectId,subProjectId,subProjectName,chgAmt) values ('G1','C1','P1','X1','主体',50)"));
    // The database assigns the row keys, so they are read back and not assumed.
    const QString row = one(QStringLiteral("select slCtSubProjDetId from subletContSubProjDet"));
    const QString chgRow = one(QStringLiteral("select slCtSubProjChgDetId from slCtSubProjChgDet"));
    // the contract has a change: its rows stay
    CDHSubletContSubProjDetDq dq;
    dq.m_strRowID = row;
    int ok = 1;
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // The hook returns 0 in the refused and in the permitted case alike; the difference is in
        // ok.
        EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("本单业务日期之后进行了对应工程的【分包合同变更】，不能删除该记录！")}));
    }
    // a change row goes: the change total drops, progress bills after the change get the new total
    run(QStringLiteral("insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,cumlTtlPrgAmt,cumlTtlContAmt) values ('J1',#2024-05-20#,'C1','P1',600,1200);"
                       "insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,cumlTtlPrgAmt,cumlTtlContAmt) values ('J0',#2024-05-01#,'C1','P1',100,1000)"));
    CDHSubletContChgDetDq chgDq;
    chgDq.m_strRowID = chgRow;
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(chgDq.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 0);  // a progress bill exists
    }
    // The same delete is tried again with only the progress bills gone, which shows that they
    // alone were the obstacle.
    run(QStringLiteral("delete from subletPrg"));
    EXPECT_EQ(chgDq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    // 200 less the deleted row's 50.
    EXPECT_EQ(one(QStringLiteral("select chgTtlAmt from subletContChg")).toDouble(), 150.0);
    // without changes the contract row goes and the progress totals follow
    run(QStringLiteral("delete from subletContChg; delete from slCtSubProjChgDet;"
                       "insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,cumlTtlPrgAmt,cumlTtlContAmt) values ('J1',#2024-05-20#,'C1','P1',350,1000)"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 0);  // the progress bill
    }
    // Moving the bill to C2 frees C1 although the bill still exists, so the lock looks at the
    // contract and not at the project, which both share.
    run(QStringLiteral("update subletPrg set subletContId='C2'"));
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    // 1000 less the deleted row's 300. The other contract's bill plays no part in it.
    EXPECT_EQ(one(QStringLiteral("select contTtlAmt from subletCont where subletContId='C1'")).toDouble(), 700.0);
    // a key that is no number deletes nothing
    dq.m_strRowID = QStringLiteral("1 or 1=1");
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    // Used unquoted as a row key, this text would match each row of the table, so it must be
    // refused before any statement is built from it.
    EXPECT_EQ(ok, 0);
}

TEST_P(SubletTest, SubcontractorRenameReachesFramedDigestsOnly)
{
    run(QStringLiteral("insert into subcontractor (subcontractorId,subcontractor) values ('FBS-1','张三班组')"));
    // The name is replaced only with a space on both sides, and only at its first such place. In
    // the second case both occurrences are framed but just the first changes; the third and fourth
    // lack a space at the start or the end and stay as they are. The last shows that an apostrophe
    // elsewhere in the digest survives the rewriting.
    struct Case { const char *digest; const char *after; } cases[] = {
        {"付款 张三班组 第1期", "付款 王五班组 第1期"},
        {"付款 张三班组 与 张三班组 ", "付款 王五班组 与 张三班组 "},
        {"张三班组 付款", "张三班组 付款"},
        {"付款 张三班组", "付款 张三班组"},
        {"付款 O'Neil 张三班组 x", "付款 O'Neil 王五班组 x"},
    };
    int n = 0;
    // The apostrophe is doubled only for this literal; the stored digest has a single one, as the
    // expected text does.
    for (const Case &c : cases)
        run(QStringLiteral("insert into cashDayBookRow (dayBookDate,billId,digest) values (#2024-01-01#,'B%1','%2')")
                .arg(++n).arg(QString::fromUtf8(c.digest).replace(u'\'', QStringLiteral("''"))));
    CDHSubcontractor h;
    // The map holds the new name while the table still has the old one. The hook needs both, so it
    // has to run before the new name is stored.
    QHash<QString, QString> map{{QStringLiteral("subcontractor"), QStringLiteral("王五班组")}};
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    h.m_strRowID = QStringLiteral("FBS-1");
    QStringList in, out;
    EXPECT_EQ(h.CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    EXPECT_TRUE(out.isEmpty());
    // Counting starts again so that each case meets the row B1 to B5 that was inserted for it.
    n = 0;
    for (const Case &c : cases)
        EXPECT_EQ(one(QStringLiteral("select digest from v_cashDayBook where billId='B%1'").arg(++n)), QString::fromUtf8(c.after)) << c.digest;
    // a subcontractor that is not stored leaves everything alone
    h.m_strRowID = QStringLiteral("FBS-9");
    EXPECT_EQ(h.CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
}

TEST_P(SubletTest, StatusButtonNeedsTheRightAndASelection)
{
    // 162 is the contract's own view. The button belongs to the row query, yet its right is taken
    // from the contract, so that is the entry whose rights are switched here.
    _VIEW_ATTR_ *cont = KP_GetViewAttr(162);
    ASSERT_TRUE(cont);
    // The attributes are reached through a pointer and the change would outlast this test, so the
    // old value is kept and put back before the last checks.
    const quint32 saved = cont->granted;
    CDHSubletContSubProjDetDq dq;
    quint32 id = 0;
    QString image, text;
    cont->granted = KP_RIGHT_MASK;
    EXPECT_EQ(dq.AddBtnBeforeDefBtn(QStringLiteral("save"), QStringLiteral("detailQuery"), id, image, text), 0);
    // The hook is asked once per standard button and answers 1 only ahead of import; for save it
    // adds nothing. Id, image and text are handed back through the parameters.
    EXPECT_EQ(dq.AddBtnBeforeDefBtn(QStringLiteral("import"), QStringLiteral("detailQuery"), id, image, text), 1);
    EXPECT_EQ(id, 45u);
    EXPECT_EQ(text, QStringLiteral("设置子项目施工状态"));
    EXPECT_EQ(image, QStringLiteral("interface\\image\\subProjStatus.gif"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // 45 is the id handed out with the button above; the two must stay the same, or a click
        // reaches no command.
        dq.CallCtmID(nullptr, 45);  // no list, nothing selected
        EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("请选择要进行状态设置的明细记录！")}));
    }
    // without the right to change contracts there is no button, and its id does nothing but say so
    cont->granted = 0;
    EXPECT_EQ(dq.AddBtnBeforeDefBtn(QStringLiteral("import"), QStringLiteral("detailQuery"), id, image, text), 0);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // The command checks the right itself and does so before the selection: nothing is
        // selected here either, but the text is the one about the right.
        dq.CallCtmID(nullptr, 45);
        EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("您没有执行该操作的权限。")}));
    }
    cont->granted = saved;
    QStringList in, out;
    // The list is filled with a title first and the message second.
    EXPECT_EQ(dq.CommonProc(KpHookCmd::msgForInvalidFK, in, out), 1);
    EXPECT_EQ(out, QStringList({QStringLiteral("子项目信息"), QStringLiteral("请先在【分包合同】或【分包合同变更】的细表中添加当前使用的“子项目名称”！")}));
    EXPECT_EQ(dq.CommonProc(KpHookCmd::canDelDQRec, in, out), 1);
}

TEST_P(SubletTest, WithApprovalTheClaimPostsWhenTheApprovalFinishes)
{
    // One approval step is configured for subletClaim. Together with the switch below, this makes
    // the claim subject to approval.
    run(QStringLiteral("insert into subletClaim (subletClaimId,claimDate,subletContId,projectId,subcontractorId,claimant,claimTtlAmt) "
                       "values ('S2',#2024-07-01#,'C1','P1','FBS-1','分包商',80);"
                       "insert into subletClaimDet (subletClaimId,projectId,subProjectId,subProjectName,subProjType,claimAmt) values ('S2','P1','X1','主体','分部分项',80);"
                       "insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('subletClaim', 1, '指定人员之一', '张三')"));
    g_bAuditFunc = 1;
    CDHSubletClaim claim;
    claim.m_strRowID = QStringLiteral("S2");
    EXPECT_EQ(claim.TrgForIns(), 1);
    // Saving succeeds but leaves the payable ledger empty; the posting waits for the approval to
    // finish.
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_spoBill where billId='S2'")), QStringLiteral("0"));
    // Marks the claim as being in approval before the finishing hook is called, as the hook is
    // meant to run in that state.
    claim.m_bInAudit = 1;
    EXPECT_EQ(claim.TrgForFinishAudit(), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_spoBill where billId='S2'")), QStringLiteral("1"));
    // Cancelling the finished approval takes the posting back, so finishing and cancelling leave
    // the ledger as it was before.
    EXPECT_EQ(claim.TrgCancelFinishAudit(), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_spoBill where billId='S2'")), QStringLiteral("0"));
}

KP_POST_ENGINES(SubletTest);

}  // namespace sublet_test
