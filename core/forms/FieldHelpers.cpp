/*
 * Turns the configuration strings of a field record (attrText, inputCtrl, dataType, span) into
 * what pages and prints need: select controls, formula scripts, number formats, cell spans, tool
 * tips and default values. The strings are searched for a key word and cut at an end mark, so
 * separators matter: "|" parts values, ";" ends an item, ";;" ends a formula chain or a tip.
 * GetSelectCtrlHtml joins most of the pieces, taking the chain from GetFormulaJs, the rows from
 * tableRows and the escaping from KP_HtmlAttr. Field records are read and never written; failures
 * come back as empty text, false or 0, some after a message box.
 */
#include "core/forms/FieldHelpers.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/forms/ModCfgReader.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Text from after the first occurrence of key up to the next end marker (or the end); null when absent.
QString between(const QString &text, const QString &key, const QString &end, bool *found = nullptr)
{
    const qsizetype at = text.indexOf(key);
    // An absent key and a key with nothing behind it both give empty text; found tells them apart.
    if (found)
        *found = at >= 0;
    if (at < 0)
        return QString();
    const qsizetype from = at + key.size();
    const qsizetype stop = text.indexOf(end, from);
    return stop < 0 ? text.mid(from) : text.mid(from, stop - from);
}

// The value list is the text before the first ";": "a|b|c;default=literal|b" gives "a|b|c". A text
// without ";" is taken whole.
QString valuesPart(const _st_adbdd_field_ *fld)
{
    const qsizetype semi = fld->attrText.indexOf(u';');
    return semi < 0 ? fld->attrText : fld->attrText.left(semi);
}

// Names that stand for page events in a formula chain. GetFormulaJs passes such items on as they
// are, without looking for a target field or a precision.
bool isEventItem(const QString &name)
{
    return name == QLatin1String("ajustSelCtrl") || name == QLatin1String("clearCtrl")
           || name == QLatin1String("autoload") || name.startsWith(QLatin1String("tdfn_"));
}

QString jsQuoted(QString s)
{
    // Backslashes must be doubled first; done later, the step would also double the ones put
    // before quotes and line ends.
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\'', QStringLiteral("\\'"));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\r"));
    return s;
}

// The operator field is known by its name alone, in any letter case.
bool isOperator(const _st_adbdd_field_ *f)
{
    return f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0;
}

// The given values: "|" separated, a leading or trailing "|" gives no value.
QStringList givenValues(QString part)
{
    // One bar is taken off at each end, so "|a||b|" gives "a", "" and "b": empty values in the
    // middle stay.
    if (part.startsWith(u'|'))
        part.remove(0, 1);
    if (part.endsWith(u'|'))
        part.chop(1);
    // Splitting an empty text would give a list with one empty value, not an empty list.
    if (part.isEmpty())
        return {};
    return part.split(u'|');
}

// Returns the item with its word, as in "default=literal|5", up to the next ";". present tells a
// missing item from an empty one.
QString defaultItem(const _st_adbdd_field_ *fld, bool *present)
{
    const qsizetype at = fld->attrText.indexOf(QLatin1String("default="));
    *present = at >= 0;
    if (at < 0)
        return QString();
    const qsizetype stop = fld->attrText.indexOf(u';', at);
    return stop < 0 ? fld->attrText.mid(at) : fld->attrText.mid(at, stop - at);
}

// The "default=" item split after its word; false (after the message) when nothing follows it.
bool defaultParts(const _st_adbdd_field_ *fld, QStringList &parts)
{
    bool present = false;
    const QString item = defaultItem(fld, &present);
    parts.clear();
    if (!present)
        return false;
    // The word "default=" has 8 characters, so an item of that size carries no value. A missing
    // item has already returned false above, without a message.
    if (item.size() <= 8) {
        KP_FormInfoBox(QStringLiteral("为 %1  字段指定的默认值 %2 不正确").arg(fld->fldName, fld->attrText));
        return false;
    }
    // "default=getdate|%Y-%m" becomes "getdate" and "%Y-%m": the kind comes first, its argument
    // second.
    parts = item.mid(8).split(u'|');
    return true;
}

// The same object keeps two select lists, and the kind of database in use decides which one
// applies; 0 stands for Jet.
QString selectList(const _st_adbdd_do_ *blk)
{
    return g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql;
}

} // namespace

