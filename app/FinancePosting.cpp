/*
 * Posts finance bills to the ledgers and takes the postings back. Values are read by column name,
 * from a stored row or from the form; the check helpers refuse a bad one with a message, and the
 * posting helpers write day-book and site-cost rows. On a change the base bill first removes the
 * old posting and then calls Repost. Day-book bills send both directions through PostRows, told
 * apart by "ins" and "del": a new bill and a removal use the stored row, while Repost uses the
 * form.
 */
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

bool readRecord(const QString &sql, Record *rec) { return fetchRecord(sql, rec) > 0; }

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

bool formulaAmount(CKpDOHooker *h, const Record &rec, const QString &col, const QString &caption, KpMoney want,
                   const QString &formula, KpMoney *out, bool inBox)
{
    if (!amountOf(h, rec, col, caption, out, inBox))
        return false;
    // For 100 plus 5, want is 105: a stored 105 passes, while 100 is refused with 105 named in the
    // message. *out holds the parsed amount in both cases.
    if (*out == want)
        return true;  // an empty amount counts 0
    finRefuse(h, QStringLiteral("数据不满足“%1”：%2应为 %3，请重新填写！").arg(formula, caption, want.toString()), inBox);
    return false;
}

bool nonZero(CKpDOHooker *h, KpMoney amount, const QString &caption, bool inBox)
{
    if (!amount.isZero())
        return true;
    finRefuse(h, QStringLiteral("%1不能为 0，请重新填写！").arg(caption), inBox);
    return false;
}

bool offsetTotalGiven(CKpDOHooker *h, const Record &rec, const QString &detTable, const QString &id)
{
    if (!rec.value(QStringLiteral("ttlCgAgnst")).trimmed().isEmpty())
        return true;
    QString v;
    if (firstValue(QStringLiteral("select sum(chgAgnst) from %1 where payOutId='%2'").arg(detTable, q(id)), &v) < 0)
        return false;
    const KpMoney sum = KpMoney::fromDb(v);
    if (sum.isZero())
        return true;
    refuse(h, QStringLiteral("数据不满足“冲抵借款合计=本次冲抵之和”：冲抵借款合计应为 %1，请重新填写！").arg(sum.toString()));
    return false;
}

bool dateOf(CKpDOHooker *h, const Record &rec, const QString &col, const QString &caption, QString *out, bool inBox)
{
    const QString text = rec.value(col).trimmed();
    QDate d;
    if (parseDate(text, &d)) {
        *out = isoText(d);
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
    return PostDayBook(date, inTime, digest, billId, amount.toString(), tblName, mode, book.table, book.account, QString(),
                       projectId, projectName, h);
}

// The ledger is filtered by tblName as well as billId, so rows of another bill table with the same
// id stay.
int deleteBillRows(CKpDOHooker *h, const QString &ledger, const QString &tblName, const QString &billId)
{
    return exec(h, QStringLiteral("delete from %1 where tblName='%2' and billId='%3'").arg(ledger, q(tblName), q(billId)));
}

int consSiteStep(CKpDOHooker *h, const QString &tblName)
{
    const QString projDet = getCtrl(h, QStringLiteral("projDetId")).trimmed();
    QString site;
    // On failure the form's consSite is left as it was, since the return comes before setCtrl.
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
    // The key has to be taken first because the day-book removal finds the bill by m_strRowID.
    // Repost runs only when the removal left *ok set, so new rows are not added on top of old
    // ones.
    TakeFormKey();
    TrgInsteadDel(ok);
    if (*ok)
        *ok = Repost();
    return 0;
}

namespace kpfin {

int firstValue(const QString &sql, QString *out)
{
    CKpRs rs;
    if (!rs.GetRs(sql))
        return -1;
    if (rs.IsEOF())
        return 0;
    rs.GetFldVal(short(0), *out);
    return 1;
}

int fetchRecord(const QString &sql, Record *rec)
{
    CKpRs rs;
    if (!rs.GetRs(sql))
        return -1;
    if (rs.IsEOF())
        return 0;
    // Cleared only once a row is there, so after 0 or -1 the caller's record keeps its earlier
    // contents.
    rec->clear();
    for (int i = 0; i < rs.GetFldCount(); ++i) {
        QString v;
        rs.GetFldVal(short(i), v);
        rec->insert(rs.GetFldName(i), v);
    }
    return 1;
}

int refreshInTime(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &id, const QString &now)
{
    return exec(h, QStringLiteral("update %1 set inTime='%2' where %3='%4'").arg(table, now, keyCol, q(id)));
}

int undoWithNewTime(CKpDOHooker *h, int *ok, const QString &table, const QString &keyCol)
{
    *ok = 1;
    // The removal comes first so that one which reads the stored inTime, as the day-book bill's
    // does, still sees the old time.
    h->TrgInsteadDel(ok);
    if (*ok && !refreshInTime(h, table, keyCol, h->m_strRowID, nowText()))
        *ok = 0;
    return 0;
}

int postSiteCost(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &caption, const QString &id,
                 const QString &date, const QString &projectId, const QString &cols, const QString &vals)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projDetId from %1 where %2='%3'").arg(table, keyCol, q(id))))
        return 0;
    QString det;
    if (!rs.IsEOF())
        rs.GetFldVal(short(0), det);
    rs.Close();
    // No row or an empty detail means there is no site cost and counts as success; a detail that
    // is no number fails, because it is written unquoted.
    if (det.trimmed().isEmpty())
        return 1;
    if (!isIntText(det))
        return 0;
    // cols and vals are inserted as they are given and must match each other in count and order.
    return exec(h, QStringLiteral("insert into v_consSiteCost(tblName,costDate,billType,billId,projectId,projDetId,%1) values ('%2','%3','%4','%5','%6',%7,%8)")
                       .arg(cols, table, date, caption, q(id), q(projectId), QString::number(det.trimmed().toLongLong()), vals));
}

}  // namespace kpfin


