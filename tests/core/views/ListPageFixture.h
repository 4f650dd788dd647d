// The fixture of the list-mode tests: a small catalogue of a consultation bill with its detail query
// on a real database, a form view over an in-memory page with its record list, and hookers that
// answer the list's button and command questions.
#pragma once

#include "tests/common/MessageBoxScript.h"
#include "tests/core/data/AgentFixture.h"
#include "tests/core/forms/fhelp_fixture.h"

#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpHookerServices.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/DlgQryConfig.h"
#include "core/views/CtrlAndWBView.h"
#include "platform/html/DomDocument.h"
#include "platform/print/KpPrinters.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace listpage_test {

using fhelp::F;
using kp::html::DomDocument;

// SetUp registers one table or view in the catalogue under each of these ids; only DO_BILL and
// DO_DQ also get a hooker.
enum : quint32 { DO_BILL = 1, DO_DQ = 2, DO_VIEW = 3, DO_MODCFG = 4, DO_AUDIT = 5 };

// Answers from its public fields, so a test sets the wanted answer first and then drives the view.
// The fixture holds two of these, one for the bill and one for its detail query, so the two can
// answer differently.
class BtnHooker : public CKpDOHooker
{
public:
    int AddBtnBeforeDefBtn(const QString &b, const QString &, QStringList &out) override
    {
        // A button without an entry gets 0 and leaves out untouched. An entry with an empty list
        // still counts as an answer and returns 1.
        if (!lists.contains(b))
            return 0;
        out = lists.value(b);
        return 1;
    }
    int AddBtnBeforeDefBtn(const QString &b, const QString &, quint32 &id, QString &img, QString &text) override
    {
        if (b != oneFor)
            return 0;
        id = 77;
        img = QStringLiteral("one.gif");
        text = QStringLiteral("单个");
        // The outputs are filled before the code is returned, so a test can set oneAnswer to
        // another value and see whether the caller goes by the code or by the filled id, image and
        // text.
        return oneAnswer;
    }
    int ProvideQryPrint() override { return qryPrint; }
    // An empty std::function must not be called, so without a test's own function the answer of
    // the base class stands.
    int VerifyDel() override { return verifyDel ? verifyDel() : CKpDOHooker::VerifyDel(); }
    int CommonProc(const QString &cmd, QStringList &, QStringList &) override
    {
        return cmd == KpHookCmd::canDelDQRec && canDel ? 1 : 0;
    }
    void CallCtmID(QWidget *, quint32 id) override
    {
        // One text per call, in the order of the calls: command id, row id, whether a list control
        // was passed, page kind. Id 77 on row K1 with a list and page kind 2 is kept as
        // "77|K1|1|2".
        ctm << QStringLiteral("%1|%2|%3|%4").arg(id).arg(m_strRowID).arg(m_stDOHook.pListCtrl ? 1 : 0).arg(m_nPageKind);
    }
    QHash<QString, QStringList> lists;
    QString oneFor;
    int oneAnswer = 1;
    int qryPrint = 1;
    bool canDel = false;
    QStringList ctm;
    std::function<int()> verifyDel;
};

class ListView : public CCtrlAndWBView
{
public:
    ListView()
    {
        CreateList();
        resize(640, 480);
    }
    // The method is const but has to hand out a document that can be changed. The cast is valid
    // because the fixture creates the view as a non-const object.
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<DomDocument *>(&dom); }
    // The state of the navigation node comes from the three fields below. Left unset, they mean no
    // conditions, no where text and no caption, still with the answer 1.
    int GetNavNodeState(QList<_st_QryCdtn> &c, QString &w, QString &t) const override
    {
        c = nodeCdtns;
        w = nodeWhere;
        t = nodeText;
        return 1;
    }
    // Only records the address, so a test can check where the view wanted to go while the page in
    // dom stays as it is.
    void NavigateTo(const QString &a) override { navigated << a; }

    DomDocument dom;
    QList<_st_QryCdtn> nodeCdtns;
    QString nodeWhere, nodeText;
    QStringList navigated;
};

