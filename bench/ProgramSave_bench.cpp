// A consultation bill saved through the whole program: the program in a laid-out application folder,
// on its SQLite database and in the direct run mode on the tests' PostgreSQL server (loopback), the
// initial manager logged in through the login dialog, the bill opened by the main frame in the
// browser engine and typed into; timed from the click on the page's save link to "保存成功！".
// Both databases in the same run.
#include "app/KpApplication.h"
#include "app/MainFrame.h"
#include "bench/BenchViewDb.h"
#include "core/data/DataAgent.h"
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
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

struct PsProgram
{
    QTemporaryDir dir;
    QString cwd = QDir::currentPath();
    std::unique_ptr<CKpApp> app;
    QStringList boxes;
    QString error;

    explicit PsProgram(bool server)
    {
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
            error = QStringLiteral("the customer was not stored");
        else
            app->MainFrame()->resize(1100, 760);
    }
    ~PsProgram()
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
        g_stDbEnv = _stDbEnv();
        g_nRunMode = 0;
        g_nDbKind = 0;
        QDir::setCurrent(cwd);
    }
    static QString js(CMainDetailView *v, const QString &script)
    {
        const QVariant r = v->GetBrowser()->document()->evaluate(script);
        return r.isValid() ? r.toString() : QString();
    }
    // One bill opened, typed and saved; the milliseconds of the save, or -1.
    double saveOne(int n)
    {
        CMainFrame *frame = app->MainFrame();
        frame->ProcDOCmd(45);
        CKpChildFrame *child = frame->ActiveChildFrame();
        auto *v = child ? qobject_cast<CMainDetailView *>(child->GetView()) : nullptr;
        if (!v || !pumpUntil([&] { return js(v, QStringLiteral("!!(window.frmMain && frmMain.beInited && frmMain.beInited.value == '1')")) == u"true"; }, 20000))
            return -1;
        js(v, QStringLiteral("(function(){var f=frmMain;f.custName.value='甲公司';f.custId.value='C1';f.consulCtnt.value='问价 %1';f.receiver.value='张三';"
                             "f.visitor_0.value='李四';f.visitCtnt_0.value='电话回访';return 1;})()").arg(n));
        boxes.clear();
        QElapsedTimer t;
        t.start();
        js(v, QStringLiteral("document.getElementById('a_save').click()"));
        const bool saved = pumpUntil([&] { return boxes.join(u'|').contains(QStringLiteral("保存成功")); }, 20000);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        child->close();
        pumpUntil([&] { return frame->ActiveChildFrame() == nullptr; }, 5000);
        return saved ? ms : -1;
    }
};

void BM_ProgramSave_Consultation(benchmark::State &state)
{
    const bool server = state.range(0) == 1;
    PsProgram program(server);
    if (!program.error.isEmpty()) {
        state.SkipWithError(qPrintable(program.error));
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const double ms = program.saveOne(++n);
        if (ms < 0) {
            state.SkipWithError(qPrintable(QStringLiteral("the bill was not saved: ") + program.boxes.join(u'|')));
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
    state.SetLabel(server ? "PostgreSQL, direct" : "SQLite");
}
BENCHMARK(BM_ProgramSave_Consultation)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
