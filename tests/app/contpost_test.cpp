// Contract postings on both engines: claims (the claimant's sign, a total of 0, a modification, the
// settlement lock, the rows' sub-project ids), progress bills (the date chain, the postings and their
// modification, the lock of earlier bills, the real auto-load statement, the totals after it, the row
// query's deletion, an import's cumulation check), settlements (the contract's mark, the postings,
// the totals after the auto-load), approval for each family and the contract statistics.
#include "app/project/DHProjCont.h"
#include "app/KpMoney.h"
#include "platform/html/DomDocument.h"
#include "tests/app/PostFixture.h"

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

namespace contpost_test {

// The hookers are called directly here, without the frame. A test stores the bill by SQL first,
// sets m_strRowID and then calls the trigger, because the hooker gets little more than the id and
// has to find the bill's values in the database. A trigger called before the row exists has
// nothing to post.
class ContPostTest : public CataloguePostTest
{
protected:
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        // A skip or failure in the base set-up does not end this function by itself, and the
        // inserts below need a working database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The amounts agree: S1 10000 and S2 5000 make the contract's 15000. S1 lies on part 701,
        // S2 on none, so in the tests below the amounts of S2 reach the head's ledgers but not the
        // site ledger. The part's name holds a quote to try the escaping.
        run(QStringLiteral("delete from projCont;delete from projContChg;delete from projClaim;delete from projPrg;delete from projPrgDet;"
                           "delete from projSettle;delete from projSettleDet;delete from projCostPlan;delete from payIn;"
                           "insert into project (projectId,projectName) values ('P1','东区工程');"
                           "insert into project (projectId,projectName) values ('P2','西区工程');"
                           "insert into projPartDet (projDetId,projectId,PP1,PP2) values (701,'P1','一号楼''A','基础');"
                           "insert into projCont (projContId,contDate,projectId,custId,contTtlAmt) values ('C1',#2024-03-01#,'P1','K1',15000);"
                           "insert into projContDet (projContId,projectId,subProjectId,subProjectName,projDetId,consSite,price,projUnit,quantity,contAmt) "
                           "values ('C1','P1','S1','土方',701,'一号楼''A/基础',100,'m3',100,10000);"
                           "insert into projContDet (projContId,projectId,subProjectId,subProjectName,price,projUnit,quantity,contAmt) "
                           "values ('C1','P1','S2','墙面',50,'m2',100,5000)"));
    }

    // Rows as "a|b|c", amounts written shortest (so both engines read alike).
    QStringList tab(const QString &sql)
    {
        // A cell that parses as an amount is written in its shortest form, so 1000.000000 becomes
        // 1000. Text and ids that do not parse stay as they are, and an empty cell stays empty,
        // which keeps a null apart from a 0. The row is split at the bar, so the queries must not
        // fetch text containing one.
        QStringList out;
        for (const QString &row : rows(sql)) {
            QStringList cells;
            for (const QString &v : row.split(u'|')) {
                bool ok = false;
                const KpMoney m = KpMoney::fromDb(v, &ok);
                cells << (v.isEmpty() || !ok ? v : m.toString());
            }
            out << cells.join(u'|');
        }
        return out;
    }
    // The three ledgers of one bill table: day cost (consOPValue, SPIValue), receivable, site rows.
    QStringList dayCost(const char *table) { return tab(QStringLiteral("select billId,consOPValue,SPIValue from v_dayProjCost where tblName='%1' order by billId").arg(QLatin1String(table))); }
    // The customer and the project are read along with the amount, so a posting under the wrong
    // customer fails too. Missing ones show as empty cells, as in "J0|1||".
    QStringList recv(const char *table) { return tab(QStringLiteral("select billId,totalAmount,custId,projectId from v_spiBill where tblName='%1' order by billId").arg(QLatin1String(table))); }
    // Ordering by the line's id as well keeps the result fixed when a bill has several site rows.
    QStringList site(const char *table) { return tab(QStringLiteral("select billId,projDetId,consOPValue from v_consSiteCost where tblName='%1' order by billId,billDetId").arg(QLatin1String(table))); }

