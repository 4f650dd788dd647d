// The common page script and the navigation script in the real browser engine, driven by real key
// and mouse events on small pages laid out as the page builders write them.
#include "core/base/KpCoreServices.h"
#include "core/data/KpGlobals.h"
#include "core/forms/PageText.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/MainDetailUtil.h"
#include "platform/html/WebDocument.h"
#include "tests/common/PageTest.h"
#include "tests/core/forms/page_fixture.h"

#include <QMainWindow>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using kp::test::MessageBoxScript;

namespace {

// A page function per shortcut, each recording its call; hidden inputs the shortcuts name.
const char *kFormHooker = R"(
var calls = [];
var lastPrevented = null;
function rec(s) { calls.push(s); }
function onSave() { rec('onSave'); }
function onSvMdfy() { rec('onSvMdfy'); }
function onSvBatInp() { rec('onSvBatInp'); }
function onClear(b) { rec('onClear(' + b + ')'); }
function onRefresh() { rec('onRefresh'); }
function onQuery(a, b) { rec('onQuery(' + a + ',' + b + ')'); }
function onStat(a, b) { rec('onStat(' + a + ',' + b + ')'); }
function onTraverse(n) { rec('onTraverse(' + n + ')'); }
function onPrint(n) { rec('onPrint(' + n + ')'); }
function onExit() { rec('onExit'); }
function onBack() { rec('onBack'); }
function showView() { rec('showView'); }
function addRow() { rec('addRow'); }
function onGetFkInfo(c, d) { rec('fk:' + c.name); }
function probeKey() { lastPrevented = window.event.defaultPrevented; }
)";

// The form as the tests need it; writeForm fills in %MODE%, %POP% and %APP%. The rowIdx and colIdx
// attributes place the controls for the arrow keys, and the detail rows count from 1 because a
// heading row stands above them. The third detail row is marked isRecUpdRO, so deleting it is
// refused. The body calls probeKey after onAcceKey, which lets it record whether the shortcut
// handler stopped the key.
const char *kFormBody = R"(
<body onkeydown='onAcceKey();probeKey()' onload='initToolTips()' onresize='onResize()'>
<form name='frmMain'>
<input type=hidden name='currMode' value='%MODE%'>
<input type=hidden name='popFlag' id='popFlag' value='%POP%'>
<input type=hidden name='viewFuncName' value='showView'>
<input type=hidden name='AddRowFuncName' value='addRow'>
<input type=hidden name='DeleteRowForInput' value='false'><input type=hidden name='deleteRowofID' value='6'>
<table class='inpTable' style='width:560px'>
<tr><td class='tdMTFieldName' width='80'>客户</td>
  <td width='200'><input name='custName' doid='5' rowIdx='0' colIdx='0' value='' oldValue='' maxLength='19'
    tt='客户名称;大额客户|condition=amount|g(num)|100|' onmouseover='onInpMouseOver(this,5)'
    onmouseout='onInpMouseOut(this,5)' onfocus='onInputFocus(this)' onblur='onFKInputBlur(this,5)'
    ondblclick='onGetFkInfo(this,5)' onKeyUp='onEnter(frmMain,this,event)'></td>
  <td class='tdMTFieldName' width='80'>单号</td>
  <td width='200'><input name='billNo' doid='5' rowIdx='0' colIdx='1' value='B-1' readonly onKeyUp='onEnter(frmMain,this,event)'></td></tr>
<tr><td class='tdMTFieldName'>金额</td>
  <td><input name='amount' doid='5' rowIdx='1' colIdx='0' value='50' onKeyUp='onEnter(frmMain,this,event)'></td>
  <td class='tdMTFieldName'>备注</td>
  <td><input name='memo' doid='5' rowIdx='1' colIdx='1' value='' onKeyUp='onEnter(frmMain,this,event)'></td></tr>
</table>
<table id='DataTable6' border='1' style='width:560px' onclick='recCurrRowIdx(6)'>
<tr><td class='tdDTFieldName' width='40'>序号</td><td class='tdDTFieldName'>编号</td><td class='tdDTFieldName'>数量</td><td class='tdDTFieldName'>单价</td></tr>
<tr><td>1</td><td><input name='id_0' KPIsIDField='1' value='k0' readonly></td>
  <td><input name='qty_0' doid='6' rowIdx='1' colIdx='0' value='1' onchange='rec("chg:"+this.name)' onKeyUp='onEnter(frmMain,this,event)'></td>
  <td><input name='price_0' doid='6' rowIdx='1' colIdx='1' value='10' onKeyUp='onEnter(frmMain,this,event)'></td></tr>
<tr><td>2</td><td><input name='id_1' KPIsIDField='1' value='k1' readonly></td>
  <td><input name='qty_1' doid='6' rowIdx='2' colIdx='0' value='2' onchange='rec("chg:"+this.name)' onKeyUp='onEnter(frmMain,this,event)'></td>
  <td><input name='price_1' doid='6' rowIdx='2' colIdx='1' value='20' onKeyUp='onEnter(frmMain,this,event)'></td></tr>
<tr isRecUpdRO='1'><td>3</td><td><input name='id_2' KPIsIDField='1' value='k2' readonly></td>
  <td><input name='qty_2' doid='6' rowIdx='3' colIdx='0' value='3' onchange='rec("chg:"+this.name)' onKeyUp='onEnter(frmMain,this,event)'></td>
  <td><input name='price_2' doid='6' rowIdx='3' colIdx='1' value='30' onKeyUp='onEnter(frmMain,this,event)'></td></tr>
</table>
<input type=hidden name='rowCount_6' value='3'><input type=hidden name='currRowIdx_6' value=''>
<input type=hidden name='deletedRowsID_6' value=''>
<a id='lnkMenu' href='javascript:void(0)' doid='5' name='lnkMenu' onclick='popMenu(this,"menuPrint","")'>打印</a>
</form>
<div id='menuPrint' class='popMenuCss'><a href='javascript:void(0)'>打印单据</a><a href='javascript:void(0)'>打印列表</a></div>
<img id='getFKLayer' src='%APP%\interface\image\getFK.png' style='position:absolute;display:none;width:18px;height:18px;cursor:pointer' onmousedown='onMDGetFKImg()'>
<div id='ttLayer' style='position:absolute;z-index:10'></div>
</body></html>)";

// Base of the page tests: it writes the form page and reads back the focused control and the
// recorded calls. A new page starts with an empty call list, so tests that compare calls case by
// case write the page anew for each case.
class PageTextPage : public pagefix::PageTextFixture
{
protected:
    // This hides the base class's function of the same name, so the base has to be called by hand.
    // It comes first because it starts the page environment and builds the texts the pages are
    // made of.
    static void SetUpTestSuite()
    {
        pagefix::PageTextFixture::SetUpTestSuite();
        kp::test::PageEnv::addImage(QStringLiteral("getFK.png"), QSize(18, 18), QColor(60, 120, 200));
    }

    // The form page of a mode; the common script in the page's one script element.
    void writeForm(const QString &mode = QStringLiteral("modify"), const QString &pop = QStringLiteral("1"))
    {
        // The recording functions go in with the page's own script, so the shortcut handlers find
        // them under the names they call.
        KpPageTextOptions o;
        o.hookerJs = QString::fromUtf8(kFormHooker);
        const KpPageTexts t = KP_PageTexts(KpPageKind::Form, o);
        QString body = QString::fromUtf8(kFormBody);
        body.replace("%MODE%", mode).replace("%POP%", pop).replace("%APP%", kp::test::PageEnv::appFolder());
        ASSERT_EQ(writePage(QStringLiteral("<html><head>") + t.style + t.script + QStringLiteral("</head>") + body), 1);
        // Load handlers such as initToolTips get time to run before a test touches the page.
        kp::test::SettlePage();
    }
    // The widget takes the focus before the element does, since the key events of the tests are
    // sent to the widget and have to reach the focused control from there.
    void focusName(const QString &name)
    {
        keyTarget()->setFocus();
        js(QStringLiteral("document.getElementsByName('%1')[0].focus()").arg(name));
    }
    // Falls back to the id for an element without a name.
    QString active() { return js(QStringLiteral("document.activeElement.name || document.activeElement.id")); }
    QString calls() { return js(QStringLiteral("calls.join(';')")); }
};

