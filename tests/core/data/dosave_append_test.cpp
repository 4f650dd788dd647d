// The save engine on bills: detail rows appended to an existing bill, imported detail rows that read
// their main row from the workbook's sheet, and temporary bill ids of the login-server mode.
#include "tests/core/data/AgentFixture.h"
#include "tests/core/data/DOSaveFixture.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/save/DOSave.h"
#include "core/base/DataDefine.h"
#include "platform/html/DomDocument.h"

#include <QDate>
#include <QRegularExpression>

namespace dosave_append_test {

using dosavetest::fields;

// the approval object sits where the other save-engine suites expect it (its index is looked up once)
enum : quint32 { DO_BILL = 1, DO_DET = 2, DO_AUDIT = 3, DO_COUNT = 6 };

// SetUp fills slots 1, 2, 3 and 5 and leaves 0 and 4 blank, so DO_COUNT must stay above 5. The
// arrays are handed to KP_SetCatalog, and a test that later changes g_aspec relies on the catalog
// seeing the change.
_VIEW_ATTR_ g_ava[DO_COUNT];
_st_kpModule_ g_amods[2];
_VIEW_SPECIAL_ATTR_ g_aspec[2];


// Hooks of the main bill. A test sets allow, failAppend or failAfter before a save and afterwards
// reads which row id each hook was given, which shows when a temporary id had already become the
// formal number.
class BillHooker : public CKpDOHooker
{
public:
    // Answer to the question whether detail rows may be appended to an existing bill; with 0 a
    // repeated contract is a plain duplicate.
    int allow = 1;
    int failAppend = 0;
    int failAfter = 0;
    int appended = 0;
    QString verifyRow, afterRow, appendRow, seenContract;
    int CommonProc(const QString &cmd, QStringList &, QStringList &) override
    {
        return cmd == KpHookCmd::canAppendDTRec ? allow : 0;
    }
    int VerifyIns() override
    {
        // Runs before the insert, so with temporary ids this is still the temporary one, while
        // TrgForIns records the formal number.
        verifyRow = m_strRowID;
        return 1;
    }
    int TrgForIns() override
    {
        afterRow = m_strRowID;
        // The message is set on success too. It may reach strErr only when the hook returns 0,
        // which the successful cases check by expecting an empty error.
        m_strMsg = QStringLiteral("过账失败");
        return failAfter ? 0 : 1;
    }
    int TrgForAppendDTRec() override
    {
        ++appended;
        appendRow = m_strRowID;
        m_strMsg = QStringLiteral("追加后处理失败");
        return failAppend ? 0 : 1;
    }
};

// Hook of the detail rows. The detail object has no contract field, so a value found here can only
// come from the main row that was read for the detail row.
class DetailHooker : public CKpDOHooker
{
public:
    QString seenContract;
    int VerifyIns() override
    {
        seenContract = m_pValMap ? m_pValMap->value(QStringLiteral("contract")) : QString();
        return 1;
    }
};

class DOSaveAppendTest : public AgentTest
{
protected:
    BillHooker bill;
    DetailHooker det;