// A numeric key 42 gives the select text plus 42, and one that is no number gives an empty text,
// which the callers treat as a failure. A text key gets only the closing quote here, since select
// already ends with the opening one.
QString CKpDayBookBill::SelectSql() const
{
    const QString id = m_strRowID.trimmed();
    if (m_names.numericKey)
        return isIntText(id) ? m_names.select + QString::number(id.toLongLong()) : QString();
    return m_names.select + q(id) + u'\'';
}

int CKpDayBookBill::PostRows(const kpfin::Record &r, const QString &mode, const QString &inTime)
{
    QString date;
    QList<kpfin::DayRow> rows;
    if (!Rows(r, &date, &rows))
        return 0;
    // The zero check is skipped for "del", so a stored bill of 0 can still be removed; it looks at
    // the first row only.
    if (mode == QLatin1String("ins") && !m_names.amountCaption.isEmpty() && !rows.isEmpty()
        && !kpfin::nonZero(this, rows.first().amount, m_names.amountCaption))
        return 0;
    const QString id = m_names.numericKey ? QString::number(m_strRowID.trimmed().toLongLong()) : m_strRowID;
    for (const kpfin::DayRow &row : rows)
        if (!kpfin::postDayBook(this, mode, date, inTime, mode == QLatin1String("ins") ? row.digest : QString(), id, row.amount, m_names.table,
                                row.book, row.projectId, row.projectName))
            return 0;
    return 1;
}

int CKpDayBookBill::TrgForIns()
{
    // 1 here means there is nothing to post yet: when approval finishes, TrgForFinishAudit calls
    // this method again to post.
    if (!PostsNow())
        return 1;
    const QString sql = SelectSql();
    kpfin::Record r;
    if (sql.isEmpty() || kpfin::fetchRecord(sql, &r) <= 0)
        return 0;
    return PostRows(r, QStringLiteral("ins"), EntryTime(r, QString()));
}

int CKpDayBookBill::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!PostsNow())
        return 0;
    const QString sql = SelectSql();
    kpfin::Record r;
    const int found = sql.isEmpty() ? -1 : kpfin::fetchRecord(sql, &r);
    // The outcome goes through *ok; the return value is 0 either way. A failed query or unusable
    // key (-1) fails, and a missing row (0) fails unless missingIsNothing is set.
    if (found < 0 || (found == 0 && !m_names.missingIsNothing))
        *ok = 0;
    else if (found > 0 && !PostRows(r, QStringLiteral("del"), EntryTime(r, QString())))
        *ok = 0;
    return 0;
}

void CKpDayBookBill::TakeFormKey()
{
    if (m_names.keyFromForm)
        m_strRowID = getCtrl(this, m_names.keyCol).trimmed();
}

int CKpDayBookBill::Repost()
{
    const kpfin::Record r = kpfin::formRecord(this, m_names.formCols);
    QString now;
    // Without refreshInTime, now stays empty and the default EntryTime uses the form's inTime, so
    // formCols must then include it.
    if (m_names.refreshInTime) {
        now = kpfin::nowText();
        if (!kpfin::refreshInTime(this, m_names.table, m_names.keyCol, m_strRowID, now))
            return 0;
    }
    return PostRows(r, QStringLiteral("ins"), EntryTime(r, now));
}