TEST_F(PageTextPage, StartUpFillsTheCommonScript)
{
    // The text is already there before any page is written, because the suite's set-up built it.
    EXPECT_TRUE(g_strCommonJS.contains("function CheckCdtn(condition, rowPostfix)"));
    EXPECT_TRUE(g_strCommonJS.endsWith("\n\t"));
    writeForm();
    // Every function the generated pages and the view call is defined.
    for (const char *f : {"CallCtrlEventMethod", "checkLen", "onInputFocus", "onInputBlur", "onMDGetFKImg", "onResize",
                          "onFKInputBlur", "onInpMouseOver", "onInpMouseOut", "getIndex", "onEnter", "onArrowKey",
                          "onAcceKey", "onClickCheck", "KeyDownCtrl", "KeyUpCtrl", "KeyDownCtrlNew", "onClickTr",
                          "recCurrRowIdx", "onDeleteRow", "CheckCdtn", "getposOffset", "popMenu", "dynamichide",
                          "onDetailFk", "initToolTips", "toolTip", "moveToMouseLoc", "popTT"})
        EXPECT_EQ(js(QStringLiteral("typeof %1").arg(f)), "function") << f;
    // The tooltip width is a global of the script, and ttStyle exists once initToolTips has run
    // from the body's onload. The fallback text makes a start that did not happen readable in the
    // failure.
    EXPECT_EQ(js("TTWidth"), "156");
    EXPECT_EQ(js("ttStyle ? ttStyle.display : 'no tips'"), "none");   // started at load
}

// The form pages run their set-up once the document is parsed, as the old browser's pages did.
TEST_F(PageTextPage, SetUpRunsWhenTheDocumentIsInteractive)
{
    // No recording functions are passed in this time; the page brings its own set-up code.
    const KpPageTexts t = KP_PageTexts(KpPageKind::Form);
    // The order inside the page matters. The tooltip layer stands before the inline script, so
    // initToolTips finds it while the document is still being parsed, and the ready-state handler
    // is registered before parsing ends. The handler multiplies qty by 3 and then sets beInited,
    // which keeps a later state change from doing the work again.
    const QString page = QStringLiteral("<html><head>") + t.style + t.script + QStringLiteral(
        "</head><body onkeydown='onAcceKey()'><div id='ttLayer' style='position: absolute; visibility: hidden'></div>"
        "<form name=frmMain id=frmMain method=post><input type=hidden name=currMode value='input'>"
        "<input type=hidden name=beInited value='0'><input name=qty value='2'>"
        "<input type=hidden id='popFlag' value='0'><script language=javascript>\n\tinitToolTips();\n"
        "\tdocument.onreadystatechange=CodeAfterDetail;\n\tvar states = [];\n\tfunction CodeAfterDetail(){\n"
        "\t\tstates.push(document.readyState);\n"
        "\t\tif(document.readyState!='interactive' || frmMain.beInited.value != '0' )\n\t\t\treturn;\n"
        "\t\tfrmMain.qty.value = frmMain.qty.value * 3;\n\t\tfrmMain.beInited.value = '1' ;\n\t}\n"
        "</script></form></body></html>");
    ASSERT_EQ(writePage(page), 1);
    // The state change may come after the write has returned, so the mark is polled. On a timeout
    // the states seen so far are printed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return js("frmMain.beInited.value") == "1"; }, kp::test::kPageIdleCapMs)) << js("states.join(',')").toStdString();
    // One run gives 2 * 3 = 6; a second run would have made it 18.
    EXPECT_EQ(js("frmMain.qty.value"), "6");   // once
    EXPECT_EQ(js("ttStyle ? ttStyle.display : ''"), "none");
}

// The browser's own maxLength counts characters, while checkLen counts bytes with two for a
// Chinese character. Ten such characters fit a maxLength of 19 for the browser but make 20 bytes
// for checkLen.
TEST_F(PageTextPage, ByteCountsAndCheckLen)
{
    writeForm();
    struct Case {
        const char *value;
        int maxLength;
        bool ok;
    };
    // The cases sit on the limit: nine Chinese characters and one letter make 9 * 2 + 1 = 19 bytes
    // and pass, ten Chinese characters make 20 and fail. An empty value passes even with a limit
    // of 0.
    const Case cases[] = {
        {"一二三四五六七八九十", 19, false},   // 20 bytes
        {"1234567890123456789", 19, true},
        {"一二三四五六七八九a", 19, true},
        {"", 0, true},
    };
    for (const Case &c : cases) {
        // The answer is queued before the script runs, because checkLen shows its message before
        // it returns. No answer is queued for the passing cases, which should show no box.
        MessageBoxScript box;
        if (!c.ok)
            box.answer(1);
        // The value is set by script because the browser does not cut such a value to maxLength,
        // so a text that is too long reaches the check.
        const QString r = js(QStringLiteral("(function(){var c=frmMain.custName;c.maxLength=%1;c.value='%2';return String(checkLen(c));})()")
                                 .arg(c.maxLength)
                                 .arg(QString::fromUtf8(c.value)));
        EXPECT_EQ(r, c.ok ? "true" : "false") << c.value;
        if (!c.ok) {
            EXPECT_EQ(box.last().text, QString::fromUtf8("内容不能超过 19 个字节（每个汉字占两个字节）"));
            // After the message the focus is on the control at fault.
            EXPECT_EQ(active(), "custName");
        }
    }
    // the save check names the field, as its other messages do
    {
        MessageBoxScript box;
        box.answer(1);
        // The second argument puts the field's caption in front of the message. Three Chinese
        // characters are 6 bytes against a limit of 4.
        EXPECT_EQ(js("(function(){var c=frmMain.custName;c.maxLength=4;c.value='一二三';return String(checkLen(c,'客户名称'));})()"), "false");
        EXPECT_EQ(box.last().text, QString::fromUtf8("客户名称的内容不能超过 4 个字节（每个汉字占两个字节）"));
    }
    EXPECT_EQ(js("'中a'.byteCount()"), "3");
    // Being outside ASCII is not enough to count as two bytes: this letter counts as one.
    EXPECT_EQ(js("'é'.byteCount()"), "1");
}

TEST_F(PageTextPage, EnterAndArrowsMoveTheFocus)
{
    struct Case {
        const char *from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *to;
    };
    // Enter and the side arrows go through the controls in page order and wrap at both ends, while
    // up and down stay in the column and stop at the edge. The side arrows leave a control at once
    // when it is empty; in a filled one the caret needs them, so Ctrl is required. Here amount
    // holds "50" and memo is empty.
    const Case cases[] = {
        {"custName", Qt::Key_Return, Qt::NoModifier, "amount"},   // the read-only bill number is skipped
        {"amount", Qt::Key_Return, Qt::NoModifier, "memo"},
        {"price_2", Qt::Key_Return, Qt::NoModifier, "custName"},   // past the last: the first shown control
        {"memo", Qt::Key_Right, Qt::NoModifier, "qty_0"},          // empty control: right arrow moves on
        {"amount", Qt::Key_Right, Qt::NoModifier, "amount"},       // a filled one keeps the caret
        {"amount", Qt::Key_Right, Qt::ControlModifier, "memo"},
        {"memo", Qt::Key_Left, Qt::NoModifier, "amount"},
        {"custName", Qt::Key_Left, Qt::NoModifier, "price_2"},     // before the first: the last shown control
        {"qty_1", Qt::Key_Down, Qt::NoModifier, "qty_2"},          // same column of the next row
        {"price_0", Qt::Key_Down, Qt::NoModifier, "price_1"},
        {"qty_1", Qt::Key_Up, Qt::NoModifier, "qty_0"},
        {"price_1", Qt::Key_Up, Qt::NoModifier, "price_0"},
        {"qty_2", Qt::Key_Down, Qt::NoModifier, "qty_2"},          // nothing below
    };
    // One page serves all the cases. That works because each case sets its own starting control
    // and none of these keys changes a value.
    writeForm();
    for (const Case &c : cases) {
        focusName(c.from);
        ASSERT_EQ(active(), c.from);
        // The controls handle the key on its release. With Ctrl held there is a second release,
        // for the modifier, and the helper waits for both, so the focus is read after the move is
        // complete.
        key(c.key, c.mods);
        EXPECT_EQ(active(), c.to) << c.from << " key " << c.key;
    }
    // Ctrl+Enter runs the control's picker (its double-click handler).
    focusName("custName");
    key(Qt::Key_Return, Qt::ControlModifier);
    // The call list has been filling since the page was written, so a single entry also shows that
    // none of the moves above opened the picker.
    EXPECT_EQ(calls(), "fk:custName");
}

