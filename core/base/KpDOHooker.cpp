/*
 * Gives business-rule objects their default answers and the tools their overrides work with. Init
 * binds an object to a page and clears the row context, which the row setters then fill, so it has
 * to come before them. Control access goes through that state: a value map when map mode is on,
 * otherwise the bound document, with the row suffix added while a row number is set. Database
 * calls pass to the global agent and return 0 when there is none, and stored procedures run on a
 * worker thread. The virtual operations at the end mostly do nothing and return a fixed answer, so
 * a derived class overrides just the points it has rules for.
 */
#include "core/base/KpDOHooker.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/base/KpDOView.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpFrame.h"
#include "core/base/KpViewOpenParam.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/base/DetailNames.h"
#include "platform/html/HtmlDocument.h"

#include <QStringBuilder>
#include <QRegularExpression>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

const QStringList &KpHookCmd::all()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A command added to the namespace has to be added here by hand as well.
    static const QStringList cmds{
        canDelDQRec, CtmCheckIfInfoUsed, CtmCheckIfInfoUsedByDO, AdjustFldValForUsedBy,
        OnFKUpd, OnFKUpdForDO, OnFKUpdForFld, cannotCancelAudit, msgForInvalidFK,
        canAppendDTRec, GetAttSTFields, readCard, phoneCalled, RCAddCtrlValSet,
        PCAddCtrlValSet, onMsgSent, ctmFKInfo, isDetRecUpdRO, afterAutoLoad, addAuditorType, verifyAuditCfgRow,
        setFKSrcDOForImgFld, topBarCustom, setAuditFunction, setAttachFunction,
        getNextAuditor, getMobileOfUser};
    return cmds;
}

KpHookerServices &KP_HookerServices()
{
    // One table for the whole program, created on first use. Its slots may be empty, so callers
    // here test a function before calling it.
    static KpHookerServices s;
    return s;
}

CKpDOHooker::CKpDOHooker() = default;

CKpDOHooker::~CKpDOHooker() = default;

QString CKpDOHooker::GetRuntimeClass() const
{
    // typeid on *this yields the derived class because the class has virtual functions. Inside a
    // constructor or destructor it would yield the class being built or torn down instead.
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && name ? name : mangled);
    // The demangler allocates its result with malloc, so it has to go back through free, and only
    // after the text was copied into result. On failure name is null, which free accepts.
    std::free(name);
    return result;
}

// Copies the binding, so the caller's structure need not outlive the call; a null pointer resets
// it to no page and page kind 0. The main record key, the deleted keys and the value-map settings
// are not touched and carry over from the previous use.
void CKpDOHooker::Init(const _st_kpDOHook *pHook)
{
    m_stDOHook = pHook ? *pHook : _st_kpDOHook{};
    m_nPageKind = m_stDOHook.nPageKind;
    m_strRowID.clear();
    m_strRowIdx.clear();
    m_strRealRowIdx.clear();
}

void CKpDOHooker::ParseDeledID(const QString &sql)
{
    const int at = sql.indexOf(QLatin1String(" in ("));
    if (at < 0) {
        m_strDeledID.clear();
        return;
    }
    // Skips the five characters of " in (" and drops the last character, taken to be the closing
    // bracket. "delete from T where ID in (3,7)" gives "3,7". The statement must therefore end
    // exactly at that bracket, and the search is case-sensitive and takes the first match.
    m_strDeledID = sql.mid(at + 5);
    m_strDeledID.chop(1);
}

// With row number "3" the control "Qty" becomes "Qty_3"; without a row number the name stays as it
// is.
QString CKpDOHooker::ctrlName(const QString &name) const
{
    if (m_strRowIdx.isEmpty())
        return name;
    return name % u'_' % m_strRowIdx;
}

