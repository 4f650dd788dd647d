// The rent settlement window offscreen on both engines: the proposed periods, a settlement saved
// (record, prices, project cost, payable, ledger rows) and numbered, the refusals, prices saved from
// the price tab, the measure-cost question, the latest settlement deleted, rights, open-parameter
// texts (hostile ones too), the price checks, the oldest settlement opened from the list and printing.
#include "app/material/MtrlRentStlView.h"
#include "app/material/RentLedger.h"
#include "core/base/KpCatalogTypes.h"
#include "core/forms/FormalID.h"
#include "tests/app/PostFixture.h"
#include "core/base/KpHookerServices.h"
#include "core/query/PrintFieldItems.h"
#include "platform/print/KpPrinters.h"
#include "tests/common/PdfTools.h"
#include "app/KpApplication.h"

#include <QFontMetrics>
#include "core/base/KpCoreServices.h"
#include "platform/sys/AppPaths.h"
#include "tools/kpdb/KpDbTool.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace rentstlview_test {

using namespace Qt::StringLiterals;
using kp::test::MessageBoxScript;

class RentStlViewTest : public CataloguePostTest
{
protected:
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *t : {"v_RISettle", "v_RISettle_copy", "RIStopBill", "RISettle", "mtrlRentIn", "mtrlRentInDet", "RIReturn",
                              "RIReturnDet", "RIRSolatiumDet", "RISurchargeDet", "RIRSurchargeDet", "v_riDayPrice", "riContract",
                              "v_dayProjCost", "v_spoBill", "costPlanCfg", "measureCostPlan", "_tq_billIdSeq"})
            run(u"delete from "_s + QLatin1String(t));
        run(u"insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
            "values ('HT1','P1','一号楼','S1','租赁站','算头算尾','否')"_s);
        va = &g_arrViewAttr[CMtrlRentStlView::kDOID];
        saved = *va;
        va->controlled = 0;
    }
    void TearDown() override
    {
        if (va)
            *va = saved;
        CataloguePostTest::TearDown();
    }
    // The named PDF printer "TestPDF" of the application folder, writing into the folder given; its settings file.
    QString usePdfPrinter(const QString &folder)
    {
        QFile f(app.path() + u"/printers.ini"_s);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u"[TestPDF]\nfolder=%1\npaper=A4\ndefault=1\n"_s.arg(folder).toUtf8());
        f.close();
        const QString ini = QDir::toNativeSeparators(f.fileName());
        KpPrinters::SetConfigFile(ini);
        return ini;
    }
    void post(const QString &tbl, const QString &caption, const QString &id, const QString &date)
    {
        ASSERT_TRUE(agent->BeginTrans());
        const int r = PostRentBill(0, tbl, caption, id, QString(), date, QString(), QString(), u"ins"_s, hooker.get());
        EXPECT_TRUE(r ? agent->CommitTrans() : agent->RollbackTrans());
        ASSERT_EQ(r, 1);
    }
    void rentIn(const QString &id, const QString &date, double qty, const QString &contract = u"HT1"_s)
    {
        run(u"insert into mtrlRentIn (rentInId,riContractId,rentInDate,projectId) values ('%1','%3',#%2#,'P1')"_s.arg(id, date, contract));
        run(u"insert into mtrlRentInDet (rentInId,materialInfoId,materialName,spec,inQtty) values ('%1','M-1','钢管','Φ48',%2)"_s.arg(id).arg(qty));
        post(u"mtrlRentIn"_s, u"材料租入"_s, id, date);
    }
    // A view with the contract picked, as the picker hands it over.
    std::unique_ptr<CMtrlRiStlView> view()
    {
        auto v = std::make_unique<CMtrlRiStlView>();
        v->resize(1200, 800);
        v->OnInitialUpdate();
        v->SetContract({{u"riContractId"_s, u"HT1"_s}, {u"projectName"_s, u"一号楼"_s}, {u"provider"_s, u"租赁站"_s},
                        {u"dayCountType"_s, u"算头算尾"_s}});
        return v;
    }
    static void setEnd(CMtrlRentStlView &v, const char *date) { v.m_pEnd->setDate(QDate::fromString(QLatin1String(date), u"yyyy-MM-dd"_s)); }
    static void setSettleDate(CMtrlRentStlView &v, const char *date)
    {
        v.m_pSettleDate->setDate(QDate::fromString(QLatin1String(date), u"yyyy-MM-dd"_s));
    }
    int saveWith(CMtrlRentStlView &v, const QString &expect)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        const int r = v.OnSave();
        EXPECT_EQ(boxes.last().text, expect);
        return r;
    }
    _VIEW_ATTR_ *va = nullptr;
    _VIEW_ATTR_ saved;
};

