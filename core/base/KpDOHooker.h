// Base class of every business-rule object (hooker). The framework calls the virtual
// operations below at fixed points of a page's or a record's life; each default is what
// the framework does for a data object without rules.
#pragma once

#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpRs.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <utility>

class QWidget;
class DbRows;
struct _stViewOpenParam;
namespace kp::html {
class HtmlDocument;
}
class CDC;
class CAdvListCtrl;
struct _st_adbdd_field_;

// Page kinds of _st_kpDOHook::nPageKind.
enum : int {
    KP_PK_INPUT = 0,
    KP_PK_BATINP = 1,
    KP_PK_QUERY = 2,
    KP_PK_DETAIL_QUERY = 3,
    KP_PK_MODIFY = 4,        // also the detail page
    KP_PK_STAT = 5,
};

// Binding to the page a hooker serves, handed to Init before each use.
struct _st_kpDOHook
{
    int nPageKind = 0;
    kp::html::HtmlDocument *pDocInter = nullptr;  // the page, or null without a page
    CDC *pDC = nullptr;                 // only while printing
    QWidget *pView = nullptr;           // the view serving the page
    CAdvListCtrl *pListCtrl = nullptr;  // the view's record list on list pages
};

// Parameter of the head, foot and title operations.
struct _st_dhAddInfoParam
{
    int bWrap = 0;           // wrap the text in the headAndFootAddInfo font
    int nReserved1 = 0;
    int bReplace = 0;        // head/foot: drop the text; title: use it even on a 0 result
    int nReserved2 = 0;
    QString strText;         // HTML, at most 512 characters
};

// One positioned text for PrintFieldArray.
struct _st_PrintFields
{
    QString spec;            // text, or "db.table.column", or "doc.control.attr[.part]"
    double x = 0;            // cm from the left
    double y = 0;            // cm from the top
    int fontWeight = 0;
    int fontHeight = 0;      // logical units of the twips mapping
    QString fontFace;        // at most 31 characters used
};

// Commands of the CommonProc channel.
namespace KpHookCmd {
inline const QString canDelDQRec = QStringLiteral("canDelDQRec");
inline const QString CtmCheckIfInfoUsed = QStringLiteral("CtmCheckIfInfoUsed");
inline const QString CtmCheckIfInfoUsedByDO = QStringLiteral("CtmCheckIfInfoUsedByDO");
inline const QString AdjustFldValForUsedBy = QStringLiteral("AdjustFldValForUsedBy");
inline const QString OnFKUpd = QStringLiteral("OnFKUpd");
inline const QString OnFKUpdForDO = QStringLiteral("OnFKUpdForDO");
inline const QString OnFKUpdForFld = QStringLiteral("OnFKUpdForFld");
inline const QString cannotCancelAudit = QStringLiteral("cannotCancelAudit");
inline const QString msgForInvalidFK = QStringLiteral("msgForInvalidFK");
inline const QString canAppendDTRec = QStringLiteral("canAppendDTRec");
inline const QString GetAttSTFields = QStringLiteral("GetAttSTFields");
inline const QString readCard = QStringLiteral("readCard");
inline const QString phoneCalled = QStringLiteral("phoneCalled");
inline const QString RCAddCtrlValSet = QStringLiteral("RCAddCtrlValSet");
inline const QString PCAddCtrlValSet = QStringLiteral("PCAddCtrlValSet");
inline const QString onMsgSent = QStringLiteral("onMsgSent");
inline const QString ctmFKInfo = QStringLiteral("ctmFKInfo");
inline const QString isDetRecUpdRO = QStringLiteral("isDetRecUpdRO");
inline const QString afterAutoLoad = QStringLiteral("afterAutoLoad");
inline const QString addAuditorType = QStringLiteral("addAuditorType");
inline const QString verifyAuditCfgRow = QStringLiteral("verifyAuditCfgRow");
inline const QString setFKSrcDOForImgFld = QStringLiteral("setFKSrcDOForImgFld");
inline const QString topBarCustom = QStringLiteral("topBarCustom");
inline const QString setAuditFunction = QStringLiteral("setAuditFunction");
inline const QString setAttachFunction = QStringLiteral("setAttachFunction");
inline const QString getNextAuditor = QStringLiteral("getNextAuditor");
inline const QString getMobileOfUser = QStringLiteral("getMobileOfUser");

// Every command above, in table order.
const QStringList &all();
} // namespace KpHookCmd

