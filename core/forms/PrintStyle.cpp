/*
 * Reads a data object's print settings from its special attributes, and one of its records from
 * the database as a map from field name to text. The two functions work independently; both return
 * 1 on success, and only the record lookup can return 0.
 */
#include "core/forms/PrintStyle.h"

#include "core/base/KpCatalog.h"
#include "core/base/FieldKinds.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"

#include <QRegularExpression>

int LoadPrintStyle(_stPrintStyle &style, quint32 doid)
{
    // Each row pairs an attribute name with a member and its default; a new setting needs only a
    // row.
    const struct
    {
        const char *key;
        qint16 _stPrintStyle::*value;
        qint16 def;
    } rows[] = {
        {"FNFHeight", &_stPrintStyle::fnfHeight, -200}, {"FNFWeight", &_stPrintStyle::fnfWeight, 300},
        {"FVFHeight", &_stPrintStyle::fvfHeight, -180}, {"FVFWeight", &_stPrintStyle::fvfWeight, 200},
        {"TLFHeight", &_stPrintStyle::tlfHeight, -350}, {"TLFWeight", &_stPrintStyle::tlfWeight, 500},
        {"BdrWidth", &_stPrintStyle::bdrWidth, 17},     {"GrdWidth", &_stPrintStyle::grdWidth, 10},
    };
    for (const auto &r : rows) {
        const QString text = GetDOSpecialAttr(doid, QString::fromLatin1(r.key));
        // Only an empty text takes the default; an explicit 0 is kept.
        style.*r.value = text.isEmpty() ? r.def : qint16(KP_Atoi(text));
    }
    return 1;
}

int LoadRecordByKey(const QString &key, quint32 doid, QHash<QString, QString> &map)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const _st_adbdd_field_ *head = GetDOFields(doid);
    if (!blk || !head)
        return 0;
    QString stmt;
    // The first field serves as the key, and its kind decides whether the value is quoted.
    if (kpsave::IsTextField(head)) {
        stmt = QStringLiteral("select * from [%1] where [%2]='%3'")
                   .arg(blk->tableName, head->fldName, CKpString::QuoteValue(key));
    } else {
        // A key that is no plain number never reaches the statement.
        static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
        const QString k = key.trimmed();
        // After trimming, 12 and -3.5 pass, while an empty key, 12. or 1e5 returns 0.
        if (!number.match(k).hasMatch())
            return 0;
        stmt = QStringLiteral("select * from [%1] where [%2]=%3").arg(blk->tableName, head->fldName, k);
    }
    CKpRs rs;
    if (!rs.GetRs(stmt) || rs.IsEOF())
        return 0;
    // Cleared only once a record is found, so every failure leaves the caller's map unchanged.
    map.clear();
    // The key goes in as passed, so the loop starts at the second field.
    map.insert(head->fldName, key);
    for (const _st_adbdd_field_ *f = head->next; f; f = f->next) {
        if (!kpsave::HasData(f))
            continue;
        QString v;
        rs.GetFldVal(f->fldName, v);
        map.insert(f->fldName, v);
    }
    return 1;
}
