// kpdb on the tests' PostgreSQL server: server addresses and the password file, a database made
// once by the build's script and one of another build refused, an application folder pointed at the
// server (directly and through the login server) and back, and an SQLite account set copied over
// with every record read back alike.
#include "tools/kpdb/KpDbTool.h"

#include "core/data/DataAgent.h"
#include "core/data/KpEdition.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/db/DbSite.h"
#include "tests/common/PgServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kpdb_test {

QString templateScript()
{
    return qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/pgcreate.sql");
}

int fileMode(const QString &f)
{
    struct stat st{};
    return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST(KpDbAddress, Forms)
{
    struct Case
    {
        const char *uri;
        bool ok;
        const char *host, *user, *password, *db;
        int port;
    };
    const Case cases[] = {
        {"postgresql://kp@db.example:6543/company", true, "db.example", "kp", "", "company", 6543},
        {"postgres://kp:s%3Acret@127.0.0.1/kp_trial", true, "127.0.0.1", "kp", "s:cret", "kp_trial", 5432},
        {"postgresql://db.example/company", false, "", "", "", "", 0},          // no user
        {"postgresql://kp@db.example/Company", false, "", "", "", "", 0},       // not a plain lower-case name
        {"postgresql://kp@db.example/a;drop", false, "", "", "", "", 0},
        {"mysql://kp@db.example/company", false, "", "", "", "", 0},
        {"kp@db.example/company", false, "", "", "", "", 0},
        {"postgresql://kp@/company", false, "", "", "", "", 0},
    };
    for (const Case &c : cases) {
        DbConnectParams p;
        QString why;
        EXPECT_EQ(DbParseServerUri(QString::fromLatin1(c.uri), &p, &why), c.ok) << c.uri << " " << qPrintable(why);
        if (!c.ok) {
            EXPECT_FALSE(why.isEmpty());
            EXPECT_FALSE(why.contains(QStringLiteral("cret"))) << "the reason shows no password";
            continue;
        }
        EXPECT_EQ(p.host, QString::fromLatin1(c.host));
        EXPECT_EQ(p.user, QString::fromLatin1(c.user));
        EXPECT_EQ(p.password, QString::fromLatin1(c.password));
        EXPECT_EQ(p.dbname, QString::fromLatin1(c.db));
        EXPECT_EQ(p.port, c.port);
        EXPECT_FALSE(DbServerUri(p).contains(QStringLiteral("cret")));
    }
}

TEST(KpDbAddress, PasswordFile)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("pgpass"));
    DbConnectParams p;
    ASSERT_TRUE(DbParseServerUri(QStringLiteral("postgresql://kp@db:5433/company"), &p, nullptr));
    p.password = QStringLiteral("a:b\\c");
    QString why, pw;
    ASSERT_TRUE(DbPgPassStore(f, p, &why)) << qPrintable(why);
    EXPECT_EQ(fileMode(f), 0600);
    // the line libpq reads: ":" and "\" escaped
    QFile in(f);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(in.readAll()), QStringLiteral("db:5433:*:kp:a\\:b\\\\c\n"));
    in.close();
    ASSERT_TRUE(DbPgPassLookup(f, p, &pw, &why)) << qPrintable(why);
    EXPECT_EQ(pw, QStringLiteral("a:b\\c"));
    // a second store replaces the line; other lines stay
    DbConnectParams other = p;
    other.user = QStringLiteral("other");
    other.password = QStringLiteral("x");
    ASSERT_TRUE(DbPgPassStore(f, other, &why));
    p.password = QStringLiteral("new");
    ASSERT_TRUE(DbPgPassStore(f, p, &why));
    ASSERT_TRUE(DbPgPassLookup(f, p, &pw, &why));
    EXPECT_EQ(pw, QStringLiteral("new"));
    DbConnectParams maintenance = p;   // the same user's password for the server's other databases
    maintenance.dbname = QStringLiteral("postgres");
    ASSERT_TRUE(DbPgPassLookup(f, maintenance, &pw, &why));
    EXPECT_EQ(pw, QStringLiteral("new"));
    ASSERT_TRUE(DbPgPassLookup(f, other, &pw, &why));
    EXPECT_EQ(pw, QStringLiteral("x"));
    // a file others may read is refused, as libpq does
    QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_FALSE(DbPgPassLookup(f, p, &pw, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("chmod 600"))) << qPrintable(why);
}

class KpDbServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PgServer &pg = PgServer::instance();
        if (!pg.available())
            GTEST_SKIP() << qPrintable(pg.error());
        pg.dropDatabase(QStringLiteral("kp_tool"));
        uri = QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/kp_tool").arg(pg.user(), pg.password()).arg(pg.port());
        ASSERT_TRUE(DbParseServerUri(uri, &params, nullptr));
    }
    void TearDown() override { PgServer::instance().dropDatabase(QStringLiteral("kp_tool")); }
    int run(const QStringList &args, QString *out = nullptr)
    {
        QString o, e;
        const int rc = KpDbRun(args + QStringList{QStringLiteral("--template"), templateScript()}, &o, &e);
        lastErr = e;
        if (out)
            *out = o;
        return rc;
    }
    QString uri;
    DbConnectParams params;
    QString lastErr;
};

TEST_F(KpDbServer, CreateOnceCheckAndRefuseAnotherBuild)
{
    QString out;
    ASSERT_EQ(run({QStringLiteral("create"), uri}, &out), 0) << qPrintable(lastErr);
    EXPECT_TRUE(out.startsWith(QStringLiteral("created postgresql://postgres@127.0.0.1:"))) << qPrintable(out);
    EXPECT_FALSE(out.contains(PgServer::instance().password()));
    ASSERT_EQ(run({QStringLiteral("create"), uri}, &out), 0) << qPrintable(lastErr);
    EXPECT_TRUE(out.contains(QStringLiteral("is there already"))) << qPrintable(out);
    EXPECT_EQ(run({QStringLiteral("check"), uri}, &out), 0) << qPrintable(lastErr);
    // the tables of the system with the seed rows
    DbError err;
    auto c = DbConnection::open(params, &err);
    ASSERT_TRUE(c);
    DbRows r;
    ASSERT_TRUE(c->query(QStringLiteral("select dbVer from _tq_kpSys"), &r, &err));
    EXPECT_EQ(r.value(0).toString(), QStringLiteral("2.5.0.0"));
    // another build's tables
    ASSERT_TRUE(c->execute(QStringLiteral("COMMENT ON TABLE _tq_kpSys IS 'kp-schema 0000'"), &err, {}, true));
    EXPECT_EQ(run({QStringLiteral("check"), uri}), 1);
    EXPECT_TRUE(lastErr.contains(QStringLiteral("was not made by this build"))) << qPrintable(lastErr);
    EXPECT_EQ(run({QStringLiteral("create"), uri}), 1);
    EXPECT_TRUE(lastErr.contains(QStringLiteral("not made by this build"))) << qPrintable(lastErr);
    // bad input
    EXPECT_EQ(run({QStringLiteral("create"), QStringLiteral("postgresql://nobody@127.0.0.1:1/kp_tool")}), 1);
    EXPECT_TRUE(lastErr.contains(QStringLiteral("postgresql://nobody@127.0.0.1:1/kp_tool"))) << qPrintable(lastErr);
    EXPECT_EQ(run({QStringLiteral("create"), QStringLiteral("kp_tool")}), 1);
    EXPECT_EQ(run({QStringLiteral("frobnicate")}), 2);
}

