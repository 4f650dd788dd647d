/*
 * Lets a user choose and order the fields an attendance slip shows, keeps that list in
 * _tq_attSTPrintFlds under the data object's table name, and prints slips. The dialog fills two
 * linked lists when it is first shown, and saving replaces the object's stored rows in one
 * transaction. Printing does not need the window: it loads the print setup itself, lays the slip
 * out once without drawing to learn its length, then draws each copy on a page cut to that length.
 * Both passes run the same layout code, so the measured and the drawn slip agree.
 */
#include "core/query/DlgAttSTPrintCfg.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/base/SysInfo.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/ModCfgReader.h"
#include "core/lists/AdvListBox.h"
#include "core/lists/PubDlgUtil.h"
#include "core/query/DlgAdvPrintSetup.h"
#include "core/query/PrintCtx.h"
#include "kpCtrl/KpFonts.h"
#include "kpCtrl/PrtUtil.h"
#include "platform/print/KpPrinters.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
constexpr unsigned kSlipInfo = 0x40;

// The block is looked up only after the data object has been asked to load. An object without a
// block gives an empty name instead of a failure.
QString slipTable(int doIdx)
{
    KP_CoreEnsureDOLoaded(quint32(doIdx));
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(doIdx));
    return blk ? blk->tableName : QString();
}
}  // namespace

int LoadAttSTPrintFlds(int doIdx, QStringList &out)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select [fldName] from [_tq_attSTPrintFlds] where [doName]='%1' order by [fldOrder]")
                      .arg(CKpString::QuoteValue(slipTable(doIdx)))))
        return 0;
    // Cleared only once the query has succeeded, so a failed call leaves the caller's list as it
    // was. An object with no stored rows still returns 1, with an empty list.
    out.clear();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        rs.GetFldVal(QStringLiteral("fldName"), v);
        out.append(v);
    }
    return 1;
}

CDlgAttSTPrintCfg::CDlgAttSTPrintCfg(int doIdx) : QDialog(nullptr), m_doIdx(doIdx)
{
    setWindowTitle(QStringLiteral("小票打印配置"));
    // These two fields tell LoadSetup whose setup is meant. The rest of m_setup keeps its defaults
    // until PrintSlip loads it.
    m_setup.forAttSlip = 1;
    m_setup.doIndex = doIdx;
    // LayoutSlip selects this font after switching the DC to twips, so the size is in twips and
    // not in pixels: 180 / 20 = 9 points.
    m_font = {KP_MapPrintFace(QStringLiteral("宋体")), -180, 200};
    BuildUi();
}

CDlgAttSTPrintCfg::~CDlgAttSTPrintCfg() = default;