class ListPage : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function. Without this
        // check the code below would go on to use an agent that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        cat = std::make_unique<fhelp::Catalog>();
        _st_adbdd_field_ key = F("custConsulId", "varchar", "咨询编号");
        // The key mark has to be set before the next statement, because the field is copied into
        // the list given to add().
        key.keyType = u'1';
        cat->add(DO_BILL, "custConsul", {key, F("custName", "varchar", "客户"), F("operator", "varchar", "录入人")},
                 "客户咨询");
        cat->add(DO_DQ, "v_custConsulDet_dq",
                 {F("custConsulDetId", "varchar", "明细编号"), F("custConsulId", "varchar", "咨询编号"), F("note")},
                 "咨询明细查询");
        cat->add(DO_VIEW, "v_custList", {F("custConsulId")}, "视图");
        cat->add(DO_MODCFG, "kpSysModCfg", {F("doName")}, "模块配置");
        cat->add(DO_AUDIT, "billAudit", {F("billAuditId")}, "审批");
        cat->blk(DO_BILL)->selectListJet = QStringLiteral("*");
        cat->blk(DO_BILL)->selectListSql = QStringLiteral("*");
        // The catalogue keeps plain pointers to hookers owned by the fixture, so the catalogue has
        // to be dropped while they still exist; TearDown does that.
        cat->va[DO_BILL].hooker = &billHooker;
        cat->va[DO_DQ].hooker = &dqHooker;
        // K1 has an empty operator and one detail row, D1. K2 and K3 have an operator and no
        // details. Tests that count rows or look for details rest on this data.
        for (const char *sql : {
                 "create table custConsul (custConsulId text(20), custName text(20), operator text(20))",
                 "create table custConsulDet (custConsulDetId text(20), custConsulId text(20), note text(20))",
                 "create view v_custConsulDet_dq as select custConsulDetId, custConsulId, note from custConsulDet",
                 "insert into custConsul values ('K1', 'a', '')",
                 "insert into custConsul values ('K2', 'b', '张三')",
                 "insert into custConsul values ('K3', 'c', '李四')",
                 "insert into custConsulDet values ('D1', 'K1', 'x')",
             })
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
        ASSERT_TRUE(agent->Connect());
        view = std::make_unique<ListView>();
        view->m_nDOID = DO_BILL;
        view->m_nDOFlags = KP_DOF_RECORD | KP_DOF_IMPORT;
        view->m_nCurrMode = KP_PM_QUERY;
        // These are the captions given to the bill's fields above, not their column names, so a
        // changed caption has to be changed in both places.
        view->m_arrDispCols = {QStringLiteral("咨询编号"), QStringLiteral("客户"), QStringLiteral("录入人")};
    }
    void TearDown() override
    {
        // The view goes first, while the catalogue and hookers it works with are still there.
        // GoogleTest also runs TearDown after a SetUp that stopped early; reset() on a null
        // pointer does nothing.
        view.reset();
        cat.reset();
        AgentTest::TearDown();
    }
    QStringList hrefs()
    {
        QStringList out;
        // Each anchor adds an entry, so positions in the result match the positions of the links
        // on the page.
        for (auto e : view->dom.elementsByTag(QStringLiteral("a")))
            out << view->dom.attribute(e, QStringLiteral("href"));
        return out;
    }
    QString firstImage()
    {
        const auto imgs = view->dom.elementsByTag(QStringLiteral("img"));
        return imgs.isEmpty() ? QString() : view->dom.attribute(imgs.first(), QStringLiteral("src"));
    }
    // The query of the query form (way 1) with no typed conditions: every record.
    void queryAll()
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but runs on.
        ASSERT_EQ(view->OnQuery(QStringLiteral("query?1;1")), 1);
    }
    // The value -1 stands for "no connection" and keeps that case apart from a timeout of 0.
    int timeout() { return agent->GetConn() ? agent->GetConn()->queryTimeout() : -1; }
    QStringList listKeys()
    {
        QStringList out;
        for (int r = 0; r < view->GetList()->GetItemCount(); ++r)
            out << view->GetList()->GetRowID(r);
        return out;
    }

    std::unique_ptr<fhelp::Catalog> cat;
    BtnHooker billHooker, dqHooker;
    std::unique_ptr<ListView> view;
};

} // namespace listpage_test
