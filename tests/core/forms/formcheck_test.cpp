// The field-relation check of a form page before a save.
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TestDb.h"
#include "tests/core/forms/fhelp_fixture.h"

#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/forms/FormCheck.h"
#include "platform/html/DomDocument.h"

#include <gtest/gtest.h>
#include <memory>

namespace formcheck_test {

using fhelp::F;
using kp::html::DomDocument;

// A form page with one input per (name, value) pair, each focusable.
class FormPage
{
public:
    // Builds a fresh document from the pairs. The names are used as given, so inputs of a detail
    // row must already carry their suffix, as in n1_r2.
    void write(const QList<QPair<QString, QString>> &inputs)
    {
        QString body;
        for (const auto &p : inputs)
            body += QStringLiteral("<input name='%1' value='%2' onfocus='1'>").arg(p.first, p.second);
        // The empty CallCtrlEventMethod gives page events a function of that name to call without
        // any effect on the values.
        ASSERT_EQ(doc.writePage("<html><head><script>function CallCtrlEventMethod(n,e){}</script></head><body>" +
                                body + "</body></html>"),
                  1);
    }
    DomDocument doc;
};

// Feeds relation attributes and a small page to CheckFieldRelations and compares three results:
// the return value, the box text and the focused element.
class FieldRelations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pairs d1/d2, n1/n2 and t1/t2 have date, number and text types because the field type
        // decides how two values are compared. The captions matter too, since messages quote them
        // instead of the field names.
        cat.add(1, "contract",
                {F("id"), F("a", "varchar", "甲"), F("b", "varchar", "乙"), F("c", "varchar", "丙"),
                 F("d1", "datetime", "开工日期"), F("d2", "date", "竣工日期"), F("n1", "float", "下限"),
                 F("n2", "int", "上限"), F("t1", "varchar", "起"), F("t2", "varchar", "止")},
                "合同");
    }
    // The check on the main form; the box text shown ("" when it passed) and the focused element.
    int run(const QString &attrs, const QList<QPair<QString, QString>> &inputs, QString &text, QString &focus,
            quint32 doIdx = 1, const QString &suffix = QString(), const QString &label = QString())
    {
        // The attributes are replaced on every run, so a relation from the previous case cannot
        // affect this one.
        GetDOBlock(doIdx)->doAttrs = attrs;
        page = std::make_unique<FormPage>();
        page->write(inputs);
        // Must exist before the check runs, or nothing would answer its box. It is local, so each
        // run counts its own boxes only.
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        const int r = CheckFieldRelations(&page->doc, doIdx, suffix, label);
        text = box.count() ? box.last().text : QString();
        // No element has the focus when the check passes or when the configuration is at fault;
        // both are reported as an empty name.
        const auto f = page->doc.focusedElement();
        focus = f ? page->doc.attribute(f, "name") : QString();
        return r;
    }
    fhelp::Catalog cat;
    std::unique_ptr<FormPage> page;
};