TEST_F(KpDbServer, SetupPointsTheFolderAtTheServerAndBack)
{
    QTemporaryDir dir;
    const QString app = dir.path();
    QString out;
    ASSERT_EQ(run({QStringLiteral("setup"), app, uri}, &out), 0) << qPrintable(lastErr);
    KpEdition e = KP_ReadEdition(app);
    EXPECT_EQ(e.problem, QString());
    EXPECT_EQ(e.runMode, 1);
    EXPECT_EQ(e.dbKind, 3);
    EXPECT_EQ(e.server.field[1], QStringLiteral("127.0.0.1,%1").arg(PgServer::instance().port()));
    EXPECT_EQ(e.server.field[2], PgServer::instance().user());
    EXPECT_EQ(e.server.field[3], QString());
    EXPECT_EQ(e.server.field[4], QStringLiteral("kp_tool"));
    EXPECT_EQ(e.passFile, KP_PgPassFile(app));
    EXPECT_EQ(fileMode(e.passFile), 0600);
    // the password is in the password file only
    QFile cfg(app + QStringLiteral("/config/sys/db/kp_dbcfg"));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    const QByteArray bytes = cfg.readAll();
    QByteArray pw16;
    for (QChar ch : PgServer::instance().password())
        pw16 += char(ch.unicode()), pw16 += '\0';
    EXPECT_FALSE(bytes.contains(pw16));
    QString pw;
    EXPECT_TRUE(DbPgPassLookup(e.passFile, params, &pw, nullptr));
    EXPECT_EQ(pw, PgServer::instance().password());

    // through the login server; the user name of the login configuration stays
    ASSERT_EQ(run({QStringLiteral("setup"), app, QStringLiteral("--login-server"), QStringLiteral("127.0.0.1:7600")}), 0) << qPrintable(lastErr);
    e = KP_ReadEdition(app);
    EXPECT_EQ(e.runMode, 2);
    EXPECT_EQ(e.dbKind, 3);
    _stConnCfg ls;
    ASSERT_TRUE(CKpConfig::TransCfg(ls, app, 1));
    EXPECT_EQ(ls.field[1], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ls.field[4], QStringLiteral("7600"));
    EXPECT_EQ(run({QStringLiteral("setup"), app, QStringLiteral("--login-server"), QStringLiteral("nohost")}), 1);

    ASSERT_EQ(run({QStringLiteral("single"), app}), 0);
    e = KP_ReadEdition(app);
    EXPECT_EQ(e.runMode, 0);
    EXPECT_EQ(e.dbKind, 0);
}