    void SetUp() override
    {
        AgentTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before agent is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The arrays are global and keep what an earlier test wrote into them.
        for (auto &v : g_ava)
            v = _VIEW_ATTR_{};
        g_ava[DO_BILL].doName = QStringLiteral("apBill");
        g_ava[DO_BILL].caption = QStringLiteral("合同单");
        g_ava[DO_BILL].viewKind = KP_VK_BILL;
        // This link makes apDet the detail of apBill; appending, the duplicate check and the
        // totals work on that pair.
        g_ava[DO_BILL].detailDO[0] = DO_DET;
        g_ava[DO_BILL].hooker = &bill;
        g_ava[DO_DET].doName = QStringLiteral("apDet");
        g_ava[DO_DET].caption = QStringLiteral("明细");
        g_ava[DO_DET].viewKind = KP_VK_NONE;
        g_ava[DO_DET].hooker = &det;
        g_ava[DO_AUDIT].doName = QStringLiteral("billAudit");
        g_ava[5].doName = QStringLiteral("idInfo");
        g_amods[0] = {0, 1, 5, QStringLiteral("工程管理"), 0};
        g_amods[1] = {1, 0, 0, QString(), 0};
        g_aspec[0] = {DO_BILL, QString()};
        g_aspec[1] = {0, QString()};
        // The catalog comes first, then the blocks for DO_COUNT objects, and only then fields and
        // table names, which are written into those blocks. TearDown goes the opposite way.
        KP_SetCatalog(DO_COUNT, 1, g_ava, g_aspec, g_amods);
        KP_AllocDODefines(DO_COUNT);
        KP_SetDOFields(DO_BILL, fields({{u"billId", u"单据编号", u"varchar", u"30", u"false", u"", u'2'},
                                        {u"contract", u"合同", u"varchar", u"20", u"false", u"", u'0'},
                                        {u"title", u"标题", u"varchar", u"20", u"true", u"", u'0'},
                                        {u"qtySum", u"合计数量", u"int", u"", u"true", u"", u'0'}}));
        GetDOBlock(DO_BILL)->tableName = QStringLiteral("apBill");
        // Comma-separated field names. When appending is allowed, an existing bill with the same
        // value in such a field is the one that receives the rows.
        GetDOBlock(DO_BILL)->dupCheckCfg = QStringLiteral("contract");
        KP_SetDOFields(DO_DET, fields({{u"detId", u"序号", u"int", u"", u"true", u"", u'1'},
                                       {u"billId", u"单据编号", u"varchar", u"30", u"false", u"", u'0'},
                                       {u"item", u"项目", u"varchar", u"20", u"false", u"", u'0'},
                                       {u"qty", u"数量", u"int", u"", u"true", u"", u'0'}}));
        GetDOBlock(DO_DET)->tableName = QStringLiteral("apDet");
        KP_SetDOFields(DO_AUDIT, fields({{u"billAuditId", u"编号", u"int", u"", u"true", u"", u'0'}}));
        KP_SetDOFields(5, fields({{u"id", u"编号", u"int", u"", u"true", u"", u'0'}}));
        // The counter gives the two seeded detail rows detId 1 and 2, and the import test relies
        // on that when it deletes detId>2 between its cases.
        for (const char *sql : {
                 "create table _tq_opLog (userID text(20), userName text(50), operation text(20), doName text(50), billID text(50))",
                 "create table _tq_sysModCfg (doName text(50), getNoWay long, useSvAndPrint long, defPrintST long, enableAttach long, "
                 "autoSMSToNextAuditor long)",
                 "create table _tq_sysModDTCfg (modDTCfgId counter primary key, doName text(64), dtName text(64), "
                 "ctmDtCNName text(64))",
                 "create table apBill (billId text(30) not null primary key, contract text(20), title text(20), qtySum long)",
                 "create table apDet (detId counter primary key, billId text(30), item text(20), qty long)",
                 "insert into apBill values ('B1', 'HT1', '标题一', null)",
                 "insert into apBill values ('B2', 'HT2', '标题二', null)",
                 "insert into apDet (billId, item, qty) values ('B1', '砖', 1)",
                 "insert into apDet (billId, item, qty) values ('B2', '砖', 1)",
             })
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
        g_strCurrUserName = QStringLiteral("张三");
        // Parts of a system-made bill number: prefix, date pattern and width of the running
        // number. A first bill saved in March 2024 gets HT-2403-001.
        g_mapIdInfo = {{"apBillLen", "3"}, {"apBillPre", "HT"}, {"apBillDate", "sysDate"}, {"apBillType", "%y%m"}};
    }
    void TearDown() override
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_strCurrUserName.clear();
        g_mapIdInfo.clear();
        // Only the approval test switches this on; it is global and would reach into later tests.
        g_bAuditFunc = 0;
        AgentTest::TearDown();
    }
    // An empty literal is stored as an empty value, not left out, so v.keys() still names the
    // field when the record is prepared.
    static KpValueMap vals(std::initializer_list<std::pair<const char *, const char *>> kv)
    {
        KpValueMap m;
        for (auto &p : kv)
            m.insert(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
        return m;
    }
    // The import loads the main sheet into a table of its connection named after the sheet.
    void loadMainSheet(_stImpRunCtx &ctx, std::initializer_list<std::array<const char *, 3>> rows)
    {
        // Names and column lists run in parallel: index 0 is the main sheet, index 1 the detail
        // sheet. The column 备注 matches no field of apBill, and qtySum has no column here, so
        // neither may show up among the main fields.
        ctx.saSheetNames = {QStringLiteral("合同单"), QStringLiteral("明细")};
        ctx.saSheetCols = {{QStringLiteral("单据编号"), QStringLiteral("合同"), QStringLiteral("标题"), QStringLiteral("备注")},
                           {QStringLiteral("单据编号"), QStringLiteral("项目"), QStringLiteral("数量")}};
        // A failed ASSERT leaves only this helper, so callers test HasFatalFailure afterwards. The
        // table stays until it is dropped, and a test that calls this in a loop drops it at the
        // end of each round.
        ASSERT_TRUE(agent->Execute(QStringLiteral(
            "create temp table [合同单] ([单据编号] varchar(30), [合同] varchar(20), [标题] varchar(20), [备注] varchar(20))")))
            << qPrintable(runLog().right(600));
        for (const auto &r : rows)
            ASSERT_TRUE(agent->Execute(QStringLiteral("insert into [合同单] values ('%1','%2','%3','')")
                                           .arg(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]))));
    }
    // Stores one detail row the way the import does, with DO_BILL as its main object. Returns 0
    // with the reason in err when either the preparation or the insert refuses; err is filled on
    // success too, so that callers can print it.
    int importDetail(_stImpRunCtx &ctx, const KpValueMap &v, QString &err)
    {
        _stDOSaveParam rec;
        if (!PrepareDOSaveParam(&ctx, DO_DET, rec, DO_BILL, v.keys())) {
            err = rec.strErr;
            return 0;
        }
        QString key;
        // The fourth argument is 0 for a detail row, where the saves of the main bill pass 1.
        const int ok = InsertDORecord(rec, key, v, 0, 1);
        err = rec.strErr;
        return ok;
    }
    // Renders a bill's detail rows as item:qty in the order they were inserted. A null reads as
    // empty text, so a row without quantity gives "瓦:". A failed query gives "<error>", which
    // equals none of the expected texts.
    QString details(const char *billId)
    {
        CKpRs rs;
        QStringList out;
        if (!rs.GetRs(QStringLiteral("select item, qty from apDet where billId='%1' order by detId").arg(QString::fromUtf8(billId))))
            return QStringLiteral("<error>");
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString a, b;
            rs.GetFldVal(short(0), a);
            rs.GetFldVal(short(1), b);
            out << a + u':' + b;
        }
        return out.join(u',');
    }
};