    // This stores the claim's head for contract C1 and nothing else: no rows and no postings. The
    // default date lies after the contract's date of 2024-03-01.
    void claim(const char *id, const char *amount, const char *claimant = "本公司", const char *date = "2024-04-10")
    {
        run(QStringLiteral("insert into projClaim (projClaimId,claimDate,projContId,projectId,custId,claimant,claimTtlAmt) values ('%1',#%2#,'C1','P1','K1','%3',%4)")
                .arg(QLatin1String(id), QLatin1String(date), QString::fromUtf8(claimant), QLatin1String(amount)));
    }
    // A progress bill of C1 with its lines on S1 (part 701) and S2: this period's amounts.
    void progress(const char *id, const char *date, const char *a1, const char *a2)
    {
        // The head's total is computed from the two line amounts, so head and lines cannot
        // disagree: 1000 and 500 give 1500.
        const KpMoney t = KpMoney::fromDb(QLatin1String(a1)) + KpMoney::fromDb(QLatin1String(a2));
        run(QStringLiteral("insert into projPrg (projPrgId,projPrgDate,projContId,projectId,projectName,custId,ttlPrgAmt,cumlTtlContAmt) "
                           "values ('%1',#%2#,'C1','P1','东区工程','K1',%3,15000)")
                .arg(QLatin1String(id), QLatin1String(date), t.toString()));
        // One number serves as quantity and amount, which is why both show the same figures in the
        // auto-load test. The viewDetID joins sub-project and part, and without a part the slash
        // stays: 'S1/701' and 'S2/'. The cumulation columns are left null, and a test that needs
        // them fills them itself.
        run(QStringLiteral("insert into projPrgDet (projPrgId,projContId,projectId,viewDetID,projDetId,subProjectId,subProjectName,prgQtty,prgAmt) "
                           "values ('%1','C1','P1','S1/701',701,'S1','土方',%2,%2);"
                           "insert into projPrgDet (projPrgId,projContId,projectId,viewDetID,subProjectId,subProjectName,prgQtty,prgAmt) "
                           "values ('%1','C1','P1','S2/','S2','墙面',%3,%3)")
                .arg(QLatin1String(id), QLatin1String(a1), QLatin1String(a2)));
    }
    void settlement(const char *id, const char *debt, const char *debtS1 = "0")
    {
        // The S2 line gets what the S1 line leaves of the total, so the lines add up to the head:
        // 5000 with 3000 on S1 puts 2000 on S2.
        run(QStringLiteral("insert into projSettle (projSettleId,settleDate,projContId,projectId,projectName,custId,debtTtlAmt) values ('%1',#2024-09-30#,'C1','P1','东区工程','K1',%2);"
                           "insert into projSettleDet (projSettleId,projContId,projectId,projDetId,subProjectId,debtAmt) values ('%1','C1','P1',701,'S1',%3);"
                           "insert into projSettleDet (projSettleId,projContId,projectId,subProjectId,debtAmt) values ('%1','C1','P1','S2',%4)")
                .arg(QLatin1String(id), QLatin1String(debt), QLatin1String(debtS1),
                     (KpMoney::fromDb(QLatin1String(debt)) - KpMoney::fromDb(QLatin1String(debtS1))).toString()));
    }
    // The site rows of a posting bill's lines, as the bill save runs the line hooker per row.
    void postLines(CKpContSiteLine &line, const char *table, const QString &bill)
    {
        // One hooker object runs through the lines in the order of their ids. The bill's id has to
        // be set before TrgForIns, as the line's own id does not name the bill.
        for (const QString &key : rows(QStringLiteral("select %1DetId from %1Det where %1Id='%2' order by %1DetId").arg(QLatin1String(table), bill))) {
            lineRow(line, table, key);
            line.m_strMainDORowID = bill;
            EXPECT_EQ(line.TrgForIns(), 1);
        }
    }
    // The line hooker in record mode on the stored row (its part).
    void lineRow(CKpContSiteLine &line, const char *table, const QString &key)
    {
        // The part is read back from the stored row, and consSite starts empty so that the hooker
        // can supply the text.
        lineMap = {{u"projDetId"_s, one(QStringLiteral("select projDetId from %1Det where %1DetId=%2").arg(QLatin1String(table), key))},
                   {u"consSite"_s, QString()}};
        if (lineMap.value(u"projDetId"_s) == u"<none>"_s)
            lineMap[u"projDetId"_s].clear();
        // The hooker keeps a pointer to the map and reads it in later trigger calls, so the map
        // must outlive this function.
        line.m_bUseValMap = 1;
        line.m_pValMap = &lineMap;
        line.m_strRowID = key;
    }
    // It is a member because the line hookers point into it after lineRow has returned. The next
    // lineRow call overwrites it, so one row has to be finished before the next is prepared.
    QHash<QString, QString> lineMap;
    // A one-time modification of a posting head: unposted, updated, posted again.
    template <class Head>
    void modify(Head &h, const QString &id, const QString &update)
    {
        // The order matters: TrgInsteadUpd takes the old postings out while the old row is still
        // stored, then the row changes, then TrgForUpd posts the new values. The return of 0 with
        // ok at 1 leaves the update itself to the caller. ok starts at 0, so the hooker has to set
        // it.
        h.m_strRowID = id;
        int ok = 0;
        EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
        EXPECT_EQ(ok, 1);
        run(update);
        EXPECT_EQ(h.TrgForUpd(), 1);
    }
};
KP_POST_ENGINES(ContPostTest);

TEST_P(ContPostTest, ClaimPostsSignedByTheClaimantAndZeroPostsNothing)
{
    // someone else's rows stay as they are
    run(QStringLiteral("insert into v_dayProjCost (tblName,billId,projectId,SPIValue) values ('projPrg','J0','P1',1);"
                       "insert into v_spiBill (tblName,billId,totalAmount) values ('projPrg','J0',1)"));
    struct Case { const char *amount; const char *claimant; const char *posted; };
    // The own company's claim keeps its sign and the customer's is turned round: 8000 becomes
    // -8000 and -500 becomes 500. An amount of 0 has an empty expectation, meaning no row at all
    // and not a row of 0.
    const Case cases[] = {{"8000", "本公司", "8000"}, {"8000", "客户", "-8000"}, {"-500", "客户", "500"}, {"0", "本公司", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        // The deletes name projClaim in both ledgers, so the rows of J0 stay for the check after
        // the loop.
        run(QStringLiteral("delete from projClaim;delete from v_dayProjCost where tblName='projClaim';delete from v_spiBill where tblName='projClaim'"));
        claim("SP1", c.amount, c.claimant);
        CDHProjClaim h;
        h.m_strRowID = QStringLiteral("SP1");
        EXPECT_EQ(h.TrgForIns(), 1);
        const QString p = QString::fromLatin1(c.posted);
        // Day cost receives the claim as receivable value and leaves the output value null, hence
        // the two bars in "SP1||-8000".
        EXPECT_EQ(dayCost("projClaim"), p.isEmpty() ? QStringList() : QStringList{u"SP1||"_s + p});
        EXPECT_EQ(recv("projClaim"), p.isEmpty() ? QStringList() : QStringList{u"SP1|"_s + p + u"|K1|P1"_s});
        // deleting takes them out (a total of 0 touches nothing)
        int ok = 0;
        EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 1);
        EXPECT_TRUE(dayCost("projClaim").isEmpty());
        EXPECT_TRUE(recv("projClaim").isEmpty());
    }
    // The rows of J0 belong to another bill table and must come through four rounds of posting and
    // deleting unchanged.
    EXPECT_EQ(dayCost("projPrg"), QStringList{u"J0||1"_s});
    EXPECT_EQ(recv("projPrg"), QStringList{u"J0|1||"_s});
    // a claim that is not there: nothing to post, nothing to take back
    CDHProjClaim none;
    // A missing claim is handled differently by the two triggers: TrgForIns accepts it, while
    // TrgInsteadDel sets ok to 0. ok starts at 1 here so that the change is visible.
    none.m_strRowID = QStringLiteral("none");
    EXPECT_EQ(none.TrgForIns(), 1);
    int ok = 1;
    none.TrgInsteadDel(&ok);
    EXPECT_EQ(ok, 0);
}

