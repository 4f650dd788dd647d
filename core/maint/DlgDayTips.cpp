/*
 * Shows tips one at a time from a database whose name, reading position and show switch are kept
 * in an ini file. The constructor builds the controls, opens the database and reads the head and
 * foot of the page; the first show event then makes the browser, unless a page was passed in, and
 * writes the first tip. ShowTip is the one path to the page: it finds the neighbour of m_nCurrTip,
 * hands it to WritePage and stores the new position. Links in a tip come back through
 * OnWebCtrlNotify to OnTipLink, which opens a help topic in their place.
 */
#include "core/maint/DlgDayTips.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/lists/AdvStatic.h"
#include "core/lists/DlgFace.h"
#include "core/maint/DlgFeedback.h"
#include "platform/html/HtmlDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/Gbk.h"
#include "platform/win/MessageBoxService.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

using kp::sys::AppPaths;

namespace {

constexpr unsigned kShowMark = 208;
constexpr int kMainHelpTopic = 10000;
constexpr int kGuideHelpTopic = 10013;

const QString kDtMain = QStringLiteral("main");

// Decodes the file from GBK. One that cannot be opened gives an empty string, so the tip is then
// written without that part.
QString dtReadText(const QString &nativePath)
{
    QFile f(nativePath);
    return f.open(QIODevice::ReadOnly) ? kp::sys::fromGbk(f.readAll()) : QString();
}

} // namespace

QString KP_DayTipsIniPath()
{
    return g_strAppPath + QStringLiteral("\\config\\sys\\dayTips\\daytips.ini");
}

int CDlgDayTips::IsShowDayTips()
{
    const QString ini = KP_DayTipsIniPath();
    if (!CKpConfig::EnsureFile(ini, 1))
        return 0;
    return CKpConfig::GetConfigInt(ini, kDtMain, QStringLiteral("showDayTips"), 0) != 0 ? 1 : 0;
}

