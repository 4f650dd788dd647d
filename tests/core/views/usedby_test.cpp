// The records that use a record: the usedBy parser, the reference check before a deletion and the
// update of the copies a changed record left in the referencing tables.
#include "tests/common/MessageBoxScript.h"
#include "tests/core/data/AgentFixture.h"
#include "tests/core/forms/fhelp_fixture.h"
#include "tests/core/views/ViewFixture.h"

#include "core/base/KpDOHooker.h"
#include "core/views/UsedBy.h"
#include "platform/html/DomDocument.h"

#include <memory>

namespace usedby_test {

using fhelp::F;
using kp::html::DomDocument;

// The numbers show up as text in the hooker's recorded commands, as in "2/custId/C1" for
// DO_CONSUL, so renumbering them breaks the expectations in ReferenceCheck.
enum : quint32 { DO_CUST = 1, DO_CONSUL = 2, DO_PROJ = 3, DO_CONTACT = 4, DO_LEVEL = 5, DO_STAFF = 6 };

// Answers the commands it is given; records every command it is asked.
class ScriptHooker : public CKpDOHooker
{
public:
    // Returns 1 only for a command that has an entry in answers. An entry with an empty list still
    // counts as an answer, which differs from having no entry: several commands are answered that
    // way below. Without an entry, out stays untouched.
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override
    {
        // Recorded before the lookup, so unanswered commands are logged too and the tests can
        // check the order of questions.
        asked << cmd + u':' + in.join(u'/');
        // Counts the calls during which the old values are set and still hold the name C1 has in
        // the customer table. The pointer is null outside an update, hence the test before the
        // lookup.
        if (m_pOldVals && m_pOldVals->value(QStringLiteral("custName")) == QStringLiteral("张三公司"))
            ++sawOld;
        if (!answers.contains(cmd))
            return 0;
        out = answers.value(cmd);
        return 1;
    }
    // Changes only a phone that starts with a blank. CopiesFollowTheRecord enters ' 555' and
    // expects '555' in the copies, which shows that the update passes new values through here.
    void AdjustFldVal(const QString &field, QString &value) override
    {
        if (field == QLatin1String("phone") && value.startsWith(u' '))
            value = value.trimmed();
    }
    QHash<QString, QStringList> answers;
    QStringList asked;
    int sawOld = 0;
};

// Takes the caption before the type, the reverse of F, so that plain text fields can leave the
// type out.
_st_adbdd_field_ FF(const char *name, const char *caption, const char *type = "varchar", const char *fk = "")
{
    _st_adbdd_field_ f = F(name, type, caption);
    f.fkCfg = QString::fromUtf8(fk);
    return f;
}

class UsedBy : public AgentTest
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in the base only returns from the base's own SetUp. Without
        // the check below, this one would go on and use an agent that may not be there.
        AgentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        cat = std::make_unique<fhelp::Catalog>();
        cat->add(DO_CUST, "customer",
                 {FF("custId", "客户编号"), FF("custName", "客户名称"), FF("phone", "电话"),
                  FF("credit", "信用额度", "float"), FF("photo", "照片", "image"), FF("operator", "录入人")},
                 "客户");
        cat->add(DO_CONSUL, "custConsul",
                 {FF("consultId", "咨询编号"), FF("custId", "客户编号"), FF("custName", "客户名称", "varchar", "customer"),
                  FF("phone", "电话"), FF("photo", "照片", "attach", "customer")},
                 "客户咨询");
        // The name is called pCustName here and custName in customer, so an entry has to pair the
        // two: pCustName(custName).
        cat->add(DO_PROJ, "project", {FF("projectId", "工程编号"), FF("pCustName", "业主"), FF("custId", "客户编号"),
                                      FF("credit", "额度", "float")},
                 "工程");
        cat->add(DO_CONTACT, "contact", {FF("contactId", "编号"), FF("custName", "客户名称"), FF("phone", "电话")}, "联系人");
        // contact has no view of its own and draws on project. That is why its message reads
        // 【工程】的【工程联系人】: first the caption of project, then the name from the _tq_sysModDTCfg row
        // inserted below.
        cat->va[DO_CONTACT].viewKind = KP_VK_NONE;
        cat->blk(DO_CONTACT)->dataSource = QStringLiteral("project");
        // The only int key among these definitions; ReferenceCheck uses it for keys that are not
        // numbers.
        cat->add(DO_LEVEL, "level", {FF("levelNo", "级别", "int"), FF("levelName", "名称")}, "级别");
        cat->add(DO_STAFF, "staff", {FF("staffId", "员工编号"), FF("levelNo", "级别", "int")}, "员工");
        cat->blk(DO_LEVEL)->doAttrs = QStringLiteral("usedBy=|staff|");
        // C1 has a null phone and C2 a null credit and operator. The tests for matching nulls and
        // for an empty operator rest on these rows.
        for (const char *sql : {
                 "create table _tq_sysModDTCfg (modDTCfgId long, doName text(64), dtName text(64), ctmDtCNName text(64))",
                 "insert into _tq_sysModDTCfg values (1, 'project', 'contact', '工程联系人')",
                 "create table customer (custId text(20), custName text(20), phone text(20), credit double, operator text(20))",
                 "create table custConsul (consultId text(20), custId text(20), custName text(20), phone text(20), photo text(20))",
                 "create table project (projectId text(20), pCustName text(20), custId text(20), credit double)",
                 "create table contact (contactId text(20), custName text(20), phone text(20))",
                 "create table level (levelNo long, levelName text(20))",
                 "create table staff (staffId text(20), levelNo long)",
                 "insert into customer values ('C1', '张三公司', null, 1, '李四')",
                 "insert into customer values ('C2', '王五公司', '222', null, null)",
                 "insert into level values (3, '高级')",
                 "insert into staff values ('E1', 3)",
             })
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
    }
    void TearDown() override
    {
        // Dropped here because the member would otherwise outlive the base's TearDown.
        cat.reset();
        AgentTest::TearDown();
    }
    // Replaces the whole attribute text of customer, so a second call in the same test drops the
    // first configuration.
    void usedBy(const char *cfg) { cat->blk(DO_CUST)->doAttrs = QStringLiteral("|usedBy=|%1|").arg(QString::fromUtf8(cfg)); }
    // The first column of the first row as text. No row gives an empty string, so an expected ""
    // does not prove that a row exists.
    QString one(const QString &sql)
    {
        CKpRs rs;
        QString v;
        EXPECT_TRUE(rs.GetRs(sql)) << sql.toStdString();
        if (!rs.IsEOF())
            rs.GetFldVal(short(0), v);
        return v;
    }
    std::unique_ptr<fhelp::Catalog> cat;
};