TEST_P(ContPostTest, ClaimModifiedLeavesOneRowPerLedgerAndASettlementLocksIt)
{
    claim("SP1", "8000");
    CDHProjClaim h;
    h.m_strRowID = QStringLiteral("SP1");
    ASSERT_EQ(h.TrgForIns(), 1);
    // 8000 is replaced by 9000. A forgotten unposting would leave two rows or a sum of 17000.
    modify(h, QStringLiteral("SP1"), QStringLiteral("update projClaim set claimTtlAmt=9000 where projClaimId='SP1'"));
    EXPECT_EQ(dayCost("projClaim"), QStringList{u"SP1||9000"_s});
    EXPECT_EQ(recv("projClaim"), QStringList{u"SP1|9000|K1|P1"_s});

    _st_dhAddInfoParam head, foot;
    // Without a settlement the bill is open: not read-only, no notice in the head, and deletion is
    // allowed without a message box.
    EXPECT_EQ(h.IsUpdRO(), 0);
    EXPECT_EQ(h.SetBillUpdHead(&head), 1);
    EXPECT_TRUE(head.strText.isEmpty());
    EXPECT_EQ(h.VerifyDel(), 1);
    EXPECT_EQ(h.SetBillInpFoot(&foot), 1);
    EXPECT_EQ(foot.strText, u"说明：本单据中增加的临时“子项目名称”只能用于【工程承包索赔】，在填写对应工程的【工程竣工结算】时系统会自动加载该子项目的索赔信息。"_s);
    // The settlement is stored by plain SQL and its hooker does not run, so the contract does not
    // get its settled mark here. The lock must therefore come from the settlement row itself.
    run(QStringLiteral("insert into projSettle (projSettleId,settleDate,projContId,projectId) values ('E1',#2024-09-30#,'C1','P1')"));
    EXPECT_EQ(h.IsUpdRO(), 1);
    h.SetBillUpdHead(&head);
    EXPECT_EQ(head.strText, u"<b>提示：</b>由于本单业务之后已经进行了对应工程的【工程竣工结算】，所以不能再修改该单据！"_s);
    // The refusal is a box that names the contract, and it comes up inside VerifyDel, so the
    // answer has to be prepared before the call.
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(h.VerifyDel(), 0);
    EXPECT_EQ(boxes.texts(), QStringList{u"【工程承包合同】：“C1”已经结算，不能删除该记录！"_s});
}

TEST_P(ContPostTest, ClaimRowsReuseIdsByNameAndKeepTheContractsIds)
{
    // The rows need a head to belong to. Its amount plays no part in this test.
    claim("SP1", "0");
    CDHProjClaimDet det;
    // one row as the save engine runs it: instead-insert, the INSERT, after-insert; the stored id
    auto save = [&](const QString &name) {
        // The map lives as long as this one call, and the hooker uses it in the triggers below.
        // The id starts empty, so the hooker has to find or create one from the name.
        QHash<QString, QString> map{{u"projectId"_s, u"P1"_s}, {u"subProjectId"_s, QString()}, {u"subProjectName"_s, name},
                                    {u"subProjType"_s, u"分部分项"_s}, {u"projDetId"_s, QString()}};
        det.m_bUseValMap = 1;
        det.m_pValMap = &map;
        // The same hooker saves several rows, so the text of an earlier row is cleared first.
        // Otherwise a failure message could show the wrong reason.
        det.m_strMsg.clear();
        det.m_strMainDORowID = QStringLiteral("SP1");
        int ok = 1;
        EXPECT_EQ(det.TrgInsteadIns(&ok), 0);
        EXPECT_EQ(ok, 1) << qPrintable(det.m_strMsg);
        run(QStringLiteral("insert into projClaimDet (projClaimId,projectId,subProjectId,subProjectName,claimAmt) values ('SP1','P1','%1','%2',0)")
                .arg(kppost::q(map.value(u"subProjectId"_s)), kppost::q(name)));
        // The row just inserted has the highest id. The lambda returns the id as stored after both
        // triggers, so it does not matter which of the two settled it.
        det.m_strRowID = one(QStringLiteral("select max(projClaimDetId) from projClaimDet"));
        EXPECT_EQ(det.TrgForIns(), 1) << qPrintable(det.m_strMsg);
        return one(QStringLiteral("select subProjectId from projClaimDet where projClaimDetId=%1").arg(det.m_strRowID));
    };
    // A name unknown to the contract gets a new id. The quotes in it also try the escaping in the
    // hooker's own statements.
    const QString fresh = save(u"返工 'B'"_s);
    EXPECT_TRUE(fresh.startsWith(u"GCSPZKP-"_s)) << qPrintable(fresh);
    // The same name in the same project returns the id of the first row, and a name from the
    // contract, 土方, returns the contract's S1 instead of a new id.
    EXPECT_EQ(save(u"返工 'B'"_s), fresh);
    EXPECT_EQ(save(u"土方"_s), u"S1"_s);
    // Two rows were saved under this name, yet the view lists the sub-project once.
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_clmSubProjInfo where projectId='P1' and subProjectName='返工 ''B'''")), u"1"_s);
}