TEST_F(PageTextPage, ShortcutsPerMode)
{
    struct Case {
        const char *mode;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *calls;
    };
    // The same key does different work depending on the currMode input, and an empty expectation
    // means the shortcut is off in that mode. Ctrl+R, for instance, clears an input page but
    // refreshes a query page. Ctrl+L and Ctrl+Shift+A end in showView and addRow, the functions
    // named by the viewFuncName and AddRowFuncName inputs. Alt+L makes two calls, and their order
    // counts: the form is cleared before the query starts.
    const Case cases[] = {
        {"modify", Qt::Key_S, Qt::ControlModifier, "onSvMdfy"},
        {"input", Qt::Key_S, Qt::ControlModifier, "onSave"},
        {"batInp", Qt::Key_S, Qt::AltModifier, "onSvBatInp"},
        {"input", Qt::Key_R, Qt::ControlModifier, "onClear(false)"},
        {"query", Qt::Key_R, Qt::ControlModifier, "onRefresh"},
        {"input", Qt::Key_L, Qt::AltModifier, "onClear(true);onQuery(1,1)"},
        {"input", Qt::Key_Q, Qt::AltModifier, "onQuery(1,1)"},
        {"input", Qt::Key_V, Qt::AltModifier, "onQuery(1,0)"},
        {"modify", Qt::Key_Q, Qt::AltModifier, ""},
        {"modify", Qt::Key_3, Qt::ControlModifier, "onTraverse(3)"},
        {"modify", Qt::Key_P, Qt::ControlModifier, "onPrint(1)"},
        {"modify", Qt::Key_L, Qt::ControlModifier, "showView"},
        {"modify", Qt::Key_E, Qt::AltModifier, "onExit"},
        {"modify", Qt::Key_B, Qt::ControlModifier, "onBack"},
        {"input", Qt::Key_B, Qt::ControlModifier, ""},
        {"query", Qt::Key_K, Qt::ControlModifier, "onStat(0,0)"},
        {"modify", Qt::Key_K, Qt::ControlModifier, ""},
        {"input", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "addRow"},
    };
    for (const Case &c : cases) {
        // The page is written anew for each case because the mode is part of it and the recorded
        // calls have to start empty.
        writeForm(QString::fromLatin1(c.mode));
        focusName("memo");
        key(c.key, c.mods);
        EXPECT_EQ(calls(), c.calls) << c.mode << " key " << c.key;
    }
    // F1 to F12 never reach the engine; other keys do.
    writeForm();
    focusName("memo");
    // probeKey reads the state after onAcceKey has had the key, so "true" means that the shortcut
    // handler itself cancelled the browser's action.
    for (Qt::Key k : {Qt::Key_F1, Qt::Key_F5, Qt::Key_F12}) {
        key(k);
        EXPECT_EQ(js("String(lastPrevented)"), "true") << k;
    }
    key(Qt::Key_X);
    EXPECT_EQ(js("String(lastPrevented)"), "false");
    // The letter is also checked in the control: a handler that stopped ordinary keys would leave
    // memo empty.
    EXPECT_EQ(js("frmMain.memo.value"), "x");
}

TEST_F(PageTextPage, PickerButtonAndLinkedValueBlur)
{
    writeForm();
    // A real click brings the focus here, so the control's own onfocus handler has to place the
    // button.
    mouseClick("input[name=custName]");
    ASSERT_EQ(active(), "custName");
    // The page starts the button with display none; an empty inline value means that it is shown.
    EXPECT_EQ(js("getFKLayer.style.display"), "");
    // One button image serves the linked controls: it is moved into the cell of the focused one
    // and remembers that control's name in relateCtrl.
    EXPECT_EQ(js("getFKLayer.parentElement == frmMain.custName.parentElement"), "true");
    EXPECT_EQ(js("getFKLayer.getAttribute('relateCtrl')"), "custName");
    EXPECT_EQ(js("getFKLayer.title"), QString::fromUtf8("点击此处调出关联信息"));
    // The input gives up room for the 18 pixel button, so both fit into the width of the cell.
    EXPECT_EQ(js("frmMain.custName.offsetWidth + 18 <= frmMain.custName.parentElement.clientWidth"), "true");
    // The button opens the picker of its control.
    mouseClick("#getFKLayer");
    EXPECT_EQ(calls(), "fk:custName");
    // Leaving a changed linked control asks the view to check it.
    focusName("custName");
    // The typed text differs from the empty oldValue, and that difference makes the blur send a
    // command.
    typeKeys("abc");
    focusName("amount");
    ASSERT_TRUE(waitCommands(1));
    // The command carries the control's name and its doid, separated by a bar.
    EXPECT_EQ(commands, QStringList{"about:fkblur?custName|5"});
    EXPECT_EQ(js("getFKLayer.style.display"), "none");
    // On leaving, the button goes back to the body and no longer hangs in the cell of a control
    // without focus.
    EXPECT_EQ(js("getFKLayer.parentElement == document.body"), "true");
    // Unchanged: nothing is sent.
    commands.clear();
    // With the value equal to oldValue again, the next blur finds nothing to check.
    js("frmMain.custName.value = frmMain.custName.getAttribute('oldValue')");
    focusName("custName");
    focusName("amount");
    // An absent command can only be judged once the page has finished, as a late one would
    // otherwise slip past the check.
    kp::test::SettlePage();
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(PageTextPage, ConditionsOfFormulasAndTips)
{
    writeForm();
    // These values and those from the page decide the cases: amount is 150, memo is empty, qty_0
    // is 1, price_0 is 10, qty_1 is 2 and price_1 is 20.
    js("frmMain.amount.value='150'; frmMain.memo.value=''; frmMain.qty_1.value='2'");
    struct Case {
        const char *cdtn, *postfix;
        bool holds;
    };
    // A condition is a row of field, operator and value, each closed by a bar. A leading "or"
    // needs one part to hold; with "and", or with no word in front, all parts have to hold. A name
    // is looked up with the row's postfix, and amount, which has no row, is found by its plain
    // name. The right side may be a field as well: with "_1", qty < price compares 2 with 20. In a
    // list whole items are compared, so 150 is not found in "1500,".
    const Case cases[] = {
        {"or|amount|==|1|qty|==|2|", "_1", true},   // only the second holds
        {"or|amount|==|1|qty|==|7|", "_1", false},
        {"and|amount|==|150|qty|==|2|", "_1", true},
        {"amount|==|150|qty|==|7|", "_1", false},
        {"amount|g(num)|100|", "", true},
        {"amount|l(num)|99.5|", "", false},
        {"amount|g=|150|", "", true},
        {"memo|==|0|", "", true},                     // empty counts as zero
        {"amount|==|0|", "", false},
        {"amount|==|[150]|", "", true},
        {"amount|!=|[150]|", "", false},
        {"amount|in|100,150,200,|", "", true},
        {"amount|in|1500,|", "", false},
        {"qty|==|price|", "_0", false},
        {"qty|l(num)|price|", "_1", true},             // the row's field on the right
        {"", "", true},
    };
    for (const Case &c : cases) {
        QVariant r;
        // The call's own result just says that the script ran; the outcome of the condition comes
        // back through the variant.
        ASSERT_EQ(doc().callScript("CheckCdtn", {c.cdtn, c.postfix}, &r), 1);
        EXPECT_EQ(r.toBool(), c.holds) << c.cdtn << " " << c.postfix;
    }
}

TEST_F(PageTextPage, TipsWaitForThePopUpContents)
{
    // With popFlag at "0" the tips and menus are not filled yet, so the page asks the view for
    // them and shows nothing.
    writeForm(QStringLiteral("modify"), QStringLiteral("0"));
    // The pointer is really moved, so the control's onmouseover handler is what sends the request.
    mouseMove("input[name=custName]");
    ASSERT_TRUE(waitCommands(1));
    kp::test::SettlePage();
    EXPECT_EQ(commands, QStringList{"about:reqPop?custName"});
    EXPECT_EQ(js("ttLayer.style.display"), "none");
    // The pop-up menu waits too.
    commands.clear();
    mouseClick("#lnkMenu");
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands, QStringList{"about:reqPop?lnkMenu"});
    // The click asked for the contents, and the empty menu stays hidden.
    EXPECT_EQ(js("getComputedStyle(menuPrint).visibility"), "hidden");

    // Filled: the first qualifying tip shows, prefixed.
    mouseMove("input[name=amount]");
    // The pointer was moved to amount before this, so that coming back to custName raises a new
    // mouseover, now with the flag set.
    js("popFlag.value='1'");
    mouseMove("input[name=custName]");
    EXPECT_EQ(js("ttLayer.style.display"), "");
    // The tips in the tt attribute are separated by semicolons. The first has no condition and is
    // taken; the second would need amount above 100, and the page has 50.
    EXPECT_EQ(js("ttLayer.innerText"), QString::fromUtf8("提示：客户名称"));
    EXPECT_EQ(js("ttLayer.querySelector('table').className"), "trans_msg");
    mouseMove("input[name=amount]");
    EXPECT_EQ(js("ttLayer.style.display"), "none");
    // A conditional item shows once its condition holds.
    js("frmMain.custName.setAttribute('tt', '大额客户|condition=amount|g(num)|100|'); frmMain.amount.value='500'");
    // The attribute now holds the conditional tip alone, and with amount at 500 its condition,
    // more than 100, is met.
    mouseMove("input[name=custName]");
    EXPECT_EQ(js("ttLayer.innerText"), QString::fromUtf8("提示：大额客户"));
    mouseClick("#lnkMenu");
    EXPECT_EQ(js("getComputedStyle(menuPrint).visibility"), "visible");
    // The menu element has no doid of its own in the page; it receives the 5 of the link that
    // opened it.
    EXPECT_EQ(js("menuPrint.getAttribute('doid')"), "5");
    // Away and back again, so that the picture below has the tip and the open menu together.
    mouseMove("input[name=billNo]");
    mouseMove("input[name=custName]");
    EXPECT_EQ(js("ttLayer.style.display"), "");
    kp::test::SaveScreenshot(kp::test::PageEnv::window(), QStringLiteral("pagetext_form_tip_menu"));
    EXPECT_EQ(commands.size(), 1);   // no further reqPop once filled
    // Leaving the menu hides it after a moment.
    mouseMove("#menuPrint a");
    mouseMove("input[name=billNo]");
    // The hiding is delayed, so the page has to finish its work before the visibility is read.
    kp::test::SettlePage();
    EXPECT_EQ(js("getComputedStyle(menuPrint).visibility"), "hidden");
}