TEST_P(UsedBy, ParsesEntries)
{
    // pairs is a flat list: a field of the referencing table, then the customer field it copies,
    // and so on. text is the last message box, empty when none may appear.
    struct Case { const char *entry; int ok; const char *table; QStringList pairs; const char *text; };
    // A bare table name, with or without the trailing dot, falls back to the key pair custId,
    // custId. A field without brackets pairs with its own name, so custId.custName gives four
    // strings. A failed entry returns no pairs but still reports the table. The last case finds
    // custName in spite of its lower-case n and keeps the spelling of the entry.
    const Case cases[] = {
        {"custConsul", 1, "custConsul", {"custId", "custId"}, ""},
        {"custConsul.", 1, "custConsul", {"custId", "custId"}, ""},
        {"project.custId.custName", 1, "project", {"custId", "custId", "custName", "custName"}, ""},
        {"project.pCustName(custName).custId", 1, "project", {"pCustName", "custName", "custId", "custId"}, ""},
        {"project.pCustName(custName.custId", 0, "project", {}, "customer 的usedBy配置项“project.pCustName(custName.custId”语法错误，缺少对应的右括号！"},
        {"project.owner(nosuch)", 0, "project", {}, "【客户】中没有名为“nosuch”的字段！usedBy配置错误！"},
        {"project.custname", 1, "project", {"custname", "custname"}, ""},
    };
    for (const Case &c : cases) {
        // One script per case, so that count() sees only the boxes of this entry.
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        QStringList pairs;
        QString table;
        EXPECT_EQ(ParseUsedByEntry(pairs, DO_CUST, QString::fromUtf8(c.entry), table), c.ok) << c.entry;
        EXPECT_EQ(table, QString::fromUtf8(c.table)) << c.entry;
        EXPECT_EQ(pairs, c.pairs) << c.entry;
        EXPECT_EQ(box.count() ? box.last().text : QString(), QString::fromUtf8(c.text)) << c.entry;
    }
    QStringList entries;
    usedBy("custConsul,project.custId");
    GetUsedByList(DO_CUST, entries);
    EXPECT_EQ(entries, QStringList({"custConsul", "project.custId"}));
    kp::test::MessageBoxScript box;
    box.answer(IDOK);
    // Nothing stands between the bars. The list still holds the two entries from above, so the
    // empty result also shows that it is cleared.
    cat->blk(DO_CUST)->doAttrs = QStringLiteral("usedBy=||x");
    GetUsedByList(DO_CUST, entries);
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_EQ(box.last().text, "DO customer 的usedby配置 usedBy=||x 不正确");
}

