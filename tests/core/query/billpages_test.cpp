// Bill pages from the form page: the page count and the pages drawn, on the program's catalogue.
#include "core/query/BillPrint.h"
#include "core/query/CustPrint.h"

#include "core/base/DetailNames.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FormEnv.h"
#include "core/forms/ModCfgReader.h"
#include "platform/html/DomDocument.h"
#include "tests/common/FieldList.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PdfTools.h"
#include "platform/print/KpPrinters.h"
#include "platform/sys/AppPaths.h"
#include "tests/core/views/ViewFixture.h"

#include <QPrinter>
#include <climits>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace billpages_test {

using namespace kpvt;

// Object ids without a name of their own in the headers used here are given one for these tests.
// The underlying type is fixed to quint32, the type that mainForm, detail and param take for an
// id, so the values pass without a cast.
enum : quint32 { DO_STAFF = 3, DO_STAFF_EDU = 4, DO_STAFF_JOB = 5, DO_AUDIT = 424 };

// One draw call of the recording output.
struct Drawn {
    // The first word of the recorded line: TextOut, Line or Rectangle, as parse lets no other call
    // through. An empty kind marks a Drawn that was never filled, which
    // PictureCaptionKeepsItsColumns uses as "not found".
    QString kind;
    int x = 0, y = 0;
    // What follows the third space of the recorded line. For TextOut it is the drawn string; for
    // Line and Rectangle it is the remaining numbers, unparsed.
    QString text;
};

// Splits on single spaces for the call name and the first coordinate pair, then takes the rest
// with section, so a drawn text may itself hold spaces. "TextOut 100 -1500 合    计" gives x 100, y
// -1500 and the text "合    计" with its four spaces kept. Other calls are dropped; DrawText lines,
// which the receipt produces, are read by ReceiptTest::strip instead.
QList<Drawn> parse(const QStringList &rec)
{
    QList<Drawn> out;
    for (const QString &l : rec) {
        const QStringList p = l.split(u' ');
        if (p.value(0) == QLatin1String("TextOut"))
            out.append({p[0], p[1].toInt(), p[2].toInt(), l.section(u' ', 3)});
        else if (p.value(0) == QLatin1String("Line") || p.value(0) == QLatin1String("Rectangle"))
            out.append({p[0], p[1].toInt(), p[2].toInt(), l.section(u' ', 3)});
    }
    return out;
}

// Keeps the order of the draw calls. The tests depend on that: they look up a row's serial a fixed
// number of items before its value, and they read the title as the first items and the bottom text
// as the last.
QStringList texts(const QList<Drawn> &d)
{
    QStringList t;
    for (const Drawn &x : d)
        if (x.kind == QLatin1String("TextOut"))
            t.append(x.text);
    return t;
}