TEST_P(RentStlViewTest, ProposedPeriods)
{
    // no settlement and no ledger row: from the zero date to today
    {
        auto v = view();
        EXPECT_EQ(v->m_strBegin, u"1899-12-30"_s);
        EXPECT_EQ(v->m_strEnd, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        EXPECT_EQ(v->m_pSheet->m_strPrevEndDate, v->m_strBegin);
        EXPECT_FALSE(v->m_pBegin->isEnabled());
    }
    // the first ledger row less one day; a row after today is the end
    const QString later = QDate::currentDate().addDays(10).toString(u"yyyy-MM-dd"_s);
    rentIn(u"R1"_s, u"2024-03-01"_s, 10);
    rentIn(u"R2"_s, later, 5);
    auto v = view();
    EXPECT_EQ(v->m_strBegin, u"2024-02-29"_s);
    EXPECT_EQ(v->m_strEnd, later);
    // the direct method fixes the end picker; the others free it
    v->m_pMethod->setCurrentIndex(3);
    EXPECT_FALSE(v->m_pEnd->isEnabled());
    v->m_pMethod->setCurrentIndex(0);
    EXPECT_TRUE(v->m_pEnd->isEnabled());
}

// A contract number and a supplier's name as long as the program makes them show whole in their boxes.
TEST_P(RentStlViewTest, LongContractNumberShowsWhole)
{
    auto v = view();
    v->show();
    for (const QString &text : {u"ZRHT-261217-001"_s, u"ZRHT-261217-999"_s}) {
        v->m_pContract->setText(text);
        EXPECT_LE(QFontMetrics(v->m_pContract->font()).horizontalAdvance(text), v->m_pContract->contentsRect().width() - 4) << qPrintable(text);
    }
    v->m_pProvider->setText(u"上海宏达建筑设备租赁有限公司第二分公司"_s);
    EXPECT_LE(QFontMetrics(v->m_pProvider->font()).horizontalAdvance(v->m_pProvider->text()), v->m_pProvider->contentsRect().width() - 4);
    v->grab().save(kp::test::buildDir() + u"/screenshots/rentstl_long_contract.png"_s);
}

TEST_P(RentStlViewTest, SaveNumberRefuseAndDelete)
{
    run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit) values ('new','HT1','钢管',2,'米/天')"_s);
    rentIn(u"R1"_s, u"2024-03-01"_s, 10);
    auto v = view();
    setSettleDate(*v, "2024-03-31");
    setEnd(*v, "2024-03-10");
    ASSERT_EQ(saveWith(*v, u"保存成功！"_s), 1);
    // 10 days of 10 pieces at 2.00
    EXPECT_EQ(rows(u"select RISettleId,riContractId,providerId,provider,projectId,projectName,dayCountType,rentSettleType,settleAmount,"
                   "stopAmount,settleTotalAmount from RISettle"_s),
              QStringList{u"ZRJS-240331-001|HT1|S1|租赁站|P1|一号楼|算头算尾|日累计法|200|0|200"_s});
    EXPECT_EQ(one(u"select count(*) from v_riDayPrice where RISettleId='ZRJS-240331-001' and materialName='钢管'"_s), u"1"_s);
    EXPECT_EQ(one(u"select count(*) from v_riDayPrice where RISettleId='new'"_s), u"1"_s);
    EXPECT_EQ(one(u"select billType,projectId,measureCost,actCost,SPOValue from v_dayProjCost where tblName='RISettle'"_s),
              u"材料租赁结算|P1|200|200|200"_s);
    EXPECT_EQ(one(u"select billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId from v_spoBill where tblName='RISettle'"_s),
              u"ZRJS-240331-001|200|0|200|S1|P1"_s);
    EXPECT_NE(one(u"select count(*) from v_RISettle where billId='ZRJS-240331-001'"_s), u"0"_s);
    EXPECT_EQ(v->ActiveTab(), 2);
    EXPECT_EQ(v->m_pSettles->List()->GetItemCount(), 1);
    // the next period starts at the saved end
    EXPECT_EQ(v->m_strBegin, u"2024-03-10"_s);

    // the same end again is refused; a later one of the same day is number 002
    v->ShowTab(0);
    setEnd(*v, "2024-03-10");
    EXPECT_EQ(saveWith(*v, u"截止日期应大于开始日期！"_s), 0);
    setEnd(*v, "2024-03-20");
    ASSERT_EQ(saveWith(*v, u"保存成功！"_s), 1);
    EXPECT_EQ(one(u"select RISettleId from RISettle order by endDate desc"_s), u"ZRJS-240331-002"_s);
    // a number another workstation reserved meanwhile is not given twice
    qint64 taken = 0;
    ASSERT_TRUE(KP_ReserveNumber(u"RISettle|ZRJS-240331-"_s, 2, taken));
    EXPECT_EQ(taken, 3);
    setEnd(*v, "2024-03-25");
    ASSERT_EQ(saveWith(*v, u"保存成功！"_s), 1);
    EXPECT_EQ(one(u"select RISettleId from RISettle order by endDate desc"_s), u"ZRJS-240331-004"_s);
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answer(IDOK);
        ASSERT_EQ(v->OnDeleteLast(), 1);
    }

    // the latest one deleted: its rows gone, its period proposed again
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answer(IDOK);
        ASSERT_EQ(v->OnDeleteLast(), 1);
        EXPECT_EQ(boxes.shown().first().text, u"真的要删除吗？"_s);
        EXPECT_EQ(boxes.last().text, u"删除成功！"_s);
    }
    EXPECT_EQ(one(u"select count(*) from RISettle"_s), u"1"_s);
    for (const char *t : {"v_dayProjCost", "v_spoBill"})
        EXPECT_EQ(one(u"select count(*) from %1 where billId='ZRJS-240331-002'"_s.arg(QLatin1String(t))), u"0"_s) << t;
    EXPECT_EQ(one(u"select count(*) from v_riDayPrice where RISettleId='ZRJS-240331-002'"_s), u"0"_s);
    EXPECT_EQ(one(u"select count(*) from v_RISettle where billId='ZRJS-240331-002'"_s), u"0"_s);
    EXPECT_EQ(v->m_strBegin, u"2024-03-10"_s);

    // a saved settlement opened from the list only takes its date and method
    v->ShowTab(2);
    v->m_pSettles->OpenSettlement(0);
    EXPECT_EQ(v->m_strSettleId, u"ZRJS-240331-001"_s);
    EXPECT_EQ(v->m_pSheet->m_strPrevEndDate, u"1945-10-01"_s);  // the oldest: no earlier settlement
    EXPECT_FALSE(v->m_pEnd->isEnabled());
    EXPECT_EQ(v->ActiveTab(), 0);
    v->m_pMethod->setCurrentIndex(2);
    setSettleDate(*v, "2024-04-01");
    ASSERT_EQ(saveWith(*v, u"保存成功！"_s), 1);
    EXPECT_EQ(one(u"select rentSettleType,settleAmount from RISettle"_s), u"上下统筹法|200"_s);
}

