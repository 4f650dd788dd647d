// The linked-record picker and its classification tree on the shipped material scheme and on a
// one-field scheme of the customer, run on both engines with real list controls.
#include "core/base/DataDefine.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/DlgFkInfo.h"
#include "core/query/DlgQryConfig.h"
#include "core/query/FkInfoTree.h"
#include "tests/common/ModalDialog.h"
#include "tests/core/views/ViewFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace fktreedb_test {
using namespace kpvt;

constexpr quint32 DO_MATERIAL = 402;

// Holds a small class tree with materials, plus the tree widget and the two outputs that
// KP_BuildFkTree fills for the current node: a filter for the WHERE clause and the field values of
// the class.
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

    // Reads the keys a filter lets through, sorted, so that a test can judge the filter by its
    // result and not by its text. A blank where reads the whole table.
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
    // Child labels sorted by code point, not in tree order, so expected lists are written that
    // way: 撇 before 木, 特 and 钢.
    static QStringList texts(QTreeWidgetItem *n)
    {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i)
            out << n->child(i)->text(0);
        out.sort();
        return out;
    }
    // Looks at direct children only. A null n gives null, so lookups can be chained and pick
    // reports the missing node.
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
        // A failed assertion here ends pick but not the calling test, which then goes on with the
        // old filter.
        ASSERT_TRUE(n);
        tree.setCurrentItem(n);
        // The last argument false keeps the tree and evaluates the current node, replacing filter
        // and values; true builds the tree anew and selects its first class.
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
    // Each label is the name with the full code in brackets; 圆钢 and 型钢 appear below 钢材 and not
    // here.
    EXPECT_EQ(texts(root), QStringList({"撇'类(9')", "木材(02)", "特_类(0_)", "钢材(01)"}));
    // The first class is selected and filtered, and collapsed without "defExpand".
    ASSERT_TRUE(tree.currentItem());
    EXPECT_EQ(tree.currentItem()->parent(), root);
    EXPECT_FALSE(tree.currentItem()->isExpanded());
    EXPECT_FALSE(filter.isEmpty());

    // A first-level class takes its sub-classes' records; its children are the second level.
    QTreeWidgetItem *steel = child(root, QStringLiteral("钢材(01)"));
    pick(steel, DO_MATERIAL, scheme);
    // Class 01 matches by prefix: 01 itself (M3), 0101 (M1) and 0102 (M2).
    EXPECT_EQ(ids(QStringLiteral("materialInfo"), QStringLiteral("materialInfoId"), filter),
              QStringList({"M1", "M2", "M3"})) << qPrintable(filter);
    EXPECT_EQ(texts(steel), QStringList({"圆钢(0101)", "型钢(0102)"}));
    EXPECT_EQ(values.value(QStringLiteral("MT1")), QStringLiteral("钢材"));
    EXPECT_EQ(values.value(QStringLiteral("MT1No")), QStringLiteral("01"));

    // The second-level class: the full code filters, its own code part is mapped.
    pick(child(steel, QStringLiteral("型钢(0102)")), DO_MATERIAL, scheme);
    // M3 hangs on the parent class 01, so the longer code 0102 no longer takes it.
    EXPECT_EQ(ids(QStringLiteral("materialInfo"), QStringLiteral("materialInfoId"), filter), QStringList({"M2"}));
    EXPECT_EQ(values.value(QStringLiteral("MT2")), QStringLiteral("型钢"));
    // The full code is 0102, but MT2No holds the second level's part alone.
    EXPECT_EQ(values.value(QStringLiteral("MT2No")), QStringLiteral("02"));
    EXPECT_EQ(values.value(QStringLiteral("MT1")), QStringLiteral("钢材"));
    // One like means that the full code is the whole test; the parent class adds no second pattern
    // of its own.
    EXPECT_EQ(filter.count(QLatin1String("like")), 1) << qPrintable(filter);

    // Codes holding a wildcard or a quote match only themselves.
    pick(child(root, QStringLiteral("特_类(0_)")), DO_MATERIAL, scheme);
    // In LIKE an underscore stands for any one character: unescaped, the prefix 0_ would also take
    // 01, 0101, 0102 and 02, that is M1 to M4.
    EXPECT_EQ(ids(QStringLiteral("materialInfo"), QStringLiteral("materialInfoId"), filter), QStringList({"M5"}));
    pick(child(root, QStringLiteral("撇'类(9')")), DO_MATERIAL, scheme);
    // The quote has to be doubled in the SQL text, or the literal would end after the 9.
    EXPECT_EQ(ids(QStringLiteral("materialInfo"), QStringLiteral("materialInfoId"), filter), QStringList({"M6"}));

    // The root has no filter.
    pick(root, DO_MATERIAL, scheme);
    EXPECT_TRUE(filter.isEmpty());
    EXPECT_TRUE(values.isEmpty());

    // With "defExpand" the first class stays open.
    _st_adbdd_field_ *f = FindField(GetDOFields(DO_MATERIAL), QStringLiteral("materialType"));
    ASSERT_TRUE(f);
    // The attribute text belongs to the loaded definitions, outside the fixture, so it is kept and
    // put back before the checks that follow the build.
    const QString kept = f->attrText;
    f->attrText = kept + QStringLiteral("defExpand;");
    ASSERT_TRUE(KP_BuildFkTree(filter, values, &tree, DO_MATERIAL, scheme, QString(), true));
    f->attrText = kept;
    ASSERT_TRUE(tree.currentItem());
    EXPECT_TRUE(tree.currentItem()->isExpanded());
}

