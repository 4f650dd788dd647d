// Printing from the form views: routes by page, print kind, rights and save; receipts fitted to the
// printer; a hooker's own pages; custom layouts by name; the query list. Output on named PDF printers.
#include "core/views/CtrlAndWBView.h"

#include "core/shell/KpCoreHookers.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpConfig.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/DlgAdvPrintSetup.h"
#include "core/query/DlgPrintSetup.h"
#include "platform/html/DomDocument.h"
#include "tests/common/PdfTools.h"
#include "tests/common/StoredPrintSetup.h"
#include "tests/core/views/ViewFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

namespace viewprint_test {

using namespace kpvt;

// A view whose page is a document of the test.
class PrintView : public CCtrlAndWBView
{
public:
    // The override is const while the caller gets a mutable document, hence the cast. The pointer
    // goes to a member, so it lasts only as long as the view.
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<kp::html::DomDocument *>(&doc); }
    kp::html::DomDocument doc;
};

// Prints three pages of its own.
class OwnPagesHooker : public CKpDOHooker
{
public:
    // Returns 1 together with a count of three, and the print job then asks for pages 1 to 3 in
    // turn. The numbering starts at 1, as the list checked in the hooker test shows.
    int GetInputPageCount(quint32 *pages) override
    {
        *pages = 3;
        return 1;
    }
    int PrintInput(quint32 page) override
    {
        // Nothing is drawn here, only the page number is kept. A three-page PDF therefore shows
        // that the job starts its pages itself, even when the hooker leaves them blank.
        printed.append(int(page));
        return 1;
    }
    QList<int> printed;
};

using kp::test::PdfText;
using kp::test::PdfPageSizeMm;

