// The modify page and the save of a stored bill beyond the main paths: print buttons by the hooker,
// attachments as a further table, rows the detail hooker keeps read-only, two detail tables, a
// hooker doing the UPDATE itself, a refused commit, "all" rows deleted, rows still referenced
// elsewhere and bad numbers; on SQLite and PostgreSQL.
#include "tests/core/views/BillViewFixture.h"
#include "tests/common/RowTexts.h"

#include "core/data/KpString.h"
#include "platform/db/DbConnection.h"

namespace billmodify_test {

using namespace kpbvt;

// A detail hooker that keeps the rows of listed keys read-only and sees the keys checked for use.
class RowRoHooker : public CKpDOHooker
{
public:
    // Answers only the isDetRecUpdRO question, with 1 for a row whose key, the first entry of in,
    // is listed in roKeys. Any other command gets 0. value(0) gives an empty string for an empty
    // list, so a call without arguments does not fail here.
    int CommonProc(const QString &cmd, QStringList &in, QStringList &) override
    {
        if (cmd == KpHookCmd::isDetRecUpdRO)
            return roKeys.contains(in.value(0)) ? 1 : 0;
        return 0;
    }
    QStringList roKeys;
};

// A main hooker answering the print questions.
class PrintHooker : public CKpDOHooker
{
public:
    int ProvideInpPrint() override { return inp; }
    int ProvideMdfyPrint() override { return mdfy; }
    int inp = 1, mdfy = 1;
};

// Helpers shared by the cases below. Tests hang hookers on the catalogue entries as plain pointers
// to their own locals, so a new case that hooks a further table must add that table to the list in
// TearDown.
class BillMdfyCases : public BillModifySave
{
protected:
    // The hookers were locals of the test body and are gone by now. Their pointers are therefore
    // cleared, without being followed, before the base class takes its own state down. The size
    // check skips entries the catalogue does not hold.
    void TearDown() override
    {
        for (quint32 d : {quint32(DO_CONSUL), quint32(DO_CONSUL_DET), quint32(DO_STAFF), quint32(DO_STAFF_EDU), quint32(DO_STAFF_JOB)})
            if (d < cat.size())
                va(d).hooker = nullptr;
        BillModifySave::TearDown();
    }
    // The modify page of a stored bill of doid opened on its own record.
    DomDocument &modifyBill(quint32 doid, const QString &key)
    {
        // Each call replaces the view, so the DomDocument reference returned by an earlier call no
        // longer holds after the next one.
        view = std::make_unique<TestBillView>();
        view->m_nDOID = doid;
        view->m_nDOFlags = 0x11;
        view->m_strRecordKey = key;
        CKpString::GetCdtnExpr(view->m_strKeyCdtn, GetDOFields(doid), QString(), u"="_s, key, QString());
        view->m_strKeyCdtn = u' ' + view->m_strKeyCdtn + u' ';
        view->m_stOpenParam.SetRecordKey(key);
        view->ShowModifyPage();
        // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and
        // cannot stand in a function returning a reference.
        EXPECT_EQ(view->m_nCurrMode, KP_PM_MODIFY);
        return view->dom;
    }
    QStringList column(const QString &sql)
    {
        return kp::test::rowTexts(sql);
    }
    // Goes straight to the connection instead of through exec() and shows the engine's error text
    // on failure. A failed ASSERT in here only leaves this helper; the calling test goes on with
    // its next line.
    void raw(const QString &sql)
    {
        DbError err;
        ASSERT_TRUE(agent->GetConn()->execute(sql, &err, {}, true)) << qPrintable(sql + u' ' + err.message);
    }
    // Runs the save with every message box answered by OK. The script object has to exist before
    // the save starts and live until it ends, and its texts are fetched only afterwards. The
    // qualified call goes to CMainDetailView's own OnSaveModify even if the test view overrides
    // it. The result is 1 for a completed save and 0 for a refused one.
    int save(QStringList *texts = nullptr)
    {
        MessageBoxScript box;
        box.answerRest(IDOK);
        const int rc = view->CMainDetailView::OnSaveModify();
        if (texts)
            *texts = box.texts();
        return rc;
    }
    // Takes the whole table row of a control out of the page: from the control to its cell, from
    // the cell to its TR. It returns false and removes nothing if that ancestor is not a TR, for
    // instance after a change of the markup. Only the DOM changes; the list of deleted keys has to
    // be set separately.
    bool rowRemoved(const QString &control)
    {
        auto tr = view->dom.parentOf(view->dom.parentOf(view->dom.element(control)));
        return view->dom.tagName(tr) == u"TR"_s && view->dom.removeElement(tr);
    }
    // Staff S1 with one education and one job row.
    void staffBill()
    {
        // Children are deleted before the staff record and inserted after it, so at no step does a
        // row refer to a missing parent.
        exec(u"delete from staffEdu"_s);
        exec(u"delete from staffJob"_s);
        exec(u"delete from staff"_s);
        exec(u"insert into staff (staffId, staffName, operator) values ('S1', '王工', '张三')"_s);
        exec(u"insert into staffEdu (staffId, startDate, school) values ('S1', '2010-09-01', '建筑学院')"_s);
        exec(u"insert into staffJob (staffId, jobStartDate, company) values ('S1', '2014-07-01', '蓝湾装饰')"_s);
    }
};

// The two answers are independent: mdfy decides whether the button is there, inp whether the menu
// is written. With mdfy 1 and inp 0 the button stays, but its link has to change from popMenu to
// onPrint(1).
TEST_P(BillMdfyCases, PrintButtonFollowsTheHookerAndTheMenuItsOwnAnswer)
{
    va(DO_CONSUL).flags = 0x91;
    exec(u"insert into _tq_stPrintCfg (doName, enableSTPrint, printWhenSave, dtRowPerRec) values ('custConsul', 0, 0, 0)"_s);
    PrintHooker h;
    va(DO_CONSUL).hooker = &h;
    const struct {
        int mdfy, inp;
        bool button, menu;
        const char *link;   // the print link's target, "" none
    } cases[] = {
        {1, 1, true, true, "popMenu(this,'idPrintPopMenu','center')"},
        {0, 1, false, true, ""},
        // no menu written: the button prints directly, never pops a menu that is not there
        {1, 0, true, false, "javascript:onPrint(1)"},
        {0, 0, false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mdfy << c.inp);
        h.mdfy = c.mdfy;
        h.inp = c.inp;
        // The page is built anew for every case, since the hooker's answers show only in a page
        // built after they were set.
        modify();
        EXPECT_EQ(has("print") || has("a_print"), c.button);
        EXPECT_EQ(has("idPrintPopMenu"), c.menu);
        // An empty link means there is no button, so there is no target to look for.
        if (*c.link) {
            EXPECT_TRUE(modifyText().contains(QString::fromLatin1(c.link)));
        }
        // Save and exit have to stay whatever the print answers are.
        EXPECT_TRUE(has("a_save") && has("a_exit"));
    }
}

// A main hooker that declares the bill read-only.
class UpdRoHooker : public CKpDOHooker
{
public:
    int IsUpdRO() override { return 1; }
};

TEST_P(BillMdfyCases, ReadOnlyByHookerOrDetailAndTheLastRowBeforeASumRow)
{
    UpdRoHooker ro;
    const struct {
        const char *name;
        bool hooker, roDetail;
        bool save, rowButtons, emptyRows;
    } cases[] = {
        {"the hooker says read-only", true, false, false, false, false},
        // a detail that takes no rows: no empty rows and no buttons to add them, the form stays editable
        {"a read-only detail", false, true, true, false, false},
        {"neither", false, false, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's hooker is replaced or removed here, so "neither" really runs without
        // one.
        va(DO_CONSUL).hooker = c.hooker ? &ro : nullptr;
        GetDOBlock(DO_CONSUL_DET)->doAttrs = c.roDetail ? u"readonly|"_s : QString();
        modify();
        // The attribute sits in the shared catalogue block, so it is taken back as soon as the
        // page is built and before any check.
        GetDOBlock(DO_CONSUL_DET)->doAttrs.clear();
        EXPECT_EQ(has("a_save"), c.save);
        EXPECT_EQ(has("AddRowFuncName") || has("deleteRowofID"), c.rowButtons);
        // Five is the three stored visits topped up with two empty rows. Where no rows can be
        // added, only the stored three remain.
        EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), c.emptyRows ? u"5"_s : u"3"_s);
        // Only the hooker locks the main form. With a read-only detail the receiver can still be
        // edited.
        EXPECT_EQ(view->dom.hasAttribute(view->dom.element(u"receiver"_s), u"readonly"_s), c.hooker);
    }
    va(DO_CONSUL).hooker = nullptr;

