// Detail tables of the shipped consultation bill (45 with its detail 46) and the attachment object
// (423): frame row, title row, input rows and stored rows, on SQLite and PostgreSQL.
#include "core/base/KpDOHooker.h"
#include "core/base/DetailNames.h"
#include "core/forms/FormEnv.h"
#include "core/views/MainDetailUtil.h"
#include "platform/html/DomDocument.h"
#include "tests/common/QtPrint.h"
#include "tests/core/views/ViewFixture.h"

namespace detailrows_test {

using namespace kpvt;
using kp::html::DomDocument;

enum : quint32 { DO_ATTACH = 423 };

// Test hooker that answers from its own fields: it logs what the row builders ask, declares one
// key read-only and supplies a memo for the frame row. A test installs a local instance in the
// view attributes of 46, and TearDown takes it out again.
class RowHooker : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &) override
    {
        // The argument is logged before the command is looked at, so a call with another command
        // would show up in the list too. value(0) gives an empty string for an empty list where
        // at(0) would assert.
        asked << in.value(0);
        // Both the command and the key must match for the answer 1. While roKey is unset it equals
        // an empty key, because Qt treats a null and an empty string as equal.
        return cmd == KpHookCmd::isDetRecUpdRO && in.value(0) == roKey ? 1 : 0;
    }
    int GetSpeparatorMemo(QString &memo, int *inpFlag, int *mdfyFlag, int *) override
    {
        // The memo is raw markup, and the frame row is expected to carry it unescaped. The flags
        // set below ask for it on the input page and not on the modify page, which the frame row
        // test checks from both sides.
        memo = QStringLiteral("<span id=memo>请填写回访</span>");
        *inpFlag = 1;
        *mdfyFlag = 0;
        return 1;
    }
    QString roKey;
    QStringList asked;
};

// Fixture for builder output: a test calls util, compares the returned text directly where exact
// markup matters, or feeds it to parse and reads single attributes through attr. The pointers from
// fld lead into the loaded definitions, so a change of inputCtrl, dataType or width takes effect
// at the next builder call.
class DetailRows : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the loading below would go on with no usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        CKpRs rs;
        ASSERT_TRUE(EnsureDOLoaded(int(DO_ATTACH), rs));
        // The expected image addresses begin with this path, for example
        // /opt/kp\interface\image\addRow16.gif, so it has to be fixed before a frame row is
        // compared as whole text.
        g_strAppPath = QStringLiteral("/opt/kp");
        // Differs on purpose from the operator 李四 in the stored attachment row, so the test can
        // tell a kept operator from one replaced by the current user.
        g_strCurrUserName = QStringLiteral("张三");
    }
    void TearDown() override
    {
        // The installed hooker is a local of the test body and is already destroyed here. The
        // attributes outlive the test, so a pointer left in them would dangle for the next user of
        // 46.
        KP_GetViewAttr(DO_CONSUL_DET)->hooker = nullptr;
        g_strCurrUserName.clear();
        ViewDbTest::TearDown();
    }
    _st_adbdd_field_ *fld(quint32 doid, const char *name) { return FindField(GetDOFields(doid), QString::fromLatin1(name)); }
    DomDocument &parse(const QString &rows)
    {
        // The builders return bare table rows, which HTML admits only inside a table, so they are
        // wrapped in one. The form is named frmMain because the key handlers written into the
        // controls refer to it by that name.
        dom.writePage(QStringLiteral("<html><body><form name=frmMain><table><tr><td><table>") + rows
                      + QStringLiteral("</table></td></tr></table></form></body></html>"));
        return dom;
    }
    QString attr(const QString &name, const char *a) { return dom.attribute(dom.element(name), QString::fromLatin1(a)); }
    // Stored rows of 46 read back from the table.
    QString storedRows(int readOnlyTable, QString &script)
    {
        CKpRs rs;
        // Sorting by the key makes row number r match the position in a key list read with the
        // same order, which the test of stored rows relies on.
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select * from custConsulDet order by custConsulDetId")));
        QString out;
        // The builder appends, so out ends up holding all rows. It also gets the same script
        // string for each row; nothing here empties that string, so a caller that builds twice has
        // to clear it in between.
        for (quint16 r = 0; !rs.IsEOF(); rs.MoveNext(), ++r)
            util.GetModifyDetailRowsHtml(out, int(DO_CONSUL_DET), rs, r, readOnlyTable, script);
        return out;
    }

    CMainDetailUtil util;
    DomDocument dom;
};

