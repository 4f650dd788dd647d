// Printing from the record and bill views inside the main frame, on SQLite and PostgreSQL: a customer
// and a consultation bill typed, saved, opened again and printed on named PDF printers (bill pages,
// the query list, a receipt, the bill's own and a named layout, a bill printed by its save), the
// preview in the view's own frame, and Ctrl+S saving the page. PNGs of the printed pages are kept.
#include "core/base/KpFormView.h"
#include "core/query/DlgBillPrintSetup.h"
#include "core/query/DlgPrintSetup.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "platform/print/KpPrinters.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/PdfTools.h"
#include "tests/common/StoredPrintSetup.h"

#include <QApplication>
#include <QDate>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace print_pagetest {

using kp::test::MessageBoxScript;
using kp::test::PdfText;

enum : quint32 { DO_CUSTOMER = 43, DO_CONSUL = 45, DO_CONSUL_DET = 46 };
constexpr int kReceiptFlag = 0x80;   // catalogue flag: the bill prints receipts

class PrintPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        if (!kp::test::HavePdfTools())
            GTEST_SKIP() << "poppler-utils missing";
        QStringList reset;
        for (const char *t : {"customer", "custtype", "custConsul", "custConsulDet", "_tq_oplog", "_tq_sysmodcfg", "billauditstate",
                              "_tq_auditCfg", "_tq_stPrintCfg", "_tq_stPrintFlds"})
            reset << QStringLiteral("delete from %1").arg(QLatin1String(t));
        reset << QStringLiteral("drop table if exists custConsul_auditRec");
        SetUpFrame(QStringLiteral("printpage"), reset, {DO_CUSTOMER, DO_CONSUL, DO_CONSUL_DET});
        if (IsSkipped() || HasFatalFailure())
            return;
        savedAudit = g_bAuditFunc;
        for (const char *d : {"config/AdvBillPrintCfg", "config/AdvQryPrintCfg"})
            QDir(app.path()).mkpath(QLatin1String(d));
        // An office printer and a receipt printer whose printable strip starts 4 mm inside the paper.
        QFile ini(app.filePath(QStringLiteral("printers.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Office PDF]\nfolder=office\npaper=A4\ndefault=1\n"
                  "[Receipt PDF]\nfolder=receipt\nwidthMm=80\nheightMm=300\noffsetXmm=4\ndpi=300\n");
        ini.close();
        KpPrinters::SetConfigFile(ini.fileName());
        const QString margins = QStringLiteral("defCount=1\nleftMargin=1.5\nrightMargin=1\ntopMargin=1.5\nbottomMargin=1.5\npaperType=A4\n");
        for (quint32 d : {DO_CUSTOMER, DO_CONSUL}) {
            _stAdvPrintSetup list, bill;
            list.doIndex = bill.doIndex = int(d);
            bill.forBill = 1;
            ASSERT_TRUE(KP_TestStoreSetup(list, QStringLiteral("defPrinter=Office PDF\n") + margins));
            ASSERT_TRUE(KP_TestStoreSetup(bill, QStringLiteral("defPrinter=Office PDF\n") + margins));
        }
        _stAdvPrintSetup receipt;
        receipt.doIndex = int(DO_CONSUL);
        receipt.forBill = receipt.forReceipt = 1;
        ASSERT_TRUE(KP_TestStoreSetup(receipt, QStringLiteral("defPrinter=Receipt PDF\ndefCount=1\nleftMargin=0.2\nrightMargin=0.2\n"
                                                              "topMargin=0.3\nbottomMargin=0.3\nrowHeight=12\npaperType=A4\n")));
    }
    void TearDown() override
    {
        KpPrinters::SetConfigFile(QString());
        g_bAuditFunc = savedAudit;
        g_arrViewAttr[DO_CONSUL].flags &= ~kReceiptFlag;
        FramePageTest::TearDown();
    }

    // The PDFs a printer wrote, oldest first.
    QStringList pdfs(const char *folder) const
    {
        QStringList out;
        const QDir dir(app.filePath(QLatin1String(folder)));
        for (const QString &f : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed))
            out.append(dir.filePath(f));
        return out;
    }
    // Waits for the next PDF of the printer; its path, or empty.
    QString nextPdf(const char *folder, qsizetype before)
    {
        if (!pumpUntil([&] { return pdfs(folder).size() > before; }, kp::test::kPageIdleCapMs))
            return QString();
        return pdfs(folder).last();
    }
    // While it lives, acts on each print dialog of class D that shows; count() says how many did.
    struct DialogWatch {
        std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();
        std::shared_ptr<int> seen = std::make_shared<int>(0);
        int count() const { return *seen; }
    };
    template <class D>
    static std::unique_ptr<DialogWatch> onDialog(std::function<void(D *)> act)
    {
        auto w = std::make_unique<DialogWatch>();
        w->timer->setInterval(20);
        QObject::connect(w->timer.get(), &QTimer::timeout, w->timer.get(), [act, seen = w->seen] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = dynamic_cast<D *>(top); d && d->isVisible() && !d->property("kpActed").toBool()) {
                    d->setProperty("kpActed", true);
                    ++*seen;
                    act(d);
                }
        });
        w->timer->start();
        return w;
    }
    // A click the page handles after this call returns (a print opens its dialogs from it).
    static void clickLater(CCtrlAndWBView *v, const QString &element)
    {
        js(v, QStringLiteral("setTimeout(function(){%1.click();}, 0); 1").arg(element));
    }
    // Ctrl+S as the user presses it, to the page's browser holding the keyboard focus.
    void pressSave(CCtrlAndWBView *v)
    {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QWidget *target = QApplication::focusWidget();
        if (!target || !v->GetBrowser()->isAncestorOf(target)) {
            v->GetBrowser()->setFocus();
            QCoreApplication::processEvents();
            target = QApplication::focusWidget();
        }
        ASSERT_TRUE(target && v->GetBrowser()->isAncestorOf(target)) << "the page has no keyboard focus";
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    }
    // The view closed with the page's exit.
    void exitView(CCtrlAndWBView *v)
    {
        js(v, QStringLiteral("onExit()"));
        ASSERT_TRUE(pumpUntil([&] { return frame->ChildFrames().isEmpty(); }, kp::test::kPageIdleCapMs));
    }
    // The entry of the page's print menu for a print kind, clicked.
    static void printMenu(CCtrlAndWBView *v, int kind)
    {
        const QString entry = QStringLiteral("document.querySelector(\"#idPrintPopMenu a[href='javascript:onPrint(%1);']\")").arg(kind);
        ASSERT_EQ(js(v, QStringLiteral("!!") + entry), QStringLiteral("true")) << "no print menu entry " << kind;
        clickLater(v, entry);
    }
    QString pageShot(const char *name) const { return shot(QStringLiteral("print_") + QLatin1String(name)); }
    static void writeFile(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Approval on the consultation bill: two steps and the first one's record.
    void approvalRecords(const QString &key)
    {
        g_bAuditFunc = 1;
        run(QStringLiteral("insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 1, '指定人员之一', '系统管理员');"
                           "insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('custConsul', 2, '指定人员之一', '王五')"));
        // The approval workflow makes the record table (PostgreSQL's shared copy drops it first).
        run(QStringLiteral("create table custConsul_auditRec (auditRecId COUNTER NOT NULL PRIMARY KEY, billId TEXT(60), auditStep LONG, "
                               "auditDate DATETIME, auditor TEXT(60), auditResult TEXT(20), mem1 TEXT(200), mem2 TEXT(200))"));
        run(QStringLiteral("insert into custConsul_auditRec (billId, auditStep, auditDate, auditor, auditResult, mem1) "
                           "values ('%1', 1, '2026-12-10', '系统管理员', '同意', '报价合理可以签约')")
                .arg(key));
    }

    // Today as the pages' default dates write it.
    static QString today() { return QDate::currentDate().toString(Qt::ISODate); }
    // What a job on a PDF printer says once it wrote the file.
    static QString toldText(const QString &pdf) { return QStringLiteral("已打印到文件：\n%1\n\n是否现在打开？").arg(pdf); }
    // The box that names the PDF, answered No (the file is not opened).
    static void expectTold(MessageBoxScript &told, const QString &pdf)
    {
        EXPECT_TRUE(pumpUntil([&] { return told.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(told.texts(), QStringList{toldText(pdf)});
        EXPECT_EQ(told.last().type & 0xF, MB_YESNO);
    }
    // The query list printed with its print options confirmed; the PDF.
    QString printList(CCtrlAndWBView *v)
    {
        auto listOptions = onDialog<CDlgPrintSetup>([](CDlgPrintSetup *d) { d->OkButton()->click(); });
        MessageBoxScript told;
        told.answer(IDNO);
        const qsizetype before = pdfs("office").size();
        js(v, QStringLiteral("setTimeout(function(){onPrint(1);}, 0); 1"));
        const QString pdf = nextPdf("office", before);
        EXPECT_EQ(listOptions->count(), 1);
        expectTold(told, pdf);
        return pdf;
    }

    int savedAudit = 0;
};

TEST_P(PrintPage, CustomerSavedListedAndPrintedWithAPreview)
{
    auto *v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    const QString odd = QStringLiteral("王'\"<>&先生");
    typeInto(v, "custName", odd);
    typeInto(v, "mobile", QStringLiteral("13912345678"));
    // Ctrl+S in the page is the frame's save command: the input page saves.
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        pressSave(v);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？"));
    }
    ASSERT_EQ(rows(QStringLiteral("select custName from customer")), QStringList{odd});

    // The query list printed with the list print options confirmed.
    // OK of the print dialog on a PDF printer says where the file went, as the preview's print does.
    ASSERT_EQ(queryAll(v), 1);
    auto listOptions = onDialog<CDlgPrintSetup>([](CDlgPrintSetup *d) { d->OkButton()->click(); });
    qsizetype before = pdfs("office").size();
    QString listPdf;
    {
        MessageBoxScript told;
        told.answer(IDNO);
        js(v, QStringLiteral("setTimeout(function(){onPrint(1);}, 0); 1"));
        listPdf = nextPdf("office", before);
        ASSERT_FALSE(listPdf.isEmpty());
        expectTold(told, listPdf);
    }
    EXPECT_EQ(listOptions->count(), 1);
    listOptions.reset();
    // The list's narrow name column wraps the name after its sixth character.
    EXPECT_TRUE(PdfText(listPdf).contains(odd.left(6))) << qPrintable(PdfText(listPdf).left(400));
    EXPECT_TRUE(kp::test::PdfPageScreenshot(listPdf, pageShot("customer_list")));

    // The record from the list on its modify page, printed by its print link.
    openRow(v, 0);
    ASSERT_EQ(js(v, QStringLiteral("!!document.getElementById('a_print')")), QStringLiteral("true"));
    auto billOptions = onDialog<CDlgBillPrintSetup>([](CDlgBillPrintSetup *d) { d->OkButton()->click(); });
    before = pdfs("office").size();
    QString recordPdf;
    {
        MessageBoxScript told;
        told.answer(IDNO);
        clickLater(v, QStringLiteral("document.getElementById('a_print')"));
        recordPdf = nextPdf("office", before);
        ASSERT_FALSE(recordPdf.isEmpty());
        expectTold(told, recordPdf);
    }
    EXPECT_EQ(billOptions->count(), 1);
    billOptions.reset();
    const QString text = PdfText(recordPdf);
    EXPECT_TRUE(text.contains(odd)) << qPrintable(text.left(400));
    EXPECT_TRUE(text.contains(QStringLiteral("13912345678")));
    EXPECT_TRUE(kp::test::PdfPageScreenshot(recordPdf, pageShot("customer_modify"), 1, 72));

    // The preview takes the view's place in its frame, and gives it back when closed.
    CKpChildFrame *child = frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    const auto previewOptions = onDialog<CDlgBillPrintSetup>([](CDlgBillPrintSetup *d) { d->PreviewButton()->click(); });
    before = pdfs("office").size();
    clickLater(v, QStringLiteral("document.getElementById('a_print')"));
    ASSERT_TRUE(pumpUntil([&] { return child->GetPreview() != nullptr; }, kp::test::kPageIdleCapMs));
    CKpPreviewView *preview = child->GetPreview();
    EXPECT_EQ(previewOptions->count(), 1);
    EXPECT_EQ(preview->PreviewedView(), v);
    EXPECT_EQ(child->GetActiveView(), preview);
    EXPECT_EQ(child->widget(), preview);
    EXPECT_FALSE(v->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return preview->PreviewWidget()->pageCount() >= 1; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(preview->PreviewWidget()->pageCount(), 1);
    EXPECT_EQ(pdfs("office").size(), before) << "a preview prints nothing";
    kp::test::SettlePage();
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, pageShot("customer_preview")));
    // Ctrl+S reaches no view while the preview is shown.
    {
        MessageBoxScript boxes;
        frame->OnCommand(ID_FILE_SAVE);
        kp::test::SettlePage();
        EXPECT_EQ(boxes.count(), 0);
    }
    // 打印(P) of the preview prints on the chosen printer as OK does, and says where the PDF went.
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        preview->Button(AFX_ID_PREVIEW_PRINT)->trigger();
        const QString printed = nextPdf("office", before);
        ASSERT_FALSE(printed.isEmpty()) << "the preview printed nothing";
        EXPECT_TRUE(PdfText(printed).contains(odd));
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.last().text, QStringLiteral("已打印到文件：\n%1\n\n是否现在打开？").arg(printed));
        EXPECT_TRUE(kp::test::PdfPageScreenshot(printed, pageShot("customer_preview_printed"), 1, 72));
    }
    EXPECT_EQ(child->GetPreview(), preview);
    preview->Button(AFX_ID_PREVIEW_CLOSE)->trigger();
    ASSERT_TRUE(pumpUntil([&] { return !child->GetPreview() && v->isVisible(); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(child->widget(), v);

    // Ctrl+S on the modify page saves the change.
    typeInto(v, "mobile", QStringLiteral("13800000000"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        pressSave(v);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
    }
    EXPECT_EQ(rows(QStringLiteral("select mobile from customer")), QStringList{QStringLiteral("13800000000")});
    expectNoScriptErrors(v);
}

TEST_P(PrintPage, ConsultationBillPrintedFromItsSaveAndItsModifyPage)
{
    run(QStringLiteral("insert into customer (custId, custName) values ('C1', '甲公司');"
                       "insert into _tq_sysModCfg (doName, getNoWay, useSvAndPrint, defPrintST) values ('custConsul', 0, 1, 1);"
                       "insert into _tq_stPrintCfg (doName, enableSTPrint, printWhenSave, dtRowPerRec) values ('custConsul', 0, 0, 1);"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsul', 1, 'custName');"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 1, 'visitor');"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 2, 'visitCtnt')"));
    // The content asked for: main record, the detail table and the approval records.
    KP_TestStoreChoice(DO_CONSUL, 0, KP_PF_MAIN | 0x0002 | KP_PF_AUDIT);
    auto *v = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    const QString odd = QStringLiteral("问价 '\"<>&</script>");
    js(v, QStringLiteral("frmMain.custName.value='甲公司'; frmMain.custId.value='C1'"));
    typeInto(v, "consulCtnt", odd);
    typeInto(v, "visitor_0", QStringLiteral("李四"));
    typeInto(v, "visitCtnt_0", QStringLiteral("电话回访"));
    typeInto(v, "visitor_1", QStringLiteral("王五"));
    typeInto(v, "visitCtnt_1", QStringLiteral("到店洽谈"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, pageShot("bill_input")));

    // "保存并打印": saved and printed at once, no dialog shown.
    {
        const auto asked = onDialog<CDlgBillPrintSetup>([](CDlgBillPrintSetup *d) { d->CancelButton()->click(); });
        MessageBoxScript boxes;
        boxes.answer(IDNO).answer(IDNO);
        const qsizetype before = pdfs("office").size();
        ASSERT_EQ(js(v, QStringLiteral("document.getElementById('a_print').href")), QStringLiteral("javascript:onSvAndPrint()"));
        clickLater(v, QStringLiteral("document.getElementById('a_print')"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 2; }, kp::test::kPageIdleCapMs)) << qPrintable(boxes.texts().join(u'|'));
        EXPECT_EQ(asked->count(), 0);
        const QString pdf = nextPdf("office", before);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(boxes.texts(), (QStringList{toldText(pdf), QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？")}));
        const QString text = PdfText(pdf);
        for (const QString &s : {odd, QStringLiteral("甲公司"), QStringLiteral("李四"), QStringLiteral("到店洽谈")})
            EXPECT_TRUE(text.contains(s)) << qPrintable(s) << qPrintable(text.left(600));
        EXPECT_FALSE(text.contains(QStringLiteral("审批记录"))) << "no approval records from the input page";
        // The page's three empty rows (dated today) are not printed: the date of the bill and of its two rows.
        EXPECT_EQ(text.count(today()), 3) << qPrintable(text);
        EXPECT_TRUE(kp::test::PdfPageScreenshot(pdf, pageShot("bill_saved"), 1, 72));
    }
    const QStringList keys = rows(QStringLiteral("select custConsulId from custConsul"));
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(rows(QStringLiteral("select visitor from custConsulDet order by custConsulDetId")),
              (QStringList{QStringLiteral("李四"), QStringLiteral("王五")}));
    exitView(v);

    // The bill's own layout and one to be named in a print command.
    const QString folder = app.filePath(QStringLiteral("config/AdvBillPrintCfg/"));
    writeFile(folder + QStringLiteral("custConsul_ctmPrintCfg"),
              "<l printerName='Office PDF' paperType='A4' forPriview='false' pageTopMargin='2' pageLeftMargin='2' defFH='280'>"
              "<a dataSrc='literalText' textCtnt='客户咨询单' align='center' FH='400' FW='700'/>"
              "<b dataSrc='literalText' textCtnt='客户：' inNewLine='true' colWidth='1400'/><c dataSrc='doField' name='custName'/>"
              "<d dataSrc='literalText' textCtnt='内容：' inNewLine='true' colWidth='1400'/><g dataSrc='doField' name='consulCtnt'/>"
              "<e dataSrc='detailDO' name='custConsulDet'><r dataSrc='doField' name='visitor' colWidth='2400'/>"
              "<s dataSrc='doField' name='visitCtnt'/></e></l>");
    writeFile(folder + QStringLiteral("visits.xml"),
              "<l printerName='Office PDF' paperType='A4' forPriview='false' pageTopMargin='2' pageLeftMargin='2'>"
              "<a dataSrc='literalText' textCtnt='回访清单'/>"
              "<e dataSrc='detailDO' name='custConsulDet'><r dataSrc='doField' name='visitCtnt' inNewLine='true'/></e></l>");

    // The bill opened by its key, as another view opens it, on its modify page with the approval records;
    // the bill prints receipts too.
    approvalRecords(keys.first());
    g_arrViewAttr[DO_CONSUL].flags |= kReceiptFlag;
    _stViewOpenParam open;
    open.SetRecordKey(keys.first());
    v = openDO<CMainDetailView>(DO_CONSUL, "custName", &open);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->m_nCurrMode, KP_PM_MODIFY);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, pageShot("bill_modify_page")));
    EXPECT_TRUE(js(v, QStringLiteral("document.body.innerHTML")).contains(QStringLiteral("报价合理可以签约")));
    {
        const auto asked = onDialog<CDlgBillPrintSetup>([](CDlgBillPrintSetup *d) { d->OkButton()->click(); });
        MessageBoxScript told;
        told.answer(IDNO);
        const qsizetype before = pdfs("office").size();
        printMenu(v, 1);
        const QString pdf = nextPdf("office", before);
        expectTold(told, pdf);
        EXPECT_EQ(asked->count(), 1);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(v->m_nPrintKind, 1);
        const QString text = PdfText(pdf);
        for (const QString &s : {odd, QStringLiteral("李四"), QStringLiteral("电话回访"), QStringLiteral("王五"), QStringLiteral("报价合理可以签约")})
            EXPECT_TRUE(text.contains(s)) << qPrintable(s) << qPrintable(text.left(800));
        EXPECT_EQ(text.count(today()), 3) << "the modify page's empty rows are not printed\n" << qPrintable(text);
        EXPECT_TRUE(kp::test::PdfPageScreenshot(pdf, pageShot("bill_modify"), 1, 72));
    }

    // The receipt on the receipt printer: 80 mm wide, as long as its rows.
    {
        const auto asked = onDialog<CDlgBillPrintSetup>([](CDlgBillPrintSetup *d) { d->OkButton()->click(); });
        MessageBoxScript told;
        told.answer(IDNO);
        const qsizetype before = pdfs("receipt").size();
        printMenu(v, 0);
        const QString pdf = nextPdf("receipt", before);
        expectTold(told, pdf);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(asked->count(), 1);
        EXPECT_EQ(v->m_nPrintKind, 0);
        const QSizeF size = kp::test::PdfPageSizeMm(pdf);
        EXPECT_NEAR(size.width(), 80, 1);
        EXPECT_NEAR(size.height(), v->m_dReceiptLength * 10, 1);
        EXPECT_LT(size.height(), 150);
        const QString text = PdfText(pdf);
        for (const QString &s : {QStringLiteral("甲公司"), QStringLiteral("李四"), QStringLiteral("到店洽谈")})
            EXPECT_TRUE(text.contains(s)) << qPrintable(s) << qPrintable(text);
        EXPECT_TRUE(kp::test::PdfPageScreenshot(pdf, pageShot("receipt"), 1, 150));
    }

    struct Layout {
        const char *command, *shot;
        int kind;
        QStringList texts;
    };
    const QList<Layout> layouts = {
        {"", "custom_layout", 2, {QStringLiteral("咨询单"), QStringLiteral("甲公司"), odd, QStringLiteral("到店洽谈")}},
        {"onPrint('3visits.xml')", "named_layout", 3, {QStringLiteral("回访清单"), QStringLiteral("电话回访"), QStringLiteral("到店洽谈")}},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.shot);
        const auto asked = onDialog<CDlgBillPrintSetup>([](CDlgBillPrintSetup *d) { d->CancelButton()->click(); });
        MessageBoxScript told;
        told.answer(IDNO);
        const qsizetype before = pdfs("office").size();
        if (*l.command)
            js(v, QStringLiteral("setTimeout(function(){%1;}, 0); 1").arg(QLatin1String(l.command)));
        else
            printMenu(v, 2);
        const QString pdf = nextPdf("office", before);
        expectTold(told, pdf);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(asked->count(), 0);
        EXPECT_EQ(v->m_nPrintKind, l.kind);
        const QString text = PdfText(pdf);
        for (const QString &s : l.texts)
            EXPECT_TRUE(text.contains(s)) << qPrintable(s) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("报价合理可以签约"))) << "a layout prints only its items";
        EXPECT_TRUE(kp::test::PdfPageScreenshot(pdf, pageShot(l.shot), 1, 72));
    }

    // Ctrl+S on the modify page saves the change.
    typeInto(v, "visitCtnt_0", QStringLiteral("电话回访，约周六量房"));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        pressSave(v);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！")) << qPrintable(boxes.texts().join(u'|'));
    }
    EXPECT_EQ(rows(QStringLiteral("select visitCtnt from custConsulDet order by custConsulDetId")),
              (QStringList{QStringLiteral("电话回访，约周六量房"), QStringLiteral("到店洽谈")}));
    expectNoScriptErrors(v);
}