    // the list ends with a sum row: the row above it is the last record
    _st_adbdd_do_ *blk = GetDOBlock(DO_CONSUL);
    blk->hasSum = u"1"_s;
    selected = 1;
    modify(false);
    const QString page = modifyText();
    // The page text was copied first, so the sum setting can be reset before the checks.
    blk->hasSum.clear();
    EXPECT_TRUE(page.contains(u"javascript:onTraverse(1)"_s) && page.contains(u"javascript:onTraverse(2)"_s));
    EXPECT_TRUE(page.contains(u"next1.gif"_s) && page.contains(u"last1.gif"_s));
    // A link to 3 would lead onto the sum row, which is no record.
    EXPECT_FALSE(page.contains(u"javascript:onTraverse(3)"_s));
}

TEST_P(BillMdfyCases, AttachmentsFollowAsSecondOrThirdTable)
{
    g_bAttachFunc = 1;
    exec(u"insert into _tq_sysModCfg (doName, getNoWay, useSvAndPrint, defPrintST, enableAttach) values ('custConsul', 0, 0, 1, 1)"_s);
    exec(u"insert into _tq_sysModCfg (doName, getNoWay, useSvAndPrint, defPrintST, enableAttach) values ('staff', 0, 0, 1, 1)"_s);
    // one stored attachment of ZX0001 and one of another bill with the same key text
    exec(u"insert into billAttach (doName, billId, attachName, operator) values ('custConsul', 'ZX0001', '平面图', '张三')"_s);
    exec(u"insert into billAttach (doName, billId, attachName, operator) values ('staff', 'ZX0001', '别人的', '张三')"_s);
    staffBill();
    const struct {
        quint32 doid;
        const char *key;
        const char *rows;        // rowCount of the attachment table
        const char *firstName;   // the first row's attachment name
        // Expected once per table: visits and attachments make 2 for the consultation, while
        // education, jobs and attachments make 3 for staff.
        int addRowLinks;         // each table's frame carries its own
    } cases[] = {
        {DO_CONSUL, "ZX0001", "5", "平面图", 2},
        {DO_STAFF, "S1", "3", "", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doid);
        modifyBill(c.doid, QString::fromLatin1(c.key));
        EXPECT_EQ(value(kpdt::RowCount(DO_ATTACH)), QString::fromLatin1(c.rows));
        EXPECT_EQ(value(u"attachName_0"_s), QString::fromUtf8(c.firstName));
        EXPECT_EQ(view->dom.elementCount(u"a_addRow"_s), c.addRowLinks);
        EXPECT_FALSE(has("AddRowFuncName"));   // no row buttons in the bar with several tables
        EXPECT_TRUE(has("a_save"));
    }
}

