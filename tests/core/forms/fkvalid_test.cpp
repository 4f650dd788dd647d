// Linked values of a form page before a save: single and multi-select links, link conditions,
// approval-aware lookups, hooker wording, the modify page's stored links and hidden keys.
#include "tests/common/MessageBoxScript.h"
#include "tests/core/data/AgentFixture.h"
#include "tests/core/forms/fhelp_fixture.h"

#include "core/base/KpDOHooker.h"
#include "core/forms/FKCheck.h"
#include "core/forms/HtmlUtil.h"
#include "platform/html/DomDocument.h"

#include <memory>

namespace fkvalid_test {

using fhelp::F;
using kp::html::DomDocument;

enum : quint32 { DO_CONSUL = 1, DO_CUST = 2, DO_TAG = 3, DO_PROJ = 4, DO_CONTRACT = 5, DO_AUDIT = 6, DO_LEVEL = 7 };

class WordingHooker : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &, QStringList &out) override
    {
        if (cmd != KpHookCmd::msgForInvalidFK)
            return 0;
        out << QStringLiteral("客户资料") << QStringLiteral("请先在客户管理中录入");
        return 1;
    }
};

_st_adbdd_field_ FK(const char *name, const char *caption, const char *fk, const char *ctrl = "text",
                    const char *type = "varchar")
{
    _st_adbdd_field_ f = F(name, type, caption);
    f.fkCfg = QString::fromUtf8(fk);
    f.inputCtrl = QString::fromUtf8(ctrl);
    return f;
}

class FKValid : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        cat = std::make_unique<fhelp::Catalog>();
        cat->add(DO_CONSUL, "custConsul",
                 {F("consultId", "varchar", "咨询编号"), FK("custId", "客户编号", "customer", "hidden"),
                  FK("custName", "客户名称", "customer"), FK("tagName", "标签", "tag|multiSelect|"),
                  FK("projName", "工程名称", "project|optional"),
                  FK("contractNo", "合同编号", "condition|where|contract|custName"),
                  FK("levelNo", "级别", "level", "text", "int"), F("note", "varchar", "备注")},
                 "客户咨询");
        cat->add(DO_CUST, "customer", {F("custId", "varchar", "客户编号"), F("custName", "varchar", "客户名称")}, "客户");
        cat->add(DO_TAG, "tag", {F("tagName", "varchar", "标签")}, "标签");
        cat->add(DO_PROJ, "project", {F("projName", "varchar", "工程名称")}, "工程");
        cat->add(DO_CONTRACT, "contract", {F("contractNo", "varchar", "合同编号"), F("custName", "varchar", "客户名称")},
                 "合同");
        cat->add(DO_AUDIT, "billAudit", {F("billAuditId", "int", "编号")}, "审批");
        cat->add(DO_LEVEL, "level", {F("levelNo", "int", "级别")}, "级别");
        for (const char *sql : {
                 "create table _tq_auditCfg (doName text(50), auditStep long)",
                 "create table custConsul (consultId text(20), custId text(20), custName text(20), tagName text(40), "
                 "projName text(20), contractNo text(20), levelNo long, note text(20))",
                 "create table customer (custId text(20), custName text(20), isAudited long)",
                 "create table tag (tagName text(20))",
                 "create table project (projName text(20))",
                 "create table contract (contractNo text(20), custName text(20))",
                 "create table level (levelNo long)",
                 "insert into customer values ('C1', '张三公司', 1)",
                 "insert into customer values ('C2', '李四公司', 0)",
                 "insert into tag values ('甲')",
                 "insert into tag values ('乙')",
                 "insert into contract values ('HT1', '张三公司')",
                 "insert into contract values ('HT2', '李四公司')",
                 "insert into level values (3)",
                 "insert into custConsul values ('K1', 'C2', '李四公司', '', '', 'HT2', null, '')",
             })
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
    }
    void TearDown() override
    {
        g_bAuditFunc = 0;
        cat.reset();
        AgentTest::TearDown();
    }
    // Writes the page: one focusable input per pair.
    void write(const QList<QPair<QString, QString>> &inputs)
    {
        QString body;
        for (const auto &p : inputs)
            body += QStringLiteral("<input name='%1' value='%2' onfocus='1'>").arg(p.first, p.second);
        page = std::make_unique<DomDocument>();
        ASSERT_EQ(page->writePage("<html><body>" + body + "</body></html>"), 1);
    }
    // The check on the page; text receives the box shown ("" when none), focus the focused element.
    int run(const QList<QPair<QString, QString>> &inputs, int insert, QString &text, QString &focus,
            const QString &suffix = QString(), const QString &label = QString(), int hiddenKind = 0)
    {
        write(inputs);
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        const int r = CheckFKValid(page.get(), DO_CONSUL, suffix, insert, label, hiddenKind);
        text = box.count() ? box.last().text : QString();
        const auto f = page->focusedElement();
        focus = f ? page->attribute(f, "name") : QString();
        return r;
    }
    QString value(const char *name) const { return GetHtmlElemAttr(QString::fromUtf8(name), page.get(), "value"); }

    std::unique_ptr<fhelp::Catalog> cat;
    std::unique_ptr<DomDocument> page;
};