// Fixture that builds an HTML form page in doc, prints it into a recording CDC and hands back the
// draw calls. The page is generated from the field definitions, so captions and input names follow
// whatever definitions are in force when mainForm and detail run; a test that replaces or renames
// fields must do so before building its page.
class BillPagesTest : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // The base set-up can skip the test or fail fatally, and neither stops this function by
        // itself. Without the check the loads below would run on a fixture that is not ready. The
        // derived fixtures repeat the check for the same reason.
        if (IsSkipped() || HasFatalFailure())
            return;
        CKpRs rs;
        // The casts give the braced list a single element type, which the range-for needs to
        // deduce it. The definitions have to be loaded before a test calls mainForm or detail,
        // since those walk the lists from GetDOFields and would produce no cells from an empty
        // one.
        for (quint32 d : {quint32(DO_CONSUL_DET), quint32(DO_STAFF), quint32(DO_STAFF_EDU), quint32(DO_STAFF_JOB), quint32(DO_AUDIT)})
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
        // The caption alignment is a global of the program, so it is saved here and put back in
        // TearDown; otherwise the "right" set for these tests would carry over into later tests of
        // the same process.
        savedAlign = g_strFldNameAlign;
        g_strFldNameAlign = QStringLiteral("right");
    }
    void TearDown() override
    {
        g_strFldNameAlign = savedAlign;
        // Drops the form environment that a test may have installed, as
        // SpecialCellsTotalsAndGridLines does, before the base fixture is taken down.
        KP_SetFormEnv(nullptr);
        ViewDbTest::TearDown();
    }

    // The main form: a caption cell (with the required mark) and an input per field.
    static QString mainForm(quint32 doid, const QMap<QString, QString> &values)
    {
        QString h;
        for (_st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next)
            h += QStringLiteral("<table><tr><td id='tdfn_%1'>%2*</td><td><input name='%1' value='%3'></td></tr></table>")
                     .arg(f->fldName, f->fldCNName, values.value(f->fldName, f->fldName + QStringLiteral("值")));
        return h;
    }
    // A detail table of `rows` rows (from 0) without the rows in `deleted`; row values "<field><r>".
    static QString detail(quint32 ddo, int rows, const QList<int> &deleted = {}, const QMap<int, QString> &longText = {})
    {
        QString h = QStringLiteral("<table id='%1'><tr>").arg(kpdt::DataTable(ddo));
        // The header row has captions for printed fields alone, while the rows below have an input
        // for each field of the list. Unprinted values such as "lId0" are therefore on the page,
        // and a test can check that they stay off the paper.
        for (_st_adbdd_field_ *f = GetDOFields(ddo); f; f = f->next)
            if (IsFieldPrinted(f, ddo))
                h += QStringLiteral("<td id='tdfn_%1'>%2</td>").arg(f->fldName, f->fldCNName);
        h += QStringLiteral("</tr>");
        for (int r = 0; r < rows; ++r) {
            if (deleted.contains(r))
                continue;
            h += QStringLiteral("<tr>");
            // The long text goes to the first field in list order, whether or not that field is
            // printed; the other cells of the row keep their generated values.
            bool first = true;
            for (_st_adbdd_field_ *f = GetDOFields(ddo); f; f = f->next) {
                QString v = f->fldName.right(3) + QString::number(r);
                if (first && longText.contains(r))
                    v = longText.value(r);
                first = false;
                h += QStringLiteral("<td><input name='%1' value='%2'></td>").arg(kpdt::RowCtrl(f->fldName, r), v);
            }
            h += QStringLiteral("</tr>");
        }
        // The row counter holds the highest row count, not the number of rows written. With rows =
        // 80 and rows 1 and 3 deleted it says 80 although the table has 78 rows, so the printing
        // code has to cope with indexes that have no inputs.
        return h + QStringLiteral("</table><input name='%1' value='%2'>").arg(kpdt::MaxRowIdx(ddo)).arg(rows);
    }
    void write(const QString &body) { doc.writePage(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>")); }

    // A modify page's visit table: stored rows carry their key input, the rows after them are the
    // page's empty rows with today's date, as the page writes them. Rows of the table:
    //   0 stored (李四), 1 stored holding only today's date, 2 deleted on the page,
    //   3 added (王五 typed), 4 empty, 5 empty with today typed as "y/m/d", 6 added (another date), 7 empty.
    // Printed: 李四, the stored row of today, 王五, the other date.
    QString modifyPageRows()
    {
        // The date comes from the field's own default value, the same source that fills an empty
        // row. A row whose date equals this default and which has no key and no other entry counts
        // as empty.
        const QString today = GetFieldDefVal(FindField(GetDOFields(DO_CONSUL_DET), QStringLiteral("visitDate")));
        EXPECT_FALSE(today.isEmpty());
        // The same day in another spelling: 2026-03-05 becomes 2026/3/5. Row 5 carries it to show
        // that dates are compared as dates and not as strings.
        const QString typedToday = QDate::fromString(today, Qt::ISODate).toString(QStringLiteral("yyyy/M/d"));
        // How the three members are read: a null key leaves the row out altogether, an empty key
        // gives a row without a key input, and other text becomes the stored key. An empty date
        // means today, "typed" means today in the other spelling, and other text is used as it is.
        struct Row { const char *key, *date, *visitor; };
        const QList<Row> rows = {{"11", "2026-12-01", "李四"}, {"12", "", ""}, {nullptr, nullptr, nullptr}, {"", "", "王五"},
                                 {"", "", ""}, {"", "typed", ""}, {"", "2026-11-30", ""}, {"", "", ""}};
        QString h = QStringLiteral("<table id='%1'><tr>").arg(kpdt::DataTable(DO_CONSUL_DET));
        for (_st_adbdd_field_ *f = GetDOFields(DO_CONSUL_DET); f; f = f->next)
            if (IsFieldPrinted(f, DO_CONSUL_DET))
                h += QStringLiteral("<td id='tdfn_%1'>%2</td>").arg(f->fldName, f->fldCNName);
        h += QStringLiteral("</tr>");
        for (int r = 0; r < rows.size(); ++r) {
            const Row &row = rows.at(r);
            if (!row.key)
                continue;
            const QString date = !*row.date ? today : QLatin1String(row.date) == QLatin1String("typed") ? typedToday
                                                                                                 : QLatin1String(row.date);
            h += QStringLiteral("<tr><td>");
            // The key input is what separates a stored row from an added one. Row 1 has nothing
            // but today's date, like row 4, yet it has a key and must be printed.
            if (*row.key)
                h += QStringLiteral("<input type=hidden KPIsIDField='1' name='custConsulDetId_%1' value='%2'>").arg(r).arg(QLatin1String(row.key));
            // The link to the parent record is written in the unfilled rows as well, so a
            // non-empty link alone must not make a row count as filled.
            h += QStringLiteral("<input type=hidden name='custConsulId_%1' value='KHZX-00001'>").arg(r);
            h += QStringLiteral("<input name='visitDate_%1' value='%2'></td>").arg(r).arg(date);
            // Of these four fields only the visitor takes a value from the table above; the rest
            // stay empty. Rows 4, 5 and 7 thus hold no more than the link and a date of today.
            for (const char *f : {"visitWay", "visitor", "visitCtnt", "visitResult"})
                h += QStringLiteral("<td><input name='%1_%2' value='%3'></td>")
                         .arg(QLatin1String(f)).arg(r).arg(QLatin1String(f) == QLatin1String("visitor") ? QString::fromUtf8(row.visitor) : QString());
            h += QStringLiteral("</tr>");
        }
        return h + QStringLiteral("</table><input name='%1' value='%2'>").arg(kpdt::MaxRowIdx(DO_CONSUL_DET)).arg(rows.size());
    }
    // The expected date is taken from the system clock and not from the field definition, so the
    // tests that count it also fail if the field's default stops being today's date in ISO form.
    static QString todayText() { return QDate::currentDate().toString(Qt::ISODate); }

    // The parameter block points into the fixture: the page in doc, the recording dc, and
    // `starts`, which receives the array made by CountBillPages. Paper size and margins are in
    // centimetres. Tests change single members afterwards, such as printDC for a PDF run.
    _stBillPrintParam param(quint32 doid, quint16 flags)
    {
        _stBillPrintParam p;
        p.doIndex = int(doid);
        p.htmlDoc = &doc;
        p.printDC = &dc;
        p.pageStarts = &starts;
        p.printFlag = flags;
        p.setup.forBill = 1;
        p.setup.paperWidth = 21;
        p.setup.paperHeight = 29.7;
        p.setup.topMargin = p.setup.bottomMargin = p.setup.leftMargin = p.setup.rightMargin = 2;
        p.setup.rowHeight = 18;
        return p;
    }
    // The detail configuration has five slots and the tests fill the leading ones. Print flag 0x2
    // selects the table in the first slot and 0x4 the one in the second; an unfilled slot stays
    // value-initialised.
    static DetailTableCfg entry(quint32 ddo)
    {
        DetailTableCfg e;
        e.dtDOIndex = int(ddo);
        e.isShow = 1;
        return e;
    }
    // Counts, then draws every page; the draw calls of each page.
    QList<QList<Drawn>> printAll(_stBillPrintParam &p, const DetailTableCfg *cfg)
    {
        CPrintCtx ctx;
        rec.clear();
        const int n = CountBillPages(&ctx, &p, cfg);
        EXPECT_TRUE(texts(parse(rec)).isEmpty());   // counting draws nothing
        QList<QList<Drawn>> pages;
        for (int page = 1; page <= n; ++page) {
            rec.clear();
            p.currPage = qint16(page);
            EXPECT_EQ(PrintBillPage(&ctx, &p, cfg), 1);
            pages.append(parse(rec));
        }
        return pages;
    }
    // The bottom limit of the test paper (twips).
    static int bottomLimit() { return -(int(29.7 * 1440 / 2.54) - int(2 * 1440 / 2.54)); }

    // The fixture owns the page-start array that CountBillPages leaves in `starts`. In a test that
    // never counts, the pointer is still null and delete[] does nothing.
    ~BillPagesTest() override { delete[] starts; }

    QString savedAlign;
    kp::html::DomDocument doc;
    // Receives one line per call made on dc. It is declared before dc, so it is destroyed after it
    // and dc's pointer to it stays valid for dc's whole life.
    QStringList rec;
    CDC dc{&rec, 1440};
    int *starts = nullptr;
};

TEST_P(BillPagesTest, CountingAndDrawingAgreeOverSeveralPages)
{
    // Rows 1 and 3 deleted on the page; rows 20 and 41 wrap to three lines.
    const QString longText = QString(60, QChar(0x56DE));
    write(mainForm(DO_CONSUL, {}) + detail(DO_CONSUL_DET, 80, {1, 3}, {{20, longText}, {41, longText}}));
    _stBillPrintParam p = param(DO_CONSUL, KP_PF_MAIN | 0x2);
    p.setup.titleCtnt = QStringLiteral("客户咨询单\n第二行\n第三行");
    p.setup.btmCtnt = QStringLiteral("签字：");
    DetailTableCfg cfg[5] = {entry(DO_CONSUL_DET)};
    const QList<QList<Drawn>> pages = printAll(p, cfg);
    // Fatal on purpose: the checks below index the first page, the last page and the array of
    // starts.
    ASSERT_GE(pages.size(), 3);
    ASSERT_NE(starts, nullptr);
    EXPECT_EQ(starts[0], 0);

    // The top margin as a negative y, -1133. Together with bottomLimit it gives the band from
    // -15704 to -1133 in which the recorded positions of all pages have to lie.
    const int top = -int(2 * 1440 / 2.54);
    QStringList all;
    for (int i = 0; i < pages.size(); ++i) {
        const QStringList t = texts(pages[i]);
        EXPECT_FALSE(t.isEmpty()) << "page " << i + 1;
        all += t;
        // Compares the first coordinate pair of each call. The further numbers of a Line or
        // Rectangle sit in its text and are not compared here.
        for (const Drawn &d : pages[i]) {
            EXPECT_GE(d.y, bottomLimit()) << d.kind.toStdString() << " " << d.text.toStdString() << " page " << i + 1;
            EXPECT_LE(d.y, top) << d.text.toStdString();
        }
        if (i > 0) {   // later pages start at the top margin, without title or headers
            // Since y is negative, the highest text has the largest y. It has to lie above -1133 -
            // 370 = -1503, roughly one row below the margin; a title or a table header left blank
            // at the top of a later page would push it lower.
            int highest = INT_MIN;
            for (const Drawn &d : pages[i])
                if (d.kind == QLatin1String("TextOut"))
                    highest = qMax(highest, d.y);
            EXPECT_GT(highest, top - 370) << "page " << i + 1;
            EXPECT_FALSE(t.contains(QStringLiteral("回访日期"))) << "page " << i + 1;
        }
    }
    // The title lines are the first three items, on page 1 only.
    const QStringList first = texts(pages[0]);
    ASSERT_GE(first.size(), 3);
    EXPECT_EQ(first.mid(0, 3), (QStringList{QStringLiteral("客户咨询单"), QStringLiteral("第二行"), QStringLiteral("第三行")}));
    EXPECT_EQ(all.count(QStringLiteral("客户咨询单")), 1);
    // A single detail table prints no title row.
    EXPECT_FALSE(all.contains(QStringLiteral("咨询回访记录")));
    // Every row drawn once, in order, numbered without the deleted rows.
    int lastIdx = -1;
    for (int r = 0; r < 80; ++r) {
        // The count compares whole list items, so "Way1" is not found inside "Way10". Because
        // `all` joins the pages in order, the rising index also proves the order across page
        // breaks.
        const QString v = QStringLiteral("Way%1").arg(r);
        const int count = int(all.count(v));
        EXPECT_EQ(count, r == 1 || r == 3 ? 0 : 1) << v.toStdString();
        const int idx = int(all.indexOf(v));
        if (count == 1) {
            EXPECT_GT(idx, lastIdx) << v.toStdString();
            lastIdx = idx;
        }
    }
    const int row2 = int(all.indexOf(QStringLiteral("Way2")));
    ASSERT_GT(row2, 0);
    // A row draws its serial, then the date, then the visit way, so the serial stands two items
    // before "Way…". Rows 0, 2 and 4 carry 1, 2 and 3: the serial counts printed rows and does not
    // follow the row index of the page.
    EXPECT_EQ(all.at(all.indexOf(QStringLiteral("Way0")) - 2), QStringLiteral("1"));
    EXPECT_EQ(all.at(row2 - 2), QStringLiteral("2"));
    EXPECT_EQ(all.at(all.indexOf(QStringLiteral("Way4")) - 2), QStringLiteral("3"));
    // A wrapped row stays whole on one page.
    for (int r : {20, 41}) {
        // Each long row wraps into three pieces made of "回" alone. A page on which their number is
        // not a multiple of three would hold part of a row, with the rest on the neighbouring
        // page.
        int onPages = 0;
        for (const QList<Drawn> &pg : pages)
            if (texts(pg).contains(QStringLiteral("Way%1").arg(r))) {
                ++onPages;
                EXPECT_EQ(texts(pg).filter(QRegularExpression(QStringLiteral("^回+$"))).size() % 3, 0);
            }
        EXPECT_EQ(onPages, 1);
    }
    // The bottom text ends the last page.
    EXPECT_EQ(texts(pages.last()).last().trimmed(), QStringLiteral("签字："));
    // Captions without the required mark, values beside them; the hidden key, the link and the operator are not printed.
    EXPECT_TRUE(first.contains(QStringLiteral("客户名称")));
    EXPECT_TRUE(first.contains(QStringLiteral("咨询单号")));
    EXPECT_TRUE(first.contains(QStringLiteral("custName值")));
    EXPECT_FALSE(all.contains(QStringLiteral("custId值")));
    EXPECT_FALSE(all.contains(QStringLiteral("operator值")));
    EXPECT_FALSE(all.contains(QStringLiteral("lId0")));

    // Counting again replaces the array and gives the same pages.
    CPrintCtx ctx;
    const int *old = starts;
    // The values are copied out because the second count puts another array into `starts`; the
    // comparison below needs the old contents and not the old pointer.
    const QList<int> before(starts, starts + pages.size());
    EXPECT_EQ(CountBillPages(&ctx, &p, cfg), pages.size());
    EXPECT_NE(starts, old);
    EXPECT_EQ(QList<int>(starts, starts + pages.size()), before);
}

TEST_P(BillPagesTest, TwoDetailTablesAndApprovalRecords)
{
    QString audit;
    // Two approval records with the ids 7 and 8. Their field values are the last four letters of
    // the field name plus the record number, so they do not collide with the three-letter values
    // of the detail tables.
    for (int i = 0; i < 2; ++i) {
        audit += QStringLiteral("<input name='auditRecId_%1' value='%2'>").arg(i).arg(i + 7);
        for (_st_adbdd_field_ *f = GetDOFields(DO_AUDIT); f; f = f->next)
            audit += QStringLiteral("<input name='%1_%2' value='%3'>").arg(f->fldName).arg(i).arg(f->fldName.right(4) + QString::number(i));
    }
    // The row counter says 4, but the id of row 2 is empty. The table must end there and not run
    // on to the counter.
    audit += QStringLiteral("<input name='auditRecId_2' value=''><input name='maxRowIdx_%1' value='4'>").arg(DO_AUDIT);
    // The two detail objects share field names; the page's names must be unique.
    for (_st_adbdd_field_ *f = GetDOFields(DO_STAFF_JOB); f; f = f->next)
        f->fldName = QStringLiteral("j_") + f->fldName;
    write(mainForm(DO_STAFF, {}) + detail(DO_STAFF_EDU, 2) + detail(DO_STAFF_JOB, 3) + audit);
    // One flag for the main record, one for each of the two detail tables, and one for the
    // approval records. The second half of the test takes two of them away again.
    _stBillPrintParam p = param(DO_STAFF, KP_PF_MAIN | 0x2 | 0x4 | KP_PF_AUDIT);
    DetailTableCfg cfg[5] = {entry(DO_STAFF_EDU), entry(DO_STAFF_JOB)};
    const QList<QList<Drawn>> pages = printAll(p, cfg);
    ASSERT_EQ(pages.size(), 1);
    const QStringList t = texts(pages[0]);
    // "ool1" is a value from the second education row and "any2" one from the third job row. The
    // "j_" prefix does not change them, as values are built from the last letters of the field
    // name.
    for (const char16_t *s : {u"教育经历", u"工作经历", u"审批记录", u"ool1", u"any2", u"序号"})
        EXPECT_TRUE(t.contains(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString() << t.join(u'|').toStdString();
    // the record's memo and the education's memo column share the caption cell's name: both captioned
    // (with the job's and the approval's memo columns, four)
    EXPECT_EQ(t.filter(QRegularExpression(QStringLiteral("^备注$"))).size(), 4) << t.join(u'|').toStdString();
    // The approval table: its header captions from the field definitions, rows until the first empty id.
    for (_st_adbdd_field_ *f = GetDOFields(DO_AUDIT); f; f = f->next) {
        if (!IsFieldPrinted(f, DO_AUDIT))
            continue;
        // The drawn texts are joined for this check because a narrow column may break a caption
        // over several draw calls, and then no single item would equal it. The short values below
        // are looked up as whole items.
        EXPECT_TRUE(t.join(QString()).contains(f->fldCNName)) << f->fldCNName.toStdString();
        EXPECT_TRUE(t.contains(f->fldName.right(4) + QStringLiteral("1"))) << t.join(u'|').toStdString();
        EXPECT_FALSE(t.contains(f->fldName.right(4) + QStringLiteral("2")));
    }
    // A table left out of the print flags is not printed.
    p.printFlag = KP_PF_MAIN | 0x4;
    const QStringList t2 = texts(printAll(p, cfg)[0]);
    EXPECT_FALSE(t2.contains(QStringLiteral("ool1")));
    EXPECT_FALSE(t2.contains(QStringLiteral("审批记录")));
    EXPECT_TRUE(t2.contains(QStringLiteral("any2")));
}

TEST_P(BillPagesTest, DatesKeepTheirWholeValueOnOneLine)
{
    // the visit date's share of the row is narrower than its value on A4: its column widens
    QString page = mainForm(DO_CONSUL, {}) + detail(DO_CONSUL_DET, 2);
    // "ate0" and "ate1" are the generated values of visitDate in rows 0 and 1. The quotes are part
    // of the search text, so no other value can match by accident.
    page.replace(QStringLiteral("value='ate0'"), QStringLiteral("value='2026-12-16'"));
    page.replace(QStringLiteral("value='ate1'"), QStringLiteral("value='2026-12-17'"));
    write(page);
    _stBillPrintParam p = param(DO_CONSUL, KP_PF_MAIN | 0x2);
    DetailTableCfg cfg[5] = {entry(DO_CONSUL_DET)};
    const QList<QList<Drawn>> pages = printAll(p, cfg);
    ASSERT_EQ(pages.size(), 1);
    const QStringList t = texts(pages[0]);
    EXPECT_TRUE(t.contains(QStringLiteral("2026-12-16"))) << t.join(u'|').toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("2026-12-17"))) << t.join(u'|').toStdString();
    // the other columns keep their texts whole too, and the grid still ends at the table's edge
    EXPECT_TRUE(t.contains(QStringLiteral("ult1"))) << t.join(u'|').toStdString();
    // The page is drawn once with the full dates and once with the short generated values, and the
    // largest x at which a line starts is compared. Equal edges mean that the wider date column
    // takes its space from the other columns and does not push the grid outwards.
    int right = INT_MIN, rightAtZero = INT_MIN;
    CPrintCtx ctx;
    rec.clear();
    p.currPage = 1;
    EXPECT_EQ(PrintBillPage(&ctx, &p, cfg), 1);
    for (const Drawn &d : parse(rec))
        if (d.kind == QLatin1String("Line"))
            right = qMax(right, d.x);
    // The same form with "ate0" and "ate1" in place of the dates. The row count is unchanged, so
    // page 1 is drawn again without a new count.
    write(mainForm(DO_CONSUL, {}) + detail(DO_CONSUL_DET, 2));
    rec.clear();
    EXPECT_EQ(PrintBillPage(&ctx, &p, cfg), 1);
    for (const Drawn &d : parse(rec))
        if (d.kind == QLatin1String("Line"))
            rightAtZero = qMax(rightAtZero, d.x);
    EXPECT_EQ(right, rightAtZero);
}

TEST_P(BillPagesTest, PageEmptyRowsAreNotPrinted)
{
    write(mainForm(DO_CONSUL, {}) + modifyPageRows());
    _stBillPrintParam p = param(DO_CONSUL, KP_PF_MAIN | 0x2);
    DetailTableCfg cfg[5] = {entry(DO_CONSUL_DET)};
    const QList<QList<Drawn>> pages = printAll(p, cfg);
    ASSERT_EQ(pages.size(), 1);
    const QStringList t = texts(pages[0]);
    // The rows printed, numbered 1 to 4: the stored ones and the typed ones.
    for (const auto &[value, serial] : {std::pair{u"李四", 1}, std::pair{u"王五", 3}, std::pair{u"2026-11-30", 4}}) {
        const int at = int(t.indexOf(QString::fromUtf16(value)));
        ASSERT_GT(at, 0) << t.join(u'|').toStdString();
        // The serial is found by walking back from the value, because the three values stand in
        // different columns and so at different distances from it. If the serial is missing, the
        // walk stops at item 0 and the comparison below fails. Page rows 0, 3 and 6 have to carry
        // 1, 3 and 4; serial 2 belongs to the stored row of today.
        int back = at;
        while (back > 0 && t.at(back) != QString::number(serial))
            --back;
        EXPECT_EQ(t.at(back), QString::number(serial)) << QString::fromUtf16(value).toStdString();
    }
    EXPECT_FALSE(t.contains(QStringLiteral("5"))) << t.join(u'|').toStdString();
    // Today's date: the stored row of row 1 and the typed row 3, not the empty rows.
    EXPECT_EQ(t.count(todayText()), 2) << t.join(u'|').toStdString();
}

TEST_P(BillPagesTest, SpecialCellsTotalsAndGridLines)
{
    // Builds a minimal field definition, so the test does not depend on the fields of the
    // program's catalogue. The data type can carry options after a "|", such as sum or capsSum,
    // and the control name decides how the value is drawn.
    auto fld = [](const char *name, const char16_t *cap, const char *type, const char *ctrl, const char *width = "100") {
        _st_adbdd_field_ f;
        f.fldName = QLatin1String(name);
        f.fldCNName = QString::fromUtf16(cap);
        f.keyType = u'0';
        f.dataType = QLatin1String(type);
        f.inputCtrl = QLatin1String(ctrl);
        f.span = QStringLiteral("1|1");
        f.width = QLatin1String(width);
        f.align = QStringLiteral("right");
        return f;
    };
    // Replaces the definitions of both objects before the page is written. mainForm and detail
    // then produce inputs for these fields, and the printing code reads the same list.
    KP_SetDOFields(DO_CONSUL, KP_TestFieldList({fld("k", u"单号", "varchar", "text"), fld("ok", u"已付", "int", "checkbox"),
                                                fld("no", u"已退", "int", "checkbox"), fld("pw", u"密码", "varchar", "password")}));
    KP_SetDOFields(DO_CONSUL_DET, KP_TestFieldList({fld("item", u"项目", "varchar", "text"),
                                                    fld("amt", u"金额", "money|capsSum", "text"),
                                                    fld("qty", u"数量", "int|sum", "text")}));
    GetDOBlock(DO_CONSUL_DET)->hasSum = QStringLiteral("1");
    // The totals are inputs of the page. The amount cells hold "amt0" and "amt1", which are not
    // numbers, so a printed 30.00 can only have come from amt_sum and not from adding up the rows.
    const QString sums = QStringLiteral("<input name='amt_sum' value='30.00'><input name='qty_sum' value='5'>"
                                        "<input name='amt_capsSum' value='叁拾元整'>");
    write(mainForm(DO_CONSUL, {{QStringLiteral("ok"), QStringLiteral("1")}, {QStringLiteral("no"), QStringLiteral(".")},
                               {QStringLiteral("pw"), QStringLiteral("secret")}})
          + detail(DO_CONSUL_DET, 2) + sums);
    _stBillPrintParam p = param(DO_CONSUL, KP_PF_MAIN | 0x2);
    DetailTableCfg cfg[5] = {entry(DO_CONSUL_DET)};

    // The two runs vary both settings together: totals in capitals with grid lines, then neither.
    // The label differs as well, "合计" in the first run and the spaced "合    计" in the second.
    struct Case { int caps; int noGrid; const char16_t *label; bool capsText; };
    for (const Case c : {Case{1, 0, u"合计", true}, Case{0, 1, u"合    计", false}}) {
        // Starts from a copy of the current environment, so that showCapsSum is the one setting
        // that changes. It stays in scope until the iteration's printing is done.
        KpFormEnv env = KP_FormEnv();
        env.showCapsSum = c.caps;
        KP_SetFormEnv(&env);
        p.setup.notPrintGridLine = c.noGrid;
        const QList<Drawn> d = printAll(p, cfg)[0];
        const QStringList t = texts(d);
        SCOPED_TRACE(c.noGrid);
        EXPECT_TRUE(t.contains(QString::fromUtf16(c.label)));
        EXPECT_EQ(t.contains(QStringLiteral("叁拾元整")), c.capsText);
        EXPECT_TRUE(t.contains(QStringLiteral("30.00")) && t.contains(QStringLiteral("5")));
        // The password "secret" has to appear as six stars, and its plain text must not be drawn
        // at all.
        EXPECT_TRUE(t.contains(QStringLiteral("******")));
        EXPECT_FALSE(t.contains(QStringLiteral("secret")));
        // Two boxes, one tick (the "." box stays empty).
        int boxes = 0;
        // Adds the comparison result, true counting as 1. Both checkbox fields draw their box,
        // while the tick depends on the value: "1" gets one and "." does not.
        for (const Drawn &x : d)
            boxes += x.kind == QLatin1String("Rectangle");
        EXPECT_EQ(boxes, 2);
        EXPECT_EQ(t.count(QStringLiteral("√")), 1);
        int lines = 0;
        for (const Drawn &x : d)
            lines += x.kind == QLatin1String("Line");
        // Without grid lines nothing separates a caption from its value, so the caption gets a
        // full-width colon. With the grid the caption is drawn bare.
        if (c.noGrid) {
            EXPECT_EQ(lines, 0);
            EXPECT_TRUE(t.contains(QStringLiteral("单号：")));
            EXPECT_TRUE(t.contains(QStringLiteral("密码：")));
        } else {
            EXPECT_GT(lines, 10);
            EXPECT_TRUE(t.contains(QStringLiteral("单号")));
        }
    }
}

// A picture's caption stands right before the columns its picture holds at the row's end: the field
// after it starts a row of its own, never between the caption and the picture.
TEST_P(BillPagesTest, PictureCaptionKeepsItsColumns)
{
    auto fld = [](const char *name, const char16_t *cap, const char *type, const char *ctrl) {
        _st_adbdd_field_ f;
        f.fldName = QLatin1String(name);
        f.fldCNName = QString::fromUtf16(cap);
        f.keyType = u'0';
        f.dataType = QLatin1String(type);
        f.inputCtrl = QLatin1String(ctrl);
        f.span = QStringLiteral("1|1");
        f.width = QStringLiteral("100");
        f.align = QStringLiteral("left");
        return f;
    };
    // four columns a row: the two first fields fill the first row, the picture begins the second
    KP_SetDOFields(DO_CONSUL, KP_TestFieldList({fld("k", u"单号", "varchar", "text"), fld("name", u"名称", "varchar", "text"),
                                                fld("logo", u"标志", "image", "image(2)"), fld("acct", u"账号", "varchar", "text")}));
    write(mainForm(DO_CONSUL, {}));
    _stBillPrintParam p = param(DO_CONSUL, KP_PF_MAIN);
    // The flags ask for the main record alone, so no detail configuration is passed.
    const QList<Drawn> d = printAll(p, nullptr)[0];
    // Returns the first TextOut with exactly this text, or an empty Drawn. The two ASSERT_FALSE
    // checks have to come before positions are compared, as an empty Drawn would pass for a text
    // at 0, 0.
    const auto at = [&](const char16_t *text) {
        for (const Drawn &x : d)
            if (x.kind == QLatin1String("TextOut") && x.text == QString::fromUtf16(text))
                return x;
        return Drawn{};
    };
    const Drawn logo = at(u"标志"), acct = at(u"账号");
    ASSERT_FALSE(logo.kind.isEmpty());
    ASSERT_FALSE(acct.kind.isEmpty());
    // nothing drawn to the right of the picture's caption on its line
    for (const Drawn &x : d) {
        // An equal y means the same printed line. If the account field had been placed in the gap
        // before the picture, its caption would be on this line with a larger x.
        if (x.kind == QLatin1String("TextOut") && x.y == logo.y) {
            EXPECT_LE(x.x, logo.x) << qPrintable(x.text);
        }
    }
    EXPECT_NE(acct.y, logo.y);
}

TEST_P(BillPagesTest, TwoPageBillToPdf)
{
    // The PDF is checked with outside command-line tools. Where they are not installed the test is
    // skipped and not failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    write(mainForm(DO_CONSUL, {{QStringLiteral("custName"), QStringLiteral("Ocean装饰公司")}}) + detail(DO_CONSUL_DET, 45));
    const QString shots = binDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    const QString file = shots + QStringLiteral("/print_bill.pdf");
    // Removes the result of an earlier run, so the checks below cannot pass on an old file when
    // printing fails.
    QFile::remove(file);
    QPrinter pr(QPrinter::HighResolution);
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(file);
    pr.setPageSize(QPageSize(QPageSize::A4));
    // The printer's own margins are set to zero because the bill brings its margins in p.setup;
    // otherwise both would add up and the text would shift.
    pr.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Begins without a printer; StartDoc connects it to `pr`. It replaces the recording dc in the
    // parameters, so counting and drawing both measure text with the PDF's own fonts.
    CDC pdf;
    _stBillPrintParam p = param(DO_CONSUL, KP_PF_MAIN | 0x2);
    p.printDC = &pdf;
    p.setup.titleCtnt = QStringLiteral("客户咨询单");
    DetailTableCfg cfg[5] = {entry(DO_CONSUL_DET)};
    ASSERT_TRUE(pdf.StartDoc(&pr, QStringLiteral("bill")));
    CPrintCtx ctx;
    const int n = CountBillPages(&ctx, &p, cfg);
    ASSERT_EQ(n, 2);
    for (int page = 1; page <= n; ++page) {
        ASSERT_TRUE(pdf.StartPage());
        p.currPage = qint16(page);
        PrintBillPage(&ctx, &p, cfg);
        ASSERT_TRUE(pdf.EndPage());
    }
    ASSERT_TRUE(pdf.EndDoc());
    // Runs a tool with a limit of 30 seconds and returns its standard output. The text is brought
    // to compatibility form NFKC because a PDF can give back a look-alike code point for a Chinese
    // character; the expected strings are normalised in the same way before they are compared.
    auto tool = [](const QString &exe, const QStringList &args) {
        QProcess pc;
        pc.start(exe, args);
        pc.waitForFinished(30000);
        return QString::fromUtf8(pc.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    };
    EXPECT_TRUE(tool(QStringLiteral("pdfinfo"), {file}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))));
    const QString page1 = tool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                             QStringLiteral("1"), file, QStringLiteral("-")});
    const QString page2 = tool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                                             QStringLiteral("2"), file, QStringLiteral("-")});
    for (const char *s : {"Ocean装饰公司", "Way0", "回访日期"})
        EXPECT_TRUE(page1.contains(QString::fromUtf8(s).normalized(QString::NormalizationForm_KC))) << s << page1.toStdString();
    // Row 44 is the last of the 45, so finding it here shows that the second page carries the
    // table on to its end.
    EXPECT_TRUE(page2.contains(QStringLiteral("Way44")));
    EXPECT_FALSE(page2.contains(QStringLiteral("Way0\n")));
    // Renders the first page to a PNG. With -singlefile the tool adds just ".png" to the given
    // prefix, which is the name loaded below; a readable image shows that the page can be
    // rendered.
    tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                      QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                      file, shots + QStringLiteral("/print_bill")});
    EXPECT_FALSE(QImage(shots + QStringLiteral("/print_bill.png")).isNull());
}