TEST_P(RentStlViewTest, RefusalsRightsAndTheMeasureCostQuestion)
{
    rentIn(u"R1"_s, u"2024-03-01"_s, 10);
    CMtrlRiStlView none;
    none.OnInitialUpdate();
    EXPECT_EQ(saveWith(none, u"没有要保存的内容！"_s), 0);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(none.OnDeleteLast(), 0);
        EXPECT_EQ(boxes.last().text, u"请选择合同！"_s);
    }
    auto v = view();
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(v->OnDeleteLast(), 0);
        EXPECT_EQ(boxes.last().text, u"没有结算记录！"_s);
    }
    setEnd(*v, "2024-03-10");
    // the rights of the object
    va->controlled = KP_RIGHT_ADD | KP_RIGHT_DEL | KP_RIGHT_PRN_BILL | KP_RIGHT_EXPORT;
    va->granted = 0;
    EXPECT_EQ(saveWith(*v, u"您没有执行该操作的权限。"_s), 0);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(v->OnDeleteLast(), 0);
        EXPECT_FALSE(v->OnPrint());
        EXPECT_EQ(boxes.count(), 2);
    }
    va->controlled = 0;

    // an invalid day-count mode computes nothing and is refused before anything is written
    v->m_strDayCount = u"按月"_s;
    EXPECT_EQ(saveWith(*v, u"该合同的日期计算方式不正确，不能结算！"_s), 0);
    v->m_strDayCount = u"算头算尾"_s;

    // measure costs over the plan: "No" saves nothing
    run(u"insert into costPlanCfg (measureUse,measureAmt) values ('是','可以保存')"_s);
    run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice) values ('new','HT1','钢管',2)"_s);
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO).answer(IDOK);
        EXPECT_EQ(v->OnSave(), 0);
        ASSERT_EQ(boxes.count(), 2);
        EXPECT_EQ(boxes.shown().first().text, u"工程：一号楼的措施费合计为：200.00，超出了措施费成本计划金额：0.00，是否继续保存？"_s);
        EXPECT_EQ(boxes.last().text, u"保存失败"_s);
    }
    run(u"update costPlanCfg set measureAmt='禁止保存'"_s);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(v->OnSave(), 0);
        EXPECT_TRUE(boxes.shown().first().text.endsWith(u"当前配置为禁止保存！"_s));
    }
    EXPECT_EQ(one(u"select count(*) from RISettle"_s), u"0"_s);
    EXPECT_EQ(one(u"select count(*) from v_dayProjCost"_s), u"0"_s);
}

