// Rows of the form tables: input rows and their grid, the control kinds, the menus, the formatting
// of stored values and the sum row of a detail table.
#include "core/forms/FormRows.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>

namespace formrows_test {

using fhelp::F;
using kp::html::DomDocument;

// The span comes before the type, as the layout cases mostly vary only that. Fields are optional
// unless a test says otherwise, which keeps the red star out of the markup.
_st_adbdd_field_ Fs(const char *name, const char *span, const char *type = "varchar", const char *ctrl = "text")
{
    _st_adbdd_field_ f = F(name, type);
    f.span = QString::fromUtf8(span);
    f.inputCtrl = QString::fromUtf8(ctrl);
    f.optional = QStringLiteral("true");
    return f;
}

// Offers two views of the same rows: input returns the raw markup, parse loads it into dom. attr
// reads whatever page was parsed last, so parse has to come first.
class FormRowsTest : public ::testing::Test
{
protected:
    // The alignment is a global that ends up in the style of the caption cells. Tests that compare
    // whole cells need it fixed, and TearDown empties it for the tests after them.
    void SetUp() override { g_strFldNameAlign = QStringLiteral("left"); }
    void TearDown() override { g_strFldNameAlign.clear(); }

    // Adds block 1 again with the given fields, so several calls in one test do not build on each
    // other. The column count is set on the block after it has been added.
    QString input(const QList<_st_adbdd_field_> &fields, int cols = 4)
    {
        cat.add(1, "t", fields);
        cat.blk(1)->colsPerRow = cols;
        script.clear();
        return GetInputFieldRowsHtml(script, 1);
    }
    // The page of the rows, parsed.
    DomDocument &parse(const QString &rows)
    {
        // The form must be called frmMain, the name the handlers and scripts in the rows refer to,
        // and the table is needed for the parser to keep the rows.
        dom.writePage(QStringLiteral("<html><body><form name=frmMain><table>") + rows
                      + QStringLiteral("</table></form></body></html>"));
        return dom;
    }
    QString attr(const QString &name, const char *a) { return dom.attribute(dom.element(name), QString::fromLatin1(a)); }

