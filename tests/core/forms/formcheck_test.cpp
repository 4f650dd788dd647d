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
    void write(const QList<QPair<QString, QString>> &inputs)
    {
        QString body;
        for (const auto &p : inputs)
            body += QStringLiteral("<input name='%1' value='%2' onfocus='1'>").arg(p.first, p.second);
        ASSERT_EQ(doc.writePage("<html><head><script>function CallCtrlEventMethod(n,e){}</script></head><body>" +
                                body + "</body></html>"),
                  1);
    }
    DomDocument doc;
};

class FieldRelations : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        GetDOBlock(doIdx)->doAttrs = attrs;
        page = std::make_unique<FormPage>();
        page->write(inputs);
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        const int r = CheckFieldRelations(&page->doc, doIdx, suffix, label);
        text = box.count() ? box.last().text : QString();
        const auto f = page->doc.focusedElement();
        focus = f ? page->doc.attribute(f, "name") : QString();
        return r;
    }
    fhelp::Catalog cat;
    std::unique_ptr<FormPage> page;
};

TEST_F(FieldRelations, MainForm)
{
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
    CDataAgent *saved = g_pDataAgent;
    g_pDataAgent = &agent;
    ASSERT_EQ(agent.Execute(QStringLiteral("create table _tq_sysModDTCfg (modDTCfgId integer, doName varchar(64), "
                                           "dtName varchar(64), ctmDtCNName varchar(64))")),
              1);
    ASSERT_EQ(agent.Execute(QStringLiteral("insert into _tq_sysModDTCfg values (1, 'bill', 'billDt', '材料明细')")), 1);
    cat.add(2, "bill", {F("id")}, "单据");
    cat.add(3, "billDt", {F("id"), F("n1", "float", "数量"), F("n2", "float", "累计"), F("a", "varchar", "甲"),
                          F("b", "varchar", "乙")},
            "明细");
    cat.add(4, "billDt2", {F("id")}, "其他明细");
    GetDOBlock(3)->dataSource = QStringLiteral("bill");
    cat.va[2].detailDO[0] = 3;
    const QList<QPair<QString, QString>> rows = {{"n1_r2", "5"}, {"n2_r2", "3"}, {"a_r2", "x"}, {"b_r2", "x"},
                                                 {"n1", "1"}, {"n2", "9"}};
    QString text, focus;
    EXPECT_EQ(run("lt=n1,n2", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 第 2 行的 “累计” 必须大于 “数量”");
    EXPECT_EQ(focus, "n2_r2");
    EXPECT_EQ(run("let=n1,n2", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 第 2 行的 “累计” 必须大于等于“数量”");
    EXPECT_EQ(run("notEqual=a,b", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 第 2 行的 “甲” 不能与 “乙” 相同");
    EXPECT_EQ(focus, "b_r2");
    cat.va[2].detailDO[1] = 4;
    EXPECT_EQ(run("lt=n1,n2", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 【材料明细】 第 2 行的 “累计” 必须大于 “数量”");
    EXPECT_EQ(run("let=n1,n2", rows, text, focus, 3, "r2", "2"), 0);
    EXPECT_EQ(text, " 【材料明细】 第 2 行的 “累计” 必须大于等于 “数量”");
    EXPECT_EQ(run("let=n1,n2", {{"n1_r2", "3"}, {"n2_r2", "3"}}, text, focus, 3, "r2", "2"), 1);
    g_pDataAgent = saved;
}

}  // namespace formcheck_test