// A consultation with real values and its approval records, printed to PDF on A4 portrait and
// landscape: captions and short values (codes, dates, names) stay on one line, long texts wrap.
TEST_P(BillPagesTest, ShortTextsStayWholeInThePdf)
{
    if (!kp::test::HavePdfTools())
        GTEST_SKIP() << "poppler-utils missing";
    // Long enough that it cannot fit on one line of its column. It is used both as visit content
    // and as an approval remark, so the wrapping is tested in two tables.
    const QString memo = QStringLiteral("客户对报价基本认可，希望把厨房和卫生间的瓷砖换成防滑款，另外阳台需要加装晾衣架，下周三前给出新的预算");
    QString page = mainForm(DO_CONSUL, {{QStringLiteral("custConsulId"), QStringLiteral("KHZX-00012")},
                                        {QStringLiteral("consulDate"), QStringLiteral("2026-12-16")},
                                        {QStringLiteral("custName"), QStringLiteral("Ocean装饰公司")},
                                        {QStringLiteral("receiver"), QStringLiteral("欧阳小明")}});
    struct Visit { const char *date, *way, *visitor, *ctnt, *result; };
    const QList<Visit> visits = {{"2026-12-16", "电话回访", "欧阳小明", "询问报价", "客户满意"},
                                 {"2026-12-17", "上门", "系统管理员", "", "待定"}};
    QString h = QStringLiteral("<table id='%1'><tr>").arg(kpdt::DataTable(DO_CONSUL_DET));
    for (_st_adbdd_field_ *f = GetDOFields(DO_CONSUL_DET); f; f = f->next)
        if (IsFieldPrinted(f, DO_CONSUL_DET))
            h += QStringLiteral("<td id='tdfn_%1'>%2</td>").arg(f->fldName, f->fldCNName);
    h += QStringLiteral("</tr>");
    for (int r = 0; r < visits.size(); ++r) {
        const Visit &v = visits.at(r);
        // The first cell holds the hidden key and the link, and the visible fields follow in cells
        // of their own. The key makes this a stored row.
        h += QStringLiteral("<tr><td><input type=hidden KPIsIDField='1' name='custConsulDetId_%1' value='%2'>").arg(r).arg(r + 1);
        h += QStringLiteral("<input name='custConsulId_%1' value='KHZX-00012'>").arg(r);
        const QList<std::pair<const char *, QString>> vals = {{"visitDate", QString::fromUtf8(v.date)}, {"visitWay", QString::fromUtf8(v.way)},
                                                              {"visitor", QString::fromUtf8(v.visitor)},
                                                              {"visitCtnt", r == 1 ? memo : QString::fromUtf8(v.ctnt)},
                                                              {"visitResult", QString::fromUtf8(v.result)}};
        for (const auto &[name, value] : vals)
            h += QStringLiteral("<td><input name='%1_%2' value='%3'></td>").arg(QLatin1String(name)).arg(r).arg(value);
        h += QStringLiteral("</tr>");
    }
    page += h + QStringLiteral("</table><input name='%1' value='%2'>").arg(kpdt::MaxRowIdx(DO_CONSUL_DET)).arg(visits.size());
    // The values are listed in the order of the printed approval fields. Below, k advances on
    // printed fields alone, so an unprinted field in between does not shift the columns; value()
    // gives an empty string if the definitions have more printed fields than there are values.
    const QList<QStringList> audits = {{QStringLiteral("1"), QStringLiteral("2026-12-16"), QStringLiteral("系统管理员"), QStringLiteral("同意"), memo, QStringLiteral("无")},
                                       {QStringLiteral("2"), QStringLiteral("2026-12-17"), QStringLiteral("欧阳小明"), QStringLiteral("不同意"), QStringLiteral("预算超支"), QString()}};
    for (int i = 0; i < audits.size(); ++i) {
        page += QStringLiteral("<input name='auditRecId_%1' value='%2'>").arg(i).arg(i + 7);
        int k = 0;
        for (_st_adbdd_field_ *f = GetDOFields(DO_AUDIT); f; f = f->next)
            if (IsFieldPrinted(f, DO_AUDIT))
                page += QStringLiteral("<input name='%1_%2' value='%3'>").arg(f->fldName).arg(i).arg(audits.at(i).value(k++));
    }
    page += QStringLiteral("<input name='auditRecId_2' value=''><input name='maxRowIdx_%1' value='2'>").arg(DO_AUDIT);
    write(page);
    DetailTableCfg cfg[5] = {entry(DO_CONSUL_DET)};
    // 0 is portrait and 1 is landscape. The paper size in the parameters stays 21 by 29.7 for
    // both; the direction tells the bill to turn it, and the printer is given the matching
    // orientation.
    for (const int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        _stBillPrintParam p = param(DO_CONSUL, KP_PF_MAIN | 0x2 | KP_PF_AUDIT);
        p.setup.direction = qint16(direction);
        const QString shot = direction ? QStringLiteral("print_bill_short_texts_landscape") : QStringLiteral("print_bill_short_texts");
        const QString file = QDir::tempPath() + u'/' + shot + QStringLiteral(".pdf");
        QPrinter pr(QPrinter::HighResolution);
        pr.setOutputFormat(QPrinter::PdfFormat);
        pr.setOutputFileName(file);
        pr.setPageSize(QPageSize(QPageSize::A4));
        pr.setPageOrientation(direction ? QPageLayout::Landscape : QPageLayout::Portrait);
        pr.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        CDC pdf;
        p.printDC = &pdf;
        ASSERT_TRUE(pdf.StartDoc(&pr, QStringLiteral("bill")));
        CPrintCtx ctx;
        ASSERT_EQ(CountBillPages(&ctx, &p, cfg), 1);
        ASSERT_TRUE(pdf.StartPage());
        p.currPage = 1;
        PrintBillPage(&ctx, &p, cfg);
        ASSERT_TRUE(pdf.EndPage());
        ASSERT_TRUE(pdf.EndDoc());
        EXPECT_TRUE(kp::test::PdfPageScreenshot(file, shot, 1, 80));
        const QString text = kp::test::PdfText(file);
        // The search is for unbroken strings in the extracted text. A caption, date or name that
        // was split over two lines would have a line break inside it and would not be found.
        for (const QString &s : {QStringLiteral("审批步骤"), QStringLiteral("审批日期"), QStringLiteral("审批结果"), QStringLiteral("系统管理员"), QStringLiteral("欧阳小明"), QStringLiteral("不同意"),
                                 QStringLiteral("预算超支"), QStringLiteral("回访日期"), QStringLiteral("回访方式"), QStringLiteral("电话回访"), QStringLiteral("客户满意"), QStringLiteral("KHZX-00012"),
                                 QStringLiteral("2026-12-17"), QStringLiteral("审批记录")})
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        // The long remark still wraps within the page.
        EXPECT_FALSE(text.contains(memo)) << text.toStdString();
        // The first eight characters show that the remark was printed at all; the check before it
        // would also hold for a missing one.
        EXPECT_TRUE(text.contains(memo.left(8))) << text.toStdString();
    }
}

