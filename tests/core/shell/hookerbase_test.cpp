// The hooker base: binding, page and value-map control services, rights, branches, the
// deleted keys, the print texts and the stored-procedure call.
#include "hooker_fixture.h"

#include "core/base/KpDOHooker.h"
#include "platform/html/DomDocument.h"

using namespace Qt::StringLiterals;
using kp::html::DomDocument;

namespace {

// Each control serves one case: amount exists with and without the suffix _3, memo has only an id,
// twin occurs twice, and maxRowIdx_3 carries the row count of detail object 3.
const QString kPage = uR"(<html><body><form name=frmMain>
<input name=amount value="10"><input name=amount_3 value="33" title="t3">
<input name=billDate value="2008-03-05"><input id=memo value="m">
<input name=maxRowIdx_3 value="4"><input name=twin><input name=twin>
</form></body></html>)"_s;

// A hooker bound to its own page. The hooker keeps a pointer to the document, so the document is
// declared first and destroyed last. The binding record may be a local of the constructor, because
// the hooker has its own copy in m_stDOHook.
struct Bound
{
    DomDocument doc;
    CKpDOHooker h;
    Bound()
    {
        doc.writePage(kPage);
        _st_kpDOHook b;
        b.nPageKind = KP_PK_MODIFY;
        b.pDocInter = &doc;
        h.Init(&b);
    }
};

} // namespace

// The five values are set before Init, so the test shows which of them a new binding drops. A
// hooker that is bound again must be given its row key and row indexes anew, while the main key
// and the deleted keys carry over.
TEST(HookerBase, InitEmptiesKeyAndRowIndexesButKeepsMainKeyAndDeletedKeys)
{
    CKpDOHooker h;
    h.SetRowID(u"k1"_s);
    h.SetRowIdx(u"3"_s);
    h.SetRealRowIdx(u"2"_s);
    h.SetMainDORowID(u"main"_s);
    h.SetDeledID(u"'a','b'"_s);
    _st_kpDOHook b;
    b.nPageKind = KP_PK_STAT;
    h.Init(&b);
    EXPECT_TRUE(h.m_strRowID.isEmpty());
    EXPECT_TRUE(h.m_strRowIdx.isEmpty());
    EXPECT_TRUE(h.m_strRealRowIdx.isEmpty());
    EXPECT_EQ(h.m_strMainDORowID, u"main");
    EXPECT_EQ(h.m_strDeledID, u"'a','b'");
    EXPECT_EQ(h.m_nPageKind, KP_PK_STAT);
    EXPECT_EQ(h.m_stDOHook.nPageKind, KP_PK_STAT);
}

// With row index 3 the name amount becomes amount_3 for reading and for writing. Without a row
// index the plain name is used, which is why the first check gives 10 and the one after SetRowIdx
// gives 33.
TEST(HookerBase, PageModeAppliesTheRowSuffix)
{
    Bound t;
    EXPECT_EQ(t.h.GetCtrlAttr(u"amount"_s), u"10");
    t.h.SetRowIdx(u"3"_s);
    EXPECT_EQ(t.h.GetCtrlAttr(u"amount"_s), u"33");
    EXPECT_EQ(t.h.GetCtrlAttr(u"amount"_s, u"title"_s), u"t3");
    EXPECT_EQ(t.h.SetCtrlAttr(u"amount"_s, u"value"_s, u"99"_s), 1);
    EXPECT_EQ(t.doc.attribute(t.doc.element(u"amount_3"_s), u"value"_s), u"99");
    // The write went to the row's control only; the main form's control of the same base name
    // keeps its 10.
    EXPECT_EQ(t.doc.attribute(t.doc.element(u"amount"_s), u"value"_s), u"10");
    // The main form's control, even while a row is processed, with an empty attribute.
    EXPECT_EQ(t.h.GetMainCtrlAttr(u"amount"_s, QString()), u"10");
    // No element of the suffixed name.
    EXPECT_EQ(t.h.SetCtrlAttr(u"memo"_s, u"value"_s, u"x"_s), 0);
    // The page has memo, but the lookup is for memo_3. The result is empty, with no falling back
    // to the name without suffix.
    EXPECT_EQ(t.h.GetCtrlAttr(u"memo"_s), QString());
    EXPECT_EQ(t.h.SetFocus(u"amount"_s), 1);
    // Existence ignores the suffix, knows ids, and counts duplicate names.
    EXPECT_EQ(t.h.IsCtrlExist(u"memo"_s), 1);
    EXPECT_EQ(t.h.IsCtrlExist(u"twin"_s), 1);
    EXPECT_EQ(t.h.IsCtrlExist(u"amount_9"_s), 0);
    // Read from the control maxRowIdx_3. There is no maxRowIdx_7, so object 7 has 0 rows.
    EXPECT_EQ(t.h.GetMaxRowIdx(3), 4);
    EXPECT_EQ(t.h.GetMaxRowIdx(7), 0);
}

