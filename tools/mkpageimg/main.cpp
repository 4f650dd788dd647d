// mkpageimg OUTDIR DESCRIPTION
// Draws each picture of the description into OUTDIR under its name (PNG content; the pages name
// them ".gif", and the browser goes by the content).
//
// Description lines (a line starting with "#" is a comment):
//   NAME SIZE GLYPH #RRGGBB [#RRGGBB]     (SIZE: N for a square, or WxH)
// GLYPH: plus minus cross left check pencil printer disk refresh boxout boxin door lines
//        rowplus rowminus magnifier undo eraser desk folder folderopen page docfolder chart gear
//        bell envelope database logo dot uparrow info person dleft dright users key windows switch
//        power flag; backgrounds band band2 strip; vgrad fills the picture with a vertical
//        gradient from the first colour to the second.
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Glyph = std::function<void(QPainter &, const QColor &)>;

// Glyphs are drawn on a 16 x 16 grid and scaled to the picture's size.
QPen pen(const QColor &c, double w = 2.0) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void arrow(QPainter &p, QPointF from, QPointF to, const QColor &c)
{
    p.setPen(pen(c));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // u is the unit vector along the shaft, n the one at right angles to it. For "left", (13, 8)
    // to (4, 8): d = (-9, 0), u = (-1, 0), n = (0, -1). The tip comes to (2.5, 8) and the two back
    // corners to (7.5, 4.5) and (7.5, 11.5), a head 5 long and 7 wide.
    const QPointF u = d / len, n(-u.y(), u.x());
    QPainterPath head;
    head.moveTo(to + u * 1.5);
    head.lineTo(to - u * 3.5 + n * 3.5);
    head.lineTo(to - u * 3.5 - n * 3.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(head, c);
}

// Base for "rowplus" and "rowminus", which call it first and then stroke their sign over its lower
// right corner. The pen and a white brush stay set on the painter afterwards.
void rowGrid(QPainter &p)
{
    p.setPen(QPen(QColor(0x70, 0x78, 0x88), 1));
    p.setBrush(Qt::white);
    // A pen 1 unit wide centred on a .5 coordinate covers exactly one grid cell (1.5 covers 1 to
    // 2), so these lines stay crisp at 16 x 16. Many glyphs below place their outlines the same
    // way.
    p.drawRect(QRectF(1.5, 3.5, 10, 9));
    p.drawLine(QPointF(1.5, 6.5), QPointF(11.5, 6.5));
    p.drawLine(QPointF(1.5, 9.5), QPointF(11.5, 9.5));
}

// Maps the GLYPH word of a description line to its drawing function. The table is built on the
// first call and shared by later ones. A new glyph needs just an entry here, as draw() finds it by
// key.
const QHash<QString, Glyph> &glyphs()
{
    // Each entry paints back to front, so the order of its calls decides what covers what. An
    // entry may leave pen and brush changed, because draw() makes a new painter for each picture.
    static const QHash<QString, Glyph> g = {
        {"plus", [](QPainter &p, const QColor &c) { p.setPen(pen(c, 2.6)); p.drawLine(QPointF(8, 3), QPointF(8, 13)); p.drawLine(QPointF(3, 8), QPointF(13, 8)); }},
        {"minus", [](QPainter &p, const QColor &c) { p.setPen(pen(c, 2.6)); p.drawLine(QPointF(3, 8), QPointF(13, 8)); }},
        {"cross", [](QPainter &p, const QColor &c) { p.setPen(pen(c, 2.4)); p.drawLine(QPointF(4, 4), QPointF(12, 12)); p.drawLine(QPointF(12, 4), QPointF(4, 12)); }},
        {"left", [](QPainter &p, const QColor &c) { arrow(p, QPointF(13, 8), QPointF(4, 8), c); }},
        {"right", [](QPainter &p, const QColor &c) { arrow(p, QPointF(3, 8), QPointF(12, 8), c); }},
        {"check", [](QPainter &p, const QColor &c) { p.setPen(pen(c, 2.4)); p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)})); }},
        {"pencil", [](QPainter &p, const QColor &c) {
             // darker(130) divides the colour's HSV value by 1.3, so 195 becomes 150; lighter(130)
             // multiplies it. A black base colour stays black either way, and the outlines and
             // shades derived from it then merge with the fill.
             p.setPen(pen(c.darker(130), 1)); p.setBrush(c);
             p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(4, 10), QPointF(11, 3), QPointF(13, 5), QPointF(6, 12)}));
             // The tip reuses three corners of the body, so it exactly covers the pencil's lower
             // end and must come after it.
             p.setBrush(QColor(0xF2, 0xD0, 0x90)); p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(4, 10), QPointF(6, 12)})); }},
        {"printer", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x50, 0x58, 0x66), 1)); p.setBrush(Qt::white); p.drawRect(QRectF(4.5, 1.5, 7, 5));
             // The body starts at y = 5.5 and hides the foot of the sheet, which reaches 6.5; the
             // second sheet then goes over the body.
             p.setBrush(c); p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
             p.setBrush(Qt::white); p.drawRect(QRectF(4.5, 9.5, 7, 5)); }},
        {"disk", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(140), 1)); p.setBrush(c); p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
             p.setBrush(Qt::white); p.drawRect(QRectF(4.5, 1.5, 7, 5)); p.setBrush(QColor(0xDD, 0xE3, 0xEA)); p.drawRect(QRectF(3.5, 9.5, 9, 5)); }},
        {"refresh", [](QPainter &p, const QColor &c) {
             // Qt takes arc angles in sixteenths of a degree, counterclockwise from three o'clock.
             // This arc runs from 60 to 330 degrees, leaving a quarter open on the right; the
             // arrow starts close to its 60 degree end, about (10.5, 3.7).
             p.setPen(pen(c, 2)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
             arrow(p, QPointF(10.5, 3.2), QPointF(12.5, 5.5), c); }},
        {"boxout", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x70, 0x78, 0x88), 1.2)); p.setBrush(Qt::NoBrush); p.drawRect(QRectF(1.5, 6.5, 9, 8));
             // Starts inside the box and leaves through its upper right corner; "boxin" runs the
             // opposite way. Drawn after the box so that the outline doesn't cross the arrow.
             arrow(p, QPointF(6, 10), QPointF(13.5, 2.5), c); }},
        {"boxin", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x70, 0x78, 0x88), 1.2)); p.setBrush(Qt::NoBrush); p.drawRect(QRectF(1.5, 6.5, 9, 8));
             arrow(p, QPointF(14, 2), QPointF(6.5, 9.5), c); }},
        {"door", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x70, 0x58, 0x40), 1)); p.setBrush(QColor(0xC8, 0x96, 0x5A)); p.drawRect(QRectF(1.5, 1.5, 8, 13));
             arrow(p, QPointF(7, 8), QPointF(14.5, 8), c); }},
        {"lines", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x70, 0x78, 0x88), 1)); p.setBrush(Qt::white); p.drawRect(QRectF(2.5, 1.5, 11, 13));
             p.setPen(pen(c, 1.4)); for (double y : {5.0, 8.0, 11.0}) p.drawLine(QPointF(5, y), QPointF(11, y)); }},
        {"rowplus", [](QPainter &p, const QColor &c) { rowGrid(p); p.setPen(pen(c, 2.2)); p.drawLine(QPointF(12.5, 8), QPointF(12.5, 15)); p.drawLine(QPointF(9, 11.5), QPointF(16, 11.5)); }},
        {"rowminus", [](QPainter &p, const QColor &c) { rowGrid(p); p.setPen(pen(c, 2.2)); p.drawLine(QPointF(9, 11.5), QPointF(16, 11.5)); }},
        {"magnifier", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c, 2)); p.setBrush(QColor(0xE8, 0xF1, 0xFF)); p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
             p.setPen(pen(c.darker(130), 2.8)); p.drawLine(QPointF(10, 10), QPointF(14, 14)); }},
        {"undo", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c, 2)); p.setBrush(Qt::NoBrush);
             // The curve doesn't reach its control points: with both at x = 14.5 it bulges to 10 *
             // 0.25 + 14.5 * 0.75, about 13.4, which leaves room for the stroke's width.
             QPainterPath path; path.moveTo(5, 6); path.lineTo(10, 6); path.cubicTo(14.5, 6, 14.5, 13, 10, 13); path.lineTo(6, 13); p.drawPath(path);
             arrow(p, QPointF(7, 6), QPointF(2.5, 6), c); }},
        {"eraser", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(140), 1)); p.setBrush(c);
             p.drawPolygon(QPolygonF({QPointF(2, 10), QPointF(8, 3), QPointF(14, 8), QPointF(9, 14), QPointF(5, 14)}));
             // Repaints the lower part of the body in white, so the given colour remains on the
             // upper part.
             p.setBrush(Qt::white); p.drawPolygon(QPolygonF({QPointF(2, 10), QPointF(5, 7), QPointF(10, 12), QPointF(9, 14), QPointF(5, 14)})); }},
        {"logo", [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
             p.setBrush(QColor(0xF2, 0xA0, 0x2A)); p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
             p.setPen(pen(Qt::white, 2.2)); p.drawPolyline(QPolygonF({QPointF(5.5, 3.8), QPointF(5.5, 11), QPointF(10, 11)})); }},
        {"dot", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(140), 1)); p.setBrush(c); p.drawEllipse(QRectF(3, 3, 10, 10));
             // The highlight is white at alpha 150 of 255, so the dot's own colour shows through
             // it.
             p.setPen(Qt::NoPen); p.setBrush(QColor(255, 255, 255, 150)); p.drawEllipse(QRectF(5, 4.5, 4, 3)); }},
        {"uparrow", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(130), 1)); p.setBrush(Qt::NoBrush); p.drawEllipse(QRectF(1, 1, 14, 14));
             arrow(p, QPointF(8, 12.5), QPointF(8, 3.5), c); }},
        {"info", [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawEllipse(QRectF(1, 1, 14, 14));
             p.setBrush(Qt::white); p.drawEllipse(QRectF(7, 3.2, 2.2, 2.2)); p.drawRoundedRect(QRectF(7, 6.5, 2.2, 6.5), 1, 1); }},
        {"person", [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen); p.setBrush(c); p.drawEllipse(QRectF(5, 1.5, 6, 6));
             // The shoulders peak at y = 15 * 0.25 + 8 * 0.75 = 9.75, not at the control points'
             // 8, which keeps them clear of the head ending at 7.5.
             QPainterPath b; b.moveTo(2, 15); b.cubicTo(2, 8, 14, 8, 14, 15); b.closeSubpath(); p.drawPath(b); }},
        {"dleft", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c, 2)); p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(8, 3), QPointF(3, 8), QPointF(8, 13)}));
             p.drawPolyline(QPolygonF({QPointF(13, 3), QPointF(8, 8), QPointF(13, 13)})); }},
        {"dright", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c, 2)); p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(3, 3), QPointF(8, 8), QPointF(3, 13)}));
             p.drawPolyline(QPolygonF({QPointF(8, 3), QPointF(13, 8), QPointF(8, 13)})); }},
        {"users", [](QPainter &p, const QColor &c) {
             // The rear figure is lighter and has to come first, because the front one overlaps it
             // between x = 7.5 and 10.5.
             p.setPen(Qt::NoPen); p.setBrush(c.lighter(140)); p.drawEllipse(QRectF(9, 2, 5, 5));
             QPainterPath b2; b2.moveTo(7.5, 13); b2.cubicTo(7.5, 7.5, 15.5, 7.5, 15.5, 13); b2.closeSubpath(); p.drawPath(b2);
             p.setBrush(c); p.drawEllipse(QRectF(2.5, 3.5, 6, 6));
             QPainterPath b; b.moveTo(0.5, 15.5); b.cubicTo(0.5, 8.5, 10.5, 8.5, 10.5, 15.5); b.closeSubpath(); p.drawPath(b); }},
        {"key", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c, 2.2)); p.setBrush(Qt::NoBrush); p.drawEllipse(QRectF(1.5, 1.5, 6.5, 6.5));
             p.drawLine(QPointF(7, 7), QPointF(14, 14)); p.drawLine(QPointF(11, 11), QPointF(13.5, 8.5)); p.drawLine(QPointF(13, 13), QPointF(15, 11)); }},
        {"windows", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x50, 0x58, 0x66), 1)); p.setBrush(Qt::white); p.drawRect(QRectF(4.5, 1.5, 10, 8));
             p.setBrush(QColor(0xDD, 0xE3, 0xEA)); p.drawRect(QRectF(1.5, 5.5, 10, 9));
             p.setPen(pen(c, 1.8)); p.drawLine(QPointF(4, 8), QPointF(9, 13)); p.drawLine(QPointF(9, 8), QPointF(4, 13)); }},
        {"switch", [](QPainter &p, const QColor &c) {
             arrow(p, QPointF(2, 5), QPointF(13, 5), c); arrow(p, QPointF(14, 11), QPointF(3, 11), c.darker(120)); }},
        {"power", [](QPainter &p, const QColor &c) {
             // From 120 degrees over a span of 300 the arc ends at 60, so the gap is centred on
             // the top, where the bar goes through.
             p.setPen(pen(c, 2.2)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(2, 2.5, 12, 12), 120 * 16, 300 * 16);
             p.drawLine(QPointF(8, 1.5), QPointF(8, 8)); }},
        {"flag", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x70, 0x58, 0x40), 1.6)); p.drawLine(QPointF(3, 1.5), QPointF(3, 15));
             p.setPen(Qt::NoPen); p.setBrush(c);
             // The cloth begins at x = 3.8, the right edge of the pole: centre 3 plus half of its
             // 1.6 width.
             p.drawPolygon(QPolygonF({QPointF(3.8, 2), QPointF(14, 4.5), QPointF(3.8, 9)})); }},
        // navigation bar pictures
        {"desk", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(150), 1)); p.setBrush(c); p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1, 1);
             p.setBrush(QColor(0xDD, 0xEE, 0xFF)); p.drawRect(QRectF(3, 4, 10, 6));
             p.setBrush(c.darker(130)); p.drawRect(QRectF(6.5, 11.5, 3, 2)); p.drawRect(QRectF(4.5, 13.5, 7, 1.5)); }},
        {"folder", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(150), 1)); p.setBrush(c.darker(110));
             p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(14.5, 5), QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
             // The front starts at 6.5, below the back's edge at 5, so a darker strip and the tab
             // stay visible above it.
             p.setBrush(c); p.drawRect(QRectF(1.5, 6.5, 13, 7)); }},
        {"folderopen", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(150), 1)); p.setBrush(c.darker(115));
             p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(13.5, 5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
             p.setBrush(c.lighter(110));
             p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)})); }},
        {"page", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(140), 1)); p.setBrush(Qt::white);
             p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5), QPointF(12.5, 14.5), QPointF(3.5, 14.5)}));
             p.setBrush(c); p.drawEllipse(QRectF(6, 7, 4, 4)); }},
        {"docfolder", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x70, 0x78, 0x88), 1)); p.setBrush(Qt::white); p.drawRect(QRectF(5.5, 1.5, 8, 9));
             p.setPen(pen(c, 1)); for (double y : {4.0, 6.5}) p.drawLine(QPointF(7.5, y), QPointF(11.5, y));
             // The folder has fixed colours and hides the bottom of the sheet; the given colour
             // affects just the two text lines.
             p.setPen(pen(QColor(0xA0, 0x78, 0x20), 1)); p.setBrush(QColor(0xF0, 0xC8, 0x50)); p.drawRect(QRectF(1.5, 7.5, 13, 7)); }},
        {"chart", [](QPainter &p, const QColor &c) {
             p.setPen(pen(QColor(0x70, 0x78, 0x88), 1)); p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5)); p.drawLine(QPointF(1.5, 1.5), QPointF(1.5, 14.5));
             p.setPen(Qt::NoPen); p.setBrush(c);
             // Top plus height is 14 for each bar (8 + 6, 4 + 10, 6 + 8), the upper edge of the
             // 1-unit axis centred on 14.5. Keep that sum when changing a bar.
             p.drawRect(QRectF(3.5, 8, 2.5, 6)); p.drawRect(QRectF(7.5, 4, 2.5, 10)); p.setBrush(c.darker(130)); p.drawRect(QRectF(11.5, 6, 2.5, 8)); }},
        {"gear", [](QPainter &p, const QColor &c) {
             p.setPen(Qt::NoPen); p.setBrush(c);
             // save() and restore() bring back the untransformed grid for each tooth; otherwise
             // the shifts and turns would add up. A tooth spans 4 to 7 units from the centre and
             // the disc drawn next has radius 5, so 2 units stick out.
             for (int i = 0; i < 8; ++i) { p.save(); p.translate(8, 8); p.rotate(i * 45); p.drawRect(QRectF(-1.3, -7, 2.6, 3)); p.restore(); }
             // The hub is painted white, not cut out, so it shows as white on a coloured page.
             p.drawEllipse(QRectF(3, 3, 10, 10)); p.setBrush(Qt::white); p.drawEllipse(QRectF(6, 6, 4, 4)); }},
        {"bell", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(140), 1)); p.setBrush(c);
             QPainterPath b; b.moveTo(3, 12); b.cubicTo(4.5, 10, 3.5, 3, 8, 3); b.cubicTo(12.5, 3, 11.5, 10, 13, 12); b.closeSubpath(); p.drawPath(b);
             p.drawEllipse(QRectF(6.5, 12, 3, 3)); p.drawLine(QPointF(8, 1.5), QPointF(8, 3)); }},
        {"envelope", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(140), 1)); p.setBrush(Qt::white); p.drawRect(QRectF(1.5, 3.5, 13, 9));
             p.setPen(pen(c, 1.4)); p.drawPolyline(QPolygonF({QPointF(2, 4), QPointF(8, 9), QPointF(14, 4)})); }},
        {"database", [](QPainter &p, const QColor &c) {
             p.setPen(pen(c.darker(150), 1)); p.setBrush(c);
             // The rectangle runs between the centre lines of the two ellipses, y = 4 and y = 13,
             // which round off its ends. The lid comes last to cover the rectangle's top edge.
             p.drawRect(QRectF(2.5, 4, 11, 9)); p.drawEllipse(QRectF(2.5, 11, 11, 4)); p.setBrush(c.lighter(130)); p.drawEllipse(QRectF(2.5, 2, 11, 4));
             p.setPen(pen(c.darker(150), 1)); p.drawArc(QRectF(2.5, 6.5, 11, 4), 180 * 16, 180 * 16); }},
        // backgrounds: drawn on the 16 x 16 grid stretched over the picture
        {"band", [](QPainter &p, const QColor &c) {
             // Gradient coordinates are grid units too, so 0 to 16 spans the picture whatever its
             // height. The edge line below scales as well: 0.6 units are 1.2 pixels in a picture
             // 32 high.
             QLinearGradient g(0, 0, 0, 16); g.setColorAt(0, c.lighter(125)); g.setColorAt(1, c.darker(108));
             p.fillRect(QRectF(0, 0, 16, 16), g); p.fillRect(QRectF(0, 15.4, 16, 0.6), c.darker(130)); }},
        {"band2", [](QPainter &p, const QColor &c) {   // upper half: selected, lower half: hover
             // The two halves have separate gradients and edge lines, so each is complete when
             // shown alone.
             QLinearGradient a(0, 0, 0, 8); a.setColorAt(0, c.lighter(140)); a.setColorAt(1, c);
             p.fillRect(QRectF(0, 0, 16, 8), a); p.fillRect(QRectF(0, 7.7, 16, 0.3), c.darker(130));
             QLinearGradient b(0, 8, 0, 16); b.setColorAt(0, c.lighter(160)); b.setColorAt(1, c.lighter(115));
             p.fillRect(QRectF(0, 8, 16, 8), b); p.fillRect(QRectF(0, 15.7, 16, 0.3), c.darker(120)); }},
        {"strip", [](QPainter &p, const QColor &c) {   // a menu's icon column
             // The column takes 3.5/16 of the width: 35 pixels in a picture 160 wide, with a
             // dividing line of 1.5 pixels.
             p.fillRect(QRectF(0, 0, 16, 16), Qt::white); p.fillRect(QRectF(0, 0, 3.5, 16), c);
             p.fillRect(QRectF(3.5, 0, 0.15, 16), c.darker(120)); }},
    };
    return g;
}

