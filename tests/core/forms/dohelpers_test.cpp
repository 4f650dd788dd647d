// Data-object data helpers: settings read from the definitions, and the record, branch and journal
// operations on SQLite and PostgreSQL.
#include "core/forms/DOHelpers.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"
#include "tests/core/data/AgentFixture.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>

using fhelp::F;
using kp::test::MessageBoxScript;

// Without a setting a form has four columns per row. Attachment limits come from the field's
// length text, read as "hard|recommended".
TEST(DOHelpers, ColumnsAndAttachmentLimits)
{
    fhelp::Catalog cat;
    cat.add(1, "a", {F("id")});
    EXPECT_EQ(GetFormColsPerRow(1), 4);
    cat.blk(1)->colsPerRow = 6;
    EXPECT_EQ(GetFormColsPerRow(1), 6);

    // Units are K and M in either case, or 兆, and a bare number counts as K: 300 gives 300 * 1024
    // = 307200. A part that is 0 or absent falls back to 1048576 for the hard limit and 614400 for
    // the recommended one, but a wholly empty length gives 61440 for the latter. A leading "|" is
    // skipped, so "|100K|" sets the hard limit.
    struct Case { const char *length; qint64 hard, rec; } cases[] = {
        {"2m|500k", 2097152, 512000}, {"300", 307200, 614400}, {"", 1048576, 61440},
        {"3兆|0", 3145728, 614400},  {"0|1M", 1048576, 1048576}, {"|100K|", 102400, 614400},
    };
    for (const Case &c : cases) {
        _st_adbdd_field_ f = F("att", "attach");
        f.length = QString::fromUtf8(c.length);
        qint64 hard = 0, rec = 0;
        EXPECT_TRUE(GetAttachSizeLimit(&f, hard, rec));
        EXPECT_EQ(hard, c.hard) << c.length;
        EXPECT_EQ(rec, c.rec) << c.length;
    }
}

// Classification is configured by a "sortBy=" item inside a field's attribute text. ParseSortByCfg
// collects the captions of the fields that have one and the default among them; LoadMLSortInfo
// resolves one caption into columns.
TEST(DOHelpers, ClassificationSettings)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ type = F("projType", "varchar", "工程类别"), area = F("area", "varchar", "区域"), x = F("x");
    type.attrText = QStringLiteral("a;sortBy=def,defWidth:150,|projType;b");
    area.attrText = QStringLiteral("sortBy=MLSort,|prov.city.town.region|area;");
    cat.add(1, "proj", {type, area, x}, "工程");
    cat.add(2, "region", {F("prov"), F("city"), F("town")});
    QStringList caps;
    QString def;
    int width = 0;
    EXPECT_TRUE(ParseSortByCfg(caps, def, 1, &width));
    EXPECT_EQ(caps, QStringList({QStringLiteral("工程类别"), QStringLiteral("区域")}));
    EXPECT_EQ(def, QStringLiteral("工程类别"));
    // projType asks for 150, but area is read after it and has no defWidth, so the width ends at
    // 200.
    EXPECT_EQ(width, 200);  // the last field's

    QStringList cols;
    EXPECT_TRUE(LoadMLSortInfo(QStringLiteral("工程类别"), cols, 1));
    // The result has eight entries in two groups, each with three level columns and their table. A
    // single name fills all three levels, and without a source table both groups use the object's
    // own table, proj.
    EXPECT_EQ(cols, QStringList({"projType", "projType", "projType", "proj", "projType", "projType", "projType", "proj"}));
    EXPECT_TRUE(LoadMLSortInfo(QStringLiteral("区域"), cols, 1));
    // A dotted path gives three level columns and their source table, region. The second group is
    // the field in this object's own table, with area repeated for the levels.
    EXPECT_EQ(cols, QStringList({"prov", "city", "town", "region", "area", "area", "area", "proj"}));
    // Field x has no sortBy item, so there is nothing to resolve.
    EXPECT_FALSE(LoadMLSortInfo(QStringLiteral("x"), cols, 1));

    MessageBoxScript box;
    box.answerRest(1);
    // The columns of the path are checked against the fields of region; it has no "nope", so the
    // call fails with a message that names the object and the field by their captions.
    cat.fld(1, "area")->attrText = QStringLiteral("sortBy=MLSort,|prov.city.nope.region;");
    EXPECT_FALSE(LoadMLSortInfo(QStringLiteral("区域"), cols, 1));
    EXPECT_EQ(box.last().text, QStringLiteral("为“工程”的“区域”字段指定的分类显示配置不正确！"));
    // The item ends at the ";", so the "|" behind it does not belong to the setting, which is
    // therefore incomplete.
    cat.fld(1, "area")->attrText = QStringLiteral("sortBy=def;x|y");
    EXPECT_FALSE(ParseSortByCfg(caps, def, 1, nullptr));
    // One message for each of the two failed calls.
    EXPECT_EQ(box.count(), 2);
}

