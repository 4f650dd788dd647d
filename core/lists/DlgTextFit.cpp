/*
 * Makes the texts of a dialog fit their controls when the fonts measure wider or taller than the
 * layout allowed for. KP_FitDlgTexts walks buttons, statics and labels, and each control that is
 * too small is grown into free room. Statics and labels may then get a slightly smaller font and
 * finally wrapped lines. The tests for fitting are separate from the fixing, and
 * KP_DlgTextsThatDoNotFit uses the same ones to report what remains. Rectangles are in the
 * coordinates of the control's own parent, where the search for free room also takes place.
 */
#include "core/lists/DlgTextFit.h"

#include "core/lists/AdvStatic.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLayout>
#include <QLabel>
#include <QWidget>

namespace {

constexpr int kFitMargin = 6;    // room kept to the dialog's edge
constexpr int kWrapLimit = 4096; // height a wrapped text is measured in

QStringList fitLines(const QString &text) { return text.split(u'\n'); }

// Extra height of the font's line box over its em square: ascent and descent of the CJK fonts
// leave it empty, so a text may spill that far out of a tight control without losing ink.
int fitSlack(const QFont &f, const QFontMetrics &fm)
{
    // pixelSize is -1 for a font set in points, so the size is converted at 96 dpi: 9 points give
    // 12 pixels. A line box of 16 over that em leaves a slack of 2 on each side.
    const int em = f.pixelSize() > 0 ? f.pixelSize() : int(f.pointSizeF() * 96 / 72);
    return qMax(0, fm.height() - em) / 2;
}

// Tells whether w could take the rectangle r without nearing the parent's edge or running into a
// sibling. A widget without a parent has nothing to collide with.
bool fitFreeRoom(const QWidget *w, const QRect &r)
{
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return true;
    if (r.left() < kFitMargin / 2 || r.top() < 0 || r.right() > parent->width() - kFitMargin
        || r.bottom() > parent->height() - kFitMargin / 2)
        return false;
    for (const QObject *o : parent->children()) {
        const auto *c = qobject_cast<const QWidget *>(o);
        // isHidden is true only for widgets hidden explicitly, so siblings count even while the
        // dialog itself is not yet shown.
        if (!c || c == w || c->isWindow() || c->isHidden() || c->geometry().isEmpty())
            continue;
        // A sibling that already overlaps the control is no obstacle; only a new overlap refuses
        // the rectangle.
        if (c->geometry().intersects(r) && !c->geometry().intersects(w->geometry()))
            return false;
    }
    return true;
}

// Works the alignment back from the text origin, as a static stores no alignment. In a control 100
// wide with a 40 wide text, an x of 30 reads as centred and 60 as right. A text that fills the
// control tells nothing and counts as left.
Qt::Alignment fitAlignmentOf(const CAdvStatic *s)
{
    const QFontMetrics fm(s->GetTxtFont());
    int w = 0;
    for (const QString &line : fitLines(s->GetText()))
        w = qMax(w, fm.horizontalAdvance(line));
    const int x = s->GetTxtOrg().x();
    if (x <= 1 || w >= s->width())
        return Qt::AlignLeft;
    return qAbs(x - (s->width() - w) / 2) <= 1 ? Qt::AlignHCenter : Qt::AlignRight;
}

void fitPlace(CAdvStatic *s, Qt::Alignment align)
{
    const QFontMetrics fm(s->GetTxtFont());
    const QSize need = KP_StaticTextSize(s);
    // KP_StaticTextSize includes the horizontal origin, so it is taken off again to get the width
    // of the text alone.
    const int w = need.width() - qMax(0, s->GetTxtOrg().x());
    int x = 0;
    if (align & Qt::AlignHCenter)
        x = (s->width() - w) / 2;
    else if (align & Qt::AlignRight)
        x = s->width() - w;
    const int lines = s->GetWordWrap() ? qMax(1, need.height() / qMax(1, fm.lineSpacing())) : int(fitLines(s->GetText()).size());
    // Several lines start at the top; a single line is centred vertically.
    const int y = lines > 1 ? 0 : (s->height() - fm.height()) / 2;
    s->SetTxtOrg(QPoint(qMax(0, x), y));
}

// Widens r to width w inside the parent, growing on the side the alignment leaves open.
QRect fitWider(const QRect &r, int w, Qt::Alignment align)
{
    QRect out = r;
    const int grow = w - r.width();
    if (align & Qt::AlignRight)
        out.setLeft(r.left() - grow);
    else if (align & Qt::AlignHCenter)
        out.adjust(-grow / 2, 0, grow - grow / 2, 0);
    else
        out.setWidth(w);
    return out;
}

} // namespace