TEST_P(RentStlViewTest, PricesFromThePriceTab)
{
    run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit,planQtty) values ('new','HT1','钢管',2,'米/天',100)"_s);
    run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit,planQtty) values ('new','HT1','扣件',1,'个/天',50)"_s);
    auto v = view();
    v->ShowTab(1);
    CAdvListCtrl *list = v->m_pPrices->List();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_FALSE(v->m_bEmptyList);
    const int row = list->GetItemText(0, 1) == u"钢管"_s ? 0 : 1;
    list->SetItemText(row, 2, u"1,200.5"_s);
    list->SetItemText(row, 5, u"它's 备注"_s);
    list->SetItemText(1 - row, 2, QString());
    list->SetItemText(1 - row, 4, QString());
    ASSERT_EQ(saveWith(*v, u"保存成功！"_s), 1);
    EXPECT_EQ(rows(u"select materialName,rentPrice,planQtty,riPriceMemo from v_riDayPrice where RISettleId='new' order by materialName"_s),
              (QStringList{u"扣件|0|0|"_s, u"钢管|1200.5|100|它's 备注"_s}));
    // a text that is no number saves nothing
    v->ShowTab(1);
    list->SetItemText(0, 2, u"12a"_s);
    EXPECT_EQ(saveWith(*v, u"保存失败"_s), 0);
    EXPECT_EQ(one(u"select count(*) from v_riDayPrice where RISettleId='new'"_s), u"2"_s);
    // print and preview do nothing on an empty tab
    run(u"delete from v_riDayPrice"_s);
    v->ShowTab(1);
    EXPECT_TRUE(v->m_bEmptyList);
    EXPECT_FALSE(v->OnPrint());
}

