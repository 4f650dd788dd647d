// The bill view over an in-memory page: its command list, the page switch and the input pages of the
// shipped bills and of catalogue variations, on SQLite and PostgreSQL.
#include "tests/core/views/BillViewFixture.h"

namespace billview_test {

using namespace kpbvt;

// ---- command list and page switch ----

TEST_P(BillView, CommandListHasTheThirtyFourWordsInOrder)
{
    using K = KpPageCommand;
    // The list is compared by position, so adding or moving a command means changing this table
    // too. An Action cancels the navigation once it has run; a Gate does so depending on its
    // answer, as the dispatch test shows.
    const std::vector<std::pair<const char *, K::Kind>> expected = {
        {"save", K::Action},       {"svAndPrint", K::Action}, {"pickdate", K::Action},   {"picktime", K::Action},
        {"pickmonth", K::Action},  {"getfkinfo", K::Action},  {"fkblur", K::Action},     {"selCtlFoc", K::Action},
        {"ajustSelCtrl", K::Action}, {"clearCtrl", K::Action}, {"query", K::Gate},       {"procImg", K::Action},
        {"procAttach", K::Action}, {"refresh", K::Action},    {"detailquery", K::Gate},  {"autoload|", K::Action},
        {"ALAss", K::Action},      {"importData", K::Action}, {"expQryData", K::Action}, {"print", K::Action},
        {"mdfyass", K::Gate},      {"modify", K::Gate},       {"traverse", K::Action},   {"svmdfy", K::Gate},
        {"selectAll", K::Action},  {"delete", K::Action},     {"exit", K::Action},       {"modCfg", K::Action},
        {"help", K::Action},       {"reqPop", K::Action},     {"bigtxt", K::Action},     {"ctmID", K::Action},
        {"audit", K::Gate},        {"cancelAudit", K::Gate},
    };
    TestBillView v;
    const KpPageCommandList &l = v.PageCommands();
    // Asserted, not just expected, because the loop indexes both lists with the same i.
    ASSERT_EQ(l.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(l[qsizetype(i)].name, QString::fromLatin1(expected[i].first)) << i;
        EXPECT_EQ(l[qsizetype(i)].kind, expected[i].second) << expected[i].first;
        EXPECT_TRUE(bool(l[qsizetype(i)].handler)) << expected[i].first;
    }
}

// The page sends commands as navigations to about:blank plus a word. The test checks which
// operation each one starts and whether the navigation is then cancelled.
TEST_P(BillView, DispatchCancelsOrProceedsAsEachWordSays)
{
    TestBillView v;
    v.m_nDOID = DO_CONSUL;
    QStringList ran;
    // Captured by reference, so changing it further down changes what detailQuery answers without
    // replacing the operation.
    int dqAnswer = 0;
    KpBillViewOps &ops = KP_BillViewOps();
    ops.detailQuery = [&](CMainDetailView *, const QString &c) { ran << u"dq:"_s + c; return dqAnswer; };
    ops.autoLoad = [&](CMainDetailView *, const QString &c) { ran << u"al:"_s + c; };
    ops.autoLoadAssist = [&](CMainDetailView *, const QString &c) { ran << u"ala:"_s + c; };
    ops.print = [&](CMainDetailView *w) { ran << QStringLiteral("print%1").arg(w->m_nPrintKind); };
    // Words match without regard to case and may be followed by arguments. For print the number
    // after the question mark is the kind: none gives 1, "2" gives 2, and "x", which is no number,
    // gives 0. Unknown words start nothing and let the navigation go on.
    const struct {
        const char *url;
        const char *ran;   // "" nothing of the operations
        bool cancelled;
    } cases[] = {
        {"about:blanksave", "save0", true},
        {"about:blankSaVe?x", "save0", true},
        {"about:blanksvAndPrint", "save1", true},
        {"about:blanksvmdfy", "svmdfy", true},         // answers 0
        {"about:blankdetailquery?47;1;1", "dq:detailquery?47;1;1", true},   // answers 0
        {"about:blankautoload|visitWay", "al:autoload|visitWay", true},
        {"about:blankautoload", "", false},            // the bar belongs to the word
        {"about:blankALAss3,4", "ala:ALAss3,4", true},
        {"about:blankprint", "print1", true},
        {"about:blankprint?2", "print2", true},
        {"about:blankprint?x", "print0", true},
        {"about:blankprint?3/home/a.cfg", "print3", true},
        {"about:blankstat?1;3", "", false},
        {"about:blanknothing", "", false},
    };
    for (const auto &c : cases) {
        ran.clear();
        v.ran.clear();
        EXPECT_EQ(v.OnBeforeNavigate2(QString::fromUtf8(c.url)), c.cancelled) << c.url;
        // Entries recorded by the view come first, then those of the replaced operations; each
        // case fills one of the two lists at most.
        EXPECT_EQ((v.ran + ran).join(u','), QString::fromUtf8(c.ran)) << c.url;
    }
    // svmdfy is a Gate: with the answer 1 the navigation goes on, while the answer 0 in the table
    // above cancelled it.
    v.saveModifyAnswer = 1;
    EXPECT_FALSE(v.OnBeforeNavigate2(QStringLiteral("about:blanksvmdfy")));
    // The print command is kept with its argument, and the commands that came after the last print
    // did not overwrite it.
    EXPECT_EQ(v.m_strPrintCmd, QStringLiteral("print?3/home/a.cfg"));
    dqAnswer = 1;
    EXPECT_FALSE(v.OnBeforeNavigate2(QStringLiteral("about:blankDetailQuery?47;1;0")));
    // an auto-load needs a page
    struct NoPage : TestBillView {
        kp::html::HtmlDocument *GetHtmlDocument() const override { return nullptr; }
    } bare;
    ran.clear();
    // The command is still cancelled as an Action, but the operation behind it does not run.
    EXPECT_TRUE(bare.OnBeforeNavigate2(QStringLiteral("about:blankautoload|x")));
    EXPECT_TRUE(ran.isEmpty());
}

// Follows one view through a chain of page switches. Each step starts from the mode, layout and
// list state left by the one before, so the order of the calls is part of the test.
TEST_P(BillView, PageSwitchBuildsThePageOfTheNewMode)
{
    // Stored in the fixture's view, because value() reads the page from there.
    TestBillView &v = *(view = std::make_unique<TestBillView>());
    v.m_nDOID = DO_CONSUL;
    v.ShowPageForMode(QStringLiteral("about:blank"));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_INPUT);
    EXPECT_EQ(value(QStringLiteral("currMode")), QStringLiteral("input"));

