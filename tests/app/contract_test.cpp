// Client contracts and their changes: the contract total in the project's summary (both rules, the
// approval gate), the read-only locks, the sub-project identities of their rows, the in-use list of
// a delete, the single-row deletions of the row queries, the status button and one contract per project.
#include "app/project/DHProjCont.h"
#include "core/base/KpCatalog.h"
#include "core/lists/AdvListCtrl.h"
#include "platform/html/DomDocument.h"
#include "tests/app/PostFixture.h"

#include <functional>

using kp::test::MessageBoxScript;

namespace contract_test {

// Calls the contract and change hooks by hand, in the order a save or delete would, then reads
// tables, flags, messages and boxes to see what they did. SetUp seeds a known start, and tests add
// bills through plain SQL, which runs no hook, so a total moves when a test calls the hook for it.
// The hooks share no state except the database, the approval switch and the fields a test sets:
// m_strRowID, m_strMainDORowID and the value map must be right before a call. Instead-hooks return
// 0 and answer through their ok argument; after-hooks and Verify methods answer by return value.
class ContractTest : public CataloguePostTest
{
protected:
    // P1 gets a cost of 80000 and contract C1 of 100000 dated 2024-03-01, so its computed profit
    // is 20000 at 20 percent. P2 has neither cost nor contract and serves as the project that must
    // stay untouched. projPartDet is not cleared here, so the tests that need parts empty it
    // themselves.
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        // A skip or fatal failure in the base SetUp leaves just that function; without this check
        // the seeding would still run.
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral("delete from projCont;delete from projContChg;delete from projPrg;delete from projSettle;delete from projCostPlan;"
                           "insert into project (projectId,projectName) values ('P1','东区工程');"
                           "insert into project (projectId,projectName) values ('P2','西区工程');"
                           "insert into projCostPlan (projCPId,projectId,projectName,PBCost) values ('GCCBJH-00001','P1','东区工程',80000);"
                           "insert into projCostPlan (projCPId,projectId,projectName) values ('GCCBJH-00002','P2','西区工程');"
                           "insert into projCont (projContId,contDate,projectId,contTtlAmt) values ('C1',#2024-03-01#,'P1',100000)"));
    }

    // The summary of the project: contTtlAmt|PBProfit|PBProfitRat (two decimals, "NULL" for none).
    QString summary(const char *project = "P1")
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select contTtlAmt,PBProfit,PBProfitRat from projCostPlan where projectId='%1'").arg(QLatin1String(project))));
        QStringList out;
        // The index walks the columns of the first row, not the rows. A project without a summary
        // row gives an empty string, which differs from "NULL|NULL|NULL" for a row whose three
        // values are unset.
        for (int i = 0; i < 3 && rs.IsOpen() && !rs.IsEOF(); ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
            out << (v.isEmpty() ? QStringLiteral("NULL") : QString::number(v.toDouble(), 'f', 2));
        }
        return out.join(u'|');
    }
    // Stores the change and nothing more: the summary stays as it was until a rule is called. The
    // amount is pasted unquoted, so it has to be a valid SQL number.
    void change(const char *id, const char *date, const char *amount, const char *cont = "C1", const char *project = "P1")
    {
        run(QStringLiteral("insert into projContChg (contChgId,contChgDate,projContId,projectId,chgTtlAmt) values ('%1',#%2#,'%3','%4',%5)")
                .arg(QLatin1String(id), QLatin1String(date), QLatin1String(cont), QLatin1String(project), QLatin1String(amount)));
    }

    // One row saved as the record save engine does: the instead-insert, the INSERT with the resolved
    // id, the after-insert. The row's key, or "<refused: text>".
    QString saveRow(CKpSubProjRowBase &h, const QString &bill, const QString &name, const QString &id = QString(),
                    const QString &type = QStringLiteral("分部分项"), const QString &part = QString(),
                    const QString &status = QStringLiteral("未开工"), const QString &amount = QStringLiteral("0"))
    {
        // family() supplies the table and column names, so one helper serves both contract rows
        // and change rows.
        const KpSubProjRowFamily &f = h.family();
        QHash<QString, QString> map{{QStringLiteral("projectId"), QStringLiteral("P1")}, {QStringLiteral("subProjectId"), id},
                                    {QStringLiteral("subProjectName"), name},       {QStringLiteral("subProjType"), type},
                                    {QStringLiteral("projDetId"), part},            {QStringLiteral("spStatus"), status}};
        // The hook reads its field values from this map instead of page controls, and may write a
        // resolved id back into it. The map is local to this call, so a test that calls a
        // value-reading hook later must set m_pValMap to its own map first.
        h.m_bUseValMap = 1;
        h.m_pValMap = &map;
        h.m_strMsg.clear();
        h.m_strMainDORowID = bill;
        int ok = 1;
        // The return value is 0 whether the row is accepted or refused; the decision is in ok,
        // which therefore starts at 1. A refusal here comes before the INSERT and leaves the table
        // unchanged.
        EXPECT_EQ(h.TrgInsteadIns(&ok), 0);
        if (!ok)
            return QStringLiteral("<refused: %1>").arg(h.m_strMsg.trimmed());
        const QString amountCol = QLatin1String(f.table) == QLatin1String("projContDet") ? QStringLiteral("contAmt") : QStringLiteral("chgAmt");
        // The id is taken from the map, not from the parameter, because the hook may have replaced
        // it. Id and name go through kppost::q since tests put quotes in them; type, status and
        // bill are pasted as they are and must contain none. An empty part becomes a null.
        run(QStringLiteral("insert into %1 (%2,projectId,subProjectId,subProjectName,subProjType,projDetId,spStatus,%3) values ('%4','P1','%5','%6','%7',%8,'%9',%10)")
                .arg(QLatin1String(f.table), QLatin1String(f.billKeyCol), amountCol, bill, kppost::q(map.value(QStringLiteral("subProjectId"))),
                     kppost::q(name), type, part.isEmpty() ? QStringLiteral("null") : part, status, amount));
        // The highest key is taken as the row just inserted, which holds as long as keys grow and
        // nothing else writes to the table.
        const QString key = one(QStringLiteral("select max(%1) from %2").arg(QLatin1String(f.keyCol), QLatin1String(f.table)));
        h.m_strRowID = key;
        // The after-insert works on the stored row and finds it by m_strRowID, so the key has to
        // be set first. A refusal at this point returns with the row still in the table, because
        // this helper does no rollback.
        if (!h.TrgForIns())
            return QStringLiteral("<refused: %1>").arg(h.m_strMsg.trimmed());
        return key;
    }
    QString idOf(const char *table, const char *keyCol, const QString &key)
    {
        // The key is compared unquoted, so it must be numeric; the "<refused: ...>" text of
        // saveRow would break the statement.
        return one(QStringLiteral("select subProjectId from %1 where %2=%3").arg(QLatin1String(table), QLatin1String(keyCol), key));
    }
};
KP_POST_ENGINES(ContractTest);