class CKpDOHooker
{
public:
    CKpDOHooker();
    CKpDOHooker(const CKpDOHooker &) = delete;
    CKpDOHooker &operator=(const CKpDOHooker &) = delete;

    // Run-time class name of the object ("CDHStaff").
    QString GetRuntimeClass() const;

    // Binding and row context (set by the framework before the calls).
    void Init(const _st_kpDOHook *pHook);
    void SetRowID(QString id) { m_strRowID = std::move(id); }
    void SetMainDORowID(QString id) { m_strMainDORowID = std::move(id); }
    void SetRowIdx(QString idx) { m_strRowIdx = std::move(idx); }
    void SetRealRowIdx(QString idx) { m_strRealRowIdx = std::move(idx); }
    void SetDeledID(QString ids) { m_strDeledID = std::move(ids); }
    void SetForBatInp(int b) { m_bForBatInp = b; }
    int GetForBatInp() const { return m_bForBatInp; }
    // Keys of a delete statement's " in (...)" list, without the brackets.
    void ParseDeledID(const QString &sql);
    int AutoCreateSynStmt() { return 1; }

    // Controls of the page (with the row suffix "%s_%s" while a detail row is processed), or of
    // the value map in map mode.
    int SetCtrlAttr(const QString &name, const QString &attr, const QString &value);
    QString GetCtrlAttr(const QString &name, const QString &attr = QString());
    // The main form's control (no row suffix).
    QString GetMainCtrlAttr(const QString &name, const QString &attr = QString());
    int SetFocus(const QString &name);
    int IsCtrlExist(const QString &name);
    // Detail rows of a detail object on the page ("maxRowIdx_%d"); always read from the page.
    int GetMaxRowIdx(quint32 doid);

    // The system's database (the global agent).
    int Execute(const QString &sql, int flag = 0);
    int BeginTrans();
    int RollbackTrans();
    int CommitTrans();
    int GetRs(const QString &sql, DbRows &rs, unsigned cursorType = 0, unsigned lockType = 1, unsigned options = 1);
    int InsSynStmt(const QString &stmt, const QString &siteId = QString());
    // Runs a stored procedure of the system on a worker thread; arguments are SQL literals
    // (numbers, NULL or quoted texts). Null when it cannot be started.
    QThread *TriggerDbOper(const QString &proc, const QStringList &args);

    // The logged-in user's right on a data object ("add", "del", "upd", "qry", "prn_bill",
    // "prn_stat", "export", "qryOther", "updOther", "delOther", "import", "no", "all").
    int HasRight(quint32 doid, const QString &right);
    static int HasRightMasks(quint32 granted, quint32 controlled, const QString &right);
    // The branches chosen at login: quoted keys (byKey) or names, "''" when none.
    void GetSOSel(QString &out, int byKey);
    void GetSOSelSa(QStringList &keys, QStringList &names);
    int RegFP(QWidget *view, void *param);
    int OpenBillWnd(QWidget *view, const _stViewOpenParam *param, quint32 doid);
    // The text a print field prints; 0 when the record is skipped.
    int GetPrintFieldText(const _st_PrintFields &field, QString &text);

