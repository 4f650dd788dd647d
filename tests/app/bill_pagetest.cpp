// Bills in the real browser engine inside the main frame, on SQLite and PostgreSQL: the consultation
// bill (45 with 46) and staff (3 with 4 and 5) opened as the frame opens them, typed, saved and
// listed; the consultation's detail query (by the page and by the query dialog) opening a bill and
// coming back; the quota bill (397 with 398) loading its materials on the input and the modify page;
// the detail dates fitting their cells.
#include "core/base/DetailNames.h"
#include "core/query/DlgQryConfig.h"
#include "core/views/MainDetailView.h"
#include "tests/app/FramePageTest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace bill_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

enum : quint32 {
    DO_STAFF = 3, DO_STAFF_EDU = 4, DO_STAFF_JOB = 5, DO_CUSTOMER = 43, DO_CONSUL = 45, DO_CONSUL_DET = 46, DO_CONSUL_DQ = 47,
    DO_QUOTA = 397, DO_QUOTA_DET = 398, DO_MATERIAL = 402
};

class BillFramePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"billframe"_s,
                   {u"delete from custConsul"_s, u"delete from custConsulDet"_s, u"delete from customer"_s,
                    u"delete from staff"_s, u"delete from staffEdu"_s, u"delete from staffJob"_s,
                    u"delete from quotaInfo"_s, u"delete from quotaInfoDet"_s, u"delete from materialInfo"_s,
                    u"delete from billAttach"_s, u"delete from _tq_oplog"_s, u"delete from _tq_sysmodcfg"_s,
                    u"delete from billauditstate"_s},
                   {DO_STAFF, DO_STAFF_EDU, DO_STAFF_JOB, DO_CUSTOMER, DO_CONSUL, DO_CONSUL_DET, DO_CONSUL_DQ, DO_QUOTA,
                    DO_QUOTA_DET, DO_MATERIAL});
    }
    CMainDetailView *openBill(quint32 doid, const char *firstInput)
    {
        return openDO<CMainDetailView>(doid, firstInput);
    }
    // Saves a new bill with its link; the continue question answered No. The bill's number on the page.
    QString saveNew(CMainDetailView *v, const char *keyInput)
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        click(v, "a_save");
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！\n\n是否清空当前内容并继续录入下条数据？"_s});
        return js(v, u"frmMain.%1.value"_s.arg(QLatin1String(keyInput)));
    }
    // The detail query of the page's entries (its "query by condition" menu entry).
    int detailQuery(CMainDetailView *v, quint32 dq)
    {
        js(v, u"onDetailQuery(%1,1,1)"_s.arg(dq));
        EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_DETAILQUERY && v->GetList()->GetLoadState() != 0; }, kp::test::kPageIdleCapMs));
        EXPECT_TRUE(pumpUntil([&] { return v->GetList()->CanDestroy(); }, kp::test::kPageIdleCapMs)) << "the list did not read its rows";
        SettlePage();
        return v->GetList()->GetItemCount();
    }
    // The table's inputs whose text is wider than the input, as "name:scrollWidth>clientWidth".
    static QString cutInputs(CMainDetailView *v, quint32 detailDO)
    {
        return js(v, u"(function(){var t=document.getElementById('DataTable%1'),out=[];"
                     "var l=t.getElementsByTagName('input');for(var i=0;i<l.length;i++){var c=l[i];"
                     "if(c.type!='hidden'&&c.value!=''&&c.scrollWidth>c.clientWidth)out.push(c.name+':'+c.scrollWidth+'>'+c.clientWidth);}"
                     "return out.join(',');})()"_s.arg(detailDO));
    }
    // Captions of the table's title row that take more than one line.
    static QString wrappedTitles(CMainDetailView *v, quint32 detailDO)
    {
        return js(v, u"(function(){var t=document.getElementById('DataTable%1'),out=[],cells=t.rows[0].cells;"
                     "for(var i=0;i<cells.length;i++){var r=document.createRange();r.selectNodeContents(cells[i]);"
                     "var tops={},n=0,l=r.getClientRects();for(var k=0;k<l.length;k++){var y=Math.round(l[k].top);"
                     "if(!tops[y]){tops[y]=1;n++;}}if(n>1)out.push(cells[i].innerText);}return out.join(',');})()"_s.arg(detailDO));
    }
    // The bill opened in a view 800 pixels wide, `typed` date controls filled (a row added to a
    // consultation first): no detail input cuts its text, no detail table is wider than the form.
    void checkDatesFit(quint32 bill, const char *first, const QList<quint32> &tables, const QStringList &typed,
                       const QString &picture)
    {
        CMainDetailView *v = openBill(bill, first);
        ASSERT_TRUE(v);
        frame->resize(frame->width() + 800 - v->width(), frame->height());
        SettlePage();
        ASSERT_EQ(v->width(), 800);
        if (bill == DO_CONSUL)
            js(v, u"onAddRow_46()"_s);
        for (const QString &name : typed)
            typeInto(v, name, u"2026-12-28"_s);
        SettlePage();
        for (quint32 t : tables) {
            EXPECT_EQ(cutInputs(v, t).toStdString(), "") << t;
            EXPECT_EQ(wrappedTitles(v, t).toStdString(), "") << t;
            EXPECT_LE(js(v, u"document.getElementById('DataTable%1').offsetWidth"_s.arg(t)).toInt(),
                      js(v, u"document.getElementById('DataTable%1').parentNode.clientWidth"_s.arg(t)).toInt()) << t;
        }
        EXPECT_TRUE(SaveScreenshot(frame, shot(picture)));
        expectNoScriptErrors(v);
    }
};