void CDlgAttSTPrintCfg::BuildUi()
{
    auto *root = new QHBoxLayout(this);
    auto *src = new QGroupBox(QStringLiteral("备选字段"), this);
    auto *des = new QGroupBox(QStringLiteral("打印字段"), this);
    m_lbSrc = new CAdvListBox(src);
    m_lbDes = new CAdvListBox(des);
    for (CAdvListBox *lb : {m_lbSrc, m_lbDes})
        lb->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // All four transfer buttons call m_lbSrc, the removing ones too, so the lists have to know
    // each other before the first click.
    m_lbSrc->SetDesLB(m_lbDes);
    m_lbDes->SetSrcLB(m_lbSrc);
    (new QVBoxLayout(src))->addWidget(m_lbSrc);
    (new QVBoxLayout(des))->addWidget(m_lbDes);
    // The position in this array is the button's identity: the connections below and Button(i) go
    // by it. The first six go between the lists, the last three to the right edge.
    const char16_t *texts[9] = {u"添加 >", u"< 删除", u"全部 >>", u"<< 全部", u"上移 ↑", u"下移 ↓", u"高级(&V)", u"保存(&S)", u"退出(&Q)"};
    auto *mid = new QVBoxLayout;
    auto *side = new QVBoxLayout;
    for (int i = 0; i < 9; ++i) {
        m_buttons[i] = new QPushButton(QString::fromUtf16(texts[i]), this);
        // Keeps Enter from pressing whichever button Qt would otherwise take as the default.
        m_buttons[i]->setAutoDefault(false);
        (i < 6 ? mid : side)->addWidget(m_buttons[i]);
    }
    mid->addStretch();
    side->addStretch();
    root->addWidget(src, 1);
    root->addLayout(mid);
    root->addWidget(des, 1);
    root->addLayout(side);
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { m_lbSrc->OnAdd(); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { m_lbSrc->OnDel(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { m_lbSrc->OnAddAll(); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { m_lbSrc->OnDelAll(); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { MoveChosen(1); });
    connect(m_buttons[5], &QPushButton::clicked, this, [this] { MoveChosen(0); });
    connect(m_buttons[6], &QPushButton::clicked, this, [this] { OnAdvanced(); });
    connect(m_buttons[7], &QPushButton::clicked, this, [this] { Save(); });
    connect(m_buttons[8], &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 360);
}

void CDlgAttSTPrintCfg::setVisible(bool visible)
{
    // Filled at the first show only, so hiding and showing the dialog again keeps an arrangement
    // that is not saved yet.
    if (visible && !m_inited)
        OnInitDialog();
    QDialog::setVisible(visible);
}

void CDlgAttSTPrintCfg::OnInitDialog()
{
    // Set before the checks below, so a return from one of them is not followed by another try at
    // the next show.
    m_inited = true;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(m_doIdx));
    if (!va || !va->hooker)
        return;
    QStringList chosen;
    if (!LoadAttSTPrintFlds(m_doIdx, chosen))
        return;
    // Stored fields are shown in their stored order and are not checked against the offered ones,
    // so a field the hooker no longer offers stays visible here.
    m_lbDes->addItems(chosen);
    QStringList in, offered;
    va->hooker->CommonProc(KpHookCmd::GetAttSTFields, in, offered);
    // Only what is not chosen yet becomes a candidate: with A and C stored and A, B, C offered,
    // the left list gets B alone.
    for (const QString &f : offered)
        if (!chosen.contains(f))
            m_lbSrc->addItem(f);
}

void CDlgAttSTPrintCfg::MoveChosen(int up)
{
    CPubDlgUtil util;
    util.LBMoveSelectItemsUpDown(*m_lbDes, up, 0);
}

int CDlgAttSTPrintCfg::Save()
{
    const QString table = CKpString::QuoteValue(slipTable(m_doIdx));
    if (!g_pDataAgent || !g_pDataAgent->BeginTrans()) {
        KP_AfxMessageBox(QStringLiteral("未能启动事务，保存失败！"), kSlipInfo);
        return 0;
    }
    // The stored list is replaced as a whole, so removed and reordered fields need no separate
    // handling. With nothing chosen only this delete runs and the save still succeeds.
    bool ok = g_pDataAgent->Execute(QStringLiteral("delete from [_tq_attSTPrintFlds] where [doName]='%1'").arg(table), 1);
    // The row's position becomes fldOrder, which LoadAttSTPrintFlds sorts by: the first field gets
    // 0, the second 1. The first failing insert ends the loop.
    for (int i = 0; ok && i < m_lbDes->count(); ++i)
        ok = g_pDataAgent->Execute(QStringLiteral("insert into [_tq_attSTPrintFlds] ([doName],[fldOrder],[fldName]) values ('%1',%2,'%3')")
                                       .arg(table)
                                       .arg(i)
                                       .arg(CKpString::QuoteValue(m_lbDes->item(i)->text())),
                                   1);
    // Rolling back also undoes the delete, so a failed save leaves the earlier list in place.
    if (!ok) {
        g_pDataAgent->RollbackTrans();
        KP_AfxMessageBox(QStringLiteral("保存失败！"), kSlipInfo);
        return 0;
    }
    if (!g_pDataAgent->CommitTrans()) {
        g_pDataAgent->RollbackTrans();
        KP_AfxMessageBox(QStringLiteral("未能启动事务，保存失败！"), kSlipInfo);
        return 0;
    }
    KP_AfxMessageBox(QStringLiteral("保存成功！"), kSlipInfo);
    return 1;
}

void CDlgAttSTPrintCfg::OnAdvanced()
{
    // The dialog works on a copy and m_setup stays as it is. PrintSlip loads the setup anew, so a
    // change reaches a slip through what the dialog has stored.
    _stAdvPrintSetup copy = m_setup;
    CDlgAdvPrintSetup::LoadSetup(copy);
    CDlgAdvPrintSetup dlg(&copy, this);
    dlg.exec();
}

int CDlgAttSTPrintCfg::LayoutSlip(CDC &dc, const KpStripGeometry &g, const QStringList &captions, const QStringList &values,
                                  bool draw)
{
    // In twips y grows upwards, which is why the y values handed to DrawText are negated while y
    // itself counts down the paper as a positive number.
    const int oldMap = dc.SetMapMode(KP_MM_TWIPS);
    const KpDCFont oldFont = dc.SelectFont(m_font);
    // Starts at the top margin, so the returned y is the length from the paper's top edge and not
    // just the height of the text.
    int y = g.top;
    // Wraps one text to the strip's width and moves y past it. With y = 300, a line height of 240
    // and two lines, the rows span 300 to 540 and 540 to 780, and y ends at 780. The font must
    // already be selected, as the wrapping depends on it.
    auto block = [&](const QString &text, int align) {
        QStringList lines;
        CPrtUtil::GetRowsNeeded(&dc, qMax(1, g.width), text, &lines);
        const int flags = KP_DT_SINGLELINE | KP_DT_VCENTER | (align == 1 ? KP_DT_CENTER : align == 2 ? KP_DT_RIGHT : KP_DT_LEFT);
        for (int k = 0; k < lines.size(); ++k)
            if (draw)
                dc.DrawText(lines.at(k), g.leftX, -(y + k * g.lineHeight), g.leftX + g.width, -(y + (k + 1) * g.lineHeight), flags);
        // Advances whether or not anything is drawn; the measuring pass relies on this.
        y += g.lineHeight * int(lines.size());
    };
    // An empty title, like an empty bottom text, takes up no line.
    const QString title = ExpandPrintText(m_setup.titleCtnt, 0, nullptr);
    if (!title.isEmpty())
        block(title, m_setup.titleAlign);
    // The loop runs over the captions, so values beyond the last caption are not printed.
    for (int i = 0; i < captions.size(); ++i)
        block(i < values.size() ? QStringLiteral("%1：%2").arg(captions.at(i), values.at(i)) : QStringLiteral("%1：").arg(captions.at(i)), 0);
    const QString bottom = ExpandPrintText(m_setup.btmCtnt, 0, nullptr);
    if (!bottom.isEmpty())
        block(bottom, m_setup.bottomAlign);
    // The DC goes back to its earlier font and map mode before PrintSlip draws the logo on the
    // same page.
    dc.SelectFont(oldFont);
    dc.SetMapMode(oldMap);
    return y;
}

int CDlgAttSTPrintCfg::PrintSlip(int doIdx, const QStringList &captions, const QStringList &values)
{
    m_doIdx = doIdx;
    // Starts from a fresh record so that nothing of an earlier slip's setup carries over. The kind
    // and data object must be set before LoadSetup, which finds the stored setup by them.
    m_setup = _stAdvPrintSetup();
    m_setup.forAttSlip = 1;
    m_setup.doIndex = doIdx;
    CDlgAdvPrintSetup::LoadSetup(m_setup);

    const QString noDevice = QStringLiteral("获取指定打印设备的相关信息失败\n");
    void *hNames = nullptr, *hMode = nullptr;
    if (!GetPrinterDevice(m_setup.defPrinter, &hNames, &hMode)) {
        KP_AfxMessageBox(noDevice, kSlipInfo);
        return 0;
    }
    // From here on the two blocks are owned and get freed on every return below. The casts give
    // them back their real types, which deleting them requires.
    std::unique_ptr<KpDevNames> names(static_cast<KpDevNames *>(hNames));
    std::unique_ptr<KpDevMode> mode(static_cast<KpDevMode *>(hMode));
    const QString docName = QStringLiteral("%1考勤小票").arg(GetCtmDetailName(doIdx, doIdx));
    // Opened only to learn the strip's geometry and the resolution; no job is started on it.
    QPrinter device(QPrinter::HighResolution);
    if (!KpPrinters::Open(device, names->device, *mode, docName)) {
        KP_AfxMessageBox(noDevice, kSlipInfo);
        return 0;
    }
    const KpStripGeometry g = KP_StripGeometry(device, m_setup);
    if (g.width <= 0) {
        KP_AfxMessageBox(QStringLiteral("没有可打印空间，打印小票失败\n"), kSlipInfo);
        return 0;
    }
    QStringList scratch;
    // Measures at the printer's resolution, so that lines wrap as they will on the paper.
    CDC measure(&scratch, device.resolution());
    // 1440 twips make an inch of 2.54 cm: a final y of 5760 is 4 inches, or 10.16 cm.
    const double lengthCm = LayoutSlip(measure, g, captions, values, false) / 1440.0 * 2.54;
    // Tested after the printer checks, so an unusable printer is reported even when no copies are
    // asked for.
    if (m_setup.defCount <= 0)
        return 1;

    KpDevMode dm = *mode;
    dm.orientation = KP_DMORIENT_PORTRAIT;
    dm.paperCode = 256;
    dm.paperWidth = qRound(g.paperWidthCm * 100);
    // Paper sizes are in 0.1 mm, hence 100 to a centimetre: 10.16 cm becomes 1016. The page ends
    // where the slip ends, whatever paper the setup names.
    dm.paperLength = qRound(lengthCm * 100);
    dm.formName = QStringLiteral("自定义");
    dm.copies = 1;   // each copy is a job of its own
    for (int copy = 0; copy < m_setup.defCount; ++copy) {
        QPrinter printer(QPrinter::HighResolution);
        CDC dc;
        dc.ResetDC(dm);
        // The order matters: the device is opened with the slip's own page size before the job and
        // its page start. A failure at the second of three copies returns 0 although the first has
        // already been sent.
        if (!KpPrinters::Open(printer, names->device, dm, docName) || !dc.StartDoc(&printer, docName) || !dc.StartPage()) {
            dc.AbortDoc();
            KP_AfxMessageBox(QStringLiteral("启动打印任务失败！请确定打印机处于联机状态。\n"), kSlipInfo);
            return 0;
        }
        LayoutSlip(dc, g, captions, values, true);
        // The logo is placed by its own margins and adds nothing to the measured length.
        if (m_setup.printLogo > 0)
            PrintLogo(dc.Painter(), 1, m_setup.logoTopMargin, m_setup.logoLeftMargin);
        if (!dc.EndPage() || !dc.EndDoc()) {
            dc.AbortDoc();
            KP_AfxMessageBox(QStringLiteral("结束打印任务败\n"), kSlipInfo);
            return 0;
        }
    }
    return 1;
}