class ViewPrintTest : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before anything global is changed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // TearDown runs after a skip too. Leaving before the lines below keeps savedFolder and
        // saved empty, and TearDown then has no folder or attributes to put back.
        if (!kp::test::HavePdfTools())
            GTEST_SKIP() << "poppler-utils missing";
        savedFolder = kp::sys::AppPaths::appFolder();
        kp::sys::AppPaths::setAppFolder(app.path());
        QDir(app.path()).mkpath(QStringLiteral("config/AdvBillPrintCfg"));
        QFile ini(app.filePath(QStringLiteral("printers.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Two printers, each writing to its own folder under the app directory. The receipt
        // printer has 80 mm wide paper and a 4 mm offset; the receipt test works out its expected
        // margins from these two values.
        ini.write("[Office PDF]\nfolder=office\npaper=A4\ndefault=1\n"
                  "[Receipt PDF]\nfolder=receipt\nwidthMm=80\nheightMm=300\noffsetXmm=4\ndpi=300\n");
        ini.close();
        KpPrinters::SetConfigFile(ini.fileName());
        // The attribute records outlive a test, so a whole copy of each is kept before the rights
        // are set. The tests change granted and hooker in them.
        for (quint32 d : {DO_CUSTOMER, DO_CONSUL}) {
            saved[d] = *KP_GetViewAttr(d);
            KP_GetViewAttr(d)->granted = KP_RIGHT_PRN_BILL | KP_RIGHT_PRN_STAT;
        }
    }
    void TearDown() override
    {
        // Puts back the whole record, the hooker pointer included. When an ASSERT leaves the
        // hooker test early, the pointer would otherwise still name a local object that is gone.
        for (auto it = saved.begin(); it != saved.end(); ++it)
            *KP_GetViewAttr(it.key()) = it.value();
        KpPrinters::SetConfigFile(QString());
        if (!savedFolder.isEmpty())
            kp::sys::AppPaths::setAppFolder(savedFolder);
        ViewDbTest::TearDown();
    }
    // The stored setup of a kind: printer, copies and the left margin.
    void storeSetup(quint32 doid, bool receipt, const QString &printer, int copies, double left = 1)
    {
        // Margins are in centimetres: a left margin of 0.2 is 2 mm. The setup is found again by
        // object and by kind, bill or receipt, so both must match what the view prints.
        _stAdvPrintSetup s;
        s.forBill = 1;
        s.forReceipt = receipt;
        s.doIndex = int(doid);
        // A failed ASSERT in a helper ends only the helper. The calling test is marked as failed
        // but runs on with whatever setup was stored before.
        ASSERT_TRUE(KP_TestStoreSetup(s, QStringLiteral("defPrinter=%1\ndefCount=%2\nleftMargin=%3\nrightMargin=0.2\ntopMargin=0.5\n"
                                                         "bottomMargin=1\nrowHeight=12\npaperType=A4\n")
                                              .arg(printer)
                                              .arg(copies)
                                              .arg(left)));
    }
    void storeChoice(quint32 doid, int notPrompt, int flags) { KP_TestStoreChoice(doid, notPrompt, flags); }
    QStringList pdfs(const QString &folder) const
    {
        QStringList out;
        // Time sorts the newest first and Reversed turns that round, so last() is the latest file
        // and mid(n) gives the files written after the first n. A folder that does not exist yet
        // gives an empty list.
        for (const QString &f : QDir(app.filePath(folder)).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed))
            out.append(app.filePath(folder + u'/' + f));
        return out;
    }
    static int pages(const QString &file) { return kp::test::PdfPages(file); }
    // What a job on a PDF printer says once it wrote its files.
    static QString told(const QStringList &files)
    {
        // Has to equal the message box text character for character, with one path on each line in
        // the order in which pdfs() lists them.
        return QStringLiteral("已打印到文件：\n%1\n\n是否现在打开？").arg(files.join(u'\n'));
    }
    static QSizeF pageSizeMm(const QString &file) { return PdfPageSizeMm(file); }
    void customerPage(PrintView &v, const QString &name)
    {
        QString h = QStringLiteral("<html><body><input name='currMode' value='modify'>");
        // The value stands in single quotes in the page, and toHtmlEscaped leaves a single quote
        // as it is. Without the extra replacement the typed name would end at its own apostrophe.
        const QString value = name.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
        // Walks the linked field list up to its null end and gives each field a caption cell and
        // an input, as on a record page. Only custName gets a value. The three texts are filled in
        // by one arg call, so a percent sign in one of them is not taken for a placeholder.
        for (_st_adbdd_field_ *f = GetDOFields(DO_CUSTOMER); f; f = f->next)
            h += QStringLiteral("<table><tr><td id='tdfn_%1'>%2</td><td><input name='%1' value='%3'></td></tr></table>")
                     .arg(f->fldName, f->fldCNName, f->fldName == QLatin1String("custName") ? value : QString());
        v.doc.writePage(h + QStringLiteral("</body></html>"));
    }

    QMap<quint32, _VIEW_ATTR_> saved;
    QString savedFolder;
};