TEST_P(RentStlViewTest, PriceChecksInTheCellEditor)
{
    if (pg())
        GTEST_SKIP() << "the checks read no database: run once";
    run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit,riPriceMemo) "
        "values ('new','HT1','钢管',2,'米/天','旧')"_s);
    auto v = view();
    v->show();
    v->ShowTab(1);
    CAdvListCtrl *list = v->m_pPrices->List();
    ASSERT_EQ(list->GetItemCount(), 1);
    // typed key by key into the list's own editor: the check runs on every change, a refused
    // character shows its box and empties the cell, and the typing goes on in the emptied editor
    const QString fifty(50, u'x');
    const struct { int col; QString typed; int boxes; QString kept; } cases[] = {
        {2, u"-1.5"_s, 0, u"-1.5"_s}, {2, u"1.2.3"_s, 1, u"3"_s}, {2, u"12a"_s, 1, QString()}, {2, u"ab"_s, 2, QString()},
        {2, u"1,200"_s, 0, u"1,200"_s}, {2, u"1-"_s, 1, QString()}, {2, u"12-5"_s, 1, u"5"_s},
        {5, fifty, 0, fifty}, {5, fifty + u'y', 1, fifty},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // a click on the cell opens its editor
        const QRect cell = list->visualRect(list->model()->index(0, c.col));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QLineEdit *editor = list->GetCellEdit();
        ASSERT_TRUE(editor && editor->isVisible()) << "no editor on column " << c.col;
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);
        ASSERT_EQ(list->ProcOrgEditCell(-1, -1), 1);  // the editor closes into the cell
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(boxes.count(), c.boxes);
        for (const QString &t : boxes.texts())
            EXPECT_EQ(t, c.col == 2 ? u"请填写数字!"_s : u"请不要超过50个字!"_s);
        EXPECT_EQ(list->GetItemText(0, c.col), c.kept);
    }
}

