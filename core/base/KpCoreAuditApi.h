// Answers the approval questions of the whole system and starts the approval record of a new bill.
// Stateless: every instance behaves the same.
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

namespace kp::html {
class HtmlDocument;
}

class CKpCoreAuditApi
{
public:
    // 1 when the approval feature is on and the object has a workflow.
    int IsDOSupportAudit(quint32 doid);
    // The object whose approval applies to doid (views name it with "assAuditDO=").
    int GetAssAuditDO(quint32 doid, quint32 &assDO);
    // A query that sees only approved bills when the object is approved.
    int CombinSqlWithAudit(quint32 doid, const QString &fields, const QString &table, const QString &where,
                           QString &sql, int &audited);
    // Who approves a step; with wrap the result is enclosed in commas.
    int GetNextAuditor(quint32 doid, const QString &billId, QString &auditorType, QString &dept, int wrap,
                       QString &auditor);
    int GetBillCurrAuditState(quint32 doid, const QString &billId, int &step, QString &auditorType,
                              QString &dept, QString &auditor, int *isAudited = nullptr, int *begun = nullptr);
    int IsBillBeginAudit(quint32 doid, const QString &billId);
    int IsBillAudited(quint32 doid, const QString &billId);
    // Starts the approval of a newly saved bill, inside the saver's transaction. The bill date is
    // read from page (with the row suffix) or else from values.
    int CreateAuditInfoForNewRec(quint32 doid, const QString &billId, QHash<QString, QString> *values,
                                 kp::html::HtmlDocument *page, const QString &suffix, int reset);
    // Queues a short message to each next approver (after the commit).
    int SendAuditNoticeSM(quint32 doid, const QString &billId, QString &auditors);

    // The bill-date text as it is stored: a year gets "-01-01", a year and month "-01"; empty
    // when it does not read as a date.
    static QString NormBillDate(const QString &value);
    // The condition on a bill's key: bare for numeric key types, else quoted.
    static QString KeyCdtn(quint32 doid, const QString &billId);
};
