/*
 * Imports the rows of a workbook into a data object's main table and its detail tables.
 * ImportDataThread matches sheets to objects by caption, loads them into temporary tables of its
 * own thread's connection, scans the keys, checks duplicates in SQL and then runs ImportSheet per
 * sheet, details first and the main sheet last. The shared _stImpContext carries the current
 * object, sheet, matched columns, key maps and log, and must be set before each step. Option 0
 * validates, 1 validates and imports, 2 and 3 import without a validation pass: 2 skips refused
 * main rows, 3 keeps what was valid before a refusal.
 */
#include "core/query/ImportData.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/ModCfgReader.h"
#include "core/query/ExportQryData.h"
#include "platform/db/dialect/Dialect.h"
#include "platform/office/Workbook.h"
#include "platform/win/MessageBoxService.h"

#include <QElapsedTimer>
#include <QSet>
#include <memory>

using kp::office::CellKind;

namespace {

constexpr qint64 kProgressEveryMs = 100;

// Separator between log entries. ImportSheet strips the run of 80 dashes from its summary before
// showing it as a status, so the count there must stay equal to this one.
const QString &impSep()
{
    static const QString s = QStringLiteral("\r\n\r\n") + QString(80, u'-') + QStringLiteral("\r\n\r\n");
    return s;
}

// Fields that take no value from a cell: separators, images, attachments and print-only ones.
// MapColumnsToFields drops their columns silently; the sheet is not refused for having them.
bool impImportable(const _st_adbdd_field_ *f)
{
    const QString &t = f->dataType;
    return !(t.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0 ||
             t.contains(QLatin1String("image"), Qt::CaseInsensitive) ||
             t.contains(QLatin1String("attach"), Qt::CaseInsensitive) ||
             t.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 ||
             f->inputCtrl.contains(QLatin1String("|printonly|")));
}

// Captions of columns and fields match without regard to case. Sheet names, in contrast, are
// compared exactly in ImportDataThread.
bool impSameCaption(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString impBr(const QString &name)
{
    return u'[' + name + u']';
}

// Captions of the sheet's header row and which columns the workbook holds as numbers: those whose
// non-empty cells are all number cells.
void impSheetColumns(const kp::office::Sheet &s, QStringList &cols, QStringList &numCols)
{
    cols.clear();
    numCols.clear();
    // Rows may differ in length, so the widest one sets the number of columns and value(c)
    // supplies an empty cell where a row is shorter.
    int width = 0;
    for (const auto &row : s.rows)
        width = qMax(width, int(row.size()));
    QSet<QString> taken;
    for (int c = 0; c < width; ++c) {
        QString cap = s.rows.isEmpty() ? QString() : s.rows[0].value(c).text.trimmed();
        // SQL column names ignore case, so a blank or repeated caption is replaced by F and its
        // 1-based position: "Code", "", "code" become Code, F2, F3.
        if (cap.isEmpty() || taken.contains(cap.toLower()))
            cap = QStringLiteral("F%1").arg(c + 1);
        taken.insert(cap.toLower());
        cols << cap;
        // One cell of another kind makes the whole column text. A column without any data is not
        // counted as numeric either, so it never triggers the refusal of numbers meant for a text
        // field.
        bool any = false, allNumbers = true;
        for (int r = 1; r < s.rows.size(); ++r) {
            const kp::office::Cell cell = s.rows[r].value(c);
            if (cell.kind == CellKind::Empty)
                continue;
            any = true;
            allNumbers = allNumbers && cell.kind == CellKind::Number;
        }
        if (any && allNumbers)
            numCols << cap;
    }
}

// The calling thread's connection of the global agent, opened when the thread has none yet (the
// dialog's worker starts without one).
DbConnection *impThreadConn()
{
    if (!g_pDataAgent || !g_pDataAgent->Connect())
        return nullptr;
    return g_pDataAgent->GetConn();
}

// The main sheet's rows by key for the detail rows, read once per select list. A text column of a
// SQLite sheet table compares with NOCASE (ASCII letters folded, UTF-8 bytes otherwise), and of the
// rows of one key the first in row order is the one a query of the sheet by that key reads.
class ImpMainRows
{
public:
    ImpMainRows(const QString &sheet, const QString &keyCaption) : m_sheet(impBr(sheet)), m_key(impBr(keyCaption)) {}

    // Gives 1 and the columns of the main row with this key, or 0 when there is none. The first
    // call for a select list reads the whole sheet; later ones are answered from memory. A failed
    // read is not remembered, so the next call tries again. count must equal the number of columns
    // named in cols.
    int operator()(const QString &cols, int count, const QString &key, QStringList &values)
    {
        auto it = m_rows.constFind(cols);
        if (it == m_rows.cend()) {
            QHash<QByteArray, QStringList> byKey;
            CKpRs rs;
            if (!rs.GetRs(QStringLiteral("select %1,%2 from %3 where %1 is not null").arg(m_key, cols, m_sheet)))
                return 0;   // as the sheet's own query failing: no row
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString k;
                rs.GetFldVal(short(0), k);
                QByteArray folded = fold(k);
                // Keeps the first row of a key, the one a query by that key would have read.
                if (byKey.contains(folded))
                    continue;
                QStringList row;
                for (int i = 0; i < count; ++i) {
                    QString v;
                    // Column 0 is the key, hence the shift by one.
                    rs.GetFldVal(short(i + 1), v);
                    row << v;
                }
                byKey.insert(std::move(folded), row);
            }
            it = m_rows.insert(cols, byKey);
        }
        const auto row = it->constFind(fold(key));
        if (row == it->cend())
            return 0;
        values = *row;
        return 1;
    }

private:
    static QByteArray fold(const QString &key)
    {
        // Works on UTF-8 bytes: those of non-ASCII characters lie outside A to Z and stay as they
        // are. "Ab1" and "aB1" share an entry, "Ä" and "ä" do not, as under SQLite's NOCASE.
        QByteArray b = key.toUtf8();
        for (char &c : b)
            if (c >= 'A' && c <= 'Z')
                c = char(c + ('a' - 'A'));
        return b;
    }
    QString m_sheet, m_key;
    QHash<QString, QHash<QByteArray, QStringList>> m_rows;   // select list -> folded key -> columns
};

// Mode 1 in one pass (each row checked in full and written, in the import's transaction) stores and
// refuses what the two passes would when nothing the import writes can change a check's answer:
// SQLite, whose transaction keeps other writers out; no hooker, no linked field, no drop-down read
// from a table, no import rule (their reads could meet the import's own rows), no group that asks,
// no trigger, no approval notice (sent at each bill's save). What the checks still read are the
// objects' own tables, where the import only adds rows: a row that passes beside the rows imported
// before it passes without them.
bool impChecksOnceHold(DbConnection *conn, const QList<quint32> &dos)
{
    if (!conn || conn->engine() != DbEngine::Sqlite || dos.isEmpty())
        return false;
    // One object that fails a condition is enough to send the whole import through two separate
    // passes. A field whose link configuration equals the object's own data source does not count
    // as linked.
    for (quint32 d : dos) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(d);
        const _st_adbdd_do_ *blk = GetDOBlock(d);
        if (!va || va->hooker || !blk || blk->uniqueCfg.contains(QLatin1String("|confirm|")) ||
            !GetDOSpecialAttr(d, QStringLiteral("impForm")).isEmpty())
            return false;
        for (const _st_adbdd_field_ *f = GetDOFields(d); f; f = f->next)
            if ((!f->fkCfg.isEmpty() && f->fkCfg != blk->dataSource) || f->selType.contains(QLatin1String("table|")))
                return false;
    }
    DbRows rows;
    DbError e;
    // A failed query counts as "triggers may exist" and gives false, which only costs the second
    // pass.
    if (!conn->query(QStringLiteral("select count(*) from sqlite_master where type='trigger'"), &rows, &e, {}, true) ||
        !rows.hasRow() || rows.value(0).toInt() != 0)
        return false;
    // dos[0] is the main object, because the main sheet stands first among the accepted ones.
    if (CKpCoreAuditApi().IsDOSupportAudit(dos[0])) {
        // the notice's own setting; a database without it sends none
        rows = DbRows();
        if (conn->query(QStringLiteral("select autoSMSToNextAuditor from _tq_sysModCfg where doName=?"), &rows, &e,
                        {KP_GetDOName(dos[0])}, true) &&
            rows.hasRow() && rows.value(0).toString() == QLatin1String("1"))
            return false;
    }
    return true;
}

}  // namespace