    v.ShowPageForMode(QStringLiteral("about:blankquery?1;3"));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_QUERY);
    v.ShowPageForMode(QStringLiteral("about:blankdetailquery?47;1;1"));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_DETAILQUERY);
    // Each entry gives the reload flag, the detail flag and the detail object: "1,1,47" is the
    // detail-query list of 47, freshly loaded.
    EXPECT_EQ(v.lists, (QStringList{u"1,0,0"_s, u"1,1,47"_s}));
    v.ShowPageForMode(QStringLiteral("about:blankstat?1;3"));
    // stat is no page of this view, so the mode stays what it was.
    EXPECT_EQ(v.m_nCurrMode, KP_PM_DETAILQUERY);

    // back from a modification saved over the detail-query list: one reload, then none
    v.lists.clear();
    v.m_nDetailDOID = DO_CONSUL_DQ;
    v.m_bReloadList = 1;
    v.ShowPageForMode(QStringLiteral("about:blankbacktoquery"));
    v.ShowPageForMode(QStringLiteral("about:blankBackToQuery"));
    // The first return uses up m_bReloadList, so the second shows the same list without loading it
    // again. The different spelling of the two commands makes no difference.
    EXPECT_EQ(v.lists, (QStringList{u"1,1,47"_s, u"0,1,47"_s}));
    EXPECT_EQ(v.m_nCurrMode, KP_PM_DETAILQUERY);
    // to the main list, not reloaded
    v.lists.clear();
    v.m_nDetailDOID = 0;
    v.ShowPageForMode(QStringLiteral("about:blankbacktoquery"));
    EXPECT_EQ(v.lists, QStringList{u"0,0,0"_s});
    EXPECT_EQ(v.m_nCurrMode, KP_PM_QUERY);
    // opened for one record: the parameters are cleared and the input page follows
    v.lists.clear();
    v.m_stOpenParam.SetRecordKey(QStringLiteral("ZX0001"));
    v.ShowPageForMode(QStringLiteral("about:blankbacktoquery"));
    EXPECT_TRUE(v.lists.isEmpty());
    // The whole parameter block equals a new one, so the record key set above cannot reopen the
    // bill later.
    EXPECT_TRUE(v.m_stOpenParam == _stViewOpenParam());
    EXPECT_EQ(v.m_nCurrMode, KP_PM_INPUT);

    // a modify page of a bill that is gone: back to the list with the message
    v.m_strRecordKey = QStringLiteral("ZX9999");
    v.m_strKeyCdtn = QStringLiteral(" custConsulId='ZX9999' ");
    // Puts the view into list layout first, so the two commands below can be told apart by the
    // layout they leave.
    v.CreateList();
    v.SetLayoutMode(1);
    {
        MessageBoxScript box;
        box.answer(IDOK);
        // The record condition matches nothing, so building the modify page ends with the message.
        v.ShowPageForMode(QStringLiteral("about:blanksvmdfy"));
        EXPECT_EQ(box.texts(), QStringList{u"您要查看的记录已经被删除！"_s});
    }
    EXPECT_EQ(v.m_nLayoutMode, 1);   // svmdfy stays in list mode
    {
        MessageBoxScript box;
        box.answer(IDOK);
        v.ShowPageForMode(QStringLiteral("about:blankmodify"));
    }
    // modify switched to the page layout before it found the bill gone, unlike svmdfy.
    EXPECT_EQ(v.m_nLayoutMode, 0);
    // backtoinput leaves the list and builds the input page
    v.SetLayoutMode(1);
    v.m_nCurrMode = KP_PM_QUERY;
    v.ShowPageForMode(QStringLiteral("about:blankbacktoinput"));
    EXPECT_EQ(v.m_nLayoutMode, 0);
    EXPECT_EQ(v.m_nCurrMode, KP_PM_INPUT);
}

// ---- input pages ----