// An imported bill whose contract names an existing bill: its detail rows go to that bill, which is
// then checked for the duplicates the appending made.
TEST_P(DOSaveAppendTest, ImportAppendsToTheExistingBill)
{
    struct Case {
        const char *name;
        int marked;          // the import's append map already knows the bill
        // dup and unique go to the detail object's dupCheckCfg and uniqueCfg. Names in the first
        // are checked one by one, names in the second together as a group.
        const char *item, *qty, *dup, *unique;
        std::initializer_list<int> answers;
        int failAppend;
        const char *err;     // empty: appended
    };
    // B1 already holds 砖 with quantity 1. Adding 砖:2 repeats the item and fails the single-field
    // check, but the group qty,item sees 1/砖 and 2/砖 and passes; adding 砖:1 repeats the group. The
    // |confirm| suffix turns that refusal into a question. Marked cases get no question about
    // appending, so their answers hold only the one about the group.
    const Case cases[] = {
        {"asked yes", 0, "瓦", "2", "item", "", {IDYES}, 0, ""},
        {"marked by the import", 1, "瓦", "2", "item", "", {}, 0, ""},
        {"asked no", 0, "瓦", "2", "item", "", {IDNO}, 0, "合同=“HT1” 的【合同单】已经存在，用户选择了不再导入该记录。"},
        {"duplicate field", 0, "砖", "2", "item", "", {IDYES}, 0, "新追加的【明细】记录与现有【明细】记录冲突，产生了多条“项目”=砖的记录！"},
        {"duplicate group", 1, "砖", "1", "", "qty,item", {}, 0,
         "新追加的【明细】记录与现有【明细】记录冲突，产生了多条数量=“1”，项目=“砖”的记录！"},
        {"group differs", 1, "砖", "2", "", "qty,item", {}, 0, ""},
        {"group confirmed", 1, "砖", "1", "", "qty,item|confirm|", {IDYES}, 0, ""},
        {"group refused", 1, "砖", "1", "", "qty,item|confirm|", {IDNO}, 0,
         "新追加的【明细】记录与现有【明细】记录冲突，产生了多条数量=“1”，项目=“砖”的记录！"},
        {"hooker refuses", 1, "瓦", "2", "item", "", {}, 1, "追加后处理失败"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes rows added by the previous case and keeps the two seeded ones.
        ASSERT_TRUE(agent->Execute(QStringLiteral("delete from apDet where detId>2")));
        ASSERT_TRUE(agent->Execute(QStringLiteral("delete from _tq_opLog")));
        GetDOBlock(DO_DET)->dupCheckCfg = QString::fromUtf8(c.dup);
        GetDOBlock(DO_DET)->uniqueCfg = QString::fromUtf8(c.unique);
        bill.failAppend = c.failAppend;
        bill.appended = 0;
        // the bill's total is recomputed over its old and new rows
        g_aspec[0].attrs = QStringLiteral("|impCalc=qtySum=sum(apDet.qty)|");
        // Cleared so that a total left by the previous case cannot pass for a new one.
        ASSERT_TRUE(agent->Execute(QStringLiteral("update apBill set qtySum=null")));
        _stImpRunCtx ctx;
        ctx.strTransName = QStringLiteral("imp");
        // the file keeps the existing number when the import marked it, else a number of its own
        const char *fileKey = c.marked ? "B1" : "F1";
        // Maps the bill number in the file to the key under which its detail rows are stored. They
        // therefore land under TMP1 first and move to B1 only when the main record is saved.
        ctx.mapKey.insert(QString::fromUtf8(fileKey), QStringLiteral("TMP1"));
        if (c.marked)
            ctx.mapAppend.insert(QStringLiteral("B1"), QStringLiteral("1"));
        loadMainSheet(ctx, {{fileKey, "HT1", "新标题"}});
        if (HasFatalFailure())
            return;
        QString err;
        // The detail row is saved before its main record, so its contract has to come from the
        // sheet table; apBill has no row for F1 or TMP1.
        ASSERT_EQ(importDetail(ctx, vals({{"billId", fileKey}, {"item", c.item}, {"qty", c.qty}}), err), 1) << qPrintable(err);
        EXPECT_EQ(det.seenContract, QStringLiteral("HT1"));
        EXPECT_EQ(details("TMP1"), QString::fromUtf8(c.item) + u':' + QString::fromUtf8(c.qty));

        // Installed after the detail save, so the scripted answers are left for the main record.
        // "asked no" uses its single answer on the append question and ends there.
        kp::test::MessageBoxScript box;
        for (int a : c.answers)
            box.answer(a);
        _stDOSaveParam rec;
        KpValueMap v = vals({{"billId", fileKey}, {"contract", "HT1"}, {"title", "新标题"}});
        ASSERT_EQ(PrepareDOSaveParam(&ctx, DO_BILL, rec, DO_BILL, v.keys()), 1);
        QString key;
        // Saving the main record takes the append decision, moves the rows from TMP1 to B1, runs
        // the duplicate check and the append hook, and recomputes the total. A refusal anywhere
        // must undo the moved rows.
        const int ok = InsertDORecord(rec, key, v, 1, 1);
        EXPECT_EQ(rec.strErr, QString::fromUtf8(c.err));
        // Checked for refused cases as well: a transaction left open would swallow the next case.
        EXPECT_EQ(agent->GetTransDepth(), 0);
        EXPECT_EQ(bill.m_bUseValMap, 0);
        EXPECT_EQ(one(QStringLiteral("select count(*) from apBill")), QStringLiteral("2"));
        // The record carries 新标题, yet B1 keeps its title: appending adds detail rows and does not
        // overwrite the main row's own fields.
        EXPECT_EQ(one(QStringLiteral("select title from apBill where billId='B1'")), QStringLiteral("标题一"));
        const QString added = QString::fromUtf8(c.item) + u':' + QString::fromUtf8(c.qty);
        if (*c.err) {
            EXPECT_EQ(ok, 0);
            // everything of the save is rolled back: the rows wait under the import's key
            EXPECT_EQ(details("B1"), QStringLiteral("砖:1"));
            EXPECT_EQ(details("TMP1"), added);
            EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_opLog where operation='修改'")), QStringLiteral("0"));
            EXPECT_EQ(one(QStringLiteral("select qtySum from apBill where billId='B1'")), QString());
        } else {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(key, QStringLiteral("B1"));
            EXPECT_EQ(details("B1"), QStringLiteral("砖:1,") + added);
            EXPECT_EQ(details("TMP1"), QString());
            EXPECT_EQ(bill.appended, 1);
            EXPECT_EQ(bill.appendRow, QStringLiteral("B1"));
            // The log names the operation a change, not an insert, since no bill was created.
            EXPECT_EQ(one(QStringLiteral("select operation from _tq_opLog where billID='B1'")), QStringLiteral("修改"));
            // The seeded row counts 1 and the new row adds its quantity, so 瓦:2 gives 3 and the
            // confirmed 砖:1 gives 2. B2 stays null because only the appended bill is recomputed.
            EXPECT_EQ(one(QStringLiteral("select qtySum from apBill where billId='B1'")), QString::number(1 + atoi(c.qty)));
            EXPECT_EQ(one(QStringLiteral("select qtySum from apBill where billId='B2'")), QString());
        }
        // The next case creates a table of the same name.
        ASSERT_TRUE(agent->Execute(QStringLiteral("drop table [合同单]")));
    }
}

// The append decision itself, from the record's values or from a page.
TEST_P(DOSaveAppendTest, AppendDecision)
{
    struct Case {
        const char *name;
        int allow;
        const char *dupCfg, *contract, *title;
        std::initializer_list<int> answers;
        // result 0 stops the save. append and key tell whether a bill was found and which one, and
        // they are checked separately from result.
        int result, append;
        const char *key, *err;
        int boxes;
    };
    // Each configured name with a value is looked up and asked about in turn. HT1 and 标题一 both
    // lead to B1, so two questions end in one bill; HT1 and 标题二 lead to B1 and B2, and a third box
    // reports the conflict and the key is emptied. When the second question is refused, result is
    // 0 but append and key still hold the bill accepted at the first.
    const Case cases[] = {
        {"no opt-in", 0, "contract", "HT1", "", {}, 1, 0, "", "", 0},
        {"no existing bill", 1, "contract", "HT9", "", {}, 1, 0, "", "", 0},
        {"empty value and unknown name", 1, "title,nofld,contract", "HT1", "", {IDYES}, 1, 1, "B1", "", 1},
        {"two names, one bill", 1, "contract,title", "HT1", "标题一", {IDYES, IDYES}, 1, 1, "B1", "", 2},
        {"two different bills", 1, "contract,title", "HT1", "标题二", {IDYES, IDYES, IDOK}, 0, 0, "", "", 3},
        {"second refused", 1, "contract,title", "HT1", "标题一", {IDYES, IDNO}, 0, 1, "B1",
         "标题=“标题一” 的【合同单】已经存在，用户选择了不再导入该记录。", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bill.allow = c.allow;
        GetDOBlock(DO_BILL)->dupCheckCfg = QString::fromUtf8(c.dupCfg);
        // Both sources must lead to the same decision, questions and messages.
        for (int fromPage : {0, 1}) {
            kp::test::MessageBoxScript box;
            for (int a : c.answers)
                box.answer(a);
            _stDOSaveParam rec;
            rec.dwDOIdx = rec.dwMainDOIdx = DO_BILL;
            kp::html::DomDocument doc;
            // The blanks around the contract must be trimmed before the lookup and before the
            // value appears in the question, since the expected text has “HT1” without them.
            if (fromPage)
                doc.writePage(QStringLiteral("<form><input name='contract' value=' %1 '><input name='title' value='%2'></form>")
                                  .arg(QString::fromUtf8(c.contract), QString::fromUtf8(c.title)));
            else
                rec.mapValues = vals({{"contract", c.contract}, {"title", c.title}});
            // Values that no case expects, so the check shows that both outputs are written even
            // when nothing is appended.
            int append = -1;
            QString key = QStringLiteral("old");
            EXPECT_EQ(CheckAppendDetailRec(rec, &append, key, DO_BILL, fromPage ? &doc : nullptr), c.result);
            EXPECT_EQ(append, c.append);
            EXPECT_EQ(key, QString::fromUtf8(c.key));
            EXPECT_EQ(rec.strErr, QString::fromUtf8(c.err));
            ASSERT_EQ(box.count(), c.boxes);
            if (c.boxes) {
                // The contract is the first field with a value in each case that asks, also where
                // title stands before it, because the empty title is passed over.
                EXPECT_EQ(box.shown().first().text, QStringLiteral("合同=“HT1” 的【合同单】已经存在，请问是要追加细表记录吗？"));
                // The second button is the default, so pressing Enter declines.
                EXPECT_EQ(box.shown().first().type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            }
            if (c.boxes == 3) {
                EXPECT_EQ(box.last().text, QStringLiteral("根据现有条件找到多条不同的【合同单】记录，无法追加细表记录。"));
            }
        }
    }
    // without the opt-in a repeated contract is an ordinary duplicate
    bill.allow = 0;
    GetDOBlock(DO_BILL)->dupCheckCfg = QStringLiteral("contract");
    _stDOSaveParam rec;
    KpValueMap v = vals({{"billId", "N1"}, {"contract", "HT1"}});
    // The same settings row as in the "supplied" case of the temporary id test, where the bill
    // keeps the number it was given. N1 is therefore not the reason for the refusal below; the
    // repeated contract is.
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into _tq_sysModCfg values ('apBill', 1, 0, 1, 0, 0)")));
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_BILL, rec, DO_BILL, v.keys()), 1) << qPrintable(rec.strErr);
    QString key;
    EXPECT_EQ(InsertDORecord(rec, key, v, 1, 1), 0);
    EXPECT_EQ(rec.strErr, QStringLiteral("合同=“HT1” 的记录已存在！"));
}

// An appended bill is a changed bill: its approval starts again from the first step.
TEST_P(DOSaveAppendTest, ApprovalStartsAgainForTheAppendedBill)
{
    // Two steps are configured and the state row of B1 stands at step 3, past the last one, with
    // isAudited 1: the bill is fully approved before the rows arrive.
    for (const char *sql : {
             "create table _tq_auditCfg (doName text(64), auditStep long, auditorType text(30), dept text(50), auditor memo)",
             "create table billAuditState (billAuditStateId counter primary key, doName text(64), billId text(60), "
             "billDate datetime, auditStepCfged long, currAuditStep long, currAuditorType text(30), currDept text(50), "
             "currAuditor memo)",
             "alter table apBill add column isAudited long",
             "update apBill set isAudited=1",
             "insert into _tq_auditCfg values ('apBill', 1, '指定人员之一', '', '李四')",
             "insert into _tq_auditCfg values ('apBill', 2, '指定人员之一', '', '王五')",
             "insert into billAuditState (doName, billId, auditStepCfged, currAuditStep) values ('apBill', 'B1', 2, 3)",
         })
        ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
    g_bAuditFunc = 1;
    _stImpRunCtx ctx;
    // Marking B1 avoids the append question, so no message box has to be scripted.
    ctx.mapAppend.insert(QStringLiteral("B1"), QStringLiteral("1"));
    ctx.mapKey.insert(QStringLiteral("B1"), QStringLiteral("TMP1"));
    loadMainSheet(ctx, {{"B1", "HT1", "标题一"}});
    if (HasFatalFailure())
        return;
    QString err;
    ASSERT_EQ(importDetail(ctx, vals({{"billId", "B1"}, {"item", "瓦"}}), err), 1) << qPrintable(err);
    _stDOSaveParam rec;
    KpValueMap v = vals({{"billId", "B1"}, {"contract", "HT1"}});
    ASSERT_EQ(PrepareDOSaveParam(&ctx, DO_BILL, rec, DO_BILL, v.keys()), 1) << qPrintable(rec.strErr);
    QString key;
    ASSERT_EQ(InsertDORecord(rec, key, v, 1, 1), 1) << qPrintable(rec.strErr);
    // No quantity was given, hence nothing after the colon.
    EXPECT_EQ(details("B1"), QStringLiteral("砖:1,瓦:"));
    // Still one state row: the restart must not leave the old one beside a new one. The step goes
    // from 3 back to 1 and the auditor becomes 李四, who is configured for step 1.
    EXPECT_EQ(one(QStringLiteral("select count(*) from billAuditState where billId='B1'")), QStringLiteral("1"));
    EXPECT_EQ(one(QStringLiteral("select currAuditStep from billAuditState where billId='B1'")), QStringLiteral("1"));
    EXPECT_EQ(one(QStringLiteral("select currAuditor from billAuditState where billId='B1'")), QStringLiteral("李四"));
    EXPECT_EQ(one(QStringLiteral("select isAudited from apBill where billId='B1'")), QStringLiteral("0"));
    // B2 was not appended to and keeps its approval.
    EXPECT_EQ(one(QStringLiteral("select isAudited from apBill where billId='B2'")), QStringLiteral("1"));
}

// A save without import stored no detail rows of its own: the existing bill is told, nothing moves.
TEST_P(DOSaveAppendTest, AppendWithoutImportMovesNoStrayRows)
{
    // A row with an empty bill number is the trap: without an import there is no key for waiting
    // rows, and a move from the empty key to B1 would carry this row along.
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into apDet (billId, item, qty) values ('', '散', 1)")));
    kp::test::MessageBoxScript box;
    box.answer(IDYES);
    _stDOSaveParam rec;
    KpValueMap v = vals({{"contract", "HT1"}, {"title", "列表"}});
    ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_BILL, rec, DO_BILL, v.keys()), 1) << qPrintable(rec.strErr);
    QString key;
    ASSERT_EQ(InsertDORecord(rec, key, v, 1, 1), 1) << qPrintable(rec.strErr);
    EXPECT_EQ(key, QStringLiteral("B1"));
    // The append hook runs although no detail row was moved.
    EXPECT_EQ(bill.appended, 1);
    EXPECT_EQ(details(""), QStringLiteral("散:1"));
    EXPECT_EQ(details("B1"), QStringLiteral("砖:1"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from apBill")), QStringLiteral("2"));
    EXPECT_EQ(one(QStringLiteral("select operation from _tq_opLog where billID='B1'")), QStringLiteral("修改"));
}

// The duplicate check after appending looks only at the bill's own detail rows.
TEST_P(DOSaveAppendTest, DuplicatesAfterAppendAreCountedWithinTheBill)
{
    // With these four rows B1 holds 砖:1, two rows of 瓦 without quantity and two rows that are
    // empty in both fields; B2 still holds only 砖:1.
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into apDet (billId, item, qty) values ('B1', '瓦', null)")));
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into apDet (billId, item, qty) values ('B1', '瓦', null)")));
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into apDet (billId, item, qty) values ('B1', null, null)")));
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into apDet (billId, item, qty) values ('B1', null, null)")));
    struct Case { const char *dup, *unique, *key, *err; };
    // For "qty,item" the quantity passes, as its only filled value occurs once, and then 瓦 is
    // found twice. As a group, item,qty fails because 瓦 with an empty quantity occurs twice: one
    // filled value is enough to make the group count. The group qty alone has nothing but empty
    // repeats and passes.
    const Case cases[] = {
        {"item", "", "B2", ""},                  // 砖 once in B2, though B1 has it too
        {"nofld", "nofld", "B1", ""},             // names that are no fields are passed over
        {"qty", "", "B1", ""},                   // empty values repeat without being duplicates
        {"qty,item", "", "B1", "新追加的【明细】记录与现有【明细】记录冲突，产生了多条“项目”=瓦的记录！"},
        {"", "qty", "B1", ""},                   // a group whose values are all empty
        {"", "item,qty", "B1", "新追加的【明细】记录与现有【明细】记录冲突，产生了多条项目=“瓦”，数量=“”的记录！"},
    };
    for (const Case &c : cases) {
        GetDOBlock(DO_DET)->dupCheckCfg = QString::fromUtf8(c.dup);
        GetDOBlock(DO_DET)->uniqueCfg = QString::fromUtf8(c.unique);
        _stDOSaveParam rec;
        // Called directly, with a blank parameter block that only receives the error text.
        EXPECT_EQ(CheckDupAfterAppend(rec, DO_BILL, QString::fromUtf8(c.key)), *c.err ? 0 : 1) << c.dup << c.unique;
        EXPECT_EQ(rec.strErr, QString::fromUtf8(c.err)) << c.dup << c.unique;
    }
}

// An imported detail row reads its bill's main row from the main sheet and takes the key the
// import gave to that bill.
TEST_P(DOSaveAppendTest, DetailRowReadsItsMainRowFromTheSheet)
{
    struct Case { const char *fileKey; int keepIds; const char *stored, *err; };
    // F1 has a key from the import and F2 has none. With keepIds the file's number wins even
    // though a key exists. F9 is not in the sheet, and the quote in F'1 must not break the lookup:
    // it ends in the same not-found message, with the number shown as written.
    const Case cases[] = {
        {"F1", 0, "TMP1", ""},
        {"F1", 1, "F1", ""},
        {"F2", 0, "F2", ""},  // no key given yet: the file's key stays
        {"F9", 0, "", "【合同单】中没有 单据编号=“F9”的记录！"},
        {"F'1", 0, "", "【合同单】中没有 单据编号=“F'1”的记录！"},
    };
    // One context serves all cases; only resBillID changes between them.
    _stImpRunCtx ctx;
    ctx.mapKey.insert(QStringLiteral("F1"), QStringLiteral("TMP1"));
    loadMainSheet(ctx, {{"F1", "HT7", "表头"}, {"F2", "HT8", "表头二"}});
    if (HasFatalFailure())
        return;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileKey);
        ctx.resBillID = c.keepIds;
        _stDOSaveParam rec;
        KpValueMap v = vals({{"billId", c.fileKey}, {"item", "钢筋"}});
        ASSERT_EQ(PrepareDOSaveParam(&ctx, DO_DET, rec, DO_BILL, v.keys()), 1) << qPrintable(rec.strErr);
        // Only fields whose caption is a column of the main sheet are read, in field order. qtySum
        // has no column and 备注 has no field, so three remain in both lists.
        EXPECT_EQ(rec.saMainFldNames, QStringList({"billId", "contract", "title"}));
        EXPECT_EQ(rec.strMainColList, QStringLiteral("[单据编号],[合同],[标题]"));
        EXPECT_EQ(VerifyDORecord(rec, v), *c.err ? 0 : 1);
        EXPECT_EQ(rec.strErr, QString::fromUtf8(c.err));
        if (*c.err)
            continue;
        // The sheet is searched by the number from the file, and only afterwards is that number
        // replaced by the import's key, in strMainKey and in the values alike.
        EXPECT_EQ(rec.strMainKey, QString::fromUtf8(c.stored));
        EXPECT_EQ(rec.mapValues.value("billId"), QString::fromUtf8(c.stored));
        // Stored keys beginning with T are TMP1, which belongs to F1; with keepIds the row is F1
        // too. Both carry HT7, and what is left is F2 with HT8.
        EXPECT_EQ(rec.mapValues.value("contract"), QString::fromUtf8(*c.stored == 'T' || c.keepIds ? "HT7" : "HT8"));
        EXPECT_EQ(rec.mapValues.value("item"), QStringLiteral("钢筋"));
    }
}

