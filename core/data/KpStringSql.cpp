// SQL clause, condition and date-expression builders of CKpString.
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "platform/sys/StringTokenizer.h"
#include "core/data/DataDefineFile.h"
#include "platform/db/DbConnection.h"
#include "platform/sys/Gbk.h"
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Decides how a value is written into a condition: text as a quoted literal, dates and times
// against the column formatted as text, numbers bare.
enum class TypeClass { Text, Date, DateTime, Time, Number };

// Goes by the start of the type name, so "varchar(20)" is Text. "datetime" has to be tested before
// "date", which would match it as well. A name that fits no prefix counts as Number, where a value
// must then pass KP_IsNumberText.
TypeClass typeClass(const QString &type)
{
    auto starts = [&](const char *w) { return type.startsWith(QLatin1String(w), Qt::CaseInsensitive); };
    if (starts("char") || starts("varchar") || starts("month"))
        return TypeClass::Text;
    if (starts("datetime"))
        return TypeClass::DateTime;
    if (starts("date") || starts("endDate"))
        return TypeClass::Date;
    if (starts("time"))
        return TypeClass::Time;
    return TypeClass::Number;
}

// Covers the two operators that are written as they stand with % on both sides of the value.
// "begin like" and "end like" are not SQL and are turned into a like with one % by the callers.
bool isLikeOp(const QString &op)
{
    return op.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0
           || op.compare(QLatin1String("not like"), Qt::CaseInsensitive) == 0;
}
bool isOp(const QString &op, const char *name)
{
    return op.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// the blanks a pattern's \s takes: ASCII only
bool isAsciiBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// The result is a view into the caller's text and must not outlive it.
QStringView trimmedAscii(QStringView t)
{
    while (!t.isEmpty() && isAsciiBlank(t.front().unicode()))
        t = t.sliced(1);
    while (!t.isEmpty() && isAsciiBlank(t.back().unicode()))
        t.chop(1);
    return t;
}
// Returns how many digits stand at i, not the index after them; 0 when i is already at the end.
qsizetype digitsFrom(QStringView t, qsizetype i)
{
    const qsizetype from = i;
    while (i < t.size() && isAsciiDigit(t[i].unicode()))
        ++i;
    return i - from;
}

// Operators that may be written into a statement: comparisons and the pattern operators, ASCII blanks
// around.
bool isSafeOp(const QString &op)
{
    const QStringView v = trimmedAscii(op);
    for (const char *o : {"=", "<>", "!=", ">", ">=", "<", "<=", "like", "not like", "begin like", "end like"})
        if (v.compare(QLatin1String(o), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A condition that holds for no row, in place of one whose operator or number cannot be used.
QString refused(const QString &what)
{
    // The replacement ends with a blank and remains a complete condition, so callers can add their
    // tail and the statement around it still parses.
    WriteDiagLog(g_pDiagnose, QStringLiteral("条件中的值或运算符无效，已拒绝：%1").arg(what));
    return QStringLiteral("(1=0) ");
}

QString stringSqlQuote(const QString &v)
{
    return CKpString::QuoteValue(v);
}

// The condition of a text column, the compared value in parentheses when paren; false (and no
// condition) for a like operator on an empty value, which compares with null and ''.
constexpr int kCdtnMaxLikeChars = 16000;

bool textCdtn(const QString &col, const QString &op, const QString &value, bool paren, QString &out)
{
    // An empty value stands for "nothing entered", and a column may hold that as null or as ''.
    // "=" and "<>" therefore test both, while the other comparisons are made against ''.
    if (value.isEmpty()) {
        if (op == QLatin1String("="))
            out = QStringLiteral("(%1 is null or %1='') ").arg(col);
        else if (op == QLatin1String("<>"))
            out = QStringLiteral("(%1 is not null and %1<>'') ").arg(col);
        else if (op.contains(QLatin1String("like"), Qt::CaseInsensitive))
            return false;
        else
            out = QStringLiteral("%1 %2 '' ").arg(col, op);
        return true;
    }
    // the engines cannot evaluate a like pattern of this size (SQLite stops at 50,000 bytes); no text
    // a column holds is that long, so it matches no row (and "not like" every row with a value)
    if ((isLikeOp(op) || isOp(op, "begin like") || isOp(op, "end like")) && value.size() > kCdtnMaxLikeChars) {
        if (isOp(op, "not like"))
            out = QStringLiteral("(%1 is not null) ").arg(col);
        else
            out = refused(QStringLiteral("%1 %2 （%3 个字符的值）").arg(col, op).arg(value.size()));
        return true;
    }
    // Quotes are doubled before the value goes between quotes: O'Neil with like on [name] gives
    // [name] like '%O''Neil%'. The arg calls below pass their texts together, so a value that
    // itself contains "%1" is not substituted a second time.
    const QString v = stringSqlQuote(value);
    QString c;
    if (isLikeOp(op))
        c = QStringLiteral("%1 %2 '%%3%'").arg(col, op, v);
    else if (isOp(op, "begin like"))
        c = QStringLiteral("%1 like '%2%'").arg(col, v);
    else if (isOp(op, "end like"))
        c = QStringLiteral("%1 like '%%2'").arg(col, v);
    else
        c = QStringLiteral("%1 %2 '%3'").arg(col, op, v);
    out = paren ? u'(' + c + QStringLiteral(") ") : c + u' ';
    return true;
}

// The condition of one column of the given type class.
QString fieldCdtn(const QString &name, TypeClass tc, const QString &colExpr, const QString &op, const QString &value,
                  const QString &tail)
{
    const QString col = colExpr.isEmpty() ? QStringLiteral("[%1]").arg(name) : colExpr;
    QString out;
    // The operator is pasted into the statement as text further down, so an unlisted one stops
    // here. The tail is still added, which keeps a chain of conditions joined.
    if (!isSafeOp(op))
        return refused(op) + tail;
    const QString v = stringSqlQuote(value);
    switch (tc) {
    case TypeClass::Text:
        // A like on an empty value sets no condition. The tail is dropped with it, since an " and
        // " with nothing before it would break the statement.
        if (!textCdtn(col, op, value, true, out))
            return QString();
        break;
    case TypeClass::Date:
    case TypeClass::DateTime:
    case TypeClass::Time: {
        // With no date to compare, "=" asks for missing values; whatever other operator comes in
        // asks for present ones.
        if (value.isEmpty()) {
            out = op == QLatin1String("=") ? QStringLiteral("%1 is null ").arg(col)
                                           : QStringLiteral("%1 is not null ").arg(col);
            break;
        }
        const QString pattern = tc == TypeClass::Date       ? QStringLiteral("yyyy-mm-dd")
                                : tc == TypeClass::DateTime ? QStringLiteral("yyyy-mm-dd hh:mm:ss")
                                                            : QStringLiteral("hh:mm:ss");
        // Style 120 writes yyyy-mm-dd hh:mm:ss, and the varchar length cuts it: 10 keeps the date,
        // 19 keeps the seconds too. The text must have the same shape as the Jet pattern chosen
        // above.
        const int len = tc == TypeClass::Date ? 10 : tc == TypeClass::DateTime ? 19 : 8;
        // Dates are compared as text, which lets the like operators work on them; with the year
        // first and fixed widths, text order is also date order. In the Jet form iif catches a
        // null before the comparison, with 0=1 as its false result.
        if (g_nRunMode == 0) {
            if (isLikeOp(op))
                out = QStringLiteral("iif( isnull(%1), 0=1, format(cstr(%1),'%2') %3 '%%4%' ) ").arg(col, pattern, op, v);
            else if (isOp(op, "begin like"))
                out = QStringLiteral("iif( isnull(%1), 0=1, format(cstr(%1),'%2') like '%3%' ) ").arg(col, pattern, v);
            else if (isOp(op, "end like"))
                out = QStringLiteral("iif( isnull(%1), 0=1, format(cstr(%1),'%2') like '%%3' ) ").arg(col, pattern, v);
            else
                out = QStringLiteral("iif( isnull(%1), 0=1,format(cstr(%1),'%2') %3 '%4' ) ").arg(col, pattern, op, v);
        } else {
            // Here a plain "is not null and" takes the place of iif, so a row without a date fails
            // the condition whichever operator follows.
            const QString conv = QStringLiteral("convert(varchar(%1),%2,120)").arg(len).arg(col);
            if (isLikeOp(op))
                out = QStringLiteral("(%1 is not null and %2 %3 '%%4%') ").arg(col, conv, op, v);
            else if (isOp(op, "begin like"))
                out = QStringLiteral("(%1 is not null and %2 like '%3%') ").arg(col, conv, v);
            else if (isOp(op, "end like"))
                out = QStringLiteral("(%1 is not null and %2 like '%%3') ").arg(col, conv, v);
            else
                out = QStringLiteral("(%1 is not null and %2 %3 '%4') ").arg(col, conv, op, v);
        }
        break;
    }
    case TypeClass::Number:
        // A number is written without quotes, so anything that is not wholly a number would become
        // part of the SQL. An empty value passes and is handled below.
        if (!value.isEmpty() && !KP_IsNumberText(value))
            return refused(value) + tail;
        if (op.contains(QLatin1String("like"), Qt::CaseInsensitive))
            return refused(op) + tail;
        // A computed expression is used as given and an empty value counts as 0. When colExpr
        // merely repeats the column name, the bracketed forms below apply, and there an empty
        // value can mean null.
        if (!colExpr.isEmpty() && colExpr.compare(name, Qt::CaseInsensitive) != 0) {
            out = QStringLiteral("(%1 %2 %3) ").arg(colExpr, op, value.isEmpty() ? QStringLiteral("0") : value.trimmed());
        } else if (!value.isEmpty()) {
            // KP_IsNumberText accepts blanks around the number, so they are removed here.
            out = QStringLiteral("([%1]%2%3) ").arg(name, op, value.trimmed());
        } else if (op == QLatin1String("=")) {
            out = QStringLiteral("([%1] is null) ").arg(name);
        } else if (op == QLatin1String("<>")) {
            out = QStringLiteral("([%1] is not null) ").arg(name);
        } else {
            // For the remaining comparisons an empty value counts as 0, as in ([qty]>0). The
            // operator is joined with + because a marker directly before the 0 would read as
            // "%20", which arg takes for marker 20.
            out = QStringLiteral("([%1]").arg(name) + op + QStringLiteral("0) ");
        }
        break;
    }
    return out + tail;
}
} // namespace

void CKpString::GetCdtnExpr(QString &out, const _st_adbdd_field_ *fld, const QString &colExpr, const QString &op,
                            const QString &value, const QString &tail)
{
    // Cleared before the checks, so a null field leaves an empty condition, not the text of an
    // earlier call.
    out.clear();
    if (!fld)
        return;
    // a NUL or an unpaired surrogate would end the statement on the connection: no row has it
    if (!DbIsStorableText(value)) {
        out = refused(QStringLiteral("[%1] %2 （含有无法查询的字符）").arg(fld->fldName, op)) + tail;
        return;
    }
    const TypeClass tc = typeClass(fld->dataType);
    // A text longer than the column holds matches no row: said so, never sent to the engine.
    const int len = fld->length.trimmed().toInt();
    // The length is compared in the bytes gbByteLen counts, not in characters. The check is
    // limited to operators that a too long value can never satisfy; "<>", ">" or "not like" can
    // still hold for rows and go on to the engine. A length that does not read as a number gives 0
    // and turns the check off.
    if (tc == TypeClass::Text && len > 0 && !value.isEmpty() && kp::sys::gbByteLen(value) > len
        && (op == QLatin1String("=") || isOp(op, "like") || isOp(op, "begin like") || isOp(op, "end like"))) {
        out = refused(QStringLiteral("[%1] %2 （值长于字段的 %3 字节）").arg(fld->fldName, op).arg(len)) + tail;
        return;
    }
    out = fieldCdtn(fld->fldName, tc, colExpr, op, value, tail);
}

void CKpString::GetCdtnExpr(QString &out, const QString &fldName, const QString &colExpr, const QString &op,
                            const QString &value, const QString &tail)
{
    out.clear();
    const QString col = colExpr.isEmpty() ? QStringLiteral("[%1]").arg(fldName) : colExpr;
    if (!isSafeOp(op)) {
        out = refused(op) + tail;
        return;
    }
    if (!DbIsStorableText(value)) {
        out = refused(QStringLiteral("%1 %2 （含有无法查询的字符）").arg(col, op)) + tail;
        return;
    }
    // No data type is known here, so the value is compared as text and the condition comes without
    // outer parentheses. When textCdtn declines, out stays empty and gets no tail.
    if (!textCdtn(col, op, value, false, out))
        return;
    out += tail;
}

QString CKpString::GetFKCdtnExpr(const _st_adbdd_field_ *fld, const QString &value)
{
    if (!fld)
        return QString();
    // A setting with the part |MLSort,a.b| names several columns, and the value may stand in any
    // of them: for x the result is " ([b]='x' or [a]='x') and ". The names are joined from last to
    // first.
    const QString cfg = fld->fkCfg;
    const qsizetype at = cfg.indexOf(QLatin1String("|MLSort,"));
    if (at >= 0) {
        // Steps over the 8 characters of "|MLSort," to the first column name.
        const qsizetype from = at + 8;
        const qsizetype end = cfg.indexOf(QLatin1Char('|'), from);
        if (end > from) {
            QString cols = cfg.mid(from, end - from);
            QStringList names;
            CStringTokenizer().GetStringArray2(names, cols, QLatin1Char('.'), 0);
            if (!names.isEmpty()) {
                QString out = QStringLiteral(" (");
                for (qsizetype i = names.size() - 1; i >= 0; --i)
                    out += QStringLiteral("[%1]='%2' or ").arg(names.at(i), stringSqlQuote(value));
                // Takes off the " or " left after the last column, which is 4 characters long.
                out.chop(4);
                return out + QStringLiteral(") and ");
            }
        }
    }
    // Reached when there is no MLSort part, when it has no closing bar or when it yields no names;
    // the field is then compared by itself.
    QString out;
    GetCdtnExpr(out, fld, QString(), QStringLiteral("="), value, QStringLiteral(" and "));
    return out;
}

int CKpString::ParseSelectClause(QString selectList, QStringList *columns, const QString &field, QString &expr)
{
    // Works in one of two ways. With a field it looks for the item that yields this field and puts
    // the item into expr; without one it lists the items in columns. A leading "select " is
    // dropped first.
    selectList = selectList.trimmed();
    if (selectList.startsWith(QLatin1String("select "), Qt::CaseInsensitive))
        selectList = selectList.mid(7).trimmed();
    const bool haveField = !field.isEmpty();
    // 0 means that nothing was asked for. A field that is not found still returns 1, so the result
    // does not tell whether it was in the list.
    if (!columns && !haveField)
        return 0;
    expr.clear();
    if (selectList == QLatin1String("*")) {
        if (columns)
            CStringTokenizer().GetStringArray(columns, selectList, QLatin1Char(','), 0);
        if (haveField)
            expr = field.trimmed();
        return 1;
    }
    // In a search for a field the caller's columns are left alone.
    if (columns && !haveField)
        columns->clear();
    const QString fld = field.trimmed();

    // Examines one item; true when it matches the field.
    auto take = [&](const QString &raw, bool hasParen) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) {
            // an empty item is an empty column
            if (columns && !haveField)
                *columns << QString() << QString();
            return false;
        }
        // The last word after a blank is taken as the item's alias: "sum(a) total" gives total,
        // and so does "sum(a) as total".
        const qsizetype blank = item.lastIndexOf(QLatin1Char(' '));
        const QString last = blank >= 0 ? item.mid(blank + 1) : item;
        if (haveField) {
            // Without parentheses the item can be the column itself or a column behind a table
            // name, so "t.qty" matches qty. Text in parentheses may contain points of its own and
            // is matched by its alias alone.
            if (!hasParen) {
                if (item.compare(fld, Qt::CaseInsensitive) == 0)
                    return true;
                const QStringList parts = item.split(QLatin1Char('.'));
                if (parts.size() == 2 && parts.at(1) == fld)
                    return true;
            }
            return blank >= 0 && last.compare(fld, Qt::CaseInsensitive) == 0;
        }
        if (columns) {
            // Two entries are added per item, the name and then the full text, so readers of
            // columns must step by two. "sum(a) total" adds "total" and "sum(a) total".
            columns->append(hasParen ? last : item);
            columns->append(item);
        }
        return false;
    };

    // Commas count as separators at depth 0 only, so "isnull(a,0) x, b" splits into two items and
    // not three.
    int depth = 0;
    bool hasParen = false;
    qsizetype start = 0;
    // Runs one step past the last character, so that the end of the text closes the last item just
    // as a comma would. The null character used there matches neither bracket.
    for (qsizetype i = 0; i <= selectList.size(); ++i) {
        const bool atEnd = i == selectList.size();
        const QChar c = atEnd ? QChar() : selectList.at(i);
        if (c == QLatin1Char('(')) {
            ++depth;
            hasParen = true;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (atEnd || (c == QLatin1Char(',') && depth == 0)) {
            // The item after the last comma is examined as well, unless it is empty.
            const QString item = selectList.mid(start, i - start);
            if (atEnd && item.trimmed().isEmpty())
                break;
            if (take(item, hasParen)) {
                expr = item.trimmed();
                return 1;
            }
            start = i + 1;
            hasParen = false;
        }
    }
    // No item matched, so the field name itself serves as its expression.
    if (haveField)
        expr = fld;
    return 1;
}

void CKpString::GetFldPart(QString &item, QString &out)
{
    // The caller's item is changed as well: " Sum(a) AS Total " becomes "sum(a) as total", and out
    // gets "sum(a)". Lower-casing is what lets the search for " as " find any spelling.
    item = item.toLower().trimmed();
    const qsizetype as = item.lastIndexOf(QLatin1String(" as "));
    out = as < 0 ? item : item.left(as).trimmed();
}

// The clause words " where ", " group by ", " having " and " order by " count only after " from " (an
// "order by" of a window function in the select list is not the statement's), and every part is
// trimmed.
int CKpString::ParseSelectSqlClause(QString &sql, QString &select, QString &from, QString &where, QString &groupBy,
                                    QString &having, QString &orderBy, int withKeywords)
{
    select.clear();
    from.clear();
    where.clear();
    groupBy.clear();
    having.clear();
    orderBy.clear();
    // Lower-casing changes the caller's string itself, and the parts cut from it below are
    // lower-case too. It has to come before the searches, which look for lower-case words.
    sql = sql.toLower();
    const qsizetype pSel = sql.indexOf(QLatin1String("select "));
    if (pSel < 0)
        return 0;
    const qsizetype selStart = pSel + 7;
    // The search starts on the blank that ends "select ", since the same blank may open " from ".
    // "select from t" is thus recognised, gives an empty select part and is turned down at the
    // end.
    const qsizetype pFrom = sql.indexOf(QLatin1String(" from "), selStart - 1);
    if (pFrom < selStart - 1)
        return 0;
    const qsizetype fromStart = pFrom + 6;
    const qsizetype pWhere = sql.indexOf(QLatin1String(" where "), fromStart - 1);
    const qsizetype pGroup = sql.indexOf(QLatin1String(" group by "), fromStart - 1);
    // " having " is looked for only behind a " group by ", starting at that keyword's closing
    // blank.
    const qsizetype pHaving = pGroup >= 0 ? sql.indexOf(QLatin1String(" having "), pGroup + 9) : -1;
    const qsizetype pOrder = sql.indexOf(QLatin1String(" order by "), fromStart - 1);
    const qsizetype n = sql.size();
    // Gives the first end that exists in the order listed, not the smallest. It depends on the
    // clauses standing in SQL order and on callers listing them that way; with none present the
    // part runs to the end of the text.
    auto firstOf = [n](std::initializer_list<qsizetype> ends) {
        for (qsizetype e : ends)
            if (e >= 0)
                return e;
        return n;
    };
    auto part = [&](qsizetype from_, qsizetype to) { return to > from_ ? sql.mid(from_, to - from_).trimmed() : QString(); };

    select = part(selStart, pFrom);
    from = part(fromStart, firstOf({pWhere, pGroup, pOrder}));
    if (from.isEmpty())
        return 0;
    if (pWhere >= 0) {
        where = part(pWhere + 7, firstOf({pGroup, pOrder}));
        // A keyword with nothing behind it fails the whole parse. The parts cut before that point
        // stay filled, so callers must look at the return value before using them.
        if (where.isEmpty())
            return 0;
    }
    if (pGroup >= 0) {
        groupBy = part(pGroup + 10, firstOf({pHaving, pOrder}));
        if (groupBy.isEmpty())
            return 0;
        if (pHaving >= 0) {
            having = part(pHaving + 8, firstOf({pOrder}));
            if (having.isEmpty())
                return 0;
        }
    }
    if (pOrder >= 0) {
        orderBy = part(pOrder + 10, n);
        if (orderBy.isEmpty())
            return 0;
    }
    if (select.isEmpty())
        return 0;
    // The keywords go back with a blank on both sides, so the parts can be joined directly into a
    // statement. An absent clause stays empty and adds nothing.
    if (withKeywords) {
        auto kw = [](QString &p, const char *k) {
            if (!p.isEmpty())
                p = QLatin1String(k) + p;
        };
        kw(select, " select ");
        kw(from, " from ");
        kw(where, " where ");
        kw(groupBy, " group by ");
        kw(having, " having ");
        kw(orderBy, " order by ");
    }
    return 1;
}

int CKpString::ParseSysDate(const QString &expr, QString &sign, int &count, QString &unit, QDateTime *result,
                            int *useYear, int *useMonth, int *useDay)
{
    return ParseSysDateAt(QDateTime::currentDateTime(), expr, sign, count, unit, result, useYear, useMonth, useDay);
}

// Reads two forms: 提前 or 过后 with a count and a unit, or a base of four characters that may be
// followed by + or - with a count and a unit. Both may carry a bracketed part saying which of
// year, month and day matter. "提前3天" gives sign "+", count 3, unit "d" and a result three days
// after now. On failure the sign is empty and the use flags and result are not written; unit is
// set only when a shift is read.
int CKpString::ParseSysDateAt(const QDateTime &now, const QString &expr, QString &sign, int &count, QString &unit,
                              QDateTime *result, int *useYear, int *useMonth, int *useDay)
{
    sign.clear();
    int uy = 1, um = 1, ud = 1;
    count = 0;
    const qsizetype n = expr.size();
    // At least four characters are needed, which also makes the read at index 2 below valid.
    if (n <= 3)
        return 0;
    // Full-width brackets are accepted as well, and either kind may close the other.
    auto isOpen = [](QChar c) { return c == QLatin1Char('(') || c == QChar(0xFF08); };
    auto isClose = [](QChar c) { return c == QLatin1Char(')') || c == QChar(0xFF09); };
    // Reads a bracketed part opening at index at; the index after it, or -1.
    auto readPart = [&](qsizetype at) -> qsizetype {
        // One character between the brackets: the year is dropped in both cases, and then the day
        // for 月 or M, or the month for anything else.
        if (at + 2 < n && isClose(expr.at(at + 2))) {
            const QChar p = expr.at(at + 1);
            uy = 0;
            if (p == QChar(0x6708) || p == QLatin1Char('M') || p == QLatin1Char('m'))
                ud = 0; // the month alone
            else
                um = 0; // the day alone
            return at + 3;
        }
        // Two characters between the brackets: 年月 keeps year and month, any other pair keeps month
        // and day.
        if (at + 3 < n && isClose(expr.at(at + 3))) {
            if (expr.mid(at + 1, 2) == QStringLiteral("年月"))
                ud = 0;
            else
                uy = 0;
            return at + 4;
        }
        return -1;
    };

    bool baseOnly = false;
    qsizetype countAt = -1;
    const QString head = expr.left(2);
    if (head == QStringLiteral("提前") || head == QStringLiteral("过后")) {
        // 提前 counts forward from now and 过后 counts back, so on the 10th "提前3天" gives the 13th and
        // "过后3天" the 7th.
        sign = head == QStringLiteral("提前") ? QStringLiteral("+") : QStringLiteral("-");
        countAt = 2;
        if (isOpen(expr.at(2))) {
            countAt = readPart(2);
            if (countAt < 0) {
                sign.clear();
                return 0;
            }
        }
    } else if (n == 4) {
        baseOnly = true;
    } else {
        // The four base characters are skipped without being compared; a bracket or a sign is
        // expected right after them.
        qsizetype at = 4;
        if (isOpen(expr.at(4))) {
            at = readPart(4);
            if (at < 0)
                return 0;
        }
        if (at == n) {
            baseOnly = true;
        } else {
            const QChar s = expr.at(at);
            if (s == QLatin1Char('+') || s == QChar(0x52A0)) // 加
                sign = QStringLiteral("+");
            else if (s == QLatin1Char('-') || s == QChar(0x51CF)) // 减
                sign = QStringLiteral("-");
            else
                return 0;
            countAt = at + 1;
        }
    }
    if (!baseOnly) {
        if (countAt + 2 > n) { // a count and a unit must follow
            sign.clear();
            return 0;
        }
        const QChar u = expr.at(n - 1);
        if (u == QChar(0x6708) || u == QLatin1Char('M') || u == QLatin1Char('m')) { // 月
            unit = QStringLiteral("m");
        } else if (u == QChar(0x65E5) || u == QChar(0x5929) || u == QLatin1Char('D')) { // 日 天
            unit = QStringLiteral("d");
        } else {
            sign.clear();
            return 0;
        }
        // like _wtoi: blanks, an optional sign, digits
        qsizetype i = countAt;
        // The unit is the last character, so the count is read from countAt and ends at the first
        // character that is not a digit.
        while (i < n && expr.at(i).isSpace())
            ++i;
        bool neg = false;
        if (i < n && (expr.at(i) == QLatin1Char('+') || expr.at(i) == QLatin1Char('-')))
            neg = expr.at(i++) == QLatin1Char('-');
        // all the digits; beyond the range of int the count saturates
        qint64 v = 0;
        // A negative count may reach one further than a positive one, so -v can be exactly the
        // smallest int. Capping v at every digit also keeps v * 10 far within 64 bits.
        const qint64 limit = neg ? -qint64(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
        while (i < n && expr.at(i) >= QLatin1Char('0') && expr.at(i) <= QLatin1Char('9')) {
            v = std::min(limit, v * 10 + (expr.at(i++).unicode() - '0'));
        }
        count = int(neg ? -v : v);
        // A shift of zero is no shift: the empty sign makes the result now itself, even for
        // months, where a shift would otherwise go to the first of the month.
        if (count == 0)
            sign.clear();
    }
    if (useYear)
        *useYear = uy;
    if (useMonth)
        *useMonth = um;
    if (useDay)
        *useDay = ud;
    if (result) {
        if (sign.isEmpty()) {
            *result = now;
        } else {
            // Widened to 64 bits because the smallest int has no positive counterpart in int. The
            // clamp in the month branch brings the value back into the range addMonths takes.
            const qint64 k = sign == QLatin1String("+") ? qint64(count) : -qint64(count);
            // Days keep the time of now. Months start from the first of the month at 00:00, so
            // differing month lengths do not matter: on 31 January "提前2月" gives 1 March, 00:00.
            if (unit == QLatin1String("d"))
                *result = now.addDays(k);
            else
                *result = QDateTime(QDate(now.date().year(), now.date().month(), 1)
                                        .addMonths(int(std::clamp<qint64>(k, std::numeric_limits<int>::min(),
                                                                          std::numeric_limits<int>::max()))),
                                    QTime(0, 0, 0));
        }
    }
    return 1;
}

int CKpString::GetPartDateCdtn(QString &out, const QString &fldName, const QString &opName, const QDateTime &date,
                               int jet, int useYear, int useMonth, int useDay)
{
    // The operator arrives as its Chinese display name and must match an entry exactly. In the
    // like formats the outer % signs belong to the SQL pattern and stay after substitution.
    static const struct {
        const char16_t *name;
        const char16_t *format; // %1 the date-part expression, %2 the value
    } ops[] = {
        {u"等于", u" (%1='%2') "},         {u"不等于", u" (%1<>'%2') "},
        {u"包含", u" (%1 like '%%2%') "}, {u"不包含", u" (%1 not like '%%2%') "},
        {u"大于", u" (%1>'%2') "},         {u"大于等于", u" (%1>='%2') "},
        {u"小于", u" (%1<'%2') "},         {u"小于等于", u" (%1<='%2') "},
        {u"开头是", u" (%1 like '%2%') "}, {u"末尾是", u" (%1 like '%%2') "},
        {u"截止到", u" (%1<='%2') "},
    };
    out.clear();
    const char16_t *format = nullptr;
    for (const auto &o : ops)
        if (opName == QString::fromUtf16(o.name))
            format = o.format;
    if (!format)
        return 0;
    const QString f = fldName;
    const QString ymd = date.toString(QStringLiteral("yyyy-MM-dd"));
    // The Jet forms give null for a missing date (not false, which compares as 0 and would let
    // records without a date pass "<>", "<=", "not like", ...).
    QString part, value;
    // Month and day are taken from the right end of yyyy-mm-dd: 2 characters for the day, 5 for
    // mm-dd. Column and value must be cut alike, or the text comparison would never match.
    if (useDay && !useMonth) {
        // The SQL Server text carries its null test in front of the date part, so the comparison
        // added by the format must come directly after it. For day 31 and 等于 this gives [f] is not
        // null and right( convert(varchar(10),[f],120),2 ) ='31'.
        part = jet ? QStringLiteral(" iif( isnull([%1]), null, right( format(CStr([%1]),'yyyy-mm-dd'),%2)  )").arg(f).arg(2)
                   : QStringLiteral(" [%1] is not null and right( convert(varchar(10),[%1],120),%2 ) ").arg(f).arg(2);
        value = ymd.right(2);
    } else if (useDay && useMonth && !useYear) {
        part = jet ? QStringLiteral(" iif( isnull([%1]), null, right( format(CStr([%1]),'yyyy-mm-dd'),%2)  )").arg(f).arg(5)
                   : QStringLiteral(" [%1] is not null and right( convert(varchar(10),[%1],120),%2 ) ").arg(f).arg(5);
        value = ymd.right(5);
    } else if (useDay && useMonth && useYear) {
        // With all three in use the date is whole and not a part, so no condition is built and out
        // stays empty.
        return 0;
    } else if (!useDay && useYear) {
        part = jet ? QStringLiteral(" iif( isnull([%1]), null, format(CStr([%1]),'yyyy-mm') )").arg(f)
                   : QStringLiteral(" [%1] is not null and left( convert(varchar(10),[%1],120),7 ) ").arg(f);
        value = date.toString(QStringLiteral("yyyy-MM"));
    } else {
        part = jet ? QStringLiteral(" iif( isnull([%1]), null, CStr( month([%1]) ) )").arg(f)
                   : QStringLiteral(" [%1] is not null and convert( varchar(2),month([%1]) ) ").arg(f);
        // Written without a leading zero, 5 for May, because month() turned into text has none
        // either.
        value = QString::number(date.date().month());
    }
    // Both texts are put in by one arg call, so a % sequence inside part is not taken for a
    // marker.
    out = QString::fromUtf16(format).arg(part, stringSqlQuote(value));
    return 1;
}

bool KP_IsNumberText(QStringView t)
{
    t = trimmedAscii(t);
    // i moves over sign, digits, decimals and exponent in turn, and the text is a number only if i
    // ends exactly at its end: "12a" stops at 2 of 3 and fails.
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    const qsizetype whole = digitsFrom(t, i);
    i += whole;
    if (i < n && t[i] == u'.') {
        ++i;
        const qsizetype part = digitsFrom(t, i);
        // Digits on one side of the point are enough, but a point by itself, with or without a
        // sign, is no number.
        if (whole == 0 && part == 0)
            return false;
        i += part;
    } else if (whole == 0) {
        return false;
    }
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        const qsizetype exp = digitsFrom(t, i);
        // An exponent letter needs digits after it, so "1e" and "1e+" fail.
        if (exp == 0)
            return false;
        i += exp;
    }
    return i == n;
}

bool KP_IsPlainNumberText(QStringView t)
{
    if (t.endsWith(u'\n'))
        t.chop(1);
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    // Stricter than KP_IsNumberText: digits are required on both sides of a point, and blanks or
    // an exponent are not accepted. ".5", "5." and "1e3" all fail.
    const qsizetype whole = digitsFrom(t, i);
    if (whole == 0)
        return false;
    i += whole;
    if (i < n && t[i] == u'.') {
        const qsizetype part = digitsFrom(t, i + 1);
        if (part == 0)
            return false;
        i += 1 + part;
    }
    return i == n;
}

qsizetype KP_IndexOfAnyAscii(QStringView text, const char *set)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // strchr also finds the terminator of set, so a NUL in text is left out first. The limit
        // of 0x80 keeps the cast from cutting a wider character down to an ASCII one: U+0127 would
        // become 0x27, the single quote.
        if (c < 0x80 && c && std::strchr(set, char(c)))
            return i;
    }
    return -1;
}