TEST_P(BillView, InputPagesOfTheShippedBills)
{
    // rowsEach depends on the number of detail tables here: five blank rows for a single one,
    // three each for two. dqDO is the object offered for a detail query, 0 for none.
    const struct {
        quint32 doid;
        std::vector<quint32> details;
        int rowsEach;
        int dqDO;
    } cases[] = {
        {DO_CONSUL, {DO_CONSUL_DET}, 5, int(DO_CONSUL_DQ)},
        {DO_PROJECT, {DO_PROJ_PART}, 5, 52},
        {DO_STAFF, {DO_STAFF_EDU, DO_STAFF_JOB}, 3, 0},
        {DO_QUOTA, {DO_QUOTA_DET}, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doid);
        input(c.doid);
        EXPECT_EQ(value(u"currMode"_s), u"input"_s);
        for (quint32 d : c.details) {
            // the title row, the empty rows and, with a sum flag, the sum row
            const bool sum = GetDOBlock(d)->hasSum.startsWith(u'1');
            // With five blank rows the table has six rows, or seven with a sum row. The counters
            // below count neither title nor sum.
            EXPECT_EQ(rows(d), 1 + c.rowsEach + (sum ? 1 : 0)) << d;
            EXPECT_EQ(value(kpdt::RowCount(d)), QString::number(c.rowsEach));
            EXPECT_EQ(value(kpdt::MaxRowIdx(d)), QString::number(c.rowsEach));
            EXPECT_TRUE(view->dom.element(kpdt::CurrRowIdx(d)));
            EXPECT_TRUE(pageText().contains(u"function "_s + kpdt::AddRowFunc(d)));
        }
        // A single table is served by the links in the command row. With two tables these
        // disappear and each frame row gets its own a_addRow, which makes two.
        const bool one = c.details.size() == 1;
        EXPECT_EQ(has("AddRowFuncName"), one);
        EXPECT_EQ(has("deleteRowofID"), one);
        EXPECT_EQ(view->dom.elementCount(u"a_addRow"_s), one ? 0 : 2);
        EXPECT_EQ(bool(view->dom.element(kpdt::DetailQueryMenu(quint32(c.dqDO)))), c.dqDO != 0);
        EXPECT_EQ(has("detailQuery"), c.dqDO != 0);
        for (const char *id : {"a_clear", "a_save", "query", "idQuery", "a_print", "a_exit", "frmMain", "beInited", "popFlag",
                               "ttLayer", "getFKLayer"})
            EXPECT_TRUE(has(id)) << id;
        // the page document read the page itself, into the tree gumbo makes of it
        EXPECT_TRUE(view->dom.lastPageReadOwn());
        // Parses the same text a second time with gumbo. Equal results show that the document's
        // own reader builds the same tree for these pages.
        DomDocument gumbo;
        gumbo.setOwnReader(false);
        ASSERT_EQ(gumbo.writePage(pageText()), 1);
        EXPECT_TRUE(view->dom.html() == gumbo.html());
    }
    // the staff bill: the first table's cells before the second's
    input(DO_STAFF);
    // Three rows are numbered 0 to 2, so index 2 is the last one in both tables and index 3 must
    // not exist.
    EXPECT_TRUE(has("startDate_2") && has("jobStartDate_2"));
    EXPECT_FALSE(has("startDate_3"));
    // the quota's money column sums up
    input(DO_QUOTA);
    EXPECT_TRUE(has("mtrlAmount_sum"));
}

// Walks through variations of the same bill by changing catalogue and settings between page
// builds. Each block undoes what the next must not see.
TEST_P(BillView, DetailTableSettingsAttachmentsAndHiddenTables)
{
    // five detail tables from the catalogue
    const quint32 five[] = {DO_CONSUL_DET, DO_STAFF_EDU, DO_STAFF_JOB, DO_PROJ_PART, DO_QUOTA_DET};
    // The slots are filled from the front; a 0 marks a free one, which is why the block is cleared
    // with zeros further down.
    std::copy_n(five, 5, va(DO_CONSUL).detailDO);
    input(DO_CONSUL);
    for (quint32 d : five)
        EXPECT_EQ(value(kpdt::RowCount(d)), u"3"_s) << d;
    EXPECT_EQ(view->dom.elementCount(u"a_addRow"_s), 5);
    EXPECT_FALSE(has("detailQuery"));   // the one of the frame rows only with one table

    // a hidden table with the sum flag adds only its sums; configured rows and captions
    std::fill_n(va(DO_CONSUL).detailDO, 5, 0u);
    va(DO_CONSUL).detailDO[0] = DO_CONSUL_DET;
    va(DO_CONSUL).detailDO[1] = DO_QUOTA_DET;
    exec(u"insert into _tq_sysModDTCfg (doName, dtName, dtCNName, ctmDtCNName, isShow, defRowCount) "
         "values ('custConsul', 'custConsulDet', '咨询回访记录', '回访', '是', 4)"_s);
    exec(u"insert into _tq_sysModDTCfg (doName, dtName, dtCNName, ctmDtCNName, isShow, defRowCount) "
         "values ('custConsul', 'quotaInfoDet', '定额明细', '', '否', 5)"_s);
    input(DO_CONSUL);
    // The title and the four configured rows; the default of five is overruled by defRowCount.
    EXPECT_EQ(rows(DO_CONSUL_DET), 5);
    // The helper answers -1 when the page has no such table, as opposed to one without rows.
    EXPECT_EQ(rows(DO_QUOTA_DET), -1);
    EXPECT_TRUE(has("mtrlAmount_sum"));
    // On an input page a hidden table leaves no row counter behind. The modify page differs: there
    // the counter exists and reads 0.
    EXPECT_FALSE(view->dom.element(kpdt::RowCount(DO_QUOTA_DET)));
    EXPECT_FALSE(has("a_addRow"));      // one table shown: the command row's links
    EXPECT_TRUE(has("AddRowFuncName"));

    // a detail marked read-only offers one row
    exec(u"delete from _tq_sysModDTCfg"_s);
    va(DO_CONSUL).detailDO[1] = 0;
    // The attribute is set for this one build and cleared before the check, because the same
    // definition serves the pages that follow.
    GetDOBlock(DO_CONSUL_DET)->doAttrs = u"readonly|"_s;
    input(DO_CONSUL);
    GetDOBlock(DO_CONSUL_DET)->doAttrs.clear();
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"1"_s);

    // attachments: one configured table gets them second with 5 rows, two get them third with 3
    g_bAttachFunc = 1;
    exec(u"insert into _tq_sysModCfg (doName, getNoWay, useSvAndPrint, defPrintST, enableAttach) values ('custConsul', 0, 0, 1, 1)"_s);
    exec(u"insert into _tq_sysModCfg (doName, getNoWay, useSvAndPrint, defPrintST, enableAttach) values ('staff', 0, 0, 1, 1)"_s);
    for (int build = 0; build < 2; ++build) {   // the same page again, once the catalogue lists the attachments
        SCOPED_TRACE(build);
        input(DO_CONSUL);
        EXPECT_EQ(value(kpdt::RowCount(DO_ATTACH)), u"5"_s);
        // The attachments count as a table of their own for the links: one configured table makes
        // two frame rows, the staff bill with two makes three.
        EXPECT_EQ(view->dom.elementCount(u"a_addRow"_s), 2);
        for (const char *name : {"AddRowFuncName", "deleteRowofID"})
            EXPECT_FALSE(has(name)) << name;
        EXPECT_FALSE(linkTo("明细查询</a>"));        // the frame row has the detail query
        EXPECT_TRUE(has("attachName_4"));
        input(DO_STAFF);
        EXPECT_EQ(value(kpdt::RowCount(DO_ATTACH)), u"3"_s);
        EXPECT_EQ(view->dom.elementCount(u"a_addRow"_s), 3);
    }
}