int CKpDOHooker::SetCtrlAttr(const QString &name, const QString &attr, const QString &value)
{
    // In map mode the attribute and the row suffix are ignored: there is one value per plain name,
    // and the page is not touched even if one is bound.
    if (m_bUseValMap) {
        if (!m_pValMap)
            return 0;
        m_pValMap->insert(name, value);
        return 1;
    }
    kp::html::HtmlDocument *d = doc();
    if (!d)
        return 0;
    const kp::html::HtmlElem e = d->element(ctrlName(name));
    if (!e)
        return 0;
    // An empty attribute name stands for "value", here and when reading.
    return d->setAttribute(e, attr.isEmpty() ? QStringLiteral("value") : attr, value);
}

static QString readAttr(kp::html::HtmlDocument *d, const QString &name, const QString &attr)
{
    if (!d)
        return QString();
    const kp::html::HtmlElem e = d->element(name);
    if (!e)
        return QString();
    return d->attribute(e, attr.isEmpty() ? QStringLiteral("value") : attr);
}

QString CKpDOHooker::GetCtrlAttr(const QString &name, const QString &attr)
{
    if (m_bUseValMap)
        return m_pValMap ? m_pValMap->value(name) : QString();
    return readAttr(doc(), ctrlName(name), attr);
}

// Differs from GetCtrlAttr only on a page, where it leaves out the row suffix so a rule handling a
// detail row can still reach the main form. In map mode both read the same entry.
QString CKpDOHooker::GetMainCtrlAttr(const QString &name, const QString &attr)
{
    if (m_bUseValMap)
        return m_pValMap ? m_pValMap->value(name) : QString();
    return readAttr(doc(), name, attr);
}

// Returns 1 even when the control or the page is absent, so the result does not tell whether the
// focus moved.
int CKpDOHooker::SetFocus(const QString &name)
{
    if (m_bUseValMap)
        return 1;
    if (kp::html::HtmlDocument *d = doc()) {
        if (const kp::html::HtmlElem e = d->element(ctrlName(name)))
            d->focus(e);
    }
    return 1;
}

// Looks on the page for the name exactly as given: no row suffix is added, and the value map is
// not consulted in map mode. For a detail row's control the caller passes the full name.
int CKpDOHooker::IsCtrlExist(const QString &name)
{
    kp::html::HtmlDocument *d = doc();
    return d && d->elementCount(name) > 0 ? 1 : 0;
}

int CKpDOHooker::GetMaxRowIdx(quint32 doid)
{
    // A missing page, a missing control or a text that is not a number all give 0, which callers
    // see as no rows.
    return readAttr(doc(), kpdt::MaxRowIdx(doid), QString()).trimmed().toInt();
}

int CKpDOHooker::Execute(const QString &sql, int flag)
{
    return g_pDataAgent ? g_pDataAgent->Execute(sql, flag) : 0;
}

int CKpDOHooker::BeginTrans() { return g_pDataAgent ? g_pDataAgent->BeginTrans() : 0; }

int CKpDOHooker::RollbackTrans() { return g_pDataAgent ? g_pDataAgent->RollbackTrans() : 0; }

int CKpDOHooker::CommitTrans() { return g_pDataAgent ? g_pDataAgent->CommitTrans() : 0; }

int CKpDOHooker::GetRs(const QString &sql, DbRows &rs, unsigned cursorType, unsigned lockType, unsigned options)
{
    return g_pDataAgent ? g_pDataAgent->ExecuteQuery(sql, rs, cursorType, lockType, options) : 0;
}

int CKpDOHooker::InsSynStmt(const QString &stmt, const QString &siteId)
{
    return g_pDataAgent ? g_pDataAgent->InsSynStmt(stmt, siteId) : 0;
}

void CKpDbOperThread::run()
{
    // The condition covers both the agent and the statement, so a missing connection also ends
    // with 1. The code is 1 from the start, so reading it before the thread has finished looks
    // like a failure.
    m_nExitCode = g_pDataAgent && g_pDataAgent->Execute(m_strStmt, 0) ? 0 : 1;
}