TEST_F(PageTextPage, DeletingDetailRows)
{
    // The second of three rows: renumbered, its inputs emptied with their change handlers fired, its key recorded.
    writeForm();
    // The click lands in an input and bubbles up to the table, whose onclick records the row.
    mouseClick("input[name=qty_1]");
    // The current row is counted from 0 without the heading, while the question to the user below
    // counts from 1. The postfix in the input names is recorded separately as an attribute.
    EXPECT_EQ(js("frmMain.currRowIdx_6.value"), "1");
    EXPECT_EQ(js("frmMain.currRowIdx_6.getAttribute('postfixRowIdx')"), "1");
    {
        MessageBoxScript box;
        // The box answer has to be waiting before the key is sent, since the shortcut asks for
        // confirmation while it runs.
        box.answer(1);
        key(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(box.texts(), QStringList{QString::fromUtf8("确定要删除第 2 行吗？")});
    }
    // Just qty_1 has a change handler in this row, so one call is expected although price_1 is
    // emptied too.
    EXPECT_EQ(calls(), "chg:qty_1");
    // The heading and the two remaining data rows are left, and the row that was third now shows
    // number 2.
    EXPECT_EQ(js("DataTable6.rows.length"), "3");
    EXPECT_EQ(js("DataTable6.rows[2].cells[0].innerText"), "2");
    EXPECT_EQ(js("frmMain.rowCount_6.value"), "2");
    EXPECT_EQ(js("frmMain.currRowIdx_6.value"), "");
    // A comma follows each key, also the last one. This is the format that KP_DeletedRowKeys takes
    // apart.
    EXPECT_EQ(js("frmMain.deletedRowsID_6.value"), "k1,");
    // Keys holding "," or "%": written escaped, the save reads each key whole.
    {
        MessageBoxScript box;
        box.answerRest(1);
        writeForm();
        // The first key holds a comma, the second an escape sequence, a comma and a percent sign:
        // texts that would be split or decoded wrongly if they were stored as they are.
        js("frmMain.id_0.value='A,1';frmMain.id_1.value='5%2C,%'");
        // The second row goes first, so its key also comes first in the list. The first row keeps
        // its place and can still be clicked by name.
        for (const char *row : {"input[name=qty_1]", "input[name=qty_0]"}) {
            mouseClick(row);
            ASSERT_EQ(doc().callScript("onDeleteRow", {"", "6"}), 1);
        }
        EXPECT_EQ(box.count(), 2);
    }
    const QString deleted = js("frmMain.deletedRowsID_6.value");
    // Inside a key "%" becomes "%25" and "," becomes "%2C", so "5%2C,%" is stored as
    // "5%252C%2C%25". The commas that remain are separators.
    EXPECT_EQ(deleted, "5%252C%2C%25,A%2C1,");
    // Reading back has to split at the commas before it decodes; the other way round, the comma in
    // "A,1" would cut that key in two.
    EXPECT_EQ(KP_DeletedRowKeys(deleted), (QStringList{"5%2C,%", "A,1"}));

    struct Case {
        const char *select;       // a control of the row to select, or "" for none
        bool forInput;
        QList<int> answers;
        QStringList boxes;
        int rowsAfter;
        const char *deleted;
    };
    const QString ro = QString::fromUtf8("不能删除只读行！");
    const QString noRow = QString::fromUtf8("当前未选择任何行，是否要删除最后一行？");
    // Answer 1 confirms and 2 cancels. The expected row count includes the heading, so 4 means
    // that nothing was deleted. With no row chosen the last one is offered, and here it is the
    // read-only one, so confirming leads to a second box with the refusal.
    const Case cases[] = {
        {"qty_2", false, {1}, {ro}, 4, ""},                                 // the read-only row is refused
        {"", false, {2}, {noRow}, 4, ""},                                   // none chosen, cancelled
        {"", false, {1, 1}, {noRow, ro}, 4, ""},                            // the last one is read-only
        {"qty_0", false, {2}, {QString::fromUtf8("确定要删除第 1 行吗？")}, 4, ""},
        {"qty_0", true, {1}, {QString::fromUtf8("确定要删除第 1 行吗？")}, 3, ""},   // input page: no key kept
    };
    for (const Case &c : cases) {
        // A new page brings back the deleted rows and clears the list of keys and the current row
        // for the next case.
        writeForm();
        if (*c.select)
            mouseClick(QStringLiteral("input[name=%1]").arg(c.select));
        MessageBoxScript box;
        for (int a : c.answers)
            box.answer(a);
        QVariant r;
        // "true" as the first argument stands for an input page. Its rows are deleted without
        // noting a key, so the list stays empty although the row had one.
        ASSERT_EQ(doc().callScript("onDeleteRow", {c.forInput ? "true" : "", "6"}, &r), 1);
        EXPECT_EQ(box.texts(), c.boxes) << c.select;
        EXPECT_EQ(js("DataTable6.rows.length").toInt(), c.rowsAfter) << c.select;
        EXPECT_EQ(js("frmMain.deletedRowsID_6.value"), c.deleted);
    }
    // No rows left.
    writeForm();
    // The count input decides and not the table: the three rows are still there, yet the script
    // reports that there are none.
    js("frmMain.rowCount_6.value='0'");
    MessageBoxScript box;
    box.answer(1);
    ASSERT_EQ(doc().callScript("onDeleteRow", {"", "6"}), 1);
    EXPECT_EQ(box.texts(), QStringList{QString::fromUtf8("现在已没有数据行！")});
}

// A rights page: one module box, two function boxes, their right boxes in the second cell.
const char *kRightsPage = R"(<html><head>%TEXTS%</head><body>
<form name='frmMain'><input type=hidden name='currMode' value='modify'>
<table id='tblRights'>
<tr><td><input type=checkbox name='m1' kpLevel='1' kpModCount='2' kpUnSelModCount='0' checked value='1' onclick='onClickCheck(this,"1")'>工程管理</td><td></td></tr>
<tr><td><input type=checkbox name='f1' kpLevel='2' kpParentName='m1' kpModCount='3' kpUnSelModCount='0' checked value='1' onclick='onClickCheck(this,"1")'>合同</td>
  <td><input type=checkbox name='r11' kpLevel='3' kpParentName='f1' checked value='1' onclick='onClickCheck(this,"1")'>
      <input type=checkbox name='r12' kpLevel='3' kpParentName='f1' checked value='1' onclick='onClickCheck(this,"1")'>
      <input type=checkbox name='r13' kpLevel='3' kpParentName='f1' checked value='1' onclick='onClickCheck(this,"1")'></td></tr>
<tr><td><input type=checkbox name='f2' kpLevel='2' kpParentName='m1' kpModCount='1' kpUnSelModCount='0' checked value='1' onclick='onClickCheck(this,"1")'>结算</td>
  <td><input type=checkbox name='r21' kpLevel='3' kpParentName='f2' checked value='1' onclick='onClickCheck(this,"1")'></td></tr>
<tr><td><input type=checkbox name='m2' kpLevel='1' kpModCount='0' kpUnSelModCount='0' checked value='1' onclick='onClickCheck(this,"1")'>财务管理</td><td></td></tr>
</table></form></body></html>)";

