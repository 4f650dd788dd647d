/*
 * Loads, edits and stores the print setup of one data object: paper, margins, row height, title
 * and bottom texts, printer, copies and logo. Everything works on a caller's _stAdvPrintSetup,
 * whose flags choose one of four kinds, and the kind decides file names and defaults. Loading
 * picks a printer, fills in defaults and then, if the settings file asks for it, lays the stored
 * values over them. The dialog builds its controls when first shown, displays the loaded setup,
 * and on accept checks a copy, writes two text files and the settings file, and only then hands
 * the copy back to the caller.
 */
#include "core/query/DlgAdvPrintSetup.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/SysInfo.h"
#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/ModCfgReader.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/print/KpPrinters.h"
#include "platform/print/PaperTable.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/IniFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QtEndian>

#include <cmath>

namespace {

// The kind selects file suffixes, default margins, row height and title, and whether the dialog
// lets paper and direction be changed.
enum SetupKind { kindForm, kindReceipt, kindSlip, kindList };

// The order of the tests matters: forAttSlip wins over forBill, and forReceipt counts only when
// forBill is set. A setup with forReceipt alone is therefore a list.
SetupKind setupKind(const _stAdvPrintSetup &s)
{
    if (s.forAttSlip)
        return kindSlip;
    if (s.forBill)
        return s.forReceipt ? kindReceipt : kindForm;
    return kindList;
}

const QString kMain = QStringLiteral("main");
// Longest title or bottom text in UTF-16 units. Save refuses more and readSetupText reads no more,
// so a text that was accepted comes back whole.
constexpr int kTextMax = 1023;

// The leading decimal number of a text, as atof reads it (0 when none).
double setupAtof(const QString &text)
{
    // Leading blanks are skipped and trailing text is ignored: " 21.00" gives 21, "2.5cm" gives
    // 2.5 and "abc" gives 0. A caller can't tell a typed 0 from unreadable text. The pattern is
    // static so it is compiled once.
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// The paths built below use backslashes and are kept in that form; each one passes through here
// just before a file is opened.
QString setupNative(const QString &systemPath) { return kp::sys::AppPaths::absolutePath(systemPath); }

// Reads a UTF-16 little-endian text. The exists flag separates a missing or unreadable file from
// an empty one, and applyStoredSetup relies on that: an empty file means the user wants no text, a
// missing one calls for a default.
QString readSetupText(const QString &file, bool *exists)
{
    QFile f(setupNative(file));
    *exists = f.exists() && f.open(QIODevice::ReadOnly);
    if (!*exists)
        return QString();
    // At most 2046 bytes, that is 1023 characters. The halving below drops an odd last byte.
    const QByteArray b = f.read(kTextMax * 2);
    QString t(int(b.size() / 2), Qt::Uninitialized);
    for (int i = 0; i < t.size(); ++i)
        t[i] = QChar(qFromLittleEndian<quint16>(b.constData() + 2 * i));
    // The text ends at the first null character, if there is one, so padding or leftovers behind a
    // terminator are not shown.
    const int nul = int(t.indexOf(QChar(0)));
    return nul >= 0 ? t.left(nul) : t;
}

// Counterpart of readSetupText, with no byte order mark and no terminator. The result is exactly
// two bytes per character, which Save uses to check that a write was complete.
QByteArray setupTextBytes(const QString &t)
{
    QByteArray b(t.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < t.size(); ++i)
        qToLittleEndian<quint16>(t.at(i).unicode(), b.data() + 2 * i);
    return b;
}

// The printer of a setup; false when there is none to show (no list is filled then).
bool chooseSetupPrinter(_stAdvPrintSetup &s, const kp::sys::IniFile &ini, bool fileOk)
{
    // Without a settings file the printer already in the setup is left as it is.
    if (!fileOk)
        return false;
    s.defPrinter = ini.value(kMain, QStringLiteral("defPrinter"));
    if (!s.defPrinter.isEmpty())
        return true;
    // Receipts and slips have a shared default printer, which Save updates whenever one of them is
    // stored. It comes after the object's own printer and before the system default.
    const SetupKind k = setupKind(s);
    if (k == kindReceipt || k == kindSlip)
        s.defPrinter = kp::sys::iniReadString(setupNative(CDlgAdvPrintSetup::InterMainFile()), kMain,
                                              QStringLiteral("defSTPrinter"));
    if (s.defPrinter.isEmpty())
        s.defPrinter = KpPrinters::DefaultPrinter();
    return !s.defPrinter.isEmpty();
}

// Overwrites the setup with the defaults of its kind. It has to run before applyStoredSetup, which
// leaves some texts untouched when their file is missing and so counts on the values set here.
void setupDefaults(_stAdvPrintSetup &s)
{
    const SetupKind k = setupKind(s);
    const bool full = k == kindForm || k == kindList;
    const KpPaperEntry &a4 = KP_PaperEntry(0);
    s.paperType = QString::fromUtf16(a4.name);
    s.paperWidth = a4.widthCm;
    s.paperHeight = a4.heightCm;
    s.direction = k == kindList ? 1 : 0;
    // Points turned into centimetres: 40 / 72 * 2.54 is about 1.41 and 10 / 72 * 2.54 about 0.35.
    // Receipts and slips start with no margins at all.
    s.topMargin = full ? 40 / 72.0 * 2.54 : 0;
    s.bottomMargin = full ? 10 / 72.0 * 2.54 : 0;
    s.leftMargin = s.rightMargin = full ? 1.000125 : 0;
    s.rowHeight = CDlgAdvPrintSetup::DefaultRowHeight(s);
    // For slips and lists the bottom text that the caller put in the setup survives this step.
    if (k == kindForm || k == kindReceipt)
        s.btmCtnt.clear();
    s.notPrintGridLine = 0;
    s.printHeadFirstPage = 0;
    s.titleAlign = 1;
    s.bottomAlign = 2;
    s.defCount = 1;
    s.printLogo = 0;
    s.logoTopMargin = s.logoLeftMargin = 0;
    s.autoLoadTemplate = 0;
    s.titleCtnt = CDlgAdvPrintSetup::DefaultTitle(s);
}

// Lays the stored values over the defaults. Called only when the file has autoLoadTemplate above
// 0, and after setupDefaults.
void applyStoredSetup(_stAdvPrintSetup &s, const kp::sys::IniFile &ini)
{
    // Negative numbers become 0, and so does a value that is empty or unreadable.
    auto num = [&](const char *key) { return qMax(0.0, setupAtof(ini.value(kMain, QLatin1String(key)))); };
    auto integer = [&](const char *key, int def) {
        const QString v = ini.value(kMain, QLatin1String(key));
        return v.isEmpty() ? def : kpmodcfg::ToInt(v);
    };
    s.topMargin = num("topMargin");
    s.bottomMargin = num("bottomMargin");
    s.leftMargin = num("leftMargin");
    s.rightMargin = num("rightMargin");
    s.defCount = integer("defCount", 1);
    QString paper = ini.value(kMain, QStringLiteral("paperType"), QStringLiteral("A4")).left(15);
    if (paper.isEmpty())
        paper = QStringLiteral("A4");
    // The name is compared with the entry found, because an index alone doesn't prove that the
    // name is in the table. A mismatch falls back to A4, entry 0.
    int idx = GetPaperIdx(paper);
    if (paper.compare(QString::fromUtf16(KP_PaperEntry(idx).name), Qt::CaseInsensitive) != 0) {
        paper = QStringLiteral("A4");   // not a paper of the table
        idx = 0;
    }
    s.paperType = paper;
    // Entry 8 is the paper with a free size, the only one whose width and height come from the
    // file. For the others the table decides, even if the file holds sizes.
    if (idx == 8) {
        s.paperWidth = setupAtof(ini.value(kMain, QStringLiteral("paperWidth")));
        s.paperHeight = setupAtof(ini.value(kMain, QStringLiteral("paperHeight")));
    } else {
        s.paperWidth = KP_PaperEntry(idx).widthCm;
        s.paperHeight = KP_PaperEntry(idx).heightCm;
    }
    // 0 serves as "not set" here, so an empty, zero or negative row height ends up as the default
    // of the kind.
    s.rowHeight = integer("rowHeight", 0);
    if (s.rowHeight <= 0)
        s.rowHeight = CDlgAdvPrintSetup::DefaultRowHeight(s);
    s.direction = integer("direction", 0);
    s.titleAlign = integer("titleAlign", 1);
    s.bottomAlign = integer("bottomAlign", 2);
    s.notPrintGridLine = integer("notPrintGridLine", 0);
    s.printHeadFirstPage = integer("printHeadFirstPage", 0);
    const SetupKind k = setupKind(s);
    // One pass for the title and one for the bottom text. If the file is missing, forms and lists
    // get the default title and an empty bottom, while receipts and slips keep what setupDefaults
    // left.
    for (bool title : {true, false}) {
        bool exists = false;
        const QString t = readSetupText(CDlgAdvPrintSetup::TextFile(s, title), &exists);
        if (exists)
            (title ? s.titleCtnt : s.btmCtnt) = t;
        else if (k == kindForm || k == kindList)
            (title ? s.titleCtnt : s.btmCtnt) = title ? CDlgAdvPrintSetup::DefaultTitle(s) : QString();
    }
    s.printLogo = integer("printLogo", 0);
    s.logoTopMargin = num("logoTopMargin");
    s.logoLeftMargin = num("logoLeftMargin");
}

// Common path of LoadSetup and the dialog. The printer is chosen first and doesn't depend on
// autoLoadTemplate, so a stored printer is used even when the rest stays at the defaults. The
// result is 1 even if the settings file can't be had; fillList tells whether there is a printer to
// show.
int loadAdvSetup(_stAdvPrintSetup &s, bool *fillList)
{
    const QString file = CDlgAdvPrintSetup::SettingsFile(s);
    const bool fileOk = CKpConfig::EnsureFile(file, 1) != 0;
    kp::sys::IniFile ini;
    if (fileOk)
        ini.load(setupNative(file));
    const bool list = chooseSetupPrinter(s, ini, fileOk);
    if (fillList)
        *fillList = list;
    setupDefaults(s);
    s.autoLoadTemplate = fileOk ? kpmodcfg::ToInt(ini.value(kMain, QStringLiteral("autoLoadTemplate"))) : 0;
    if (s.autoLoadTemplate > 0)
        applyStoredSetup(s, ini);
    return 1;
}

// Margins are stored with one decimal, the precision of their step boxes: 1.000125 becomes "1.0".
QString fmt1(double v) { return QString::asprintf("%.1f", v); }

} // namespace

// ---- KpStepBox

KpStepBox::KpStepBox(double step, int decimals, QWidget *parent)
    : QAbstractSpinBox(parent), m_step(step), m_decimals(decimals)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000.0")) + 28);
}