// The settings a user may have written by hand: each that cannot be followed says why and leaves the
// single-workstation edition.
TEST(KpEditionSettings, WhatCannotBeFollowed)
{
    struct Case
    {
        const char *ini;
        bool dbcfg;
        int runMode, dbKind;
        const char *problem;   // a part of the text, or empty
    };
    const Case cases[] = {
        {"", false, 0, 0, ""},
        {"[main]\nrunMode=0\ndbKind=0\n", false, 0, 0, ""},
        {"[main]\nrunMode=1\ndbKind=3\n", true, 1, 3, ""},
        {"[main]\nrunMode=2\ndbKind=3\n", false, 2, 3, ""},
        {"[main]\nrunMode=1\ndbKind=3\n", false, 0, 0, "kp_dbcfg"},
        {"[main]\nrunMode=0\ndbKind=3\n", false, 0, 0, "runMode=0、dbKind=3"},
        {"[main]\nrunMode=2\ndbKind=0\n", false, 0, 0, "runMode=2、dbKind=0"},
        {"[main]\nrunMode=7\ndbKind=3\n", false, 0, 0, "runMode=7"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("config/sys/db"));
        QFile f(dir.filePath(QStringLiteral("config/sys/edition")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.ini);
        f.close();
        if (c.dbcfg) {
            _stConnCfg cfg;
            cfg.field[1] = QStringLiteral("db,5432");
            cfg.field[2] = QStringLiteral("kp");
            cfg.field[4] = QStringLiteral("company");
            ASSERT_TRUE(CKpConfig::WriteConnCfg(dir.path() + QStringLiteral("\\config\\sys\\db\\kp_dbcfg"), cfg));
        }
        const KpEdition e = KP_ReadEdition(dir.path());
        EXPECT_EQ(e.runMode, c.runMode) << c.ini;
        EXPECT_EQ(e.dbKind, c.dbKind) << c.ini;
        if (*c.problem)
            EXPECT_TRUE(e.problem.contains(QString::fromUtf8(c.problem))) << qPrintable(e.problem);
        else
            EXPECT_EQ(e.problem, QString()) << c.ini;
        EXPECT_EQ(e.passFile, QString());
    }
}

// A demo account set on SQLite (the template with customers, consultations and their visits and a
// user) moved to the server: every record of every table read back alike, and the server's running
// numbers going on after the copied rows.
TEST_F(KpDbServer, CopyMovesAnAccountSetAlike)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("decoration.db"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/decoration.db"), file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        DbConnectParams sp;
        sp.path = file;
        DbError err;
        auto s = DbConnection::open(sp, &err);
        ASSERT_TRUE(s) << qPrintable(err.message);
        for (const char *sql : {
                 "insert into customer (custId, custName, mobile, operator) values ('C0001', '蓝湾花园业主', '13912345678', '系统管理员')",
                 "insert into customer (custId, custName, operator) values ('C0002', 'O''Brien', '系统管理员')",
                 "insert into custConsul (custConsulId, custId, custName, consulCtnt, receiver, operator) "
                 "values ('ZX0001', 'C0001', '蓝湾花园业主', '问价', '张三', '系统管理员')",
                 "insert into custConsulDet (custConsulId, visitDate, visitor, visitCtnt) values ('ZX0001', '2026-12-01', '李四', '电话回访')",
                 "insert into custConsulDet (custConsulId, visitDate, visitor, visitCtnt) values ('ZX0001', '2026-12-03 14:30:00', '王五', '上门')",
                 "insert into kpUser (userID, password, userName) values ('u9', '0123456789abcdef0123456789abcdef', '李四')"})
            ASSERT_TRUE(s->execute(QString::fromUtf8(sql), &err)) << sql << " " << qPrintable(err.message);
    }
    QString out;
    ASSERT_EQ(run({QStringLiteral("copy"), file, uri}, &out), 0) << qPrintable(lastErr);
    EXPECT_TRUE(out.contains(QStringLiteral("every table's row count matches"))) << qPrintable(out);

    // the records as the program reads them, table by table
    CDataAgent lite, server;
    ASSERT_TRUE(lite.Connect(QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1;").arg(file)));
    const PgServer &pg = PgServer::instance();
    ASSERT_TRUE(server.Connect(QStringLiteral("Provider=sqloledb;Data Source=127.0.0.1,%1;Initial Catalog=kp_tool;User Id=%2;Password=%3;")
                                   .arg(pg.port())
                                   .arg(pg.user(), pg.password())));
    auto records = [](CDataAgent &a, const QString &table) {
        CKpRs rs;
        QStringList out;
        if (!rs.GetRs(&a, QStringLiteral("select * from [%1]").arg(table)))
            return QStringList{QStringLiteral("(not read)")};
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList row;
            for (short c = 0; c < short(rs.GetFldCount()); ++c) {
                QString v;
                rs.GetFldVal(c, v);
                row << v;
            }
            out << row.join(u'|');
        }
        out.sort();
        return out;
    };
    CKpRs tables;
    ASSERT_TRUE(tables.GetRs(&lite, QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'")));
    int compared = 0;
    for (; !tables.IsEOF(); tables.MoveNext(), ++compared) {
        QString t;
        tables.GetFldVal(short(0), t);
        EXPECT_EQ(records(server, t), records(lite, t)) << qPrintable(t);
    }
    EXPECT_GT(compared, 50);
    EXPECT_EQ(records(server, QStringLiteral("custConsulDet")).size(), 2);
    // a new detail row is numbered after the copied ones
    ASSERT_TRUE(server.Execute(QStringLiteral("insert into custConsulDet (custConsulId, visitor) values ('ZX0001', '赵六')")));
    CKpRs ids;
    ASSERT_TRUE(ids.GetRs(&server, QStringLiteral("select count(distinct custConsulDetId) from custConsulDet")));
    QString n;
    ids.GetFldVal(short(0), n);
    EXPECT_EQ(n, QStringLiteral("3"));
}

}  // namespace kpdb_test
