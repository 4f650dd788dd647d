// Lists printed as ruled tables: one table, two statistics levels, titles, split rows, ruling, widths.
#include "core/query/ListPrint.h"

#include "core/base/KpHookerServices.h"
#include "core/lists/AdvListCtrl.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace listprint_test {

// One recorded drawing call. Coordinates are twips with y negative going down the page, so a lower
// item has the smaller y. A text uses only x and y and leaves x2 and y2 at 0; a ruled line uses
// all four and leaves text empty.
struct Drawn {
    QString kind;
    int x = 0, y = 0, x2 = 0, y2 = 0;
    QString text;
};

// Turns the recorder's lines, "TextOut x y text" and "Line x y x2 y2", into Drawn entries in
// drawing order. Records of other kinds are skipped, so the tests don't depend on font or pen
// calls.
QList<Drawn> parse(const QStringList &rec)
{
    QList<Drawn> out;
    for (const QString &l : rec) {
        // The text is taken with section from the fourth field on, not from the split list,
        // because it may hold blanks itself: a title with four blanks in its middle must come back
        // with those four blanks.
        const QStringList p = l.split(u' ');
        if (p.value(0) == QLatin1String("TextOut"))
            out.append({p[0], p[1].toInt(), p[2].toInt(), 0, 0, l.section(u' ', 3)});
        else if (p.value(0) == QLatin1String("Line"))
            out.append({p[0], p[1].toInt(), p[2].toInt(), p[3].toInt(), p[4].toInt(), QString()});
    }
    return out;
}

// Keeps drawing order, which the row-order checks rely on. Looking up a string in the result
// matches a whole drawn text, not part of one, so "列2" is not found inside "上列2".
QStringList texts(const QList<Drawn> &d)
{
    QStringList t;
    for (const Drawn &x : d)
        if (x.kind == QLatin1String("TextOut"))
            t.append(x.text);
    return t;
}

int lineCount(const QList<Drawn> &d)
{
    return int(std::count_if(d.begin(), d.end(), [](const Drawn &x) { return x.kind == QLatin1String("Line"); }));
}

// A list with a row-number column and `cols` text columns of the given widths.
std::unique_ptr<CAdvListCtrl> makeList(const QList<int> &widths, const QString &prefix)
{
    // The widths describe the text columns only; the list adds its row-number column in front, so
    // widths[0] becomes column 1. Titles count from 1: the prefix "上" gives "上列1", "上列2". The
    // second text column is right-aligned so that both alignments get drawn.
    auto l = std::make_unique<CAdvListCtrl>();
    QVector<_st_AdvLCColsInfo> cols(widths.size());
    for (int i = 0; i < widths.size(); ++i) {
        cols[i].title = QStringLiteral("%1列%2").arg(prefix).arg(i + 1);
        cols[i].name = QStringLiteral("f%1").arg(i + 1);
        cols[i].width = quint16(widths[i]);
        cols[i].dataKind = 1;
        cols[i].align = i == 1 ? QStringLiteral("right") : QStringLiteral("left");
    }
    l->Init(cols.data(), quint16(cols.size()), 0);
    return l;
}

// Replaces the list's rows with generated ones whose texts tell where they belong: prefix "U",
// second row, third column gives "Ur2c3". The keys of special are zero-based rows, while the texts
// count from 1, and a special text replaces column 1 of its row, so that row has no "c1" text.
void fill(CAdvListCtrl &l, int rows, const QString &prefix, const QMap<int, QString> &special = {})
{
    // The level loaders call this again on the same list, so the rows of the previous load have to
    // go first.
    l.DeleteAllRows();
    const int cols = l.GetColumnCount();
    for (int r = 0; r < rows; ++r) {
        // The first cell belongs to the row-number column, so the loop below starts at column 1
        // and a row has as many cells as GetColumnCount.
        QStringList cells{QString::number(r + 1)};
        for (int c = 1; c < cols; ++c)
            cells.append(c == 1 && special.contains(r) ? special.value(r) : QStringLiteral("%1r%2c%3").arg(prefix).arg(r + 1).arg(c));
        l.AddRow(cells, QString());
    }
}

class ListPrintTest : public ::testing::Test
{
protected:
    // The hook table is shared by the whole process. Tests put lambdas in it that capture their
    // own locals by reference, so the earlier hook must be back before the next test could call a
    // dead one.
    void SetUp() override { savedLoad = KP_HookerServices().loadStatLevelList; }
    void TearDown() override
    {
        KP_HookerServices().loadStatLevelList = savedLoad;
        // The printing code reaches this array through pageStarts, and the fixture frees it at the
        // end. It is still null if a test never counted pages, which delete[] accepts.
        delete[] starts;
    }

