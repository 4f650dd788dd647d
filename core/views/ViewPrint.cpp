// Printing from the form views: the list of the query pages, and the record of the input, modify and
// detail pages as receipt, bill pages or a custom layout; the print loop over the view's steps.
#include "core/views/CtrlAndWBView.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/base/SysInfo.h"
#include "core/data/KpGlobals.h"
#include "core/forms/ModCfgReader.h"
#include "core/forms/PubViewInfo.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/BillPrint.h"
#include "core/query/DlgAdvPrintSetup.h"
#include "core/query/DlgBillPrintSetup.h"
#include "core/query/DlgPrintSetup.h"
#include "core/query/ListPrint.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Counted in characters of the layout name, before the folder is joined to it; a name of exactly
// 2048 still passes.
constexpr int kMaxLayoutPath = 2048;

// A device context on a scratch PDF printer with the page layout and resolution of a printer: the
// print dialogs count pages on it before the job is open.
class KpMeasureDevice
{
public:
    explicit KpMeasureDevice(const QPrinter &like) : m_printer(QPrinter::HighResolution)
    {
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        // The scratch file goes into the temporary folder of this object and is removed with it;
        // nothing reads it.
        m_printer.setOutputFileName(m_dir.filePath(QStringLiteral("measure.pdf")));
        m_printer.setResolution(like.resolution());
        m_printer.setFullPage(like.fullPage());
        m_printer.setPageLayout(like.pageLayout());
        // The job is opened in the constructor, so dc can measure text as soon as ok() holds. The
        // tests stop at the first failure: without a temporary folder no document is started.
        m_ok = m_dir.isValid() && dc.StartDoc(&m_printer, QStringLiteral("measure")) && dc.StartPage();
    }
    // Runs in the destructor body because the members go afterwards in reverse order, m_printer
    // and m_dir before dc: the job has to end while its printer still exists.
    ~KpMeasureDevice() { dc.AbortDoc(); }
    bool ok() const { return m_ok; }
    CDC dc;

private:
    QTemporaryDir m_dir;
    QPrinter m_printer;
    bool m_ok = false;
};

}  // namespace

// OnBeginPrinting, OnPrepareDC and OnDraw ask this again while the pages are made, so m_nCurrMode
// must stay the same from PrintFromPage until the job or the preview has drawn its pages.
bool CCtrlAndWBView::IsListMode() const { return m_nCurrMode == KP_PM_QUERY || m_nCurrMode == KP_PM_DETAILQUERY; }

int CCtrlAndWBView::PrintFromPage()
{
    if (IsListMode() && m_pList) {
        const short state = m_pList->GetLoadState();
        // States 1 and 3 let the print go on; in other states the user is asked to wait, since a
        // list still filling would print in part.
        if (state != 1 && state != 3) {
            KP_AfxMessageBox(QStringLiteral("正在加载数据，请稍候"), MB_ICONINFORMATION);
            return 0;
        }
    }
    // The view owns the array of page starts. Both parameter blocks hold the address of this
    // pointer, so it is freed and nulled here, before a new print can count its pages through it.
    delete[] m_pPrintBuf;
    m_pPrintBuf = nullptr;
    if (IsListMode())
        return PrintList();
    if (m_nCurrMode != KP_PM_INPUT && m_nCurrMode != KP_PM_MODIFY && m_nCurrMode != KP_PM_DETAIL)
        return 0;
    if (!KP_HasDORightOf(m_nDOID, KP_RIGHT_PRN_BILL))
        return 0;
    // Kinds 2 and 3 print a layout file; in PrintRecord kind 0 is the receipt and the remaining
    // kinds are bill pages. A return of 0 covers a missing right, a cancelled dialog and a failed
    // job alike.
    return m_nPrintKind == 2 || m_nPrintKind == 3 ? PrintCustom() : PrintRecord();
}

int CCtrlAndWBView::PrintList()
{
    if (!m_pList || !KP_HasDORightOf(m_nDOID, KP_RIGHT_PRN_STAT))
        return 0;
    if (m_pList->GetItemCount() == 0) {
        KP_AfxMessageBox(QStringLiteral("没有要打印的数据"), MB_ICONINFORMATION);
        return 0;
    }
    // On a detail query the settings are those of the detail data object when there is one, while
    // the print right above was asked for m_nDOID.
    const quint32 doid = m_nCurrMode == KP_PM_DETAILQUERY && m_nDetailDOID ? m_nDetailDOID : m_nDOID;
    // A member array and not a local one: m_stStatPrintParam.lists keeps its address and is read
    // again when the pages are drawn, which for a preview is outside this method.
    m_printLists[0] = m_pList;
    if (!RunListPrintOptions(doid, m_printLists, nullptr))
        return 0;
    return RunPrintJob(m_stStatPrintParam.preview, qMax(1, m_stStatPrintParam.setup.defCount));
}

