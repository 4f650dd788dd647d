// Script blocks of the form pages on the shipped consultation bill (45 with its detail 46) and the
// customer (43): the add-row function per control kind, the save checks, and the command functions
// by page type, with the module configuration read from the template database.
#include "core/forms/PageScripts.h"
#include "tests/core/forms/fhelp_fixture.h"
#include "tests/core/views/ViewFixture.h"

#include <QRegularExpression>

namespace pagescripts_test {

using namespace kpvt;
using fhelp::F;

// functions() turns a script block into its list of function names, which lets a test compare the
// set and the order without the bodies.
class PageScripts : public ViewDbTest
{
protected:
    // The names of the functions a script block defines, in order.
    static QStringList functions(const QString &js)
    {
        QStringList out;
        // Matches just definitions indented by a tab; the expression is static so it is compiled
        // once.
        static const QRegularExpression re(QStringLiteral("\\tfunction (\\w+)\\("));
        for (auto it = re.globalMatch(js); it.hasNext();)
            out << it.next().captured(1);
        return out;
    }
};

// The detail 46 with one field of each control kind.
void setDetailFields()
{
    // Starts from the fixture's default field and sets what these tests vary. The fixed length and
    // alignment are why "maxLength=10" and "text-align:left" turn up in the expected markup.
    auto G = [](const char *name, const char *type, const char *ctrl, const char *attr = "", const char *fk = "") {
        _st_adbdd_field_ f = F(name, type);
        f.inputCtrl = QString::fromUtf8(ctrl);
        f.attrText = QString::fromUtf8(attr);
        f.fkCfg = QString::fromUtf8(fk);
        f.align = QStringLiteral("left");
        f.length = QStringLiteral("10");
        return f;
    };
    // The key field, which the add-row function and the save checks must both leave out.
    _st_adbdd_field_ id = G("id", "int", "hidden");
    id.keyType = u'1';
    _st_adbdd_field_ sel = G("way", "varchar", "text", "甲|乙");
    // For a fixed selection the attribute text holds the choices, separated by bars; they become
    // the two options after the empty one.
    sel.selType = QStringLiteral("fixed|given|");
    _st_adbdd_field_ price = G("price", "money|precision(10,2)|", "text");
    // The apostrophe is deliberate: the caption ends up inside a single-quoted alert text and has
    // to come out as 单\'价.
    price.fldCNName = QStringLiteral("单'价");
    // The order counts, since cells and colIdx follow it. "pre" stands before the first visible
    // field and "post" after the last one, to cover both ways in which a hidden control finds a
    // cell. Two defaults hold characters that need escaping in HTML or in a script string.
    KP_SetDOFields(DO_CONSUL_DET,
                   fhelp::makeList({id, G("custConsulId", "varchar", "hidden", "", "custConsul.custConsulId"),
                                    G("pre", "varchar", "inpHdn", "default=literal|a\"b\\"), G("ok", "varchar", "checkbox", "1"), sel,
                                    G("memo", "varchar", "textarea(3,2)", "default=literal|x<y'z"), G("att", "attach", "text"),
                                    G("pwd", "varchar", "password"), G("amt", "money", "text", "form=amt2|=|amt|*|2"),
                                    G("amt2", "money", "text|inpRO|", "form=amt2|=|amt|*|2"), G("d", "date|defPeriod|", "text"),
                                    G("cust", "varchar", "text", "", "customer"), price, G("qty", "float|canBeNega|", "text"),
                                    G("at", "datetime", "text"), G("q", "varchar", "text|qryHdn|"), G("po", "printonly", "text"),
                                    G("operator", "varchar", "text"), G("post", "varchar", "hidden")}));
}

TEST_P(PageScripts, AddRowWritesEachControlKind)
{
    setDetailFields();
    // The second argument is 1 for the input page and 0 for the modify page; the third is 1 for
    // the batch page. In the script the old maxRowIdx becomes the name suffix: with 3 the new
    // controls end in _3, most of them carry rowIdx 4, the drop-down carries rowIdx 3, and the
    // counter goes on to 4.
    const QString js = GetAddRowJs(DO_CONSUL_DET, 1, 0);
    EXPECT_TRUE(js.startsWith(QStringLiteral(
        " <script language=javascript>\n\tfunction onAddRow_46(){\n\tvar rowCount=parseInt(document.frmMain.rowCount_46.value);\n"
        "\tvar maxRowIdx=parseInt(document.frmMain.maxRowIdx_46.value);\n\tdocument.frmMain.rowCount_46.value=rowCount+1;\n"
        "\tdocument.frmMain.maxRowIdx_46.value=maxRowIdx+1;\n\tvar newRow=document.getElementById('DataTable46').insertRow(rowCount+1);\n"
        "\tvar newCell,cellthml;\n\tnewCell=newRow.insertCell(0);\n\tnewCell.className='tdDTFieldName';\n\n\tcellhtml=rowCount+1;\n"
        "\tnewCell.innerHTML=cellhtml;\n\n")));
    EXPECT_TRUE(js.endsWith(QStringLiteral("\tnewCell.innerHTML=cellhtml;\n\n\t}\n\n </script>\n\n")));
    const char *const lines[] = {
        // a hidden control before a visible one opens its cell; a box without a default is unticked
        "\tnewCell=newRow.insertCell(1);\n\tcellhtml=\"\t<input type=hidden name='pre_\"+maxRowIdx+\"'  value='a&quot;b\\\\'  kpExtAttr='' >"
        "<input style='text-align:left' type=checkbox name='ok_\"+maxRowIdx+\"' onclick='onClickCheck(this,1)'  "
        "onKeyUp='onEnter(frmMain,this,event)'  doid='46' rowIdx='\"+(maxRowIdx+1)+\"' colIdx='0'  kpExtAttr=''  tt='' >\";\n",
        // the drop-down's rowIdx is the row index itself
        "\tcellhtml=\"<select  style='width:100%;' name='way_\"+maxRowIdx+\"' doid='46' oldValue=''   onmouseover='onInpMouseOver(this,46)' "
        "onmouseout='onInpMouseOut(this,46)' onKeyUp='onEnter(frmMain,this,event)' rowIdx='\"+maxRowIdx+\"' colIdx='1'  kpExtAttr=''  tt='' >"
        "<option value='' selected></option><option value='甲'>甲&nbsp;&nbsp;</option><option value='乙'>乙&nbsp;&nbsp;</option></select>\";\n",
        "\tcellhtml=\"<textarea rows=3 onmouseover='onInpMouseOver(this,46)' onmouseout='onInpMouseOut(this,46)' name='memo_\"+maxRowIdx+\"' "
        "maxLength=10  oldValue='x&lt;y&#39;z'   onFocus='onInputFocus(this)'  onblur=onInputBlur(this)  onKeyUp='onEnter(frmMain,this,event)'  "
        "doid='46' rowIdx='\"+(maxRowIdx+1)+\"' colIdx='2'  kpExtAttr=''  tt='' >x&lt;y&#39;z</textarea>\";\n",
        "\tcellhtml=\"<input type=text name='att_\"+maxRowIdx+\"' doid='46' rowIdx='\"+(maxRowIdx+1)+\"' recId='' colIdx='3'  "
        "onmouseover=\\\"popMenu(this,'idAttMenu','horiMousePos')\\\"  onmouseout=\\\"if(document.getElementById('idAttMenu')"
        ".contains(event.toElement)){return;}document.getElementById('idAttMenu').style.visibility='hidden'\\\" >\";\n",
        "\tcellhtml=\"<input type=password style='text-align:left' type=text name='pwd_\"+maxRowIdx+\"' maxLength=10 value=''  oldValue=''  "
        "onFocus='onInputFocus(this)'  onblur=onInputBlur(this)  onKeyUp='onEnter(frmMain,this,event)'  doid='46' "
        "rowIdx='\"+(maxRowIdx+1)+\"' colIdx='4'  kpExtAttr=''  tt='' >\";\n",
        "\tcellhtml=\"<input style='text-align:left' type=text onmouseover='onInpMouseOver(this,46)' onmouseout='onInpMouseOut(this,46)'  "
        "name='amt_\"+maxRowIdx+\"' maxLength=10 value='' oldValue=''  onFocus='onInputFocus(this)'  onblur=onInputBlur(this)  "
        "onKeyUp='onFormulaKeyUp(frmMain,this,event,\\\"amt2|=|amt|*|2\\\",46,\\\"10,2\\\")'  onchange='CalcFormulas(this,\\\"amt2|=|amt|*|2\\\""
        ",46,\\\"10,2\\\")'  ondragstart='window.event.dataTransfer.effectAllowed = \\\"copy\\\"' ondrop='this.focus();' doid='46' "
        "rowIdx='\"+(maxRowIdx+1)+\"' colIdx='5'  kpExtAttr=''  tt='' >\";\n",
        // read-only with a formula: the plain key handler, no picker
        "\tcellhtml=\"<input style='color: #686868;text-align:left' type=text onmouseover='onInpMouseOver(this,46)' "
        "onmouseout='onInpMouseOut(this,46)'  name='amt2_\"+maxRowIdx+\"' maxLength=10 value='' oldValue=''  onFocus='onInputFocus(this)'  "
        "onblur=onInputBlur(this)  onKeyUp='onEnter(frmMain,this,event)'  onchange='CalcFormulas(this,\\\"amt2|=|amt|*|2\\\",46,\\\"10,2\\\")'  "
        "ondragstart='window.event.dataTransfer.effectAllowed = \\\"copy\\\"' ondrop='this.focus();' readonly  doid='46' "
        "rowIdx='\"+(maxRowIdx+1)+\"' colIdx='6'  kpExtAttr=''  tt='' >\";\n",
        // the row suffix stays inside the picker's command
        " onDblClick='javascript:window.navigate(\\\"pickdate?d_\"+maxRowIdx+\";defPeriod\\\")'  doid='46'",
        "  onBlur='onFKInputBlur(this,\\\"46\\\")'  onKeyUp='onEnter(frmMain,this,event)'  onDblClick='onGetFkInfo(this,\\\"46\\\")'  doid='46'",
        " name='at_\"+maxRowIdx+\"' maxLength=10 value='' oldValue=''  onFocus='onInputFocus(this)'  onblur=onInputBlur(this)  "
        "onKeyUp='onEnter(frmMain,this,event)'  onDblClick='javascript:window.navigate(\\\"picktime?at_\"+maxRowIdx+\"\\\")'  doid='46'",
        // qryHdn is a visible control on a bill; a hidden control after the last visible one joins its cell
        "name='q_\"+maxRowIdx+\"'",
        "\tcellhtml = newCell.innerHTML+\"\t<input type=hidden name='post_\"+maxRowIdx+\"'  value=''  kpExtAttr='' >\";\n",
    };
    for (const char *l : lines)
        EXPECT_TRUE(js.contains(QString::fromUtf8(l))) << l;
    // Of the 19 fields four are left out and the two hidden ones share a cell with a neighbour,
    // which leaves 13 controls, with colIdx 0 to 12 in cells 1 to 13.
    EXPECT_EQ(js.count(QLatin1String("newRow.insertCell(")), 14);  // the number cell and 13 controls
    // The key, the link to the bill, the print-only field and the operator get no control in a new
    // row. The quote in front and the underscore behind keep a short name such as id from matching
    // inside a longer one.
    for (const char *skipped : {"'id_", "'custConsulId_", "'po_", "'operator_"})
        EXPECT_FALSE(js.contains(QLatin1String(skipped))) << skipped;

    // modify page: "|inpRO|" is editable there; batch page: qryHdn is a hidden control
    const QString modify = GetAddRowJs(DO_CONSUL_DET, 0, 0);
    // The same field had the plain onEnter handler on the input page; being editable here, it gets
    // the formula key handler.
    EXPECT_TRUE(modify.contains(QLatin1String("name='amt2_\"+maxRowIdx+\"' maxLength=10 value='' oldValue=''  onFocus='onInputFocus(this)'  "
                                              "onblur=onInputBlur(this)  onKeyUp='onFormulaKeyUp(")));
    const QString batch = GetAddRowJs(DO_CONSUL_DET, 1, 1);
    EXPECT_TRUE(batch.contains(QLatin1String("<input type=hidden name='q_\"+maxRowIdx+\"'  value=''  kpExtAttr='' >")));
    // One cell less than on the input page, because the hidden q joins the cell of its neighbour.
    EXPECT_EQ(batch.count(QLatin1String("newRow.insertCell(")), 13);
}

TEST_P(PageScripts, SaveChecksOfTheBillAndItsDetail)
{
    setDetailFields();
    // One call delivers the checks of the bill, those of its detail, the function that runs them
    // and the save commands behind it.
    const QString js = GetSaveVerifyJs(DO_CONSUL, KP_SP_INPUT, 0);
    const QStringList fns = functions(js);
    // Compares the first eight names alone, so functions that follow them do not matter here.
    EXPECT_EQ(fns.mid(0, 8), QStringList({"onSaveVerify_45", "onSaveVerify_46", "onSaveVerify", "onSave", "onSvAndPrint", "onSvBatInp",
                                          "onSvMdfy", "onQueryVerify"}));
    // Cuts out the detail's check, from its own head to the head of the joint one. The "(" in the
    // second search text is needed, because "onSaveVerify" alone would already match the numbered
    // functions.
    const QString det = js.mid(js.indexOf(QLatin1String("function onSaveVerify_46")),
                               js.indexOf(QLatin1String("function onSaveVerify(")) - js.indexOf(QLatin1String("function onSaveVerify_46")));
    // the first checked field of a row ends the check of a removed row
    EXPECT_TRUE(det.contains(QLatin1String("\t\t\tctrl = eval('document.frmMain.way'+rowIdx);\n\t\t\tif( ctrl == null){\n\t\t\t\treturn true;\n")));
    // Hidden fields, the check box, the attachment, the print-only field and the operator are not
    // checked. The script appends the row suffix after a closing quote, as in
    // 'document.frmMain.way'+rowIdx, so the quote behind each name marks its end.
    for (const char *skipped : {"frmMain.id'", "frmMain.custConsulId'", "frmMain.pre'", "frmMain.ok'", "frmMain.att'", "frmMain.po'",
                                "frmMain.operator'", "frmMain.post'"})
        EXPECT_FALSE(det.contains(QLatin1String(skipped))) << skipped;
    // precision(10,2) means 10 digits of which 2 are decimals, so 10 - 2 = 8 are allowed before
    // the point. The texts are looked up in the whole script, as the row loop and the save
    // commands lie outside the detail's function.
    const char *const checks[] = {
        "\t\t\tif( ctrlVal != '' && isNaN(ctrlVal) ){\n\t\t\t\talert('单\\'价必须是数值！');\n\t\t\t\tctrl.focus();\n\t\t\t\treturn false;\n\t\t\t}\n\n"
        "\t\t\tif( ctrlVal !='' && parseFloat(ctrlVal) < 0 ){\n\t\t\t\talert('单\\'价不能是负数！');\n",
        "\t\t\tif( ctrlVal.indexOf('.') >= 0 && ctrlVal.length-ctrlVal.indexOf('.')-1 > 2){\n\t\t\t\talert('单\\'价的小数位数不能超过2位！');\n",
        "\t\t\tif( ctrlValIntLen > 8){\n\t\t\t\talert('单\\'价的整数部分位数不能超过8位！');\n",
        // a float without precision: no decimals, its length in integer digits; "|canBeNega" allows a sign
        "\t\t\tif( ctrlVal.indexOf('.') >= 0 && ctrlVal.length-ctrlVal.indexOf('.')-1 > 0){\n\t\t\t\talert('qty的小数位数不能超过0位！');\n",
        "\t\t\tif( ctrlValIntLen > 10){\n\t\t\t\talert('qty的整数部分位数不能超过10位！');\n",
        "\t\t\tif( ctrlVal !='' && !checkSingleDate('d',ctrl)){\n\t\t\t\treturn false;\n\t\t\t}\n\n",
        "\t\t\tmaxRowIdx=document.frmMain.maxRowIdx_46.value;\n\t\t\tfor(i=0;i<maxRowIdx;i++){\n\t\t\t\tif( onSaveVerify_46('_'+i) == false ){\n",
        "\tfunction onSave(){\n\t\tif(!onSaveVerify()){\n\t\t\treturn;\n\t\t}\n\t\twindow.navigate('save')\n\t}\n\n",
        "\tfunction onSvMdfy(){\n\t\tif(!onSaveVerify()){\n\t\t\treturn;\n\t\t}\n\t\twindow.navigate('svmdfy');\n\t}\n\n",
        "\tfunction onQueryVerify(){\t\t\tif(document.frmMain.consulDate.value!='' && document.frmMain.consulDate.value.length>=10 && "
        "!checkDatePeriod('咨询日期',document.frmMain.consulDate,false) ){\n",
    };
    for (const char *c : checks)
        EXPECT_TRUE(js.contains(QString::fromUtf8(c))) << c;
    // qty carries canBeNega, while price, which does not, has its check for negative numbers in
    // the list above.
    EXPECT_FALSE(det.contains(QLatin1String("qty不能是负数")));
    // no check of a date-time beyond its length
    EXPECT_TRUE(det.contains(QLatin1String("checkLen(ctrl,'at')")));
    // With the length check taken out, no other mention of the field may remain. remove changes
    // the string in place, so it works on a copy.
    EXPECT_FALSE(QString(det).remove(QLatin1String("checkLen(ctrl,'at')")).contains(QLatin1String("'at'")));
    // q counts as a visible control on a bill and is therefore checked here, unlike on the batch
    // page below.
    EXPECT_TRUE(det.contains(QLatin1String("frmMain.q'")));
    // the batch page leaves out qryHdn fields and checks the rows of its own table
    const QString bat = GetSaveVerifyJs(DO_CONSUL_DET, KP_SP_BATCH, 0);
    EXPECT_FALSE(bat.contains(QLatin1String("frmMain.q'")));
    EXPECT_TRUE(bat.contains(QLatin1String("\t\tmaxRowIdx=document.frmMain.maxRowIdx_46.value;\n\t\tfor(i=0;i<maxRowIdx;i++){\n"
                                           "\t\t\tif( onSaveVerify_46('_'+i) == false ){\n\t\t\t\treturn;\n")));

    // a detail table the module configuration hides gets no checks
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into _tq_sysModDTCfg (doName,dtName,dtCNName,ctmDtCNName,isShow,defRowCount) "
                                                     "values ('custConsul','custConsulDet','回访','回访','否',3)")));
    // The script is generated anew after the insert, so the check depends on the configuration
    // being read at that moment. 否 in isShow hides the table.
    const QString hidden = GetSaveVerifyJs(DO_CONSUL, KP_SP_INPUT, 0);
    // Hiding the detail must not take the checks of the bill itself away.
    EXPECT_TRUE(hidden.contains(QLatin1String("function onSaveVerify_45(")));
    EXPECT_FALSE(hidden.contains(QLatin1String("onSaveVerify_46")));

    // an unreadable module configuration gives no script
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("drop table _tq_sysModDTCfg")));
    // The failed read shows one message box, which needs an answer ready. This step stands last,
    // since the configuration table is gone after it.
    kp::test::MessageBoxScript box;
    box.answer(IDOK);
    EXPECT_EQ(GetSaveVerifyJs(DO_CONSUL, KP_SP_INPUT, 0), QString());
    EXPECT_EQ(box.texts().size(), 1);
}