// In the login-server mode a system-numbered bill starts under a temporary id; its formal number
// is made inside the transaction and kept in billIDMap under that id.
TEST_P(DOSaveAppendTest, TemporaryIdsThroughBillIDMap)
{
    // Run mode 2 is the login-server mode in which bills start under temporary ids.
    g_nRunMode = 2;
    // Needed for the later look into _tq_waitSyn, the journal of statements.
    agent->SetSynData(1);
    bill.allow = 0;
    const QString month = QDate::currentDate().toString(QStringLiteral("yyMM"));
    struct Case { const char *name; int manual; const char *keyLen; int failAfter; const char *key, *err; };
    // The order matters: "next" gets 002 because "system" has taken 001. An empty length gives a
    // 32-character id, a length of 30 cuts it to 30, and 12 is too short, so the save is refused
    // before a bill exists. A supplied number is used as it is.
    const Case cases[] = {
        {"system", 0, "30", 0, "HT-%1-001", ""},
        {"next", 0, "", 0, "HT-%1-002", ""},
        {"trigger", 0, "30", 1, "", "过账失败"},
        {"short", 0, "12", 0, "", "创建临时编号失败！"},
        {"supplied", 1, "30", 0, "N7", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(agent->Execute(QStringLiteral("delete from _tq_sysModCfg")));
        if (c.manual) {
            ASSERT_TRUE(agent->Execute(QStringLiteral("insert into _tq_sysModCfg values ('apBill', 1, 0, 1, 0, 0)")));
        }
        // billId is the first field of DO_BILL, so this sets the length of the key column as the
        // save engine knows it; the database table keeps its own.
        GetDOFields(DO_BILL)->length = QString::fromUtf8(c.keyLen);
        bill.failAfter = c.failAfter;
        bill.verifyRow.clear();
        bill.afterRow.clear();
        // contract is still a duplicate-check field and appending is off, so every case needs a
        // contract of its own.
        const QString contract = QStringLiteral("HT-") + QString::fromUtf8(c.name);
        KpValueMap v = vals({{"billId", c.manual ? "N7" : ""}, {"title", "临时"}});
        v.insert(QStringLiteral("contract"), contract);
        _stDOSaveParam rec;
        ASSERT_EQ(PrepareDOSaveParam(nullptr, DO_BILL, rec, DO_BILL, v.keys()), 1) << qPrintable(rec.strErr);
        QString key;
        const int ok = InsertDORecord(rec, key, v, 1, 1);
        EXPECT_EQ(rec.strErr, QString::fromUtf8(c.err));
        EXPECT_EQ(agent->GetTransDepth(), 0);
        const QString rows = one(QStringLiteral("select count(*) from apBill where contract='%1'").arg(contract));
        // The trigger case fails after the insert and must leave no bill behind; the short case
        // fails while the temporary id is made.
        if (*c.err) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(rows, QStringLiteral("0"));
            continue;
        }
        ASSERT_EQ(ok, 1);
        // "N7" has no place marker, so arg is applied only to the system numbers.
        const QString expect = c.manual ? QString::fromUtf8(c.key) : QString::fromUtf8(c.key).arg(month);
        EXPECT_EQ(key, expect);
        EXPECT_EQ(rows, QStringLiteral("1"));
        EXPECT_EQ(one(QStringLiteral("select billId from apBill where contract='%1'").arg(contract)), expect);
        // The trigger after the insert already sees the formal number, while the check before it
        // saw the temporary id; the switch happens between the two hooks.
        EXPECT_EQ(bill.afterRow, expect);
        if (c.manual) {
            // a supplied number leaves no map row behind
            EXPECT_EQ(bill.verifyRow, expect);
            // The two rows come from "system" and "next". The failed trigger case before this one
            // has added none.
            EXPECT_EQ(one(QStringLiteral("select count(*) from billIDMap")), QStringLiteral("2"));
            EXPECT_EQ(one(QStringLiteral("select count(*) from billIDMap where formalID='N7'")), QStringLiteral("0"));
            continue;
        }
        // VerifyIns is the one place where the temporary id can be caught, since InsertDORecord
        // hands back the formal number.
        const QString tmp = bill.verifyRow;
        const int len = QString::fromUtf8(c.keyLen).toInt();
        EXPECT_EQ(tmp.size(), len ? len : 32);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]+$")).match(tmp).hasMatch()) << qPrintable(tmp);
        // the map keeps the row; the journal speaks of the formal number only
        EXPECT_EQ(one(QStringLiteral("select formalID from billIDMap where tmpID='%1'").arg(tmp)), expect);
        EXPECT_EQ(one(QStringLiteral("select tblName from billIDMap where tmpID='%1'").arg(tmp)), QStringLiteral("apBill"));
        // arg replaces only %1, so '%%1%' becomes the id between two wildcards. A journal
        // statement with the temporary id would carry a number to other databases that no bill has
        // in the end.
        EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn where opStmt like '%%1%'").arg(tmp)), QStringLiteral("0"));
        EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn where opStmt like '%%1%'").arg(expect)), QStringLiteral("1"));
    }
    // the failed save kept nothing in the map
    EXPECT_EQ(one(QStringLiteral("select count(*) from billIDMap")), QStringLiteral("2"));
}

