// The single-table view on a real database: its page commands and page switch, the input page of
// customer 43 and customer type 395 on an in-memory page, and the save of a new record on both
// engines (keys, refusals, roll-backs, bad input).
#include "tests/core/views/ViewFixture.h"
#include "tests/common/RowTexts.h"

#include "core/shell/KpCoreApp.h"
#include "core/base/KpDOHooker.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/FormalID.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/SingleTableView.h"
#include "platform/html/DomDocument.h"
#include "platform/win/MessageBoxService.h"

#include <functional>

namespace singletable_test {

using kp::html::DomDocument;
using kp::test::MessageBoxScript;
using namespace kpvt;

constexpr quint32 DO_CUSTTYPE = 395;

// A hooker that records its calls and refuses or takes over where told.
class StHooker : public CKpDOHooker
{
public:
    // Two outcomes are set apart: insteadResult 1 says the hooker stored the record itself,
    // insteadOk 0 refuses the save. The call is logged with the row ID as it stands at that
    // moment, which is empty for a key not yet given.
    int TrgInsteadIns(int *ok) override
    {
        calls << QStringLiteral("InsteadIns(%1)").arg(m_strRowID);
        // The callback runs before insteadOk is read, so it can still turn this very call into a
        // refusal; the batch test does this on its second row.
        if (during)
            during();
        *ok = insteadOk;
        return insteadResult;
    }
    // Runs after the record has been stored, so m_strRowID holds the new key here. Returning 0
    // must undo an INSERT that has already been done.
    int TrgForIns() override
    {
        calls << QStringLiteral("ForIns(%1)").arg(m_strRowID);
        return forIns;
    }
    int ProcInsert(QString &, QString &, _st_adbdd_field_ *f, QStringList &stmts) override
    {
        // The method is called per field; tying the extra statements to memo adds them once for a
        // record instead of once for each field.
        if (!extra.isEmpty() && f->fldName == QLatin1String("memo"))
            stmts << extra;
        return 0;
    }
    // Returning 0 leaves the question about continuing to the user. A tip other than 0 is handed
    // over as the button that was pressed, and no box appears.
    int SetSaveTip(int *answer) override
    {
        if (!tip)
            return 0;
        *answer = tip;
        return 1;
    }
    int SetBillInpHead(_st_dhAddInfoParam *p) override
    {
        p->strText = QStringLiteral("头部说明");
        p->bWrap = 1;
        // headReplace goes out through bReplace: with 0 the page shows the head text, with 1 the
        // text is left out.
        p->bReplace = headReplace;
        return 1;
    }
    int SetBillInpTitle(_st_dhAddInfoParam *p) override
    {
        p->strText = QStringLiteral("自定标题");
        return 1;
    }
    int SetBillInpFoot(_st_dhAddInfoParam *p) override
    {
        p->strText = QStringLiteral("脚注说明");
        return 1;
    }
    QString GetInpExtJs() override { return QStringLiteral("function hookerJs(){}"); }
    int AddBtnBeforeDefBtn(const QString &b, const QString &page, quint32 &id, QString &img, QString &text) override
    {
        // Answers for one place, in front of the save link of the input page. The ID 9 comes back
        // in the link as ctmID?9.
        if (b != QLatin1String("save") || page != QLatin1String("input"))
            return 0;
        id = 9;
        img = QStringLiteral("x.gif");
        text = QStringLiteral("挂接按钮");
        return 1;
    }
    QStringList calls;
    // The defaults let a save run through unhindered: not refused, not taken over, trigger
    // content, question left to the user. A test changes just the value it is about.
    int insteadOk = 1, insteadResult = 0, forIns = 1, tip = 0, headReplace = 0;
    QStringList extra;
    std::function<void()> during;
};

// The view under test with its list and an in-memory page. Navigation and printing are recorded,
// so a test can check what the view asked for without a browser or a printer.
class StView : public CSingleTableView
{
public:
    StView()
    {
        // The list has to exist before a command such as backtoquery or query switches to it.
        CreateList();
        resize(900, 600);
    }
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<DomDocument *>(&dom); }
    // With follow off the address is noted and the page stays as the command left it, so its
    // fields can still be read. With follow on the address is also dispatched at once and the next
    // page is built.
    void NavigateTo(const QString &a) override
    {
        navigated << a;
        if (follow)
            DispatchNow(a);
    }
    int OnPrintCmd() override
    {
        // Keeps the print kind instead of printing; the kind has been taken from the command
        // before this is called.
        printed << m_nPrintKind;
        return 1;
    }
    DomDocument dom;
    QStringList navigated;
    QList<int> printed;
    bool follow = false;
};

class SingleTable : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CKpRs rs;
        // Customer type is loaded explicitly, since the tests go on to use its block, its fields
        // and its view attributes.
        ASSERT_TRUE(EnsureDOLoaded(int(DO_CUSTTYPE), rs));
        // Many checks compare the full content of these tables, so rows from the basic data or
        // from an earlier test would change the results.
        run(QStringLiteral("delete from custType; delete from _tq_sysModCfg; delete from _tq_opLog; delete from billAuditState"));
        // The values are kept before they are overwritten, in the order of the struct's members.
        // 张三 becomes the operator of new records, which some tests check.
        saved = {g_strCurrUserName, g_arrViewAttr[DO_CUSTOMER].granted, g_arrViewAttr[DO_CUSTTYPE].granted};
        g_strCurrUserName = QStringLiteral("张三");
        g_arrViewAttr[DO_CUSTOMER].granted = KP_RIGHT_MASK;
        g_arrViewAttr[DO_CUSTTYPE].granted = KP_RIGHT_MASK;
    }
    void TearDown() override
    {
        // Without an agent, saved may still hold its empty defaults, and writing those back would
        // wipe the user and the rights. The hookers are local objects of the tests, so their
        // pointers must not outlive them in the attribute table.
        if (agent) {
            g_strCurrUserName = saved.user;
            g_arrViewAttr[DO_CUSTOMER].granted = saved.g43;
            g_arrViewAttr[DO_CUSTTYPE].granted = saved.g395;
            KP_GetViewAttr(DO_CUSTOMER)->hooker = nullptr;
            KP_GetViewAttr(DO_CUSTTYPE)->hooker = nullptr;
        }
        ViewDbTest::TearDown();
    }

    // The view bound to doid as the templates bind it, on its input page.
    void open(StView &v, quint32 doid)
    {
        v.m_nDOID = doid;
        v.m_nDOFlags = KP_GetViewAttr(doid)->flags & 0xFF;
        v.DispatchNow(QStringLiteral("about:blank"));
        ASSERT_EQ(v.m_nCurrMode, KP_PM_INPUT);
    }
    static void type(StView &v, const char *name, const QString &value)
    {
        // The element is checked first, so that a misspelt or missing field fails here by name and
        // does not show up later as an odd save result.
        ASSERT_TRUE(HtmlElemExists(QString::fromLatin1(name), &v.dom)) << name;
        SetHtmlElemAttr(QString::fromLatin1(name), &v.dom, QStringLiteral("value"), value);
    }
    static QString val(StView &v, const char *name)
    {
        return GetHtmlElemAttr(QString::fromLatin1(name), &v.dom, QStringLiteral("value"));
    }
    QStringList rows(const QString &sql)
    {
        return kp::test::rowTexts(sql);
    }
    // Saves the page, answering the boxes in turn; the texts shown.
    QStringList save(StView &v, std::initializer_list<int> answers, int print = 0, int *result = nullptr)
    {
        // The answers are queued before the save starts, and the script ends with this function,
        // so each call sees the texts of its own boxes alone.
        MessageBoxScript boxes;
        for (int a : answers)
            boxes.answer(a);
        const int rc = v.OnSave(print);
        if (result)
            *result = rc;
        return boxes.texts();
    }

    struct
    {
        QString user;
        quint32 g43 = 0, g395 = 0;
    } saved;
};