TEST_F(FieldRelations, MainForm)
{
    // text is the last box shown and focus the name of the input left focused. Attributes appear
    // with and without surrounding bars, and both forms must be read alike.
    struct Case { const char *attrs; QList<QPair<QString, QString>> in; int ok; const char *text, *focus; };
    const Case cases[] = {
        {"", {{"a", "1"}, {"b", "1"}}, 1, "", ""},
        {"|notEqual=a,b,c|", {{"a", "x"}, {"b", "y"}, {"c", "z"}}, 1, "", ""},
        // the clash names the field walked just before the clashing one
        {"|notEqual=a,b,c|", {{"a", "x"}, {"b", "y"}, {"c", "x"}}, 0, "“乙” 不能与 “丙” 相同", "c"},
        {"notEqual=a,b", {{"a", "x"}, {"b", "x"}}, 0, "“甲” 不能与 “乙” 相同", "b"},
        {"notEqual=a,b", {{"a", "x"}, {"b", "X"}}, 1, "", ""},                 // case counts
        {"notEqual=a,b,c", {{"a", ""}, {"b", "y"}, {"c", "y"}}, 0, "“乙” 不能与 “丙” 相同", "c"},
        {"notEqual=a,b", {{"a", ""}, {"b", ""}}, 1, "", ""},                   // empty values never clash
        {"notEqual=a,zz", {{"a", "1"}}, 0, "字段相等关系配置错误", ""},
        {"lt=d1,d2", {{"d1", "2026-03-01"}, {"d2", "2026-02-28"}}, 0, "“竣工日期” 必须大于 “开工日期”", "d2"},
        {"lt=d1,d2", {{"d1", "2026-03-01 08:00:00"}, {"d2", "2026-03-01"}}, 0, "“竣工日期” 必须大于 “开工日期”", "d2"},
        {"lt=d1,d2", {{"d1", "2026-3-1"}, {"d2", "2026-03-02"}}, 1, "", ""},
        {"lt=d1,d2", {{"d1", "2026-03-01"}, {"d2", "2026-03-01"}}, 0, "“竣工日期” 必须大于 “开工日期”", "d2"},
        {"let=d1,d2", {{"d1", "2026-03-01"}, {"d2", "2026-03-01"}}, 1, "", ""},
        {"let=d1,d2", {{"d1", "2026-03-02"}, {"d2", "2026-03-01"}}, 0, "“竣工日期” 必须大于等于 “开工日期”", "d2"},
        {"lt=n1,n2", {{"n1", "9"}, {"n2", "10"}}, 1, "", ""},                  // numbers, not texts
        {"lt=n1,n2", {{"n1", "10.5"}, {"n2", "10"}}, 0, "“上限” 必须大于 “下限”", "n2"},
        {"lt=t1,t2", {{"t1", "9"}, {"t2", "10"}}, 0, "“止” 必须大于 “起”", "t2"},   // texts
        {"lt=t1,t2", {{"t1", "abc"}, {"t2", "ABD"}}, 1, "", ""},                // ignoring case
        {"let=t1,t2", {{"t1", "abc"}, {"t2", "ABC"}}, 1, "", ""},
        {"lt=d1,d2", {{"d1", ""}, {"d2", "2026-01-01"}}, 1, "", ""},           // empty: not compared
        {"lt=n1,d2", {{"n1", "1"}, {"d2", "2026-01-01"}}, 0, "字段大小关系配置错误，日期型与非日期型不能比较", ""},
        {"lt=n1,d2", {{"n1", ""}, {"d2", "2026-01-01"}}, 1, "", ""},
        {"lt=n1", {{"n1", "1"}}, 0, "字段大小关系配置错误", ""},
        {"let=n1,zz|", {{"n1", "1"}}, 0, "字段大小关系配置错误，指定的字段不存在", ""},
        // every relation in turn
        {"notEqual=a,b|lt=n1,n2|let=d1,d2",
         {{"a", "x"}, {"b", "y"}, {"n1", "1"}, {"n2", "2"}, {"d1", "2026-02-01"}, {"d2", "2026-01-01"}},
         0, "“竣工日期” 必须大于等于 “开工日期”", "d2"},
    };
    // Type decides the result: 9 and 10 satisfy lt as numbers but not as texts, where 9 sorts
    // after 1. A date without a time counts as midnight, so 2026-03-01 is earlier than 08:00 that
    // day. An empty value ends a comparison before the types are matched, so an empty n1 against
    // the date d2 passes while n1=1 is a configuration error.
    for (const Case &c : cases) {
        QString text, focus;
        EXPECT_EQ(run(QString::fromUtf8(c.attrs), c.in, text, focus), c.ok) << c.attrs;
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.attrs;
        EXPECT_EQ(focus, QString::fromUtf8(c.focus)) << c.attrs;
    }
}