// Checks one split description line, draws it and writes the file. On failure it prints a message
// with the line number and returns false; the checks come before any drawing, so a rejected line
// writes nothing.
bool draw(const QString &outDir, const QStringList &w, int line)
{
    if (w.size() != 4 && w.size() != 5) {
        std::fprintf(stderr, "pageimg:%d: expected NAME SIZE GLYPH #RRGGBB [#RRGGBB]\n", line);
        return false;
    }
    // SIZE is N (a square) or WxH
    const QStringList dims = w.at(1).split(u'x');
    // toInt() gives 0 for text that isn't a number, so the "< 1" test below also catches "abc" and
    // "24x". "24" gives 24 by 24, "160x32" gives 160 by 32, and "1x2x3" fails on its count of
    // parts.
    const int width = dims.at(0).toInt();
    const int height = dims.size() == 2 ? dims.at(1).toInt() : width;
    // Without a fifth word the second colour repeats the first, so it passes the validity test and
    // "vgrad" gives a flat fill. A fifth word is checked for other glyphs too, though they don't
    // use it.
    const QColor colour(w.at(3)), colour2(w.value(4, w.at(3)));
    const bool grad = w.at(2) == QLatin1String("vgrad");
    // "vgrad" has no table entry, so for it this is the end iterator and must not be dereferenced;
    // the branch on grad below ensures that.
    const auto it = glyphs().constFind(w.at(2));
    // Glyphs need at least 8 pixels on the shorter side, while a gradient may be as narrow as
    // 1x30.
    if (dims.size() > 2 || width < 1 || height < 1 || (!grad && qMin(width, height) < 8) || !colour.isValid()
        || !colour2.isValid() || (!grad && it == glyphs().constEnd())) {
        std::fprintf(stderr, "pageimg:%d: bad size, glyph or colour\n", line);
        return false;
    }
    QImage img(width, height, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before smoothed edges are blended
    // onto it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (grad) {
        // No scaling is set in this branch, so the gradient runs in pixels over the real height.
        QLinearGradient g(0, 0, 0, height);
        g.setColorAt(0, colour);
        g.setColorAt(1, colour2);
        p.fillRect(img.rect(), g);
    } else {
        // Scales pen widths along with positions: at 24 x 24 the factor is 1.5 and a 2-unit stroke
        // becomes 3 pixels. In a picture that isn't square the axes differ, 160x32 giving 10 and
        // 2, so shapes are stretched.
        p.scale(width / 16.0, height / 16.0);
        it.value()(p, colour);
    }
    p.end();
    // The format is named explicitly because Qt would otherwise choose it from the file name's
    // suffix. The directory isn't created here, so a missing one ends in this error; a repeated
    // NAME overwrites the earlier picture.
    if (!img.save(outDir + u'/' + w.at(0), "PNG")) {
        std::fprintf(stderr, "pageimg:%d: cannot write %s\n", line, qPrintable(w.at(0)));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the argument count because it removes the options Qt itself knows from argc and
    // argv: "-platform offscreen OUTDIR DESCRIPTION" still leaves argc at 3. That option also
    // serves on machines without a display.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkpageimg OUTDIR DESCRIPTION\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[2]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    QTextStream ts(&in);
    int line = 0, failed = 0;
    while (!ts.atEnd()) {
        // Counted before blank lines and comments are skipped, so the number in a message is the
        // line's position in the description file.
        ++line;
        // Trimming first lets an indented "#" start a comment as well. A "#" further along is
        // ordinary text, as the colours require.
        QString raw = ts.readLine().trimmed();
        if (raw.isEmpty() || raw.startsWith(u'#'))
            continue;
        // Any run of blanks or tabs separates words, so columns can be aligned freely, but a NAME
        // can't contain a space.
        const QStringList w = raw.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // A bad line doesn't stop the run: the rest are still drawn, and one run reports the
        // problems of all lines.
        if (!draw(QString::fromLocal8Bit(argv[1]), w, line))
            ++failed;
    }
    // The count is reduced to 1 because an exit status may keep just its low 8 bits, where 256
    // failures would read as success. Status 2 is kept for wrong usage.
    return failed ? 1 : 0;
}
