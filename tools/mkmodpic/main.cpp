// mkmodpic OUTDIR DESCRIPTION...
// Draws each picture of a description and writes, beside <id>.png, the table of its clickable
// areas <id>.area: one line "left top right bottom command 0 colour kind 0" per area, in order.
//
// Description lines ("#" starts a comment; texts run to the end of the line):
//   picture ID WIDTH HEIGHT [transparent]   a white picture, or a clear one
//   background #RRGGBB [#RRGGBB]         fill, or a vertical gradient
//   title X Y SIZE TEXT                  bold text
//   label X Y SIZE #RRGGBB TEXT          plain text
//   panel LEFT TOP RIGHT BOTTOM          framed text panel
//   logo X Y SIZE                        the product's mark
//   common home|module|module2           the six common text areas and the contact block
//   box NAME COMMAND X Y STYLE CAPTION   a box of the flow chart (image area, 93 x 24, wider
//                                        or in two lines for a longer caption);
//                                        STYLE info|bill|stat|func
//   lane LEFT TOP RIGHT BOTTOM TITLE     a titled band of the chart; a data object may have a box
//                                        in each lane, never two in one
//   arrow NAME NAME                      an arrow between two boxes
//   text COMMAND LEFT TOP RIGHT BOTTOM PHRASE   a blue phrase (text area)
//   area COMMAND LEFT TOP RIGHT BOTTOM KIND     an area over artwork drawn otherwise
//   legend X Y                           the legend of the box colours
//   tick X1 Y1 X2 Y2 X3 Y3               a tick mark through the three points
//
// The tool refuses a picture whose texts do not fit: a caption keeps the body size (13 px bold) and
// its box grows instead; boxes do not overlap; no arrow runs through a box, a lane title or a
// text; a phrase fits its area.
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLineF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kBoxW = 93;
constexpr int kBoxH = 24;
constexpr quint32 kTextColour = 0xF80B05; // COLORREF of the blue phrases
const QColor kBlue(5, 11, 248);

struct Area
{
    QRect r; // right and bottom one past the last pixel, as the table stores them
    int cmd;
    quint32 colour;
    int kind;
};

struct Lane
{
    QRect r;
    QRect title;
};

struct Picture
{
    int id = 0;
    QImage image;
    QList<Area> areas;
    QHash<QString, QRect> boxes;
    QHash<QString, int> boxCmd;
    QList<Lane> lanes;
    QList<QRect> texts; // rectangles of the texts an arrow must not cross
    QList<QLineF> arrows;
    QStringList problems;
};

constexpr int kCaptionPx = 13;
constexpr int kCaptionPad = 6;     // room left and right of a caption inside its box
constexpr int kOneLineMax = 130;   // widest box of one line; beyond it the caption takes two

// Where a line crosses a rectangle (strictly inside it).
bool lineCrosses(const QLineF &l, const QRectF &r)
{
    const int steps = int(l.length()) + 1;
    for (int i = 1; i < steps; ++i) {
        const QPointF pt = l.pointAt(double(i) / steps);
        if (r.adjusted(1, 1, -1, -1).contains(pt))
            return true;
    }
    return false;
}

QFont font(int px, bool bold = false)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
                   QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(px);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QColor styleColour(const QString &style)
{
    if (style == QLatin1String("bill"))
        return QColor(0x3B, 0x7D, 0xD8);
    if (style == QLatin1String("stat"))
        return QColor(0xE8, 0x8A, 0x1A);
    if (style == QLatin1String("info"))
        return QColor(0x3E, 0xA5, 0x5B);
    return QColor(0x8A, 0x8F, 0x99);
}

