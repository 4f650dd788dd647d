// mktemplate: builds the template database from the authored schema, views and seed rows.
//   mktemplate OUT.db OUT_PG.sql INITMGR_INI FILE.sql...
// (INITMGR_INI "-": no initial manager, for a database without users such as the tips.)
// The statements are the system's Jet SQL; the database layer rewrites them for SQLite, and the
// PostgreSQL form of the same statements is written to OUT_PG.sql for new server databases. A file
// named *.pg.sql holds PostgreSQL's own statements (functions the server runs in place of SQLite's
// stored queries): they go into OUT_PG.sql as they are, after the others, and not into OUT.db. The
// script ends with the stamp of its tables (DbSchemaStampStatement), which the program and kpdb compare.
#include "platform/db/DbConnection.h"
#include "platform/db/DbSite.h"
#include "platform/db/dialect/Dialect.h"
#include "platform/sys/IniFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

int fail(const QString &msg)
{
    std::fprintf(stderr, "mktemplate: %s\n", msg.toLocal8Bit().constData());
    return 1;
}

// Statements of a script: split at ";" outside quotes; "--" comments dropped.
QStringList splitStatements(const QString &text)
{
    QStringList out;
    QString cur;
    bool inQuote = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!inQuote && c == u'-' && i + 1 < text.size() && text.at(i + 1) == u'-') {
            while (i < text.size() && text.at(i) != u'\n')
                ++i;
            cur += u'\n';
            continue;
        }
        if (c == u'\'')
            inQuote = !inQuote;
        if (c == u';' && !inQuote) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

QString md5Utf16(const QString &s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

QString q(QString s) { return s.replace(u'\'', QLatin1String("''")); }

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5)
        return fail(QStringLiteral("usage: mktemplate OUT.db OUT_PG.sql INITMGR_INI FILE.sql..."));
    const QString outDb = a[1], outPg = a[2];
    // "-" for a database without users (the tips database)
    const bool withMgr = a[3] != QLatin1String("-");

    kp::sys::IniFile ini;
    if (withMgr && !ini.load(a[3]))
        return fail(QStringLiteral("cannot read %1").arg(a[3]));
    const QString mgrId = ini.value(QStringLiteral("main"), QStringLiteral("userID"));
    const QString mgrName = ini.value(QStringLiteral("main"), QStringLiteral("userName"));
    const QString mgrPwd = ini.value(QStringLiteral("main"), QStringLiteral("password"));
    if (withMgr && (mgrId.isEmpty() || mgrPwd.isEmpty()))
        return fail(QStringLiteral("%1: userID and password are required").arg(a[3]));

    QStringList stmts, pgOnly;
    for (const QString &f : a.mid(4)) {
        QFile in(f);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(f));
        QString text = QString::fromUtf8(in.readAll());
        text.replace(QLatin1String("{initMgrID}"), q(mgrId));
        (f.endsWith(QLatin1String(".pg.sql"), Qt::CaseInsensitive) ? pgOnly : stmts) << splitStatements(text);
    }
    if (withMgr)
        stmts << QStringLiteral("insert into kpUser (userID,password,userName,roleName,projectName,deptName,operator) "
                                "values ('%1','%2','%3','','公司总部','','')")
                     .arg(q(mgrId), md5Utf16(mgrPwd), q(mgrName));

    QDir().mkpath(QFileInfo(outDb).absolutePath());
    const QString tmp = outDb + QStringLiteral(".tmp");
    QFile::remove(tmp);
    {
        DbConnectParams p;
        p.engine = DbEngine::Sqlite;
        p.path = tmp;
        p.create = true;
        DbError err;
        std::unique_ptr<DbConnection> db = DbConnection::open(p, &err);
        if (!db)
            return fail(QStringLiteral("cannot create %1: %2").arg(tmp, err.message));
        if (!db->begin(&err))
            return fail(err.message);
        for (const QString &s : stmts) {
            if (!db->execute(s, &err))
                return fail(QStringLiteral("%1\n  in: %2").arg(err.message, s));
        }
        if (!db->commit(&err))
            return fail(err.message);
        db->close();
    }
    QFile::remove(outDb);
    if (!QFile::rename(tmp, outDb))
        return fail(QStringLiteral("cannot write %1").arg(outDb));

    QFile pg(outPg);
    if (!pg.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write %1").arg(outPg));
    QString script = QStringLiteral("-- Schema, views and seed rows of a new server database (generated).\n");
    for (const QString &s : stmts) {
        DbError refused;
        const QString native = DbDialect::rewrite(s, DbEngine::Postgres, &refused);
        if (refused.isSet())
            return fail(QStringLiteral("%1\n  in: %2").arg(refused.message, s));
        script += native + QStringLiteral(";\n");
    }
    for (const QString &s : pgOnly)
        script += s + QStringLiteral(";\n");
    // Last, the stamp that tells this build's databases from another's: a digest of what came before.
    const QByteArray body = script.toUtf8();
    script += DbSchemaStampStatement(QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex()))
              + QStringLiteral(";\n");
    pg.write(script.toUtf8());
    return 0;
}
