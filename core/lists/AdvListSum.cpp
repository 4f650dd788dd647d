// The total row and the sub-total lines.
#include "core/lists/AdvListCtrl.h"
#include "core/lists/AdvListCtrlPriv.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldHelpers.h"

#include <charconv>
#include <cmath>

namespace {
bool sumStartsCI(const QString &t, const char *w) { return t.startsWith(QLatin1String(w), Qt::CaseInsensitive); }

// A null field counts as not summed, so callers can pass fieldOfCol's result straight in and use
// the field once this returns true.
bool isSumField(const _st_adbdd_field_ *f)
{
    return f && (f->dataType.contains(QLatin1String("|sum"), Qt::CaseInsensitive)
                 || f->dataType.contains(QLatin1String("|capsSum"), Qt::CaseInsensitive));
}

// Reads the number at the front of a cell: commas are removed, then one sign, digits and a single
// dot are taken and the rest is dropped. "1,234.50 kg" gives 1234.5, "1.2.3" gives 1.2, and text
// without a leading number gives 0.
double sumNumberOf(QString text)
{
    text.remove(u',');
    text = text.trimmed();
    int n = 0;
    if (n < text.size() && (text[n] == u'-' || text[n] == u'+'))
        ++n;
    bool dot = false;
    while (n < text.size() && (text[n].isDigit() || (text[n] == u'.' && !dot))) {
        dot = dot || text[n] == u'.';
        ++n;
    }
    return text.left(n).toDouble();
}

// Decimals named by the text after a precision's comma (digits only; "" gives 0).
int scaleOf(const QString &text)
{
    QString d;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        d += c;
    }
    // "2)" gives 2 and "30" is held to 20; a run of digits too long for an int makes toInt return
    // 0.
    return qBound(0, d.toInt(), 20);
}
} // namespace

// Returns -1 when the column has no fixed places: no field, an int, long or money type, or a
// precision without a digit right after its comma. "10,2" gives 2, while "10" and "10," give -1.
int CAdvListCtrl::decimalPlaces(const _st_adbdd_field_ *fld)
{
    if (!fld)
        return -1;
    const QString &t = fld->dataType;
    if (sumStartsCI(t, "int") || sumStartsCI(t, "long") || sumStartsCI(t, "money"))
        return -1;
    const QString prec = GetFieldPrecision(fld);
    const int comma = prec.indexOf(u',');
    if (comma < 0 || comma == prec.size() - 1 || !prec.at(comma + 1).isDigit())
        return -1;
    return scaleOf(prec.mid(comma + 1));
}

// Rewrites a cell only when its whole trimmed text is one finite number; anything else comes back
// untouched. With 2 places "3.14159" becomes "3.14", but "1,234.5" stays because the parser stops
// at the comma.
QString CAdvListCtrl::decimalCellText(int places, const QString &text)
{
    // read and written through the character routines: this runs for every cell of such a column
    const QStringView t = QStringView(text).trimmed();
    char buf[64];
    if (places < 0 || t.isEmpty() || t.size() >= qsizetype(sizeof buf))
        return text;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= 0x80)
            return text;
        buf[i] = char(c);
    }
    // std::from_chars does not accept a leading plus, so it is stepped over here.
    const char *from = buf[0] == '+' ? buf + 1 : buf;
    const char *end = buf + t.size();
    double v = 0;
    const auto read = std::from_chars(from, end, v);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(v))
        return text;
    if (v == 0)
        v = 0;   // no "-0.00"
    // A finite double has at most 309 digits before the point, so 512 characters also hold the
    // sign, the point and the 20 places scaleOf allows.
    char out[512];
    const auto wrote = std::to_chars(out, out + sizeof out, v, std::chars_format::fixed, places);
    if (wrote.ec != std::errc())
        return QString::number(v, 'f', places);
    return QString::fromLatin1(out, wrote.ptr - out);
}

// Totals and sub-totals with the places of the column's cells: integers whole, money as money, a
// decimal field with its precision's places (two without one).
QString CAdvListCtrl::numberText(const _st_adbdd_field_ *fld, double v) const
{
    const QString &t = fld->dataType;
    // The field is used unchecked, so callers test it first. The cast cuts toward zero: 2.9 in an
    // int column shows as 2.
    if (sumStartsCI(t, "int") || sumStartsCI(t, "long"))
        return QString::number(qint64(v));
    if (sumStartsCI(t, "money"))
        return MoneyText(v);
    const int places = decimalPlaces(fld);
    if (v == 0)
        v = 0;
    return QString::number(v, 'f', places < 0 ? 2 : places);
}

