// The main frame's commands: data maintenance with its rights, the dialogs of other parts, the
// small desktop tools, the account-set switch and the script runner.
#include "core/shell/KpMainFrame.h"

#include "core/base/DataDefine.h"
#include "core/shell/DlgMdfyPwd.h"
#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpProduct.h"
#include "core/shell/KpDocTemplate.h"
#include "core/data/DataAgent.h"
#include "core/data/DbUpgrade.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/devices/FPRegParam.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QWebEngineView>

using kp::sys::AppPaths;

// The login-server client's data-sync notice (declared in LsConnection.h).
int LsNoticeSyn();

namespace {

const QString kNoRight = QStringLiteral("您没有执行该操作的权限。");

// Without an application object the text is dropped.
void log(const QString &text)
{
    if (CKpCoreApp *app = CKpCoreApp::instance())
        app->Log(text);
}

// Runs the dialog service of another part; without it the user is told it is not there yet.
void runDialog(const std::function<void(QWidget *)> &service, QWidget *frame, const char *what)
{
    if (service)
        service(frame);
    else
        KP_NotProvided(QStringLiteral("%1不可用").arg(QString::fromUtf8(what)));
}

// A maintenance command: the hosted-account text, else the dialog with the right 1 of its object.
void maintenanceCommand(const QString &hostedText, const char *doName, const std::function<void(QWidget *)> &service,
                        QWidget *frame, const char *what)
{
    // Asked before the right, so a user of a hosted database gets the explanation whether or not
    // he has the right.
    if (g_bDBHosted) {
        KP_AfxMessageBox(hostedText, MB_ICONINFORMATION);
        return;
    }
    if (!KP_HasDORight(QString::fromLatin1(doName), KP_RIGHT_ADD)) {
        KP_AfxMessageBox(kNoRight, MB_ICONINFORMATION);
        return;
    }
    runDialog(service, frame, what);
}

// Reads a tool's command line from the interface settings. A missing or blank value gives the
// default: "  " trims to nothing and becomes "gnome-calculator" for the calculator.
QString toolsSetting(const char *key, const char *def)
{
    QString v;
    CKpConfig::GetConfigStr(g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain"), QStringLiteral("tools"),
                            QString::fromLatin1(key), v, 1024);
    v = v.trimmed();
    return v.isEmpty() ? QString::fromLatin1(def) : v;
}

// A new empty text file in the temporary folder of the application.
QString newTextFile()
{
    const QString dir = AppPaths::tempFolder();
    QDir().mkpath(dir);
    QString path = dir + QStringLiteral("/新建文本文档.txt");
    // Numbering starts at 2 because the plain name is the first: with that one taken, the next
    // file is "(2)", then "(3)".
    for (int n = 2; QFile::exists(path); ++n)
        path = dir + QStringLiteral("/新建文本文档 (%1).txt").arg(n);
    QFile f(path);
    // Opening for writing is what creates the file; f closes it when the function returns. An
    // empty result tells OnNotepad that there is no file.
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool CKpMainFrame::OnCommand(unsigned id)
{
    // True means the number belongs to the frame, not that the action succeeded; a refused right
    // or a missing dialog still gives true.
    switch (id) {
    case ID_NEW_USER: OnNewUser(); return true;
    case ID_FEEDBACK: OnFeedback(); return true;
    case ID_HELP_MAIN:
        if (CKpCoreApp *app = CKpCoreApp::instance())
            app->OnHelp();
        return true;
    case ID_CALC: OnCalc(); return true;
    case ID_NOTEPAD: OnNotepad(); return true;
    case ID_DATA_BACKUP: OnDataBackup(); return true;
    case ID_DATA_RESTORE: OnDataRestore(); return true;
    case ID_DATA_INIT: OnDataInit(); return true;
    case ID_DATA_EXPORT: OnDataExport(); return true;
    case ID_DATA_IMPORT: OnDataImport(); return true;
    case ID_MOD_CFG: OnModCfg(); return true;
    case ID_FILE_SAVE: OnFileSave(); return true;
    default: {
        CKpCoreApp *app = CKpCoreApp::instance();
        // Numbers the frame does not know go on to the application; without one the answer is
        // false.
        return app && app->OnCommand(id);
    }
    }
}

void CKpMainFrame::OnDataBackup()
{
    maintenanceCommand(QStringLiteral("您现在使用的是软件托管服务，无需备份。"), "dataBackup", KP_Services().dataBackup, this,
                       "数据备份对话框");
}

void CKpMainFrame::OnDataRestore()
{
    maintenanceCommand(QStringLiteral("您现在使用的是软件托管服务，如需恢复数据请与Veltra科技联系。"), "dataRestore",
                       KP_Services().dataRestore, this, "数据恢复对话框");
}

void CKpMainFrame::OnDataInit()
{
    maintenanceCommand(QStringLiteral("您现在使用的是软件托管服务，如需初始化数据请与Veltra科技联系。"), "dataInit",
                       KP_Services().dataInit, this, "数据初始化对话框");
}

// For a database exchanged under the running program. The core information is read again before
// the title is set, and the windows on the old data are closed before the next login begins.
void CKpMainFrame::OnDataReplaced()
{
    if (CKpCoreApp *app = CKpCoreApp::instance())
        app->OnReLoadCoreInfo();
    // The argument-0 load is made only when the product is not limited to a single one and names
    // an object for it.
    if (!KP_GetProduct().singleSO && KP_GetProduct().soDOID)
        CKpCoreApp::LoadSOInfo(0);
    OnSetTitle();
    // on the network edition the login server forgets the user too
    if (g_nRunMode == 2 && KP_Services().loginServerLogout)
        KP_Services().loginServerLogout();
    CloseAllDocuments();
    DisplayLoginDlg();
}

void CKpMainFrame::OnModCfg()
{
    int found = 0;
    // Both the right and a non-zero found are required. On refusal nothing is shown, unlike the
    // maintenance commands, which tell the user.
    if (KP_HasDORight(QStringLiteral("kpSysModCfg"), KP_RIGHT_ADD, &found) && found)
        runDialog(KP_Services().modCfg, this, "模块配置对话框");
}

void CKpMainFrame::OnPsnlCfg()
{
    runDialog(KP_Services().psnlCfg, this, "个人设置对话框");
}

void CKpMainFrame::OnModifypassword()
{
    KP_DisplayMdfyPwdDlg(this);
}

void CKpMainFrame::OnUpdate()
{
    runDialog(KP_Services().updateDialog, this, "在线升级对话框");
}

void CKpMainFrame::OnDayTips()
{
    runDialog(KP_Services().dayTips, this, "每日提示对话框");
}

void CKpMainFrame::OnNewUser()
{
    KP_Help(10013, 15);
}

void CKpMainFrame::OnFeedback()
{
    runDialog(KP_Services().feedback, this, "用户反馈对话框");
}

void CKpMainFrame::OnSendSMS()
{
    if (!KP_HasDORight(QStringLiteral("sendSMS"), KP_RIGHT_ADD)) {
        KP_AfxMessageBox(kNoRight, MB_ICONINFORMATION);
        return;
    }
    runDialog(KP_Services().smsDialog, this, "短信对话框");
}

void CKpMainFrame::OnPhoneCallCfg()
{
    runDialog(KP_Services().phoneCallCfg, this, "电话盒设置对话框");
}

void CKpMainFrame::OnConfigRemindTrans()
{
    runDialog(KP_Services().remindCfg, this, "事务提醒设置对话框");
}

void CKpMainFrame::OnlineAtt(_st_FPRegParam *param, CAttendanceHandler *handler)
{
    KpCoreServices &s = KP_Services();
    // The registration check is made only for a parameter that names a fingerprint field. A null
    // param, or one with an empty field, goes directly to the service; a failed check ends the
    // command without a message from here.
    if (param && !param->fpField.isEmpty() && s.checkZkemRegistered && !s.checkZkemRegistered())
        return;
    if (s.onlineAtt)
        s.onlineAtt(this, param, handler);
    else
        KP_NotProvided(QStringLiteral("在线考勤对话框不可用"));
}

void CKpMainFrame::OnSynData()
{
    // The client has told the user when the notice failed.
    if (LsNoticeSyn())
        KP_AfxMessageBox(QStringLiteral("已向服务器发送同步数据通知！"), MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------------------------
// Desktop tools

int CKpMainFrame::StartDesktopProgram(const QString &commandLine, const QStringList &extraArgs)
{
    // Splits at spaces outside double quotes: "/opt/my editor/ed" in quotes followed by -n gives
    // that path as program and -n as its argument. The extra arguments come after those. An empty
    // command line starts nothing and returns 0.
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        return 0;
    const QString program = parts.takeFirst();
    return kp::win::StartProgram(program, parts + extraArgs);
}

void CKpMainFrame::OnCalc()
{
    const QString cmd = toolsSetting("calculator", "gnome-calculator");
    // A program that does not start is reported in the log only, not in a message box.
    if (!StartDesktopProgram(cmd, {}))
        log(QStringLiteral("无法启动计算器：%1").arg(cmd));
}

void CKpMainFrame::OnNotepad()
{
    const QString cmd = toolsSetting("textEditor", "xdg-open");
    const QString file = newTextFile();
    // The test for the file comes first, so the editor is not started when no file could be made.
    if (file.isEmpty() || !StartDesktopProgram(cmd, {file}))
        log(QStringLiteral("无法启动记事本：%1").arg(cmd));
}

// ---------------------------------------------------------------------------------------------
// Browser of the active view

namespace {
// The browser of the active view of the topmost child frame: the view's own, else the first
// browser widget inside it.
void webCommand(CKpMainFrame *frame, bool back)
{
    CKpChildFrame *f = frame->ActiveChildFrame();
    QWidget *w = f ? f->GetActiveView() : nullptr;
    if (!w)
        return;
    // A view that handles the command itself answers true and ends it here. On false, or for a
    // widget that is no data-object view, the search for a browser widget follows.
    if (CKpDOView *v = KP_DOViewOf(w))
        if (back ? v->WebGoBack() : v->WebRefresh())
            return;
    auto *web = qobject_cast<QWebEngineView *>(w);
    // The view may be the browser itself; if not, findChild goes through all levels of its
    // children. Finding none, the command does nothing.
    if (!web)
        web = w->findChild<QWebEngineView *>();
    if (web && back)
        web->back();
    else if (web)
        web->reload();
}
} // namespace

void CKpMainFrame::OnFileSave()
{
    CKpChildFrame *f = ActiveChildFrame();
    if (CKpDOView *v = f ? KP_DOViewOf(f->GetActiveView()) : nullptr)
        v->OnFileSave();
}

void CKpMainFrame::OnWebBack()
{
    webCommand(this, true);
}

void CKpMainFrame::OnWebRefresh()
{
    webCommand(this, false);
}

// ---------------------------------------------------------------------------------------------
// Account sets

QString CKpMainFrame::AskAccountSetFile()
{
    return QFileDialog::getOpenFileName(this, QStringLiteral("打开账套"), AppPaths::appPath(QStringLiteral("data")));
}

void CKpMainFrame::OnOpenAccountSet()
{
    // Only database kind 0 works on a file that can be chosen, and the switch needs the data
    // agent.
    if (g_nDbKind != 0 || !g_pDataAgent)
        return;
    const QString path = AskAccountSetFile();
    if (path.isEmpty())
        return;
    // The agent moves to the new file first, as the upgrade works on the open database.
    // strJetDbPath changes only after both have succeeded, so until then it still names the
    // database to return to.
    if (g_pDataAgent->SetDbFile(path, 1)) {
        if (CheckAndUpgradeDB()) {
            // Closed before the login, so no view on the old account set stays open under the next
            // user.
            CloseAllDocuments();
            g_stDbEnv.strJetDbPath = path;
            DisplayLoginDlg();
            return;
        }
        // The user stays on the database that still works.
        KP_AfxMessageBox(QStringLiteral("升级数据库失败！"), MB_ICONINFORMATION);
    } else {
        KP_AfxMessageBox(QStringLiteral("无法打开账套“%1”，请确认该文件是有效的数据文件！").arg(QDir::toNativeSeparators(path)),
                         MB_ICONINFORMATION);
    }
    // Both failures arrive here. An empty path means that no account set was chosen before, and
    // the way back leads to the system's own file.
    const QString previous =
        g_stDbEnv.strJetDbPath.isEmpty() ? CDataAgent::SystemDbFile() : g_stDbEnv.strJetDbPath;
    // The former file goes through the same open and upgrade check as any other; the upgrade is
    // tried only if the file opened.
    if (g_pDataAgent->SetDbFile(previous, 1) && !CheckAndUpgradeDB())
        KP_AfxMessageBox(QStringLiteral("升级数据库失败！"), MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------------------------
// Script runner

QStringList KP_SqlScriptStatements(const QByteArray &data)
{
    // Lines of 16-bit little-endian units up to each line feed; an odd last byte is no unit.
    QStringList lines;
    QString line;
    // Integer division leaves out an odd last byte: 7 bytes make 3 units.
    const qsizetype units = data.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        // The low byte comes first, so the bytes 2D 4E make the unit 0x4E2D. Going through quint8
        // keeps bytes above 0x7F from being sign-extended.
        const char16_t c = char16_t(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8));
        line.append(QChar(c));
        if (c == u'\n') {
            lines.append(line);
            line.clear();
        }
    }
    // Keeps a last line that has no line feed.
    if (!line.isEmpty())
        lines.append(line);

    QStringList out;
    QString buffer;
    for (QString l : lines) {
        l.remove(u'\r');
        l.remove(u'\n');
        // An empty buffer means no block is open. Lines are then skipped until one starts with
        // CREATE in its first column, in any case, so settings and remarks between blocks are not
        // run.
        if (buffer.isEmpty()) {
            if (l.size() >= 6 && l.left(6).compare(QLatin1String("CREATE"), Qt::CaseInsensitive) == 0)
                buffer = l;
            continue;
        }
        if (l.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0 || l.startsWith(QLatin1String("/*"))
            || l.left(4).compare(QLatin1String("SET "), Qt::CaseInsensitive) == 0) {
            out.append(buffer);
            buffer.clear();
            continue;
        }
        // A further CREATE inside an open block lands here too and is joined to it; only a closing
        // line starts the search for a new block.
        buffer += u' ' + l;
    }
    // The end of the script closes the last block, so a final GO is not required.
    if (!buffer.isEmpty())
        out.append(buffer);
    return out;
}

int CKpMainFrame::ExeSqlScript(const QString &path)
{
    QFile f(path);
    if (!g_pDataAgent || !f.open(QIODevice::ReadOnly))
        return -1;
    // Read whole before the question, so a change to the file while the box is open does not alter
    // what is run.
    const QByteArray data = f.readAll();
    f.close();
    if (KP_AfxMessageBox(QStringLiteral("确定要执行脚本文件“%1”中的语句吗？").arg(QDir::toNativeSeparators(path)),
                         MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return -1;
    const QStringList statements = KP_SqlScriptStatements(data);
    if (statements.isEmpty()) {
        // Nothing read as a statement: most often a file saved in another encoding.
        KP_AfxMessageBox(QStringLiteral("执行完毕，脚本中没有可执行的语句（脚本须以 UTF-16LE 编码保存）。"), MB_ICONINFORMATION);
        // Nothing to run counts as no failure, so the result is 0 and not -1.
        return 0;
    }
    QStringList failed;
    // Statements run in the order of the file, and a failure does not stop those after it. Each
    // failure is shown at once and kept for the summary.
    for (const QString &stmt : statements) {
        if (!g_pDataAgent->Execute(stmt, 0)) {
            KP_AfxMessageBox(QStringLiteral("语句：") + stmt + QStringLiteral("执行失败"), MB_ICONINFORMATION);
            failed.append(stmt);
        }
    }
    if (failed.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("执行完毕"), MB_ICONINFORMATION);
    } else {
        QString text = QStringLiteral("执行完毕，以下 %1 条语句执行失败：\n").arg(failed.size());
        // The count in the text is the full one, the list is cut: with 25 failures the text says
        // 25, shows 20 statements of up to 200 characters each, and ends with dots.
        const qsizetype shown = qMin<qsizetype>(failed.size(), 20);
        for (qsizetype i = 0; i < shown; ++i) {
            const QString &stmt = failed.at(i);
            text += u'\n' + (stmt.size() > 200 ? stmt.left(200) + QStringLiteral("…") : stmt);
        }
        if (failed.size() > shown)
            text += QStringLiteral("\n……");
        KP_AfxMessageBox(text, MB_ICONINFORMATION);
    }
    return int(failed.size());
}

void CKpMainFrame::OnExeSqlScript()
{
    // The path is put together with a backslash, so nativePath converts it before QFile gets to
    // see it.
    ExeSqlScript(AppPaths::nativePath(AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\kp.sql")));
}