QString hint(const char *desc, const char *caption, bool audited = false)
{
    const QString cap = QString::fromUtf8(caption);
    return QString::fromUtf8(desc) + QStringLiteral(" 的 【%1】 无效！\n\n 提示：应该首先录入%2要用到的【%1】，然后这里再调用。 ")
                                         .arg(cap, audited ? QStringLiteral("和审批") : QString());
}

using Inputs = QList<QPair<QString, QString>>;

TEST_P(FKValid, InputPage)
{
    const Inputs base = {{"consultId", ""}, {"custId", ""}, {"custName", "张三公司"}, {"tagName", "甲,乙"},
                         {"projName", "无此工程"}, {"contractNo", "HT1"}, {"levelNo", "3"}};
    auto with = [&](const char *name, const char *v) {
        Inputs in = base;
        for (auto &p : in)
            if (p.first == QLatin1String(name))
                p.second = QString::fromUtf8(v);
        return in;
    };
    struct Case { Inputs in; int ok; QString text; const char *focus; };
    const Case cases[] = {
        // an optional link is never looked up; the hidden key follows the visible name
        {base, 1, QString(), ""},
        {with("custName", "王五"), 0, u' ' + hint("客户名称=“王五”", "客户"), ""},
        {with("levelNo", ""), 1, QString(), ""},                               // the group is all empty
        // the contract's condition needs the name (the configuration reader asks for it)
        {with("custName", ""), 0, QStringLiteral("请首先输入 “客户名称” "), "custName"},
        {with("tagName", "甲,丙,丁"), 0, hint("标签=“丙”", "标签"), ""},       // the first part that fails
        {with("tagName", ""), 1, QString(), ""},
        // the link condition reads the page: HT2 is 李四公司's
        {with("contractNo", "HT2"), 0, u' ' + hint("客户名称= “张三公司”，合同编号=“HT2”", "合同"), ""},
        {with("levelNo", "4"), 0, u' ' + hint("级别=“4”", "级别"), ""},
        // a number field refuses what is no number before it enters a condition
        {with("levelNo", "1.2.3"), 0, QStringLiteral("“级别”的格式不正确，请重新填写！"), "levelNo"},
    };
    for (const Case &c : cases) {
        QString text, focus;
        EXPECT_EQ(run(c.in, 1, text, focus), c.ok) << c.text.toStdString();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(focus, QString::fromUtf8(c.focus)) << c.text.toStdString();
    }
    QString text, focus;
    ASSERT_EQ(run(base, 1, text, focus), 1);
    EXPECT_EQ(value("custId"), "C1");
}

