/*
 * Turns a grid or list of query results into a workbook with one main sheet and, for bills, a
 * sheet for each shown detail table. CopyExportSource must run first: it copies headers, cell
 * texts and row ids into the parameter, and ExportQryDataThread then reads those copies instead of
 * the controls. The worker creates the sheets and headers, builds a joined query per detail table,
 * writes the main rows, then runs the queries and writes their rows. Status texts, the cancel flag
 * and the outcome pass through the same parameter, whose event is set on each way out of the
 * worker.
 */
#include "core/query/ExportQryData.h"

#include "core/base/KpCatalog.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/forms/ModCfgReader.h"
#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/KpGridCtrl.h"
#include "platform/office/Workbook.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <new>

using kp::office::HAlign;
using kp::office::WorkbookWriter;

namespace {

// Column names as the sheet header shows them.
QString expSanitise(QString name)
{
    // Full-width brackets and slash stand in for the ASCII ones, and line breaks are dropped
    // without a space, so "Qty\n(pcs)" becomes "Qty（pcs）" on a single line.
    name.replace(u'(', u'（').replace(u')', u'）').replace(u'/', u'／');
    name.remove(u'\n').remove(u'\r');
    return name.trimmed();
}

// Right is the fallback, so an empty or unknown alignment also ends up there.
HAlign expAlignOfText(const QString &align)
{
    if (align.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        return HAlign::Left;
    if (align.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        return HAlign::Center;
    return HAlign::Right;
}

// Reads the codes CopyExportSource stores in a column's align: 0 left, 1 center, anything else
// right.
HAlign expAlignOfCode(int code)
{
    return code == 0 ? HAlign::Left : code == 1 ? HAlign::Center : HAlign::Right;
}

// A detail field that gets a sheet column.
bool expSheetField(const _st_adbdd_field_ *f, bool *hiddenKey)
{
    // Sets hiddenKey only together with a false result. That pair tells the caller to leave the
    // column off the sheet but still select the field in the detail query.
    const QString t = f->dataType;
    *hiddenKey = false;
    // Image and attachment types match anywhere in the type name, while printonly and separater
    // must be the whole name.
    if (t.contains(QLatin1String("image"), Qt::CaseInsensitive) ||
        t.contains(QLatin1String("attach"), Qt::CaseInsensitive) ||
        t.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0 ||
        f->inputCtrl.contains(QLatin1String("|printonly|")) ||
        f->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive))
        return false;
    const bool intLike = t.compare(QLatin1String("int"), Qt::CaseInsensitive) == 0 ||
                         t.compare(QLatin1String("long"), Qt::CaseInsensitive) == 0;
    // Only int and long fields are held back for being hidden; a hidden field of another type
    // still gets a column.
    if (intLike && (f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("qryHdn")))) {
        *hiddenKey = true;
        return false;
    }
    return true;
}

// A cell of a number column: empty text an empty cell, a number a number cell, else the text.
bool expWriteNumberCell(WorkbookWriter &w, int sheet, int row, int col, QString text, bool &cut)
{
    cut = false;
    text.remove(u',');
    if (text.trimmed().isEmpty())
        return w.writeBlank(sheet, row, col);
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok)
        return w.writeNumber(sheet, row, col, v);
    // The text did not parse as a number, so it is written as it is rather than failing the row.
    // This is the one path here on which cut can become true.
    WorkbookWriter::TextFit fit;
    const bool done = w.writeText(sheet, row, col, text, WorkbookWriter::Body, &fit);
    cut = fit == WorkbookWriter::TextFit::Cut;
    return done;
}

// The result tells whether the write worked. A shortened text still counts as written and is
// reported separately through cut.
bool expWriteTextCell(WorkbookWriter &w, int sheet, int row, int col, const QString &text, bool &cut)
{
    WorkbookWriter::TextFit fit;
    const bool done = w.writeText(sheet, row, col, text, WorkbookWriter::Body, &fit);
    cut = fit == WorkbookWriter::TextFit::Cut;
    return done;
}