TEST_P(ContractTest, ContractTotalEntersTheSummaryWithProfitAndRate)
{
    struct Case { const char *cont; QStringList changes; const char *cost; const char *expect; };
    // First case: 100000 + 5000 - 2000 = 103000, less 80000 is 23000, and 23000 / 103000 is 22.33
    // percent. A NULL cost counts as 0, so the profit equals the total. A total of zero or below
    // gives no rate: 1000 - 3000 = -2000, less 500 is -2500, rate NULL. The last case expects
    // 1234.565 to come out as 1234.57.
    const Case cases[] = {
        {"100000", {"5000", "-2000"}, "80000", "103000.00|23000.00|22.33"},
        {"100000", {}, "NULL", "100000.00|100000.00|100.00"},
        {"0", {}, "500", "0.00|-500.00|NULL"},
        {"1000", {"-3000"}, "500", "-2000.00|-2500.00|NULL"},
        {"1234.565", {}, "0", "1234.57|1234.57|100.00"},
    };
    CDHProjCont cont;
    cont.m_strRowID = QStringLiteral("C1");
    for (const Case &c : cases) {
        // The cost is pasted as SQL text, which is how the string "NULL" becomes a real null. Old
        // changes are removed so that each case sums its own.
        run(QStringLiteral("delete from projContChg;update projCont set contTtlAmt=%1;update projCostPlan set PBCost=%2 where projectId='P1'")
                .arg(QLatin1String(c.cont), QLatin1String(c.cost)));
        int n = 0;
        // The changes are stored without their own rule, so the contract rule has to find and add
        // them itself. The temporary byte arrays live until the call ends, which keeps the
        // pointers valid inside change().
        for (const QString &a : c.changes)
            change(QStringLiteral("G%1").arg(++n).toLatin1().constData(), "2024-04-01", a.toLatin1().constData());
        EXPECT_EQ(cont.TrgForIns(), 1) << c.cont;
        EXPECT_EQ(summary(), QString::fromLatin1(c.expect)) << c.cont;
        // the other project's summary is left alone
        EXPECT_EQ(summary("P2"), QStringLiteral("NULL|NULL|NULL"));
    }
    // the rate is the profit over the total, unrounded
    run(QStringLiteral("delete from projContChg;update projCont set contTtlAmt=300;update projCostPlan set PBCost=100 where projectId='P1'"));
    // 300 - 100 = 200, and 200 / 300 is 66.666... percent. summary() would show 66.67 for a
    // rounded rate as well, so the column is read directly with a narrow tolerance.
    ASSERT_EQ(cont.TrgForIns(), 1);
    EXPECT_NEAR(one(QStringLiteral("select PBProfitRat from projCostPlan where projectId='P1'")).toDouble(), 200.0 / 3.0, 1e-6);
    // deleting the contract takes its total out; a contract that is not there fails both ways
    int ok = 1;
    // The cost is still 100 here, yet the profit is expected to be 0 and not -100: the delete
    // resets all three columns instead of recomputing them.
    EXPECT_EQ(cont.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(summary(), QStringLiteral("0.00|0.00|0.00"));
    // The two failures are reported differently: the after-insert returns 0, while the delete
    // still returns 0 as usual and clears ok. ok is 1 from the call before, so the 0 must come
    // from the hook.
    cont.m_strRowID = QStringLiteral("none");
    EXPECT_EQ(cont.TrgForIns(), 0);
    EXPECT_EQ(cont.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 0);
}

TEST_P(ContractTest, UnderApprovalOnlyTheLastStepAppliesAndWithdrawingClears)
{
    approval("projCont");
    // 7 is a marker no calculation here would produce. If insert, update or delete touched the
    // summary under approval, it would be overwritten or the NULL profit and rate would be filled.
    run(QStringLiteral("update projCostPlan set contTtlAmt=7 where projectId='P1'"));
    CDHProjCont cont;
    cont.m_strRowID = QStringLiteral("C1");
    EXPECT_EQ(cont.TrgForIns(), 1);
    EXPECT_EQ(cont.TrgForUpd(), 1);
    int ok = 1;
    cont.TrgInsteadDel(&ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(summary(), QStringLiteral("7.00|NULL|NULL"));
    // The finishing step runs with the object marked as being in audit. It applies what the plain
    // insert held back: 100000 - 80000 = 20000, or 20 percent. Withdrawing it sets all three
    // values to zero, like a delete.
    cont.m_bInAudit = 1;
    EXPECT_EQ(cont.TrgForFinishAudit(), 1);
    EXPECT_EQ(summary(), QStringLiteral("100000.00|20000.00|20.00"));
    EXPECT_EQ(cont.TrgCancelFinishAudit(), 1);
    EXPECT_EQ(summary(), QStringLiteral("0.00|0.00|0.00"));
    // the change rules ask about the change's own data object
    change("G1", "2024-04-01", "5000");
    // Approval is switched on for projCont alone, so the change applies at once although the
    // contract's own rule would wait: 100000 + 5000 = 105000, less 80000 is 25000, and 25000 /
    // 105000 is 23.81 percent.
    CDHProjContChg chg;
    chg.m_strRowID = QStringLiteral("G1");
    EXPECT_EQ(chg.TrgForIns(), 1);
    EXPECT_EQ(summary(), QStringLiteral("105000.00|25000.00|23.81"));
}

TEST_P(ContractTest, LaterBusinessMakesTheContractReadOnly)
{
    CDHProjCont cont;
    cont.m_strRowID = QStringLiteral("C1");
    _st_dhAddInfoParam head;
    // With no later bill the contract can be edited: the header hook still succeeds and sets
    // bWrap, but leaves the text empty.
    EXPECT_EQ(cont.IsUpdRO(), 0);
    EXPECT_EQ(cont.SetBillUpdHead(&head), 1);
    EXPECT_EQ(head.bWrap, 1);
    EXPECT_TRUE(head.strText.isEmpty());
    _st_dhAddInfoParam foot;
    EXPECT_EQ(cont.SetBillInpFoot(&foot), 1);
    // The tabs, the line break and the full-width spaces are part of the expected text, so
    // reformatting the footer fails this check.
    EXPECT_TRUE(foot.strText.contains(QStringLiteral("例如土方开挖。\t\t\t\t<br>\u3000\u3000\u3000\u3000 2、不同的施工部位")));
    const char *later[] = {"insert into projContChg (contChgId,contChgDate,projContId,projectId) values ('G1',#2024-04-01#,'C1','P1')",
                           "insert into projPrg (projPrgId,projPrgDate,projContId,projectId) values ('J1',#2024-05-01#,'C1','P1')",
                           "insert into projSettle (projSettleId,settleDate,projContId,projectId) values ('E1',#2024-06-01#,'C1','P1')"};
    // The tables are emptied before each bill, which proves that a change, a progress bill and a
    // settlement each lock the contract by themselves. The fresh h2 keeps a text from an earlier
    // pass out of the comparison.
    for (const char *sql : later) {
        run(QStringLiteral("delete from projContChg;delete from projPrg;delete from projSettle"));
        run(QString::fromLatin1(sql));
        EXPECT_EQ(cont.IsUpdRO(), 1) << sql;
        _st_dhAddInfoParam h2;
        cont.SetBillUpdHead(&h2);
        EXPECT_EQ(h2.strText, QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应工程的【承包合同变更】或【工程施工进度】或【工程竣工结算】等业务，所以不能再修改该单据！"));
    }
    // another contract is not locked by them
    cont.m_strRowID = QStringLiteral("C2");
    // The settlement of C1 from the last pass is still stored, so this shows that the lock looks
    // at the contract key and not merely at whether later bills exist.
    EXPECT_EQ(cont.IsUpdRO(), 0);
    QStringList in, out;
    EXPECT_EQ(cont.CommonProc(KpHookCmd::canAppendDTRec, in, out), 1);
    EXPECT_EQ(cont.CommonProc(KpHookCmd::OnFKUpd, in, out), 1);
}

TEST_P(ContractTest, OneContractPerProjectAlsoOnImport)
{
    CDHProjCont cont;
    QHash<QString, QString> map{{QStringLiteral("projectId"), QStringLiteral("P1")}, {QStringLiteral("projContId"), QStringLiteral("C9")}};
    cont.m_bUseValMap = 1;
    cont.m_pValMap = &map;
    // C1 already belongs to P1, so a new contract C9 for P1 is refused. The values come from the
    // map, as on import, and no page is involved.
    EXPECT_EQ(cont.VerifyIns(), 0);
    EXPECT_EQ(cont.m_strMsg, QStringLiteral("该工程已经有工程承包合同，不能再添加！"));
    // rows appended to the same contract, another project, and the contract itself on its modify page pass
    map[QStringLiteral("projContId")] = QStringLiteral("C1");
    EXPECT_EQ(cont.VerifyIns(), 1);
    map[QStringLiteral("projContId")] = QStringLiteral("C9");
    map[QStringLiteral("projectId")] = QStringLiteral("P2");
    EXPECT_EQ(cont.VerifyIns(), 1);
    // The update check recognises the contract by m_strRowID: the map still carries C9, yet C1
    // passes because it is the contract P1 already has.
    cont.m_strRowID = QStringLiteral("C1");
    map[QStringLiteral("projectId")] = QStringLiteral("P1");
    EXPECT_EQ(cont.VerifyUpd(), 1);
    // moving a contract onto a project that has one is refused
    run(QStringLiteral("insert into projCont (projContId,projectId) values ('C2','P2')"));
    cont.m_strRowID = QStringLiteral("C2");
    // The refusal from the insert check above has the same text, so without clearing it the
    // comparison below could pass on the old message.
    cont.m_strMsg.clear();
    EXPECT_EQ(cont.VerifyUpd(), 0);
    EXPECT_EQ(cont.m_strMsg, QStringLiteral("该工程已经有工程承包合同，不能再添加！"));
}

TEST_P(ContractTest, RowsOfOneNameShareOneIdAndNewNamesTakeThePrefix)
{
    // The doubled quote is SQL escaping for a single one in the stored name. Part 501 has two
    // levels and 502 just one, which tests the site text with and without the slash.
    run(QStringLiteral("delete from projPartDet;"
                       "insert into projPartDet (projDetId,projectId,PP1,PP2) values (501,'P1','一号楼','基础');"
                       "insert into projPartDet (projDetId,projectId,PP1) values (502,'P1','二号楼 O''Neil')"));
    CDHProjContDet det;
    // If this row gets key 12 and the next one 13, both are expected to carry PTZKP-12: the first
    // row of a name gives the id and later rows of that name reuse it, even for another part.
    // saveRow never writes consSite, so the site texts checked below are filled in by the hooks.
    const QString a = saveRow(det, QStringLiteral("C1"), QStringLiteral("土方开挖"), QString(), QStringLiteral("分部分项"), QStringLiteral("501"));
    ASSERT_FALSE(a.startsWith(u'<')) << qPrintable(a);
    const QString b = saveRow(det, QStringLiteral("C1"), QStringLiteral("土方开挖"), QString(), QStringLiteral("分部分项"), QStringLiteral("502"));
    EXPECT_EQ(idOf("projContDet", "projContDetId", a), QStringLiteral("PTZKP-") + a);
    EXPECT_EQ(idOf("projContDet", "projContDetId", b), QStringLiteral("PTZKP-") + a);
    // the site texts of the parts, a quote stored as typed
    EXPECT_EQ(rows(QStringLiteral("select consSite from projContDet order by projContDetId")),
              (QStringList{QStringLiteral("一号楼/基础"), QStringLiteral("二号楼 O'Neil")}));
    // a typed id of a new name stays; a quote in a name is stored as typed
    const QString c = saveRow(det, QStringLiteral("C1"), QStringLiteral("墙面 '乳胶漆'"), QStringLiteral("QM-1"));
    EXPECT_EQ(idOf("projContDet", "projContDetId", c), QStringLiteral("QM-1"));
    EXPECT_EQ(one(QStringLiteral("select subProjectName from projContDet where projContDetId=%1").arg(c)), QStringLiteral("墙面 '乳胶漆'"));

    struct Refusal { const char *name; const char *id; const char *type; const char *text; };
    // A sublet row is stored directly to stand for a sub-project first named in later business.
    // The last two refusals clash with it, one by its name and one by its id.
    run(QStringLiteral("insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType) "
                       "values ('SC1','P1','FBZKP-7','脚手架','措施项目')"));
    // The cases are: another type for a known name, a used id under a new name, a name from later
    // business, and an id from later business. The expected texts are trimmed when compared,
    // because saveRow trims the message.
    const Refusal refusals[] = {
        {"土方开挖", "", "措施项目", " 不能将子项目：“土方开挖”的子项目类别：“分部分项”修改为：“措施项目”！"},
        {"门窗", "QM-1", "分部分项", " 子项目：“门窗”的子项目编号与子项目：“墙面 '乳胶漆'”的子项目编号重复，\n\n 请重新指定子项目编号！"},
        {"脚手架", "", "措施项目", " 不能使用在后序业务中新增加的 子项目：“脚手架”的名称，\n\n 请重新指定子项目的名称！"},
        {"新项", "FBZKP-7", "分部分项", " 不能使用在后序业务中新增加的 子项目：“脚手架”的子项目编号，\n\n 请重新指定子项目的编号！"},
    };
    for (const Refusal &r : refusals) {
        // The count is read anew for every case, because the refused 门窗 row stays in the table and
        // would otherwise spoil the comparison for the cases after it.
        const QString n = one(QStringLiteral("select count(*) from projContDet"));
        EXPECT_EQ(saveRow(det, QStringLiteral("C1"), QString::fromUtf8(r.name), QString::fromUtf8(r.id), QString::fromUtf8(r.type)),
                  QStringLiteral("<refused: %1>").arg(QString::fromUtf8(r.text).trimmed()))
            << r.name;
        if (QByteArray(r.name) != "门窗")  // the duplicate is found after its INSERT; the save rolls back
            EXPECT_EQ(one(QStringLiteral("select count(*) from projContDet")), n) << r.name;
    }
}

TEST_P(ContractTest, OnAPageTheRefusalNamesTheRowAndFocusesItsControl)
{
    CDHProjContDet det;
    saveRow(det, QStringLiteral("C1"), QStringLiteral("墙面"), QStringLiteral("QM-1"));
    kp::html::DomDocument doc;
    // The controls carry the suffix _0, which has to match the row index set below for the hook to
    // find them.
    doc.writePage(QStringLiteral("<html><body><form><input name=projectId value='P1'><input name=subProjectId_0 value='QM-1'>"
                                 "<input name=subProjectName_0 value='地面'><input name=spStatus_0 value='未开工'>"
                                 "<input name=projDetId_0 value=''><input name=consSite_0 value=''></form></body></html>"));
    _st_kpDOHook b;
    b.pDocInter = &doc;
    // Switching the map off makes the hook take its values from the page that Init hands over.
    det.m_bUseValMap = 0;
    det.m_pValMap = nullptr;
    det.Init(&b);
    // The two indexes differ on purpose: "0" selects the controls ending in _0, while "2" is the
    // row number the user sees in the message.
    det.SetRowIdx(QStringLiteral("0"));
    det.SetRealRowIdx(QStringLiteral("2"));
    // The duplicate id is detected by the after-insert, so the offending row has to be in the
    // table before TrgForIns is called.
    run(QStringLiteral("insert into projContDet (projContId,projectId,subProjectId,subProjectName) values ('C1','P1','QM-1','地面')"));
    det.m_strRowID = one(QStringLiteral("select max(projContDetId) from projContDet"));
    det.m_strMainDORowID = QStringLiteral("C1");
    MessageBoxScript boxes;
    // The answer is queued before the call because the box opens inside the hook and needs a reply
    // there.
    boxes.answer(IDOK);
    EXPECT_EQ(det.TrgForIns(), 0);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("第 2 行的 子项目：“地面”的子项目编号与子项目：“墙面”的子项目编号重复，\n\n 请重新指定子项目编号！")});
    EXPECT_EQ(doc.focusedElement(), doc.element(QStringLiteral("subProjectId_0")));
}

TEST_P(ContractTest, SiteAndStatusCarryIntoTheChangeRowsAndBack)
{
    run(QStringLiteral("delete from projPartDet;insert into projPartDet (projDetId,projectId,PP1) values (501,'P1','一号楼')"));
    change("G1", "2024-04-01", "0");
    CDHProjContDet det;
    CDHProjContChgDet chgRows;
    const QString a = saveRow(det, QStringLiteral("C1"), QStringLiteral("主体"), QString(), QStringLiteral("分部分项"), QStringLiteral("501"));
    saveRow(det, QStringLiteral("C1"), QStringLiteral("屋面"));
    // the change's row of a contract sub-project takes the contract's id; a new name the change's prefix
    const QString g = saveRow(chgRows, QStringLiteral("G1"), QStringLiteral("主体"), QString(), QStringLiteral("分部分项"), QStringLiteral("501"),
                              QStringLiteral("施工中"));
    EXPECT_EQ(idOf("projContChgDet", "contChgDetId", g), QStringLiteral("PTZKP-") + a);
    const QString h = saveRow(chgRows, QStringLiteral("G1"), QStringLiteral("门窗"));
    EXPECT_EQ(idOf("projContChgDet", "contChgDetId", h), QStringLiteral("GCBGZKP-") + h);
    // The naming rule also holds within a change: the second 门窗 row reuses the id built from the
    // key of the first, with the change's own prefix.
    const QString i = saveRow(chgRows, QStringLiteral("G1"), QStringLiteral("门窗"));
    EXPECT_EQ(idOf("projContChgDet", "contChgDetId", i), QStringLiteral("GCBGZKP-") + h);
    // the change row's status went to the contract's row of that name and site, not to the other site
    EXPECT_EQ(rows(QStringLiteral("select spStatus from projContDet order by projContDetId")),
              (QStringList{QStringLiteral("施工中"), QStringLiteral("未开工")}));
    // a contract row saved again carries its status into the change rows of its name and site
    QHash<QString, QString> map{{QStringLiteral("projectId"), QStringLiteral("P1")}, {QStringLiteral("subProjectId"), QStringLiteral("PTZKP-") + a},
                                {QStringLiteral("subProjectName"), QStringLiteral("主体")}, {QStringLiteral("projDetId"), QStringLiteral("501")},
                                {QStringLiteral("spStatus"), QStringLiteral("已完工")}};
    det.m_pValMap = &map;
    det.m_strRowID = a;
    // The after-update expects the new status to be stored already, so the table is updated before
    // the hook runs. g has the same name and site and follows to 已完工, while h is another
    // sub-project and stays as it was.
    run(QStringLiteral("update projContDet set spStatus='已完工' where projContDetId=%1").arg(a));
    EXPECT_EQ(det.TrgForUpd(), 1);
    EXPECT_EQ(one(QStringLiteral("select spStatus from projContChgDet where contChgDetId=%1").arg(g)), QStringLiteral("已完工"));
    EXPECT_EQ(one(QStringLiteral("select spStatus from projContChgDet where contChgDetId=%1").arg(h)), QStringLiteral("未开工"));
}

TEST_P(ContractTest, TheUpdateKeepsTheIdOfTheStoredName)
{
    change("G1", "2024-04-01", "0");
    CDHProjContDet det;
    const QString a = saveRow(det, QStringLiteral("C1"), QStringLiteral("主体"));
    const QString b = saveRow(det, QStringLiteral("C1"), QStringLiteral("主体"));
    // row b renamed: it keeps a's id for its old name and gets its own for the new one
    QHash<QString, QString> map{{QStringLiteral("projectId"), QStringLiteral("P1")}, {QStringLiteral("subProjectId"), QStringLiteral("PTZKP-") + a},
                                {QStringLiteral("subProjectName"), QStringLiteral("装饰")}};
    det.m_pValMap = &map;
    det.m_strRowID = b;
    int ok = 1;
    // With keys 12 for a and 13 for b, row b arrives with PTZKP-12 and a new name. The hook
    // remembers PTZKP-12 in m_strKeptSubProjId and writes PTZKP-13 into the map, so a renamed row
    // no longer shares the id of a.
    EXPECT_EQ(det.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(det.m_strKeptSubProjId, QStringLiteral("PTZKP-") + a);
    EXPECT_EQ(map.value(QStringLiteral("subProjectId")), QStringLiteral("PTZKP-") + b);
    // the id changed away from the kept one: the referring rows follow; back to the kept id: they keep theirs
    QHash<QString, QString> stored{{QStringLiteral("subProjectId"), QStringLiteral("PTZKP-") + a}};
    det.m_pOldVals = &stored;
    QStringList in, out;
    // OnFKUpd compares the stored id with the one in the map: 0 lets the referring rows be
    // updated, 1 leaves them alone. The first call goes from the kept id to b's own id, the second
    // from X to the kept id.
    EXPECT_EQ(det.CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    stored[QStringLiteral("subProjectId")] = QStringLiteral("X");
    map[QStringLiteral("subProjectId")] = QStringLiteral("PTZKP-") + a;
    EXPECT_EQ(det.CommonProc(KpHookCmd::OnFKUpd, in, out), 1);
    det.m_pOldVals = nullptr;
    // under approval the update resolves nothing
    approval("projCont");
    // An id that no rule would produce shows that the hook leaves the map untouched under
    // approval, while still accepting the update.
    map[QStringLiteral("subProjectId")] = QStringLiteral("typed");
    EXPECT_EQ(det.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(map.value(QStringLiteral("subProjectId")), QStringLiteral("typed"));

    // a change row whose stored name is a contract sub-project keeps its own stored id
    CDHProjContChgDet chgRows;
    const QString g = saveRow(chgRows, QStringLiteral("G1"), QStringLiteral("主体"));
    QHash<QString, QString> chgMap{{QStringLiteral("projectId"), QStringLiteral("P1")}, {QStringLiteral("subProjectName"), QStringLiteral("新名")}};
    chgRows.m_pValMap = &chgMap;
    chgRows.m_strRowID = g;
    // g_bAuditFunc is a global, so it outlives the approval part above; it is set back to 0 before
    // this update, which is expected to resolve ids again.
    g_bAuditFunc = 0;
    EXPECT_EQ(chgRows.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(chgRows.m_strKeptSubProjId, QStringLiteral("PTZKP-") + a);
}

TEST_P(ContractTest, DeletedRowsWhoseIdsLiveOnSkipTheReferenceCheck)
{
    change("G1", "2024-04-01", "0");
    CDHProjContDet det;
    const QString shared = saveRow(det, QStringLiteral("C1"), QStringLiteral("主体"));
    const QString twin = saveRow(det, QStringLiteral("C1"), QStringLiteral("主体"));
    const QString own = saveRow(det, QStringLiteral("C1"), QStringLiteral("屋面"));
    det.m_strMainDORowID = QStringLiteral("C1");
    // Element 1 is the key column and element 2 the key being checked. An answer of 1 skips the
    // usual reference check and 0 lets it run.
    QStringList in{QString(), QStringLiteral("projContDetId"), shared}, out;
    // one of two rows of a name goes: the id lives on in the other
    det.SetDeledID(shared);
    ASSERT_EQ(det.VerifyDel(), 1);
    EXPECT_EQ(det.CommonProc(KpHookCmd::CtmCheckIfInfoUsed, in, out), 1);
    // both go, or the only row of a name: the reference check runs
    det.SetDeledID(shared + u',' + twin);
    ASSERT_EQ(det.VerifyDel(), 1);
    EXPECT_EQ(det.CommonProc(KpHookCmd::CtmCheckIfInfoUsed, in, out), 0);
    det.SetDeledID(own);
    ASSERT_EQ(det.VerifyDel(), 1);
    in[2] = own;
    EXPECT_EQ(det.CommonProc(KpHookCmd::CtmCheckIfInfoUsed, in, out), 0);
    // a key list that is no list of numbers, or a contract that is not there, refuses
    det.SetDeledID(QStringLiteral("1) or (1=1"));
    EXPECT_EQ(det.VerifyDel(), 0);
    det.m_strMainDORowID = QStringLiteral("nope");
    // An empty key list stands for deleting the whole bill, so the refusal here comes from the
    // contract that does not exist.
    det.SetDeledID(QString());
    EXPECT_EQ(det.VerifyDel(), 0);

    // the whole change goes: its row of a contract sub-project lets go, its own new one is checked
    CDHProjContChgDet chgRows;
    const QString g1 = saveRow(chgRows, QStringLiteral("G1"), QStringLiteral("主体"));
    const QString g2 = saveRow(chgRows, QStringLiteral("G1"), QStringLiteral("门窗"));
    chgRows.m_strMainDORowID = QStringLiteral("G1");
    chgRows.SetDeledID(QString());
    ASSERT_EQ(chgRows.VerifyDel(), 1);
    QStringList chgIn{QString(), QStringLiteral("contChgDetId"), g1};
    // g1 borrowed its id from the contract, where it lives on after the change is gone. The id of
    // g2 was created by this change and disappears with it, so references to it must be checked.
    EXPECT_EQ(chgRows.CommonProc(KpHookCmd::CtmCheckIfInfoUsed, chgIn, out), 1);
    chgIn[2] = g2;
    EXPECT_EQ(chgRows.CommonProc(KpHookCmd::CtmCheckIfInfoUsed, chgIn, out), 0);
}

TEST_P(ContractTest, QueryRowDeletionsGuardAndLowerTheTotals)
{
    CDHProjContDet det;
    const QString a = saveRow(det, QStringLiteral("C1"), QStringLiteral("主体"), QString(), QStringLiteral("分部分项"), QString(),
                              QStringLiteral("未开工"), QStringLiteral("40000"));
    CDHProjContDetDq dq;
    dq.m_strRowID = a;
    int ok = 1;
    // each later bill refuses with its text and leaves the amounts
    struct Guard { const char *sql; const char *text; };
    // The order counts: the change row part further down reuses the second entry, the progress
    // bill, by its index.
    const Guard guards[] = {
        {"insert into projContChg (contChgId,contChgDate,projContId,projectId,chgTtlAmt) values ('G9',#2024-04-01#,'C1','P1',0)",
         "本单业务日期之后进行了对应工程的【承包合同变更】，不能删除该记录！"},
        {"insert into projPrg (projPrgId,projPrgDate,projContId,projectId) values ('J1',#2024-05-01#,'C1','P1')",
         "本单业务日期之后进行了对应工程的【工程施工进度】，不能删除该记录！"},
        {"insert into projSettle (projSettleId,settleDate,projContId,projectId) values ('E1',#2024-06-01#,'C1','P1')",
         "本单业务日期之后进行了对应工程的【工程竣工结算】，不能删除该记录！"},
    };
    for (const Guard &g : guards) {
        run(QStringLiteral("delete from projContChg;delete from projPrg;delete from projSettle"));
        run(QString::fromLatin1(g.sql));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // The hook returns 0 for refusal and success alike, so the result is read from ok. The
        // total must still be 100000 after each refusal.
        EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 0) << g.text;
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(g.text)});
        EXPECT_EQ(one(QStringLiteral("select contTtlAmt from projCont")).toDouble(), 100000.0);
    }
    run(QStringLiteral("delete from projContChg;delete from projPrg;delete from projSettle"));
    // ok is still 0 from the last refusal, so the hook must set it to 1 itself. The row's 40000
    // leaves the contract: 100000 - 40000 = 60000, less the cost of 80000 is -20000, and -20000 /
    // 60000 is -33.33 percent.
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(one(QStringLiteral("select contTtlAmt from projCont")).toDouble(), 60000.0);
    EXPECT_EQ(summary(), QStringLiteral("60000.00|-20000.00|-33.33"));
    dq.m_strRowID = QStringLiteral("999999");
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 0);

    // a change row: progress and settlement refuse, otherwise the change and the summary drop
    change("G1", "2024-04-01", "-3000");
    CDHProjContChgDet chgRows;
    const QString g = saveRow(chgRows, QStringLiteral("G1"), QStringLiteral("主体"), QString(), QStringLiteral("分部分项"), QString(),
                              QStringLiteral("未开工"), QStringLiteral("-3000"));
    CDHProjContChgDetDq chgDq;
    chgDq.m_strRowID = g;
    run(QString::fromLatin1(guards[1].sql));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(chgDq.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(guards[1].text)});
    }
    run(QStringLiteral("delete from projPrg"));
    // Removing a negative row raises the change: -3000 - (-3000) = 0. The summary is recomputed
    // from 60000 + 0, so it matches the figures from before the change.
    EXPECT_EQ(chgDq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(one(QStringLiteral("select chgTtlAmt from projContChg")).toDouble(), 0.0);
    EXPECT_EQ(summary(), QStringLiteral("60000.00|-20000.00|-33.33"));
}

