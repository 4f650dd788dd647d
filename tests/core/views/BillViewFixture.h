// The bill view over an in-memory page on both engines: the catalogue copied per test, a view
// recording its list pages, the modify page of consultation ZX0001 and its save, and hookers that
// record the order of their calls.
#pragma once

#include "core/shell/KpCoreApp.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataDefineFile.h"
#include "core/base/DetailNames.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/MainDetailView.h"
#include "platform/html/DomDocument.h"
#include "tests/core/views/ViewFixture.h"

#include <vector>

namespace kpbvt {

using namespace kpvt;
using kp::html::DomDocument;
using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

// The values double as indexes into the catalogue: va() looks entries up in cat by them.
enum : quint32 {
    DO_STAFF = 3, DO_STAFF_EDU = 4, DO_STAFF_JOB = 5, DO_CONSUL_DQ = 47, DO_PROJECT = 50, DO_PROJ_PART = 51,
    DO_QUOTA = 397, DO_QUOTA_DET = 398, DO_ATTACH = 423, DO_BILLAUDIT = 424,
};

// A bill view over a DomDocument; the list pages are recorded, not run.
class TestBillView : public CMainDetailView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<DomDocument *>(&dom); }
    void ShowListPage(int load, int detail, quint32 dq) override
    {
        lists << QStringLiteral("%1,%2,%3").arg(load).arg(detail).arg(dq);
    }
    int OnSave(int printAfter) override
    {
        ran << QStringLiteral("save%1").arg(printAfter);
        return 1;
    }
    // Answers 0 unless a test sets saveModifyAnswer, so a test chooses what the caller gets back.
    int OnSaveModify() override
    {
        ran << QStringLiteral("svmdfy");
        return saveModifyAnswer;
    }
    DomDocument dom;
    QStringList lists, ran;
    int saveModifyAnswer = 0;
};

// Supplies head, title and foot texts with marked ids, so that a test can find them in the page;
// the fields set the answers and the wrap and replace flags beforehand.
class HeadHooker : public CKpDOHooker
{
public:
    int SetBillInpHead(_st_dhAddInfoParam *p) override { return fill(p, headRc, headReplace, QStringLiteral("<span id=hh>抬头</span>")); }
    int SetBillInpTitle(_st_dhAddInfoParam *p) override { return fill(p, titleRc, 0, QStringLiteral("<span id=ht>自定标题</span>")); }
    int SetBillInpFoot(_st_dhAddInfoParam *p) override { return fill(p, 1, 0, QStringLiteral("<span id=hf>脚注</span>")); }
    int ProvideInpPrint() override { return print; }
    QString GetInpExtJs() override { return QStringLiteral("function hookerExt(){}\n"); }
    // The text is handed over even when rc is 0, so a test can check whether the view respects the
    // answer.
    int fill(_st_dhAddInfoParam *p, int rc, int replace, const QString &t)
    {
        p->strText = t;
        p->bWrap = wrap;
        p->bReplace = replace;
        return rc;
    }
    int headRc = 1, headReplace = 0, titleRc = 1, wrap = 1, print = 1;
};