QRect tableRect(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

void drawPhrase(QPainter &p, const QRect &r, const QString &text)
{
    QFont f = font(qMax(10, r.height() - 5));
    f.setUnderline(true);
    p.setFont(f);
    p.setPen(kBlue);
    p.drawText(r, Qt::AlignCenter | Qt::TextDontClip, text);
}

void addText(Picture &pic, QPainter &p, int cmd, const QRect &r, const QString &phrase)
{
    drawPhrase(p, r, phrase);
    pic.areas.append({r, cmd, kTextColour, 1});
    pic.texts.append(r);
    QFont f = font(qMax(10, r.height() - 5));
    if (QFontMetrics(f).horizontalAdvance(phrase) > r.width() + 2)
        pic.problems << QStringLiteral("the phrase %1 is wider than its area").arg(phrase);
}

QLineF drawArrow(QPainter &p, const QRect &a, const QRect &b)
{
    QPointF from, to;
    if (b.left() > a.right()) {
        from = QPointF(a.right() + 1, a.center().y());
        to = QPointF(b.left() - 1, b.center().y());
    } else if (b.right() < a.left()) {
        from = QPointF(a.left() - 1, a.center().y());
        to = QPointF(b.right() + 1, b.center().y());
    } else if (b.top() > a.bottom()) {
        from = QPointF(a.center().x(), a.bottom() + 1);
        to = QPointF(b.center().x(), b.top() - 1);
    } else {
        from = QPointF(a.center().x(), a.top() - 1);
        to = QPointF(b.center().x(), b.bottom() + 1);
    }
    p.setPen(QPen(QColor(0x70, 0x78, 0x88), 1.5));
    p.drawLine(from, to);
    const double ang = std::atan2(to.y() - from.y(), to.x() - from.x());
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(to - QPointF(std::cos(ang - 0.45) * 8, std::sin(ang - 0.45) * 8));
    head.lineTo(to - QPointF(std::cos(ang + 0.45) * 8, std::sin(ang + 0.45) * 8));
    head.closeSubpath();
    p.fillPath(head, QColor(0x70, 0x78, 0x88));
    return QLineF(from, to);
}

void drawCommon(Picture &pic, QPainter &p, const QString &variant)
{
    const bool home = variant == QLatin1String("home");
    const bool m2 = variant == QLatin1String("module2");
    // bottom strip with the quick-start and feedback icons and the contact block
    p.fillRect(QRect(0, 500, pic.image.width(), pic.image.height() - 500), QColor(0xEE, 0xF2, 0xF8));
    p.setPen(QColor(0xC8, 0xD0, 0xDC));
    p.drawLine(0, 500, pic.image.width(), 500);
    auto icon = [&](int x, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRect(x, 512, 16, 16));
    };
    icon(216, QColor(0x3E, 0xA5, 0x5B));
    icon(383, QColor(0xE8, 0x8A, 0x1A));
    p.setBrush(Qt::NoBrush);
    p.setFont(font(13, true));
    p.setPen(QColor(0x33, 0x3A, 0x48));
    p.drawText(QRect(520, 508, 300, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("联系我们"));
    p.setFont(font(12));
    p.drawText(QRect(540, 529, 42, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("网站："));
    p.drawText(QRect(540, 547, 42, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("邮箱："));

    addText(pic, p, 3000, tableRect(582, 529, 689, 543), QStringLiteral("访问官方网站"));
    addText(pic, p, 3001, tableRect(583, 548, 715, 560), QStringLiteral("发送服务邮件"));
    addText(pic, p, 2630, tableRect(238, 512, 290, m2 ? 529 : 528), QStringLiteral("新手上路"));
    addText(pic, p, 2631, tableRect(m2 ? 404 : 405, 512, 456, 528), QStringLiteral("意见反馈"));
    if (home) {
        addText(pic, p, 2611, tableRect(232, 429, 300, 446), QStringLiteral("使用帮助"));
        addText(pic, p, 2632, tableRect(548, 430, 571, 446), QStringLiteral("官网"));
    } else {
        addText(pic, p, 2611, tableRect(234, 441, 301, 457), QStringLiteral("使用帮助"));
        addText(pic, p, 2632, tableRect(549, 443, 570, 455), QStringLiteral("官网"));
    }
    p.setFont(font(12));
    p.setPen(QColor(0x44, 0x4C, 0x5A));
    const int y = home ? 430 : 442;
    p.drawText(QRect(40, y, 190, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("遇到问题请查看"));
    p.drawText(QRect(304, y, 242, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("，或到官方网站查看更多资料："));
}

bool writeArea(const QString &path, const Picture &pic)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&f);
    for (const Area &a : pic.areas)
        out << a.r.left() << ' ' << a.r.top() << ' ' << a.r.right() + 1 << ' ' << a.r.bottom() + 1 << ' ' << a.cmd
            << " 0 " << a.colour << ' ' << a.kind << " 0\n";
    return true;
}

int fail(const QString &file, int line, const QString &why)
{
    std::fprintf(stderr, "%s:%d: %s\n", qPrintable(file), line, qPrintable(why));
    return 1;
}

int draw(const QString &path, const QString &outDir)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(path, 0, QStringLiteral("cannot read"));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    Picture pic;
    std::unique_ptr<QPainter> p;
    int n = 0;
    for (QString line : lines) {
        ++n;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString &op = w.first();
        auto num = [&](int i) { return i < w.size() ? w.at(i).toInt() : 0; };
        auto rest = [&](int from) { return w.mid(from).join(QLatin1Char(' ')); };
        auto need = [&](int count) { return w.size() >= count; };
        if (op == QLatin1String("picture")) {
            if (!need(4))
                return fail(path, n, QStringLiteral("picture ID WIDTH HEIGHT"));
            pic.id = num(1);
            const bool clear = w.value(4) == QLatin1String("transparent");
            pic.image = QImage(num(2), num(3), clear ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            pic.image.fill(clear ? QColor(Qt::transparent) : QColor(Qt::white));
            p = std::make_unique<QPainter>(&pic.image);
            p->setRenderHint(QPainter::Antialiasing);
            p->setRenderHint(QPainter::TextAntialiasing);
            continue;
        }
        if (!p)
            return fail(path, n, QStringLiteral("picture must come first"));
        if (op == QLatin1String("background")) {
            const QColor a(w.value(1)), b(w.value(2, w.value(1)));
            QLinearGradient g(0, 0, 0, pic.image.height());
            g.setColorAt(0, a);
            g.setColorAt(1, b);
            p->fillRect(pic.image.rect(), g);
        } else if (op == QLatin1String("title") && need(5)) {
            p->setFont(font(num(3), true));
            p->setPen(QColor(0x1F, 0x3A, 0x68));
            p->drawText(QPoint(num(1), num(2)), rest(4));
        } else if (op == QLatin1String("label") && need(6)) {
            const QFont f = font(num(3));
            p->setFont(f);
            p->setPen(QColor(w.at(4)));
            p->drawText(QPoint(num(1), num(2)), rest(5));
            const QFontMetrics fm(f);
            pic.texts.append(QRect(num(1), num(2) - fm.ascent(), fm.horizontalAdvance(rest(5)), fm.height()));
        } else if (op == QLatin1String("panel") && need(5)) {
            const QRect r = tableRect(num(1), num(2), num(3), num(4));
            p->setPen(QColor(0xC8, 0xD0, 0xDC));
            p->setBrush(QColor(255, 255, 255, 200));
            p->drawRoundedRect(r, 6, 6);
            p->setBrush(Qt::NoBrush);
        } else if (op == QLatin1String("logo") && need(4)) {
            const QRect r(num(1), num(2), num(3), num(3));
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0x1F, 0x6F, 0xC8));
            p->drawEllipse(r);
            p->setBrush(QColor(0xF2, 0xA0, 0x2A));
            p->drawEllipse(r.adjusted(r.width() / 2, r.height() / 2, 0, 0));
            p->setBrush(Qt::NoBrush);
            p->setFont(font(num(3) * 2 / 3, true));
            p->setPen(Qt::white);
            p->drawText(r, Qt::AlignCenter, QStringLiteral("L"));
        } else if (op == QLatin1String("common") && need(2)) {
            drawCommon(pic, *p, w.at(1));
        } else if (op == QLatin1String("box") && need(7)) {
            if (pic.boxes.contains(w.at(1)))
                return fail(path, n, QStringLiteral("box %1 twice").arg(w.at(1)));
            const QString caption = rest(6);
            const QFont f = font(kCaptionPx, true);
            const QFontMetrics fm(f);
            const int one = fm.horizontalAdvance(caption) + 2 * kCaptionPad;
            QString text = caption;
            QRect r(num(3), num(4), qMax(kBoxW, one), kBoxH);
            if (one > kOneLineMax) {
                // two lines, broken in the middle (before an opening bracket when there is one)
                qsizetype at = caption.indexOf(u'（');
                if (at <= 0)
                    at = (caption.size() + 1) / 2;
                text = caption.left(at) + u'\n' + caption.mid(at);
                const int wide = qMax(fm.horizontalAdvance(caption.left(at)), fm.horizontalAdvance(caption.mid(at)));
                r.setWidth(qMax(kBoxW, wide + 2 * kCaptionPad));
                r.setHeight(2 * fm.lineSpacing() + 4);
                if (r.width() > kOneLineMax + 40)
                    return fail(path, n, QStringLiteral("the caption %1 does not fit two lines").arg(caption));
            }
            for (auto it = pic.boxes.cbegin(); it != pic.boxes.cend(); ++it)
                if (it.value().intersects(r))
                    pic.problems << QStringLiteral("box %1 overlaps box %2").arg(w.at(1), it.key());
            pic.boxes.insert(w.at(1), r);
            pic.boxCmd.insert(w.at(1), num(2));
            const QColor c = styleColour(w.at(5));
            p->setPen(c.darker(130));
            p->setBrush(c);
            p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            p->setBrush(Qt::NoBrush);
            p->setFont(f);
            p->setPen(Qt::white);
            p->drawText(r, Qt::AlignCenter, text);
            pic.areas.append({r, num(2), 0, 2});
        } else if (op == QLatin1String("lane") && need(6)) {
            const QRect r = tableRect(num(1), num(2), num(3), num(4));
            p->setPen(QColor(0xD6, 0xDD, 0xE8));
            p->setBrush(QColor(0xFF, 0xFF, 0xFF, 120));
            p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            p->setBrush(Qt::NoBrush);
            const QFont f = font(12, true);
            p->setFont(f);
            p->setPen(QColor(0x5A, 0x66, 0x7A));
            const QRect title(r.left() + 8, r.top() + 3, QFontMetrics(f).horizontalAdvance(rest(5)) + 2, 16);
            p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, rest(5));
            pic.lanes.append({r, title});
        } else if (op == QLatin1String("arrow") && need(3)) {
            if (!pic.boxes.contains(w.at(1)) || !pic.boxes.contains(w.at(2)))
                return fail(path, n, QStringLiteral("arrow between unknown boxes"));
            const QLineF l = drawArrow(*p, pic.boxes.value(w.at(1)), pic.boxes.value(w.at(2)));
            pic.arrows.append(l);
            for (auto it = pic.boxes.cbegin(); it != pic.boxes.cend(); ++it)
                if (it.key() != w.at(1) && it.key() != w.at(2) && lineCrosses(l, it.value()))
                    pic.problems << QStringLiteral("the arrow %1-%2 runs through box %3").arg(w.at(1), w.at(2), it.key());
        } else if (op == QLatin1String("text") && need(7)) {
            addText(pic, *p, num(1), tableRect(num(2), num(3), num(4), num(5)), rest(6));
        } else if (op == QLatin1String("area") && need(7)) {
            pic.areas.append({tableRect(num(2), num(3), num(4), num(5)), num(1), 0, num(6)});
        } else if (op == QLatin1String("tick") && need(7)) {
            p->setPen(QPen(QColor(2, 43, 118), 2));
            p->drawPolyline(QPolygon({QPoint(num(1), num(2)), QPoint(num(3), num(4)), QPoint(num(5), num(6))}));
        } else if (op == QLatin1String("legend") && need(3)) {
            int x = num(1);
            const int y = num(2);
            const struct { const char *style; const char16_t *text; } items[] = {
                {"info", u"基础信息"}, {"bill", u"业务单据"}, {"stat", u"统计查询"}, {"func", u"功能"}};
            p->setFont(font(12));
            for (const auto &it : items) {
                p->setPen(Qt::NoPen);
                p->setBrush(styleColour(QString::fromLatin1(it.style)));
                p->drawRoundedRect(QRect(x, y, 18, 12), 3, 3);
                p->setBrush(Qt::NoBrush);
                p->setPen(QColor(0x44, 0x4C, 0x5A));
                p->drawText(QRect(x + 22, y - 2, 60, 16), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf16(it.text));
                x += 86;
            }
        } else {
            return fail(path, n, QStringLiteral("unknown or short line: %1").arg(line));
        }
    }
    if (!p)
        return fail(path, n, QStringLiteral("no picture"));
    p->end();
    for (const QLineF &l : pic.arrows) {
        for (const Lane &lane : pic.lanes)
            if (lineCrosses(l, lane.title))
                pic.problems << QStringLiteral("an arrow runs through the lane title at %1,%2").arg(lane.title.x()).arg(lane.title.y());
        for (const QRect &t : pic.texts)
            if (lineCrosses(l, t))
                pic.problems << QStringLiteral("an arrow runs through the text at %1,%2").arg(t.x()).arg(t.y());
    }
    for (int i = 0; i < pic.texts.size(); ++i)
        for (int j = i + 1; j < pic.texts.size(); ++j)
            if (pic.texts.at(i).intersects(pic.texts.at(j)))
                pic.problems << QStringLiteral("the texts at %1,%2 and %3,%4 overlap")
                                    .arg(pic.texts.at(i).x()).arg(pic.texts.at(i).y())
                                    .arg(pic.texts.at(j).x()).arg(pic.texts.at(j).y());
    // one box of a data object per lane (the area outside the lanes counts as one)
    QHash<QPair<int, int>, QString> seen;
    for (auto it = pic.boxes.cbegin(); it != pic.boxes.cend(); ++it) {
        int lane = -1;
        for (int i = 0; i < pic.lanes.size(); ++i)
            if (pic.lanes.at(i).r.contains(it.value()))
                lane = i;
        const QPair<int, int> key(pic.boxCmd.value(it.key()), lane);
        if (seen.contains(key))
            pic.problems << QStringLiteral("boxes %1 and %2 show the same data object in one lane").arg(seen.value(key), it.key());
        seen.insert(key, it.key());
    }
    if (!pic.problems.isEmpty()) {
        pic.problems.sort();
        for (const QString &why : pic.problems)
            fail(path, 0, why);
        return 1;
    }
    const QString stem = outDir + QLatin1Char('/') + QString::number(pic.id);
    if (QFileInfo(path).completeBaseName() != QString::number(pic.id))
        return fail(path, 0, QStringLiteral("the file must be named after its picture id"));
    if (!pic.image.save(stem + QStringLiteral(".png")) || !writeArea(stem + QStringLiteral(".area"), pic))
        return fail(path, 0, QStringLiteral("cannot write %1").arg(stem));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: mkmodpic OUTDIR DESCRIPTION...\n");
        return 2;
    }
    int rc = 0;
    for (int i = 2; i < args.size(); ++i)
        rc |= draw(args.at(i), args.at(1));
    return rc;
}
