// The template database that the build makes, on SQLite, and its creation script on PostgreSQL.
#include "app/project/DHProjPart.h"
#include "core/data/MD5Checksum.h"
#include "core/data/DataDefineFile.h"
#include "platform/db/DbConnection.h"
#include "tests/common/PgServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kpdd;

namespace {

// Checks the built template database by querying it, not by reading its script. The SQLite tests
// each work on a private copy in a temporary folder, while the last one runs the PostgreSQL
// creation script in a fresh database on a test server. Both engines go through the same helpers:
// viewNames supplies the views to run, and expectNamedColumns compares the listed columns through
// columnsOf. KP_BINARY_DIR must point to a finished build and KP_SOURCE_DIR to the source tree.
QString templateBinDir() { return qEnvironmentVariable("KP_BINARY_DIR"); }
QString templateSrcDir() { return qEnvironmentVariable("KP_SOURCE_DIR"); }
QString tplPath() { return templateBinDir() + QStringLiteral("/appdata/data/template/decoration.db"); }

// Returns null when the template is missing, cannot be copied or does not open, so callers assert
// the result before using it. Working on a copy leaves the built file as it is for the other
// tests.
std::unique_ptr<DbConnection> openTemplateCopy(const QString &dir)
{
    const QString copy = dir + QStringLiteral("/decoration.db");
    // QFile::copy does not overwrite an existing file, so an older copy has to go first.
    QFile::remove(copy);
    if (!QFile::copy(tplPath(), copy))
        return nullptr;
    DbConnectParams p;
    p.engine = DbEngine::Sqlite;
    p.path = copy;
    DbError err;
    return DbConnection::open(p, &err);
}

// Column names of a table or view, lower-cased; empty when the query fails.
QSet<QString> columnsOf(DbConnection &db, const QString &table)
{
    DbRows rows;
    DbError err;
    QSet<QString> out;
    // The condition is never true, so no rows are read, yet the result still describes its
    // columns. Callers use the empty set as the sign that a table does not exist.
    if (!db.query(QStringLiteral("select * from %1 where 1=0").arg(table), &rows, &err))
        return out;
    for (int i = 0; i < rows.columnCount(); ++i)
        out.insert(rows.columnName(i).toLower());
    return out;
}

QStringList viewNames()
{
    QStringList out;
    QDir d(templateSrcDir() + QStringLiteral("/data/views"));
    // Captures the word after "CREATE VIEW ", in capitals and with one space: "CREATE VIEW v_a AS"
    // gives "v_a". One file may define several views.
    static const QRegularExpression re(QStringLiteral("CREATE VIEW (\\w+)"));
    for (const QString &f : d.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile in(d.filePath(f));
        if (!in.open(QIODevice::ReadOnly))
            continue;
        auto it = re.globalMatch(QString::fromUtf8(in.readAll()));
        while (it.hasNext())
            out << it.next().captured(1);
    }
    return out;
}

// Checks that the database has every column that tests/data/named_columns.txt names; returns the count checked.
int expectNamedColumns(DbConnection &db, const char *engine)
{
    QFile f(templateSrcDir() + QStringLiteral("/tests/data/named_columns.txt"));
    if (!f.open(QIODevice::ReadOnly)) {
        // A fatal assertion cannot be used in a function that returns a value. The zero returned
        // here also fails the caller's minimum count.
        ADD_FAILURE() << "named_columns.txt";
        return 0;
    }
    int n = 0;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        // A line reads "table: colA colB". The part before the first colon is the table, the rest
        // splits at spaces, and this line would add 2 to the count.
        const QString table = line.section(u':', 0, 0).trimmed();
        const QSet<QString> cols = columnsOf(db, table);
        EXPECT_FALSE(cols.isEmpty()) << engine << ": " << table.toStdString();
        for (const QString &c : line.section(u':', 1).split(u' ', Qt::SkipEmptyParts)) {
            EXPECT_TRUE(cols.contains(c.toLower())) << engine << ": " << table.toStdString() << "." << c.toStdString();
            // Counts names looked up, found or not, so the total shows how much of the list was
            // read.
            ++n;
        }
    }
    return n;
}