TEST_P(UsedBy, ReferenceCheck)
{
    struct Case { const char *cfg; const char *rows; const char *key; int used; const char *msg; };
    // The project row carries another name but the key C1, so it counts, and the message quotes
    // the customer's own values. For contact, C1 is looked up by its name and its null phone: the
    // row with a null phone matches, the one with '111' does not. The table without a definition
    // in the last case does not make the check fail.
    const Case cases[] = {
        {"custConsul", "", "C1", 0, ""},
        {"custConsul", "insert into custConsul values ('K1', 'C1', 'x', null, null)", "C1", 1,
         "【客户咨询】已使用 客户编号=“C1” 的【客户】记录，不能删除该记录！"},
        // a quote in the key stays inside the value
        {"custConsul", "insert into custConsul values ('K1', 'C1', 'x', null, null)", "C9' or '1'='1", 0, ""},
        // with a key pair only the key counts
        {"project.pCustName(custName).custId", "insert into project values ('P1', '别人', 'C1', null)", "C1", 1,
         "【工程】已使用 客户名称=“张三公司”，客户编号=“C1” 的【客户】记录，不能删除该记录！"},
        // without one both tables are joined on the pairs, two nulls equal
        {"contact.custName.phone", "insert into contact values ('L1', '张三公司', null)", "C1", 1,
         "【工程】的【工程联系人】已使用 客户名称=“张三公司”，电话=“” 的【客户】记录，不能删除该记录！"},
        {"contact.custName.phone", "insert into contact values ('L1', '张三公司', '111')", "C1", 0, ""},
        {"noSuchTable,custConsul", "", "C1", 0, ""},
    };
    for (const Case &c : cases) {
        // Rows of the previous case would otherwise count as references in this one.
        for (const char *t : {"custConsul", "project", "contact"})
            ASSERT_TRUE(agent->Execute(QStringLiteral("delete from %1").arg(QString::fromUtf8(t))));
        if (*c.rows)
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(c.rows)));
        usedBy(c.cfg);
        // Starts filled, so the cases that expect "" show that the check empties it.
        QString msg = QStringLiteral("x");
        EXPECT_EQ(CheckIfInfoUsed(DO_CUST, QString::fromUtf8(c.key), msg), c.used) << c.cfg << c.rows;
        EXPECT_EQ(msg, QString::fromUtf8(c.msg)) << c.cfg << c.rows;
    }
    // a numeric key that is no number never reaches the statement; the check does not complete
    QString msg;
    EXPECT_EQ(CheckIfInfoUsed(DO_LEVEL, QStringLiteral("3"), msg), 1);
    EXPECT_EQ(msg, "【员工】已使用 级别=“3” 的【级别】记录，不能删除该记录！");
    EXPECT_EQ(CheckIfInfoUsed(DO_LEVEL, QStringLiteral("4"), msg), 0);
    // The result is 1, as for a record in use, so a caller that tests only the result does not
    // delete. The empty message is what sets this apart from a reference found.
    EXPECT_EQ(CheckIfInfoUsed(DO_LEVEL, QStringLiteral("4 or 1=1"), msg), 1);
    EXPECT_EQ(msg, "");
    // the hooker's commands
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into custConsul values ('K1', 'C1', 'x', null, null)")));
    usedBy("custConsul");
    ScriptHooker h;
    cat->va[DO_CUST].hooker = &h;
    // Swaps the key looked up from C1 to C2. The only consultation belongs to C1, so nothing is
    // found.
    h.answers.insert(KpHookCmd::AdjustFldValForUsedBy, {"C2"});
    EXPECT_EQ(CheckIfInfoUsed(DO_CUST, QStringLiteral("C1"), msg), 0);
    // From the widest question to the narrowest: the whole check, then one referencing table, then
    // one value. Each is asked only because the one before it got no answer.
    EXPECT_EQ(h.asked, QStringList({"CtmCheckIfInfoUsed:/custId/C1", "CtmCheckIfInfoUsedByDO:2/custId/C1",
                                    "AdjustFldValForUsedBy:2/custId/C1"}));
    // An empty answer for the table settles it as not in use, although K1 still refers to C1.
    h.answers = {{KpHookCmd::CtmCheckIfInfoUsedByDO, {}}};
    EXPECT_EQ(CheckIfInfoUsed(DO_CUST, QStringLiteral("C1"), msg), 0);
    h.answers = {{KpHookCmd::CtmCheckIfInfoUsed, {}}};
    // Emptied so that the size below counts this check alone: an answer to the first command ends
    // it with no further questions.
    h.asked.clear();
    EXPECT_EQ(CheckIfInfoUsed(DO_CUST, QStringLiteral("C1"), msg), 0);
    EXPECT_EQ(h.asked.size(), 1);
    // The catalog outlives h, which is local to this test, so the pointer must be taken out. The
    // same check then finds K1 again.
    cat->va[DO_CUST].hooker = nullptr;
    EXPECT_EQ(CheckIfInfoUsed(DO_CUST, QStringLiteral("C1"), msg), 1);
    // C2 has a null operator and custConsul has no such field; both give an empty text.
    EXPECT_EQ(GetRecordOperator(DO_CUST, QStringLiteral("C1")), "李四");
    EXPECT_EQ(GetRecordOperator(DO_CUST, QStringLiteral("C2")), "");
    EXPECT_EQ(GetRecordOperator(DO_CONSUL, QStringLiteral("K1")), "");
}