// Steps from whatever number is in the box, unreadable text counting as 0, and never lands below
// one step: with a step of 0.1, going down from 0.1 stays at 0.1. There is no upper limit. Typed
// text isn't bound by this, so Save still has to check it.
void KpStepBox::stepBy(int steps)
{
    double v = setupAtof(text()) + steps * m_step;
    if (v < m_step - 1e-9)
        v = m_step;
    setValue(v);
}

QString KpStepBox::text() const { return lineEdit()->text(); }

void KpStepBox::setText(const QString &t) { lineEdit()->setText(t); }

// Rounds to the decimals of the box, and Save reads the text back, so 1.411 shown with one decimal
// is saved as 1.4.
void KpStepBox::setValue(double v)
{
    setText(m_decimals > 0 ? QString::asprintf("%.*f", m_decimals, v) : QString::number(qRound(v)));
}

// ---- files

QString CDlgAdvPrintSetup::SettingsFile(const _stAdvPrintSetup &s)
{
    // Without view attributes the name is empty and the path ends in the folder or the bare
    // suffix.
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(s.doIndex));
    const QString name = va ? va->doName : QString();
    switch (setupKind(s)) {
    case kindForm: return g_strAppPath + QStringLiteral("\\config\\AdvBillPrintCfg\\") + name;
    // The suffixes keep receipt and slip settings apart from those of the form of the same object,
    // as all three share one folder.
    case kindReceipt: return g_strAppPath + QStringLiteral("\\config\\AdvBillPrintCfg\\") + name + QStringLiteral("_st");
    case kindSlip: return g_strAppPath + QStringLiteral("\\config\\AdvBillPrintCfg\\") + name + QStringLiteral("_attst");
    case kindList: break;
    }
    return g_strAppPath + QStringLiteral("\\config\\AdvQryPrintCfg\\") + name;
}

