// The authored data against the program's catalogue: every definition belongs to a data object,
// the objects of the built modules have their definitions, navigation nodes name real objects.
#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/data/FrameCode.h"
#include "core/data/DataDefineFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Compares three sources that must agree: the .fld files in the source tree, the built definition
// and frame files, and the tables g_arrViewAttr and g_arrKpModule compiled into the program. Two
// tests match .fld names against the object table, one in each direction, the second for chosen
// index ranges. The third walks the frame's XML once, carrying module and level state from element
// to element, and looks up the fields that nodes name in the built definitions. The folders come
// from KP_SOURCE_DIR and KP_BINARY_DIR, which must be set before the run.
QString catalogueSrcDir() { return qEnvironmentVariable("KP_SOURCE_DIR"); }
QString catalogueBinDir() { return qEnvironmentVariable("KP_BINARY_DIR"); }

// The file name is the object name: "project.fld" becomes "project" once its four-character ending
// is cut. A missing folder gives an empty set.
QSet<QString> definedObjects()
{
    QSet<QString> out;
    for (const QString &f : QDir(catalogueSrcDir() + QStringLiteral("/data/fields")).entryList({QStringLiteral("*.fld")}, QDir::Files))
        out.insert(f.chopped(4));
    return out;
}

// Objects that read no file: custom views, plain pages and function items.
bool needsNoFile(const _VIEW_ATTR_ &va)
{
    // The 0x04 flag exempts an object only while its viewKind is not -1; with viewKind -1 and a
    // name it still needs a definition, unless another case applies.
    return va.doName.isEmpty() || ((va.flags & 0x04) && va.viewKind != -1) || va.viewKind == 5 || va.viewKind == 6;
}

}  // namespace

TEST(CatalogueData, DefinitionsBelongToDataObjects)
{
    QSet<QString> names;
    // Counting starts at 1 because index 0 means "no object" wherever an object number is stored
    // or returned here.
    for (quint32 i = 1; i < KP_DO_COUNT; ++i)
        names.insert(g_arrViewAttr[i].doName);
    for (const QString &d : definedObjects())
        EXPECT_TRUE(names.contains(d)) << d.toStdString() << " is no data object";
}