TEST_P(ViewPrintTest, RecordPrintRoutes)
{
    struct Case {
        const char *what;
        int mode, kind, granted, fromSave, notPrompt, storedFlags, copies;
        int files;          // PDFs written
        bool audit;         // approval records left in the content
    };
    // The first two cases store the same flags, so the missing approvals in the second come from
    // the input mode. The third stores notPrompt as 0 and still must not wait for a dialog,
    // because it comes from a save. The last two must end without a file or a message.
    const QList<Case> cases = {
        {"modify, not asked, two copies", KP_PM_MODIFY, 1, 1, 0, 1, KP_PF_MAIN | KP_PF_AUDIT, 2, 2, true},
        {"input page drops approvals", KP_PM_INPUT, 1, 1, 0, 1, KP_PF_MAIN | KP_PF_AUDIT, 1, 1, false},
        {"from a save, no dialog", KP_PM_INPUT, 1, 1, 1, 0, KP_PF_MAIN, 1, 1, false},
        {"no print right", KP_PM_MODIFY, 1, 0, 0, 1, KP_PF_MAIN, 1, 0, false},
        {"list mode is no record page", KP_PM_STAT, 1, 1, 0, 1, KP_PF_MAIN, 1, 0, false},
    };
    const QString typed = QStringLiteral("王'\"<>&先生");
    // All cases print into one folder, so each looks only at the files beyond this count. The
    // first case leaves two files, and the second then finds its own at index 2.
    int before = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        storeSetup(DO_CUSTOMER, false, QStringLiteral("Office PDF"), k.copies);
        storeChoice(DO_CUSTOMER, k.notPrompt, k.storedFlags);
        KP_GetViewAttr(DO_CUSTOMER)->granted = k.granted ? quint32(KP_RIGHT_PRN_BILL) : 0u;
        PrintView v;
        v.m_nDOID = DO_CUSTOMER;
        v.m_nCurrMode = quint16(k.mode);
        v.m_nPrintKind = k.kind;
        v.m_bPrintAfterSave = k.fromSave;
        customerPage(v, typed);
        kp::test::MessageBoxScript mb;
        // Answers No to the offer to open the files. Cases that print nothing must not show a box
        // at all, which the comparison with an empty list checks.
        mb.answerRest(IDNO);
        EXPECT_EQ(v.PrintFromPage(), k.files > 0 ? 1 : 0);
        const QStringList files = pdfs(QStringLiteral("office"));
        ASSERT_EQ(files.size() - before, k.files);
        // the files the job wrote are named, also after a save and for every copy
        EXPECT_EQ(mb.texts(), k.files ? QStringList{told(files.mid(before))} : QStringList());
        if (k.files) {
            // Read after printing: the view keeps the flags it really used, which can be fewer
            // than the stored ones.
            EXPECT_EQ(bool(v.m_stBillPrintParam.printFlag & KP_PF_AUDIT), k.audit);
            EXPECT_NEAR(pageSizeMm(files.last()).width(), 210, 1);
            // The name must come out with its quotes, angle brackets and ampersand, so it has to
            // be unescaped from the page once and only once. The expected text is brought to form
            // KC for the comparison.
            EXPECT_TRUE(PdfText(files.last()).contains(typed.normalized(QString::NormalizationForm_KC)));
        }
        before = int(files.size());
    }
}