// Unlike the settings file, the texts are named after the table, so objects with the same
// tableName share them. The object is loaded first because the table name is taken from its block.
QString CDlgAdvPrintSetup::TextFile(const _stAdvPrintSetup &s, bool title)
{
    KP_CoreEnsureDOLoaded(quint32(s.doIndex));
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(s.doIndex));
    const QString table = blk ? blk->tableName : QString();
    const QString ext = title ? QStringLiteral(".ttlctnt") : QStringLiteral(".btmctnt");
    switch (setupKind(s)) {
    case kindForm: return g_strAppPath + QStringLiteral("\\config\\AdvBillPrintCfg\\") + table + ext;
    case kindReceipt: return g_strAppPath + QStringLiteral("\\config\\AdvBillPrintCfg\\") + table + QStringLiteral("_st") + ext;
    case kindSlip: return g_strAppPath + QStringLiteral("\\config\\AdvBillPrintCfg\\") + table + QStringLiteral("_attst") + ext;
    case kindList: break;
    }
    return g_strAppPath + QStringLiteral("\\config\\AdvQryPrintCfg\\") + table + ext;
}

QString CDlgAdvPrintSetup::InterMainFile() { return g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain"); }

// A slip has a fixed caption, the other kinds use the caption of the view. The corporation name
// goes in front, separated by two spaces, and is left out together with them when empty.
QString CDlgAdvPrintSetup::DefaultTitle(const _stAdvPrintSetup &s)
{
    if (setupKind(s) == kindSlip)
        return g_strCorpName.isEmpty() ? QStringLiteral("考勤小票") : QStringLiteral("%1  考勤小票").arg(g_strCorpName);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(s.doIndex));
    const QString caption = va ? va->caption : QString();
    return g_strCorpName.isEmpty() ? caption : g_strCorpName + QStringLiteral("  ") + caption;
}

