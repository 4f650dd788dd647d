// The rent settlement window in the program's main frame with its custom templates and catalogue, on
// SQLite and PostgreSQL: opened by its navigation node, a contract taken over, the sheet by each
// method, a settlement saved by the window's button and listed, exported from the list and price tabs
// through the export dialog, printed on a named PDF printer (the list with a wrapped project name, the
// prices, the sheet), opened again from the list and previewed in its frame, the latest one deleted,
// and print and preview doing nothing on the emptied list. Screenshots of the tabs, the dialog, the
// preview and the printed pages are kept.
#include "app/MainFrame.h"
#include "app/material/MtrlRentStlView.h"
#include "app/material/RentLedger.h"
#include "app/project/ConstructLog.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpDOView.h"
#include "core/base/KpFormView.h"
#include "core/query/DlgExportQryData.h"
#include "core/query/DlgFkInfo.h"
#include "platform/office/Workbook.h"
#include "platform/print/KpPrinters.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/PdfTools.h"
#include "tests/common/StoredPrintSetup.h"

#include <QComboBox>
#include <QDateEdit>
#include <QApplication>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTimer>

namespace rentstl_pagetest {

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

constexpr quint32 DO_RISETTLE = 316, DO_RICONTRACT = 295;
// long enough to wrap in the printed list's project column
const QString kProject = u"滨江花园二期三号楼及地下车库装修工程"_s;

class RentStlPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"rentstlpage"_s,
                   {u"delete from v_RISettle"_s, u"delete from v_RISettle_copy"_s, u"delete from RISettle"_s, u"delete from mtrlRentIn"_s,
                    u"delete from mtrlRentInDet"_s, u"delete from v_riDayPrice"_s, u"delete from riContract"_s,
                    u"delete from v_dayProjCost"_s, u"delete from v_spoBill"_s, u"delete from costPlanCfg"_s},
                   {DO_RISETTLE, DO_RICONTRACT});
        if (IsSkipped() || HasFatalFailure())
            return;
        KP_AddCustomTemplate(new CKpCoreMDTemplate(0, u"CMtrlRiStlView"_s));
        KP_AddCustomTemplate(new CKpCoreMDTemplate(1, u"CConstructLog"_s));
        KP_InstallRentSettleView();
        run(u"insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
            "values ('HT1','P1','%1','S1','宏达租赁站','算头不算尾','否')"_s.arg(kProject));
        // the window's stored print setup names a PDF printer of the application folder
        QDir(app.path()).mkpath(u"config/AdvBillPrintCfg"_s);
        QFile ini(app.filePath(u"printers.ini"_s));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Rent PDF]\nfolder=rentpdf\npaper=A4\ndefault=1\n");
        ini.close();
        KpPrinters::SetConfigFile(ini.fileName());
        _stAdvPrintSetup bill;
        bill.doIndex = int(DO_RISETTLE);
        bill.forBill = 1;
        ASSERT_TRUE(KP_TestStoreSetup(bill, u"defPrinter=Rent PDF\ndefCount=1\ndirection=1\npaperType=A4\nleftMargin=1\nrightMargin=1\n"
                                             "topMargin=1.4\nbottomMargin=0.4\n"_s));
        CDlgExportQryData::SetXlsxAppProbe([] { return false; });
        run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit,planQtty) "
            "values ('new','HT1','钢管',0.5,'米/天',1000)"_s);
        for (const auto &[id, date, qty] : {std::tuple{"R1", "2024-03-01", 600}, std::tuple{"R2", "2024-03-11", 400}}) {
            run(u"insert into mtrlRentIn (rentInId,riContractId,rentInDate,projectId) values ('%1','HT1',#%2#,'P1')"_s.arg(QLatin1String(id),
                                                                                                                            QLatin1String(date)));
            run(u"insert into mtrlRentInDet (rentInId,materialInfoId,materialName,spec,inQtty) values ('%1','M-1','钢管','Φ48',%2)"_s
                    .arg(QLatin1String(id))
                    .arg(qty));
            CKpDOHooker h;
            ASSERT_TRUE(g_pDataAgent->BeginTrans());
            ASSERT_EQ(PostRentBill(0, u"mtrlRentIn"_s, u"材料租入"_s, QLatin1String(id), QString(), QLatin1String(date), QString(), QString(),
                                   u"ins"_s, &h),
                      1);
            ASSERT_TRUE(g_pDataAgent->CommitTrans());
        }
    }
    void TearDown() override
    {
        CDlgExportQryData::SetXlsxAppProbe({});
        KpPrinters::SetConfigFile(QString());
        FramePageTest::TearDown();
        KP_FreeTemplates();
    }
    // The PDFs the printer wrote, oldest first.
    QStringList pdfs() const
    {
        QStringList out;
        const QDir dir(app.filePath(u"rentpdf"_s));
        for (const QString &f : dir.entryList({u"*.pdf"_s}, QDir::Files, QDir::Time | QDir::Reversed))
            out << dir.filePath(f);
        return out;
    }
    // The active tab printed by the window's button; the new PDF, or empty.
    QString printTab(CMtrlRentStlView *v)
    {
        const qsizetype before = pdfs().size();
        kp::test::MessageBoxScript boxes;
        boxes.answer(IDNO);
        click(v, CMtrlRentStlView::IDC_PRINT);
        if (!pumpUntil([&] { return pdfs().size() > before && boxes.count() == 1; }, kp::test::kPageIdleCapMs))
            return QString();
        expectPrintedBox(boxes.last().text, pdfs().last());
        return pdfs().last();
    }
    // The question after a print to file names the file written.
    static void expectPrintedBox(const QString &text, const QString &pdf)
    {
        EXPECT_TRUE(text.startsWith(u"已打印到文件："_s) && text.endsWith(u"是否现在打开？"_s)) << qPrintable(text);
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(pdf)) || text.contains(pdf)) << qPrintable(text);
    }
    // The active tab previewed in the view's frame (screenshot `name`), printed by the preview's
    // button, and the preview closed.
    void previewTab(CMtrlRentStlView *v, const QString &name)
    {
        CKpChildFrame *child = frame->ActiveChildFrame();
        ASSERT_TRUE(child);
        const qsizetype before = pdfs().size();
        click(v, CMtrlRentStlView::IDC_PREVIEW);
        ASSERT_TRUE(pumpUntil([&] { return child->GetPreview() != nullptr; }, kp::test::kPageIdleCapMs)) << "no preview of tab " << v->ActiveTab();
        CKpPreviewView *preview = child->GetPreview();
        EXPECT_EQ(preview->PreviewedView(), v);
        EXPECT_FALSE(v->isVisible());
        ASSERT_TRUE(pumpUntil([&] { return preview->PreviewWidget()->pageCount() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(preview->PreviewWidget()->pageCount(), 1);
        EXPECT_EQ(pdfs().size(), before) << "a preview prints nothing";
        kp::test::SettlePage();
        kp::test::SaveScreenshot(frame, name);
        kp::test::MessageBoxScript boxes;
        boxes.answer(IDNO);
        preview->Button(AFX_ID_PREVIEW_PRINT)->trigger();
        EXPECT_TRUE(pumpUntil([&] { return pdfs().size() > before && boxes.count() == 1; }, kp::test::kPageIdleCapMs))
            << "the preview printed nothing";
        if (boxes.count() == 1)
            expectPrintedBox(boxes.last().text, pdfs().last());
        preview->Button(AFX_ID_PREVIEW_CLOSE)->trigger();
        ASSERT_TRUE(pumpUntil([&] { return !child->GetPreview() && v->isVisible(); }, kp::test::kPageIdleCapMs));
    }
    // The active tab printed and its first page kept as the screenshot `name`; the page's text.
    QString printedText(CMtrlRentStlView *v, const QString &name)
    {
        const QString pdf = printTab(v);
        if (pdf.isEmpty()) {
            ADD_FAILURE() << "tab " << v->ActiveTab() << " printed nothing";
            return QString();
        }
        EXPECT_TRUE(kp::test::PdfPageScreenshot(pdf, name, 1, 110));
        return kp::test::PdfText(pdf, 1);
    }
    // The active tab's list exported by the window's button through the export dialog into file;
    // the sheet's rows as "a|b|c" texts.
    QStringList exportTab(CMtrlRentStlView *v, const QString &file, const QString &engine)
    {
        QStringList told;
        QString title;
        const bool ran = kp::test::onModal<CDlgExportQryData>([&] { click(v, CMtrlRentStlView::IDC_EXPORT); }, [&](CDlgExportQryData *d) {
            title = d->windowTitle();
            static_cast<QLineEdit *>(d->Ctrl(CDlgExportQryData::IDC_FILE))->setText(file);
            kp::test::SaveScreenshot(d, u"rentstl_frame_export_tab%1_%2"_s.arg(v->ActiveTab()).arg(engine));
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            d->OnBegin();
            EXPECT_TRUE(pumpUntil([&] { return boxes.count() > 0; }, kp::test::kPageIdleCapMs)) << "no message";
            told = boxes.texts();
            d->OnQuit();
        });
        EXPECT_TRUE(ran) << "no export dialog";
        EXPECT_EQ(title, v->ActiveTab() == 1 ? u"导出【日租金标准】"_s : u"导出【材料租赁结算】"_s);
        EXPECT_EQ(told, QStringList{u"导出成功！但由于当前计算机没有安装Excel，所以无法打开刚导出的文件！"_s});
        kp::office::WorkbookReader r;
        if (!r.read(file) || r.sheets().isEmpty()) {
            ADD_FAILURE() << qPrintable(r.error());
            return {};
        }
        QStringList out;
        for (const auto &row : r.sheets().first().rows) {
            QStringList cells;
            for (const auto &c : row)
                cells << c.text;
            out << cells.join(u'|');
        }
        return out;
    }
    CKpMainFrame *makeFrame() override { return new CMainFrame; }
    static void click(CMtrlRentStlView *v, int id)
    {
        QPushButton *b = v->Button(id);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, RentStlPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(RentStlPage, OpenedSettledListedReopenedAndDeletedInTheFrame)
{
    const QString engine = TestDb::engineName(GetParam());
    frame->OnNav(1, DO_RISETTLE);
    CKpChildFrame *child = frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    auto *v = qobject_cast<CMtrlRentStlView *>(child->GetView());
    ASSERT_TRUE(v) << "316 did not open its view";
    EXPECT_EQ(child->windowTitle(), u"材料租赁结算"_s);
    ASSERT_EQ(v->m_pMethod->count(), 4);
    EXPECT_EQ(v->m_pMethod->itemText(3), u"直接计算法"_s);

    // the contract picked in the linked-record picker ("..."): contracts not ended
    run(u"insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
        "values ('HT0','P1','滨江花园','S1','宏达租赁站','算头算尾','是')"_s);
    bool picked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<CDlgFkInfo *>(QApplication::activeModalWidget());
        if (picked || !d || !d->isVisible() || d->CandList()->GetItemCount() < 1)
            return;
        picked = true;
        poll.stop();
        // the ended contract is not offered
        EXPECT_EQ(d->CandList()->GetItemCount(), 1);
        kp::test::SaveScreenshot(d, u"rentstl_frame_picker_"_s + engine);
        d->CandList()->SetSelectedItem(0, 1);
        d->OnOK();
    });
    poll.start();
    QTimer::singleShot(0, v, [v] { QTest::mouseClick(v->Button(CMtrlRentStlView::IDC_PICK), Qt::LeftButton); });
    ASSERT_TRUE(pumpUntil([&] { return !v->m_strContract.isEmpty(); }, kp::test::kPageIdleCapMs)) << "no contract taken over";
    EXPECT_TRUE(picked);
    EXPECT_EQ(v->m_strContract, u"HT1"_s);
    EXPECT_EQ(v->m_pProvider->text(), u"宏达租赁站"_s);
    EXPECT_EQ(v->m_strDayCount, u"算头不算尾"_s);
    EXPECT_EQ(v->m_pBegin->date(), QDate(2024, 2, 29));
    v->m_pEnd->setDate(QDate(2024, 3, 20));
    v->m_pSettleDate->setDate(QDate(2024, 3, 20));
    // every method gives the same rent: 600 × 20 days + 400 × 10 days at 0.5 to the 20th (the period's
    // last day counts), the direct one to today
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        v->m_pMethod->setCurrentIndex(m);
        // the direct method fixes the end at today (the last movement is earlier)
        const QDate end = m == 3 ? QDate::currentDate() : QDate(2024, 3, 20);
        EXPECT_EQ(v->m_pEnd->isEnabled(), m != 3);
        EXPECT_EQ(v->m_pEnd->date(), end);
        kp::test::SettlePage();
        v->m_pSheet->repaint();
        EXPECT_DOUBLE_EQ(v->m_pSheet->Sheet().rent.toDouble(),
                         0.5 * (600 * (QDate(2024, 3, 1).daysTo(end) + 1) + 400 * (QDate(2024, 3, 11).daysTo(end) + 1)));
        kp::test::SaveScreenshot(v, u"rentstl_frame_method%1_%2"_s.arg(m).arg(engine));
    }
    v->m_pMethod->setCurrentIndex(0);
    v->m_pEnd->setDate(QDate(2024, 3, 20));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, CMtrlRentStlView::IDC_SAVE);
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
    }
    EXPECT_EQ(v->ActiveTab(), 2);
    ASSERT_EQ(v->m_pSettles->List()->GetItemCount(), 1);
    EXPECT_EQ(v->m_pSettles->List()->GetItemText(0, 1), u"ZRJS-240320-001"_s);
    kp::test::SaveScreenshot(v, u"rentstl_frame_list_"_s + engine);

    // the list exported through the export dialog, and printed: the project name wraps in its column
    {
        const QStringList sheet = exportTab(v, app.filePath(u"settlements.xlsx"_s), engine);
        ASSERT_EQ(sheet.size(), 2) << qPrintable(sheet.join(u'\n'));
        EXPECT_TRUE(sheet[0].contains(u"结算单号|结算单日期|合同编号|工程名称"_s)) << qPrintable(sheet[0]);
        EXPECT_TRUE(sheet[1].contains(u"ZRJS-240320-001"_s)) << qPrintable(sheet[1]);
        EXPECT_TRUE(sheet[1].contains(kProject)) << qPrintable(sheet[1]);
    }
    const bool pdfTools = kp::test::HavePdfTools();
    if (pdfTools) {
        const QString text = printedText(v, u"rentstl_frame_settlelist_"_s + engine);
        EXPECT_TRUE(text.contains(u"ZRJS-240320-001"_s)) << qPrintable(text);
        EXPECT_TRUE(text.contains(kProject.left(4))) << qPrintable(text);
        EXPECT_TRUE(text.contains(kProject.right(4))) << qPrintable(text);
        EXPECT_FALSE(text.contains(kProject)) << "the project name did not wrap";
    }
    previewTab(v, u"rentstl_frame_preview_list_"_s + engine);

    // the price tab: exported and printed
    click(v, CMtrlRentStlView::IDC_TAB1);
    EXPECT_EQ(v->m_pPrices->List()->GetItemCount(), 1);
    kp::test::SaveScreenshot(v, u"rentstl_frame_prices_"_s + engine);
    {
        const QStringList sheet = exportTab(v, app.filePath(u"prices.xlsx"_s), engine);
        ASSERT_EQ(sheet.size(), 2) << qPrintable(sheet.join(u'\n'));
        EXPECT_TRUE(sheet[0].contains(u"材料名称|日租金单价|单位|预计租入数量|备注"_s)) << qPrintable(sheet[0]);
        EXPECT_TRUE(sheet[1].contains(u"钢管|0.5|米/天|1000"_s)) << qPrintable(sheet[1]);
    }
    if (pdfTools) {
        const QString text = printedText(v, u"rentstl_frame_pricelist_"_s + engine);
        EXPECT_TRUE(text.contains(u"日租金单价"_s)) << qPrintable(text);
        EXPECT_TRUE(text.contains(u"钢管"_s)) << qPrintable(text);
    }

    // the settlement opened again from its list: its sheet printed and previewed in the frame
    click(v, CMtrlRentStlView::IDC_TAB2);
    v->m_pSettles->OpenSettlement(0);
    EXPECT_EQ(v->ActiveTab(), 0);
    EXPECT_EQ(v->m_strSettleId, u"ZRJS-240320-001"_s);
    v->m_pSheet->repaint();
    EXPECT_DOUBLE_EQ(v->m_pSheet->Sheet().rent.toDouble(), 8000.0);
    kp::test::SaveScreenshot(v, u"rentstl_frame_reopened_"_s + engine);
    if (pdfTools) {
        const QString text = printedText(v, u"rentstl_frame_sheet_"_s + engine);
        EXPECT_TRUE(text.contains(u"ZRJS-240320-001"_s)) << qPrintable(text);
        EXPECT_TRUE(text.contains(u"8000.0000"_s)) << qPrintable(text);
    }
    previewTab(v, u"rentstl_frame_preview_"_s + engine);

    // the latest one deleted from the list tab
    click(v, CMtrlRentStlView::IDC_TAB2);
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answerRest(IDOK);
        click(v, CMtrlRentStlView::IDC_DELLAST);
        EXPECT_EQ(boxes.texts(), (QStringList{u"真的要删除吗？"_s, u"删除成功！"_s}));
    }
    EXPECT_EQ(v->m_pSettles->List()->GetItemCount(), 0);
    // the emptied list: print and preview do nothing
    {
        const qsizetype before = pdfs().size();
        click(v, CMtrlRentStlView::IDC_PRINT);
        click(v, CMtrlRentStlView::IDC_PREVIEW);
        kp::test::SettlePage();
        EXPECT_EQ(child->GetPreview(), nullptr);
        EXPECT_EQ(pdfs().size(), before);
    }
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(u"select count(*) from RISettle"_s));
    QString n;
    rs.GetFldVal(short(0), n);
    EXPECT_EQ(n, u"0"_s);
    child->close();
}

}  // namespace rentstl_pagetest