TEST_P(BillMdfyCases, ReadOnlyRowOfTheDetailHookerIsNeitherChangedNorDeleted)
{
    // Sorted by visit date so that keys.at(1) and keys.at(2) are the records the page shows as
    // rows 1 and 2. The checks on KPTRID_1 and KPTRID_2 below depend on that match.
    const QStringList keys = column(u"select custConsulDetId from custConsulDet order by visitDate"_s);
    ASSERT_EQ(keys.size(), 3);
    RowRoHooker det;
    det.roKeys = {keys.at(1), keys.at(2)};
    va(DO_CONSUL_DET).hooker = &det;
    modify();
    const QString page = modifyText();
    EXPECT_TRUE(page.contains(u"<tr isRecUpdRO='1' id='KPTRID_1'>"_s));
    EXPECT_TRUE(page.contains(u"<tr isRecUpdRO='1' id='KPTRID_2'>"_s));
    // Row 0 can be edited and must not carry the marker id.
    EXPECT_FALSE(page.contains(u"KPTRID_0"_s));
    // a script changes row 1 and empties row 2; row 0 is changed as the user may
    set(u"visitor_0"_s, u"张二"_s);
    set(u"visitor_1"_s, u"脚本改的"_s);
    for (const char *f : {"visitDate_2", "visitWay_2", "visitor_2", "visitCtnt_2", "visitResult_2"})
        set(QString::fromLatin1(f), QString());
    // Rows 3 and 4 are the empty ones after the three stored visits. Without them the table holds
    // stored rows only.
    ASSERT_TRUE(rowRemoved(u"visitor_3"_s));
    ASSERT_TRUE(rowRemoved(u"visitor_4"_s));
    QStringList texts;
    // The save succeeds: tampered read-only rows are passed over and do not count as an error.
    EXPECT_EQ(save(&texts), 1) << qPrintable(texts.join(u'|'));
    EXPECT_EQ(visits(), (QStringList{u"ZX0001:张二"_s, u"ZX0001:李3"_s, u"ZX0001:李4"_s}));
}

