// The list modes of a form view on a real database and a real list control: the page strip and its
// buttons, the query ways, refresh, opening a listed row, the read-only test and the view commands.
#include "tests/core/views/ListPageFixture.h"

namespace listpage_test {

// The addresses are compared as whole strings and in page order against hrefs(), so a changed
// argument such as onPrint(1) or a moved button fails the tests that use them.
const QString kBack = QStringLiteral("javascript:onBack()"), kRefresh = QStringLiteral("javascript:onRefresh()"),
              kModify = QStringLiteral("javascript:onModify()"), kSelAll = QStringLiteral("javascript:onSelectAll()"),
              kDel = QStringLiteral("javascript:onDelete()"), kImport = QStringLiteral("javascript:onImport()"),
              kExport = QStringLiteral("javascript:onExpQryData()"), kPrint = QStringLiteral("javascript:onPrint(1)"),
              kExit = QStringLiteral("javascript:onExit()"), kQry = QStringLiteral("javascript:onQuery(0,0)");

// Sets rights, view flags and the hooker's print answer on one view, rebuilds the page with
// ShowListPage for each case and compares the complete link list, so an extra, missing or
// reordered button is caught.
TEST_P(ListPage, StripButtonsFollowRightsAndFlags)
{
    // A right is withheld when its bit is in controlled and not in granted; a bit left out of
    // controlled is held without any grant. With controlled = KP_RIGHT_ADD and granted = 0 the add
    // button goes, with controlled = 0 it stays.
    struct Case {
        const char *name;
        quint32 doid;
        int flags;
        quint32 controlled, granted;
        int qryPrint;
        bool add;
        QStringList links;
    };
    const QStringList all = {kQry, kBack, kRefresh, kModify, kSelAll, kDel, kImport, kExport, kPrint, kExit};
    // Select-all and delete disappear together: without check boxes or without the plain delete
    // right there are no rows to mark for deletion.
    const QStringList noSel = {kQry, kBack, kRefresh, kModify, kImport, kExport, kPrint, kExit};
    // Some rows carry more than their name says. The log view keeps KP_DOF_IMPORT and still
    // expects neither import nor add, and the row with import and print withheld has no
    // KP_DOF_RECORD and expects no add button although that right is not controlled.
    const Case cases[] = {
        {"every right", DO_BILL, KP_DOF_RECORD | KP_DOF_IMPORT, 0, 0, 1, true, all},
        {"add withheld", DO_BILL, KP_DOF_RECORD | KP_DOF_IMPORT, KP_RIGHT_ADD, 0, 1, false, all},
        {"no check boxes", DO_BILL, KP_DOF_RECORD | KP_DOF_IMPORT | 0x40, 0, 0, 1, true, noSel},
        {"only delete-others", DO_BILL, KP_DOF_RECORD | KP_DOF_IMPORT, KP_RIGHT_DEL, KP_RIGHT_DEL_OTHER, 1, true, noSel},
        {"log view", DO_BILL, KP_DOF_RECORD | KP_DOF_IMPORT | KP_DOF_LOG, 0, 0, 1, false,
         {kQry, kBack, kRefresh, kModify, kSelAll, kDel, kExport, kPrint, kExit}},
        {"no import flag, no export, hooker refuses list print", DO_BILL, KP_DOF_RECORD, KP_RIGHT_EXPORT, 0, 0, true,
         {kQry, kBack, kRefresh, kModify, kSelAll, kDel, kExit}},
        {"import and print withheld", DO_BILL, KP_DOF_IMPORT, KP_RIGHT_IMPORT | KP_RIGHT_PRN_STAT, 0, 1, false,
         {kQry, kBack, kRefresh, kModify, kSelAll, kDel, kExport, kExit}},
        {"a v_ table", DO_VIEW, KP_DOF_RECORD, 0, 0, 1, false, {kQry, kBack, kRefresh, kModify, kSelAll, kDel, kExport, kPrint, kExit}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->m_nDOID = c.doid;
        view->m_nDOFlags = c.flags;
        cat->va[c.doid].controlled = c.controlled;
        cat->va[c.doid].granted = c.granted;
        billHooker.qryPrint = c.qryPrint;
        view->ShowListPage(0, 0, 0);
        EXPECT_EQ(hrefs(), c.links);
        // The add button is recognised by the file name of the page's first image, because the
        // link lists leave it out. Where adding is not offered, the first image has to be a
        // different one.
        EXPECT_EQ(firstImage().endsWith(QLatin1String("\\interface\\image\\add.gif")), c.add) << firstImage().toStdString();
        EXPECT_EQ(view->dom.attribute(view->dom.element(QStringLiteral("currMode")), QStringLiteral("value")), QStringLiteral("query"));
        // The rights are stored per object id and the last case switches to DO_VIEW, so the entry
        // just used is cleared here instead of staying behind under the old id.
        cat->va[c.doid].controlled = cat->va[c.doid].granted = 0;
    }
}

TEST_P(ListPage, HookerButtonsAndTheDetailQueryStrip)
{
    // 4 strings add nothing, 6 add two buttons before the standard one.
    billHooker.lists.insert(QStringLiteral("refresh"), {"11", "a.gif", "甲", "x"});
    // A hooker button takes three strings: id, image and caption. These six therefore give
    // ctmID?21 and ctmID?22, in that order, directly before the exit link.
    billHooker.lists.insert(QStringLiteral("exit"), {"21", "b.gif", "乙", "22", "c.gif", "丙"});
    // The condition text is already HTML: &amp; is written to the page as it is and reads back as
    // a plain & through innerText. Escaping it a second time would break the comparison below.
    view->m_strCdtnText = QStringLiteral("客户 等于 a&amp;b");
    view->ShowListPage(0, 0, 0);
    QStringList links = hrefs();
    EXPECT_EQ(links.mid(links.size() - 3), QStringList({"ctmID?21", "ctmID?22", kExit}));
    EXPECT_FALSE(links.contains(QStringLiteral("ctmID?11")));
    const auto a = view->dom.element(QStringLiteral("qryKW"));
    EXPECT_EQ(view->dom.attribute(a, QStringLiteral("innerText")).trimmed(), QStringLiteral("查询条件(K)：客户 等于 a&b"));

    // The detail-query list: its own condition link, the import button of the detail hooker's one form,
    // check boxes only by canDelDQRec and a right on the bill.
    view->m_nCurrMode = KP_PM_DETAILQUERY;
    dqHooker.oneFor = QStringLiteral("import");
    for (bool canDel : {false, true}) {
        dqHooker.canDel = canDel;
        view->ShowListPage(0, 1, DO_DQ);
        links = hrefs();
        // The detail query replaces the ordinary query link with its own, and it has to stay in
        // front of all the others. The position check below relies on that.
        EXPECT_EQ(links.first(), QStringLiteral("javascript:onDetailQuery(2,0,0)"));
        EXPECT_EQ(links.contains(kSelAll), canDel);
        // Covers presence and position at once. If the hooker's button were missing, indexOf would
        // give -1 and the left side 0, but index 0 belongs to the query link, so the import link
        // can't match it.
        EXPECT_EQ(links.indexOf(QStringLiteral("ctmID?77")) + 1, links.indexOf(kImport));
        // The page's hidden field says query for the detail list too, although the view's own mode
        // is KP_PM_DETAILQUERY.
        EXPECT_EQ(view->dom.attribute(view->dom.element(QStringLiteral("currMode")), QStringLiteral("value")),
                  QStringLiteral("query"));
    }
    // An answer other than 1 adds no import button.
    dqHooker.oneAnswer = 2;
    view->ShowListPage(0, 1, DO_DQ);
    EXPECT_FALSE(hrefs().contains(QStringLiteral("ctmID?77")));
    cat->va[DO_BILL].controlled = KP_RIGHT_DEL | KP_RIGHT_UPD | KP_RIGHT_UPD_OTHER;
    // canDel is still true from the last pass of the loop, so the 0 comes from the rights withheld
    // on DO_BILL. The rights are set on the bill and not on DO_DQ, the object whose list is asked
    // about.
    EXPECT_EQ(view->GetListSelectable(1, DO_DQ), 0);
}

TEST_P(ListPage, QueryWaysLoadTheListAndAFailureKeepsThePage)
{
    // Gives the view a statement and a condition text first; ShowListPage(1, ...) then runs that
    // statement. Rows arrive in the background, so keys are read after WaitLoadFinish.
    queryAll();
    EXPECT_EQ(view->m_strCdtnText, QStringLiteral("全部"));
    view->ShowListPage(1, 0, 0);
    view->GetList()->WaitLoadFinish();
    EXPECT_EQ(listKeys(), QStringList({"K1", "K2", "K3"}));
    // The same 15 is expected after a successful load and after the failing one further down, so a
    // load must leave the connection's time-out as it found it on both paths.
    EXPECT_EQ(timeout(), 15);
    const QString page = view->dom.html();

    // The navigation node: without a condition the list keeps every record and the line shows its text.
    view->nodeText = QStringLiteral("全部客户");
    ASSERT_EQ(view->OnQuery(QStringLiteral("query?1;3")), 1);
    EXPECT_TRUE(view->m_arrCdtn.isEmpty());
    EXPECT_EQ(view->m_stQryParam.navCdtn, nullptr);
    // With a condition: its terms narrow the statement and its conditions are kept.
    _st_QryCdtn c;
    c.field = cat->fld(DO_BILL, "custName");
    c.matchObj = QStringLiteral("b");
    view->nodeCdtns = {c};
    // The node's terms end in a joining "and", and its text ends in a bold 并且. Both are leftovers
    // of chaining conditions: the statement has to stay valid with the first, and the shown line
    // must drop the second, leaving 客户 等于 b.
    view->nodeWhere = QStringLiteral(" ([custName] = 'b')  and  ");
    view->nodeText = QStringLiteral("客户 等于 b <b>并且</b> ");
    ASSERT_EQ(view->OnQuery(QStringLiteral("query?1;3")), 1);
    EXPECT_EQ(view->m_arrCdtn.size(), 1);
    EXPECT_EQ(view->m_strCdtnText, QStringLiteral("客户 等于 b"));
    view->ShowListPage(1, 0, 0);
    view->GetList()->WaitLoadFinish();
    // Of K1, K2 and K3 just K2 has the customer name b, so this shows that the node's terms
    // reached the statement and not merely the text line.
    EXPECT_EQ(listKeys(), QStringList({"K2"}));

    // A statement that fails: the page stays, the time-out is back.
    view->m_strListSql = QStringLiteral("select custConsulId from noSuchTable");
    {
        // The failing statement brings up a message box. The script answers it with IDOK, since a
        // modal box would otherwise wait for a user; the block ends the script before the checks.
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        view->ShowListPage(1, 0, 0);
    }
    EXPECT_EQ(view->m_nLastQueryFailed, 1);
    EXPECT_EQ(view->dom.html().contains(QStringLiteral("客户 等于 b")), true);
    EXPECT_EQ(timeout(), 15);
    Q_UNUSED(page);

    // No right of the query command: no reaction.
    cat->va[DO_BILL].controlled = KP_RIGHT_MASK;
    // All rights are controlled and this test grants none, so the command ends with 0, the same
    // result a cancelled query dialog gives.
    EXPECT_EQ(view->OnQuery(QStringLiteral("query?1;1")), 0);
}

TEST_P(ListPage, QueryDialogAndRefresh)
{
    // Way 0: the dialog, confirmed and cancelled.
    for (bool ok : {true, false}) {
        // The timer has to be armed before OnQuery, because the dialog runs its event loop inside
        // that call and OnQuery does not return until the dialog is closed.
        QTimer::singleShot(0, [ok] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = dynamic_cast<CDlgQryConfig *>(w); d && d->isVisible())
                    ok ? d->OnOK() : d->reject();
        });
        EXPECT_EQ(view->OnQuery(QStringLiteral("query?0;0")), ok ? 1 : 0);
    }
    // The cancelled pass runs last, so the statement seen here is the one the confirmed pass built
    // and the cancel left alone.
    EXPECT_TRUE(view->m_strListSql.contains(QLatin1String("custConsul")));
    view->ShowListPage(1, 0, 0);
    view->GetList()->WaitLoadFinish();
    // Column count and page are noted before the refresh: it may replace the rows, but it must not
    // append the columns again or rebuild the page around the list.
    const int cols = view->GetList()->GetColumnCount();
    const QString page = view->dom.html();
    // The row is added behind the view's back, so the fourth key can only appear if the refresh
    // really runs the statement again.
    ASSERT_TRUE(agent->Execute(QStringLiteral("insert into custConsul values ('K4', 'd', '')")));
    view->OnRefresh();
    view->GetList()->WaitLoadFinish();
    EXPECT_EQ(listKeys().size(), 4);
    EXPECT_EQ(view->GetList()->GetColumnCount(), cols);
    EXPECT_EQ(view->dom.html(), page);
    // A refresh that fails keeps the rows.
    view->m_strListSql = QStringLiteral("select custConsulId from noSuchTable");
    {
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        view->OnRefresh();
    }
    // The four rows of the last good load must survive, so a refresh can't empty the list before
    // it knows that the statement works.
    EXPECT_EQ(listKeys().size(), 4);
    EXPECT_EQ(timeout(), 15);
}