// Heights are in points, the unit shown beside the row height box.
int CDlgAdvPrintSetup::DefaultRowHeight(const _stAdvPrintSetup &s)
{
    switch (setupKind(s)) {
    case kindForm: return 18;
    case kindReceipt:
    case kindSlip: return 12;
    case kindList: break;
    }
    return 16;
}

// Loads without a dialog, by the same steps as LoadCfg, so printing directly and opening the
// dialog start from equal values.
int CDlgAdvPrintSetup::LoadSetup(_stAdvPrintSetup &setup) { return loadAdvSetup(setup, nullptr); }

// ---- dialog

CDlgAdvPrintSetup::CDlgAdvPrintSetup(_stAdvPrintSetup *pSetup, QWidget *parent) : QDialog(parent), m_pSetup(pSetup)
{
    setWindowTitle(QStringLiteral("高级打印设置"));
}

CDlgAdvPrintSetup::~CDlgAdvPrintSetup() = default;

bool CDlgAdvPrintSetup::IsReceiptKind() const
{
    const SetupKind k = setupKind(*m_pSetup);
    return k == kindReceipt || k == kindSlip;
}

// Loads straight into the caller's setup, which means the loaded values stay there even if the
// dialog is cancelled. Before the controls exist only the data is loaded.
int CDlgAdvPrintSetup::LoadCfg()
{
    bool fill = false;
    loadAdvSetup(*m_pSetup, &fill);
    if (m_inited) {
        m_cbPrinter->RemoveAll();
        if (fill)
            FillPrinterList();
        ShowRecord();
    }
    return 1;
}

// exec() arrives here through show(), which makes this the place where the controls are built,
// once, before the window appears.
void CDlgAdvPrintSetup::setVisible(bool visible)
{
    if (visible && !m_inited)
        OnInitDialog();
    QDialog::setVisible(visible);
}

