// What the view benchmarks share: the program's catalogue and shipped field definitions in a temporary
// application folder, on a system database made from the template (an SQLite copy, or a database on
// the throw-away PostgreSQL server the tests use), with the page texts built.
#pragma once

#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/db/DbConnection.h"
#include "core/base/DataDefine.h"
#include "core/forms/PageText.h"
#include "tests/common/PageTestDb.h"
#include "tests/common/PgServer.h"
#include "tests/common/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct KpBenchViewDb
{
    QTemporaryDir app;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    TestDb *pgDb = nullptr;
    QString error;   // empty when ready
    bool pg = false;
    bool catalogue = true;

    // reset: statements run first on PostgreSQL's shared copy (SQLite starts from a fresh copy);
    // without the program's catalogue the benchmark sets its own.
    KpBenchViewDb(bool onPg, const QStringList &reset, bool programCatalogue = true)
        : pg(onPg), catalogue(programCatalogue)
    {
        if (qEnvironmentVariableIsEmpty("KP_BINARY_DIR"))
            qputenv("KP_BINARY_DIR", QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).toUtf8());
        QDir dir(app.path());
        dir.mkpath(QStringLiteral("datadefine"));
        dir.mkpath(QStringLiteral("data"));
        const QString dd = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/datadefine");
        for (const QString &f : QDir(dd).entryList(QDir::Files))
            QFile::copy(dd + u'/' + f, dir.filePath(QStringLiteral("datadefine/") + f));
        g_strAppPath = app.path();
        g_nDbKind = pg ? 3 : 0;
        g_nRunMode = pg ? 2 : 0;
        g_stDbEnv = _stDbEnv();
        g_stDbEnv.strProductVer = QStringLiteral("2.5.0.0");
        if (pg && !startServer()) {
            error = QStringLiteral("no PostgreSQL server: ") + PgServer::instance().error();
            return;
        }
        error = pg ? preparePg(reset) : TestDb::PrepareTemplateDb(false, QString(), {}, pgDb);
        if (!error.isEmpty())
            return;
        log = std::make_unique<CDiagnose>(app.path());
        g_pDiagnose = log.get();
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();
        if (!agent->Connect()) {
            error = QStringLiteral("the agent does not connect");
            return;
        }
        if (catalogue) {
            KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
            KP_AllocDODefines(KP_DO_COUNT);
        }
        g_strStyleCss = BuildPageCss();
        g_strCommonJS = BuildCommonJs();
        g_strCheckJS = BuildValidateJs();
        g_strFormulaJS = BuildFormulaJs();
        g_strPinyinJS = BuildPinyinJs();
    }
    ~KpBenchViewDb()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        kp::test::ClosePageTestDb(log, agent);
        g_nDbKind = 0;
        g_nRunMode = 0;
    }
    // The server of the program, stopped when the program ends (after its databases went).
    static bool startServer()
    {
        // the server object first, so that it outlives the guard
        PgServer &server = PgServer::instance();
        struct Stop
        {
            ~Stop() { PgServer::instance().stop(); }
        };
        static Stop stop;
        return server.start() || server.available();
    }
    // The template's tables on the program's PostgreSQL database (made once), the reset statements
    // run, the system's server settings pointed at it. The database is left to the server, which the
    // program stops at its end: dropping it from an exit handler would run libpq after its crypto
    // library was cleaned up.
    QString preparePg(const QStringList &reset)
    {
        static TestDb *shared = new TestDb(DbEngine::Postgres, QStringLiteral("kpbenchviews"));
        static bool loaded = false;
        pgDb = shared;
        if (!shared->ok())
            return shared->error();
        DbError err;
        auto c = shared->connect(&err);
        if (!c)
            return err.message;
        if (!loaded) {
            QFile in(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/pgcreate.sql"));
            if (!in.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read ") + in.fileName();
            if (!c->executeScript(QString::fromUtf8(in.readAll()), &err, true))
                return err.message;
            loaded = true;
        }
        if (!reset.isEmpty() && !c->executeScript(reset.join(u';'), &err, true))
            return err.message;
        shared->UseAsSystemDb();
        return QString();
    }
    // The libpq connection text of the PostgreSQL database.
    QByteArray libpqConnInfo() const
    {
        const PgServer &s = PgServer::instance();
        return QStringLiteral("host=%1 port=%2 dbname=kpbenchviews user=%3 password=%4")
            .arg(s.host()).arg(s.port()).arg(s.user(), s.password()).toUtf8();
    }
    bool load(quint32 doid)
    {
        CKpRs rs;
        return EnsureDOLoaded(int(doid), rs);
    }
    bool exec(const QString &sql) { return agent && agent->Execute(sql); }
    int count(const QString &sql)
    {
        CKpRs rs;
        if (!rs.GetRs(sql) || rs.IsEOF())
            return -1;
        QString v;
        rs.GetFldVal(0, v);
        return v.toInt();
    }
};

// The rows of a query by the bare connection, each a list of its values (empty when it fails).
inline QList<QVariantList> KpBenchRows(DbConnection *c, const QString &sql, const QVariantList &params = {})
{
    DbRows rows;
    DbError err;
    QList<QVariantList> out;
    if (!c || !c->query(sql, &rows, &err, params))
        return out;
    for (rows.moveFirst(); !rows.isEOF(); rows.moveNext()) {
        QVariantList v;
        for (int k = 0; k < rows.columnCount(); ++k)
            v << rows.value(k);
        out << v;
    }
    return out;
}