TEST_P(BillMdfyCases, TwoDetailTablesRunInCatalogueOrderBeforeTheMainRecord)
{
    staffBill();
    // All three hookers write into this one list, which makes the order between tables visible and
    // not just the order within each.
    QStringList calls;
    OrderHooker main(calls, "main"), edu(calls, "edu"), job(calls, "job");
    va(DO_STAFF).hooker = &main;
    va(DO_STAFF_EDU).hooker = &edu;
    va(DO_STAFF_JOB).hooker = &job;
    modifyBill(DO_STAFF, u"S1"_s);
    set(u"mobile"_s, u"13900000000"_s);
    set(u"school_0"_s, u"理工大学"_s);
    set(u"school_1"_s, u"夜校"_s);
    set(u"startDate_1"_s, u"2012-09-01"_s);
    set(u"company_0"_s, u"海天装饰"_s);
    set(u"company_1"_s, u"绿城装饰"_s);
    set(u"jobStartDate_1"_s, u"2018-01-01"_s);
    // Row 2 is the unused empty row of each table. Row 0 remains as an update and row 1 as an
    // insert.
    ASSERT_TRUE(rowRemoved(u"school_2"_s));
    ASSERT_TRUE(rowRemoved(u"company_2"_s));
    QStringList texts;
    ASSERT_EQ(save(&texts), 1) << qPrintable(texts.join(u'|'));
    QStringList seen;
    // Cuts the arguments off a recorded call, keeping the text before the first bracket. An entry
    // without a bracket stays whole.
    for (const QString &c : calls)
        seen << c.section(u'(', 0, 0);
    // Sixteen calls: one opening call on the main hooker, then for each detail table three for the
    // updated row and three for the inserted one, and last the three of the main record. The main
    // hooker's VerifyUpd therefore runs when the detail hookers have finished.
    EXPECT_EQ(seen, (QStringList{u"main.OnMDUpdBegin"_s,
                                 u"edu.VerifyUpd"_s, u"edu.TrgInsteadUpd"_s, u"edu.TrgForUpd"_s,
                                 u"edu.VerifyIns"_s, u"edu.TrgInsteadIns"_s, u"edu.TrgForIns"_s,
                                 u"job.VerifyUpd"_s, u"job.TrgInsteadUpd"_s, u"job.TrgForUpd"_s,
                                 u"job.VerifyIns"_s, u"job.TrgInsteadIns"_s, u"job.TrgForIns"_s,
                                 u"main.VerifyUpd"_s, u"main.TrgInsteadUpd"_s, u"main.TrgForUpd"_s}));
    EXPECT_EQ(column(u"select school from staffEdu where staffId='S1' order by startDate"_s),
              (QStringList{u"理工大学"_s, u"夜校"_s}));
    EXPECT_EQ(column(u"select company from staffJob where staffId='S1' order by jobStartDate"_s),
              (QStringList{u"海天装饰"_s, u"绿城装饰"_s}));
    EXPECT_EQ(column(u"select mobile from staff where staffId='S1'"_s), QStringList{u"13900000000"_s});
}