TEST_F(PageTextPage, CheckBoxLevelsOfTheRightsPage)
{
    // The level attributes tie the boxes together: a function names its module in kpParentName and
    // a right names its function, while kpModCount says how many children a box has.
    const KpPageTexts t = KP_PageTexts(KpPageKind::Config);
    ASSERT_EQ(writePage(QString::fromUtf8(kRightsPage).replace("%TEXTS%", t.style + t.script)), 1);
    // Gives one character per box. A box whose tick and value disagree shows as "?", so a script
    // that updates just one of the two fails the comparison.
    auto state = [&] {
        return js("['m1','f1','r11','r12','r13','f2','r21','m2'].map(function(n){var c=document.getElementsByName(n)[0];"
                  "return c.checked?(c.value=='1'?'1':'?'):(c.value=='.'?'0':'?');}).join('')");
    };
    struct Step {
        const char *click;
        const char *after;   // m1 f1 r11 r12 r13 f2 r21 m2: 1 ticked with the value "1", 0 unticked with "."
    };
    // Each step starts from the state the last one left, and each second step undoes the one
    // before it. Unticking r21, the one right of f2, turns off f2 and m1 but leaves f1 and its
    // three rights ticked, which reads 01111001. A module goes off as soon as one of its functions
    // does, and comes back when none is missing any more.
    const Step steps[] = {
        {"r12", "00101111"},   // one right off: its function and, through it, the module go off
        {"r12", "11111111"},   // on again: both back
        {"r21", "01111001"},
        {"r21", "11111111"},
        {"f1", "00000111"},    // a function takes its rights along
        {"f1", "11111111"},
        {"m1", "00000001"},    // the module takes everything of it, not the next module
        {"m1", "11111111"},
    };
    EXPECT_EQ(state(), "11111111");
    for (const Step &s : steps) {
        mouseClick(QStringLiteral("input[name=%1]").arg(s.click));
        EXPECT_EQ(state(), s.after) << s.click;
    }
    // The counts follow: one function off leaves the module one short.
    mouseClick("input[name=f2]");
    // kpUnSelModCount holds the number of unticked children. Clicking f2 also unticks its single
    // right, so f2 shows 1, and m1 shows 1 because one of its two functions is off. The round
    // trips above have to bring these counters back to 0, or the numbers here would be wrong.
    EXPECT_EQ(js("document.getElementsByName('m1')[0].getAttribute('kpUnSelModCount')"), "1");
    EXPECT_EQ(js("document.getElementsByName('f2')[0].getAttribute('kpUnSelModCount')"), "1");
}

// The pop-up menus of the command row, shown as the page's menu script shows them: their entries follow
// one another without a gap, however the builder separates them.
TEST_F(PageTextPage, PopUpMenuEntriesFollowOneAnother)
{
    // Of the page texts just the style goes into these pages, as the layout is what is measured.
    // That is why the measuring script shows the menu itself.
    const KpPageTexts t = KP_PageTexts(KpPageKind::Form);
    CMainDetailUtil util;
    const QString menus[] = {CCtrlAndWBView::GetQueryPopMenuHtml(), CCtrlAndWBView::GetPrintPopMenuHtml(1, 1),
                             util.GetDetailQueryMenuHtml(95)};
    for (const QString &menu : menus) {
        ASSERT_EQ(writePage(QStringLiteral("<html><head>") + t.style + QStringLiteral("</head><body>") + menu
                            + QStringLiteral("</body></html>")),
                  1);
        kp::test::SettlePage();
        // The gap is the top of an entry less the bottom of the one before it. White space between
        // inline links would appear here as a number other than 0.
        const QString gaps = js("(function(){var d=document.querySelector('.popMenuCss');d.style.visibility='visible';"
                                "var a=d.getElementsByTagName('a'),r=[];for(var i=1;i<a.length;i++)"
                                "r.push(a[i].getBoundingClientRect().top-a[i-1].getBoundingClientRect().bottom);"
                                "return a.length+':'+r.join(',');})()");
        // Three entries have two gaps between them, and both have to be 0.
        EXPECT_EQ(gaps, QStringLiteral("3:0,0")) << qPrintable(menu);
    }
}

// A result table with row selection.
const char *kResultPage = R"(<html><head>%TEXTS%</head><body onkeydown='KeyDownCtrl()' onkeyup='KeyUpCtrl()'>
<form name='frmMain'><input type=hidden name='currMode' value='query'>
<input type=hidden name='isCtrlDown' value='0'><input type=hidden name='isArrowUpDown' value='0'>
<input type=hidden name='isArrowAdownDown' value='0'><input type=hidden name='mainTableID' value=''>
<input type=hidden name='detailTableID' value=''><input type=hidden name='DataTable1SRI' value=''>
<input type=hidden name='DataTable9SRI' value=''></form>
<table id='DataTable1' border='1' style='width:400px'>
<tr><td class='tdQryResultHead' colspan='3'>客户列表</td></tr>
<tr><td class='tdQryResultHead'>序号</td><td class='tdQryResultHead'>编号</td><td class='tdQryResultHead'>名称</td></tr>
<tr class='tdQueryResult' onclick='onClickTr("mouseOnTr",2,1,"")'><td>1</td><td>C01</td><td>蓝湾</td></tr>
<tr class='tdQueryResult' onclick='onClickTr("mouseOnTr",2,1,"")'><td>2</td><td>C02</td><td>青石</td></tr>
<tr class='tdQueryResult' onclick='onClickTr("mouseOnTr",2,1,"")'><td>3</td><td>C03</td><td>白塔</td></tr>
</table>
<table id='DataTable9' border='1' style='width:400px'>
<tr><td>序号</td><td>编号</td></tr>
<tr class='tdQueryResult' onclick='onClickTr("mouseOnTr",1,0,"9")'><td>1</td><td>D7</td></tr>
</table></body></html>)";

TEST_F(PageTextPage, RowSelectionTellsTheView)
{
    const KpPageTexts t = KP_PageTexts(KpPageKind::Result);
    ASSERT_EQ(writePage(QString::fromUtf8(kResultPage).replace("%TEXTS%", t.style + t.script)), 1);
    // The click goes to the name cell, so the key that is reported has to be read from the row and
    // not from the cell that was hit. The fourth tr is rows[3], since the selector counts from 1.
    mouseClick("#DataTable1 tr:nth-child(4) td:nth-child(3)");
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands.last(), "about:clicktr");
    EXPECT_EQ(js("frmMain.mainTableID.value"), "C02");
    EXPECT_EQ(js("DataTable1.rows[3].className"), "mouseOnTr");
    // The stored index counts the table's rows from 0 with both heading rows included, so the data
    // rows are 2 to 4.
    EXPECT_EQ(js("frmMain.DataTable1SRI.value"), "3");
    // The keyboard moves the selection and wraps.
    struct Case {
        Qt::Key key;
        const char *row, *id;
    };
    // From row 3, Down leads to 4. Another Down wraps to 2, the first row below the two headings,
    // and Up from there wraps back to 4. Rows reached by key get the class mouseOnTr2, while the
    // mouse gives mouseOnTr.
    const Case cases[] = {{Qt::Key_Down, "4", "C03"}, {Qt::Key_Down, "2", "C01"}, {Qt::Key_Up, "4", "C03"}};
    for (const Case &c : cases) {
        key(c.key);
        EXPECT_EQ(js("frmMain.DataTable1SRI.value"), c.row);
        EXPECT_EQ(js("DataTable1.rows[" + QString::fromLatin1(c.row) + "].className"), "mouseOnTr2");
    }
    // The row chosen by the mouse has its original class back once the selection has moved on.
    EXPECT_EQ(js("DataTable1.rows[3].className"), "tdQueryResult");
    // Ctrl is recorded while held.
    keyPress(Qt::Key_Control);
    // Press and release are sent apart, because a complete key stroke would have set the input
    // back to "0" before it could be read.
    EXPECT_EQ(js("frmMain.isCtrlDown.value"), "1");
    keyRelease(Qt::Key_Control);
    EXPECT_EQ(js("frmMain.isCtrlDown.value"), "0");
    // A detail table names itself.
    commands.clear();
    mouseClick("#DataTable9 tr:nth-child(2) td:nth-child(1)");
    ASSERT_TRUE(waitCommands(1));
    // The table number passed by the row's onclick is added to the command, and the key goes to
    // detailTableID. The main table passes an empty text there and sends the bare command.
    EXPECT_EQ(commands, QStringList{"about:clicktr?9|"});
    EXPECT_EQ(js("frmMain.detailTableID.value"), "D7");
}