TEST_P(FKValid, ApprovalHookerAndDetailRows)
{
    const Inputs lisi = {{"custId", "C2"}, {"custName", "李四公司"}, {"contractNo", "HT2"}};
    QString text, focus;
    EXPECT_EQ(run(lisi, 1, text, focus), 1);
    // with approval in force only approved customers count
    g_bAuditFunc = 1;
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into _tq_auditCfg values ('customer', 1)")));
    EXPECT_EQ(run(lisi, 1, text, focus), 0);
    EXPECT_EQ(text, u' ' + hint("客户名称=“李四公司”", "客户", true));
    // the modify page keeps a link the stored record holds; a changed one is refused
    const Inputs k1 = {{"consultId", "K1"}, {"custId", "C2"}, {"custName", "李四公司"}, {"contractNo", "HT2"}};
    EXPECT_EQ(run(k1, 0, text, focus), 1) << text.toStdString();
    EXPECT_EQ(value("custId"), "C2");
    Inputs k2 = k1;
    k2[0].second = QStringLiteral("K2");
    EXPECT_EQ(run(k2, 0, text, focus), 0);
    // the linked condition's records: K1 is stored with 李四公司, so HT1 of 张三公司 cannot be its own
    const Inputs k1ht1 = {{"consultId", "K1"}, {"custId", "C1"}, {"custName", "张三公司"}, {"contractNo", "HT2"}};
    EXPECT_EQ(run(k1ht1, 0, text, focus), 0);
    EXPECT_EQ(text, u' ' + hint("客户名称= “张三公司”，合同编号=“HT2”", "合同"));
    g_bAuditFunc = 0;
    // the linked object's hooker words the refusal; a detail row names its row
    WordingHooker hooker;
    cat->va[DO_CUST].hooker = &hooker;
    EXPECT_EQ(run({{"custName_r3", "王五"}}, 1, text, focus, "r3", "3"), 0);
    EXPECT_EQ(text, QStringLiteral("第 3 行中  客户名称=“王五” 的 【客户资料】 无效！\n\n 提示：请先在客户管理中录入"));
    cat->va[DO_CUST].hooker = nullptr;
    EXPECT_EQ(run({{"tagName_r3", "丙"}}, 1, text, focus, "r3", "3"), 0);
    EXPECT_EQ(text, hint("第 3 行中标签=“丙”", "标签"));
    EXPECT_EQ(run({{"custName_r3", "张三公司"}, {"levelNo_r3", "-"}}, 1, text, focus, "r3", "3"), 0);
    EXPECT_EQ(text, QStringLiteral("第 3 行的“级别”格式不正确，请重新填写！"));
    EXPECT_EQ(focus, "levelNo_r3");
}

TEST_P(FKValid, HiddenKeys)
{
    const _st_adbdd_field_ *hid = cat->fld(DO_CONSUL, "custId");
    struct Case { const char *fk, *key, *custId, *custName; int insert; const char *after; };
    const Case cases[] = {
        {"customer", "", "C2", "张三公司", 1, "C1"},            // replaced by the first matching record's key
        {"customer", "", "C1", "张三公司", 1, "C1"},
        {"customer", "", "C1", "", 1, ""},                      // companions cleared: emptied
        {"customer", "", "C1", "王五", 1, "C1"},                // nothing matches: kept ...
        {"customer|optional", "", "C1", "王五", 1, ""},         // ... or emptied when optional
        {"customer", "K1", "C2", "张三公司", 0, "C2"},          // a stored record's key stays
        {"customer", "K9", "C2", "张三公司", 0, "C1"},
    };
    for (const Case &c : cases) {
        cat->fld(DO_CONSUL, "custId")->fkCfg = QString::fromUtf8(c.fk);
        write({{"consultId", c.key}, {"custId", c.custId}, {"custName", c.custName}});
        EXPECT_EQ(SyncHiddenFKValue(QString(), page.get(), DO_CONSUL, hid, 0, c.insert), 1) << c.fk << c.custName;
        EXPECT_EQ(value("custId"), QString::fromUtf8(c.after)) << c.fk << c.key << c.custName;
    }
}

TEST_P(FKValid, LinkedConditionRows)
{
    struct Case { const char *fk, *consultId, *custName; int rows; };
    const Case cases[] = {
        {"condition|where|contract|custName", "K1", "李四公司", 0},   // the stored record holds the value
        {"condition|where|contract|custName", "K1", "张三公司", 1},
        {"condition|where|contract|custName,canEmpty", "K9", "李四公司", 1},
        {"condition|contract|custConsul.custName", "K1", "李四公司", 0},
        {"condition|fixCdtn|contract|custName='x'", "K1", "x", 0},
        {"condition|where|contract|noSuchField", "K1", "李四公司", 0},  // configuration problem
        {"contract|where|x|custName", "K1", "李四公司", 1},             // not supported
        {"contract", "K1", "李四公司", 0},
    };
    for (const Case &c : cases) {
        cat->fld(DO_CONSUL, "contractNo")->fkCfg = QString::fromUtf8(c.fk);
        write({{"consultId", c.consultId}, {"custName", c.custName}});
        EXPECT_EQ(CheckFKCdtnRows(QStringLiteral("contractNo"), page.get(), DO_CONSUL, QString()), c.rows) << c.fk;
    }
}

