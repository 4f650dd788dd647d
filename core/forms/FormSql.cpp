#include "core/forms/FormSql.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/base/FieldKinds.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/data/MD5Checksum.h"
#include "core/base/DataDefine.h"
#include "core/forms/FKCheck.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormCheck.h"
#include "core/forms/FormEnv.h"

#include <QRegularExpression>

namespace {

bool fsqlStarts(const QString &t, const char *p) { return t.startsWith(QLatin1String(p), Qt::CaseInsensitive); }

bool fsqlIsOperator(const _st_adbdd_field_ *f) { return f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0; }

bool fsqlPrintOnly(const _st_adbdd_field_ *f)
{
    return f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 ||
           f->inputCtrl.contains(QLatin1String("|printonly|"));
}

bool fsqlSeparatorOrPicture(const _st_adbdd_field_ *f)
{
    return KP_IsSeparator(f) || f->dataType.contains(QLatin1String("image")) || f->dataType.contains(QLatin1String("attach"));
}

bool fsqlPassword(const _st_adbdd_field_ *f) { return fsqlStarts(f->inputCtrl, "password"); }

CKpDOHooker *fsqlHooker(int doIdx)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
    return va ? va->hooker : nullptr;
}

// The message with the caption, focus on the control; always 0.
int fsqlRefuse(HtmlDocument *doc, const _st_adbdd_field_ *f, const char16_t *text)
{
    KP_FormInfoBox(QString::fromUtf16(text).arg(f->fldCNName));
    KP_PageFocus(doc, f->fldName);
    return 0;
}

const char16_t *const kFsqlEmpty = u"“%1”不能为空！";
const char16_t *const kFsqlFormat = u"“%1”的格式不正确，请重新填写！";

// The required test of an empty value: 1 when the field may stay empty.
int fsqlMayBeEmpty(HtmlDocument *doc, const _st_adbdd_field_ *f)
{
    QString ext;
    KP_PageExtAttr(doc, f->fldName, QStringLiteral("optional"), ext);
    if (f->optional.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 && ext != QLatin1String("false"))
        return 1;
    return fsqlRefuse(doc, f, kFsqlEmpty);
}

// Dates, times and months in their stored form; 0 after the message when the value does not read.
int fsqlNormDate(HtmlDocument *doc, const _st_adbdd_field_ *f, QString &value)
{
    if (!kpsave::IsFormDateType(f->dataType))
        return 1;
    QString out;
    if (!kpsave::NormalizeFormDate(f->dataType, value, out))
        return fsqlRefuse(doc, f, kFsqlFormat);
    value = out;
    return 1;
}

// "'v'" for a quoted type, the bare number otherwise; 0 after the field's message for a value the
// save engine's checks refuse (length, number, sign, range, characters no engine stores).
int fsqlLiteral(HtmlDocument *doc, const _st_adbdd_field_ *f, const QString &value, QString &out)
{
    const bool quoted = KP_IsQuotedSqlType(f->dataType);
    if (!quoted && !KP_IsPlainNumber(value))
        return fsqlRefuse(doc, f, kFsqlFormat);
    QString v = value;
    const QString refusal = kpsave::CheckFieldValue(f, v);
    if (!refusal.isEmpty()) {
        KP_FormInfoBox(refusal);
        KP_PageFocus(doc, f->fldName);
        return 0;
    }
    out = quoted ? u'\'' + CKpString::QuoteValue(v) + u'\'' : v;
    return 1;
}

}  // namespace

bool KP_IsPlainNumber(const QString &text)
{
    return KP_IsPlainNumberText(text);
}

bool KP_IsQuotedSqlType(const QString &t)
{
    for (const char *w : {"char", "varchar", "month", "datetime", "date", "endDate", "time"})
        if (fsqlStarts(t, w))
            return true;
    return false;
}

QString CreateInsertSql(QStringList &statements, const QString &billNo, int doIdx, HtmlDocument *pDoc)
{
    if (!GetDOBlock(quint32(doIdx)) || !KP_CheckInsertFields(doIdx, pDoc))
        return QString();
    return KP_BuildInsertSql(statements, billNo, doIdx, pDoc);
}

int KP_CheckInsertFields(int doIdx, HtmlDocument *pDoc)
{
    CKpDOHooker *hooker = fsqlHooker(doIdx);
    if (hooker && (!hooker->VerifyBeforeCreateSql() || !hooker->VerifyIns()))
        return 0;
    return CheckRequiredFields(quint32(doIdx), pDoc, QString(), 0) &&
           CheckFKValid(pDoc, quint32(doIdx), QString(), 1, QString(), 0) &&
           CheckFieldRelations(pDoc, quint32(doIdx), QString(), QString());
}