int FindStringInArray(const QString &text, const QStringList &array)
{
    return int(array.indexOf(text));
}

// Creates a temporary table named after the sheet and fills it with the rows below the header.
// Returns 1, or 0 with the reason in err. cols and numCols are refilled here, and cols is the
// column order the later queries rely on.
int LoadSheetTable(const kp::office::Sheet &sheet, QStringList &cols, QStringList &numCols, QString &err)
{
    impSheetColumns(sheet, cols, numCols);
    DbConnection *conn = impThreadConn();
    if (!conn) {
        err = QStringLiteral("no connection");
        return 0;
    }
    // A table needs at least one column, even for a sheet without any cell.
    if (cols.isEmpty())
        cols << QStringLiteral("F1");
    QStringList defs;
    for (const QString &c : cols)
        defs << impBr(c) + (numCols.contains(c) ? QStringLiteral(" DOUBLE") : QStringLiteral(" TEXT(255)"));
    DbError e;
    // The system's DDL through the rewriter: text columns compare without case on both engines.
    QString ddl = DbDialect::rewrite(QStringLiteral("CREATE TABLE %1 (%2)").arg(impBr(sheet.name), defs.join(u',')),
                                     conn->engine(), &e);
    // The test for the leading words also guards the replacement below, which overwrites exactly
    // the 12 characters of "CREATE TABLE".
    if (ddl.isNull() || !ddl.startsWith(QLatin1String("CREATE TABLE"))) {
        err = e.message;
        return 0;
    }
    ddl.replace(0, 12, conn->engine() == DbEngine::Postgres ? QStringLiteral("CREATE TEMPORARY TABLE")
                                                             : QStringLiteral("CREATE TEMP TABLE"));
    // A table left on this connection by an earlier load of the same name would make the creation
    // fail.
    DropSheetTable(sheet.name);
    if (!conn->execute(ddl, &e, {}, true)) {
        err = e.message;
        return 0;
    }
    // Rows go in groups, one statement each: on PostgreSQL every statement is a round trip.
    const QString oneRow = QStringLiteral("(%1)").arg(QStringList(cols.size(), QStringLiteral("?")).join(u','));
    // Keeps a statement to about 512 bound values: 10 columns give 51 rows per statement. With
    // more than 512 columns the division yields 0, and qMax still sends one row at a time.
    const int perStatement = qMax(1, 512 / int(cols.size()));
    // A transaction is opened only when none is running, so a caller's own transaction is neither
    // committed nor rolled back here.
    const bool ownTrans = g_pDataAgent->GetTransDepth() == 0;
    if (ownTrans)
        g_pDataAgent->BeginTrans();
    QVariantList values;
    int grouped = 0;
    // Sends the collected rows as one insert and empties both the counter and the values, so the
    // next group starts clean. With nothing collected it succeeds without a statement.
    auto flush = [&]() {
        if (grouped == 0)
            return true;
        const QString ins = QStringLiteral("insert into %1 values %2").arg(impBr(sheet.name), QStringList(grouped, oneRow).join(u','));
        grouped = 0;
        const bool ok = conn->execute(ins, &e, values);
        values.clear();
        return ok;
    };
    for (int r = 1; r < sheet.rows.size(); ++r) {
        const auto &row = sheet.rows[r];
        for (int c = 0; c < cols.size(); ++c) {
            const kp::office::Cell cell = row.value(c);
            // Empty cells go in as null, which is what the "is not null" tests of the key and
            // duplicate queries depend on. A column in numCols holds nothing but number cells and
            // empty ones, so cell.number is valid there.
            if (cell.kind == CellKind::Empty)
                values << QVariant();
            else if (numCols.contains(cols[c]))
                values << cell.number;
            else
                values << cell.text.trimmed();   // values are read trimmed; lookups must see the same
        }
        // The last row flushes an incomplete group. A sheet with only a header never enters the
        // loop; its table stays empty and ImportSheet reports that there is nothing to import.
        const bool last = r + 1 == sheet.rows.size();
        if ((++grouped == perStatement || last) && !flush()) {
            err = e.message;
            if (ownTrans)
                g_pDataAgent->RollbackTrans();
            return 0;
        }
    }
    if (ownTrans && !g_pDataAgent->CommitTrans()) {
        err = QStringLiteral("commit failed");
        return 0;
    }
    return 1;
}

// An index on a key column of a loaded sheet: the engine looks its rows up by the key, once per row.
static void impIndexSheetColumn(const QString &sheet, const QString &col, int n)
{
    // n is the sheet's position in the run and keeps the index names apart, as the sheets share
    // one connection.
    DbConnection *conn = impThreadConn();
    if (!conn)
        return;
    auto quoted = [](QString t) { return u'"' + t.replace(u'"', QLatin1String("\"\"")) + u'"'; };
    DbError e;
    // a failure only leaves the look-ups slower
    conn->execute(QStringLiteral("CREATE INDEX kpImpKey%1 ON %2 (%3)").arg(n).arg(quoted(sheet), quoted(col)), &e, {}, true);
}

// The temporary schema is named explicitly because a sheet carries the caption of a module:
// without it a stored table of the same name could be dropped instead. A missing table is no
// error.
void DropSheetTable(const QString &name)
{
    if (DbConnection *conn = impThreadConn()) {
        DbError e;
        const QString q = conn->engine() == DbEngine::Postgres
                              ? QStringLiteral("DROP TABLE IF EXISTS pg_temp.\"%1\"").arg(QString(name).replace(u'"', QLatin1String("\"\"")))
                              : QStringLiteral("DROP TABLE IF EXISTS temp.\"%1\"").arg(QString(name).replace(u'"', QLatin1String("\"\"")));
        conn->execute(q, &e, {}, true);
    }
}