// Rows checked one after another while their look-ups are kept (a bill's rows): a configuration that
// reads the row's controls reads each row's, and the data object's hooker is asked each row for its text.
TEST_P(FKValid, RowsCheckedWhileTheirLookUpsAreKept)
{
    class RowConfigHooker : public CKpDOHooker
    {
    public:
        int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override
        {
            if (cmd != KpHookCmd::ctmFKInfo || in.value(0) != QLatin1String("tagName") || m_strRowIdx != QLatin1String("r2"))
                return 0;
            out << QStringLiteral("condition|fixCdtn|tag|tagName<>'乙'");
            return 1;
        }
    } hooker;
    cat->va[DO_CONSUL].hooker = &hooker;
    write({{"custId_r1", "C2"}, {"custName_r1", "李四公司"}, {"contractNo_r1", "HT2"}, {"tagName_r1", "乙"},
           {"custId_r2", "C2"}, {"custName_r2", "李四公司"}, {"contractNo_r2", "HT2"}, {"tagName_r2", "乙"},
           {"custId_r3", "C1"}, {"custName_r3", "张三公司"}, {"contractNo_r3", "HT2"}, {"tagName_r3", "乙"},
           {"custId_r4", "C1"}, {"custName_r4", "张三公司"}, {"contractNo_r4", "HT1"}, {"tagName_r4", "乙"}});
    kp::test::MessageBoxScript box;
    box.answerRest(IDOK);
    KpLinkedRowsOnce once;
    QStringList answers;
    for (const char *r : {"r1", "r2", "r3", "r4", "r1"}) {
        hooker.m_strRowIdx = QString::fromLatin1(r);
        answers << QStringLiteral("%1 %2").arg(QLatin1String(r)).arg(CheckFKValid(page.get(), DO_CONSUL, hooker.m_strRowIdx, 1, QString(), 0));
    }
    // r2 by the hooker's condition, r3 by the contract of its own customer's name
    EXPECT_EQ(answers, (QStringList{"r1 1", "r2 0", "r3 0", "r4 1", "r1 1"}));
    ASSERT_EQ(box.count(), 2) << qPrintable(box.texts().join(u'\n'));
    EXPECT_EQ(box.texts().at(0), u' ' + hint("标签=“乙”", "标签"));
    EXPECT_EQ(box.texts().at(1), u' ' + hint("客户名称= “张三公司”，合同编号=“HT2”", "合同"));
    cat->va[DO_CONSUL].hooker = nullptr;
}

TEST_P(FKValid, BranchOutsideTheLoginSelection)
{
    // a branch-bound object: its branch must be one selected at login, though the table holds both
    cat->add(8, "so", {F("soID", "varchar", "工程编号"), F("soName", "varchar", "工程名称")}, "工程信息");
    cat->add(DO_CONSUL, "custConsul", {F("consultId", "varchar", "咨询编号"), FK("soName", "工程名称", "so")}, "客户咨询");
    cat->blk(DO_CONSUL)->dataSource = QStringLiteral("fn_so(soID)");
    cat->env.soDOID = 8;
    g_arrSOSelList = {QStringLiteral("S1"), QStringLiteral("一")};
    for (const char *sql : {"create table so (soID text(20), soName text(20))", "insert into so values ('S1', '一')",
                            "insert into so values ('S2', '二')"})
        ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
    QString text, focus;
    EXPECT_EQ(run({{"soName", "一"}}, 1, text, focus), 1) << text.toStdString();
    EXPECT_EQ(run({{"soName", "二"}}, 1, text, focus), 0);
    EXPECT_EQ(text, "“二”不在当前要管理的【工程信息】列表中，不能使用！");
}

INSTANTIATE_TEST_SUITE_P(Engines, FKValid, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return std::string(TestDb::engineName(i.param)); });

}  // namespace fkvalid_test
