// CDataAgent: creating, checking, dropping and compacting databases; counts, duplicates, binary fields.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/data/DataDefineFile.h"
#include "platform/db/DbSite.h"
#include "platform/sys/AppPaths.h"
#include "core/data/KpCoreFuncs.h"
#include "platform/win/MessageBoxService.h"

using kp::sys::AppPaths;

namespace {

void maMessage(const QString &text)
{
    KP_AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// Both globals must be non-zero for the server paths. If either is 0, CreateDB and CheckIfDbExist
// work on the local database file, while CheckIfProcExist and DeleteDatabase return 0 at once.
bool serverKind() { return g_nDbKind != 0 && g_nRunMode != 0; }

// DeleteDatabase puts the name into its SQL without quotes, so it has to match this pattern first.
// One leading letter or underscore plus up to 62 more characters gives 63 at most: "sales_2024"
// passes, "2024sales" and "my-db" do not.
bool plainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// The template is chosen by g_stDbEnv.strDbName, not by the name handed to CreateDB. With
// strDbName "shop" it is data\template\shop.db under the application path.
QString templateFile()
{
    return AppPaths::nativePath(AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\data\\template\\") + g_stDbEnv.strDbName + QStringLiteral(".db"));
}

// The escapes the pages write into file addresses.
QString decodeUriText(QString t)
{
    // "%25" has to stay last. Replaced first, it would turn "%2520" into "%20" and then into a
    // space; in this order the result is "%20", so just one level of escaping is removed.
    static const char *const pairs[][2] = {{"%3F", "?"}, {"%20", " "}, {"%26", "&"}, {"%2F", "/"}, {"%2B", "+"}, {"%23", "#"},
                                           {"%3D", "="}, {"%5F", "_"}, {"%2E", "."}, {"%7C", "|"}, {"%40", "@"}, {"%25", "%"}};
    for (auto &p : pairs)
        t.replace(QLatin1String(p[0]), QLatin1String(p[1]), Qt::CaseInsensitive);
    return t;
}

// A prefix test on the lower-cased type: "Integer" counts as numeric through "int", while
// "smallint" does not. LoadBLOBFieldToFile quotes the key value for the types that fail here.
bool numericType(const QString &type)
{
    const QString t = type.toLower();
    for (const char *p : {"int", "long", "float", "double", "money"})
        if (t.startsWith(QLatin1String(p)))
            return true;
    return false;
}

} // namespace

// On the server the name decides which database is made. In file mode the name is ignored and the
// template is copied to SystemDbFile(), replacing a file already there. Returns 1 on success and 0
// on failure.
int CDataAgent::CreateDB(const QString &name, const QString &)
{
    if (serverKind()) {
        if (!plainName(name)) {
            DbError e;
            e.message = QStringLiteral("invalid database name: ") + name;
            e.source = QStringLiteral("kp");
            LogDbError(QString(), e);
            return 0;
        }
        // the system's functions, then the schema, views and seed rows of the template
        DbConnectParams p;
        ParseConnStr(ServerConnStr(name), &p, nullptr);
        DbError err;
        if (!DbCreateServerDatabase(p, AppPaths::nativePath(AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\data\\template\\pgcreate.sql")),
                                    nullptr, &err)) {
            LogDbError(QStringLiteral("pgcreate.sql"), err);
            return 0;
        }
        return 1;
    }
    const QString target = AppPaths::nativePath(SystemDbFile());
    const QString tmp = target + QStringLiteral(".new");
    // QFile::copy does not overwrite, so a ".new" file left by an interrupted run would make the
    // copy below fail.
    QFile::remove(tmp);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The order matters: the old database is removed only after the template has been copied
    // completely, so a missing template leaves it untouched. The removal must come before the
    // rename because QFile::rename refuses an existing target.
    if (!QFile::copy(templateFile(), tmp) || !(QFile::remove(target) || !QFile::exists(target)) || !QFile::rename(tmp, target)) {
        QFile::remove(tmp);
        maMessage(QStringLiteral("复制数据库模板（数据）文件失败"));
        return 0;
    }
    // QFile::copy also copies the permissions, so a read-only template would otherwise give a
    // database that cannot be written.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return 1;
}

// Looks the database up and, if create is set, makes it when absent. The return value tells
// whether the agent is connected to the configured database afterwards; exists and created report
// the look-up itself and may be null. A failed look-up leaves both at 0.
int CDataAgent::CheckIfDbExist(QString &name, int create, int *exists, int *created)
{
    if (exists) *exists = 0;
    if (created) *created = 0;
    if (serverKind()) {
        const _stConnCfg kept = g_stDbEnv.sqlCfg;
        // the catalogue goes back on every path; a failed look-up leaves no connection to "master"
        auto restoreAndClose = [&] {
            g_stDbEnv.sqlCfg = kept;
            closeAllConns();
            return 0;
        };
        // field[4] is the catalogue used for connecting. Open connections still point at the old
        // one, so they are closed before Connect picks up the change.
        g_stDbEnv.sqlCfg.field[4] = QStringLiteral("master");
        closeAllConns();
        if (!Connect())
            return restoreAndClose();
        const QString q = (g_nDbKind > 2 ? QStringLiteral("SELECT name FROM sys.databases WHERE name = '%1'")
                                         : QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE name = '%1'"))
                              .arg(CKpString::QuoteValue(name));
        DbRows r;
        if (!ExecuteQuery(q, r))
            return restoreAndClose();
        if (!r.isEOF()) {
            if (exists) *exists = 1;
        } else if (create && CreateDB(name, name)) {
            if (created) *created = 1;
            if (exists) *exists = 1;
        } else {
            return restoreAndClose();
        }
        // The configured catalogue must be back before the final Connect, or the caller would go
        // on working in "master".
        g_stDbEnv.sqlCfg = kept;
        closeAllConns();
        return Connect();
    }
    // In file mode the check is on SystemDbFile(); name plays no part.
    if (QFile::exists(AppPaths::nativePath(SystemDbFile()))) {
        if (exists) *exists = 1;
        return Connect();
    }
    if (create && CreateDB(name, name)) {
        if (created) *created = 1;
        if (exists) *exists = 1;
        return Connect();
    }
    return 0;
}

int CDataAgent::CheckIfProcExist(const QString &name)
{
    // Functions live in the database that uses them; an SQLite file has none.
    if (!serverKind() || !Connect())
        return 0;
    DbRows r;
    // The name sits inside both a quoted literal and square brackets, so quotes are escaped and
    // "]" is removed, as it would end the bracketed part early. A failed query also gives 0.
    if (!ExecuteQuery(QStringLiteral("select * from dbo.sysobjects where id = object_id(N'[dbo].[%1]') and OBJECTPROPERTY(id, N'IsProcedure') = 1")
                          .arg(CKpString::QuoteValue(name).remove(u']')), r))
        return 0;
    return r.isEOF() ? 0 : 1;
}

// Drops a server database and then returns to the configured one. The drop's result is passed on
// only if that reconnect succeeds; otherwise the result is 0.
int CDataAgent::DeleteDatabase(QString &name)
{
    if (!serverKind() || !plainName(name))
        return 0;
    const _stConnCfg kept = g_stDbEnv.sqlCfg;
    // A server does not drop a database the session itself is using, so the statement runs from
    // "master" with the other connections closed.
    g_stDbEnv.sqlCfg.field[4] = QStringLiteral("master");
    closeAllConns();
    int r = 0;
    if (Connect())
        r = Execute(QStringLiteral("drop database ") + name, 0);
    g_stDbEnv.sqlCfg = kept;
    closeAllConns();
    return Connect() ? r : 0;
}

// Writes a compacted copy beside the database and swaps it in. The shared connections are closed
// for the duration, and both the success path and the failure path reconnect at the end.
int CDataAgent::CompactJetDB()
{
    if (GetEngine() != DbEngine::Sqlite)
        return 1;   // the server keeps its own files
    const QString source = AppPaths::nativePath(g_stDbEnv.strJetDbPath.isEmpty() ? SystemDbFile() : g_stDbEnv.strJetDbPath);
    const QString target = source + QStringLiteral(".bak");
    closeAllConns();
    // VACUUM INTO fails if its target already exists with content, so an old ".bak" has to go
    // first.
    QFile::remove(target);
    DbConnectParams p;
    p.path = source;
    DbError err;
    auto c = DbConnection::open(p, &err);
    const QString into = CKpString::QuoteValue(target);
    bool ok = c && c->execute(QStringLiteral("VACUUM INTO '%1'").arg(into), &err, {}, true);
    if (c)
        c->close();
    // This connection must be gone before the rename, so that it no longer holds the file being
    // replaced or its "-wal" companion.
    c.reset();
    // the compacted copy replaces the original in one step; the original stays until then
    if (!ok || !QFile::exists(target) || ::rename(QFile::encodeName(target).constData(), QFile::encodeName(source).constData()) != 0) {
        QFile::remove(target);
        // err is set by the database steps only; a failed rename shows the message box but adds no
        // log entry.
        if (err.isSet())
            WriteDiagLog(g_pDiagnose, err.message);
        maMessage(QStringLiteral("压缩数据库失败！"));
        Connect();
        return 0;
    }
    // These side files belong to the replaced database. They have to be gone before Connect,
    // because SQLite would look at a leftover "-wal" when opening the new file.
    QFile::remove(source + QStringLiteral("-wal"));
    QFile::remove(source + QStringLiteral("-shm"));
    return Connect();
}

// Works over a connection of its own while the shared ones are closed. On another engine it
// returns 0 without touching err.
int CDataAgent::CopyFileIntoDb(const QString &file, DbError *err)
{
    if (GetEngine() != DbEngine::Sqlite)
        return 0;
    DbConnectParams p;
    p.path = AppPaths::nativePath(g_stDbEnv.strJetDbPath.isEmpty() ? SystemDbFile() : g_stDbEnv.strJetDbPath);
    closeAllConns();
    auto c = DbConnection::open(p, err);
    const bool ok = c && c->copyFrom(file, err);
    if (c)
        c->close();
    c.reset();
    // Connect stands first in the condition, so the agent is reconnected even when the copy
    // failed.
    return Connect() && ok ? 1 : 0;
}

// table and cdtn go into the statement as given, so the caller must have quoted them. If the query
// fails, out keeps its old value; a result without rows gives an empty text and still returns 1.
int CDataAgent::GetRecCount(QString &out, const QString &table, const QString &cdtn)
{
    const QString q = cdtn.isEmpty() ? QStringLiteral("select count(*) from %1").arg(table)
                                     : QStringLiteral("select count(*) from %1 where %2").arg(table, cdtn);
    CKpRs rs;
    if (!rs.GetRs(this, q))
        return 0;
    out.clear();
    if (!rs.IsEOF())
        rs.GetFldVal(short(0), out);
    return 1;
}

// Goes through the text overload and reads its leading digits: "42.0" becomes 42, while an empty
// text becomes 0. out is also 0 when the query fails, so the return value must be checked to tell
// the two apart.
int CDataAgent::GetRecCount(quint32 &out, const QString &table, const QString &cdtn)
{
    QString text;
    out = 0;
    if (!GetRecCount(text, table, cdtn))
        return 0;
    static const QRegularExpression lead(QStringLiteral("^\\s*(\\d+)"));
    auto m = lead.match(text);
    out = m.hasMatch() ? m.captured(1).toUInt() : 0;
    return 1;
}

// Returns 1 if a row holds the value. 0 stands for no such row and for a failed query alike. extra
// is joined with a bare "and", so a condition containing "or" needs its own parentheses.
int CDataAgent::IsDup(const QString &table, const _st_adbdd_field_ *fld, const QString &value, const QString &extra)
{
    QString cdtn;
    CKpString::GetCdtnExpr(cdtn, fld, QString(), QStringLiteral("="), value, QString());
    const QString q = extra.isEmpty() ? QStringLiteral("select top 1 * from %1 where %2").arg(table, cdtn)
                                      : QStringLiteral("select top 1 * from %1 where %2 and %3").arg(table, cdtn, extra);
    DbRows r;
    if (!ExecuteQuery(q, r))
        return 0;
    return r.isEOF() ? 0 : 1;
}

// Stores a file's bytes in one field of the row with the given key. An empty path sets the field
// to null. An empty keyValue needs no key field, as the update then runs without a where clause.
int CDataAgent::SvBLOBFieldByFile(int doIndex, const _st_adbdd_field_ *fld, const QString &keyValue, const QString &pathIn)
{
    if (!fld)
        return 0;
    QString path = pathIn;
    if (path.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive)) {
        path = decodeUriText(path.mid(8));
        path.replace(u'/', u'\\');
    }
    const QString table = g_stDbEnv.doTable ? g_stDbEnv.doTable(doIndex) : QString();
    const _st_adbdd_field_ *key = g_stDbEnv.doKeyField ? g_stDbEnv.doKeyField(doIndex) : nullptr;
    if (table.isEmpty() || (!keyValue.isEmpty() && !key))
        return 0;
    // A null value that still carries the byte array type, so the parameter is bound as binary
    // when there is no file to read.
    QVariant value = QVariant(QMetaType::fromType<QByteArray>());
    if (!path.isEmpty()) {
        QFile f(AppPaths::nativePath(path));
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
            maMessage(QStringLiteral("文件 %1 不存在，请重新选择或输入！").arg(path));
            return 0;
        }
        value = QVariant(f.readAll());
    }
    QString stmt = QStringLiteral("update [%1] set [%2]=?").arg(table, fld->fldName);
    if (!keyValue.isEmpty()) {
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, key, QString(), QStringLiteral("="), keyValue, QString());
        stmt += QStringLiteral(" where ") + cdtn;
    }
    if (!ExecuteParams(stmt, {value})) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("保存文件 ") + path + QStringLiteral(" 时发生异常！"));
        maMessage(QStringLiteral("保存 “") + fld->fldCNName + QStringLiteral("” 时发生异常！"));
        return 0;
    }
    // The synchronising statement names the table, key and field but not the bytes. Its result
    // becomes the method's result, so 0 can be returned although the update itself went through.
    if (m_bSynData)
        return InsSynStmt(QStringLiteral("updateBlob %1 %2 %3 %4 0").arg(table, key ? key->fldName : QString(), keyValue, fld->fldName));
    return 1;
}