// Fills out with pairs of field name and sheet caption, in the order of the sheet's columns;
// ImportSheet builds its select list from them and reads values back by the same index. The first
// field with the caption decides: if it cannot be imported, the column is left out and later
// fields of that caption are not tried. Captions no field has are left out too.
void MapColumnsToFields(QList<QPair<QString, QString>> &out, const QStringList &captions, quint32 doIdx)
{
    out.clear();
    for (const QString &cap : captions) {
        for (_st_adbdd_field_ *f = GetDOFields(doIdx); f; f = f->next) {
            if (impSameCaption(f->fldCNName, cap)) {
                if (impImportable(f))
                    out.append({f->fldName, cap});
                break;
            }
        }
    }
}

// Deletes the detail rows stored under one main key, for the detail objects whose sheets are in
// the workbook. key is the key as written there. Returns 0 at the first failed statement, possibly
// after other tables were emptied, so the callers answer a 0 by rolling the whole import back.
int DeleteImportedDetails(const QString &key, _stImpContext &ctx)
{
    if (ctx.run.saSheetNames.size() <= 1)
        return 1;
    // With resBillID the workbook's key is the stored one; otherwise the rows were saved under the
    // temporary key that the pre-scan put into mapKey.
    const QString saved = ctx.run.resBillID ? key : ctx.run.mapKey.value(key);
    const _st_adbdd_field_ *mk = GetDOFields(ctx.dwMainDOIdx);
    DetailTableCfg dts[5];
    int shown = 0, last = 0;
    ReadDetailTableCfg(int(ctx.dwMainDOIdx), dts, shown, last);
    for (const DetailTableCfg &d : dts) {
        if (!d.dtDOIndex || !ctx.run.saSheetNames.contains(d.ctmDtCNName))
            continue;
        const _st_adbdd_do_ *blk = GetDOBlock(quint32(d.dtDOIndex));
        if (!blk || !mk)
            continue;
        // The key comes from the workbook: quoted.
        const QString stmt = QStringLiteral("delete from [%1] where [%2]='%3'")
                                 .arg(blk->tableName, mk->fldName, CKpString::QuoteValue(saved));
        if (!g_pDataAgent->Execute(stmt)) {
            ctx.strLog += QStringLiteral("删除“%1”对应的明细内容时出错").arg(key);
            return 0;
        }
    }
    return 1;
}