class BillView : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A failed ASSERT or a skip in the base's SetUp leaves only that function, so the outcome
        // must be asked for here before the agent is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // the catalogue is the test's copy, so cases may change it
        cat.assign(g_arrViewAttr, g_arrViewAttr + KP_DO_COUNT);
        // The list ends at an entry whose doid is 0. The loop does not copy it, so the blank entry
        // pushed afterwards restores the end mark.
        for (const _VIEW_SPECIAL_ATTR_ *s = g_arrViewSpecialAttr; s->doid; ++s)
            special.push_back(*s);
        special.push_back({});
        // The catalogue gets the vectors' own storage, so neither may grow after this point;
        // entries may still be changed in place, as the next loop does.
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, cat.data(), special.data(), g_arrKpModule);
        for (_VIEW_ATTR_ &va : cat)
            va.granted = KP_RIGHT_MASK;
        CKpRs rs;
        // The definitions are loaded while g_strAppPath still has its former value; it is replaced
        // below by a fixed path.
        for (quint32 d : {DO_STAFF, DO_CONSUL_DQ, DO_PROJECT, DO_QUOTA, DO_ATTACH, DO_BILLAUDIT})
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
        for (const char *sql : {"delete from _tq_sysModCfg", "delete from _tq_sysModDTCfg", "delete from _tq_stPrintCfg"})
            ASSERT_TRUE(agent->Execute(QString::fromLatin1(sql)));
        saved = {g_strAppPath, g_bAttachFunc, g_nModCfgDOID};
        g_strAppPath = QStringLiteral("/opt/kp");
        g_bAttachFunc = 0;
        g_nModCfgDOID = 0;
    }
    void TearDown() override
    {
        g_strAppPath = saved.app;
        g_bAttachFunc = saved.attach;
        g_nModCfgDOID = saved.modCfg;
        KP_BillViewOps() = KpBillViewOps();
        ViewDbTest::TearDown();
    }
    _VIEW_ATTR_ &va(quint32 d) { return cat[d]; }
    // A failing ASSERT leaves only this helper; the calling test goes on.
    void exec(const QString &sql) { ASSERT_TRUE(agent->Execute(sql)) << sql.toStdString(); }

    // The input page of data object doid, parsed.
    DomDocument &input(quint32 doid)
    {
        // Replaces the former view, so a page reference from an earlier call is invalid after
        // this.
        view = std::make_unique<TestBillView>();
        view->m_nDOID = doid;
        view->m_nDOFlags = va(doid).flags & 0xFF;
        view->ShowInputPage();
        EXPECT_EQ(view->m_nCurrMode, KP_PM_INPUT);
        return view->dom;
    }
    bool has(const char *name) { return view->dom.element(QString::fromLatin1(name)) != 0; }
    QString value(const QString &name) { return view->dom.attribute(view->dom.element(name), QStringLiteral("value")); }
    // -1 tells a page without the object's table from one whose table has no rows, 0.
    int rows(quint32 d)
    {
        const auto t = view->dom.element(kpdt::DataTable(d));
        return t ? view->dom.rowCount(t) : -1;
    }
    // The page text as the view builds it now.
    QString pageText()
    {
        QString h;
        EXPECT_TRUE(view->BuildInputPage(h));
        return h;
    }
    bool linkTo(const char *href) { return pageText().contains(QString::fromUtf8(href)); }

    std::vector<_VIEW_ATTR_> cat;
    std::vector<_VIEW_SPECIAL_ATTR_> special;
    std::unique_ptr<TestBillView> view;
    struct {
        QString app;
        int attach = 0;
        quint32 modCfg = 0;
    } saved;
};

// The modify page of consultation ZX0001 with three visits, by user 张三.
class BillModify : public BillView
{
protected:
    void SetUp() override
    {
        BillView::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        savedUser = g_strCurrUserName;
        g_strCurrUserName = u"张三"_s;
        exec(u"insert into custConsul (custConsulId, consulDate, custName, consulWay, isAudited, operator) "
             "values ('ZX0001', '2026-12-01', '蓝湾装饰', '电话', 0, '张三')"_s);
        addRows(3);
    }
    void TearDown() override
    {
        g_strCurrUserName = savedUser;
        BillView::TearDown();
    }
    // The rows get dates and visitors from 2 up: three rows run from 2026-12-02 with 李2 to
    // 2026-12-04 with 李4. The number follows a fixed 0 in the date, so n may be at most 8; a
    // second call starts again at 2.
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i)
            exec(u"insert into custConsulDet (custConsulId, visitDate, visitWay, visitor) values ('ZX0001', '2026-12-0%1', '电话', '李%1')"_s
                     .arg(i + 2));
    }
    // The modify page of bill ZX0001; byKey: opened for that one record.
    DomDocument &modify(bool byKey = true)
    {
        view = std::make_unique<TestBillView>();
        view->m_nDOID = DO_CONSUL;
        view->m_nDOFlags = 0x11;
        view->m_strRecordKey = u"ZX0001"_s;
        view->m_strKeyCdtn = u" custConsulId='ZX0001' "_s;
        if (byKey)
            view->m_stOpenParam.SetRecordKey(u"ZX0001"_s);
        // The list has to exist before GetList() is used, and its rows before one is selected.
        view->CreateList();
        _st_AdvLCColsInfo col;
        col.width = 100;
        col.dataKind = 1;
        col.name = u"custConsulId"_s;
        col.title = u"单号"_s;
        view->GetList()->Init(&col, 1, 0);
        // ZX0002 and ZX0003 are rows of the list only; this fixture adds no bills for them.
        for (const char *k : {"ZX0001", "ZX0002", "ZX0003"})
            view->GetList()->AddRow({u"1"_s, QString::fromLatin1(k)}, QString::fromLatin1(k));
        // selected is 0 by default, the row of ZX0001. A test that wants another row sets it
        // before calling modify().
        view->GetList()->SetSelectedItem(quint32(selected), 1);
        view->ShowModifyPage();
        EXPECT_EQ(view->m_nCurrMode, KP_PM_MODIFY);
        return view->dom;
    }
    QString modifyText()
    {
        QString h;
        EXPECT_EQ(view->BuildModifyPage(h), 1);
        return h;
    }
    QString savedUser;
    int selected = 0;
};