// The date-cell kind of a field type (1 date, 2 time, 3 date and time), 0 for others.
int expDateKindOfType(const QString &t)
{
    // The order matters: "datetime" also starts with "date", so testing "date" first would lose
    // the time part.
    if (t.startsWith(QLatin1String("datetime"), Qt::CaseInsensitive))
        return 3;
    if (t.startsWith(QLatin1String("date"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("endDate"), Qt::CaseInsensitive))
        return 1;
    if (t.startsWith(QLatin1String("time"), Qt::CaseInsensitive))
        return 2;
    return 0;
}

// A cell of a date, time or date-and-time column: a value that reads as one is a date cell (days
// since 1899-12-30 with the column's format), an empty one an empty cell, anything else ("期初") text.
bool expWriteDateCell(WorkbookWriter &w, int sheet, int row, int col, const QString &text, int kind, bool &cut)
{
    cut = false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return w.writeBlank(sheet, row, col);
    // Date and time are both optional, so one pattern serves all three kinds. Groups 1 to 3 hold
    // year, month and day; groups 4 to 6 hold hour, minute and optional second.
    static const QRegularExpression re(QStringLiteral("^(?:(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2}))?[ T]?(?:(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?"));
    const QRegularExpressionMatch m = re.match(t);
    double serial = 0;
    // The pattern has no end anchor and can match an empty prefix, so the length check is what
    // rejects trailing text: "2024-03-05 abc" stays text.
    bool ok = m.hasMatch() && m.capturedLength(0) == t.size();
    // Kinds 1 and 3 need a real date after 1900. A day that does not exist, such as 2024-02-30,
    // clears ok and the cell falls back to text.
    if (ok && kind != 2) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        ok = !m.captured(1).isEmpty() && d.isValid() && d.year() > 1900;
        serial = ok ? double(QDate(1899, 12, 30).daysTo(d)) : 0;
    }
    // The time is added as a fraction of a day: "2024-03-05 13:30" of kind 3 gives 45356 + 0.5625.
    // Missing seconds convert to 0, a kind 3 value without a time keeps the whole day number, and
    // kind 1 ignores any time given.
    if (ok && kind != 1 && !m.captured(4).isEmpty()) {
        const QTime tm(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        ok = tm.isValid();
        serial += tm.msecsSinceStartOfDay() / 86400000.0;
    } else if (ok && kind == 2) {
        ok = false;   // a time column without a time
    }
    if (ok)
        return w.writeDateSerial(sheet, row, col, serial, kind);
    // Writes the caller's untrimmed text, not the trimmed copy used for parsing.
    return expWriteTextCell(w, sheet, row, col, text, cut);
}

// Whole percent rounded down, so 2 of 3 gives "66"; a total of zero gives "0" instead of dividing
// by it.
QString expPercent(qint64 part, qint64 total)
{
    return QString::number(total > 0 ? part * 100 / total : 0);
}

// The plan for one detail sheet, made while the headers are written and used after the main rows
// are done. The position of a field in fields is its sheet column. The pointers refer to the
// loaded field definitions and are not owned here.
struct ExpDetailSheet
{
    int doIdx = 0;
    QString name;
    int sheet = -1;
    QList<const _st_adbdd_field_ *> fields;   // sheet columns
    QString dataSql, countSql;
};

}  // namespace