TEST_P(UsedBy, CopiesFollowTheRecord)
{
    // One entry for each way of finding copies: by the default key, by all old values since
    // contact has no key field, and by a key pair next to a renamed field.
    usedBy("custConsul,contact.custName.phone,project.pCustName(custName).custId.credit");
    // K2 belongs to the other customer and L3 has a different phone, so both must stay as they
    // are. P1 has the right key but an outdated name.
    for (const char *sql : {
             "insert into custConsul values ('K1', 'C1', '张三公司', null, '张三公司')",
             "insert into custConsul values ('K2', 'C2', '王五公司', null, '王五公司')",
             "insert into contact values ('L1', '张三公司', null)",
             "insert into contact values ('L2', '张三公司', '')",
             "insert into contact values ('L3', '张三公司', '333')",
             "insert into project values ('P1', '旧名', 'C1', 1)",
         })
        ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
    DomDocument page;
    // custId differs from the record's key on purpose: the key argument decides which record is
    // meant, and C9 must not reach the copies.
    ASSERT_EQ(page.writePage("<html><body><input name='custId' value='C9'><input name='custName' value='张三集团'>"
                             "<input name='phone' value=' 555'><input name='credit' value='1.00'></body></html>"),
              1);
    ScriptHooker h;
    // The customer row is still unchanged here. The page brings the new values and the table the
    // old ones, by which the contact rows are found, so the update has to run before the record
    // itself is saved.
    ASSERT_EQ(UpdateLinkedValues(DO_CUST, QStringLiteral("C1"), &page, &h, nullptr), 1);
    // by the key alone; the key is never copied and attachment copies stay
    EXPECT_EQ(one("select custName from custConsul where consultId='K1'"), "张三集团");
    EXPECT_EQ(one("select custId from custConsul where consultId='K1'"), "C1");
    EXPECT_EQ(one("select photo from custConsul where consultId='K1'"), "张三公司");
    EXPECT_EQ(one("select custName from custConsul where consultId='K2'"), "王五公司");
    // by all old values: an empty old phone matches null and the empty text
    EXPECT_EQ(one("select count(*) from contact where custName='张三集团' and phone='555'"), "2");
    EXPECT_EQ(one("select custName from contact where contactId='L3'"), "张三公司");
    // a renamed pair, found by the key even though the copied name differed; 1.00 is no change
    EXPECT_EQ(one("select pCustName from project where projectId='P1'"), "张三集团");
    // Compared as a number, so the way an engine writes a float as text does not matter.
    EXPECT_EQ(one("select credit from project where projectId='P1'").toDouble(), 1.0);
    // an emptied field is written as null
    ASSERT_EQ(page.writePage("<html><body><input name='custName' value='张三集团'><input name='phone' value=''>"
                             "<input name='credit' value='2'></body></html>"),
              1);
    // Brings the record level with its copies. With the old null phone still in place, the lookup
    // by old values would miss L1 and L2, which now hold '555'.
    ASSERT_TRUE(agent->Execute(QStringLiteral("update customer set custName='张三集团', phone='555' where custId='C1'")));
    ASSERT_EQ(UpdateLinkedValues(DO_CUST, QStringLiteral("C1"), &page, nullptr, nullptr), 1);
    EXPECT_EQ(one("select count(*) from contact where phone is null"), "2");
    EXPECT_EQ(one("select credit from project where projectId='P1'").toDouble(), 2.0);
    // a number field's new value must be a number; a missing record fails
    ASSERT_EQ(page.writePage("<html><body><input name='custName' value='张三集团'><input name='credit' value='2 or 1=1'>"
                             "</body></html>"),
              1);
    EXPECT_EQ(UpdateLinkedValues(DO_CUST, QStringLiteral("C1"), &page, nullptr, nullptr), 0);
    EXPECT_EQ(UpdateLinkedValues(DO_CUST, QStringLiteral("C7"), &page, nullptr, nullptr), 0);
}