TEST_P(ContPostTest, ProgressDatesFollowTheChangesAndTheOtherBills)
{
    // J1 and J3 leave a gap in June for J2 to fall into. They are stored without running their
    // hooker, so they post nothing themselves.
    progress("J1", "2024-05-01", "1000", "0");
    progress("J3", "2024-07-01", "1000", "0");
    run(QStringLiteral("insert into projContChg (contChgId,contChgDate,projContId,projectId,chgTtlAmt) values ('G1',#2024-04-15#,'C1','P1',0)"));
    struct Case { const char *date; const char *text; };
    // 2024-04-01 lies before the contract change of 2024-04-15, and that text comes although J3 is
    // later too, so the change is checked first. 2024-06-01 is past the change but before J3 of
    // 2024-07-01, so the second text comes.
    const Case cases[] = {{"2024-04-01", "当前进度日期晚于最后一次承包合同变更日期，请重新填写进度日期！"},
                          {"2024-06-01", "当前进度日期晚于最后一次工程施工进度日期，请重新填写进度日期！"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        // J2 is stored anew in each round under the same id, so the one of the round before has to
        // go, lines and head.
        run(QStringLiteral("delete from projPrgDet where projPrgId='J2';delete from projPrg where projPrgId='J2'"));
        progress("J2", c.date, "500", "0");
        // record mode: the text in the message
        CDHProjPrg h;
        // An empty map is enough to switch to record mode, where the hooker leaves its text in
        // m_strMsg and brings up no box.
        QHash<QString, QString> map;
        h.m_bUseValMap = 1;
        h.m_pValMap = &map;
        h.m_strRowID = QStringLiteral("J2");
        EXPECT_EQ(h.TrgForIns(), 0);
        EXPECT_EQ(h.m_strMsg.trimmed(), QString::fromUtf8(c.text));
        // on a page: the box and the focus on the date
        kp::html::DomDocument doc;
        // A second field, memo, is on the page, so the focus check shows that the hooker chose the
        // date.
        doc.writePage(QStringLiteral("<html><body><form><input name=projPrgDate value='%1'><input name=memo></form></body></html>").arg(QLatin1String(c.date)));
        _st_kpDOHook b;
        // Once Init has tied the hooker to a page, the same refusal comes as a message box. That
        // is why the script is set up before TrgForIns.
        b.pDocInter = &doc;
        CDHProjPrg p;
        p.Init(&b);
        p.m_strRowID = QStringLiteral("J2");
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(p.TrgForIns(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(doc.focusedElement(), doc.element(QStringLiteral("projPrgDate")));
        // Both refused calls left the ledger empty, so the date is checked before anything is
        // posted.
        EXPECT_TRUE(dayCost("projPrg").isEmpty());
    }
    // the latest bill passes
    run(QStringLiteral("update projPrg set projPrgDate=#2024-08-01# where projPrgId='J2'"));
    CDHProjPrg h;
    h.m_strRowID = QStringLiteral("J2");
    EXPECT_EQ(h.TrgForIns(), 1);
    EXPECT_EQ(dayCost("projPrg"), QStringList{u"J2|500|500"_s});
}

TEST_P(ContPostTest, ProgressPostsOncePerModificationAndOnlyTheLatestChanges)
{
    progress("J1", "2024-05-01", "1000", "2000");
    CDHProjPrg h;
    CDHProjPrgDet line;
    h.m_strRowID = QStringLiteral("J1");
    ASSERT_EQ(h.TrgForIns(), 1);
    // The lines run after the head, as in a new bill's save. The head posts 3000 to day cost and
    // receivable, and the site ledger holds the 1000 of part 701.
    postLines(line, "projPrg", QStringLiteral("J1"));
    EXPECT_EQ(dayCost("projPrg"), QStringList{u"J1|3000|3000"_s});
    EXPECT_EQ(recv("projPrg"), QStringList{u"J1|3000|K1|P1"_s});
    EXPECT_EQ(site("projPrg"), QStringList{u"J1|701|1000"_s});
    // the line with the part got the site text, the quote kept
    EXPECT_EQ(one(QStringLiteral("select consSite from projPrgDet where projDetId=701")), u"一号楼'A/基础"_s);

    // modified as the bill save runs it, the lines first: every site row goes once, the head posts again
    for (const QString &key : rows(QStringLiteral("select projPrgDetId from projPrgDet where projPrgId='J1'"))) {
        // The lines pass through both triggers while their stored amount is still 1000. The site
        // row of 1500 expected below can therefore only come from the head's TrgForUpd in
        // modify(), which posts the lines again.
        lineRow(line, "projPrg", key);
        int ok = 0;
        EXPECT_EQ(line.TrgInsteadUpd(&ok), 0);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(line.TrgForUpd(), 1);
    }
    // 1500 on S1 and 2000 on S2 make the new head total of 3500, so head and lines are changed
    // together.
    modify(h, QStringLiteral("J1"), QStringLiteral("update projPrg set ttlPrgAmt=3500 where projPrgId='J1';update projPrgDet set prgAmt=1500 where projDetId=701"));
    EXPECT_EQ(dayCost("projPrg"), QStringList{u"J1|3500|3500"_s});
    EXPECT_EQ(recv("projPrg"), QStringList{u"J1|3500|K1|P1"_s});
    EXPECT_EQ(site("projPrg"), QStringList{u"J1|701|1500"_s});

    // a later bill of 0 passes and posts nothing; the earlier one is locked now
    progress("J2", "2024-06-01", "0", "0");
    CDHProjPrg later;
    later.m_strRowID = QStringLiteral("J2");
    EXPECT_EQ(later.TrgForIns(), 1);
    EXPECT_EQ(dayCost("projPrg").size(), 1);
    EXPECT_EQ(later.IsUpdRO(), 0);
    EXPECT_EQ(h.IsUpdRO(), 1);
    _st_dhAddInfoParam head;
    h.SetBillUpdHead(&head);
    EXPECT_EQ(head.strText, u"<b>提示：</b>由于本单业务日期之后进行了对应工程的【工程施工进度】或已经进行了对应工程的【工程竣工结算】，所以不能再修改该单据！"_s);
    {
        // The braces end this script before the next one is set up below.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(h.VerifyDel(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{u"有晚于当前进度日期的工程施工进度，不能删除该记录！"_s});
    }
    // a settlement locks the latest one with the contract's text
    run(QStringLiteral("insert into projSettle (projSettleId,settleDate,projContId,projectId) values ('E1',#2024-09-30#,'C1','P1')"));
    // J2 is the latest bill, so the date cannot hold it back. The refusal now comes from the
    // settlement, with a different text.
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(later.VerifyDel(), 0);
    EXPECT_EQ(boxes.texts(), QStringList{u"【工程承包合同】：“C1”已经结算，不能删除该记录！"_s});

    // deleting takes the head's rows and (through the lines) the site rows out
    run(QStringLiteral("delete from projSettle"));
    int ok = 0;
    h.TrgInsteadDel(&ok);
    EXPECT_EQ(ok, 1);
    // With the bill's id set and no deleted line named, the line hooker takes out the site rows of
    // the whole bill.
    line.m_strMainDORowID = QStringLiteral("J1");
    line.m_strDeledID.clear();
    line.TrgInsteadDel(&ok);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(dayCost("projPrg").isEmpty());
    EXPECT_TRUE(recv("projPrg").isEmpty());
    EXPECT_TRUE(site("projPrg").isEmpty());
}

TEST_P(ContPostTest, AutoLoadCarriesTheEarlierBillsAndLeavesTheOwnOutOnItsModifyPage)
{
    // a change adds 20 m3 to S1
    run(QStringLiteral("insert into projContChg (contChgId,contChgDate,projContId,projectId,chgTtlAmt) values ('G1',#2024-04-01#,'C1','P1',2000);"
                       "insert into projContChgDet (contChgId,projectId,subProjectId,subProjectName,projDetId,price,quantity,chgAmt) "
                       "values ('G1','P1','S1','土方',701,100,20,2000)"));
    progress("J1", "2024-05-01", "1000", "500");
    progress("J2", "2024-06-01", "2000", "0");
    // With 1000 and 500 in J1 and 2000 and 0 in J2, a new bill starts from 3000 on S1 and 500 on
    // S2. On the modify page, kind 4, the bill's own part is left out: J2 starts from 1000 and
    // 500, J1 from 2000 and 0. J1 thus counts J2 although J2 is later.
    struct Case { int pageKind; const char *prgId; QStringList lines; };
    // subProjectId|viewDetID|projectId|preCumlPrgQtty|cumlPrgQtty|cumlContQtty|preCumlPrgAmt|cumlPrgAmt|cumlContAmt
    const Case cases[] = {
        {0, "", {u"S1|S1/701|P1|3000|3000|120|3000|3000|12000"_s, u"S2|S2/|P1|500|500|100|500|500|5000"_s}},
        {4, "J2", {u"S1|S1/701|P1|1000|1000|120|1000|1000|12000"_s, u"S2|S2/|P1|500|500|100|500|500|5000"_s}},
        {4, "J1", {u"S1|S1/701|P1|2000|2000|120|2000|2000|12000"_s, u"S2|S2/|P1|0|0|100|0|0|5000"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prgId);
        kp::html::DomDocument doc;
        // The statement is built from these two fields, the contract and the bill being edited. A
        // new bill has an empty id.
        doc.writePage(QStringLiteral("<html><body><form><input name=projContId value='C1'><input name=projPrgId value='%1'></form></body></html>")
                          .arg(QLatin1String(c.prgId)));
        _st_kpDOHook b;
        b.pDocInter = &doc;
        b.nPageKind = c.pageKind;
        CDHProjPrgDet det;
        det.Init(&b);
        QString sql;
        ASSERT_EQ(det.SetAutoLoadSql(sql), 1);
        QStringList got;
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        // The statement is run as it stands, and its rows are compared in the order it gives them:
        // S1 before S2.
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (const char *col : {"subProjectId", "viewDetID", "projectId", "preCumlPrgQtty", "cumlPrgQtty", "cumlContQtty", "preCumlPrgAmt",
                                    "cumlPrgAmt", "cumlContAmt"}) {
                QString v;
                rs.GetFldVal(QString::fromLatin1(col), v);
                bool ok = false;
                const KpMoney m = KpMoney::fromDb(v, &ok);
                cells << (v.isEmpty() || !ok ? v : m.toString());
            }
            got << cells.join(u'|');
        }
        EXPECT_EQ(got, c.lines);
    }
    // the view itself cumulates every bill
    EXPECT_EQ(tab(QStringLiteral("select viewDetID,cumlPrgAmt,cumlContAmt from v_projContCumlInfo where projContId='C1' order by viewDetID")),
              (QStringList{u"S1/701|3000|12000"_s, u"S2/|500|5000"_s}));

    // after the load: the other bills' total as the previous cumulation, the rows' sum as this period
    for (const char *prgId : {"", "J2"}) {
        kp::html::DomDocument doc;
        // The ratio starts at 9 so that clearing it can be seen, and the sum has six decimals so
        // that copying it unchanged can be seen.
        doc.writePage(QStringLiteral("<html><body><form><input name=projContId value='C1'><input name=projPrgId value='%1'>"
                                     "<input name=preCumlTtlPrgAmt><input name=cumlTtlPrgAmt><input name=ttlPrgAmt>"
                                     "<input name=cumlTtlAmtRat value='9'><input name=prgAmt_sum value='0.000000'></form></body></html>")
                          .arg(QLatin1String(prgId)));
        _st_kpDOHook b;
        b.pDocInter = &doc;
        CDHProjPrgDet det;
        det.Init(&b);
        // Both rounds leave the page kind at its default, so the bill's id on the page is the one
        // difference between them.
        QStringList in, out;
        EXPECT_EQ(det.CommonProc(KpHookCmd::afterAutoLoad, in, out), 1);
        // The two bills make 3000 + 500 = 3500. With J2 named on the page its 2000 drops out and
        // 1500 remains. This period's sum is still 0, so the previous and the new cumulation are
        // equal.
        const QString before = *prgId ? u"1500.00"_s : u"3500.00"_s;
        EXPECT_EQ(doc.attribute(doc.element(u"preCumlTtlPrgAmt"_s), u"value"_s), before);
        EXPECT_EQ(doc.attribute(doc.element(u"cumlTtlPrgAmt"_s), u"value"_s), before);
        EXPECT_EQ(doc.attribute(doc.element(u"ttlPrgAmt"_s), u"value"_s), u"0.000000"_s);
        EXPECT_EQ(doc.attribute(doc.element(u"cumlTtlAmtRat"_s), u"value"_s), QString());
    }
}

TEST_P(ContPostTest, ARowDeletedFromTheQueryLowersEveryLedger)
{
    // the contract total 0 leaves the ratio empty; a total gives the rounded ratio
    struct Case { const char *contTotal; const char *ratio; };
    // After the deletion the cumulated amount is 1000. Against a contract total of 20000 that is 5
    // percent, and a total of 0 must give an empty ratio instead of a division by zero.
    const Case cases[] = {{"0", ""}, {"20000", "5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contTotal);
        run(QStringLiteral("delete from projPrg;delete from projPrgDet;delete from v_dayProjCost;delete from v_spiBill;delete from v_consSiteCost"));
        progress("J1", "2024-05-01", "1200", "800");
        // The cumulation of 2200 stands for 200 of earlier bills and this bill's 2000. Deleting
        // the line of 1200 has to lower both head figures by 1200: 2000 to 800 and 2200 to 1000.
        run(QStringLiteral("update projPrg set cumlTtlPrgAmt=2200,cumlTtlContAmt=%1 where projPrgId='J1'").arg(QLatin1String(c.contTotal)));
        CDHProjPrg h;
        CDHProjPrgDet line;
        h.m_strRowID = QStringLiteral("J1");
        ASSERT_EQ(h.TrgForIns(), 1);
        postLines(line, "projPrg", QStringLiteral("J1"));
        // This row has the same line id but another table name. Lowering by the line id alone
        // would change its 7.
        run(QStringLiteral("insert into v_consSiteCost (tblName,billId,billDetId,projectId,projDetId,consOPValue) values ('projPrgOther','X','%1','P1',701,7)")
                .arg(one(QStringLiteral("select projPrgDetId from projPrgDet where projDetId=701"))));
        CDHProjPrgDetDq dq;
        QStringList in, out;
        // The hooker first has to tell the query that rows may be deleted from it at all.
        EXPECT_EQ(dq.CommonProc(KpHookCmd::canDelDQRec, in, out), 1);
        dq.m_strRowID = one(QStringLiteral("select projPrgDetId from projPrgDet where projDetId=701"));
        int ok = 0;
        EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
        ASSERT_EQ(ok, 1) << qPrintable(dq.m_strMsg);
        EXPECT_EQ(tab(QStringLiteral("select ttlPrgAmt,cumlTtlPrgAmt,cumlTtlAmtRat from projPrg")), QStringList{u"800|1000|"_s + QLatin1String(c.ratio)});
        EXPECT_EQ(dayCost("projPrg"), QStringList{u"J1|800|800"_s});
        EXPECT_EQ(recv("projPrg"), QStringList{u"J1|800|K1|P1"_s});
        // The site row is lowered by 1200 and stays with 0. It is not removed.
        EXPECT_EQ(site("projPrg"), QStringList{u"J1|701|0"_s});
        EXPECT_EQ(tab(QStringLiteral("select consOPValue from v_consSiteCost where tblName='projPrgOther'")), QStringList{u"7"_s});
    }
    // a later bill or a settlement refuses
    progress("J2", "2024-06-01", "100", "0");
    // The loop tells the two reasons apart by the word 结算 in the text. In the second round J2 is
    // removed before the settlement is stored, so each refusal has one cause.
    const char *texts[] = {"有晚于当前进度日期的施工进度，不能删除该记录！", "本单业务日期之后进行了对应工程的【工程竣工结算】，不能删除该记录！"};
    for (const char *text : texts) {
        if (QString::fromUtf8(text).contains(u"结算"_s))
            run(QStringLiteral("delete from projPrgDet where projPrgId='J2';delete from projPrg where projPrgId='J2';"
                               "insert into projSettle (projSettleId,settleDate,projContId,projectId) values ('E1',#2024-09-30#,'C1','P1')"));
        CDHProjPrgDetDq dq;
        // The line of S2 is found by its missing part.
        dq.m_strRowID = one(QStringLiteral("select projPrgDetId from projPrgDet where projPrgId='J1' and projDetId is null"));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        int ok = 1;
        // For a row deleted from the query the lock is checked inside TrgInsteadDel itself, which
        // brings up the box and sets ok from 1 to 0. No VerifyDel call comes before it.
        dq.TrgInsteadDel(&ok);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(text)});
    }
    // The two refused deletions left the 800 as it was.
    EXPECT_EQ(dayCost("projPrg"), QStringList{u"J1|800|800"_s});
}

TEST_P(ContPostTest, AnImportedProgressChecksItsPreviousCumulation)
{
    progress("J1", "2024-05-01", "1000", "500");
    progress("J2", "2024-06-01", "300", "0");
    // J1 is the first bill, so its cumulation equals its own amounts: 1000 on S1 and 500 on S2.
    // These are the figures J2 must state as its previous cumulation.
    run(QStringLiteral("update projPrgDet set cumlPrgQtty=prgQtty,cumlPrgAmt=prgAmt where projPrgId='J1'"));
    struct Case { const char *preQtty; const char *preAmt; const char *text; };
    // The quantity and the amount are each wrong by 1 in one case, and each has its own text. With
    // both at 1000 the bill passes and the text stays empty.
    const Case cases[] = {
        {"999", "1000", " 合同编号：“C1”中 施工部位：“”子项目编号：“S1”子项目名称：“土方” 填写的“至上期完成量”不正确，请重新填写！"},
        {"1000", "999", " 合同编号：“C1”中 施工部位：“”子项目编号：“S1”子项目名称：“土方” 填写的“至上期累计产值”不正确，请重新填写！"},
        {"1000", "1000", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preQtty);
        // S2 is given its correct 500 in each case, so S1 alone can be refused. The site columns
        // are emptied, which is why the place between the quotes in the message is blank.
        run(QStringLiteral("update projPrgDet set preCumlPrgQtty=%1,preCumlPrgAmt=%2 where projPrgId='J2' and subProjectId='S1';"
                           "update projPrgDet set preCumlPrgQtty=500,preCumlPrgAmt=500 where projPrgId='J2' and subProjectId='S2';"
                           "update projPrgDet set consSite=null,PPId=null")
                .arg(QLatin1String(c.preQtty), QLatin1String(c.preAmt)));
        CDHProjPrg h;
        // The check belongs to record mode, as an import runs it, and its text is read from
        // m_strMsg.
        QHash<QString, QString> map;
        h.m_bUseValMap = 1;
        h.m_pValMap = &map;
        h.m_strRowID = QStringLiteral("J2");
        EXPECT_EQ(h.TrgForIns(), *c.text ? 0 : 1);
        EXPECT_EQ(h.m_strMsg, QString::fromUtf8(c.text));
    }
    // the import's totals: the project's contract and changes, the ratio of the cumulation
    CDHProjPrg h;
    // VerifyIns reads the project and the cumulated amount from the map and writes its results
    // back into it: the contract total of 15000.00 and the ratio 1800 / 15000 = 12.00 percent.
    QHash<QString, QString> map{{u"projectId"_s, u"P1"_s}, {u"cumlTtlPrgAmt"_s, u"1800"_s}};
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    EXPECT_EQ(h.VerifyIns(), 1);
    EXPECT_EQ(map.value(u"cumlTtlContAmt"_s), u"15000.00"_s);
    EXPECT_EQ(map.value(u"cumlTtlAmtRat"_s), u"12.00"_s);
    // An amount that is no number makes VerifyIns return 0, so the import can refuse the record
    // before it is stored.
    map[u"cumlTtlPrgAmt"_s] = u"12a"_s;
    EXPECT_EQ(h.VerifyIns(), 0);
    CDHProjPrgDet det;
    // The line has its own ratio, rounded to two decimals: 1000 / 3000 gives 33.33.
    QHash<QString, QString> row{{u"cumlContAmt"_s, u"3000"_s}, {u"cumlPrgAmt"_s, u"1000"_s}};
    det.m_bUseValMap = 1;
    det.m_pValMap = &row;
    EXPECT_EQ(det.VerifyIns(), 1);
    EXPECT_EQ(row.value(u"cumlAmtRat"_s), u"33.33"_s);
}

TEST_P(ContPostTest, SettlementMarksTheContractAndPostsWhatIsOwed)
{
    struct Case { const char *debt; const char *debtS1; QStringList day; QStringList sites; };
    // A settlement that owes nothing still marks the contract but posts no row. In the second case
    // 3000 of the 5000 lies on part 701, and the 2000 of S2 makes no site row.
    const Case cases[] = {{"0", "0", {}, {}}, {"5000", "3000", {u"E1|5000|5000"_s}, {u"E1|701|3000"_s}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.debt);
        // The contract's mark is set back by hand so that each round has to set it anew.
        run(QStringLiteral("delete from projSettle;delete from projSettleDet;update projCont set isSettled='否'"));
        settlement("E1", c.debt, c.debtS1);
        CDHProjSettle h;
        CDHProjSettleDet line;
        h.m_strRowID = QStringLiteral("E1");
        ASSERT_EQ(h.TrgForIns(), 1);
        postLines(line, "projSettle", QStringLiteral("E1"));
        EXPECT_EQ(one(QStringLiteral("select isSettled from projCont where projContId='C1'")), u"是"_s);
        EXPECT_EQ(dayCost("projSettle"), c.day);
        // The receivable ledger must have as many rows as day cost: none for 0, one for 5000.
        EXPECT_EQ(recv("projSettle").size(), c.day.size());
        EXPECT_EQ(site("projSettle"), c.sites);
        // modified (the lines first, then the head): one row each
        for (const QString &key : rows(QStringLiteral("select projSettleDetId from projSettleDet"))) {
            // The lines run both triggers before the head is modified, in the order of the bill
            // save.
            lineRow(line, "projSettle", key);
            int ok = 0;
            line.TrgInsteadUpd(&ok);
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(line.TrgForUpd(), 1);
        }
        // The memo changes and the amounts do not, so the ledgers must look exactly as before. A
        // posting that was not taken back first would show as a second row.
        modify(h, QStringLiteral("E1"), QStringLiteral("update projSettle set memo='x'"));
        EXPECT_EQ(dayCost("projSettle"), c.day);
        EXPECT_EQ(site("projSettle"), c.sites);
        EXPECT_EQ(one(QStringLiteral("select isSettled from projCont where projContId='C1'")), u"是"_s);
        // deleted: unmarked, the rows gone
        int ok = 0;
        // Deleting the head takes the mark off the contract, and the line hooker below removes the
        // site rows by the bill's id.
        h.TrgInsteadDel(&ok);
        EXPECT_EQ(ok, 1);
        line.m_strMainDORowID = QStringLiteral("E1");
        line.TrgInsteadDel(&ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(one(QStringLiteral("select isSettled from projCont where projContId='C1'")), u"否"_s);
        EXPECT_TRUE(dayCost("projSettle").isEmpty());
        EXPECT_TRUE(recv("projSettle").isEmpty());
        EXPECT_TRUE(site("projSettle").isEmpty());
    }
}

TEST_P(ContPostTest, SettlementLoadsTheContractLinesAndCopiesTheSixSums)
{
    run(QStringLiteral("insert into projContChg (contChgId,contChgDate,projContId,projectId,chgTtlAmt) values ('G1',#2024-04-01#,'C1','P1',2000);"
                       "insert into projContChgDet (contChgId,projectId,subProjectId,subProjectName,projDetId,price,quantity,chgAmt) "
                       "values ('G1','P1','S1','土方',701,100,20,2000)"));
    claim("SP1", "600");
    // This id is not in the contract, so the view has to bring the claim in as a third line.
    run(QStringLiteral("insert into projClaimDet (projClaimId,projectId,subProjectId,subProjectName,claimAmt) values ('SP1','P1','GCSPZKP-1','返工',600)"));
    // Per line, S1 settles at 10000 + 2000 = 12000 and owes 12000 - 4000 = 8000, and S2 owes 5000
    // - 1000 = 4000. The claim's line settles at 600 but owes 0, because a claim posts its own
    // receivable.
    progress("J1", "2024-05-01", "4000", "1000");
    // per line: contract, change, claim, settlement, progress, owed
    EXPECT_EQ(tab(QStringLiteral("select subProjectId,contAmt,chgAmt,claimAmt,settleAmt,cumlPrgAmt,debtAmt from v_projStlInfo where projContId='C1' order by subProjectId")),
              (QStringList{u"GCSPZKP-1|0|0|600|600|0|0"_s, u"S1|10000|2000|0|12000|4000|8000"_s, u"S2|5000|0|0|5000|1000|4000"_s}));
    kp::html::DomDocument doc;
    QString page = QStringLiteral("<html><body><form>");
    // Each entry names the sum field under the rows, the head field it goes to and the value. They
    // agree with the lines above: 15000 + 2000 + 600 = 17600 settled and 8000 + 4000 = 12000 owed.
    const char *pairs[][3] = {{"contAmt_sum", "contTtlAmt", "15000"}, {"chgAmt_sum", "chgTtlAmt", "2000"}, {"claimAmt_sum", "claimTtlAmt", "600"},
                              {"settleAmt_sum", "settleTtlAmt", "17600"}, {"cumlPrgAmt_sum", "cumlTtlPrgAmt", "5000"}, {"debtAmt_sum", "debtTtlAmt", "12000"}};
    for (const auto &p : pairs)
        page += QStringLiteral("<input name=%1 value='%2'><input name=%3>").arg(QLatin1String(p[0]), QLatin1String(p[2]), QLatin1String(p[1]));
    doc.writePage(page + QStringLiteral("</form></body></html>"));
    _st_kpDOHook b;
    b.pDocInter = &doc;
    CDHProjSettleDet det;
    det.Init(&b);
    QStringList in, out;
    // An unknown command returns 0, which tells the caller that the hooker did nothing. The known
    // one returns 1.
    EXPECT_EQ(det.CommonProc(u"other"_s, in, out), 0);
    EXPECT_EQ(det.CommonProc(KpHookCmd::afterAutoLoad, in, out), 1);
    for (const auto &p : pairs)
        EXPECT_EQ(doc.attribute(doc.element(QLatin1String(p[1])), u"value"_s), QLatin1String(p[2])) << p[1];
}

TEST_P(ContPostTest, UnderApprovalOnlyTheLastStepPostsAndWithdrawingRemoves)
{
    claim("SP1", "8000");
    progress("J1", "2024-05-01", "1000", "0");
    // With the whole 700 on S1 the S2 line gets 0, so the settlement's one site row holds 700.
    settlement("E1", "700", "700");
    CDHProjClaim claimHead;
    CDHProjPrg prgHead;
    CDHProjSettle settleHead;
    struct Case { const char *table; const char *key; CKpDOHooker *head; QStringList rows; };
    // The heads are driven through their common base class, so one loop covers the three families.
    const Case cases[] = {
        {"projClaim", "SP1", &claimHead, {u"SP1||8000"_s}},
        {"projPrg", "J1", &prgHead, {u"J1|1000|1000"_s}},
        {"projSettle", "E1", &settleHead, {u"E1|700|700"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // The approval settings are emptied in each round, which leaves just the current table
        // under approval.
        run(QStringLiteral("delete from _tq_auditCfg"));
        approval(c.table);
        c.head->m_strRowID = QLatin1String(c.key);
        // Outside the approval both triggers report success but post nothing, so the bill is saved
        // and waits.
        c.head->m_bInAudit = 0;
        EXPECT_EQ(c.head->TrgForIns(), 1);
        EXPECT_EQ(c.head->TrgForUpd(), 1);
        EXPECT_TRUE(dayCost(c.table).isEmpty());
        // TrgForFinishAudit posts the bill's rows, and TrgCancelFinishAudit takes the head's rows
        // out again.
        c.head->m_bInAudit = 1;
        EXPECT_EQ(c.head->TrgForFinishAudit(), 1);
        EXPECT_EQ(dayCost(c.table), c.rows);
        EXPECT_EQ(recv(c.table).size(), 1);
        EXPECT_EQ(c.head->TrgCancelFinishAudit(), 1);
        EXPECT_TRUE(dayCost(c.table).isEmpty());
        EXPECT_TRUE(recv(c.table).isEmpty());
    }
    // the settlement's mark follows its approval; the lines' site rows stay until the lines withdraw
    EXPECT_EQ(one(QStringLiteral("select isSettled from projCont")), u"否"_s);
    // No line hooker has run up to here, so these site rows were written by the heads when the
    // approval finished. The heads' withdrawal leaves them to the lines.
    EXPECT_EQ(site("projPrg"), QStringList{u"J1|701|1000"_s});
    EXPECT_EQ(site("projSettle"), QStringList{u"E1|701|700"_s});
    CDHProjPrgDet prgLine;
    CDHProjSettleDet settleLine;
    // The casts give the list one element type, so both line hookers run through the same calls.
    for (CKpContSiteLine *line : {static_cast<CKpContSiteLine *>(&prgLine), static_cast<CKpContSiteLine *>(&settleLine)}) {
        line->m_bInAudit = 1;
        // The withdrawal finds the site rows by the bill's id, which has to match the line's own
        // family.
        line->m_strMainDORowID = line == &prgLine ? u"J1"_s : u"E1"_s;
        EXPECT_EQ(line->TrgCancelFinishAudit(), 1);
    }
    EXPECT_TRUE(site("projPrg").isEmpty());
    EXPECT_TRUE(site("projSettle").isEmpty());
}

TEST_P(ContPostTest, ContractStatisticGivesEachProjectsTotalsAndItsBills)
{
    // P2 has a contract of its own, so totals that leak from one project into the other would
    // show.
    run(QStringLiteral("insert into projCont (projContId,contDate,projectId,custId,contTtlAmt) values ('C2',#2024-03-05#,'P2','K2',40000);"
                       "insert into projContChg (contChgId,contChgDate,projContId,projectId,chgTtlAmt) values ('G1',#2024-04-01#,'C1','P1',2000)"));
    // The customer's claim counts against the contract: 15000 + 2000 - 500 = 16500 for P1.
    claim("SP1", "500", "客户");
    progress("J1", "2024-05-01", "1000", "500");
    // No hooker runs in this test, so the statistic must read the bills themselves and not the
    // ledgers. The receipt of 99 belongs to project '00' and must appear in neither P1 nor P2.
    run(QStringLiteral("insert into projPrg (projPrgId,projPrgDate,projContId,projectId,ttlPrgAmt) values ('J9',#2024-05-02#,'C2','P2',7000);"
                       "insert into projSettle (projSettleId,settleDate,projContId,projectId,settleTtlAmt) values ('E9',#2024-09-01#,'C2','P2',39000);"
                       "insert into payIn (payInId,payInDate,projectId,payInValue) values ('SK1',#2024-06-01#,'P1',1200);"
                       "insert into payIn (payInId,payInDate,projectId,payInValue) values ('SK2',#2024-06-01#,'00',99)"));
    // P1 counts five bills: the contract, the change, the claim, the progress and the receipt. P2
    // counts three: the contract, the progress and the settlement.
    EXPECT_EQ(tab(QStringLiteral("select projectId,projectName,billCount,contAmt,chgAmt,claimAmt,ttlContAmt,prgAmt,settleAmt,recvAmt from v_projContStat order by projectId")),
              (QStringList{u"P1|东区工程|5|15000|2000|-500|16500|1500|0|1200"_s, u"P2|西区工程|3|40000|0|0|40000|7000|39000|0"_s}));
    // The bills come by date, from the contract of 2024-03-01 to the receipt of 2024-06-01. The
    // receipt names no contract, so its last cell is empty.
    EXPECT_EQ(tab(QStringLiteral("select billType,billId,tblName,projContId from v_projContStat_bill where projectId='P1' order by billDate,billId")),
              (QStringList{u"工程承包合同|C1|projCont|C1"_s, u"承包合同变更|G1|projContChg|C1"_s, u"工程承包索赔|SP1|projClaim|C1"_s,
                           u"工程施工进度|J1|projPrg|C1"_s, u"收款单|SK1|payIn|"_s}));
}

}  // namespace contpost_test
