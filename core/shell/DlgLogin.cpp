/*
 * Shows the login dialog, checks the user against the database or the login server, and prepares
 * the session. The constructor builds the controls, OnInitDialog fills them at the first show, and
 * OnOK runs the login in a fixed order: credentials, rights, branch choice, background services,
 * navigation. Run mode 2 goes through the login server; other modes query the user table directly.
 * The outcome lives in globals (current user, granted masks, selected branches), which Fail clears
 * again, and KP_DisplayLoginDlg turns it into 1 or 0.
 */
#include "core/shell/DlgLogin.h"
#include "platform/html/WebDocument.h"

#include "core/lists/DlgTextFit.h"
#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/shell/LsConnection.h"
#include "core/shell/LsEnv.h"
#include "core/shell/SOInfo.h"
#include "core/base/SysInfo.h"
#include "core/data/DataAgent.h"
#include "core/data/KpEdition.h"
#include "core/data/DbUpgrade.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/data/MD5Checksum.h"
#include "core/save/OpLog.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/lists/AdvListCtrl.h"
#include "core/lists/AdvStatic.h"
#include "core/devices/DeviceServices.h"
#include "core/devices/SmsSender.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMutexLocker>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {
QString loginQuote(const QString &s)
{
    return CKpString::QuoteValue(s);
}

const QColor kLabelColor(33, 93, 204);
const QColor kButtonColor(2, 43, 118);

// The size is in pixels, so the text keeps its proportion to the fixed dialog layout. The family
// list gives systems without the first font a Chinese fallback. With bold set, weight is ignored.
QFont loginSongti(int px, int weight, bool bold = false)
{
    QFont f(QStringLiteral("宋体"));
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Noto Serif CJK SC")});
    f.setPixelSize(px);
    f.setWeight(bold ? QFont::Bold : QFont::Weight(weight));
    return f;
}

QString initMgrFile()
{
    return g_strAppPath + QStringLiteral("\\config\\sys\\initMgr");
}

_stConnCfg &lsCfg()
{
    return KP_LsConfig();
}

