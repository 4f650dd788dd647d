// The cost-control configuration, the customers' renames in the day books and the maintenance
// records that solve customer complaints.
#include "app/project/DHCustomer.h"

#include "app/BillRules.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace {

// Writes the default cost-control row and its form note, serves two customer commands, and keeps
// complaints in step with their maintenance records. For maintenance records, TrgForIns solves the
// complaint from the stored record and TrgInsteadDel reopens it. A change runs both halves in
// order: it reopens through TrgInsteadDel, then solves again from the page's values. Withdrawing
// an approval reuses the deletion path.
constexpr quint32 kMainteDO = 434;
const QString kMainteSolved = QStringLiteral("已解决");

// A maintenance record as stored: -1 failed, 0 none, 1 read.
int mainteRead(const QString &id, QString *date, QString *complId, QString *state)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select mainteDate,complId,mainteCondit from mainteRecord where mainteId='%1'").arg(q(id))))
        return -1;
    if (rs.IsEOF())
        return 0;
    rs.GetFldVal(short(0), *date);
    rs.GetFldVal(short(1), *complId);
    rs.GetFldVal(short(2), *state);
    return 1;
}

// The complaint solved on the date (a date text; empty: no date). 0 when the date is none or the
// statement fails.
int mainteSolve(CKpDOHooker *h, const QString &date, const QString &complId, const QString &state)
{
    // Null has to stand bare in the statement, so the # marks are added just for a real date: 5
    // March 2024 becomes #2024-03-05#.
    QString when = QStringLiteral("null");
    if (!date.trimmed().isEmpty()) {
        QDate d;
        if (!parseDate(date, &d))
            return 0;
        when = QStringLiteral("#%1#").arg(d.toString(QStringLiteral("yyyy-MM-dd")));
    }
    return exec(h, QStringLiteral("UPDATE custCompl set factSolveDate = %1,solveCondit = '%2' where complId = '%3'")
                       .arg(when, q(state), q(complId)));
}

}  // namespace

int CDHCostPlanCfg::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    // HTML collapses ordinary blanks and tabs, so the indentation of the two lines is built from
    // non-breaking spaces, 13 for the first and 24 for the second.
    QString nbsp13, nbsp24;
    for (int i = 0; i < 13; ++i)
        nbsp13 += QStringLiteral("&nbsp;");
    for (int i = 0; i < 24; ++i)
        nbsp24 += QStringLiteral("&nbsp;");
    param->strText = nbsp13 + QStringLiteral("\t\t<b>说明：</b>劳务分包、专业分包、措施项目分包的控制方式与具体合同的合同类型有关。<br>\t\t")
                     + nbsp24
                     + QStringLiteral("\t\t如：“单价合同”只控制对应子项目的单价；“总价合同”只控制对应子项目的总价，如果没有指定“合同类型”则不做任何控制。");
    return 1;
}

int CDHCostPlanCfg::CtmInit()
{
    // Emptying the table first keeps the configuration at a single row when this runs again.
    Execute(QStringLiteral("delete from [costPlanCfg]"), 0);
    Execute(QStringLiteral("insert into costPlanCfg (laborUse,subletUse,sltContUse,processUse,finishUse,measureUse,msuContUse,manage) "
                           "values ('否','否','否','否','否','否','否','不做限制')"),
            0);
    return 1;
}

int CDHCustomer::CommonProc(const QString &cmd, QStringList &in, QStringList &out)
{
    if (cmd == KpHookCmd::phoneCalled) {
        // the text of the call notice for the customer found
        CKpRs rs;
        if (in.isEmpty() || !rs.GetRs(QStringLiteral("select custType,contact,address from customer where custId='%1'").arg(q(in.first())), 0, 1, 1, 1)
            || rs.IsEOF())
            return 0;
        QString type, contact, address;
        rs.GetFldVal(short(0), type);
        rs.GetFldVal(short(1), contact);
        rs.GetFldVal(short(2), address);
        out << QStringLiteral("客户类别：%1\r\n\r\n联系人：%2\r\n\r\n地址：%3\r\n\r\n").arg(type, contact, address);
        return 1;
    }
    if (cmd.compare(KpHookCmd::OnFKUpd, Qt::CaseInsensitive) != 0)
        return 0;
    QString oldName;
    // The old name comes from the table and the new one from the page, so this must run while the
    // customer's row still holds the old name. A failed read or rename puts "-1" into out and
    // returns 1; an unknown customer or a finished rename returns 0 with out untouched.
    const int found = first(QStringLiteral("select custName from customer where custId='%1'").arg(q(m_strRowID)), &oldName);
    if (found < 0) {
        out << QStringLiteral("-1");
        return 1;
    }
    if (found == 0)
        return 0;
    if (!RenameInDayBookDigests(oldName, getCtrl(this, QStringLiteral("custName")), this)) {
        out << QStringLiteral("-1");
        return 1;
    }
    return 0;
}

int CDHMainteRecord::TrgForIns()
{
    if (!kpbill::postsNow(this, kMainteDO))
        return 1;
    QString date, complaint, state;
    if (mainteRead(m_strRowID, &date, &complaint, &state) <= 0)
        return 0;
    // A record in another state leaves its complaint as it is and still counts as success.
    if (state != kMainteSolved)
        return 1;
    return mainteSolve(this, date, complaint, state);
}

int CDHMainteRecord::TrgInsteadDel(int *ok)
{
    if (!kpbill::postsNow(this, kMainteDO))
        return 0;
    QString date, complaint, state;
    if (mainteRead(m_strRowID, &date, &complaint, &state) <= 0) {
        *ok = 0;
        return 0;
    }
    if (state == kMainteSolved
        && !exec(this, QStringLiteral("UPDATE custCompl set factSolveDate = null,solveCondit = '未解决' where complId = '%1'").arg(q(complaint))))
        *ok = 0;
    return 0;
}

int CDHMainteRecord::TrgInsteadUpd(int *ok)
{
    if (!kpbill::postsNow(this, kMainteDO))
        return 0;
    // the page's key (the framework's own when the page shows none)
    const QString id = getCtrl(this, QStringLiteral("mainteId")).trimmed();
    // TrgInsteadDel reads the record by m_strRowID, so the key must be set before that call.
    if (!id.isEmpty())
        SetRowID(id);
    // Undoes the stored state first. If the record moves from complaint A to complaint B, A is
    // reopened here and B is solved below.
    TrgInsteadDel(ok);
    if (!*ok)
        return 0;
    const QString date = getCtrl(this, QStringLiteral("mainteDate"));
    const QString state = getCtrl(this, QStringLiteral("mainteCondit"));
    const QString complaint = getCtrl(this, QStringLiteral("complId"));
    // The new values are taken from the page, as the stored record was just used for the old ones.
    // With an approval in force the work ends after the reopening; TrgForFinishAudit solves the
    // complaint through TrgForIns.
    if (kpbill::auditInForce(this, kMainteDO) || state != kMainteSolved)
        return 0;
    QDate d;
    if (!parseDate(date, &d)) {
        *ok = kpbill::refuseAt(this, QStringLiteral("“维修日期”的格式不正确，请重新填写！"), QStringLiteral("mainteDate"));
        return 0;
    }
    *ok = mainteSolve(this, date, complaint, state);
    return 0;
}

int CDHMainteRecord::TrgCancelFinishAudit()
{
    // Starts at 1 because TrgInsteadDel writes *ok just on failure.
    int ok = 1;
    TrgInsteadDel(&ok);
    return ok;
}