// ---------------------------------------------------------------------------------------------

TEST_P(SingleTable, CommandsMatchTheirWordsInOrder)
{
    StView v;
    const KpPageCommandList &cmds = v.PageCommands();
    // The list is compared by count and by position, so a command that is added or moved needs
    // both the number and the order array changed.
    ASSERT_EQ(cmds.size(), 32);
    const char *order[] = {"save", "svAndPrint", "svbatinp", "pickdate", "picktime", "pickmonth", "getfkinfo", "fkblur",
                           "selCtlFoc", "ajustSelCtrl", "clearCtrl", "query", "procImg", "procAttach", "refresh",
                           "importData", "expQryData", "print", "mdfyass", "modify", "traverse", "svmdfy", "selectAll",
                           "delete", "exit", "modCfg", "help", "reqPop", "bigtxt", "ctmID", "audit", "cancelAudit"};
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(cmds.at(i).name, QString::fromLatin1(order[i])) << i;
    // The command is matched by its beginning and without regard to case: SAVEandmore finds save,
    // while sav is shorter than the word and finds nothing. In rows without a word the kind is a
    // filler and is not compared.
    struct Case {
        const char *command;
        const char *word;   // null: no command
        KpPageCommand::Kind kind;
    } cases[] = {
        {"save", "save", KpPageCommand::Action},
        {"SAVEandmore", "save", KpPageCommand::Action},     // prefix and case
        {"svAndPrint", "svAndPrint", KpPageCommand::Action},
        {"query?1;3", "query", KpPageCommand::Gate},
        {"print?12", "print", KpPageCommand::Action},
        {"modify", "modify", KpPageCommand::Gate},
        {"mdfyass", "mdfyass", KpPageCommand::Gate},
        {"cancelAudit?2", "cancelAudit", KpPageCommand::Gate},
        {"audit?1", "audit", KpPageCommand::Gate},
        {"backtoquery", nullptr, KpPageCommand::Action},
        {"stat", nullptr, KpPageCommand::Action},
        {"sav", nullptr, KpPageCommand::Action},            // shorter than the word
        {"nosuchcommand", nullptr, KpPageCommand::Action},
    };
    for (const Case &c : cases) {
        const KpPageCommand *found = KP_FindPageCommand(cmds, QString::fromLatin1(c.command));
        if (!c.word) {
            EXPECT_EQ(found, nullptr) << c.command;
            // No command was found here, so the checks below, which go through the pointer, have
            // to be passed over.
            continue;
        }
        ASSERT_TRUE(found) << c.command;
        EXPECT_EQ(found->name, QString::fromLatin1(c.word)) << c.command;
        EXPECT_EQ(found->kind, c.kind) << c.command;
    }
}

TEST_P(SingleTable, PageSwitchBuildsThePageOfTheMode)
{
    StView v;
    open(v, DO_CUSTOMER);
    // "print": the last digit of a command of 7 characters or more, else the normal print.
    struct P {
        const char *url;
        int kind;
    } prints[] = {{"about:blankprint", 1}, {"about:blankprint?0", 0}, {"about:blankprint?12", 2},
                  {"about:print?x", 0}, {"about:blankprint?1", 1}};
    // Traced by length: print has five characters and gives the normal kind 1; print?0 has seven
    // and gives 0; print?12 gives 2, its last digit, and not 12; the x of print?x gives 0. The
    // form about:print?x, without blank, is taken as well.
    for (const P &p : prints) {
        EXPECT_TRUE(v.OnBeforeNavigate2(QString::fromLatin1(p.url))) << p.url;
        EXPECT_EQ(v.m_nPrintKind, p.kind) << p.url;
    }
    // Each of the five addresses led to exactly one print call.
    EXPECT_EQ(v.printed.size(), 5);
    // Commands that are no words of the view complete; "stat" builds nothing.
    EXPECT_FALSE(v.OnBeforeNavigate2(QStringLiteral("about:blankstat?1;3")));
    // The marker field belongs to no page the view builds, so finding it afterwards shows that the
    // document was not replaced.
    v.dom.writePage(QStringLiteral("<html><body><input name=marker></body></html>"));
    v.OnNavigateComplete2(QStringLiteral("about:blankstat?1;3"));
    EXPECT_TRUE(HtmlElemExists(QStringLiteral("marker"), &v.dom));
    EXPECT_FALSE(v.OnBeforeNavigate2(QStringLiteral("http://example.com/")));
    v.OnNavigateComplete2(QStringLiteral("about:blanknosuch"));
    EXPECT_TRUE(HtmlElemExists(QStringLiteral("marker"), &v.dom));

    // "backtoquery" on a view opened on one record forgets the record: the input page, then the list.
    v.m_stOpenParam.SetRecordKey(QStringLiteral("C1"));
    v.DispatchNow(QStringLiteral("about:blankbacktoquery"));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_INPUT);
    EXPECT_TRUE(v.m_stOpenParam.recordKey.isEmpty());
    EXPECT_TRUE(HtmlElemExists(QStringLiteral("custName"), &v.dom));
    // The same command now has a list statement and no record key, so it ends in query mode with
    // layout 1. On the first call the list statement was missing, which led to the input page.
    v.m_strListSql = QStringLiteral("select custId as kpRowID, custName from customer");
    v.DispatchNow(QStringLiteral("about:blankbacktoquery"));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_QUERY);
    EXPECT_EQ(v.GetLayoutMode(), 1);
    // "backtoinput" and the empty command leave list mode.
    v.DispatchNow(QStringLiteral("about:blankbacktoinput"));
    EXPECT_EQ(v.GetLayoutMode(), 0);
    EXPECT_EQ(v.m_nCurrMode, KP_PM_INPUT);
    // A query refused for want of rights leaves the page.
    g_arrViewAttr[DO_CUSTOMER].granted = KP_RIGHT_ADD;
    // The command is still dealt with by the view, hence true, but the mode stays at input because
    // query needs a right that was taken away.
    EXPECT_TRUE(v.OnBeforeNavigate2(QStringLiteral("about:blankquery?1;1")));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_INPUT);
    // "batinp" builds the batch page.
    v.DispatchNow(QStringLiteral("about:blankbatinp"));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_BATINP);
    // Rows count from 0, so _14 is the last of the fifteen rows of the batch page.
    EXPECT_TRUE(HtmlElemExists(QStringLiteral("custName_14"), &v.dom));
}