// Hashes each UTF-16 unit low byte first, with no byte order mark or terminator: "A" goes in as 41
// 00 and U+516C as 6C 51. The hex result is in lower case.
QString md5Utf16(const QString &s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

}  // namespace

TEST(TemplateDb, HoldsTheSystemTablesAndTheInitialManager)
{
    // Declared before the connection on purpose of order: locals are destroyed in reverse, so the
    // database closes before its folder is deleted.
    QTemporaryDir tmp;
    auto db = openTemplateCopy(tmp.path());
    ASSERT_TRUE(db);
    DbRows rows;
    DbError err;
    ASSERT_TRUE(db->query(QStringLiteral("select dbVer from _tq_kpSys"), &rows, &err)) << err.message.toStdString();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0).toString(), QStringLiteral("2.5.0.0"));
    EXPECT_FALSE(columnsOf(*db, QStringLiteral("_tq_waitSyn")).isEmpty());

    ASSERT_TRUE(db->query(QStringLiteral("select userID,userName,password,projectName from kpUser"), &rows, &err));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0).toString(), QStringLiteral("admin"));
    // The stored digest is checked twice, against a hash built here with Qt and against the
    // program's own class, so an error shared by the build and that class would still show.
    EXPECT_EQ(rows.value(2).toString(), md5Utf16(QStringLiteral("qorvt")));
    EXPECT_EQ(rows.value(2).toString(), CMD5Checksum::DigestHexOfText(QStringLiteral("qorvt")));  // as the login digests
    EXPECT_EQ(rows.value(3).toString(), QStringLiteral("公司总部"));
    ASSERT_TRUE(db->query(QStringLiteral("select count(*) from kpRights where userId='ADMIN' and rights=2047"), &rows, &err));
    EXPECT_GT(rows.value(0).toInt(), 400);  // every data object; ids compare without case

    ASSERT_TRUE(db->query(QStringLiteral("select projectName from project where projectId='00'"), &rows, &err));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0).toString(), QStringLiteral("公司总部"));
}

TEST(TemplateDb, FieldDefinitionsNameRealColumnsAndViewsRun)
{
    QTemporaryDir tmp;
    auto db = openTemplateCopy(tmp.path());
    ASSERT_TRUE(db);
    for (const QString &v : viewNames()) {
        DbRows rows;
        DbError err;
        // SQLite accepts a view that names missing tables or columns and reports it only when the
        // view is queried, so each one has to be run.
        EXPECT_TRUE(db->query(QStringLiteral("select * from %1").arg(v), &rows, &err)) << v.toStdString() << ": " << err.message.toStdString();
    }
    QDir dd(templateBinDir() + QStringLiteral("/appdata/datadefine"));
    int checked = 0;
    for (const QString &f : dd.entryList(QDir::Files)) {
        // The frame file holds the navigation tree, not field definitions, so it is kept away from
        // DecodeFile.
        if (f == QLatin1String("frame"))
            continue;
        QFile in(dd.filePath(f));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        _st_adbdd_do_ blk;
        QList<_st_adbdd_field_> flds;
        ASSERT_TRUE(DecodeFile(in.readAll(), blk, flds)) << f.toStdString();
        // The table comes from the decoded block, as it need not match the file name.
        const QSet<QString> cols = columnsOf(*db, blk.tableName);
        ASSERT_FALSE(cols.isEmpty()) << blk.tableName.toStdString();
        for (const auto &fl : flds) {
            // Only the part before the first bar is the type: "Varchar|20" is compared as
            // "varchar".
            const QString t = fl.dataType.section(u'|', 0, 0).toLower();
            // These fields are not required to have a column. The type is compared in lower case,
            // but inputCtrl must match as written, and "printonly" counts there only between two
            // bars.
            if (t == QLatin1String("separater") || t == QLatin1String("printonly") || fl.inputCtrl.startsWith(QLatin1String("checkbox"))
                || fl.inputCtrl.contains(QLatin1String("|printonly|")))
                continue;
            EXPECT_TRUE(cols.contains(fl.fldName.toLower())) << blk.tableName.toStdString() << "." << fl.fldName.toStdString();
            ++checked;
        }
    }
    // Skipped fields are not counted, so an empty folder, or one where nearly everything is
    // skipped, fails here.
    EXPECT_GT(checked, 300);
}