TEST_P(UsedBy, HookerAnswersOfTheUpdate)
{
    usedBy("custConsul");
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into custConsul values ('K1', 'C1', '张三公司', null, null)")));
    DomDocument page;
    ASSERT_EQ(page.writePage("<html><body><input name='custName' value='新名'></body></html>"), 1);
    // cmd is the command's text, after the name expected in custConsul once the update has run.
    struct Case { const char *cmd; QStringList out; int ok; const char *after; };
    // The commands go from the whole update to one table, one field and the key value. ok and
    // after are separate matters: "0" for OnFKUpd succeeds and yet leaves the copy alone. "none"
    // is no command the update asks, so that case shows the plain update.
    const Case cases[] = {
        {"OnFKUpd", {"1"}, 0, "张三公司"},          // refuses
        {"OnFKUpd", {"0"}, 1, "张三公司"},          // did the whole update itself
        {"OnFKUpdForDO", {"x"}, 0, "张三公司"},
        {"OnFKUpdForDO", {}, 1, "张三公司"},        // leaves the table alone
        {"OnFKUpdForFld", {"1"}, 0, "张三公司"},
        {"OnFKUpdForFld", {"0"}, 1, "张三公司"},    // no copy for the field
        {"AdjustFldValForUsedBy", {"C2"}, 1, "张三公司"},   // looks the copies up by C2
        {"none", {}, 1, "新名"},
    };
    for (const Case &c : cases) {
        // Only the copy needs resetting; the customer row keeps its old name throughout, so each
        // case starts from the same change.
        ASSERT_TRUE(agent->Execute(QStringLiteral("update custConsul set custName='张三公司'")));
        ScriptHooker h;
        h.answers.insert(QString::fromUtf8(c.cmd), c.out);
        EXPECT_EQ(UpdateLinkedValues(DO_CUST, QStringLiteral("C1"), &page, &h, nullptr), c.ok) << c.cmd;
        EXPECT_EQ(one("select custName from custConsul"), QString::fromUtf8(c.after)) << c.cmd;
        // The old values were there for at least one question, and the pointer is null again
        // afterwards, in the refused cases as well.
        EXPECT_GT(h.sawOld, 0) << c.cmd;
        EXPECT_EQ(h.m_pOldVals, nullptr);
    }
}