TEST_P(RentStlViewTest, OpenParameterTexts)
{
    run(u"insert into riContract (riContractId,projectId) values ('HT2','P1')"_s);
    const struct { const char *text; const char *where; bool project; const char *message; } cases[] = {
        {"projectId|=|P1", "where riContractId in ('HT1','HT2')", true, ""},
        {"projectId|=|P9", "", false, "本工程还没有签订租赁合同！"},
        {"rentSettleDate|begin like|2024-03", "where year(rentSettleDate) = 2024 and month(rentSettleDate) = 3", false, ""},
        {"rentSettleDate|>=|2024-03-01|and|provider|like|租%", "where rentSettleDate >= #2024-03-01# and provider like '租%'", false, ""},
        {"billID|=|ZRJS-240331-001", "where RISettleId = 'ZRJS-240331-001'", false, ""},
        {"payRat|>=|50|or|payRat|=|", "where payRat >= 50 or payRat is null", false, ""},
        // hostile texts: quotes stay inside the value, unknown columns and operators are dropped
        {"provider|=|x' or '1'='1", "where provider = 'x'' or ''1''=''1'", false, ""},
        {"1=1) or (1|=|1", "", false, ""},
        {"provider|;drop table RISettle;|x", "", false, ""},
        {"payRat|>=|50 or 1=1", "", false, ""},
        {"rentSettleDate|=|2024-13-45", "", false, ""},
        {"RISettle|riContractId|=|HT1", "where riContractId = 'HT1'", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        bool project = true;
        QString message;
        EXPECT_EQ(CMtrlRentStlView::OpenCondition(QString::fromUtf8(c.text), 0, &project, &message), QString::fromUtf8(c.where));
        EXPECT_EQ(project, c.project);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
    // every accepted condition runs on the engine
    for (const auto &c : cases) {
        bool project;
        QString message;
        const QString w = CMtrlRentStlView::OpenCondition(QString::fromUtf8(c.text), 0, &project, &message);
        if (!w.isEmpty())
            EXPECT_EQ(one(u"select count(*) from RISettle "_s + w), u"0"_s) << c.text;
    }
}

TEST_P(RentStlViewTest, TheSheetPrintsWhenItHasRows)
{
    if (pg() || !kp::test::HavePdfTools())
        GTEST_SKIP() << "the print is checked once, with poppler-utils";
    QTemporaryDir out;
    const QString ini = usePdfPrinter(out.path());
    const KpHookerServices savedServices = KP_HookerServices();
    KP_InstallPrintServices();
    // a contract without movements: the sheet has no row, nothing is printed
    auto v = view();
    v->m_printSetup.defPrinter = u"TestPDF"_s;
    EXPECT_FALSE(v->OnPrint());
    EXPECT_TRUE(QDir(out.path()).entryList({u"*.pdf"_s}).isEmpty());
    // with a movement the sheet prints, though no list of the other tabs was loaded
    run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit) values ('new','HT1','钢管',2,'米/天')"_s);
    rentIn(u"R1"_s, u"2024-03-01"_s, 10);
    auto w = view();
    w->m_printSetup.defPrinter = u"TestPDF"_s;
    ASSERT_EQ(w->ActiveTab(), 0);
    EXPECT_TRUE(w->m_bEmptyList);
    kp::test::MessageBoxScript told;
    told.answerRest(IDNO);
    const bool printed = w->OnPrint();
    // the file printed to is named, as the bills' printing names it
    EXPECT_EQ(told.texts(), QStringList{u"已打印到文件：\n%1\n\n是否现在打开？"_s.arg(KpPrinters::LastPdfFile())});
    KpPrinters::SetConfigFile(QString());
    KP_HookerServices() = savedServices;
    ASSERT_TRUE(printed);
    EXPECT_TRUE(kp::test::PdfText(KpPrinters::LastPdfFile(), 1).contains(u"钢管"_s));
}

TEST_P(RentStlViewTest, PrintedSettlementList)
{
    if (pg() || !kp::test::HavePdfTools())
        GTEST_SKIP() << "the print is checked once, with poppler-utils";
    run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit) values ('new','HT1','钢管',2,'米/天')"_s);
    rentIn(u"R1"_s, u"2024-03-01"_s, 10);
    run(u"update riContract set projectName='一个名字很长很长很长很长很长很长很长很长很长很长很长很长的工程'"_s);
    auto v = view();
    v->m_strProject = u"一个名字很长很长很长很长很长很长很长很长很长很长很长很长的工程"_s;
    setSettleDate(*v, "2024-03-31");
    setEnd(*v, "2024-03-10");
    ASSERT_EQ(saveWith(*v, u"保存成功！"_s), 1);
    ASSERT_EQ(v->ActiveTab(), 2);
    // a named PDF printer of the application folder
    QTemporaryDir out;
    const QString ini = usePdfPrinter(out.path());
    const KpHookerServices savedServices = KP_HookerServices();
    KP_InstallPrintServices();
    v->m_printSetup.defPrinter = u"TestPDF"_s;
    v->m_printSetup.titleCtnt = u"租赁结算记录"_s;
    kp::test::MessageBoxScript told;
    told.answerRest(IDNO);
    const bool printed = v->OnPrint();
    EXPECT_EQ(told.texts(), QStringList{u"已打印到文件：\n%1\n\n是否现在打开？"_s.arg(KpPrinters::LastPdfFile())});
    KpPrinters::SetConfigFile(QString());
    KP_HookerServices() = savedServices;
    ASSERT_TRUE(printed);
    const QString file = KpPrinters::LastPdfFile();
    ASSERT_TRUE(QFile::exists(file));
    const auto nf = [](const QString &t) { return t.normalized(QString::NormalizationForm_KC); };
    const QString text = kp::test::PdfText(file, 1);
    EXPECT_TRUE(text.contains(nf(u"租赁结算记录"_s))) << qPrintable(text);
    EXPECT_TRUE(text.contains(nf(u"ZRJS-240331-001"_s)));
    EXPECT_TRUE(text.contains(nf(u"结算单"_s)));
    EXPECT_TRUE(kp::test::PdfPageScreenshot(file, u"rentstl_settlelist"_s, 1));
    // the price list and the sheet of the opened settlement on the same printer
    KpPrinters::SetConfigFile(QDir::toNativeSeparators(ini));
    KP_InstallPrintServices();
    v->ShowTab(1);
    const bool prices = v->OnPrint();
    const QString pricePdf = KpPrinters::LastPdfFile();
    v->m_pSettles->OpenSettlement(0);
    v->m_pSheet->repaint();
    const bool sheet = v->OnPrint();
    const QString sheetPdf = KpPrinters::LastPdfFile();
    EXPECT_EQ(told.count(), 3);
    KpPrinters::SetConfigFile(QString());
    KP_HookerServices() = savedServices;
    ASSERT_TRUE(prices);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(kp::test::PdfText(pricePdf, 1).contains(nf(u"日租金单价"_s)));
    EXPECT_TRUE(kp::test::PdfText(pricePdf, 1).contains(nf(u"钢管"_s)));
    EXPECT_TRUE(kp::test::PdfText(sheetPdf, 1).contains(nf(u"合同：HT1"_s)));
    EXPECT_TRUE(kp::test::PdfPageScreenshot(pricePdf, u"rentstl_prices"_s, 1));
    EXPECT_TRUE(kp::test::PdfPageScreenshot(sheetPdf, u"rentstl_sheet"_s, 1));
    v->grab().save(kp::test::buildDir() + u"/screenshots/rentstl_view_list.png"_s);
    v->ShowTab(1);
    v->grab().save(kp::test::buildDir() + u"/screenshots/rentstl_view_prices.png"_s);
    v->ShowTab(2);
    v->m_pSettles->OpenSettlement(0);
    v->grab().save(kp::test::buildDir() + u"/screenshots/rentstl_view_sheet.png"_s);
}

