#include "core/forms/FormalID.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpHookerServices.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "platform/db/DbConnection.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

QString formalIdQuote(const QString &v)
{
    return CKpString::QuoteValue(v);
}

QString pageOrMap(kp::html::HtmlDocument *doc, const QHash<QString, QString> *values, const QString &name)
{
    if (doc)
        return KP_PageValue(doc, name);
    return values ? values->value(name) : QString();
}

// A date typed on a page: year first ("-", "/" or "." between), or the locale's short form.
bool parseBillDate(const QString &text, QDate &out)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:\\s.*)?$"));
    const auto m = re.match(text);
    if (m.hasMatch()) {
        out = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return out.isValid();
    }
    out = QLocale().toDate(text.trimmed(), QLocale::ShortFormat);
    return out.isValid();
}

const char *const kSeqTable = "create table _tq_billIdSeq (seqKey text(255) not null primary key, lastNo long)";

// The number after max(floor, the last one reserved under key); false when it cannot be reserved.
bool reserveNumber(const QString &key, qint64 floor, qint64 &number)
{
    const QString k = formalIdQuote(key);
    for (int attempt = 0; attempt < 4; ++attempt) {
        KpLocalTrans lt(QStringLiteral("kpFormalID"));
        if (!lt.ok())
            return false;
        DbRows rows;
        DbError err;
        if (!lt.conn()->query(QStringLiteral("select lastNo from _tq_billIdSeq where seqKey='%1'").arg(k), &rows, &err)) {
            lt.rollback();
            // made here, or by another connection meanwhile
            KpLocalTrans mk(QStringLiteral("kpFormalIDTbl"));
            if (mk.exec(QString::fromLatin1(kSeqTable)))
                mk.commit();
            continue;
        }
        bool ok;
        if (rows.isEOF()) {
            ok = lt.exec(QStringLiteral("insert into _tq_billIdSeq (seqKey,lastNo) values ('%1',%2)").arg(k).arg(floor + 1));
        } else {
            ok = lt.exec(QStringLiteral("update _tq_billIdSeq set lastNo=(case when lastNo<%2 then %2 else lastNo end)+1 where seqKey='%1'")
                             .arg(k)
                             .arg(floor));
        }
        if (!ok)
            continue;  // another connection made the row first
        rows = DbRows();
        if (!lt.conn()->query(QStringLiteral("select lastNo from _tq_billIdSeq where seqKey='%1'").arg(k), &rows, &err)
            || rows.isEOF())
            return false;
        number = rows.value(0).toLongLong();
        return lt.commit();
    }
    return false;
}

} // namespace

bool KP_ReserveNumber(const QString &key, qint64 floor, qint64 &number)
{
    return reserveNumber(key, floor, number);
}

namespace {

int failed(const QString &text)
{
    KP_FormInfoBox(text);
    return 0;
}

} // namespace