// An imported bill of the login-server mode: its detail rows, stored under the import's key, follow
// the bill to its formal number inside the same transaction.
TEST_P(DOSaveAppendTest, ImportedBillTakesItsDetailRowsToTheFormalNumber)
{
    g_nRunMode = 2;
    bill.allow = 0;
    // The failing round must come first: its detail row survives the rollback under TMPA and is
    // the row the second round moves.
    for (int fail : {1, 0}) {
        SCOPED_TRACE(fail);
        bill.failAfter = fail;
        _stImpRunCtx ctx;
        ctx.strTransName = QStringLiteral("imp");
        ctx.mapKey.insert(QStringLiteral("F1"), QStringLiteral("TMPA"));
        loadMainSheet(ctx, {{"F1", "HT5", "导入"}});
        if (HasFatalFailure())
            return;
        QString err;
        // Imported once only; a second row would make the final list 瓦:3,瓦:3.
        if (fail) {
            ASSERT_EQ(importDetail(ctx, vals({{"billId", "F1"}, {"item", "瓦"}, {"qty", "3"}}), err), 1) << qPrintable(err);
        }
        _stDOSaveParam rec;
        KpValueMap v = vals({{"billId", "F1"}, {"contract", "HT5"}, {"title", "导入"}});
        ASSERT_EQ(PrepareDOSaveParam(&ctx, DO_BILL, rec, DO_BILL, v.keys()), 1) << qPrintable(rec.strErr);
        QString key;
        EXPECT_EQ(InsertDORecord(rec, key, v, 1, 1), fail ? 0 : 1) << qPrintable(rec.strErr);
        EXPECT_EQ(agent->GetTransDepth(), 0);
        ASSERT_TRUE(agent->Execute(QStringLiteral("drop table [合同单]")));
        if (fail) {
            // The move to the formal number was undone with the rest of the save, and the row
            // waits under the import's key again.
            EXPECT_EQ(details("TMPA"), QStringLiteral("瓦:3"));
            EXPECT_EQ(one(QStringLiteral("select count(*) from billIDMap")), QStringLiteral("0"));
            continue;
        }
        // The running number is 001 in spite of the failed round, so a number made in a
        // transaction that is rolled back is free again.
        const QString formal = QStringLiteral("HT-%1-001").arg(QDate::currentDate().toString(QStringLiteral("yyMM")));
        EXPECT_EQ(key, formal);
        // The key given by the import serves as the temporary id here; no random one is made.
        EXPECT_EQ(bill.verifyRow, QStringLiteral("TMPA"));
        EXPECT_EQ(details(qPrintable(formal)), QStringLiteral("瓦:3"));
        EXPECT_EQ(details("TMPA"), QString());
        EXPECT_EQ(one(QStringLiteral("select formalID from billIDMap where tmpID='TMPA'")), formal);
    }
}

KP_AGENT_ENGINES(DOSaveAppendTest);

}  // namespace dosave_append_test