// Two workstations on one server database save settlements of one day at the same time, each for
// its own contract: every save succeeds and no number is given twice. Each workstation is this test
// program again in an application folder of its own, running only RentStlWorkstation.SaverChild.
TEST_P(RentStlViewTest, TwoWorkstationsSaveAtOnce)
{
    if (!pg())
        GTEST_SKIP() << "one workstation on a database file";
    constexpr int kSaves = 25;
    run(u"insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
        "values ('HT2','P1','一号楼','S1','租赁站','算头算尾','否')"_s);
    for (const char *c : {"HT1", "HT2"}) {
        const QString contract = QLatin1String(c);
        run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit) values ('new','%1','钢管',2,'米/天')"_s
                .arg(contract));
        rentIn(u"R-"_s + contract, u"2024-01-01"_s, 10, contract);
    }
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    QList<QProcess *> workstations;
    for (const char *c : {"HT1", "HT2"}) {
        const QString folder = base.filePath(QLatin1String(c));
        ASSERT_EQ(QProcess::execute(qEnvironmentVariable("KP_SOURCE_DIR") + u"/scripts/layout"_s, {kp::test::buildDir(), folder}), 0);
        QString why;
        ASSERT_TRUE(KpDbSetup(folder, db->params(), QString(), &why)) << qPrintable(why);
        auto *w = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"KP_RENTSTL_APP"_s, folder);
        env.insert(u"KP_RENTSTL_CONTRACT"_s, QLatin1String(c));
        env.insert(u"KP_RENTSTL_SAVES"_s, QString::number(kSaves));
        // the child runs its one test whatever shard of the program this one is
        for (const char *v : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
            env.remove(QLatin1String(v));
        w->setProcessEnvironment(env);
        w->setProcessChannelMode(QProcess::MergedChannels);
        workstations << w;
    }
    for (QProcess *w : workstations)
        w->start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=RentStlWorkstation.SaverChild"_s});
    for (QProcess *w : workstations) {
        EXPECT_TRUE(w->waitForFinished(240000));
        const QString out = QString::fromLocal8Bit(w->readAll());
        EXPECT_EQ(w->exitCode(), 0) << qPrintable(out.right(3000));
        EXPECT_TRUE(out.contains(u"[  PASSED  ] 1 test"_s)) << qPrintable(out.right(3000));
        delete w;
    }
    // 2 × 25 settlements, numbered 001 to 050 of the day, each once
    const QStringList ids = rows(u"select RISettleId from RISettle order by RISettleId"_s);
    QStringList expected;
    for (int n = 1; n <= 2 * kSaves; ++n)
        expected << u"ZRJS-240331-%1"_s.arg(n, 3, 10, QChar(u'0'));
    EXPECT_EQ(ids, expected);
    for (const char *c : {"HT1", "HT2"})
        EXPECT_EQ(one(u"select count(*) from RISettle where riContractId='%1'"_s.arg(QLatin1String(c))), QString::number(kSaves)) << c;
}

