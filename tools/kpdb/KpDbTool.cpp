#include "tools/kpdb/KpDbTool.h"

#include "core/data/KpConfig.h"
#include "core/data/KpEdition.h"
#include "platform/db/DbSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

bool failWith(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// The password of the address, else of the user's password file (PGPASSFILE or ~/.pgpass).
void completePassword(DbConnectParams &p)
{
    if (!p.password.isEmpty())
        return;
    const QString file = qEnvironmentVariable("PGPASSFILE", QDir::homePath() + QStringLiteral("/.pgpass"));
    QString pw;
    if (QFile::exists(file) && DbPgPassLookup(file, p, &pw, nullptr))
        p.password = pw;
}

QString folderPath(const QString &appFolder, const char *rel)
{
    return QDir(appFolder).absoluteFilePath(QString::fromLatin1(rel));
}

bool writeEdition(const QString &appFolder, int runMode, int dbKind, QString *why)
{
    const QString file = KP_EditionFile(QDir(appFolder).absolutePath());
    if (!CKpConfig::SetConfigInt(file, QStringLiteral("main"), QStringLiteral("runMode"), runMode)
        || !CKpConfig::SetConfigInt(file, QStringLiteral("main"), QStringLiteral("dbKind"), dbKind))
        return failWith(why, QStringLiteral("cannot write %1").arg(folderPath(appFolder, "config/sys/edition")));
    return true;
}

}  // namespace