TEST_P(BillView, CommandLinksFollowRightsFlagsAndSettings)
{
    exec(u"insert into _tq_sysModCfg (doName, getNoWay, useSvAndPrint, defPrintST, enableAttach) values ('custConsul', 0, 1, 1, 0)"_s);
    g_nModCfgDOID = DO_SYSINFO;
    // Each case takes rights away, sets the flags byte and names ids that must or must not be on
    // the page. Removing one right should leave the unrelated links in place, so most cases check
    // both sides.
    const struct {
        const char *name;
        quint32 denied;         // rights held by none
        int flags;              // the view's flags byte
        std::vector<const char *> shown, absent;
    } cases[] = {
        {"all rights, save and print", 0, 0x11, {"a_save", "AddRowFuncName", "a_import", "query", "detailQuery", "a_print", "a_modCfg"}, {}},
        {"flags without 0x01 or 0x08: the normal print", 0, 0x10, {"a_print"}, {}},
        {"no add", KP_RIGHT_ADD, 0x11, {"a_print", "query"}, {"a_save", "AddRowFuncName", "deleteRowofID"}},
        {"no import", KP_RIGHT_IMPORT, 0x11, {"a_save"}, {"a_import"}},
        {"no import flag", 0, 0x01, {"a_save"}, {"a_import"}},
        {"no print", KP_RIGHT_PRN_BILL, 0x11, {"a_save"}, {"a_print", "print", "idPrintPopMenu"}},
        {"no query rights", KP_RIGHT_QRY | KP_RIGHT_DEL | KP_RIGHT_UPD | KP_RIGHT_PRN_STAT | KP_RIGHT_EXPORT, 0x11,
         {"a_save"}, {"query", "idQuery", "detailQuery"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Marks every right as controlled and then grants all but the denied ones, so a link can
        // vanish only because of the bit under test or the flags.
        va(DO_CONSUL).controlled = KP_RIGHT_MASK;
        va(DO_CONSUL).granted = KP_RIGHT_MASK & ~c.denied;
        va(DO_SYSINFO).granted = KP_RIGHT_MASK;
        // A new view for each case, so nothing the previous one worked out is reused.
        view = std::make_unique<TestBillView>();
        view->m_nDOID = DO_CONSUL;
        view->m_nDOFlags = c.flags;
        view->ShowInputPage();
        for (const char *id : c.shown)
            EXPECT_TRUE(has(id)) << id;
        for (const char *id : c.absent)
            EXPECT_FALSE(has(id)) << id;
    }
    // save-and-print replaces the print link where it applies
    input(DO_CONSUL);
    // With the setting useSvAndPrint the flags decide: 0x11 gives the save-and-print link, 0x10
    // alone the plain print link with kind 1.
    EXPECT_TRUE(linkTo("javascript:onSvAndPrint()"));
    view->m_nDOFlags = 0x10;
    view->ShowInputPage();
    EXPECT_TRUE(linkTo("javascript:onPrint(1)"));
    // a "v_" table offers no save, rows or import
    GetDOBlock(DO_CONSUL)->tableName = u"v_custConsul"_s;
    input(DO_CONSUL);
    for (const char *id : {"a_save", "AddRowFuncName", "a_import"})
        EXPECT_FALSE(has(id)) << id;
    EXPECT_FALSE(linkTo("javascript:onSvAndPrint()"));
    GetDOBlock(DO_CONSUL)->tableName = u"custConsul"_s;
    // "NoAddDelButton" on the detail
    special.insert(special.end() - 1, {DO_CONSUL_DET, u"|NoAddDelButton=true|"_s});
    // The insertion may have moved the vector's storage, so the catalogue has to be given the new
    // address.
    KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, cat.data(), special.data(), g_arrKpModule);
    input(DO_CONSUL);
    EXPECT_FALSE(has("AddRowFuncName"));
    EXPECT_TRUE(has("a_save"));
}

TEST_P(BillView, ReceiptAndCustomPrintMenus)
{
    va(DO_CONSUL).flags = 0x91;
    // enableSTPrint works the other way round than it reads: with 0 the receipt item onPrint(0) is
    // offered, and the update to 1 below removes it.
    exec(u"insert into _tq_stPrintCfg (doName, enableSTPrint, printWhenSave, dtRowPerRec) values ('custConsul', 0, 0, 0)"_s);
    HeadHooker h;
    // The hooker is a local object, so the pointer is cleared at the end of the test before it
    // goes out of scope.
    va(DO_CONSUL).hooker = &h;
    input(DO_CONSUL);
    EXPECT_TRUE(has("idPrintPopMenu"));
    EXPECT_TRUE(linkTo("popMenu(this,'idPrintPopMenu','center')"));
    EXPECT_TRUE(linkTo("onPrint(0)"));
    // the hooker provides no print: neither link nor menu
    h.print = 0;
    input(DO_CONSUL);
    EXPECT_FALSE(has("idPrintPopMenu"));
    EXPECT_FALSE(has("a_print") || has("print"));
    // receipts off, a custom layout: the menu without its receipt item
    h.print = 1;
    exec(u"update _tq_stPrintCfg set enableSTPrint=1"_s);
    // The changed setting is tested with a new view, which also carries the flag for a custom
    // layout. Its menu then holds onPrint(2) but no receipt.
    view = std::make_unique<TestBillView>();
    view->m_nDOID = DO_CONSUL;
    view->m_bHasCtmPrint = 1;
    view->ShowInputPage();
    EXPECT_TRUE(has("idPrintPopMenu"));
    EXPECT_FALSE(linkTo("onPrint(0)"));
    EXPECT_TRUE(linkTo("onPrint(2)"));
    va(DO_CONSUL).hooker = nullptr;
}

TEST_P(BillView, HooksOfHeadTitleFootAndScript)
{
    HeadHooker h;
    va(DO_CONSUL).hooker = &h;
    input(DO_CONSUL);
    // Head, title and foot each bring an element with an id of its own, so their presence can be
    // checked one by one.
    EXPECT_TRUE(has("hh") && has("ht") && has("hf"));
    EXPECT_TRUE(linkTo("<font class='headAndFootAddInfo'><span id=hh>"));
    EXPECT_TRUE(linkTo("function hookerExt()"));
    // the override flag drops the head; a title answered 0 gives the caption
    h.headReplace = 1;
    h.titleRc = 0;
    input(DO_CONSUL);
    EXPECT_FALSE(has("hh"));
    EXPECT_FALSE(has("ht"));
    EXPECT_TRUE(linkTo("<DIV align=center>客户咨询</DIV>"));
    va(DO_CONSUL).hooker = nullptr;
}

TEST_P(BillView, PresetValuesFillOnePage)
{
    // Presets are pairs of field and value. A leading 0 switches them off, a last item without a
    // value is dropped, and unknown fields are ignored. In the third case quotes get a backslash
    // and the opening bracket of the script tag becomes \x3C, so the value cannot end the script.
    const struct {
        const char *presets;
        const char *contains;   // "" none
    } cases[] = {
        {"custName|蓝湾|consulWay|电话|", "frmMain.custName.value='蓝湾';"},
        {"0custName|蓝湾|", ""},
        {"custName|O'Brien \"x\"</script>|receiver", "frmMain.custName.value='O\\'Brien \\\"x\\\"\\x3C/script>';"},
        {"noSuchField|x|", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.presets);
        view = std::make_unique<TestBillView>();
        view->m_nDOID = DO_CONSUL;
        view->m_stOpenParam.SetNavCondition(QString::fromUtf8(c.presets));
        // Read before the page is shown, because showing it uses the presets up. The last two
        // checks confirm this: the condition is empty and the page text built afterwards no longer
        // sets the field.
        const QString html = pageText();
        view->ShowInputPage();
        if (*c.contains)
            EXPECT_TRUE(html.contains(QString::fromUtf8(c.contains))) << html.mid(html.indexOf(u"CodeAfterDetail(){"_s), 600).toStdString();
        else
            EXPECT_FALSE(html.contains(u"frmMain.custName.value"_s));
        EXPECT_FALSE(html.contains(u"receiver.value"_s));   // the odd last item is dropped
        EXPECT_FALSE(html.contains(u"noSuchField"_s));
        EXPECT_TRUE(view->m_stOpenParam.navCondition.isEmpty());
        EXPECT_FALSE(pageText().contains(u"frmMain.custName.value"_s));
    }
}

// When the settings cannot be read, neither the page nor the mode may change; otherwise the mode
// would belong to a page that was never written.
TEST_P(BillView, FailedSettingsLeaveThePage)
{
    input(DO_CONSUL);
    // A marker page: currMode still reading "before" shows later that nothing was written over it.
    view->dom.writePage(u"<html><body><input name=currMode value=before></body></html>"_s);
    view->m_nCurrMode = KP_PM_QUERY;
    if (pg())
        return;   // the server's database is shared by the cases
    // Without this table the detail settings cannot be read, which makes the next build fail.
    exec(u"drop table _tq_sysModDTCfg"_s);
    {
        MessageBoxScript box;
        box.answerRest(IDOK);
        view->ShowInputPage();
    }
    EXPECT_EQ(value(u"currMode"_s), u"before"_s);
    EXPECT_EQ(view->m_nCurrMode, KP_PM_QUERY);
}

KPVT_ENGINES(BillView);

} // namespace billview_test