TEST_P(DetailRows, FrameRowAndDetailQueryMenu)
{
    // The last argument chooses the input page (1) or the modify page (0), and the one before it
    // turns the add and delete links on. Comparing the whole text pins down that the row links
    // carry 46 while the query menu carries 47.
    const QString input = util.GetDetailTableHtml(int(DO_CONSUL), int(DO_CONSUL_DET), QStringLiteral("回访记录"), 1, 1);
    EXPECT_EQ(input,
              QStringLiteral("<tr><td  colspan=4  class=tdSeparater  style='BORDER-top:1px solid; ' >回访记录"
                             "&nbsp;<a href='javascript:onAddRow_46()' id=a_addRow><img src='/opt/kp\\interface\\image\\addRow16.gif' "
                             "border=0 alt='增加行 ' align='absmiddle'></a>&nbsp;&nbsp;<a href='javascript:onDeleteRow(true,46)' "
                             "id=a_deleteRow><img src='/opt/kp\\interface\\image\\deleteRow16.gif' border=0 alt='删除行 ' align='absmiddle'></a>"
                             "&nbsp;&nbsp;<a href='#' id=detailQuery onMouseover=\"popMenu(this, 'idDetailQuery_47','center')\">"
                             "<img src='/opt/kp\\interface\\image\\detail16.gif' border=0 align='absmiddle'></a></td>")
                  + util.GetDetailQueryMenuHtml(47) + QStringLiteral("</tr>\n"));
    EXPECT_EQ(util.GetDetailQueryMenuHtml(47),
              QStringLiteral("<div id='idDetailQuery_47' name='idDetailQuery_47' class='popMenuCss'  align='center'  style='width:103px;'  "
                             "rootEle='detailQuery'>\n\t<a href='javascript:onClear(true);onDetailQuery(47,1,1)'>查询全部明细&nbsp;&nbsp;</a>\n\t"
                             "<a href='javascript:onDetailQuery(47,1,1)'>按条件查询明细</a>\n\t<a href='javascript:onDetailQuery(47,1,0)'>"
                             "高级明细查询&nbsp;&nbsp;</a>\n\t</div>\n\t\n\t"));
    // the modify page: no detail query, the row stays open for the title row
    RowHooker h;
    // Installed only now, so the exact text compared above was built without a hooker and holds no
    // memo.
    KP_GetViewAttr(DO_CONSUL_DET)->hooker = &h;
    const QString modify = util.GetDetailTableHtml(int(DO_CONSUL), int(DO_CONSUL_DET), QStringLiteral("回访记录"), 1, 0);
    // The first argument of onDeleteRow follows the page kind: true on the input page above, false
    // here.
    EXPECT_TRUE(modify.contains(QLatin1String("onDeleteRow(false,46)")));
    EXPECT_FALSE(modify.contains(QLatin1String("detailQuery")));
    EXPECT_FALSE(modify.contains(QLatin1String("</td>")));
    EXPECT_FALSE(modify.contains(QLatin1String("id=memo")));
    // With the fourth argument 0 the add and delete links disappear, so the memo follows the title
    // directly. It appears this time because the last argument is 1 and the hooker set its input
    // flag.
    EXPECT_TRUE(util.GetDetailTableHtml(int(DO_CONSUL), int(DO_CONSUL_DET), QStringLiteral("回访记录"), 0, 1)
                    .startsWith(QStringLiteral("<tr><td  colspan=4  class=tdSeparater  style='BORDER-top:1px solid; ' >回访记录<span id=memo>")));
    // not the bill's first detail, no detail-query object
    EXPECT_EQ(util.GetDetailTableHtml(int(DO_CUSTOMER), int(DO_ATTACH), QStringLiteral("附件"), 0, 1),
              QStringLiteral("<tr><td  colspan=4  class=tdSeparater >附件"));
}

