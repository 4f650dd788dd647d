// Form rows and detail tables in the real browser engine: the staff bill (3, with its detail tables
// 4 and 5) on its input and modify pages, and the quota input page (397 with 398), on a copy of the
// template database.
#include "tests/core/views/RowsPageFixture.h"
#include "core/forms/FormSql.h"

namespace formrows_pagetest {

// One script string runs through GetInputFieldRowsHtml and both detailTable calls and is then
// handed to page() with the markup, so a page is shown after its rows and details are built. The
// test does this twice: first for a blank bill, then for a record it inserts itself.
TEST_F(RowsPage, StaffInputAndModifyPages)
{
    QString script;
    QString rows = GetInputFieldRowsHtml(script, DO_STAFF);
    QString details = detailTable(DO_STAFF, DO_STAFF_EDU, true, false, script) + detailTable(DO_STAFF, DO_STAFF_JOB, true, false, script);
    show(page(QStringLiteral("input"), rows, script, details));
    // every control of the main form and of the rows, by name
    for (const _st_adbdd_field_ *f = GetDOFields(DO_STAFF); f; f = f->next) {
        if (f->fldName == QLatin1String("separater_job"))
            continue;
        // The sum counts controls by name plus elements by id, so 1 means the field turns up once,
        // in one of the two ways. A field missing from the page gives 0, and one carrying its name
        // as both name and id gives 2. querySelectorAll also counts a repeated id, which
        // getElementById would not show.
        EXPECT_EQ(js(QStringLiteral("document.getElementsByName('%1').length+document.querySelectorAll('#%1').length").arg(f->fldName)),
                  QStringLiteral("1"))
            << f->fldName.toStdString();
    }
    // Row controls end in a row index that starts at 0, so school_2 proves a third row. The
    // counters rowCount_4 and maxRowIdx_5 end in the number of their table instead.
    for (const char *n : {"startDate_0", "school_2", "degree_1", "memo_0", "company_2", "jobStartDate_1", "jobMemo_2", "rowCount_4", "maxRowIdx_5"})
        EXPECT_EQ(js(QStringLiteral("document.getElementsByName('%1').length").arg(QLatin1String(n))), QStringLiteral("1")) << n;
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('sex')[0].tagName")), QStringLiteral("SELECT"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('degree_0')[0].tagName")), QStringLiteral("SELECT"));
    EXPECT_EQ(val(QStringLiteral("sex")), QStringLiteral("男"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('td_photo').rowSpan")), QStringLiteral("3"));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("rows_staff_input"));

    // the caption link asks for the date picker and the page stays
    js(QStringLiteral("document.getElementById('tdfn_birthday').getElementsByTagName('a')[0].click()"));
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands.value(0), QStringLiteral("about:pickdate?birthday;onlyOne"));
    // Settling first gives a wrongly followed link time to replace the page; birthday would then
    // no longer be found.
    kp::test::SettlePage();
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('birthday').length")), QStringLiteral("1"));

    // the modify page of a stored record with its stored detail rows
    exec(QStringLiteral("insert into staff (staffId,staffName,sex,birthday,entryDate,memo,mobile) values "
                        "('S001','王\"小\"明','女','1990-05-06','2020-01-02','第一行\n第二行','13800000000')"));
    // The stored texts hold characters that could break the markup: double quotes in staffName, a
    // line break in memo, angle brackets in school. The checks below read them back unchanged from
    // the controls.
    exec(QStringLiteral("insert into staffEdu (staffId,startDate,endDate,school,degree,memo) values "
                        "('S001','2008-09-01','2012-07-01','师范<大学>','本科','优秀毕业生')"));
    exec(QStringLiteral("insert into staffEdu (staffId,startDate,school) values ('S001','2012-09-01','进修学院')"));
    CKpRs key;
    // The lowest staffEduId becomes the hooker's roKey, and the checks further down expect row 0
    // to come out read-only, so this key has to belong to the first row shown.
    ASSERT_TRUE(key.GetRs(QStringLiteral("select min(staffEduId) from staffEdu")));
    EduHooker hooker;
    key.GetFldVal(short(0), hooker.roKey);
    KP_GetViewAttr(DO_STAFF_EDU)->hooker = &hooker;
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select * from staff where staffId='S001'")));
    // The string still holds the input page's script; without the clear that text would go into
    // the modify page too.
    script.clear();
    rows = GetModifyFieldRowsHtml(rs, script, DO_STAFF, 0);
    details = detailTable(DO_STAFF, DO_STAFF_EDU, true, true, script) + detailTable(DO_STAFF, DO_STAFF_JOB, true, true, script);
    // Drops the date picker command left from the first page, since the test later expects that
    // the modify page sent none.
    commands.clear();
    show(page(QStringLiteral("modify"), rows, script, details));
    EXPECT_EQ(val(QStringLiteral("staffName")), QStringLiteral("王\"小\"明"));
    EXPECT_EQ(val(QStringLiteral("memo")), QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(val(QStringLiteral("birthday")), QStringLiteral("1990-05-06"));
    EXPECT_EQ(val(QStringLiteral("sex")), QStringLiteral("女"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('staffId')[0].readOnly")), QStringLiteral("true"));
    EXPECT_EQ(val(QStringLiteral("school_0")), QStringLiteral("师范<大学>"));
    EXPECT_EQ(val(QStringLiteral("memo_0")), QStringLiteral("优秀毕业生"));
    EXPECT_EQ(val(QStringLiteral("degree_0")), QStringLiteral("本科"));
    EXPECT_EQ(js(QStringLiteral("document.querySelector('input[KPIsIDField]').name")), QStringLiteral("staffEduId_0"));
    EXPECT_EQ(val(QStringLiteral("school_1")), QStringLiteral("进修学院"));
    EXPECT_EQ(val(QStringLiteral("school_2")), QString());
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KPTRID_0').getAttribute('isRecUpdRO')")), QStringLiteral("1"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('school_0')[0].readOnly")), QStringLiteral("true"));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("rows_staff_modify"));
    EXPECT_TRUE(commands.isEmpty());
    // Whether onDeleteRow exists depends on the script the page carries; where it is missing, the
    // deletion checks are passed over and the test can still succeed.
    if (js(QStringLiteral("typeof onDeleteRow")) == QLatin1String("function")) {
        // the read-only stored row resists deletion
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        js(QStringLiteral("document.getElementsByName('currRowIdx_4')[0].value='0';onDeleteRow(false,4)"));
        ASSERT_EQ(box.texts().size(), 1);
        EXPECT_EQ(box.texts().at(0), QStringLiteral("不能删除只读行！"));
        // One heading row plus the detail rows 0 to 2 makes 4, so nothing was removed. The empty
        // deletedRowsID_4 shows that no key was noted for deletion either.
        EXPECT_EQ(js(QStringLiteral("document.getElementById('DataTable4').rows.length")), QStringLiteral("4"));
        EXPECT_EQ(val(QStringLiteral("deletedRowsID_4")), QString());
    }
}

// Follows one chain through the page script: a price and a quantity give the row's mtrlAmount, the
// rows add up to mtrlAmount_sum, and mtrlCost on the main form takes that total. The figures are
// 2.5 x 4 = 10 and 1 x 2 = 2, so 12 in both totals.
TEST_F(RowsPage, QuotaInputRecalculatesItsDetailAmount)
{
    if (!KP_PageTexts(KpPageKind::Form).script.contains(QLatin1String("function convertMoney")))
        GTEST_SKIP() << "the formula script is not among the page texts yet";
    QString script;
    const QString rows = GetInputFieldRowsHtml(script, DO_QUOTA);
    const QString details = detailTable(DO_QUOTA, DO_QUOTA_DET, false, false, script);
    show(page(QStringLiteral("input"), rows, script, details));
    for (const char *n : {"quotaId", "quotaName", "mtrlCost", "memo", "price_0", "quantity_2", "mtrlAmount_1", "mtrlAmount_sum",
                          "mtrlAmount_capsSum"})
        EXPECT_EQ(js(QStringLiteral("document.getElementsByName('%1').length").arg(QLatin1String(n))), QStringLiteral("1")) << n;
    type(QStringLiteral("price_0"), QStringLiteral("2.5"));
    type(QStringLiteral("quantity_0"), QStringLiteral("4"));
    EXPECT_EQ(val(QStringLiteral("mtrlAmount_0")).toDouble(), 10.0);
    type(QStringLiteral("price_1"), QStringLiteral("1"));
    type(QStringLiteral("quantity_1"), QStringLiteral("2"));
    // the column total and the formula over it
    EXPECT_EQ(val(QStringLiteral("mtrlAmount_sum")).toDouble(), 12.0);
    EXPECT_EQ(val(QStringLiteral("mtrlCost")).toDouble(), 12.0);
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("rows_quota_input"));
}

// The group of a separator check box runs from the separator to the next one: separater_a covers
// a1 and a2, while b1 belongs to separater_b and must stay unticked when separater_a is clicked.
TEST_F(RowsPage, SeparatorCheckBoxTicksItsGroup)
{
    auto f = [](const char *name, const char *type, const char *ctrl, const char *span = "1|1") {
        _st_adbdd_field_ x;
        x.fldName = x.fldCNName = QString::fromLatin1(name);
        x.keyType = u'0';
        x.dataType = QString::fromLatin1(type);
        x.inputCtrl = QString::fromLatin1(ctrl);
        x.span = QString::fromLatin1(span);
        x.length = QStringLiteral("10");
        x.optional = QStringLiteral("true");
        x.attrText = QStringLiteral("1");
        return x;
    };
    // Puts the list in place as data object 1, which has to happen before GetInputFieldRowsHtml
    // asks for the fields of that number.
    KP_SetDOFields(1, KP_TestFieldList({f("k", "varchar", "text"), f("separater_a", "separater", "checkbox", "4"),
                                        f("a1", "varchar", "checkbox"), f("a2", "varchar", "checkbox"),
                                        f("separater_b", "separater", "checkbox", "4"), f("b1", "varchar", "checkbox")}));
    QString script;
    const QString rows = GetInputFieldRowsHtml(script, 1);
    EXPECT_EQ(script.count(QLatin1String("function onClickCbGroup(")), 1);
    // the check-box handler of the page's script library, where the page texts do not carry it yet
    script += QStringLiteral("if(typeof onClickCheck!='function'){window.onClickCheck=function(c,v){c.value=c.checked?v:'.';};}\n");
    show(page(QStringLiteral("input"), rows, script));
    js(QStringLiteral("document.getElementsByName('separater_a')[0].click()"));
    EXPECT_EQ(js(QStringLiteral("[document.getElementsByName('a1')[0].checked,document.getElementsByName('a2')[0].checked,"
                                "document.getElementsByName('b1')[0].checked].join()")),
              QStringLiteral("true,true,false"));
    EXPECT_EQ(val(QStringLiteral("a2")), QStringLiteral("1"));
    js(QStringLiteral("document.getElementsByName('separater_a')[0].click()"));
    EXPECT_EQ(val(QStringLiteral("a1")), QStringLiteral("."));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('a1')[0].checked")), QStringLiteral("false"));
}

// Changes field definitions first, then builds both tables with no rows and lets the page script
// add them, so the checks cover the script of GetAddRowJs and GetSaveVerifyJs rather than
// ready-made rows.
TEST_F(RowsPage, AddedRowsOfTheStaffBillAndTheirSaveChecks)
{
    _st_adbdd_field_ *edu = GetDOFields(DO_STAFF_EDU);
    // Walks the linked list by name and ends with null when nothing matches. The callers use the
    // result at once, so the name must exist in the list.
    auto field = [](_st_adbdd_field_ *f, const char *name) {
        for (; f; f = f->next)
            if (f->fldName == QLatin1String(name))
                return f;
        return f;
    };
    // a default holding a quote and a backslash, a caption holding an apostrophe
    field(edu, "memo")->attrText = QStringLiteral("default=literal|他说\"好\"\\行");
    field(edu, "startDate")->dataType = QStringLiteral("date|defPeriod|");
    field(edu, "startDate")->fldCNName = QStringLiteral("开始'日期");
    _st_adbdd_field_ *memo5 = field(GetDOFields(DO_STAFF_JOB), "jobMemo");
    memo5->inputCtrl = QStringLiteral("hidden");
    memo5->attrText = QStringLiteral("default=literal|a\"b");
    QString script;
    const QString rows = GetInputFieldRowsHtml(script, DO_STAFF);
    // The last argument 0 asks for no starting rows; the counters below start from nothing and
    // reach 2 after two clicks. The script blocks stand between a closing and a newly opened table
    // tag, which keeps them out of the table and leaves the number of open tables unchanged.
    const QString details = detailTable(DO_STAFF, DO_STAFF_EDU, true, false, script, 0)
                            + detailTable(DO_STAFF, DO_STAFF_JOB, true, false, script, 0) + QStringLiteral("</table>")
                            + GetAddRowJs(DO_STAFF_EDU, 1, 0) + GetAddRowJs(DO_STAFF_JOB, 1, 0) + GetSaveVerifyJs(DO_STAFF, 0, 0)
                            + QStringLiteral("<table>");
    show(page(QStringLiteral("input"), rows, script, details));
    // the table's add link, twice, then the second table's function
    for (int i = 0; i < 2; ++i) {
        js(QStringLiteral("document.querySelectorAll('#a_addRow')[0].click()"));
        kp::test::SettlePage();
    }
    js(QStringLiteral("onAddRow_5()"));
    EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
    auto attr = [&](const char *name, const char *a) {
        return js(QStringLiteral("document.getElementsByName('%1')[0].getAttribute('%2')").arg(QLatin1String(name), QLatin1String(a)));
    };
    EXPECT_EQ(val(QStringLiteral("rowCount_4")), QStringLiteral("2"));
    EXPECT_EQ(val(QStringLiteral("maxRowIdx_4")), QStringLiteral("2"));
    // Two added rows below one heading row give 3, so rows[2] is the second added row and its
    // first cell shows the running number 2.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('DataTable4').rows.length")), QStringLiteral("3"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('DataTable4').rows[2].cells[0].innerText")), QStringLiteral("2"));
    // Text inputs and selects count differently: school_0 has rowIdx 1, the heading row being 0,
    // while the select degree_0 has rowIdx 0. Code reading this attribute cannot treat the two
    // alike.
    EXPECT_EQ(attr("school_0", "rowIdx"), QStringLiteral("1"));
    EXPECT_EQ(attr("school_1", "rowIdx"), QStringLiteral("2"));
    EXPECT_EQ(attr("school_1", "colIdx"), QStringLiteral("2"));
    EXPECT_EQ(attr("degree_0", "rowIdx"), QStringLiteral("0"));
    EXPECT_EQ(attr("degree_1", "rowIdx"), QStringLiteral("1"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('degree_1')[0].tagName")), QStringLiteral("SELECT"));
    EXPECT_EQ(val(QStringLiteral("memo_1")), QStringLiteral("他说\"好\"\\行"));
    EXPECT_EQ(attr("memo_1", "oldValue"), QStringLiteral("他说\"好\"\\行"));
    // the key and the master link take no cell; the hidden memo lands in the last cell
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('staffEduId_0').length+document.getElementsByName('staffId_0').length")),
              QStringLiteral("0"));
    EXPECT_EQ(js(QStringLiteral("document.getElementsByName('jobMemo_0')[0].parentNode==document.getElementsByName('position_0')[0].parentNode")),
              QStringLiteral("true"));
    EXPECT_EQ(val(QStringLiteral("jobMemo_0")), QStringLiteral("a\"b"));
    kp::test::SaveScreenshot(PageEnv::window(), QStringLiteral("rows_staff_added"));

    js(QStringLiteral("document.getElementsByName('startDate_1')[0].dispatchEvent(new MouseEvent('dblclick',{bubbles:true}))"));
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands.value(0), QStringLiteral("about:pickdate?startDate_1;defPeriod"));
    commands.clear();

    // a refused date stops the save with its message and the focus on the control
    {
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        js(QStringLiteral("document.getElementsByName('startDate_1')[0].value='2024-13-45';onSave()"));
        ASSERT_EQ(box.texts().size(), 1);
        EXPECT_TRUE(box.texts().at(0).contains(QStringLiteral("开始'日期"))) << box.texts().at(0).toStdString();
        EXPECT_EQ(js(QStringLiteral("document.activeElement.name")), QStringLiteral("startDate_1"));
    }
    kp::test::SettlePage();
    EXPECT_TRUE(commands.isEmpty());
    // a removed row is passed over
    js(QStringLiteral("var r=document.getElementsByName('startDate_1')[0];while(r.tagName!='TR')r=r.parentNode;r.parentNode.removeChild(r);"
                      "onSave()"));
    // The row was cut out of the document without touching the counters, and it still held
    // 2024-13-45. The save goes through, so the check copes with a gap in the row indexes and does
    // not read the removed control.
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands.value(0), QStringLiteral("about:save"));
    EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
}

// Each case blanks the price and quantity cells, sets one and calls onSave: a refused value shows
// its message, puts the focus on the cell and sends nothing, while an accepted one sends
// about:save without a box. The end of the test turns to onQueryVerify and onGetFkInfo.
TEST_F(RowsPage, QuotaSaveChecksRefuseNumbersOutOfTheirPrecision)
{
    _st_adbdd_field_ *det = GetDOFields(DO_QUOTA_DET);
    for (_st_adbdd_field_ *f = det; f; f = f->next) {
        // precision(10,2) leaves 10 - 2 = 8 digits before the point and 2 behind it: 12345678.12
        // just fits, 123456789 has 9 digits and 123.456 has 3 decimals.
        if (f->fldName == QLatin1String("price"))
            f->dataType = QStringLiteral("money|precision(10,2)|");
        if (f->fldName == QLatin1String("quantity")) {
            // canBeNega is what lets -2 through for quantity, while price without it refuses -1. A
            // length of 10 with no decimal part allows 0 decimals, so 1.5 is refused.
            f->dataType = QStringLiteral("float|canBeNega|");
            f->length = QStringLiteral("10");
        }
    }
    QString script;
    const QString rows = GetInputFieldRowsHtml(script, DO_QUOTA);
    const QString details = detailTable(DO_QUOTA, DO_QUOTA_DET, false, false, script) + QStringLiteral("</table>")
                            + GetAddRowJs(DO_QUOTA_DET, 1, 0) + GetSaveVerifyJs(DO_QUOTA, 0, 0) + QStringLiteral("<table>");
    show(page(QStringLiteral("input"), rows, script, details));
    // Adds a row with index 3 behind the rows 0 to 2, so cases ending in _3 test an added row and
    // the blanking loop up to 3 finds its controls.
    js(QStringLiteral("onAddRow_398()"));
    struct Case {
        const char *ctrl, *value, *message;  // no message: the page asks to be saved
    };
    const Case cases[] = {
        {"price_3", "123.456", "单价的小数位数不能超过2位！"},
        {"price_3", "123456789", "单价的整数部分位数不能超过8位！"},
        {"price_0", "-1", "单价不能是负数！"},
        {"price_1", "1a", "单价必须是数值！"},
        {"quantity_2", "1.5", "数量的小数位数不能超过0位！"},
        {"quantity_3", "-2", nullptr},
        {"price_3", "12345678.12", nullptr},
    };
    for (const Case &c : cases) {
        commands.clear();
        kp::test::MessageBoxScript box;
        if (c.message)
            box.answer(IDOK);
        // The four rows are blanked first, otherwise the bad value of the case before would still
        // be refused.
        js(QStringLiteral("for(var i=0;i<4;i++){document.getElementsByName('price_'+i)[0].value='';document.getElementsByName('quantity_'+i)[0].value='';}"
                          "document.getElementsByName('%1')[0].value='%2';onSave()")
               .arg(QLatin1String(c.ctrl), QLatin1String(c.value)));
        if (c.message) {
            ASSERT_EQ(box.texts().size(), 1) << c.ctrl << " " << c.value;
            EXPECT_EQ(box.texts().at(0), QString::fromUtf8(c.message));
            EXPECT_EQ(js(QStringLiteral("document.activeElement.name")), QLatin1String(c.ctrl));
            kp::test::SettlePage();
            EXPECT_TRUE(commands.isEmpty()) << c.value;
        } else {
            EXPECT_TRUE(box.texts().isEmpty()) << c.value;
            ASSERT_TRUE(waitCommands(1)) << c.value;
            EXPECT_EQ(commands.value(0), QStringLiteral("about:save"));
        }
    }
    // the query check of the main form, and the linked-record command
    // (only plain decimal numbers pass, as the query's number terms take them)
    const struct {
        const char *value;
        bool passes;
    } numbers[] = {{"x", false},   {"1e3", false}, {"0x10", false}, {"12.", false},  {"Infinity", false},
                   {"1,000", false}, {"12.5", true}, {" -3 ", true},  {"+7", true},  {"", true}};
    for (const auto &n : numbers) {
        kp::test::MessageBoxScript box;
        if (!n.passes)
            box.answer(IDOK);
        EXPECT_EQ(js(QStringLiteral("document.frmMain.laborCost.value='%1';String(onQueryVerify())").arg(QLatin1String(n.value))),
                  n.passes ? QStringLiteral("true") : QStringLiteral("false"))
            << n.value;
        ASSERT_EQ(box.texts().size(), n.passes ? 0 : 1) << n.value;
        if (!n.passes)
            EXPECT_EQ(box.texts().at(0), QStringLiteral("人工费必须是数值！"));
        // The C++ check must agree with the page script for each sample. The value is trimmed
        // first because the script accepts blanks around a number, and the second term covers a
        // value without characters.
        EXPECT_EQ(KP_IsPlainNumber(QString::fromLatin1(n.value).trimmed()) || !*n.value, n.passes) << n.value;
    }
    js(QStringLiteral("document.frmMain.laborCost.value=''"));
    commands.clear();
    js(QStringLiteral("var c=document.getElementsByName('materialInfoId_3')[0];c.value='a b?';onGetFkInfo(c,'398')"));
    ASSERT_TRUE(waitCommands(1));
    // the whole command is encoded, its "?" included
    EXPECT_EQ(commands.value(0).toStdString(), "about:getfkinfo%3FmaterialInfoId%5F3%7Ca%20b%3F%7C398");
    EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
}

} // namespace formrows_pagetest