// The receipt strip: caption and value lines of the main record, detail rows as a table or as blocks.
class ReceiptTest : public BillPagesTest
{
protected:
    void SetUp() override
    {
        BillPagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Like the builder of the bill tests, with the `optional` setting in addition: "false"
        // makes a field required, and a detail row without its required value is left out of the
        // receipt.
        auto fld = [](const char *name, const char16_t *cap, const char *type, const char *optional, const char *align) {
            _st_adbdd_field_ f;
            f.fldName = QLatin1String(name);
            f.fldCNName = QString::fromUtf16(cap);
            f.keyType = u'0';
            f.dataType = QLatin1String(type);
            f.optional = QLatin1String(optional);
            f.width = QStringLiteral("100");
            f.align = QLatin1String(align);
            f.inputCtrl = QStringLiteral("text");
            return f;
        };
        KP_SetDOFields(DO_CONSUL_DET, KP_TestFieldList({fld("item", u"项目", "varchar", "false", "left"),
                                                        fld("amt", u"金额", "money|sum|precision(19,2)|", "true", "right"),
                                                        fld("memo", u"说明", "varchar", "true", "center")}));
        // The receipt prints the fields listed in _tq_stPrintFlds, in fldOrder. The list is
        // emptied first so that it holds exactly these rows. 'CUSTNAME' differs in case from
        // custName and must still be matched, while 'gone' names no field and has to be passed
        // over.
        run(QStringLiteral("delete from _tq_stPrintFlds; delete from _tq_stPrintCfg;"
                           "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsul', 1, 'CUSTNAME');"
                           "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsul', 2, 'gone');"
                           "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsul', 3, 'consulWay');"
                           "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 1, 'item');"
                           "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 2, 'amt');"
                           "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 3, 'memo')"));
        // Row 1 lacks its required item; row 3 is empty.
        QString rows;
        // Rows 0 and 2 are complete. The amount 99 belongs to the row without an item, so it must
        // appear neither in the table nor in the total: 10 + 20.5 gives 30.50.
        const char *items[] = {"砖", "", "漆", ""};
        const char *amts[] = {"10", "99", "20.5", ""};
        for (int r = 0; r < 4; ++r)
            rows += QStringLiteral("<input name='item_%1' value='%2'><input name='amt_%1' value='%3'><input name='memo_%1' value=''>")
                        .arg(r).arg(QString::fromUtf8(items[r]), QLatin1String(amts[r]));
        write(mainForm(DO_CONSUL, {{QStringLiteral("custName"), QStringLiteral("王先生")}})
              + rows + QStringLiteral("<input name='maxRowIdx_%1' value='4'>").arg(DO_CONSUL_DET));
    }
    // Selects how detail rows are laid out: 0 gives a table with one line per row, 1 gives a block
    // of caption and value lines for each row.
    void mode(int perRec)
    {
        run(QStringLiteral("delete from _tq_stPrintCfg; insert into _tq_stPrintCfg (doName, enableSTPrint, printWhenSave, dtRowPerRec) "
                           "values ('custConsul', 1, 0, %1)").arg(perRec));
    }
    // Narrows the sheet to an 8 cm strip. The bottom margin of 2 cm stays as param set it, but the
    // lengths that the tests expect do not include it.
    _stBillPrintParam receipt(quint16 flags)
    {
        _stBillPrintParam p = param(DO_CONSUL, flags);
        p.setup.forReceipt = 1;
        p.setup.paperWidth = 8;
        p.setup.topMargin = 0.5;
        p.setup.leftMargin = p.setup.rightMargin = 0.3;
        p.setup.rowHeight = 12;
        return p;
    }
    // Measures, then draws: both lengths equal; the texts drawn.
    QStringList strip(_stBillPrintParam &p, double &length)
    {
        CPrintCtx ctx;
        rec.clear();
        length = PrintBillReceipt(&ctx, &p, cfg, 0);
        EXPECT_TRUE(rec.filter(QStringLiteral("DrawText")).isEmpty());
        rec.clear();
        EXPECT_DOUBLE_EQ(PrintBillReceipt(&ctx, &p, cfg, 1), length);
        QStringList t;
        for (const QString &l : rec)
            if (l.startsWith(QLatin1String("DrawText ")))
                t.append(l.section(u' ', 6));
        return t;
    }
    static double cm(int twips) { return twips / 1440.0 * 2.54; }
    // Measures the strip, then prints it to file on an 80 mm page of its length.
    void receiptPdf(_stBillPrintParam &p, const QString &file)
    {
        double len = 0;
        strip(p, len);
        QFile::remove(file);
        QPrinter pr(QPrinter::HighResolution);
        pr.setOutputFormat(QPrinter::PdfFormat);
        pr.setOutputFileName(file);
        pr.setPageSize(QPageSize(QSizeF(80, len * 10), QPageSize::Millimeter));
        pr.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        CDC pdf;
        p.printDC = &pdf;
        ASSERT_TRUE(pdf.StartDoc(&pr, QStringLiteral("receipt")));
        ASSERT_TRUE(pdf.StartPage());
        CPrintCtx ctx;
        // The PDF device has a different resolution from the recording one, so its length may
        // differ by rounding; hence a tolerance of 0.01 cm and no exact comparison.
        EXPECT_NEAR(PrintBillReceipt(&ctx, &p, cfg, 1), len, 0.01);
        ASSERT_TRUE(pdf.EndPage());
        ASSERT_TRUE(pdf.EndDoc());
    }
    DetailTableCfg cfg[5] = {entry(DO_CONSUL_DET)};
};