// The map is keyed by the plain control name: the row index 3 adds no suffix and the attribute
// asked for is ignored, so even title gives the map's 5.
TEST(HookerBase, ValueMapModeReadsAndWritesTheMapOnly)
{
    Bound t;
    QHash<QString, QString> map{{u"amount"_s, u"5"_s}};
    t.h.m_bUseValMap = 1;
    t.h.m_pValMap = &map;
    t.h.SetRowIdx(u"3"_s);
    EXPECT_EQ(t.h.GetCtrlAttr(u"amount"_s, u"title"_s), u"5");
    EXPECT_EQ(t.h.GetMainCtrlAttr(u"amount"_s), u"5");
    EXPECT_EQ(t.h.GetCtrlAttr(u"never"_s), QString());
    EXPECT_EQ(t.h.SetCtrlAttr(u"amount"_s, u"value"_s, u"7"_s), 1);
    EXPECT_EQ(map.value(u"amount"_s), u"7");
    EXPECT_EQ(t.doc.attribute(t.doc.element(u"amount_3"_s), u"value"_s), u"33");
    EXPECT_EQ(t.h.SetFocus(u"amount"_s), 1);
    // The detail-row count always comes from the page.
    EXPECT_EQ(t.h.GetMaxRowIdx(3), 4);
    // The map mode stays on without a map. The answer is then empty and not the page's 10.
    t.h.m_pValMap = nullptr;
    EXPECT_EQ(t.h.GetMainCtrlAttr(u"amount"_s), QString());
}

// A null binding is allowed. Reads give empty texts or 0 and a write reports 0, but SetFocus still
// reports 1, so its result says nothing about whether a control got the focus.
TEST(HookerBase, WithoutADocumentTheServicesGiveNothing)
{
    CKpDOHooker h;
    h.Init(nullptr);
    EXPECT_EQ(h.SetCtrlAttr(u"a"_s, u"value"_s, u"1"_s), 0);
    EXPECT_EQ(h.GetCtrlAttr(u"a"_s), QString());
    EXPECT_EQ(h.IsCtrlExist(u"a"_s), 0);
    EXPECT_EQ(h.GetMaxRowIdx(1), 0);
    EXPECT_EQ(h.SetFocus(u"a"_s), 1);
}

// Takes the text between the brackets of an IN list, quotes included. The second statement has no
// such list and empties the keys of the first, so nothing is left over from an earlier call.
TEST(HookerBase, ParseDeledID)
{
    CKpDOHooker h;
    h.ParseDeledID(u"delete from customer where custId in ('a','b')"_s);
    EXPECT_EQ(h.m_strDeledID, u"'a','b'");
    h.ParseDeledID(u"delete from customer where custId='a'"_s);
    EXPECT_TRUE(h.m_strDeledID.isEmpty());
}

