/*
 * Lets the framework's own data objects filter their fields, draw page cells, check input and
 * refresh what depends on a record. The bill print page keeps its answers in a settings file per
 * bill: one field filter decides both which boxes are drawn and which are written back, so drawing
 * and saving must agree on control names. The attachment checks share one question, whether the
 * bill's approval has begun, and find the bill from the page or from the stored row. Calls through
 * the service callbacks are skipped when none is set.
 */
#include "core/shell/KpCoreHookers.h"
#include "core/query/DlgBillPrintSetup.h"

#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/shell/KpMainFrame.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/devices/SmsClient.h"
#include "platform/html/HtmlDocument.h"
#include "platform/sys/AppPaths.h"

#include <QRegularExpression>

#include <QFile>

namespace {

const int kPrintsReceipt = 0x80;

bool hookerIsSeparator(const _st_adbdd_field_ *f) { return KP_IsSeparatorField(f); }

quint32 hookerFindDO(const QString &name) { return KP_FindDO(name); }

// A data-object field of the settings page that names a printable bill.
bool printableBill(const _st_adbdd_field_ *f)
{
    if (!f || !f->inputCtrl.startsWith(QLatin1String("checkbox"), Qt::CaseInsensitive))
        return false;
    const quint32 doid = hookerFindDO(f->fldName);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va || doid == g_nUserDOID)
        return false;
    // A flags value of -1 has every bit set and would pass any bit test, so it is set apart and
    // does not mark the object as custom.
    if (va->flags != -1 && (va->flags & KP_DOF_CUSTOM))
        return false;
    return va->viewKind == 0 || va->viewKind == 1 || va->viewKind == 2;
}

// Flags of -1 do not count as having the receipt bit. Otherwise the one bit decides: 0x81 & 0x80
// is non-zero, so true; 0x01 & 0x80 is 0, so false.
bool printsReceipt(const QString &name)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(hookerFindDO(name));
    return va && va->flags != -1 && (va->flags & kPrintsReceipt);
}

// The settings file is named after the catalogue's doName. Drawing and saving both come through
// here, so they meet at the same file; a name without view attributes is used as it stands.
QString hookerTableOf(const QString &name)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(hookerFindDO(name));
    return va ? va->doName : name;
}

// The data object and caption of an attachment's bill; 0 when doName names none.
quint32 billDO(const QString &doName)
{
    const quint32 doid = hookerFindDO(doName);
    // Loaded before the id goes back, since the callers have no load step of their own.
    if (doid)
        KP_CoreEnsureDOLoaded(doid);
    return doid;
}

} // namespace

QString CBillPrintCfgHooker::CfgFile(const QString &table)
{
    return KP_BillPrintCfgFile(table);
}

int CBillPrintCfgHooker::IgnoreField(_st_adbdd_field_ *field, int)
{
    // A heading stays only if a printable bill follows it before the next heading. With heading A,
    // a bill, heading B and then the end of the list, A is kept and B is ignored.
    if (hookerIsSeparator(field)) {
        for (const _st_adbdd_field_ *f = field->next; f && !hookerIsSeparator(f); f = f->next) {
            if (printableBill(f))
                return 0;
        }
        return 1;
    }
    return printableBill(field) ? 0 : 1;
}

int CBillPrintCfgHooker::GetFNTdHtml(QString &html, _st_adbdd_field_ *field, QString &, QString &, QString &, int,
                                     int)
{
    if (!field)
        return 0;
    // Headings are indented by two spaces and bills by three, so bills sit under their heading.
    // The caption is escaped because it goes into the page as HTML.
    html = (hookerIsSeparator(field) ? QStringLiteral("&nbsp;&nbsp;") : QStringLiteral("&nbsp;&nbsp;&nbsp;"))
        + kp::html::escapeHtmlText(field->fldCNName);
    return 1;
}