// Writes the field's bytes to outPath. If outPath is empty, a name under temp is made up and
// handed back through it.
int CDataAgent::LoadBLOBFieldToFile(int doIndex, const _st_adbdd_field_ *fld, const QString &keyValue, QString &outPath)
{
    if (!fld || keyValue.isEmpty())   // an empty key would pick any row
        return 0;
    const QString table = g_stDbEnv.doTable ? g_stDbEnv.doTable(doIndex) : QString();
    const _st_adbdd_field_ *key = g_stDbEnv.doKeyField ? g_stDbEnv.doKeyField(doIndex) : nullptr;
    if (table.isEmpty() || !key)
        return 0;
    // The key is compared as a number only if its type is numeric and the text parses as one. For
    // an "int" key, "15" gives [id]=15, while "15a" is quoted as text.
    bool num = numericType(key->dataType);
    if (num) {
        bool ok = false;
        keyValue.toDouble(&ok);
        num = ok;
    }
    const QString cdtn = num ? QStringLiteral(" [%1]=%2 ").arg(key->fldName, keyValue)
                             : QStringLiteral(" [%1]='%2' ").arg(key->fldName, CKpString::QuoteValue(keyValue));
    // The field after this one in the list can describe the file: for an attachment it supplies
    // the file name, and for a field "photo" a following "photoFExt" supplies the extension. Field
    // order therefore matters here.
    const bool attach = fld->dataType.contains(QLatin1String("attach"), Qt::CaseInsensitive);
    const _st_adbdd_field_ *nextFld = fld->next;
    const bool fext = !attach && nextFld && nextFld->fldName.compare(fld->fldName + QStringLiteral("FExt"), Qt::CaseInsensitive) == 0;
    const QString q = (attach || fext) && nextFld
                          ? QStringLiteral("select [%1],[%2] from [%3] where %4").arg(fld->fldName, nextFld->fldName, table, cdtn)
                          : QStringLiteral("select [%1] from [%2] where %3").arg(fld->fldName, table, cdtn);
    DbRows r;
    if (!ExecuteQuery(q, r)) {
        maMessage(QStringLiteral("由于无法打开结果集，调取") + fld->fldCNName + QStringLiteral("失败！"));
        return 0;
    }
    if (r.isEOF() || r.isNull(0)) {
        if (attach)
            maMessage(QStringLiteral("%1当前没有内容！").arg(fld->fldCNName));
        return 0;
    }
    if (outPath.isEmpty()) {
        // names taken from the row stay inside temp
        QString name = table + u'_' + fld->fldName;
        // Table "doc" and field "photo" give "doc_photo"; an attachment adds "_" and its file
        // name, an extension field holding "jpg" gives "doc_photo.jpg".
        if (attach && r.columnCount() > 1)
            name += u'_' + AppPaths::baseName(r.value(1).toString());
        else if (fext && r.columnCount() > 1)
            name += u'.' + AppPaths::baseName(r.value(1).toString());
        const QString file = AppPaths::safeJoin(AppPaths::nativePath(AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\temp")), name);
        if (file.isEmpty())
            return 0;
        outPath = AppPaths::systemPath(file);
    }
    const QString native = AppPaths::nativePath(outPath);
    QDir().mkpath(QFileInfo(native).absolutePath());
    QFile f(native);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(r.value(0).toByteArray()) < 0) {
        maMessage(QStringLiteral("调取 “%1” 时发生异常\n\n异常描述：%2").arg(fld->fldCNName, f.errorString()));
        return 0;
    }
    f.close();
    // a stored file is data: never runnable, whatever mode an older file of the name had
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return 1;
}

// Runs stmt as it is unless the object's source looks like "fn_name(a,b)". In that case the
// function call in stmt is replaced by the stored query of that name, and a and b are looked up in
// values, which holds "name=value" entries. The cursor, lock and option arguments apply to the
// plain path only.
int CDataAgent::GetRsFromParamQry(const QString &stmt, DbRows &rs, int doIndex, const QStringList &values,
                                  unsigned cursorType, unsigned lockType, unsigned options)
{
    const QString source = g_stDbEnv.doSource ? g_stDbEnv.doSource(doIndex).trimmed() : QString();
    const int open = int(source.indexOf(u'('));
    if (!source.startsWith(QLatin1String("fn_"), Qt::CaseInsensitive) || open < 0 || open >= source.size() - 1)
        return ExecuteQuery(stmt, rs, cursorType, lockType, options);
    const QString name = source.left(open).trimmed();
    const int close = int(source.indexOf(u')', open));
    if (close < 0)
        return 0;
    QStringList params;
    for (const QString &p : source.mid(open + 1, close - open - 1).split(u',', Qt::SkipEmptyParts))
        params << p.trimmed();

    // The stored query's text; its parameters are bound in their order.
    DbRows q;
    if (!ExecuteQueryParams(QStringLiteral("select qrySql from _tq_paramQry where qryName=?"), q, {name}) || q.isEOF())
        return 0;
    const QString body = q.value(0).toString();

    // The statement's argument list after the first " from " gives way to the query as a derived table.
    QString sql = stmt;
    const int from = int(sql.indexOf(QLatin1String(" from "), 0, Qt::CaseInsensitive));
    const int argOpen = from < 0 ? -1 : int(sql.indexOf(u'(', from));
    if (argOpen < 0)
        return 0;
    // Counting the depth finds the bracket that closes the argument list even with nested calls:
    // in "fn_x(f(1),2)" the first ")" only brings the depth back to 1.
    int depth = 0, argClose = -1;
    for (int i = argOpen; i < sql.size(); ++i) {
        if (sql[i] == u'(') ++depth;
        else if (sql[i] == u')' && --depth == 0) { argClose = i; break; }
    }
    if (argClose < 0)
        return 0;
    // Walks back from the bracket to the start of the name, which then serves as the alias.
    // "select * from fn_x(1,2) where c=1" becomes "select * from (body) fn_x where c=1", so column
    // references through fn_x still work.
    int nameStart = argOpen;
    while (nameStart > from && !sql[nameStart - 1].isSpace()) --nameStart;
    const QString alias = sql.mid(nameStart, argOpen - nameStart).trimmed();
    sql = sql.left(nameStart) + u'(' + body + QStringLiteral(") ") + alias + sql.mid(argClose + 1);

    // Values are bound in the order of the source's parameter list, whatever their order in
    // values, so the placeholders in the stored query must follow that list. If a name occurs
    // twice in values, the first entry counts.
    QVariantList bound;
    for (const QString &p : params) {
        QString v;
        bool found = false;
        for (const QString &kv : values) {
            const int eq = int(kv.indexOf(u'='));
            if (eq > 0 && kv.left(eq).trimmed().compare(p, Qt::CaseInsensitive) == 0) {
                v = kv.mid(eq + 1);
                found = true;
                break;
            }
        }
        if (!found)
            return 0;
        // Binding takes bare text, so the quotes of a literal have to go: "code='A01'" binds A01.
        v.remove(u'\'');
        bound << v;
    }
    return ExecuteQueryParams(sql, rs, bound);
}

// Returns 1 without doing anything for SQLite and for a property other than "Nullable".
int CDataAgent::ChgColumnProp(const QString &table, const QString &column, const QString &prop, int value)
{
    // SQLite columns carry no such properties; on the server "Nullable" is the one that maps.
    if (GetEngine() == DbEngine::Sqlite)
        return 1;
    // A non-zero value allows nulls by dropping the "not null" constraint; 0 sets it.
    if (prop.compare(QLatin1String("Nullable"), Qt::CaseInsensitive) == 0)
        return Execute(QStringLiteral("alter table [%1] alter column [%2] %3 not null").arg(table, column, value ? QStringLiteral("drop") : QStringLiteral("set")));
    return 1;
}