    // Parameters for printing rows 1 to rows of a single table on A4 with 2 cm margins, drawing
    // into the recorder. It holds pointers to the fixture's lists, starts and dc, so a test may
    // fill lists after this call but must do so before counting.
    _stStatPrintParam param(int rows)
    {
        _stStatPrintParam p;
        p.firstTable = p.lastTable = 1;
        p.singleTable = 1;
        p.recFrom = 1;
        p.recTo = rows;
        p.pageStarts = &starts;
        p.printDC = &dc;
        p.lists = lists;
        p.setup.paperType = QStringLiteral("A4");
        p.setup.topMargin = p.setup.bottomMargin = p.setup.leftMargin = p.setup.rightMargin = 2;
        p.setup.rowHeight = 18;
        p.setup.titleAlign = 1;
        p.setup.bottomAlign = 2;
        return p;
    }
    // Counts, then draws each page.
    QList<QList<Drawn>> printAll(_stStatPrintParam &p)
    {
        rec.clear();
        const int n = CountListPages(&ctx, &p);
        EXPECT_EQ(n, p.pageCount);
        EXPECT_TRUE(rec.filter(QStringLiteral("TextOut")).isEmpty() && rec.filter(QStringLiteral("Line")).isEmpty())
            << "counting draws nothing";
        QList<QList<Drawn>> pages;
        for (int page = 1; page <= n; ++page) {
            // Clearing before each page keeps the recordings apart, so pages[0] holds page 1
            // alone.
            rec.clear();
            p.currPage = page;
            EXPECT_EQ(PrintListPage(&ctx, &p), 1);
            pages.append(parse(rec));
        }
        return pages;
    }
    // Counts p and prints every page to file on A4 (full page); the page count.
    int printPdf(_stStatPrintParam &p, const QString &file)
    {
        // A file left by an earlier run would otherwise satisfy the later checks even if nothing
        // was written this time.
        QFile::remove(file);
        QPrinter pr(QPrinter::HighResolution);
        pr.setOutputFormat(QPrinter::PdfFormat);
        pr.setOutputFileName(file);
        pr.setPageSize(QPageSize(QPageSize::A4));
        pr.setFullPage(true);
        CDC pdf;
        // Counting measures texts on the device in printDC, so the PDF device is put in, and its
        // document started, before CountListPages. Page breaks then follow the metrics the pages
        // are drawn with.
        p.printDC = &pdf;
        EXPECT_TRUE(pdf.StartDoc(&pr, QFileInfo(file).baseName()));
        const int n = CountListPages(&ctx, &p);
        for (int page = 1; page <= n; ++page) {
            EXPECT_TRUE(pdf.StartPage());
            p.currPage = page;
            PrintListPage(&ctx, &p);
            EXPECT_TRUE(pdf.EndPage());
        }
        EXPECT_TRUE(pdf.EndDoc());
        // pdf ends with this method, so p must go back to the recorder before it returns.
        p.printDC = &dc;
        return n;
    }
    // Centimetres to twips, 1440 to the inch, cut to a whole number: cm(2) is 1133 and cm(21) is
    // 11905. Margins are converted one by one, as the sum of cut values can differ from the cut
    // sum.
    static int cm(double v) { return int(v * 1440 / 2.54); }
    // The width between the 2 cm margins on upright A4: 11905 - 2 * 1133 = 9639 twips.
    static int usable() { return cm(21) - 2 * cm(2); }
    // The lowest text top a line of the value font may have (its bottom at the limit).
    int bottomLimit()
    {
        CDC m(nullptr, 1440);
        m.SetMapMode(KP_MM_TWIPS);
        m.SelectFont(ctx.fvFont);
        return -(cm(29.7) - cm(2) - m.GetTextMetrics().height - 100);
    }

    // Must stay declared before dc, which is given its address: members are built in this order
    // and destroyed in reverse.
    QStringList rec;
    CDC dc{&rec, 1440};
    CPrintCtx ctx;
    int *starts = nullptr;
    // Borrowed pointers, one per level from the top; the tests own the lists through unique_ptr
    // and must keep them alive while printing.
    CAdvListCtrl *lists[4] = {};
    std::function<int(QWidget *, int, int)> savedLoad;
};