// Groups by the values of a plain field instead of codes: custType on the first level, infoSource
// on the second.
TEST_P(FkTreeDb, OneFieldLevelsWithUnspecified)
{
    // C4 has a NULL type and C5 an empty one, to show that both fall under one node; C6 brings a
    // quote, and C7 alone has the type 私企.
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
    // The part after the bar names the second level, and defWidth:150 is the width the scheme list
    // reports below.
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
    // 私企 is missing, as its one customer C7 is excluded by the base condition.
    EXPECT_EQ(texts(root), QStringList({"A'B", "个人", "公司", "未指定"}));
    // The base ends in "and", so something must follow it: an empty filter becomes 1=1, which adds
    // no restriction.
    auto list = [&] { return ids(QStringLiteral("customer"), QStringLiteral("custId"), base + (filter.isEmpty() ? QStringLiteral("1=1") : filter)); };

    QTreeWidgetItem *person = child(root, QStringLiteral("个人"));
    pick(person, DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C1", "C2"}));
    // C2 has no infoSource, so the second level gets an unspecified node of its own.
    EXPECT_EQ(texts(person), QStringList({"未指定", "网络"}));
    pick(child(person, QStringLiteral("网络")), DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C1"}));
    EXPECT_EQ(values.value(QStringLiteral("custType")), QStringLiteral("个人"));
    EXPECT_EQ(values.value(QStringLiteral("infoSource")), QStringLiteral("网络"));
    pick(child(person, QStringLiteral("未指定")), DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C2"}));
    // The default x would come back for a missing key, so this proves that infoSource is in the
    // map with an empty value.
    EXPECT_EQ(values.value(QStringLiteral("infoSource"), QStringLiteral("x")), QString());

    // NULL and empty values: one unspecified node with nothing below.
    QTreeWidgetItem *none = child(root, QStringLiteral("未指定"));
    pick(none, DO_CUSTOMER, scheme, base);
    EXPECT_EQ(list(), QStringList({"C4", "C5"}));
    // C4 and C5 both have the source 网络, yet the unspecified class is not divided further.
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

// Adds what the picker needs to the seeded classes: the parameter block with its strings, and view
// rights that let records show. The dialog gets the address of param, so a test sets the fields
// before it builds the dialog.
class FkPicker : public FkTreeDb
{
protected:
    void SetUp() override
    {
        FkTreeDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A full copy, because the rights are changed through the pointer and the bits added here
        // must not stay for other tests.
        kept = *KP_GetViewAttr(DO_MATERIAL);
        // Others' records are visible unless a case says otherwise.
        KP_GetViewAttr(DO_MATERIAL)->granted |= 0x80 | 0x100;
        // M3 keeps no spec, and M2 alone has a pinyin code and a price; the multiple choice and
        // the search tests count on these gaps.
        run(QStringLiteral("update materialInfo set spec='粗' where materialInfoId='M1';"
                           "update materialInfo set spec='细' where materialInfoId='M2';"
                           "update materialInfo set pyHelperCode='gzg', price=12.5 where materialInfoId='M2'"));
        param.fkDO = int(DO_MATERIAL);
        param.fldName = &fldName;
        param.fldValue = &fldValue;
        param.addiCdtn = &addi;
        param.fkValues = &values;
    }
    void TearDown() override
    {
        // A skipped test never reached the copy, so there is nothing to write back.
        if (!IsSkipped())
            *KP_GetViewAttr(DO_MATERIAL) = kept;
        FkTreeDb::TearDown();
    }
    static QStringList rowIds(CAdvListCtrl *l)
    {
        // The list may still be loading; counting rows before it is done could miss some.
        l->WaitLoadFinish();
        QStringList out;
        for (int i = 0; i < l->GetItemCount(); ++i)
            out << l->GetRowID(i);
        out.sort();
        return out;
    }
    static int rowOf(CAdvListCtrl *l, const QString &id)
    {
        l->WaitLoadFinish();
        for (int i = 0; i < l->GetItemCount(); ++i)
            if (l->GetRowID(i) == id)
                return i;
        return -1;
    }
    static QTreeWidgetItem *node(CDlgFkInfo &d, const QString &text)
    {
        const QList<QTreeWidgetItem *> hit = d.Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return hit.isEmpty() ? nullptr : hit.first();
    }

    _VIEW_ATTR_ kept;
    _stDlgFkInfoParam param;
    QString fldName, fldValue, addi;
    // Hides the member of the same name in FkTreeDb: pick fills that one, while the picker writes
    // its result here.
    QHash<QString, QString> values;
};

// Covers the two ways to fill the candidate list, class and typed search, where the later one
// replaces the earlier.
TEST_P(FkPicker, SingleChoiceFollowsTreeAndSearch)
{
    {
        // Opening selects the first class; OK with nothing selected gives an empty map.
        CDlgFkInfo d(nullptr, &param);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("选择【材料信息】"));
        // The dialog is not shown yet; isVisibleTo tells whether the list would appear with it,
        // where isVisible would be false in any case.
        EXPECT_FALSE(d.ChosenList()->isVisibleTo(&d));
        EXPECT_FALSE(d.TreeFilter().isEmpty());
        const QStringList first = rowIds(d.CandList());
        EXPECT_FALSE(first.isEmpty());
        d.Tree()->setCurrentItem(node(d, QStringLiteral("钢材(01)")));
        EXPECT_EQ(rowIds(d.CandList()), QStringList({"M1", "M2", "M3"})) << qPrintable(d.LoadSql());
        // Leaves nothing selected, so OK has to empty the map, and the stale entry shows that it
        // does.
        d.CandList()->clearSelection();
        values.insert(QStringLiteral("stale"), QStringLiteral("x"));
        d.OnOK();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        EXPECT_TRUE(values.isEmpty());
    }
    {
        // A typed value searches all classes (the pinyin code counts); a class then replaces it.
        fldName = QStringLiteral("materialName");
        // gz occurs in M2's pinyin code gzg and in none of the names, so the hit proves that the
        // code is searched along with materialName.
        fldValue = QStringLiteral("gz");
        CDlgFkInfo d(nullptr, &param);
        EXPECT_TRUE(d.TreeFilter().isEmpty());
        EXPECT_EQ(qobject_cast<QComboBox *>(d.Item(IDC_FK_WAY))->currentText(), QStringLiteral("包含"));
        EXPECT_EQ(rowIds(d.CandList()), QStringList({"M2"})) << qPrintable(d.LoadSql());
        qobject_cast<QLineEdit *>(d.Item(IDC_FK_VALUE))->setText(QStringLiteral("钢"));
        d.OnQuery();
        EXPECT_EQ(rowIds(d.CandList()), QStringList({"M1", "M2", "M3"}));
        d.Tree()->setCurrentItem(node(d, QStringLiteral("木材(02)")));
        // 松木 does not contain 钢, so the typed search is no longer applied.
        EXPECT_EQ(rowIds(d.CandList()), QStringList({"M4"}));

        // A number field searched with text is refused and the list kept.
        auto *field = qobject_cast<QComboBox *>(d.Item(IDC_FK_FIELD));
        // the access key of the conditions' label takes the focus to the field list
        d.show();
        // Key events need an active window, and the focus starts on the value field so that the
        // jump is seen.
        QApplication::setActiveWindow(&d);
        d.Item(IDC_FK_VALUE)->setFocus();
        QTest::keyClick(&d, Qt::Key_F, Qt::AltModifier);
        EXPECT_TRUE(field->hasFocus());
        field->setCurrentIndex(field->findText(QStringLiteral("参考单价")));
        qobject_cast<QLineEdit *>(d.Item(IDC_FK_VALUE))->setText(QStringLiteral("abc"));
        {
            kp::test::MessageBoxScript mb;
            mb.answer(1);
            d.OnQuery();
            EXPECT_EQ(mb.texts(), QStringList({"查询条件的最后一栏应填写数字！"}));
        }
        EXPECT_EQ(rowIds(d.CandList()), QStringList({"M4"}));
        qobject_cast<QLineEdit *>(d.Item(IDC_FK_VALUE))->setText(QStringLiteral("12.5"));
        auto *way = qobject_cast<QComboBox *>(d.Item(IDC_FK_WAY));
        way->setCurrentIndex(way->findText(QStringLiteral("等于")));
        d.OnQuery();
        // M2 is not in the wood class, so the search has replaced the class again.
        ASSERT_EQ(rowIds(d.CandList()), QStringList({"M2"})) << qPrintable(d.LoadSql());

        // The chosen record is read again; every field of the SELECT text comes back.
        d.CandList()->SetSelectedItem(0, 1);
        d.OnOK();
        EXPECT_EQ(values.value(QStringLiteral("materialInfoId")), QStringLiteral("M2"));
        EXPECT_EQ(values.value(QStringLiteral("materialName")), QStringLiteral("工字钢"));
        EXPECT_EQ(values.value(QStringLiteral("pyHelperCode")), QStringLiteral("gzg"));
        EXPECT_EQ(values.value(QStringLiteral("price")).toDouble(), 12.5);
    }
}

TEST_P(FkPicker, MultipleChoiceJoinsAndRecordSets)
{
    param.multiSelect = 1;
    {
        CDlgFkInfo d(nullptr, &param);
        EXPECT_TRUE(d.ChosenList()->isVisibleTo(&d));
        d.Tree()->setCurrentItem(node(d, QStringLiteral("钢材(01)")));
        CAdvListCtrl *l = d.CandList();
        // Ticks add, an untick removes, a row is never added twice.
        l->CheckItem(quint32(rowOf(l, QStringLiteral("M3"))), 1);
        l->CheckItem(quint32(rowOf(l, QStringLiteral("M1"))), 1);
        l->CheckItem(quint32(rowOf(l, QStringLiteral("M2"))), 1);
        // M1 is already chosen through its tick, so this second add must change nothing.
        d.AddChosen(rowOf(l, QStringLiteral("M1")));
        l->CheckItem(quint32(rowOf(l, QStringLiteral("M2"))), 0);
        // Sorted by rowIds; the map below joins them in the order of the ticks, M3 before M1.
        EXPECT_EQ(rowIds(d.ChosenList()), QStringList({"M1", "M3"}));
        d.OnOK();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        // M3 has no spec: the entry holds only M1's.
        EXPECT_EQ(values.value(QStringLiteral("materialInfoId")), QStringLiteral("M3,M1"));
        EXPECT_EQ(values.value(QStringLiteral("spec")), QStringLiteral("粗"));
    }
    {
        // The caller's value ticks its rows.
        param.multiSelect = 0;
        // With canMR and fkRs set, the choice comes back as an open record set; the pointer must
        // lead to a live one while the dialog runs.
        param.canMR = 1;
        CKpRs rs;
        param.fkRs = &rs;
        fldName = QStringLiteral("materialInfoId");
        // Keys are separated by commas. M2 and M4 belong to different classes, so the preset
        // choice does not depend on the class on show.
        fldValue = QStringLiteral("M2,M4");
        CDlgFkInfo d(nullptr, &param);
        EXPECT_EQ(rowIds(d.ChosenList()), QStringList({"M2", "M4"}));
        d.OnOK();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        QStringList got;
        for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(QStringLiteral("materialInfoId"), v);
            got << v;
        }
        got.sort();
        EXPECT_EQ(got, QStringList({"M2", "M4"}));
    }
    {
        // Nothing chosen: an empty record set.
        fldValue.clear();
        CKpRs rs;
        param.fkRs = &rs;
        CDlgFkInfo d(nullptr, &param);
        d.OnClearAll();
        d.OnOK();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        // Open but at its end: the caller can loop over the set without a special case for no
        // choice.
        EXPECT_TRUE(rs.IsOpen());
        EXPECT_TRUE(rs.IsEOF());
    }
}

TEST_P(FkPicker, AdvancedQueryWithinTheClass)
{
    CDlgFkInfo d(nullptr, &param);
    d.Tree()->setCurrentItem(node(d, QStringLiteral("钢材(01)")));
    // As the advanced dialog leaves it: a name condition the class narrows.
    _stQryCfgParam &q = d.QryParam();
    EXPECT_EQ(q.useKept, 1);
    EXPECT_EQ(q.fkMode, 1);
    _st_QryCdtn c;
    c.field = FindField(GetDOFields(DO_MATERIAL), QStringLiteral("materialName"));
    for (int i : GetMatchWaysOfClass(1))
        if (GetMatchWay(i).caption == QStringLiteral("包含"))
            c.matchIdx = i;
    c.matchObj = QStringLiteral("材");
    *q.cdtns = {c};
    // The query is built from the kept conditions; ApplyAdvanced then loads the list with it, so
    // this must come first.
    ASSERT_EQ(KP_BuildQueryFromKept(&q, nullptr), 1);
    d.ApplyAdvanced();
    // Of the steel records 圆钢10, 工字钢 and 钢材杂项, the last alone contains 材.
    EXPECT_EQ(rowIds(d.CandList()), QStringList({"M3"})) << qPrintable(d.LoadSql());
    EXPECT_EQ(d.IsAdvInForce(), 1);
    // At the root the condition alone decides.
    d.Tree()->setCurrentItem(d.Tree()->topLevelItem(0));
    // Built again after the class has changed; 材 is then looked for in all classes and found in
    // 钢材杂项, 特材 and 撇材.
    ASSERT_EQ(KP_BuildQueryFromKept(&q, nullptr), 1);
    d.ApplyAdvanced();
    EXPECT_EQ(rowIds(d.CandList()), QStringList({"M3", "M5", "M6"})) << qPrintable(d.LoadSql());
}

// The button is on when the add right is not controlled, or is controlled and granted; flag 0x20
// turns it off even where the right is free.
TEST_P(FkPicker, AddButtonRules)
{
    _VIEW_ATTR_ *va = KP_GetViewAttr(DO_MATERIAL);
    struct Case { quint32 controlled, granted; int flagBit; bool enabled; } cases[] = {
        {0, 0, 0, true},
        {KP_RIGHT_ADD, 0, 0, false},
        {KP_RIGHT_ADD, KP_RIGHT_ADD, 0, true},
        {0, 0, 0x20, false},
    };
    for (const Case &c : cases) {
        va->controlled = c.controlled;
        va->granted = c.granted | 0x80 | 0x100;
        // Clears 0x20 from the saved flags before setting the case's bit, so no case inherits it.
        va->flags = (kept.flags & ~0x20) | c.flagBit;
        CDlgFkInfo d(nullptr, &param);
        EXPECT_EQ(d.Item(IDC_FK_ADD)->isEnabled(), c.enabled) << c.controlled << " " << c.granted << " " << c.flagBit;
    }
}

// Adds a row inside the candidate list, fills it and leaves it, for keys that are typed,
// auto-numbered and made as a bill number, and once with the required name missing.
TEST_P(FkPicker, AddsARecordInPlace)
{
    constexpr quint32 DO_MTYPE = 399;
    CKpRs rs;
    ASSERT_TRUE(EnsureDOLoaded(int(DO_MTYPE), rs));
    ASSERT_TRUE(EnsureDOLoaded(int(KP_FindDO(QStringLiteral("custType"))), rs));
    // The customer's one-field scheme pre-fills the class of the new record.
    _st_adbdd_field_ *ct = FindField(GetDOFields(DO_CUSTOMER), QStringLiteral("custType"));
    ASSERT_TRUE(ct);
    const QString keptAttr = ct->attrText;
    ct->attrText = QStringLiteral("sortBy=def,|infoSource;");
    // The materialType column gets the first-level names, so that the 木材 put into the material row
    // has a match; customer C1 brings the 个人 node into the tree.
    run(QStringLiteral("update materialType set materialType=MT1 where MT2 is null;"
                       "delete from custType; insert into custType (custType,operator) values ('个人','张三');"
                       "insert into customer (custId,custName,custType) values ('C1','甲','个人')"));
    // Rights are saved for each object changed, since the fixture restores the material's alone.
    QHash<quint32, _VIEW_ATTR_> keptVa;
    for (quint32 d : {quint32(DO_CUSTOMER), DO_MATERIAL, DO_MTYPE}) {
        keptVa.insert(d, *KP_GetViewAttr(d));
        KP_GetViewAttr(d)->granted |= 0x80 | 0x100 | KP_RIGHT_ADD;
    }
    _st_adbdd_field_ *key = GetDOFields(DO_MATERIAL);
    const QChar keptKey = key->keyType;
    key->keyType = u'0';   // the user types the material's key
    g_strCurrUserName = QStringLiteral("张三");

    // id is the text the user types; for the material type it goes to MTId, as mtrlTypeId is
    // numbered automatically, and an empty one types nothing.
    struct Case { quint32 doid; const char *table, *keyCol, *nameCol, *id, *name; bool refuse; } cases[] = {
        {DO_MATERIAL, "materialInfo", "materialInfoId", "materialName", "M9", "新钢材", false},
        {DO_MTYPE, "materialType", "mtrlTypeId", "MT1", "05", "新类", false},          // auto-numbered key
        {DO_CUSTOMER, "customer", "custId", "custName", "", "新客户", false},          // bill number
        {DO_MATERIAL, "materialInfo", "materialInfoId", "materialName", "M8", "", true},   // name required
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        param.fkDO = int(c.doid);
        param.canAdd = 1;
        CDlgFkInfo d(nullptr, &param);
        d.show();
        ASSERT_TRUE(d.Item(IDC_FK_ADD)->isEnabled());
        if (c.doid == DO_CUSTOMER)
            d.Tree()->setCurrentItem(node(d, QStringLiteral("个人")));
        d.OnAdd();
        CAdvListCtrl *l = d.CandList();
        ASSERT_TRUE(l->IsAddingNewRec());
        const int row = l->GetEditRow();
        auto colOf = [&](const char *name) {
            for (int i = 1; i < l->GetColumnCount(); ++i)
                if (l->GetColInfo(i)->name == QLatin1String(name))
                    return i;
            return -1;
        };
        const int nameCol = colOf(c.nameCol);
        ASSERT_GT(nameCol, 0);
        if (c.doid == DO_CUSTOMER)
            EXPECT_EQ(l->GetItemText(row, colOf("custType")), QStringLiteral("个人"));
        if (*c.id)
            l->SetItemText(row, c.doid == DO_MTYPE ? colOf("MTId") : colOf(c.keyCol), QString::fromUtf8(c.id));
        if (c.doid == DO_MATERIAL)   // a material names its type
            l->SetItemText(row, colOf("materialType"), QStringLiteral("木材"));
        l->SetItemText(row, nameCol, QString::fromUtf8(c.name));
        if (c.refuse) {
            kp::test::MessageBoxScript mb;
            mb.answerRest(IDNO);
            // The call with -1, -1 leaves the cell and the row, which starts the save. The missing
            // name brings a box, and No keeps the row in edit.
            l->ProcOrgEditCell(-1, -1);
            EXPECT_GE(mb.count(), 1);
            EXPECT_TRUE(l->IsAddingNewRec());
            EXPECT_EQ(l->GetActiveEditor() != nullptr, true);
            // Giving up drops the row.
            kp::test::MessageBoxScript giveUp;
            // Yes gives the row up, and the list is one row shorter.
            giveUp.answerRest(IDYES);
            const int rows = l->GetItemCount();
            l->ProcOrgEditCell(-1, -1);
            EXPECT_FALSE(l->IsAddingNewRec());
            EXPECT_EQ(l->GetItemCount(), rows - 1);
            continue;
        }
        ASSERT_EQ(l->ProcOrgEditCell(-1, -1), 1);
        EXPECT_FALSE(l->IsAddingNewRec());
        const QStringList saved = ids(QLatin1String(c.table), QLatin1String(c.keyCol),
                                      QStringLiteral("%1='%2'").arg(QLatin1String(c.nameCol), QString::fromUtf8(c.name)));
        ASSERT_EQ(saved.size(), 1);
        // The row takes over the stored key, generated or typed, so it can be picked like a loaded
        // one.
        EXPECT_EQ(l->GetRowID(row), saved.first());
        if (c.doid == DO_MATERIAL)
            EXPECT_EQ(saved.first(), QString::fromUtf8(c.id));
        else if (c.doid == DO_CUSTOMER)
            EXPECT_TRUE(saved.first().startsWith(QLatin1String("KHXX-"))) << qPrintable(saved.first());
        if (c.doid == DO_CUSTOMER)
            EXPECT_EQ(ids(QStringLiteral("customer"), QStringLiteral("custType"), QStringLiteral("custName='新客户'")),
                      QStringList({"个人"}));
    }
    // Definitions, rights and user name live outside the fixture, so they are put back for the
    // tests that follow.
    key->keyType = keptKey;
    ct->attrText = keptAttr;
    for (auto it = keptVa.cbegin(); it != keptVa.cend(); ++it)
        *KP_GetViewAttr(it.key()) = it.value();
    g_strCurrUserName.clear();
}

TEST_P(FkPicker, Screenshot)
{
    param.multiSelect = 1;
    fldName = QStringLiteral("materialInfoId");
    fldValue = QStringLiteral("M1,M2");
    CDlgFkInfo d(nullptr, &param);
    d.Tree()->setCurrentItem(node(d, QStringLiteral("钢材(01)")));
    d.CandList()->WaitLoadFinish();
    d.show();
    QApplication::processEvents();
    EXPECT_GE(d.TreeWidth(), 60);
    const QString shots = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    // The engine is part of the name, so the runs do not overwrite each other's picture.
    EXPECT_TRUE(d.grab().save(shots + QStringLiteral("/fk_picker_") + (pg() ? "pg" : "sqlite") + QStringLiteral(".png")));
}

// A program's own view may open the picker on an object nothing has loaded yet: it loads first.
TEST_P(FkPicker, LoadsTheDefinitionsOfItsObject)
{
    // Takes the object back to the state before any load, which the next assertion confirms.
    KP_SetDOFields(DO_MATERIAL, nullptr);
    ASSERT_EQ(GetDOFields(DO_MATERIAL), nullptr);
    fldName = QStringLiteral("materialName");
    fldValue = QStringLiteral("松木");
    QString shown;
    int result = -1;
    // The picker blocks until it is closed, so the second function works on it while it is open:
    // it reads the title, waits for the rows, selects the first and presses OK.
    EXPECT_TRUE(kp::test::onModal<CDlgFkInfo>([&] { result = KP_OpenFkPicker(&param, nullptr); },
                                              [&](CDlgFkInfo *d) {
                                                  shown = d->windowTitle();
                                                  d->CandList()->WaitLoadFinish();
                                                  d->CandList()->SetSelectedItem(0, 1);
                                                  d->OnOK();
                                              }));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, QStringLiteral("选择【材料信息】"));
    EXPECT_NE(GetDOFields(DO_MATERIAL), nullptr);
    EXPECT_EQ(values.value(QStringLiteral("materialName")), QStringLiteral("松木"));
}

KPVT_ENGINES(FkPicker);

TEST(FkPickerValues, Formats)
{
    // Numbers get their leading zero, .5 to 0.5 and -.5 to -0.5, but varchar stays .5. nullForZero
    // blanks a 0. The date 1900-01-01 becomes 期初 after one blank, and the month 1900/01 after two.
    // An endDate is padded, 2024-3-5 to 2024-03-05, and a time drops its date part, giving
    // 07:05:09.
    struct Case { const char *type, *raw, *want; } cases[] = {
        {"money", ".5", "0.5"},
        {"float", "-.5", "-0.5"},
        {"int|nullForZero", "0", ""},
        {"int", "0", "0"},
        {"datetime", "1900-01-01 00:00:00", " 期初"},
        {"datetime", "2024-03-05 08:09:10", "2024-03-05 08:09:10"},
        {"date", "1900-01-01", " 期初"},
        {"endDate", "2024-3-5", "2024-03-05"},
        {"time", "1899-12-30 7:05:09", "07:05:09"},
        {"month", "1900/01", "  期初"},
        {"month", "2024/03", "2024-03"},
        {"varchar", ".5", ".5"},
    };
    for (const Case &c : cases) {
        _st_adbdd_field_ f;
        f.dataType = QString::fromUtf8(c.type);
        EXPECT_EQ(CDlgFkInfo::FormatValue(&f, QString::fromUtf8(c.raw)), QString::fromUtf8(c.want)) << c.type << " " << c.raw;
    }
}

}  // namespace fktreedb_test