TEST_P(BillFramePage, ConsultationTypedSavedAndListed)
{
    run(u"insert into customer (custId, custName, operator) values ('C1', '甲公司', '系统管理员')"_s);
    CMainDetailView *v = openBill(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    EXPECT_EQ(js(v, u"frmMain.%1.value"_s.arg(kpdt::RowCount(DO_CONSUL_DET))), u"5"_s);
    const QString odd = u"问价 O'Brien \"<b>x</b>\"</script>&"_s;
    typeInto(v, "custName", u"甲公司"_s);
    typeInto(v, "custId", u"C1"_s);
    typeInto(v, "consulCtnt", odd);
    typeInto(v, "receiver", u"张三"_s);
    typeInto(v, "visitor_0", u"李四"_s);
    typeInto(v, "visitCtnt_0", u"电话回访"_s);
    // a row added by the page's own script
    ASSERT_EQ(js(v, u"onAddRow_46();frmMain.%1.value"_s.arg(kpdt::RowCount(DO_CONSUL_DET))), u"6"_s);
    typeInto(v, "visitor_5", u"王五"_s);
    typeInto(v, "visitDate_5", u"2026-12-01"_s);
    typeInto(v, "visitCtnt_5", u"上门 <i>测量</i>"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_consultation_input"_s)));
    const QString no = saveNew(v, "custConsulId");
    EXPECT_EQ(rows(u"select custConsulId from custConsul"_s), QStringList{no});
    EXPECT_FALSE(no.isEmpty());
    EXPECT_EQ(rows(u"select consulCtnt from custConsul"_s), QStringList{odd});
    EXPECT_EQ(rows(u"select custId from custConsul"_s), QStringList{u"C1"_s});
    EXPECT_EQ(rows(u"select operator from custConsul"_s), QStringList{u"系统管理员"_s});
    // the two typed rows under the bill's number, in page order; the untouched rows not saved
    EXPECT_EQ(rows(u"select visitor from custConsulDet where custConsulId='%1' order by custConsulDetId"_s.arg(no)),
              (QStringList{u"李四"_s, u"王五"_s}));
    EXPECT_EQ(rows(u"select visitCtnt from custConsulDet order by custConsulDetId"_s),
              (QStringList{u"电话回访"_s, u"上门 <i>测量</i>"_s}));
    EXPECT_EQ(rows(u"select visitDate from custConsulDet where visitor='王五'"_s).value(0).left(10), u"2026-12-01"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_consultation_saved"_s)));
    expectNoScriptErrors(v);

    ASSERT_EQ(queryAll(v), 1);
    EXPECT_TRUE(listRowShows(v, 0, no));
    EXPECT_TRUE(listRowShows(v, 0, u"甲公司"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_consultation_list"_s)));
    expectNoScriptErrors(v);
}

TEST_P(BillFramePage, SaveWritesNothingWhenThePageDoesNotAnswer)
{
    run(u"insert into customer (custId, custName, operator) values ('C1', '甲公司', '系统管理员')"_s);
    CMainDetailView *v = openBill(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    typeInto(v, "custName", u"甲公司"_s);
    typeInto(v, "custId", u"C1"_s);
    typeInto(v, "receiver", u"张三"_s);
    typeInto(v, "visitor_0", u"李四"_s);
    typeInto(v, "visitCtnt_0", u"电话回访"_s);
    EXPECT_EQ(saveUnanswered(v, attributeColumnRead), QStringList{QString::fromUtf16(kPageNoAnswerText)});
    EXPECT_TRUE(rows(u"select custConsulId from custConsul"_s).isEmpty());
    EXPECT_TRUE(rows(u"select custConsulDetId from custConsulDet"_s).isEmpty());
    EXPECT_EQ(v->m_nCurrMode, KP_PM_INPUT);
    EXPECT_EQ(js(v, u"frmMain.receiver.value"_s), u"张三"_s);
    EXPECT_EQ(js(v, u"frmMain.visitor_0.value"_s), u"李四"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_consultation_unanswered"_s)));
    // once the page answers, the same page saves what was typed
    const QString no = saveNew(v, "custConsulId");
    EXPECT_EQ(rows(u"select receiver from custConsul"_s), QStringList{u"张三"_s});
    EXPECT_EQ(rows(u"select visitCtnt from custConsulDet where custConsulId='%1'"_s.arg(no)), QStringList{u"电话回访"_s});
}

// With the values unread, the checks would find the filled fields empty ("没有填写“咨询日期”…"): the
// message says that the page did not answer, and it is the only one.
TEST_P(BillFramePage, UnreadValuesTellThatThePageDidNotAnswer)
{
    CMainDetailView *v = openBill(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    typeInto(v, "custName", u"甲公司"_s);
    typeInto(v, "receiver", u"张三"_s);
    EXPECT_EQ(saveUnanswered(v, valueColumnRead), QStringList{QString::fromUtf16(kPageNoAnswerText)});
    EXPECT_TRUE(rows(u"select custConsulId from custConsul"_s).isEmpty());
    EXPECT_EQ(js(v, u"frmMain.receiver.value"_s), u"张三"_s);
}

TEST_P(BillFramePage, StaffWithTwoDetailTablesTypedSavedAndListed)
{
    CMainDetailView *v = openBill(DO_STAFF, "staffName");
    ASSERT_TRUE(v);
    typeInto(v, "staffName", u"赵六"_s);
    typeInto(v, "mobile", u"13912345678"_s);
    typeInto(v, "school_0", u"建筑学院"_s);
    typeInto(v, "startDate_0", u"2010-09-01"_s);
    typeInto(v, "endDate_0", u"2014-07-01"_s);
    ASSERT_EQ(js(v, u"onAddRow_4();frmMain.%1.value"_s.arg(kpdt::MaxRowIdx(DO_STAFF_EDU))), u"4"_s);
    typeInto(v, "school_3", u"设计'研究院\""_s);
    typeInto(v, "major_3", u"室内设计"_s);
    typeInto(v, "company_0", u"蓝湾装饰"_s);
    typeInto(v, "position_0", u"设计师"_s);
    // the job table's own row count is untouched by the education table's new row
    EXPECT_EQ(js(v, u"frmMain.%1.value"_s.arg(kpdt::MaxRowIdx(DO_STAFF_JOB))), u"3"_s);
    SettlePage();
    // every row of the main form fills the four grid columns, counting the photo's rows; the rows
    // beside the photo keep their controls inside the form
    EXPECT_EQ(js(v, u"(function(){var t=document.getElementById('tdfn_staffName').closest('table'),carry=[],out=[];"
                    "for(var i=0;i<t.rows.length;i++){var n=carry[i]||0,c=t.rows[i].cells;for(var k=0;k<c.length;k++){"
                    "n+=c[k].colSpan;for(var j=1;j<c[k].rowSpan;j++)carry[i+j]=(carry[i+j]||0)+c[k].colSpan;}"
                    "if(n!=4)out.push(i+':'+n);}return out.join(',');})()"_s).toStdString(), "");
    for (const char *name : {"sex", "deptName", "postName"})
        EXPECT_EQ(js(v, u"(function(){var c=frmMain.%1,t=document.getElementById('tdfn_staffName').closest('table');"
                        "return (c.closest('table')===t&&c.getBoundingClientRect().right<=t.getBoundingClientRect().right+1"
                        "&&c.offsetWidth>20)?'in':'out';})()"_s.arg(QLatin1String(name))), u"in"_s) << name;
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_staff_input"_s)));
    const QString no = saveNew(v, "staffId");
    ASSERT_FALSE(no.isEmpty());
    // a member entered on the form counts as in use for the salary lists and the staff pickers
    EXPECT_EQ(rows(u"select staffName from staff where isInUse = '是' and isIncumbency='是'"_s), QStringList{u"赵六"_s});
    EXPECT_EQ(rows(u"select staffName from v_staffSlry where isInUse='是'"_s), QStringList{u"赵六"_s});
    EXPECT_EQ(rows(u"select staffId from staff"_s), QStringList{no});
    EXPECT_EQ(rows(u"select mobile from staff"_s), QStringList{u"13912345678"_s});
    EXPECT_EQ(rows(u"select school from staffEdu where staffId='%1' order by staffEduId"_s.arg(no)),
              (QStringList{u"建筑学院"_s, u"设计'研究院\""_s}));
    EXPECT_EQ(rows(u"select startDate from staffEdu where school='建筑学院'"_s).value(0).left(10), u"2010-09-01"_s);
    EXPECT_EQ(rows(u"select company from staffJob where staffId='%1'"_s.arg(no)), QStringList{u"蓝湾装饰"_s});
    expectNoScriptErrors(v);

    ASSERT_EQ(queryAll(v), 1);
    EXPECT_TRUE(listRowShows(v, 0, u"赵六"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_staff_list"_s)));

    // the greyed record-move captions of the only record take the page's 12 pixels, as the links do
    openRow(v, 0);
    EXPECT_EQ(js(v, u"getComputedStyle(document.body).fontSize"_s), u"12px"_s);
    EXPECT_EQ(js(v, u"(function(){var out=[];var l=document.images;for(var i=0;i<l.length;i++)"
                    "if(/(first1|prev1|next1|last1)\\.gif/.test(l[i].src))out.push(getComputedStyle(l[i].parentNode).fontSize);"
                    "return out.join(',');})()"_s),
              u"12px,12px,12px,12px"_s);
    EXPECT_EQ(js(v, u"getComputedStyle(document.getElementById('a_save')).fontSize"_s), u"12px"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_staff_modify"_s)));
}

TEST_P(BillFramePage, DetailQueryOpensTheBillAndComesBack)
{
    run(u"insert into customer (custId, custName, operator) values ('C1', '甲公司', '系统管理员')"_s);
    CMainDetailView *v = openBill(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    // two bills, one of them with a measuring visit
    typeInto(v, "custName", u"甲公司"_s);
    typeInto(v, "visitor_0", u"李四"_s);
    typeInto(v, "visitCtnt_0", u"电话回访"_s);
    typeInto(v, "visitor_1", u"王五"_s);
    typeInto(v, "visitCtnt_1", u"上门测量"_s);
    saveAndContinue(v);
    typeInto(v, "custName", u"甲公司"_s);
    typeInto(v, "visitor_0", u"李四"_s);
    typeInto(v, "visitCtnt_0", u"电话回访"_s);
    const QString second = saveNew(v, "custConsulId");
    const QString first = rows(u"select custConsulId from custConsulDet where visitCtnt='上门测量'"_s).value(0);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second);
    ASSERT_EQ(rows(u"select custConsulDetId from custConsulDet"_s).size(), 3);

    // the visit text typed on an empty input page: only its row is listed
    v->NavigateTo(u"about:blank"_s);
    ASSERT_TRUE(waitInput(v, "custName"));
    typeInto(v, "visitCtnt_0", u"上门测量"_s);
    ASSERT_EQ(detailQuery(v, DO_CONSUL_DQ), 1);
    EXPECT_EQ(v->m_nDetailDOID, quint32(DO_CONSUL_DQ));
    EXPECT_TRUE(listRowShows(v, 0, first));
    EXPECT_TRUE(listRowShows(v, 0, u"王五"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_consultation_detailquery"_s)));

    // the row opens its bill's modify page; the page's back link returns to the detail list
    openRow(v, 0);
    EXPECT_EQ(js(v, u"frmMain.custConsulId.value"_s), first);
    EXPECT_EQ(js(v, u"frmMain.visitCtnt_1.value"_s), u"上门测量"_s);
    js(v, u"onBack()"_s);
    ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_DETAILQUERY && v->GetList()->GetItemCount() == 1; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(listRowShows(v, 0, first));
    expectNoScriptErrors(v);
}

TEST_P(BillFramePage, QuotaMaterialsLoadedOnInputAndModifyPage)
{
    run(u"insert into materialInfo (materialInfoId,materialName,spec,unit,price) values ('M01','钢管','DN20','米',2);"
        "insert into materialInfo (materialInfoId,materialName,spec,unit,price) values ('M02','线管','PVC16','米',3);"
        "insert into materialInfo (materialInfoId,materialName,spec,unit,price) values ('M03','乳胶漆','白色','平方米',5)"_s);
    // the unit's formula loads the materials of the typed unit into the quota's rows
    CKpRs rs;
    ASSERT_TRUE(EnsureDOLoaded(int(DO_QUOTA), rs));
    _st_adbdd_field_ *unit = FindField(GetDOFields(DO_QUOTA), u"unit"_s);
    ASSERT_TRUE(unit);
    unit->attrText = u"form=autoload|quotaInfoDet|materialInfo|unit|=|unit"_s;
    CMainDetailView *v = openBill(DO_QUOTA, "quotaName");
    ASSERT_TRUE(v);
    typeInto(v, "quotaName", u"水电改造"_s);
    typeInto(v, "unit", u"米"_s);
    ASSERT_TRUE(pumpUntil([&] { return js(v, u"frmMain.materialInfoId_1.value"_s) == "M02"_L1; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(js(v, u"frmMain.materialInfoId_0.value"_s), u"M01"_s);
    typeInto(v, "quantity_0", u"10"_s);
    typeInto(v, "quantity_1", u"4"_s);
    const QString no = saveNew(v, "quotaId");
    ASSERT_FALSE(no.isEmpty());
    EXPECT_EQ(rows(u"select materialInfoId from quotaInfoDet where quotaId='%1' order by quotaInfoDetId"_s.arg(no)),
              (QStringList{u"M01"_s, u"M02"_s}));
    const QStringList ids = rows(u"select quotaInfoDetId from quotaInfoDet order by quotaInfoDetId"_s);

    // on the modify page another unit loads its materials in place of every stored row
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    ASSERT_EQ(js(v, u"frmMain.materialInfoId_1.value"_s), u"M02"_s);
    typeInto(v, "unit", u"平方米"_s);
    ASSERT_TRUE(pumpUntil([&] { return js(v, u"frmMain.materialInfoId_0.value"_s) == "M03"_L1; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(js(v, u"frmMain.%1.value"_s.arg(kpdt::DeletedRowsID(DO_QUOTA_DET))), u"all"_s);
    EXPECT_EQ(js(v, u"frmMain.materialInfoId_1.value"_s), QString());
    typeInto(v, "quantity_0", u"3"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_quota_autoload_modify"_s)));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
    }
    EXPECT_EQ(rows(u"select materialInfoId from quotaInfoDet"_s), QStringList{u"M03"_s});
    EXPECT_EQ(rows(u"select quotaId from quotaInfoDet"_s), QStringList{no});
    EXPECT_EQ(rows(u"select quantity from quotaInfoDet"_s).value(0).toDouble(), 3.0);
    EXPECT_FALSE(ids.contains(rows(u"select quotaInfoDetId from quotaInfoDet"_s).value(0)));
    EXPECT_EQ(rows(u"select unit from quotaInfo"_s), QStringList{u"平方米"_s});
    expectNoScriptErrors(v);
}

TEST_P(BillFramePage, AdvancedDetailQueryThroughTheDialog)
{
    run(u"insert into custConsul (custConsulId, consulDate, custName, operator) values ('ZX1', '2026-12-01', '甲公司', '系统管理员');"
        "insert into custConsul (custConsulId, consulDate, custName, operator) values ('ZX2', '2026-12-02', '乙公司', '系统管理员');"
        "insert into custConsulDet (custConsulId, visitDate, visitor, visitCtnt) values ('ZX1', '2026-12-03', '李四', '电话回访');"
        "insert into custConsulDet (custConsulId, visitDate, visitor, visitCtnt) values ('ZX1', '2026-12-04', '王五', '上门测量');"
        "insert into custConsulDet (custConsulId, visitDate, visitor, visitCtnt) values ('ZX2', '2026-12-05', '李四', '报价')"_s);
    CMainDetailView *v = openBill(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    // Opens the query dialog from the page and answers it: `accept` adds a condition and confirms.
    const auto ask = [&](bool accept) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(30);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = dynamic_cast<CDlgQryConfig *>(w); d && d->isVisible()) {
                    poll.stop();
                    seen = true;
                    if (!accept) {
                        d->reject();
                        return;
                    }
                    auto *field = qobject_cast<QComboBox *>(d->Item(IDC_QRY_FIELD));
                    auto *way = qobject_cast<QComboBox *>(d->Item(IDC_QRY_WAY));
                    field->setCurrentIndex(field->findText(u"回访人"_s));
                    way->setCurrentIndex(way->findText(u"等于"_s));
                    qobject_cast<QLineEdit *>(d->Item(IDC_QRY_VALUE))->setText(u"王五"_s);
                    d->OnAddCdtn();
                    SaveScreenshot(d, shot(u"bill_detailquery_dialog"_s));
                    d->OnOK();
                }
        });
        poll.start();
        // the page's "advanced detail query" entry
        js(v, u"onDetailQuery(%1,1,0)"_s.arg(DO_CONSUL_DQ));
        EXPECT_TRUE(pumpUntil([&] { return seen; }, kp::test::kPageIdleCapMs));
        SettlePage();
    };
    // cancelled: the input page stays
    ask(false);
    EXPECT_EQ(v->m_nCurrMode, KP_PM_INPUT);
    EXPECT_EQ(js(v, u"frmMain.beInited.value"_s), u"1"_s);
    // confirmed: the detail rows of the condition are listed
    ask(true);
    ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_DETAILQUERY && v->GetList()->GetItemCount() > 0; }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_EQ(v->GetList()->GetItemCount(), 1);
    EXPECT_TRUE(listRowShows(v, 0, u"ZX1"_s));
    EXPECT_TRUE(listRowShows(v, 0, u"上门测量"_s));
    EXPECT_TRUE(v->m_strCdtnText.contains(u"王五"_s)) << qPrintable(v->m_strCdtnText);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"bill_detailquery_advanced"_s)));
    expectNoScriptErrors(v);
}

// In a view 800 pixels wide the dates of the detail rows show whole and the tables keep to the form.
TEST_P(BillFramePage, ConsultationDatesFitTheirCellsInANarrowView)
{
    checkDatesFit(DO_CONSUL, "custName", {DO_CONSUL_DET}, {u"visitDate_5"_s}, u"bill_consultation_800"_s);
}

TEST_P(BillFramePage, StaffDatesFitTheirCellsInANarrowView)
{
    checkDatesFit(DO_STAFF, "staffName", {DO_STAFF_EDU, DO_STAFF_JOB},
                  {u"startDate_0"_s, u"endDate_0"_s, u"jobStartDate_0"_s, u"jobEndDate_0"_s}, u"bill_staff_800"_s);
}

INSTANTIATE_TEST_SUITE_P(Engines, BillFramePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace bill_pagetest