TEST_F(ListPrintTest, OneTableCountingAndDrawingAgree)
{
    auto l = makeList({60, 120, 90}, QString());
    fill(*l, 120, QString());
    lists[0] = l.get();
    // With 0 the column titles are repeated on each page; with 1 they stand on the first page
    // only.
    for (int headFirst : {0, 1}) {
        SCOPED_TRACE(headFirst);
        _stStatPrintParam p = param(118);
        // The range starts and ends inside the 120 filled rows, so rows 1, 2, 119 and 120 would
        // show up as extra texts if the limits were ignored.
        p.recFrom = 3;
        p.setup.printHeadFirstPage = headFirst;
        p.setup.titleCtnt = QStringLiteral("客户\t清单");
        p.setup.btmCtnt = QStringLiteral("制表人：张三");
        const auto pages = printAll(p);
        ASSERT_GE(pages.size(), 3);
        QStringList rowsSeen;
        // Taken after printAll, because it measures with the font held in ctx.
        const int limit = bottomLimit();
        for (int i = 0; i < pages.size(); ++i) {
            const QStringList t = texts(pages[i]);
            for (const QString &s : t)
                if (s.endsWith(QLatin1String("c1")))
                    rowsSeen.append(s);
            // The page number is the last text, right-aligned at the right margin, below everything.
            const Drawn &no = pages[i].last();
            EXPECT_EQ(no.text, QStringLiteral("第%1页").arg(i + 1));
            // Starts at 0, the top of the page, and sinks towards the smallest y. The page number
            // is left out by address, not by its text, since it is meant to lie below the limit
            // the other texts keep to.
            int lowest = 0;
            for (const Drawn &d : pages[i])
                if (d.kind == QLatin1String("TextOut") && &d != &no) {
                    lowest = qMin(lowest, d.y);
                    EXPECT_GE(d.y, limit) << qPrintable(d.text);
                }
            EXPECT_LT(no.y, lowest);
            // 1133 + 9639 - 1200 = 9572: the page number has to start within the last 1200 twips
            // before the right margin.
            EXPECT_GT(no.x, cm(2) + usable() - 1200);
            // Page 1 carries the title (tabs expanded) and the column titles; later pages by the flag.
            EXPECT_EQ(t.contains(QStringLiteral("客户    清单")), i == 0);
            EXPECT_EQ(t.contains(QStringLiteral("列2")), i == 0 || headFirst == 0) << i;
            if (i > 0 && headFirst == 1) {
                // A border line at the page's top instead of the titles.
                const Drawn &first = *std::find_if(pages[i].begin(), pages[i].end(),
                                                   [](const Drawn &d) { return d.kind == QLatin1String("Line"); });
                EXPECT_EQ(first.y, -cm(2));
                EXPECT_EQ(first.y2, -cm(2));
                EXPECT_EQ(first.x2 - first.x, usable());
            }
        }
        // Rows 3 to 118, each once, in order; the bottom text on the last page.
        ASSERT_EQ(rowsSeen.size(), 116);
        // Row r is expected at index r - 3, so a lost, doubled or swapped row at a page break
        // shows up at the first wrong index.
        for (int r = 3; r <= 118; ++r)
            EXPECT_EQ(rowsSeen[r - 3], QStringLiteral("r%1c1").arg(r));
        EXPECT_TRUE(texts(pages.last()).contains(QStringLiteral("制表人：张三")));
        // The page table: page 1 at row 3, the end entry at row 118.
        const QList<KpListPageEntry> e = ListPageEntries(&p);
        // One entry per page plus one that closes the table, hence the extra entry. Entry 0
        // describes page 1, and row counts from 1.
        ASSERT_EQ(e.size(), pages.size() + 1);
        EXPECT_EQ(e.first().row, 3);
        EXPECT_EQ(e.at(p.lastRowPage).row, 118);
    }
}