void CDlgAdvPrintSetup::BuildUi()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    auto *grpPrinter = new QGroupBox(QStringLiteral("打印机"), this);
    auto *lp = new QVBoxLayout(grpPrinter);
    m_cbPrinter = new CAdvComboBox(grpPrinter);
    m_cbPrinter->setObjectName(QStringLiteral("printer"));
    lp->addWidget(m_cbPrinter);
    left->addWidget(grpPrinter);

    auto *grpMargin = new QGroupBox(QStringLiteral("页边距与行高"), this);
    auto *gm = new QGridLayout(grpMargin);
    // Top, bottom, left, right: ShowRecord and Save use the same index order for m_margin.
    const char16_t *marginLabels[4] = {u"上边距", u"下边距", u"左边距", u"右边距"};
    for (int i = 0; i < 4; ++i) {
        m_margin[i] = new KpStepBox(0.1, 1, grpMargin);
        // Two groups of label, box and unit per row. The right margin, i = 3, goes to row 1 with
        // its label in column 3, box in 4 and unit in 5.
        gm->addWidget(new QLabel(QString::fromUtf16(marginLabels[i]), grpMargin), i / 2, (i % 2) * 3);
        gm->addWidget(m_margin[i], i / 2, (i % 2) * 3 + 1);
        gm->addWidget(new QLabel(QStringLiteral("厘米"), grpMargin), i / 2, (i % 2) * 3 + 2);
    }
    m_rowHeight = new KpStepBox(1, 0, grpMargin);
    gm->addWidget(new QLabel(QStringLiteral("行高"), grpMargin), 2, 0);
    gm->addWidget(m_rowHeight, 2, 1);
    gm->addWidget(new QLabel(QStringLiteral("点"), grpMargin), 2, 2);
    left->addWidget(grpMargin);

    auto *grpPaper = new QGroupBox(QStringLiteral("纸型"), this);
    auto *gp = new QGridLayout(grpPaper);
    m_cbPaper = new CAdvComboBox(grpPaper);
    m_paperW = new QLineEdit(grpPaper);
    m_paperH = new QLineEdit(grpPaper);
    // Two boxes in centimetres on one grid row: label, box, unit, label, box, unit.
    auto cmRow = [](QGridLayout *g, int row, const QString &l1, QWidget *b1, const QString &l2, QWidget *b2) {
        QWidget *p = g->parentWidget();
        g->addWidget(new QLabel(l1, p), row, 0);
        g->addWidget(b1, row, 1);
        g->addWidget(new QLabel(QStringLiteral("厘米"), p), row, 2);
        g->addWidget(new QLabel(l2, p), row, 3);
        g->addWidget(b2, row, 4);
        g->addWidget(new QLabel(QStringLiteral("厘米"), p), row, 5);
    };
    gp->addWidget(m_cbPaper, 0, 0, 1, 6);
    cmRow(gp, 1, QStringLiteral("宽度"), m_paperW, QStringLiteral("高度"), m_paperH);
    left->addWidget(grpPaper);

    auto *grpDir = new QGroupBox(QStringLiteral("方向"), this);
    auto *ld = new QHBoxLayout(grpDir);
    m_portrait = new QRadioButton(QStringLiteral("纵向(&I)"), grpDir);
    m_landscape = new QRadioButton(QStringLiteral("横向(&M)"), grpDir);
    ld->addWidget(m_portrait);
    ld->addWidget(m_landscape);
    left->addWidget(grpDir);

    auto *grpOpt = new QGroupBox(QStringLiteral("选项"), this);
    auto *go = new QGridLayout(grpOpt);
    m_headFirst = new QCheckBox(QStringLiteral("仅首页打印表头"), grpOpt);
    m_noGrid = new QCheckBox(QStringLiteral("不打印表格线"), grpOpt);
    m_logo = new QCheckBox(QStringLiteral("打印企业标识（LOGO）"), grpOpt);
    m_logoTop = new QLineEdit(grpOpt);
    m_logoLeft = new QLineEdit(grpOpt);
    go->addWidget(m_headFirst, 0, 0, 1, 3);
    go->addWidget(m_noGrid, 0, 3, 1, 3);
    go->addWidget(m_logo, 1, 0, 1, 6);
    cmRow(go, 2, QStringLiteral("上边距"), m_logoTop, QStringLiteral("左边距"), m_logoLeft);
    left->addWidget(grpOpt);

    // Builds one text box with its three alignment buttons. The index of a button, 0 left, 1
    // centre, 2 right, is the value stored as titleAlign or bottomAlign.
    auto textGroup = [&](QGroupBox *&grp, QPlainTextEdit *&edit, QRadioButton **align) {
        grp = new QGroupBox(this);
        auto *lv = new QVBoxLayout(grp);
        edit = new QPlainTextEdit(grp);
        edit->setTabChangesFocus(true);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lv->addWidget(edit);
        auto *lh = new QHBoxLayout;
        auto *bg = new QButtonGroup(grp);
        const char16_t *names[3] = {u"居左", u"居中", u"居右"};
        for (int i = 0; i < 3; ++i) {
            align[i] = new QRadioButton(QString::fromUtf16(names[i]), grp);
            bg->addButton(align[i], i);
            lh->addWidget(align[i]);
        }
        lh->addStretch();
        lv->addLayout(lh);
        right->addWidget(grp, 1);
    };
    textGroup(m_titleGroup, m_title, m_titleAlign);
    textGroup(m_bottomGroup, m_bottom, m_bottomAlign);

    auto *lc = new QHBoxLayout;
    m_copies = new KpStepBox(1, 0, this);
    lc->addWidget(new QLabel(QStringLiteral("默认打印份数"), this));
    lc->addWidget(m_copies);
    lc->addStretch();
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // accept is virtual, so this runs the override below, which saves before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lc->addWidget(buttons);
    root->addLayout(lc);

    connect(m_cbPaper, &QComboBox::currentIndexChanged, this, [this] { OnPaperChanged(); });
    // clicked fires for the user's clicks and not for setChecked, so ShowRecord has to call
    // EnableLogoBoxes itself.
    connect(m_logo, &QCheckBox::clicked, this, [this] { EnableLogoBoxes(); });
    resize(760, 520);
}