TEST_P(ContractTest, ChangesAreDatedAfterTheLatestProgressAndMoveTheSummary)
{
    run(QStringLiteral("update projCont set contTtlAmt=50000;update projCostPlan set PBCost=0 where projectId='P1';"
                       "insert into projPrg (projPrgId,projPrgDate,projContId,projectId) values ('J1',#2024-05-10#,'C1','P1')"));
    // The change has the same day as the progress bill, which tests the boundary: an equal date is
    // refused just like an earlier one.
    change("G1", "2024-05-10", "-3000");
    CDHProjContChg chg;
    chg.m_strRowID = QStringLiteral("G1");
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(chg.TrgForIns(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("【工程承包合同】：“C1”的“合同变更日期”不能早于或等于该合同最近的“进度日期”，请重新填写变更日期！")});
    }
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(chg.VerifyDel(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("【工程承包合同】：“C1”已经结算或已经在【工程施工进度】中使用，不能删除该合同变更！")});
    }
    _st_dhAddInfoParam head;
    chg.SetBillUpdHead(&head);
    EXPECT_TRUE(head.strText.contains(QStringLiteral("【工程施工进度】或已经进行了对应工程的【工程竣工结算】")));
    // a day later it is taken: 50000 - 3000
    run(QStringLiteral("update projContChg set contChgDate=#2024-05-11#"));
    EXPECT_EQ(chg.IsUpdRO(), 0);
    EXPECT_EQ(chg.VerifyDel(), 1);
    EXPECT_EQ(chg.TrgForIns(), 1);
    EXPECT_EQ(summary(), QStringLiteral("47000.00|47000.00|100.00"));
    int ok = 1;
    // The change row is still stored after this call, as the updates below rely on it, yet the
    // summary is back at 50000. The hook must therefore leave the row being deleted out of its
    // sum.
    EXPECT_EQ(chg.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(summary(), QStringLiteral("50000.00|50000.00|100.00"));
    // a negative total: the change rule computes the rate, the contract rule leaves it NULL
    run(QStringLiteral("update projContChg set chgTtlAmt=-60000;update projCostPlan set PBCost=1000 where projectId='P1'"));
    EXPECT_EQ(chg.TrgForIns(), 1);
    EXPECT_EQ(summary(), QStringLiteral("-10000.00|-11000.00|110.00"));
    CDHProjCont cont;
    cont.m_strRowID = QStringLiteral("C1");
    EXPECT_EQ(cont.TrgForIns(), 1);
    EXPECT_EQ(summary(), QStringLiteral("-10000.00|-11000.00|NULL"));
    // a change typed without its project takes the contract's
    run(QStringLiteral("update projContChg set projectId=null"));
    EXPECT_EQ(chg.TrgForIns(), 1);
    EXPECT_EQ(one(QStringLiteral("select projectId from projContChg")), QStringLiteral("P1"));
    // a settlement locks the change
    run(QStringLiteral("insert into projSettle (projSettleId,settleDate,projContId,projectId) values ('E1',#2024-06-01#,'C1','P1')"));
    EXPECT_EQ(chg.IsUpdRO(), 1);
}