// The navigation page as the bar writes it: my desktop, a module with a sub-module, a data object with
// generated children and a category tree, and a second module.
const char *kNavBody = R"(<body id='lnBody' onselectstart='return false' oncontextmenu='return false'  onclick='HideDocMenu()'>
<div id='STMenu'  class='STMenu' style='display:none;' KPAttachNodeId='' >
<UL>
	<LI id='KPSTMI_create' onclick='KPSTMI_createSort()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)' >
		<A onclick='return false' href='#'>新建分类</A>
	</LI>
	<LI id='KPSTMI_create' onclick='KPSTMI_createDoc()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)' >
		<A onclick='return false' href='#'>新建文档</A>
	</LI>
	<LI id='KPSTMI_import' onclick='KPSTMI_import()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)'>
		<A onclick='return false' href='#'>导入</A>
	</LI>
	<LI id='KPSTMI_export' onclick='KPSTMI_export()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)'>
		<A onclick='return false' href='#'>导出</A>
	</LI>
	<LI id='KPSTMI_cut' onclick='KPSTMI_cut()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)'>
		<A onclick='return false' href='#'>剪切</A>
	</LI>
	<LI id='KPSTMI_copy' onclick='KPSTMI_copy()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)'>
		<A onclick='return false' href='#'>复制</A>
	</LI>
	<LI id='KPSTMI_paste' onclick='KPSTMI_paste()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)'>
		<A onclick='return false' href='#'>粘贴</A>
	</LI>
	<LI id='KPSTMI_rename' onclick='KPSTMI_rename()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)'>
		<A onclick='return false' href='#'>重命名</A>
	</LI>
	<LI id='KPSTMI_delete' onclick='KPSTMI_delete()' onmouseover='OnMouseOverDocMenuItem(this)' onmouseout='OnMouseOutDocMenuItem(this)'>
		<A onclick='return false' href='#'>删除</A>
	</LI>
</UL>
</div>
<input id='KPSTTextBox' type='text'  style='display:none;vertical-align:middle;' KPAttachNodeId='' onselectstart='onEditSelect()' onblur='SaveSTTBChange()' onkeydown='OnSTTBKeyDown()' >
<div id='divRoot' >
<ul id='ulRoot'>
    <li class='topNode'><a id='-1' KPNodeLevel='1'  KPNodeBeLeaf='0' onclick='OnClickNode(this);' href='onClickTN?-1'><span><img src='%IMG%myDesktop.gif'>&nbsp;我的桌面</span></a>
        <ul  id='-1Ctnt' class='U1' KPNodeOpened='1'>
<li class='subNode'><a id='-1_psnlCfg' KPNodeLevel='2' KPNodeBeLeaf='1' KPCTMIcon='1' onclick='window.navigate("psnlCfg")'  href='javascript:'>		<span><img src='%IMG%psnlCfg.gif' >桌面设置</span></a> </li>
<li class='subNode'><a id='-1_7' KPParentNodeId='-1' KPNodeId='7' KPNodeLevel='2'  KPNodeBeLeaf='0' KPBeSubModNode='1' KPCTMIcon='0'  KPRecID='常用' onclick='OnClickNode(this);' href='javascript:'>		<span><img style='margin-left:0px'  src='%IMG%folderClosed.gif' >常用</span></a> </li>
	<ul style='display: none' id='-1_7Ctnt' KPNodeOpened='0'>
<li class='subNode'><a id='-1_7_1' KPParentNodeId='-1_7' KPNodeId='7_1' KPNodeLevel='3' KPIsDONode='1' KPNodeBeLeaf='1'  KPCTMIcon='1'  KPRecID='收款' onclick='OnClickNode(this);' href='javascript:OnClickSN("-1_7_1");'>		<span><img style='margin-left:16px'  src='%IMG%do.gif' >收款</span></a> </li>
	</ul>
        </ul>
<li class='topNode'><a id='3' KPParentNodeId='3' KPNodeId='3' KPNodeLevel='1'  KPNodeBeLeaf='0'  KPCTMIcon='0'  KPRecID='工程管理' onclick='OnClickNode(this);' href='onClickTN?3'>		<span><img style='margin-left:0px'  src='%IMG%folderClosed.gif' >&nbsp;工程管理</span></a> </li>
	<ul style='display: none' id='3Ctnt' KPNodeOpened='0'>
<li class='subNode'><a id='3_1' KPParentNodeId='3' KPNodeId='3_1' KPNodeLevel='2'  KPNodeBeLeaf='0' KPBeSubModNode='1' KPCTMIcon='0'  KPRecID='合同' onclick='OnClickNode(this);' href='javascript:'>		<span><img style='margin-left:0px'  src='%IMG%folderClosed.gif' >合同</span></a> </li>
	<ul style='display: none' id='3_1Ctnt' KPNodeOpened='0'>
<li class='subNode'><a id='3_12' KPParentNodeId='3_1' KPNodeId='3_12' KPNodeLevel='3' KPIsDONode='1' KPNodeBeLeaf='0'  KPCTMIcon='1' KPChildBeDyna='1' KPRecID='工程合同' onclick='OnClickNode(this);' href='javascript:OnClickSN("3_12");'>		<span><img style='margin-left:16px'  src='%IMG%do.gif' >工程合同</span></a> </li>
	<ul style='display: none' id='3_12Ctnt' KPNodeOpened='0'>
	</ul>
	</ul>
<li class='subNode'><a id='3_20' oncontextmenu='DisplaySTMenu(this)' KPParentNodeId='3' KPNodeId='3_20' KPNodeLevel='2' KPNodeBeLeaf='0' KPCTMIcon='0' KPChildBeDyna='1' KPBeSortTreeRoot='1' KPSTRootId='3_20' KPSTLevel='-1' onclick='OnClickSTNode(this);' href='javascript:'>			<span><img style='margin-left:0px'  src='%IMG%folderClosed.gif' >文档分类</span></a> </li>
	<ul style='display: none' id='3_20Ctnt' KPNodeOpened='0'>
<li class='subNode'><a id='3_20_5' oncontextmenu='DisplaySTMenu(this)' KPParentNodeId='3_20' KPNodeId='3_20' KPNodeLevel='3' KPNodeBeLeaf='0' KPCTMIcon='0' KPChildBeDyna='1' KPSTRootId='3_20' KPSTLevel='0' onclick='OnClickSTNode(this);' href='javascript:'>			<span><img style='margin-left:16px'  src='%IMG%folderClosed.gif' >图纸</span></a> </li>
	<ul style='display: none' id='3_20_5Ctnt' KPNodeOpened='0'>
	</ul>
	</ul>
	</ul>
<li class='topNode'><a id='8' KPParentNodeId='8' KPNodeId='8' KPNodeLevel='1'  KPNodeBeLeaf='0'  KPCTMIcon='0'  KPRecID='财务管理' onclick='OnClickNode(this);' href='onClickTN?8'>		<span><img style='margin-left:0px'  src='%IMG%folderClosed.gif' >&nbsp;财务管理</span></a> </li>
	<ul style='display: none' id='8Ctnt' KPNodeOpened='0'>
<li class='subNode'><a id='8_1' KPParentNodeId='8' KPNodeId='8_1' KPNodeLevel='2' KPIsDONode='1' KPNodeBeLeaf='1'  KPCTMIcon='1'  KPRecID='付款' onclick='OnClickNode(this);' href='javascript:OnClickSN("8_1");'>		<span><img style='margin-left:0px'  src='%IMG%do.gif' >付款</span></a> </li>
	</ul>
</ul>
</div>
<script language='javascript'>$('-1').className='active';g_arrOpenedNode.push('-1');g_bExpandWhenOpenMod=false</script>
</body>
</html>
)";