TEST(TemplateDb, HasTheColumnsThatTheStatementsName)
{
    QTemporaryDir tmp;
    auto db = openTemplateCopy(tmp.path());
    ASSERT_TRUE(db);
    // A lower bound, so the list can grow freely while a truncated one still fails.
    EXPECT_GT(expectNamedColumns(*db, "sqlite"), 700);
}

// The tables that keep copies of a project part have its key, id and site text; those that later
// parts of the system bring are named here (a list that only shrinks: a table made takes its name off).
TEST(TemplateDb, PartCopyTablesCarryThePartColumns)
{
    const QStringList later;
    QTemporaryDir tmp;
    auto db = openTemplateCopy(tmp.path());
    ASSERT_TRUE(db);
    // A change to PartCopyTables has to be matched by a change to this number.
    ASSERT_EQ(CDHProjPartDet::PartCopyTables().size(), 36);
    for (const QString &t : CDHProjPartDet::PartCopyTables()) {
        // Two entries are the two sides of one table. "srcMtrlMove" is looked up in mtrlMove with
        // the columns srcProjDetId, srcPPId and srcConsSite; "desMtrlMove" uses the same table
        // with the prefix des.
        const bool src = t == QLatin1String("srcMtrlMove"), des = t == QLatin1String("desMtrlMove");
        const QString table = src || des ? QStringLiteral("mtrlMove") : t;
        const QSet<QString> cols = columnsOf(*db, table);
        if (later.contains(table)) {
            EXPECT_TRUE(cols.isEmpty()) << table.toStdString() << " exists now: take it off the list";
            continue;
        }
        const QString side = src ? QStringLiteral("src") : des ? QStringLiteral("des") : QString();
        const QStringList names = side.isEmpty() ? QStringList{QStringLiteral("projDetId"), QStringLiteral("PPId"), QStringLiteral("consSite")}
                                                 : QStringList{side + QStringLiteral("ProjDetId"), side + QStringLiteral("PPId"), side + QStringLiteral("ConsSite")};
        for (const QString &col : names)
            EXPECT_TRUE(cols.contains(col.toLower())) << table.toStdString() << "." << col.toStdString();
    }
}

TEST(TemplateDb, CreationScriptRunsOnPostgres)
{
    PgServer &pg = PgServer::instance();
    // Without a running server the test fails; it is not skipped.
    ASSERT_TRUE(pg.available()) << pg.error().toStdString();
    const QString name = QStringLiteral("kp_template_check");
    // createDatabase reports success with an empty string; any other text fails the test.
    ASSERT_EQ(pg.createDatabase(name), QString());
    DbError err;
    auto db = DbConnection::open(pg.params(name), &err);
    ASSERT_TRUE(db) << err.message.toStdString();
    QFile in(templateBinDir() + QStringLiteral("/appdata/data/template/pgcreate.sql"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(db->executeScript(QString::fromUtf8(in.readAll()), &err, true)) << err.message.toStdString() << "\n" << err.statement.toStdString();
    for (const QString &v : viewNames()) {
        DbRows rows;
        EXPECT_TRUE(db->query(QStringLiteral("select * from %1").arg(v), &rows, &err)) << v.toStdString() << ": " << err.message.toStdString();
    }
    EXPECT_GT(expectNamedColumns(*db, "postgres"), 700);
    DbRows rows;
    // The mixed-case spelling is deliberate input: a row comes back only if the script makes user
    // ids compare without case on PostgreSQL, which by default tells them apart.
    ASSERT_TRUE(db->query(QStringLiteral("select userName from kpUser where userID='Admin'"), &rows, &err)) << err.message.toStdString();
    EXPECT_EQ(rows.rowCount(), 1);
    // The connection must be closed first, because PostgreSQL refuses to drop a database that
    // still has sessions.
    db.reset();
    pg.dropDatabase(name);
}
