// The total row and the sub-total lines.
#include "core/lists/AdvListCtrl.h"
#include "core/lists/AdvListCtrlPriv.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldHelpers.h"

namespace {
bool sumStartsCI(const QString &t, const char *w) { return t.startsWith(QLatin1String(w), Qt::CaseInsensitive); }

bool isSumField(const _st_adbdd_field_ *f)
{
    return f && (f->dataType.contains(QLatin1String("|sum"), Qt::CaseInsensitive)
                 || f->dataType.contains(QLatin1String("|capsSum"), Qt::CaseInsensitive));
}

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
    return qBound(0, d.toInt(), 20);
}
} // namespace

// mode 0: totals and sub-totals; mode 1: a total adjusted after a row changed.
QString CAdvListCtrl::numberText(const _st_adbdd_field_ *fld, double v, int mode) const
{
    const QString &t = fld->dataType;
    if (sumStartsCI(t, "int") || sumStartsCI(t, "long"))
        return QString::number(qint64(v));
    if (sumStartsCI(t, "money"))
        return MoneyText(v);
    const QString prec = GetFieldPrecision(fld);
    const int comma = prec.indexOf(u',');
    if (mode == 1) {
        if (prec.isEmpty() || comma < 0)
            return QString::asprintf("%.2f", v);
        return QString::asprintf("%.*f", scaleOf(prec.mid(comma + 1)), v);
    }
    if (prec.isEmpty() || comma < 0 || comma == prec.size() - 1)
        return QString::asprintf("%.2f", v);
    const int scale = scaleOf(prec.mid(comma + 1));
    if (scale < 1)
        return QString::asprintf("%f", v);
    return QString::asprintf("%.*f", scale, v);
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
            bool any = false;
            for (int r = 0; r + 1 < GetItemCount() && !any; ++r)
                any = !GetItemText(r, c).isEmpty();
            cells << (any ? QStringLiteral("0") : QString());
        } else {
            cells << numberText(f, s, 0);
        }
    }
    if (cells.size() < 2)
        cells << QString();
    AddRow(cells, QString());
    m_model->rows.last().state = 0;
    m_model->cellChanged(GetItemCount() - 1, 0);
}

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
        SetItemText(sumRow, c, numberText(f, v, 1));
    }
}

void CAdvListCtrl::AddComputeLine(QStringList &cells, int final)
{
    QList<AlcPendingRow> out;
    int rowCount = GetItemCount();
    computeLine(cells, final, m_model->store, out, rowCount);
    appendPending(out);
}

void CAdvListCtrl::computeLine(const QStringList &cells, int final, AlcStore &store, QList<AlcPendingRow> &out, int &rowCount)
{
    if (groupValues.isEmpty())
        return;
    auto emitLine = [&] {
        for (int c = 1; c < colCount && c < subTotalCells.size(); ++c) {
            const _st_AdvLCColsInfo &ci = colInfo[c];
            if (ci.groupIdx < 0 && ci.subTotalIdx >= 0 && ci.fieldDef)
                subTotalCells[c] = numberText(ci.fieldDef, sumNumberOf(subTotalCells[c]), 0);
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
