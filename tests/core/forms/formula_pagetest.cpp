// The validation, formula and pinyin scripts in the real browser engine: a detail-table page whose
// handlers come from the field helpers, typed into with real keys.
#include "core/base/KpCoreServices.h"
#include "core/data/KpGlobals.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/PageText.h"
#include "platform/html/WebDocument.h"
#include "tests/common/PageTest.h"
#include "tests/core/forms/page_fixture.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <QMainWindow>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using kp::test::MessageBoxScript;

namespace {

// The page's clock runs in a zone with daylight saving time (the engine reads it when it starts).
[[maybe_unused]] const bool s_fmZone = [] {
    // The lambda runs during static initialisation, before main, so the variable is in place
    // before any test can start the engine. The bool exists just to trigger it. DatesTimesMonths
    // does not depend on the zone, but the DateDiff rows in PrecisionMoneyAndDays do.
    qputenv("TZ", "Europe/Berlin");
    return true;
}();

// Template for writeFormulaPage, which fills in %TEXTS%, %ROWS%, %KIND% and %SUMF%. Handlers sit
// in single-quoted attributes with double-quoted script strings inside, so text put into them must
// contain neither quote unescaped. Some gaps are used by the tests: hid has no caption cell, and
// days has no kpExtAttr while bonus has an empty one. A change of amount_sum first rewrites the
// capital text and then runs the bonus formula.
const char *kFmPage = R"(<html><head>%TEXTS%</head>
<body onkeydown='onAcceKey()' onload='initToolTips()'>
<form name='frmMain'>
<input type=hidden name='currMode' value='input'>
<input type=hidden name='popFlag' value='1'>
<input type=hidden name='calcChain' value=''><input type=hidden name='calcChainSrcCtrl' value=''>
<table class='inpTable'>
<tr><td class='tdMTFieldName' id='tdfn_kind'>类别</td>
  <td><select name='kind' oldValue='' kpExtAttr='|hasFK=false|' onchange='CalcFormulas(this,"%KIND%",6,"; ")'>
      <option value=''></option><option value='A'>A</option><option value='B'>B</option></select></td>
  <td class='tdMTFieldName' id='tdfn_memo'>备注</td>
  <td><input name='memo' value='' oldValue='' kpExtAttr='|optional=true|' ondblclick='rec("pick:memo")'></td></tr>
<tr><td class='tdMTFieldName'>奖励</td><td><input name='bonus' value='' oldValue='' kpExtAttr='' readonly></td>
  <td class='tdMTFieldName'>金额大写</td><td><input name='amount_capsSum' value='' readonly style='width:300px'></td></tr>
<tr><td class='tdMTFieldName'>开始</td><td><input name='beginDate' value=''></td>
  <td class='tdMTFieldName'>天数</td><td><input name='days' value='' oldValue=''></td></tr>
</table>
<input type=hidden name='hid' value='' kpExtAttr='|optional=true|'>
<table id='DataTable6' border='1' style='width:520px'>
<tr><td class='tdDTFieldName' width='40'>序号</td><td class='tdDTFieldName'>数量</td><td class='tdDTFieldName'>单价</td><td class='tdDTFieldName'>金额</td></tr>
%ROWS%
<tr><td>合计</td><td><input name='qty_sum' value='' oldValue='' readonly></td><td></td>
  <td><input name='amount_sum' value='' oldValue='' readonly onchange='frmMain.amount_capsSum.value=convertMoney(this.value);CalcFormulas(this,"%SUMF%",6,"12,2")'></td></tr>
</table>
<input type=hidden name='rowCount_6' value='2'>
</form>
<img id='getFKLayer' style='position:absolute;display:none'><div id='ttLayer' style='position:absolute'></div>
<script>
var calls = [];
function rec(s) { calls.push(s); }
</script>
</body></html>)";

