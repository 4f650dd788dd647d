#include "platform/db/DbSite.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <sys/stat.h>
#include "platform/db/dialect/Dialect.h"

namespace {

bool plainDbName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// One field of a password-file line: "\" escapes the next character.
QString pgPassField(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c == u':' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

QStringList pgPassSplit(const QString &line)
{
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'\\' && i + 1 < line.size()) {
            cur += line.at(++i);
        } else if (c == u':' && out.size() < 4) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// The password is the user's on that server, whatever database it opens (the maintenance database too).
QStringList pgPassKey(const DbConnectParams &p, bool anyDb)
{
    return {p.host.isEmpty() ? QStringLiteral("localhost") : p.host, QString::number(p.port > 0 ? p.port : 5432),
            anyDb ? QStringLiteral("*") : p.dbname, p.user};
}

bool ownerOnly(const QString &file, QString *why)
{
    struct stat st{};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        if (why)
            *why = QStringLiteral("%1: no such file").arg(file);
        return false;
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        if (why)
            *why = QStringLiteral("%1: others than its owner may read it (chmod 600)").arg(file);
        return false;
    }
    return true;
}

}  // namespace

bool DbParseServerUri(const QString &uri, DbConnectParams *p, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QUrl u(uri, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")))
        return fail(QStringLiteral("not a server address of the form postgresql://user[:password]@host[:port]/database"));
    if (u.host().isEmpty())
        return fail(QStringLiteral("the address names no host"));
    if (u.userName().isEmpty())
        return fail(QStringLiteral("the address names no user (postgresql://user@host/database)"));
    const QString name = u.path().mid(1);
    if (!plainDbName(name))
        return fail(QStringLiteral("the database name \"%1\" is not a plain lower-case name (letters, digits, _)").arg(name));
    if (u.port() == 0 || u.hasQuery() || u.hasFragment())
        return fail(QStringLiteral("the address has a port 0, a query or a fragment"));
    *p = DbConnectParams();
    p->engine = DbEngine::Postgres;
    p->host = u.host();
    p->port = u.port(5432);
    p->user = u.userName();
    p->password = u.password();
    p->dbname = name;
    return true;
}

QString DbServerUri(const DbConnectParams &p)
{
    if (p.host.isEmpty())
        return QStringLiteral("postgresql://user@host:5432/database");
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(p.user, p.host).arg(p.port > 0 ? p.port : 5432).arg(p.dbname);
}

bool DbPgPassLookup(const QString &file, const DbConnectParams &p, QString *password, QString *why)
{
    if (!ownerOnly(file, why))
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("%1: cannot be read").arg(file);
        return false;
    }
    const QStringList key = pgPassKey(p, false);
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList v = pgPassSplit(line.trimmed());
        if (v.size() != 5)
            continue;
        bool match = true;
        for (int i = 0; i < 4 && match; ++i)
            match = v[i] == u"*" || v[i] == key[i];
        if (match) {
            *password = v[4];
            return true;
        }
    }
    if (why)
        *why = QStringLiteral("%1: no password for %2").arg(file, DbServerUri(p));
    return false;
}

bool DbPgPassStore(const QString &file, const DbConnectParams &p, QString *why)
{
    const QStringList key = pgPassKey(p, true);
    QStringList lines;
    QFile in(file);
    if (in.exists()) {
        if (!ownerOnly(file, why))
            return false;
        if (in.open(QIODevice::ReadOnly)) {
            for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
                const QStringList v = pgPassSplit(line.trimmed());
                if (line.trimmed().isEmpty() || (v.size() == 5 && v.mid(0, 4) == key))
                    continue;
                lines << line;
            }
        }
    }
    QStringList fields;
    for (const QString &k : key)
        fields << pgPassField(k);
    lines << fields.join(u':') + u':' + pgPassField(p.password);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (why)
            *why = QStringLiteral("%1: cannot be written").arg(file);
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!out.commit()) {
        if (why)
            *why = QStringLiteral("%1: cannot be written").arg(file);
        return false;
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

namespace {
const char kStampPrefix[] = "kp-schema ";
}

QString DbSchemaStampStatement(const QString &digest)
{
    return QStringLiteral("COMMENT ON TABLE _tq_kpSys IS '%1%2'").arg(QLatin1String(kStampPrefix), digest);
}

QString DbScriptSchemaStamp(const QString &scriptFile)
{
    QFile f(scriptFile);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // the stamp is the script's last statement
    if (f.size() > 4096)
        f.seek(f.size() - 4096);
    static const QRegularExpression re(QStringLiteral("COMMENT ON TABLE _tq_kpSys IS 'kp-schema ([0-9a-f]+)'"));
    const auto m = re.match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

QString DbSchemaStamp(DbConnection &c)
{
    DbRows r;
    if (!c.query(QStringLiteral("SELECT obj_description(to_regclass('_tq_kpsys'), 'pg_class')"), &r, nullptr, {}, true)
        || r.isEOF() || r.isNull(0))
        return QString();
    const QString text = r.value(0).toString();
    return text.startsWith(QLatin1String(kStampPrefix)) ? text.mid(int(sizeof kStampPrefix) - 1) : QString();
}

bool DbCreateServerDatabase(const DbConnectParams &params, const QString &scriptFile, bool *created, DbError *err)
{
    if (created)
        *created = false;
    auto fail = [err](const QString &text) {
        if (err) {
            *err = DbError();
            err->message = text;
            err->source = QStringLiteral("kp");
        }
        return false;
    };
    if (!plainDbName(params.dbname))
        return fail(QStringLiteral("invalid database name: ") + params.dbname);
    DbConnectParams admin = params;
    admin.dbname = QStringLiteral("postgres");
    auto c = DbConnection::open(admin, err);
    if (!c)
        return false;
    DbRows r;
    if (!c->query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(params.dbname), &r, err, {}, true))
        return false;
    if (!r.isEOF())
        return true;
    QFile script(scriptFile);
    if (!script.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + scriptFile);
    const QString text = QString::fromUtf8(script.readAll());
    if (!c->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(params.dbname), err, {}, true))
        return false;
    c.reset();
    auto d = DbConnection::open(params, err);
    if (!d || !d->executeScript(DbDialect::pgSystemScript(), err, true) || !d->executeScript(text, err, true)) {
        // a database without its tables is no database of the system
        d.reset();
        if (auto again = DbConnection::open(admin, nullptr))
            again->execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(params.dbname), nullptr, {}, true);
        return false;
    }
    if (created)
        *created = true;
    return true;
}
