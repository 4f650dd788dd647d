// The authored data against the program's catalogue: every definition belongs to a data object,
// the objects of the built modules have their definitions, navigation nodes name real objects.
#include "app/Catalogue.h"
#include "core/data/FrameCode.h"
#include "core/forms/DataDefineFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

QString catalogueSrcDir() { return qEnvironmentVariable("KP_SOURCE_DIR"); }
QString catalogueBinDir() { return qEnvironmentVariable("KP_BINARY_DIR"); }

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
    return va.doName.isEmpty() || ((va.flags & 0x04) && va.viewKind != -1) || va.viewKind == 5 || va.viewKind == 6;
}

}  // namespace

TEST(CatalogueData, DefinitionsBelongToDataObjects)
{
    QSet<QString> names;
    for (quint32 i = 1; i < KP_DO_COUNT; ++i)
        names.insert(g_arrViewAttr[i].doName);
    for (const QString &d : definedObjects())
        EXPECT_TRUE(names.contains(d)) << d.toStdString() << " is no data object";
}

TEST(CatalogueData, BuiltModulesHaveEveryDefinition)
{
    const QSet<QString> defs = definedObjects();
    QList<QPair<quint32, quint32>> ranges{{1, 9}, {43, 53}, {67, 67}, {395, 425}};
    for (const auto &r : ranges) {
        for (quint32 i = r.first; i <= r.second; ++i) {
            const _VIEW_ATTR_ &va = g_arrViewAttr[i];
            if (needsNoFile(va))
                continue;
            EXPECT_TRUE(defs.contains(va.doName)) << i << " " << va.doName.toStdString();
            // the detail objects of a built bill are built too
            for (quint32 d : va.detailDO) {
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
    ASSERT_GE(flds.size(), 2);
    EXPECT_EQ(flds[0].fldName, QStringLiteral("projectId"));
    EXPECT_EQ(flds[1].fldName, QStringLiteral("projectName"));
}

TEST(CatalogueData, NavigationNodesNameModulesAndObjects)
{
    QFile f(catalogueBinDir() + QStringLiteral("/appdata/datadefine/frame"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader rd(kpnav::UnscrambleFrameBytes(f.readAll()));
    const QSet<QString> defs = definedObjects();
    int depth = 0, nodes = 0;
    while (!rd.atEnd()) {
        rd.readNext();
        if (rd.isEndElement())
            --depth;
        if (!rd.isStartElement())
            continue;
        ++depth;
        const auto a = rd.attributes();
        if (depth == 2) {
            const int id = a.value(QLatin1String("id")).toInt();
            ASSERT_GE(id, 0);
            ASSERT_LT(quint32(id), KP_MODULE_COUNT);
            EXPECT_EQ(a.value(QLatin1String("nodeTitle")).toString(), g_arrKpModule[id].name);
        } else if (depth > 2 && a.value(QLatin1String("KPBeDONode")) == QLatin1String("1")) {
            const quint32 doid = a.value(QLatin1String("doid")).toUInt();
            ASSERT_GT(doid, 0u);
            ASSERT_LT(doid, KP_DO_COUNT);
            const _VIEW_ATTR_ &va = g_arrViewAttr[doid];
            EXPECT_NE(va.viewKind, -1) << doid;
            EXPECT_TRUE(needsNoFile(va) || defs.contains(va.doName)) << doid;
            EXPECT_EQ(a.value(QLatin1String("nodeTitle")).toString(), va.caption) << doid;
            ++nodes;
        }
    }
    EXPECT_FALSE(rd.hasError());
    EXPECT_GT(nodes, 20);
}