// The width counts from the control's left edge and so includes a positive text origin, while the
// height is of the text only. Wrapped text is measured in the width left after the origin.
QSize KP_StaticTextSize(const CAdvStatic *s)
{
    const QFontMetrics fm(s->GetTxtFont());
    const QPoint org = s->GetTxtOrg();
    if (s->GetWordWrap()) {
        const QRect b = fm.boundingRect(QRect(0, 0, qMax(1, s->width() - qMax(0, org.x())), kWrapLimit),
                                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s->GetText());
        return QSize(qMax(0, org.x()) + b.width(), b.height());
    }
    const QStringList lines = fitLines(s->GetText());
    int w = 0;
    for (const QString &line : lines)
        w = qMax(w, fm.horizontalAdvance(line));
    return QSize(qMax(0, org.x()) + w, int(lines.size() - 1) * fm.lineSpacing() + fm.height());
}

bool KP_StaticTextFits(const CAdvStatic *s)
{
    if (s->GetText().trimmed().isEmpty())
        return true;
    const QSize need = KP_StaticTextSize(s);
    const int slack = fitSlack(s->GetTxtFont(), QFontMetrics(s->GetTxtFont()));
    const int top = s->GetTxtOrg().y();
    // The slack forgives overhang at top and bottom but not in width. A 16 high text at y -1 with
    // slack 2 fits a control 14 high, since 1 >= 0 and 13 <= 14.
    return need.width() <= s->width() && top + slack >= 0 && top + need.height() - slack <= s->height();
}

// Rich text is not measured and counts as fitting. A wrapped label is judged by height, an
// unwrapped one by its widest line.
bool KP_LabelTextFits(const QLabel *l)
{
    if (l->text().trimmed().isEmpty() || l->textFormat() == Qt::RichText)
        return true;
    const QRect cr = l->contentsRect();
    const QFontMetrics fm(l->font());
    if (l->wordWrap())
        return l->heightForWidth(l->width()) <= l->height() + fitSlack(l->font(), fm);
    int w = 0;
    for (const QString &line : fitLines(l->text()))
        w = qMax(w, fm.horizontalAdvance(line));
    return w <= cr.width();
}

// Tries the least visible change first: more width, then a font one pixel smaller with more width,
// then the old font with wrapped lines. A text that fits already is left as it is.
void KP_FitDlgStatic(CAdvStatic *s, Qt::Alignment align)
{
    if (KP_StaticTextFits(s))
        return;
    const QRect start = s->geometry();
    auto widen = [&] {
        const int w = KP_StaticTextSize(s).width() - qMax(0, s->GetTxtOrg().x());
        // Growth is computed from the starting rectangle, so a second attempt does not add to the
        // first.
        const QRect r = fitWider(start, w, align);
        if (r.width() > start.width() && fitFreeRoom(s, r)) {
            s->setGeometry(r);
            fitPlace(s, align);
        }
        return KP_StaticTextFits(s);
    };
    // With the origin at 0 the test sees the text's own width, without the offset that placed it.
    s->SetTxtOrg(QPoint(0, s->GetTxtOrg().y()));
    if (widen())
        return;
    const QFont font = s->GetTxtFont();
    // A 10 pixel font may go to 9 but no lower. A font set in points reports -1 and skips this
    // step.
    if (font.pixelSize() > 9) {
        QFont smaller = font;
        smaller.setPixelSize(font.pixelSize() - 1);
        s->SetTxtFont(smaller);
        s->setGeometry(start);
        fitPlace(s, align);
        if (widen())
            return;
        s->SetTxtFont(font);
    }
    // lines at the widest free width, the control grown down, else up
    s->setGeometry(start);
    // Searches from the widest rectangle down in steps of 4 pixels. With a parent 300 wide and a
    // left edge at 20 the first try is 274; if none is free the starting width stays.
    for (int w = s->parentWidget() ? s->parentWidget()->width() - kFitMargin - start.left() : start.width();
         w > start.width(); w -= 4) {
        if (fitFreeRoom(s, QRect(start.topLeft(), QSize(w, start.height())))) {
            s->setGeometry(QRect(start.topLeft(), QSize(w, start.height())));
            break;
        }
    }
    // Wrapping and the zero origin must be set before the height is measured, because both decide
    // where lines break.
    s->SetWordWrap(1);
    s->SetTxtOrg(QPoint(0, 0));
    const QRect wide = s->geometry();
    const int h = KP_StaticTextSize(s).height();
    QRect down = wide;
    down.setHeight(qMax(h, wide.height()));
    QRect up = down;
    up.moveBottom(wide.bottom());
    if (fitFreeRoom(s, down))
        s->setGeometry(down);
    else if (fitFreeRoom(s, up))
        s->setGeometry(up);
    else
        s->setGeometry(down);
    fitPlace(s, align);
}