TEST_F(FieldRelations, DetailRows)
{
    // the detail rows of bill 2: with one detail table the row label alone, with two the table's name
    TestDb db(DbEngine::Sqlite, QStringLiteral("formcheck"));
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    CDataAgent agent;
    ASSERT_EQ(agent.SetDbFile(db.sqlitePath(), 1), 1);
    // The check reads detail captions through the global agent, so the test's own one is put in
    // its place and the old pointer kept for the end.
    CDataAgent *saved = g_pDataAgent;
    g_pDataAgent = &agent;
    ASSERT_EQ(agent.Execute(QStringLiteral("create table _tq_sysModDTCfg (modDTCfgId integer, doName varchar(64), "
                                           "dtName varchar(64), ctmDtCNName varchar(64))")),
              1);
    // This caption, 材料明细, is the one expected in messages, not the catalog caption 明细 of block 3.
    ASSERT_EQ(agent.Execute(QStringLiteral("insert into _tq_sysModDTCfg values (1, 'bill', 'billDt', '材料明细')")), 1);
    cat.add(2, "bill", {F("id")}, "单据");
    cat.add(3, "billDt", {F("id"), F("n1", "float", "数量"), F("n2", "float", "累计"), F("a", "varchar", "甲"),
                          F("b", "varchar", "乙")},
            "明细");
    cat.add(4, "billDt2", {F("id")}, "其他明细");
    GetDOBlock(3)->dataSource = QStringLiteral("bill");
    // Makes block 3 the first detail of bill 2. With a single detail table the messages give the
    // row alone.
    cat.va[2].detailDO[0] = 3;
    // The inputs without a suffix hold 1 and 9, which would satisfy lt. A refusal therefore proves
    // that the r2 inputs, 5 and 3, were read.
    const QList<QPair<QString, QString>> rows = {{"n1_r2", "5"}, {"n2_r2", "3"}, {"a_r2", "x"}, {"b_r2", "x"},
                                                 {"n1", "1"}, {"n2", "9"}};
    QString text, focus;
    // The suffix r2 selects the controls, while the label 2 goes into the message as the row
    // number.
    EXPECT_EQ(run("lt=n1,n2", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 第 2 行的 “累计” 必须大于 “数量”");
    EXPECT_EQ(focus, "n2_r2");
    EXPECT_EQ(run("let=n1,n2", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 第 2 行的 “累计” 必须大于等于“数量”");
    EXPECT_EQ(run("notEqual=a,b", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 第 2 行的 “甲” 不能与 “乙” 相同");
    EXPECT_EQ(focus, "b_r2");
    // A second detail table makes the row number ambiguous, so from here on the messages must also
    // name the table.
    cat.va[2].detailDO[1] = 4;
    EXPECT_EQ(run("lt=n1,n2", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 【材料明细】 第 2 行的 “累计” 必须大于 “数量”");
    EXPECT_EQ(run("let=n1,n2", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 【材料明细】 第 2 行的 “累计” 必须大于等于 “数量”");
    // Equal values show where let differs from lt: 3 and 3 pass.
    EXPECT_EQ(run("let=n1,n2", {{"n1_r2", "3"}, {"n2_r2", "3"}}, text, focus, 3, "r2", "2"), 1);
    // The agent is local to this test, so the global must stop pointing at it before the test
    // ends.
    g_pDataAgent = saved;
}

// Checks CheckRequiredFields against a real table, because beyond empty values it also looks for
// duplicate records and for groups of fields that must be unique.
class RequiredFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        ASSERT_EQ(agent.SetDbFile(db.sqlitePath(), 1), 1);
        saved = g_pDataAgent;
        // The duplicate look-ups go through the global agent and must reach this fixture's table.
        g_pDataAgent = &agent;
        // There is no column for note, autoId or separater_1, so a look-up that used one of these
        // fields would fail in the database.
        ASSERT_EQ(agent.Execute(QStringLiteral("create table cust (custId varchar(20), custName varchar(40), "
                                               "Name varchar(40), age int, vip varchar(4), pwd varchar(40))")),
                  1);
        // The record that the duplicate cases run into: abc and n1 are taken, and C1 is the key
        // that a modify page excludes.
        ASSERT_EQ(agent.Execute(QStringLiteral("insert into cust values ('C1', 'abc', 'n1', 30, '.', '')")), 1);
        // One field for each rule: a key, optional fields, a checkbox, a hidden input, a password,
        // an automatic number and a separator. Those not marked optional show which kinds are
        // exempt from the test for empty values.
        _st_adbdd_field_ key = F("custId", "varchar", "编号"), opt = F("Name", "varchar", "简称"),
                         age = F("age", "int", "年龄"), vip = F("vip", "varchar", "贵宾"),
                         hid = F("note", "varchar", "备注"), pwd = F("pwd", "varchar", "密码"),
                         auto_ = F("autoId", "int", "序号"), sep = F("separater_1", "varchar", "分隔");
        opt.optional = age.optional = vip.optional = QStringLiteral("true");
        vip.inputCtrl = QStringLiteral("checkbox");
        // Hidden through the second part of the control text, although the first part says text.
        hid.inputCtrl = QStringLiteral("text|inpHdn");
        pwd.inputCtrl = QStringLiteral("password");
        auto_.keyType = u'1';
        cat.add(1, "cust", {key, F("custName", "varchar", "客户名称"), opt, age, vip, hid, pwd, auto_, sep}, "客户");
        // Just custName is listed, but Name is also the tail of that word, and the cases below
        // expect it to be checked for duplicates as well.
        GetDOBlock(1)->dupCheckCfg = QStringLiteral("custName");
    }
    // Members are destroyed after TearDown, so the global is restored while agent still exists.
    void TearDown() override { g_pDataAgent = saved; }
    // Takes raw markup, unlike the other fixture, because the cases need caption cells, extra
    // attributes and pages on which an input is missing altogether. modify is 0 for a new record
    // and 1 for a stored one.
    int run(const QString &body, int modify, QString &text, QString &focus)
    {
        page = std::make_unique<DomDocument>();
        EXPECT_EQ(page->writePage("<html><body>" + body + "</body></html>"), 1);
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        const int r = CheckRequiredFields(1, page.get(), QString(), modify);
        text = box.count() ? box.last().text : QString();
        const auto f = page->focusedElement();
        focus = f ? page->attribute(f, "name") : QString();
        return r;
    }
    fhelp::Catalog cat;
    TestDb db{DbEngine::Sqlite, QStringLiteral("formreq")};
    // Declared after db, so it is destroyed first and does not outlive the database object it was
    // opened on.
    CDataAgent agent;
    CDataAgent *saved = nullptr;
    std::unique_ptr<DomDocument> page;
};

TEST_F(RequiredFields, RequiredDuplicatesAndNumbers)
{
    // Caption cells are found by tdfn_ plus the field name. The cell √编号* must appear in the
    // message as 编号. Each case has these cells in front of its own markup, so a case that adds
    // another tdfn_custName puts two on the page.
    const QString caps = "<table><tr><td id='tdfn_custId'>√编号*</td><td id='tdfn_custName'>客户名称*</td>"
                         "<td id='tdfn_Name'>简称</td><td id='tdfn_age'>年龄</td><td id='tdfn_pwd'>密码*</td></tr></table>";
    // The third slot carries extra markup; one case uses it to set optional=false on the input,
    // which overrides the optional setting of the field.
    auto in = [](const char *n, const char *v, const char *extra = "") {
        return QStringLiteral("<input name='%1' value='%2' onfocus='1' %3>").arg(n, QString::fromUtf8(v), extra);
    };
    // A page that passes: C2, xyz and s are not in the table. The case with a wrong number works
    // on a copy, since replace changes the string it is called on.
    const QString full = in("custId", "C2") + in("custName", "xyz") + in("Name", "s") + in("age", "3") +
                         in("vip", "..") + in("pwd", "p");
    struct Case { QString body; int modify, ok; const char *text, *focus; };
    const Case cases[] = {
        {full, 0, 1, "", ""},
        // caption from the caption cell, "√" and "*" dropped; hidden, auto-number and separators skipped
        {in("custId", "") + in("custName", "xyz") + in("Name", "s") + in("pwd", "p"), 0, 0, " “编号” 不能为空 ！", "custId"},
        {in("custId", "C2") + in("Name", "s") + in("pwd", "p"), 0, 0, " “客户名称” 不能为空 ！", ""},   // missing: empty
        {in("custId", "C2") + in("custName", " ") + in("pwd", "p"), 0, 0, " “客户名称” 不能为空 ！", "custName"},
        // a detail's column of the same name holds a caption cell of that name too: the field's own caption
        {"<table><tr><td id='tdfn_custName'>所属客户</td></tr></table>" + in("custId", "C2") + in("custName", "") + in("pwd", "p"), 0, 0,
         " “客户名称” 不能为空 ！", "custName"},
        {in("custId", "C2") + in("custName", "x") + in("pwd", "p"), 0, 1, "", ""},   // optional
        {in("custId", "C2") + in("custName", "x") + in("Name", "", "kpExtAttr='|optional=false|'") + in("pwd", "p"),
         0, 0, " “简称” 不能为空 ！", "Name"},
        {in("custId", "C2") + in("custName", "x") + in("pwd", ""), 0, 0, " “密码” 不能为空 ！", "pwd"},
        {in("custId", "C1") + in("custName", "x") + in("autoId", "5"), 1, 1, "", ""},   // modify: empty password unchanged
        // duplicates: custName is configured, Name takes part through "custName,"; any case clashes
        {in("custId", "C2") + in("custName", "abc") + in("pwd", "p"), 0, 0, "客户名称=“abc” 的记录已存在!", ""},
        {in("custId", "C2") + in("custName", "ABC") + in("pwd", "p"), 0, 0, "客户名称=“ABC” 的记录已存在!", ""},
        {in("custId", "C2") + in("custName", "x") + in("Name", "n1") + in("pwd", "p"), 0, 0,
         "简称=“n1” 的记录已存在!", ""},
        // the modify page excludes the record itself
        {in("custId", "C1") + in("custName", "abc") + in("autoId", "5"), 1, 1, "", ""},
        {in("custId", "C9") + in("custName", "abc") + in("autoId", "5"), 1, 0, "客户名称=“abc” 的记录已存在!", ""},
        // a number field refuses what is no number before any lookup
        {QString(full).replace("value='3'", "value='1.2.3'"), 0, 0, "“年龄”的格式不正确，请重新填写！", "age"},
        {in("custId", "C2") + in("custName", "x") + in("age", "-") + in("pwd", "p"), 0, 0,
         "“年龄”的格式不正确，请重新填写！", "age"},
    };
    // The key decides the modify cases: with C1 on the page the stored abc is the record itself
    // and passes, with C9 the same abc belongs to another record and is refused. A new record
    // without a password is refused, while a modify page without one passes.
    for (const Case &c : cases) {
        QString text, focus;
        EXPECT_EQ(run(caps + c.body, c.modify, text, focus), c.ok) << c.body.toStdString();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.body.toStdString();
        EXPECT_EQ(focus, QString::fromUtf8(c.focus)) << c.body.toStdString();
    }
}

// A uniqueCfg holds groups separated by semicolons, with the fields of a group separated by
// commas. A group marked |confirm|, before or after its fields, asks the user; an unmarked one
// refuses outright.
TEST_F(RequiredFields, UniqueGroups)
{
    // custName with age must be unique; custName with Name only asks
    ASSERT_EQ(agent.Execute(QStringLiteral("insert into cust values ('C3', 'abc', null, null, '', '')")), 1);
    auto in = [](const char *n, const char *v) {
        return QStringLiteral("<input name='%1' value='%2' onfocus='1'>").arg(n, QString::fromUtf8(v));
    };
    // answers are the replies to the questions in the order they appear, and text is the last box.
    // For custName,Name|confirm|; Name the first group finds C1 and gets a Yes, then n1 alone
    // finds C1 again and is refused, so the expected text comes from the second group.
    struct Case { const char *cfg; QString body; int modify; QList<int> answers; int ok; const char *text; };
    const Case cases[] = {
        {"custName,age", in("custId", "C2") + in("custName", "abc") + in("age", "30") + in("pwd", "p"), 0, {}, 0,
         "客户名称=“abc”，年龄=“30” 的 【客户】 已经存在"},
        {"custName,age", in("custId", "C2") + in("custName", "abd") + in("age", "30") + in("pwd", "p"), 0, {}, 1, ""},
        // an empty field of a filled group takes part as empty: C3 has no age
        {"custName,age", in("custId", "C2") + in("custName", "abc") + in("pwd", "p"), 0, {}, 0,
         "客户名称=“abc”，年龄=“” 的 【客户】 已经存在"},
        // a group whose fields are all empty is not looked up (Name and age are optional)
        {"Name,age", in("custId", "C2") + in("custName", "x") + in("pwd", "p"), 0, {}, 1, ""},
        // the modify page excludes the record itself: C1 is the only one with age 30
        {"custName,age", in("custId", "C1") + in("custName", "abc") + in("age", "30") + in("autoId", "1"), 1, {}, 1, ""},
        {"custName,age", in("custId", "C3") + in("custName", "abc") + in("age", "30") + in("autoId", "1"), 1, {}, 0,
         "客户名称=“abc”，年龄=“30” 的 【客户】 已经存在"},
        {"|confirm|custName,Name", in("custId", "C2") + in("custName", "abc") + in("Name", "n1") + in("pwd", "p"), 0,
         {IDYES}, 1, "客户名称=“abc”，简称=“n1” 的 【客户】 已经存在，是否要继续录入当前信息？"},
        {"custName,Name|confirm|;vip", in("custId", "C2") + in("custName", "abc") + in("Name", "n1") + in("pwd", "p"), 0,
         {IDNO}, 0, "客户名称=“abc”，简称=“n1” 的 【客户】 已经存在，是否要继续录入当前信息？"},
        // after a Yes the next group is looked up
        {"custName,Name|confirm|; Name", in("custId", "C2") + in("custName", "abc") + in("Name", "n1") + in("pwd", "p"),
         0, {IDYES}, 0, "简称=“n1” 的 【客户】 已经存在"},
        {"custName,nosuch", in("custId", "C2") + in("custName", "abc") + in("pwd", "p"), 0, {}, 0, ""},
        {"custName,age", in("custId", "C2") + in("custName", "abc") + in("age", "3x") + in("pwd", "p"), 0, {}, 0,
         "“年龄”的格式不正确，请重新填写！"},
    };
    // With custName still listed here, abc would already be refused as a duplicate and the groups
    // could not be observed on their own.
    GetDOBlock(1)->dupCheckCfg.clear();
    // An empty age is matched against the null in C3, so abc without an age clashes. On the modify
    // page of C3, entering 30 clashes with C1, which holds abc and 30. An unknown field name
    // refuses without showing a box.
    for (const Case &c : cases) {
        GetDOBlock(1)->uniqueCfg = QString::fromUtf8(c.cfg);
        page = std::make_unique<DomDocument>();
        ASSERT_EQ(page->writePage("<html><body>" + c.body + "</body></html>"), 1);
        kp::test::MessageBoxScript box;
        // The scripted replies are queued first; answerRest then covers the plain refusals, which
        // only need an OK.
        for (int a : c.answers)
            box.answer(a);
        box.answerRest(IDOK);
        EXPECT_EQ(CheckRequiredFields(1, page.get(), QString(), c.modify), c.ok) << c.cfg;
        // Falls back to an empty request when no box appeared, so the text comparison also covers
        // the silent cases.
        const auto shown = box.count() ? box.last() : kp::win::MessageBoxRequest{};
        EXPECT_EQ(shown.text, QString::fromUtf8(c.text)) << c.cfg;
        // Limited to one box because after a Yes the last box can be the refusal of the next
        // group, not the question. No has to be the default, so that pressing Enter does not
        // accept a second record by accident.
        if (!c.answers.isEmpty() && box.count() == 1)
            EXPECT_EQ(shown.defaultAnswer(), IDNO) << c.cfg;
    }
}

}  // namespace formcheck_test