// Compares the complete list of functions in order, so a command that is added, dropped or moved
// on a page type shows up here.
TEST_P(PageScripts, CommandFunctionsByPageType)
{
    // The expected lists rest on these two kinds: the customer's pages carry onBatInp and the
    // bill's pages do not. If the shipped configuration changed, the test stops here with a clear
    // reason.
    ASSERT_EQ(KP_GetViewAttr(DO_CUSTOMER)->viewKind, KP_VK_SINGLE);
    ASSERT_EQ(KP_GetViewAttr(DO_CONSUL)->viewKind, KP_VK_BILL);
    const QString tail = QStringLiteral("onPrint onHelp onExit");
    // These three belong to the pages with entry fields: input, batch, modify and the statistics
    // condition. The query and result lists end with tail alone. The leading space lets the two
    // parts be joined directly.
    const QString fk = QStringLiteral(" onGetFkInfo onSelectCtrlFocus onClear");
    // The stat flag changes a page of the same type: the customer's query page with 1 has onStat
    // in place of onQuery, onModify, onSelectAll and onDelete.
    struct Case {
        int type;
        quint32 doid;
        int stat;
        QString functions;
    } const cases[] = {
        {KP_SP_INPUT, DO_CONSUL, 0, "KPbaseEncodeURI onQuery onDetailQuery onProcImg onProcAttach onModCfg onImport " + tail + fk},
        {KP_SP_INPUT, DO_CUSTOMER, 0, "KPbaseEncodeURI onBatInp onQuery onDetailQuery onProcImg onProcAttach onModCfg onImport " + tail + fk},
        {KP_SP_QUERY, DO_CUSTOMER, 0,
         "KPbaseEncodeURI onBack onBatInp onRefresh onQuery onModify onSelectAll onDelete onImport onExpQryData " + tail},
        {KP_SP_DETAIL_QUERY, DO_CONSUL, 0,
         "KPbaseEncodeURI onBack onRefresh onQuery onDetailQuery onModify onSelectAll onDelete onImport onExpQryData " + tail},
        {KP_SP_BATCH, DO_CUSTOMER, 0, "KPbaseEncodeURI onBack onBatInp onProcImg onProcAttach onImport " + tail + fk},
        {KP_SP_MODIFY, DO_CONSUL, 0, "KPbaseEncodeURI onBack onDetailQuery onTraverse onSubmit onProcImg onProcAttach " + tail + fk},
        {KP_SP_STAT_CDTN, DO_CUSTOMER, 1, "KPbaseEncodeURI onBack onBatInp onStat " + tail + fk},
        {KP_SP_STAT_RESULT, DO_CUSTOMER, 1, "KPbaseEncodeURI onBack onBatInp onRefresh onStat onExpQryData " + tail},
        {KP_SP_QUERY, DO_CUSTOMER, 1, "KPbaseEncodeURI onBack onBatInp onRefresh onStat onImport onExpQryData " + tail},
    };
    // Unlike the fixture's helper this one asks for no tab before the word, so it finds a function
    // at any indentation.
    static const QRegularExpression re(QStringLiteral("function (\\w+)\\("));
    for (const Case &c : cases) {
        QStringList names;
        for (auto it = re.globalMatch(GetCommonPageJs(c.type, c.doid, c.stat)); it.hasNext();)
            names << it.next().captured(1);
        EXPECT_EQ(names.join(u' '), c.functions) << c.type << " " << c.doid << " " << c.stat;
    }
    // The bodies are compared on the modify page. onBack returns from a query, detail query or
    // batch page to the input page, and from a detail or modify page to the query. onSubmit runs
    // the save checks for "save" and "svMdfy" and passes other modes straight on.
    const QString js = GetCommonPageJs(KP_SP_MODIFY, DO_CONSUL, 0);
    for (const char *t : {"\tfunction onBack(){\n\t\tvar currMode=document.frmMain.currMode.value;\n"
                          "\t\tif(currMode == 'query' || currMode == 'detailQuery' || currMode == 'batInp'){\n"
                          "\t\t\twindow.navigate('backtoinput');\n\t\t}else if(currMode == 'detail' || currMode == 'modify'){\n"
                          "\t\t\twindow.navigate('backtoquery');\n\t\t}\n\t}\n\n",
                          "\tfunction onSubmit(currMode){\n\t\tif((currMode=='save' || currMode=='svMdfy') && !onSaveVerify()){\n"
                          "\t\t\treturn;\n\t\t}\n\t\twindow.navigate('submit?'+currMode);\n\t}\n\n",
                          "\tfunction onGetFkInfo(ctrl,DOID){\n\t\twindow.navigate( KPbaseEncodeURI( 'getfkinfo?'+ctrl.name+'|'+ctrl.value+'|'+DOID ) );\n"})
        EXPECT_TRUE(js.contains(QLatin1String(t))) << t;
    // the user's and the role's pages keep their check boxes when clearing for a query of all
    EXPECT_FALSE(js.contains(QLatin1String("if(bForQryAll)")));
    // Makes the consultation count as the user's object, so the same call now has to deliver the
    // branch that was absent above. The number is global and goes back to 0 after the check; an
    // EXPECT does not return early, so the reset is reached.
    g_nUserDOID = DO_CONSUL;
    EXPECT_TRUE(GetCommonPageJs(KP_SP_MODIFY, DO_CONSUL, 0)
                    .contains(QLatin1String("\t\t\tif(document.frmMain.elements[i].type == 'checkbox'){ \n\t\t\t\tif(bForQryAll){ \n"
                                            "\t\t\t\t \tbreak;\n\t\t\t\t}\n\t\t\t\tdocument.frmMain.elements[i].checked=false;\n")));
    g_nUserDOID = 0;
}

// Runs the tests above on the database engines; the module configuration they read and change lies
// in the database.
KPVT_ENGINES(PageScripts);

} // namespace pagescripts_test