class BillModifySave : public BillModify
{
protected:
    void SetUp() override
    {
        BillModify::SetUp();
        g_strAppPath = saved.app;   // the save's checks load further definitions
    }
    // One entry per visit as bill:visitor, in date order: the three rows added by SetUp appear as
    // ZX0001:李2, ZX0001:李3 and ZX0001:李4.
    QStringList visits()
    {
        QStringList out;
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(u"select custConsulId, visitor from custConsulDet order by visitDate, visitor"_s));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString a, b;
            rs.GetFldVal(0, a);
            rs.GetFldVal(1, b);
            out << a + u':' + b;
        }
        return out;
    }
    // Gives the receiver column of the bill, or an empty string if there is no such bill.
    QString custName(const char *key)
    {
        CKpRs rs;
        QString v;
        EXPECT_TRUE(rs.GetRs(u"select receiver from custConsul where custConsulId='%1'"_s.arg(QLatin1String(key))));
        if (!rs.IsEOF())
            rs.GetFldVal(0, v);
        return v;
    }
    void set(const QString &name, const QString &v) { view->dom.setAttribute(view->dom.element(name), u"value"_s, v); }
    // Removes the row of a control as the page's delete-row script does, listing its key.
    void deleteRow(int r)
    {
        // The key has to be read before its row is removed. It is appended with a comma, so
        // deleting keys 5 and 7 leaves "5,7,".
        const QString key = value(u"custConsulDetId_%1"_s.arg(r));
        set(kpdt::DeletedRowsID(DO_CONSUL_DET), value(kpdt::DeletedRowsID(DO_CONSUL_DET)) + key + u',');
        // From the control up to its cell and on to the row; the TR check stops the helper from
        // removing something else when the layout differs.
        auto tr = view->dom.parentOf(view->dom.parentOf(view->dom.element(u"visitor_%1"_s.arg(r))));
        ASSERT_EQ(view->dom.tagName(tr), u"TR"_s);
        view->dom.removeElement(tr);
    }
};

// Records the hooks in the order they run; okAt sets ok 0 in that instead-trigger.
class OrderHooker : public CKpDOHooker
{
public:
    // The log is held by reference and must outlive the hooker. Several hookers may share one, the
    // tag telling their entries apart.
    OrderHooker(QStringList &log, const char *tag) : calls(log), name(QString::fromLatin1(tag)) {}
    int VerifyIns() override { return rec("VerifyIns"); }
    int VerifyUpd() override { return rec("VerifyUpd"); }
    int VerifyDel() override { return rec("VerifyDel"); }
    int OnMDUpdBegin() override { return rec("OnMDUpdBegin"); }
    int TrgInsteadIns(int *ok) override { return instead("TrgInsteadIns", ok); }
    int TrgInsteadUpd(int *ok) override { return instead("TrgInsteadUpd", ok); }
    int TrgInsteadDel(int *ok) override { return instead("TrgInsteadDel", ok); }
    int TrgForIns() override { return rec("TrgForIns"); }
    int TrgForUpd() override { return rec("TrgForUpd"); }
    int TrgForDel() override { return rec("TrgForDel"); }
    // Writes tag.hook, and adds the row index in brackets if a row id is set: "main.VerifyUpd(2)"
    // for tag main and row index 2. The answer is always 1.
    int rec(const char *hook)
    {
        calls << name + u'.' + QString::fromLatin1(hook) + (m_strRowID.isEmpty() ? QString() : u'(' + m_strRowIdx + u')');
        return 1;
    }
    // Leaves ok as the caller set it unless okAt names this very hook. insteadDone is the answer,
    // 0 by default.
    int instead(const char *hook, int *ok)
    {
        rec(hook);
        if (okAt == QLatin1String(hook))
            *ok = 0;
        return insteadDone;
    }
    QStringList &calls;
    QString name, okAt;
    int insteadDone = 0;
};

} // namespace kpbvt
