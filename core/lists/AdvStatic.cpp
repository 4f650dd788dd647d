/*
 * Paints a text or picture control and drives its hover look from mouse events. Move, enter and
 * leave events meet in OnMouseMove, which compares the point with the control and starts or ends
 * the hover. Two flags carry the state: m_bMouseIn says the pointer is inside, m_bHover says the
 * hover look is showing, and for the jumping ways the second ends on a timer while the first
 * stays. Most setters finish in RestorePaint, which clears both flags and schedules a repaint. A
 * left-button release on an enabled control is reported through the command signal.
 */
#include "core/lists/AdvStatic.h"
#include "core/data/KpCoreFuncs.h"
#include "kpCtrl/KpFonts.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>

namespace {
// A function-local static is built on first use, so a registration made during static
// initialisation finds a ready table.
QHash<unsigned, QImage> &bitmaps()
{
    static QHash<unsigned, QImage> s;
    return s;
}
// The number OnTimer expects. Qt's own timer id varies and is kept in m_nTimer; timerEvent
// translates between them.
constexpr int kJumpTimer = 1;

// A registered picture wins over the installed one of the same id, and id 0 gives a null image,
// which paintEvent skips.
QImage bitmapOf(unsigned nID)
{
    if (!nID)
        return QImage();
    const auto it = bitmaps().constFind(nID);
    return it != bitmaps().cend() ? *it : KP_LoadBitmap(nID);
}
} // namespace

CAdvStatic::CAdvStatic(QWidget *pParent, int nID) : QWidget(pParent), m_nID(nID)
{
    m_font = KP_MakePointFont(QStringLiteral(u"宋体"), 90);
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
}

CAdvStatic::~CAdvStatic()
{
    if (m_bCapture)
        releaseMouse();
}

void CAdvStatic::RegisterBitmap(unsigned nID, const QImage &img) { bitmaps().insert(nID, img); }

void CAdvStatic::SetMOCurType(const QCursor &cursor)
{
    m_cursor = cursor;
    m_bHasCursor = true;
}

// Ways as used below: 1 draws an underline, 2 jumps the picture vertically, 3 horizontally, 4 just
// repaints for the hover picture. A non-zero way brings the hand cursor unless a cursor was set
// before.
void CAdvStatic::SetHLWay(int nWay)
{
    m_nHLWay = nWay;
    if (nWay != 0 && !m_bHasCursor)
        SetMOCurType(QCursor(Qt::PointingHandCursor));
}

void CAdvStatic::SetMoveDis(int nDis) { m_nMoveDis = nDis; RestorePaint(); }
void CAdvStatic::SetUnderLineRect(const QRect &rc) { m_rcUnderLine = rc; m_bUnderLineSet = true; RestorePaint(); }
void CAdvStatic::SetText(const QString &strText) { m_strText = strText; RestorePaint(); }
void CAdvStatic::SetTxtTrans(int bTrans) { m_bTxtTrans = bTrans; RestorePaint(); }
void CAdvStatic::SetTxtClr(const QColor &clr) { m_clrText = clr; RestorePaint(); }
void CAdvStatic::SetTxtOrg(const QPoint &pt) { m_ptTxtOrg = pt; RestorePaint(); }
void CAdvStatic::SetRowSpace(int nSpace) { m_nRowSpace = nSpace; RestorePaint(); }
void CAdvStatic::SetAutoAdjustSize(int bAuto) { m_bAutoAdjust = bAuto; RestorePaint(); }
void CAdvStatic::SetWordWrap(int bWrap) { m_bWordWrap = bWrap; RestorePaint(); }
void CAdvStatic::SetTxtFont(const QFont &font) { m_font = font; RestorePaint(); }
void CAdvStatic::SetBmpTrans(int bTrans) { m_bBmpTrans = bTrans; RestorePaint(); }
void CAdvStatic::SetBmpBKClr(const QColor &clr) { m_clrBmpBK = clr; RestorePaint(); }
void CAdvStatic::SetBmpOrg(const QPoint &pt) { m_ptBmpOrg = pt; RestorePaint(); }

void CAdvStatic::SetBmpID(unsigned nID)
{
    m_nBmpID = nID;
    // The image is fetched now and kept, so a picture must be registered before its id is set
    // here; registering it later does not change this control.
    m_bmp = bitmapOf(nID);
    RestorePaint();
}

void CAdvStatic::SetBmpIDForMove(unsigned nID)
{
    m_nBmpIDMove = nID;
    m_bmpMove = bitmapOf(nID);
    RestorePaint();
}

void CAdvStatic::EnableWindow(int bEnable)
{
    m_bEnabled = bEnable ? 1 : 0;
    setEnabled(m_bEnabled);
    RestorePaint();
}

QRect CAdvStatic::rectInParent() const { return geometry(); }

void CAdvStatic::RestorePaint()
{
    m_bMouseIn = 0;
    m_bHover = 0;
    QRect rc = rectInParent();
    // The underline way also refreshes a strip of the parent: a control spanning x 10 to 59 and y
    // 20 to 39 repaints x 8 to 60 and y 20 to 41.
    if (m_nHLWay == 1)
        rc.adjust(-2, 0, 1, 2);
    m_rcLastRestore = rc;
    if (parentWidget())
        parentWidget()->update(rc);
    update();
}