void CDlgAdvPrintSetup::OnInitDialog()
{
    // Set before LoadCfg, which fills the controls only when this flag is on.
    m_inited = true;
    BuildUi();
    // The first and the last entry of the table are left out of the list. Filling it can trigger
    // OnPaperChanged, but LoadCfg then shows the real sizes.
    for (int i = 1; i < KP_PAPER_COUNT - 1; ++i)
        m_cbPaper->addItem(QString::fromUtf16(KP_PaperEntry(i).name));
    LoadCfg();
    // Only forms, receipts and slips mention in their headings that |field name| prints the value
    // of a field; for lists the placeholder becomes empty.
    const QString bill = QStringLiteral("，|字段名|表示打印某个字段的值");
    const bool list = setupKind(*m_pSetup) == kindList;
    m_titleGroup->setTitle(QStringLiteral("标题内容（\\t表示4个空格%1）").arg(list ? QString() : bill));
    m_bottomGroup->setTitle(QStringLiteral("表底内容（\\t表示4个空格%1）").arg(list ? QString() : bill));
}

void CDlgAdvPrintSetup::FillPrinterList()
{
    QList<KpPrinterInfo> all;
    int code = 0;
    // A failure is logged and leaves the box empty; the dialog stays usable.
    if (!KpPrinters::List(all, &code)) {
        WriteDiagLog(g_pDiagnose, QString::asprintf("获取打印机列表失败，错误码： %d\n", code));
        return;
    }
    // Added from last to first, the reverse of the order in which the list was delivered.
    for (int i = int(all.size()) - 1; i >= 0; --i)
        m_cbPrinter->addItem(all[i].name);
    for (int i = 0; i < m_cbPrinter->count(); ++i) {
        if (m_cbPrinter->itemText(i).compare(m_pSetup->defPrinter, Qt::CaseInsensitive) == 0) {
            m_cbPrinter->setCurrentIndex(i);
            return;
        }
    }
    // The setup's printer isn't in the list, so none is selected instead of showing a wrong one.
    m_cbPrinter->setCurrentIndex(-1);
}

