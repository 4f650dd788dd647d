// The classification tree of the linked-record picker on the shipped material scheme and on a
// one-field scheme of the customer, run on both engines.
#include "core/forms/DataDefine.h"
#include "core/query/FkInfoTree.h"
#include "tests/core/views/ViewFixture.h"

#include <QComboBox>
#include <QTreeWidget>

namespace fktreedb_test {
using namespace kpvt;

constexpr quint32 DO_MATERIAL = 402;

class FkTreeDb : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CKpRs rs;
        ASSERT_TRUE(EnsureDOLoaded(int(DO_MATERIAL), rs));
        run(QStringLiteral("delete from materialType; delete from materialInfo"));
        // Codes are the level codes joined; "0_" and "9'" must match only themselves.
        run(QStringLiteral(
            "insert into materialType (MTId,MT1,MT1No,MT2,MT2No) values ('01','钢材','01',null,null);"
            "insert into materialType (MTId,MT1,MT1No,MT2,MT2No) values ('0101','钢材','01','圆钢','01');"
            "insert into materialType (MTId,MT1,MT1No,MT2,MT2No) values ('0102','钢材','01','型钢','02');"
            "insert into materialType (MTId,MT1,MT1No,MT2,MT2No) values ('02','木材','02',null,null);"
            "insert into materialType (MTId,MT1,MT1No,MT2,MT2No) values ('0_','特_类','0_',null,null);"
            "insert into materialType (MTId,MT1,MT1No,MT2,MT2No) values ('9''','撇''类','9''',null,null);"
            "insert into materialInfo (materialInfoId,materialName,MTId) values ('M1','圆钢10','0101');"
            "insert into materialInfo (materialInfoId,materialName,MTId) values ('M2','工字钢','0102');"
            "insert into materialInfo (materialInfoId,materialName,MTId) values ('M3','钢材杂项','01');"
            "insert into materialInfo (materialInfoId,materialName,MTId) values ('M4','松木','02');"
            "insert into materialInfo (materialInfoId,materialName,MTId) values ('M5','特材','0_');"
            "insert into materialInfo (materialInfoId,materialName,MTId) values ('M6','撇材','9''');"
            "insert into materialInfo (materialInfoId,materialName,MTId) values ('M7','无类',null)"));
    }

    QStringList ids(const QString &table, const QString &key, const QString &where)
    {
        CKpRs rs;
        QStringList out;
        const QString sql = QStringLiteral("select %1 from %2 %3 order by %1")
                                .arg(key, table, where.trimmed().isEmpty() ? QString() : QStringLiteral("where ") + where);
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            out << v;
        }
        return out;
    }
    static QStringList texts(QTreeWidgetItem *n)
    {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i)
            out << n->child(i)->text(0);
        out.sort();
        return out;
    }
    static QTreeWidgetItem *child(QTreeWidgetItem *n, const QString &text)
    {
        for (int i = 0; n && i < n->childCount(); ++i)
            if (n->child(i)->text(0) == text)
                return n->child(i);
        return nullptr;
    }
    // Selects the node and evaluates it as the picker does.
    void pick(QTreeWidgetItem *n, quint32 doid, const QString &scheme, const QString &base = QString())
    {
        ASSERT_TRUE(n);
        tree.setCurrentItem(n);
        ASSERT_TRUE(KP_BuildFkTree(filter, values, &tree, doid, scheme, base, false));
    }

    QTreeWidget tree;
    QString filter;
    QHash<QString, QString> values;
};