// Tests of the navigation tree. It takes the page start-up and the helpers from the form page
// tests and adds its own page, with lookups by node id. A node's children lie in the list whose id
// is the node's id followed by "Ctnt".
class NavPage : public PageTextPage
{
protected:
    static void SetUpTestSuite()
    {
        // The base set-up has to run before images can be added to the page environment.
        PageTextPage::SetUpTestSuite();
        using kp::test::PageEnv;
        // Plain coloured pictures stand under the file names that the style, the script and the
        // page body refer to. The tree icons are 16 pixels wide, and clickCaption relies on that.
        PageEnv::addImage("menu1_bg.gif", QSize(240, 52), QColor(214, 228, 242));
        PageEnv::addImage("menu1_bg1.gif", QSize(240, 52), QColor(250, 214, 120));
        PageEnv::addImage("menu2_bg.gif", QSize(240, 52), QColor(230, 238, 248));
        PageEnv::addImage("STMenuBg.gif", QSize(24, 4), QColor(220, 220, 220));
        PageEnv::addImage("folderOpen.gif", QSize(16, 16), QColor(240, 180, 40));
        PageEnv::addImage("folderClosed.gif", QSize(16, 16), QColor(160, 120, 40));
        PageEnv::addImage("myDesktop.gif", QSize(16, 16), QColor(40, 120, 200));
        PageEnv::addImage("psnlCfg.gif", QSize(16, 16), QColor(40, 160, 120));
        PageEnv::addImage("do.gif", QSize(16, 16), QColor(200, 60, 60));
    }
    void writeNav()
    {
        const QString app = kp::test::PageEnv::appFolder();
        QString body = QString::fromUtf8(kNavBody);
        body.replace("%IMG%", app + QStringLiteral("\\interface\\image\\"));
        // The script goes into the head because the last script element of the body already uses
        // its functions and globals. That element makes my desktop the active and opened node and
        // turns expanding on open off, which is the state each test starts from.
        const QString page = QStringLiteral("<html>\n<head>\n<style type='text/css'>\n") + BuildLeftNavCss(app)
                             + QStringLiteral("</style>\n<script language='javascript' type='text/javascript'>\n")
                             + BuildLeftNavJs(app) + QStringLiteral("</script>\n</head>\n") + body;
        ASSERT_EQ(writePage(page), 1);
        kp::test::SettlePage();
    }
    // Opened marks of the content lists, as "id:mark:shown".
    QString opened(const QString &id)
    {
        // Mark and visibility are given together, as they can differ: a node may be marked open
        // while its children still have to be loaded. Checks that take just the first character
        // leave the visibility out.
        return js(QStringLiteral("(function(){var c=document.getElementById('%1Ctnt');"
                                 "return c.getAttribute('KPNodeOpened')+(c.style.display=='none'?'-':'+');})()").arg(id));
    }
    QString cls(const QString &id) { return js(QStringLiteral("document.getElementById('%1').className").arg(id)); }
    // The caption text and the icon of a node.
    QString caption(const QString &id) { return QStringLiteral("a[id='%1'] span").arg(id); }
    QString icon(const QString &id) { return QStringLiteral("a[id='%1'] img").arg(id); }
    void clickCaption(const QString &id)
    {
        // The text right of the icon.
        QPoint p = centre(icon(id));
        p.rx() += 24;
        clickAt(p);
    }
};

TEST_F(NavPage, TextsCarryTheImageFolderAndTheEncoder)
{
    // The apostrophe in the folder name would end a quoted text in the style or the script, so
    // both have to escape it. The backslashes of the path are doubled for the same reason.
    const QString app = QStringLiteral("/opt/kp's");
    const QString css = BuildLeftNavCss(app);
    // This local variable hides the fixture's method of the same name, hence this->js further
    // down.
    const QString js = BuildLeftNavJs(app);
    // The builders also store what they return in the globals. Despite its name, g_strNavJS1 holds
    // the style sheet; the script is in g_strNavJS2.
    EXPECT_EQ(g_strNavJS1, css);
    EXPECT_EQ(g_strNavJS2, js);
    EXPECT_TRUE(js.startsWith("function KPbaseEncodeURI(uri){"));
    EXPECT_TRUE(js.contains("var g_strActImgPath = '/opt/kp\\'s\\\\interface\\\\image\\\\folderOpen.gif';"));
    EXPECT_TRUE(css.contains("url('/opt/kp\\'s\\\\interface\\\\image\\\\menu1_bg.gif')"));
    EXPECT_FALSE(css.contains("@IMGDIR@"));
    // In the page the folder paths are the application's.
    writeNav();
    EXPECT_EQ(this->js("g_strActImgPath"), kp::test::PageEnv::appFolder() + "\\interface\\image\\folderOpen.gif");
    EXPECT_EQ(this->js("getComputedStyle(document.body).backgroundColor"), "rgb(99, 152, 203)");
}

TEST_F(NavPage, ClicksSelectOpenAndReport)
{
    writeNav();
    EXPECT_EQ(cls("-1"), "active");
    EXPECT_EQ(opened("-1"), "1+");
    // A module: opens, tells the bar by its link; my desktop stays open (the module stays under the mouse).
    clickCaption("3");
    // The command is the module's link, which the browser follows after the onclick handler has
    // opened the node.
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands, QStringList{"about:onClickTN?3"});
    EXPECT_EQ(opened("3"), "1+");
    EXPECT_EQ(opened("-1"), "1+");
    EXPECT_EQ(cls("-1"), "");
    EXPECT_EQ(cls("3"), "active");
    // The folder icon changes together with the opened mark.
    EXPECT_EQ(js("document.querySelector(\"a[id='3'] img\").src").endsWith("folderOpen.gif"), true);
    // A sub-module opens on its caption.
    commands.clear();
    clickCaption("3_1");
    EXPECT_EQ(opened("3_1"), "1+");
    // The link of a sub-module is an empty script, so opening it stays inside the page and sends
    // nothing.
    EXPECT_TRUE(commands.isEmpty());
    // A data object's caption only selects (its link asks for the list); the path is highlighted.
    clickCaption("3_12");
    ASSERT_TRUE(waitCommands(1));
    // The command is percent-encoded here: %3F is "?" and %5F is "_", so it reads
    // onRefreshSN?3_12. The module's command above arrived unencoded because it came from a plain
    // link.
    EXPECT_EQ(commands, QStringList{"about:onRefreshSN%3F3%5F12"});
    // The caption left the node closed, since expanding on open is off.
    EXPECT_EQ(opened("3_12"), "0-");
    // The selected node and the two nodes above it carry the class together.
    EXPECT_EQ(cls("3_12") + cls("3_1") + cls("3"), "activeactiveactive");
    // Its icon opens it: the bar loads the generated children.
    commands.clear();
    mouseClick(icon("3_12"));
    ASSERT_TRUE(waitCommands(2));
    // Two commands come from one click: the onclick handler opens the node and asks for its
    // children, then the link asks for the list as it does for the caption.
    EXPECT_EQ(commands, QStringList({"about:onClickSN%3F3%5F12", "about:onRefreshSN%3F3%5F12"}));
    EXPECT_EQ(opened("3_12").left(1), "1");
    // The array keeps the opened nodes in the order in which they were opened, starting with the
    // desktop that the page itself put in.
    EXPECT_EQ(js("g_arrOpenedNode.join(',')"), "-1,3,3_1,3_12");
    // A second module closes the first; the old path loses its highlight.
    commands.clear();
    clickCaption("8");
    EXPECT_EQ(opened("3"), "0-");
    EXPECT_EQ(opened("8"), "1+");
    EXPECT_EQ(cls("3"), "");
    clickCaption("8_1");
    // Along the old path the data object and its sub-module have lost the class too, not just the
    // module at the top.
    EXPECT_EQ(cls("8_1") + "|" + cls("3_12") + "|" + cls("3_1"), "active||");
    // Expanding on open: a data object's caption opens it too.
    js("SetExpandWhenOpenMod('1')");
    // The setting arrives as the text "1" and is kept as a boolean.
    EXPECT_EQ(js("String(g_bExpandWhenOpenMod)"), "true");
    clickCaption("3");
    // The node was opened earlier and kept its mark while module 3 was closed, so this click on
    // the icon closes it. That gives the caption click below something to open.
    mouseClick(icon("3_12"));   // closes it
    EXPECT_EQ(opened("3_12").left(1), "0");
    clickCaption("3_12");
    EXPECT_EQ(opened("3_12").left(1), "1");
    // Turned off again so that the caption clicks for the picture at the end just select.
    js("SetExpandWhenOpenMod('0')");

    // Collapse all.
    js("OnCollapseAll()");
    for (const char *id : {"-1", "3", "3_1", "3_12", "8"})
        EXPECT_EQ(opened(id).left(1), "0") << id;
    // Besides closing the lists, collapsing has to empty the array and the two current ids. Ids
    // left behind would name nodes that are no longer open or highlighted.
    EXPECT_EQ(js("g_arrOpenedNode.length"), "0");
    EXPECT_EQ(js("g_currTopModNodeId + '|' + g_currSubModNodeId"), "|");
    EXPECT_EQ(cls("3") + cls("3_12"), "");
    // The window belongs to the whole test environment, so its size is kept and put back after the
    // narrow picture.
    const QSize size = kp::test::PageEnv::window()->size();
    kp::test::PageEnv::window()->resize(240, 600);
    clickCaption("3");
    clickCaption("3_1");
    clickCaption("3_12");
    kp::test::SaveScreenshot(kp::test::PageEnv::window(), QStringLiteral("pagetext_nav_tree"));
    kp::test::PageEnv::window()->resize(size);
}

