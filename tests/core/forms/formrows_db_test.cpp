// Form rows over the system database: the bill-number key by numbering way, and the modify rows of a
// stored record (values, escaping, passwords, read-only rules), on SQLite and PostgreSQL.
#include "core/data/KpRs.h"
#include "core/forms/FormRows.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>

namespace formrows_db_test {

using fhelp::F;
using kp::html::DomDocument;

// Makes a field that is optional by default, so a required mark in the rows can only come from the
// code under test. The span is "caption columns|value columns"; a separator gives a single number.
_st_adbdd_field_ G(const char *name, const char *type, const char *ctrl = "text", const char *span = "1|1")
{
    _st_adbdd_field_ f = F(name, type);
    f.inputCtrl = QString::fromUtf8(ctrl);
    f.span = QString::fromUtf8(span);
    f.optional = QStringLiteral("true");
    return f;
}

class FormRowsDb : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        // The two delete statements empty the staff and numbering tables, so the tests start from
        // known content.
        SetUpTemplateAgent(QStringLiteral("formrows"), {QStringLiteral("delete from staff"), QStringLiteral("delete from _tq_sysmodcfg")});
        // A skip or a fatal failure inside the call above ends only that call. Without this check
        // the insert would run with no usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        cat = std::make_unique<fhelp::Catalog>();
        g_strFldNameAlign = QStringLiteral("left");
        // One row with an awkward value per rule: quotes and "<" in key and name for escaping,
        // 1900-01-01 for the opening date shown as 期初, salary 0 for nullForZero, and a stored
        // password text that must not reach the page.
        run(QStringLiteral("insert into staff (staffId,staffName,sex,birthday,entryDate,leaveDate,basicSalary,cardNO,mobile,memo) "
                           "values ('S''1','a\"b<c''d','女','1990-05-06','2024-03-05','1900-01-01',0,1,'0cc175b9c0f1b6a831c399e269772661',"
                           "'line one')"));
    }
    void TearDown() override
    {
        // The catalog goes first, while the base fixture is still up, in the reverse order of
        // SetUp.
        cat.reset();
        g_strFldNameAlign.clear();
        TemplateAgentTest::TearDown();
    }
    // With four columns a row holds two 1|1 fields: staffId and staffName in row 0, sex and
    // birthday in row 1, the two dates in row 2, the separator alone in row 3, basicSalary in row
    // 4. Inserting or moving a field shifts the rowIdx values checked below.
    QList<_st_adbdd_field_> staffFields()
    {
        _st_adbdd_field_ key = G("staffId", "varchar");
        key.keyType = u'2';
        _st_adbdd_field_ sex = G("sex", "varchar");
        sex.selType = QStringLiteral("fixed|given|");
        sex.attrText = QStringLiteral("男|女");
        _st_adbdd_field_ card = G("cardNO", "int", "checkbox");
        card.attrText = QStringLiteral("1");
        _st_adbdd_field_ salary = G("basicSalary", "money|nullForZero");
        salary.attrText = QStringLiteral("form=basicSalary|basicSalary*1");
        return {key, G("staffName", "varchar"), sex, G("birthday", "date|onlyOne|"), G("entryDate", "datetime"),
                G("leaveDate", "date"), G("separater_1", "separater", "text", "4"), salary, card, G("mobile", "varchar", "password"),
                G("memo", "varchar", "textarea(3,2)", "1|3"), G("operator", "varchar", "text|updRO|")};
    }
    // Returns the raw markup and also loads it into dom, so a test can check the escaping as
    // written and the value as a browser would read it. The fields are added afresh on each call.
    QString modify(int readOnly, QString *script = nullptr)
    {
        cat->add(1, "staff", staffFields());
        cat->blk(1)->colsPerRow = 4;
        CKpRs rs;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select * from staff")));
        QString js;
        const QString rows = GetModifyFieldRowsHtml(rs, js, 1, readOnly);
        if (script)
            *script = js;
        // The rows need the table around them, as an HTML parser drops tr and td tags outside one.
        dom.writePage(QStringLiteral("<html><body><form name=frmMain><table>") + rows + QStringLiteral("</table></form></body></html>"));
        return rows;
    }
    QString attr(const char *name, const char *a)
    {
        return dom.attribute(dom.element(QString::fromLatin1(name)), QString::fromLatin1(a));
    }

    std::unique_ptr<fhelp::Catalog> cat;
    DomDocument dom;
};

TEST_P(FormRowsDb, BillNumberKeyIsRequiredOnlyWhenTyped)
{
    for (int manual : {0, 1}) {
        // Clears the setting of the previous pass; the pass with manual 0 relies on there being no
        // row for staff.
        run(QStringLiteral("delete from _tq_sysModCfg"));
        if (manual)
            run(QStringLiteral("insert into _tq_sysModCfg (doName,getNoWay) values ('staff',1)"));
        cat->add(1, "staff", staffFields());
        QString js;
        const QString rows = GetInputFieldRowsHtml(js, 1);
        EXPECT_EQ(rows.contains(QLatin1String("id='tdfn_staffId'>staffId<font color=red>*</font>")), manual == 1) << qPrintable(rows);
        // staffFields sets optional to "true", so "false" shows that building the rows writes the
        // numbering way back into the catalog. This is why the fields are added again in each
        // pass.
        EXPECT_EQ(GetDOFields(1)->optional, manual ? QStringLiteral("false") : QStringLiteral("true"));
    }
}