int CCtrlAndWBView::RunListPrintOptions(quint32 doid, CAdvListCtrl **lists, QWidget *statView)
{
    _stStatPrintParam &p = m_stStatPrintParam;
    p = _stStatPrintParam();
    p.doIndex = int(doid);
    p.setup.doIndex = int(doid);
    // The setup goes in with its doIndex already set, as that is what tells LoadSetup whose
    // settings to read.
    CDlgAdvPrintSetup::LoadSetup(p.setup);
    KpPrintInfo info;
    if (!OnPreparePrinting(&info))
        return 0;
    // OnPreparePrinting hands over the printer it made; here it serves as the model for the
    // measuring device and is freed on return. RunPrintJob gets one of its own.
    std::unique_ptr<QPrinter> printer(info.printer);
    KpMeasureDevice measure(*printer);
    if (!measure.ok())
        return 0;
    p.lists = lists;
    p.statView = statView;
    p.printDC = &measure.dc;
    p.pageStarts = &m_pPrintBuf;
    p.printStyle = m_stListPrintStyle;
    CDlgPrintSetup dlg(this, &p);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // printDC points into the local measuring device, while p is a member that outlives it.
    // OnBeginPrinting puts the job's device there later.
    p.printDC = nullptr;
    return ok ? 1 : 0;
}

int CCtrlAndWBView::PrintRecord()
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    _stBillPrintParam &b = m_stBillPrintParam;
    b = _stBillPrintParam();
    // The content the dialog offers when nothing is stored: the detail tables marked for printing;
    // a bill with a single detail table prints it unless that table says not to.
    quint16 preset = KP_PF_MAIN;
    if (va) {
        // Detail table i has bit i + 1 of the print flag, so the third table (i = 2) adds 1 << 3 =
        // 8. The list ends at the first empty entry or after five.
        for (int i = 0; i < 5 && va->detailDO[i]; ++i)
            if (GetDOSpecialAttr(va->detailDO[i], QStringLiteral("defaultPrint")) == QLatin1String("1"))
                preset |= quint16(1u << (i + 1));
        // 0x0002 is the bit of the first detail table, the same value as 1 << (0 + 1) in the loop
        // above.
        if (va->detailDO[0] && !va->detailDO[1]
            && GetDOSpecialAttr(va->detailDO[0], QStringLiteral("defaultNotPrint")) != QLatin1String("1"))
            preset |= 0x0002;
    }
    b.doIndex = int(m_nDOID);
    b.htmlDoc = GetHtmlDocument();
    b.pageStarts = &m_pPrintBuf;
    b.setup.forBill = 1;
    b.setup.forReceipt = m_nPrintKind == 0 ? 1 : 0;
    b.setup.doIndex = int(m_nDOID);
    CDlgBillPrintSetup dlg(&b);
    // Tested after the dialog's constructor, which gets b and may fill in the stored choice; a
    // flag still 0 means there was none. Done earlier, the preset could hide that choice.
    if (b.printFlag == 0)
        b.printFlag = preset;
    bool go = false;
    // Printing after a save runs the dialog without showing it: it is created, preview is switched
    // off, and OnOK is called as if the user had pressed the button. Its result then decides as
    // usual.
    if (m_bPrintAfterSave) {
        dlg.Create();
        b.preview = 0;
        dlg.OnOK();
        go = dlg.result() == QDialog::Accepted;
    } else {
        // With notPrompt set the dialog is not run and the settings in b are used as they stand.
        go = b.notPrompt || dlg.exec() == QDialog::Accepted;
    }
    if (!go)
        return 0;
    // The audit part is kept for the modify page alone. It is cleared after the dialog, so that a
    // stored or freshly ticked choice is dropped too.
    if (m_nCurrMode != KP_PM_MODIFY)
        b.printFlag &= quint16(~KP_PF_AUDIT);
    LoadPrintStyle(b.printStyle, m_nDOID);
    return RunPrintJob(m_bPrintAfterSave ? 0 : b.preview, qMax(1, b.setup.defCount));
}