// A literal the procedure call may carry: a number, NULL, or a quoted text whose inner quotes
// are doubled.
static bool isSqlLiteral(const QString &arg)
{
    static const QRegularExpression num(QStringLiteral("^\\s*[-+]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    // 'O''Brien' passes because the inner quote is doubled; 'O'Brien' does not, since the text
    // would end at the second quote.
    static const QRegularExpression text(QStringLiteral("^\\s*N?'([^']|'')*'\\s*$"));
    return num.match(arg).hasMatch() || text.match(arg).hasMatch()
        || arg.trimmed().compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

// Checks the connection, engine, name and each argument before any thread is made; a refusal is
// written to the diagnostic log and returns null. With "p_calc" and the arguments 5 and 'A' the
// worker runs " exec p_calc 5,'A' ".
QThread *CKpDOHooker::TriggerDbOper(const QString &proc, const QStringList &args)
{
    m_szProcName = proc.left(127);
    m_szProcParam = args.join(u',').left(511);
    auto refuse = [&](const QString &why) -> QThread * {
        WriteDiagLog(g_pDiagnose, QStringLiteral("存储过程 %1 未执行：%2").arg(m_szProcName, why));
        return nullptr;
    };
    if (!g_pDataAgent)
        return refuse(QStringLiteral("没有数据库连接"));
    if (g_pDataAgent->GetEngine() == DbEngine::Sqlite)
        return refuse(QStringLiteral("该数据库不支持存储过程"));
    // Accepts a plain name or one with a single qualifier, such as "dbo.p_calc". The name is
    // spliced into the statement text, so this test comes before the lookup in the database.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    if (!ident.match(m_szProcName).hasMatch() || !g_pDataAgent->CheckIfProcExist(m_szProcName))
        return refuse(QStringLiteral("系统中没有该存储过程"));
    for (const QString &a : args) {
        if (!isSqlLiteral(a))
            return refuse(QStringLiteral("参数不是合法的常量：%1").arg(a));
    }
    auto *t = new CKpDbOperThread(QStringLiteral(" exec %1 %2 ").arg(m_szProcName, m_szProcParam));
    // Connected before start so that a very short run cannot finish unnoticed. The thread object
    // deletes itself after finishing, so a caller must neither delete it nor keep the pointer past
    // that point, and must read ExitCode before then.
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
    return t;
}

int CKpDOHooker::HasRightMasks(quint32 granted, quint32 controlled, const QString &right)
{
    // A right that is not under control counts as held; only a controlled one needs its granted
    // bit. With controlled at 0, "add" is held whatever granted contains.
    auto held = [&](quint32 b) { return (controlled & b) == 0 || (granted & b) != 0; };
    auto is = [&](const char *n) { return right.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("add"))
        return held(KP_RIGHT_ADD);
    if (is("del"))
        return held(KP_RIGHT_DEL);
    if (is("upd"))
        return held(KP_RIGHT_UPD);
    if (is("prn_bill"))
        return held(KP_RIGHT_PRN_BILL);
    if (is("prn_stat"))
        return held(KP_RIGHT_PRN_STAT);
    // Querying is implied by being able to delete, update, print statistics or export, since any
    // one of these being held is enough.
    if (is("qry"))
        return held(KP_RIGHT_QRY) || held(KP_RIGHT_DEL) || held(KP_RIGHT_UPD) || held(KP_RIGHT_PRN_STAT)
            || held(KP_RIGHT_EXPORT);
    if (is("export"))
        return held(KP_RIGHT_EXPORT);
    if (is("qryOther"))
        return held(KP_RIGHT_QRY_OTHER) || held(KP_RIGHT_UPD_OTHER);
    if (is("updOther"))
        return held(KP_RIGHT_UPD_OTHER);
    if (is("delOther"))
        return held(KP_RIGHT_DEL_OTHER);
    if (is("import"))
        return held(KP_RIGHT_IMPORT);
    // "no" needs at least one controlled right and none granted, so an object without controlled
    // rights does not count as forbidden.
    if (is("no"))
        return (controlled & KP_RIGHT_MASK) != 0 && (granted & KP_RIGHT_MASK) == 0;
    // Looks at the granted bits alone: an uncontrolled object with nothing granted answers 0 here
    // although each single right is held.
    if (is("all"))
        return (granted & KP_RIGHT_MASK) == KP_RIGHT_MASK;
    return 0;
}

int CKpDOHooker::HasRight(quint32 doid, const QString &right)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    // An object without view attributes gives no right at all, unlike an uncontrolled one.
    return va ? HasRightMasks(va->granted, va->controlled, right) : 0;
}

void CKpDOHooker::GetSOSel(QString &out, int byKey)
{
    QStringList items;
    // The list holds key and name in turn, so the start index picks the column and the step of 2
    // stays in it. From 01, North, 02, South, byKey gives '01','02' and otherwise 'North','South'.
    for (int i = byKey ? 0 : 1; i < g_arrSOSelList.size(); i += 2)
        items << u'\'' + CKpString::QuoteValue(g_arrSOSelList.at(i)) + u'\'';
    // The quoted empty text keeps an SQL "in (...)" list valid when no branch was chosen.
    out = items.isEmpty() ? QStringLiteral("''") : items.join(u',');
}

void CKpDOHooker::GetSOSelSa(QStringList &keys, QStringList &names)
{
    keys.clear();
    names.clear();
    // Takes complete pairs only, so both lists keep the same length and matching positions.
    for (int i = 0; i + 1 < g_arrSOSelList.size(); i += 2) {
        keys << g_arrSOSelList.at(i);
        names << g_arrSOSelList.at(i + 1);
    }
}

// Hands the dialog the condition of the view's current query, cut out after the first " where ",
// or an empty one when there is none. The result 1 says that the arguments were usable; it is also
// returned when no dialog is installed.
int CKpDOHooker::RegFP(QWidget *view, void *param)
{
    if (!view || !param)
        return 0;
    KpHookerServices &s = KP_HookerServices();
    QString cdtn;
    if (s.viewQueryCondition) {
        const QString q = s.viewQueryCondition(view);
        const int at = q.indexOf(QLatin1String(" where "));
        if (at >= 0)
            cdtn = q.mid(at + 7);
    }
    if (s.fpRegDialog)
        s.fpRegDialog(param, cdtn);
    return 1;
}

int CKpDOHooker::OpenBillWnd(QWidget *view, const _stViewOpenParam *param, quint32 doid)
{
    if (!param)
        return 0;
    if (view) {
        CKpDOView *v = KP_DOViewOf(view);
        if (!v)
            return 0;
        // Stored before navigating, so the parameter is already in place when the new page starts
        // to load. An empty record key leads to the blank page, any other to the modify page.
        v->m_stOpenParam = *param;
        v->NavigateTo(param->recordKey.isEmpty() ? QString::fromUtf16(KP_PAGE_BLANK)
                                                 : QString::fromUtf16(KP_PAGE_MODIFY));
        return 1;
    }
    if (!doid)
        return 0;
    // Without a view the main frame opens the object, which is why doid is required only on this
    // path.
    auto *frame = qobject_cast<CKpFrame *>(KP_GetMainWnd());
    if (!frame)
        return 0;
    frame->ProcDOCmdEx(doid, param);
    return 1;
}

// Splits the specification at its dots. A text without dots, or with a first part other than "db"
// or "doc", is printed literally and in full, so "No. 5" stays "No. 5".
int CKpDOHooker::GetPrintFieldText(const _st_PrintFields &field, QString &text)
{
    text.clear();
    if (field.spec.isEmpty())
        return 0;
    const QStringList tok = field.spec.split(u'.');
    if (tok.size() == 1) {
        text = field.spec;
        return 1;
    }
    if (tok.at(0) == QLatin1String("db")) {
        if (tok.size() < 3)
            return 0;
        // There is no condition, so the value comes from the first row returned; an empty table
        // makes the field be skipped. The query replaces whatever m_rs held before.
        if (!m_rs.GetRs(QStringLiteral("select %1 from %2").arg(tok.at(2), tok.at(1))) || m_rs.IsEOF())
            return 0;
        return m_rs.GetFldVal(short(0), text) ? 1 : 0;
    }
    if (tok.at(0) == QLatin1String("doc")) {
        if (tok.size() < 3)
            return 0;
        const QString v = GetCtrlAttr(tok.at(1), tok.at(2));
        // An empty control still counts as a field and prints an empty text; only a malformed
        // specification or a failed query skips it.
        if (tok.size() < 4 || v.isEmpty()) {
            text = v;
            return 1;
        }
        const QString part = tok.at(3);
        const QStringList d = v.split(u'-');
        auto trimZero = [](QString p, bool strip) {
            if (strip && p.startsWith(u'0'))
                p.remove(0, 1);
            return p;
        };
        if (part == QLatin1String("year"))
            text = d.at(0);
        else if (part.startsWith(QLatin1String("month"), Qt::CaseInsensitive))
            text = d.size() < 2 ? v : trimZero(d.at(1), part.size() > 6 && part.at(6) == u'1');
        else if (part.startsWith(QLatin1String("day"), Qt::CaseInsensitive))
            text = d.size() < 3 ? v : trimZero(d.at(2), part.size() > 4 && part.at(4) == u'1');
        else
            text = v;
        return 1;
    }
    text = field.spec;
    return 1;
}

int CKpDOHooker::IsUpdRO() { return 0; }

int CKpDOHooker::OnFunc(QString &, QStringList &) { return 1; }

int CKpDOHooker::SetStatClause(const QString &, QString &clause, int *handled)
{
    // Both outputs are reset, so a caller that reuses its variables does not see a clause left
    // from an earlier call.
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

// Returns 0 for not having replaced the insert, yet sets ok to 1 so that the flag is defined and
// does not read as a failure. The update and delete versions follow the same pattern.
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

// Resolves every field to its text first and hands the list over in one call. A null array simply
// gives an empty list.
int CKpDOHooker::PrintFieldArray(_st_PrintFields *fields, quint32 count)
{
    QList<KpPrintFieldItem> items;
    for (quint32 i = 0; fields && i < count; ++i) {
        const _st_PrintFields &f = fields[i];
        KpPrintFieldItem it;
        if (!GetPrintFieldText(f, it.text))
            continue;
        // Converts centimetres to twips, 1440 to the inch of 2.54 cm: x = 2.54 gives 1440, and 1
        // cm gives 566 because the fraction is cut off. The y factor is negative because y grows
        // upwards in that mapping, so 5.08 cm from the top becomes -2880.
        it.x = int(f.x * 1440 / 2.54);
        it.y = int(f.y * -1440 / 2.54);
        it.fontWeight = f.fontWeight;
        it.fontHeight = f.fontHeight;
        it.fontFace = f.fontFace.left(31);
        items.append(it);
    }
    // Without a device context (or a print engine) there is nothing to write on.
    KpHookerServices &s = KP_HookerServices();
    // Tested only after the texts were gathered, so the fields' queries run even when nothing can
    // be printed.
    if (!m_stDOHook.pDC || !s.printFieldItems)
        return 0;
    return s.printFieldItems(m_stDOHook.pDC, items);
}

int CKpDOHooker::GetInputPageCount(quint32 *) { return 0; }

int CKpDOHooker::PrintInput(quint32) { return 0; }

int CKpDOHooker::AddBtnBeforeDefBtn(const QString &, const QString &, QStringList &) { return 0; }

// Overload of the operation above with other outputs. A derived class that overrides just one of
// the two hides the other by name when called through the derived type.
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

void CKpDOHooker::BeginRowBatch() {}

// Nothing is held back by default, so there is nothing to run or drop and the answer is 1 for
// either value of keep. An override that collects statements in BeginRowBatch has to handle both.
int CKpDOHooker::EndRowBatch(bool) { return 1; }

void CKpDOHooker::RowInsertTexts(QStringList &) {}