void CAdvListCtrl::AddSumLine()
{
    if (!doIdx || GetItemCount() == 0 || !hasSumDO())
        return;
    QStringList cells{QStringLiteral(u"合计")};
    for (int c = 1; c < colCount; ++c) {
        const _st_adbdd_field_ *f = fieldOfCol(c);
        if (!isSumField(f)) {
            cells << QString();
            continue;
        }
        const double s = colSums.value(c);
        if (s == 0) {
            // a zero total stands when some row has a value, written like the cells
            bool any = false;
            // Runs before AddRow, so only data rows are looked at.
            for (int r = 0; r < GetItemCount() && !any; ++r)
                any = !GetItemText(r, c).isEmpty();
            cells << (any ? numberText(f, 0) : QString());
        } else {
            cells << numberText(f, s);
        }
    }
    if (cells.size() < 2)
        cells << QString();
    AddRow(cells, QString());
    m_model->rows.last().state = 0;
    m_model->cellChanged(GetItemCount() - 1, 0);
}

// Moves one row's values into the total row, or out of it when subtract is set. Both numbers are
// read from the cell texts, so the row must still hold the values concerned: a total of "1,200.00"
// less a row's "200.00" gives 1000.
void CAdvListCtrl::AdjustSumVal(quint32 row, int subtract)
{
    // after a stopped load the last row is a data row, not the total row
    if (!HasSumRow() || int(row) >= GetItemCount() - 1)
        return;
    const int sumRow = GetItemCount() - 1;
    for (int c = 1; c < colCount; ++c) {
        const _st_adbdd_field_ *f = fieldOfCol(c);
        if (!isSumField(f))
            continue;
        const double r = sumNumberOf(GetItemText(int(row), c));
        const double t = sumNumberOf(GetItemText(sumRow, c));
        const double v = subtract ? t - r : r + t;
        if (c < colSums.size())
            colSums[c] = v;
        SetItemText(sumRow, c, numberText(f, v));
    }
}

// Seeds the count from the rows now in the list, so that a sub-total line is numbered after them,
// and then appends what computeLine produced.
void CAdvListCtrl::AddComputeLine(QStringList &cells, int final)
{
    QList<AlcPendingRow> out;
    int rowCount = GetItemCount();
    computeLine(cells, final, m_model->store, out, rowCount);
    appendPending(out);
}

// Keeps the running sub-totals of the current group in subTotalCells and its keys in groupValues.
// Rows must come in group order: a changed key closes the group and starts the next. Amounts 10
// and 5 under A, then 7 under B, run as 10, 15, then emit 15 and restart at 7. With final set,
// cells is not read and the last group's line is emitted.
void CAdvListCtrl::computeLine(const QStringList &cells, int final, AlcStore &store, QList<AlcPendingRow> &out, int &rowCount)
{
    if (groupValues.isEmpty())
        return;
    auto emitLine = [&] {
        for (int c = 1; c < colCount && c < subTotalCells.size(); ++c) {
            const _st_AdvLCColsInfo &ci = colInfo[c];
            if (ci.groupIdx < 0 && ci.subTotalIdx >= 0 && ci.fieldDef)
                subTotalCells[c] = numberText(ci.fieldDef, sumNumberOf(subTotalCells[c]));
        }
        QStringList line = subTotalCells;
        if (subTotalLabelCol != 1)
            line[0] = QString::number(rowCount + 1);
        out.append(AlcPendingRow{store.add(line), false, false});
        ++rowCount;
    };
    if (final) {
        if (rowCount > 0)
            emitLine();
        return;
    }
    bool changed = false;
    // Group columns left of the label column are not compared. The loop goes on after the first
    // difference so that the remaining keys are refreshed too.
    for (int c = qMax(0, subTotalLabelCol); c < colCount; ++c) {
        const short g = colInfo[c].groupIdx;
        if (g < 0 || g >= groupValues.size())
            continue;
        if (cells.value(c) != groupValues[g]) {
            groupValues[g] = cells.value(c);
            changed = true;
        }
    }
    if (changed) {
        // With no rows yet there is no finished group, so the first row's key change emits
        // nothing.
        if (rowCount > 0)
            emitLine();
        for (int c = 1; c < colCount && c < subTotalCells.size(); ++c)
            if (colInfo[c].subTotalIdx >= 0)
                subTotalCells[c] = QString(cells.value(c)).remove(u',');
    } else {
        for (int c = 1; c < colCount && c < subTotalCells.size(); ++c)
            if (colInfo[c].subTotalIdx >= 0)
                subTotalCells[c] = QString::asprintf("%f", sumNumberOf(subTotalCells[c]) + sumNumberOf(cells.value(c)));
    }
}