QString KpDbTemplate(const QString &given, const QString &appFolder)
{
    if (!given.isEmpty())
        return given;
    const QStringList candidates = {
        folderPath(appFolder.isEmpty() ? QDir::currentPath() : appFolder, "data/template/pgcreate.sql"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../../appdata/data/template/pgcreate.sql"),
    };
    for (const QString &c : candidates)
        if (QFile::exists(c))
            return QFileInfo(c).absoluteFilePath();
    return candidates.first();
}

bool KpDbCreate(const DbConnectParams &given, const QString &script, QString *report, QString *why)
{
    DbConnectParams p = given;
    completePassword(p);
    const QString expected = DbScriptSchemaStamp(script);
    if (expected.isEmpty())
        return failWith(why, QStringLiteral("%1 is no creation script of this build (make the build first)").arg(script));
    bool created = false;
    DbError err;
    if (!DbCreateServerDatabase(p, script, &created, &err))
        return failWith(why, QStringLiteral("%1: %2").arg(DbServerUri(p), err.message));
    auto c = DbConnection::open(p, &err);
    if (!c)
        return failWith(why, QStringLiteral("%1: %2").arg(DbServerUri(p), err.message));
    if (DbSchemaStamp(*c) != expected)
        return failWith(why, QStringLiteral("%1 exists but was not made by this build (its tables differ); "
                                            "create a new database and copy the data over").arg(DbServerUri(p)));
    if (report)
        *report += created ? QStringLiteral("created %1\n").arg(DbServerUri(p)) : QStringLiteral("%1 is there already\n").arg(DbServerUri(p));
    return true;
}

bool KpDbSetup(const QString &appFolder, const DbConnectParams &p, const QString &loginServer, QString *why)
{
    const QString app = QDir(appFolder).absolutePath();
    if (!QFileInfo(app).isDir())
        return failWith(why, QStringLiteral("%1 is no folder").arg(appFolder));
    if (!loginServer.isEmpty()) {
        bool ok = false;
        const int port = loginServer.section(u':', -1).toInt(&ok);
        const QString host = loginServer.section(u':', 0, -2);
        if (!loginServer.contains(u':') || host.isEmpty() || !ok || port <= 0 || port > 65535)
            return failWith(why, QStringLiteral("--login-server takes HOST:PORT"));
        _stConnCfg cfg;
        CKpConfig::TransCfg(cfg, app, 1);   // the user name already there stays
        cfg.version = _stConnCfg::kVersion;
        cfg.field[1] = host;
        cfg.field[4] = QString::number(port);
        if (!CKpConfig::WriteConnCfg(app + QStringLiteral("\\config\\sys\\inter\\lsCnfg"), cfg))
            return failWith(why, QStringLiteral("cannot write %1").arg(folderPath(app, "config/sys/inter/lsCnfg")));
        return writeEdition(app, 2, 3, why);
    }
    _stConnCfg cfg;
    cfg.version = _stConnCfg::kVersion;
    cfg.field[1] = QStringLiteral("%1,%2").arg(p.host).arg(p.port > 0 ? p.port : 5432);
    cfg.field[2] = p.user;
    cfg.field[4] = p.dbname;
    if (!CKpConfig::WriteConnCfg(app + QStringLiteral("\\config\\sys\\db\\kp_dbcfg"), cfg))
        return failWith(why, QStringLiteral("cannot write %1").arg(folderPath(app, "config/sys/db/kp_dbcfg")));
    if (!p.password.isEmpty() && !DbPgPassStore(KP_PgPassFile(app), p, why))
        return false;
    return writeEdition(app, 1, 3, why);
}

bool KpDbSingle(const QString &appFolder, QString *why)
{
    return writeEdition(appFolder, 0, 0, why);
}

bool KpDbCopy(const QString &sqliteFile, const DbConnectParams &given, QString *report, QString *why)
{
    DbConnectParams p = given;
    completePassword(p);
    if (!QFile::exists(sqliteFile))
        return failWith(why, QStringLiteral("%1: no such file").arg(sqliteFile));
    DbConnectParams sp;
    sp.engine = DbEngine::Sqlite;
    sp.path = sqliteFile;
    DbError err;
    auto src = DbConnection::open(sp, &err);
    if (!src)
        return failWith(why, QStringLiteral("%1: %2").arg(sqliteFile, err.message));
    auto dst = DbConnection::open(p, &err);
    if (!dst)
        return failWith(why, QStringLiteral("%1: %2").arg(DbServerUri(p), err.message));

    DbRows r;
    if (!src->query(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name"),
                    &r, &err, {}, true))
        return failWith(why, err.message);
    QStringList tables;
    for (; !r.isEOF(); r.moveNext())
        tables << r.value(0).toString();
    // the server's tables and columns, by lower-case name
    if (!dst->query(QStringLiteral("select table_name, column_name, data_type from information_schema.columns "
                                   "where table_schema='public' order by table_name, ordinal_position"),
                    &r, &err, {}, true))
        return failWith(why, err.message);
    QHash<QString, QHash<QString, QString>> serverCols;   // table -> column -> type
    for (; !r.isEOF(); r.moveNext())
        serverCols[r.value(0).toString().toLower()].insert(r.value(1).toString().toLower(), r.value(2).toString());
    QStringList missing;
    for (const QString &t : tables)
        if (!serverCols.contains(t.toLower()))
            missing << t;
    if (!missing.isEmpty())
        return failWith(why, QStringLiteral("the server database has no table %1: was it made by this build?").arg(missing.join(QStringLiteral(", "))));

    if (!dst->begin(&err))
        return failWith(why, err.message);
    auto abort = [&](const QString &text) {
        dst->rollback(nullptr);
        return failWith(why, text);
    };
    QHash<QString, qint64> copied;
    for (const QString &t : tables) {
        DbRows rows;
        if (!src->query(QStringLiteral("select * from \"%1\"").arg(t), &rows, &err, {}, true))
            return abort(QStringLiteral("%1: %2").arg(t, err.message));
        const QHash<QString, QString> &cols = serverCols.value(t.toLower());
        QStringList names, marks;
        QList<bool> textual;
        for (int i = 0; i < rows.columnCount(); ++i) {
            const QString c = rows.columnName(i);
            if (!cols.contains(c.toLower()))
                return abort(QStringLiteral("the server's table %1 has no column %2: was it made by this build?").arg(t, c));
            names << QStringLiteral("[%1]").arg(c);
            marks << QStringLiteral("?");
            const QString type = cols.value(c.toLower());
            textual << (type == QLatin1String("text") || type == QLatin1String("USER-DEFINED") || type.startsWith(QLatin1String("character")));
        }
        if (!dst->execute(QStringLiteral("delete from [%1]").arg(t), &err))
            return abort(QStringLiteral("%1: %2").arg(t, err.message));
        const QString insert = QStringLiteral("insert into [%1] (%2) values (%3)").arg(t, names.join(u','), marks.join(u','));
        qint64 n = 0;
        for (rows.moveFirst(); !rows.isEOF(); rows.moveNext(), ++n) {
            QVariantList values;
            for (int i = 0; i < rows.columnCount(); ++i) {
                QVariant v = rows.isNull(i) ? QVariant() : rows.value(i);
                // an empty text in a date or number column is no value there
                if (!textual[i] && v.typeId() == QMetaType::QString && v.toString().isEmpty())
                    v = QVariant();
                values << v;
            }
            if (!dst->execute(insert, &err, values))
                return abort(QStringLiteral("%1, row %2: %3").arg(t).arg(n + 1).arg(err.message));
        }
        copied.insert(t, n);
    }
    // the running numbers of the server's own key columns go on after the copied rows
    if (!dst->query(QStringLiteral("select table_name, column_name from information_schema.columns where table_schema='public' "
                                   "and (column_default like 'nextval%' or is_identity='YES')"),
                    &r, &err, {}, true))
        return abort(err.message);
    for (; !r.isEOF(); r.moveNext()) {
        const QString t = r.value(0).toString(), c = r.value(1).toString();
        if (!dst->execute(QStringLiteral("select setval(pg_get_serial_sequence('\"%1\"', '%2'), coalesce((select max(\"%2\") from \"%1\"), 0) + 1, false)")
                              .arg(t, c),
                          &err, {}, true))
            return abort(QStringLiteral("%1.%2: %3").arg(t, c, err.message));
    }
    if (!dst->commit(&err))
        return abort(err.message);
    // every table holds as many rows as its source
    QStringList differ;
    qint64 total = 0;
    for (const QString &t : tables) {
        DbRows cnt;
        if (!dst->query(QStringLiteral("select count(*) from [%1]").arg(t), &cnt, &err) || cnt.isEOF())
            return failWith(why, QStringLiteral("%1: %2").arg(t, err.message));
        const qint64 n = cnt.value(0).toLongLong();
        total += n;
        if (n != copied.value(t))
            differ << QStringLiteral("%1 (%2 of %3)").arg(t).arg(n).arg(copied.value(t));
    }
    if (!differ.isEmpty())
        return failWith(why, QStringLiteral("row counts differ after the copy: %1").arg(differ.join(QStringLiteral(", "))));
    if (report)
        *report += QStringLiteral("copied %1 tables, %2 rows, from %3 to %4; every table's row count matches\n")
                       .arg(tables.size())
                       .arg(total)
                       .arg(sqliteFile, DbServerUri(p));
    return true;
}

int KpDbRun(const QStringList &argsIn, QString *out, QString *err)
{
    static const char *const usage =
        "usage: kpdb create URI [--template FILE]\n"
        "       kpdb check URI [--template FILE]\n"
        "       kpdb setup APP URI [--template FILE]\n"
        "       kpdb setup APP --login-server HOST:PORT\n"
        "       kpdb single APP\n"
        "       kpdb copy FILE.db URI [--template FILE]\n"
        "URI: postgresql://user[:password]@host[:port]/name (the password may also come from ~/.pgpass)\n";
    QStringList args = argsIn;
    QString templ, loginServer;
    for (qsizetype i = 0; i < args.size();) {
        if ((args[i] == u"--template" || args[i] == u"--login-server") && i + 1 < args.size()) {
            (args[i] == u"--template" ? templ : loginServer) = args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    const QString cmd = args.value(0);
    auto bad = [&] {
        *err = QString::fromLatin1(usage).trimmed();
        return 2;
    };
    if (cmd == u"--help" || cmd == u"-h") {
        *out = QString::fromLatin1(usage);
        return 0;
    }
    QString why;
    DbConnectParams p;
    auto uriAt = [&](int i) { return DbParseServerUri(args.value(i), &p, &why); };
    bool ok = false;
    if (cmd == u"create" && args.size() == 2) {
        ok = uriAt(1) && KpDbCreate(p, KpDbTemplate(templ, QString()), out, &why);
    } else if (cmd == u"check" && args.size() == 2) {
        if (uriAt(1)) {
            DbConnectParams q = p;
            completePassword(q);
            DbError e;
            auto c = DbConnection::open(q, &e);
            const QString expected = DbScriptSchemaStamp(KpDbTemplate(templ, QString()));
            if (!c)
                why = QStringLiteral("%1: %2").arg(DbServerUri(q), e.message);
            else if (DbSchemaStamp(*c) != expected || expected.isEmpty())
                why = QStringLiteral("%1 was not made by this build").arg(DbServerUri(q));
            else {
                *out += QStringLiteral("%1 was made by this build\n").arg(DbServerUri(q));
                ok = true;
            }
        }
    } else if (cmd == u"setup" && args.size() == 2 && !loginServer.isEmpty()) {
        // through the login server: it names the database
        ok = KpDbSetup(args.value(1), p, loginServer, &why);
        if (ok)
            *out += QStringLiteral("%1 works through the login server %2\n").arg(args.value(1), loginServer);
    } else if (cmd == u"setup" && args.size() == 3 && loginServer.isEmpty()) {
        const QString app = args.value(1);
        ok = uriAt(2) && KpDbCreate(p, KpDbTemplate(templ, app), out, &why) && KpDbSetup(app, p, QString(), &why);
        if (ok)
            *out += QStringLiteral("%1 works directly on %2\n").arg(app, DbServerUri(p));
    } else if (cmd == u"single" && args.size() == 2) {
        ok = KpDbSingle(args.value(1), &why);
        if (ok)
            *out += QStringLiteral("%1 works on its own SQLite database\n").arg(args.value(1));
    } else if (cmd == u"copy" && args.size() == 3) {
        ok = uriAt(2) && KpDbCreate(p, KpDbTemplate(templ, QString()), out, &why) && KpDbCopy(args.value(1), p, out, &why);
    } else {
        return bad();
    }
    if (!ok)
        *err = why;
    return ok ? 0 : 1;
}