CDlgDayTips::CDlgDayTips(QWidget *parent, kp::html::HtmlDocument *page)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_page(page)
{
    setObjectName(QStringLiteral("CDlgDayTips"));
    setWindowTitle(QStringLiteral("每日一帖"));
    m_strIniPath = KP_DayTipsIniPath();
    CKpConfig::EnsureFile(m_strIniPath, 1);
    m_bmpBg = KP_LoadBitmap(205);
    // The size has to be fixed first, because the positions below are worked out from width() and
    // height(). At the fallback of 440 x 320 the first button starts at x = 440 - 238 = 202, y =
    // 320 - 38 = 282.
    setFixedSize(m_bmpBg.isNull() ? QSize(440, 320) : m_bmpBg.size());

    const QFont song = KP_DlgSongti(12, QFont::Normal);
    const QColor blue(2, 43, 118);
    const struct
    {
        int id;
        const char16_t *text;
        unsigned hover;
        int x;
    } buttons[] = {{IDC_PREV, u"上一条", 206, width() - 238},
                   {IDC_NEXT, u"下一条", 207, width() - 162},
                   {IDC_CLOSE, u"关闭", 209, width() - 86}};
    for (const auto &b : buttons) {
        CAdvStatic *s = KP_AddDlgStatic(this, b.id, QString::fromUtf16(b.text), QRect(b.x, height() - 38, 70, 24));
        s->SetTxtFont(KP_DlgSongti(12, QFont::Medium));
        s->SetTxtClr(blue);
        KP_SetDlgButton(s, b.hover);
    }
    const struct
    {
        int id;
        const char16_t *text;
        QRect rect;
        QRect underline;
    } links[] = {{IDC_GUIDE, u"新手入门", QRect(16, height() - 68, 60, 20), QRect(QPoint(0, 16), QPoint(48, 16))},
                 {IDC_FEEDBACK, u"意见反馈", QRect(86, height() - 68, 60, 20), QRect(QPoint(0, 16), QPoint(48, 16))}};
    for (const auto &l : links) {
        CAdvStatic *s = KP_AddDlgStatic(this, l.id, QString::fromUtf16(l.text), l.rect);
        s->SetTxtFont(song);
        s->SetTxtClr(QColor(5, 11, 248));
        s->SetHLWay(1);
        s->SetUnderLineRect(l.underline);
        s->SetMOCurType(QCursor(Qt::PointingHandCursor));
    }
    CAdvStatic *show = KP_AddDlgStatic(this, IDC_SHOW, QStringLiteral("     启动时显示每日一帖"), QRect(16, height() - 36, 170, 20));
    show->SetTxtFont(song);
    show->SetTxtClr(Qt::black);
    show->SetMOCurType(QCursor(Qt::PointingHandCursor));
    KP_EnsureDlgBitmap(kShowMark, KP_DlgTickMark());
    // Centres a mark taken as 11 high: in a control 20 high, (20 - 11) / 2 puts it 4 below the
    // top.
    show->SetBmpOrg(QPoint(2, (show->height() - 11) / 2));
    m_bShowDayTips = IsShowDayTips();
    show->SetBmpID(m_bShowDayTips ? kShowMark : 0);
    // the browser's place
    auto *place = new QWidget(this);
    place->setProperty("ctrlId", IDC_WEBBROWSER);
    place->setGeometry(14, 38, width() - 28, height() - 118);

    // Wires the controls that exist by now; one added after this loop would have its command go
    // unheard.
    for (CAdvStatic *s : findChildren<CAdvStatic *>(Qt::FindDirectChildrenOnly))
        connect(s, &CAdvStatic::command, this, [this](int id) {
            switch (id) {
            case IDC_PREV: OnPrevTip(); break;
            case IDC_NEXT: OnNextTip(); break;
            case IDC_SHOW: OnShowSwitch(); break;
            case IDC_GUIDE: KP_Help(kGuideHelpTopic, 15); break;
            case IDC_FEEDBACK: OnFeedback(); break;
            case IDC_CLOSE: accept(); break;
            default: break;
            }
        });

    QString dbFile;
    // Without a dbFile setting m_bConnected stays 0, and ShowTip then returns at once and leaves
    // the page alone.
    if (CKpConfig::GetConfigStr(m_strIniPath, kDtMain, QStringLiteral("dbFile"), dbFile, 512)) {
        const QString path = g_strAppPath + u'\\' + dbFile;
        // a missing file is no tips database (it is not made empty)
        m_bConnected = QFileInfo::exists(AppPaths::nativePath(path)) && m_agent.SetDbFile(path, 0) && m_agent.ResetConn()
                           ? 1
                           : 0;
        // The position must be known before the first ShowTip, which looks for the tip after it.
        // The default 0 starts a first run at the lowest positive tipId.
        m_nCurrTip = CKpConfig::GetConfigInt(m_strIniPath, kDtMain, QStringLiteral("currTipIdx"), 0);
        const QString folder = QFileInfo(AppPaths::nativePath(m_strIniPath)).absolutePath();
        m_strHead = dtReadText(folder + QStringLiteral("/head"));
        m_strFoot = dtReadText(folder + QStringLiteral("/root"));
    }
    // A given page is there already, so nothing has to wait for the show event, which skips its
    // own start in this case.
    if (m_page)
        ShowTip(1);
}

CDlgDayTips::~CDlgDayTips()
{
    m_agent.CloseConn();
}

CAdvStatic *CDlgDayTips::Static(int id) const
{
    return KP_DlgStatic(this, id);
}

void CDlgDayTips::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // OnFeedback hides and shows the dialog, so this event can come again; the flag prevents a
    // second browser.
    if (m_bStarted || m_page)
        return;
    m_bStarted = true;
    // the browser after the dialog stands: making it waits for its blank page
    QTimer::singleShot(0, this, [this] {
        auto *browser = new CWebBrowserCtrl;
        ReplaceCtrlWithBrowser(this, browser);
        // Must be set before ShowTip: WritePage would otherwise find no target, and the tip would
        // be stored as read without having appeared.
        m_browser = browser;
        ShowTip(1);
        m_bReady = true;
    });
}

// The text is kept for PageText() first, whether or not there is a target. A page given to the
// constructor goes before the browser.
void CDlgDayTips::WritePage(const QString &html)
{
    m_strPage = html;
    if (m_page) {
        m_page->writePage(html);
        return;
    }
    if (m_browser) {
        m_browser->OpenDoc();
        m_browser->WriteHtml(html);
    }
}