// Copies the setup into the controls. The paper part depends on its order: select the paper, fill
// in the sizes, then set what can be edited.
void CDlgAdvPrintSetup::ShowRecord()
{
    const _stAdvPrintSetup &s = *m_pSetup;
    const double margins[4] = {s.topMargin, s.bottomMargin, s.leftMargin, s.rightMargin};
    for (int i = 0; i < 4; ++i)
        m_margin[i]->setValue(margins[i]);
    m_rowHeight->setValue(s.rowHeight);
    m_copies->setValue(s.defCount);
    (s.direction == 1 ? m_landscape : m_portrait)->setChecked(true);
    m_headFirst->setChecked(s.printHeadFirstPage != 0);
    m_noGrid->setChecked(s.notPrintGridLine != 0);
    m_logo->setChecked(s.printLogo != 0);
    m_logoTop->setText(QString::asprintf("%.2f", s.logoTopMargin));
    m_logoLeft->setText(QString::asprintf("%.2f", s.logoLeftMargin));
    QString title = s.titleCtnt.str(), bottom = s.btmCtnt.str();
    // The edit boxes work with single line feeds, the files with "\r\n"; Save converts back.
    m_title->setPlainText(title.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_bottom->setPlainText(bottom.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // A value outside 0 to 2 checks no button. Save notices when none is checked and keeps the
    // setup's own value.
    if (s.titleAlign >= 0 && s.titleAlign <= 2)
        m_titleAlign[s.titleAlign]->setChecked(true);
    if (s.bottomAlign >= 0 && s.bottomAlign <= 2)
        m_bottomAlign[s.bottomAlign]->setChecked(true);

    const bool receipt = IsReceiptKind();
    {
        // With signals on, selecting the free-size paper would run OnPaperChanged, which clears
        // both size boxes.
        const QSignalBlocker block(m_cbPaper);
        // Receipts and slips are always shown with the free-size paper, whatever paperType says.
        const QString paper = receipt ? QStringLiteral("自定义") : s.paperType.str();
        m_cbPaper->setCurrentIndex(m_cbPaper->findText(paper, Qt::MatchFixedString));
    }
    const bool custom = m_cbPaper->currentText() == QStringLiteral("自定义");
    // A free size, or a paper missing from the list, shows the sizes of the setup. For the rest
    // OnPaperChanged takes them from the table.
    if (custom || m_cbPaper->currentIndex() < 0) {
        m_paperW->setText(QString::number(s.paperWidth, 'g', 10));
        m_paperH->setText(QString::number(s.paperHeight, 'g', 10));
    } else {
        OnPaperChanged();
    }
    // Comes after OnPaperChanged, which sets the state of the size boxes itself. On receipts and
    // slips paper, sizes, direction, header and grid options are all locked.
    m_cbPaper->setEnabled(!receipt);
    m_paperW->setEnabled(!receipt && custom);
    m_paperH->setEnabled(!receipt && custom);
    m_portrait->setEnabled(!receipt);
    m_landscape->setEnabled(!receipt);
    m_headFirst->setEnabled(!receipt);
    m_noGrid->setEnabled(!receipt);
    EnableLogoBoxes();
}

// The free-size entry empties and unlocks the size boxes so that the user must type a size. Other
// papers show the table's size, locked. The leading blank in the text does no harm, as setupAtof
// skips it.
void CDlgAdvPrintSetup::OnPaperChanged()
{
    const int idx = GetPaperIdx(m_cbPaper->currentText());
    if (idx == 8) {
        m_paperW->clear();
        m_paperH->clear();
        m_paperW->setEnabled(true);
        m_paperH->setEnabled(true);
        return;
    }
    m_paperW->setText(QString::asprintf(" %.2f", KP_PaperEntry(idx).widthCm));
    m_paperH->setText(QString::asprintf(" %.2f", KP_PaperEntry(idx).heightCm));
    m_paperW->setEnabled(false);
    m_paperH->setEnabled(false);
}

void CDlgAdvPrintSetup::EnableLogoBoxes()
{
    m_logoTop->setEnabled(m_logo->isChecked());
    m_logoLeft->setEnabled(m_logo->isChecked());
}

// A refused save leaves the dialog open with the entries as typed.
void CDlgAdvPrintSetup::accept()
{
    if (Save())
        QDialog::accept();
}

// Returns true only when everything was stored. The caller's setup is replaced at the very end, so
// a refusal at any point leaves it as it was.
bool CDlgAdvPrintSetup::Save()
{
    // Saving without having been shown needs the controls, since the values are read from them.
    if (!m_inited)
        OnInitDialog();
    auto refuse = [](const QString &text, QWidget *focus = nullptr) {
        KP_AfxMessageBox(text, 0x40);
        if (focus)
            focus->setFocus();
        return false;
    };
    const QString file = SettingsFile(*m_pSetup);
    if (!CKpConfig::EnsureFile(file, 1))
        return refuse(QStringLiteral("无法打开配置文件，保存失败"));

    // Everything is taken and checked before anything is written.
    _stAdvPrintSetup n = *m_pSetup;
    n.defPrinter = m_cbPrinter->currentText();
    n.topMargin = setupAtof(m_margin[0]->text());
    n.bottomMargin = setupAtof(m_margin[1]->text());
    n.leftMargin = setupAtof(m_margin[2]->text());
    n.rightMargin = setupAtof(m_margin[3]->text());
    n.defCount = kpmodcfg::ToInt(m_copies->text());
    n.paperType = m_cbPaper->currentText();
    n.paperWidth = setupAtof(m_paperW->text());
    n.paperHeight = setupAtof(m_paperH->text());
    // Empty or unreadable sizes count as 0 and are refused here too. The focus moves only if the
    // width box can be edited.
    if (n.paperWidth <= 0 || n.paperHeight <= 0)
        return refuse(QStringLiteral("纸型中的宽度和高度必须大于0！"), m_paperW->isEnabled() ? m_paperW : nullptr);
    n.rowHeight = kpmodcfg::ToInt(m_rowHeight->text());
    if (n.rowHeight < 1)
        return refuse(QStringLiteral("行高必须大于0！"), m_rowHeight);
    n.autoLoadTemplate = 1;
    n.direction = m_landscape->isChecked() ? 1 : 0;
    // -1 stands for "no button checked" and is replaced by the setup's previous value below, so it
    // isn't taken from the buttons as a real alignment.
    n.titleAlign = n.bottomAlign = -1;
    for (int i = 0; i < 3; ++i) {
        if (m_titleAlign[i]->isChecked())
            n.titleAlign = i;
        if (m_bottomAlign[i]->isChecked())
            n.bottomAlign = i;
    }
    if (n.titleAlign < 0)
        n.titleAlign = m_pSetup->titleAlign;
    if (n.bottomAlign < 0)
        n.bottomAlign = m_pSetup->bottomAlign;
    n.notPrintGridLine = m_noGrid->isChecked() ? 1 : 0;
    n.printHeadFirstPage = m_headFirst->isChecked() ? 1 : 0;
    n.printLogo = m_logo->isChecked() ? 1 : 0;
    n.logoTopMargin = setupAtof(m_logoTop->text());
    n.logoLeftMargin = setupAtof(m_logoLeft->text());
    if (n.logoTopMargin < 0 || n.logoLeftMargin < 0)
        return refuse(QStringLiteral("打印企业标识（LOGO）的上边距和左边距不能小于0！"), m_logoTop);
    // Converted before the length check, so each line break counts as two characters towards the
    // 1023.
    const QString title = m_title->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    if (title.size() > kTextMax)
        return refuse(QStringLiteral("标题内容长度不能超过 %1 个字符！").arg(kTextMax), m_title);
    const QString bottom = m_bottom->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    if (bottom.size() > kTextMax)
        return refuse(QStringLiteral("表底内容长度不能超过 %1 个字符！").arg(kTextMax), m_bottom);
    n.titleCtnt = title;
    n.btmCtnt = bottom;

    // The text files, each to a new file renamed over the old once both are written.
    QSaveFile ttl(setupNative(TextFile(n, true))), btm(setupNative(TextFile(n, false)));
    // The folder is created if needed and both texts are written in full before either is
    // committed. A QSaveFile destroyed without commit leaves the old file in place.
    const bool textsOk = QDir().mkpath(QFileInfo(ttl.fileName()).path()) && ttl.open(QIODevice::WriteOnly)
                         && btm.open(QIODevice::WriteOnly) && ttl.write(setupTextBytes(title)) == title.size() * 2
                         && btm.write(setupTextBytes(bottom)) == bottom.size() * 2;
    if (!textsOk || !ttl.commit() || !btm.commit())
        return refuse(QStringLiteral("无法打开配置文件，保存失败"));

    kp::sys::IniFile ini;
    // Loaded first, so that the new values are put on top of what the file already holds.
    ini.load(setupNative(file));
    auto put = [&](const char *key, const QString &v) { ini.setValue(kMain, QLatin1String(key), v); };
    put("defPrinter", n.defPrinter);
    put("topMargin", fmt1(n.topMargin));
    put("bottomMargin", fmt1(n.bottomMargin));
    put("leftMargin", fmt1(n.leftMargin));
    put("rightMargin", fmt1(n.rightMargin));
    put("defCount", QString::number(n.defCount));
    put("paperType", n.paperType);
    // Sizes are stored only for the free-size paper, as applyStoredSetup reads them for no other.
    // The text goes in as typed, without rounding.
    if (GetPaperIdx(n.paperType) == 8) {
        put("paperWidth", m_paperW->text());
        put("paperHeight", m_paperH->text());
    }
    // Without this the next load would stop at the defaults and ignore the values written here.
    put("autoLoadTemplate", QStringLiteral("1"));
    put("rowHeight", QString::number(n.rowHeight));
    put("direction", QString::number(n.direction));
    put("titleAlign", QString::number(n.titleAlign));
    put("bottomAlign", QString::number(n.bottomAlign));
    put("notPrintGridLine", QString::number(n.notPrintGridLine));
    put("printHeadFirstPage", QString::number(n.printHeadFirstPage));
    put("printLogo", QString::number(n.printLogo));
    put("logoTopMargin", m_logoTop->text());
    put("logoLeftMargin", m_logoLeft->text());
    if (!ini.save(setupNative(file)))
        return refuse(QStringLiteral("无法打开配置文件，保存失败"));
    // Makes this printer the shared default, which chooseSetupPrinter offers to other receipts and
    // slips that have no printer of their own.
    if (IsReceiptKind())
        CKpConfig::SetConfigString(InterMainFile(), kMain, QStringLiteral("defSTPrinter"), n.defPrinter);
    *m_pSetup = n;
    return true;
}

// Turns a setup into device settings. Centimetres become hundredths: 21 cm gives 2100, rounded
// rather than cut so that a floating-point error can't lose a unit. Width and length are not
// swapped for landscape, only the orientation says so. A count of 0 or less still gives one copy.
KpDevMode KP_DevModeOfSetup(const _stAdvPrintSetup &setup)
{
    KpDevMode dm;
    dm.paperCode = KP_PaperEntry(GetPaperIdx(setup.paperType)).devCode;
    dm.paperWidth = int(std::lround(setup.paperWidth * 100));
    dm.paperLength = int(std::lround(setup.paperHeight * 100));
    dm.formName = setup.paperType;
    dm.orientation = setup.direction == 1 ? KP_DMORIENT_LANDSCAPE : KP_DMORIENT_PORTRAIT;
    dm.copies = qMax(1, setup.defCount);
    return dm;
}

// Returns 1 when the user confirmed and the setup was saved, 0 on cancel or a null setup.
int KP_OpenAdvPrintCfg(_stAdvPrintSetup *setup, QWidget *parent)
{
    if (!setup)
        return 0;
    CDlgAdvPrintSetup dlg(setup, parent);
    return dlg.exec() == QDialog::Accepted ? 1 : 0;
}

// Fills the setup without showing the dialog; 0 only for a null setup.
int KP_GetPrinterCfg(_stAdvPrintSetup *setup)
{
    return setup ? CDlgAdvPrintSetup::LoadSetup(*setup) : 0;
}
