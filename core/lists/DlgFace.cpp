/*
 * Sets up and paints the shared look of borderless dialogs and lets them be dragged by their face.
 * Where an installed picture is missing, a drawn one is registered with CAdvStatic under an id,
 * and the control then picks it up by that id, so registering has to come first. Text is placed by
 * measuring it with the control's current font, which means font, size and text must be set before
 * aligning. Dragging is handed to the window system when it accepts, otherwise to a temporary
 * event filter.
 */
#include "core/lists/DlgFace.h"

#include "core/data/KpCoreFuncs.h"
#include "core/lists/AdvStatic.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {
// Ids of the drawn looks of pictures that are not installed.
constexpr unsigned kDrawnButtonFace = 0x7F000001u;
constexpr unsigned kDrawnCloseMark = 0x7F000002u;

// Drawn in 254 white: pure white is the statics' transparency colour.
QImage drawnFace(const QSize &size, int alpha, bool cross)
{
    // An alpha of 0 leaves out the face and draws a near-white cross alone; otherwise the cross is
    // blue. An alpha of 150, used for hover pictures, also gets a stronger border than the 70 of
    // the normal face.
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (alpha) {
        p.setPen(QColor(28, 78, 168, alpha == 150 ? 120 : 70));
        p.setBrush(QColor(254, 254, 254, alpha));
        p.drawRoundedRect(QRectF(img.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    if (cross) {
        p.setPen(QPen(alpha ? QColor(28, 78, 168) : QColor(254, 254, 254), 1.6));
        const QRectF r = QRectF(img.rect()).adjusted(3, 3, -3, -3);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
    return img;
}

} // namespace

// The check comes first because CAdvStatic prefers a registered picture, so registering without it
// would hide the installed one.
void KP_EnsureDlgBitmap(unsigned id, const QImage &drawn)
{
    if (KP_LoadBitmap(id).isNull())
        CAdvStatic::RegisterBitmap(id, drawn);
}

// Looks at direct children only, so a static of the same id inside a nested widget is not found.
// With duplicates the first child wins.
CAdvStatic *KP_DlgStatic(const QWidget *dialog, int id)
{
    for (CAdvStatic *s : dialog->findChildren<CAdvStatic *>(Qt::FindDirectChildrenOnly))
        if (s->GetCtrlID() == id)
            return s;
    return nullptr;
}

// The dialog owns the new static. Geometry and text are set before the alignment because both are
// measured there.
CAdvStatic *KP_AddDlgStatic(QWidget *dialog, int id, const QString &text, const QRect &px)
{
    auto *s = new CAdvStatic(dialog, id);
    s->setObjectName(QString::number(id));
    s->setGeometry(px);
    s->SetText(text);
    KP_AlignStaticText(s, Qt::AlignLeft);
    return s;
}

QFont KP_DlgSongti(int px, QFont::Weight weight)
{
    QFont f(QStringLiteral("宋体"));
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Uses the widest line for the horizontal place and one line's height for the vertical. In a
// control 100 wide, a 40 wide text starts at 30 when centred and at 60 when right aligned; a text
// wider than the control starts at 0. Call it again after changing text, font or size.
void KP_AlignStaticText(CAdvStatic *s, Qt::Alignment align)
{
    const QFontMetrics fm(s->GetTxtFont());
    int w = 0;
    for (const QString &line : s->GetText().split(u'\n'))
        w = qMax(w, fm.horizontalAdvance(line));
    int x = 0;
    if (align & Qt::AlignHCenter)
        x = (s->width() - w) / 2;
    else if (align & Qt::AlignRight)
        x = s->width() - w;
    s->SetTxtOrg(QPoint(qMax(0, x), (s->height() - fm.height()) / 2));
}

void KP_SetDlgButton(CAdvStatic *s, unsigned hoverBmp)
{
    if (KP_LoadBitmap(hoverBmp).isNull()) {
        // the drawn face shows the button on a drawn dialog face too
        CAdvStatic::RegisterBitmap(kDrawnButtonFace, drawnFace(s->size(), 70, false));
        s->SetBmpID(kDrawnButtonFace);
    }
    KP_EnsureDlgBitmap(hoverBmp, drawnFace(s->size(), 150, false));
    s->SetBmpIDForMove(hoverBmp);
    s->SetHLWay(4);
    s->SetMOCurType(QCursor(Qt::PointingHandCursor));
    KP_AlignStaticText(s, Qt::AlignCenter);
}

void PaintDlgFace(QWidget *dialog, const QImage &bg, const QString &title)
{
    // The other overload's painter has ended by the time it returns, which matters because a
    // widget takes only one active painter at a time.
    PaintDlgFace(dialog, bg, 28);
    if (!bg.isNull())
        return;
    QPainter p(dialog);
    p.setPen(Qt::white);
    p.setFont(KP_DlgSongti(13, QFont::Bold));
    // In a dialog 300 wide the title runs from 12 to 272, leaving 28 pixels free at the right.
    p.drawText(QRect(12, 0, dialog->width() - 40, 28), Qt::AlignVCenter | Qt::AlignLeft, title);
}

QImage KP_DlgTickMark()
{
    QImage tick = KP_LoadBitmap(208);
    if (!tick.isNull())
        return tick;
    tick = QImage(12, 11, QImage::Format_ARGB32);
    tick.fill(Qt::transparent);
    QPainter p(&tick);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(2, 43, 118), 2));
    p.drawPolyline(QPolygon({QPoint(1, 5), QPoint(4, 9), QPoint(11, 1)}));
    return tick;
}

// The flag tells that the dialog face has no mark of its own, so a bare cross is drawn as the
// normal picture. The hover picture is set either way.
void KP_SetDlgCloseMark(CAdvStatic *s, bool drawnFace_)
{
    if (drawnFace_) {
        // the face picture that carries the mark is missing
        CAdvStatic::RegisterBitmap(kDrawnCloseMark, drawnFace(s->size(), 0, true));
        s->SetBmpID(kDrawnCloseMark);
    }
    KP_EnsureDlgBitmap(210, drawnFace(s->size(), 150, true));
    s->SetBmpIDForMove(210);
    s->SetHLWay(4);
    s->SetMOCurType(QCursor(Qt::PointingHandCursor));
}

namespace {
// Moves a dialog with the mouse where the window system does not move it: from the press to the
// release, the face keeps its offset to the pointer.
class DlgBodyDrag : public QObject
{
public:
    // Being a child of the dialog, the filter dies with it if the drag never ends.
    DlgBodyDrag(QWidget *dialog, const QPoint &offset) : QObject(dialog), m_dialog(dialog), m_offset(offset)
    {
        dialog->installEventFilter(this);
    }

protected:
    // Moves the dialog so that the press offset stays constant: pressed at (500,300) on a dialog
    // at (400,250), the offset is (100,50), and a pointer at (520,310) puts the dialog at
    // (420,260). These moves are consumed; other events pass on.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != m_dialog)
            return false;
        if (e->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(e);
            if (me->buttons() & Qt::LeftButton) {
                m_dialog->move(me->globalPosition().toPoint() - m_offset);
                return true;
            }
        }
        // A move without the left button means the release went elsewhere, so it ends the drag as
        // well. deleteLater is used because the object is still handling the event.
        if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::Hide
            || (e->type() == QEvent::MouseMove && !(static_cast<QMouseEvent *>(e)->buttons() & Qt::LeftButton)))
            deleteLater();
        return false;
    }

private:
    QWidget *m_dialog;
    QPoint m_offset;
};
} // namespace