QString KP_BuildInsertSql(QStringList &statements, const QString &billNo, int doIdx, HtmlDocument *pDoc)
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(doIdx));
    if (!blk)
        return QString();
    CKpDOHooker *hooker = fsqlHooker(doIdx);

    // The branch fields take the first selected branch where the journal copies one branch's records.
    const KpFormEnv env = KP_FormEnv();
    const _st_adbdd_field_ *soFields =
        g_pDataAgent && g_pDataAgent->IsSynData() && env.singleSO && env.soDOID ? GetDOFields(env.soDOID) : nullptr;

    QString cols = QStringLiteral("insert into ") + blk->tableName + QStringLiteral(" (");
    QString vals = QStringLiteral(" values (");
    for (_st_adbdd_field_ *f = GetDOFields(quint32(doIdx)); f; f = f->next) {
        if (hooker && hooker->ProcInsert(cols, vals, f, statements) == 1)
            continue;
        if (f->keyType == u'1' || fsqlPrintOnly(f) || fsqlSeparatorOrPicture(f))
            continue;
        if (fsqlIsOperator(f)) {
            cols += f->fldName + u',';
            vals += u'\'' + CKpString::QuoteValue(g_strCurrUserName) + QStringLiteral("',");
            continue;
        }
        QString value;
        const auto sameName = [f](const _st_adbdd_field_ *g) {
            return g && g->fldName.compare(f->fldName, Qt::CaseInsensitive) == 0;
        };
        if (f->keyType == u'2')
            value = billNo;
        else if (soFields && sameName(soFields) && !g_arrSOSelList.isEmpty())
            value = g_arrSOSelList.at(0);
        else if (soFields && sameName(soFields->next) && g_arrSOSelList.size() > 1)
            value = g_arrSOSelList.at(1);
        else
            value = KP_PageValue(pDoc, f->fldName);
        value = value.trimmed();
        if (hooker)
            hooker->AdjustFldVal(f->fldName, value);
        if (value.isEmpty()) {
            if (!fsqlMayBeEmpty(pDoc, f))
                return QString();
            continue;
        }
        if (!fsqlNormDate(pDoc, f, value))
            return QString();
        if (fsqlPassword(f) && !f->inputCtrl.contains(QLatin1String("|notEnc")))
            value = CMD5Checksum::DigestHexOfText(value);
        if (fsqlStarts(f->inputCtrl, "checkbox") && value == QLatin1String(".."))
            value = QStringLiteral(".");
        QString literal;
        if (!fsqlLiteral(pDoc, f, value, literal))
            return QString();
        cols += u'[' + f->fldName + QStringLiteral("],");
        vals += literal + u',';
    }
    cols.chop(1);
    vals.chop(1);
    return cols + u')' + vals + u')';
}

QString CreateUpdateSql(QStringList &statements, QHash<QString, QString> *display, int doIdx, HtmlDocument *pDoc,
                        const QString &recordKey)
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(doIdx));
    _st_adbdd_field_ *head = GetDOFields(quint32(doIdx));
    if (!blk || !head)
        return QString();
    CKpDOHooker *hooker = fsqlHooker(doIdx);
    if (hooker && !hooker->VerifyBeforeCreateSql())
        return QString();
    if (!CheckRequiredFields(quint32(doIdx), pDoc, QString(), 1) ||
        !CheckFKValid(pDoc, quint32(doIdx), QString(), 0, QString(), 0) ||
        !CheckFieldRelations(pDoc, quint32(doIdx), QString(), QString()))
        return QString();
    if (display)
        display->clear();

    const QString setHead = QStringLiteral("update ") + blk->tableName + QStringLiteral(" set ");
    QString set = setHead, where = QStringLiteral(" where ");
    for (_st_adbdd_field_ *f = head; f; f = f->next) {
        const QString whereBefore = where;
        if (hooker && hooker->ProcUpdate(set, where, f, statements) == 1) {
            // A hooker's condition for the key stands; without one the record's own key follows.
            if (f != head || where != whereBefore)
                continue;
        }
        if (f == head) {
            // The key is the view's record, never a control of the page.
            QString literal;
            if (!fsqlLiteral(pDoc, f, recordKey, literal))
                return QString();
            where += u'[' + f->fldName + QStringLiteral("]=") + literal;
            continue;
        }
        if (f->keyType == u'1' || fsqlSeparatorOrPicture(f))
            continue;
        if (fsqlIsOperator(f)) {
            set += f->fldName + QStringLiteral("='") + CKpString::QuoteValue(g_strCurrUserName) + QStringLiteral("',");
            if (display)
                display->insert(f->fldName, g_strCurrUserName);
            continue;
        }
        if (fsqlPrintOnly(f)) {
            if (display)
                display->insert(f->fldName, QString());
            continue;
        }
        QString value = KP_PageValue(pDoc, f->fldName).trimmed();
        if (hooker)
            hooker->AdjustFldVal(f->fldName, value);
        const bool password = fsqlPassword(f);
        if (password && value.isEmpty()) {
            // The modify page leaves passwords empty: an empty one keeps the stored digest.
            if (display)
                display->insert(f->fldName, QStringLiteral("******"));
            continue;
        }
        if (value.isEmpty() && !fsqlMayBeEmpty(pDoc, f))
            return QString();
        if (!value.isEmpty() && !fsqlNormDate(pDoc, f, value))
            return QString();
        if (password && !f->inputCtrl.contains(QLatin1String("|notEnc")))
            value = CMD5Checksum::DigestHexOfText(value);
        QString shown = password ? QStringLiteral("******") : value;
        if (fsqlStarts(f->inputCtrl, "checkbox")) {
            if (value == QLatin1String("..")) {
                value = QStringLiteral(".");
                shown = QStringLiteral(".");
            } else if (value == QLatin1String("1")) {
                shown = QStringLiteral("√");
            }
        }
        if (display)
            display->insert(f->fldName, shown);
        if (value.isEmpty()) {
            set += u'[' + f->fldName + QStringLiteral("]=null,");
            continue;
        }
        QString literal;
        if (!fsqlLiteral(pDoc, f, value, literal))
            return QString();
        set += u'[' + f->fldName + QStringLiteral("]=") + literal + u',';
    }
    if (set == setHead || where == QLatin1String(" where "))
        return QString();
    set.chop(1);
    return set + where;
}