TEST_P(FormRowsDb, ModifyRowsShowTheStoredRecord)
{
    const QString rows = modify(0);
    // staffId is read-only as the key and operator through updRO, even though the record itself is
    // editable. For the password field value, oldValue and originVal must all be empty. Rows of a
    // stored record count from 0, those of an input form from 1.
    struct Case { const char *name, *attr, *value; } cases[] = {
        {"staffName", "value", "a\"b<c'd"},
        {"staffName", "oldValue", "a\"b<c'd"},
        {"birthday", "value", "1990-05-06"},
        {"entryDate", "value", "2024-03-05 00:00:00"},
        {"leaveDate", "value", " 期初"},
        {"basicSalary", "value", ""},
        {"mobile", "value", ""},
        {"mobile", "oldValue", ""},
        {"mobile", "originVal", ""},
        {"staffId", "readonly", "true"},
        {"staffName", "readonly", "false"},
        {"operator", "readonly", "true"},
        {"cardNO", "checked", "true"},
        {"staffName", "rowIdx", "0"},
        {"birthday", "rowIdx", "1"},
        {"basicSalary", "rowIdx", "4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attr(c.name, c.attr), QString::fromUtf8(c.value)) << c.name << "." << c.attr;
    // escaped for the attribute, the drop-down gets the plain value once
    EXPECT_TRUE(rows.contains(QLatin1String(" value=\"a&quot;b&lt;c&#39;d\" "))) << qPrintable(rows);
    EXPECT_TRUE(rows.contains(QStringLiteral("<option value='女' selected>"))) << qPrintable(rows);
    // The key cell is compared as one piece: grey, no required mark, no focus or blur handler, and
    // a hint that the system supplies the number, since no numbering row exists for staff here.
    EXPECT_TRUE(rows.contains(QStringLiteral("<td class=tdMTFieldName  width=25%  style='text-align:left' id='tdfn_staffId'>staffId</td>\n"
                                            "<td width=25% ><input type=text onmouseover='onInpMouseOver(this,1)' onmouseout='onInpMouseOut(this,1)' "
                                            "name='staffId'  style='color: #686868'  maxLength=20 value=\"S&#39;1\"  style='color: #686868' "
                                            " oldValue=\"S&#39;1\"  onKeyUp='onEnter(frmMain,this,event)'  doid='1' rowIdx='0'  colIdx='1' "
                                            " kpExtAttr=''  tt='“staffId” 由系统自动产生，录入时不必填写' ")))
        << qPrintable(rows);
    // Searches the whole markup, so the stored password text cannot hide in an attribute that the
    // table above does not name.
    EXPECT_FALSE(rows.contains(QLatin1String("0cc175b9")));
    EXPECT_TRUE(rows.contains(QLatin1String("pickdate?birthday;onlyOne")));
    EXPECT_TRUE(rows.contains(QLatin1String("onFormulaKeyUp(frmMain,this,event,\"basicSalary|basicSalary*1\",1,")));
    EXPECT_TRUE(rows.contains(QLatin1String(">line one</textarea></td>\n")));
    EXPECT_TRUE(rows.contains(QLatin1String("<td class=tdSeparater colspan=4  id='tdfn_separater_1'>separater_1</td>\n")));
    // The separator closes a row and opens its own, which must not leave an empty row behind.
    EXPECT_FALSE(rows.contains(QLatin1String("<tr>\n</tr>\n")));
    EXPECT_TRUE(rows.endsWith(QLatin1String("</td>\n</tr>\n")));
}

TEST_P(FormRowsDb, ReadOnlyRecordHasNoHandlers)
{
    QString js;
    const QString rows = modify(1, &js);
    for (const char *n : {"staffName", "birthday", "basicSalary", "memo"})
        EXPECT_EQ(attr(n, "readonly"), QStringLiteral("true")) << n;
    // In HTML readonly has no effect on a check box, so a read-only record has to disable it.
    EXPECT_EQ(attr("cardNO", "disabled"), QStringLiteral("true"));
    for (const char *absent : {"onFormulaKeyUp", "CalcFormulas", "pickdate", "onInputFocus", "<select", "<font color=red>"})
        EXPECT_FALSE(rows.contains(QString::fromUtf8(absent))) << absent;
    // The drop-down becomes a plain text input that shows the stored value.
    EXPECT_TRUE(rows.contains(QStringLiteral(" value=\"女\" ")));
    EXPECT_TRUE(js.isEmpty());
}

// cardNO has no attrText here, so there is no value a ticked box could stand for. One message
// names the table and field, and the result is empty rather than the rows built so far.
TEST_P(FormRowsDb, CheckBoxWithoutValueTextStopsTheRows)
{
    cat->add(1, "staff", {G("staffId", "varchar"), G("cardNO", "int", "checkbox")});
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select * from staff")));
    kp::test::MessageBoxScript box;
    box.answer(1);
    QString js;
    EXPECT_EQ(GetModifyFieldRowsHtml(rs, js, 1, 0), QString());
    // ASSERT, because the next line reads the first text and must not run on an empty list.
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts().at(0), QStringLiteral("DO staff 的 cardNO 字段 selectValue不能为空"));
}

INSTANTIATE_TEST_SUITE_P(Engines, FormRowsDb, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace formrows_db_test