int CBillPrintCfgHooker::GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &, QString &, QString &, int,
                                     int)
{
    html.clear();
    if (!field || hookerIsSeparator(field))
        return 1;
    const QString file = CfgFile(hookerTableOf(field->fldName));
    // Without a settings file the cell stays empty, but the result is still 1.
    if (!CKpConfig::EnsureFile(file, 1))
        return 1;
    // The file stores the opposite of the box: notPrompt=0, also the default for a missing entry,
    // draws it ticked.
    const int notPrompt = CKpConfig::GetConfigInt(file, QStringLiteral("main"), QStringLiteral("notPrompt"), 0);
    html = QStringLiteral("&nbsp;&nbsp;&nbsp;<input type=checkbox name='%1' style='width:18;height=18'  value='1'  "
                          "onclick='onClickCheck(this,%2)'   onKeyUp='onEnter(frmMain,this,event)' %3>打印时弹出设置对话框")
               .arg(field->fldName, field->attrText, notPrompt == 0 ? QStringLiteral("checked") : QString());
    if (printsReceipt(field->fldName)) {
        const int st = CKpConfig::GetConfigInt(file, QStringLiteral("main"), QStringLiteral("STNotPrompt"), 0);
        // The suffix _ST keeps the receipt box apart from the bill's own box; VerifyIns reads it
        // back under the same name.
        html += QStringLiteral("&nbsp;&nbsp;&nbsp;<input type=checkbox name='%1_ST' style='width:18;height=18'  value='1'  "
                               "onclick='onClickCheck(this,%2)'   onKeyUp='onEnter(frmMain,this,event)' %3>打印小票时弹出设置对话框")
                    .arg(field->fldName, field->attrText, st == 0 ? QStringLiteral("checked") : QString());
    }
    return 1;
}

