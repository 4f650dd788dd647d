/*
 * Builds the about box as a frameless dialog whose face is one bitmap, with texts and links laid
 * over it as CAdvStatic children. The constructor loads the picture and its area table, makes one
 * child per control id, styles the links, then sizes and places the window. The id is also the
 * object name, so Control finds a child by its number and OnCommand receives that same number
 * through the command signal. There is no title bar, so the mouse handlers move the window.
 */
#include "app/AboutDlg.h"

#include "app/ModulePages.h"
#include "core/lists/DlgTextFit.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/lists/AdvStatic.h"

#include <QMouseEvent>
#include <QPainter>

QString KP_RunModeWord()
{
    switch (g_nRunMode) {
    case 1: return QStringLiteral("局域网");
    case 2: return QStringLiteral("网络");
    default: return QStringLiteral("单机");
    }
}

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("2501"));
    setWindowTitle(QStringLiteral("关于") + KP_GetProduct().title);
    m_bmp = KP_LoadBitmap(2202);
    const QList<_stHtArea> areas = KP_LoadAreaTable(2202);
    QFont face(KP_OS_VER_BE_VISTA() ? QStringLiteral("幼圆") : QStringLiteral("黑体"));
    face.setFamilies({face.family(), QStringLiteral("Noto Sans CJK SC")});
    face.setPixelSize(15);
    face.setWeight(QFont::Bold);
    face.setStyleStrategy(QFont::PreferQuality);
    const _stProduct &p = KP_GetProduct();
    // The name shown is just these six characters when the title has them, whatever stands around
    // them; otherwise the whole title is used.
    const qsizetype at = p.title.indexOf(QStringLiteral("装饰装修管理"));
    const QString six = at < 0 ? p.title : p.title.mid(at, 6);
    struct Ctl { int id; QString text; bool link; } ctls[] = {
        {3009, QStringLiteral("感谢您使用本软件"), false},
        {3002, QString(), true},
        {3000, KP_VendorWebPage(), true},
        {3010, QStringLiteral(" %1%2（%3%4）V%5").arg(six, p.edition, QStringLiteral("正式"), KP_RunModeWord(), KP_VersionShort(p.version)), false},
        {3001, KP_VendorMail(), true},
        {2622, QString(), true},
    };
    for (const Ctl &c : ctls) {
        auto *l = new CAdvStatic(this, c.id);
        l->setObjectName(QString::number(c.id));
        // An id without a valid area gets a null rectangle, but the child is still made, because
        // the Control calls below use the result directly.
        const QRect r = KP_AreaRect(areas, c.id);
        l->setGeometry(r.isValid() ? r : QRect());
        l->SetText(c.text);
        if (c.id == 3009 || c.id == 3010)
            l->SetTxtFont(face);
        if (c.link && !c.text.isEmpty())
            l->SetTxtClr(QColor(5, 11, 248));
        connect(l, &CAdvStatic::command, this, &CAboutDlg::OnCommand);
    }
    Control(3002)->SetHLWay(4);
    Control(3002)->SetBmpIDForMove(2207);
    Control(2622)->SetHLWay(4);
    Control(2622)->SetBmpIDForMove(2208);
    Control(3000)->SetHLWay(1);
    Control(3000)->SetUnderLineRect(QRect(QPoint(0, 11), QPoint(105, 11)));
    Control(3001)->SetHLWay(1);
    Control(3001)->SetUnderLineRect(QRect(QPoint(0, 10), QPoint(124, 10)));
    resize(m_bmp.isNull() ? QSize(346, 256) : m_bmp.size());
    KP_AdjustSizeForDPI(this, 2202);
    KP_FitDlgTexts(this);
    // over its owner (the sizing above placed it, so the window system would leave it there)
    if (parent && parent->window()->isVisible())
        move(parent->window()->frameGeometry().center() - rect().center());
}

CAdvStatic *CAboutDlg::Control(int id) const
{
    return findChild<CAdvStatic *>(QString::number(id));
}

void CAboutDlg::OnCommand(int id)
{
    if (id == 3002 || id == 2622)
        accept();
    else if (id == 3000)
        KP_OpenVendorWebPage();
    else if (id == 3001)
        KP_OpenVendorMail();
}

void CAboutDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_bmp.isNull())
        p.drawImage(QPoint(0, 0), m_bmp, QRect(0, 0, width(), height()));
    else
        p.fillRect(rect(), Qt::white);
}

void CAboutDlg::mousePressEvent(QMouseEvent *e)
{
    // dragged by any point of its face
    if (e->button() == Qt::LeftButton)
        m_dragFrom = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

// Uses the offset kept by the press: with the frame at (100,100) and a press at (130,120) it is
// (30,20), so a cursor at (200,200) puts the frame at (170,180).
void CAboutDlg::mouseMoveEvent(QMouseEvent *e)
{
    if (e->buttons() & Qt::LeftButton)
        move(e->globalPosition().toPoint() - m_dragFrom);
}