// Looks for repeats inside the loaded sheet, not among stored rows: first the single fields of
// dupCheckCfg, then the field groups of uniqueCfg. Returns 1 when the sheet passes, or 0 at the
// first repeat or failed query with the reason in the log. dwCurrDOIdx and strCurrSheet must be
// set before the call.
int CheckSheetDuplicates(_stImpContext &ctx)
{
    const quint32 doIdx = ctx.dwCurrDOIdx;
    const bool main = doIdx == ctx.dwMainDOIdx;
    const int sheetIdx = FindStringInArray(ctx.strCurrSheet, ctx.run.saSheetNames);
    const QStringList cols = sheetIdx >= 0 ? ctx.run.saSheetCols.value(sheetIdx) : QStringList();
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    const _st_adbdd_field_ *mainKey = GetDOFields(ctx.dwMainDOIdx);
    const QString keyCap = mainKey ? mainKey->fldCNName : QString();
    const QString table = impBr(ctx.strCurrSheet);
    // Returns the sheet's own spelling of a caption, or an empty string when the workbook lacks
    // the column; a field without a column is then not checked.
    auto colOf = [&cols](const QString &caption) {
        for (const QString &c : cols)
            if (impSameCaption(c, caption))
                return c;
        return QString();
    };
    auto failQuery = [&ctx]() {
        ctx.strLog += QStringLiteral("验证待导入数据的重复性时发生异常！\r\n\r\n");
        return 0;
    };
    if (!blk)
        return 1;
    for (const QString &raw : blk->dupCheckCfg.split(u',', Qt::SkipEmptyParts)) {
        const _st_adbdd_field_ *f = FindField(GetDOFields(doIdx), raw.trimmed());
        if (!f)
            continue;
        const QString col = colOf(f->fldCNName);
        if (col.isEmpty())
            continue;
        const QString c = impBr(col);
        // Null cells are left out for every type, blank strings only for the text-like ones, so
        // many rows may leave such a field empty.
        const bool textLike = f->dataType.startsWith(QLatin1String("char"), Qt::CaseInsensitive) ||
                              f->dataType.startsWith(QLatin1String("varchar"), Qt::CaseInsensitive) ||
                              f->dataType.startsWith(QLatin1String("month"), Qt::CaseInsensitive);
        const QString notEmpty = textLike ? QStringLiteral(" and  %1<>''").arg(c) : QString();
        QString sql;
        // In the main sheet a value may occur once. In a detail sheet it may occur once per bill:
        // key A1 with item 5 twice is refused, while A1 with 5 and A2 with 5 pass.
        if (main)
            sql = QStringLiteral("select %1,count(1) from %2  where  %1 is not null%3 group by %1 having count(1)>1 ")
                      .arg(c, table, notEmpty);
        else
            sql = QStringLiteral("select %4,%1,count(1) from %2  where  %1 is not null%3 group by %4,%1 having count(1)>1 ")
                      .arg(c, table, notEmpty, impBr(colOf(keyCap)));
        CKpRs rs;
        if (!rs.GetRs(sql))
            return failQuery();
        if (!rs.IsEOF()) {
            QString a, b;
            rs.GetFldVal(short(0), a);
            if (main) {
                ctx.strLog += QStringLiteral("表格【%1】有多条 %2=“%3”的记录，请修改后再进行导入。\r\n\r\n").arg(ctx.strCurrSheet, col, a);
            } else {
                rs.GetFldVal(short(1), b);
                ctx.strLog += QStringLiteral("表格【%1】有多条 %2=“%3”，%4=“%5”的记录，请修改后再进行导入。\r\n\r\n")
                                  .arg(ctx.strCurrSheet, keyCap, a, col, b);
            }
            return 0;
        }
    }
    // Semicolons separate groups and commas the fields within one. A group marked |confirm| asks
    // the user about its repeats where others refuse at once.
    for (QString group : blk->uniqueCfg.split(u';', Qt::SkipEmptyParts)) {
        const bool confirm = group.contains(QLatin1String("|confirm|"));
        group.remove(QLatin1String("|confirm|"));
        QStringList groupCols;
        for (const QString &raw : group.split(u',', Qt::SkipEmptyParts)) {
            const _st_adbdd_field_ *f = FindField(GetDOFields(doIdx), raw.trimmed());
            const QString col = f ? colOf(f->fldCNName) : QString();
            if (!col.isEmpty())
                groupCols << col;
        }
        if (groupCols.isEmpty())
            continue;
        // Adding the main key narrows a detail group to one bill, as in the single-field check.
        if (!main && !colOf(keyCap).isEmpty() && !groupCols.contains(colOf(keyCap)))
            groupCols << colOf(keyCap);
        QStringList br;
        for (const QString &c : groupCols)
            br << impBr(c);
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select %1,count(1) from %2  group by %1 having count(1)>1").arg(br.join(u','), table)))
            return failQuery();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString text;
            // "group by" puts nulls together, so rows with every group column empty look like a
            // repeat; such a group is passed over.
            bool anyValue = false;
            for (int i = 0; i < groupCols.size(); ++i) {
                QString v;
                rs.GetFldVal(short(i), v);
                anyValue = anyValue || !v.trimmed().isEmpty();
                text += QStringLiteral("%1=“%2”，").arg(groupCols[i], v);
            }
            if (!anyValue)
                continue;
            text.chop(1);
            // Each repeated combination asks its own question. Yes moves on to the next one; No,
            // the default button, is logged and refused like an unmarked group.
            if (confirm &&
                KP_AfxMessageBox(QStringLiteral("表格【%1】有多条 %2的记录，是否继续导入？").arg(ctx.strCurrSheet, text),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
                continue;
            ctx.strLog += QStringLiteral("表格【%1】有多条 %2的记录，请修改后再进行导入。\r\n\r\n").arg(ctx.strCurrSheet, text);
            return 0;
        }
    }
    return 1;
}

// Runs the current sheet through one pass. Returns 2 when the sheet is done, 1 when the user
// cancelled and 0 when it was refused; the caller stops at anything but 2 and decides about the
// transaction. It expects matched to belong to the current sheet and, for a detail sheet,
// mapSeenKey to be filled by the pre-scan.
int ImportSheet(_stImpContext &ctx)
{
    _stImpThreadParam &p = *ctx.pParam;
    auto status = [&p](const QString &t) {
        if (p.status)
            p.status(t);
    };
    const QString word = ctx.bImportPass ? QStringLiteral("导入") : QStringLiteral("验证");
    const bool onlyMain = ctx.run.saSheetNames.size() == 1;
    const QString &sheet = ctx.strCurrSheet;
    const bool main = ctx.dwCurrDOIdx == ctx.dwMainDOIdx;
    // In one pass the import's texts wait in their own log: whether they stand depends on the
    // validation, which runs after a refusal.
    const bool once = ctx.bChecksOnce != 0;
    QString &passLog = once ? ctx.strImportLog : ctx.strLog;
    auto fail = [&]() {
        // No status is shown here in one pass, because the validation that follows has the last
        // word on what the user is told.
        if (once) {
            passLog += QStringLiteral("\r\n由于没有通过验证，未能完成导入。\r\n\r\n");
            return 0;
        }
        if (p.nOption != 0) {
            ctx.strLog += QStringLiteral("\r\n由于没有通过验证，未能完成导入。\r\n\r\n");
            status(QStringLiteral("未能完成导入，详细信息请查看日志"));
        } else {
            ctx.strLog += QStringLiteral("\r\n未能通过验证。\r\n\r\n");
            status(QStringLiteral("未能通过验证，详细信息请查看日志"));
        }
        return 0;
    };
    auto beginText = [&](const QString &w) {
        return onlyMain ? QStringLiteral("现在%1数据\r\n\r\n").arg(w) : QStringLiteral("现在%1【%2】数据\r\n\r\n").arg(w, sheet);
    };
    // in one pass the validation's texts stand in the log before the import's
    const QString begin = beginText(word);
    if (once)
        ctx.strLog += beginText(QStringLiteral("验证"));
    passLog += begin;
    status(begin.trimmed());

    CKpRs cnt;
    QString n;
    if (!cnt.GetRs(QStringLiteral("select count(*) from %1").arg(impBr(sheet)))) {
        passLog += QStringLiteral("获取表【%1】的行数失败！%2").arg(sheet, impSep());
        return fail();
    }
    cnt.GetFldVal(short(0), n);
    const int rows = n.toInt();
    // An empty sheet counts as done, not as refused, so a workbook may carry a detail sheet
    // without rows.
    if (rows <= 0) {
        const QString none = onlyMain ? QStringLiteral("没有可供导入的数据\r\n\r\n")
                                      : QStringLiteral("表【%1】没有可供导入的数据%2").arg(sheet, impSep());
        if (once)
            ctx.strLog += none;
        passLog += none;
        return 2;
    }

    const _st_adbdd_field_ *mainKey = GetDOFields(ctx.dwMainDOIdx);
    QStringList select, fieldNames;
    int keyCol = -1;
    // Position i is the same in the select list, the field names and the row's values. keyCol is
    // the position of the main key, in a detail sheet as well, and stays -1 when no matched column
    // feeds it.
    for (int i = 0; i < ctx.matched.size(); ++i) {
        select << impBr(ctx.matched[i].second);
        fieldNames << ctx.matched[i].first;
        if (mainKey && ctx.matched[i].first.compare(mainKey->fldName, Qt::CaseInsensitive) == 0)
            keyCol = i;
    }
    _stDOSaveParam rec;
    // Prepared once per sheet and reused for each row; rec.strErr then holds the reason of the
    // latest refusal.
    if (!PrepareDOSaveParam(&ctx.run, ctx.dwCurrDOIdx, rec, ctx.dwMainDOIdx, fieldNames)) {
        passLog += onlyMain ? QStringLiteral("准备导入数据时失败。原因是：%1%2").arg(rec.strErr, impSep())
                               : QStringLiteral("准备导入【%1】数据时失败。原因是：%2%3").arg(sheet, rec.strErr, impSep());
        return fail();
    }
    CKpRs rs;
    if (select.isEmpty() || !rs.GetRs(QStringLiteral("select %1 from %2").arg(select.join(u','), impBr(sheet)))) {
        passLog += QStringLiteral("打开Excel表【%1】失败！%2").arg(sheet, impSep());
        return fail();
    }
    const _VIEW_ATTR_ *va = KP_GetViewAttr(ctx.dwCurrDOIdx);
    // The key cell may be blank only when the main sheet comes alone and the workbook's keys are
    // not kept; otherwise it is needed to link detail rows or to be stored.
    const bool needKey = !onlyMain || ctx.run.resBillID;
    const QString keyCap = mainKey ? mainKey->fldCNName : QString();
    int counter = 0, skipped = 0, done = 0;
    QElapsedTimer progressShown;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Counts data rows, blank ones included. The header is sheet row 1, so messages add one:
        // the third data row is reported as row 4.
        ++counter;
        if (va && va->hooker)
            va->hooker->SetRealRowIdx(QString::number(counter));
        // Asked before each row, so a cancel takes effect between rows and never halfway through
        // one. The 1 returned makes the caller roll back whatever the import wrote.
        if (p.bCancel) {
            const QString w = p.nOption == 0 ? QStringLiteral("验证") : QStringLiteral("导入");
            ctx.strLog += QStringLiteral("%1过程被取消！%2").arg(w, impSep());
            // in one pass nothing stays either: told as a cancel of the validation
            if (ctx.bImportPass && !once)
                ctx.strLog += QStringLiteral("用户选择了取消，所有之前被导入的数据都将被删除，系统将恢复到导入前的状态。%1").arg(impSep());
            else
                ctx.strLog += QStringLiteral("表格【%1】共 %2 行，在用户取消前已验证 %3 行，跳过 %4 行空行。%5")
                                  .arg(sheet).arg(rows).arg(done).arg(skipped).arg(impSep());
            status(QStringLiteral("%1过程被取消！").arg(w));
            return 1;
        }
        KpValueMap values;
        bool allEmpty = true;
        QString wbKey;
        for (int i = 0; i < ctx.matched.size(); ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
            v = v.trimmed();
            allEmpty = allEmpty && v.isEmpty();
            values.insert(ctx.matched[i].first, v);
            if (i == keyCol)
                wbKey = v;
        }
        // Blank rows are passed over before the key test, which would otherwise refuse them.
        if (allEmpty) {
            ++skipped;
            continue;
        }
        if (keyCol >= 0 && wbKey.isEmpty() && needKey) {
            passLog += QStringLiteral("表格【%1】第 %2 行数据无效，必须提供“%3”%4").arg(sheet).arg(counter + 1).arg(keyCap, impSep());
            return fail();
        }
        // Detail rows are checked against the keys of the main sheet, not against stored bills, so
        // they can be handled before the main rows exist. The match is exact, including case.
        if (!main && !ctx.mapSeenKey.contains(wbKey)) {
            passLog += QStringLiteral("表格【%1】的第 %2 行数据指定的值为“%3”的【%4】在主表中不存在，为无效数据！%5")
                              .arg(sheet).arg(counter + 1).arg(wbKey, keyCap, impSep());
            return fail();
        }
        // the label shows the latest text only: a row's text when a tenth of a second has passed
        if (p.status && (!progressShown.isValid() || progressShown.elapsed() >= kProgressEveryMs)) {
            // An invalid timer makes the first row show at once. The percentage counts finished
            // rows: at row 51 of 200 it is 50 * 100 / 200 = 25.
            progressShown.start();
            status(QStringLiteral("正在%1【%2】的第 %3 行，共 %4 行，已%1 %5% ")
                       .arg(word, sheet).arg(counter).arg(rows).arg((counter - 1) * 100 / rows));
        }
        if (!ctx.bImportPass) {
            if (!VerifyDORecord(rec, values)) {
                ctx.strLog += QStringLiteral("表格【%1】第 %2 行数据无效。  原因是：%3%4").arg(sheet).arg(counter + 1).arg(rec.strErr, impSep());
                return fail();
            }
            ++done;
            continue;
        }
        QString newKey;
        // The last argument is 0 only for option 1 in separate passes, where the validation pass
        // has already been over every row; otherwise it is 1.
        if (InsertDORecord(rec, newKey, values, main ? 1 : 0, p.nOption != 1 || once ? 1 : 0)) {
            // A non-empty value marks the main row of this key as saved. The clean-up of option 3
            // treats keys whose value is still empty as bills without a main row.
            if (main && keyCol >= 0)
                ctx.mapSeenKey[wbKey] = newKey;
            ++done;
            continue;
        }
        // Only a refused main row under option 2 can be skipped; a refused detail row ends the
        // sheet under any option.
        if (!main || p.nOption != 2) {
            passLog += QStringLiteral("表格【%1】的第 %2 行数据无效。原因是：%3%4").arg(sheet).arg(counter + 1).arg(rec.strErr, impSep());
            return fail();
        }
        // Mode 2: the main row is skipped together with its detail rows.
        ctx.strLog += onlyMain ? QStringLiteral("表格【%1】的第 %2 行数据无效。原因是：%3%4").arg(sheet).arg(counter + 1).arg(rec.strErr, impSep())
                               : QStringLiteral("表格【%1】的第 %2 行数据无效。原因是：%3\r\n\r\n").arg(sheet).arg(counter + 1).arg(rec.strErr);
        // Detail sheets were imported first, so the rows of this bill are already stored and would
        // be left without a main row.
        if (!onlyMain) {
            if (!DeleteImportedDetails(wbKey, ctx)) {
                ctx.strLog += QStringLiteral("由于未能删除之前导入的 在原Excel数据文件中%1=“%2”的各种明细，所有已导入的数据都将被取消！%3")
                                  .arg(keyCap, wbKey, impSep());
                return fail();
            }
            ctx.strLog += QStringLiteral("之前导入的 在原Excel数据文件中%1=“%2”的各种明细已经被删除。%3").arg(keyCap, wbKey, impSep());
        }
        // The figure in the summary thus covers both blank and refused rows.
        ++skipped;
    }
    const QString summary = ctx.bImportPass
                                ? QStringLiteral("表格【%1】共 %2 行，成功导入 %3 行，跳过 %4 行。%5").arg(sheet).arg(rows).arg(done).arg(skipped).arg(impSep())
                                : QStringLiteral("表格【%1】共 %2 行，全部验证通过。%3").arg(sheet).arg(rows).arg(impSep());
    if (once)
        ctx.strLog += QStringLiteral("表格【%1】共 %2 行，全部验证通过。%3").arg(sheet).arg(rows).arg(impSep());
    passLog += summary;
    status(summary.trimmed().remove(QString(80, u'-')).trimmed());
    return 2;
}