// Fixture for the tests below. Those that need the form call writeFormulaPage first and then drive
// it through script calls or real keys; StartUpFillsTheThreeScripts reads the script globals and
// writes no page of its own.
class FormulaPage : public pagefix::PageTextFixture
{
protected:
    // The page with two detail rows; each row control's handlers as the field helpers give them.
    void writeFormulaPage()
    {
        fhelp::Catalog cat;
        auto num = [](const char *name) {
            _st_adbdd_field_ f = fhelp::F(name, "float|precision(12,2)|");
            return f;
        };
        _st_adbdd_field_ qty = num("qty"), price = num("price"), amount = num("amount");
        // A formula reads target|=|expression, with its parts divided by bars and several formulas
        // by semicolons. The totals qty_sum and amount_sum are named in none of these three texts,
        // yet the tests expect them to follow the rows.
        qty.attrText = QStringLiteral("form=amount|=|qty|*|price;qty|=|qty;autoload|=|loadPrice");
        price.attrText = QStringLiteral("form=amount|=|qty|*|price");
        // Price and amount compute each other, which makes a cycle on purpose:
        // FormulasOnADetailTable checks that a typed amount is not overwritten by way of the
        // price.
        amount.attrText = QStringLiteral("form=price|=|amount|/|qty;amount|=|amount");
        cat.add(6, "bill", {fhelp::F("id"), qty, price, amount});
        QString rows;
        // Rows 0 and 1 give the suffixes _0 and _1, as in qty_0 and price_1, while the visible
        // number and rowIdx count from 1. The template's rowCount_6 is fixed at 2, so a change to
        // this bound must be made there too.
        for (int r = 0; r < 2; ++r) {
            const QString sfx = QStringLiteral("_%1").arg(r);
            rows += QStringLiteral("<tr><td>%1</td>").arg(r + 1);
            int col = 0;
            for (const char *name : {"qty", "price", "amount"}) {
                // Inside this loop js is a string and hides the js() call that the tests use to
                // run script.
                QString chain, precs, js;
                FormulaCtx ctx;
                // The context holds a pointer, so sfx has to outlive the GetFormulaJs call; it
                // lives for the whole row.
                ctx.suffix = &sfx;
                GetFormulaJs(chain, 6, cat.fld(6, name), precs, js, ctx);
                // Both handlers of a control get the same arguments: the formula chain, the table
                // number 6 and the list of precisions. The two texts are escaped because they end
                // up inside an HTML attribute.
                const QString args = QStringLiteral("\"%1\",6,\"%2\"").arg(KP_HtmlAttr(chain), KP_HtmlAttr(precs));
                // The first arg call fills %1 and %2 in one pass, and the later ones take the
                // lowest number left. The formula text goes in last, at both places of %5, so a
                // percent sign followed by a digit in it would not be taken for a placeholder.
                rows += QStringLiteral("<td><input name='%1%2' doid='6' rowIdx='%3' colIdx='%4' value='' oldValue=''"
                                       " kpExtAttr='|notDisZero=true|' onchange='CalcFormulas(this,%5)'"
                                       " onKeyUp='onFormulaKeyUp(frmMain,this,event,%5)'></td>")
                            .arg(QString::fromLatin1(name), sfx)
                            .arg(r + 1)
                            .arg(col++)
                            .arg(args);
            }
            rows += QStringLiteral("</tr>");
        }
        KpPageTextOptions o;
        // PinyinInitials calls getSpell on this page, so the pinyin option is switched on.
        o.pinyin = true;
        const KpPageTexts t = KP_PageTexts(KpPageKind::Form, o);
        QString page = QString::fromUtf8(kFmPage);
        // Each replace also searches the text inserted before it, so the scripts and rows must not
        // contain a placeholder that is still to be filled.
        page.replace("%TEXTS%", t.style + t.script).replace("%ROWS%", rows);
        // Choosing A marks memo as required. Choosing B runs two formulas: the √ caption for memo
        // and a required mark for hid, whose caption cell tdfn_hid does not exist on the page.
        page.replace("%KIND%", QStringLiteral("tdfn_memo.innerHTML|=|备注*|condition=kind|==|[A]|;"
                                              "tdfn_memo.innerHTML|=|√备注|condition=kind|==|[B]|;"
                                              "tdfn_hid.innerHTML|=|隐藏*|condition=kind|==|[B]|"));
        // The condition lets the bonus follow the total above 100 and leaves it untouched
        // otherwise: a total of 110 gives 11, a total of 75 changes nothing.
        page.replace("%SUMF%", QStringLiteral("bonus|=|amount_sum|*|0.1|condition=amount_sum|g(num)|100|"));
        // ASSERT_EQ needs a function returning void, and a failure leaves just this helper; the
        // calling test goes on.
        ASSERT_EQ(writePage(page), 1);
        kp::test::SettlePage();
    }
    // Focuses the control, selects its text and types over it.
    void type(const QString &name, const QString &text)
    {
        keyTarget()->setFocus();
        // Moving the focus has a second effect: the browser fires onchange on the control typed
        // into before, if its value was changed. Selecting the old text makes the first key
        // replace it.
        js(QStringLiteral("(function(){var c=document.getElementsByName('%1')[0];c.focus();c.select();})()").arg(name));
        // Empty text has no keys to send, so Delete removes the selection and still raises the key
        // events that the handlers listen for.
        if (text.isEmpty())
            key(Qt::Key_Delete);
        else
            typeKeys(text);
    }
};

