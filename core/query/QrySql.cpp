#include "QrySql.h"

#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/forms/DataDefine.h"
#include "core/forms/DataDefineFile.h"

void BalanceQryBrackets(QString &text, int depth, const QString &keyword)
{
    for (; depth > 0; --depth)
        text += u')';
    if (depth >= 0)
        return;
    const qsizetype at = (!keyword.isEmpty() && text.startsWith(keyword)) ? keyword.size() : 0;
    text.insert(at, QString(-depth, u'('));
}

QString GetQryCdtnColumn(const QString &list, const _st_adbdd_field_ *fld, QString *item)
{
    QString it;
    CKpString::ParseSelectClause(list, nullptr, fld->fldName, it);
    if (it.isEmpty())
        it = fld->fldName;
    QString col;
    CKpString::GetFldPart(it, col);
    col = col.toLower();
    if (item)
        *item = it.toLower();
    if (col.compare(fld->fldName, Qt::CaseInsensitive) == 0)
        col = QStringLiteral("[%1]").arg(fld->fldName);
    return col;
}

QString BuildStatCdtn(const QList<_st_QryCdtn> *cdtns, quint32 doIdx, int withSelect)
{
    QString text;
    if (!cdtns)
        return text;
    _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    _st_adbdd_field_ *head = GetDOFields(doIdx);
    const QString list = !blk ? QString() : (g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql);
    int depth = 0;
    for (const _st_QryCdtn &c : *cdtns) {
        if (!c.field)
            continue;
        const _st_adbdd_field_ *f = FindField(head, c.field->fldName);
        if (!f || f->fldName.size() != c.field->fldName.size())
            continue;
        QString col;
        if (!withSelect) {
            col = QStringLiteral("a.[%1]").arg(f->fldName);
        } else {
            if (IsQryNumberType(f->dataType))
                continue;
            QString raw;
            CKpString::ParseSelectClause(list, nullptr, f->fldName, raw);
            if (raw.contains(QLatin1String("sum(")) || raw.contains(QLatin1String("avg(")))
                continue;
            col = GetQryCdtnColumn(list, f, nullptr);
        }
        QString expr;
        CKpString::GetCdtnExpr(expr, f, col, GetMatchWay(c.matchIdx).op, c.matchObj, QString());
        if (expr.isEmpty())
            continue;
        if (c.leftBracket > 0) {
            text += u'(';
            ++depth;
        }
        text += expr;
        if (c.rightBracket > 0) {
            text += u')';
            --depth;
        }
        text += c.combinWay == 1 ? QStringLiteral(" and ") : QStringLiteral("  or ");
    }
    if (text.size() >= 5)
        text.chop(5);
    BalanceQryBrackets(text, depth);
    return text;
}