// The worker's body, which returns 0 in each case and reports through the log, the status texts
// and the finished callback. Every stage that fails leaves through end(), as does the exception
// handler, so the sheet tables are dropped and the idle event is set on those paths too.
unsigned ImportDataThread(_stImpThreadParam *pp)
{
    _stImpThreadParam &p = *pp;
    _stImpContext ctx(&p);
    QStringList loaded;
    auto status = [&p](const QString &t) {
        if (p.status)
            p.status(t);
    };
    // a worker thread's own connection ends with the run (its sheet tables with it)
    const bool ownConn = g_pDataAgent && !g_pDataAgent->GetConn();
    // The order matters: the tables are dropped while the connection is still open, and the log is
    // handed over before the event wakes whoever waits on it.
    auto end = [&]() {
        for (const QString &t : loaded)
            DropSheetTable(t);
        if (ownConn && g_pDataAgent)
            g_pDataAgent->CloseConn();
        if (p.finished)
            p.finished(ctx.strLog);
        p.hIdleEvent.Set();
        return 0u;
    };
    const QString &sep = impSep();
    ctx.strLog = QStringLiteral("\r\n\r\n");
    try {
        const quint32 doIdx = p.dwDOIdx;
        const _VIEW_ATTR_ *va = KP_GetViewAttr(doIdx);
        _st_adbdd_field_ *mainKey = GetDOFields(doIdx);
        const _st_adbdd_do_ *mainBlk = GetDOBlock(doIdx);
        if (!va || !mainKey || !mainBlk) {
            ctx.strLog += QStringLiteral("\r\n\r\n无法打开指定的Excel文件");
            return end();
        }
        ctx.dwMainDOIdx = doIdx;
        ctx.run.resBillID = p.bResBillID;
        const QString mainCaption = va->caption;
        const QString keyCap = mainKey->fldCNName;
        const bool canAppend = CanAppendDetailRows(doIdx) != 0;
        DetailTableCfg dts[5];
        int shown = 0, lastShown = 0;
        ReadDetailTableCfg(int(doIdx), dts, shown, lastShown);

        kp::office::WorkbookReader reader;
        // The reader's own reason goes to the diagnostic log; the user's log gets a general text.
        if (!reader.read(p.strFile)) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("导入：%1：%2").arg(p.strFile, reader.error()));
            ctx.strLog += QStringLiteral("\r\n\r\n无法打开指定的Excel文件");
            status(QStringLiteral("未能通过验证！详细信息请查看日志"));
            return end();
        }

        // Sheet recognition.
        struct Accepted { const kp::office::Sheet *sheet; quint32 doIdx; int slot; };
        // The entries point into the reader's sheets, so the reader has to live as long as this
        // list. slot is the index into dts, or -1 for the main sheet.
        QList<Accepted> accepted;
        bool failed = false;
        // True when a numeric column is meant for a field that is not a number type. A number cell
        // keeps no leading zeros, 007 is just 7, so the user is told to turn the column into text.
        // Columns without a matching field are not judged.
        auto numericIntoText = [&](const kp::office::Sheet &s, quint32 target, const QStringList &cols, const QStringList &nums) {
            for (const QString &c : nums) {
                for (const _st_adbdd_field_ *f = GetDOFields(target); f; f = f->next) {
                    if (impSameCaption(f->fldCNName, c)) {
                        if (!KP_IsSheetNumberType(f->dataType)) {
                            ctx.strLog += QStringLiteral("数据表格【%1】的“%2”列现在是数值型，需要首先修改成文本型%3").arg(s.name, c, sep);
                            return true;
                        }
                        break;
                    }
                }
            }
            Q_UNUSED(cols);
            return false;
        };
        bool haveMain = false;
        // An unfit sheet sets failed but the loop goes on, so the log names every problem sheet at
        // once. Sheets that match neither the main object nor a detail are only noted as ignored.
        for (const kp::office::Sheet &s : reader.sheets()) {
            QStringList cols, nums;
            impSheetColumns(s, cols, nums);
            bool hasKeyCol = false;
            for (const QString &c : cols)
                hasKeyCol = hasKeyCol || impSameCaption(c, keyCap);
            int slot = -1;
            for (int i = 0; i < 5; ++i)
                if (dts[i].dtDOIndex && s.name == dts[i].ctmDtCNName)
                    slot = i;
            if (s.name == mainCaption && !haveMain) {
                if (numericIntoText(s, doIdx, cols, nums)) {
                    failed = true;
                    continue;
                }
                ctx.strLog += QStringLiteral("数据文件包含主表【%1】对应的数据表格，可以从中导入主表数据。%2").arg(s.name, sep);
                // Prepending puts the main sheet at index 0 wherever it stands in the workbook.
                // The rest relies on it: saSheetCols[0], saNumCols[0], dos[0] and the 0 appended
                // in runSheets all mean the main sheet.
                accepted.prepend({&s, doIdx, -1});
                haveMain = true;
            } else if (slot >= 0) {
                // Without the main key's column the detail rows could not be assigned to a bill.
                if (!hasKeyCol) {
                    ctx.strLog += QStringLiteral("数据文件包含明细【%1】对应的数据表格，但由于缺少“%2”，所以不能从中导入数据。%3").arg(s.name, keyCap, sep);
                    failed = true;
                    continue;
                }
                if (numericIntoText(s, quint32(dts[slot].dtDOIndex), cols, nums)) {
                    failed = true;
                    continue;
                }
                ctx.strLog += QStringLiteral("数据文件包含明细【%1】对应的数据表格，可以从中导入该明细的数据。%2").arg(s.name, sep);
                accepted.append({&s, quint32(dts[slot].dtDOIndex), slot});
            } else {
                ctx.strLog += QStringLiteral("由于数据表格【%1】的名称与当前要导入数据的模块没有关系，所以该表格被忽略。%2").arg(s.name, sep);
            }
        }
        if (failed) {
            status(QStringLiteral("未能通过验证！详细信息请查看日志"));
            return end();
        }
        if (!haveMain) {
            ctx.strLog += QStringLiteral("数据文件没有提供主表【%1】对应的数据表格！未能通过验证。%2").arg(mainCaption, sep);
            status(QStringLiteral("未能通过验证！详细信息请查看日志"));
            return end();
        }

        // The accepted sheets become tables of this thread's connection.
        for (const Accepted &a : accepted) {
            QStringList cols, nums;
            QString err;
            if (!LoadSheetTable(*a.sheet, cols, nums, err)) {
                WriteDiagLog(g_pDiagnose, QStringLiteral("导入：表格【%1】：%2").arg(a.sheet->name, err));
                ctx.strLog += QStringLiteral("\r\n\r\n无法打开指定的Excel文件");
                status(QStringLiteral("未能通过验证！详细信息请查看日志"));
                return end();
            }
            // A name is noted for dropping only after its table was loaded. The three lists below
            // grow in step with accepted, so one index serves all of them.
            loaded << a.sheet->name;
            ctx.run.saSheetNames << a.sheet->name;
            ctx.run.saSheetCols << cols;
            ctx.saNumCols << nums;
        }
        for (int i = 0; i < ctx.run.saSheetNames.size(); ++i)
            for (const QString &c : ctx.run.saSheetCols[i])
                if (impSameCaption(c, keyCap))
                    impIndexSheetColumn(ctx.run.saSheetNames[i], c, i);
        const bool hasDetails = accepted.size() > 1;
        const QStringList &mainCols = ctx.run.saSheetCols[0];
        // Detail rows take their main row from rows read once (SQLite, a text key column); other
        // engines compare by their own rules and are asked row by row.
        if (hasDetails && impThreadConn() && impThreadConn()->engine() == DbEngine::Sqlite) {
            // The cache compares keys as text, while a numeric column compares by value, so a
            // sheet whose key column is numeric keeps to the queries.
            bool numericKey = false;
            for (const QString &c : ctx.saNumCols[0])
                numericKey = numericKey || impSameCaption(c, keyCap);
            if (!numericKey) {
                // The function object holds the cache through a shared pointer: copies of it use
                // the same rows, and the cache lives as long as one of them does.
                auto rows = std::make_shared<ImpMainRows>(mainCaption, keyCap);
                ctx.run.mainRow = [rows](const QString &cols, int count, const QString &key, QStringList &values) {
                    return (*rows)(cols, count, key, values);
                };
            }
        }

        // Pre-scan of the main sheet's keys.
        if (p.bResBillID || hasDetails) {
            QString keyColumn;
            for (const QString &c : mainCols)
                if (impSameCaption(c, keyCap))
                    keyColumn = c;
            if (keyColumn.isEmpty()) {
                ctx.strLog += QStringLiteral("数据文件【%1】没有提供“%2”字段！未能通过验证。%3").arg(mainCaption, keyCap, sep);
                status(QStringLiteral("未能通过验证！详细信息请查看日志"));
                return end();
            }
            QString prefix;
            const int keyLen = mainKey->length.toInt();
            // When the workbook's keys are not kept, all bills of the run get temporary keys built
            // on one fresh identifier.
            if (!p.bResBillID) {
                if (!CKpString::GetNewGUID(prefix, 0)) {
                    ctx.strLog += QStringLiteral("创建临时编号失败！");
                    status(QStringLiteral("未能通过验证！详细信息请查看日志"));
                    return end();
                }
            }
            CKpRs rs;
            if (!rs.GetRs(QStringLiteral("select %1 from %2").arg(impBr(keyColumn), impBr(mainCaption)))) {
                ctx.strLog += QStringLiteral("从表格【%1】中查询数据失败！%2").arg(mainCaption, sep);
                status(QStringLiteral("未能通过验证！详细信息请查看日志"));
                return end();
            }
            QList<QPair<int, QString>> keys;   // sheet row, key
            // Starts at 2 because the header is sheet row 1. Blank keys are left out of the list
            // but still advance the row number used in messages.
            for (int row = 2; !rs.IsEOF(); rs.MoveNext(), ++row) {
                QString v;
                rs.GetFldVal(short(0), v);
                v = v.trimmed();
                if (!v.isEmpty())
                    keys.append({row, v});
            }
            // On SQLite the stored bills among the keys are asked in blocks, each key compared by the
            // table's own rule (its column on the left: its affinity and collation); other engines are
            // asked key by key.
            const bool inBlocks = p.bResBillID && impThreadConn() && impThreadConn()->engine() == DbEngine::Sqlite;
            QSet<qsizetype> stored;   // indexes into keys
            const auto existsFailed = [&](const QString &v) {
                ctx.strLog += QStringLiteral("验证是否已存在[%1]=“%2”的 【%3】失败！%4").arg(keyCap, v, mainCaption, sep);
                status(QStringLiteral("未能通过验证！详细信息请查看日志"));
                return end();
            };
            // a block's statement is formed once for its size and prepared once, the keys bound
            constexpr qsizetype kBlock = 200;
            QString blockSql;
            qsizetype blockSize = 0;
            for (qsizetype from = 0; inBlocks && from < keys.size(); from += kBlock) {
                const qsizetype n = qMin(keys.size() - from, kBlock);
                // For 450 keys the blocks hold 200, 200 and 50, so the statement is formed twice.
                if (n != blockSize) {
                    blockSize = n;
                    // SQLite names the columns of a values list column1 and column2: here the
                    // key's index and the key. Getting indexes back avoids comparing key texts
                    // again on this side.
                    blockSql = QStringLiteral("select t.column1 from (values %1) t where exists (select 1 from [%2] where [%3]=t.column2)")
                                   .arg(QStringList(n, QStringLiteral("(?,?)")).join(u','), mainBlk->tableName, mainKey->fldName);
                }
                QVariantList asked;
                asked.reserve(2 * n);
                for (qsizetype k = from; k < from + n; ++k)
                    asked << k << keys[k].second;
                DbRows found;
                if (!g_pDataAgent->ExecuteQueryParams(blockSql, found, asked))
                    return existsFailed(keys[from].second);
                for (found.moveFirst(); !found.isEOF(); found.moveNext())
                    stored.insert(found.value(0).toLongLong());
            }
            int counter = 0;
            for (qsizetype k = 0; k < keys.size(); ++k) {
                const auto &[row, v] = keys[k];
                ++counter;
                // The key as it stands; quoting happens where it enters SQL.
                if (ctx.mapSeenKey.contains(v)) {
                    ctx.strLog += QStringLiteral("表格【%1】第 %2 行的“%3”与之前的记录重复！未能通过验证。%4").arg(mainCaption).arg(row).arg(keyCap, sep);
                    status(QStringLiteral("未能通过验证！详细信息请查看日志"));
                    return end();
                }
                // An empty value means seen in the sheet but not saved yet; ImportSheet fills in
                // the stored key.
                ctx.mapSeenKey.insert(v, QString());
                if (p.bResBillID) {
                    bool exists = stored.contains(k);
                    if (!inBlocks) {
                        CKpRs ex;
                        if (!ex.GetRs(QStringLiteral("select * from [%1] where [%2]='%3'")
                                          .arg(mainBlk->tableName, mainKey->fldName, CKpString::QuoteValue(v)))) {
                            return existsFailed(v);
                        }
                        exists = !ex.IsEOF();
                    }
                    if (exists) {
                        // A bill that already exists ends the run unless the object allows detail
                        // rows to be appended and the user agrees for this key. An answer of No
                        // also stops the whole import, not just this bill. A Yes is recorded in
                        // mapAppend.
                        if (!canAppend) {
                            ctx.strLog += QStringLiteral("%1=“%2”的 【%3】已存在！未能通过验证。\r\n\r\n").arg(keyCap, v, mainCaption);
                            status(QStringLiteral("未能通过验证！详细信息请查看日志"));
                            return end();
                        }
                        if (KP_AfxMessageBox(QStringLiteral("%1=“%2” 的【%3】已经存在，请问是要追加细表记录吗？").arg(keyCap, v, mainCaption),
                                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
                            ctx.strLog += QStringLiteral("%1=“%2” 的【%3】已经存在，用户选择了不再导入该记录。\r\n\r\n").arg(keyCap, v, mainCaption);
                            status(QStringLiteral("未能通过验证！详细信息请查看日志"));
                            return end();
                        }
                        ctx.run.mapAppend.insert(v, QStringLiteral("1"));
                    }
                } else {
                    // The counter takes more digits past 99,999; the prefix gives up as many.
                    const QString num = QString::number(counter).rightJustified(5, u'0');
                    // With a key length of 20, bill 7 takes 15 characters of the prefix and
                    // "00007", bill 100000 takes 14 and its six digits. qMax matters because
                    // left() returns the whole string for a negative count.
                    ctx.run.mapKey.insert(v, prefix.left(qMax(0, keyLen - int(num.size()))) + num);
                }
            }
        }

        // Duplicates on the workbook.
        if (p.nOption != 2) {
            ctx.strLog += QStringLiteral("正在验证主表【%1】数据的重复性\r\n\r\n").arg(mainCaption);
            ctx.dwCurrDOIdx = doIdx;
            ctx.strCurrSheet = mainCaption;
            if (!CheckSheetDuplicates(ctx)) {
                status(QStringLiteral("主表【%1】数据未能通过重复性验证，详细信息请查看日志").arg(mainCaption));
                return end();
            }
            ctx.strLog += QStringLiteral("主表【%1】数据通过了重复性验证。%2").arg(mainCaption, sep);
        }
        QList<int> detailOrder;   // indexes into accepted, in configuration order
        // Index 0 is the main sheet, so the search starts at 1. Looping over the slots outside
        // puts the details in configured order, however the workbook arranges them.
        for (int slot = 0; slot < 5; ++slot)
            for (int i = 1; i < accepted.size(); ++i)
                if (accepted[i].slot == slot)
                    detailOrder << i;
        for (int i : detailOrder) {
            const QString &name = accepted[i].sheet->name;
            ctx.strLog += QStringLiteral("正在验证【%1】数据的重复性\r\n\r\n").arg(name);
            status(QStringLiteral("正在验证【%1】数据的重复性").arg(name));
            ctx.dwCurrDOIdx = accepted[i].doIdx;
            ctx.strCurrSheet = name;
            if (!CheckSheetDuplicates(ctx)) {
                status(QStringLiteral("【%1】数据未能通过重复性验证，详细信息请查看日志").arg(name));
                return end();
            }
            ctx.strLog += QStringLiteral("【%1】数据通过了重复性验证。%2").arg(name, sep);
        }

        // The passes.
        const QString trans = QStringLiteral("kpImport");
        // Sets the context for each sheet and imports or validates it, depending on bImportPass.
        // The clean-up in options 2 and 3 counts on the details having been handled before the
        // main sheet. The first result other than 2 ends the round and is passed on.
        auto runSheets = [&]() {
            QList<int> order = detailOrder;
            order << 0;
            for (int i : order) {
                ctx.dwCurrDOIdx = accepted[i].doIdx;
                ctx.strCurrSheet = accepted[i].sheet->name;
                MapColumnsToFields(ctx.matched, ctx.run.saSheetCols[i], ctx.dwCurrDOIdx);
                const int r = ImportSheet(ctx);
                if (r != 2)
                    return r;
            }
            return 2;
        };
        const bool validate = p.nOption <= 1;
        const bool import = p.nOption >= 1;
        auto validatePass = [&]() {
            ctx.bImportPass = 0;
            // SQLite takes and releases its file locks around every statement outside a
            // transaction: the pass's many reads run in one.
            const bool oneTrans = impThreadConn() && impThreadConn()->engine() == DbEngine::Sqlite &&
                                  g_pDataAgent->GetTransDepth() == 0 && g_pDataAgent->BeginTrans();
            const int r = runSheets();
            // Closed whatever the result was, so that the import pass can start its own named
            // transaction.
            if (oneTrans)
                g_pDataAgent->CommitTrans();
            return r;
        };
        // Holds for option 1 only, and bPassesApart forces the two passes. When the conditions are
        // not met or the transaction cannot start, control falls through to the separate passes
        // below.
        if (validate && import && !p.bPassesApart) {
            QList<quint32> dos;
            for (const Accepted &a : accepted)
                dos << a.doIdx;
            if (impChecksOnceHold(impThreadConn(), dos) && g_pDataAgent->BeginNameTrans(trans)) {
                // The log as it stood before the attempt, put back if the validation has to be run
                // on its own.
                const QString before = ctx.strLog;
                ctx.bImportPass = 1;
                ctx.bChecksOnce = 1;
                ctx.run.strTransName = trans;
                const int r = runSheets();
                if (r == 2 && g_pDataAgent->CommitNameTrans(trans)) {
                    ctx.strLog += ctx.strImportLog + QStringLiteral("\r\n导入成功！\r\n\r\n");
                    status(QStringLiteral("导入成功！详细信息请查看日志"));
                    return end();
                }
                if (g_pDataAgent->GetTransDepth() > 0)
                    g_pDataAgent->RollbackNameTrans(trans);
                // After a cancel ImportSheet has already written its text into strLog; the waiting
                // import log is dropped.
                if (r == 1)
                    return end();
                // Refused: the validation runs as in the passes apart. A row it refuses ends the run
                // there; where it passes every row, the import pass would refuse the same row for the
                // same reason (the rows before it passed more checks in the one pass, beside the
                // same rows), so its texts stand as the one pass wrote them.
                const QString imported = ctx.strImportLog;
                ctx.strLog = before;
                ctx.strImportLog.clear();
                ctx.bChecksOnce = 0;
                ctx.run.strTransName.clear();
                // The rollback removed the saved main rows, so their stored keys are cleared. The
                // keys themselves stay, because the validation checks detail rows against them.
                for (QString &saved : ctx.mapSeenKey)
                    saved.clear();
                if (validatePass() != 2)
                    return end();
                ctx.strLog += imported;
                status(QStringLiteral("未能完成导入，详细信息请查看日志"));
                return end();
            }
        }
        if (validate && validatePass() != 2)
            return end();
        if (import) {
            ctx.bImportPass = 1;
            ctx.run.strTransName = trans;
            if (!g_pDataAgent->BeginNameTrans(trans)) {
                ctx.strLog += QStringLiteral("启动事务失败！%1").arg(sep);
                return end();
            }
            const int r = runSheets();
            // A cancel undoes everything, under option 3 as well.
            if (r == 1) {
                g_pDataAgent->RollbackNameTrans(trans);
                return end();
            }
            if (r == 0) {
                if (p.nOption != 3) {
                    g_pDataAgent->RollbackNameTrans(trans);
                    return end();
                }
                // Mode 3: the valid rows stay; detail rows whose main row was not saved go.
                if (hasDetails) {
                    // Keys without a stored value had no main row saved. If a detail sheet was
                    // refused, the main sheet never ran, so this applies to every key and all the
                    // imported details go.
                    for (auto it = ctx.mapSeenKey.cbegin(); it != ctx.mapSeenKey.cend(); ++it) {
                        if (!it.value().isEmpty())
                            continue;
                        if (!DeleteImportedDetails(it.key(), ctx)) {
                            ctx.strLog += QStringLiteral("由于未能删除之前已导入的无效明细内容，所有已导入的数据都将被取消。%1").arg(sep);
                            g_pDataAgent->RollbackNameTrans(trans);
                            return end();
                        }
                    }
                    ctx.strLog += QStringLiteral("已成功删除之前导入的无效明细内容。%1").arg(sep);
                }
                // The clean-up and the kept rows are committed together; if that fails, nothing of
                // the import stays.
                if (g_pDataAgent->CommitNameTrans(trans)) {
                    ctx.strLog += QStringLiteral("成功保留了已导入的有效数据。%1").arg(sep);
                } else {
                    g_pDataAgent->RollbackNameTrans(trans);
                    ctx.strLog += QStringLiteral("由于未能保留已导入的有效数据，所有已导入的数据都将被取消。%1").arg(sep);
                }
                return end();
            }
            if (!g_pDataAgent->CommitNameTrans(trans)) {
                ctx.strLog += QStringLiteral("提交事务失败！%1").arg(sep);
                g_pDataAgent->RollbackNameTrans(trans);
                return end();
            }
            ctx.strLog += QStringLiteral("\r\n导入成功！\r\n\r\n");
            status(QStringLiteral("导入成功！详细信息请查看日志"));
            return end();
        }
        // Reached only when no import was asked for and every sheet passed.
        ctx.strLog += QStringLiteral("\r\n验证通过！\r\n\r\n");
        status(QStringLiteral("验证通过！详细信息请查看日志"));
        return end();
    } catch (const std::exception &e) {
        // The exception may come before any transaction was opened, hence the question about the
        // depth. Leaving through end() still delivers the log and sets the event.
        if (g_pDataAgent && g_pDataAgent->GetTransDepth() > 0)
            g_pDataAgent->RollbackNameTrans(QStringLiteral("kpImport"));
        ctx.strLog += QStringLiteral("发生了异常：\r\n%1%2").arg(QString::fromLocal8Bit(e.what()), impSep());
        return end();
    }
}