    // Virtual operations, in the framework's order.
    virtual ~CKpDOHooker();
    virtual int IsUpdRO();
    virtual int OnFunc(QString &cmd, QStringList &args);
    virtual int SetStatClause(const QString &kind, QString &clause, int *handled);
    virtual int SetAddiFKCdtn(quint32 doid, QString &cond);
    virtual QString GetInpExtJs();
    virtual QString GetMdfyExtJs();
    virtual int IgnoreField(_st_adbdd_field_ *field, int forInput);
    virtual int IsAddRsFieldIdx(_st_adbdd_field_ *field);
    virtual int IsFieldUpdRO(_st_adbdd_field_ *field);
    virtual int GetFNTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &span1,
                            QString &span2, int input, int readOnly);
    virtual int GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &span1,
                            QString &span2, int input, int readOnly);
    virtual int ProcInsert(QString &columns, QString &values, _st_adbdd_field_ *field,
                           QStringList &statements);
    virtual int ProcUpdate(QString &setPart, QString &value, _st_adbdd_field_ *field,
                           QStringList &statements);
    virtual int ProcQryCdtnField(QString &cond, QString &value, _st_adbdd_field_ *field, quint32 doid);
    virtual int GetFormalIDForJet(QString &id, const QString &arg, QStringList *args, int *result);
    virtual void AdjustFldVal(const QString &field, QString &value);
    virtual int VerifyBeforeCreateSql();
    virtual int VerifyIns();
    virtual int VerifyUpd();
    virtual int VerifyDel();
    virtual int OnMDDelBegin();
    virtual int OnMDUpdBegin();
    virtual int TrgInsteadIns(int *ok);
    virtual int TrgInsteadUpd(int *ok);
    virtual int TrgInsteadDel(int *ok);
    virtual int TrgForIns();
    virtual int TrgForUpd();
    virtual int TrgForDel();
    virtual int TrgForBeginAudit();
    virtual int TrgForFinishAudit();
    virtual int TrgForAbortAudit();
    virtual int TrgCancelFinishAudit();
    virtual int TrgForAppendDTRec();
    virtual int SetSaveTip(int *answer);
    virtual int ProvideInpPrint();
    virtual int ProvideQryPrint();
    virtual int ProvideMdfyPrint();
    virtual int PrintFieldArray(_st_PrintFields *fields, quint32 count);
    virtual int GetInputPageCount(quint32 *pages);
    virtual int PrintInput(quint32 page);
    virtual int AddBtnBeforeDefBtn(const QString &button, const QString &page, QStringList &out);
    virtual int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id,
                                   QString &image, QString &text);
    virtual void CallCtmID(QWidget *view, quint32 id);
    virtual int GetSpeparatorMemo(QString &memo, int *inpFlag, int *mdfyFlag, int *prnFlag);
    virtual int SetBillInpHead(_st_dhAddInfoParam *param);
    virtual int SetBillUpdHead(_st_dhAddInfoParam *param);
    virtual int SetBillInpFoot(_st_dhAddInfoParam *param);
    virtual int SetBillUpdFoot(_st_dhAddInfoParam *param);
    virtual int SetBillInpTitle(_st_dhAddInfoParam *param);
    virtual int SetBillUpdTitle(_st_dhAddInfoParam *param);
    virtual int SetAutoLoadSql(QString &sql);
    virtual int CtmInit();
    virtual int CommonProc(const QString &cmd, QStringList &in, QStringList &out);
    // A new bill's rows of this object go in one after another between these two calls: the hooker
    // may hold its rows' statements and run them once for all rows at the end (0 fails the save). A
    // save that stops before the end calls it with keep false, and the held work is dropped.
    virtual void BeginRowBatch();
    virtual int EndRowBatch(bool keep);
    // Between the two, after an instead-insert that left its row to the save: column and text in turn
    // that the row's insert takes (a column it names takes the text), which the hooker then need not
    // write after the insert. Default none.
    virtual void RowInsertTexts(QStringList &columnsAndTexts);

public:
    _st_kpDOHook m_stDOHook;
    QString m_strRowID;          // key of the record being processed
    QString m_strMainDORowID;    // key of the main record while a detail row is processed
    QString m_strRowIdx;         // page row number of the detail row (control-name suffix)
    QString m_strRealRowIdx;     // 1-based number among the rows actually saved
    QString m_strDeledID;        // keys being deleted, as an SQL in-list
    int m_bForBatInp = 0;
    int m_nPageKind = 0;
    int m_bUseValMap = 0;        // control services use m_pValMap instead of the page
    int m_bInAudit = 0;          // an approval trigger is running
    int m_bRowNotStored = 0;     // TrgInsteadIns left its row out on purpose (the save goes on without it)
    QHash<QString, QString> *m_pValMap = nullptr;
    QHash<QString, QString> *m_pOldVals = nullptr;  // stored values while linked copies are updated
    int m_bForStat = 0;          // a statistic asks its clauses (SetStatClause)
    // The statistic's condition values by field name; an entry the hooker rewrites (a normalised
    // period) goes back onto the query page.
    QHash<QString, QString> *m_pStatVal = nullptr;
    QString m_strMsg;            // message a refusing hook leaves for the framework
    CKpRs m_rs;                  // for the hook's own queries
    CKpCoreAuditApi m_auditApi;
    QString m_szProcName;        // stored procedure of TriggerDbOper (127 characters)
    QString m_szProcParam;       // its argument list (511 characters)

private:
    kp::html::HtmlDocument *doc() const { return m_stDOHook.pDocInter; }
    QString ctrlName(const QString &name) const;
};

// The worker of TriggerDbOper; deleted (later) when done. Exit code 0: the statement ran.
class CKpDbOperThread : public QThread
{
public:
    explicit CKpDbOperThread(QString stmt) : m_strStmt(std::move(stmt)) {}
    int ExitCode() const { return m_nExitCode; }

protected:
    void run() override;

private:
    QString m_strStmt;
    int m_nExitCode = 1;
};
