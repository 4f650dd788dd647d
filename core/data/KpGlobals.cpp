/*
 * Defines the process-wide state with its starting values and makes the two notice dialogs on
 * demand. A factory must be registered before KP_GetNoticeDlg can return a dialog; each kind is
 * then made at its first request and handed out again as long as it lives.
 */
#include "core/data/KpGlobals.h"
#include <QApplication>
#include <QDialog>
#include <QPointer>

CDataAgent *g_pDataAgent = nullptr;
CDiagnose *g_pDiagnose = nullptr;

const QString g_strDigitSet = QStringLiteral("0123456789");

CKpEvent g_evtExitBak(false, false);

namespace {
KpNoticeDlgFactory s_noticeFactory = nullptr;
// A dialog deleted elsewhere reads as null here, so the next request makes a new one instead of
// returning a dangling pointer.
QPointer<QDialog> s_noticeDlg[2];
} // namespace

void KP_SetNoticeDlgFactory(KpNoticeDlgFactory factory)
{
    s_noticeFactory = factory;
}

QDialog *KP_GetNoticeDlg(int kind)
{
    // The kind is also the array index, hence the range test. The cast rejects a plain
    // QCoreApplication, under which widgets cannot be created.
    if (kind < 0 || kind > 1 || !s_noticeFactory || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    if (!s_noticeDlg[kind])
        s_noticeDlg[kind] = s_noticeFactory(kind);
    return s_noticeDlg[kind];
}

void KP_FreeNoticeDlgs()
{
    // Deleting clears the QPointer, so a second call does nothing; the factory stays registered,
    // and a later request would make the dialog anew.
    for (auto &dlg : s_noticeDlg)
        delete dlg.data();
}

_stRemindState g_stRemind;
_stSmsQueue g_smsQueue;

// The position is the code: 0 is success, 4 is too little credit. A text inserted in between would
// shift the codes behind it.
const QStringList g_arrSmsResult = {
    QStringLiteral("操作执行成功！"),
    QStringLiteral("服务器处理失败！"),
    QStringLiteral("请输入账号或密码！"),
    QStringLiteral("账号或密码错误，请重新输入！"),
    QStringLiteral("当前余额不足，请充值！"),
    QStringLiteral("请填写短信内容！"),
    QStringLiteral("短信内容太长，请重新填写！"),
    QStringLiteral("请添加要发送短信的手机号码！"),
    QStringLiteral("手机号码格式不正确，请重新填写！"),
};

_stPhoneBoxCfg g_stPhoneBox;
_stICCardState g_stICCard;

QString g_strFormulaJS;
QString g_strStyleCss;
QString g_strPinyinJS;
QString g_strCommonJS;
QString g_strNavJS1;
QString g_strNavJS2;
QString g_strCheckJS;

QImage g_imgLogo;
QString g_strLogoPath;

QString g_strCurrUserID;
QString g_strCurrUserName;

QList<CKpCoreMDTemplate *> g_arrDocTemplate;

QString g_strAppPath;
QString g_strProductTitle;
int g_nRunMode = 0;
int g_nDbKind = 0;
quint32 g_nUserDOID = 0;
quint32 g_nRoleDOID = 0;
int g_bAuditFunc = 0;
int g_bAttachFunc = 0;
int g_bDBHosted = 0;
QString g_strSiteId;
int g_bMainSite = 0;
QStringList g_arrSOList;
QStringList g_arrSOSelList;
QString g_strFldNameAlign = QStringLiteral("center");
QHash<QString, QString> g_mapIdInfo;

QStringList g_arrBaseInfo;

int g_nWinForMod = 1;
int g_nExpandWhenOpenMod = 1;

// Indexed by the KP_PM_ values, so KP_PM_MODIFY, 3, gives "modify". A new mode needs its name at
// the same position and a larger array.
const QString g_strPageMode[9] = {
    QStringLiteral("none"),  QStringLiteral("input"),       QStringLiteral("batInp"),
    QStringLiteral("modify"), QStringLiteral("detail"),     QStringLiteral("query"),
    QStringLiteral("detailQuery"), QStringLiteral("stat"),  QStringLiteral("max"),
};