// Runs each UsedBy test once per engine and puts the engine's name into the test name in place of
// an index.
INSTANTIATE_TEST_SUITE_P(Engines, UsedBy, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return std::string(TestDb::engineName(i.param)); });

// The shipped definitions: the consultations name a customer and copy its name.
class ShippedUsedBy : public kpvt::ViewDbTest
{
};

// The same check and update against the shipped definitions, where the key of a consultation is
// custConsulId. C2 has no consultation and stays free to delete.
TEST_P(ShippedUsedBy, ConsultationsHoldTheirCustomer)
{
    for (const char *sql : {"insert into customer (custId, custName) values ('C1', '张三')",
                            "insert into customer (custId, custName) values ('C2', '李四')",
                            "insert into custConsul (custConsulId, custId, custName) values ('K1', 'C1', '张三')"})
        ASSERT_TRUE(g_pDataAgent->Execute(QString::fromUtf8(sql))) << sql;
    QString msg;
    EXPECT_EQ(CheckIfInfoUsed(kpvt::DO_CUSTOMER, QStringLiteral("C1"), msg), 1);
    // Only the key and the ending are compared, so the captions in between may change with the
    // definitions.
    EXPECT_TRUE(msg.contains(QStringLiteral("客户编号=“C1”"))) << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(QStringLiteral("记录，不能删除该记录！"))) << msg.toStdString();
    EXPECT_EQ(CheckIfInfoUsed(kpvt::DO_CUSTOMER, QStringLiteral("C2"), msg), 0);
    DomDocument page;
    ASSERT_EQ(page.writePage("<html><body><input name='custId' value='C1'><input name='custName' value='张三装饰'>"
                             "</body></html>"),
              1);
    // Here the update runs inside a transaction opened by the caller, and the copy is read back
    // after the commit.
    ASSERT_TRUE(g_pDataAgent->BeginTrans());
    EXPECT_EQ(UpdateLinkedValues(kpvt::DO_CUSTOMER, QStringLiteral("C1"), &page, nullptr, nullptr), 1);
    ASSERT_TRUE(g_pDataAgent->CommitTrans());
    CKpRs rs;
    QString name;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select custName from custConsul where custConsulId='K1'")));
    rs.GetFldVal(short(0), name);
    EXPECT_EQ(name, "张三装饰");
}

KPVT_ENGINES(ShippedUsedBy);

}  // namespace usedby_test