TEST_P(DetailRows, TitleRowColumnsWidthsAndMarks)
{
    const QString title = util.GetDetailTitleRowHtml(int(DO_CONSUL), int(DO_CONSUL_DET), 0, false, 0);
    EXPECT_TRUE(title.startsWith(QStringLiteral("<tr><td><table id=DataTable46 border=1px width='100%' border=0 borderColor=#555555 "
                                                "cellPadding=5 align=center style='table-layout:fixed'  onClick='recCurrRowIdx(46)'  ><tbody>\n<tr>\n"
                                                "<td class=tdDTFieldName align=center width=4% style='width:max(36px,calc(2em + 6px))'>序号</td>\n")))
        << qPrintable(title);
    // The percentage is the column's share of all widths, while the style keeps a minimum: 80
    // pixels or room for ten characters, whichever is larger. The red star and the link mark a
    // required field that offers a choice.
    EXPECT_TRUE(title.contains(QStringLiteral("<td class=tdDTFieldName align=center width=9% style='width:max(80px,calc(10ch + 8px))' id='tdfn_visitDate'>"
                                              "<a href='javascript:onDetailFk(46,\"visitDate\")'>回访日期<font color=red>*</font></a></td>\n")))
        << qPrintable(title);
    EXPECT_TRUE(title.contains(QStringLiteral("width=19% id='tdfn_visitWay'>回访方式</td>\n")));
    // The master link has no column on an ordinary detail table; the call with the fourth argument
    // true further down brings it out.
    EXPECT_FALSE(title.contains(QLatin1String("custConsulId")));
    EXPECT_TRUE(title.endsWith(QLatin1String("</td>\n</tr>\n")));
    // a read-only table: no row choice, no marks, no links
    const QString ro = util.GetDetailTitleRowHtml(int(DO_CONSUL), int(DO_CONSUL_DET), 1, false, 1);
    EXPECT_FALSE(ro.contains(QLatin1String("onClick")));
    EXPECT_FALSE(ro.contains(QLatin1String("<font")));
    EXPECT_FALSE(ro.contains(QLatin1String("<a ")));
    // the batch page shows the master link; widths 64 and 100 beside the row number's 36
    for (const char *n : {"visitor", "visitCtnt", "visitResult"})
        fld(DO_CONSUL_DET, n)->inputCtrl = QStringLiteral("hidden");
    // With the other three columns hidden, the widths add up to 36 + 64 + 100 = 200. The shares
    // are then 36/200 = 18%, 64/200 = 32% and 100/200 = 50%, which shows that hidden columns do
    // not count towards the sum.
    fld(DO_CONSUL_DET, "visitDate")->width = QStringLiteral("64");
    fld(DO_CONSUL_DET, "visitWay")->width = QStringLiteral("100");
    const QString narrow = util.GetDetailTitleRowHtml(int(DO_CONSUL), int(DO_CONSUL_DET), 0, false, 0);
    EXPECT_TRUE(narrow.contains(QLatin1String("width=18% style=")));
    EXPECT_TRUE(narrow.contains(QLatin1String("width=32% style='width:max(64px,calc(10ch + 8px))' id='tdfn_visitDate'")));
    EXPECT_TRUE(narrow.contains(QLatin1String("width=50% id='tdfn_visitWay'")));
    // the fixed-width kinds are widened to the characters of their whole value; the others are not
    const struct { const char *type; int chars; } kinds[] = {
        {"datetime", 19}, {"date|beBillDate", 10}, {"endDate", 10}, {"time", 8}, {"month", 7}, {"varchar", 0}, {"int", 0}};
    // The loop overwrites the type in the loaded definition, so the shipped one is kept here and
    // put back afterwards for the calls that follow.
    const QString dateType = fld(DO_CONSUL_DET, "visitDate")->dataType;
    // The counts are the lengths of complete values: 2024-03-05 10:11:12 has 19 characters, a date
    // 10, a time 8 and a month such as 2024-03 has 7. A type with a suffix, date|beBillDate, is
    // measured like a plain date; 0 stands for no style at all.
    for (const auto &k : kinds) {
        fld(DO_CONSUL_DET, "visitDate")->dataType = QString::fromLatin1(k.type);
        const QString t = util.GetDetailTitleRowHtml(int(DO_CONSUL), int(DO_CONSUL_DET), 0, false, 0);
        // Searches backwards from the column's id to the start of its cell. The checks below then
        // cut at the first closing bracket, so only this cell's opening tag is examined and a
        // style on a neighbouring column cannot satisfy them.
        const QString cell = t.mid(t.lastIndexOf(QLatin1String("<td"), t.indexOf(QLatin1String("tdfn_visitDate"))));
        EXPECT_EQ(cell.section(u'>', 0, 0).contains(QStringLiteral("calc(%1ch + 8px)").arg(k.chars)), k.chars > 0) << k.type;
        EXPECT_EQ(cell.section(u'>', 0, 0).contains(QLatin1String("style=")), k.chars > 0) << k.type;
    }
    fld(DO_CONSUL_DET, "visitDate")->dataType = dateType;
    // A hidden field gets no title cell, so the link has to become a text control before the batch
    // argument can make its column appear.
    fld(DO_CONSUL_DET, "custConsulId")->inputCtrl = QStringLiteral("text");
    EXPECT_TRUE(util.GetDetailTitleRowHtml(int(DO_CONSUL_DET), int(DO_CONSUL_DET), 0, true, 0).contains(QLatin1String("tdfn_custConsulId")));
    // the attachment table: no link fields, the operator stays
    const QString att = util.GetDetailTitleRowHtml(int(DO_CONSUL), int(DO_ATTACH), 0, false, 0);
    // The closing quote belongs to the search text, so a longer field name that merely begins the
    // same way is not taken for a match.
    for (const char *n : {"doName", "billType", "billId"})
        EXPECT_FALSE(att.contains(QStringLiteral("tdfn_%1'").arg(QLatin1String(n)))) << n;
    EXPECT_TRUE(att.contains(QLatin1String("tdfn_operator'")));
    EXPECT_TRUE(att.contains(QLatin1String("tdfn_attachName'")));
}