int CBillPrintCfgHooker::VerifyIns()
{
    for (_st_adbdd_field_ *f = GetDOFields(g_nUserDOID); f; f = f->next) {
        // Fields the page does not show are passed over, so their settings files are left alone.
        if (hookerIsSeparator(f) || IgnoreField(f, 1))
            continue;
        const QString file = CfgFile(hookerTableOf(f->fldName));
        if (!CKpConfig::EnsureFile(file, 1)) {
            KP_AfxMessageBox(QStringLiteral("无法打开配置文件，保存失败"), 0x40);
            return 0;
        }
        // Turns the box back into its stored opposite: a ticked box gives "1" and writes
        // notPrompt=0; any other value writes 1.
        CKpConfig::SetConfigString(file, QStringLiteral("main"), QStringLiteral("notPrompt"),
                                   GetMainCtrlAttr(f->fldName) == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
        if (printsReceipt(f->fldName))
            CKpConfig::SetConfigString(file, QStringLiteral("main"), QStringLiteral("STNotPrompt"),
                                       GetMainCtrlAttr(f->fldName + QStringLiteral("_ST")) == QLatin1String("1")
                                           ? QStringLiteral("0")
                                           : QStringLiteral("1"));
    }
    KP_AfxMessageBox(QStringLiteral("保存成功！"), 0x40);
    return 1;
}

int CSysInfoHooker::TrgForIns()
{
    CKpCoreApp *app = CKpCoreApp::instance();
    if (auto *frame = app ? qobject_cast<CKpMainFrame *>(app->GetMainWnd()) : nullptr)
        frame->OnSetTitle();
    // The previous logo, where loading the system information writes it.
    QFile::remove(kp::sys::AppPaths::nativePath(
        QStringLiteral("%1\\temp\\C78AB582-05B7-47cb-B597-84F8B68C712F").arg(g_strAppPath)));
    // A failed load ends here with 0, before the product name is updated. With no callback set,
    // the step counts as done.
    if (const auto &load = KP_Services().loadSysInfo) {
        if (!load())
            return 0;
    }
    if (const auto &upd = KP_HookerServices().updateProductName)
        upd();
    return 1;
}

bool KP_IsCardKeyText(const QString &key)
{
    // Static, so the expression is built once. The braces are required:
    // 00112233-4455-6677-8899-AABBCCDDEEFF without them is refused.
    static const QRegularExpression form(QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return form.match(key).hasMatch();
}

int CSysInfoHooker::VerifyIns()
{
    const QString key = GetMainCtrlAttr(QStringLiteral("scKey")).trimmed();
    if (key.isEmpty() || KP_IsCardKeyText(key))
        return 1;
    KP_AfxMessageBox(QStringLiteral("“一卡通密钥”的格式不正确！\n\n应为花括号括起的 GUID，"
                                    "例如 {00112233-4455-6677-8899-AABBCCDDEEFF}"),
                     0x40);
    SetFocus(QStringLiteral("scKey"));
    return 0;
}

// Runs for both secret fields, whatever the case of the field name. The check for an already
// protected value keeps a second save from protecting it twice, and an empty value stays empty.
void CSysInfoHooker::AdjustFldVal(const QString &field, QString &value)
{
    // the short-message password and the IC-card key are stored protected
    if ((field.compare(QLatin1String("smsPwd"), Qt::CaseInsensitive) == 0 || field.compare(QLatin1String("scKey"), Qt::CaseInsensitive) == 0)
        && !value.isEmpty() && !IsProtectedSmsPwd(value))
        value = ProtectSmsPwd(value);
}

// 1 when the attachments of the bill may change; else the message, ending with refused, and 0.
static int attachBillOpen(CKpCoreAuditApi &api, quint32 doid, const QString &billId, const QString &refused)
{
    if (!doid) {
        KP_AfxMessageBox(QStringLiteral("单据类型不正确！"), 0x40);
        return 0;
    }
    if (api.IsBillBeginAudit(doid, billId)) {
        KP_AfxMessageBox(QStringLiteral("编号为 %1 的 【%2】已经开始审批，%3").arg(billId, KP_GetViewAttr(doid)->caption, refused), 0x40);
        return 0;
    }
    return 1;
}

int CBillAttachHooker::VerifyIns()
{
    // A new attachment is judged by the controls on the page; VerifyDel and IsUpdRO look up the
    // stored row instead.
    const QString doName = GetCtrlAttr(QStringLiteral("doName"));
    const QString billId = GetCtrlAttr(QStringLiteral("billId"));
    return attachBillOpen(m_auditApi, billDO(doName), billId, QStringLiteral("不能再添加其附件信息！"));
}

// The attachment's bill: 1 found (doid 0 when its doName names no data object), 0 no row.
static int attachBill(CKpRs &rs, const QString &rowId, quint32 &doid, QString &billId)
{
    // The row id is placed directly in the SQL text, so only text that parses as a whole number
    // gets that far; "12" passes, "12a" and an empty id count as no row.
    bool num = false;
    rowId.trimmed().toLongLong(&num);
    if (!num || !rs.GetRs(QStringLiteral("select doName,billId from billAttach where [billAttachId]=%1").arg(rowId.trimmed()))
        || rs.IsEOF())
        return 0;
    QString doName;
    // Columns are read by position, so these two calls must follow the order of the select list.
    rs.GetFldVal(short(0), doName);
    rs.GetFldVal(short(1), billId);
    doid = billDO(doName);
    return 1;
}

int CBillAttachHooker::VerifyDel()
{
    // With no row id there is no bill to look up, and the deletion is let through; an id whose row
    // is not found gives 0 without a message.
    if (m_strRowID.isEmpty())
        return 1;
    quint32 doid = 0;
    QString billId;
    if (!attachBill(m_rs, m_strRowID, doid, billId))
        return 0;
    return attachBillOpen(m_auditApi, doid, billId, QStringLiteral("不能删除其附件信息！"));
}

int CBillAttachHooker::IsUpdRO()
{
    quint32 doid = 0;
    QString billId;
    if (!attachBill(m_rs, m_strRowID, doid, billId))
        return 0;
    if (!doid) {
        KP_AfxMessageBox(QStringLiteral("单据类型不正确！"), 0x40);
        return 0;
    }
    // A begun approval gives 1 without a message, unlike the insert and delete checks, which
    // explain the refusal.
    return m_auditApi.IsBillBeginAudit(doid, billId) ? 1 : 0;
}

int CIdInfoHooker::TrgForIns()
{
    // The callback's own result is passed on; without one the answer is 1.
    const auto &load = KP_HookerServices().loadIdInfo;
    return load ? load() : 1;
}

int CSysPhoneCallCfgHooker::TrgForIns()
{
    // Both options are on unless the control holds exactly "否", so an empty text also counts as
    // on.
    const bool rec = GetCtrlAttr(QStringLiteral("isRec")) != QStringLiteral("否");
    const bool perDay = GetCtrlAttr(QStringLiteral("oneFolderOneDay")) != QStringLiteral("否");
    if (const auto &set = KP_HookerServices().setPhoneRecFolder)
        set(GetCtrlAttr(QStringLiteral("audioFormat")), rec, perDay);
    return 1;
}
