// The save of the field configuration page: every grid row checked against the rules of its kind
// of field, then the table's rows of _tq_sysModCfgFlds replaced and the custom columns added, altered
// and dropped in one transaction, and the in-memory definitions reloaded.
#include "core/maint/PageFields.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/forms/DOHelpers.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/ModCfgReader.h"
#include "core/maint/DlgModCfg.h"
#include "core/maint/ModCfgText.h"
#include "platform/sys/Gbk.h"
#include "platform/win/MessageBoxService.h"

#include <functional>
#include <optional>

namespace {

using kpmodcfg::ToInt;

using namespace kpmodcfgui;
// Limits are counted in GBK bytes, not characters: a Chinese character takes 2, so a limit of 127
// bytes holds 63 of them.
int bytes(const QString &t) { return kp::sys::gbByteLen(t); }

// The kind comes from the row ID: no ID is a new custom field, an ID with the custom prefix a
// saved one, and another ID a system field.
enum Kind { System, SavedCustom, NewCustom };

// A grid row while its values are settled.
struct Row {
    // The rules read grid and write value. A later rule that needs an earlier column must take it
    // from value, where it has already been checked and normalised.
    int index = 0;       // from 0
    int number = 1;      // as the messages count
    Kind kind = System;
    const _st_adbdd_field_ *file = nullptr;  // the data-definition file's field (system fields)
    const _st_adbdd_field_ *cur = nullptr;   // the in-memory field (system and saved custom fields)
    bool detailTable = false;
    int colsPerRow = 4;
    bool serverDb = false;
    QStringList grid;    // cells 0..17 as the user left them
    QStringList value;   // the values to store, by column
    // Looks at the settled type, so it gives a meaningful answer only after the COL_TYPE rule has
    // run.
    bool Is(const char16_t *type) const { return value[CPageFields::COL_TYPE] == S(type); }
    bool NoColumnType() const { return Is(u"分隔条") || Is(u"仅打印"); }
    const QString &Grid(int col) const { return grid[col]; }
};

// A refused row: the message (empty after a No to a question) and the cell its editor opens on.
struct Refusal {
    QString text;
    int col;
};
using Check = std::optional<Refusal>;
// Builds a failed result; a rule that passes returns an empty optional instead.
Check refuse(const QString &text, int col) { return Refusal{text, col}; }

bool fileHasMarker(const Row &r, const char *a, const char *b)
{
    // Custom rows have no file field and so give false. The markers come from the definition file,
    // which keeps the user's stored settings from loosening a predefined restriction.
    return r.kind == System && r.file
           && (r.file->inputCtrl.contains(QLatin1String(a)) || r.file->inputCtrl.contains(QLatin1String(b)));
}

bool fileHasOptions(const Row &r)
{
    // Tells whether a system field's choices are predefined, as a given list or taken from a
    // table; such choices can't be changed in the grid.
    return r.kind == System && r.file
           && (r.file->selType.contains(QLatin1String("given|")) || r.file->selType.contains(QLatin1String("table|")));
}

// ---- the length rules ----

Check settleLength(Row &r)
{
    constexpr int C = CPageFields::COL_LENGTH;
    QString &out = r.value[C];
    // Separators and print-only fields own no column, so their length is stored empty whatever the
    // cell says. This comes before the empty check, which would otherwise refuse them.
    if (r.NoColumnType()) {
        out.clear();
        return {};
    }
    const QString text = r.Grid(C);
    if (text.isEmpty())
        return refuse(QStringLiteral("数据长度不能为空，请填写第 %1 行的数据长度！").arg(r.number), C);
    if (r.Is(u"图片")) {
        // A picture's length may be one number or two parted by a bar. Each part is converted to
        // an integer and a third part is ignored, so 120|90|5 is stored as 120|90.
        const QStringList parts = text.split(u'|');
        out = parts.size() < 2 ? QString::number(ToInt(parts.at(0)))
                               : QStringLiteral("%1|%2").arg(ToInt(parts.at(0))).arg(ToInt(parts.at(1)));
        out.truncate(15);
        return {};
    }
    // A system field keeps the length of its in-memory definition, so an edited cell has no
    // effect. For decimals the precision text is preferred, as it carries the scale.
    if (r.kind == System) {
        out = r.cur->length;
        if (r.Is(u"小数") || r.Is(u"货币")) {
            const QString p = GetFieldPrecision(r.cur);
            if (!p.isEmpty())
                out = p;
        }
        return {};
    }
    // Accepts the full-width comma of a Chinese keyboard: 18，2 is read as 18,2, giving a = 18 and
    // s = 2. Without a comma s is 0.
    const QStringList parts = QString(text).replace(QStringLiteral("，"), QStringLiteral(",")).split(u',');
    const int a = ToInt(parts.at(0));
    const bool twoParts = parts.size() >= 2;
    const int s = twoParts ? ToInt(parts.at(1)) : 0;
    const QString formed = twoParts ? QStringLiteral("%1,%2").arg(a).arg(s) : QString::number(a);
    if (formed.size() > 15)
        return refuse(QStringLiteral("数据长度的位数不能大于15，请重新填写第 %1 行的数据长度！").arg(r.number), C);

    // Types whose length is not free. The figures match those the grid hook fills in when the type
    // is chosen.
    struct Fixed { const char16_t *type; int length; const char16_t *message; };
    static const Fixed fixed[] = {
        {u"日期", 22, u"日期型字段的长度必须是22，请重新填写第 %1 行的数据长度！"},
        {u"日期（含时间）", 40, u"日期（含时间）型字段的长度必须是40，请重新填写第 %1 行的数据长度！"},
        {u"月份", 16, u"月份型字段的长度必须是16，请重新填写第 %1 行的数据长度！"},
    };
    // Types with a free length from 1 up to hi; types in neither table are judged by the branches
    // around them.
    struct Range { const char16_t *type; int hi; const char16_t *message; };
    static const Range ranges[] = {
        {u"字符串", 8000, u"字符串的长度必须是1-8000之间的整数，请重新填写第 %1 行的数据长度！"},
        {u"整数", 10, u"整数的长度必须是1-10之间的整数，请重新填写第 %1 行的数据长度！"},
    };
    for (const Fixed &f : fixed)
        if (r.Is(f.type) && a != f.length)
            return refuse(S(f.message).arg(r.number), C);
    for (const Range &g : ranges)
        if (r.Is(g.type) && (a < 1 || a > g.hi))
            return refuse(S(g.message).arg(r.number), C);
    const bool decimal = r.Is(u"小数") || r.Is(u"货币");
    if (decimal) {
        // The upper limit for decimals depends on the database kind: 38 when g_nDbKind is not 0,
        // else 28.
        const int hi = r.serverDb ? 38 : 28;
        if (a < 1 || a > hi)
            return refuse(QStringLiteral("小数或货币的长度必须是1-%1之间的整数，请重新填写第 %2 行的数据长度！").arg(hi).arg(r.number), C);
        // The scale counts within the total length, so 4,5 is refused while 5,5 passes.
        if (s > a)
            return refuse(QStringLiteral("小数或货币位数不能超过数据的总长度，请重新填写第 %1 行的数据长度！").arg(r.number), C);
        // A currency length typed without a scale, such as 18, has s = 0 and is refused here; 18,2
        // passes.
        if (r.Is(u"货币") && s != 2)
            return refuse(QStringLiteral("货币型字段的小数位数必须是2，请重新填写第 %1 行的数据长度！").arg(r.number), C);
    }
    // A saved column may already hold values of the old length, so it can grow but not shrink: 50
    // may become 80, not 30.
    if (r.kind == SavedCustom && a < ToInt(r.cur->length))
        return refuse(QStringLiteral("第 %1 行字段 %2 的原数据长度是 %3，新设长度不能小于该值，请重新填写第 %4 行的数据长度！")
                          .arg(r.number)
                          .arg(r.value[CPageFields::COL_CTM_NAME])
                          .arg(ToInt(r.cur->length))
                          .arg(r.number),
                      C);
    // Only decimals keep a scale, and a zero scale is left out: 18,0 is stored as 18, and 50,3 on
    // a text field as 50.
    out = decimal && s >= 1 ? QStringLiteral("%1,%2").arg(a).arg(s) : QString::number(a);
    return {};
}

// ---- the column rules, in column order ----

struct ColumnRule {
    // One grid column and the function that checks it and writes its value into the row.
    int col;
    std::function<Check(Row &)> settle;
};

// The order of the list matters. The type comes before the length and the width, the mandatory
// flag before the visible one, and the length, choices and default before the rules that compare
// with them; moving a rule forward would make it read an empty value.
const QList<ColumnRule> &columnRules()
{
    using P = CPageFields;
    static const QList<ColumnRule> rules = {
        {P::COL_CTM_NAME,
         [](Row &r) -> Check {
             const QString &v = r.value[P::COL_CTM_NAME] = r.Grid(P::COL_CTM_NAME);
             // A custom field has no default name to fall back on, so its caption is required; a
             // system field may leave it empty.
             if (r.kind != System && v.isEmpty())
                 return refuse(QStringLiteral("自定义字段必须设置定制名称，请填写第 %1 行的定制名称！").arg(r.number), P::COL_CTM_NAME);
             if (bytes(v) > 127)
                 return refuse(QStringLiteral("第 %1 行的定制名称设置不正确，定制名称的长度不能超过127 个字节！\n\n提示：每个汉字占两个字节")
                                   .arg(r.number),
                               P::COL_CTM_NAME);
             return {};
         }},
        {P::COL_TYPE,
         [](Row &r) -> Check {
             QString &v = r.value[P::COL_TYPE];
             // The type of an existing field is taken from its definition, which makes a change in
             // the grid ineffective. Only a new custom field takes its type from the cell.
             if (r.kind != NewCustom) {
                 v = MapDataType(r.cur, QString(), 0);
                 return {};
             }
             v = r.Grid(P::COL_TYPE);
             if (v.isEmpty())
                 return refuse(QStringLiteral("数据类型不能为空，请填写第 %1 行的数据类型！").arg(r.number), P::COL_TYPE);
             // Detail tables accept neither pictures nor separators as new fields; this one test
             // and the next keep them out.
             if (r.detailTable && r.Is(u"图片"))
                 return refuse(QStringLiteral("细表的数据类型不能配置成“图片”型，请重新填写第 %1 行的数据类型！").arg(r.number), P::COL_TYPE);
             if (r.detailTable && r.Is(u"分隔条"))
                 return refuse(QStringLiteral("细表的数据类型不能配置成“分隔条”型，请重新填写第 %1 行的数据类型！").arg(r.number), P::COL_TYPE);
             return {};
         }},
        {P::COL_LENGTH, settleLength},
        {P::COL_WIDTH,
         [](Row &r) -> Check {
             // A separator's width is forced to 0; for other types 0 is also allowed and 1000 is
             // the maximum.
             const int w = r.Is(u"分隔条") ? 0 : ToInt(r.Grid(P::COL_WIDTH));
             if (w < 0 || w > 1000)
                 return refuse(QStringLiteral("第 %1 行的显示宽度设置不正确，显示宽度必须是0-1000之间的整数！").arg(r.number), P::COL_WIDTH);
             r.value[P::COL_WIDTH] = QString::number(w);
             return {};
         }},
        {P::COL_ALIGN,
         [](Row &r) -> Check {
             QString &v = r.value[P::COL_ALIGN];
             v = r.Is(u"分隔条") ? QStringLiteral("居左") : r.Grid(P::COL_ALIGN);
             if (v.isEmpty())
                 return refuse(QStringLiteral("对齐方式不能为空，请选择第 %1 行的对齐方式！").arg(r.number), P::COL_ALIGN);
             // Numbers that are not right-aligned are questioned, not forbidden. A No returns an
             // empty text, so RefuseCell shows no second message and just opens the alignment
             // cell.
             if ((r.Is(u"整数") || r.Is(u"小数") || r.Is(u"货币")) && v != u"居右"
                 && KP_AfxMessageBox(QStringLiteral("数字或货币字段通常都是居右对齐，确定第 %1 行的对齐方式为“%2”吗？").arg(r.number).arg(v),
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                        != IDYES)
                 return refuse(QString(), P::COL_ALIGN);
             return {};
         }},
        {P::COL_MANDATORY,
         [](Row &r) -> Check {
             QString &v = r.value[P::COL_MANDATORY];
             // A field without a column stores nothing, so it can't be mandatory. Next, a system
             // field that the file requires stays mandatory even if the cell says 否; only the rest
             // follow the cell.
             if (r.NoColumnType()) {
                 v = QStringLiteral("否");
             } else if (r.kind == System && r.file && r.file->optional.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0) {
                 v = QStringLiteral("是");
             } else {
                 v = r.Grid(P::COL_MANDATORY);
                 if (v.isEmpty())
                     return refuse(QStringLiteral("是否必填属性不能为空，请选择第 %1 行的是否必填属性！").arg(r.number), P::COL_MANDATORY);
             }
             return {};
         }},
        {P::COL_SHOW,
         [](Row &r) -> Check {
             const QString &v = r.value[P::COL_SHOW] = r.Grid(P::COL_SHOW);
             if (v.isEmpty())
                 return refuse(QStringLiteral("是否显示属性不能为空，请选择第 %1 行的是否显示属性！").arg(r.number), P::COL_SHOW);
             // A mandatory field the user can't see could not be filled in. Fields the definition
             // file itself hides are exempt.
             if (v == u"否" && r.value[P::COL_MANDATORY] == u"是" && !fileHasMarker(r, "hidden", "inpHdn"))
                 return refuse(QStringLiteral("第 %1 行的是否必填属性为是，这种情况下是否显示属性也必须设置为是！").arg(r.number), P::COL_SHOW);
             return {};
         }},
        {P::COL_SELECT,
         [](Row &r) -> Check {
             QString &v = r.value[P::COL_SELECT];
             // Predefined choices are rebuilt from the file, discarding edits. For a given list
             // the text is stored; for choices from a table alone the value stays empty.
             if (fileHasOptions(r)) {
                 QStringList values;
                 int literal = 0;
                 v.clear();
                 if (r.file->selType.contains(QLatin1String("given|")))
                     GetSelectValues(r.file, values, v, literal);
                 return {};
             }
             v = r.Grid(P::COL_SELECT);
             if (r.kind != System && bytes(v) > 511)
                 return refuse(QStringLiteral("第 %1 行的下拉列表选项设置不正确，下拉列表选项的长度不能超过511 个字节！\n\n提示：每个汉字占两个字节")
                                   .arg(r.number),
                               P::COL_SELECT);
             // Each choice must fit the column, measured against the length settled above: with
             // length 4, a choice of two Chinese characters fits and one of three is refused.
             const int limit = ToInt(r.value[P::COL_LENGTH]);
             if (!v.isEmpty())
                 for (const QString &o : v.split(u'|'))
                     if (bytes(o) > limit)
                         return refuse(QStringLiteral("第 %1 行下拉表选项中每项的长度不能超过 %2 字节，请重新设置第 %3 行的下拉列表选项！")
                                           .arg(r.number)
                                           .arg(limit)
                                           .arg(r.number),
                                       P::COL_SELECT);
             return {};
         }},
        {P::COL_DEFVAL,
         [](Row &r) -> Check {
             const QString &v = r.value[P::COL_DEFVAL] = r.Grid(P::COL_DEFVAL);
             if (v.isEmpty())
                 return {};
             if (bytes(v) > 63)
                 return refuse(QStringLiteral("第 %1 行的默认值设置不正确，默认值的长度不能超过63 个字节！\n\n提示：每个汉字占两个字节")
                                   .arg(r.number),
                               P::COL_DEFVAL);
             // The default is stored in the column itself, so it must fit the settled length as
             // well as the general limit of 63 bytes.
             const int limit = ToInt(r.value[P::COL_LENGTH]);
             if (bytes(v) > limit)
                 return refuse(QStringLiteral("第 %1 行的默认值设置不正确，默认值的长度不能超过字段长度（该字段的长度是 %2 个字节）！\n\n"
                                              "提示：每个汉字占两个字节")
                                   .arg(r.number)
                                   .arg(limit),
                               P::COL_DEFVAL);
             const QString &options = r.value[P::COL_SELECT];
             // The match is exact and on a whole item: for the choices A|B the default A passes,
             // while a or A|B is refused.
             if (!options.isEmpty() && !options.split(u'|').contains(v))
                 return refuse(QStringLiteral("第 %1 行的默认值配置不正确，有下拉列表选项的情况下默认值必须是下拉列表选项中的一项！").arg(r.number),
                               P::COL_DEFVAL);
             return {};
         }},
        {P::COL_INP_RO,
         [](Row &r) -> Check {
             const QString &v = r.value[P::COL_INP_RO] = r.Grid(P::COL_INP_RO);
             const bool marked = fileHasMarker(r, "|inpRO|", "|readonly|");
             // A mandatory field that is read-only on entry and has no default could never get a
             // value, so the combination is refused unless the file itself sets it.
             if (v == u"是" && r.value[P::COL_DEFVAL].isEmpty() && r.value[P::COL_MANDATORY] == u"是" && !marked)
                 return refuse(QStringLiteral("第 %1 行的是否必填设置为是，且没有设置默认值\n\n这种情况下不能把录入时只读设置为是，请重新设置！")
                                   .arg(r.number),
                               P::COL_INP_RO);
             // The user may add a read-only restriction but not lift a predefined one.
             if (v == u"否" && marked)
                 return refuse(QStringLiteral("第 %1 行是系统预定义的录入时只读字段，不能将其录入时只读改成否！").arg(r.number), P::COL_INP_RO);
             return {};
         }},
        {P::COL_UPD_RO,
         [](Row &r) -> Check {
             const QString &v = r.value[P::COL_UPD_RO] = r.Grid(P::COL_UPD_RO);
             const bool marked = fileHasMarker(r, "|updRO|", "|readonly|");
             // The same pair of checks as for entry, applied to read-only on modification and its
             // own marker.
             if (v == u"是" && r.value[P::COL_DEFVAL].isEmpty() && r.value[P::COL_MANDATORY] == u"是" && !marked)
                 return refuse(QStringLiteral("第 %1 行的是否必填设置为是，且没有设置默认值\n\n这种情况下不能把修改时只读设置为是，请重新设置！")
                                   .arg(r.number),
                               P::COL_UPD_RO);
             if (v == u"否" && marked)
                 return refuse(QStringLiteral("第 %1 行是系统预定义的修改时只读字段，不能将其修改时只读改成否！").arg(r.number), P::COL_UPD_RO);
             return {};
         }},
        {P::COL_DEF_COL, [](Row &r) -> Check { r.value[P::COL_DEF_COL] = r.Grid(P::COL_DEF_COL); return {}; }},
        {P::COL_CTM_COL,
         [](Row &r) -> Check {
             QString &v = r.value[P::COL_CTM_COL];
             const QString &t = r.Grid(P::COL_CTM_COL);
             // Empty means no custom value, leaving the default beside it in force; it is stored
             // empty and not as 0.
             if (t.isEmpty()) {
                 v.clear();
                 return {};
             }
             const int n = ToInt(t);
             // A separator may span the whole form row, other fields one column less: with 4
             // columns per row the limits are 4 and 3.
             const int hi = r.Is(u"分隔条") ? r.colsPerRow : r.colsPerRow - 1;
             if (n < 1 || n > hi)
                 return refuse(QStringLiteral("第 %1 行的定制列数设置不正确，定制列数必须是1-%2之间的整数！").arg(r.number).arg(hi), P::COL_CTM_COL);
             v = QString::number(n);
             return {};
         }},
        {P::COL_DEF_ROW, [](Row &r) -> Check { r.value[P::COL_DEF_ROW] = r.Grid(P::COL_DEF_ROW); return {}; }},
        {P::COL_CTM_ROW,
         [](Row &r) -> Check {
             QString &v = r.value[P::COL_CTM_ROW];
             const QString &t = r.Grid(P::COL_CTM_ROW);
             if (t.isEmpty()) {
                 v.clear();
                 return {};
             }
             // Works as for the custom column count, but with a fixed range of 1 to 10 whatever
             // the type.
             const int n = ToInt(t);
             if (n < 1 || n > 10)
                 return refuse(QStringLiteral("第 %1 行的定制行数设置不正确，定制行数必须是1-10之间的整数！").arg(r.number), P::COL_CTM_ROW);
             v = QString::number(n);
             return {};
         }},
        {P::COL_AUTOLOAD, [](Row &r) -> Check { r.value[P::COL_AUTOLOAD] = r.Grid(P::COL_AUTOLOAD); return {}; }},
    };
    return rules;
}

// The insert of one stored row: doName, fldName and the 17 columns of the grid.
QString insertRow(const QString &table, const QString &fldName, const QStringList &value)
{
    // The values must line up with the column list in the SQL: ColumnNames starts at grid column
    // 1, and so does this loop, leaving out the row number.
    QStringList vals{q(table), q(fldName)};
    for (int c = CPageFields::COL_DEF_NAME; c < CPageFields::COL_COUNT; ++c)
        vals << q(value.value(c));
    // Both texts go into one arg call, which replaces %1 and %2 together; chained calls would
    // treat a %1 typed by the user as a place marker.
    return QStringLiteral("insert into [_tq_sysModCfgFlds] ([doName],[fldName],[%1]) values ('%2')")
        .arg(CPageFields::ColumnNames().join(QStringLiteral("],[")), vals.join(QStringLiteral("','")));
}

// The stored row of a fixed field (the automatic key, a detail link).
QStringList fixedRow(const _st_adbdd_field_ *f, const QString &type, const QString &length, const QString &width)
{
    // Starts with every column empty, so the custom caption, choices, default and custom sizes
    // stay blank. The row is marked not visible and not mandatory, and the page leaves it out when
    // listing.
    QStringList v(CPageFields::COL_COUNT);
    v[CPageFields::COL_DEF_NAME] = f->fldCNName;
    v[CPageFields::COL_TYPE] = type;
    v[CPageFields::COL_LENGTH] = length;
    v[CPageFields::COL_WIDTH] = width;
    v[CPageFields::COL_ALIGN] = QStringLiteral("left");
    v[CPageFields::COL_MANDATORY] = v[CPageFields::COL_SHOW] = QStringLiteral("否");
    v[CPageFields::COL_INP_RO] = v[CPageFields::COL_UPD_RO] = QStringLiteral("否");
    v[CPageFields::COL_DEF_COL] = v[CPageFields::COL_DEF_ROW] = QStringLiteral("1");
    return v;
}

void logLine(const QString &text)
{
    if (g_pDiagnose)
        WriteDiagLog(g_pDiagnose, text);
}

}  // namespace

QString KP_CtmColumnSql(const QString &table, const QString &fldName, const QString &sqlType, bool add)
{
    // Adding writes the word column only for database kind 0. Both forms end in null, so existing
    // records need no value for a new column.
    if (add)
        return QStringLiteral("alter table [%1] add %2 [%3] %4 null")
            .arg(table, g_nDbKind == 0 ? QStringLiteral("column") : QString(), fldName, sqlType);
    return QStringLiteral("alter table [%1] alter column [%2] %3 null").arg(table, fldName, sqlType);
}

QStringList KP_CtmColumnsOfConfig(CDataAgent *agent)
{
    QStringList out;
    DbRows rs;
    // A missing agent and a failed query both give an empty list, which the caller can't tell from
    // a configuration without custom columns.
    if (!agent || !agent->ExecuteQuery(QStringLiteral("select [doName],[fldName],[dataType],[length] from [_tq_sysModCfgFlds] "
                                                      "order by [modCfgFldId]"),
                                       rs))
        return out;
    for (rs.moveFirst(); !rs.isEOF(); rs.moveNext()) {
        const QString table = rs.value(0).toString(), name = rs.value(1).toString();
        // Rows of views are passed over because their columns belong to other tables, and system
        // fields because the statements are for custom columns only.
        if (table.startsWith(QLatin1String("v_")) || !KP_IsCtmFldName(name))
            continue;
        const QString type = GetColumnSqlType(rs.value(2).toString(), rs.value(3).toString(), g_nDbKind);
        // Separators and print-only rows yield no SQL type and so no statement.
        if (!type.isEmpty())
            out << KP_CtmColumnSql(table, name, type, true);
    }
    return out;
}

int CPageFields::GetNextCtmFldName(int doid, QString &last)
{
    // A name is the prefix, the table name and a number padded to four digits. For a table T, an
    // empty last gives KPCTMFLDT0001, and KPCTMFLDT0007 gives KPCTMFLDT0008.
    const QString prefix = S(KP_CTM_FLD_PREFIX) + GetDOTableName(quint32(doid));
    if (last.isEmpty()) {
        last = prefix + QStringLiteral("0001");
        return 1;
    }
    // A name no longer than the prefix has no number to count on from; last is then left
    // unchanged.
    if (last.size() <= prefix.size())
        return 0;
    last = prefix + QStringLiteral("%1").arg(ToInt(last.mid(prefix.size())) + 1, 4, 10, QLatin1Char('0'));
    return 1;
}

void CPageFields::RefuseCell(int row, int col, const QString &text)
{
    if (!text.isEmpty())
        KP_AfxMessageBox(text, MB_ICONINFORMATION);
    m_pList->SetCellFocus(row, col);
}

int CPageFields::CheckCtmNames()
{
    // The automatic key isn't in the grid, so the row comparison below can't find a clash with its
    // caption; it is checked on its own.
    const _st_adbdd_field_ *key = GetDOFields(quint32(m_nDOID));
    const bool autoKey = key && key->keyType == u'1';
    const int n = m_pList->GetItemCount();
    for (int i = 0; i < n; ++i) {
        const QString cap = m_pList->GetItemText(i, COL_CTM_NAME);
        if (cap.isEmpty())
            continue;
        if (autoKey && cap == key->fldCNName) {
            RefuseCell(i, COL_CTM_NAME, QStringLiteral("第 %1 行的“定制名称”与系统内部预定义的编号字段重复，请重新填写！").arg(i + 1));
            return 0;
        }
        // Square brackets and ASCII parentheses are refused anywhere in the caption; full-width
        // parentheses are allowed.
        for (const char16_t *c : {u"[", u"]", u"(", u")"})
            if (cap.contains(S(c))) {
                RefuseCell(i, COL_CTM_NAME,
                           QStringLiteral("“定制名称”不能包含中括号和英文小括号，请重新填写第 %1 行的“定制名称”！").arg(i + 1));
                return 0;
            }
        for (int j = 0; j < n; ++j) {
            // A row is not compared with itself, so a custom caption may equal the default name of
            // its own field.
            if (j == i)
                continue;
            if (m_pList->GetItemText(j, COL_CTM_NAME) == cap) {
                // The editor opens on the lower of the two rows, and the message numbers rows from
                // 1: a clash of indexes 1 and 4 is reported as row 5 against row 2.
                const int later = qMax(i, j), earlier = qMin(i, j);
                RefuseCell(later, COL_CTM_NAME,
                           QStringLiteral("第 %1 行的“定制名称”与第 %2 行的“定制名称”重复，请重新填写第 %3 行的“定制名称”！")
                               .arg(later + 1)
                               .arg(earlier + 1)
                               .arg(later + 1));
                return 0;
            }
            if (m_pList->GetItemText(j, COL_DEF_NAME) == cap) {
                RefuseCell(i, COL_CTM_NAME,
                           QStringLiteral("第 %1 行的“定制名称”与第 %2 行的“默认名称”重复，请重新填写第 %3 行的“定制名称”！")
                               .arg(i + 1)
                               .arg(j + 1)
                               .arg(i + 1));
                return 0;
            }
        }
    }
    return 1;
}

void CPageFields::OnSaveFieldCfg()
{
    if (QWidget *b = Control(IDC_SAVE))
        b->setFocus();
    const _st_adbdd_do_ *blk = m_nDOID ? GetDOBlock(quint32(m_nDOID)) : nullptr;
    const _VIEW_ATTR_ *va = m_nDOID ? KP_GetViewAttr(quint32(m_nDOID)) : nullptr;
    if (!blk || !va) {
        KP_AfxMessageBox(QStringLiteral("请首先选择要配置的模块！"), MB_ICONINFORMATION);
        return;
    }
    if (!m_bLoaded)   // the grid holds nothing of this data object
        return;
    if (!CheckCtmNames())
        return;
    const int colsPerRow = GetFormColsPerRow(quint32(m_nDOID));
    // A fresh copy of the definition file, kept apart from the in-memory fields, which already
    // include the user's configuration. The rules need both: the file for what is predefined, the
    // memory for the present type and length.
    _st_adbdd_field_ *fileList = nullptr;
    if (!LoadDataDefineFile(m_nDOID, fileList, false))
        return;
    // Frees the list on every way out, including the many refusals. The rows only borrow pointers
    // into it, so it must outlive the loop.
    const std::unique_ptr<_st_adbdd_field_, void (*)(_st_adbdd_field_ *)> fileOwner(fileList, KP_FreeFieldList);

    const QString table = blk->tableName;
    const bool view = table.startsWith(QLatin1String("v_"));
    _st_adbdd_field_ *current = GetDOFields(quint32(m_nDOID));
    // All statements are collected first and run at the end, so a refused row leaves the database
    // untouched. The delete leads because every row is inserted anew.
    QStringList stmts{QStringLiteral("delete from [_tq_sysModCfgFlds] where doName='%1'").arg(q(table))};
    // The drops come before the adds: if the highest custom field was deleted, its name is free
    // again and may be given to a new field in this same save.
    if (!view)
        for (const QString &name : std::as_const(m_arrDeledCtmFld))
            stmts << QStringLiteral("alter table [%1] drop column [%2]").arg(table, name);
    // The key and detail links go in ahead of the grid rows because listStoredRows passes over
    // leading rows by count.
    if (current && current->keyType == u'1')
        stmts << insertRow(table, current->fldName, fixedRow(current, QStringLiteral("整型"), QStringLiteral("20"), current->width));
    for (const _st_adbdd_field_ *f = current; f; f = f->next)
        if (isDetailLink(f, blk))
            stmts << insertRow(table, f->fldName, fixedRow(f, QStringLiteral("字符串"), f->length, QStringLiteral("0")));

    const int n = m_pList->GetItemCount();
    QString lastCtm;
    for (int i = 0; i < n; ++i) {
        const QString id = m_pList->GetRowID(i);
        // Finds the highest custom name still in the grid. Padding to four digits makes the text
        // comparison follow the number, so 0010 ranks after 0009.
        if (KP_IsCtmFldName(id) && id > lastCtm)
            lastCtm = id;
    }
    for (int i = 0; i < n; ++i) {
        Row r;
        r.index = i;
        r.number = i + 1;
        r.detailTable = va->viewKind == -1;
        r.colsPerRow = colsPerRow;
        r.serverDb = g_nDbKind != 0;
        const QString id = m_pList->GetRowID(i);
        r.kind = id.isEmpty() ? NewCustom : KP_IsCtmFldName(id) ? SavedCustom : System;
        if (r.kind == System)
            r.file = FindField(fileList, id, true);
        if (r.kind != NewCustom)
            r.cur = FindField(current, id);
        if ((r.kind == System && !r.file) || (r.kind != NewCustom && !r.cur)) {
            // a stored row of a field the definition no longer has
            logLine(QStringLiteral("字段配置：%1 的字段 %2 已不在数据定义中，保存时去掉该行").arg(table, id));
            continue;
        }
        // Takes a copy of the cells, so the rules work on fixed text while value is filled column
        // by column.
        for (int c = 0; c < COL_COUNT; ++c)
            r.grid << m_pList->GetItemText(i, c);
        r.value = QStringList(COL_COUNT);
        r.value[COL_DEF_NAME] = r.Grid(COL_DEF_NAME);
        // Stops at the first refusal, with the editor on the offending cell. The user corrects one
        // cell at a time and saves again.
        for (const ColumnRule &rule : columnRules())
            if (Check refused = rule.settle(r)) {
                RefuseCell(i, refused->col, refused->text);
                return;
            }
        QString name = r.kind == NewCustom ? QString() : r.cur->fldName;
        if (r.kind == NewCustom) {
            // lastCtm moves on with each call, so two new rows after 0004 become 0005 and 0006.
            if (!GetNextCtmFldName(m_nDOID, lastCtm)) {
                KP_AfxMessageBox(QStringLiteral("生成自定义字段的内部字段名失败！"), MB_ICONINFORMATION);
                return;
            }
            name = lastCtm;
        }
        stmts << insertRow(table, name, r.value);
        // The configuration row is stored for every field, but the table structure changes only
        // for custom fields of real tables.
        if (view || r.kind == System)
            continue;
        const QString sqlType = GetColumnSqlType(r.value[COL_TYPE], r.value[COL_LENGTH], g_nDbKind);
        // A new field adds its column; a saved one gets an alter statement each time, even when
        // its length is unchanged.
        if (!sqlType.isEmpty())
            stmts << KP_CtmColumnSql(table, name, sqlType, r.kind == NewCustom);
    }

    CDataAgent *agent = g_pDataAgent;
    bool ok = agent && agent->BeginTrans();
    // Stops at the first statement that fails, and the rollback below then undoes the ones before
    // it.
    for (qsizetype i = 0; ok && i < stmts.size(); ++i)
        ok = agent->Execute(stmts.at(i), 0);
    if (ok)
        ok = agent->CommitTrans();
    else if (agent)
        agent->RollbackTrans();
    if (!ok) {
        KP_AfxMessageBox(QStringLiteral("保存失败！"), MB_ICONINFORMATION);
        return;
    }

    // The drops have been committed; keeping the names would repeat them in the next save.
    m_arrDeledCtmFld.clear();
    // The definitions are reloaded before the grid, which reads them while listing. The refill
    // also gives new fields their row IDs, so the next save treats them as saved ones.
    bool reloaded = LoadDOFields(m_nDOID, m_rs, true);
    LoadFieldCfg(m_nDOID);
    for (int d : KP_DetailQueryDOsOf(m_nDOID))
        reloaded = LoadDOFields(d, m_rs, true) && reloaded;
    if (!reloaded) {
        KP_AfxMessageBox(QStringLiteral("保存失败！"), MB_ICONINFORMATION);
        return;
    }
    if (m_pSheet)
        m_pSheet->MarkCfgChanged(m_nDOID);
    KP_AfxMessageBox(QStringLiteral("保存成功！"), MB_ICONINFORMATION);
}

QList<int> KP_DetailQueryDOsOf(int doid)
{
    QList<int> out;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doid));
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(doid));
    if (!va || !blk)
        return out;
    auto add = [&](const QString &table) {
        if (table.isEmpty())
            return;
        // The link is by name: the detail table T is looked up as v_T_dq, and a result of 0 means
        // there is none to add.
        if (const quint32 d = KP_FindDO(QStringLiteral("v_%1_dq").arg(table)))
            out << int(d);
    };
    if (va->viewKind == 2) {
        // The array holds at most five details and a 0 ends it early.
        for (int k = 0; k < 5 && va->detailDO[k]; ++k)
            add(GetDOTableName(va->detailDO[k]));
    } else if (!blk->dataSource.isEmpty()) {
        QString source;
        int isFunction = 0;
        ParseDOSource(quint32(doid), source, nullptr, isFunction);
        const quint32 bill = source.isEmpty() ? 0 : KP_FindDO(source);
        const _VIEW_ATTR_ *bva = bill ? KP_GetViewAttr(bill) : nullptr;
        if (bva && bva->viewKind == 2)
            add(blk->tableName);
    }
    return out;
}