// Returns false without side effects for a null dialog, another button or a press on a child, so
// the caller can go on with its own handling.
bool DragByBody(QWidget *dialog, QMouseEvent *e)
{
    if (!dialog || e->button() != Qt::LeftButton)
        return false;
    // A press on a control belongs to the control; only the bare face moves the dialog.
    if (dialog->childAt(e->position().toPoint()))
        return false;
    // The window system's move is tried first; the filter is the fallback when there is no window
    // handle or the request is refused.
    if (QWindow *w = dialog->windowHandle(); w && w->startSystemMove())
        return true;
    new DlgBodyDrag(dialog, e->globalPosition().toPoint() - dialog->pos());
    return true;
}

void PaintDlgFace(QWidget *dialog, const QImage &bg, int titleBand)
{
    QPainter p(dialog);
    if (!bg.isNull()) {
        p.drawImage(QPoint(0, 0), bg);
        return;
    }
    // Drawn face when the interface pictures are not installed.
    const QRect r = dialog->rect();
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0, QColor(236, 244, 253));
    body.setColorAt(1, QColor(205, 222, 245));
    p.fillRect(r, body);
    QLinearGradient title(r.topLeft(), QPoint(0, titleBand));
    title.setColorAt(0, QColor(66, 124, 214));
    title.setColorAt(1, QColor(28, 78, 168));
    p.fillRect(QRect(0, 0, r.width(), titleBand), title);
    p.setPen(QColor(28, 78, 168));
    // A one-pixel outline reaches one pixel beyond the rectangle's size, so width and height are
    // cut by 1 to keep the right and bottom edges inside.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}