namespace billview_test {

// ---- modify pages ----

TEST_P(BillModify, StoredRowsEmptyRowsAndReadOnlyPages)
{
    // The bill starts with three stored visits, so two blank rows fill the page up to five: index
    // 2 is stored, index 4 is blank, and index 5 does not exist.
    modify();
    EXPECT_EQ(value(u"currMode"_s), u"modify"_s);
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"5"_s);
    EXPECT_EQ(value(kpdt::MaxRowIdx(DO_CONSUL_DET)), u"5"_s);
    EXPECT_TRUE(view->dom.element(kpdt::DeletedRowsID(DO_CONSUL_DET)));
    EXPECT_EQ(value(u"visitor_2"_s), u"李4"_s);
    // The key field tells a stored row from a blank one: filled for the first, empty for the
    // second.
    EXPECT_FALSE(value(u"custConsulDetId_2"_s).isEmpty());   // a stored row
    EXPECT_TRUE(has("visitor_4"));
    EXPECT_TRUE(value(u"custConsulDetId_4"_s).isEmpty());    // an empty row
    EXPECT_FALSE(has("visitor_5"));
    for (const char *id : {"a_save", "a_back", "a_exit", "AddRowFuncName", "deleteRowofID"})
        EXPECT_TRUE(has(id)) << id;
    EXPECT_FALSE(modifyText().contains(u"javascript:onTraverse("_s));   // opened by key