// Only the first row is read, so the sort order makes it the nearest tip in the wanted direction.
// With suitable tips 3, 5 and 9 and 9 as the current one, next finds nothing above 9 and wraps to
// 3, while previous gives 5.
void CDlgDayTips::ShowTip(int next)
{
    if (!m_bConnected)
        return;
    // A useEnv of -1 fits every run mode. The edition is pasted between quotes in the statement,
    // hence QuoteValue.
    const QString suits = QStringLiteral("(useEnv=-1 or useEnv=%1) and (feature='全部' or feature='%2')")
                              .arg(g_nRunMode)
                              .arg(CKpString::QuoteValue(KP_GetProduct().edition));
    const QString cols = QStringLiteral("select content, tipId from tips where ") + suits;
    const QString after = next ? QStringLiteral(" and tipId>%1 order by tipId").arg(m_nCurrTip)
                               : QStringLiteral(" and tipId<%1 order by tipId desc").arg(m_nCurrTip);
    const QString all = next ? QStringLiteral(" order by tipId") : QStringLiteral(" order by tipId desc");
    CKpRs rs;
    if (!rs.GetRs(&m_agent, cols + after))
        return;
    // An empty first result means the end was reached; the query without the tipId bound starts
    // again from the other end.
    if (rs.IsEOF() && !rs.GetRs(&m_agent, cols + all))
        return;
    // No tip suits at all: the page and the stored position stay as they are.
    if (rs.IsEOF())
        return;
    QString content, id;
    rs.GetFldVal(short(0), content);
    rs.GetFldVal(short(1), id);
    WritePage(m_strHead + content + m_strFoot);
    m_nCurrTip = id.toInt();
    // Stored at each step and not on closing, so the next opening goes on after this tip however
    // the dialog ends.
    CKpConfig::SetConfigInt(m_strIniPath, kDtMain, QStringLiteral("currTipIdx"), m_nCurrTip);
}

void CDlgDayTips::OnNextTip()
{
    ShowTip(1);
}

void CDlgDayTips::OnPrevTip()
{
    ShowTip(0);
}

// The new state is written to the ini at once. The message comes only on switching off, to say
// which menu brings the tips back.
void CDlgDayTips::OnShowSwitch()
{
    m_bShowDayTips = m_bShowDayTips ? 0 : 1;
    CAdvStatic *s = Static(IDC_SHOW);
    s->SetBmpID(m_bShowDayTips ? kShowMark : 0);
    CKpConfig::SetConfigBool(m_strIniPath, kDtMain, QStringLiteral("showDayTips"), m_bShowDayTips);
    s->update();
    if (!m_bShowDayTips)
        KP_AfxMessageBox(QStringLiteral("您现在关闭了每日一帖功能，如果以后需要重新打开\n\n该功能，请点击【帮助】菜单的【每日一帖】子菜单"),
                         MB_ICONINFORMATION);
}

void CDlgDayTips::OnFeedback()
{
    hide();
    {
        CDlgFeedback dlg(nullptr);
        dlg.exec();
    }
    show();
}

int CDlgDayTips::OnTipLink(const QString &url)
{
    if (url == QLatin1String("about:blank") || url == QLatin1String("about:"))
        return 0;
    QString rest = url;
    // The longer prefix is tested first, since it begins with the shorter one too.
    // "about:blankid=10013" loses 11 characters and leaves "id=10013", which opens topic 10013.
    if (rest.startsWith(QLatin1String("about:blank")))
        rest = rest.mid(11);
    else if (rest.startsWith(QLatin1String("about:")))
        rest = rest.mid(6);
    int topic = kMainHelpTopic;
    bool ok = false;
    // An id that is no number or not above 0 leaves the main help topic in place, as does a doName
    // that KP_FindDO answers with 0.
    if (rest.startsWith(QLatin1String("id="))) {
        const int n = rest.mid(3).toInt(&ok);
        if (ok && n > 0)
            topic = n;
    } else if (rest.startsWith(QLatin1String("doName="))) {
        if (const quint32 idx = KP_FindDO(rest.mid(7)))
            topic = int(idx);
    }
    KP_Help(quint32(topic), 15);
    return 1;
}

qintptr CDlgDayTips::OnWebCtrlNotify(int, const _stWebCtrlNotify *notify)
{
    if (!notify || notify->hdr.code != WBN_BEFORENAVIGATE)
        return 0;
    return OnTipLink(notify->strUrl);
}

void CDlgDayTips::paintEvent(QPaintEvent *)
{
    PaintDlgFace(this, m_bmpBg, windowTitle());
}

void CDlgDayTips::mousePressEvent(QMouseEvent *e)
{
    DragByBody(this, e);
    QDialog::mousePressEvent(e);
}