TEST_F(FormulaPage, StartUpFillsTheThreeScripts)
{
    // The signatures are compared in full because handlers pass their arguments by position, as in
    // CalcFormulas(this, chain, 6, precisions) built by writeFormulaPage.
    EXPECT_TRUE(g_strCheckJS.contains("function validateDate(dateStr)"));
    EXPECT_TRUE(g_strFormulaJS.contains("function CalcFormulas(ctrl, formulars, DOID, precisions)"));
    EXPECT_TRUE(g_strFormulaJS.contains("function kpSpell(str, maxLen)"));
    EXPECT_TRUE(g_strPinyinJS.contains("function getSpell(str, onlyFirstChar, maxLen)"));
    EXPECT_TRUE(g_strPinyinJS.endsWith("\n\t"));
    // the tables come once with the blank document, not with every page
    EXPECT_TRUE(BuildPinyinTableJs().contains("var strCNFirstPY = \"YDYQS"));
    EXPECT_TRUE(BuildPinyinTableJs().contains("var oMultiDiff = {"));
    for (const QString *page : {&g_strFormulaJS, &g_strPinyinJS})
        EXPECT_FALSE(page->contains("strCNFirstPY = ") || page->contains("oMultiDiff = "));
}

TEST_F(FormulaPage, DatesTimesMonthsAndTheirPeriods)
{
    writeFormulaPage();
    // One call on the beginDate control, which the call text names c. In the table below a
    // rejected value stays exactly as typed, whereas an accepted one may be rewritten, for example
    // 2024-2-29 to 2024-02-29.
    struct Case {
        const char *call, *value;
        bool ok;
        const char *after;     // the control's value afterwards
        const char *message;   // the alert, "" for none
    };
    const char *dateMsg = "“开始” 必须填写日期，正确格式为 “yyyy-mm-dd”";
    // The third argument of the period checks picks the wording: true demands a period, false
    // accepts a single value as well. An empty value passes even with true.
    const char *datePeriod = "“开始” 必须填写日期段\n正确格式为 “yyyy-mm-dd至yyyy-mm-dd” ！";
    const char *dateEither = "“开始” 必须填写日期或日期段\n正确格式为 “yyyy-mm-dd”  或  “yyyy-mm-dd至yyyy-mm-dd” ！";
    const char *monthEither = "“开始” 必须填写月份或月份段\n正确格式为 “yyyy-mm”  或  “yyyy-mm至yyyy-mm” ！";
    const Case cases[] = {
        {"checkSingleDate('开始',c)", "2024-2-29", true, "2024-02-29", ""},
        {"checkSingleDate('开始',c)", "2000-02-29", true, "2000-02-29", ""},
        {"checkSingleDate('开始',c)", "2023-02-29", false, "2023-02-29", dateMsg},
        {"checkSingleDate('开始',c)", "1900-02-29", false, "1900-02-29", dateMsg},
        {"checkSingleDate('开始',c)", "2024\\1\\5", true, "2024-01-05", ""},
        {"checkSingleDate('开始',c)", "2024/12/31", true, "2024-12-31", ""},
        {"checkSingleDate('开始',c)", "24-1-5", false, "24-1-5", dateMsg},
        {"checkSingleDate('开始',c)", "", true, "", ""},
        {"checkSingleTime('开始',c)", "2024-01-05 09:00:00", true, "2024-01-05 09:00:00", ""},
        {"checkSingleTime('开始',c)", "2024-01-05 9:00:00", false, "2024-01-05 9:00:00",
         "“开始” 必须填写时间，正确格式为 “yyyy-mm-dd hh:mm:ss”"},
        {"checkSingleTime('开始',c)", "2024-01-05 24:00:00", false, "2024-01-05 24:00:00",
         "“开始” 必须填写时间，正确格式为 “yyyy-mm-dd hh:mm:ss”"},
        {"checkSingleMonth('开始',c)", "2024/3", true, "2024-03", ""},
        {"checkSingleMonth('开始',c)", "2024-13", false, "2024-13", "“开始” 必须填写月份，正确格式为 “yyyy-mm”"},
        {"checkDatePeriod('开始',c,true)", "2024-01-01", false, "2024-01-01", datePeriod},
        {"checkDatePeriod('开始',c,true)", "2024/01/01至2024/01/31", true, "2024-01-01至2024-01-31", ""},
        {"checkDatePeriod('开始',c,true)", "2024-01-31至2024-01-01", true, "2024-01-31至2024-01-01", ""},   // order not checked
        {"checkDatePeriod('开始',c,false)", "2024-1-1", true, "2024-1-1", ""},                             // no padding
        {"checkDatePeriod('开始',c,false)", "2024-01-01至", false, "2024-01-01至", dateEither},
        {"checkDatePeriod('开始',c,false)", "2024-01-01至2024-01-02至2024-01-03", false,
         "2024-01-01至2024-01-02至2024-01-03", dateEither},
        {"checkDatePeriod('开始',c,true)", "", true, "", ""},
        {"checkTimePeriod('开始',c,true)", "2024-01-05 09:00:00", false, "2024-01-05 09:00:00",
         "“开始” 必须填写时间段\n正确格式为 “yyyy-mm-dd hh-mm-ss至yyyy-mm-dd hh-mm-ss” ！"},
        {"checkTimePeriod('开始',c,false)", "2024-01-05 09:00:00至2024-01-05 18:00:00", true,
         "2024-01-05 09:00:00至2024-01-05 18:00:00", ""},
        {"checkTimePeriod('开始',c,false)", "a至b至c", false, "a至b至c",
         "“开始” 必须填写时间或时间段\n正确格式为 “yyyy-mm-dd hh-mm-ss” 或  “yyyy-mm-dd hh-mm-ss至yyyy-mm-dd hh-mm-ss” ！"},
        {"checkMonthPeriod('开始',c,false)", "2024-01至2024-12", true, "2024-01至2024-12", ""},
        {"checkMonthPeriod('开始',c,false)", "2024-00", false, "2024-00", monthEither},
        {"checkMonthPeriod('开始',c,true)", "2024-01",
         false, "2024-01", "“开始” 必须填写月份段\n正确格式为 “yyyy-mm至yyyy-mm” ！"},
        {"checkInt(c)", "12", true, "12", ""},
        {"checkInt(c)", "1.5", false, "1.5", "这里必须填写整数！"},
        {"checkfloat(c)", "1.5", true, "1.5", ""},
        {"checkfloat(c)", "1.5x", false, "1.5x", "这里必须填写数字！"},
    };
    for (const Case &c : cases) {
        // A new script for each row keeps its alerts apart from those of other rows. The answer is
        // queued before the call, since the alert comes up while the call is running. Comparing
        // the whole list of texts also catches an alert on a row that expects none.
        MessageBoxScript box;
        if (*c.message)
            box.answer(1);
        QString v = QString::fromUtf8(c.value);
        // The value goes into a script literal, where a single backslash would start an escape;
        // 2024\1\5 has to arrive with its backslashes intact.
        v.replace("\\", "\\\\");
        const QString r = js(QStringLiteral("(function(){var c=frmMain.beginDate;c.value='%1';return String(%2);})()")
                                 .arg(v, QString::fromUtf8(c.call)));
        EXPECT_EQ(r, c.ok ? "true" : "false") << c.call << " " << c.value;
        EXPECT_EQ(val("beginDate"), QString::fromUtf8(c.after)) << c.call << " " << c.value;
        EXPECT_EQ(box.texts(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList()) << c.call << " " << c.value;
        // Nothing in this loop focuses the control, so the focus found here was set by the check
        // that rejected the value.
        if (*c.message) {
            EXPECT_EQ(js("document.activeElement.name"), "beginDate");
        }
    }
    // The plain checks.
    struct Plain {
        const char *expr;
        bool ok;
    };
    // These functions return their verdict without touching a control. The number 20240101 is
    // refused although a date string is accepted, and isInt takes '1e3' but not '1.0', so it does
    // not go by numeric value alone.
    const Plain plain[] = {
        {"validateDate('2024-2-29')", true},   {"validateDate('2024-02-30')", false}, {"validateDate('2024-02')", false},
        {"validateDate(20240101)", false},      {"validateTime('2024-01-05T23:59:59')", true},
        {"validateTime('2024-01-05 23:60:00')", false}, {"validateMonth('2024-1')", true}, {"validateMonth('2024-001')", false},
        {"isInt('')", true},                    {"isInt('1e3')", true},                {"isInt('1.0')", false},
    };
    for (const Plain &p : plain)
        EXPECT_EQ(js(QStringLiteral("String(%1)").arg(p.expr)), p.ok ? "true" : "false") << p.expr;
}

TEST_F(FormulaPage, PinyinInitials)
{
    writeFormulaPage();
    struct Case {
        const char *call, *result;
    };
    // A character with several readings contributes all its letters: 丁 gives dz and 一 gives y,
    // hence dzy. Characters that are not Chinese pass through, getSpell returns lower case, and
    // the last argument cuts the result, so a limit of 2 leaves zg.
    const Case cases[] = {
        {"getSpell('中国（北京）ABC', false, 20)", "zg（bj）abc"},
        {"getSpell('中国（北京）ABC', false, 2)", "zg"},
        {"getSpell('丁一', false, 'x')", "dzy"},          // both readings of 丁; maxLen not a number: all
        {"getSpell('万', false, 5)", "wm"},
        {"getSpell('龟a1\\\\', false, 9)", "qjga1\\"},    // U+9F9F
        {"getSpell('', false, 3)", ""},
        {"kpSpell('中国Ab', 9)", "ZGAb"},                  // the formula script's copy keeps the case
    };
    for (const Case &c : cases)
        EXPECT_EQ(js(QString::fromUtf8(c.call)), QString::fromUtf8(c.result)) << c.call;
    // The tables: one letter per character from U+4E00 to U+9FA5, the fixed entries as given.
    EXPECT_EQ(js("String(strCNFirstPY.length)"), "20902");
    // The position in the table is the character code minus 19968, so the length is 40869 - 19968
    // + 1 = 20902. Position 7 is 万 (19975), with the single letter W here and both letters, WM, in
    // oMultiDiff.
    EXPECT_EQ(js("strCNFirstPY.substring(0,5) + strCNFirstPY.charAt(7)"), "YDYQSW");
    EXPECT_EQ(js("String(/^[A-Z]+$/.test(strCNFirstPY))"), "true");
    // The keys are decimal character codes: 19969 is 丁, 19975 is 万 and 40863 is U+9F9F.
    EXPECT_EQ(js("oMultiDiff['19969'] + oMultiDiff['19975'] + oMultiDiff['40863']"), "DZWMQJG");
    // Object keys are strings, so the unary plus turns them into numbers for the range check. An
    // entry outside the range would have no matching letter in strCNFirstPY.
    EXPECT_EQ(js("String(Object.keys(oMultiDiff).every(function(k){var v=oMultiDiff[k];"
                 "return +k>=19968 && +k<=40869 && /^[A-Z]{1,3}$/.test(v);}))"),
              "true");
}

TEST_F(FormulaPage, PrecisionMoneyAndDays)
{
    writeFormulaPage();
    struct Prec {
        const char *value, *precision, *after;
    };
    // The number after the comma is the count of decimals; without one the value is left alone.
    // Halves go up towards plus infinity, so -2.5 becomes -2. In doubles 2.675 * 100 comes out as
    // 267.5 and 1.005 * 100 as 100.49999999999999, which agrees with 2.68 and 1.
    const Prec precs[] = {
        {"1.125", "12,2", "1.13"},   // halves upwards
        {"1.005", "12,2", "1"},      // in binary floating point 1.005 lies below the half
        {"2.675", "12,2", "2.68"},
        {"-2.5", "12,0", "-2"},
        {"12.5", "12,2", "12.5"},    // no zeros added
        {"12.", "12,2", "12"},
        {"3.14159", "10,3", "3.142"},
        {"3.14159", "10,", "3.14159"},
        {"3.14159", "10", "3.14159"},
        {"3.14159", " ", "3.14159"},
        {"abc", "12,2", "abc"},
        {"", "12,2", ""},
    };
    for (const Prec &p : precs) {
        js(QStringLiteral("frmMain.days.value='%1';SetPricision('document.frmMain.days','%2')").arg(p.value, p.precision));
        EXPECT_EQ(val("days"), p.after) << p.value << " " << p.precision;
    }
    struct Money {
        const char *in, *out;
    };
    // Digits after the second decimal are dropped, not rounded: .567 ends in 伍角陆分. Eleven digits
    // before the point still convert and twelve give an empty text, as do zero and anything that
    // is not a number. The empty text for zero is what clears amount_capsSum later on.
    const Money money[] = {
        {"1,234.567", "人民币:壹仟贰佰叁拾肆元伍角陆分"},
        {"100000000", "人民币:壹亿元整"},
        {"1.05", "人民币:壹元零伍分"},
        {"10.5", "人民币:壹拾元零伍角整"},
        {"0.5", "人民币:伍角整"},
        {"-5", "人民币:负伍元整"},
        {"100010000", "人民币:壹亿零壹万元整"},
        {"1001", "人民币:壹仟零壹元整"},
        {"99999999999.99", "人民币:玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"0", ""},
        {"100000000000", ""},
        {"12a", ""},
        {"", ""},
    };
    for (const Money &m : money)
        EXPECT_EQ(js(QStringLiteral("convertMoney('%1')").arg(m.in)), QString::fromUtf8(m.out)) << m.in;
    struct Days {
        const char *from, *to;
        int days;
    };
    // Both end days count, so equal dates give 1. From 30 March to 1 April only 47 hours pass, and
    // whole days cut down from that would give 1 + 1 = 2 instead of 3; in October the span is 49
    // hours. An impossible or empty date gives 0.
    const Days days[] = {
        {"2024-01-01", "2024-01-31", 31},
        {"2024-01-05", "2024-01-05", 1},
        {"2024-01-05", "2024-01-04", 0},
        {"2024-03-30", "2024-04-01", 3},   // across the change to summer time
        {"2024-10-26", "2024-10-28", 3},   // and back
        {"2024-02-30", "2024-03-01", 0},
        {"2024-01-01", "", 0},
    };
    // The page's zone does change its clocks in between.
    EXPECT_EQ(js("String((new Date(2024,3,1) - new Date(2024,2,30)) / 3600000)"), "47");
    for (const Days &d : days)
        EXPECT_EQ(js(QStringLiteral("String(DateDiff('%1','%2'))").arg(d.from, d.to)).toInt(), d.days) << d.from << " " << d.to;
    // The pairs of kpExtAttr.
    js("setKpExtAttr('memo','optional','false'); setKpExtAttr('memo','hasFK','true'); setKpExtAttr('bonus','x','1')");
    // An existing pair is changed in its place and a new one is added at the end; an empty
    // attribute gets its first pair with bars on both sides.
    EXPECT_EQ(js("frmMain.memo.getAttribute('kpExtAttr')"), "|optional=false|hasFK=true|");
    EXPECT_EQ(js("frmMain.bonus.getAttribute('kpExtAttr')"), "|x=1|");
    // A control may be given as a path or by its plain name. A missing pair and a missing
    // attribute both read as empty text, so the sum of the three is just the first value.
    EXPECT_EQ(js("getKpExtAttr('document.frmMain.memo','hasFK') + getKpExtAttr('memo','none') + getKpExtAttr('days','x')"), "true");
    js("setKpExtAttr('days','x','1')");   // a control without the attribute is left alone
    EXPECT_EQ(js("String(frmMain.days.hasAttribute('kpExtAttr'))"), "false");
}

TEST_F(FormulaPage, FormulasOnADetailTable)
{
    writeFormulaPage();
    // Quantity, then price typed digit by digit: "12." does not compute until the next digit.
    type("qty_0", "3");
    // The focus is still in qty_0, so this total was moved by key-up and not by onchange.
    EXPECT_EQ(val("qty_sum"), "3");
    // Waiting first gives a wrongly sent load command time to arrive; otherwise the check for none
    // could pass too early.
    kp::test::SettlePage();
    EXPECT_TRUE(commands.isEmpty());   // key-up does not run the autoload formula
    type("price_0", "12");
    // Leaving the changed quantity is a change: the view is asked to load.
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands, QStringList{"about:autoload|=|loadPrice"});
    EXPECT_EQ(val("amount_0"), "36");
    // The key goes to the control that still has the focus, without selecting again, so it extends
    // 12 to "12." instead of replacing it.
    key(Qt::Key_Period);
    EXPECT_EQ(val("price_0"), "12.");
    EXPECT_EQ(val("amount_0"), "36");
    key(Qt::Key_5);
    EXPECT_EQ(val("amount_0"), "37.5");
    EXPECT_EQ(val("amount_sum"), "37.5");
    // Nobody typed into the readonly total, so this text shows that the script also runs the
    // onchange of a control it computes.
    EXPECT_EQ(val("amount_capsSum"), QString::fromUtf8("人民币:叁拾柒元伍角整"));
    EXPECT_EQ(val("qty_sum"), "3");
    EXPECT_EQ(val("calcChain") + val("calcChainSrcCtrl"), "");   // the chain ends with the outermost run

    // The amount typed: price = amount / quantity, rounded; no loop back into the amount.
    type("amount_0", "50");
    EXPECT_EQ(val("price_0"), "16.67");
    // 50 / 3 is rounded to 16.67; were the price's own formula to run in turn, 3 * 16.67 would
    // replace the typed 50 with 50.01.
    EXPECT_EQ(val("amount_0"), "50");
    EXPECT_EQ(val("amount_sum"), "50");
    // A second row: the column totals move by each row's change.
    type("qty_1", "10");
    type("price_1", "6");
    EXPECT_EQ(val("amount_1"), "60");
    EXPECT_EQ(val("amount_sum"), "110");
    // Typing 10 passes through 1, so the total goes 3, 4, 13. Adding the whole new value at the
    // second key would give 14.
    EXPECT_EQ(val("qty_sum"), "13");
    // Above 100 the conditional bonus formula runs.
    EXPECT_EQ(val("bonus"), "11");
    type("amount_1", "25");
    EXPECT_EQ(val("amount_sum"), "75");
    EXPECT_EQ(val("price_1"), "2.5");
    EXPECT_EQ(val("bonus"), "11");   // 75: the condition no longer holds, the bonus stays
    // The quantity emptied: a zero amount is not shown (notDisZero) and the total still moves.
    type("qty_1", "");
    // The empty quantity counts as 0, so the amount is 0 * 2.5 and the totals drop by the old
    // values: 75 - 25 = 50 and 13 - 10 = 3.
    EXPECT_EQ(val("qty_1"), "");
    EXPECT_EQ(val("amount_1"), "");
    EXPECT_EQ(val("amount_sum"), "50");
    EXPECT_EQ(val("qty_sum"), "3");
    // An amount over an empty divisor empties the price.
    type("amount_1", "20");
    EXPECT_EQ(val("price_1"), "");
    EXPECT_EQ(val("amount_sum"), "70");
    kp::test::SaveScreenshot(kp::test::PageEnv::window(), QStringLiteral("formula_detail_table"));
    // A total that reaches zero shows empty, and its capital text follows.
    type("amount_1", "");
    type("amount_0", "");
    EXPECT_EQ(val("amount_sum"), "");
    EXPECT_EQ(val("amount_capsSum"), "");
    // A zero first operand divided computes 0 (shown empty here).
    type("qty_0", "5");
    type("amount_0", "0");
    EXPECT_EQ(val("price_0"), "");
    // The pair is read to tell the cases apart: the price is empty because its zero is hidden, not
    // because nothing was computed.
    EXPECT_EQ(js("getKpExtAttr('price_0','notDisZero')"), "true");

    // A change run by the page's script loads too.
    kp::test::SettlePage();
    // Earlier moves away from a quantity have already sent load commands, so the test counts from
    // here and waits for one more.
    const qsizetype before = commands.size();
    js("frmMain.qty_0.onchange()");
    ASSERT_TRUE(waitCommands(int(before) + 1));
    EXPECT_EQ(commands.last(), "about:autoload|=|loadPrice");
}

TEST_F(FormulaPage, CaptionFormulasAndSpecialTargets)
{
    writeFormulaPage();
    auto choose = [&](const char *v) {
        // Setting a value from script fires no change event, so the handler is called by hand.
        js(QStringLiteral("frmMain.kind.value='%1';frmMain.kind.onchange()").arg(v));
    };
    choose("A");
    EXPECT_EQ(js("tdfn_memo.innerHTML"), QString::fromUtf8("备注<font color=\"red\">*</font>"));
    // The trailing star does more than colour the caption: it sets optional to false and writes a
    // hasFK pair that memo did not have before.
    EXPECT_EQ(js("getKpExtAttr('memo','optional') + '|' + getKpExtAttr('memo','hasFK')"), "false|false");
    // A hidden field made required: the alert, and the choice taken back.
    {
        MessageBoxScript box;
        box.answer(1);
        choose("B");
        EXPECT_EQ(box.texts(), QStringList{QString::fromUtf8("由于 “隐藏” 被设置为不显示，所以输入无效，请重新输入！")});
    }
    EXPECT_EQ(val("kind"), "");
    EXPECT_EQ(js("frmMain.kind.getAttribute('oldValue')"), "");
    // Taking back the choice resets kind alone; what the formulas wrote into the attributes of hid
    // and memo stays.
    EXPECT_EQ(js("getKpExtAttr('hid','optional')"), "false");
    // The √ caption became a link to the field's picker.
    EXPECT_EQ(js("getKpExtAttr('memo','optional') + '|' + getKpExtAttr('memo','hasFK')"), "true|true");
    EXPECT_EQ(js("tdfn_memo.querySelector('a').innerText"), QString::fromUtf8("√备注"));
    // The click on the caption link runs memo's ondblclick handler, which records pick:memo, and
    // moves the focus to memo.
    js("tdfn_memo.querySelector('a').click()");
    EXPECT_EQ(js("calls.join(';')"), "pick:memo");
    EXPECT_EQ(js("document.activeElement.name"), "memo");

    // The view's targets and page functions.
    js("function onPick(n, s, d) { rec('func:' + n + '|' + s + '|' + d); }");
    // The precision list holds one entry per formula, blank here because nothing is rounded. The
    // first two targets reach the view as about: commands with the source control's name added;
    // func calls the page function with the control name, the row suffix and the table number.
    js("CalcFormulas(frmMain.price_1, 'ajustSelCtrl|=|unit;clearCtrl|=|memo;func|onPick', 6, ' ; ; ')");
    ASSERT_TRUE(waitCommands(2));
    EXPECT_EQ(commands, QStringList({"about:ajustSelCtrl|=|unit|price_1", "about:clearCtrl|=|memo|price_1"}));
    EXPECT_EQ(js("calls.join(';')"), "pick:memo;func:price_1|_1|6");
    // A failing formula ends only itself.
    js("frmMain.qty_1.value='2';frmMain.price_1.value='4'");
    // The first formula calls a function that does not exist; the second must still run and give 2
    // * 4 = 8.
    js("CalcFormulas(frmMain.price_1, 'amount|=|func|noSuchFunction|(|qty|);amount|=|qty|*|price', 6, '12,2;12,2')");
    EXPECT_EQ(val("amount_1"), "8");
}

} // namespace