// Database fixture for the record, branch and journal tests. It creates the tables through the
// agent of the engine under test and builds a catalogue whose indexes match them: 1 shared, 2
// bill, 3 proj, 5 branches, 6 users and 7 bill attachments.
class DOHelpersDb : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before the agent is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each statement is asserted, so the leading drop expects the journal table to exist
        // already. It is recreated with the columns used here, and synStatus defaults to 0.
        const char *ddl[] = {
            "drop table _tq_waitSyn",
            "create table _tq_waitSyn (waitSynId counter not null primary key, transID text(36) not null, soID text(50), "
            "orderInTrans long, opStmt memo, synStatus long default 0, opTime datetime)",
            "create table shared (id text(20), operator text(20), isShare text(4))",
            "insert into shared values ('1', '张三', '否')",
            "insert into shared values ('2', '李四', '是')",
            "create table proj (proj text(20), name text(20))",
            "insert into proj values ('P1', 'one')",
            "create table bill (billId text(20), soID text(20), inSoID text(20))",
            "insert into bill values ('B1', 'S01', 'S02')",
            "create table _tq_sysModCfg (doName text(64), getNoWay text(4), useSvAndPrint text(4), defPrintST text(4), enableAttach text(4))",
            "insert into _tq_sysModCfg values ('bill', '0', '0', '0', '1')",
        };
        for (const char *s : ddl)
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(s))) << s;
        // The catalogue comes before the globals below, because its constructor clears the user
        // object index and the branch list.
        cat = std::make_unique<fhelp::Catalog>();
        cat->add(1, "shared", {F("id"), F("operator"), F("isShare")});
        // Only object 1 is marked personal, which is what makes the ownership check apply to it.
        cat->va[1].flags = KP_DOF_RECORD | KP_DOF_PERSONAL;
        _st_adbdd_field_ fk = F("proj");
        // This links bill.proj to the proj object, so its value must exist there as a record.
        fk.fkCfg = QStringLiteral("proj");
        cat->add(2, "bill", {F("billId"), F("soID"), F("inSoID"), fk});
        cat->add(3, "proj", {F("proj"), F("name")});
        cat->add(5, "so", {F("soID"), F("soName")});
        cat->add(6, "kpUser", {F("userID")});
        cat->add(7, "billAttach", {F("id")});
        cat->env.soDOID = 5;
        g_nUserDOID = 6;
        // The site's own branch ID is deliberately not one of the two branches of bill B1, so
        // results from the site and from the bill can be told apart.
        g_strSiteId = QStringLiteral("S00");
        // The list is flat: each ID is followed by its name.
        g_arrSOList = {QStringLiteral("S01"), QStringLiteral("一"), QStringLiteral("S02"), QStringLiteral("二")};
    }
    void TearDown() override
    {
        // The catalogue goes first, clearing the globals it registered, and only then does the
        // base close down.
        cat.reset();
        g_bAttachFunc = 0;
        AgentTest::TearDown();
    }
    void journal(const char *trans, const char *so, int order, const QString &stmt)
    {
        QString s = stmt;
        // The statement is stored inside an SQL literal, so its quotes are doubled; rows() reads
        // back the original text.
        s.replace(u'\'', QStringLiteral("''"));
        // The statement is the last argument filled in, so a "%" sequence inside it cannot be
        // taken for a placeholder.
        ASSERT_TRUE(agent->Execute(QStringLiteral("insert into _tq_waitSyn (transID,soID,orderInTrans,opStmt,synStatus) values ('%1','%2',%3,'%4',0)")
                                       .arg(QString::fromUtf8(trans), QString::fromUtf8(so))
                                       .arg(order)
                                       .arg(s)));
    }
    // "soID:orderInTrans:opStmt" of the journal rows, ordered.
    QStringList rows(const QString &where)
    {
        CKpRs rs;
        QStringList out;
        // A failed query returns a marker and not an empty list, since the isEmpty checks would
        // otherwise accept it.
        if (!rs.GetRs(QStringLiteral("select soID, orderInTrans, opStmt from _tq_waitSyn where %1 order by soID, orderInTrans").arg(where)))
            return {QStringLiteral("<failed>")};
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString a, b, c;
            rs.GetFldVal(short(0), a);
            rs.GetFldVal(short(1), b);
            rs.GetFldVal(short(2), c);
            out << a + u':' + b + u':' + c;
        }
        return out;
    }
    std::unique_ptr<fhelp::Catalog> cat;
};