int CCtrlAndWBView::PrintCustom()
{
    QString path;
    if (m_nPrintKind == 2) {
        path = kp::sys::AppPaths::appPath(QStringLiteral("config/AdvBillPrintCfg/%1_ctmPrintCfg").arg(KP_GetDOName(m_nDOID)));
    } else {
        // The file name follows the first 7 characters of the command text. A shorter text gives
        // an empty name, which is refused below.
        const QString name = m_strPrintCmdText.mid(7);
        if (name.size() > kMaxLayoutPath) {
            KP_AfxMessageBox(QStringLiteral("为定制打印指定的配置文件路径长度超过限制！"), MB_ICONINFORMATION);
            return 0;
        }
        // Only a layout of the layouts folder may be named: a bare file name.
        if (name.isEmpty() || name != kp::sys::AppPaths::baseName(name) || name.contains(QLatin1String("..")))
            return 0;
        // safeJoin answers with an empty path when it does not accept the name, and the print then
        // ends without a message.
        path = kp::sys::AppPaths::safeJoin(kp::sys::AppPaths::appPath(QStringLiteral("config/AdvBillPrintCfg")), name);
        if (path.isEmpty())
            return 0;
    }
    // Kept in a member because counting, drawing and the later repaints of a preview all use the
    // loaded layout.
    m_pCustPrint = std::make_unique<CCustPrint>();
    m_stCustParam = _stCustPrintParam();
    m_stBillPrintParam = _stBillPrintParam();
    m_stBillPrintParam.setup.forBill = 1;
    m_stBillPrintParam.setup.doIndex = int(m_nDOID);
    m_stCustParam.layoutPath = path;
    // The layout and the bill parameters share one setup: OnPrepareDC takes the paper from
    // m_stBillPrintParam.setup for custom layouts as well.
    m_stCustParam.pSetup = &m_stBillPrintParam.setup;
    m_stCustParam.pDoc = GetHtmlDocument();
    if (!m_pCustPrint->LoadLayout(&m_stCustParam))
        return 0;
    return RunPrintJob(m_pCustPrint->preview, 1);
}

int CCtrlAndWBView::RunPrintJob(int preview, int copies)
{
    KpPrintInfo info;
    info.preview = preview;
    if (!OnPreparePrinting(&info))
        return 0;
    // Shared because the preview's paint callback keeps the printer after this method is done with
    // it. The raw pointer in info is cleared, so that the copies of info in the callbacks carry no
    // second owner.
    std::shared_ptr<QPrinter> printer(info.printer);
    info.printer = nullptr;
    if (preview) {
        const QPointer<CCtrlAndWBView> self(this);
        return CPubViewInfo::ShowPrintPreview(
            this,
            [this, printer, info](QPrinter *p) {
                // The preview's printer takes over resolution and page layout of the chosen one;
                // with other values the lines and pages would break differently from the paper.
                p->setResolution(printer->resolution());
                p->setFullPage(printer->fullPage());
                p->setPageLayout(printer->pageLayout());
                PrintPages(p, info);
            },
            // the preview's print button prints as the print dialog's OK does
            [self, info, copies] {
                // The view may be gone when the button is pressed; the QPointer is null then and
                // nothing is printed. The null printer makes PrintCopies open a new one from the
                // device name and mode in info.
                if (self)
                    self->PrintAndTell(nullptr, info, copies);
            });
    }
    return PrintAndTell(printer, info, copies);
}

int CCtrlAndWBView::PrintAndTell(std::shared_ptr<QPrinter> printer, const KpPrintInfo &info, int copies)
{
    QStringList files;
    if (!PrintCopies(std::move(printer), info, copies, &files)) {
        KP_AfxMessageBox(QStringLiteral("打印失败！"), MB_ICONINFORMATION);
        return 0;
    }
    CPubViewInfo::TellPrintedFiles(files);
    return 1;
}