TEST_P(ReceiptTest, TableModeWithTotals)
{
    mode(0);
    _stBillPrintParam p = receipt(KP_PF_MAIN | 0x2);
    double len = 0;
    const QStringList t = strip(p, len);
    // 0.5 cm is 283 twips, and a row height of 12 points is 240 twips. The parts listed below add
    // up to 283 + 7 × 240 = 1963 twips, which is about 3.46 cm.
    const int top = int(0.5 * 1440 / 2.54), row = 240;
    // Two main lines (the unknown name passed over), an empty row, header, two rows, totals.
    EXPECT_DOUBLE_EQ(len, cm(top + 2 * row + row + row + 2 * row + row));
    EXPECT_EQ(t.mid(0, 2), (QStringList{QStringLiteral("客户名称：王先生"), QStringLiteral("咨询方式：consulWay值")}));
    for (const char *s : {"序号", "项目", "金额", "1", "砖", "2", "漆", "合计", "30.50"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    EXPECT_FALSE(t.contains(QStringLiteral("99")));   // the row without its required item
    // The printed rows are numbered 1 and 2 without a gap, although they are rows 0 and 2 of the
    // page; a "3" would mean that a left-out row was printed or counted.
    EXPECT_FALSE(t.contains(QStringLiteral("3")));
    // The rule of the table is drawn as a text of 63 hyphens. It adds no line to the length
    // checked above.
    EXPECT_TRUE(t.contains(QString(63, u'-')));
}

TEST_P(ReceiptTest, BlockModeTitlesAndWidth)
{
    mode(1);
    _stBillPrintParam p = receipt(0x2);
    double len = 0;
    QStringList t = strip(p, len);
    // With the same 283 and 240 twips the expected length is 283 + 240 + 2 × (120 + 720) = 2203
    // twips, about 3.89 cm. The flags leave out the main record, so no main lines are part of it.
    const int top = int(0.5 * 1440 / 2.54), row = 240;
    // An empty row, then two blocks of three lines, each after half a row.
    EXPECT_DOUBLE_EQ(len, cm(top + row + 2 * (row / 2 + 3 * row)));
    // In block mode an empty value still gets its caption line, "说明：", and the amount is printed
    // as it was typed: 20.5, without the second decimal that the total has in table mode. There is
    // no total here.
    EXPECT_EQ(t, (QStringList{QStringLiteral("项目：砖"), QStringLiteral("金额：10"), QStringLiteral("说明："),
                              QStringLiteral("项目：漆"), QStringLiteral("金额：20.5"), QStringLiteral("说明：")}));
    // A title and a bottom text take one line each.
    p.setup.titleCtnt = QStringLiteral("收据");
    p.setup.btmCtnt = QStringLiteral("谢谢");
    double withTexts = 0;
    t = strip(p, withTexts);
    EXPECT_DOUBLE_EQ(withTexts, len + cm(2 * row));
    EXPECT_EQ(t.first(), QStringLiteral("收据"));
    EXPECT_EQ(t.last(), QStringLiteral("谢谢"));
    // No width between the margins.
    p.setup.leftMargin = p.setup.rightMargin = 4.5;
    CPrintCtx ctx;
    rec.clear();
    EXPECT_EQ(PrintBillReceipt(&ctx, &p, cfg, 1), -1);
    EXPECT_TRUE(rec.filter(QStringLiteral("DrawText")).isEmpty());
}

TEST_P(ReceiptTest, ReceiptToPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    mode(0);
    _stBillPrintParam p = receipt(KP_PF_MAIN | 0x2);
    p.setup.titleCtnt = QStringLiteral("收款收据");
    const QString shots = binDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    const QString file = shots + QStringLiteral("/print_receipt.pdf");
    receiptPdf(p, file);
    // An ASSERT inside receiptPdf ends just that helper. Without this check the test would go on
    // and read a file that may not have been written.
    if (HasFatalFailure())
        return;
    QProcess pc;
    pc.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    pc.waitForFinished(30000);
    const QString text = QString::fromUtf8(pc.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    for (const char *s : {"收款收据", "王先生", "30.50", "合计"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s).normalized(QString::NormalizationForm_KC))) << s << text.toStdString();
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                                   QStringLiteral("-singlefile"), file, shots + QStringLiteral("/print_receipt")});
    EXPECT_FALSE(QImage(shots + QStringLiteral("/print_receipt.png")).isNull());
}