TEST_P(DetailRows, InputRowsNameTheirControlsByRow)
{
    QString out;
    // Row index 4 counts from zero: control names end in _4, while the row number cell and the
    // rowIdx attribute show 5. The colIdx values count the visible fields from 0, so visitDate has
    // 0 and visitResult has 4.
    util.GetInputDetailRowsHtml(out, int(DO_CONSUL_DET), 4, 0, nullptr, 0, false);
    EXPECT_TRUE(out.startsWith(QLatin1String("<tr><td class='tdDTFieldName'>5</td>\n"))) << qPrintable(out);
    EXPECT_TRUE(out.endsWith(QLatin1String("</tr>\n\n")));
    parse(out);
    struct Case { const char *name, *a, *v; } cases[] = {
        {"visitDate_4", "rowIdx", "5"}, {"visitDate_4", "colIdx", "0"}, {"visitDate_4", "doid", "46"},
        {"visitWay_4", "colIdx", "1"}, {"visitResult_4", "colIdx", "4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attr(QString::fromLatin1(c.name), c.a), QString::fromLatin1(c.v)) << c.name << "." << c.a;
    EXPECT_EQ(dom.tagName(dom.element(QStringLiteral("visitWay_4"))).toLower(), QStringLiteral("select"));
    // Asking for the name attribute tests for absence: a control found under this name would
    // return the name itself, and a missing one gives an empty string.
    EXPECT_EQ(attr(QStringLiteral("custConsulId_4"), "name"), QString());
    EXPECT_TRUE(out.contains(QLatin1String("onDblClick='javascript:window.navigate(\"pickdate?visitDate_4\")' ")));
    EXPECT_TRUE(out.contains(QStringLiteral("<td><input style='text-align:left' type=text onmouseover='onInpMouseOver(this,46)' "
                                            "onmouseout='onInpMouseOut(this,46)' name=visitor_4 maxLength=20 value=\"\"  oldValue=''   "
                                            "onFocus='onInputFocus(this)'  onblur=onInputBlur(this)  onKeyUp='onEnter(frmMain,this,event)'  "
                                            "doid='46' rowIdx='5' colIdx='2'  kpExtAttr=''  tt='' ></td>\n")))
        << qPrintable(out);
    // the batch page writes the master link as a hidden input sharing the next cell's column
    QString batch;
    util.GetInputDetailRowsHtml(batch, int(DO_CONSUL_DET), 0, 0, nullptr, 0, true);
    parse(batch);
    EXPECT_EQ(attr(QStringLiteral("custConsulId_0"), "type"), QStringLiteral("hidden"));
    EXPECT_EQ(attr(QStringLiteral("visitDate_0"), "colIdx"), QStringLiteral("0"));
    // a read-only row: no pickers or key handlers, values kept
    QString ro;
    util.GetInputDetailRowsHtml(ro, int(DO_CONSUL_DET), 1, 1, nullptr, 0, false);
    EXPECT_FALSE(ro.contains(QLatin1String("onDblClick")));
    EXPECT_FALSE(ro.contains(QLatin1String("onKeyUp")));
    // Five is one match for each visible field, so the field that is a select on an editable row
    // is read-only here too.
    EXPECT_EQ(ro.count(QLatin1String(" readonly doid='46'")), 5);
}

TEST_P(DetailRows, InputRowsFromARecordSet)
{
    _st_adbdd_field_ *result = fld(DO_CONSUL_DET, "visitResult");
    result->dataType = QStringLiteral("money|sum");
    fld(DO_CONSUL_DET, "visitor")->inputCtrl = QStringLiteral("password");
    _st_adbdd_field_ *ctnt = fld(DO_CONSUL_DET, "visitCtnt");
    ctnt->inputCtrl = QStringLiteral("textarea(2,1)");
    ctnt->attrText = QStringLiteral(";default=literal|it's \"new\"");
    // The sum part of the type makes the row builder add the cell's value to sumVal, so the total
    // must start from zero for the check at the end.
    result->sumVal = 0;
    // Each value exercises one conversion: 1900-01-01 is shown as 期初, -.5 gains its leading zero,
    // the password must not reach the page, and the content holds the characters that HTML needs
    // escaped.
    run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult) values "
                       "('Z1','1900-01-01','电话','0cc175b9c0f1b6a831c399e269772661','a<b> & \"c\"','-.5')"));
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select * from custConsulDet")));
    QString out;
    // The builder reads the current record and does not advance it, so rows 0 and 1 both show the
    // single stored row. The third call passes 0 as the record set's data object and therefore
    // falls back to the defaults.
    util.GetInputDetailRowsHtml(out, int(DO_CONSUL_DET), 0, 0, &rs, int(DO_CONSUL_DET), false);
    util.GetInputDetailRowsHtml(out, int(DO_CONSUL_DET), 1, 0, &rs, int(DO_CONSUL_DET), false);
    util.GetInputDetailRowsHtml(out, int(DO_CONSUL_DET), 2, 0, &rs, 0, false);
    parse(out);
    // The leading space is part of the shown text; the save test for modified bills sends this
    // same value back and expects 1900-01-01.
    EXPECT_EQ(attr(QStringLiteral("visitDate_0"), "value"), QStringLiteral(" 期初"));
    EXPECT_EQ(attr(QStringLiteral("visitResult_0"), "value"), QStringLiteral("-0.5"));
    EXPECT_EQ(attr(QStringLiteral("visitResult_0"), "oldValue"), QStringLiteral("-0.5"));
    EXPECT_EQ(attr(QStringLiteral("visitor_0"), "value"), QString());
    // Searches the whole output and not just the value attribute, because a control also carries
    // an oldValue that could reveal the stored text.
    EXPECT_FALSE(out.contains(QLatin1String("0cc175b9")));
    EXPECT_FALSE(out.contains(QLatin1String("******")));
    EXPECT_TRUE(out.contains(QLatin1String(">a&lt;b&gt; &amp; &quot;c&quot;</textarea>"))) << qPrintable(out);
    // Rows 0 and 1 add -0.5 each, giving -1.0. The third row was built from defaults and leaves
    // the total as it is.
    EXPECT_DOUBLE_EQ(result->sumVal, -1.0);
    // without the record set's data object: the defaults, the single-quoted oldValue escaped
    EXPECT_TRUE(out.contains(QLatin1String("name=visitCtnt_2 maxLength=255  oldValue='it&#39;s &quot;new&quot;'")));
    EXPECT_TRUE(out.contains(QLatin1String(">it&#39;s &quot;new&quot;</textarea>")));
}