TEST_F(ListPrintTest, TallRowSplitsAcrossThePageBreak)
{
    auto l = makeList({40, 40, 40}, QString());
    // 40 rows, row 30's first column holds 30 lines (the columns widen to their texts).
    QStringList tallLines;
    // Two-digit numbers, "段00" to "段29", make each line distinct, so the joined text further down
    // betrays a line that was lost, repeated or moved at the break.
    for (int i = 0; i < 30; ++i)
        tallLines += QStringLiteral("段%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString tall = tallLines.join(u'\n');
    // Key 29 is the zero-based index of row 30. Its other cells keep their usual texts, so "r30c2"
    // marks the page on which the row begins.
    fill(*l, 40, QString(), {{29, tall}});
    lists[0] = l.get();
    _stStatPrintParam p = param(40);
    const auto pages = printAll(p);
    int splitPage = -1;
    for (int i = 0; i < pages.size(); ++i)
        if (texts(pages[i]).contains(QStringLiteral("r30c2")))
            splitPage = i;
    ASSERT_GE(splitPage, 0);
    ASSERT_LT(splitPage + 1, pages.size());
    // The tall cell's text, read over both pages in order, is whole; its row's other cells print
    // only on the first of them.
    QString joined;
    for (int i : {splitPage, splitPage + 1})
        for (const QString &s : texts(pages[i]))
            if (s.startsWith(u'段'))
                joined += s;
    EXPECT_EQ(joined, tallLines.join(QString()));
    EXPECT_TRUE(texts(pages[splitPage]).filter(QRegularExpression(QStringLiteral("^段"))).size() > 0);
    EXPECT_FALSE(texts(pages[splitPage + 1]).contains(QStringLiteral("r30c2")));
    // The next page goes on at its top with the rest of the cell, then row 31.
    const QStringList next = texts(pages[splitPage + 1]);
    const int firstRest = int(next.indexOf(QRegularExpression(QStringLiteral("^段"))));
    EXPECT_LT(firstRest, int(next.indexOf(QStringLiteral("r31c2"))));
    const QList<KpListPageEntry> e = ListPageEntries(&p);
    // The page after the break starts with the same row 30 again, and a skip above zero tells the
    // drawing code that part of that row is already printed.
    EXPECT_EQ(e.at(splitPage + 1).row, 30);
    EXPECT_GT(e.at(splitPage + 1).skip, 0);
}

TEST_F(ListPrintTest, TitleLongerThanAPageAndNoGridLines)
{
    auto l = makeList({60, 60}, QString());
    fill(*l, 5, QString());
    lists[0] = l.get();
    QStringList titleLines;
    // Forty lines are more than one page takes, so the title must run on to page 2 and push the
    // table there.
    for (int i = 0; i < 40; ++i)
        titleLines.append(QStringLiteral("标题%1").arg(i));
    _stStatPrintParam p = param(5);
    p.setup.titleCtnt = titleLines.join(u'\n');
    p.setup.notPrintGridLine = 1;
    const auto pages = printAll(p);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(p.titleOverflow, 1);
    // Page 1: the title and the page number only; page 2 the rest of the title and the table.
    QStringList p1 = texts(pages[0]);
    // The page number is the last text drawn; taking it off leaves only title lines in p1, which
    // can then be joined with those of page 2.
    EXPECT_EQ(p1.takeLast(), QStringLiteral("第1页"));
    EXPECT_FALSE(p1.isEmpty());
    QStringList seen = p1;
    for (const QString &s : texts(pages[1]))
        if (s.startsWith(u"标题"))
            seen.append(s);
    // Comparing the two pages' title lines with the whole list shows that the break neither drops
    // nor repeats a line.
    EXPECT_EQ(seen, titleLines) << texts(pages[1]).join(u',').toStdString();
    EXPECT_TRUE(texts(pages[1]).contains(QStringLiteral("r5c2")));
    for (const auto &pg : pages)
        EXPECT_EQ(lineCount(pg), 0);
}

TEST_F(ListPrintTest, ColumnWidthsFillTheUsableWidth)
{
    struct Case {
        QList<int> widths;   // text columns (the row-number column comes first)
        int usable;
    };
    const QList<Case> cases = {
        {{1, 1, 300}, 9000},        // narrow columns at 100, the last absorbs the rest
        {{40, 40, 40, 40}, 9637},
        {QList<int>(120, 20), 9000},  // 121 columns at 100 would not fit: all shrink together
    };
    for (const Case &k : cases) {
        auto l = makeList(k.widths, QString());
        // Leaves its result in ctx.colWidths, one entry per list column with the row-number column
        // at index 0. A list of three text columns therefore gives four widths.
        CalcListColWidths(&ctx, l.get(), 0, k.usable);
        const int n = l->GetColumnCount();
        ASSERT_EQ(ctx.colWidths.size(), n);
        int sum = 0;
        for (int w : ctx.colWidths)
            sum += w;
        // The sum must match exactly, not nearly: rounding while sharing out the width may not
        // leave a gap or overrun the right margin.
        EXPECT_EQ(sum, k.usable);
        // The minimum of 100 holds only if the columns can have it together: 4 columns need 400 of
        // 9000, but 121 need 12100, so there the check is skipped. The last column is left to the
        // check for a positive width below.
        const bool fits = 100 * n <= k.usable;
        for (int i = 0; fits && i + 1 < n; ++i)
            EXPECT_GE(ctx.colWidths[i], 100);
        EXPECT_GT(ctx.colWidths.last(), 0);
        if (k.widths.first() == 1) {
            // Index 1 and 2 are the two columns given width 1; index 0 is the row-number column.
            EXPECT_EQ(ctx.colWidths[1], 100);
            EXPECT_EQ(ctx.colWidths[2], 100);
        }
    }
}

// Columns as wide as their texts need: a customer list with full rows on A4 upright and across, a
// list that fits with room to spare, and long texts wrapping between words.
TEST_F(ListPrintTest, ColumnsFollowTheirTexts)
{
    // One column of a test list: its caption, its width in the list on screen and the text that
    // its cells hold.
    struct Col {
        const char16_t *title;
        int width;
        const char16_t *value;
    };
    const QList<Col> customer = {
        {u"序号", 40, u"1"},
        {u"客户编号", 160, u"KHXX-00101"},
        {u"客户名称", 200, u"北京华彩装饰工程有限公司"},
        {u"客户类别", 200, u"企业"},
        {u"联系人", 160, u"李经理"},
        {u"手机", 160, u"13912345671"},
        {u"电话", 200, u"010-62345671"},
        {u"地址", 200, u"北京市朝阳区建国路88号现代城5号楼1201室"},
        {u"电子邮件", 200, u"li.jingli1@example.com"},
        {u"信息来源", 200, u"朋友介绍"},
        {u"登记日期", 80, u"2026-12-01"},
        {u"备注", 160, u"客户要求周末上门量房，预算二十万左右"},
        {u"操作员", 70, u"系统管理员"},
    };
    // The first entry stands for the list's own row-number column.
    auto makeCols = [](const QList<Col> &cols) {
        auto l = std::make_unique<CAdvListCtrl>();
        // One definition fewer than there are entries, because the list creates the row-number
        // column itself. The cells still need a value for it, so the first entry supplies that
        // cell.
        QVector<_st_AdvLCColsInfo> info(cols.size() - 1);
        QStringList cells{QString::fromUtf16(cols[0].value)};
        for (int i = 1; i < cols.size(); ++i) {
            info[i - 1].title = QString::fromUtf16(cols[i].title);
            info[i - 1].name = QStringLiteral("f%1").arg(i);
            info[i - 1].width = quint16(cols[i].width);
            info[i - 1].dataKind = 1;
            cells.append(QString::fromUtf16(cols[i].value));
        }
        l->Init(info.data(), quint16(info.size()), 0);
        EXPECT_EQ(l->GetColumnCount(), cols.size());
        // Three equal rows: what is drawn below the first one repeats the same texts, which is why
        // the line counting stops as soon as the first value is complete.
        for (int r = 0; r < 3; ++r)
            l->AddRow(cells, QString());
        return l;
    };
    // The lines each column's caption and first row take on page 1, read in order from the
    // texts drawn inside the column.
    auto cellLines = [&](const QList<Drawn> &page, const QList<Col> &cols, QList<int> &capLines, QList<int> &valLines,
                         double left = 2) {
        capLines = valLines = QList<int>(cols.size(), 0);
        int x = cm(left);
        for (int i = 0; i < cols.size(); ++i) {
            // Columns lie side by side from the left margin, so a running x gives their bounds. A
            // text exactly on a border belongs to the column that starts there. Texts beginning
            // with "第" are dropped because the page number stands under the last columns.
            const int right = x + ctx.colWidths.at(i);
            QList<Drawn> in;
            for (const Drawn &d : page)
                if (d.kind == QLatin1String("TextOut") && d.x >= x && d.x < right && !d.text.startsWith(u'第'))
                    in.append(d);
            // Larger y first means top to bottom. The sort is stable, so texts of equal height
            // stay in drawing order.
            std::stable_sort(in.begin(), in.end(), [](const Drawn &a, const Drawn &b) { return a.y > b.y; });
            // Wrapped lines drop the blanks they end in.
            const QString title = QString::fromUtf16(cols[i].title), value = QString(QString::fromUtf16(cols[i].value)).remove(u' ');
            QString joined;
            int k = 0;
            for (; k < in.size() && joined != title; ++k)
                joined += in[k].text;
            // The pieces are joined until they equal the caption, and k is the number of lines it
            // took: "客户" and "编号" give 2. If they never match, the result is -1, and as k has then
            // run to the end, the value gets -1 too.
            capLines[i] = joined == title ? k : -1;
            joined.clear();
            const int start = k;
            for (; k < in.size() && joined != value; ++k)
                joined += QString(in[k].text).remove(u' ');
            valLines[i] = joined == value ? k - start : -1;
            x = right;
        }
    };
    auto l = makeCols(customer);
    lists[0] = l.get();
    for (int direction : {1, 0}) {
        SCOPED_TRACE(direction ? "across" : "upright");
        _stStatPrintParam p = param(3);
        p.setup.direction = direction;
        p.setup.leftMargin = 1.5;   // the program's list margins
        p.setup.rightMargin = 1;
        const auto pages = printAll(p);
        ASSERT_FALSE(pages.isEmpty());
        // Each margin is cut to whole twips by itself: 16837 - 850 - 566 = 15421 across, 11905 -
        // 850 - 566 = 10489 upright. Converting 2.5 cm at once would take off 1417 and miss the
        // sum by one.
        const int page = (direction ? cm(29.7) : cm(21)) - cm(1.5) - cm(1);
        EXPECT_EQ(std::accumulate(ctx.colWidths.begin(), ctx.colWidths.end(), 0), page);
        QList<int> caps, vals;
        cellLines(pages[0], customer, caps, vals, 1.5);
        for (int i = 0; i < customer.size(); ++i) {
            SCOPED_TRACE(QString::fromUtf16(customer[i].title).toStdString());
            const QString v = QString::fromUtf16(customer[i].value);
            // Codes, numbers and dates stay whole; captions take at most two lines, one across.
            if (i == 1 || i == 5 || i == 6 || i == 10)
                EXPECT_EQ(vals[i], 1) << v.toStdString();
            EXPECT_GE(caps[i], 1);
            EXPECT_LE(caps[i], direction ? 1 : 2);
            if (direction == 1) {
                // Across, only the long texts wrap.
                const bool longText = i == 2 || i == 7 || i == 11;
                EXPECT_EQ(vals[i] > 1, longText) << v.toStdString() << " " << vals[i];
            }
        }
    }

    // Three columns fit with room to spare: every text on one line, the room shared as the list's
    // widths share the table.
    const QList<Col> few = {{u"序号", 40, u"1"}, {u"名称", 100, u"北京华彩装饰工程有限公司"}, {u"备注", 300, u"无"}};
    auto f = makeCols(few);
    lists[0] = f.get();
    _stStatPrintParam p = param(3);
    const auto pages = printAll(p);
    QList<int> caps, vals;
    cellLines(pages[0], few, caps, vals);
    EXPECT_EQ(caps, (QList<int>{1, 1, 1}));
    EXPECT_EQ(vals, (QList<int>{1, 1, 1}));
    // The third column has the shorter text but the larger list width, 300 against 100, so it can
    // only come out wider if the spare room follows the list's widths and not the texts.
    EXPECT_GT(ctx.colWidths[2], ctx.colWidths[1]);

    // Long texts of six columns wrap between words: their longest words fit side by side.
    QList<Col> words = {{u"序号", 40, u"1"}};
    for (int i = 0; i < 6; ++i)
        words.append({u"说明", 100, u"Ocean Decoration Engineering Company Limited"});
    auto w = makeCols(words);
    lists[0] = w.get();
    p = param(3);
    const auto wordPages = printAll(p);
    cellLines(wordPages[0], words, caps, vals);
    for (int i = 1; i < words.size(); ++i)
        EXPECT_GT(vals[i], 1);
    // Each word of the sample text begins with a capital, so a drawn line that begins with a small
    // letter can only be the rest of a word that was cut.
    for (const Drawn &d : wordPages[0])
        if (d.kind == QLatin1String("TextOut") && d.text.at(0).isLower())
            ADD_FAILURE() << "a line starts inside a word: " << d.text.toStdString();
}

TEST_F(ListPrintTest, TwoLevelsGiveAPageRunPerUpperRow)
{
    auto up = makeList({80, 80}, QStringLiteral("上"));
    fill(*up, 5, QStringLiteral("U"));
    // Selects the upper row with index 1, the second one. Counting loads the lower level for other
    // rows too, and must finish with this one so that the view's lower list matches its selection
    // again.
    up->SetSelectedItem(1, 1);
    auto low = makeList({60, 60, 60}, QStringLiteral("下"));
    lists[0] = up.get();
    lists[1] = low.get();
    QWidget view;
    // Keyed by upper row counted from 1, while the loader receives a row counted from 0, hence row
    // + 1 there. The 75 rows under upper row 3 need more than one page, so upper rows 2 to 4 give
    // at least four pages.
    const QMap<int, int> lowerRows{{1, 2}, {2, 3}, {3, 75}, {4, 1}};
    QList<int> loads;
    KP_HookerServices().loadStatLevelList = [&](QWidget *v, int level, int row) {
        EXPECT_EQ(v, &view);
        EXPECT_EQ(level, 0);
        loads.append(row);
        // Refills the one lower list in place, so the pointer in lists[1] stays valid while its
        // content changes. The upper row is written into the prefix, as in "L3-r75c1", which lets
        // the checks tell whose rows a page shows.
        fill(*low, lowerRows.value(row + 1), QStringLiteral("L%1-").arg(row + 1));
        return 1;
    };
    _stStatPrintParam p = param(0);
    // With two tables, recFrom and recTo choose rows of the upper list; how many lower rows there
    // are comes from the loader.
    p.singleTable = 0;
    p.firstTable = 1;
    p.lastTable = 2;
    p.recFrom = 2;
    p.recTo = 4;
    p.statView = &view;
    p.setup.printHeadFirstPage = 1;
    rec.clear();
    const int n = CountListPages(&ctx, &p);
    EXPECT_EQ(loads.last(), 1) << "the selected upper row's level is loaded again";
    ASSERT_GE(n, 4);
    QMap<int, QStringList> lowerSeen;
    for (int page = 1; page <= n; ++page) {
        rec.clear();
        p.currPage = page;
        PrintListPage(&ctx, &p);
        const QStringList t = texts(parse(rec));
        const QList<KpListPageEntry> e = ListPageEntries(&p);
        const int u = e.at(page - 1).upper;
        // A run begins on page 1 and wherever the upper row is greater than on the page before.
        // Continuation pages carry the same upper number and must not repeat the upper header or
        // row.
        const bool begins = page == 1 || u > e.at(page - 2).upper;
        // A run's first page starts with the upper header and the upper row.
        EXPECT_EQ(t.contains(QStringLiteral("上列1")), begins) << page;
        EXPECT_EQ(t.contains(QStringLiteral("Ur%1c1").arg(u)), begins) << page;
        for (const QString &s : t) {
            const auto m = QRegularExpression(QStringLiteral("^L(\\d)-r(\\d+)c1$")).match(s);
            if (m.hasMatch()) {
                EXPECT_EQ(m.captured(1).toInt(), u) << "lower rows belong to the page's upper row";
                lowerSeen[u].append(m.captured(2));
            }
        }
    }
    for (int u = 2; u <= 4; ++u) {
        QStringList expected;
        for (int r = 1; r <= lowerRows.value(u); ++r)
            expected.append(QString::number(r));
        // Pages are read in order, so equality with 1, 2, 3 and so on proves that each lower row
        // came once and in sequence, also across the breaks within upper row 3.
        EXPECT_EQ(lowerSeen.value(u), expected) << u;
    }
}

TEST_F(ListPrintTest, ListAndTwoLevelPagesToPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const QString shots = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    auto up = makeList({80, 80}, QStringLiteral("上"));
    fill(*up, 3, QStringLiteral("U"));
    auto low = makeList({50, 120, 60}, QStringLiteral("下"));
    QWidget view;
    KP_HookerServices().loadStatLevelList = [&](QWidget *, int, int row) {
        // Gives 4, 5 and 6 lower rows for the three upper rows. Key 1 puts the long text into the
        // second row's first column, so a wrapping cell occurs on each level load.
        fill(*low, 4 + row, QStringLiteral("L%1-").arg(row + 1), {{1, QStringLiteral("一段较长的说明文字，在单元格中换行显示，直到写完为止。")}});
        return 1;
    };
    // Runs a command line tool, waits up to 30 seconds for it and returns what it wrote to
    // standard output.
    auto tool = [](const QString &prog, const QStringList &args) {
        QProcess pc;
        pc.start(prog, args);
        pc.waitForFinished(30000);
        return QString::fromUtf8(pc.readAllStandardOutput());
    };
    struct Case {
        const char *name;
        bool two;
    };
    for (const Case &k : {Case{"print_list", false}, Case{"print_list2", true}}) {
        SCOPED_TRACE(k.name);
        const QString file = shots + u'/' + QLatin1String(k.name) + QStringLiteral(".pdf");
        // Set afresh for each case because the loader replaces this list's rows. In the
        // single-table case these 30 rows are what gets printed.
        fill(*low, 30, QStringLiteral("L"), {{1, QStringLiteral("一段较长的说明文字，在单元格中换行显示，直到写完为止。")}});
        lists[0] = k.two ? up.get() : low.get();
        lists[1] = low.get();
        _stStatPrintParam p = param(30);
        p.setup.titleCtnt = QStringLiteral("材料清单");
        p.setup.btmCtnt = QStringLiteral("审核：");
        if (k.two) {
            p.singleTable = 0;
            p.lastTable = 2;
            p.recFrom = 1;
            p.recTo = 3;
            p.statView = &view;
        }
        const int n = printPdf(p, file);
        // The closing word boundary keeps a count of 1 from matching a report of 10 pages.
        EXPECT_TRUE(tool(QStringLiteral("pdfinfo"), {file}).contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(n))));
        const QString text = tool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                                QStringLiteral("1"), file, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("材料清单")));
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("第1[页⻚]"))));   // the font may map 页 to its radical
        EXPECT_TRUE(text.contains(k.two ? QStringLiteral("Ur1c1") : QStringLiteral("Lr1c3")));
        // With -singlefile the image name gets no page number, so the name to load afterwards is
        // known.
        tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                          QStringLiteral("1"), QStringLiteral("-singlefile"), file,
                                          shots + u'/' + QLatin1String(k.name)});
        EXPECT_FALSE(QImage(shots + u'/' + QLatin1String(k.name) + QStringLiteral(".png")).isNull());
    }
}