TEST_P(SingleTable, InputPageLinksFollowFlagsTableAndRights)
{
    // Each row changes few things against "all". The links column has one place for each link, a
    // letter if it is shown and a dash if not, in the order given at the member.
    struct Case {
        const char *name;
        int flags;
        quint32 granted;
        bool dbView, separator, kind1, svAndPrint;
        // links present: batInp clear save import query print svAndPrint exit
        const char *links;
    } cases[] = {
        {"all", 0x11, KP_RIGHT_MASK, false, false, false, false, "B C S I Q P - E"},
        {"personal", 0x08, KP_RIGHT_MASK, false, false, false, false, "B C S - Q P - E"},
        {"entering off", 0x21, KP_RIGHT_MASK, false, false, false, true, "- C - - Q P - E"},   // save-and-print only with save
        {"no entering", 0x10, KP_RIGHT_MASK, false, false, false, true, "- C - I Q P - E"},
        {"database view", 0x11, KP_RIGHT_MASK, true, false, false, true, "- C - - Q P - E"},
        {"separator", 0x11, KP_RIGHT_MASK, false, true, false, false, "- C S I Q P - E"},
        {"view kind 1", 0x11, KP_RIGHT_MASK, false, false, true, false, "- C S I Q P - E"},
        {"add only", 0x11, KP_RIGHT_ADD, false, false, false, true, "B C S - - - V E"},
        {"query only", 0x11, KP_RIGHT_QRY, false, false, false, true, "- C - - Q - - E"},
    };
    _st_adbdd_do_ *blk = GetDOBlock(DO_CUSTOMER);
    _st_adbdd_field_ *memo = FindField(GetDOFields(DO_CUSTOMER), QStringLiteral("memo"));
    ASSERT_TRUE(blk && memo);
    // The block and the field description are shared by all views of the object, so the changed
    // values are kept here and put back after the loop.
    const QString table = blk->tableName, memoType = memo->dataType;
    const int kind = g_arrViewAttr[DO_CUSTOMER].viewKind;
    // In these rows save needs the bit 0x01 or 0x08 and disappears with 0x20, and import shows up
    // only where 0x10 is set. For example, 0x10 alone gives import without save, and 0x08 gives
    // save without import.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the settings first keeps the save-and-print option of one case from reaching
        // the next.
        run(QStringLiteral("delete from _tq_sysModCfg"));
        if (c.svAndPrint)
            run(QStringLiteral("insert into _tq_sysModCfg (doName, getNoWay, useSvAndPrint, defPrintST) values ('customer', 0, 1, 1)"));
        g_arrViewAttr[DO_CUSTOMER].granted = c.granted;
        g_arrViewAttr[DO_CUSTOMER].viewKind = c.kind1 ? 1 : 0;
        // The name v_customer makes the object count as a database view, which takes away batch
        // input, save and import.
        blk->tableName = c.dbView ? QStringLiteral("v_customer") : table;
        // One field of the type separater is enough to drop the batch link; save and import stay,
        // as the case "separator" shows.
        memo->dataType = c.separator ? QStringLiteral("separater") : memoType;
        StView v;
        v.m_nDOID = DO_CUSTOMER;
        v.m_nDOFlags = c.flags;
        // The page is built directly, without open, so that the flags of the case are used and not
        // those in the attribute table.
        const QString html = v.BuildInputPageHtml();
        ASSERT_FALSE(html.isEmpty());
        v.dom.writePage(html);
        auto has = [&](const char *id) { return HtmlElemExists(QString::fromLatin1(id), &v.dom); };
        QStringList got;
        // The two print links share the id a_print, so they are told apart by the script function
        // they call; the others are looked up by id.
        got << (has("a_BatInp") ? "B" : "-") << (has("a_clear") ? "C" : "-") << (has("a_save") ? "S" : "-")
            << (has("a_import") ? "I" : "-") << (has("query") ? "Q" : "-")
            << (html.contains(QLatin1String("onPrint(1)' id=a_print")) ? "P" : "-")
            << (html.contains(QLatin1String("onSvAndPrint()' id=a_print")) ? "V" : "-") << (has("a_exit") ? "E" : "-");
        EXPECT_EQ(got.join(u' '), QString::fromLatin1(c.links));
        EXPECT_EQ(has("idQuery"), got.at(4) == QLatin1String("Q"));
    }
    blk->tableName = table;
    memo->dataType = memoType;
    g_arrViewAttr[DO_CUSTOMER].viewKind = kind;
}

TEST_P(SingleTable, InputPageWithAndWithoutHooker)
{
    StView v;
    open(v, DO_CUSTOMER);
    QString html = v.BuildInputPageHtml();
    EXPECT_TRUE(html.contains(QLatin1String("<form name=frmMain id=frmMain method=post><input type=hidden name=currMode "
                                            "value='input'>")));
    EXPECT_TRUE(html.contains(QStringLiteral("class='inpTable'>\n<TBODY>\n<TR>\n<TD class=tdFormTitle  colspan=4  vAlign=center>\n"
                                            "<DIV align=center>客户信息</DIV>")));
    // Without a hooker the head is two line breaks in front of the table. The same text is
    // expected again below, when the hooker supplies a head but has it dropped.
    EXPECT_TRUE(html.contains(QLatin1String("value=''><br><br>\n<table width='90%'")));
    EXPECT_FALSE(html.contains(QLatin1String("headAndFootAddInfo'>")));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_INPUT);
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("currMode"), &v.dom, QStringLiteral("value")), QStringLiteral("input"));

    StHooker hk;
    KP_GetViewAttr(DO_CUSTOMER)->hooker = &hk;
    html = v.BuildInputPageHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("<font class='headAndFootAddInfo'>头部说明</font>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<DIV align=center>自定标题</DIV>")));
    EXPECT_TRUE(html.contains(QStringLiteral("脚注说明")));
    EXPECT_TRUE(html.contains(QLatin1String("function hookerJs(){}")));
    // indexOf gives -1 for a text that is missing, and -1 would also be smaller than the place of
    // the save link; the test for button > 0 rules this out.
    const int button = int(html.indexOf(QLatin1String("<a href='ctmID?9' >"))), save = int(html.indexOf(QLatin1String("id=a_save")));
    EXPECT_TRUE(button > 0 && button < save);
    // A head text the hooker drops gives the two line breaks.
    hk.headReplace = 1;
    html = v.BuildInputPageHtml();
    EXPECT_FALSE(html.contains(QStringLiteral("头部说明")));
    EXPECT_TRUE(html.contains(QLatin1String("value=''><br><br>\n<table width='90%'")));
}