TEST_P(FkTreeDb, MaterialSchemeByTypeCodes)
{
    QComboBox schemes;
    int width = 0;
    ASSERT_TRUE(KP_FillFkSchemeList(&schemes, DO_MATERIAL, &width));
    EXPECT_EQ(schemes.count(), 1);
    EXPECT_EQ(schemes.currentText(), QStringLiteral("材料类别"));
    EXPECT_EQ(width, 200);

    const QString scheme = schemes.currentText();
    ASSERT_TRUE(KP_BuildFkTree(filter, values, &tree, DO_MATERIAL, scheme, QString(), true));
    QTreeWidgetItem *root = tree.topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), QStringLiteral("材料信息"));
    EXPECT_EQ(texts(root), QStringList({"撇'类(9')", "木材(02)", "特_类(0_)", "钢材(01)"}));
    // The first class is selected and filtered, and collapsed without "defExpand".
    ASSERT_TRUE(tree.currentItem());
    EXPECT_EQ(tree.currentItem()->parent(), root);
    EXPECT_FALSE(tree.currentItem()->isExpanded());
    EXPECT_FALSE(filter.isEmpty());

    // A first-level class takes its sub-classes' records; its children are the second level.
    QTreeWidgetItem *steel = child(root, QStringLiteral("钢材(01)"));
    pick(steel, DO_MATERIAL, scheme);
    EXPECT_EQ(ids(QStringLiteral("materialInfo"), QStringLiteral("materialInfoId"), filter),
              QStringList({"M1", "M2", "M3"})) << qPrintable(filter);
    EXPECT_EQ(texts(steel), QStringList({"圆钢(0101)", "型钢(0102)"}));
    EXPECT_EQ(values.value(QStringLiteral("MT1")), QStringLiteral("钢材"));
    EXPECT_EQ(values.value(QStringLiteral("MT1No")), QStringLiteral("01"));

    // The second-level class: the full code filters, its own code part is mapped.
    pick(child(steel, QStringLiteral("型钢(0102)")), DO_MATERIAL, scheme);
    EXPECT_EQ(ids(QStringLiteral("materialInfo"), QStringLiteral("materialInfoId"), filter), QStringList({"M2"}));
    EXPECT_EQ(values.value(QStringLiteral("MT2")), QStringLiteral("型钢"));
    EXPECT_EQ(values.value(QStringLiteral("MT2No")), QStringLiteral("02"));
    EXPECT_EQ(values.value(QStringLiteral("MT1")), QStringLiteral("钢材"));
    EXPECT_EQ(filter.count(QLatin1String("like")), 1) << qPrintable(filter);

    // Codes holding a wildcard or a quote match only themselves.
    pick(child(root, QStringLiteral("特_类(0_)")), DO_MATERIAL, scheme);
    EXPECT_EQ(ids(QStringLiteral("materialInfo"), QStringLiteral("materialInfoId"), filter), QStringList({"M5"}));
    pick(child(root, QStringLiteral("撇'类(9')")), DO_MATERIAL, scheme);
    EXPECT_EQ(ids(QStringLiteral("materialInfo"), QStringLiteral("materialInfoId"), filter), QStringList({"M6"}));

    // The root has no filter.
    pick(root, DO_MATERIAL, scheme);
    EXPECT_TRUE(filter.isEmpty());
    EXPECT_TRUE(values.isEmpty());

    // With "defExpand" the first class stays open.
    _st_adbdd_field_ *f = FindField(GetDOFields(DO_MATERIAL), QStringLiteral("materialType"));
    ASSERT_TRUE(f);
    const QString kept = f->attrText;
    f->attrText = kept + QStringLiteral("defExpand;");
    ASSERT_TRUE(KP_BuildFkTree(filter, values, &tree, DO_MATERIAL, scheme, QString(), true));
    f->attrText = kept;
    ASSERT_TRUE(tree.currentItem());
    EXPECT_TRUE(tree.currentItem()->isExpanded());
}

TEST_P(FkTreeDb, OneFieldLevelsWithUnspecified)
{
    run(QStringLiteral(
        "insert into customer (custId,custName,custType,infoSource) values ('C1','甲','个人','网络');"
        "insert into customer (custId,custName,custType,infoSource) values ('C2','乙','个人',null);"
        "insert into customer (custId,custName,custType,infoSource) values ('C3','丙','公司','广告');"
        "insert into customer (custId,custName,custType,infoSource) values ('C4','丁',null,'网络');"
        "insert into customer (custId,custName,custType,infoSource) values ('C5','戊','','网络');"
        "insert into customer (custId,custName,custType,infoSource) values ('C6','己','A''B','广告');"
        "insert into customer (custId,custName,custType,infoSource) values ('C7','庚','私企','其他')"));
    _st_adbdd_field_ *f = FindField(GetDOFields(DO_CUSTOMER), QStringLiteral("custType"));
    ASSERT_TRUE(f);
    const QString kept = f->attrText;
    f->attrText = QStringLiteral("sortBy=def,defWidth:150,|infoSource;");
    const QString scheme = f->fldCNName;
    // The base condition keeps C7 out of the tree and the list.
    const QString base = QStringLiteral("custId<>'C7' and ");
    QComboBox schemes;
    int width = 0;
    EXPECT_TRUE(KP_FillFkSchemeList(&schemes, DO_CUSTOMER, &width));
    EXPECT_EQ(width, 150);
    ASSERT_TRUE(KP_BuildFkTree(filter, values, &tree, DO_CUSTOMER, scheme, base, true));
    QTreeWidgetItem *root = tree.topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(texts(root), QStringList({"A'B", "个人", "公司", "未指定"}));
    auto list = [&] { return ids(QStringLiteral("customer"), QStringLiteral("custId"), base + (filter.isEmpty() ? QStringLiteral("1=1") : filter)); };

    QTreeWidgetItem *person = child(root, QStringLiteral("个人"));
    pick(person, DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C1", "C2"}));
    EXPECT_EQ(texts(person), QStringList({"未指定", "网络"}));
    pick(child(person, QStringLiteral("网络")), DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C1"}));
    EXPECT_EQ(values.value(QStringLiteral("custType")), QStringLiteral("个人"));
    EXPECT_EQ(values.value(QStringLiteral("infoSource")), QStringLiteral("网络"));
    pick(child(person, QStringLiteral("未指定")), DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C2"}));
    EXPECT_EQ(values.value(QStringLiteral("infoSource"), QStringLiteral("x")), QString());

    // NULL and empty values: one unspecified node with nothing below.
    QTreeWidgetItem *none = child(root, QStringLiteral("未指定"));
    pick(none, DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C4", "C5"}));
    EXPECT_EQ(none->childCount(), 0);
    EXPECT_EQ(none->data(0, KP_FKTREE_ROLE).toInt(), 0);

    pick(child(root, QStringLiteral("A'B")), DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C6"}));
    pick(root, DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C1", "C2", "C3", "C4", "C5", "C6"}));
    EXPECT_EQ(KP_GetFkTreeDepth(&tree), 0);
    f->attrText = kept;
}

KPVT_ENGINES(FkTreeDb);

}  // namespace fktreedb_test