TEST_P(DetailRows, StoredRowsCarryTheirKeysAndStates)
{
    // Over the three rows visitor holds an empty string, a dot and 1, which are the three cases
    // that the check box expectations below tell apart.
    run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult) values "
                       "('Z1','2024-03-05','上门','','x','y')"));
    run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult) values "
                       "('Z1','2024-03-06','电话','.','it''s \"q\" <b>','z')"));
    run(QStringLiteral("insert into custConsulDet (custConsulId,visitDate,visitWay,visitor,visitCtnt,visitResult) values "
                       "('Z1','2024-03-07','网络','1','w','v')"));
    // The database issues the keys, so they are read back and not assumed to be 1, 2 and 3.
    CKpRs ids;
    ASSERT_TRUE(ids.GetRs(QStringLiteral("select custConsulDetId from custConsulDet order by custConsulDetId")));
    QStringList keys;
    for (; !ids.IsEOF(); ids.MoveNext()) {
        QString k;
        ids.GetFldVal(short(0), k);
        keys << k;
    }
    ASSERT_EQ(keys.size(), 3);
    _st_adbdd_field_ *visitor = fld(DO_CONSUL_DET, "visitor");
    visitor->inputCtrl = QStringLiteral("checkbox");
    visitor->attrText = QStringLiteral("1");
    fld(DO_CONSUL_DET, "visitCtnt")->inputCtrl = QStringLiteral("textarea(2,1)");
    fld(DO_CONSUL_DET, "visitResult")->inputCtrl = QStringLiteral("password");
    RowHooker h;
    h.roKey = keys.at(1);
    KP_GetViewAttr(DO_CONSUL_DET)->hooker = &h;
    QString script;
    const QString rows = storedRows(0, script);
    // The hooker was asked once per row, with the row's key and in row order. The comparison
    // covers its whole log, so an extra call would fail here.
    EXPECT_EQ(h.asked, keys);
    parse(rows);
    for (int r = 0; r < 3; ++r) {
        const QString k = kpdt::RowCtrl(QStringLiteral("custConsulDetId"), r);
        EXPECT_EQ(attr(k, "value"), keys.at(r));
        EXPECT_EQ(attr(k, "KPIsIDField"), QStringLiteral("1"));
    }
    // the key stands in the first cell, before the first control
    EXPECT_TRUE(rows.contains(QStringLiteral("<tr>\n<td class='tdDTFieldName'>1</td>\n<td><input type=hidden KPIsIDField='1' value=\"%1\" "
                                             "name=\"custConsulDetId_0\">\n<input style='text-align:center' type=text").arg(keys.at(0))))
        << qPrintable(rows);
    // The number in the row's id is the zero-based index, the same one that the control names end
    // in.
    EXPECT_TRUE(rows.contains(QStringLiteral("<tr isRecUpdRO='1' id='KPTRID_1'>\n")));
    EXPECT_EQ(attr(QStringLiteral("visitDate_1"), "readonly"), QStringLiteral("true"));
    EXPECT_EQ(attr(QStringLiteral("visitDate_0"), "readonly"), QStringLiteral("false"));
    EXPECT_EQ(attr(QStringLiteral("visitDate_0"), "value"), QStringLiteral("2024-03-05"));
    EXPECT_EQ(attr(QStringLiteral("visitWay_0"), "oldValue"), QStringLiteral("上门"));
    // check boxes: empty and "." unset, any other value set
    EXPECT_EQ(attr(QStringLiteral("visitor_0"), "checked"), QStringLiteral("false"));
    EXPECT_EQ(attr(QStringLiteral("visitor_2"), "checked"), QStringLiteral("true"));
    EXPECT_EQ(attr(QStringLiteral("visitor_1"), "type"), QStringLiteral("text"));  // the read-only row
    EXPECT_TRUE(rows.contains(QLatin1String(">it&#39;s &quot;q&quot; &lt;b&gt;</textarea></td>\n"))) << qPrintable(rows);
    EXPECT_EQ(attr(QStringLiteral("visitResult_0"), "value"), QString());
    EXPECT_EQ(attr(QStringLiteral("visitResult_0"), "type"), QStringLiteral("password"));
    EXPECT_TRUE(rows.contains(QStringLiteral("pickdate?visitDate_0\"")));
    EXPECT_FALSE(rows.contains(QStringLiteral("pickdate?visitDate_1\"")));
    // a read-only table: no handlers at all
    script.clear();
    // Builds the same rows as a read-only table. The word checked has to be missing as well,
    // although the third row's visitor is set, so these cells are no longer check boxes.
    const QString ro = storedRows(1, script);
    for (const char *absent : {"onDblClick", "onKeyUp", "onFormulaKeyUp", "checked"})
        EXPECT_FALSE(ro.contains(QLatin1String(absent))) << absent;
    EXPECT_TRUE(script.isEmpty());
}