// Index of the first data object (1 or more) whose table is doName, ignoring case; 0 none.
quint32 doIndexOf(const QString &doName)
{
    // The search starts at 1, which leaves 0 free to mean that no data object was found.
    const quint32 n = KP_GetDOCount();
    for (quint32 i = 1; i < n; ++i) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(i);
        if (va && !va->doName.isEmpty() && va->doName.compare(doName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

void permitModuleOf(quint32 doid)
{
    // A negative module index means the data object belongs to no module, and it must not reach
    // the array.
    const int m = KP_GetDOModule(doid);
    if (m >= 0)
        KP_GetModuleArray()[m].permitted = 1;
}

// Text that is no number, zero and negative numbers all give 0, that is, no rights.
quint32 rightsValue(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok && v > 0 ? quint32(v) : 0;
}

// One (doName, rights) pair: set (or OR into) the data object's granted mask.
void grant(const QString &doName, const QString &rights, bool orIn)
{
    const quint32 i = doIndexOf(doName);
    if (!i)
        return;
    _VIEW_ATTR_ *va = KP_GetViewAttr(i);
    const quint32 v = rightsValue(rights);
    const quint32 old = va->granted;
    va->granted = orIn ? (old | v) : v;
    if ((!orIn && v > 0) || (orIn && int(old) <= 0 && int(va->granted) > 0))
        permitModuleOf(i);
}

// Must run before rights are granted, because grant only adds module permissions and never takes
// one back. Without it the rights of an earlier login would show through.
void clearRights()
{
    _st_kpModule_ *mods = KP_GetModuleArray();
    for (quint32 m = 0; mods && m < KP_GetModuleCount(); ++m)
        mods[m].permitted = 0;
    for (quint32 i = 1; i < KP_GetDOCount(); ++i)
        KP_GetViewAttr(i)->granted = 0;
}

// The background services of a refused attempt are stopped again.
void stopBgServices()
{
    StopSmsSenderAndWait();
    // The device hooks are optional and are called only where one is set.
    KpCoreServices &s = KP_Services();
    if (s.closeCardReader)
        s.closeCardReader();
    if (s.closePhoneBox)
        s.closePhoneBox();
}

QString branchNoun()
{
    return g_strSONoun;
}
} // namespace

// ---------------------------------------------------------------------------------------------

CDlgLogin::CDlgLogin(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    const _stProduct &p = KP_GetProduct();
    m_bMulti = p.singleSO ? 0 : 1;
    setObjectName(QStringLiteral("CDlgLogin"));
    setWindowTitle(g_strProductTitle);
    const QString inter = KP_InterMainPath();
    if (m_bMulti) {
        // The choice to remember branches and the last selection come from the local
        // configuration; remembering is on by default. OnInitDialog uses the selection to tick the
        // rows.
        CKpConfig::EnsureFile(inter, 1);
        m_bSaveSOSel = CKpConfig::GetConfigInt(inter, QStringLiteral("main"), QStringLiteral("saveSOSel"), 1);
        CKpConfig::GetConfigStr(inter, QStringLiteral("main"), QStringLiteral("SOListSeled"), m_strSOListSeled, 2048);
    }
    const unsigned bmp = m_bMulti ? 222 : 211;
    m_bmpBg = KP_LoadBitmap(bmp);
    const QSize size = m_bMulti ? QSize(500, 350) : QSize(360, 200);
    // The size must be final before the first control is added, because Du scales every rectangle
    // by the dialog's width and height. Without a background picture the built-in size is used.
    setFixedSize(m_bmpBg.isNull() ? size : m_bmpBg.size());

    const bool M = m_bMulti;
    const auto look = [](CAdvStatic *s, const QFont &f, const QColor &c) {
        s->SetTxtFont(f);
        s->SetTxtClr(c);
        KP_AlignStaticText(s, Qt::AlignLeft);
    };
    // The ids given here are what the click handler at the end of the constructor tells the
    // controls apart by.
    m_stcTitle = AddStatic(1168, QStringLiteral("登录"), QRect(12, 4, 25, 8));
    // the desktop's task bar and window lists name it as its own caption does
    setWindowTitle(QStringLiteral("登录"));
    look(m_stcTitle, loginSongti(12, 400, true), Qt::white);
    m_stcClose = AddStatic(1169, QString(), M ? QRect(238, 3, 8, 7) : QRect(169, 3, 8, 7));
    KP_SetDlgCloseMark(m_stcClose, m_bmpBg.isNull());
    m_stcUser = AddStatic(1166, QStringLiteral("用户名："), M ? QRect(98, 29, 24, 9) : QRect(56, 35, 24, 9));
    m_stcPwd = AddStatic(1167, QStringLiteral("密  码："), M ? QRect(98, 44, 24, 9) : QRect(56, 51, 24, 9));
    for (CAdvStatic *s : {m_stcUser, m_stcPwd})
        look(s, loginSongti(12, 400, true), kLabelColor);
    m_edtUser = new QLineEdit(this);
    m_edtUser->setObjectName(QStringLiteral("1031"));
    m_edtUser->setGeometry(Du(M ? QRect(126, 28, 64, 9) : QRect(85, 34, 42, 9)));
    m_edtPwd = new QLineEdit(this);
    m_edtPwd->setObjectName(QStringLiteral("1032"));
    m_edtPwd->setEchoMode(QLineEdit::Password);
    m_edtPwd->setGeometry(Du(M ? QRect(126, 43, 64, 9) : QRect(85, 50, 42, 9)));
    m_fontEdit = QFont(QStringLiteral("Arial"));
    m_fontEdit.setPixelSize(16);
    m_fontEdit.setWeight(QFont::Medium);
    m_fontEdit.setStyleStrategy(QFont::PreferAntialias);
    for (QLineEdit *e : {m_edtUser, m_edtPwd}) {
        e->setFont(m_fontEdit);
        e->setFrame(true);
        // The filter lets the dialog see Enter and F1 before the edit box does.
        e->installEventFilter(this);
    }
    m_stcOK = AddStatic(1011, QStringLiteral("确 定"), M ? QRect(200, 27, 27, 11) : QRect(134, 33, 26, 10));
    m_stcCancel = AddStatic(1012, QStringLiteral("取 消"), M ? QRect(200, 42, 27, 11) : QRect(134, 49, 26, 10));
    for (CAdvStatic *s : {m_stcOK, m_stcCancel}) {
        look(s, loginSongti(12, 500), kButtonColor);
        KP_SetDlgButton(s, 212);
        // These buttons are static controls, so they need a focus policy of their own to be
        // reached with Tab.
        s->setFocusPolicy(Qt::StrongFocus);
        s->installEventFilter(this);
    }
    m_stcHint = AddStatic(1139, QString(), M ? QRect(90, 62, 140, 7) : QRect(30, 75, 140, 7));
    look(m_stcHint, loginSongti(12, 500), Qt::black);

    if (M) {
        m_stcSOPrompt = AddStatic(1165, QStringLiteral("请选择要管理的分部："), QRect(16, 82, 110, 9));
        look(m_stcSOPrompt, loginSongti(12, 500), Qt::black);
        m_stcSelAll = AddStatic(1182, QStringLiteral("全选"), QRect(135, 82, 20, 9));
        m_stcClearAll = AddStatic(1183, QStringLiteral("全部清除"), QRect(153, 82, 30, 9));
        for (CAdvStatic *s : {m_stcSelAll, m_stcClearAll}) {
            look(s, loginSongti(12, 400), QColor(5, 11, 248));
            s->SetHLWay(1);
        }
        m_stcSelAll->SetUnderLineRect(QRect(QPoint(0, 13), QPoint(24, 13)));
        m_stcClearAll->SetUnderLineRect(QRect(QPoint(0, 13), QPoint(49, 13)));
        // The leading blanks of the text leave room for the tick, which is drawn at the left edge.
        m_stcSaveSOSel = AddStatic(1162, QStringLiteral("    记住选择"), QRect(186, 82, 46, 7));
        look(m_stcSaveSOSel, loginSongti(12, 400), Qt::black);
        m_stcSaveSOSel->SetMOCurType(QCursor(Qt::PointingHandCursor));
        KP_EnsureDlgBitmap(208, KP_DlgTickMark());
        // Centres the 11-pixel mark: a control 14 pixels high puts it at y = 1.
        m_stcSaveSOSel->SetBmpOrg(QPoint(0, (m_stcSaveSOSel->height() - 11) / 2));
        m_lstSO = new CAdvListCtrl(this);
        m_lstSO->SetDlgCtrlID(1056);
        m_lstSO->setObjectName(QStringLiteral("1056"));
        m_lstSO->setGeometry(Du(QRect(14, 91, 222, 72)));
        m_lstSO->installEventFilter(this);   // Enter in the list logs in as elsewhere
        m_lstSO->SetRowHeight(18);
    }
    // One handler serves all static controls by id. It has to follow the last AddStatic call,
    // since controls added later would not be connected.
    for (CAdvStatic *s : findChildren<CAdvStatic *>(Qt::FindDirectChildrenOnly)) {
        connect(s, &CAdvStatic::command, this, [this](int id) {
            if (id == 1011)
                OnOK();
            else if (id == 1012 || id == 1169)
                OnCancel();
            else if (id == 1162)
                OnSaveSOSel();
            else if (id == 1182)
                OnSelectAllSO();
            else if (id == 1183)
                OnClearAllSO();
        });
    }
    ShowSaveMark();
}

CDlgLogin::~CDlgLogin() = default;

// Converts dialog units to pixels by the real size of the dialog. At 500 by 350 the larger form
// has 2 pixels a unit, so (200, 27, 27, 11) becomes (400, 54, 54, 22); a bigger background picture
// stretches the layout with it. Fractions are cut off.
QRect CDlgLogin::Du(const QRect &r) const
{
    // The templates come out at two pixels a dialog unit, the size of the face pictures.
    const double sx = width() / (m_bMulti ? 250.0 : 180.0), sy = height() / (m_bMulti ? 175.0 : 100.0);
    return QRect(int(r.x() * sx), int(r.y() * sy), int(r.width() * sx), int(r.height() * sy));
}

CAdvStatic *CDlgLogin::AddStatic(int id, const QString &text, const QRect &du)
{
    return KP_AddDlgStatic(this, id, text, Du(du));
}

CAdvStatic *CDlgLogin::Static(int id) const
{
    return KP_DlgStatic(this, id);
}

void CDlgLogin::ShowSaveMark()
{
    // Only the form with the branch list has this control; bitmap 0 shows no tick.
    if (m_stcSaveSOSel)
        m_stcSaveSOSel->SetBmpID(m_bSaveSOSel ? 208 : 0);
}

QString CDlgLogin::HintText() const
{
    return m_stcHint->GetText();
}

QString CDlgLogin::SOPromptText() const
{
    return m_stcSOPrompt ? m_stcSOPrompt->GetText() : QString();
}

int CDlgLogin::SOCount() const
{
    return m_lstSO ? m_lstSO->GetItemCount() : 0;
}

void CDlgLogin::SetSOChecked(int row, bool on)
{
    if (m_lstSO && row >= 0)
        m_lstSO->CheckItem(quint32(row), on ? 1 : 0);
}

bool CDlgLogin::IsSOChecked(int row) const
{
    return m_lstSO && row >= 0 && m_lstSO->IsItemChecked(quint32(row));
}

QString CDlgLogin::InitMgrID()
{
    // The variable carries the built-in default into the configuration read.
    QString v = QStringLiteral("admin");
    CKpConfig::GetConfigStr(initMgrFile(), QStringLiteral("main"), QStringLiteral("userID"), v, 64);
    return v;
}

QString CDlgLogin::InitMgrPassword()
{
    QString v = QStringLiteral("qorvt");
    CKpConfig::GetConfigStr(initMgrFile(), QStringLiteral("main"), QStringLiteral("password"), v, 64);
    return v;
}

// Looks for a whole id in a list where each id is followed by a comma. In "01,02," the id "02" is
// found through ",02,", while "2" is not, since no entry begins there. The last comparison handles
// a list of just one id.
bool CDlgLogin::SavedSelectionHas(const QString &s, const QString &id)
{
    const QString t = id + u',';
    if (t.size() < s.size())
        return s.startsWith(t) || s.endsWith(u',' + t) || s.contains(u',' + t);
    return s == t;
}

void CDlgLogin::showEvent(QShowEvent *e)
{
    // Filling is left to the first show, because it may need the configuration and the database.
    // The flag keeps a later show from overwriting what the user typed.
    if (!m_bInitDone)
        OnInitDialog();
    QDialog::showEvent(e);
    KP_StartupMark("login");
}

static QString initMgrHint()
{
    return QStringLiteral("             提示：初次使用请用系统管理员“%1”登录，初始密码为“%2”。")
        .arg(CDlgLogin::InitMgrID(), CDlgLogin::InitMgrPassword());
}

// Fills the boxes and the hint, centres the dialog and, in the larger form, loads the branch list.
// Before the first real use, the initial administrator's data is filled in and OK takes the focus,
// so that Enter alone logs in. A result of 0 means the login server's configuration is missing and
// the program is told to exit.
int CDlgLogin::OnInitDialog()
{
    m_bInitDone = true;
    if (!m_bmpBg.isNull() && m_bmpBg.width() != width())
        KP_AdjustSizeForDPI(this, m_bmpBg.size());
    const QString hint = QStringLiteral("提示：在用户名一栏输入用户名或用户编号都可以。");
    if (g_nRunMode == 2) {
        if (!ReadLsConfig()) {
            if (CKpCoreApp *app = CKpCoreApp::instance())
                app->Exit(1);
            return 0;
        }
        m_edtUser->setText(lsCfg().field[2]);
        m_edtPwd->setText(lsCfg().field[3]);
        // nobody has logged in through the login server here yet: the first use's hint, as directly
        if (lsCfg().field[2].trimmed().isEmpty()) {
            m_stcHint->SetText(initMgrHint());
            m_edtUser->setText(InitMgrID());
            m_edtPwd->setText(InitMgrPassword());
            m_stcOK->setFocus();
        } else {
            m_stcHint->SetText(hint);
            m_edtUser->setFocus();
        }
    } else if (IsInitialSetupDone()) {
        m_stcHint->SetText(hint);
        m_edtUser->setFocus();
    } else {
        m_stcHint->SetText(initMgrHint());
        m_edtUser->setText(InitMgrID());
        m_edtPwd->setText(InitMgrPassword());
        m_stcOK->setFocus();
    }
    // The hint has its final text by now, so the fitting measures the right string. The branch
    // prompt changes later and is fitted again on its own.
    KP_FitDlgTexts(this);
    if (QScreen *scr = screen())
        move(scr->availableGeometry().center() - rect().center());

    if (!m_bMulti)
        return 1;
    if (!CKpCoreApp::LoadSOInfo(1))
        return 1;
    // The list holds id and name in turn, so n is twice the number of branches and n == 2 means
    // exactly one.
    const int n = int(g_arrSOList.size());
    const _VIEW_ATTR_ *so = KP_GetViewAttr(KP_GetProduct().soDOID);
    if (n == 0)
        m_stcSOPrompt->SetText(QStringLiteral("现在还没有%1，请登录后首先录入").arg(so ? so->caption : QString()));
    else if (n == 2)
        m_stcSOPrompt->SetText(QStringLiteral("只有如下%1可供管理：").arg(branchNoun()));
    else
        m_stcSOPrompt->SetText(QStringLiteral("请选择要管理的%1：").arg(branchNoun()));
    KP_FitDlgStatic(m_stcSOPrompt);

    // Two text columns after the row number: the first two fields of the branch data object.
    _st_AdvLCColsInfo cols[2];
    // The field list can be read only once the data object is loaded. If loading fails, the
    // columns stay without titles but the rows still appear.
    if (const _st_adbdd_field_ *f = KP_CoreEnsureDOLoaded(KP_GetProduct().soDOID) ? GetDOFields(KP_GetProduct().soDOID) : nullptr) {
        cols[0].title = f->fldCNName;
        cols[0].name = f->fldName;
        if (f->next) {
            cols[1].title = f->next->fldCNName;
            cols[1].name = f->next->fldName;
        }
    }
    cols[0].width = 90;
    cols[0].align = QStringLiteral("center");
    cols[1].width = 240;
    cols[1].align = QStringLiteral("left");
    for (_st_AdvLCColsInfo &c : cols)
        c.dataKind = 1;
    m_lstSO->Init(cols, 2, 1);
    m_lstSO->SetRowHeight(18);
    // Each step takes one id and name pair: i = 4 is the third branch, shown as number 3 in row 2.
    // The row number occupies column 0, so the id is in column 1 and the name in column 2, where
    // SelectSO reads them back.
    for (int i = 0; i + 1 < n; i += 2) {
        const QString &id = g_arrSOList[i];
        m_lstSO->AddRow({QString::number(i / 2 + 1), id, g_arrSOList[i + 1]}, id);
        if (SavedSelectionHas(m_strSOListSeled, id))
            m_lstSO->CheckItem(quint32(i / 2), 1);
    }
    return 1;
}

void CDlgLogin::paintEvent(QPaintEvent *)
{
    PaintDlgFace(this, m_bmpBg, Du(QRect(0, 0, 0, 14)).height());
}

void CDlgLogin::mousePressEvent(QMouseEvent *e)
{
    DragByBody(this, e);
    QDialog::mousePressEvent(e);
}

bool CDlgLogin::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Enter on the cancel button must cancel. On OK or in the password box it goes
            // straight to OnOK, which reports empty fields itself; elsewhere OnEnter first moves
            // to the empty box.
            if (o == m_stcCancel)
                OnCancel();
            else
                OnEnter(o == m_stcOK || o == m_edtPwd);
            // The key counts as handled; passing it on would let the control or the dialog act on
            // it a second time.
            return true;
        }
        if (ke->key() == Qt::Key_F1) {
            KP_Help(g_nUserDOID, 15);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Enter logs in as OK does once the user is named and the password typed (on OK and in the password
// box always); otherwise it takes the focus to the empty field.
void CDlgLogin::OnEnter(bool always)
{
    if (!always && m_edtUser->text().trimmed().isEmpty()) {
        m_edtUser->setFocus();
        return;
    }
    if (!always && m_edtPwd->text().isEmpty()) {
        m_edtPwd->setFocus();
        return;
    }
    OnOK();
}

void CDlgLogin::keyPressEvent(QKeyEvent *e)
{
    // Reached when the focus is on a control without the event filter.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OnEnter(false);
        return;
    }
    if (e->key() == Qt::Key_F1) {
        KP_Help(g_nUserDOID, 15);
        return;
    }
    QDialog::keyPressEvent(e);
}

// Qt calls this for Escape and for closing the window, so both take the same way out as the cancel
// button. OnCancel ends with done and not with reject, which would call it again.
void CDlgLogin::reject()
{
    OnCancel();
}

void CDlgLogin::OnCancel()
{
    // KP_DisplayLoginDlg also tests the user id, so an empty one marks the login as not done.
    g_strCurrUserID.clear();
    done(QDialog::Rejected);
}

void CDlgLogin::OnSaveSOSel()
{
    m_bSaveSOSel = m_bSaveSOSel ? 0 : 1;
    ShowSaveMark();
    // Saved at once, so the choice is kept even if the login is then cancelled.
    CKpConfig::SetConfigInt(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("saveSOSel"), m_bSaveSOSel);
}

void CDlgLogin::OnSelectAllSO()
{
    for (int i = 0; i < SOCount(); ++i)
        SetSOChecked(i, true);
}

void CDlgLogin::OnClearAllSO()
{
    for (int i = 0; i < SOCount(); ++i)
        SetSOChecked(i, false);
}

// ---------------------------------------------------------------------------------------------

int CDlgLogin::ReadLsConfig()
{
    // Fills the shared connection settings. If that fails, the user may start the configuration
    // tool, but the result is 0 in either case, because the tool's work is not waited for.
    if (CKpConfig::TransCfg(lsCfg(), g_strAppPath, 1))
        return 1;
    if (KP_AfxMessageBox(QStringLiteral("登录软件之前需首先填写登录配置！是否现在填写?"), MB_YESNO | MB_ICONQUESTION)
        == IDYES)
        kpStartConfigTool();
    return 0;
}

// Refuses a program older than its database; an equal or newer program passes. In run mode 2 the
// version comes from the login server's connection, so LsLogin must have succeeded first. Refusals
// found while comparing show their own message, which is why OnOK passes an empty text to Fail.
int CDlgLogin::CheckDbVersion()
{
    QString dbVer;
    if (g_nRunMode == 2)
        dbVer = TheLsConnection().DbVersion();
    else if (!GetDbVer(dbVer))
        return 0;
    auto parse = [](const QString &text, quint32 &out) {
        const QStringList parts = text.split(u'.');
        if (parts.size() != 4)
            return false;
        out = 0;
        for (const QString &s : parts) {
            bool ok = false;
            const int v = s.trimmed().toInt(&ok);
            if (!ok || v < 0 || v > 255)
                return false;
            out = out << 8 | quint32(v);
        }
        return true;
    };
    quint32 prog = 0, db = 0;
    const QString progVer = KP_GetProduct().version;
    if (!parse(progVer, prog)) {
        KP_AfxMessageBox(QStringLiteral("版本%1 格式不正确 ").arg(progVer), MB_ICONINFORMATION);
        return 0;
    }
    if (!parse(dbVer, db)) {
        KP_AfxMessageBox(QStringLiteral("数据库版本错误"), MB_ICONINFORMATION);
        return 0;
    }
    if (prog < db) {
        KP_AfxMessageBox(QStringLiteral("当前运行的软件版本低于数据库的版本，请首先升级软件"), MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}

// Setup counts as done when the initial administrator no longer has the initial password, or when
// any other user exists. A failed query gives 0, and the first-use hint is then shown.
int CDlgLogin::IsInitialSetupDone()
{
    const _VIEW_ATTR_ *user = KP_GetViewAttr(g_nUserDOID);
    const QString table = user && !user->doName.isEmpty() ? user->doName : QStringLiteral("kpUser");
    const QString id = loginQuote(InitMgrID());
    CKpRs rs;
    // The password is compared as its digest, the same form OnOK looks for.
    if (!rs.GetRs(QStringLiteral("select * from %1 where [password]='%2' and [userID]='%3'")
                      .arg(table, CMD5Checksum::DigestHexOfText(InitMgrPassword()), id)))
        return 0;
    if (rs.IsEOF())
        return 1;
    rs.Close();
    if (!rs.GetRs(QStringLiteral("select * from %1 where [userID]<>'%2'").arg(table, id)))
        return 0;
    return rs.IsEOF() ? 0 : 1;
}

// Builds the granted masks afresh: the user's own rights first, then those of the roles added on
// top, so a role can widen rights but never narrow them. The current user id must already be set,
// because the roles are looked up by it. roleSOList returns the roles' branch names, separated by
// commas.
int CDlgLogin::LoadUserRights(CKpRs *rs, QString &roleSOList)
{
    roleSOList.clear();
    clearRights();
    if (g_nRunMode == 2) {
        // The login server delivers names and masks in turn; an odd entry at the end is ignored.
        const QStringList &pairs = TheLsConnection().RightsPairs();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            grant(pairs[i], pairs[i + 1], false);
    } else if (rs && rs->IsOpen()) {
        // OnOK has already tested this record set for its end, so reading starts again from the
        // first row.
        for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
            QString doName, rights;
            if (!rs->GetFldVal(short(0), doName) || !rs->GetFldVal(short(1), rights))
                return 0;
            grant(doName, rights, false);
        }
    }
    // Without a role data object the user's own rights are all there is.
    if (!g_nRoleDOID)
        return 1;

    CKpRs r;
    if (!r.GetRs(QStringLiteral("select roleName from kpUser where userId='%1'  ").arg(loginQuote(g_strCurrUserID))) || r.IsEOF())
        return 0;
    QString roleNames;
    if (!r.GetFldVal(short(0), roleNames))
        return 0;
    // A user without roles is no failure and keeps the rights already granted.
    if (roleNames.isEmpty())
        return 1;
    r.Close();
    const QString names = KP_QuotedList(roleNames.split(u','));
    const bool multi = !KP_GetProduct().singleSO && KP_GetProduct().soDOID;
    const QString soFld = multi ? KP_SONameField() : QString();
    const QString sql = multi && !soFld.isEmpty()
                            ? QStringLiteral("select roleId,%1 from kpRole where roleName in (%2)  ").arg(soFld, names)
                            : QStringLiteral("select roleId from kpRole where roleName in (%1)  ").arg(names);
    // Role names that match no role refuse the login instead of dropping those rights without a
    // word.
    if (!r.GetRs(sql) || r.IsEOF())
        return 0;
    QStringList roleIds;
    for (; !r.IsEOF(); r.MoveNext()) {
        QString id, so;
        if (!r.GetFldVal(short(0), id))
            return 0;
        roleIds << id;
        // The second column is in the result only when the query asked for the branch field.
        if (multi && !soFld.isEmpty()) {
            r.GetFldVal(short(1), so);
            roleSOList += so + u',';
        }
    }
    if (roleSOList.size() > 1)
        roleSOList.chop(1);
    r.Close();
    if (!r.GetRs(QStringLiteral("select doName,rights from kpRoleRights where roleId in (%1)  ").arg(KP_QuotedList(roleIds))))
        return 0;
    for (; !r.IsEOF(); r.MoveNext()) {
        QString doName, rights;
        if (!r.GetFldVal(short(0), doName) || !r.GetFldVal(short(1), rights))
            return 0;
        grant(doName, rights, true);
    }
    return 1;
}

int CDlgLogin::StartBgServices()
{
    return KP_StartBgServices();
}

// ---------------------------------------------------------------------------------------------

void CDlgLogin::Fail(const QString &text, int servicesStarted)
{
    // The log row is written before the user's id and name are cleared, so a refusal after the
    // user row was read still carries them. An empty text shows no message, for cases where the
    // user has already been told or has decided himself.
    if (g_nRunMode == 2)
        LsLogout();
    WriteUserLog(QStringLiteral("→登录"), QStringLiteral("失败！"), text);
    // A refused attempt keeps nothing of the user: rights, branches and services go.
    clearRights();
    g_arrSOSelList.clear();
    g_strSOSelIdList.clear();
    g_strSOSelNameList.clear();
    if (servicesStarted)
        stopBgServices();
    g_strCurrUserID.clear();
    g_strCurrUserName.clear();
    if (!text.isEmpty())
        KP_AfxMessageBox(text, MB_ICONINFORMATION);
}

// Takes over the ticked branches after checking each against the names the user may access. On
// refusal the result is 0 and failText says why; it is empty when the user himself chose to go
// back. The global selection is emptied first and set only after every ticked row has passed, so a
// refusal never leaves part of one.
int CDlgLogin::SelectSO(const QString &userSOList, QString &failText)
{
    g_arrSOSelList.clear();
    g_strSOSelIdList.clear();
    g_strSOSelNameList.clear();
    const QString inter = KP_InterMainPath();
    int checked = 0;
    for (int i = 0; i < SOCount(); ++i)
        checked += IsSOChecked(i) ? 1 : 0;
    // An empty branch list asks nothing, so the first branch can still be entered after login.
    // Cancel is the default button, so a hasty Enter does not go on without a branch.
    if (SOCount() > 0 && checked == 0) {
        const QString n = branchNoun();
        if (KP_AfxMessageBox(QStringLiteral("如果不选择“%1”，将无法操作与“%1”相关的数据\n\n确定不选择“%1”吗？ ").arg(n),
                             MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) {
            failText.clear();
            return 0;
        }
        if (m_bSaveSOSel)
            CKpConfig::SetConfigString(inter, QStringLiteral("main"), QStringLiteral("SOListSeled"), QString());
    }
    QString selection;
    QStringList pairs;
    for (int i = 0; i < SOCount(); ++i) {
        if (!IsSOChecked(i))
            continue;
        const QString id = m_lstSO->GetItemText(i, 1), name = m_lstSO->GetItemText(i, 2);
        // Whole names of the comma-separated list only.
        if (!KP_SOListHasName(userSOList, name)) {
            failText = QStringLiteral(" 您没有访问%1 “%2”的权限！ ").arg(branchNoun(), name);
            return 0;
        }
        // Every id gets its comma, the last one too; SavedSelectionHas relies on that form at the
        // next start.
        selection += id + u',';
        pairs << id << name;
    }
    g_arrSOSelList = pairs;
    // Must follow the assignment, as the id and name lists are rebuilt for the new selection.
    KP_RebuildSOSelLists();
    if (m_bSaveSOSel)
        CKpConfig::SetConfigString(inter, QStringLiteral("main"), QStringLiteral("SOListSeled"), selection);
    return 1;
}

// Runs the whole login. Each early return leaves the dialog open for another try, except where the
// core initialisation failed. From the version check up to the branch choice refusals go through
// Fail, which undoes what was set so far.
void CDlgLogin::OnOK()
{
    CKpCoreApp *app = CKpCoreApp::instance();
    // Without a finished core initialisation nobody logs in; the frame then ends the program.
    if (app && ((!app->InitDone() && !app->WaitInitEvent(-1)) || app->InitResult() != 1)) {
        g_strCurrUserID.clear();
        done(QDialog::Rejected);
        return;
    }
    const QString userName = m_edtUser->text();
    const QString password = m_edtPwd->text();
    if (!KP_CheckFilled(m_edtUser, QStringLiteral("请输入用户名！")))
        return;
    if (!KP_CheckFilled(m_edtPwd, QStringLiteral("请输入密码！")))
        return;
    const QString digest = CMD5Checksum::DigestHexOfText(password);
    const bool multi = m_bMulti && KP_GetProduct().soDOID;
    const QString soFld = multi ? KP_SONameField() : QString();
    QString userSOList;
    CKpRs rights;

    if (g_nRunMode == 2) {
        if (lsCfg().field[1].startsWith(u'0') && !ReadLsConfig())
            return;
        int newClient = 0;
        // A refusal by the server ends here without Fail, since no user data has been set yet.
        // Only the need for a newer client gets a message from this method.
        if (!LsLogin(userName, lsCfg().field[1], lsCfg().field[4], digest, &newClient, 0)) {
            if (newClient)
                KP_AfxMessageBox(QStringLiteral("服务器已升级到更高的版本，需要升级客户端才能登录。"), MB_ICONINFORMATION);
            return;
        }
        if (!CheckDbVersion())
            return Fail(QString(), 0);
        if (g_pDataAgent)
            g_pDataAgent->Connect();
        // A database made by another build has other tables: nothing here would work on it.
        if (!KP_CheckServerSchema())
            return Fail(QString(), 0);
        // The user row of the id the server confirmed.
        QString confirmed = TheLsConnection().LoginResult().value(QStringLiteral("userID"));
        if (confirmed.isEmpty())
            confirmed = userName;
        CKpRs u;
        QString id, name;
        // Id and name are read by position, columns 0 and 2 of the user table, so this depends on
        // the order of its columns. The branch list is read by field name, and only when several
        // branches are managed.
        if (!u.GetRs(QStringLiteral("select * from [kpUser] where [userID]='%1'").arg(loginQuote(confirmed))) || u.IsEOF()
            || !u.GetFldVal(short(0), id) || !u.GetFldVal(short(2), name)
            || (multi && !soFld.isEmpty() && !u.GetFldVal(soFld, userSOList)))
            return Fail(QStringLiteral("获取允许权限信息失败"), 0);
        g_strCurrUserID = id;
        g_strCurrUserName = name;
        if (!LoadSysInfo())
            return Fail(QStringLiteral("加载系统信息失败！"), 0);
    } else {
        if (!CheckDbVersion())
            return Fail(QString(), 0);
        const _VIEW_ATTR_ *user = KP_GetViewAttr(g_nUserDOID);
        const QString table = user && !user->doName.isEmpty() ? user->doName : QStringLiteral("kpUser");
        CKpRs u;
        // The typed text may be the user's id or name, so it is compared with both. The digest is
        // compared in the query, and a wrong password and an unknown user give the same message.
        if (!u.GetRs(QStringLiteral("select * from %1 where [password]='%2' and ([userID]='%3' or [userName]='%3')")
                         .arg(table, digest, loginQuote(userName))))
            return Fail(QStringLiteral("获取用户信息失败"), 0);
        if (u.IsEOF())
            return Fail(QStringLiteral("用户名或密码错误！"), 0);
        QString id, name;
        if (!u.GetFldVal(short(0), id) || !u.GetFldVal(short(2), name)
            || (multi && !soFld.isEmpty() && !u.GetFldVal(soFld, userSOList)))
            return Fail(QString(), 0);
        g_strCurrUserID = id;
        g_strCurrUserName = name;
        if (!rights.GetRs(QStringLiteral("select doName,rights from kpRights where userId='%1'").arg(loginQuote(id))))
            return Fail(QString(), 0);
        // Having no rights of one's own is final only without roles; otherwise LoadUserRights
        // still has to add theirs.
        if (rights.IsEOF() && !g_nRoleDOID)
            return Fail(QStringLiteral("您还没有被授予任何权限，请联系管理员！"), 0);
    }

    QString roleSOList;
    if (!LoadUserRights(&rights, roleSOList))
        return Fail(QString(), 0);
    // The user may access his own branches and those of his roles: role list "A,B" and own list
    // "C" become "A,B,C".
    if (!roleSOList.isEmpty())
        userSOList = userSOList.isEmpty() ? roleSOList : roleSOList + u',' + userSOList;
    // Run mode 2 also loads the data object information here, once the server login stands.
    if ((g_nRunMode == 2 && app && !app->LoadDOInfo()) || !CKpCoreApp::LoadIdInfo())
        return Fail(QStringLiteral("加载核心数据失败！"), 0);

    // The branch choice is checked before any service starts, so that a refusal leaves none running.
    if (m_bMulti) {
        QString failText;
        if (!SelectSO(userSOList, failText))
            return Fail(failText, 0);
    }

    StartBgServices();
    KpCoreServices &s = KP_Services();
    // The phone box is opened only when its configuration could be loaded.
    if (s.loadPhoneCallCfg && s.loadPhoneCallCfg() && s.openPhoneBox)
        s.openPhoneBox();
    // The services are running by now, so this refusal has to stop them itself; the dialog stays
    // open.
    if (app && !app->OnBeforeLoadNavBar()) {
        stopBgServices();
        clearRights();
        return;
    }
    QWidget *frame = KP_LoginFrame();
    if (s.loadNavPage)
        s.loadNavPage(frame);
    if (s.loadTopBarPage)
        s.loadTopBarPage(frame);

    WriteUserLog(QStringLiteral("→登录"), QStringLiteral("成功"), QString());
    // The dialog closes as accepted only if the application's own start-up step agrees.
    if (!app || app->OnAppInit())
        done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------

_stConnCfg &KP_LsConfig()
{
    // Created at the first call and shared by all callers, so what ReadLsConfig fills in is what
    // OnOK sends to the server.
    static _stConnCfg cfg;
    return cfg;
}

int KP_DisplayLoginDlg(QWidget *frame)
{
    CDlgLogin dlg(frame);
    // the browser engine starts while the user types: the first page made after it takes that page
    kp::html::WebDocument::prepareSpare();
    // Success needs both an accepted dialog and a current user id.
    return dlg.exec() == QDialog::Accepted && !g_strCurrUserID.isEmpty() ? 1 : 0;
}