// Ownership compares the record's operator with the current user, 张三, whom the catalogue sets.
// Record 2 belongs to 李四 and is not his own, even though it is shared.
TEST_P(DOHelpersDb, OwnRecordsAndLinkedRecords)
{
    EXPECT_EQ(IsNotOwnRecord(1, QStringLiteral("1")), 0);
    EXPECT_EQ(IsNotOwnRecord(1, QStringLiteral("2")), 1);
    // The quotes must stay part of the key. No record has such an ID, so the answer is the same as
    // for a foreign record.
    EXPECT_EQ(IsNotOwnRecord(1, QStringLiteral("x' or '1'='1")), 1);
    EXPECT_EQ(IsNotOwnRecord(2, QStringLiteral("2")), 0);  // no share flag

    kp::html::DomDocument doc;
    // One input for each outcome: P1 exists once the blanks are trimmed, P9 does not exist, and
    // the third P9 is exempt through hasFK=false.
    doc.writePage(QStringLiteral("<form name='frmMain'><input name='proj_1' value=' P1 '><input name='proj_2' value='P9'>"
                                 "<input name='proj_3' value='P9' kpExtAttr='|hasFK=false|'></form>"));
    EXPECT_TRUE(CheckFKSourceRecord(&doc, 2, QStringLiteral("proj"), QStringLiteral("_1")));
    EXPECT_FALSE(CheckFKSourceRecord(&doc, 2, QStringLiteral("proj"), QStringLiteral("_2")));
    EXPECT_TRUE(CheckFKSourceRecord(&doc, 2, QStringLiteral("proj"), QStringLiteral("_3")));
    EXPECT_TRUE(CheckFKSourceRecord(&doc, 2, QStringLiteral("billId"), QStringLiteral("_1")));  // not linked
    // An unknown field fails, whereas a known field without a link passes.
    EXPECT_FALSE(CheckFKSourceRecord(&doc, 2, QStringLiteral("nope"), QString()));
}

// An ordinary site answers with its own ID whatever the bill says. The main site takes the
// branches from the page or, failing that, from the bill's record.
TEST_P(DOHelpersDb, BranchesOfABill)
{
    QStringList ids;
    EXPECT_TRUE(GetBillBranchIDs(2, nullptr, QStringLiteral("B1"), ids));
    EXPECT_EQ(ids, QStringList{QStringLiteral("S00")});
    g_bMainSite = 1;
    EXPECT_TRUE(GetBillBranchIDs(2, nullptr, QStringLiteral("B1"), ids));
    EXPECT_EQ(ids, QStringList({QStringLiteral("S01"), QStringLiteral("S02")}));
    kp::html::DomDocument doc;
    // The page wins over the record: its blank soID is left out, so S09 is the only branch and the
    // stored S01 and S02 are not added.
    doc.writePage(QStringLiteral("<form><input name='soID' value=''><input name='inSoID' value='S09'></form>"));
    EXPECT_TRUE(GetBillBranchIDs(2, &doc, QStringLiteral("B1"), ids));
    EXPECT_EQ(ids, QStringList{QStringLiteral("S09")});
    // This page yields no branch at all, so the stored record is used again.
    doc.writePage(QStringLiteral("<form><input name='soID' value=''></form>"));
    EXPECT_TRUE(GetBillBranchIDs(2, &doc, QStringLiteral("B1"), ids));
    EXPECT_EQ(ids, QStringList({QStringLiteral("S01"), QStringLiteral("S02")}));
    MessageBoxScript box;
    box.answer(1);
    EXPECT_FALSE(GetBillBranchIDs(2, nullptr, QStringLiteral("B9"), ids));
    EXPECT_EQ(box.last().text, QStringLiteral("取得单据所涉及分部的ID 失败，未能打开结果集或结果集为空"));
}