TEST_P(DetailRows, AttachmentRowsKeepTheirOperator)
{
    QString in;
    util.GetInputDetailRowsHtml(in, int(DO_ATTACH), 2, 0, nullptr, 0, false);
    parse(in);
    EXPECT_EQ(attr(QStringLiteral("operator_2"), "readonly"), QStringLiteral("true"));
    // The link fields are left out of the row altogether, not written as hidden inputs; the save
    // fills them in from the bill.
    for (const char *n : {"doName_2", "billType_2", "billId_2"})
        EXPECT_EQ(dom.element(QString::fromLatin1(n)), kp::html::HtmlElem(0)) << n;
    // A new row has an empty recId, while the stored row further down carries its key, 9.
    EXPECT_TRUE(in.contains(QLatin1String("<td><input type=text name='attachFile_2'doid='423' recId='' "))) << qPrintable(in);
    CKpRs rs;
    // The first select matches no attachment but gives the result its column names, and the second
    // adds literal values for each row of sysInfo. The builder thus gets a known record without
    // anything being written to billAttach.
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select billAttachId,doName,billType,billId,attachName,lastUploadDate,operator "
                                        "from billAttach where billAttachId<0 union all select 9,'custConsul','custConsul','Z1',"
                                        "'合同''一','2024-03-05 10:11:12','李四' from sysInfo")));
    ASSERT_FALSE(rs.IsEOF());
    QString out, script;
    util.GetModifyDetailRowsHtml(out, int(DO_ATTACH), rs, 0, 0, script);
    EXPECT_TRUE(out.contains(QLatin1String("<td><input type=text name='attachFile_0'doid='423'  recId='9'  colIdx='0'  onmouseover="))) << qPrintable(out);
    parse(out);
    EXPECT_EQ(attr(QStringLiteral("attachName_0"), "value"), QStringLiteral("合同'一"));
    EXPECT_EQ(attr(QStringLiteral("operator_0"), "value"), QStringLiteral("李四"));
    EXPECT_EQ(attr(QStringLiteral("lastUploadDate_0"), "value"), QStringLiteral("2024-03-05 10:11:12"));
    EXPECT_EQ(attr(QStringLiteral("billAttachId_0"), "value"), QStringLiteral("9"));
}

KPVT_ENGINES(DetailRows);

} // namespace detailrows_test
