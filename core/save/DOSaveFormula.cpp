// Import rules ("impForm") and calculated fields ("impCalc") of the save engine, and the number
// format rewrite of float values.
#include "core/base/FieldKinds.h"
#include "core/save/DOSave.h"

#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "platform/sys/StringTokenizer.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/ModCfgReader.h"

#include <QDate>
#include <QRegularExpression>

using namespace kpsave;

namespace {

QString formulaText(const char *s) { return QString::fromUtf8(s); }

// The token kinds that TokenizeFormula hands out in its kinds list; EvalFormula picks the
// treatment of a token by them.
const QString kOp = QStringLiteral("op");
const QString kDoName = QStringLiteral("doName");
const QString kDot = QStringLiteral("dot");
const QString kAggre = QStringLiteral("aggreFunc");
const QString kInner = QStringLiteral("innerFunc");
const QString kFld = QStringLiteral("fldName");

_st_adbdd_field_ *field(quint32 doIdx, const QString &name) { return FindField(GetDOFields(doIdx), name); }

bool isNumberToken(const QString &t)
{
    // Tests a copy, so the token stays as written whatever IsNumText does to its argument.
    QString copy = t;
    return IsNumText(copy);
}

// _wtof: the leading number of the text, 0 when there is none.
double formulaLeadingNumber(const QString &text)
{
    QString part;
    CKpString::GetValidNumPart(text.trimmed(), part, 1);
    return part.toDouble();
}

// A number as it may enter an expression: plain decimal digits, negatives in brackets.
bool numberOperand(const QString &value, QString &out)
{
    QString t = value.trimmed();
    // Empty and null count as 0, so an unfilled field adds nothing to a sum instead of turning the
    // whole expression into NULL.
    if (t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        t = QStringLiteral("0");
    if (!IsNumText(t)) {
        bool ok = false;
        const double d = t.toDouble(&ok);  // a database may answer 1e+20
        if (!ok || !qIsFinite(d))
            return false;
        // Writes exponent forms out in full: 1e+20 becomes "100000000000000000000.0000000000",
        // loses its trailing zeros and then the point. The loop stops once no point is left, which
        // keeps the zeros of the integer part. The step below then adds ".0" again.
        t = QString::number(d, 'f', 10);
        while (t.contains(u'.') && t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    if (!t.contains(u'.'))
        t += QLatin1String(".0");  // decimal arithmetic: no 32-bit integer overflow on PostgreSQL
    // Without the brackets, subtracting -3 from 5 would give "5.0--3.0", where SQL reads "--" as
    // the start of a comment.
    out = t.startsWith(u'-') ? u'(' + t + u')' : t;
    return true;
}

// numberOperand puts negatives in brackets, so these are removed before the number is read:
// "(-5.0)" is tested as -5.
bool isZeroOperand(const QString &operand)
{
    QString t = operand;
    t.remove(u'(').remove(u')');
    return formulaLeadingNumber(t) == 0;
}

// The search starts at 1, which leaves 0 free to mean "no DO". When nothing matches, doIdx keeps
// the value it came with.
const _VIEW_ATTR_ *findDOByName(const QString &name, quint32 &doIdx)
{
    const quint32 n = KP_GetDOCount();
    for (quint32 i = 1; i < n; ++i) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(i);
        if (va && !va->doName.isEmpty() && va->doName.compare(name, Qt::CaseInsensitive) == 0) {
            doIdx = i;
            return va;
        }
    }
    return nullptr;
}

QStringList formulaList(QString attr)
{
    QStringList out;
    CStringTokenizer().GetStringArray2(out, attr, u';', 0);
    return out;
}

// Expects open to stand on "(" and answers -1 if that bracket isn't closed. For "(a+(b))" it goes
// from token 0 to token 6. The brackets of an aggregate have been blanked by EvalFormula and so
// don't count, although their kind is still an operator.
int matchClose(const QStringList &vt, const QStringList &kd, int open)
{
    int depth = 0;
    for (int k = open; k < vt.size(); ++k) {
        if (kd[k] != kOp)
            continue;
        if (vt[k] == u"(")
            ++depth;
        else if (vt[k] == u")" && --depth == 0)
            return k;
    }
    return -1;
}

// Steps over the tokens an aggregate leaves blank. The result may equal vt.size(), so check it
// before indexing.
int nextFilled(const QStringList &vt, int from)
{
    while (from < vt.size() && vt[from].isEmpty())
        ++from;
    return from;
}

// End of the divisor that starts at j: a signed bracket, a function call or a run of operand tokens.
int divisorEnd(const QStringList &vt, const QStringList &kd, int j)
{
    const int n = int(vt.size());
    while (j < n && kd[j] == kOp && (vt[j] == u"-" || vt[j] == u"+"))
        j = nextFilled(vt, j + 1);
    if (j >= n)
        return -1;
    // A function name belongs to the divisor, so the search moves on to its bracket and ends where
    // that closes.
    if (kd[j] == kInner)
        j = nextFilled(vt, j + 1);
    if (j < n && kd[j] == kOp && vt[j] == u"(")
        return matchClose(vt, kd, j);
    if (j >= n || kd[j] == kOp)
        return -1;
    // The tokenizer splits "1.5" into "1", "." and "5", so a plain divisor may span several tokens
    // and runs up to the next operator. e stays on the last filled one, passing over blanks left
    // by an aggregate.
    int e = j;
    for (int k = j + 1; k < n; ++k) {
        if (vt[k].isEmpty())
            continue;
        if (kd[k] == kOp)
            break;
        e = k;
    }
    return e;
}

}  // namespace

namespace kpsave {

// With "%.2f" the middle part "2" gives two decimals; a format without a precision gives six. The
// limit of 15 keeps an odd setting from producing meaningless digits.
QString FormatFieldNumber(const _st_adbdd_field_ *f, double value)
{
    const QString fmt = GetNumberFormat(f, 0);  // "%.Nf" or "%f"
    int decimals = 6;
    if (fmt.startsWith(QLatin1String("%.")))
        decimals = qBound(0, fmt.mid(2, fmt.size() - 3).toInt(), 15);
    if (value == 0)
        value = 0;  // no "-0"
    QString t = QString::number(value, 'f', decimals);
    // A small negative can round to zero: -0.004 with two decimals gives "-0.00". If nothing but
    // zeros and the point remain, the sign is dropped.
    if (t.startsWith(u'-') && QString(t).remove(u'-').remove(u'0').remove(u'.').isEmpty())
        t.remove(0, 1);
    return t;
}

// Touches nothing but numeric text of float fields; with two decimals "3" becomes "3.00".
void RewriteFloatValue(const _st_adbdd_field_ *f, QString &value)
{
    if (value.isEmpty() || !IsFloatField(f))
        return;
    QString t = value;
    if (IsNumText(t))  // anything else is refused by the decimal test as it came
        value = FormatFieldNumber(f, NumTextValue(t));
}

}  // namespace kpsave

// The three lists run in parallel, one entry per token. Shown and value tokens start out equal;
// EvalFormula later puts captions in the one and operands in the other. "a*sum(d.b)" gives a, *,
// sum, (, d, ., b and ). Blanks stay part of a token, so "sum (" is not taken for an aggregate.
int TokenizeFormula(const QString &expr, QStringList &shownTokens, QStringList &valueTokens, QStringList &kinds)
{
    shownTokens.clear();
    valueTokens.clear();
    kinds.clear();
    auto push = [&](const QString &text, const QString &kind) {
        shownTokens << text;
        valueTokens << text;
        kinds << kind;
    };
    auto word = [&](const QString &text) {
        // Function names match in lower case only; "SUM" would be treated as a field name.
        if (text == u"sum" || text == u"avg" || text == u"count")
            push(text, kAggre);
        else if (text == u"datediff" || text == u"convert" || text == u"cast")
            push(text, kInner);
        else
            push(text, kFld);
    };
    QString cur;
    for (QChar c : expr) {
        if (QStringView(u"+-*/%()").contains(c)) {
            if (!cur.isEmpty())
                word(cur);
            cur.clear();
            push(QString(c), kOp);
        } else if (c == u'.') {
            // Whatever stands before a point is marked as a DO name, even the "1" of "1.5". That
            // does no harm, because EvalFormula looks at this kind only inside an aggregate.
            push(cur, kDoName);
            cur.clear();
            push(QStringLiteral("."), kDot);
        } else {
            cur += c;
        }
    }
    // An empty expression still yields one empty field token, so the lists have at least one
    // entry.
    if (!cur.isEmpty() || kinds.isEmpty())
        word(cur);
    return 1;
}

// Replaces fields and aggregates by their values and lets the database compute the remaining
// expression. fromWorkbook chooses where aggregates read: the imported sheets, by the record's own
// key value, or the stored tables, by the key argument. On 0 strErr holds the message; pErrField
// is set just where a field of the record is to blame.
int EvalFormula(_stDOSaveParam &rec, double &result, quint32 doIdx, QString &shown, QString &expr, int fromWorkbook,
                const QString &key)
{
    result = 0;
    QStringList st, vt, kd;
    TokenizeFormula(expr, st, vt, kd);
    const int n = int(vt.size());
    QList<_st_adbdd_field_ *> src(n, nullptr);  // the field a value token was read from
    QList<bool> own(n, false);                   // a field of the record, not an aggregate
    _st_adbdd_field_ *head = GetDOFields(doIdx);
    for (int i = 0; i < n; ++i) {
        if (kd[i] == kFld) {
            if (isNumberToken(vt[i]))
                continue;
            _st_adbdd_field_ *f = field(doIdx, vt[i]);
            if (!f) {
                rec.strErr = formulaText("公式“%1”中的字段名“%2”没有对应的字段！").arg(expr, vt[i]);
                return 0;
            }
            const QString v = rec.mapValues.value(f->fldName).trimmed();
            QString num;
            // The value decides first and the field type second: numeric text goes in as a number
            // even from a text field. Other text is an error in a numeric field and a quoted
            // literal elsewhere.
            if (numberOperand(v, num)) {
                vt[i] = num;
            } else if (IsNumericField(f)) {
                rec.strErr = formulaText("公式“%1”中“%2”的值“%3”不是数值！").arg(expr, f->fldCNName, v);
                rec.pErrField = f;
                return 0;
            } else {
                vt[i] = u'\'' + CKpString::QuoteValue(v) + u'\'';  // a text never becomes SQL
            }
            st[i] = f->fldCNName;
            src[i] = f;
            own[i] = true;
        } else if (kd[i] == kAggre) {
            // An aggregate takes six tokens from i on: function, "(", DO name, point, field, ")".
            // A missing DO is tested first so that it gets its own message, and the n checks keep
            // the offsets inside the lists.
            if (i + 2 >= n || kd[i + 2] != kDoName) {
                rec.strErr = formulaText("公式“%1”格式不正确，聚合函数应指定目标DO！").arg(expr);
                return 0;
            }
            quint32 dt = 0;
            if (!findDOByName(vt[i + 2], dt)) {
                rec.strErr = formulaText("公式“%1”格式不正确，聚合函数中指定目标DO不正确！").arg(expr);
                return 0;
            }
            if (i + 5 >= n || vt[i + 1] != u"(" || kd[i + 3] != kDot || kd[i + 4] != kFld || vt[i + 5] != u")") {
                rec.strErr = formulaText("公式“%1”格式不正确，聚合函数应写成“%2(目标DO.字段名)”！").arg(expr, vt[i]);
                return 0;
            }
            const QString func = vt[i];
            st[i + 2] = GetCtmDetailName(int(dt), int(rec.dwMainDOIdx));
            _st_adbdd_field_ *af = field(dt, vt[i + 4]);
            if (!af) {
                rec.strErr = formulaText("公式“%1”中的字段名“%2”没有对应的字段！").arg(expr, vt[i + 4]);
                return 0;
            }
            st[i + 4] = af->fldCNName;
            // Of the six tokens only the one at i + 4 stays filled, and it takes the result. The
            // others become empty rather than being removed, since removal would shift the indexes
            // shared with st, kd, src and own.
            for (int k : {1, 2, 3, 5})
                vt[i + k].clear();
            vt[i].clear();
            src[i + 4] = af;
            QString stmt;
            const char *fail;
            if (fromWorkbook) {
                const QString sheet = st[i + 2];
                // If the workbook has no such sheet, the aggregate counts as 0 instead of failing.
                // Adding 5 here, plus the loop's own step, moves past the closing bracket.
                if (!rec.pImpCtx || !rec.pImpCtx->saSheetNames.contains(sheet) || !head) {
                    vt[i + 4] = QStringLiteral("0");
                    i += 5;
                    continue;
                }
                // the sheet is a table of the import's connection, loaded under its name
                stmt = QStringLiteral("select %1([%2]) from [%3] where [%4]='%5' ")
                           .arg(func, af->fldCNName, sheet, head->fldCNName,
                                CKpString::QuoteValue(rec.mapValues.value(head->fldName)));
                fail = "验证公式“%1”时发生异常！";
            } else {
                // The stored table is addressed by fldName and tableName, whereas the sheet above
                // goes by captions.
                _st_adbdd_do_ *blk = GetDOBlock(dt);
                stmt = QStringLiteral("select %1([%2]) from [%3] where [%4]='%5' ")
                           .arg(func, af->fldName, blk ? blk->tableName : QString(), head ? head->fldName : QString(),
                                CKpString::QuoteValue(key));
                fail = "计算公式“%1”时发生异常！";
            }
            CKpRs rs;
            QString v, num;
            if (!rs.GetRs(stmt) || rs.IsEOF() || !rs.GetFldVal(short(0), v) || !numberOperand(v, num)) {
                rec.strErr = formulaText(fail).arg(expr);
                return 0;
            }
            vt[i + 4] = num;
            i += 5;
        }
    }
    // A divisor goes in as nullif(divisor,0): no engine fails the statement, and a NULL answer tells.
    for (int i = 0; i < n; ++i) {
        if (kd[i] != kOp || (vt[i] != u"/" && vt[i] != u"%"))
            continue;
        const int j = nextFilled(vt, i + 1);
        const int e = j < n ? divisorEnd(vt, kd, j) : -1;
        if (e < 0)
            continue;
        // A divisor that is a single value read from a field can be refused by name before the
        // database is asked. A zero from an aggregate leaves pErrField null, because its field
        // belongs to the aggregate's DO and not to the record. A literal 0 or a longer divisor is
        // left to nullif.
        if (nextFilled(vt, j + 1) > e && src[j] && isZeroOperand(vt[j])) {
            QString s = st.join(QString());
            rec.strErr = formulaText("公式“%1”中的除数“%2”为空或为0，无法计算！").arg(s, src[j]->fldCNName);
            rec.pErrField = own[j] ? src[j] : nullptr;
            return 0;
        }
        // Both ends are changed in place, so the token count stays the same: with a 6 and b 2,
        // "a/b" becomes "6.0/nullif(2.0,0)". For a single token j and e are equal, and it gets
        // both parts.
        vt[j].prepend(QLatin1String("nullif("));
        vt[e].append(QLatin1String(",0)"));
    }
    shown = st.join(QString());
    CKpRs rs;
    QString v;
    if (!rs.GetRs(QStringLiteral("select ") + vt.join(QString())) || rs.IsEOF()) {
        rec.strErr = formulaText("计算表达式“%1”的值失败").arg(shown);
        return 0;
    }
    // Empty fields and aggregates went in as 0, so a NULL answer is put down to a nullif that met
    // a zero divisor.
    if (rs.IsFldNull(0)) {
        rec.strErr = formulaText("公式“%1”中的除数为空或为0，无法计算！").arg(shown);
        return 0;
    }
    if (!rs.GetFldVal(short(0), v)) {
        rec.strErr = formulaText("计算表达式“%1”的值失败").arg(shown);
        return 0;
    }
    result = formulaLeadingNumber(v);
    return 1;
}

// Compares by character code and case, so "10" is less than "9" here. An unknown operator gives 0,
// as if the condition didn't hold.
int CompareTextByOp(const QString &value, const QString &op, const QString &operand)
{
    const int c = value.compare(operand, Qt::CaseSensitive);
    if (op == u"<")
        return c < 0;
    if (op == u"<=")
        return c <= 0;
    if (op == u"<>")
        return c != 0;
    if (op == u"=")
        return c == 0;
    if (op == u">")
        return c > 0;
    if (op == u">=")
        return c >= 0;
    return 0;
}

// Text without a leading number counts as 0, so an empty operand equals "0". The comparison is
// exact, with no tolerance for rounding.
int CompareNumByOp(const QString &value, const QString &op, const QString &operand)
{
    const double a = formulaLeadingNumber(value), b = formulaLeadingNumber(operand);
    if (op == u"<")
        return a < b;
    if (op == u"<=")
        return a <= b;
    if (op == u"<>")
        return a != b;
    if (op == u"=")
        return a == b;
    if (op == u">")
        return a > b;
    if (op == u">=")
        return a >= b;
    return 0;
}

// If either text is no date the answer is 0 for all operators, "<>" included. Otherwise the order
// becomes -1, 0 or 1 and is compared with 0: an earlier date gives -1, which satisfies "<" and
// "<=".
int CompareDateByOp(const QString &value, const QString &op, const QString &operand)
{
    QDate a, b;
    if (!ParseDateText(value.trimmed(), a) || !ParseDateText(operand.trimmed(), b))
        return 0;
    const int c = a < b ? -1 : (a > b ? 1 : 0);
    return CompareNumByOp(QString::number(c), op, QStringLiteral("0"));
}

// The return value says whether the condition could be read, and *holds whether it is met. Don't
// take a 1 as "met".
int EvalFormulaCdtn(_stDOSaveParam &rec, int *holds, QString &shown, QString &cdtn)
{
    *holds = 0;
    const int p = int(KP_IndexOfAnyAscii(cdtn, "<>="));
    if (p < 0 || p == cdtn.size() - 1) {
        rec.strErr = formulaText("公式“%1”不正确，没有指定逻辑运算符或者逻辑运算符的位置不正确！").arg(cdtn);
        return 0;
    }
    QString op = cdtn.mid(p, 1);
    // A second operator character is taken along, so "a>=5" splits into "a", ">=" and "5" rather
    // than leaving "=5" as the operand.
    if (QStringView(u"<>=").contains(cdtn[p + 1]))
        op += cdtn[p + 1];
    if (p + op.size() >= cdtn.size()) {
        rec.strErr = formulaText("公式“%1”不正确，没有指定逻辑运算的比较对象！").arg(cdtn);
        return 0;
    }
    const QString name = cdtn.left(p).trimmed();
    _st_adbdd_field_ *f = field(rec.dwDOIdx, name);
    if (!f) {
        rec.strErr = formulaText("公式“%1”中的字段名“%2”没有对应的字段！").arg(cdtn, name);
        return 0;
    }
    const QString value = rec.mapValues.value(f->fldName).trimmed();
    // An empty value meets no condition, not even "<>", and leaves shown unset.
    if (value.isEmpty())
        return 1;
    const QString operand = cdtn.mid(p + op.size()).trimmed();
    const QString form = formulaText("“%1”%2“%3”");
    QString part;
    // The form of the operand picks the comparison: quotes mean text, even for a numeric field,
    // and a number means numeric, even for a text field. What is left must be a field name. The
    // size test refuses a lone quote, which both starts and ends with one.
    if (operand.startsWith(u'\'')) {
        if (operand.size() < 2 || !operand.endsWith(u'\'')) {
            rec.strErr = formulaText("公式“%1”不正确，比较对象没有以单引号结束！").arg(cdtn);
            return 0;
        }
        const QString text = operand.mid(1, operand.size() - 2);
        shown = form.arg(f->fldCNName, op, text);
        *holds = CompareTextByOp(value, op, text);
        return 1;
    }
    if (CKpString::GetValidNumPart(operand, part, 0)) {
        shown = form.arg(f->fldCNName, op, operand);
        *holds = CompareNumByOp(value, op, operand);
        return 1;
    }
    _st_adbdd_field_ *g = field(rec.dwDOIdx, operand);
    if (!g) {
        rec.strErr = formulaText("公式“%1”不正确，比较对象必须是字符串、数值或字段名！").arg(cdtn);
        return 0;
    }
    shown = form.arg(f->fldCNName, op, g->fldCNName);
    const QString other = rec.mapValues.value(g->fldName).trimmed();
    // Between two fields the left one sets the kind of comparison, and the right one has to be of
    // the same kind.
    if (IsNumericField(f)) {
        if (!IsNumericField(g)) {
            rec.strErr = formulaText("公式“%1”不正确，数值型字段不能与非数值型字段进行比较！").arg(cdtn);
            return 0;
        }
        *holds = CompareNumByOp(value, op, other);
    } else if (IsDateField(f)) {
        if (!IsDateField(g)) {
            rec.strErr = formulaText("公式“%1”不正确，日期型字段不能与非日期型字段进行比较！").arg(cdtn);
            return 0;
        }
        *holds = CompareDateByOp(value, op, other);
    } else {
        if (IsNumericField(g) || IsDateField(g)) {
            rec.strErr = formulaText("公式“%1”不正确，字符串型字段不能与非字符串型字段进行比较！").arg(cdtn);
            return 0;
        }
        *holds = CompareTextByOp(value, op, other);
    }
    return 1;
}

// left is the part before the first "=". In "notNull(qty)=type='A'" it has 12 characters: 8 for
// "notNull(", then "qty", then the bracket. Up to 9 characters there is no room for a name. The
// condition starts behind the "=" and may contain further ones.
int CheckNotNullFormula(_stDOSaveParam &rec, QString &formula, QString &left)
{
    if (left.size() <= 9) {
        rec.strErr = formulaText("公式“%1”格式不正确，notNull部分需要指定字段名").arg(formula);
        return 0;
    }
    QString cdtn = formula.mid(left.size() + 1);
    if (cdtn.isEmpty()) {
        rec.strErr = formulaText("公式“%1”格式不正确，没有指定条件").arg(formula);
        return 0;
    }
    const QString name = left.mid(8, left.size() - 9);
    _st_adbdd_field_ *f = field(rec.dwDOIdx, name);
    if (!f) {
        rec.strErr = formulaText("公式“%1”不正确，【%2】不包含名为“%3”的字段！")
                         .arg(formula, GetCtmDetailName(int(rec.dwDOIdx), int(rec.dwMainDOIdx)), name);
        return 0;
    }
    // A filled field satisfies the rule whatever the condition says, so the condition is evaluated
    // for an empty one only.
    if (!rec.mapValues.value(f->fldName).trimmed().isEmpty())
        return 1;
    int holds = 0;
    QString shown;
    if (!EvalFormulaCdtn(rec, &holds, shown, cdtn))
        return 0;
    if (holds) {
        rec.strErr = formulaText("在%1的情况下，“%2”的值不能为空").arg(shown, f->fldCNName);
        rec.pErrField = f;
        return 0;
    }
    return 1;
}

// Checks the record against each rule and changes no values; the first one that fails ends the
// check. A rule is split at its first "=".
int CheckImpForm(_stDOSaveParam &rec)
{
    const QString attr = GetDOSpecialAttr(rec.dwDOIdx, QStringLiteral("impForm"));
    if (attr.isEmpty())
        return 1;
    _st_adbdd_field_ *head = GetDOFields(rec.dwDOIdx);
    for (QString formula : formulaList(attr)) {
        const int eq = int(formula.indexOf(u'='));
        if (eq < 0) {
            rec.strErr = formulaText("公式“%1”格式不正确，缺少等号").arg(formula);
            return 0;
        }
        QString left = formula.left(eq);
        if (left.size() >= 7 && left.left(7).compare(QLatin1String("notNull"), Qt::CaseInsensitive) == 0) {
            if (!CheckNotNullFormula(rec, formula, left))
                return 0;
            continue;
        }
        _st_adbdd_field_ *f = field(rec.dwDOIdx, left);
        if (!f) {
            rec.strErr = formulaText("公式“%1”中的字段名“%2”没有对应的字段！").arg(formula, left);
            return 0;
        }
        const double current = formulaLeadingNumber(rec.mapValues.value(f->fldName));
        QString expr = formula.mid(eq + 1), shown;
        double r = 0;
        if (!EvalFormula(rec, r, rec.dwDOIdx, shown, expr, 1, head ? rec.mapValues.value(head->fldName) : QString()))
            return 0;
        // The result is rounded to the field's own format before comparing. With two decimals 10/3
        // becomes 3.33 and matches a cell holding 3.33; the unrounded quotient would not.
        if (FormatFieldNumber(f, r).toDouble() != current) {
            rec.strErr = formulaText("数据不满足“%1=%2”").arg(f->fldCNName, shown);
            return 0;
        }
    }
    return 1;
}

// Formulas run in the order of the attribute. When values is the record's own map, a later formula
// can use the result of an earlier one. With writeToDb the result goes to all rows of the table
// that carry key, and values is not used.
int ApplyImpCalc(_stDOSaveParam &rec, quint32 doIdx, const QString &key, int writeToDb, KpValueMap *values)
{
    const QString attr = GetDOSpecialAttr(doIdx, QStringLiteral("impCalc"));
    if (attr.isEmpty())
        return 1;
    _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    _st_adbdd_field_ *head = GetDOFields(doIdx);
    for (const QString &formula : formulaList(attr)) {
        const int eq = int(formula.indexOf(u'='));
        if (eq < 0) {
            rec.strErr = formulaText("公式“%1”格式不正确，缺少等号！").arg(formula);
            return 0;
        }
        const QString left = formula.left(eq);
        _st_adbdd_field_ *f = field(doIdx, left);
        if (!f) {
            rec.strErr = formulaText("公式“%1”中的字段名“%2”没有对应的字段！").arg(formula, left);
            return 0;
        }
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, head, QString(), QStringLiteral("="), key, QString());
        QString expr = formula.mid(eq + 1), shown;
        double r = 0;
        if (!EvalFormula(rec, r, doIdx, shown, expr, 0, key)) {
            // If EvalFormula blamed no particular field, the calculated one is marked so that the
            // user has a place to look.
            if (!rec.pErrField)
                rec.pErrField = f;
            return 0;
        }
        // an optional result of 0 stays NULL
        const bool none = IsOptionalField(f) && r == 0;
        const QString text = none ? QStringLiteral("null") : FormatFieldNumber(f, r);
        if (writeToDb) {
            const QString stmt = QStringLiteral("update [%1] set [%2]=%3 where %4")
                                     .arg(blk ? blk->tableName : QString(), f->fldName, text, cdtn);
            if (!g_pDataAgent || !g_pDataAgent->Execute(stmt, 1)) {
                rec.strErr = formulaText("计算公式“%1=%2”失败！").arg(f->fldCNName, shown);
                return 0;
            }
        } else if (values) {
            // the insert leaves an empty value out; only a numeric column takes the word null
            values->insert(f->fldName, none && !IsNumericField(f) ? QString() : text);
            // pFields and saFieldNames are parallel, so the field is stored at the current size
            // before the name is added; the other way round it would land one slot too far. The
            // limit keeps the index inside pFields, and beyond it the value stays in the map
            // without a column.
            if (values == &rec.mapValues && !rec.saFieldNames.contains(f->fldName, Qt::CaseInsensitive) &&
                rec.saFieldNames.size() < kDOSaveMaxFields) {
                // a result the caller gave no column for is inserted too
                rec.pFields[rec.saFieldNames.size()] = f;
                rec.saFieldNames << f->fldName;
            }
        }
    }
    return 1;
}