// FixWaitSynQueue puts the final key into the waiting statements of one transaction and assigns
// them to the branches concerned. The steps build on each other: T1 is rewritten first and
// relabelled later, and T9 must stay untouched throughout.
TEST_P(DOHelpersDb, JournalRewrite)
{
    agent->SetSynData(1);
    const QString tmp = QStringLiteral("TMP1");
    const QString s1 = QStringLiteral("insert into bill (billId,soID) values ('TMP1','S01')");
    // 'TMP10' begins with the temporary key but is a different quoted value, so it must survive
    // the replacement.
    const QString s2 = QStringLiteral("update x set a='TMP1' where billId='TMP1' and b='TMP10'");
    journal("T1", "S00", 0, s1);
    journal("T1", "S00", 1, s2);
    journal("T9", "S00", 0, s1);

    // the temporary key is replaced wherever it is quoted; another transaction is left alone
    EXPECT_TRUE(FixWaitSynQueue(nullptr, &tmp, QStringLiteral("T1"), 2, nullptr, QStringLiteral("B1")));
    EXPECT_EQ(rows(QStringLiteral("transID='T1'")),
              QStringList({QStringLiteral("S00:0:insert into bill (billId,soID) values ('B1','S01')"),
                           QStringLiteral("S00:1:update x set a='B1' where billId='B1' and b='TMP10'")}));
    EXPECT_EQ(rows(QStringLiteral("transID='T9'")).size(), 1);

    // main site, a bill of one branch: relabelled
    g_bMainSite = 1;
    // With one branch the rows can stay in their transaction: both entries of T1 change from S00
    // to S01, and no copies are needed.
    const QStringList single{QStringLiteral("S01")};
    EXPECT_TRUE(FixWaitSynQueue(&single, nullptr, QStringLiteral("T1"), 2, nullptr, QStringLiteral("B1")));
    EXPECT_EQ(rows(QStringLiteral("transID='T1' and soID='S01'")).size(), 2);

    // two branches and one already in the transaction: a transaction each, the first one goes
    journal("T2", "S00", 0, QStringLiteral("a 'it''s'"));
    journal("T2", "S03", 1, QStringLiteral("b"));
    // The S00 entry is copied to both branches, while the S03 entry already has its branch and is
    // only moved. The doubled quote in the first statement must survive the copying.
    const QStringList two{QStringLiteral("S01"), QStringLiteral("S02")};
    EXPECT_TRUE(FixWaitSynQueue(&two, nullptr, QStringLiteral("T2"), 2, nullptr, QStringLiteral("B1")));
    EXPECT_TRUE(rows(QStringLiteral("transID='T2'")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("transID<>'T1' and transID<>'T9'")),
              QStringList({QStringLiteral("S01:0:a 'it''s'"), QStringLiteral("S02:0:a 'it''s'"), QStringLiteral("S03:1:b")}));
    // Each branch has a transaction of its own. T1 is left out because its relabelled rows also
    // carry S01.
    EXPECT_EQ(one(QStringLiteral("select count(distinct transID) from _tq_waitSyn where soID in ('S01','S02','S03') and transID<>'T1'")),
              QStringLiteral("3"));

    // a failure leaves nothing half rewritten
    journal("T3", "S00", 0, s1);
    MessageBoxScript box;
    box.answer(1);
    // There is no bill B404, so with no branch list passed the main site cannot determine the
    // branches. The stored text must still contain TMP1, so no key replacement remains from the
    // failed call.
    EXPECT_FALSE(FixWaitSynQueue(nullptr, &tmp, QStringLiteral("T3"), 2, nullptr, QStringLiteral("B404")));
    EXPECT_EQ(rows(QStringLiteral("transID='T3'")), QStringList{QStringLiteral("S00:0:") + s1});

    // user data object: the entries go
    EXPECT_TRUE(FixWaitSynQueue(nullptr, &tmp, QStringLiteral("T3"), 6, nullptr, QStringLiteral("B1")));
    EXPECT_TRUE(rows(QStringLiteral("transID='T3'")).isEmpty());

    // With synchronisation off the call succeeds without touching the journal, so T9 still holds
    // the temporary key.
    agent->SetSynData(0);
    EXPECT_TRUE(FixWaitSynQueue(nullptr, &tmp, QStringLiteral("T9"), 2, nullptr, QStringLiteral("B1")));
    EXPECT_EQ(rows(QStringLiteral("transID='T9'")), QStringList{QStringLiteral("S00:0:") + s1});
}

// AddBillAttachDetail enters the attachment object as a detail of the bill. The function has to be
// switched on globally and enabled for the object in _tq_sysModCfg.
TEST_P(DOHelpersDb, AttachmentDetail)
{
    EXPECT_FALSE(AddBillAttachDetail(2));
    g_bAttachFunc = 1;
    // The first slot is taken, so the new detail has to go to the next free one.
    cat->va[2].detailDO[0] = 3;
    EXPECT_TRUE(AddBillAttachDetail(2));
    // 7 is the catalogue index of billAttach. Gaining a detail also turns the single-record view
    // into a bill view.
    EXPECT_EQ(cat->va[2].detailDO[1], 7u);
    EXPECT_EQ(cat->va[2].viewKind, KP_VK_BILL);
    // A repeated call succeeds but adds no second entry, so the slot after it stays empty.
    EXPECT_TRUE(AddBillAttachDetail(2));
    EXPECT_EQ(cat->va[2].detailDO[2], 0u);
    EXPECT_FALSE(AddBillAttachDetail(3));  // attachments not enabled
    // Object 1 has no free detail slot left, nor a row in _tq_sysModCfg, so the call has to
    // refuse.
    for (auto &d : cat->va[1].detailDO)
        d = 3;
    EXPECT_FALSE(AddBillAttachDetail(1));
}

// Creates the instances of the TEST_P cases above for the agent's engines; without it they would
// not run.
KP_AGENT_ENGINES(DOHelpersDb);