QString KP_HtmlText(const QString &text)
{
    QString s = text;
    // The ampersand goes first, since the later replacements add ampersands of their own that must
    // not be escaped again.
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    return s;
}

QString KP_HtmlAttr(const QString &text)
{
    // The quotes are replaced after KP_HtmlText has dealt with ampersands; the other way round
    // "&quot;" would turn into "&amp;quot;". With both kinds of quote escaped, the text fits
    // attributes quoted either way.
    QString s = KP_HtmlText(text);
    s.replace(u'\'', QStringLiteral("&#039;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    return s;
}

// Builds three results in one pass: the chain (also returned), the precisions, one for each item
// of the chain at the same position, and script lines for event items, appended to what script
// already holds. Without a field or a "form=" item, chain and precisions are empty and script
// stays as it was.
QString GetFormulaJs(QString &calcChain, quint32 doid, const _st_adbdd_field_ *fld, QString &precisions,
                     QString &script, const FormulaCtx &ctx)
{
    calcChain.clear();
    precisions.clear();
    if (!fld)
        return QString();
    const qsizetype at = fld->attrText.indexOf(QLatin1String("form="));
    if (at < 0)
        return QString();
    const qsizetype from = at + 5;
    // A single ";" parts the items of the chain, so its end needs the double ";;".
    const qsizetype stop = fld->attrText.indexOf(QLatin1String(";;"), from);
    const QString chain = stop < 0 ? fld->attrText.mid(from) : fld->attrText.mid(from, stop - from);
    const QString sumMark = fld->fldName + QStringLiteral("_sum");
    const QString suffix = ctx.suffix ? *ctx.suffix : QString();
    // Remembered so that a failure takes back the lines of this call and leaves the caller's
    // earlier script alone.
    const qsizetype scriptStart = script.size();
    QStringList items, precs;
    auto line = [&](const QString &item) {
        script += QStringLiteral("CalcFormulas(frmMain.%1%2,'%3',%4,';');\n")
                      .arg(fld->fldName, suffix, jsQuoted(item))
                      .arg(doid);
    };
    for (const QString &item : chain.split(u';')) {
        if (item.isEmpty())
            continue;
        const qsizetype bar = item.indexOf(u'|');
        const QString name = bar < 0 ? QString() : item.left(bar);
        if (isEventItem(name)) {
            // Event items are kept in either mode, before the sum-row filter below. The blank
            // holds their place in the precisions so that both lists stay in step.
            items << item;
            precs << QStringLiteral(" ");
            // An "autoload" item gets a script line if the caller asks for loading and the item
            // carries the mark. The mark is cut from the script line but stays in the chain.
            if (name != QLatin1String("autoload"))
                line(item);
            else if (ctx.loadOnLoad == 1 && item.contains(QLatin1String("|loadOnLoad")))
                line(QString(item).remove(QLatin1String("|loadOnLoad")));
            continue;
        }
        // For a field "amount", items containing "amount_sum" belong to the sum row (mode 1) and
        // the others to normal rows; an item of the wrong sort is skipped.
        const bool forSum = item.contains(sumMark);
        if ((ctx.mode == 1) != forSum)
            continue;
        quint32 target = doid;
        QString added = item;
        // A target written "Detail.total|..." lies in another data object: the precision is looked
        // up there, and the chain keeps "total|..." without the object's name.
        const qsizetype dot = name.indexOf(u'.');
        if (dot >= 0) {
            const QString doName = name.left(dot);
            const int found = KP_FindDOByName(doName);
            if (found < 0) {
                const _st_adbdd_do_ *blk = GetDOBlock(doid);
                KP_FormInfoBox(QStringLiteral("DO %1 的 %2 字段指定的公式不正确，没有名为 %3 的DO ，请检查公式配置  ")
                                   .arg(blk ? blk->tableName : QString(), fld->fldName, doName));
                // One unknown object name voids the whole request, including items already
                // gathered, so the caller never gets half a chain.
                script.truncate(scriptStart);
                calcChain.clear();
                precisions.clear();
                return QString();
            }
            target = quint32(found);
            added = item.mid(item.indexOf(u'.') + 1);
        }
        const qsizetype tb = added.indexOf(u'|');
        const QString targetField = tb < 0 ? added : added.left(tb);
        items << added;
        // A target without a precision gives a blank, not an empty entry.
        const QString p = GetFieldPrecisionByName(target, targetField);
        precs << (p.isEmpty() ? QStringLiteral(" ") : p);
    }
    calcChain = items.join(u';');
    precisions = precs.join(u';');
    return calcChain;
}

// Gives the precision as "digits,decimals". A "precision(" entry in dataType wins over the rule
// for money types; other types give empty text.
QString GetFieldPrecision(const _st_adbdd_field_ *fld)
{
    if (!fld)
        return QString();
    bool found = false;
    QString part = between(fld->dataType, QStringLiteral("precision("), QStringLiteral("|"), &found);
    if (found) {
        // Of "precision(12,2)|..." the text up to the bar is "12,2)", and the bracket is cut next.
        // The limit of 15 characters bounds the result when no bracket closes it.
        part = part.left(15);
        const qsizetype close = part.indexOf(u')');
        if (close >= 0)
            part.truncate(close);
        return part;
    }
    // Money types have two decimals and take their digits from the field's length: length "10"
    // gives "10,2".
    if (fld->dataType.startsWith(QLatin1String("money"), Qt::CaseInsensitive))
        return fld->length + QStringLiteral(",2");
    return QString();
}

QString GetFieldPrecisionByName(quint32 doid, const QString &fldName)
{
    // A field that was not found may be passed on as null, which GetFieldPrecision answers with
    // empty text.
    return GetFieldPrecision(FindField(GetDOFields(doid), fldName));
}

namespace {
// Spans and sizes written in definition files: out-of-range numbers are held to a range no page reaches.
constexpr int kSpanMax = 999;
constexpr int kDefSizeMax = 100000;
// The limit works on both sides, so negative numbers pass through; callers that need at least 1 or
// 0 must see to that themselves.
int spanDefInt(const QString &text, int hi) { return std::clamp(KP_Atoi(text), -hi, hi); }
}  // namespace

// Gives a printf format. Precision "12,2" gives "%.2f"; without a decimals part a defDecimals
// above 0 is used, and otherwise plain "%f", which prints six decimals.
QString GetNumberFormat(const _st_adbdd_field_ *fld, int defDecimals)
{
    const QString p = GetFieldPrecision(fld);
    const qsizetype comma = p.indexOf(u',');
    if (comma >= 0)
        return QStringLiteral("%.%1f").arg(KP_Atoi(p.mid(comma + 1)));
    if (defDecimals > 0)
        return QStringLiteral("%.%1f").arg(defDecimals);
    return QStringLiteral("%f");
}

// The label's columns are the part of span before the first bar: "1|3" gives 1. Without a bar an
// ordinary field's label takes one column, while a separator takes the whole text as its span. The
// result is at least 1.
int GetFieldLabelSpan(const _st_adbdd_field_ *fld)
{
    if (!fld)
        return 1;
    const qsizetype bar = fld->span.indexOf(u'|');
    int n = 1;
    if (bar >= 0)
        n = spanDefInt(fld->span.left(bar), kSpanMax);
    else if (KP_IsSeparator(fld))
        n = spanDefInt(fld->span, kSpanMax);
    return n < 1 ? 1 : n;
}

int GetFieldValueSpan(const _st_adbdd_field_ *fld)
{
    if (!fld)
        return 1;
    const qsizetype bar = fld->span.indexOf(u'|');
    int n;
    // An ordinary field takes the text behind the first bar, so "1|3" gives 3. A separator takes
    // the part in front, the same number as its label span.
    if (bar >= 0)
        n = spanDefInt(KP_IsSeparator(fld) ? fld->span.left(bar) : fld->span.mid(bar + 1), kSpanMax);
    else
        n = spanDefInt(fld->span, kSpanMax);
    return n < 1 ? 1 : n;
}

// Leaves out key type 1, the operator and a link whose configuration equals the object's own data
// source, then goes by the marks in inputCtrl. GetPrintCellSpan relies on this to find the next
// field that really takes up space.
bool IsFieldPrinted(const _st_adbdd_field_ *f, quint32 doid)
{
    if (!f || f->keyType == u'1' || isOperator(f))
        return false;
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    if (!f->fkCfg.isEmpty() && blk && f->fkCfg == blk->dataSource)
        return false;
    const QString &c = f->inputCtrl;
    // "hidden" and "inpHdn" count anywhere in the text, the two no-print marks only between bars.
    return !(c.contains(QLatin1String("hidden")) || c.contains(QLatin1String("inpHdn"))
             || c.contains(QLatin1String("|inpNotprint|")) || c.contains(QLatin1String("|notprint|")));
}

void GetPrintCellSpan(const _st_adbdd_field_ *fld, quint32 doid, int colsPerRow, int &labelSpan, int &valueSpan)
{
    labelSpan = valueSpan = 1;
    if (!fld)
        return;
    const QStringList parts = fld->span.split(u'|');
    // Parts three and four are spans meant for prints: "1|3|2|4" prints with label 2 and value 4.
    // A lone third part is the value span, so "1|3|5" gives 1 and 5. Shorter texts use the form's
    // spans.
    if (parts.size() >= 3) {
        if (parts.size() >= 4) {
            labelSpan = spanDefInt(parts.at(2), kSpanMax);
            valueSpan = spanDefInt(parts.at(3), kSpanMax);
        } else {
            labelSpan = 1;
            valueSpan = spanDefInt(parts.at(2), kSpanMax);
        }
    } else {
        labelSpan = GetFieldLabelSpan(fld);
        valueSpan = GetFieldValueSpan(fld);
    }
    // Looks ahead to fill gaps in the row, and ends once the row is full or the next printed field
    // is found.
    for (const _st_adbdd_field_ *f = fld->next; f && labelSpan + valueSpan < colsPerRow; f = f->next) {
        if (isOperator(f)) {
            // The operator is not printed, so its columns go to this field. With 8 columns, spans
            // 1 and 3 and an operator of 1 and 3, the value grows to 7 and the row is full.
            valueSpan += GetFieldLabelSpan(f) + GetFieldValueSpan(f);
            continue;
        }
        if (!IsFieldPrinted(f, doid))
            continue;
        // A separator begins a new row, so this field takes what is left of the current one.
        if (KP_IsSeparator(f))
            valueSpan = colsPerRow - labelSpan;
        break;
    }
}

namespace {

// Attribute texts of a select control, prepared once and put together by each kind of list. Values
// are escaped before they go in, since the attributes are single-quoted.
struct SelectParts {
    QString d, style, oldValue, extra, handler;
    // Leaves the tag open; the caller adds its attributes and the closing ">".
    QString head(const _st_adbdd_field_ *fld, const QString &suffix) const
    {
        return QStringLiteral("<select ") + style + QStringLiteral(" name='") + KP_HtmlAttr(fld->fldName + suffix)
               + QStringLiteral("' doid='") + d + u'\'';
    }
    QString hover() const
    {
        return QStringLiteral("  onmouseover='onInpMouseOver(this,") + d + QStringLiteral(")' onmouseout='onInpMouseOut(this,")
               + d + QStringLiteral(")' onKeyUp='onEnter(frmMain,this,event)'");
    }
};

// Options of values; a current value outside them is added selected.
QString valueOptions(const QStringList &values, const QString &curr, bool table)
{
    QString out;
    bool seen = false;
    for (const QString &v : values) {
        const QString attr = KP_HtmlAttr(v);
        // The raw values are compared; escaped text is for output alone.
        if (v == curr) {
            seen = true;
            out += QStringLiteral("<option value='%1' selected>%2&nbsp;&nbsp;</option>").arg(attr, KP_HtmlText(v));
        } else {
            out += QStringLiteral("<option value='%1'>%2&nbsp;&nbsp;</option>").arg(attr, KP_HtmlText(v));
        }
    }
    Q_UNUSED(table);
    // A stored value no longer in the list must still be offered, or opening and saving the form
    // could lose it.
    if (!curr.isEmpty() && !seen)
        out += QStringLiteral("<option value='%1' selected>%2&nbsp;&nbsp;</option>").arg(KP_HtmlAttr(curr), KP_HtmlText(curr));
    return out;
}

// kinds may name several groups at once, and one match is enough. Types are compared by their
// beginning in any letter case, so "varchar(20)" fits "string".
bool typeFits(const QString &type, const QString &kinds)
{
    auto starts = [&](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (type.startsWith(QLatin1String(w), Qt::CaseInsensitive))
                return true;
        return false;
    };
    if (kinds.contains(QLatin1String("date")) && starts({"datetime", "date", "endDate", "time"}))
        return true;
    if (kinds.contains(QLatin1String("number")) && starts({"int", "long", "float", "double", "money"}))
        return true;
    if (kinds.contains(QLatin1String("string")) && starts({"char", "varchar", "month"}))
        return true;
    return false;
}

// The rows of "select [col] from [table]" for the drop-down of a table; false on a failure. When a
// data object of the table's name takes part in approval, only its approved rows are listed.
bool tableRows(const QString &table, const QString &column, bool distinct, QStringList &rows)
{
    rows.clear();
    QString col = column, tbl = table;
    // Brackets are taken off so that names written with or without them work alike; the statement
    // puts them back around the column.
    col.remove(u'[').remove(u']');
    tbl.remove(u'[').remove(u']');
    const int found = KP_FindDOByName(tbl);
    // A table without a data object is passed on with the count of objects in place of an index.
    const quint32 doid = found < 0 ? KP_GetDOCount() : quint32(found);
    QString sql;
    int audited = 0;
    if (!CKpCoreAuditApi().CombinSqlWithAudit(doid, QStringLiteral("%1 [%2]").arg(distinct ? QStringLiteral("distinct") : QString(), col),
                                              tbl, QString(), sql, audited))
        return false;
    CKpRs rs;
    if (!rs.GetRs(sql))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        // A failed read leaves the rows gathered so far in the list, so callers must not use it
        // after false.
        if (!rs.GetFldVal(short(0), v))
            return false;
        rows << v;
    }
    return true;
}

} // namespace

// Writes the select for one of three sources named in selType: fixed values, a table column or the
// fields of a data object. A wrong table setting, a failed query or an unknown object gives empty
// text, so no half-built control reaches the page.
QString GetSelectCtrlHtml(const _st_adbdd_field_ *fld, quint32 doid, const QString &currValue, const QString &style,
                          const QString &suffix, const QString &attrA, const QString &attrB)
{
    if (!fld)
        return QString();
    SelectParts p;
    p.d = QString::number(doid);
    const QString &at = fld->attrText;
    if (at.contains(QLatin1String("form="))
        && (at.contains(QLatin1String("|") + fld->fldName + QLatin1String("|")) || !at.contains(fld->fldName + QLatin1String("_sum")))) {
        QString chain, precs, js;
        // The context's mode stays 0, so sum-row items are left out. The script lines are dropped
        // here; the chain and precisions go into the change handler.
        FormulaCtx ctx;
        ctx.suffix = &suffix;
        GetFormulaJs(chain, doid, fld, precs, js, ctx);
        p.handler = QStringLiteral(" onchange='CalcFormulas(this,\"") + KP_HtmlAttr(chain) + QStringLiteral("\",") + p.d
                    + QStringLiteral(",\"") + KP_HtmlAttr(precs) + QStringLiteral("\")' ");
    }
    if (!style.isEmpty())
        p.style = QStringLiteral(" style='") + KP_HtmlAttr(style) + u'\'';
    p.oldValue = QStringLiteral(" oldValue='%1' ").arg(KP_HtmlAttr(currValue));
    p.extra = QStringLiteral(" kpExtAttr='%1' ").arg(KP_HtmlAttr(GetFieldExtAttr(fld)))
              + QStringLiteral(" tt='%1' ").arg(KP_HtmlAttr(GetFieldTipText(doid, fld)));
    const QString values = valuesPart(fld);
    QString out;
    if (fld->selType.contains(QLatin1String("given|"))) {
        out = p.head(fld, suffix) + p.oldValue + p.hover() + p.handler + attrB + attrA + p.extra + u'>';
        // Of several options marked selected in a single select the browser takes the last, so
        // this empty one holds just when no later option matches.
        out += QStringLiteral("<option value='' selected></option>");
        out += valueOptions(givenValues(values), currValue, false);
    } else if (fld->selType.contains(QLatin1String("table|"))) {
        // Taking the "distinct" mark out keeps the positions fixed: table, column, then an
        // optional condition.
        const QStringList parts = QString(values).replace(QLatin1String("|distinct|"), QLatin1String("|")).split(u'|');
        if (parts.size() < 2)
            return QString();
        QString table = parts.at(0);
        // Owner prefixes are dropped: "db.dbo.T" becomes "T".
        const qsizetype dot = table.lastIndexOf(u'.');
        if (dot >= 0)
            table = table.mid(dot + 1);
        if (table.isEmpty() || parts.at(1).isEmpty())
            return QString();
        QStringList rows;
        if (!tableRows(table, parts.at(1), false, rows))
            return QString();
        // With no rows, or with a condition in the third part, the control calls the page's
        // onSelectCtrlFocus when it gains focus, with an empty oldCondition to start from.
        if (rows.isEmpty() || (parts.size() > 2 && parts.at(2).contains(QLatin1String("condition")))) {
            out = p.head(fld, suffix) + QStringLiteral(" oldCondition='' onfocus='onSelectCtrlFocus(this,") + p.d
                  + QStringLiteral(")' ") + p.oldValue + p.hover() + attrB + p.handler + attrA + p.extra + u'>';
        } else {
            out = p.head(fld, suffix) + p.oldValue + QStringLiteral(" onKeyUp='onEnter(frmMain,this,event)'") + p.handler
                  + attrB + attrA + p.extra + u'>';
        }
        out += QStringLiteral("<option value='' selected></option>");
        out += valueOptions(rows, currValue, true);
    } else if (fld->selType.contains(QLatin1String("fieldOfDO|"))) {
        out = p.head(fld, suffix) + p.oldValue + p.hover() + attrB + p.handler + attrA + p.extra + u'>';
        out += QStringLiteral("<option value='' selected></option>");
        // The exclusions are cut off before the search for a dot. "Orders.date,number" names the
        // object "Orders" and the kinds "date,number"; without a dot the fields come from doid
        // itself.
        const qsizetype ex = values.indexOf(QLatin1String("exclude="));
        QString kinds = ex < 0 ? values : values.left(ex);
        const QStringList excluded = ex < 0 ? QStringList() : values.mid(ex + 8).split(u',', Qt::SkipEmptyParts);
        quint32 src = doid;
        const qsizetype dot = kinds.indexOf(u'.');
        if (dot >= 0) {
            const QString name = kinds.left(dot);
            kinds = kinds.mid(dot + 1);
            const int found = KP_FindDOByName(name);
            if (found < 0) {
                KP_FormInfoBox(QStringLiteral("您指定了从 DO 的字段中选择，但名为 “%1” 的DO 不存在 ").arg(name));
                return QString();
            }
            src = quint32(found);
        }
        // The source object may not have been loaded yet. If it still has no fields afterwards,
        // the loop below simply adds nothing.
        if (!GetDOFields(src)) {
            CKpRs rs;
            EnsureDOLoaded(int(src), rs);
        }
        for (const _st_adbdd_field_ *f = GetDOFields(src); f; f = f->next) {
            // Excluded names must match in letter case, while the current value below is matched
            // in any case.
            if (excluded.contains(f->fldName) || !typeFits(f->dataType, kinds))
                continue;
            out += QStringLiteral("<option value='%1' %2>%3&nbsp;&nbsp;</option>")
                       .arg(KP_HtmlAttr(f->fldName),
                            f->fldName.compare(currValue, Qt::CaseInsensitive) == 0 ? QStringLiteral(" selected ") : QString(),
                            KP_HtmlText(f->fldCNName));
        }
        // The system date is no field, so it is added by hand wherever date fields may be chosen.
        if (kinds.contains(QLatin1String("date"))) {
            out += currValue.compare(QLatin1String("sysDate"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("<option value='sysDate' selected>系统日期&nbsp;&nbsp;</option>")
                       : QStringLiteral("<option value='sysDate'>系统日期&nbsp;&nbsp;</option>");
        }
    }
    return out + QStringLiteral("</select>");
}

// Gives the values as data, not as a control. False means a null field, a wrong table setting or a
// failed query; a field whose selType names neither given values nor a table gives true with empty
// results.
bool GetSelectValues(const _st_adbdd_field_ *fld, QStringList &values, QString &joined, int &isLiteral)
{
    values.clear();
    joined.clear();
    isLiteral = 0;
    if (!fld)
        return false;
    const QString part = valuesPart(fld);
    if (fld->selType.contains(QLatin1String("given|"))) {
        isLiteral = 1;
        // For given values joined keeps the text as configured, outer bars included, while values
        // has them taken off.
        joined = part;
        values = givenValues(part);
        return true;
    }
    if (!fld->selType.contains(QLatin1String("table|")))
        return true;
    // The mark must be read before the next line takes it out of the text.
    const bool distinct = part.contains(QLatin1String("|distinct|"));
    const QStringList parts = QString(part).replace(QLatin1String("|distinct|"), QLatin1String("|")).split(u'|');
    if (parts.size() < 2)
        return false;
    QString table = parts.at(0);
    const qsizetype dot = table.indexOf(u'.');
    if (dot >= 0) {
        if (dot == table.size() - 1) {
            KP_FormInfoBox(QStringLiteral("为DO “”的“”字段指定的下列表属性格式不正确！"));
            return false;
        }
        table = table.mid(dot + 1);
    }
    if (table.isEmpty())
        return false;
    if (!tableRows(table, parts.at(1), distinct, values)) {
        // Drops rows read before the failure.
        values.clear();
        return false;
    }
    joined = values.join(u'|');
    return true;
}

QString GetTextareaCols(const _st_adbdd_field_ *fld, int &cols)
{
    // "textarea(40,5)" gives the text "40" and cols 40; a null field is treated like one without
    // the entry.
    const QString t = fld ? between(fld->inputCtrl, QStringLiteral("textarea("), QStringLiteral(",")) : QString();
    cols = spanDefInt(t, kDefSizeMax);
    return t;
}

void GetImageCtrlSize(const _st_adbdd_field_ *fld, QString &sizeText, int *size)
{
    sizeText = fld ? between(fld->inputCtrl, QStringLiteral("image("), QStringLiteral(")")) : QString();
    // size may be null when the caller wants the text alone.
    if (size)
        *size = spanDefInt(sizeText, kDefSizeMax);
}

QString GetFieldExtAttr(const _st_adbdd_field_ *fld)
{
    if (!fld)
        return QString();
    const qsizetype at = fld->inputCtrl.indexOf(QLatin1String("kpExtAttr="));
    if (at < 0)
        return QString();
    // The closing "||" is required: without it the result is empty, not the rest of the text. The
    // 10 is the length of "kpExtAttr=".
    const qsizetype stop = fld->inputCtrl.indexOf(QLatin1String("||"), at + 10);
    return stop < 0 ? QString() : fld->inputCtrl.mid(at + 10, stop - at - 10);
}

// The first source that applies wins: the field's own tip, then a text for generated keys, then
// one for the operator, then the help-code text. Statistic views go straight from the field's own
// tip to the help-code text.
QString GetFieldTipText(quint32 doid, const _st_adbdd_field_ *fld)
{
    if (!fld)
        return QString();
    bool found = false;
    const QString tt = between(fld->attrText, QStringLiteral("tt="), QStringLiteral(";;"), &found);
    // An entry "tt=;;" counts as found, so an empty tip can switch off the automatic texts.
    if (found)
        return tt;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    auto helpCode = [&]() {
        // The object may name its own help-code field; otherwise "pyHelperCode" is assumed. Other
        // fields get no text.
        QString fn = GetDOSpecialAttr(doid, QStringLiteral("PyHelpCodeFN"));
        if (fn.isEmpty())
            fn = QStringLiteral("pyHelperCode");
        if (fld->fldName.compare(fn, Qt::CaseInsensitive) != 0)
            return QString();
        return QStringLiteral("“助记码”就是汉语拼音首字母的缩写。当用到“%1” 时，\t\t\t\t\t可以使用助记码调出相应的记录")
            .arg(va ? va->caption : QString());
    };
    if (va && va->viewKind == KP_VK_STAT)
        return helpCode();
    if (fld->keyType == u'2') {
        ModAttrInfo m;
        // The automatic-number text is shown only if the key's settings can be read and their
        // getNoWay is not 1.
        if (ReadModAttr(int(doid), m) && m.getNoWay != 1)
            return QStringLiteral("“%1” 由系统自动产生，录入时不必填写").arg(fld->fldCNName);
        return QString();
    }
    if (isOperator(fld))
        return QStringLiteral("“%1” 由系统根据当前登录用户自动确定，录入时不必填写").arg(fld->fldCNName);
    return helpCode();
}

QString GetFieldDefVal(const _st_adbdd_field_ *fld)
{
    if (!fld)
        return QString();
    const KpFormEnv env = KP_FormEnv();
    // While two values are selected for the object soDOID, they override configured defaults: its
    // first field's name gets the first value and its second field's name the second. A field
    // marked "|noDefVal" then gets no default at all.
    if (env.soDOID && !env.singleSO && g_arrSOSelList.size() == 2) {
        const _st_adbdd_field_ *so = GetDOFields(env.soDOID);
        if (fld->inputCtrl.contains(QLatin1String("|noDefVal")))
            return QString();
        if (so && fld->fldName.compare(so->fldName, Qt::CaseInsensitive) == 0)
            return g_arrSOSelList.at(0);
        if (so && so->next && fld->fldName.compare(so->next->fldName, Qt::CaseInsensitive) == 0)
            return g_arrSOSelList.at(1);
    }
    QStringList parts;
    if (!defaultParts(fld, parts))
        return QString();
    const QString kind = parts.at(0);
    // value() gives empty text when the argument is missing, where at() would be out of range.
    const QString arg = parts.value(1);
    if (kind == QLatin1String("literal"))
        return arg;
    if (kind != QLatin1String("getdate"))
        return QString();
    QDateTime now = QDateTime::currentDateTime();
    // With a database kind other than 0 the time comes from the database server, not from this
    // computer.
    if (g_nDbKind != 0) {
        CKpRs rs;
        QString v;
        if (!rs.GetRs(QStringLiteral("select getdate() as currDate")) || rs.IsEOF() || !rs.GetFldVal(short(0), v))
            return QString();
        // The first 19 characters are date and time to the second, so fractions are cut off. If
        // they can't be read, the date alone is tried, at midnight.
        now = QDateTime::fromString(v.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!now.isValid())
            now = QDateTime(QDate::fromString(v.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!now.isValid())
            return QString();
    }
    return KP_StrfTime(now, arg);
}

// Names a default for display without working it out, so no database is asked. A literal is its
// own caption; of the date patterns just the full date and the year with month have one.
QString GetDefValCaption(const _st_adbdd_field_ *fld)
{
    if (!fld)
        return QString();
    QStringList parts;
    if (!defaultParts(fld, parts))
        return QString();
    if (parts.at(0) == QLatin1String("literal"))
        return parts.value(1);
    if (parts.at(0) == QLatin1String("getdate")) {
        if (parts.value(1) == QLatin1String("%Y-%m-%d"))
            return QStringLiteral("系统日期");
        if (parts.value(1) == QLatin1String("%Y-%m"))
            return QStringLiteral("系统月份");
    }
    return QString();
}

int GetFormWidth(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    if (!blk)
        return 0;
    // The width stands behind the first bar, with an optional bar after it: "x|800|" gives 800.
    // Without a bar there is no configured width and the result is 0.
    const qsizetype bar = blk->formWidthCfg.indexOf(u'|');
    if (bar < 0)
        return 0;
    QString t = blk->formWidthCfg.mid(bar + 1);
    if (t.endsWith(u'|'))
        t.chop(1);
    return spanDefInt(t, kDefSizeMax);
}

// Adds up the configured widths of the fields that take a column. Print-only fields count without
// a look at the select list; others must be visible, be no separator, image or attachment, and be
// in the list.
int GetBatInpTableWidth(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const _st_adbdd_field_ *head = GetDOFields(doid);
    if (!blk || !head)
        return 0;
    const QString list = selectList(blk);
    const bool all = list.trimmed() == QLatin1String("*");
    int sum = 0;
    for (const _st_adbdd_field_ *f = head; f; f = f->next) {
        bool counts;
        if (f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
            || f->inputCtrl.contains(QLatin1String("|printonly|"))) {
            counts = true;
        } else {
            counts = !f->inputCtrl.contains(QLatin1String("hidden")) && !f->inputCtrl.contains(QLatin1String("qryHdn"))
                     && !KP_IsSeparator(f) && !f->dataType.contains(QLatin1String("image"))
                     && !f->dataType.contains(QLatin1String("attach"))
                     && (all || list.contains(f->fldName + QLatin1String(",")));
        }
        if (counts)
            sum += spanDefInt(f->width, kDefSizeMax);
    }
    // Negative widths pass spanDefInt, so the total is held to 0 or more as well as to the upper
    // limit.
    return std::clamp(sum, 0, kDefSizeMax);
}
