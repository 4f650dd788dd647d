// The whole program in a laid-out application folder, on its SQLite database or in the direct run mode
// on the tests' PostgreSQL server, the initial manager logged in through the login dialog; the boxes
// answered (the questions No, the rest OK) and kept.
#pragma once

#include "app/KpApplication.h"
#include "app/MainFrame.h"
#include "bench/BenchViewDb.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/data/KpConfig.h"
#include "core/data/KpEdition.h"
#include "core/shell/DlgLogin.h"
#include "core/views/MainDetailView.h"
#include "platform/db/DbSite.h"
#include "platform/html/WebDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "tests/app/ProgramFolder.h"
#include "tests/common/EventPump.h"
#include "tools/kpdb/KpDbTool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

// Two animation frames after the call: the frame drawn when the page stood (window.__kpPainted).
inline const QString kKpBenchPaintProbe = QStringLiteral(
    "window.__kpPainted=0;requestAnimationFrame(function(){requestAnimationFrame(function(){window.__kpPainted=1;});});1");

struct KpBenchProgram
{
    QTemporaryDir dir;
    QString cwd = QDir::currentPath();
    // the agent and log an earlier case's fixture left in place (a shared one lives to the end of the
    // run): the program makes its own, those come back after it
    CDataAgent *outerAgent = g_pDataAgent;
    CDiagnose *outerLog = g_pDiagnose;
    std::unique_ptr<CKpApp> app;
    QStringList boxes;
    QString error;
    // the running save's click, and the milliseconds from it to its "保存成功" box (-1 before the box)
    QElapsedTimer click;
    double savedBoxMs = -1;

    explicit KpBenchProgram(bool server)
    {
        g_pDataAgent = nullptr;
        g_pDiagnose = nullptr;
        const QString folder = dir.path();
        const QString bin = QCoreApplication::applicationDirPath();
        QProcess::execute(QStringLiteral(KP_BENCH_SOURCE_DIR "/scripts/layout"), {QDir(bin).absoluteFilePath(QStringLiteral("..")), folder});
        if (server) {
            if (!KpBenchViewDb::startServer()) {
                error = PgServer::instance().error();
                return;
            }
            PgServer &pg = PgServer::instance();
            pg.dropDatabase(QStringLiteral("kpbenchprog"));
            DbConnectParams p = pg.params(QStringLiteral("kpbenchprog"));
            DbError err;
            if (!DbCreateServerDatabase(p, folder + QStringLiteral("/data/template/pgcreate.sql"), nullptr, &err)) {
                error = err.message;
                return;
            }
            QString why;
            if (!KpDbSetup(folder, p, QString(), &why))
                error = why;
        }
        // the questions answered No (the save's "go on with the next one?"), the rest OK
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &r) {
            boxes << r.text;
            if (click.isValid() && savedBoxMs < 0 && r.text.contains(QStringLiteral("保存成功")))
                savedBoxMs = double(click.nsecsElapsed()) / 1e6;
            return (r.type & 0xF) == MB_YESNO ? IDNO : IDOK;
        });
        QDir::setCurrent(folder);
        kp::sys::AppPaths::setAppFolder(folder);
        kp::html::WebDocument::setResourceRoot(folder);
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        KP_InstallServices();
        app = std::make_unique<CKpApp>();
        app->m_bFreeHookers = 0;
        // the login dialog, as the initial manager
        kp::test::OnLoginDialog([](CDlgLogin *dlg) {
            dlg->UserEdit()->setText(CDlgLogin::InitMgrID());
            dlg->PwdEdit()->setText(CDlgLogin::InitMgrPassword());
            dlg->OnOK();
        });
        if (!app->InitInstance()) {
            error = QStringLiteral("the program did not start");
            return;
        }
        if (!pumpUntil([&] { return !g_strCurrUserID.isEmpty() && app->MainFrame() && app->MainFrame()->isVisible(); }, 60000))
            error = QStringLiteral("no login: ") + boxes.join(u'|');
        else if (!g_pDataAgent->Execute(QStringLiteral("insert into customer (custId, custName, operator) values ('C1', '甲公司', '系统管理员')")))
            error = QStringLiteral("the customer was not stored: ") + boxes.join(u'|') + logTail();
        else
            app->MainFrame()->resize(1100, 760);
    }
    ~KpBenchProgram()
    {
        if (app) {
            if (QWidget *w = app->GetMainWnd())
                delete w;
            app->ExitInstance();
            app.reset();
        }
        kp::win::MessageBoxService::setResponder({});
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        g_strCurrUserID.clear();
        g_bMainSite = 0;
        g_stDbEnv = _stDbEnv();
        g_nRunMode = 0;
        g_nDbKind = 0;
        QDir::setCurrent(cwd);
        g_pDataAgent = outerAgent;
        g_pDiagnose = outerLog;
    }
    // The end of the program's log (its database errors), for a failure's message.
    static QString logTail()
    {
        QFile f(g_pDiagnose ? g_pDiagnose->GetPath() : QString());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QStringLiteral(" (log: ") + QString::fromUtf8(f.readAll()).right(400).simplified() + u')';
    }
    static QString js(CMainDetailView *v, const QString &script)
    {
        const QVariant r = v->GetBrowser()->document()->evaluate(script);
        return r.isValid() ? r.toString() : QString();
    }
    // One bill opened, `rows` detail rows typed (added past the page's five) and saved; the milliseconds
    // from the click on the save link, on the page drawn with its rows as the user sees it, to the success
    // box shown, or -1. The box's 否 then shows the saved bill's page: the user waits for that after
    // answering, it is not counted.
    double saveOne(int n, int rows = 1)
    {
        CMainFrame *frame = app->MainFrame();
        frame->ProcDOCmd(45);
        CKpChildFrame *child = frame->ActiveChildFrame();
        auto *v = child ? qobject_cast<CMainDetailView *>(child->GetView()) : nullptr;
        if (!v || !pumpUntil([&] { return js(v, QStringLiteral("!!(window.frmMain && frmMain.beInited && frmMain.beInited.value == '1')")) == u"true"; }, 20000))
            return -1;
        js(v, QStringLiteral("(function(){var f=frmMain;f.custName.value='甲公司';f.custId.value='C1';f.consulCtnt.value='问价 %1';f.receiver.value='张三';"
                             "for(var i=0;i<%2;i++){if(i>=5)onAddRow_46();f['visitor_'+i].value='李四'+i;f['visitCtnt_'+i].value='电话回访';}"
                             "return 1;})()").arg(n).arg(rows));
        // the click comes once the typed rows are drawn
        js(v, kKpBenchPaintProbe);
        if (!pumpUntil([&] { return js(v, QStringLiteral("window.__kpPainted")) == u"1"; }, 20000))
            return -1;
        boxes.clear();
        savedBoxMs = -1;
        click.start();
        js(v, QStringLiteral("document.getElementById('a_save').click()"));
        const bool saved = pumpUntil([&] { return savedBoxMs >= 0; }, 20000);
        const double ms = savedBoxMs;
        click.invalidate();
        child->close();
        pumpUntil([&] { return frame->ActiveChildFrame() == nullptr; }, 5000);
        return saved ? ms : -1;
    }
};