// The given printer serves the first copy; later copies, or the first when none is given, open
// their own from info. With 3 copies of which the second fails, the loop stops and the result is
// still 1, with one file at most in pdfFiles.
int CCtrlAndWBView::PrintCopies(std::shared_ptr<QPrinter> printer, const KpPrintInfo &info, int copies, QStringList *pdfFiles)
{
    int done = 0;
    for (int copy = 0; copy < copies; ++copy) {
        if (copy > 0 || !printer) {
            // Each copy is a job of its own (a PDF printer writes a file per job).
            printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
            if (!KpPrinters::Open(*printer, info.devNames.device, info.devMode, windowTitle()))
                break;
        }
        if (!PrintPages(printer.get(), info))
            break;
        if (pdfFiles && printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
            *pdfFiles << printer->outputFileName();
        ++done;
    }
    return done > 0 ? 1 : 0;
}

// info is taken by value because OnBeginPrinting writes the page range into it, and the next copy
// or preview repaint has to start from the caller's values.
bool CCtrlAndWBView::PrintPages(QPrinter *printer, KpPrintInfo info)
{
    m_pJobPrinter = printer;
    m_bReceiptFitted = false;
    CDC dc;
    // The paper is set before the document starts. m_pJobPrinter must be in place by now, since
    // the receipt branch measures its strip on it.
    OnPrepareDC(&dc, &info, info.fromPage);
    bool ok = dc.StartDoc(printer, windowTitle());
    if (ok)
        ok = OnBeginPrinting(&dc, &info) != 0;
    // Read after OnBeginPrinting, which is what sets the range. If that failed, ok keeps the loop
    // from running whatever the numbers are.
    const int from = qMax(info.fromPage, info.minPage), to = qMin(info.toPage, info.maxPage);
    for (int page = from; ok && page <= to; ++page) {
        // The first page was prepared by the call before StartDoc.
        if (page > from)
            OnPrepareDC(&dc, &info, page);
        ok = dc.StartPage();
        if (ok) {
            OnDraw(&dc, page);
            ok = dc.EndPage();
        }
    }
    // A failed step, EndDoc included, ends in AbortDoc, so a job is either closed whole or given
    // up.
    ok = ok && dc.EndDoc();
    if (!ok)
        dc.AbortDoc();
    // The caller owns the printer and may destroy it next, so the pointer is not left behind.
    m_pJobPrinter = nullptr;
    return ok;
}

// Sets the page range that PrintPages walks and puts the job's device into the parameters. A
// return of 0 cancels the job.
int CCtrlAndWBView::OnBeginPrinting(CDC *dc, KpPrintInfo *info)
{
    if (IsListMode()) {
        info->minPage = info->fromPage = qMax(1, m_stStatPrintParam.pageFrom);
        // The range is forced to hold at least one page: 0 to 0 becomes 1 to 1, and 3 to 2 becomes
        // 3 to 3.
        info->maxPage = info->toPage = qMax(info->minPage, m_stStatPrintParam.pageTo);
        m_stStatPrintParam.printDC = dc;
        return 1;
    }
    if (m_nPrintKind == 2 || m_nPrintKind == 3) {
        if (!m_pCustPrint)
            return 0;
        // Counting walks the layout once on a scratch output of the device's resolution.
        QStringList scratch;
        CDC rec(&scratch, m_pJobPrinter ? m_pJobPrinter->resolution() : 600);
        m_pCustPrint->SetDC(&rec);
        int pages = 1;
        if (!m_pCustPrint->PrintPage(1, pages) || pages < 1)
            pages = 1;
        // rec is local, so the layout must get the real device back before this block ends. A
        // count that failed or came out below 1 has been taken as one page.
        m_pCustPrint->SetDC(dc);
        info->minPage = info->fromPage = 1;
        info->maxPage = info->toPage = pages;
        return 1;
    }
    _stBillPrintParam &b = m_stBillPrintParam;
    b.printDC = dc;
    if (m_nPrintKind == 0) {
        info->minPage = info->maxPage = info->fromPage = info->toPage = 1;
        return 1;
    }
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    quint32 pages = 0;
    if (va && va->hooker) {
        int kind = 0;
        CPubViewInfo::GetCurrPageKind(b.htmlDoc, kind);
        const _st_kpDOHook hook{kind, b.htmlDoc, dc, this, nullptr};
        va->hooker->Init(&hook);
        // The hooker is asked first; an answer other than 1, or a count of 0, leaves the counting
        // to CountBillPages below.
        if (va->hooker->GetInputPageCount(&pages) != 1)
            pages = 0;
    }
    if (pages == 0) {
        DetailTableCfg cfg[5];
        int shown = 0, last = 0;
        const bool details = va && va->detailDO[0] && ReadDetailTableCfg(int(m_nDOID), cfg, shown, last);
        pages = quint32(qMax<qint16>(1, CountBillPages(&m_printCtx, &b, details ? cfg : nullptr)));
    }
    b.pageCount = qint16(pages);
    info->minPage = info->fromPage = 1;
    info->maxPage = info->toPage = int(pages);
    return 1;
}

void CCtrlAndWBView::OnPrepareDC(CDC *dc, KpPrintInfo *, int)
{
    // Copies are jobs of their own (RunPrintJob): the device prints each once.
    if (IsListMode()) {
        KpDevMode dm = KP_DevModeOfSetup(m_stStatPrintParam.setup);
        dm.copies = 1;
        dc->ResetDC(dm);
        return;
    }
    if (m_nCurrMode != KP_PM_INPUT && m_nCurrMode != KP_PM_MODIFY && m_nCurrMode != KP_PM_DETAIL)
        return;
    _stAdvPrintSetup &s = m_stBillPrintParam.setup;
    if (m_nPrintKind != 0) {
        KpDevMode dm = KP_DevModeOfSetup(s);
        dm.copies = 1;
        dc->ResetDC(dm);
        return;
    }
    // The receipt: the strip fitted to the printer's printable area once per job, then a paper as
    // long as the receipt.
    if (!m_bReceiptFitted && m_pJobPrinter) {
        // The fitted margins and width are written back into the shared setup, so measuring and
        // drawing use the same strip.
        const KpStripGeometry g = KP_StripGeometry(*m_pJobPrinter, s);
        s.leftMargin = g.leftCm;
        s.paperWidth = g.paperWidthCm;
        s.rightMargin = g.rightCm;
        m_bReceiptFitted = true;
        QStringList scratch;
        CDC rec(&scratch, m_pJobPrinter->resolution());
        // Measuring works on a copy of the parameters, so the scratch device does not end up in
        // the block that OnDraw uses. The last argument 0 asks PrintBillReceipt for the length;
        // OnDraw passes 1 to print.
        _stBillPrintParam measure = m_stBillPrintParam;
        measure.printDC = &rec;
        DetailTableCfg cfg[5];
        int shown = 0, last = 0;
        const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
        const bool details = va && va->detailDO[0] && ReadDetailTableCfg(int(m_nDOID), cfg, shown, last);
        m_dReceiptLength = qMax(0.0, PrintBillReceipt(&m_printCtx, &measure, details ? cfg : nullptr, 0));
    }
    KpDevMode dm;
    dm.formName = QStringLiteral("自定义");
    dm.paperCode = 256;
    // Centimetres become tenths of a millimetre: 7.6 cm gives 760, and a receipt of 21.5 cm gives
    // a length of 2150.
    dm.paperWidth = qRound(s.paperWidth * 100);
    dm.paperLength = qRound(m_dReceiptLength * 100);
    dm.orientation = KP_DMORIENT_PORTRAIT;
    dm.copies = 1;
    dc->ResetDC(dm);
}

void CCtrlAndWBView::OnDraw(CDC *dc, int page)
{
    if (IsListMode()) {
        _stStatPrintParam &p = m_stStatPrintParam;
        // The logo is drawn first, so the content of the page lies over it.
        if (p.setup.printLogo > 0 && dc->Painter())
            PrintLogo(dc->Painter(), 1, p.setup.logoTopMargin, p.setup.logoLeftMargin);
        p.printDC = dc;
        p.currPage = page;
        PrintListPage(&m_printCtx, &p);
        return;
    }
    if (m_nCurrMode != KP_PM_INPUT && m_nCurrMode != KP_PM_MODIFY && m_nCurrMode != KP_PM_DETAIL)
        return;
    if (m_nPrintKind == 2 || m_nPrintKind == 3) {
        int pages = 0;
        if (m_pCustPrint) {
            m_pCustPrint->SetDC(dc);
            m_pCustPrint->PrintPage(page, pages);
        }
        return;
    }
    _stBillPrintParam &b = m_stBillPrintParam;
    if (const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID); va && va->hooker) {
        const _st_kpDOHook hook{0, b.htmlDoc, dc, this, nullptr};
        va->hooker->Init(&hook);
        // 1 means that the hooker has drawn the page itself; logo and built-in layout are then
        // left out. A receipt passes here too, though its page count is fixed at 1 without asking
        // the hooker.
        if (va->hooker->PrintInput(quint32(page)) == 1)
            return;
    }
    if (b.setup.printLogo > 0 && dc->Painter())
        PrintLogo(dc->Painter(), 1, b.setup.logoTopMargin, b.setup.logoLeftMargin);
    b.printDC = dc;
    b.currPage = qint16(page);
    DetailTableCfg cfg[5];
    int shown = 0, last = 0;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    const bool details = va && va->detailDO[0] && ReadDetailTableCfg(int(m_nDOID), cfg, shown, last);
    if (m_nPrintKind == 0)
        PrintBillReceipt(&m_printCtx, &b, details ? cfg : nullptr, 1);
    else
        PrintBillPage(&m_printCtx, &b, details ? cfg : nullptr);
}
