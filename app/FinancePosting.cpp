#include "app/FinancePosting.h"

#include "app/BillRules.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpClock.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace kpfin {

DayBook bookOf(const QString &payType, const QString &accountId)
{
    if (payType.trimmed() == QStringLiteral("现金"))
        return {QStringLiteral("v_cashDayBook"), QString()};
    return {QStringLiteral("v_depositDayBook"), accountId};
}

bool readRecord(const QString &sql, Record *rec)
{
    CKpRs rs;
    if (!rs.GetRs(sql) || rs.IsEOF())
        return false;
    rec->clear();
    for (int i = 0; i < rs.GetFldCount(); ++i) {
        QString v;
        rs.GetFldVal(short(i), v);
        rec->insert(rs.GetFldName(i), v);
    }
    return true;
}

Record formRecord(CKpDOHooker *h, const QStringList &names)
{
    Record r;
    for (const QString &n : names)
        r.insert(n, getCtrl(h, n).trimmed());
    return r;
}

namespace {

int finRefuse(CKpDOHooker *h, const QString &text, bool inBox)
{
    return inBox ? kpbill::refuseInBox(text) : refuse(h, text);
}

}  // namespace

bool amountOf(CKpDOHooker *h, const Record &rec, const QString &col, const QString &caption, KpMoney *out, bool inBox)
{
    const QString text = rec.value(col).trimmed();
    if (KpMoney::parse(text, out))
        return true;
    finRefuse(h, QStringLiteral("%1：“%2” 不是有效的金额，请重新填写！").arg(caption, text), inBox);
    return false;
}

bool dateOf(CKpDOHooker *h, const Record &rec, const QString &col, const QString &caption, QString *out, bool inBox)
{
    const QString text = rec.value(col).trimmed();
    QDate d;
    if (parseDate(text, &d)) {
        *out = d.toString(QStringLiteral("yyyy-MM-dd"));
        return true;
    }
    finRefuse(h, QStringLiteral("%1：“%2” 不是有效的日期，请重新填写！").arg(caption, text), inBox);
    return false;
}

QString nowText() { return kp::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

int postDayBook(CKpDOHooker *h, const QString &mode, const QString &date, const QString &inTime, const QString &digest,
                const QString &billId, KpMoney amount, const QString &tblName, const DayBook &book,
                const QString &projectId, const QString &projectName)
{
    return PostDayBook(date, inTime, digest, billId, amount.toFixed(2), tblName, mode, book.table, book.account, QString(),
                       projectId, projectName, h);
}

int deleteBillRows(CKpDOHooker *h, const QString &ledger, const QString &tblName, const QString &billId)
{
    return exec(h, QStringLiteral("delete from %1 where tblName='%2' and billId='%3'").arg(ledger, q(tblName), q(billId)));
}

int consSiteStep(CKpDOHooker *h, const QString &tblName)
{
    const QString projDet = getCtrl(h, QStringLiteral("projDetId")).trimmed();
    QString site;
    if (!projDet.isEmpty() && !UpdateConsSiteText(projDet, site, tblName, h))
        return 0;
    setCtrl(h, QStringLiteral("consSite"), site);
    return 1;
}

}  // namespace kpfin

bool CKpFinanceFormBill::PostsNow() { return kpbill::postsNow(this, m_nBillDO); }

int CKpFinanceFormBill::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    if (kpbill::auditInForce(this, m_nBillDO))
        return 0;
    TrgInsteadDel(ok);
    if (*ok)
        *ok = Repost();
    return 0;
}