// One workstation: the program's start in the folder of KP_RENTSTL_APP, the settlement window on the
// contract of KP_RENTSTL_CONTRACT, and KP_RENTSTL_SAVES settlements of 2024-03-31 saved one by one,
// each a day longer than the one before.
TEST(RentStlWorkstation, SaverChild)
{
    const QString folder = qEnvironmentVariable("KP_RENTSTL_APP");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by TwoWorkstationsSaveAtOnce";
    const QString contract = qEnvironmentVariable("KP_RENTSTL_CONTRACT");
    const int saves = qEnvironmentVariableIntValue("KP_RENTSTL_SAVES");
    QDir::setCurrent(folder);
    kp::sys::AppPaths::setAppFolder(folder);
    KP_Services() = KpCoreServices();
    KP_HookerServices() = KpHookerServices();
    KP_InstallServices();
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CKpApp kpApp;
    kpApp.m_bFreeHookers = 0;
    ASSERT_EQ(kpApp.EditionProblem(), QString());
    kpApp.HandOverCatalogue();
    ASSERT_EQ(KP_CheckDatabase(0), 1) << qPrintable(boxes.texts().join(u'|'));
    g_strCurrUserID = u"admin"_s;
    g_strCurrUserName = u"系统管理员"_s;
    g_arrViewAttr[CMtrlRentStlView::kDOID].granted = KP_RIGHT_MASK;
    {
        CMtrlRiStlView v;
        v.OnInitialUpdate();
        v.SetContract({{u"riContractId"_s, contract}, {u"projectName"_s, u"一号楼"_s}, {u"provider"_s, u"租赁站"_s},
                       {u"dayCountType"_s, u"算头算尾"_s}});
        for (int i = 1; i <= saves; ++i) {
            v.ShowTab(0);
            v.m_pSettleDate->setDate(QDate(2024, 3, 31));
            v.m_pEnd->setDate(QDate(2024, 1, 1).addDays(i));
            ASSERT_EQ(v.OnSave(), 1) << i << " " << qPrintable(boxes.texts().join(u'|'));
        }
    }
    EXPECT_EQ(boxes.texts(), QStringList(saves, u"保存成功！"_s));
    g_strCurrUserID.clear();
    kpApp.ExitInstance();
}

INSTANTIATE_TEST_SUITE_P(Engines, RentStlViewTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace rentstlview_test