TEST(CatalogueData, BuiltModulesHaveEveryDefinition)
{
    const QSet<QString> defs = definedObjects();
    // Both ends of a range are included, so {67, 67} checks one object and {43, 53} checks eleven.
    QList<QPair<quint32, quint32>> ranges{{1, 9}, {43, 53}, {67, 67}, {383, 425}};
    for (const auto &r : ranges) {
        for (quint32 i = r.first; i <= r.second; ++i) {
            const _VIEW_ATTR_ &va = g_arrViewAttr[i];
            // Skipping the object skips its details too.
            if (needsNoFile(va))
                continue;
            EXPECT_TRUE(defs.contains(va.doName)) << i << " " << va.doName.toStdString();
            // the detail objects of a built bill are built too
            for (quint32 d : va.detailDO) {
                // A zero slot holds no detail. A detail gets no needsNoFile exemption: once a
                // checked bill names it, it must have its own file.
                if (d) {
                    EXPECT_TRUE(defs.contains(g_arrViewAttr[d].doName)) << i << " detail " << d;
                }
            }
        }
    }
    // the branch object (50): key and name first, as the login reads them
    QFile f(catalogueBinDir() + QStringLiteral("/appdata/datadefine/project"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    _st_adbdd_do_ blk;
    QList<_st_adbdd_field_> flds;
    ASSERT_TRUE(kpdd::DecodeFile(f.readAll(), blk, flds));
    // Fatal, because the next two lines index the list without a check of their own.
    ASSERT_GE(flds.size(), 2);
    EXPECT_EQ(flds[0].fldName, QStringLiteral("projectId"));
    EXPECT_EQ(flds[1].fldName, QStringLiteral("projectName"));
}

namespace {

// Field names of a data object's built definition file; empty when it has none yet.
QSet<QString> builtFields(const QString &doName)
{
    QSet<QString> out;
    QFile f(catalogueBinDir() + QStringLiteral("/appdata/datadefine/") + doName);
    _st_adbdd_do_ blk;
    QList<_st_adbdd_field_> flds;
    // A file that cannot be opened and one that does not decode give the same empty set, which
    // checkFields takes as nothing to compare.
    if (f.open(QIODevice::ReadOnly) && kpdd::DecodeFile(f.readAll(), blk, flds))
        for (const _st_adbdd_field_ &fl : flds)
            out.insert(fl.fldName);
    return out;
}

// The field names a byField or addCdtn text refers to: f, value|title, fn(f), lastN(f,n,u).
QStringList navFieldsOf(const QString &byField)
{
    QStringList out;
    for (QString part : byField.split(u'|')) {
        const qsizetype open = part.indexOf(u'(');
        // The first argument is the field. For "lastN(d,3,m)" the text after the bracket is
        // "d,3,m)", the cut at ")" leaves "d,3,m", and the cut at "," leaves "d".
        if (open >= 0)
            part = part.mid(open + 1).section(u')', 0, 0).section(u',', 0, 0);
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    }
    return out;
}

// The first match wins, compared without case. Zero can mean "not found" because the search never
// looks at index 0.
quint32 navFindDO(const QString &name)
{
    for (quint32 i = 1; i < KP_DO_COUNT; ++i)
        if (g_arrViewAttr[i].doName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// Reads a flat list in which brackets and connectors take one item and a condition takes three,
// field first. "(|state|=|1|or|fn(d)|>|2|)" gives state from items 1 to 3 and d from items 5 to 7.
QStringList addCdtnFields(const QString &addCdtn)
{
    QStringList items = addCdtn.split(u'|'), out;
    for (qsizetype i = 0; i < items.size();) {
        const QString it = items[i];
        if (it == u"(" || it == u")" || it == u"or" || it == u"and") {
            ++i;
            continue;
        }
        // An incomplete condition at the end adds no field. Empty text ends here as well, since
        // splitting it yields a single empty item.
        if (items.size() - i < 3)
            break;
        out << navFieldsOf(it);
        // Steps over the condition's other two items together, so a value that happens to read
        // "or" or "(" is not taken for a connector.
        i += 3;
    }
    return out;
}

} // namespace

TEST(CatalogueData, NavigationNodesNameModulesAndObjects)
{
    QFile f(catalogueBinDir() + QStringLiteral("/appdata/datadefine/frame"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The built frame file is stored scrambled and is XML only after this call.
    QXmlStreamReader rd(kpnav::UnscrambleFrameBytes(f.readAll()));
    static const QSet<QString> vocabulary = {
        u"id"_s, u"nodeTitle"_s, u"doid"_s, u"KPBeDONode"_s, u"KPNodeBeLeaf"_s, u"KPChildBeDyna"_s, u"KPNodeLevel"_s,
        u"beSortTreeRoot"_s, u"iconFile"_s, u"disCdtn"_s, u"DTToLoad"_s, u"byField"_s, u"addCdtn"_s, u"orderBy"_s,
        u"KPDOToLoad"_s, u"KPDOToLoadChild"_s, u"noDisNull"_s, u"titleForNull"_s, u"DCAddCdtn"_s, u"sortInfo"_s,
        u"beKPSortTree"_s};
    // Shared by the whole walk, so an id may not come back even under another module.
    QSet<QString> ids;
    QSet<quint32> shown;
    QList<int> levels;   // KPNodeLevel of the open elements
    // The root element has depth 1 and the modules depth 2. The module index set at depth 2 stays
    // in force for everything nested below, until the next module.
    int depth = 0, nodes = 0, module = -1;
    auto checkFields = [](const QString &doName, const QStringList &fields, const QString &id) {
        const QSet<QString> have = builtFields(doName);
        if (have.isEmpty())
            return;   // the object's definition comes with its business part
        for (const QString &fl : fields)
            EXPECT_TRUE(have.contains(fl)) << id.toStdString() << ": " << doName.toStdString() << " has no "
                                           << fl.toStdString();
    };
    while (!rd.atEnd()) {
        rd.readNext();
        // Undoes what the matching start element did. Each start element that passes its fatal
        // checks pushes exactly one level, so the last entry is always the parent's.
        if (rd.isEndElement()) {
            --depth;
            if (!levels.isEmpty())
                levels.removeLast();
        }
        if (!rd.isStartElement())
            continue;
        ++depth;
        const auto a = rd.attributes();
        if (depth == 1) {
            EXPECT_EQ(a.value(QLatin1String("oas")).toString(), QStringLiteral("1"));
            // The root counts as level 0, which makes the modules level 1.
            levels << 0;
            continue;
        }
        // A misspelt attribute would otherwise go unnoticed, because the lookups below just return
        // empty text for a name they do not find.
        for (const QXmlStreamAttribute &at : a)
            EXPECT_TRUE(vocabulary.contains(at.name().toString())) << at.name().toString().toStdString();
        const QString id = a.value(QLatin1String("id")).toString();
        EXPECT_FALSE(ids.contains(id)) << "duplicate id " << id.toStdString();
        ids.insert(id);
        const int level = a.value(QLatin1String("KPNodeLevel")).toInt();
        // A missing level reads as 0 and fails, since at least 1 is expected. Children are
        // measured against the level their parent states, not against depth.
        EXPECT_EQ(level, levels.last() + 1) << id.toStdString();
        levels << level;
        if (depth == 2) {
            module = id.toInt();
            ASSERT_GE(module, 0);
            ASSERT_LT(quint32(module), KP_MODULE_COUNT);
            // Printing the number back catches what toInt lets through: "07" parses as 7 but
            // differs from "7", and unreadable text parses as 0.
            EXPECT_EQ(id, QString::number(module));
            EXPECT_EQ(a.value(QLatin1String("nodeTitle")).toString(), g_arrKpModule[module].name);
            continue;
        }
        EXPECT_TRUE(id.startsWith(QString::number(module) + u'_')) << id.toStdString();
        const QString doidText = a.value(QLatin1String("doid")).toString();
        quint32 doid = 0;
        if (!doidText.isEmpty()) {
            doid = doidText.toUInt();
            // Text that is no number converts to 0, so this rejects it along with a literal 0.
            // Together with the next check it keeps doid a valid index into g_arrViewAttr.
            ASSERT_GT(doid, 0u) << id.toStdString();
            ASSERT_LT(doid, KP_DO_COUNT);
            EXPECT_TRUE(KP_ModuleHasDO(g_arrKpModule[module], doid)) << id.toStdString();
        }
        if (a.value(QLatin1String("KPBeDONode")) == QLatin1String("1")) {
            ASSERT_NE(doid, 0u) << id.toStdString();
            const _VIEW_ATTR_ &va = g_arrViewAttr[doid];
            EXPECT_NE(va.viewKind, -1) << doid;
            EXPECT_EQ(a.value(QLatin1String("nodeTitle")).toString(), va.caption) << doid;
            if (va.viewKind == 4)
                EXPECT_EQ(a.value(QLatin1String("KPNodeBeLeaf")).toString(), QStringLiteral("1")) << doid;
            // An object shown by two nodes counts once in this set but twice in nodes.
            shown.insert(doid);
            ++nodes;
        }
        // the objects and fields the conditions and sort trees name
        QString source = doid ? g_arrViewAttr[doid].doName : QString();
        const QString load = a.value(QLatin1String("KPDOToLoad")).toString();
        if (!load.isEmpty()) {
            EXPECT_NE(navFindDO(load), 0u) << id.toStdString() << " KPDOToLoad " << load.toStdString();
            // The loaded object replaces the node's own one, so the field checks below run against
            // the records the node loads.
            source = load;
        }
        const QString byField = a.value(QLatin1String("byField")).toString();
        if (!byField.isEmpty())
            checkFields(source, navFieldsOf(byField), id);
        const QString addCdtn = a.value(QLatin1String("addCdtn")).toString();
        if (!addCdtn.isEmpty())
            checkFields(source, addCdtnFields(addCdtn), id);
        const QString child = a.value(QLatin1String("KPDOToLoadChild")).toString();
        if (!child.isEmpty()) {
            EXPECT_NE(navFindDO(child), 0u) << id.toStdString() << " KPDOToLoadChild " << child.toStdString();
            // The same byField must work for the child object too, so its fields are looked up a
            // second time there.
            checkFields(child, navFieldsOf(byField), id);
        }
        const QString sortInfo = a.value(QLatin1String("sortInfo")).toString();
        if (!sortInfo.isEmpty()) {
            const QStringList s = sortInfo.split(u'|');
            if (a.value(QLatin1String("beKPSortTree")) == QLatin1String("1")) {
                // the classes come from a table or view pair (named_columns.txt checks their columns); the
                // node's records carry the class key
                ASSERT_GE(s.size(), 5) << id.toStdString();
                // In this form the second item is a field of the node's records; in the other form
                // the first item names a data object.
                checkFields(source, {s[1]}, id);
            } else {
                EXPECT_NE(navFindDO(s[0]), 0u) << id.toStdString() << " sortInfo " << sortInfo.toStdString();
            }
        }
    }
    // The loop also ends on malformed XML, because atEnd() turns true after an error. Only this
    // check tells a full read from a broken one.
    EXPECT_FALSE(rd.hasError());
    EXPECT_EQ(depth, 0);
    // every object the user can open has a node, except the two the my-desktop node offers itself
    for (quint32 i = 1; i < KP_DO_COUNT; ++i) {
        if (i == 425 || i == 446)
            EXPECT_FALSE(shown.contains(i)) << i;
        else if (g_arrViewAttr[i].viewKind != -1)
            EXPECT_TRUE(shown.contains(i)) << i << " " << g_arrViewAttr[i].caption.toStdString();
    }
    EXPECT_GT(nodes, 170);
}