TEST_P(SingleTable, PresetValuesFillTheFirstPageOnly)
{
    StView v;
    // The condition is a row of names and values. custName gets a value with a quote, a backslash,
    // a line break and a closing script tag; nosuch is no field of the object, and mobile stands
    // last without a value.
    v.m_stOpenParam.SetNavCondition(QStringLiteral("custName|O'Brien \\ \n</script>|nosuch|1|mobile"));
    open(v, DO_CUSTOMER);
    const QString first = v.BuildInputPageHtml();   // the presets were used by the page open built
    EXPECT_FALSE(first.contains(QLatin1String("frmMain.custName.value")));
    StView w;
    w.m_stOpenParam.SetNavCondition(QStringLiteral("custName|O'Brien \\ \n</script>|nosuch|1|mobile"));
    w.m_nDOID = DO_CUSTOMER;
    w.m_nDOFlags = 0x11;
    const QString html = w.BuildInputPageHtml();
    // The value goes into a script string, so the quote and the backslash get a backslash, the
    // line break becomes \n and the "<" becomes \x3C. Otherwise the string or the whole script
    // block would end early.
    EXPECT_TRUE(html.contains(QLatin1String("frmMain.custName.value='O\\'Brien \\\\ \\n\\x3C/script>';\n")));
    EXPECT_FALSE(html.contains(QLatin1String("nosuch")));
    EXPECT_FALSE(html.contains(QLatin1String("frmMain.mobile.value")));
    // A closing tag that slipped through from the value would make one more </script> than there
    // are opening tags.
    EXPECT_EQ(html.count(QLatin1String("</script>")), html.count(QLatin1String("<script")));
    // Building the page uses the condition up, which is why a later build in the same view no
    // longer presets anything.
    EXPECT_TRUE(w.m_stOpenParam.navCondition.isEmpty());
    w.m_stOpenParam.SetNavCondition(QStringLiteral("0custName|x|"));
    EXPECT_FALSE(w.BuildInputPageHtml().contains(QLatin1String("frmMain.custName.value")));
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_P(SingleTable, AutoNumberedKeyIsTheConnectionsOwnRow)
{
    StView v;
    open(v, DO_CUSTTYPE);
    // Another connection left a row with a high key.
    CDataAgent other;
    ASSERT_TRUE(other.Connect());
    // Had the save looked for the highest key in the table, it would find 1000, the other
    // connection's row, and not the one it has just inserted.
    ASSERT_TRUE(other.Execute(QStringLiteral("insert into custType (custTypeId, custType) values (1000, '别人的')")));
    StHooker hk;
    KP_GetViewAttr(DO_CUSTTYPE)->hooker = &hk;
    type(v, "custType", QStringLiteral("大客户"));
    int rc = 0;
    EXPECT_EQ(save(v, {IDNO}, 0, &rc), QStringList{QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？")});
    EXPECT_EQ(rc, 1);
    // The key is read back through the text that was typed and then serves as the reference for
    // the trigger call, the log entry and the view's record key.
    const QStringList got = rows(QStringLiteral("select custTypeId, operator from custType where custType='大客户'"));
    ASSERT_EQ(got.size(), 1);
    const QString id = got.first().section(u'|', 0, 0);
    EXPECT_NE(id, QStringLiteral("1000"));
    EXPECT_EQ(got.first().section(u'|', 1), QStringLiteral("张三"));
    // The first call comes before the INSERT, when the database has not given a number, so its row
    // ID is empty. The second carries the new one.
    EXPECT_EQ(hk.calls, (QStringList{QStringLiteral("InsteadIns()"), QStringLiteral("ForIns(%1)").arg(id)}));
    EXPECT_EQ(rows(QStringLiteral("select operation, billID from _tq_opLog")), QStringList{QStringLiteral("添加|") + id});
    // A depth of 0 shows that the save closed its transaction; one left open would take in
    // whatever the connection does next.
    EXPECT_EQ(agent->GetTransDepth(), 0);
    // No: the page becomes the saved record's, so that a second save modifies it
    EXPECT_EQ(v.navigated, QStringList{QStringLiteral("about:blankshowsaved")});
    EXPECT_EQ(v.m_strRecordKey, id);
    v.navigated.clear();
    // Yes builds an empty input page.
    v.follow = true;
    // With follow on, the Yes answer really loads about:blank, so the empty field below is that of
    // a newly built page.
    type(v, "custType", QStringLiteral("小客户"));
    save(v, {IDYES});
    EXPECT_EQ(v.navigated, QStringList{QStringLiteral("about:blank")});
    EXPECT_EQ(val(v, "custType"), QString());
}

TEST_P(SingleTable, BillNumbersAreShownAndNeverTwice)
{
    StView v;
    open(v, DO_CUSTOMER);
    type(v, "custName", QStringLiteral("蓝湾装饰"));
    save(v, {IDNO});
    // After No the page stays, and the number given in the save can be read from its key field.
    const QString first = val(v, "custId");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(rows(QStringLiteral("select custId from customer")), QStringList{first});
    // Another connection takes the next number meanwhile.
    CDataAgent other;
    ASSERT_TRUE(other.Connect());
    // GetFormalID works on the global agent, so that is swapped to make the number come from the
    // second connection. It must be put back at once, or the view would save through the wrong
    // connection.
    g_pDataAgent = &other;
    QString theirs;
    EXPECT_EQ(GetFormalID(DO_CUSTOMER, nullptr, theirs, QString(), nullptr, nullptr), 1);
    g_pDataAgent = agent.get();
    // From here on Yes rebuilds the input page, so the third save starts from a fresh form and not
    // from the second record's values.
    v.follow = true;
    type(v, "custName", QStringLiteral("海天建设"));
    save(v, {IDYES});
    ASSERT_EQ(v.m_nCurrMode, KP_PM_INPUT);
    type(v, "custName", QStringLiteral("绿城"));
    save(v, {IDNO});
    const QString third = val(v, "custId");
    QStringList keys = rows(QStringLiteral("select custId from customer order by custId"));
    // Three saves must leave three records. The set has the same size if no key occurs twice, and
    // the number drawn by the other connection must not be among them.
    EXPECT_EQ(keys.size(), 3);
    EXPECT_FALSE(keys.contains(theirs));
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 3);
    EXPECT_TRUE(keys.contains(third));
}

TEST_P(SingleTable, ManualKeyEmptyOrUsed)
{
    // getNoWay 1 switches customer to keys typed by hand; K1 is stored beforehand so that it can
    // be typed a second time.
    run(QStringLiteral("insert into _tq_sysModCfg (doName, getNoWay) values ('customer', 1);"
                       "insert into customer (custId, custName) values ('K1', '已有')"));
    StView v;
    open(v, DO_CUSTOMER);
    type(v, "custName", QStringLiteral("新客户"));
    // The save is tried three times on one page: with no key, with a used key and with a free one.
    // The first two are refused with their own messages and leave the page ready for correction.
    EXPECT_EQ(save(v, {IDOK}), QStringList{QStringLiteral("【客户信息】现在采用手工编号方式，请填写“客户编号”！")});
    type(v, "custId", QStringLiteral("K1"));
    EXPECT_EQ(save(v, {IDOK}), QStringList{QStringLiteral("“客户编号”等于“K1”的【客户信息】已存在，请重新填写“客户编号”！")});
    EXPECT_EQ(agent->GetTransDepth(), 0);
    type(v, "custId", QStringLiteral("K2"));
    save(v, {IDNO});
    EXPECT_EQ(rows(QStringLiteral("select custId, custName from customer order by custId")),
              (QStringList{QStringLiteral("K1|已有"), QStringLiteral("K2|新客户")}));
}

// Each case arms one fault at another point of the save: before the INSERT, after it, and in a
// statement that runs along with it. The result has to be the same for all: no record, no log
// entry and no open transaction.
TEST_P(SingleTable, FailingStepsRollBack)
{
    struct Case {
        const char *name;
        std::function<void(StHooker &)> arm;
        int boxes;   // a failing statement shows the database error first
    } cases[] = {
        {"instead refuses", [](StHooker &h) { h.insteadOk = 0; }, 1},
        {"after-insert trigger refuses", [](StHooker &h) { h.forIns = 0; }, 1},
        {"extra statement fails", [](StHooker &h) { h.extra = {QStringLiteral("insert into noSuchTable values (1)")}; }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StView v;
        open(v, DO_CUSTTYPE);
        StHooker hk;
        c.arm(hk);
        KP_GetViewAttr(DO_CUSTTYPE)->hooker = &hk;
        type(v, "custType", QStringLiteral("失败类别"));
        // The hooker adds its extra statement on the field memo, so this field gets a value too.
        type(v, "memo", QStringLiteral("x"));
        MessageBoxScript boxes;
        // The number of boxes differs between the cases, so every box is answered with OK and the
        // count is checked afterwards.
        boxes.answerRest(IDOK);
        EXPECT_EQ(v.OnSave(0), 0);
        EXPECT_EQ(boxes.count(), c.boxes);
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存失败！"));
        // When the after-insert trigger refuses, the row is already in the table, so an empty
        // result shows that the INSERT was taken back.
        EXPECT_TRUE(rows(QStringLiteral("select custType from custType")).isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("select billID from _tq_opLog")).isEmpty());
        EXPECT_EQ(agent->GetTransDepth(), 0);
        // The hooker ends with this pass, while the next one opens its view before it sets a new
        // hooker; a pointer left behind would then lead to a dead object.
        KP_GetViewAttr(DO_CUSTTYPE)->hooker = nullptr;
    }
}

TEST_P(SingleTable, HookerThatStoresTheRecordItself)
{
    StView v;
    open(v, DO_CUSTTYPE);
    StHooker hk;
    // With result 1 the view leaves out its own INSERT. The hooker stores another text than the
    // page holds, so the table shows which of the two was written.
    hk.insteadResult = 1;
    hk.during = [this] { run(QStringLiteral("insert into custType (custType) values ('由挂接保存')")); };
    hk.tip = IDNO;   // the hooker answers the continue question
    KP_GetViewAttr(DO_CUSTTYPE)->hooker = &hk;
    type(v, "custType", QStringLiteral("页面类别"));
    MessageBoxScript boxes;
    EXPECT_EQ(v.OnSave(0), 1);
    // No answer is queued and no box is expected: the hooker's tip has replaced the question that
    // follows a save.
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(rows(QStringLiteral("select custType from custType")), QStringList{QStringLiteral("由挂接保存")});
    // Taking over the INSERT does not end the save; the after-insert trigger and the log entry
    // follow as usual.
    ASSERT_EQ(hk.calls.size(), 2);
    EXPECT_TRUE(hk.calls.at(1).startsWith(QLatin1String("ForIns(")));
    EXPECT_EQ(rows(QStringLiteral("select operation from _tq_opLog")), QStringList{QStringLiteral("添加")});
}

TEST_P(SingleTable, SilentRefusals)
{
    struct Case {
        const char *name;
        int flags;
        quint32 granted;
        bool dbView;
    } cases[] = {{"no entering", 0x10, KP_RIGHT_MASK, false},
                 {"entering off", 0x31, KP_RIGHT_MASK, false},
                 {"database view", 0x11, KP_RIGHT_MASK, true},
                 {"no add right", 0x11, KP_RIGHT_MASK & ~KP_RIGHT_ADD, false}};
    _st_adbdd_do_ *blk = GetDOBlock(DO_CUSTTYPE);
    const QString table = blk->tableName;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StView v;
        // The page is opened while saving is still allowed, and the case's limits are set
        // afterwards. The refusal therefore has to come from the save itself and not from a
        // missing link.
        open(v, DO_CUSTTYPE);
        type(v, "custType", QStringLiteral("拒绝"));
        v.m_nDOFlags = c.flags;
        g_arrViewAttr[DO_CUSTTYPE].granted = c.granted;
        blk->tableName = c.dbView ? QStringLiteral("v_custType") : table;
        MessageBoxScript boxes;
        // The command counts as handled even though nothing is saved, and the missing box is what
        // makes the refusal silent.
        EXPECT_FALSE(v.OnBeforeNavigate2(QStringLiteral("about:blanksave")) == false);
        EXPECT_EQ(boxes.count(), 0);
        // The name and the rights are put back within the pass, because the next one opens its
        // page with them.
        blk->tableName = table;
        g_arrViewAttr[DO_CUSTTYPE].granted = KP_RIGHT_MASK;
    }
    EXPECT_TRUE(rows(QStringLiteral("select custType from custType")).isEmpty());
}

TEST_P(SingleTable, BadInputKeepsThePage)
{
    run(QStringLiteral("insert into customer (custId, custName) values ('K1', '已有客户')"));
    struct Case {
        const char *name;
        const char *field;
        const char *value;
        const char *message;   // the start of the box text
    } cases[] = {
        {"required field emptied", "custName", "", "“客户名称”"},
        {"duplicate name", "custName", "已有客户", "客户名称=“已有客户” 的 【客户信息】 已经存在"},
        {"date that is no date", "createDate", "2026-13-45", "“登记日期”"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StView v;
        open(v, DO_CUSTOMER);
        // Valid values are typed first and then one field is overwritten by the case, so that the
        // refusal can come from that field alone.
        type(v, "custName", QStringLiteral("正常"));
        type(v, "mobile", QStringLiteral("13900000000"));
        type(v, c.field, QString::fromUtf8(c.value));
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(v.OnSave(0), 0);
        ASSERT_GE(boxes.count(), 1);
        EXPECT_TRUE(boxes.last().text.contains(QString::fromUtf8(c.message))) << qPrintable(boxes.last().text);
        // After a refusal the wrong value stays for correction, and mobile shows that the other
        // entries are kept as well.
        EXPECT_EQ(val(v, c.field), QString::fromUtf8(c.value));
        EXPECT_EQ(val(v, "mobile"), QStringLiteral("13900000000"));
        // Just the record from the start may be there; neither the refused one nor a part of it
        // has been stored.
        EXPECT_EQ(rows(QStringLiteral("select custId from customer")), QStringList{QStringLiteral("K1")});
        EXPECT_EQ(agent->GetTransDepth(), 0);
    }
    // Markup and quotes are stored as typed.
    StView v;
    open(v, DO_CUSTOMER);
    const QString odd = QStringLiteral("O'Brien \"<b>x</b>\"</script>");
    type(v, "custName", odd);
    save(v, {IDNO});
    EXPECT_EQ(rows(QStringLiteral("select custName from customer where custId<>'K1'")), QStringList{odd});
}

KPVT_ENGINES(SingleTable);

// ---------------------------------------------------------------------------------------------
// Modifying a stored record

class MdfyHooker : public StHooker
{
public:
    // ok is set to 1 on each call, so this hooker does not refuse here; insteadUpd decides just
    // whether the view does its own UPDATE. A refusal is tested through forUpd.
    int TrgInsteadUpd(int *ok) override
    {
        calls << QStringLiteral("InsteadUpd(%1)").arg(m_strRowID);
        *ok = 1;
        return insteadUpd;
    }
    int TrgForUpd() override
    {
        calls << QStringLiteral("ForUpd(%1)").arg(m_strRowID);
        return forUpd;
    }
    int insteadUpd = 0, forUpd = 1;
};

class SingleModify : public SingleTable
{
protected:
    void SetUp() override
    {
        SingleTable::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // K3 belongs to 李四 while the current user is 张三, which the test of rights on other users'
        // records needs. Z1 holds a copy of K1's name and shows whether a changed name is carried
        // over.
        run(QStringLiteral("insert into _tq_sysModCfg (doName, getNoWay) values ('customer', 1);"
                           "insert into customer (custId, custName, operator) values ('K1', '蓝湾', '张三');"
                           "insert into customer (custId, custName, operator) values ('K2', '海天', '张三');"
                           "insert into customer (custId, custName, operator) values ('K3', '绿城', '李四');"
                           "insert into custConsul (custConsulId, custId, custName) values ('Z1', 'K1', '蓝湾')"));
        saved2 = {g_bAuditFunc};
    }
    void TearDown() override
    {
        g_bAuditFunc = saved2.audit;
        DbError e;
        // The shared server database loses the approval column a test added.
        if (agent && pg())
            agent->GetConn()->execute(QStringLiteral("ALTER TABLE customer DROP COLUMN IF EXISTS isaudited"), &e, {}, true);
        SingleTable::TearDown();
    }
    // The view on its list of the three customers, the row of key selected and opened.
    void openFromList(StView &v, const char *key)
    {
        v.m_nDOID = DO_CUSTOMER;
        v.m_nDOFlags = 0x11;
        v.DispatchNow(QStringLiteral("about:blankquery?1;2"));
        ASSERT_EQ(v.m_nCurrMode, KP_PM_QUERY);
        // The list loads in the background, so its rows can be counted and searched after this
        // wait.
        v.GetList()->WaitLoadFinish();
        // At least three, since a total row may follow the three customers.
        ASSERT_GE(v.GetList()->GetItemCount(), 3);
        // A selection left from loading would count along with the new one, and modify goes by the
        // selected row. The check below also catches a key that was not found.
        v.GetList()->clearSelection();
        for (int r = 0; r < v.GetList()->GetItemCount(); ++r)
            if (v.GetList()->GetRowID(r) == QLatin1String(key))
                v.GetList()->SetSelectedItem(quint32(r), 1);
        ASSERT_EQ(v.GetList()->GetRowID(v.GetList()->GetSelectedItem()), QLatin1String(key));
        v.DispatchNow(QStringLiteral("about:blankmodify"));
        ASSERT_EQ(v.m_nCurrMode, KP_PM_MODIFY);
    }
    QString html(StView &v) { return v.dom.html(); }
    int saveModify(StView &v, std::initializer_list<int> answers, QStringList *texts = nullptr)
    {
        MessageBoxScript boxes;
        for (int a : answers)
            boxes.answer(a);
        const int rc = v.OnSaveModify();
        if (texts)
            *texts = boxes.texts();
        return rc;
    }
    struct
    {
        int audit = 0;
    } saved2;
};

TEST_P(SingleModify, PageLinksFollowTheRecordAndTheList)
{
    // Searches the page as it stands now, so the same check can be used again after the view has
    // moved on to another record.
    auto has = [](StView &v, const char *what) { return v.dom.html().contains(QString::fromUtf8(what)); };
    {
        StView v;
        openFromList(v, "K1");   // the first row: first and previous disabled
        EXPECT_TRUE(HtmlElemExists(QStringLiteral("a_save"), &v.dom));
        EXPECT_EQ(val(v, "custName"), QStringLiteral("蓝湾"));
        EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("currMode"), &v.dom, QStringLiteral("value")), QStringLiteral("modify"));
        EXPECT_TRUE(has(v, "当前记录已经是首条"));
        EXPECT_TRUE(has(v, "前面已没有记录"));
        EXPECT_TRUE(has(v, "first1.gif"));
        EXPECT_TRUE(has(v, "prev1.gif"));
        EXPECT_FALSE(has(v, "next1.gif"));
        EXPECT_TRUE(has(v, "javascript:onTraverse(3)"));
        EXPECT_TRUE(has(v, "javascript:onTraverse(4)"));
        EXPECT_FALSE(has(v, "javascript:onTraverse(1)"));
        // Next goes to K2 and shows it.
        v.follow = true;
        EXPECT_TRUE(v.OnBeforeNavigate2(QStringLiteral("about:blanktraverse?3")));
        EXPECT_EQ(val(v, "custName"), QStringLiteral("海天"));
        // On K2 the link to the first record works, which was disabled on K1.
        EXPECT_TRUE(has(v, "javascript:onTraverse(1)"));
    }
    {
        // With a total row the row before it is the last record.
        _st_adbdd_do_ *blk = GetDOBlock(DO_CUSTOMER);
        const QString sum = blk->hasSum;
        // The list then ends with a total row behind K3. Without regard to that row, K3 would
        // still offer a next record. The shared block is put back as soon as the page is built.
        blk->hasSum = QStringLiteral("1");
        StView v;
        v.m_nDOID = DO_CUSTOMER;
        v.m_nDOFlags = 0x11;
        openFromList(v, "K3");
        blk->hasSum = sum;
        EXPECT_TRUE(has(v, "后面已没有记录"));
        EXPECT_TRUE(has(v, "当前记录已经是末条"));
        EXPECT_TRUE(has(v, "javascript:onTraverse(2)"));
    }
    {
        // Opened on one record: no navigation at all.
        StView v;
        v.m_nDOID = DO_CUSTOMER;
        v.m_nDOFlags = 0x11;
        // With a record key and no list behind it, there are no neighbours to move to, so neither
        // active nor disabled navigation links are shown.
        v.m_stOpenParam.SetRecordKey(QStringLiteral("K2"));
        v.DispatchNow(QStringLiteral("about:blankmdfyass"));
        EXPECT_EQ(val(v, "custName"), QStringLiteral("海天"));
        EXPECT_FALSE(has(v, "javascript:onTraverse("));
        EXPECT_FALSE(has(v, "当前记录已经是首条"));
    }
    {
        // Another user's record without updOther: read-only, no save link.
        g_arrViewAttr[DO_CUSTOMER].granted = KP_RIGHT_MASK & ~KP_RIGHT_UPD_OTHER;
        StView v;
        openFromList(v, "K3");
        EXPECT_FALSE(HtmlElemExists(QStringLiteral("a_save"), &v.dom));
        EXPECT_TRUE(has(v, "onExit()"));
        EXPECT_TRUE(has(v, "onBack()"));
        MessageBoxScript boxes;
        // The save is also called directly: it has to refuse by itself and not rely on the link
        // being hidden.
        EXPECT_EQ(v.OnSaveModify(), 0);
        g_arrViewAttr[DO_CUSTOMER].granted = KP_RIGHT_MASK;
    }
    {
        // A record gone meanwhile: back to the list with the message.
        StView v;
        v.m_nDOID = DO_CUSTOMER;
        v.m_nDOFlags = 0x11;
        v.m_stOpenParam.SetRecordKey(QStringLiteral("K9"));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        v.DispatchNow(QStringLiteral("about:blankmdfyass"));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("您要查看的记录已经被删除！")});
        // follow is off, so the return to the list is recorded but not carried out.
        EXPECT_EQ(v.navigated, QStringList{QStringLiteral("about:blankbacktoquery")});
    }
}