TEST_P(ListPage, ModifyOfTheSelectedRow)
{
    // The pointer is kept through several ShowListPage calls, including the switch to the detail
    // list, so the view has to go on using the same list control.
    CAdvListCtrl *list = view->GetList();
    queryAll();
    view->ShowListPage(1, 0, 0);
    list->WaitLoadFinish();
    struct Case {
        const char *name;
        int select;       // -1 none
        bool subtotal;    // the row has no key
        int loading;
        const char *msg;  // empty: accepted
        const char *key;
    };
    // The order matters: the subtotal case appends a row at index 3, behind K1 to K3 at 0 to 2,
    // and that row stays for the rest of the function.
    const Case cases[] = {
        {"still loading", 0, false, 1, "正在加载数据，请稍候", ""},
        {"none selected", -1, false, 0, "请首先单击选中要查看记录所在的行，或者直接双击进行查看", ""},
        {"a subtotal row", 3, true, 0, "不能查看小计行", ""},
        {"a record", 2, false, 0, "", "K3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Selection is cleared row by row first, as a row left selected by the previous case could
        // be taken for the current one.
        for (int r = 0; r < list->GetItemCount(); ++r)
            list->SetSelectedItem(quint32(r), 0);
        if (c.subtotal)
            list->AddRow({QString(), QString(), QStringLiteral("小计")}, QString());
        if (c.select >= 0)
            list->SetSelectedItem(quint32(c.select), 1);
        // The list's load state is the reverse of the case's field: 0 means rows are still coming,
        // 1 that loading has ended.
        list->SetLoadState(c.loading ? 0 : 1);
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        const int rc = view->OnModify();
        EXPECT_EQ(rc, *c.msg ? 0 : 1);
        EXPECT_EQ(box.texts(), *c.msg ? QStringList{QString::fromUtf8(c.msg)} : QStringList{});
        if (!*c.msg) {
            EXPECT_EQ(view->m_strRecordKey, QString::fromUtf8(c.key));
            // The key condition carries a blank at both ends, so that it can be put between other
            // parts of a statement without running into them.
            EXPECT_TRUE(view->m_strKeyCdtn.startsWith(u' ') && view->m_strKeyCdtn.endsWith(u' '));
            EXPECT_TRUE(view->m_strKeyCdtn.contains(QLatin1String("K3")));
        }
    }
    // A total row at the end of a list with sums.
    cat->blk(DO_BILL)->hasSum = QStringLiteral("1");
    list->SetSelectedItem(quint32(2), 0);
    // The last row is the subtotal row added above, at index 3 of 4. With hasSum set, the same
    // keyless row must now be reported as the total, so the test for the total row takes
    // precedence over the one for a subtotal.
    list->SetSelectedItem(quint32(list->GetItemCount() - 1), 1);
    {
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        EXPECT_EQ(view->OnModify(), 0);
        EXPECT_EQ(box.texts(), QStringList({"不能查看合计行"}));
    }
    cat->blk(DO_BILL)->hasSum.clear();

    // The detail-query list: the row's bill, or the message when the detail row is gone.
    view->m_nCurrMode = KP_PM_DETAILQUERY;
    _st_adbdd_field_ *dk = GetDOFields(DO_DQ);
    dk->keyType = u'1';
    // The first column is the row's key and the others are shown, which is why three selected
    // columns go with two display names. The key column is therefore selected twice.
    view->m_strListSql = QStringLiteral("select custConsulDetId, custConsulDetId, custConsulId from v_custConsulDet_dq");
    view->m_arrDispCols = {QStringLiteral("明细编号"), QStringLiteral("咨询编号")};
    view->ShowListPage(1, 1, DO_DQ);
    list->WaitLoadFinish();
    ASSERT_EQ(listKeys(), QStringList({"D1"}));
    list->SetSelectedItem(0, 1);
    ASSERT_EQ(view->OnModify(), 1);
    // The selected row has the key D1, but the record to open is the bill it belongs to, so
    // OnModify has to go from the detail row to its custConsulId.
    EXPECT_EQ(view->m_strRecordKey, QStringLiteral("K1"));
    // The list is not reloaded after the delete and D1 is still selected, so the message depends
    // on OnModify looking in the database and not just in the list.
    ASSERT_TRUE(agent->Execute(QStringLiteral("delete from custConsulDet")));
    kp::test::MessageBoxScript box;
    box.answerRest(IDOK);
    EXPECT_EQ(view->OnModify(), 0);
    EXPECT_EQ(box.texts(), QStringList({"您要查看的记录已经被删除！"}));
}

// The check is static and takes flags, key and object id, so no page or list has to be loaded. The
// record's operator is what separates K1 (none), K2 (the current user) and K3 (someone else).
TEST_P(ListPage, ReadOnlyRecords)
{
    struct Case {
        const char *name;
        quint32 controlled, granted;
        int flags;
        const char *key;
        int ro;
    };
    // A record without an operator counts as another user's: K1 is read-only while update-others
    // is withheld and writable once it is held. KP_DOF_LOG makes even the user's own K2 read-only
    // with no right withheld.
    const Case cases[] = {
        {"own record", KP_RIGHT_UPD_OTHER, 0, 0, "K2", 0},
        {"another user's", KP_RIGHT_UPD_OTHER, 0, 0, "K3", 1},
        {"no operator", KP_RIGHT_UPD_OTHER, 0, 0, "K1", 1},
        {"no operator, update-others held", 0, 0, 0, "K1", 0},
        {"update withheld", KP_RIGHT_UPD, 0, 0, "K2", 1},
        {"update granted", KP_RIGHT_UPD | KP_RIGHT_UPD_OTHER, KP_RIGHT_UPD, 0, "K2", 0},
        {"read-only view", 0, 0, KP_DOF_LOG, "K2", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cat->va[DO_BILL].controlled = c.controlled;
        cat->va[DO_BILL].granted = c.granted;
        EXPECT_EQ(CCtrlAndWBView::IsRecordReadOnly(c.flags, QString::fromUtf8(c.key), DO_BILL), c.ro);
    }
}

TEST_P(ListPage, TraverseWithAndWithoutASumRow)
{
    CAdvListCtrl *list = view->GetList();
    queryAll();
    view->ShowListPage(1, 0, 0);
    list->WaitLoadFinish();
    ASSERT_EQ(list->GetItemCount(), 3);
    // Leaves exactly the given row selected, or none for -1, so a case never starts from where the
    // previous one ended.
    auto select = [list](int row) {
        for (int r = 0; r < list->GetItemCount(); ++r)
            list->SetSelectedItem(quint32(r), 0);
        if (row >= 0)
            list->SetSelectedItem(quint32(row), 1);
    };
    struct Case {
        int from, dir;
        const char *msg;
        int to;
    };
    // Directions are 1 first, 2 previous, 3 next, 4 last. From row 2, direction 2 moves to row 1,
    // while direction 3 has nowhere to go and stays with a message. With nothing selected,
    // direction 1 answers that the first record is already current.
    const Case cases[] = {
        {-1, 1, "当前记录即首条记录", 0}, {0, 2, "已到达首条记录", 0}, {2, 1, "", 0},
        {2, 2, "", 1},                 {1, 3, "", 2},              {2, 3, "已到达末条记录", 2},
        {0, 4, "", 2},                 {2, 4, "当前记录即末条记录", 2},
    };
    // The pass without a sum comes first because the added row stays. In the second pass the list
    // has 4 rows, yet the same table holds: direction 4 from row 0 must stop at row 2 and not at
    // the total in row 3.
    for (bool sum : {false, true}) {
        if (sum) {
            // A total row after the records: the last record is the row before it.
            list->AddRow({QString(), QStringLiteral("合计")}, QString());
            cat->blk(DO_BILL)->hasSum = QStringLiteral("1");
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "sum " << sum << " from " << c.from << " dir " << c.dir);
            select(c.from);
            view->navigated.clear();
            kp::test::MessageBoxScript box;
            box.answerRest(IDOK);
            EXPECT_EQ(view->OnTraverse(QStringLiteral("traverse?%1").arg(c.dir)), *c.msg ? 0 : 1);
            EXPECT_EQ(box.texts(), *c.msg ? QStringList{QString::fromUtf8(c.msg)} : QStringList{});
            // A refused move keeps the selection. The case that starts with none also has a
            // message, so it is expected at -1 and not at its table value 0.
            EXPECT_EQ(list->GetSelectedItem(), c.from < 0 && *c.msg ? -1 : c.to);
            // An accepted move opens the new record through exactly one navigation to the modify
            // command; a refused one navigates nowhere.
            EXPECT_EQ(view->navigated, *c.msg ? QStringList{} : QStringList{"about:blankmodify"});
        }
    }
}

TEST_P(ListPage, HookerButtonModuleConfigurationAndSave)
{
    // ctmID: the detail hooker on the detail-query list, bound with the list; the current record kept.
    view->dom.writePage(QStringLiteral("<input type=hidden name=currMode value='detailQuery'>"));
    view->m_nCurrMode = KP_PM_DETAILQUERY;
    view->m_nDetailDOID = DO_DQ;
    dqHooker.m_strRowID = QStringLiteral("R9");
    view->OnCtmID(QStringLiteral("ctmID?45"));
    view->m_nCurrMode = KP_PM_MODIFY;
    view->dom.writePage(QStringLiteral("<input type=hidden name=currMode value='modify'>"));
    view->OnCtmID(QStringLiteral("ctmID?51"));
    // m_nDetailDOID is still DO_DQ during the second call, so the current mode decides which
    // hooker is called. R9 was set beforehand and must come through unchanged.
    EXPECT_EQ(dqHooker.ctm, QStringList({"45|R9|1|3"}));
    EXPECT_EQ(billHooker.ctm, QStringList({"51||0|4"}));

    // The module configuration: saved rebuilds the page, cancelled leaves it, the right withheld or the
    // service absent does nothing.
    int opened = 0;
    int answer = 1;
    // The callback refers to locals of this test by reference, so it has to be taken out of the
    // global services before the function ends. Setting it to nullptr further down does that and
    // also provides the case without the service.
    KP_Services().modCfgForDO = [&](QWidget *, quint32 doid, int *saved) {
        ++opened;
        EXPECT_EQ(doid, DO_BILL);
        *saved = answer;
    };
    view->OnModCfg();
    EXPECT_EQ(view->navigated, QStringList({"about:blank"}));
    answer = 0;
    view->OnModCfg();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(view->navigated.size(), 1);
    cat->va[DO_MODCFG].controlled = KP_RIGHT_ADD;
    view->OnModCfg();
    EXPECT_EQ(opened, 2);
    KP_Services().modCfgForDO = nullptr;
    // The right is given back first, so that the absent service is the one thing left to stop the
    // command.
    cat->va[DO_MODCFG].controlled = 0;
    view->OnModCfg();
    EXPECT_EQ(opened, 2);

    // The save command calls the page function of the mode; none on a query page.
    struct { quint16 mode; const char *fn; } saves[] = {
        {KP_PM_INPUT, "onSave"}, {KP_PM_MODIFY, "onSvMdfy"}, {KP_PM_BATINP, "onSvBatInp"}, {KP_PM_QUERY, ""}};
    for (const auto &s : saves) {
        // The page defines all three save functions on each pass, so the recorded call shows which
        // one the mode picked, not which one happened to exist.
        view->dom.writePage(QStringLiteral("<script>function onSave(){} function onSvMdfy(){} function onSvBatInp(){}</script>"));
        view->dom.clearScriptCalls();
        view->m_nCurrMode = s.mode;
        view->OnFileSave();
        QStringList called;
        for (const auto &call : view->dom.scriptCalls())
            called << call.function;
        EXPECT_EQ(called, *s.fn ? QStringList{QString::fromUtf8(s.fn)} : QStringList{}) << s.mode;
    }
}

TEST_P(ListPage, ExitWhileLoadingStopsTheLoaderAndActivatesTheRequester)
{
    QMdiArea area;
    area.resize(900, 700);
    QWidget *requesterWidget = new QWidget;
    QMdiSubWindow *requester = area.addSubWindow(requesterWidget);
    // The sub-window takes the view over, so the fixture has to let go of it; otherwise both would
    // delete it.
    ListView *v = view.release();
    QMdiSubWindow *child = area.addSubWindow(v);
    area.show();
    child->show();
    requester->show();
    area.setActiveSubWindow(child);
    v->m_stOpenParam.requester = requesterWidget;
    // Enough rows that the loader still runs after the first screen.
    QString many = QStringLiteral("select a.custConsulId, a.custConsulId, a.custName, a.operator from custConsul a");
    // Each extra table multiplies the rows: with the three records K1 to K3, seven factors give
    // 3^7 = 2187 rows.
    for (int i = 0; i < 6; ++i)
        many += QStringLiteral(", custConsul t%1").arg(i);
    v->m_strListSql = many;
    v->m_arrDispCols = {QStringLiteral("咨询编号"), QStringLiteral("客户"), QStringLiteral("录入人")};
    v->ShowListPage(1, 0, 0);
    // Called without WaitLoadFinish on purpose: the exit has to meet a running loader and stop it
    // itself, which the load state other than 0 confirms.
    v->OnExit();
    EXPECT_EQ(v->m_bClosing, 1);
    EXPECT_NE(v->GetList()->GetLoadState(), 0);
    EXPECT_EQ(v->dom.html().contains(QLatin1String(">a<")), true);
    QPointer<QMdiSubWindow> gone(child);
    QCoreApplication::processEvents();
    // processEvents alone does not carry out deleteLater at this level, so the deferred deletions
    // are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(area.activeSubWindow(), requester);
    EXPECT_TRUE(gone.isNull() || !gone->isVisible());
}

// A view closed while its list loads: by the frame (taken out and deleted, as on logout or a switch
// of account set), by the user (the child window's close) and by its own exit. The loader is stopped
// and waited for without delivering events: a call queued to the view before the close does not run
// while the view closes or is destroyed (it would reach a view that is half gone).
TEST_P(ListPage, ClosingWhileTheListLoadsDeliversNoEventsToTheView)
{
    enum Way { FrameDeletes, UserCloses, ViewExits };
    // far more rows than a close can wait for: the loader surely runs when the view closes
    QString endless = QStringLiteral("select a.custConsulId, a.custConsulId, a.custName, a.operator from custConsul a");
    // Twelve extra tables make 3^13 = 1594323 rows from three records.
    for (int i = 0; i < 12; ++i)
        endless += QStringLiteral(", custConsul t%1").arg(i);
    for (Way way : {FrameDeletes, UserCloses, ViewExits}) {
        SCOPED_TRACE(int(way));
        QMdiArea area;
        area.resize(900, 700);
        // Every way of closing destroys its view, so each pass builds its own instead of using the
        // fixture's.
        auto *v = new ListView;
        v->m_nDOID = DO_BILL;
        v->m_nDOFlags = KP_DOF_RECORD;
        v->m_nCurrMode = KP_PM_QUERY;
        v->m_arrDispCols = {QStringLiteral("咨询编号"), QStringLiteral("客户"), QStringLiteral("录入人")};
        QMdiSubWindow *child = area.addSubWindow(v);
        child->setAttribute(Qt::WA_DeleteOnClose);
        area.show();
        child->show();
        v->m_strListSql = endless;
        v->ShowListPage(1, 0, 0);
        // If the load were already over, the pass would prove nothing, so it stops here unless the
        // loader is still running.
        ASSERT_EQ(v->GetList()->GetLoadState(), 0);
        QPointer<QMdiSubWindow> gone(child);
        bool closing = true;
        int reachedWhileClosing = 0;
        // The queued call adds 1 if it is delivered while closing is true and 0 afterwards. It is
        // tied to v, so Qt drops it if the view is destroyed first.
        QMetaObject::invokeMethod(v, [&] { reachedWhileClosing += closing; }, Qt::QueuedConnection);
        switch (way) {
        case FrameDeletes:
            // Taking the window out ends the area's ownership, so it has to be deleted explicitly.
            area.removeSubWindow(child);
            child->hide();
            child->deleteLater();
            // Restricted to deferred deletions: a plain processEvents here would deliver the
            // queued call itself and spoil the count.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(gone.isNull());
            break;
        case UserCloses:
            EXPECT_TRUE(child->close());
            // The view can still be asked, because WA_DeleteOnClose deletes it later through the
            // event loop. In the first way it is already gone, so there just the pointer is
            // checked.
            EXPECT_NE(v->GetList()->GetLoadState(), 0);
            break;
        case ViewExits:
            v->OnExit();
            EXPECT_NE(v->GetList()->GetLoadState(), 0);
            break;
        }
        // Cleared before events run again, so a call delivered from here on no longer counts.
        closing = false;
        EXPECT_EQ(reachedWhileClosing, 0);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(gone.isNull());
    }
}

TEST_P(ListPage, PrintPreparationAndMenus)
{
    QTemporaryDir pdf;
    ASSERT_TRUE(pdf.isValid());
    const QString ini = pdf.filePath(QStringLiteral("printers.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section name is the printer's name, which defPrinter has to match exactly. The file is
    // closed before use so that its contents are on disk when the settings are read.
    f.write(QStringLiteral("[列表PDF]\nfolder=%1\npaper=A4\n").arg(pdf.path()).toUtf8());
    f.close();
    KpPrinters::SetConfigFile(ini);
    view->m_nCurrMode = KP_PM_QUERY;
    view->m_stStatPrintParam.setup.defPrinter = QStringLiteral("列表PDF");
    KpPrintInfo info;
    info.preview = 1;
    ASSERT_EQ(view->OnPreparePrinting(&info), 1);
    // OnPreparePrinting hands the printer over to its caller, so it is owned here. When it
    // refuses, the pointer stays null and there is nothing to free.
    std::unique_ptr<QPrinter> printer(info.printer);
    EXPECT_EQ(info.direct, 1);
    EXPECT_EQ(info.previewPages, 1);
    EXPECT_EQ(info.devNames.device, QStringLiteral("列表PDF"));
    EXPECT_EQ(view->m_stStatPrintParam.preview, 1);
    // The bill's printer outside the list modes; an unknown one cancels with the message.
    view->m_nCurrMode = KP_PM_MODIFY;
    // In modify mode the bill's print settings count. The statistics settings still name a valid
    // printer, so the failure shows that they were not used instead.
    view->m_stBillPrintParam.setup.defPrinter = QStringLiteral("无此打印机");
    {
        kp::test::MessageBoxScript box;
        box.answerRest(IDOK);
        KpPrintInfo bad;
        EXPECT_EQ(view->OnPreparePrinting(&bad), 0);
        EXPECT_TRUE(box.texts().contains(QStringLiteral("获取指定打印设备的相关信息失败！\n")));
        EXPECT_EQ(bad.printer, nullptr);
    }
    // The configuration is shared by the whole process and points into the temporary folder, so it
    // is reset before that folder disappears.
    KpPrinters::SetConfigFile(QString());

    DomDocument menu;
    // Both menus go into one document, so the link list below fixes the order inside each menu as
    // well: three query links, then two print links. The arguments 1, 0 give the receipt entry
    // onPrint(0), which this combination does not show.
    menu.writePage(CCtrlAndWBView::GetQueryPopMenuHtml() + CCtrlAndWBView::GetPrintPopMenuHtml(0, 1));
    QStringList links;
    for (auto e : menu.elementsByTag(QStringLiteral("a")))
        links << menu.attribute(e, QStringLiteral("href"));
    EXPECT_EQ(links, QStringList({"javascript:onClear(true);onQuery(1,1)", "javascript:onQuery(1,1)", "javascript:onQuery(1,0)",
                                  "javascript:onPrint(1);", "javascript:onPrint(2);"}));
    EXPECT_EQ(menu.attribute(menu.element(QStringLiteral("idPrintPopMenu")), QStringLiteral("rootEle")), QStringLiteral("print"));
    EXPECT_TRUE(CCtrlAndWBView::GetPrintPopMenuHtml(1, 0).contains(QStringLiteral("javascript:onPrint(0);'>小票打印")));
}

// Runs each test on both engines. The generator puts the engine's name into the test name, so it
// may contain just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, ListPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return TestDb::engineName(i.param); });

} // namespace listpage_test