TEST_P(ContractTest, StatusButtonsAndQueryAnswers)
{
    struct Case { const char *button; const char *page; int answer; };
    // The button is offered just before the import button of a detail query; neither another
    // button there nor the import button on another page brings it up.
    const Case cases[] = {{"import", "detailQuery", 1}, {"print", "detailQuery", 0}, {"import", "query", 0}};
    CDHProjContDetDq dq;
    CDHProjContChgDetDq chgDq;
    for (const Case &c : cases) {
        quint32 id = 0;
        QString image, text;
        EXPECT_EQ(dq.AddBtnBeforeDefBtn(QLatin1String(c.button), QLatin1String(c.page), id, image, text), c.answer) << c.button << c.page;
        if (c.answer) {
            EXPECT_EQ(id, 288u);
            EXPECT_EQ(image, QStringLiteral("interface\\image\\subProjStatus.gif"));
            EXPECT_EQ(text, QStringLiteral("设置子项目施工状态"));
        }
        // The second call reuses id, which holds 288 from the first when the button is offered, so
        // 293 proves that the change query writes its own command.
        EXPECT_EQ(chgDq.AddBtnBeforeDefBtn(QLatin1String(c.button), QLatin1String(c.page), id, image, text), c.answer);
        if (c.answer)
            EXPECT_EQ(id, 293u);
    }
    // without a selection the button says so and opens nothing
    CAdvListCtrl list;
    _st_AdvLCColsInfo col;
    col.title = col.name = QStringLiteral("c0");
    // The list has one column and no rows, so nothing can be selected.
    list.Init(&col, 1, 0);
    _st_kpDOHook b;
    b.pListCtrl = &list;
    dq.Init(&b);
    chgDq.Init(&b);
    // The two lambdas have different types, and a braced list needs a single one, hence the
    // std::function wrappers. The commands 288 and 293 are the ids handed out with the buttons
    // above.
    for (auto call : {std::function<void()>([&] { dq.CallCtmID(nullptr, 288); }), std::function<void()>([&] { chgDq.CallCtmID(nullptr, 293); })}) {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        call();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请选择要进行状态设置的明细记录！")});
    }
    QStringList in, out;
    // The contract query answers with its own pair, a name for the missing data and an
    // instruction. The change query returns 0 for the same question, and out is not checked again
    // because it still holds this pair.
    EXPECT_EQ(dq.CommonProc(KpHookCmd::msgForInvalidFK, in, out), 1);
    EXPECT_EQ(out, (QStringList{QStringLiteral("子项目信息"), QStringLiteral("请先在【工程承包合同】或【工程承包合同变更】的细表中填写需要用到的“子项目名称”！")}));
    EXPECT_EQ(dq.CommonProc(KpHookCmd::canDelDQRec, in, out), 1);
    EXPECT_EQ(chgDq.CommonProc(KpHookCmd::canDelDQRec, in, out), 1);
    EXPECT_EQ(chgDq.CommonProc(KpHookCmd::msgForInvalidFK, in, out), 0);
}

}  // namespace contract_test