// The cash book by month, each month with its day-book rows, on A4 portrait: the lower level is
// reloaded per month, yet its dates, bill codes and amounts stay whole in the PDF.
TEST_F(ListPrintTest, CashBookByMonthKeepsShortValuesWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    struct Col { const char16_t *title; int width; quint16 kind; const char *align; };
    auto list = [](const QList<Col> &defs) {
        auto l = std::make_unique<CAdvListCtrl>();
        QVector<_st_AdvLCColsInfo> cols(defs.size());
        for (int i = 0; i < defs.size(); ++i) {
            cols[i].title = QString::fromUtf16(defs[i].title);
            cols[i].name = QStringLiteral("f%1").arg(i);
            cols[i].width = quint16(defs[i].width);
            cols[i].dataKind = defs[i].kind;
            cols[i].align = QLatin1String(defs[i].align);
        }
        l->Init(cols.data(), quint16(cols.size()), 0);
        return l;
    };
    auto up = list({{u"月份", 90, 1, "center"}, {u"笔数", 70, 5, "right"},
                    {u"收入", 120, 6, "right"}, {u"支出", 120, 6, "right"}, {u"净额", 120, 6, "right"}});
    // Six cells for five defined columns: the first one is the row number.
    up->AddRow({QStringLiteral("1"), QStringLiteral("2026-11"), QStringLiteral("3"), QStringLiteral("128,000.00"),
                QStringLiteral("36,500.50"), QStringLiteral("91,499.50")}, QString());
    up->AddRow({QStringLiteral("2"), QStringLiteral("2026-12"), QStringLiteral("2"), QStringLiteral("5,000.00"),
                QStringLiteral("12,800.00"), QStringLiteral("-7,800.00")}, QString());
    auto low = list({{u"编号", 60, 5, "right"}, {u"日期", 90, 2, "center"}, {u"序号", 50, 5, "right"},
                     {u"摘要", 260, 1, "left"}, {u"单据编号", 130, 1, "left"}, {u"收入", 110, 6, "right"},
                     {u"支出", 110, 6, "right"}, {u"余额", 120, 6, "right"}, {u"工程名称", 160, 1, "left"}, {u"单据表", 80, 1, "left"}});
    QWidget view;
    KP_HookerServices().loadStatLevelList = [&](QWidget *, int, int row) {
        low->DeleteAllRows();
        for (int r = 0; r < 3; ++r)
            low->AddRow({QString::number(r + 1), QString::number(row * 10 + r + 101), QStringLiteral("2026-%1-%2").arg(11 + row).arg(r + 14),
                         QString::number(r + 1), QStringLiteral("支付杭州滨江区翠苑小区三期样板间的瓷砖与防水材料款"),
                         QStringLiteral("XJZC-%1").arg(row * 10 + r + 12, 5, 10, QChar(u'0')), QStringLiteral("128,000.00"),
                         QStringLiteral("12,800.00"), QStringLiteral("1,091,499.50"), QStringLiteral("翠苑小区样板间"), QStringLiteral("付款单")},
                        QString());
        return 1;
    };
    lists[0] = up.get();
    lists[1] = low.get();
    KP_HookerServices().loadStatLevelList(&view, 0, 0);   // the view shows the first month's rows
    const QString shots = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    const QString file = shots + QStringLiteral("/print_cash_book_by_month.pdf");
    // Two upper rows, so both months are printed; the rows below them come from the loader.
    _stStatPrintParam p = param(2);
    p.singleTable = 0;
    p.lastTable = 2;
    p.statView = &view;
    p.setup.titleCtnt = QStringLiteral("现金日记账汇总");
    ASSERT_GE(printPdf(p, file), 1);
    QProcess pc;
    pc.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    pc.waitForFinished(30000);
    // Compatibility normalization turns look-alike forms that a font may map to, such as Kangxi
    // radicals, into the ordinary characters. The expected strings go through the same step, so
    // both sides compare alike.
    const QString text = QString::fromUtf8(pc.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // A value wrapped inside its cell would come out of the extraction in pieces, so finding the
    // full string shows that it stayed on one line. The amount 36,500.50 occurs only in the upper
    // list, the code XJZC-00024 only in the second month's rows.
    for (const char *s : {"2026-11-14", "2026-12-16", "XJZC-00012", "XJZC-00024", "128,000.00", "12,800.00", "1,091,499.50",
                          "2026-11", "36,500.50", "单据编号", "付款单"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s).normalized(QString::NormalizationForm_KC))) << s << "\n" << text.toStdString();
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                                                   QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                   file, shots + QStringLiteral("/print_cash_book_by_month")});
    EXPECT_FALSE(QImage(shots + QStringLiteral("/print_cash_book_by_month.png")).isNull());
}

}  // namespace listprint_test