    // seven stored rows: no empty row
    addRows(4);
    modify();
    // Three rows and four more make seven. That is beyond five already, so no blank row is added.
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"7"_s);
    EXPECT_FALSE(has("visitor_7"));

    // without the update right: read-only, no empty rows, no save or row buttons, no check scripts
    va(DO_CONSUL).controlled = KP_RIGHT_MASK;
    // Takes away the update right alone, so what follows is due to that bit. The seven stored rows
    // remain visible.
    va(DO_CONSUL).granted = KP_RIGHT_MASK & ~KP_RIGHT_UPD;
    modify();
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"7"_s);
    for (const char *id : {"a_save", "AddRowFuncName", "deleteRowofID"})
        EXPECT_FALSE(has(id)) << id;
    const QString ro = modifyText();
    EXPECT_FALSE(ro.contains(u"function onSvMdfy"_s));
    EXPECT_FALSE(ro.contains(u"function "_s + kpdt::AddRowFunc(DO_CONSUL_DET)));
    EXPECT_TRUE(ro.contains(u"function onExit"_s) || ro.contains(u"onExit()"_s));
    EXPECT_EQ(view->dom.attribute(view->dom.element(u"visitor_0"_s), u"readOnly"_s), u"true"_s);

    // approval past its first step: read-only whatever the rights
    va(DO_CONSUL).granted = KP_RIGHT_MASK;
    DbError err;
    // On the shared server the table may be left from another run, and the create statement below
    // would then fail.
    ASSERT_TRUE(agent->GetConn()->execute(u"DROP TABLE IF EXISTS custconsul_auditrec"_s, &err, {}, true)) << qPrintable(err.message);
    exec(u"delete from _tq_auditCfg"_s);
    exec(u"delete from billAuditState"_s);
    exec(u"create table custConsul_auditRec (auditRecId COUNTER NOT NULL PRIMARY KEY, billId TEXT(60), auditStep LONG, "
         "auditDate DATETIME, auditor TEXT(60), auditResult TEXT(20), mem1 TEXT(200), mem2 TEXT(200))"_s);
    exec(u"insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 1, '指定人员之一', '张三')"_s);
    exec(u"insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 2, '指定人员之一', '王五')"_s);
    // The bill stands at step 2 of 2, past the first step, and is therefore closed for changes.
    exec(u"insert into billAuditState (doName, billId, auditStepCfged, currAuditStep) values ('custConsul', 'ZX0001', 2, 2)"_s);
    const int audit = g_bAuditFunc;
    g_bAuditFunc = 1;
    modify();
    // The flag is global, so it is on just while this one page is built, and it is reset before
    // the checks.
    g_bAuditFunc = audit;
    exec(u"drop table custConsul_auditRec"_s);
    exec(u"delete from billAuditState"_s);
    EXPECT_FALSE(has("a_save"));
    EXPECT_FALSE(has("visitor_7"));   // no empty rows
    EXPECT_EQ(view->dom.attribute(view->dom.element(u"visitor_0"_s), u"readOnly"_s), u"true"_s);
}