// A right is held when its bit is granted or not controlled. The name's case does not matter. qry
// is also held through del, upd, prn_stat or export (0x2, 0x4, 0x20, 0x40), but not through add
// (0x1) or prn_bill (0x10); qryOther is held through updOther.
TEST(HookerBase, HasRightForEachName)
{
    // For "no" and "all" an uncontrolled object gives 0. "no" wants control and nothing granted;
    // "all" wants all eleven bits, so 0x7FF passes and 0x3FF, which lacks import, does not.
    struct Case { const char *right; quint32 granted; quint32 controlled; int want; };
    const quint32 ALL = KP_RIGHT_ALL_CONTROLLED;
    const Case cases[] = {
        {"add", 0x1, ALL, 1}, {"add", 0x0, ALL, 0}, {"ADD", 0x1, ALL, 1},
        {"add", 0x0, 0x0, 1},   // not controlled: held
        {"del", 0x2, ALL, 1}, {"upd", 0x4, ALL, 1}, {"upd", 0x2, ALL, 0},
        {"prn_bill", 0x10, ALL, 1}, {"prnt_bill", 0x10, ALL, 0},
        {"prn_stat", 0x20, ALL, 1},
        {"qry", 0x8, ALL, 1}, {"qry", 0x2, ALL, 1}, {"qry", 0x4, ALL, 1}, {"qry", 0x20, ALL, 1},
        {"qry", 0x40, ALL, 1}, {"qry", 0x1, ALL, 0}, {"qry", 0x10, ALL, 0},
        {"export", 0x40, ALL, 1}, {"qryOther", 0x80, ALL, 1}, {"qryother", 0x100, ALL, 1},
        {"qryOther", 0x200, ALL, 0}, {"updOther", 0x100, ALL, 1}, {"delOther", 0x200, ALL, 1},
        {"import", 0x400, ALL, 1}, {"import", 0x3FF, ALL, 0},
        {"no", 0x0, ALL, 1}, {"no", 0x1, ALL, 0}, {"no", 0x0, 0x0, 0}, {"no", 0x0, 0x800, 0},
        {"all", 0x7FF, ALL, 1}, {"all", 0x3FF, ALL, 0}, {"all", 0x0, 0x0, 0},
        {"fly", 0x7FF, ALL, 0}, {"", 0x7FF, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CKpDOHooker::HasRightMasks(c.granted, c.controlled, QString::fromLatin1(c.right)), c.want)
            << c.right << " granted " << c.granted << " controlled " << c.controlled;
}

TEST_F(HookerDb, HasRightReadsTheCatalogue)
{
    CKpDOHooker h;
    // Only the delete right is granted, yet qry is held, as one may see what one may delete. Id
    // 999 lies outside the 16 records and gives 0.
    kphk::g_va[kphk::DO_CUSTOMER].granted = KP_RIGHT_DEL;
    EXPECT_EQ(h.HasRight(kphk::DO_CUSTOMER, u"qry"_s), 1);
    EXPECT_EQ(h.HasRight(kphk::DO_CUSTOMER, u"add"_s), 0);
    EXPECT_EQ(h.HasRight(999, u"add"_s), 0);
}

// The list alternates key and name, so two branches take four entries. Flag 1 picks the keys and 0
// the names, quoted for an SQL IN list with inner quotes doubled.
TEST(HookerBase, ChosenBranches)
{
    CKpDOHooker h;
    g_arrSOSelList.clear();
    QString out;
    h.GetSOSel(out, 1);
    // No branch chosen still gives an empty literal, so that a condition like IN ('') remains
    // valid SQL and matches no real key.
    EXPECT_EQ(out, u"''");
    g_arrSOSelList = {u"s1"_s, u"北京"_s, u"s'2"_s, u"上海"_s};
    h.GetSOSel(out, 1);
    EXPECT_EQ(out, u"'s1','s''2'");
    h.GetSOSel(out, 0);
    EXPECT_EQ(out, u"'北京','上海'");
    QStringList keys{u"old"_s}, names{u"old"_s};
    // Both lists lose their old content and get the raw texts: s'2 comes back without quoting.
    h.GetSOSelSa(keys, names);
    EXPECT_EQ(keys, (QStringList{u"s1"_s, u"s'2"_s}));
    EXPECT_EQ(names, (QStringList{u"北京"_s, u"上海"_s}));
    // This test has no fixture that would empty the global list for the tests after it.
    g_arrSOSelList.clear();
}

// A spec starting with db. reads a field from the database, one starting with doc. reads a control
// of the page, and other text is printed as it stands. A date part is cut from the value: month_1
// of 2008-03-05 is 3, month_0 is 03. A table without rows and an empty spec are refused.
TEST_F(HookerDb, PrintFieldTexts)
{
    exec(u"insert into customer (custId,custName) values ('c1','张三')"_s);
    Bound t;
    struct Case { const char16_t *spec; int ok; const char16_t *text; };
    const Case cases[] = {
        {u"合计", 1, u"合计"},
        {u"db.customer.custName", 1, u"张三"},
        {u"db.testBillDet.item", 0, u""},
        {u"doc.billDate.value", 1, u"2008-03-05"},
        {u"doc.billDate.value.year", 1, u"2008"},
        {u"doc.billDate.value.month_1", 1, u"3"},
        {u"doc.billDate.value.month_0", 1, u"03"},
        {u"doc.billDate.value.day_1", 1, u"5"},
        {u"doc.billDate.value.day", 1, u"05"},
        {u"doc.amount.value.month_1", 1, u"10"},   // too few parts: the whole value
        {u"doc.nothing.value.year", 1, u""},
        {u"x.y", 1, u"x.y"},
        {u"", 0, u""},
    };
    for (const Case &c : cases) {
        _st_PrintFields f;
        f.spec = QString::fromUtf16(c.spec);
        QString text;
        EXPECT_EQ(t.h.GetPrintFieldText(f, text), c.ok) << f.spec.toStdString();
        // The text is compared only on success; after a refusal its content is no part of the
        // rule.
        if (c.ok) {
            EXPECT_EQ(text, QString::fromUtf16(c.text)) << f.spec.toStdString();
        }
    }

    // Positions in twips, skipped records left out, handed to the print engine with the DC.
    QList<KpPrintFieldItem> got;
    // Stores the items in the local list, so it may run only within this test; TearDown empties
    // the services.
    KP_HookerServices().printFieldItems = [&](CDC *, const QList<KpPrintFieldItem> &items) {
        got = items;
        return 1;
    };
    _st_PrintFields fs[3];
    fs[0].spec = u"A"_s;
    // Positions are given in centimetres: 2.54 cm is one inch, or 1440 twips. Down the page counts
    // as negative, so 1.27 cm becomes -720.
    fs[0].x = 2.54;
    fs[0].y = 1.27;
    // Longer than a face name may be: of the 40 characters 31 are passed on.
    fs[0].fontFace = QString(40, u'F');
    fs[1].spec = QString();
    fs[2].spec = u"doc.billDate.value.year"_s;
    EXPECT_EQ(t.h.PrintFieldArray(fs, 3), 0);   // no device context bound
    // Any address that is not null will do here. The printing service above ignores it, and
    // nothing may read through it, since it is not a device context.
    t.h.m_stDOHook.pDC = reinterpret_cast<CDC *>(&t);
    EXPECT_EQ(t.h.PrintFieldArray(fs, 3), 1);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].x, 1440);
    EXPECT_EQ(got[0].y, -720);
    EXPECT_EQ(got[0].fontFace.size(), 31);
    EXPECT_EQ(got[1].text, u"2008");
}