// The main hooker updates the record itself and adds a statement of its own.
class InsteadHooker : public OrderHooker
{
public:
    using OrderHooker::OrderHooker;
    // Adds its statement only at the field memo, so it is queued once and not again for every
    // field. The 0 leaves the field's own handling as it was.
    int ProcUpdate(QString &, QString &, _st_adbdd_field_ *f, QStringList &stmts) override
    {
        if (f->fldName == QLatin1String("memo"))
            stmts << u"update custConsul set consulCtnt='附加语句' where custConsulId='ZX0001'"_s;
        return 0;
    }
};

TEST_P(BillMdfyCases, HookerUpdateReplacesTheStatementButNotTheRest)
{
    QStringList calls;
    InsteadHooker main(calls, "main");
    // Makes the hooker report the update as already done, so the view has to leave out its own
    // UPDATE of the main record.
    main.insteadDone = 1;
    va(DO_CONSUL).hooker = &main;
    // The log is emptied so that the single entry expected below can only come from this save.
    exec(u"delete from _tq_opLog"_s);
    modify();
    set(u"receiver"_s, u"不写入"_s);
    set(u"visitor_0"_s, u"张二"_s);
    ASSERT_TRUE(rowRemoved(u"visitor_4"_s));
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(custName("ZX0001"), QString());   // the view's UPDATE did not run
    // The statement added in ProcUpdate has run although the view's UPDATE was left out.
    EXPECT_EQ(column(u"select consulCtnt from custConsul where custConsulId='ZX0001'"_s), QStringList{u"附加语句"_s});
    EXPECT_EQ(visits().value(0), u"ZX0001:张二"_s);
    // rowTexts joins the columns of a row with "|", so one entry holds both operation and bill.
    EXPECT_EQ(column(u"select operation, billID from _tq_opLog where billID='ZX0001'"_s), QStringList{u"修改|ZX0001"_s});
    // The after-trigger still comes last. With no calls recorded, value(-1) gives an empty text
    // and the check fails without a crash.
    EXPECT_EQ(calls.value(calls.size() - 1).section(u'(', 0, 0), u"main.TrgForUpd"_s);
}

// A main hooker whose after-trigger leaves a row the commit refuses.
class GuardHooker : public CKpDOHooker
{
public:
    // No row 99 exists, but the constraint is deferred, so the insert itself succeeds and the
    // fault surfaces only at the commit.
    int TrgForUpd() override { return g_pDataAgent->Execute(u"insert into kpCommitGuard (id, ref) values (1, 99)"_s); }
};

TEST_P(BillMdfyCases, RefusedCommitWritesNothing)
{
    raw(u"DROP TABLE IF EXISTS kpCommitGuard"_s);
    raw(u"CREATE TABLE kpCommitGuard (id INTEGER PRIMARY KEY, ref INTEGER REFERENCES kpCommitGuard(id) "
        "DEFERRABLE INITIALLY DEFERRED)"_s);
    if (!pg())
        raw(u"PRAGMA foreign_keys=ON"_s);
    GuardHooker guard;
    va(DO_CONSUL).hooker = &guard;
    modify();
    const QStringList before = visits();
    set(u"receiver"_s, u"提交不了"_s);
    set(u"visitor_0"_s, u"张二"_s);
    ASSERT_TRUE(rowRemoved(u"visitor_4"_s));
    QStringList texts;
    EXPECT_EQ(save(&texts), 0);
    // Setting and table are cleared away before the checks, so a failed check does not leave them
    // behind.
    if (!pg())
        raw(u"PRAGMA foreign_keys=OFF"_s);
    raw(u"DROP TABLE IF EXISTS kpCommitGuard"_s);
    EXPECT_EQ(texts.value(texts.size() - 1), u"无法提交事务，保存失败！"_s) << qPrintable(texts.join(u'|'));
    // Depth 0 shows that the failed transaction was closed and not left open for the next
    // statement.
    EXPECT_EQ(agent->GetTransDepth(), 0);
    EXPECT_EQ(visits(), before);
    EXPECT_EQ(custName("ZX0001"), QString());
    // Nothing was saved, so the list must not be asked to reload. A successful save sets this to
    // 1.
    EXPECT_EQ(view->m_bReloadList, 0);
}