TEST_P(SingleModify, ApprovedRecordIsLockedOnThePageAndInTheSave)
{
    DbError err;
    // A table of this name may be left from an earlier run on the shared server, and the CREATE
    // TABLE below would then fail.
    ASSERT_TRUE(agent->GetConn()->execute(QStringLiteral("DROP TABLE IF EXISTS customer_auditrec"), &err, {}, true));
    // A data object under approval keeps its state in the record (the approval set-up adds the column).
    ASSERT_TRUE(agent->GetConn()->execute(pg() ? QStringLiteral("ALTER TABLE customer ADD COLUMN IF NOT EXISTS isaudited INTEGER")
                                               : QStringLiteral("ALTER TABLE customer ADD COLUMN isAudited INTEGER"),
                                          &err, {}, true))
        << qPrintable(err.message);

    run(QStringLiteral("create table customer_auditRec (auditRecId COUNTER NOT NULL PRIMARY KEY, billId TEXT(60), "
                       "auditStep LONG, auditDate DATETIME, auditor TEXT(60), auditResult TEXT(20), mem1 TEXT(200), mem2 TEXT(200));"
                       "delete from _tq_auditCfg;"
                       "insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('customer', 1, '指定人员之一', '张三');"
                       "insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('customer', 2, '指定人员之一', '王五')"));
    // Two steps are configured, so a record can have passed the first one and still be under
    // approval.
    g_bAuditFunc = 1;
    StView v;
    openFromList(v, "K1");
    ASSERT_TRUE(HtmlElemExists(QStringLiteral("a_save"), &v.dom));
    // Saved before approval: the approval starts again at step 1.
    type(v, "custName", QStringLiteral("蓝湾装饰"));
    // Nothing has been approved yet, so the save goes through and writes the state with step 1.
    EXPECT_EQ(saveModify(v, {IDOK}), 1);
    EXPECT_EQ(rows(QStringLiteral("select currAuditStep from billAuditState where billId='K1'")), QStringList{QStringLiteral("1")});
    // The first step passes in another window; the page still offers its save.
    run(QStringLiteral("update billAuditState set currAuditStep=2 where billId='K1'"));
    type(v, "custName", QStringLiteral("改名"));
    MessageBoxScript boxes;
    // The state must be read again in the save, because the page is out of date. The stored name
    // stays, and the step stays at 2 and is not set back to 1.
    EXPECT_EQ(v.OnSaveModify(), 0);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(rows(QStringLiteral("select custName from customer where custId='K1'")), QStringList{QStringLiteral("蓝湾装饰")});
    EXPECT_EQ(rows(QStringLiteral("select currAuditStep from billAuditState where billId='K1'")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(agent->GetTransDepth(), 0);
    // Rebuilt now, the page shows no save link but back, navigation, print and exit.
    v.DispatchNow(QStringLiteral("about:blankmodify"));
    const QString page = html(v);
    EXPECT_FALSE(HtmlElemExists(QStringLiteral("a_save"), &v.dom));
    for (const char *s : {"onBack()", "onTraverse(3)", "onPrint(1)", "onExit()"})
        EXPECT_TRUE(page.contains(QLatin1String(s))) << s;
}

TEST_P(SingleModify, SaveWritesTheViewsRecordAndCarriesNames)
{
    MdfyHooker hk;
    KP_GetViewAttr(DO_CUSTOMER)->hooker = &hk;
    StView v;
    openFromList(v, "K1");
    // The page names another record as its key: the view's record is saved, K2 stays.
    type(v, "custName", QStringLiteral("蓝湾装饰"));
    // A script could change the key field like this. Were the page's key used, K2 would be
    // overwritten with K1's values.
    SetHtmlElemAttr(QStringLiteral("custId"), &v.dom, QStringLiteral("value"), QStringLiteral("K2"));
    QStringList texts;
    EXPECT_EQ(saveModify(v, {IDOK}, &texts), 1);
    EXPECT_EQ(texts, QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(rows(QStringLiteral("select custId, custName from customer order by custId")),
              (QStringList{QStringLiteral("K1|蓝湾装饰"), QStringLiteral("K2|海天"), QStringLiteral("K3|绿城")}));
    // The consultation that copied the name follows.
    EXPECT_EQ(rows(QStringLiteral("select custName from custConsul")), QStringList{QStringLiteral("蓝湾装饰")});
    // Both triggers get K1, the key of the view's record, and not the K2 written into the page.
    EXPECT_EQ(hk.calls, (QStringList{QStringLiteral("InsteadUpd(K1)"), QStringLiteral("ForUpd(K1)")}));
    EXPECT_EQ(rows(QStringLiteral("select operation, billID from _tq_opLog")), QStringList{QStringLiteral("修改|K1")});
    // The list row shows the new name.
    bool listed = false;
    QStringList cells;
    // The column of the name is not known here, so all cells of the selected row are searched.
    for (int c = 0; c < v.GetList()->GetColumnCount(); ++c) {
        cells << v.GetList()->GetItemText(v.GetList()->GetSelectedItem(), c);
        listed = listed || cells.last() == QStringLiteral("蓝湾装饰");
    }
    EXPECT_TRUE(listed) << qPrintable(cells.join(u'|') + u' ' + QStringList(v.m_mapModify.keys()).join(u','));

    // A hooker that does the UPDATE itself: nothing written by the view, the rest runs.
    hk.calls.clear();
    // The hooker claims the UPDATE but writes nothing, so customer keeps the old name. The copy in
    // custConsul takes the new one from the page, which shows that the steps after the UPDATE
    // still run.
    hk.insteadUpd = 1;
    type(v, "custName", QStringLiteral("不写"));
    EXPECT_EQ(saveModify(v, {IDOK}), 1);
    EXPECT_EQ(rows(QStringLiteral("select custName from customer where custId='K1'")), QStringList{QStringLiteral("蓝湾装饰")});
    EXPECT_EQ(rows(QStringLiteral("select custName from custConsul")), QStringList{QStringLiteral("不写")});
    EXPECT_EQ(hk.calls.size(), 2);
    hk.insteadUpd = 0;

    // The after-update trigger refuses: everything rolls back.
    hk.forUpd = 0;
    type(v, "custName", QStringLiteral("回滚"));
    EXPECT_EQ(saveModify(v, {IDOK}, &texts), 0);
    EXPECT_EQ(texts, QStringList{QStringLiteral("保存失败！")});
    EXPECT_EQ(rows(QStringLiteral("select custName from custConsul")), QStringList{QStringLiteral("不写")});
    EXPECT_EQ(agent->GetTransDepth(), 0);
}

TEST_P(SingleModify, KeyTypedIntoThePageMovesNothing)
{
    // The key is read-only on the page; a script may still write into it. The UPDATE is keyed by the
    // view's record and never writes the key, so the record, its references, the view and the list
    // row stay with K1 and the next save addresses K1 again.
    const char *keys[] = {"K2", "K9"};
    for (const char *key : keys) {
        SCOPED_TRACE(key);
        StView v;
        openFromList(v, "K1");
        EXPECT_TRUE(v.dom.hasAttribute(v.dom.element(QStringLiteral("custId")), QStringLiteral("readonly")));
        SetHtmlElemAttr(QStringLiteral("custId"), &v.dom, QStringLiteral("value"), QString::fromLatin1(key));
        type(v, "custName", QStringLiteral("蓝湾一"));
        EXPECT_EQ(saveModify(v, {IDOK}), 1);
        // The second save shows that the first did not make the view take over the typed key: it
        // must reach K1 again.
        type(v, "custName", QStringLiteral("蓝湾二"));
        EXPECT_EQ(saveModify(v, {IDOK}), 1);
        EXPECT_EQ(rows(QStringLiteral("select custId, custName from customer order by custId")),
                  (QStringList{QStringLiteral("K1|蓝湾二"), QStringLiteral("K2|海天"), QStringLiteral("K3|绿城")}));
        EXPECT_EQ(rows(QStringLiteral("select custId, custName from custConsul")), QStringList{QStringLiteral("K1|蓝湾二")});
        EXPECT_EQ(v.m_strRecordKey, QStringLiteral("K1"));
        EXPECT_TRUE(v.m_strKeyCdtn.contains(QStringLiteral("'K1'"))) << qPrintable(v.m_strKeyCdtn);
        EXPECT_EQ(v.GetList()->GetRowID(v.GetList()->GetSelectedItem()), QStringLiteral("K1"));
        // The names are set back so that the next key starts from the same records.
        run(QStringLiteral("update customer set custName='蓝湾' where custId='K1';update custConsul set custName='蓝湾'"));
    }
}

TEST_P(SingleModify, BadInputKeepsTheStoredRecord)
{
    struct Case {
        const char *name, *field, *value, *message;
    } cases[] = {
        {"required field emptied", "custName", "", "“客户名称”"},
        {"duplicate name", "custName", "海天", "已经存在"},
        {"date that is no date", "createDate", "2026-13-45", "登记日期"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StView v;
        openFromList(v, "K1");
        type(v, c.field, QString::fromUtf8(c.value));
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(v.OnSaveModify(), 0);
        ASSERT_GE(boxes.count(), 1);
        EXPECT_TRUE(boxes.last().text.contains(QString::fromUtf8(c.message))) << qPrintable(boxes.last().text);
        EXPECT_EQ(val(v, c.field), QString::fromUtf8(c.value));
        EXPECT_EQ(rows(QStringLiteral("select custName from customer where custId='K1'")), QStringList{QStringLiteral("蓝湾")});
        EXPECT_EQ(agent->GetTransDepth(), 0);
    }
    // Markup stored as typed and shown as text on the page.
    StView v;
    openFromList(v, "K1");
    const QString odd = QStringLiteral("A'\"<>&</script>");
    type(v, "custName", odd);
    EXPECT_EQ(saveModify(v, {IDOK}), 1);
    // The page is built again from the stored record. If the text were put into it unescaped, the
    // quotes or the tag would cut the value short.
    v.DispatchNow(QStringLiteral("about:blankmodify"));
    EXPECT_EQ(val(v, "custName"), odd);
    EXPECT_EQ(rows(QStringLiteral("select custName from customer where custId='K1'")), QStringList{odd});
}

KPVT_ENGINES(SingleModify);

// ---------------------------------------------------------------------------------------------
// Batch input

class SingleBatch : public SingleTable
{
protected:
    // Opens the batch page with the object's own flags. The hidden field maxRowIdx carries the
    // object number in its name, for example maxRowIdx_43, and its 15 stands for the rows 0 to 14.
    void openBatch(StView &v, quint32 doid)
    {
        v.m_nDOID = doid;
        v.m_nDOFlags = KP_GetViewAttr(doid)->flags & 0xFF;
        v.DispatchNow(QStringLiteral("about:blankbatinp"));
        ASSERT_EQ(v.m_nCurrMode, KP_PM_BATINP);
        ASSERT_EQ(GetHtmlElemAttr(QStringLiteral("maxRowIdx_%1").arg(doid), &v.dom, QStringLiteral("value")), QStringLiteral("15"));
    }
    static void cell(StView &v, const char *field, int row, const QString &value)
    {
        // A cell is named after its field and row, so custName in the third row is custName_2.
        const QString name = QStringLiteral("%1_%2").arg(QLatin1String(field)).arg(row);
        ASSERT_TRUE(HtmlElemExists(name, &v.dom)) << qPrintable(name);
        SetHtmlElemAttr(name, &v.dom, QStringLiteral("value"), value);
    }
    static QString cellVal(StView &v, const char *field, int row)
    {
        return GetHtmlElemAttr(QStringLiteral("%1_%2").arg(QLatin1String(field)).arg(row), &v.dom, QStringLiteral("value"));
    }
};

TEST_P(SingleBatch, EmptyRowsAndThePage)
{
    StView v;
    openBatch(v, DO_CUSTOMER);
    const QString page = v.BuildBatInpPageHtml();
    for (const char *s : {"onBack()' id=a_back", "onAddRow_43()", "onDeleteRow(true,43)", "onSvBatInp()", "id=a_exit",
                          "name=rowCount_43 value='15'"})
        EXPECT_TRUE(page.contains(QLatin1String(s))) << s;
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    // Rows without any entry are passed over; with all fifteen empty nothing is left to save,
    // which gives one message and the result 0.
    EXPECT_EQ(v.OnSaveBatInp(), 0);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("没有可以保存的数据")});
    EXPECT_EQ(agent->GetTransDepth(), 0);
}

TEST_P(SingleBatch, RowsGetTheirKeys)
{
    {
        StView v;
        openBatch(v, DO_CUSTOMER);
        const char *names[] = {"甲", "乙", "丙"};
        for (int r = 0; r < 3; ++r)
            cell(v, "custName", r, QString::fromUtf8(names[r]));
        MessageBoxScript boxes;
        // No keeps the page, so the keys given to the rows can be read from their cells.
        boxes.answer(IDNO);
        EXPECT_EQ(v.OnSaveBatInp(), 1);
        QStringList shown;
        for (int r = 0; r < 3; ++r)
            shown << cellVal(v, "custId", r);
        // Both lists are sorted, since the check is that page and table hold the same keys, and
        // not which row got which one.
        QStringList keys = rows(QStringLiteral("select custId from customer order by custId"));
        shown.sort();
        EXPECT_EQ(keys, shown);
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 3);
        // Three entries for fifteen rows: one for each filled row and none for the empty ones.
        EXPECT_EQ(rows(QStringLiteral("select count(*) from _tq_opLog")), QStringList{QStringLiteral("3")});
    }
    {
        StView v;
        v.follow = true;
        openBatch(v, DO_CUSTTYPE);
        for (int r = 0; r < 3; ++r)
            cell(v, "custType", r, QStringLiteral("类别%1").arg(r));
        MessageBoxScript boxes;
        boxes.answer(IDYES);
        EXPECT_EQ(v.OnSaveBatInp(), 1);
        EXPECT_EQ(v.navigated, QStringList{QStringLiteral("about:blankbatinp")});
        EXPECT_EQ(cellVal(v, "custType", 0), QString());   // the empty batch page again
        const QStringList ids = rows(QStringLiteral("select custTypeId from custType order by custTypeId"));
        ASSERT_EQ(ids.size(), 3);
        // The join closes and opens the quotes between the keys: the keys 1, 2 and 3 give in
        // ('1','2','3'). Three hits mean that each record has its own log entry.
        EXPECT_EQ(rows(QStringLiteral("select billID from _tq_opLog where billID in ('%1')").arg(ids.join(QStringLiteral("','")))).size(), 3);
    }
}

TEST_P(SingleBatch, RefusedRowLeavesNothing)
{
    StView v;
    openBatch(v, DO_CUSTOMER);
    StHooker hk;
    int n = 0;
    // The callback counts the rows. On the second one it clears insteadOk just before the hooker
    // reads it, so the first row has passed when the second is refused.
    hk.during = [&] {
        if (++n == 2)
            hk.insteadOk = 0;
    };
    KP_GetViewAttr(DO_CUSTOMER)->hooker = &hk;
    cell(v, "custName", 0, QStringLiteral("甲"));
    cell(v, "custName", 1, QStringLiteral("乙"));
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(v.OnSaveBatInp(), 0);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存失败！")});
    // The first row was accepted, so an empty table shows that all rows share one transaction. Its
    // key cell must be empty too, as that number belongs to no stored record.
    EXPECT_TRUE(rows(QStringLiteral("select custId from customer")).isEmpty());
    EXPECT_EQ(cellVal(v, "custId", 0), QString());
    EXPECT_EQ(agent->GetTransDepth(), 0);
}

TEST_P(SingleBatch, BadRowNamesItsField)
{
    run(QStringLiteral("insert into customer (custId, custName) values ('K1', '已有')"));
    struct Case {
        const char *name, *field, *value, *message;
    } cases[] = {
        {"duplicate name", "custName", "已有", "已经存在"},
        {"date that is no date", "createDate", "2026-13-45", "登记日期"},
        {"required field left empty", "custName", "", "第 3 行的 “客户名称” 不能为空！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StView v;
        openBatch(v, DO_CUSTOMER);
        // Rows 0 and 1 are valid and row 2 gets the fault. The message counts from 1, so index 2
        // appears as row 3.
        cell(v, "custName", 0, QStringLiteral("甲"));
        cell(v, "custName", 1, QStringLiteral("乙"));
        cell(v, "custName", 2, QStringLiteral("丙"));
        // Without this entry, the case with the empty name would leave the whole row empty, and it
        // would be passed over instead of refused.
        cell(v, "mobile", 2, QStringLiteral("13900000003"));   // the row counts as typed
        cell(v, c.field, 2, QString::fromUtf8(c.value));
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(v.OnSaveBatInp(), 0);
        ASSERT_GE(boxes.count(), 1);
        EXPECT_TRUE(boxes.last().text.contains(QString::fromUtf8(c.message))) << qPrintable(boxes.last().text);
        EXPECT_EQ(cellVal(v, c.field, 2), QString::fromUtf8(c.value));
        // The two valid rows are not stored either: one bad row stops the whole batch.
        EXPECT_EQ(rows(QStringLiteral("select custId from customer")), QStringList{QStringLiteral("K1")});
        EXPECT_EQ(agent->GetTransDepth(), 0);
    }
}

KPVT_ENGINES(SingleBatch);



} // namespace singletable_test