// The second argument decides about the journal while the agent keeps one: of the two inserts only
// the one with 1 adds a row to _tq_waitSyn, so the count rises by one and not by two.
TEST_F(HookerDb, DatabaseForwardingKeepsTheJournalFlag)
{
    CKpDOHooker h;
    agent->SetSynData(1);
    const QString before = one(u"select count(*) from _tq_waitSyn"_s);
    ASSERT_EQ(h.BeginTrans(), 1);
    EXPECT_EQ(h.Execute(u"insert into customer (custId,custName) values ('j1','甲')"_s, 1), 1);
    EXPECT_EQ(h.Execute(u"insert into customer (custId,custName) values ('j2','乙')"_s, 0), 1);
    ASSERT_EQ(h.CommitTrans(), 1);
    EXPECT_EQ(one(u"select count(*) from _tq_waitSyn"_s).toInt(), before.toInt() + 1);
    ASSERT_EQ(h.BeginTrans(), 1);
    EXPECT_EQ(h.Execute(u"delete from customer"_s), 1);
    ASSERT_EQ(h.RollbackTrans(), 1);
    // The delete was rolled back, so both customers are there again.
    DbRows rows;
    ASSERT_EQ(h.GetRs(u"select custName from customer order by custId"_s, rows), 1);
    EXPECT_EQ(rows.rowCount(), 2);
}

// The parameters are joined with commas just as they come, so the caller must quote texts itself.
// Name and parameters are recorded although the call is refused, and a call without parameters
// clears the earlier ones.
TEST_F(HookerDb, StoredProcedureIsRefusedOnSqlite)
{
    CKpDOHooker h;
    EXPECT_EQ(h.TriggerDbOper(u"upd_stock"_s, {u"'a'"_s, u"1"_s}), nullptr);
    EXPECT_EQ(h.m_szProcName, u"upd_stock");
    EXPECT_EQ(h.m_szProcParam, u"'a',1");
    EXPECT_EQ(h.TriggerDbOper(u"p"_s, {}), nullptr);
    EXPECT_TRUE(h.m_szProcParam.isEmpty());
}