TEST_F(NavPage, MyDesktopAloneAndRemovedDesktopNodes)
{
    writeNav();
    clickCaption("-1_7");   // a desktop folder
    clickCaption("3");
    // Opening a module closes neither my desktop nor the folder in it, so all three are listed.
    EXPECT_EQ(js("g_arrOpenedNode.join(',')"), "-1,-1_7,3");
    js("OnSetModShow()");
    EXPECT_EQ(js("String(g_bOnlyShowMD)"), "true");
    // The call switches between two views. The first child of the root list is my desktop; child 1
    // belongs to module 3 and the last child to module 8, so both modules are hidden here.
    EXPECT_EQ(js("ulRoot.children[1].style.display + '|' + ulRoot.children[ulRoot.children.length-1].style.display"), "none|none");
    EXPECT_EQ(opened("-1").left(1), "1");   // my desktop's click ran
    EXPECT_EQ(js("g_currTopModNodeId"), "-1");
    js("OnSetModShow()");
    EXPECT_EQ(js("String(g_bOnlyShowMD)"), "false");
    // The second call brings the modules back.
    EXPECT_EQ(js("ulRoot.children[1].style.display"), "");

    clickCaption("-1_7_1");
    EXPECT_EQ(js("g_currSubModNodeId"), "-1_7_1");
    // The array is set by hand to hold ids that look alike. Removing the desktop node has to drop
    // "-1" and "-1_7", while "3" and "31", though the latter contains a 1, have to stay.
    js("g_arrOpenedNode = ['-1','3','-1_7','31'];");
    js("OnRemoveMDNode('-1_7_1')");
    EXPECT_EQ(js("g_arrOpenedNode.join(',')"), "3,31");
    // The removed node was the current one, so the current id is emptied and does not point to a
    // node that is gone.
    EXPECT_EQ(js("g_currSubModNodeId"), "");
}

TEST_F(NavPage, CategoryMenuAndRenaming)
{
    writeNav();
    clickCaption("3");
    mouseClick(icon("3_20"));
    // Once the bar has loaded the category, it shows.
    js("document.getElementById('3_20Ctnt').style.display=''");
    // Drops the commands sent by opening the module and the category, so the next check sees those
    // of its own click.
    commands.clear();
    // First caption click selects and refreshes; the second starts renaming.
    clickCaption("3_20_5");
    ASSERT_TRUE(waitCommands(1));
    // Decoded, this is onRefreshSTNode?3_20_5.
    EXPECT_EQ(commands, QStringList{"about:onRefreshSTNode%3F3%5F20%5F5"});
    // The node is selected by now, and a click on a selected category's caption starts editing.
    // The text box takes over the caption and the focus.
    clickCaption("3_20_5");
    EXPECT_EQ(js("KPSTTextBox.style.display"), "");
    EXPECT_EQ(js("KPSTTextBox.value"), QString::fromUtf8("图纸"));
    EXPECT_EQ(js("document.activeElement.id"), "KPSTTextBox");
    // An empty name is refused; Esc puts the old caption back.
    key(Qt::Key_Backspace);
    {
        // A single Backspace has emptied a caption of two characters, so editing must start with
        // the whole text selected.
        MessageBoxScript box;
        box.answer(1);
        key(Qt::Key_Return);
        EXPECT_EQ(box.texts(), QStringList{QString::fromUtf8("节点名称不能为空，请重新输入！")});
    }
    // After the refusal the text box is still open, so the user can go on typing or leave with
    // Esc.
    EXPECT_EQ(js("KPSTTextBox.style.display"), "");
    key(Qt::Key_Escape);
    EXPECT_EQ(js("KPSTTextBox.style.display"), "none");
    EXPECT_EQ(js("document.getElementById('3_20_5').style.display"), "");
    EXPECT_EQ(js("document.getElementById('3_20_5').innerText.trim()"), QString::fromUtf8("图纸"));
    // A new name is stored by the bar (not encoded) and the node clicked.
    commands.clear();
    // One click is enough now, because the node stayed selected when the first renaming was
    // cancelled. The typed text then replaces the selected caption.
    clickCaption("3_20_5");
    typeKeys("ab");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitCommands(2));
    // The rename command goes first and the refresh follows. They differ in form: the first is
    // plain text, the second percent-encoded, so a receiver has to accept both.
    EXPECT_EQ(commands.first(), "about:onRenSTSort?3_20_5");
    EXPECT_EQ(commands.at(1), "about:onRefreshSTNode%3F3%5F20%5F5");
    EXPECT_EQ(js("document.getElementById('3_20_5').innerText.trim()"), "ab");

    // The menu of a category: create document, create category and rename only.
    auto shown = [&] {
        // Lists the entries that are not hidden themselves. It looks at the entries' own style, so
        // it works no matter whether the menu around them is shown.
        return js("Array.prototype.filter.call(STMenu.getElementsByTagName('LI'),function(l){return l.style.display!='none';})"
                  ".map(function(l){return l.innerText.trim();}).join(',')");
    };
    mouseClick(caption("3_20_5"), Qt::RightButton);
    EXPECT_EQ(js("STMenu.style.display"), "");
    EXPECT_EQ(shown(), QString::fromUtf8("新建分类,新建文档,重命名"));
    // The menu is shared by the nodes and remembers here which one it was opened for; its entries
    // act on that node.
    EXPECT_EQ(js("STMenu.getAttribute('KPAttachNodeId')"), "3_20_5");
    mouseMove("#KPSTMI_rename");
    EXPECT_EQ(js("document.getElementById('KPSTMI_rename').className"), "STMenu_mouseover");
    kp::test::SaveScreenshot(kp::test::PageEnv::window(), QStringLiteral("pagetext_nav_menu"));
    // On the root only creating a category.
    mouseClick(caption("3_20"), Qt::RightButton);
    EXPECT_EQ(shown(), QString::fromUtf8("新建分类"));
    // Closes the menu opened on the root, so the next right click starts afresh on the category.
    js("HideDocMenu()");
    // Create document, then a new category under the node: renaming starts on "文档".
    commands.clear();
    mouseClick(caption("3_20_5"), Qt::RightButton);
    // The entry is chosen by position because the first two entries have the same id.
    mouseClick("#STMenu li:nth-child(2)");
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands, QStringList{"about:onCreateDoc%3F3%5F20%5F5"});
    EXPECT_EQ(js("STMenu.style.display"), "none");
    commands.clear();
    mouseClick(caption("3_20_5"), Qt::RightButton);
    mouseClick("#STMenu li:nth-child(1)");
    ASSERT_TRUE(waitCommands(1));
    // The new node gets a temporary id made of the tree root's id, 3_20, and "tmpSortId", and this
    // id is what the command carries.
    EXPECT_EQ(commands, QStringList{"about:onCreateSTSort?3_20tmpSortId"});
    // The parent is opened so that the new node and its text box can be seen.
    EXPECT_EQ(opened("3_20_5"), "1+");
    // The new node is one step below its parent in both counts: KPNodeLevel 3 becomes 4 and
    // KPSTLevel 0 becomes 1.
    EXPECT_EQ(js("document.getElementById('3_20tmpSortId').getAttribute('KPNodeLevel') + '|' +"
                 "document.getElementById('3_20tmpSortId').getAttribute('KPSTLevel')"), "4|1");
    EXPECT_EQ(js("KPSTTextBox.value + '|' + KPSTTextBox.style.display"), QString::fromUtf8("文档|"));
    // Ends the renaming, so no open text box is left when the menu is used again.
    key(Qt::Key_Escape);
    // Import and export only close the menu.
    mouseClick(caption("3_20_5"), Qt::RightButton);
    // Called directly, because this entry is hidden in the menu of a category and cannot be
    // clicked there.
    js("KPSTMI_import()");
    EXPECT_EQ(js("STMenu.style.display"), "none");
}

} // namespace
