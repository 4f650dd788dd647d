#include "core/app/KpDOHooker.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

const QStringList &KpHookCmd::all()
{
    static const QStringList cmds{
        canDelDQRec, CtmCheckIfInfoUsed, CtmCheckIfInfoUsedByDO, AdjustFldValForUsedBy,
        OnFKUpd, OnFKUpdForDO, OnFKUpdForFld, cannotCancelAudit, msgForInvalidFK,
        canAppendDTRec, GetAttSTFields, readCard, phoneCalled, RCAddCtrlValSet,
        PCAddCtrlValSet, onMsgSent, ctmFKInfo, isDetRecUpdRO, afterAutoLoad, addAuditorType,
        setFKSrcDOForImgFld, topBarCustom, setAuditFunction, setAttachFunction,
        getNextAuditor, getMobileOfUser};
    return cmds;
}

CKpDOHooker::CKpDOHooker() = default;

CKpDOHooker::~CKpDOHooker() = default;

QString CKpDOHooker::GetRuntimeClass() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && name ? name : mangled);
    std::free(name);
    return result;
}

void CKpDOHooker::Init(const _st_kpDOHook *pHook)
{
    m_stDOHook = pHook ? *pHook : _st_kpDOHook{};
    m_nPageKind = m_stDOHook.nPageKind;
    m_strRowID.clear();
    m_strRowIdx.clear();
    m_strRealRowIdx.clear();
}

int CKpDOHooker::IsUpdRO() { return 0; }

int CKpDOHooker::OnFunc(QString &, QStringList &) { return 1; }

int CKpDOHooker::SetStatClause(const QString &, QString &clause, int *handled)
{
    clause.clear();
    if (handled)
        *handled = 0;
    return 0;
}

int CKpDOHooker::SetAddiFKCdtn(quint32, QString &cond)
{
    cond.clear();
    return 0;
}

QString CKpDOHooker::GetInpExtJs() { return QString(); }

QString CKpDOHooker::GetMdfyExtJs() { return QString(); }

int CKpDOHooker::IgnoreField(_st_adbdd_field_ *, int) { return 0; }

int CKpDOHooker::IsAddRsFieldIdx(_st_adbdd_field_ *) { return 1; }

int CKpDOHooker::IsFieldUpdRO(_st_adbdd_field_ *) { return 0; }

int CKpDOHooker::GetFNTdHtml(QString &, _st_adbdd_field_ *, QString &, QString &, QString &, int, int)
{
    return 0;
}

int CKpDOHooker::GetFVTdHtml(QString &, _st_adbdd_field_ *, QString &, QString &, QString &, int, int)
{
    return 0;
}

int CKpDOHooker::ProcInsert(QString &, QString &, _st_adbdd_field_ *, QStringList &) { return 0; }

int CKpDOHooker::ProcUpdate(QString &, QString &, _st_adbdd_field_ *, QStringList &) { return 0; }

int CKpDOHooker::ProcQryCdtnField(QString &, QString &, _st_adbdd_field_ *, quint32) { return 0; }

int CKpDOHooker::GetFormalIDForJet(QString &, const QString &, QStringList *, int *) { return 0; }

void CKpDOHooker::AdjustFldVal(const QString &, QString &) {}

int CKpDOHooker::VerifyBeforeCreateSql() { return 1; }

int CKpDOHooker::VerifyIns() { return 1; }

int CKpDOHooker::VerifyUpd() { return 1; }

int CKpDOHooker::VerifyDel() { return 1; }

int CKpDOHooker::OnMDDelBegin() { return 1; }

int CKpDOHooker::OnMDUpdBegin() { return 1; }

int CKpDOHooker::TrgInsteadIns(int *ok)
{
    if (ok)
        *ok = 1;
    return 0;
}

int CKpDOHooker::TrgInsteadUpd(int *ok)
{
    if (ok)
        *ok = 1;
    return 0;
}

int CKpDOHooker::TrgInsteadDel(int *ok)
{
    if (ok)
        *ok = 1;
    return 0;
}

int CKpDOHooker::TrgForIns() { return 1; }

int CKpDOHooker::TrgForUpd() { return 1; }

int CKpDOHooker::TrgForDel() { return 1; }

int CKpDOHooker::TrgForBeginAudit() { return 1; }

int CKpDOHooker::TrgForFinishAudit() { return 1; }

int CKpDOHooker::TrgForAbortAudit() { return 1; }

int CKpDOHooker::TrgCancelFinishAudit() { return 1; }

int CKpDOHooker::TrgForAppendDTRec() { return 1; }

int CKpDOHooker::SetSaveTip(int *) { return 0; }

int CKpDOHooker::ProvideInpPrint() { return 1; }

int CKpDOHooker::ProvideQryPrint() { return 1; }

int CKpDOHooker::ProvideMdfyPrint() { return 1; }

int CKpDOHooker::PrintFieldArray(_st_PrintFields *, quint32)
{
    // Needs a print device context bound; nothing is printed without one.
    return 0;
}

int CKpDOHooker::GetInputPageCount(quint32 *) { return 0; }

int CKpDOHooker::PrintInput(quint32) { return 0; }

int CKpDOHooker::AddBtnBeforeDefBtn(const QString &, const QString &, QStringList &) { return 0; }

int CKpDOHooker::AddBtnBeforeDefBtn(const QString &, const QString &, quint32 &, QString &, QString &)
{
    return 0;
}

void CKpDOHooker::CallCtmID(QWidget *, quint32) {}

int CKpDOHooker::GetSpeparatorMemo(QString &, int *, int *, int *) { return 0; }

int CKpDOHooker::SetBillInpHead(_st_dhAddInfoParam *) { return 0; }

int CKpDOHooker::SetBillUpdHead(_st_dhAddInfoParam *) { return 0; }

int CKpDOHooker::SetBillInpFoot(_st_dhAddInfoParam *) { return 0; }

int CKpDOHooker::SetBillUpdFoot(_st_dhAddInfoParam *) { return 0; }

int CKpDOHooker::SetBillInpTitle(_st_dhAddInfoParam *) { return 0; }

int CKpDOHooker::SetBillUpdTitle(_st_dhAddInfoParam *) { return 0; }

int CKpDOHooker::SetAutoLoadSql(QString &) { return 0; }

int CKpDOHooker::CtmInit() { return 0; }

int CKpDOHooker::CommonProc(const QString &, QStringList &, QStringList &) { return 0; }