int GetFormalID(quint32 doid, kp::html::HtmlDocument *doc, QString &id, const QString &rowSuffix,
                QStringList *batchIDs, const QHash<QString, QString> *values)
{
    id.clear();
    {
        CKpRs rs;
        if (!GetDOFields(doid) && !EnsureDOLoaded(int(doid), rs))
            return 0;
    }
    _st_adbdd_field_ *head = GetDOFields(doid);
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!head || !blk)
        return 0;
    if (va && va->hooker) {
        int result = 0;
        if (va->hooker->GetFormalIDForJet(id, rowSuffix, batchIDs, &result) == 1)
            return result;
        id.clear();
    }

    QString prefix, dateSource, lenText;
    int len = 0;
    if (KP_FindDOByName(QStringLiteral("idInfo")) >= 0) {
        QString P = GetDOSpecialAttr(doid, QStringLiteral("AICfgPre"));
        if (P.isEmpty())
            P = blk->tableName;
        lenText = g_mapIdInfo.value(P + QStringLiteral("Len"));
        if (!lenText.isEmpty()) {
            len = KP_Atoi(lenText);
            prefix = g_mapIdInfo.value(P + QStringLiteral("Pre")) + u'-';
            dateSource = g_mapIdInfo.value(P + QStringLiteral("Date"));
            if (!dateSource.isEmpty()) {
                prefix += g_mapIdInfo.value(P + QStringLiteral("Type"));
                if (len >= 1)
                    prefix += u'-';
            }
        }
    }
    if (lenText.isEmpty()) {
        prefix = GetDOSpecialAttr(doid, QStringLiteral("billIdPrefix"));
        len = KP_Atoi(GetDOSpecialAttr(doid, QStringLiteral("billIdOrderLen")));
        if (prefix.isEmpty() && len <= 0) {
            KP_FormInfoBox(QStringLiteral("无法得到 %1 的 ID 配置信息，以致无法生成正式 ID 。").arg(va ? va->caption : blk->tableName));
            return 0;
        }
        for (const _st_adbdd_field_ *f = head; f; f = f->next)
            if (f->dataType.contains(QLatin1String("|beBillDate"))) {
                dateSource = f->fldName;
                break;
            }
    }

    if (!dateSource.isEmpty()) {
        QDateTime when;
        if (dateSource == QLatin1String("sysDate")) {
            when = QDateTime::currentDateTime();
        } else {
            const _st_adbdd_field_ *df = FindField(head, dateSource);
            const bool month = df && df->dataType.left(5).compare(QLatin1String("month"), Qt::CaseInsensitive) == 0;
            const QString element = rowSuffix.isEmpty() ? dateSource : dateSource + u'_' + rowSuffix;
            QString text = pageOrMap(doc, values, element);
            if (text.trimmed().isEmpty())
                return failed(QStringLiteral("没有填写“%1”，无法生成正式 ID ").arg(df ? df->fldCNName : dateSource));
            if (month)
                text += QStringLiteral("-01");
            QDate d;
            if (!parseBillDate(text, d))
                return failed(QStringLiteral("日期 %1 的格式不正确，无法生成正式 ID ").arg(text));
            when = QDateTime(d, QTime(0, 0));
        }
        prefix = KP_StrfTime(when, prefix);
    }

    const KpFormEnv env = KP_FormEnv();
    if (env.soDOID && doid != env.soDOID && env.soInBillId) {
        const _st_adbdd_field_ *soKey = GetDOFields(env.soDOID);
        const _st_adbdd_field_ *f = soKey ? FindField(head, soKey->fldName) : nullptr;
        if (f && !f->fkCfg.contains(QLatin1String("|multiSelect|"))) {
            const QString v = doc ? KP_PageValue(doc, rowSuffix.isEmpty() ? f->fldName : f->fldName + u'_' + rowSuffix)
                                  : (values ? values->value(f->fldName) : QString());
            if (!v.isEmpty())
                prefix = v.mid(v.lastIndexOf(u'-') + 1) + u'-' + prefix;
        }
    }

    const QString keyCol = head->fldName;
    if (len <= 0) {
        if (prefix.isEmpty())
            return failed(QStringLiteral("无法得到 %1 的 ID 配置信息，以致无法生成正式 ID 。").arg(va ? va->caption : blk->tableName));
        // The same date gives the same number: a number already stored is not handed out again.
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select %1 from %2 where %1='%3'").arg(keyCol, blk->tableName, formalIdQuote(prefix)), 0, 1, 1, 1))
            return 0;
        if (!rs.IsEOF())
            return failed(QStringLiteral("正式 ID %1 已经存在，无法生成新的正式 ID 。").arg(prefix));
        id = prefix;
        return 1;
    }

    qint64 number = 0;
    bool fromBatch = false;
    if (batchIDs && !batchIDs->isEmpty()) {
        QString candidate;
        if (prefix.isEmpty()) {
            candidate = batchIDs->last();
        } else {
            for (qsizetype i = batchIDs->size() - 1; i >= 0; --i) {
                const QString &b = batchIDs->at(i);
                if (b.size() >= prefix.size() && b.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0) {
                    candidate = b;
                    break;
                }
            }
        }
        if (!candidate.isEmpty()) {
            number = KP_Atoi(candidate.mid(prefix.size())) + 1;
            fromBatch = true;
        }
    }
    if (!fromBatch) {
        const qsizetype E = prefix.size() + len;
        const QString sql = prefix.isEmpty()
                                ? QStringLiteral("select %1 from %2 where  len(%1)=%3 order by %1 desc").arg(keyCol, blk->tableName).arg(E)
                                : QStringLiteral("select %1 from %2 where %1 like '%3%' and len(%1)=%4 order by %1 desc")
                                      .arg(keyCol, blk->tableName, formalIdQuote(prefix))
                                      .arg(E);
        CKpRs rs;
        if (!rs.GetRs(sql, 0, 1, 1, 1))
            return 0;
        number = 1;
        // "like" also lets "_" and "%" of the prefix match other characters: the first row that
        // really begins with the prefix counts.
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString last;
            if (!rs.GetFldVal(short(0), last))
                return 0;
            if (last.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0) {
                number = KP_Atoi(last.mid(prefix.size())) + 1;
                break;
            }
        }
    }
    // The reservation keeps numbers handed out but not yet saved (or saved on another connection).
    qint64 reserved = 0;
    if (!reserveNumber(blk->tableName + u'|' + prefix, number - 1, reserved))
        return failed(QStringLiteral("无法保留 %1 的正式 ID ，以致无法生成正式 ID 。").arg(va ? va->caption : blk->tableName));
    QString n = QString::number(reserved);
    CKpString::PadStrToStr(n, QStringLiteral("0"), quint32(len));
    id = prefix + n;
    return 1;
}

void KP_InstallFormServices()
{
    KP_HookerServices().formalIdForJet = [](quint32 doid, QString &out, const QString &suffix, QStringList *issued,
                                            QHash<QString, QString> *values) {
        return GetFormalID(doid, nullptr, out, suffix, issued, values);
    };
}