TEST_P(BillMdfyCases, AllRowsDeletedOfThisBillOnly)
{
    // A visit of another bill, which shows that "all" is limited to the open bill and does not
    // empty the table.
    exec(u"insert into custConsulDet (custConsulId, visitDate, visitWay, visitor) values ('ZX0002', '2026-12-05', '电话', '别单')"_s);
    modify();
    set(kpdt::DeletedRowsID(DO_CONSUL_DET), u"all"_s);
    for (int r = 0; r < 5; ++r)
        ASSERT_TRUE(rowRemoved(u"visitor_%1"_s.arg(r))) << r;
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(visits(), QStringList{u"ZX0002:别单"_s});
    // the rebuilt page: the empty rows only
    view->ShowModifyPage();
    // Five rows again, this time all empty. Together with the blank key in row 0 this shows that
    // no deleted visit came back.
    EXPECT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), u"5"_s);
    EXPECT_TRUE(value(u"custConsulDetId_0"_s).isEmpty());
}

TEST_P(BillMdfyCases, ReferencedRowsWithTextKeysStay)
{
    // the visits keyed by text and referred to by the consultations' receiver
    raw(u"DROP TABLE IF EXISTS consulTag"_s);
    exec(u"create table consulTag (tagId TEXT(20) NOT NULL PRIMARY KEY, custConsulId TEXT(20), visitor TEXT(20))"_s);
    // "B,2" beside rows "B" and "2" of the same bill; "P%2C" holds the escape's own text
    const QStringList stored = {u"T-1"_s, u"T-2"_s, u"A,1"_s, u"B,2"_s, u"B"_s, u"2"_s, u"P%2C"_s};
    // Refills the table before each case, as a case may delete a row. One arg() call replaces both
    // %1 marks. A second call would be wrong for the key "P%2C", whose "%2" would then be taken as
    // a mark.
    auto storeTags = [&] {
        exec(u"delete from consulTag"_s);
        for (const QString &k : stored)
            exec(u"insert into consulTag (tagId, custConsulId, visitor) values ('%1', 'ZX0001', '访%1')"_s.arg(k));
    };
    storeTags();
    _st_adbdd_do_ *blk = GetDOBlock(DO_CONSUL_DET);
    // The whole block is kept, because several of its members are changed below and all have to go
    // back.
    const _st_adbdd_do_ savedBlk = *blk;
    auto *flds = new _st_adbdd_field_[3];
    _st_adbdd_field_ *orig = GetDOFields(DO_CONSUL_DET);
    flds[0] = *orig;
    flds[0].fldName = u"tagId"_s;
    flds[0].keyType = u'0';
    flds[0].dataType = u"varchar"_s;
    flds[0].inputCtrl = u"text"_s;
    flds[0].optional = u"false"_s;
    flds[1] = *FindField(orig, u"custConsulId"_s);
    flds[2] = *FindField(orig, u"visitor"_s);
    // The copies still hold the next pointers of the shipped list. Without relinking, a walk would
    // run from the new key into the old fields.
    flds[0].next = &flds[1];
    flds[1].next = &flds[2];
    flds[2].next = nullptr;
    _st_adbdd_field_ *origList = orig;
    g_ppDOFields[DO_CONSUL_DET] = flds;   // the shipped list goes back below
    blk->tableName = u"consulTag"_s;
    // Names where a row may be in use: a tag counts as referenced when some custConsul.receiver
    // holds its tagId.
    blk->doAttrs = u"usedBy=|custConsul.receiver(tagId)|"_s;
    blk->sqlTail = u" order by tagId"_s;
    // These two bills refer to "T-2" and "A,1". The other keys have no reference and may be
    // deleted.
    exec(u"insert into custConsul (custConsulId, consulDate, custName, receiver, operator) values ('ZX0002', '2026-12-01', '别家', 'T-2', '张三')"_s);
    exec(u"insert into custConsul (custConsulId, consulDate, custName, receiver, operator) values ('ZX0003', '2026-12-01', '别家', 'A,1', '张三')"_s);

    // Read without an order and sorted here, like the expected list, so the comparison does not
    // depend on how each engine sorts text.
    auto tags = [&] {
        QStringList t = column(u"select tagId from consulTag"_s);
        t.sort();
        return t;
    };
    const struct {
        const char *name;
        const char *row;         // the key of the row the page removed
        // Every key ends with a comma, so the list has to be split before the escapes are undone.
        // "B%2C2," is the one key "B,2"; undone first, it would split into "B" and "2" and delete
        // those rows. Escapes are undone once only: "P%252C" gives "P%2C", while a second pass
        // would give "P,".
        const char *deleted;     // the page's list of deleted keys, as its script writes it
        int result;
        const char *message;     // the first message
        bool gone;               // whether that row is deleted (and no other)
    } cases[] = {
        {"an unreferenced text key goes", "T-1", "T-1,", 1, "保存成功！", true},
        {"a referenced text key stays", "T-2", "T-2,", 0, "", false},
        // the page writes a key's "," as "%2C" and its "%" as "%25"
        {"a referenced key holding a comma stays", "A,1", "A%2C1,", 0, "", false},
        {"a key holding a comma goes, rows of its parts stay", "B,2", "B%2C2,", 1, "保存成功！", true},
        {"a key holding the escape's text", "P%2C", "P%252C,", 1, "保存成功！", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storeTags();
        modify();
        // Seven stored rows are more than the usual five, so no empty rows are added.
        ASSERT_EQ(value(kpdt::RowCount(DO_CONSUL_DET)), QString::number(stored.size()));
        const int n = int(stored.size());
        int r = 0;
        // The row is searched by its key, as its position depends on the engine's text order. The
        // bound is tested first, and the ASSERT below catches a key that is not on the page.
        while (r < n && value(u"tagId_%1"_s.arg(r)) != QString::fromUtf8(c.row))
            ++r;
        ASSERT_LT(r, n);
        ASSERT_TRUE(rowRemoved(u"visitor_%1"_s.arg(r)));
        set(kpdt::DeletedRowsID(DO_CONSUL_DET), QString::fromUtf8(c.deleted));
        QStringList texts;
        EXPECT_EQ(save(&texts), c.result) << qPrintable(texts.join(u'|'));
        if (*c.message) {
            EXPECT_EQ(texts.value(0), QString::fromUtf8(c.message));
        } else {   // the reference named, then the failure
            EXPECT_TRUE(texts.size() == 2 && !texts.at(0).isEmpty() && texts.at(1) == u"保存失败！"_s)
                << qPrintable(texts.join(u'|'));
        }
        // Starts from all the stored keys and takes out just the one expected to go, so a wrongly
        // deleted neighbour such as "B" or "2" fails the comparison.
        QStringList left = stored;
        if (c.gone)
            left.removeOne(QString::fromUtf8(c.row));
        left.sort();
        EXPECT_EQ(tags(), left);
        // Checked for refused deletions as well: they too must leave no transaction open.
        EXPECT_EQ(agent->GetTransDepth(), 0);
    }
    // The shipped list goes back before the array is freed, so the global table never points to
    // released memory.
    g_ppDOFields[DO_CONSUL_DET] = origList;
    delete[] flds;
    *blk = savedBlk;
    raw(u"DROP TABLE IF EXISTS consulTag"_s);
}

TEST_P(BillMdfyCases, LettersInANumberFieldLeaveTheBill)
{
    staffBill();
    modifyBill(DO_STAFF, u"S1"_s);
    set(u"cardNO"_s, u"12a"_s);
    set(u"school_0"_s, u"改了"_s);
    QStringList texts;
    // The changed school is valid in itself, but must not be stored when the main record is
    // refused, even though detail rows are written first.
    EXPECT_EQ(save(&texts), 0);
    EXPECT_FALSE(texts.isEmpty());
    // The page keeps what was typed, so the user can correct it.
    EXPECT_EQ(value(u"cardNO"_s), u"12a"_s);
    EXPECT_EQ(column(u"select school from staffEdu where staffId='S1'"_s), QStringList{u"建筑学院"_s});
    // One row with an empty value: the record is there and its number is still unset. An empty
    // list would mean that the record is gone.
    EXPECT_EQ(column(u"select cardNO from staff where staffId='S1'"_s), QStringList{QString()});
    EXPECT_EQ(agent->GetTransDepth(), 0);
}

TEST_P(BillMdfyCases, SaveRestartsTheApprovalAndUpdatesTheListRow)
{
    raw(u"DROP TABLE IF EXISTS custconsul_auditrec"_s);
    exec(u"create table custConsul_auditRec (auditRecId COUNTER NOT NULL PRIMARY KEY, billId TEXT(60), auditStep LONG, "
         "auditDate DATETIME, auditor TEXT(60), auditResult TEXT(20), mem1 TEXT(200), mem2 TEXT(200))"_s);
    exec(u"delete from billAuditState"_s);
    exec(u"insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 1, '指定人员之一', '张三')"_s);
    exec(u"insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 2, '指定人员之一', '王五')"_s);
    // at its first step, marked as approved by a stale flag
    exec(u"insert into billAuditState (doName, billId, auditStepCfged, currAuditStep) values ('custConsul', 'ZX0001', 9, 1)"_s);
    exec(u"update custConsul set isAudited=1 where custConsulId='ZX0001'"_s);
    // The global switch is remembered here and put back right after the save, ahead of the checks.
    const int audit = g_bAuditFunc;
    g_bAuditFunc = 1;
    modify(false);
    // the list shows the receiver beside the key
    _st_AdvLCColsInfo cols[2];
    cols[0].width = cols[1].width = 100;
    cols[0].dataKind = cols[1].dataKind = 1;
    cols[0].name = u"custConsulId"_s;
    cols[1].name = u"receiver"_s;
    // Init has to come before AddRow. Each row carries one text more than there are columns: "1",
    // the key and the receiver, so the receiver is item 2.
    CAdvListCtrl *list = view->GetList();
    list->Init(cols, 2, 0);
    for (const char *k : {"ZX0001", "ZX0002"})
        list->AddRow({u"1"_s, QString::fromLatin1(k), u"旧"_s}, QString::fromLatin1(k));
    // Row 0 is the bill being edited. Row 1 is there to show that other rows keep their text.
    list->SetSelectedItem(0, 1);
    set(u"receiver"_s, u"新接待"_s);
    QStringList texts;
    const int rc = save(&texts);
    g_bAuditFunc = audit;
    EXPECT_EQ(rc, 1) << qPrintable(texts.join(u'|'));
    // The stale 9 becomes 2, matching the two steps configured above, and the current step is 1.
    EXPECT_EQ(column(u"select auditStepCfged, currAuditStep from billAuditState where billId='ZX0001'"_s), QStringList{u"2|1"_s});
    // The approval mark is withdrawn, since the changed bill has to be approved again.
    EXPECT_EQ(column(u"select isAudited from custConsul where custConsulId='ZX0001'"_s), QStringList{u"0"_s});
    // The new text is already in the selected row, without the list having been loaded again.
    EXPECT_EQ(list->GetItemText(0, 2), u"新接待"_s);
    EXPECT_EQ(list->GetItemText(1, 2), u"旧"_s);
    EXPECT_EQ(list->GetRowID(0), u"ZX0001"_s);
    EXPECT_EQ(view->m_bReloadList, 1);
    raw(u"DROP TABLE IF EXISTS custconsul_auditrec"_s);
    exec(u"delete from billAuditState"_s);
}

// TEST_P only declares the cases; they run once for each parameter the suite is instantiated with,
// here the database engines.
KPVT_ENGINES(BillMdfyCases);

} // namespace billmodify_test