void KP_FitDlgLabel(QLabel *l)
{
    if (KP_LabelTextFits(l))
        return;
    const QRect start = l->geometry();
    const QFontMetrics fm(l->font());
    int w = 0;
    for (const QString &line : fitLines(l->text()))
        w = qMax(w, fm.horizontalAdvance(line));
    const Qt::Alignment align = l->alignment() & Qt::AlignHorizontal_Mask;
    // The frame and margins around the contents are added to the text width, since geometry covers
    // them too.
    const QRect r = fitWider(start, w + start.width() - l->contentsRect().width(), align);
    if (fitFreeRoom(l, r)) {
        l->setGeometry(r);
        return;
    }
    QFont f = l->font();
    // Unlike with a static, the smaller font stays when wrapping follows.
    if (f.pixelSize() > 9) {
        f.setPixelSize(f.pixelSize() - 1);
        l->setFont(f);
        if (KP_LabelTextFits(l))
            return;
    }
    l->setWordWrap(true);
    QRect down = start;
    // heightForWidth gives a usable height only once word wrap is on. The label grows down without
    // a check for free room.
    down.setHeight(qMax(start.height(), l->heightForWidth(start.width())));
    l->setGeometry(down);
}

namespace {
// A control that a layout places gets its room from the layout.
bool fitInLayout(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    return p && p->layout() && p->layout()->indexOf(w) >= 0;
}

bool fitButtonFits(const QAbstractButton *b)
{
    return b->text().isEmpty() || b->sizeHint().width() <= b->width();
}
} // namespace

// Buttons go first, so the statics and labels are fitted against the buttons' final places. A
// button without free room keeps its size. Buttons and labels placed by a layout are skipped, as
// the layout would set their geometry again.
void KP_FitDlgTexts(QWidget *dialog)
{
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        if (fitInLayout(b) || fitButtonFits(b))
            continue;
        const QRect r(b->pos(), QSize(b->sizeHint().width(), b->height()));
        if (fitFreeRoom(b, r))
            b->setGeometry(r);
    }
    for (CAdvStatic *s : dialog->findChildren<CAdvStatic *>())
        if (!s->GetText().trimmed().isEmpty())
            KP_FitDlgStatic(s, fitAlignmentOf(s));
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (!fitInLayout(l))
            KP_FitDlgLabel(l);
}

// Returns "object name: text" for each visible control that fails its test, and an empty list when
// none does.
QStringList KP_DlgTextsThatDoNotFit(const QWidget *dialog)
{
    QStringList out;
    // Activating the layout first applies pending geometry, so the sizes compared below are
    // current.
    if (QLayout *lay = dialog->layout())
        lay->activate();
    for (const QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (!b->isHidden() && !fitButtonFits(b))
            out << b->objectName() + QStringLiteral(": ") + b->text();
    for (const CAdvStatic *s : dialog->findChildren<CAdvStatic *>())
        if (!s->isHidden() && !KP_StaticTextFits(s))
            out << s->objectName() + QStringLiteral(": ") + s->GetText();
    for (const QLabel *l : dialog->findChildren<QLabel *>())
        if (!l->isHidden() && !KP_LabelTextFits(l))
            out << l->objectName() + QStringLiteral(": ") + l->text();
    return out;
}