TEST_P(BillModify, HiddenSumTableAndTraverseButtons)
{
    // a hidden table that feeds sums: its sum inputs, no rows
    _st_adbdd_do_ *blk = GetDOBlock(DO_CONSUL_DET);
    _st_adbdd_field_ *way = FindField(GetDOFields(DO_CONSUL_DET), u"visitWay"_s);
    const QString type = way->dataType;
    blk->hasSum = u"1"_s;
    // Makes visitWay a summed column for one build. Together with hasSum this is what keeps a
    // trace of the hidden table on the page; both are restored before the checks.
    way->dataType = u"int||sum"_s;
    exec(u"insert into _tq_sysModDTCfg (doName, dtName, dtCNName, ctmDtCNName, isShow, defRowCount) "
         "values ('custConsul', 'custConsulDet', '咨询回访记录', '', '否', 5)"_s);
    // With false the bill is opened from the list and not by its key, which is also what brings
    // the traverse buttons below.
    modify(false);
    blk->hasSum.clear();
    way->dataType = type;
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"0"_s);
    // The hidden table has no rows on the page, but the sum input that other fields rely on is
    // there.
    EXPECT_TRUE(has("visitWay_sum"));
    EXPECT_EQ(rows(DO_CONSUL_DET), -1);
    exec(u"delete from _tq_sysModDTCfg"_s);

    // the first row of three: first and previous are pictures, next and last links
    modify(false);
    const QString first = modifyText();
    // At the first row the two backward buttons are plain pictures without a link, while the
    // commands 3 and 4 for next and last remain active.
    EXPECT_TRUE(first.contains(u"first1.gif"_s) && first.contains(u"prev1.gif"_s));
    EXPECT_TRUE(first.contains(u"javascript:onTraverse(3)"_s) && first.contains(u"javascript:onTraverse(4)"_s));
    // The last of the three rows, where the picture is reversed: the forward buttons are dead and
    // the way back is open.
    selected = 2;
    modify(false);
    const QString last = modifyText();
    EXPECT_TRUE(last.contains(u"javascript:onTraverse(1)"_s) && last.contains(u"next1.gif"_s) && last.contains(u"last1.gif"_s));
}

KPVT_ENGINES(BillModify);

} // namespace billview_test

namespace billview_test {

// ---- saving a modified bill ----

TEST_P(BillModifySave, ChangedNewAndDeletedRowsAndTheMainRecord)
{
    // The page starts with three stored visits at 0 to 2 and blank rows at 3 and 4. The edits
    // below give one row of each kind: changed, deleted, untouched and new.
    modify();
    set(u"receiver"_s, u"海天'\"<>&</script>"_s);
    set(u"visitor_0"_s, u"张二"_s);
    // The remaining rows keep their numbers, so the page then has a gap at 1 that the save must
    // cope with.
    deleteRow(1);
    set(u"visitor_3"_s, u"赵六"_s);
    set(u"visitDate_3"_s, u"2026-12-09"_s);
    // the last empty row goes too: on DomDocument its choice list reads its first item, as if chosen
    auto tr4 = view->dom.parentOf(view->dom.parentOf(view->dom.element(u"visitor_4"_s)));
    view->dom.removeElement(tr4);
    {
        MessageBoxScript box;
        box.answer(IDOK);
        // The qualified name calls the bill view's own save and goes past an override in the
        // test's view class.
        EXPECT_EQ(view->CMainDetailView::OnSaveModify(), 1);
        EXPECT_EQ(box.texts(), QStringList{u"保存成功！"_s});
    }
    // In key order: row 0 changed, row 1 gone, row 2 as it was, and the blank row 3 inserted as
    // the newest.
    EXPECT_EQ(visits(), (QStringList{u"ZX0001:张二"_s, u"ZX0001:李4"_s, u"ZX0001:赵六"_s}));
    // Despite its name the helper returns what was typed into receiver, so this compares the
    // special characters as stored.
    EXPECT_EQ(custName("ZX0001"), u"海天'\"<>&</script>"_s);
    // Tells the list behind the page to load once more on the way back, which the page switch test
    // follows up.
    EXPECT_EQ(view->m_bReloadList, 1);
    EXPECT_EQ(g_pDataAgent->GetTransDepth(), 0);
    // the rebuilt page shows what was stored, as text
    view->ShowModifyPage();
    EXPECT_EQ(value(u"receiver"_s), u"海天'\"<>&</script>"_s);
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"5"_s);
}

TEST_P(BillModifySave, AnotherBillNamedByThePageAndAStaleApprovalChangeNothing)
{
    // The second bill is stored without a receiver. An empty answer for it at the end therefore
    // proves that the save did not write to it.
    exec(u"insert into custConsul (custConsulId, consulDate, custName, consulWay, isAudited, operator) "
         "values ('ZX0002', '2026-12-01', '别家', '电话', 0, '张三')"_s);
    modify();
    set(u"custConsulId"_s, u"ZX0002"_s);
    set(u"receiver"_s, u"改名"_s);
    {
        MessageBoxScript box;
        box.answerRest(IDOK);
        // The result is left open on purpose of the check: what counts is that the bill named by
        // the page is not the one changed.
        view->CMainDetailView::OnSaveModify();
    }
    EXPECT_TRUE(custName("ZX0002").isEmpty());

    // approved past step 1 after the page was written: nothing is written, nothing said
    modify();
    set(u"receiver"_s, u"迟到的修改"_s);
    set(u"visitor_0"_s, u"迟到"_s);
    DbError err;
    ASSERT_TRUE(agent->GetConn()->execute(u"DROP TABLE IF EXISTS custconsul_auditrec"_s, &err, {}, true));
    exec(u"delete from _tq_auditCfg"_s);
    exec(u"delete from billAuditState"_s);
    exec(u"insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 1, '指定人员之一', '张三')"_s);
    exec(u"insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 2, '指定人员之一', '王五')"_s);
    // Moves the approval on while the page is still the editable one written before, so the save
    // must look at the current state and not rely on what the page allowed.
    exec(u"insert into billAuditState (doName, billId, auditStepCfged, currAuditStep) values ('custConsul', 'ZX0001', 2, 2)"_s);
    const int audit = g_bAuditFunc;
    g_bAuditFunc = 1;
    const QStringList before = visits();
    const QString name = custName("ZX0001");
    // Runs without a message script, since this refusal shows no box.
    EXPECT_EQ(view->CMainDetailView::OnSaveModify(), 0);
    g_bAuditFunc = audit;
    exec(u"delete from billAuditState"_s);
    exec(u"delete from _tq_auditCfg"_s);
    EXPECT_EQ(visits(), before);
    EXPECT_EQ(custName("ZX0001"), name);
    EXPECT_EQ(g_pDataAgent->GetTransDepth(), 0);
}