// Shifts the picture origin and widens the parent's repaint area on the side the picture jumps to.
// With way 2 and distance 3, an origin of (5,5) goes to (5,2) on 1, and 0 adds the 3 back.
void CAdvStatic::Move(int bOut)
{
    const int d = bOut ? -m_nMoveDis : m_nMoveDis;
    QRect rc = rectInParent();
    if (m_nHLWay == 3) {
        m_ptBmpOrg.rx() += d;
        rc.adjust(-m_nMoveDis, 0, 0, 0);
    } else if (m_nHLWay == 2) {
        m_ptBmpOrg.ry() += d;
        rc.adjust(0, -m_nMoveDis, 0, 0);
    }
    if (parentWidget())
        parentWidget()->update(rc);
    update();
}

void CAdvStatic::drawBmp(QPainter &p, const QImage &img)
{
    if (m_bBmpTrans != 1) {
        p.drawImage(m_ptBmpOrg, img);
        return;
    }
    // leaves out the pixels of the transparency colour
    QImage masked = img.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison and the match is exact: with the default white key a
    // 255,255,255 pixel vanishes while 254,254,254 stays. The work is done on a converted copy, so
    // the stored image keeps its pixels.
    const QRgb key = m_clrBmpBK.rgb() & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    p.drawImage(m_ptBmpOrg, masked);
}

void CAdvStatic::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_bmp.isNull() && !m_bHover)
        drawBmp(p, m_bmp);
    if (!m_bmpMove.isNull() && m_bHover)
        drawBmp(p, m_bmpMove);
    if (m_nHLWay == 1 && m_bMouseIn) {
        if (!m_bUnderLineSet || m_rcUnderLine.left() == m_rcUnderLine.right()) {
            m_rcUnderLine = rect().adjusted(-2, 0, 1, 1);
            m_bUnderLineSet = true;
        }
        p.setPen(QColor(5, 11, 248));
        p.drawLine(m_rcUnderLine.left(), m_rcUnderLine.bottom(), m_rcUnderLine.right(), m_rcUnderLine.bottom());
    }
    if (!m_strText.isEmpty()) {
        p.setFont(m_font);
        p.setPen(m_clrText);
        // The text area runs from the text origin to the control's bottom right corner, so moving
        // the origin also narrows the width available for wrapping.
        const QRect rc(m_ptTxtOrg, rect().bottomRight());
        if (!m_bTxtTrans)
            p.fillRect(rc, palette().color(QPalette::Window));
        p.drawText(rc, Qt::AlignLeft | Qt::AlignTop | (m_bWordWrap ? Qt::TextWordWrap : 0), m_strText);
    }
}

void CAdvStatic::OnMouseMove(const QPoint &pt)
{
    if (!m_bEnabled)
        return;
    if (rect().contains(pt)) {
        if (!m_bMouseIn)
            m_bCapture = 1;
        if (m_bHasCursor)
            setCursor(m_cursor);
        // The hover starts once per entry. After the timer ends a jump m_bMouseIn is still 1, so
        // further moves inside do not start another.
        if (!m_bMouseIn) {
            m_bMouseIn = 1;
            if (!m_bHover) {
                m_bHover = 1;
                if (m_nHLWay == 1 || m_nHLWay == 4) {
                    update();
                } else if (m_nHLWay == 2 || m_nHLWay == 3) {
                    Move(1);
                    if (m_nTimer)
                        killTimer(m_nTimer);
                    m_nTimer = startTimer(150);
                }
            }
        }
    } else {
        if (m_bMouseIn)
            RestorePaint();
        m_bCapture = 0;
        m_bMouseIn = 0;
        unsetCursor();
    }
}

void CAdvStatic::OnTimer(int nIDEvent)
{
    if (nIDEvent != kJumpTimer)
        return;
    m_bHover = 0;
    Move(0);
    if (m_nTimer) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
}

void CAdvStatic::OnLButtonUp(const QPoint &pt)
{
    // Clearing the flags first lets OnMouseMove treat the pointer as newly entered and show the
    // hover look again if it is still inside. The signal goes out last, after the control's own
    // state is settled.
    RestorePaint();
    OnMouseMove(pt);
    emit command(m_nID);
}

void CAdvStatic::mouseMoveEvent(QMouseEvent *e) { OnMouseMove(e->position().toPoint()); }

void CAdvStatic::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_bEnabled)
        OnLButtonUp(e->position().toPoint());
}

void CAdvStatic::enterEvent(QEnterEvent *e) { OnMouseMove(e->position().toPoint()); }
// A point at (-1,-1) lies outside the control's rectangle, so leaving takes the same path as
// moving out.
void CAdvStatic::leaveEvent(QEvent *) { OnMouseMove(QPoint(-1, -1)); }

void CAdvStatic::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_nTimer)
        OnTimer(kJumpTimer);
}
