// Process-wide state of libkpCore.so. All globals are defined in one source file, so they are
// constructed in the order of their definitions and destroyed in reverse order.
#pragma once
#include "core/data/KpEvent.h"
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>

class CDataAgent;
class CDiagnose;
class CKpCoreMDTemplate;
class QDialog;
class QObject;

// The heap objects of the data layer; empty until the application object creates them.
extern CDataAgent *g_pDataAgent;
extern CDiagnose *g_pDiagnose;

// 1. decimal digits for the formula evaluation
extern const QString g_strDigitSet;

// 2. the exit-backup event (automatic reset, not signalled)
extern CKpEvent g_evtExitBak;

// 3, 4. the card-swipe (kind 0) and incoming-call (kind 1) notice dialogs. Widgets cannot exist
// before the application object, so each is made by the registered factory on first use.
enum { KP_NOTICE_CARD = 0, KP_NOTICE_PHONE = 1 };
using KpNoticeDlgFactory = QDialog *(*)(int kind);
void KP_SetNoticeDlgFactory(KpNoticeDlgFactory factory);
// The dialog of the kind; nullptr without a factory or without an application object.
QDialog *KP_GetNoticeDlg(int kind);
// Deletes the dialogs made so far (at exit, while the application object still exists).
void KP_FreeNoticeDlgs();

// 5. the reminder state
struct _stRemindState
{
    QString pending;     // transId of the reminder timer 2 waits for
    QDateTime lastCheck = QDateTime::currentDateTime();
    bool dayStart = false;   // the check armed for midnight: its first pass takes the times from 00:00 on
};
extern _stRemindState g_stRemind;

// 6. the background short-message queue: (text, recipient's name, mobile number) triples
struct _stSmsItem
{
    QString text;
    QString name;
    QString mobile;
};
struct _stSmsQueue
{
    QMutex lock;
    QList<_stSmsItem> items;
    int stopRequest = 0;
    int stopped = 1;
};
extern _stSmsQueue g_smsQueue;

// 7. the short-message service's result texts, by result code 0..8
extern const QStringList g_arrSmsResult;

// (No GDI+ start-up token and no "parameter not found" variant: Qt paints images itself and
// optional arguments are simply left out here. The form builder's CPubViewUtil instance lives
// with that class.)

// 9. the telephone-box settings and the connection of its callback thread
struct _stPhoneBoxCfg
{
    QString cfg[5];
    CDataAgent *pAgent = nullptr;
};
extern _stPhoneBoxCfg g_stPhoneBox;

// 11. the IC-card reader state. The handle, the stop flag and the interval are shared with the
// polling thread; the other fields change only while no polling thread runs.
struct _stICCardState
{
    CKpEvent evt{false, true};     // done: signalled while no polling thread runs
    std::atomic<int> interval{0};  // milliseconds between polls
    std::atomic<long> handle{0};   // the reader's handle; 0 closed
    QObject *target = nullptr;     // receives WM_READ_CARD
    std::atomic<int> stop{0};
    int beepOnRead = 0;
    QString keyText;               // the configured card key as read
};
extern _stICCardState g_stICCard;

// 12. page-library texts inserted into every generated page
extern QString g_strFormulaJS;
extern QString g_strStyleCss;
extern QString g_strPinyinJS;
extern QString g_strCommonJS;
extern QString g_strNavJS1;
extern QString g_strNavJS2;
extern QString g_strCheckJS;

// 13. the logo picture
extern QImage g_imgLogo;
extern QString g_strLogoPath;

// 14, 15. the logged-in user; empty before the login
extern QString g_strCurrUserID;
extern QString g_strCurrUserName;

// 16. the document templates
extern QList<CKpCoreMDTemplate *> g_arrDocTemplate;

// 17. module state of the core application
extern QString g_strAppPath;       // application folder, no trailing separator
extern QString g_strProductTitle; // caption of the system's message boxes
extern int g_nRunMode;             // 0 single workstation, 2 through the login server
extern int g_nDbKind;              // 0 Jet (SQLite here), 3/4 SQL Server (PostgreSQL here)
extern quint32 g_nUserDOID;
extern quint32 g_nRoleDOID;
extern int g_bAuditFunc;
extern int g_bAttachFunc;
extern int g_bDBHosted;
extern QString g_strSiteId;
extern int g_bMainSite;
extern QStringList g_arrSOList;    // branch id and name pairs
extern QStringList g_arrSOSelList;
extern QString g_strFldNameAlign;  // "left", "center" or "right"
extern QHash<QString, QString> g_mapIdInfo;

// 18. the base-information list
extern QStringList g_arrBaseInfo;

// 19. the desktop settings of the navigation (interMain "winForMod" and "expandWhenOpenMod", 0 or 1),
// read by the navigation bar's constructor and changed by the desktop settings at run time
extern int g_nWinForMod;
extern int g_nExpandWhenOpenMod;

// 20. page-mode names
enum {
    KP_PM_NONE = 0,
    KP_PM_INPUT,
    KP_PM_BATINP,
    KP_PM_MODIFY,
    KP_PM_DETAIL,
    KP_PM_QUERY,
    KP_PM_DETAILQUERY,
    KP_PM_STAT,
    KP_PM_MAX
};
extern const QString g_strPageMode[9];