TEST_P(ViewPrintTest, ReceiptFittedToThePrinterAndItsRows)
{
    // Clears the receipt tables first, so that only one head field and one detail field are
    // printed and the length depends on nothing but the rows.
    run(QStringLiteral("delete from _tq_stPrintFlds; delete from _tq_stPrintCfg;"
                       "insert into _tq_stPrintCfg (doName, enableSTPrint, printWhenSave, dtRowPerRec) values ('custConsul', 1, 1, 1);"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsul', 1, 'custName');"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 1, 'visitWay')"));
    // A left margin of 2 mm is chosen to be narrower than the printer's 4 mm offset, so that the
    // fitting has something to correct.
    storeSetup(DO_CONSUL, true, QStringLiteral("Receipt PDF"), 1, 0.2);
    storeChoice(DO_CONSUL, 1, KP_PF_MAIN);
    QList<double> lengths;
    for (int rows : {1, 6}) {
        PrintView v;
        v.m_nDOID = DO_CONSUL;
        v.m_nCurrMode = KP_PM_INPUT;
        v.m_nPrintKind = 0;
        v.m_bPrintAfterSave = 1;
        QString h = QStringLiteral("<html><body><input name='currMode' value='input'><input name='custName' value='赵六'>");
        // Row controls count from 0 while maxRowIdx holds the number of rows: for six rows the
        // names run from visitWay_0 to visitWay_5 and maxRowIdx is 6.
        for (int r = 0; r < rows; ++r)
            h += QStringLiteral("<input name='visitWay_%1' value='电话%1'>").arg(r);
        v.doc.writePage(h + QStringLiteral("<input name='maxRowIdx_%1' value='%2'></body></html>").arg(DO_CONSUL_DET).arg(rows));
        kp::test::MessageBoxScript mb;
        mb.answer(IDNO);
        ASSERT_EQ(v.PrintFromPage(), 1);
        EXPECT_EQ(mb.texts(), QStringList{told({pdfs(QStringLiteral("receipt")).last()})});
        // The setup as the view left it after fitting, no longer the stored one. The 80 mm paper
        // gives a width of 8.0, and twice the 4 mm strip gives a right margin of 0.8.
        const _stAdvPrintSetup &s = v.m_stBillPrintParam.setup;
        EXPECT_EQ(s.leftMargin, 0.0) << "the printer's 4 mm strip is wider than the stored 2 mm";
        EXPECT_NEAR(s.paperWidth, 8.0, 0.02);
        EXPECT_NEAR(s.rightMargin, 0.8, 0.03) << "twice the strip";
        const QString file = pdfs(QStringLiteral("receipt")).last();
        const QSizeF size = pageSizeMm(file);
        EXPECT_NEAR(size.width(), 80, 1);
        // The receipt length is in centimetres and the PDF size in millimetres, hence the factor
        // 10. The page follows this length and not the 300 mm of the printer definition.
        EXPECT_NEAR(size.height(), v.m_dReceiptLength * 10, 1);
        lengths.append(size.height());
        EXPECT_EQ(pages(file), 1);
    }
    EXPECT_GT(lengths[1], lengths[0]) << "the paper grows with the detail rows";
}

TEST_P(ViewPrintTest, HookerPagesAndCustomLayoutsByName)
{
    storeSetup(DO_CUSTOMER, false, QStringLiteral("Office PDF"), 1);
    storeChoice(DO_CUSTOMER, 1, KP_PF_MAIN);
    OwnPagesHooker hooker;
    // The attribute record only points to the local hooker. It is set back to null below, before
    // the custom layouts, which would otherwise print the hooker's pages.
    KP_GetViewAttr(DO_CUSTOMER)->hooker = &hooker;
    {
        PrintView v;
        v.m_nDOID = DO_CUSTOMER;
        v.m_nCurrMode = KP_PM_MODIFY;
        v.m_nPrintKind = 1;
        customerPage(v, QStringLiteral("不该出现"));
        kp::test::MessageBoxScript mb;
        mb.answer(IDNO);
        ASSERT_EQ(v.PrintFromPage(), 1);
        EXPECT_EQ(hooker.printed, (QList<int>{1, 2, 3}));
        const QString file = pdfs(QStringLiteral("office")).last();
        EXPECT_EQ(pages(file), 3);
        EXPECT_FALSE(PdfText(file).contains(QStringLiteral("不该出现")))
            << "no engine output";
    }
    KP_GetViewAttr(DO_CUSTOMER)->hooker = nullptr;
    QFile layout(app.filePath(QStringLiteral("config/AdvBillPrintCfg/ok_layout.xml")));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    // One literal and one record field: the first shows that the layout was read, the second that
    // its values come from the page.
    layout.write("<l printerName='Office PDF' paperType='A4' forPriview='false' pageTopMargin='2' pageLeftMargin='2'>"
                 "<a dataSrc='literalText' textCtnt='定制版式'/><c dataSrc='doField' name='custName' inNewLine='true'/></l>");
    layout.close();
    struct Case {
        QString name;
        bool prints;
    };
    // Only a plain file name in the layout folder prints. Names with a parent step, a subfolder or
    // an absolute path must return 0 and write nothing.
    const QList<Case> cases = {{QStringLiteral("../ok_layout.xml"), false}, {QStringLiteral("sub/ok_layout.xml"), false},
                               {QStringLiteral(".."), false},           {QString(app.filePath(QStringLiteral("x")) + u'/'), false},
                               {QStringLiteral("ok_layout.xml"), true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        const int before = int(pdfs(QStringLiteral("office")).size());
        PrintView v;
        v.m_nDOID = DO_CUSTOMER;
        v.m_nCurrMode = KP_PM_MODIFY;
        v.m_nPrintKind = 3;
        // The layout name is whatever follows the kind digit in the command text, so kind 3 needs
        // both this text and m_nPrintKind.
        v.m_strPrintCmdText = QStringLiteral("print?3") + k.name;
        customerPage(v, QStringLiteral("钱七"));
        kp::test::MessageBoxScript mb;
        mb.answerRest(IDNO);
        EXPECT_EQ(v.PrintFromPage(), k.prints ? 1 : 0);
        const QStringList files = pdfs(QStringLiteral("office"));
        ASSERT_EQ(int(files.size()) - before, k.prints ? 1 : 0) << mb.texts().join(u'|').toStdString();
        if (k.prints) {
            const QString text = PdfText(files.last());
            EXPECT_TRUE(text.contains(QStringLiteral("定制版式"))) << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("钱七")));
        }
    }
    PrintView v;
    v.m_nDOID = DO_CUSTOMER;
    v.m_nCurrMode = KP_PM_MODIFY;
    v.m_nPrintKind = 3;
    v.m_strPrintCmdText = QStringLiteral("print?3") + QString(2049, u'a');
    kp::test::MessageBoxScript mb;
    mb.answer(IDOK);
    EXPECT_EQ(v.PrintFromPage(), 0);
    EXPECT_EQ(mb.last().text, QStringLiteral("为定制打印指定的配置文件路径长度超过限制！"));
}

TEST_P(ViewPrintTest, QueryListPrintsItsRows)
{
    PrintView v;
    v.m_nDOID = DO_CUSTOMER;
    v.m_nCurrMode = KP_PM_QUERY;
    // The list must be created before GetList is asked for it.
    v.CreateList();
    CAdvListCtrl *l = v.GetList();
    _st_AdvLCColsInfo cols[2];
    cols[0].title = QStringLiteral("客户名称");
    cols[1].title = QStringLiteral("电话");
    cols[0].width = cols[1].width = 100;
    l->Init(cols, 2, 0);
    {
        kp::test::MessageBoxScript mb;
        mb.answer(IDOK);
        EXPECT_EQ(v.PrintFromPage(), 0);
        EXPECT_EQ(mb.last().text, QStringLiteral("没有要打印的数据"));
    }
    // The first cell is the row number, ahead of the two titled columns. For r = 0 the row is 1,
    // Cust1, 13800000000; for r = 39 it is 40, Cust40, 13800000039.
    for (int r = 0; r < 40; ++r)
        l->AddRow({QString::number(r + 1), QStringLiteral("Cust%1").arg(r + 1), QStringLiteral("1380000%1").arg(r, 4, 10, QLatin1Char('0'))},
                  QString());
    {
        // The rows are already there, yet a list still loading must refuse to print. State 1 is
        // set again afterwards, or the real print below would stop at the same message.
        l->SetLoadState(0);
        kp::test::MessageBoxScript mb;
        mb.answer(IDOK);
        EXPECT_EQ(v.PrintFromPage(), 0);
        EXPECT_EQ(mb.last().text, QStringLiteral("正在加载数据，请稍候"));
        l->SetLoadState(1);
    }
    // The print options confirmed as they open.
    QTimer::singleShot(0, [] {
        // Queued before PrintFromPage because that call blocks while the options dialog is open;
        // the dialog's own event loop then runs this and presses OK.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<CDlgPrintSetup *>(w); d && d->isVisible())
                d->OkButton()->click();
    });
    kp::test::MessageBoxScript mb;
    mb.answer(IDNO);
    ASSERT_EQ(v.PrintFromPage(), 1);
    const QString file = pdfs(QStringLiteral("office")).last();
    EXPECT_EQ(mb.texts(), QStringList{told({file})});
    const QString text = PdfText(file);
    // The word boundaries matter: without them Cust10 to Cust19 would satisfy the search even if
    // the first row were lost.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\bCust1\\b")))) << qPrintable(text.left(300));
    EXPECT_TRUE(text.contains(QStringLiteral("Cust40")));
    EXPECT_EQ(pages(file), v.m_stStatPrintParam.pageCount);
    EXPECT_TRUE(kp::test::PdfPageScreenshot(file, QStringLiteral("print_view_list"), 1, 50));
}

// Runs each test of the fixture once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, ViewPrintTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), kpvt::engineName);

}  // namespace viewprint_test