// An 80 mm strip in table mode with four real columns: the date, the name, the amount and the captions
// stay on one line, the visit's content wraps.
TEST_P(ReceiptTest, NarrowStripKeepsShortTextsWhole)
{
    if (!kp::test::HavePdfTools())
        GTEST_SKIP() << "poppler-utils missing";
    // All fields made here are optional, so no row is dropped, and each has its own width, which
    // decides its share of the strip.
    auto fld = [](const char *name, const char16_t *cap, const char *type, const char *width, const char *align) {
        _st_adbdd_field_ f;
        f.fldName = QLatin1String(name);
        f.fldCNName = QString::fromUtf16(cap);
        f.keyType = u'0';
        f.dataType = QLatin1String(type);
        f.optional = QStringLiteral("true");
        f.width = QLatin1String(width);
        f.align = QLatin1String(align);
        f.inputCtrl = QStringLiteral("text");
        return f;
    };
    KP_SetDOFields(DO_CONSUL_DET, KP_TestFieldList({fld("visitDate", u"回访日期", "date", "80", "center"),
                                                    fld("visitor", u"回访人", "varchar", "160", "left"),
                                                    fld("amt", u"金额", "money|sum|precision(19,2)|", "100", "right"),
                                                    fld("visitCtnt", u"回访内容", "varchar", "200", "left")}));
    // Replaces the field list of the detail object alone. The main record keeps the list that
    // SetUp stored.
    run(QStringLiteral("delete from _tq_stPrintFlds where doName = 'custConsulDet';"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 1, 'visitDate');"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 2, 'visitor');"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 3, 'amt');"
                       "insert into _tq_stPrintFlds (doName, fldOrder, fldName) values ('custConsulDet', 4, 'visitCtnt')"));
    const QString ctnt = QStringLiteral("客户希望把厨房瓷砖换成防滑款并加装晾衣架");
    QString rows;
    // The first row has the widest short values and the content that must wrap. The two amounts
    // add up to 13150.50, which is looked for as the printed total.
    const QList<QStringList> vals = {{QStringLiteral("2026-12-16"), QStringLiteral("欧阳小明"), QStringLiteral("12800.00"), ctnt},
                                     {QStringLiteral("2026-12-17"), QStringLiteral("李四"), QStringLiteral("350.50"), QStringLiteral("电话")}};
    for (int r = 0; r < vals.size(); ++r)
        rows += QStringLiteral("<input name='visitDate_%1' value='%2'><input name='visitor_%1' value='%3'>"
                               "<input name='amt_%1' value='%4'><input name='visitCtnt_%1' value='%5'>")
                    .arg(r).arg(vals[r][0], vals[r][1], vals[r][2], vals[r][3]);
    write(mainForm(DO_CONSUL, {{QStringLiteral("custName"), QStringLiteral("王先生")}}) + rows
          + QStringLiteral("<input name='maxRowIdx_%1' value='2'>").arg(DO_CONSUL_DET));
    mode(0);
    _stBillPrintParam p = receipt(KP_PF_MAIN | 0x2);
    const QString file = QDir::tempPath() + QStringLiteral("/print_receipt_narrow.pdf");
    receiptPdf(p, file);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(kp::test::PdfPageScreenshot(file, QStringLiteral("print_receipt_narrow"), 1, 150));
    const QString text = kp::test::PdfText(file);
    for (const QString &s : {QStringLiteral("回访日期"), QStringLiteral("回访人"), QStringLiteral("2026-12-16"), QStringLiteral("2026-12-17"),
                             QStringLiteral("欧阳小明"), QStringLiteral("12800.00"), QStringLiteral("13150.50")})
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(ctnt)) << text.toStdString();
    EXPECT_TRUE(text.contains(ctnt.left(3))) << text.toStdString();
    // Neighbouring cells keep a gap: each short value is a word of its own, the right-aligned
    // amount included, not run into the content beside it. The wrapped caption breaks evenly.
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &s : {QStringLiteral("2026-12-16"), QStringLiteral("2026-12-17"), QStringLiteral("欧阳小明"),
                             QStringLiteral("李四"), QStringLiteral("12800.00"), QStringLiteral("350.50"), QStringLiteral("电话"),
                             QStringLiteral("内容")})
        EXPECT_TRUE(words.contains(s)) << s.toStdString() << "\n" << text.toStdString();
}