TEST_P(BillModifySave, BadInputLeavesTheBill)
{
    // Both cases also change visitor_0 to a valid value, so they show that a good row is not
    // stored when another part of the page is refused. The second value is no list of row ids and
    // must stop the save, not take part in a delete.
    const struct {
        const char *name;
        const char *control, *value;
    } cases[] = {
        {"a required field of a stored row cleared", "visitDate_0", ""},
        {"a malformed deleted-row list", "deletedRowsID_46", "1) or (1=1,"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the page anew from the stored rows, so the bad value of the first case is gone.
        modify();
        const QStringList before = visits();
        set(u"visitor_0"_s, u"改了"_s);
        set(QString::fromLatin1(c.control), QString::fromUtf8(c.value));
        MessageBoxScript box;
        box.answerRest(IDOK);
        EXPECT_EQ(view->CMainDetailView::OnSaveModify(), 0);
        EXPECT_EQ(visits(), before);
        // After a refusal the page is not rebuilt, so the user can correct the input and save
        // again.
        EXPECT_EQ(value(u"visitor_0"_s), u"改了"_s);   // the page as typed
    }
}

TEST_P(BillModifySave, HooksRunInTheirOrderAndARefusalRollsBack)
{
    QStringList calls;
    // Both hookers write into the same list, which makes the order between main record and detail
    // rows visible.
    OrderHooker main(calls, "main"), det(calls, "det");
    va(DO_CONSUL).hooker = &main;
    va(DO_CONSUL_DET).hooker = &det;
    modify();
    set(u"visitor_0"_s, u"张二"_s);
    deleteRow(1);
    set(u"visitor_3"_s, u"赵六"_s);
    // Takes out the last blank row, which would otherwise count as filled in and add a second
    // insert to the expected calls.
    view->dom.removeElement(view->dom.parentOf(view->dom.parentOf(view->dom.element(u"visitor_4"_s))));
    {
        MessageBoxScript box;
        box.answer(IDOK);
        EXPECT_EQ(view->CMainDetailView::OnSaveModify(), 1);
    }
    // Deletions come first, then updates and inserts in page order, and the main record last. Row
    // 2 goes through the update hooks although nothing was typed into it, and there are no calls
    // for index 1 as its row was deleted.
    const QStringList expected = {
        u"main.OnMDUpdBegin"_s,
        u"det.VerifyDel"_s, u"det.TrgInsteadDel"_s, u"det.TrgForDel"_s,              // the listed deleted row
        u"det.VerifyUpd(0)"_s, u"det.TrgInsteadUpd(0)"_s, u"det.TrgForUpd(0)"_s,     // rows in page order
        u"det.VerifyUpd(2)"_s, u"det.TrgInsteadUpd(2)"_s, u"det.TrgForUpd(2)"_s,
        u"det.VerifyIns"_s, u"det.TrgInsteadIns"_s, u"det.TrgForIns(3)"_s,   // keyed once inserted
        u"main.VerifyUpd"_s, u"main.TrgInsteadUpd"_s, u"main.TrgForUpd"_s,
    };
    QStringList seen = calls;
    // Cuts the bracketed part off the main hooker's entries, so "main.TrgForUpd(...)" compares as
    // "main.TrgForUpd". The detail entries keep theirs, since the row number matters there.
    for (QString &c : seen)
        if (c.startsWith(u"main."_s))
            c = c.section(u'(', 0, 0);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(visits().size(), 3);

    // an instead-trigger setting ok 0 rolls the whole bill back
    det.okAt = u"TrgInsteadIns"_s;
    modify();
    const QStringList before = visits();
    set(u"visitor_0"_s, u"又改"_s);
    set(u"visitor_3"_s, u"钱七"_s);
    {
        MessageBoxScript box;
        box.answerRest(IDOK);
        EXPECT_EQ(view->CMainDetailView::OnSaveModify(), 0);
        EXPECT_EQ(box.texts().value(0), u"保存失败！"_s);
    }
    EXPECT_EQ(visits(), before);
    EXPECT_EQ(g_pDataAgent->GetTransDepth(), 0);
    // Both hookers are local objects, so the catalogue must let go of them before the test
    // returns.
    va(DO_CONSUL).hooker = nullptr;
    va(DO_CONSUL_DET).hooker = nullptr;
}

KPVT_ENGINES(BillModifySave);

} // namespace billview_test