// The query lists of customers and consultations with full rows, on A4 upright and across: every
// column as wide as its texts need, so codes, numbers, dates and captions stay whole; only long
// texts wrap, at word or character breaks.
TEST_P(PrintPage, ListColumnsFollowTheirTexts)
{
    const QString date = QStringLiteral("2026-12-01");
    for (int i = 1; i <= 6; ++i)
        run(QStringLiteral("insert into customer (custId, custName, custType, contact, mobile, phone, address, email, infoSource, createDate, "
                           "memo, operator) values ('KHXX-0010%1', '北京华彩装饰工程有限公司%1', '企业', '李经理', '1391234567%1', "
                           "'010-6234567%1', '北京市朝阳区建国路88号现代城5号楼120%1室', 'li.jingli%1@example.com', '朋友介绍', '%2', "
                           "'客户要求周末上门量房，预算二十万左右', '系统管理员')")
                .arg(i)
                .arg(date));
    for (int i = 1; i <= 4; ++i)
        run(QStringLiteral("insert into custConsul (custConsulId, consulDate, custId, custName, consulWay, consulCtnt, followMonth, receiver, "
                           "consulState, memo, operator) values ('KHZX-0010%1', '%2', 'KHXX-0010%1', '北京华彩装饰工程有限公司%1', '电话', "
                           "'三室两厅全包装修，想了解现代简约风格的报价和工期', '2026-12', '张三', '跟进中', '已发送报价单', '系统管理员')")
                .arg(i)
                .arg(date));
    const QString margins = QStringLiteral("defPrinter=Office PDF\ndefCount=1\nleftMargin=1.5\nrightMargin=1\ntopMargin=1.5\n"
                                           "bottomMargin=1.5\npaperType=A4\n");
    struct Case {
        quint32 doid;
        const char *first, *shot;
        int direction;
        QStringList whole;   // texts printed on one line each
    };
    // On A4 upright the customer list's thirteen columns leave the e-mail address to wrap, and the
    // captions of narrow columns to wrap once.
    const QStringList custWhole = {QStringLiteral("KHXX-00101"), QStringLiteral("13912345671"), QStringLiteral("010-62345671"), date,
                                   QStringLiteral("登记日期"), QStringLiteral("客户编号"), QStringLiteral("电子邮件")};
    const QStringList consulWhole = {QStringLiteral("KHZX-00101"), date, QStringLiteral("2026-12"), QStringLiteral("咨询日期"),
                                     QStringLiteral("跟进月份"), QStringLiteral("操作员"), QStringLiteral("跟进中"), QStringLiteral("咨询单号")};
    const QList<Case> cases = {
        {DO_CUSTOMER, "custName", "customer_list_portrait", 0, custWhole},
        {DO_CUSTOMER, "custName", "customer_list_landscape", 1, custWhole + QStringList{QStringLiteral("系统管理员"), QStringLiteral("li.jingli1@example.com"),
                                                                     QStringLiteral("信息来源")}},
        {DO_CONSUL, "custName", "consultation_list_portrait", 0, consulWhole},
        {DO_CONSUL, "custName", "consultation_list_landscape", 1, consulWhole + QStringList{QStringLiteral("系统管理员")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.shot);
        _stAdvPrintSetup list;
        list.doIndex = int(k.doid);
        ASSERT_TRUE(KP_TestStoreSetup(list, margins + QStringLiteral("direction=%1\n").arg(k.direction)));
        CCtrlAndWBView *v = k.doid == DO_CUSTOMER ? static_cast<CCtrlAndWBView *>(openDO<CSingleTableView>(k.doid, k.first))
                                                  : static_cast<CCtrlAndWBView *>(openDO<CMainDetailView>(k.doid, k.first));
        ASSERT_TRUE(v);
        ASSERT_EQ(queryAll(v), k.doid == DO_CUSTOMER ? 6 : 4);
        const QString pdf = printList(v);
        ASSERT_FALSE(pdf.isEmpty());
        const QSizeF size = kp::test::PdfPageSizeMm(pdf);
        EXPECT_EQ(size.width() > size.height(), k.direction == 1) << size.width() << "x" << size.height();
        const QString text = PdfText(pdf);
        for (const QString &w : k.whole)
            EXPECT_TRUE(text.contains(w)) << qPrintable(w) << " is broken:\n" << qPrintable(text);
        EXPECT_TRUE(kp::test::PdfPageScreenshot(pdf, pageShot(k.shot), 1, 80));
        exitView(v);
    }
}

// The query menu of an input page shows its entries one under the other, without empty lines between.
TEST_P(PrintPage, QueryMenuEntriesFollowEachOther)
{
    for (const quint32 doid : {quint32(DO_CUSTOMER), quint32(DO_CONSUL)}) {
        SCOPED_TRACE(doid);
        CCtrlAndWBView *v = doid == DO_CUSTOMER ? static_cast<CCtrlAndWBView *>(openDO<CSingleTableView>(doid, "custName"))
                                                : static_cast<CCtrlAndWBView *>(openDO<CMainDetailView>(doid, "custName"));
        ASSERT_TRUE(v);
        // the menu's height less its entries' heights: only the top border is left
        const QString gap = js(v, QStringLiteral("(function(){var m=document.getElementById('idQuery');m.style.visibility='visible';"
                                                 "var a=m.getElementsByTagName('a'),h=0;for(var i=0;i<a.length;++i)h+=a[i].offsetHeight;"
                                                 "return a.length+':'+(m.offsetHeight-h);})()"));
        EXPECT_EQ(gap, QStringLiteral("3:1"));
        if (doid == DO_CUSTOMER)
            EXPECT_TRUE(kp::test::SaveScreenshot(frame, pageShot("query_menu")));
        exitView(v);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace print_pagetest