    fhelp::Catalog cat;
    QString script;
    DomDocument dom;
};

TEST_F(FormRowsTest, TextCellIsWrittenWholeWithItsDefaultEscaped)
{
    _st_adbdd_field_ a = Fs("a", "1|1");
    a.fldCNName = QStringLiteral("名称");
    // The default comes after ";default=literal|". Its quote and angle brackets would break the
    // single-quoted attribute if they were written as they are.
    a.attrText = QStringLiteral(";default=literal|it's <b>");
    a.optional = QStringLiteral("false");
    // The default appears in both value and oldValue, so an untouched field shows no difference
    // between them. The star comes from optional being "false". Row and column numbers start at 1.
    EXPECT_EQ(input({a}),
              QStringLiteral("<tr>\n<td class=tdMTFieldName width=25%  style='text-align:left' id='tdfn_a'>名称<font color=red>*</font></td>\n"
                             "<td width=25% ><input type=text onmouseover='onInpMouseOver(this,1)' onmouseout='onInpMouseOut(this,1)' "
                             "name='a'  maxLength=20 value='it&#39;s &lt;b&gt;'  onFocus='onInputFocus(this)'  doid='1' "
                             "onblur=onInputBlur(this)  oldValue='it&#39;s &lt;b&gt;'  onKeyUp='onEnter(frmMain,this,event)'  "
                             "rowIdx='1'  colIdx='1'  kpExtAttr=''  tt='' ></td>\n</tr>\n"));
    parse(input({a}));
    // Parsing must give back the unescaped default, which shows that it was escaped exactly once.
    EXPECT_EQ(attr("a", "value"), QStringLiteral("it's <b>"));
}

TEST_F(FormRowsTest, GridPlacesFieldsByTheirSpans)
{
    // col is where the field starts, counted from its caption: a 1|1 field at column 1 fills 1 and
    // 2, so the next one starts at 3.
    struct Place { const char *name; int row, col; };
    // A field joins a row as long as one column is free, even if it needs more: after a 1|1, a 1|3
    // still starts at column 3. The 1|2 picture in row 2 takes three columns, so c starts at
    // column 4. image(3) also reaches into rows 3 and 4, which then hold one field each (d and e),
    // and row 5 is the first to take two again. image(1) reaches no further, so row 3 takes d and
    // e together.
    struct Case {
        const char *what;
        QList<_st_adbdd_field_> fields;
        QList<Place> places;
    } cases[] = {
        {"two 1|1 fields per row", {Fs("a", "1|1"), Fs("b", "1|1"), Fs("c", "1|1")}, {{"a", 1, 1}, {"b", 1, 3}, {"c", 2, 1}}},
        {"a 1|3 field still fits after one 1|1", {Fs("a", "1|1"), Fs("b", "1|3"), Fs("c", "1|1")}, {{"a", 1, 1}, {"b", 1, 3}, {"c", 2, 1}}},
        {"separator stands alone", {Fs("a", "1|1"), Fs("b", "1|1"), Fs("sep", "4", "separater"), Fs("c", "1|1")},
         {{"a", 1, 1}, {"b", 1, 3}, {"c", 3, 1}}},
        {"hidden fields take no columns", {Fs("a", "1|1"), Fs("h", "1|1", "varchar", "hidden"), Fs("b", "1|1")},
         {{"a", 1, 1}, {"b", 1, 3}}},
        {"image(3) covers two rows", {Fs("a", "1|1"), Fs("b", "1|1"), Fs("img", "1|2", "image", "image(3)"), Fs("c", "1|1"),
                                      Fs("d", "1|1"), Fs("e", "1|1"), Fs("f", "1|1"), Fs("g", "1|1")},
         {{"img", 2, 1}, {"c", 2, 4}, {"d", 3, 1}, {"e", 4, 1}, {"f", 5, 1}, {"g", 5, 3}}},
        {"image(1) covers none", {Fs("a", "1|1"), Fs("b", "1|1"), Fs("img", "1|2", "image", "image(1)"), Fs("c", "1|1"),
                                  Fs("d", "1|1"), Fs("e", "1|1")},
         {{"img", 2, 1}, {"d", 3, 1}, {"e", 3, 3}}},
    };
    for (const Case &c : cases) {
        // Each case replaces the page, so fields with the same names in different cases do not
        // mix.
        parse(input(c.fields));
        for (const Place &p : c.places) {
            const QString n = QString::fromLatin1(p.name);
            EXPECT_EQ(attr(n, "rowIdx"), QString::number(p.row)) << c.what << " " << p.name;
            EXPECT_EQ(attr(n, "colIdx"), QString::number(p.col)) << c.what << " " << p.name;
        }
    }
    // A value cell of one column gets a width, a wider one a colspan. Both fields share a single
    // row, hence one <tr>.
    const QString rows = input({Fs("a", "1|1"), Fs("b", "1|3")});
    EXPECT_TRUE(rows.contains(QLatin1String("<td width=25% ><input"))) << qPrintable(rows);
    EXPECT_TRUE(rows.contains(QLatin1String("<td colspan=3 ><input"))) << qPrintable(rows);
    EXPECT_EQ(rows.count(QLatin1String("<tr>")), 1);
    const QString pic = input({Fs("img", "1|2", "image", "image(3)")});
    // colspan comes from the second number of the span, rowspan from the number in image(3).
    EXPECT_TRUE(pic.contains(QLatin1String("<td colspan=2  rowspan=3   align=center valign=center id='td_img'name='td_img' doid='1'  onmouseover=")))
        << qPrintable(pic);
    // The function name is built from the field name, so each picture has a function of its own.
    EXPECT_TRUE(pic.contains(QLatin1String("function setimgVisible(vis)")));
    // the picture keeps its caption beside it, over the rows it covers
    EXPECT_TRUE(pic.contains(QLatin1String("<td class=tdMTFieldName width=25%  rowspan=3 style='text-align:")))
        << qPrintable(pic);
    EXPECT_LT(pic.indexOf(QLatin1String("id='tdfn_img'>img<font color=red>*</font></td>")), pic.indexOf(QLatin1String("id='td_img'")))
        << qPrintable(pic);
}

TEST_F(FormRowsTest, ControlKindsCarryTheirMarksAndPickers)
{
    // has must occur in the markup, hasNot must not; nullptr in hasNot means nothing to exclude.
    struct Case { const char *what; _st_adbdd_field_ f; const char *has; const char *hasNot; };
    // Takes the field by value and returns the changed copy, so a case can adjust its field inside
    // the table.
    auto with = [](_st_adbdd_field_ f, auto set) { set(f); return f; };
    // Rules to keep: a linked field opens its own lookup on double click, even if its type is
    // date; inpRO removes both the picker and the required star; endDate passes onlyOne without
    // being told to. The default of a text area is set by a script after the cell, where a quote
    // becomes \' and "<" becomes \x3C, because a literal </script> would end that script early. A
    // select needs "fixed" in selType; "given" alone leaves a text box.
    const Case cases[] = {
        {"required linked field", with(Fs("cust", "1|1"), [](auto &f) { f.fkCfg = QStringLiteral("v_alCustomer"); f.optional = QStringLiteral("false"); }),
         "<a href='javascript:document.frmMain.cust.focus();document.frmMain.cust.ondblclick()'><font color=#0767ba>√</font>cust<font color=red>*</font></a>",
         nullptr},
        {"linked field picker and blur", with(Fs("cust", "1|1", "date"), [](auto &f) { f.fkCfg = QStringLiteral("v_alCustomer"); }),
         " onBlur='onFKInputBlur(this,\"1\")'  oldValue=''  onKeyUp='onEnter(frmMain,this,event)'  onDblClick='onGetFkInfo(this,\"1\")' ", "pickdate"},
        {"read-only field", with(Fs("r", "1|1", "date"), [](auto &f) { f.inputCtrl = QStringLiteral("text|inpRO|"); f.optional = QStringLiteral("false"); }),
         "id='tdfn_r'>r</td>", "onDblClick"},
        {"read-only style", with(Fs("r", "1|1"), [](auto &f) { f.inputCtrl = QStringLiteral("text|readonly|"); }),
         "name='r'  style='color: #686868'  maxLength=20", nullptr},
        {"date once with period", Fs("d", "1|1", "date|onlyOne||defPeriod|"),
         " onDblClick='javascript:window.navigate(\"pickdate?d;onlyOne;defPeriod\")' ", nullptr},
        {"end date always once", Fs("d", "1|1", "endDate"), "pickdate?d;onlyOne\"", nullptr},
        {"plain date", Fs("d", "1|1", "date"), "pickdate?d\"", "onlyOne"},
        {"month", Fs("m", "1|1", "month|onlyOne|"), "pickmonth?m;onlyOne\"", nullptr},
        {"datetime", Fs("t", "1|1", "datetime"), "picktime?t\"", nullptr},
        {"big text", with(Fs("b", "1|1"), [](auto &f) { f.inputCtrl = QStringLiteral("text|bigTxt|"); }), "bigtxt?1,b\"", nullptr},
        {"password", with(Fs("p", "1|1"), [](auto &f) { f.inputCtrl = QStringLiteral("password"); }),
         "<td width=25% ><input type=password onmouseover=", nullptr},
        {"check box without hooker caption", with(Fs("c", "1|1"), [](auto &f) { f.inputCtrl = QStringLiteral("checkbox"); f.attrText = QStringLiteral("1"); }),
         "<td width=25%  ><input type=checkbox onmouseover='onInpMouseOver(this,1)' onmouseout='onInpMouseOut(this,1)' name='c' "
         "style='width:20' value='.' onclick='onClickCheck(this,1)'  onKeyUp='onEnter(frmMain,this,event)'   doid='1' rowIdx='1'  colIdx='1'  "
         "kpExtAttr=''  tt='' >c</td>\n",
         "tdfn_c"},
        {"check box flags are no type", with(Fs("c", "1|1"), [](auto &f) { f.inputCtrl = QStringLiteral("checkbox|inpRO|"); f.attrText = QStringLiteral("1"); }),
         "<input type=checkbox onmouseover", "type=checkbox|"},
        {"attachment", Fs("att", "1|1", "attach"),
         "<td  width=25% ><input type=text name='att'doid='1'  rowIdx='1'  colIdx='1'  onmouseover=\"popMenu(this,'idAttMenu','horiMousePos')\"  onmouseout=",
         "kpExtAttr"},
        {"text area", with(Fs("memo", "1|3"), [](auto &f) { f.inputCtrl = QStringLiteral("textarea(3,2)"); f.attrText = QStringLiteral(";default=literal|a'b</script>"); }),
         "<td colspan=3  style='height:54;'><textarea onmouseover='onInpMouseOver(this,1)' onmouseout='onInpMouseOut(this,1)' rows=3 name='memo' "
         "maxLength=20 onFocus='onInputFocus(this)'  doid='1' onblur=onInputBlur(this)  oldValue='a&#39;b&lt;/script&gt;' ",
         nullptr},
        {"text area script", with(Fs("memo", "1|3"), [](auto &f) { f.inputCtrl = QStringLiteral("textarea(3,2)"); f.attrText = QStringLiteral(";default=literal|a'b</script>"); }),
         "</textarea></td><script language=javascript>document.frmMain.memo.value='a\\'b\\x3C/script>';</script>\n", nullptr},
        {"separator check box", with(Fs("separater_1", "4"), [](auto &f) { f.inputCtrl = QStringLiteral("checkbox"); f.fldCNName = QStringLiteral("组"); }),
         "<td class=tdSeparater colspan=4  id='tdfn_separater_1'><input type=hidden name='sep'>组<input type=checkbox "
         "onmouseover='onInpMouseOver(this,1)' onmouseout='onInpMouseOut(this,1)' style='width:18;height=18' "
         "onClick='onClickCbGroup(this,\"sep\",false)' name='separater_1'></td>\n",
         nullptr},
        {"given list without fixed stays a text box", with(Fs("s", "1|1"), [](auto &f) { f.selType = QStringLiteral("given|"); f.attrText = QStringLiteral("x|y"); }),
         "<input type=text", "<select"},
        {"fixed list is a select", with(Fs("s", "1|1"), [](auto &f) { f.selType = QStringLiteral("fixed|given|"); f.attrText = QStringLiteral("x|y;default=literal|y"); }),
         "<option value='y' selected>", nullptr},
    };
    for (const Case &c : cases) {
        const QString rows = input({c.f});
        if (c.has)
            EXPECT_TRUE(rows.contains(QString::fromUtf8(c.has))) << c.what << "\n" << qPrintable(rows);
        // Without this test a null hasNot would turn into an empty string, which is contained in
        // any text, and the case would fail.
        if (c.hasNot)
            EXPECT_FALSE(rows.contains(QString::fromUtf8(c.hasNot))) << c.what << "\n" << qPrintable(rows);
    }
    // a check box without hooker caption counts only its value column
    _st_adbdd_field_ box = Fs("box", "1|1");
    box.inputCtrl = QStringLiteral("checkbox");
    box.attrText = QStringLiteral("1");
    // The box fills column 1 and a fills 2 and 3, so b starts at 4. That uses up the row, and c
    // opens row 2.
    parse(input({box, Fs("a", "1|1"), Fs("b", "1|1"), Fs("c", "1|1")}));
    EXPECT_EQ(attr("b", "rowIdx"), QStringLiteral("1"));
    EXPECT_EQ(attr("b", "colIdx"), QStringLiteral("4"));
    EXPECT_EQ(attr("c", "rowIdx"), QStringLiteral("2"));
}

TEST_F(FormRowsTest, FormulaFieldsGetHandlersAndScript)
{
    _st_adbdd_field_ qty = Fs("qty", "1|1", "float");
    // The text after "form=" is "target|expression": a change of qty sets amount to qty*price.
    qty.attrText = QStringLiteral("form=amount|qty*price");
    _st_adbdd_field_ amount = Fs("amount", "1|1", "money");
    amount.attrText = QStringLiteral("form=amount_sum|sum(amount)");
    _st_adbdd_field_ noKey = Fs("n", "1|1", "float");
    noKey.attrText = QStringLiteral("form=amount|n*2");
    // disKUForm takes away the formula on key presses only; the field still calculates on change.
    noKey.inputCtrl = QStringLiteral("text|disKUForm|");
    const QString rows = input({qty, amount, Fs("price", "1|1", "money"), noKey});
    // The formula text must be the same in the key and the change handler, each with the block
    // number 1 after it.
    EXPECT_TRUE(rows.contains(QLatin1String(" onKeyUp='onFormulaKeyUp(frmMain,this,event,\"amount|qty*price\",1,\"20,2\")' "
                                            " onchange='CalcFormulas(this,\"amount|qty*price\",1,\"20,2\")'\tondragstart=")))
        << qPrintable(rows);
    // the "_sum" formula runs on the sum row, not on the field
    parse(rows);
    EXPECT_EQ(attr("amount", "onchange"), QString());
    // The key handler falls back to the ordinary onEnter, so moving on with the keyboard still
    // works.
    EXPECT_EQ(attr("n", "onkeyup"), QStringLiteral("onEnter(frmMain,this,event)"));
    EXPECT_NE(attr("n", "onchange"), QString());
}

TEST_F(FormRowsTest, Menus)
{
    // Compared as a whole, because the script links find the menu by its id and read doid and
    // rootEle from that element; renaming one of them breaks the links.
    EXPECT_EQ(GetImageMenuHtml(),
              QStringLiteral("<div id='idImageMenu' class='popMenuCss' align='center' style='width: 89px;' doid='' rootEle=''>\n\t"
                             "<a style='COLOR:#0767ba;TEXT-DECORATION:none;FONT-SIZE:12px;'>照片操作菜单</a>\n\t"
                             "<a href='javascript:onProcImg(\"snap\",document.getElementById(\"idImageMenu\").doid,document.getElementById(\"idImageMenu\").rootEle)'>拍照</a>\n"
                             "<a href='javascript:onProcImg(\"load\",document.getElementById(\"idImageMenu\").doid,document.getElementById(\"idImageMenu\").rootEle)'>调取</a>\n"
                             "<a href='javascript:onProcImg(\"save\",document.getElementById(\"idImageMenu\").doid,document.getElementById(\"idImageMenu\").rootEle)'>另存</a>\n"
                             "<a href='javascript:onProcImg(\"open\",document.getElementById(\"idImageMenu\").doid,document.getElementById(\"idImageMenu\").rootEle)'>打开</a>\n"
                             "<a href='javascript:onProcImg(\"clear\",document.getElementById(\"idImageMenu\").doid,document.getElementById(\"idImageMenu\").rootEle)'>删除</a>\n"
                             "</div>\n\t\n\t"));
    // Read-only drops the entries that change the attachment: upload and clear go, save and open
    // stay. With selectOnly the list offers load in place of upload, save and open, and read-only
    // then removes just clear.
    struct Case { int readOnly, selectOnly; const char *items; } cases[] = {
        {0, 1, "load 选择,clear 删除"}, {1, 1, "load 选择"}, {0, 0, "upload 上传,save 另存,open 打开,clear 删除"}, {1, 0, "save 另存,open 打开"}};
    for (const Case &c : cases) {
        QString want = QStringLiteral("<div id='idAttMenu' class='popMenuCss' align='center' style='width: 89px;' doid='' rootEle=''>\n\t"
                                      "<a style='COLOR:#0767ba;TEXT-DECORATION:none;FONT-SIZE:12px;'>附件操作菜单</a>\n");
        // Builds the expected links from the short list: "load 选择" gives action "load" with
        // caption "选择". Entries are split at commas and each one at its blank, so neither may
        // occur inside a caption.
        for (const QString &it : QString::fromUtf8(c.items).split(u',')) {
            const QStringList p = it.split(u' ');
            want += QStringLiteral("<a href='javascript:onProcAttach(\"%1\",document.getElementById(\"idAttMenu\").doid,"
                                   "document.getElementById(\"idAttMenu\").rootEle)'>%2</a>\n").arg(p.at(0), p.at(1));
        }
        EXPECT_EQ(GetAttachMenuHtml(c.readOnly, c.selectOnly), want + QStringLiteral("</div>\n\n")) << c.items;
    }
    // every picture field brings its own menu
    EXPECT_EQ(input({Fs("p1", "1|1", "image", "image(1)"), Fs("p2", "1|1", "image", "image(1)")}).count(QLatin1String("id='idImageMenu'")), 2);
}

TEST(FormRowsValues, StoredValuesAreFormattedByType)
{
    // Dates are brought to fixed width: "2024-3-5" becomes 2024-03-05, and a datetime without a
    // time gets 00:00:00. 1900-01-01 stands for the opening date and shows as 期初, with one leading
    // blank for date and datetime, two for month. What is no real date, such as 2024-02-30, comes
    // back unchanged. Money gains the zero before the point, while the same text in a varchar is
    // left alone.
    struct Case { const char *type, *value, *shown; } cases[] = {
        {"money", ".5", "0.5"},
        {"money", "-.5", "-0.5"},
        {"money|nullForZero", "0", ""},
        {"money|nullForZero", "0.00", ""},
        {"money", "0", "0"},
        {"int", "12", "12"},
        {"datetime", "2024-03-05", "2024-03-05 00:00:00"},
        {"datetime", "2024-03-05 08:07:06", "2024-03-05 08:07:06"},
        {"datetime", "1900-01-01", " 期初"},
        {"date|beBillDate", "2024-3-5", "2024-03-05"},
        {"date", "2024-03-05 10:00:00", "2024-03-05"},
        {"date", "1900-01-01", " 期初"},
        {"endDate", "2024/12/31", "2024-12-31"},
        {"time", "8:30", "08:30:00"},
        {"time", "2024-03-05 17:45:09", "17:45:09"},
        {"month", "2024/03", "2024-03"},
        {"month", "1900/01", "  期初"},
        {"month", "1900-1-", "  期初"},
        {"date", "not a date", "not a date"},
        {"date", "2024-02-30", "2024-02-30"},
        {"varchar", " .5", " .5"},
    };
    for (const Case &c : cases) {
        _st_adbdd_field_ f = F("v", c.type);
        // The comparison covers the leading blanks too, so trimming the result would break the 期初
        // cases.
        EXPECT_EQ(KP_FormatStoredValue(&f, QString::fromUtf8(c.value)), QString::fromUtf8(c.shown)) << c.type << " " << c.value;
    }
    // Reads the number at the start and ignores what follows: "-.5x" gives -0.5. Leading blanks
    // are skipped, an exponent counts, and text without a number gives 0.
    EXPECT_DOUBLE_EQ(KP_Atof(QStringLiteral("-.5x")), -0.5);
    EXPECT_DOUBLE_EQ(KP_Atof(QStringLiteral(" 1e3")), 1000);
    EXPECT_DOUBLE_EQ(KP_Atof(QStringLiteral("abc")), 0);
}

// Works on a detail block with number 2, which turns up again in the formula call of the sum row.
class SumRowTest : public ::testing::Test
{
protected:
    // Sets everything the sum row depends on before asking for it. hasSum has to be non-empty for
    // a row to appear, words switches on the amount in words, and visible 0 asks for hidden inputs
    // without a row.
    QString sum(const QList<_st_adbdd_field_> &fields, int visible = 1, int words = 0)
    {
        cat.env.showCapsSum = words;
        cat.add(2, "det", fields);
        cat.blk(2)->hasSum = QStringLiteral("1");
        cat.blk(2)->selectListJet = QStringLiteral("*");
        return GetSumRowHtml(2, visible);
    }
    // total is the sum already worked out for the column; these tests add up no detail rows. The
    // cases expect a total of 0 to show as an empty box, not as 0.00.
    static _st_adbdd_field_ S(const char *name, const char *type, double total = 0, const char *ctrl = "text")
    {
        _st_adbdd_field_ f = F(name, type);
        f.sumVal = total;
        f.inputCtrl = QString::fromUtf8(ctrl);
        return f;
    }
    fhelp::Catalog cat;
};

TEST_F(SumRowTest, Layouts)
{
    // %1 stands twice and one arg fills both, so value and oldValue start out equal.
    const QString box = QStringLiteral("<td  align=right><input style='color: #686868;text-align:right' type=text name=b_sum oldValue='%1' value='%1' readonly></td>");
    // The label spans the row number column and the visible fields before the first visible total:
    // 2 with a in front, 1 when b comes first. A hidden field adds no column; its total goes as a
    // hidden input into the label cell. If no total is visible, only the hidden input is left and
    // there is no row. Money follows its precision, so 1234.5 at 18,2 shows as 1234.50, while an
    // int stays 7. A field after the total gets an empty cell.
    struct Case { const char *what; QList<_st_adbdd_field_> f; int visible; QString want; } cases[] = {
        {"a, b|sum, c: the label covers the row number and a", {S("a", "varchar"), S("b", "money|sum"), S("c", "varchar")}, 1,
         QStringLiteral("<tr id=ignore><td colspan=2 align=right><b>合    计&nbsp;</b></td>") + box.arg(QString()) + QStringLiteral("<td></td></tr>\n\n")},
        {"1234.5 at 18,2", {S("b", "money|precision(18,2)||sum", 1234.5)}, 1,
         QStringLiteral("<tr id=ignore><td colspan=1 align=right><b>合    计&nbsp;</b></td>") + box.arg(QStringLiteral("1234.50")) + QStringLiteral("</tr>\n\n")},
        {"int total", {S("a", "varchar"), S("b", "int|sum", 7)}, 1,
         QStringLiteral("<tr id=ignore><td colspan=2 align=right><b>合    计&nbsp;</b></td>") + box.arg(QStringLiteral("7")) + QStringLiteral("</tr>\n\n")},
        {"hidden total before the first visible", {S("a", "varchar"), S("h", "money|sum", 2, "hidden"), S("b", "money|sum")}, 1,
         QStringLiteral("<tr id=ignore><td colspan=2 align=right><b>合    计&nbsp;</b><input type='hidden' name='h_sum' oldValue='2.00' value='2.00' readonly></td>")
             + box.arg(QString()) + QStringLiteral("</tr>\n\n")},
        {"no visible total", {S("a", "varchar"), S("h", "money|sum", 0, "hidden")}, 1,
         QStringLiteral("<input type='hidden' name='h_sum' oldValue='' value='' readonly>")},
        {"hidden inputs only", {S("a", "varchar"), S("b", "money|sum", 3)}, 0,
         QStringLiteral("<input type='hidden' name='b_sum' oldValue='3.00' value='3.00' readonly>")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sum(c.f, c.visible), c.want) << c.what;
    // "<tr id=ignore>" is 14 characters long, so this looks at the opening tag alone.
    EXPECT_EQ(sum({S("a", "varchar"), S("b", "money|sum")}, 1, 0).left(14), QStringLiteral("<tr id=ignore>"));
    // Calls GetSumRowHtml directly, since the sum helper would set hasSum to "1" again.
    cat.blk(2)->hasSum.clear();
    EXPECT_EQ(GetSumRowHtml(2, 1), QString());
}

TEST_F(SumRowTest, WordsBoxAndFormulaSum)
{
    // capsSum asks for the amount in words, but the box appears together with showCapsSum, which
    // the last argument below turns on.
    _st_adbdd_field_ b = S("b", "money|capsSum", 10);
    // The target ends in "_sum", so the formula belongs to the total's box and not to the input of
    // b.
    b.attrText = QStringLiteral("form=b_sum|sum(b)");
    const QString row = sum({S("a", "varchar"), b}, 1, 1);
    // The label covers only the row number column here, and the words box takes over the column of
    // a, so the total still stands under b. The script must follow both inputs, because it reads
    // b_sum and writes b_capsSum as soon as it is reached.
    EXPECT_EQ(row, QStringLiteral("<tr id=ignore><td align=center><b>合计</b></td><td  colspan=1 ><input name='b_capsSum' readonly></td>"
                                  "<td  align=right><input style='color: #686868;text-align:right' type=text name=b_sum \t\t\t\t\t\t "
                                  "oldValue='10.00' value='10.00' onChange='CalcFormulas(this,\"b_sum|sum(b)\",2,\" \")' readonly></td>\n"
                                  "<script language=javascript>frmMain.b_capsSum.value=convertMoney(frmMain.b_sum.value)</script></tr>\n\n"))
        << qPrintable(row);
}

} // namespace formrows_test
