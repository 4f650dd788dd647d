// The shipped data definitions, schema, views and navigation definition agree with one another.
#include "core/data/FrameCode.h"
#include "core/data/DataDefineFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace kpdd;

namespace {

// An unset variable gives an empty string, and the paths built from it then lead nowhere useful.
// The minimum counts in the tests turn that into a failure instead of an empty pass.
QString authoredSrcDir() { return qEnvironmentVariable("KP_SOURCE_DIR"); }
QString authoredBinDir() { return qEnvironmentVariable("KP_BINARY_DIR"); }

// A file that cannot be opened reads as an empty text, the same as an empty file. Callers notice
// it by what is missing afterwards, such as a table without columns.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Lower-cased table or view name -> lower-cased column names, read from the authored DDL.
// Views are read from their select lists (the forms the shipped views use).
class SchemaColumns {
public:
    SchemaColumns()
    {
        // Tables are read before views, since a view with a plain star copies the columns of a
        // table already known. Within a folder the files go by name, so a view on another view
        // needs that one to sort earlier.
        for (const QString &sub : {QStringLiteral("schema"), QStringLiteral("views")}) {
            QDir d(authoredSrcDir() + QStringLiteral("/data/") + sub);
            for (const QString &f : d.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
                parse(readAll(d.filePath(f)));
        }
    }
    bool has(const QString &t) const { return cols.contains(t.toLower()); }
    // An unknown table yields an empty set and so false, without adding an entry.
    bool has(const QString &t, const QString &c) const { return cols.value(t.toLower()).contains(c.toLower()); }
    QHash<QString, QSet<QString>> cols;

private:
    void parse(QString text)
    {
        // Line comments go first: a semicolon or comma inside one would otherwise cut a statement
        // or a column list in the wrong place.
        text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
        for (const QString &stmt : text.split(u';')) {
            const QString s = stmt.trimmed();
            // The dot matches line breaks too, as a table is spread over several lines. The greedy
            // group runs to the last closing bracket of the statement, so brackets in column types
            // stay inside it.
            static const QRegularExpression tbl(QStringLiteral("^CREATE TABLE (\\w+) \\((.*)\\)$"),
                                                QRegularExpression::DotMatchesEverythingOption);
            static const QRegularExpression view(QStringLiteral("^CREATE VIEW (\\w+) AS\\s+select\\s+(.*?)\\s+from\\s+(\\w+)"),
                                                 QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
            auto m = tbl.match(s);
            if (m.hasMatch()) {
                QSet<QString> &c = cols[m.captured(1).toLower()];
                for (const QString &line : m.captured(2).split(u',')) {
                    // The column name is the first word of its part: "custName varchar(50)" gives
                    // custname. A part that starts with CONSTRAINT is a table rule and not a
                    // column.
                    const QString name = line.trimmed().section(u' ', 0, 0);
                    if (!name.isEmpty() && name.compare(QLatin1String("CONSTRAINT"), Qt::CaseInsensitive))
                        c.insert(name.toLower());
                }
                continue;
            }
            m = view.match(s);
            if (!m.hasMatch())
                continue;
            QSet<QString> &c = cols[m.captured(1).toLower()];
            QString list = m.captured(2).trimmed();
            // Without this a first column written as "distinct x" would be stored under both
            // words.
            list.remove(QRegularExpression(QStringLiteral("^distinct\\s+"), QRegularExpression::CaseInsensitiveOption));
            if (list == QLatin1String("*")) {
                // Copies the columns of the source table, or none if it is not known yet. Reading
                // with value() inserts nothing into the hash, so the reference c stays valid.
                c = cols.value(m.captured(3).toLower());
                continue;
            }
            for (QString item : list.split(u',')) {
                item = item.trimmed();
                // The last " as " counts, so a cast inside the expression does not hide the alias.
                // "a.custName as nm" gives nm; without an alias "a.custName" gives custname, the
                // part after the last dot.
                const int as = item.lastIndexOf(QLatin1String(" as "), -1, Qt::CaseInsensitive);
                c.insert((as >= 0 ? item.mid(as + 4) : item.section(u'.', -1)).trimmed().toLower());
            }
        }
    }
};

// Only doName and bytes are filled by builtDefs. The block and the fields stay empty until a test
// decodes the bytes into them.
struct Def {
    QString doName;
    _st_adbdd_do_ blk;
    QList<_st_adbdd_field_> flds;
    QByteArray bytes;
};

QList<Def> builtDefs()
{
    QList<Def> out;
    QDir src(authoredSrcDir() + QStringLiteral("/data/fields"));
    // Goes by the text sources and not by the built files, so a definition that was never built
    // still appears, with empty bytes, and can be reported by name.
    for (const QString &f : src.entryList({QStringLiteral("*.fld")}, QDir::Files, QDir::Name)) {
        Def d;
        d.doName = f.chopped(4);
        QFile bin(authoredBinDir() + QStringLiteral("/appdata/datadefine/") + d.doName);
        if (bin.open(QIODevice::ReadOnly))
            d.bytes = bin.readAll();
        out.append(d);
    }
    return out;
}

// True for fields that exist only on the page or in print, for which no column may be demanded.
// The kind can show in the first part of the data type, in the field name or in the input control.
bool notAColumn(const _st_adbdd_field_ &f)
{
    const QString t = f.dataType.section(u'|', 0, 0).toLower();
    return t == QLatin1String("separater") || t == QLatin1String("printonly")
        || f.fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive)
        || f.inputCtrl.startsWith(QLatin1String("checkbox")) || f.inputCtrl.contains(QLatin1String("|printonly|"));
}

}  // namespace

TEST(AuthoredData, EveryDefinitionIsBuiltAndRoundTrips)
{
    const QList<Def> defs = builtDefs();
    // Keeps the loop from passing on an empty or wrong source folder.
    ASSERT_GT(defs.size(), 40);
    for (Def d : defs) {
        ASSERT_FALSE(d.bytes.isEmpty()) << d.doName.toStdString() << ": not built";
        ASSERT_TRUE(DecodeFile(d.bytes, d.blk, d.flds)) << d.doName.toStdString();
        // Decoding must lose nothing: encoding the decoded parts again has to give the built file
        // byte for byte.
        EXPECT_EQ(EncodeFile(d.blk, d.flds), d.bytes) << d.doName.toStdString();
        // the text form gives the same bytes
        DefineText t;
        QString err;
        ASSERT_TRUE(ParseDefineText(readAll(authoredSrcDir() + QStringLiteral("/data/fields/") + d.doName + QStringLiteral(".fld")), t, &err));
        EXPECT_EQ(EncodeFile(t.blk, t.flds), d.bytes) << d.doName.toStdString();
        // The formatted text is complete before the call starts, so t can be both its source and
        // the target. This checks that writing the text form and reading it back changes nothing
        // in the encoded result.
        ASSERT_TRUE(ParseDefineText(FormatDefineText(t), t, &err));
        EXPECT_EQ(EncodeFile(t.blk, t.flds), d.bytes) << d.doName.toStdString();
    }
}

TEST(AuthoredData, FieldsNameColumnsOfTheirTableAndKeysComeFirst)
{
    const SchemaColumns schema;
    // All definitions are decoded and collected before any is checked, because a link may name one
    // that sorts later. The keys are lower case, as links are looked up without regard to case.
    QHash<QString, Def> byName;
    for (Def d : builtDefs()) {
        ASSERT_TRUE(DecodeFile(d.bytes, d.blk, d.flds)) << d.doName.toStdString();
        byName.insert(d.doName.toLower(), d);
    }
    for (const Def &d : byName) {
        const std::string n = d.doName.toStdString();
        EXPECT_EQ(d.blk.tableName, d.doName) << n;
        ASSERT_TRUE(schema.has(d.blk.tableName)) << n << ": no table or view";
        QSet<QString> seen;
        for (int i = 0; i < d.flds.size(); ++i) {
            const _st_adbdd_field_ &f = d.flds[i];
            const std::string fn = n + "." + f.fldName.toStdString();
            EXPECT_FALSE(seen.contains(f.fldName.toLower())) << fn << ": twice";
            seen.insert(f.fldName.toLower());
            EXPECT_TRUE(f.keyType == u'0' || f.keyType == u'1' || f.keyType == u'2') << fn;
            // Only the first field may carry key type 1 or 2. Other code here relies on that order
            // and takes flds.first() as the key.
            if (i > 0) {
                EXPECT_EQ(f.keyType, u'0') << fn << ": key field not first";
            } else if (f.keyType == u'2') {
                // the login-server mode first saves a bill under a temporary id of at least 20 digits
                EXPECT_GE(f.length.toInt(), 20) << fn << ": too short for a temporary bill id";
            }
            EXPECT_TRUE(f.optional == QLatin1String("true") || f.optional == QLatin1String("false")) << fn;
            EXPECT_TRUE(f.align == QLatin1String("left") || f.align == QLatin1String("center") || f.align == QLatin1String("right")) << fn;
            // Fields without a column have still passed the checks on name, key type and alignment
            // above; only the column and link checks are left out.
            if (notAColumn(f))
                continue;
            EXPECT_TRUE(schema.has(d.blk.tableName, f.fldName)) << fn << ": no such column";
            if (!f.fkCfg.isEmpty()) {
                // the linked object, or for the detail-link field the bill's "table.column"
                // a condition's linked object stands after its way ("x|where|object|control")
                const bool ruled = QStringList{QStringLiteral("where"), QStringLiteral("fixCdtn")}.contains(f.fkCfg.section(u'|', 1, 1));
                // In "x|where|object|control" the object is part 2; in any other link it is part
                // 0. A part "bill.key" then gives the target bill and the column key, while a
                // plain "object" is expected to have a column named like the field itself.
                const QString part = f.fkCfg.section(u'|', ruled ? 2 : 0, ruled ? 2 : 0);
                const QString target = part.section(u'.', 0, 0);
                const QString column = part.contains(u'.') ? part.section(u'.', 1) : f.fldName;
                if (part.contains(u'.')) {
                    // A dotted link is allowed only as the detail's link to its bill, so it must
                    // repeat the whole data source.
                    EXPECT_EQ(f.fkCfg, d.blk.dataSource) << fn;
                }
                ASSERT_TRUE(byName.contains(target.toLower())) << fn << ": links to " << target.toStdString();
                EXPECT_TRUE(schema.has(target, column)) << fn << ": " << target.toStdString() << " lacks " << column.toStdString();
            }
        }
    }
}

TEST(AuthoredData, UsedByEntriesAndDetailQueriesNameRealColumns)
{
    const SchemaColumns schema;
    QHash<QString, Def> byName;
    for (Def d : builtDefs()) {
        ASSERT_TRUE(DecodeFile(d.bytes, d.blk, d.flds)) << d.doName.toStdString();
        byName.insert(d.doName.toLower(), d);
    }
    auto hasField = [](const Def &d, const QString &name) {
        for (const _st_adbdd_field_ &f : d.flds)
            if (f.fldName.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    int entries = 0, views = 0;
    for (const Def &d : byName) {
        const std::string n = d.doName.toStdString();
        const qsizetype at = d.blk.doAttrs.indexOf(QLatin1String("usedBy=|"));
        if (at >= 0) {
            // The marker "usedBy=|" is 8 characters long, and the list after it ends at the next
            // bar.
            const QString list = d.blk.doAttrs.mid(at + 8).section(u'|', 0, 0);
            for (const QString &entry : list.split(u',')) {
                ++entries;
                // "table" (the key field's column) or "table.column.column(field)..."
                const QString table = entry.section(u'.', 0, 0);
                ASSERT_TRUE(byName.contains(table.toLower())) << n << ": usedBy names " << table.toStdString();
                // An entry "t.a(b).c" gives the items "a(b)" and "c": column a of t holds field b
                // of this object, and column c holds the field of the same name.
                QStringList items = entry.section(u'.', 1).split(u'.', Qt::SkipEmptyParts);
                // A bare table name means that its column is named like the object's key, which is
                // the first field.
                if (items.isEmpty())
                    items << d.flds.first().fldName;
                for (const QString &item : items) {
                    const QString column = item.section(u'(', 0, 0);
                    const QString field = item.contains(u'(') ? item.section(u'(', 1).section(u')', 0, 0) : column;
                    EXPECT_TRUE(schema.has(table, column)) << n << ": " << table.toStdString() << " lacks " << column.toStdString();
                    EXPECT_TRUE(hasField(d, field)) << n << ": no field " << field.toStdString();
                }
            }
        }
        // a detail-query view "v_<detail>_dq" carries its bill's key column
        if (!d.doName.startsWith(QLatin1String("v_")) || !d.doName.endsWith(QLatin1String("_dq")))
            continue;
        // Takes off "v_" in front and "_dq" behind, five characters in all: "v_abc_dq" leaves abc.
        const QString detail = d.doName.mid(2, d.doName.size() - 5);
        // A view can have such a name without belonging to a detail object; it is passed over and
        // not counted.
        if (!byName.contains(detail.toLower()))
            continue;
        const QString bill = byName.value(detail.toLower()).blk.dataSource.section(u'.', 0, 0);
        ASSERT_TRUE(byName.contains(bill.toLower())) << n << ": the bill of " << detail.toStdString();
        // The way goes from the view to the detail, from the detail's data source to the bill, and
        // from there to the bill's first field, which is its key.
        const QString billKey = byName.value(bill.toLower()).flds.first().fldName;
        EXPECT_TRUE(schema.has(d.doName, billKey)) << n << " lacks " << billKey.toStdString();
        ++views;
    }
    // The lower bounds make sure that entries and views were really found; a changed marker or
    // name form would otherwise leave nothing to check and still pass.
    EXPECT_GE(entries, 7);
    EXPECT_GE(views, 2);
}

// A detail names its bill's key in its data source ("bill.key"); the field of that key carries the
// same text as its link, so that the bill view fills it on save and finds the rows on change.
TEST(AuthoredData, DetailsLinkTheirBillsKey)
{
    int details = 0;
    for (Def d : builtDefs()) {
        ASSERT_TRUE(DecodeFile(d.bytes, d.blk, d.flds)) << d.doName.toStdString();
        const QString src = d.blk.dataSource;
        if (!src.contains(u'.') || src.contains(u'|'))
            continue;  // no detail; a picker's source with its options
        const QString key = src.section(u'.', 1);
        bool linked = false;
        for (const _st_adbdd_field_ &f : d.flds)
            if (f.fldName.compare(key, Qt::CaseInsensitive) == 0)
                linked = f.fkCfg == src;
        EXPECT_TRUE(linked) << d.doName.toStdString() << ": no field " << key.toStdString() << " linked to " << src.toStdString();
        ++details;
    }
    EXPECT_GE(details, 20);
}

// The detail tables of one bill stand on one page, where a row's controls are named by field and row:
// two of them with a field of one name would give a control name twice, which reads as no control.
TEST(AuthoredData, DetailsOfOneBillShareNoRowControlName)
{
    QHash<QString, QHash<QString, QString>> shown;  // bill -> row control name -> detail
    int details = 0;
    for (Def d : builtDefs()) {
        ASSERT_TRUE(DecodeFile(d.bytes, d.blk, d.flds)) << d.doName.toStdString();
        const QString src = d.blk.dataSource;
        if (!src.contains(u'.') || src.contains(u'|'))
            continue;
        // All details of a bill share this map, since their rows stand on the same page. The bill
        // name is lowered so that different spellings meet in one entry.
        QHash<QString, QString> &names = shown[src.section(u'.', 0, 0).toLower()];
        for (const _st_adbdd_field_ &f : d.flds) {
            // Several details of a bill may name their link field alike, so it must not count as a
            // clash.
            if (f.fkCfg == src)
                continue;  // the link, filled from the bill's key
            const QString name = f.fldName.toLower();
            // Lower-case names make two fields clash even if they differ only in case. The map
            // still holds the earlier detail here, so the message can name both.
            EXPECT_FALSE(names.contains(name)) << src.section(u'.', 0, 0).toStdString() << ": " << f.fldName.toStdString() << " of "
                                               << d.doName.toStdString() << " and " << names.value(name).toStdString();
            names.insert(name, d.doName);
        }
        ++details;
    }
    EXPECT_GE(details, 20);
}

TEST(AuthoredData, NamedColumnsExist)
{
    // table: columns that the system's statements name for the data objects built so far
    const SchemaColumns schema;
    // A missing list reads as empty and leaves n at 0, which the bound at the end catches.
    const QString list = readAll(authoredSrcDir() + QStringLiteral("/tests/data/named_columns.txt"));
    int n = 0;
    for (const QString &line : list.split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QString table = line.section(u':', 0, 0).trimmed();
        EXPECT_TRUE(schema.has(table)) << table.toStdString();
        // A line "t: a b" checks columns a and b of table t, and each column adds one to n.
        for (const QString &c : line.section(u':', 1).split(u' ', Qt::SkipEmptyParts)) {
            EXPECT_TRUE(schema.has(table, c)) << table.toStdString() << "." << c.toStdString();
            ++n;
        }
    }
    EXPECT_GT(n, 150);
}

TEST(AuthoredData, NavigationDefinitionUnscrambles)
{
    QFile f(authoredBinDir() + QStringLiteral("/appdata/datadefine/frame"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString xml = kpnav::UnscrambleFrameBytes(bytes);
    // The built file must give back the authored text exactly. The next two checks show that the
    // stored bytes are not simply that text, and that scrambling it again gives the same bytes.
    EXPECT_EQ(xml, readAll(authoredSrcDir() + QStringLiteral("/data/nav/frame.xml")));
    EXPECT_NE(bytes, xml.toUtf8());
    EXPECT_EQ(kpnav::ScrambleFrameText(xml), bytes);

    QXmlStreamReader rd(xml);
    QSet<QString> ids;
    QString topId;
    int depth = 0, modules = 0, doNodes = 0;
    while (!rd.atEnd()) {
        rd.readNext();
        if (rd.isStartElement()) {
            ++depth;
            const auto a = rd.attributes();
            const QString id = a.value(QLatin1String("id")).toString();
            // Depth 1 is the root, depth 2 a module, and what lies deeper belongs to the module
            // seen last. This works because the reader delivers the elements in document order.
            if (depth == 2) {
                topId = id;
                ++modules;
                EXPECT_EQ(a.value(QLatin1String("KPNodeLevel")), QLatin1String("1"));
            } else if (depth > 2) {
                // The underscore belongs to the prefix: under a module with id 1, the id 1_2
                // passes and 10_2 does not.
                EXPECT_TRUE(id.startsWith(topId + u'_')) << id.toStdString();
                if (a.value(QLatin1String("KPBeDONode")) == QLatin1String("1")) {
                    ++doNodes;
                    EXPECT_GT(a.value(QLatin1String("doid")).toInt(), 0) << id.toStdString();
                }
            }
            if (depth > 1) {
                // Ids must be unique over all modules together, not only within one. The root is
                // left out.
                EXPECT_FALSE(ids.contains(id)) << id.toStdString();
                ids.insert(id);
            }
        } else if (rd.isEndElement()) {
            --depth;
        }
    }
    // atEnd() is also true after a parse error, so a broken document ends the loop early. Only
    // this check tells that from a complete read.
    EXPECT_FALSE(rd.hasError()) << rd.errorString().toStdString();
    EXPECT_GE(modules, 4);
    EXPECT_GT(doNodes, 20);
}

TEST(FrameCode, ScrambleIsItsOwnInverse)
{
    QList<quint16> u{0, 1, 0xFFFF, 'a', 0x4E2D};
    // The copy shares its data with u until u.data() detaches it, so orig keeps the values from
    // before the scrambling.
    const QList<quint16> orig = u;
    kpnav::ScrambleUnits(u.data(), u.size());
    EXPECT_NE(u, orig);
    kpnav::ScrambleUnits(u.data(), u.size());
    EXPECT_EQ(u, orig);
    // The appended byte makes the length odd. Unscrambling must drop this half unit and still
    // return the whole text, including the character outside ASCII.
    EXPECT_EQ(kpnav::UnscrambleFrameBytes(kpnav::ScrambleFrameText(QStringLiteral("<a b=\"中\"/>")) + 'x'),
              QStringLiteral("<a b=\"中\"/>"));
}