// Tests written with TEST_P run only for a fixture that is instantiated itself. The instantiation
// of BillPagesTest does not reach the classes derived from it, so a new derived fixture needs a
// line like this one.
INSTANTIATE_TEST_SUITE_P(Sqlite, ReceiptTest, ::testing::Values(DbEngine::Sqlite), kpvt::engineName);


// Custom layouts from small XML files in the application folder.
class CustPrintTest : public BillPagesTest
{
protected:
    void SetUp() override
    {
        BillPagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The current folder has to be read before it is replaced, because TearDown puts it back.
        // The tests then resolve relative layout paths inside the folder of `app`.
        savedFolder = kp::sys::AppPaths::appFolder();
        kp::sys::AppPaths::setAppFolder(app.path());
        QDir(app.path()).mkpath(QStringLiteral("config/AdvBillPrintCfg"));
        QFile ini(app.filePath(QStringLiteral("printers.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // A list with one default printer makes the default independent of the machine the test
        // runs on; the layout test checks that LoadLayout fills defPrinter.
        ini.write("[Office PDF]\nfolder=pdf\npaper=A4\ndefault=1\n");
        ini.close();
        KpPrinters::SetConfigFile(ini.fileName());
    }
    void TearDown() override
    {
        KpPrinters::SetConfigFile(QString());
        // The saved folder is empty when SetUp returned early. The application folder was not
        // changed in that case and must not be overwritten with an empty path.
        if (!savedFolder.isEmpty())
            kp::sys::AppPaths::setAppFolder(savedFolder);
        BillPagesTest::TearDown();
    }
    // Writes the XML as UTF-8, replacing an earlier file of the same name, and returns the full
    // path. The file is closed when `f` goes out of scope, so its content is on disk before the
    // caller loads it.
    QString layout(const QString &name, const QString &xml)
    {
        const QString path = app.filePath(QStringLiteral("config/AdvBillPrintCfg/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
        return path;
    }
    // Loads, counts and draws every page; the texts of each page.
    QList<QStringList> print(CCustPrint &cp, const QString &path)
    {
        _stCustPrintParam prm;
        prm.pDC = &dc;
        prm.layoutPath = path;
        prm.pSetup = &setup;
        prm.pDoc = &doc;
        QList<QStringList> pages;
        if (!cp.LoadLayout(&prm))
            return pages;
        int count = 0;
        EXPECT_EQ(cp.PrintPage(1, count), 1);
        for (int page = 1; page <= count; ++page) {
            rec.clear();
            int again = 0;
            EXPECT_EQ(cp.PrintPage(page, again), 1);
            EXPECT_EQ(again, count);
            pages.append(texts(parse(rec)));
        }
        return pages;
    }
    QString savedFolder;
    // LoadLayout writes the paper type, size, direction and default printer of the layout into
    // this object through pSetup.
    _stAdvPrintSetup setup;
};

TEST_P(CustPrintTest, AttributesDefaultsAndPaths)
{
    // Each case is a root element and the settings expected from it. Values out of range fall back
    // to the defaults: a weight of 5000 or 0 becomes 300 and a height of 0 becomes 200, while 700
    // and 300 are kept. An unknown paper name becomes A4, and "b5" is accepted in lower case. A
    // forPriview of 'no' leaves the preview on; 'false' turns it off.
    struct Case { const char *root; int preview, weight, height; const char16_t *paper; double width; int dir; } cases[] = {
        {"<l>", 1, 300, 200, u"A4", 21.0, 0},
        {"<l forPriview='false' defFW='5000' defFH='0' paperType='b5' printDirect='landscape'>", 0, 300, 200, u"B5", 18.2, 1},
        {"<l forPriview='no' defFW='700' defFH='300' paperType='自定义' paperWidth='8' paperHeight='12'>", 1, 700, 300,
         u"自定义", 8.0, 0},
        {"<l defFW='0' paperType='Letterish'>", 1, 300, 200, u"A4", 21.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.root);
        const QString xml = QString::fromUtf8(c.root) + QStringLiteral("<t dataSrc='literalText' textCtnt='x'/></l>");
        CCustPrint cp;
        layout(QStringLiteral("a.xml"), xml);
        // All cases share one setup object, so loading has to set the paper values afresh. The
        // last case expects A4 and 21 cm right after a case that left a custom paper 8 cm wide.
        _stCustPrintParam prm{&dc, QStringLiteral("config\\AdvBillPrintCfg\\a.xml"), &setup, &doc};
        ASSERT_EQ(cp.LoadLayout(&prm), 1);
        EXPECT_EQ(cp.preview, c.preview);
        EXPECT_EQ(cp.defWeight, c.weight);
        EXPECT_EQ(cp.defHeight, c.height);
        EXPECT_EQ(cp.defAlign, QStringLiteral("left"));
        EXPECT_EQ(cp.defFace, QStringLiteral("宋体"));
        EXPECT_EQ(setup.paperType.str(), QString::fromUtf16(c.paper));
        EXPECT_NEAR(setup.paperWidth, c.width, 0.01);
        EXPECT_EQ(setup.direction, c.dir);
        EXPECT_FALSE(setup.defPrinter.isEmpty());
    }
    // The three path forms.
    const QString abs = layout(QStringLiteral("b.xml"), QStringLiteral("<l><t dataSrc='literalText' textCtnt='路径'/></l>"));
    // An absolute path, one with a leading backslash and one without. The last two are taken
    // relative to the application folder, and their backslashes have to work as separators on
    // other platforms too.
    for (const QString &path : {abs, QStringLiteral("\\config\\AdvBillPrintCfg\\b.xml"), QStringLiteral("config\\AdvBillPrintCfg\\b.xml")}) {
        CCustPrint cp;
        const QList<QStringList> pages = print(cp, path);
        ASSERT_EQ(pages.size(), 1) << path.toStdString();
        EXPECT_EQ(pages[0], QStringList{QStringLiteral("路径")});
    }
}

TEST_P(CustPrintTest, ItemsDetailRowsAndPages)
{
    write(mainForm(DO_CONSUL, {{QStringLiteral("custName"), QStringLiteral("王先生")}}) + detail(DO_CONSUL_DET, 60, {1, 3}));
    // Each row takes two lines of 400 twips (FH 200 + margins), so 60 rows overflow an A4 page.
    const QString xml = QStringLiteral(
        "<l pageTopMargin='1' pageBottomMargin='1' pageLeftMargin='1' defTopMargin='0.2' defBottomMargin='0.15'>"
        "<a dataSrc='literalText' textCtnt='客户：' colWidth='1200'/>"
        "<b dataSrc='doField' name='custName'/>"
        "<c dataSrc='line' inNewLine='true'/>"
        "<d dataSrc='nothing' textCtnt='unlisted'/>"
        "<e dataSrc='detailDO' name='custConsulDet'>"
        "  <r dataSrc='doField' name='visitWay' colWidth='2000'/><s dataSrc='doField' name='visitor' align='right' FH='300'/>"
        "  <u dataSrc='doField' name='visitResult' inNewLine='true'/>"
        "</e>"
        "<z dataSrc='literalText' textCtnt='完' inNewLine='true'/>"
        "</l>");
    CCustPrint cp;
    const QList<QStringList> pages = print(cp, layout(QStringLiteral("c.xml"), xml));
    // By the figures above, a row needs at least 800 twips, so the 58 rows written need 46400. An
    // A4 page with margins of 1 cm at top and bottom offers about 15700, which makes three pages
    // the minimum.
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(pages[0].mid(0, 2), (QStringList{QStringLiteral("客户："), QStringLiteral("王先生")}));
    QStringList all;
    for (const QStringList &p : pages)
        all += p;
    // The item whose dataSrc is "nothing" has a text, but an unknown source must keep it off the
    // paper.
    EXPECT_FALSE(all.contains(QStringLiteral("unlisted")));
    for (int r = 0; r < 60; ++r) {
        const int n = r == 1 || r == 3 ? 0 : 1;
        // The two columns stand on different lines of the same detail row. Counting both shows
        // that a page break neither loses nor repeats one of the lines.
        EXPECT_EQ(all.count(QStringLiteral("Way%1").arg(r)), n) << r;
        EXPECT_EQ(all.count(QStringLiteral("ult%1").arg(r)), n) << r;
    }
    EXPECT_EQ(pages.last().last(), QStringLiteral("完"));
    // A page holds its rows in order and continues where the one before stopped.
    const int lastOn1 = int(all.indexOf(pages[0].last()));
    EXPECT_EQ(all.at(lastOn1 + 1), pages[1].first());
}

TEST_P(CustPrintTest, PageEmptyRowsAreNotPrinted)
{
    write(mainForm(DO_CONSUL, {}) + modifyPageRows());
    const QString xml = QStringLiteral("<l><e dataSrc='detailDO' name='custConsulDet'><r dataSrc='doField' name='visitDate' colWidth='2000'/>"
                                       "<s dataSrc='doField' name='visitor'/></e></l>");
    CCustPrint cp;
    const QList<QStringList> pages = print(cp, layout(QStringLiteral("rows.xml"), xml));
    ASSERT_EQ(pages.size(), 1);
    // Four rows are expected: 2026-12-01 with 李四, the stored row with today's date alone, today
    // with 王五, and 2026-11-30 alone. An empty visitor draws no text, so two of the rows contribute
    // one item and not two.
    EXPECT_EQ(pages[0], (QStringList{QStringLiteral("2026-12-01"), QStringLiteral("李四"), todayText(), todayText(),
                                     QStringLiteral("王五"), QStringLiteral("2026-11-30")}));
}

TEST_P(CustPrintTest, LayoutToPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    write(mainForm(DO_CONSUL, {{QStringLiteral("custName"), QStringLiteral("Ocean装饰公司")}}) + detail(DO_CONSUL_DET, 3));
    const QString path = layout(QStringLiteral("p.xml"), QStringLiteral(
        "<l pageTopMargin='2' pageLeftMargin='2' defFH='280'>"
        "<a dataSrc='literalText' textCtnt='客户咨询单' align='center' FH='400' FW='700'/>"
        "<b dataSrc='literalText' textCtnt='客户：' inNewLine='true' colWidth='1400'/><c dataSrc='doField' name='custName'/>"
        "<e dataSrc='detailDO' name='custConsulDet'><r dataSrc='doField' name='visitWay' colWidth='2400'/>"
        "<s dataSrc='doField' name='visitResult'/></e></l>"));
    const QString shots = binDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    const QString file = shots + QStringLiteral("/print_custlayout.pdf");
    QFile::remove(file);
    QPrinter pr(QPrinter::HighResolution);
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(file);
    pr.setPageSize(QPageSize(QPageSize::A4));
    pr.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    CDC pdf;
    CCustPrint cp;
    _stCustPrintParam prm{&pdf, path, &setup, &doc};
    ASSERT_EQ(cp.LoadLayout(&prm), 1);
    int count = 0;
    ASSERT_EQ(cp.PrintPage(1, count), 1);   // before the job: counts only
    ASSERT_EQ(count, 1);
    ASSERT_TRUE(pdf.StartDoc(&pr, QStringLiteral("layout")));
    ASSERT_TRUE(pdf.StartPage());
    // The second call with the same page number does the drawing, now that StartDoc and StartPage
    // have opened the job.
    ASSERT_EQ(cp.PrintPage(1, count), 1);
    ASSERT_TRUE(pdf.EndPage());
    ASSERT_TRUE(pdf.EndDoc());
    QProcess pc;
    pc.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    pc.waitForFinished(30000);
    const QString text = QString::fromUtf8(pc.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    for (const char *s : {"Ocean装饰公司", "Way2", "ult0"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s).normalized(QString::NormalizationForm_KC))) << s << text.toStdString();
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                   QStringLiteral("-singlefile"), file, shots + QStringLiteral("/print_custlayout")});
    EXPECT_FALSE(QImage(shots + QStringLiteral("/print_custlayout.png")).isNull());
}

TEST_P(CustPrintTest, FailuresGiveTheirMessages)
{
    // Three layouts that load but have nothing printable. An empty root and an unknown detail
    // object name are reported in a message box, while an item without a dataSrc fails silently,
    // which the null message stands for.
    struct Case { const char *xml; const char16_t *msg; bool load; } cases[] = {
        {"<l/>", u"没有要打印的内容！", true},
        {"<l><t textCtnt='no source'/></l>", nullptr, true},
        {"<l><t dataSrc='detailDO' name='noSuchDO'/></l>", u"指定的明细DO名称 noSuchDO 不存在！", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        // Answers the message boxes in place of a user and collects their texts, so the test does
        // not wait for input. It is created anew for each case, so the texts compared below belong
        // to that case.
        kp::test::MessageBoxScript box;
        box.answerRest(1);
        CCustPrint cp;
        _stCustPrintParam prm{&dc, layout(QStringLiteral("f.xml"), QString::fromUtf8(c.xml)), &setup, &doc};
        ASSERT_EQ(cp.LoadLayout(&prm), 1);
        rec.clear();
        int n = 0;
        // The error shows up when printing and not when loading: LoadLayout has returned 1, and
        // PrintPage returns 0 without drawing a text.
        EXPECT_EQ(cp.PrintPage(1, n), 0);
        EXPECT_TRUE(texts(parse(rec)).isEmpty());
        EXPECT_EQ(box.texts(), c.msg ? QStringList{QString::fromUtf16(c.msg)} : QStringList());
    }
    // Not XML, and no path.
    kp::test::MessageBoxScript box;
    box.answerRest(1);
    CCustPrint cp;
    _stCustPrintParam prm{&dc, layout(QStringLiteral("g.xml"), QStringLiteral("not <xml")), &setup, &doc};
    // A file that is not valid XML already fails in LoadLayout, unlike the cases above. This box
    // collects the messages of both failing loads, which is why the last text is compared each
    // time.
    EXPECT_EQ(cp.LoadLayout(&prm), 0);
    EXPECT_EQ(box.texts().last(), QStringLiteral("加载定制打印配置文件失败，请确认该文件有效！"));
    prm.layoutPath.clear();
    EXPECT_EQ(cp.LoadLayout(&prm), 0);
    EXPECT_EQ(box.texts().last(), QStringLiteral("定制打印必须提供需要的参数！"));
    int n = 0;
    // After a failed load PrintPage has no layout to work on and must return 0.
    EXPECT_EQ(cp.PrintPage(1, n), 0);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, CustPrintTest, ::testing::Values(DbEngine::Sqlite), kpvt::engineName);

INSTANTIATE_TEST_SUITE_P(Sqlite, BillPagesTest, ::testing::Values(DbEngine::Sqlite), kpvt::engineName);

}  // namespace billpages_test