// Matches by prefix and ignores case, so a type name with something after "int" or "money" counts
// too. The worker uses it to choose number cells on the detail sheets.
bool KP_IsSheetNumberType(const QString &dataType)
{
    for (const char *p : {"int", "long", "float", "double", "money"})
        if (dataType.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

// Takes a snapshot of the records nFirstRec to nLastRec, counted from 1, from the grid if there is
// one, else from the list. With neither, the parameter is left with no columns or rows.
void CopyExportSource(_stExpQDThreadParam &p)
{
    p.cols.clear();
    p.rows.clear();
    p.rowIDs.clear();
    p.bLastIsSum = 0;
    if (p.pGrid) {
        CKpGridCtrl &g = *p.pGrid;
        const unsigned long heads = g.GetHeadRowCount();
        // With several header rows the lowest one supplies the titles: 3 header rows give row
        // index 2.
        const unsigned long headRow = heads > 0 ? heads - 1 : 0;
        auto colOf = [&g, headRow](unsigned long c, const QString &title) {
            _stExpQDColumn col;
            col.title = title;
            // Only a null title is looked up in the header. The order column passes its own title,
            // the other columns pass QString() to ask for the lookup.
            if (col.title.isNull())
                g.GetCellText(headRow, c, col.title);
            col.width = int(g.GetColWidth(c));
            char a = 0;
            // Maps the grid's codes to the export's: 0 stays 0 (left), 2 becomes 1 (center),
            // others become 2 (right). When the grid reports no alignment, left is used.
            col.align = g.GetColHAlign(c, a) ? (a == 0 ? 0 : a == 2 ? 1 : 2) : 0;
            return col;
        };
        // With nKind set, the order column comes first. The row loop below tests the same flag, so
        // headers and cells stay in step.
        if (p.nKind)
            p.cols.append(colOf(0, p.strSheetTitle));
        for (unsigned long c = 1; c < g.GetColCount(); ++c)
            p.cols.append(colOf(c, QString()));
        // A start below 1 ends the loop at once and copies no rows.
        for (int k = p.nFirstRec; k >= 1 && k <= p.nLastRec; ++k) {
            QStringList cells;
            if (p.nKind) {
                QString t;
                g.GetOrderColText(unsigned(k), t);
                cells << t;
            }
            for (unsigned long c = 1; c < g.GetColCount(); ++c) {
                QString t;
                g.GetCellText(unsigned(k), c, t);
                cells << t;
            }
            p.rows.append(cells);
        }
        return;
    }
    if (!p.pList)
        return;
    CAdvListCtrl &l = *p.pList;
    // Column 0 of the list is left out, so list column 1 becomes sheet column 0; the cell loop
    // below skips it in the same way.
    for (int c = 1; c < l.GetColumnCount(); ++c) {
        _stExpQDColumn col;
        col.title = l.GetColumnTitle(c);
        const _st_AdvLCColsInfo *ci = l.GetColInfo(c);
        const int kind = ci ? ci->dataKind : 1;
        // Kinds 1 to 4 are not numbers, and a column without info is treated as kind 1. The first
        // exported column is never a number column, whatever its kind.
        col.number = c > 1 && !(kind >= 1 && kind <= 4) ? 1 : 0;
        // Translates the list's kind into the one expWriteDateCell takes: 2 to 1 (date), 3 to 3
        // (date and time), 4 to 2 (time).
        col.date = kind == 2 ? 1 : kind == 3 ? 3 : kind == 4 ? 2 : 0;
        col.width = l.GetColumnWidth(c);
        const HAlign a = expAlignOfText(ci ? ci->align : QString());
        col.align = a == HAlign::Left ? 0 : a == HAlign::Center ? 1 : 2;
        p.cols.append(col);
    }
    for (int k = p.nFirstRec; k >= 1 && k <= p.nLastRec && k <= l.GetItemCount(); ++k) {
        QStringList cells;
        for (int c = 1; c < l.GetColumnCount(); ++c)
            cells << l.GetItemText(k - 1, c);
        p.rows.append(cells);
        // Record k is list item k - 1. The ids stay parallel to rows, because the worker uses
        // rowIDs[i] to find the detail rows belonging to rows[i].
        p.rowIDs << l.GetRowID(k - 1);
    }
    // The last copied row is a sum row only when the range reaches the end of the list; a range
    // that stops earlier holds ordinary records only.
    p.bLastIsSum = p.nLastRec == l.GetItemCount() && l.HasSumRow() ? 1 : 0;
    // The detail sheets' field lists are read by the worker: load them here.
    if (p.nDOIdx > 0) {
        CKpRs rs;
        EnsureDOLoaded(p.nDOIdx, rs);
    }
}

// The thread function. It returns 0 whatever happens, so the outcome has to be read from bSuccess
// once hEndEvent is set.
unsigned ExportQryDataThread(_stExpQDThreadParam *pp)
{
    _stExpQDThreadParam &p = *pp;
    auto status = [&p](const QString &text) {
        if (p.status)
            p.status(text);
    };
    WorkbookWriter w;
    bool cutLogged = false;
    // Only the first shortened text of an export is logged, so a long column of them does not
    // flood the log.
    auto noteCut = [&](bool cut, const QString &where) {
        if (cut && !cutLogged) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("导出：%1 的文本超过 %2 个字符，已截断").arg(where).arg(kp::office::kMaxCellText));
            cutLogged = true;
        }
    };
    // The event is set last, so a thread that wakes on it finds bSuccess and bDone already filled
    // in.
    auto finish = [&p](bool success) {
        p.bSuccess = success ? 1 : 0;
        p.bDone = 1;
        p.hEndEvent.Set();
        return 0u;
    };

    try {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(p.nDOIdx));
        const bool bill = va && va->viewKind == KP_VK_BILL;
        const _st_adbdd_field_ *mainFields = GetDOFields(quint32(p.nDOIdx));
        // For a bill the first field of the main object is the key that links the detail tables.
        // For other kinds it stays empty and no detail sheet is made.
        const QString key = bill && mainFields ? mainFields->fldName.trimmed() : QString();

        DetailTableCfg dts[5];
        int shown = 0, lastShown = 0;
        if (p.nDOIdx > 0 && !ReadDetailTableCfg(p.nDOIdx, dts, shown, lastShown))
            return finish(false);

        // The sheet name falls back from the given title to the object's caption and then to
        // "book1".
        QString sheetName = p.strSheetTitle.trimmed();
        if (sheetName.isEmpty() && va)
            sheetName = va->caption.trimmed();
        if (sheetName.isEmpty())
            sheetName = QStringLiteral("book1");

        if (!w.open(p.strFile)) {
            status(QStringLiteral("无法打开 Excel 文件 "));
            return finish(false);
        }
        // A failed sheet: the file stays as far as it was written.
        auto failSheet = [&]() {
            status(QStringLiteral("创建Excel工作表失败"));
            w.close();
            return finish(false);
        };

        // Main sheet and its header.
        const int mainSheet = w.addSheet(sheetName);
        if (mainSheet < 0)
            return failSheet();
        for (int c = 0; c < p.cols.size(); ++c) {
            const _stExpQDColumn &col = p.cols[c];
            // Row 0 of each sheet is the header, which is why data rows are written from row 1 on.
            if (!w.setColumn(mainSheet, c, col.width / 7, expAlignOfCode(col.align)) ||
                !w.writeText(mainSheet, 0, c, expSanitise(col.title), WorkbookWriter::Header))
                return failSheet();
        }

        // Detail sheets: bills only, the shown tables in order up to the first empty slot.
        QList<ExpDetailSheet> details;
        const _st_adbdd_do_ *mainBlk = GetDOBlock(quint32(p.nDOIdx));
        for (int i = 0; bill && i < 5 && dts[i].dtDOIndex; ++i) {
            if (!dts[i].isShow)
                continue;
            ExpDetailSheet d;
            d.doIdx = dts[i].dtDOIndex;
            // A custom table name, where there is one, takes precedence over the standard one.
            d.name = dts[i].ctmDtCNName.isEmpty() ? dts[i].dtCNName : dts[i].ctmDtCNName;
            d.sheet = w.addSheet(d.name);
            if (d.sheet < 0)
                return failSheet();
            const _st_adbdd_field_ *head = GetDOFields(quint32(d.doIdx));
            const _st_adbdd_do_ *blk = GetDOBlock(quint32(d.doIdx));
            QStringList select;
            bool keySelected = false;
            const _st_adbdd_field_ *keyFld = FindField(const_cast<_st_adbdd_field_ *>(mainFields), key);
            int c = 0;
            for (const _st_adbdd_field_ *f = head; f; f = f->next) {
                bool hiddenKey = false;
                const bool col = expSheetField(f, &hiddenKey);
                // Three cases: a column field is selected and shown, a hidden int or long is only
                // selected, and the rest are skipped entirely.
                if (!col && !hiddenKey)
                    continue;
                select << QStringLiteral("b.[%1]").arg(f->fldName);
                keySelected = keySelected || f->fldName.compare(key, Qt::CaseInsensitive) == 0;
                if (!col)
                    continue;
                d.fields << f;
                // The table's first field gets a fixed width of 9. The key column takes its width
                // from the main object's definition, so it matches there and here; the others use
                // their own, 70 giving 10.
                int width = f->width.toInt() / 7;
                if (f == head)
                    width = 9;
                else if (keyFld && f->fldName.compare(key, Qt::CaseInsensitive) == 0)
                    width = keyFld->width.toInt() / 7;
                if (!w.setColumn(d.sheet, c, width, expAlignOfText(f->align)) ||
                    !w.writeText(d.sheet, 0, c, expSanitise(f->fldCNName), WorkbookWriter::Header))
                    return failSheet();
                ++c;
            }
            // A range export marks detail rows by the main key: read it even when no column shows it.
            if (!keySelected && !key.isEmpty())
                select << QStringLiteral("b.[%1]").arg(key);
            // A query cannot be built without fields and both table names, so the export stops
            // here with the sheets made so far.
            if (select.isEmpty() || !blk || !mainBlk)
                return failSheet();
            QString orderTail;
            // Rows are sorted by the key first, with the table's own order appended. The 10 is the
            // length of " order by ", so a tail ending in " order by no desc" yields ",no desc".
            // Without such a clause the table's first field is used.
            const qsizetype ob = blk->sqlTail.indexOf(QLatin1String(" order by "), 0, Qt::CaseInsensitive);
            if (ob >= 0)
                orderTail = QLatin1Char(',') + blk->sqlTail.mid(ob + 10);
            else
                orderTail = QStringLiteral(",[%1]").arg(head ? head->fldName : key);
            const QString where = p.strCdtn.trimmed().isEmpty() ? QString() : QStringLiteral("where");
            // All values go into a single arg call, which replaces the markers in one pass.
            // Chained calls would also replace a "%1" inside the condition text, for instance in a
            // like pattern.
            const QString from = QStringLiteral("from [%1] a inner join [%2] b on a.[%3]=b.[%3] %4 %5")
                                     .arg(mainBlk->tableName, blk->tableName, key, where, p.strCdtn);
            d.dataSql = QStringLiteral("select %1 %2 order by b.[%3]%4").arg(select.join(u','), from, key, orderTail);
            d.countSql = QStringLiteral("select count(*) %1").arg(from);
            details << d;
        }

        // Main rows.
        const int total = p.rows.size();
        const int first = p.nFirstRec;
        QSet<QString> keys;
        for (int i = 0; i < total; ++i) {
            const int k = first + i;
            if (p.bCancel) {
                status(QStringLiteral("导出操作被取消"));
                w.close();
                return finish(true);
            }
            status(QStringLiteral("正在导出主表的第 %1 行，共 %2 行，已导出 %3% ").arg(k).arg(total).arg(expPercent(k - first, total)));
            // A range export gathers the ids of its rows here to pick out their detail rows later.
            // With bAllRec the detail query's own condition is enough.
            if (bill && !p.bAllRec && i < p.rowIDs.size())
                keys.insert(p.rowIDs[i]);
            const QStringList &cells = p.rows[i];
            bool ok = true;
            for (int c = 0; c < p.cols.size() && ok; ++c) {
                QString text = cells.value(c);
                // The sum row gets its label in the first column, and the date branch below is
                // skipped for that cell so the label is written as plain text.
                if (c == 0 && p.bLastIsSum && i == total - 1)
                    text = QStringLiteral("合计");
                bool cut = false;
                if (p.cols[c].number)
                    ok = expWriteNumberCell(w, mainSheet, i + 1, c, text, cut);
                else if (p.cols[c].date && !(c == 0 && p.bLastIsSum && i == total - 1))
                    ok = expWriteDateCell(w, mainSheet, i + 1, c, text, p.cols[c].date, cut);
                else
                    ok = expWriteTextCell(w, mainSheet, i + 1, c, text, cut);
                noteCut(cut, QStringLiteral("主表第 %1 行").arg(k));
            }
            if (!ok) {
                status(QStringLiteral("主表第 %1 行导出失败，共 %2 行，已导出 %3% ").arg(k).arg(total).arg(expPercent(k - first, total)));
                w.close();
                return finish(false);
            }
        }

        // Detail rows of the exported bills.
        for (const ExpDetailSheet &d : details) {
            if (p.nLastRec < 1)
                break;
            // When all records are exported, a count query supplies the check for emptiness, and a
            // table without rows keeps just its header.
            if (p.bAllRec) {
                status(QStringLiteral("正在查询【%1】的行数").arg(d.name));
                if (p.bCancel) {
                    status(QStringLiteral("导出操作被取消"));
                    w.close();
                    return finish(true);
                }
                CKpRs cnt;
                QString n;
                if (!cnt.GetRs(d.countSql)) {
                    status(QStringLiteral("查询【%1】的行数失败！").arg(d.name));
                    w.close();
                    return finish(false);
                }
                // The comma expression reads the count into n and then tests it; the read is not
                // reached when the result has no row.
                if (cnt.IsEOF() || (cnt.GetFldVal(short(0), n), n.toLongLong() < 1))
                    continue;
            }
            status(QStringLiteral("正在查询【%1】数据").arg(d.name));
            if (p.bCancel) {
                status(QStringLiteral("导出操作被取消"));
                w.close();
                return finish(true);
            }
            CKpRs rs;
            if (!rs.GetRs(d.dataSql)) {
                status(QStringLiteral("查询【%1】数据失败！").arg(d.name));
                w.close();
                return finish(false);
            }
            // Result columns are found by name, since the select list also holds hidden keys and
            // maybe the added main key. An entry stays -1 when no name matches, and its cells are
            // then written from an empty string.
            QList<short> colIdx;
            short keyIdx = -1;
            for (const _st_adbdd_field_ *f : d.fields) {
                short found = -1;
                for (int i = 0; i < rs.GetFldCount(); ++i)
                    if (rs.GetFldName(i).compare(f->fldName, Qt::CaseInsensitive) == 0)
                        found = short(i);
                colIdx << found;
            }
            for (int i = 0; i < rs.GetFldCount(); ++i)
                if (rs.GetFldName(i).compare(key, Qt::CaseInsensitive) == 0)
                    keyIdx = short(i);
            qint64 count = rs.GetRecordCount();
            QByteArray marks;
            // A range export goes through the result twice. The first pass marks the rows whose
            // key was gathered above and counts them, so the progress text can show a correct
            // total before writing starts.
            if (!p.bAllRec) {
                status(QStringLiteral("正在计算【%1】的行数").arg(d.name));
                // One byte per record is allocated. Catching a failure here gives a message of its
                // own and closes the workbook, instead of falling through to the outer handler.
                try {
                    marks.fill(0, qsizetype(count));
                } catch (const std::bad_alloc &) {
                    status(QStringLiteral("计算【%1】的行数失败！").arg(d.name));
                    w.close();
                    return finish(false);
                }
                count = 0;
                qsizetype r = 0;
                for (; !rs.IsEOF(); rs.MoveNext(), ++r) {
                    if (p.bCancel) {
                        status(QStringLiteral("导出操作被取消"));
                        w.close();
                        return finish(true);
                    }
                    QString v;
                    if (keyIdx >= 0)
                        rs.GetFldVal(keyIdx, v);
                    if (keys.contains(v)) {
                        marks[r] = 1;
                        ++count;
                    }
                }
                // The marking pass left the result at its end; without this the writing loop would
                // find nothing.
                rs.MoveFirst();
            }
            qint64 n = 0;
            for (qsizetype r = 0; !rs.IsEOF(); rs.MoveNext(), ++r) {
                // r counts result rows and must advance on skipped ones too, to stay in line with
                // marks. n counts written rows only, so marked rows 2 and 5 land on sheet rows 1
                // and 2 without gaps.
                if (!p.bAllRec && !marks.at(r))
                    continue;
                if (p.bCancel) {
                    status(QStringLiteral("导出操作被取消"));
                    w.close();
                    return finish(true);
                }
                ++n;
                status(QStringLiteral("正在导出【%1】的第 %2 行，共 %3 行，已导出 %4% ").arg(d.name).arg(n).arg(count).arg(expPercent(n - 1, count)));
                bool ok = true;
                for (int c = 0; c < d.fields.size() && ok; ++c) {
                    QString v;
                    if (colIdx[c] >= 0)
                        rs.GetFldVal(colIdx[c], v);
                    bool cut = false;
                    // List columns carry a date kind from CopyExportSource; detail columns get
                    // theirs from the field type for each cell.
                    const int dateKind = expDateKindOfType(d.fields[c]->dataType);
                    if (KP_IsSheetNumberType(d.fields[c]->dataType))
                        ok = expWriteNumberCell(w, d.sheet, int(n), c, v, cut);
                    else if (dateKind)
                        ok = expWriteDateCell(w, d.sheet, int(n), c, v, dateKind, cut);
                    else
                        ok = expWriteTextCell(w, d.sheet, int(n), c, v, cut);
                    noteCut(cut, QStringLiteral("【%1】的第 %2 行").arg(d.name).arg(n));
                }
                if (!ok) {
                    status(QStringLiteral("【%1】的第 %2 行导出失败，共 %3 行，已导出 %4% ").arg(d.name).arg(n).arg(count).arg(expPercent(n, count)));
                    w.close();
                    return finish(false);
                }
            }
        }

        status(QStringLiteral("已导出全部记录，正在做最后处理，请稍候"));
        // Success is reported only after close has worked, because the workbook can still fail to
        // be written at this point.
        if (!w.close()) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("导出：写入 %1 失败：%2").arg(p.strFile, w.error()));
            status(QStringLiteral("无法打开 Excel 文件 "));
            return finish(false);
        }
        status(QStringLiteral("导出成功"));
        return finish(true);
    } catch (...) {
        // An exception takes discard, while the handled failures above use close. finish still
        // sets the event, so a waiting thread is released.
        w.discard();
        return finish(false);
    }
}
