// Material types and materials in the program's main frame with its catalogue, on SQLite and
// PostgreSQL: both opened from their navigation nodes, a type typed and saved (its codes made by the
// system), two materials of it saved in turn (numbered 0001 and 0002 under the type's code); the type,
// now in use, shows its codes read-only and its renamed level reaches the materials. Keeps screenshots.
#include "app/MainFrame.h"
#include "core/views/SingleTableView.h"
#include "tests/common/RowTexts.h"
#include "tests/app/FramePageTest.h"

namespace materialbase_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

constexpr quint32 DO_TYPE = 399;
constexpr quint32 DO_MTRL = 402;

class MaterialBasePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"mtrlbasepage"_s,
                   {u"delete from materialType"_s, u"delete from materialInfo"_s, u"delete from _tq_billIdSeq"_s}, {DO_TYPE, DO_MTRL},
                   1280, 900);
    }
    CKpMainFrame *makeFrame() override { return new CMainFrame; }

    // Rows of a statement as "a|b|c", the texts as stored.
    QStringList texts(const QString &sql)
    {
        return kp::test::rowTexts(sql);
    }

    // The object opened from its navigation node (its list), then its input page.
    CSingleTableView *openInput(quint32 doid, const char *first)
    {
        frame->OnNav(1, doid);
        CKpChildFrame *child = frame->ActiveChildFrame();
        auto *v = child ? qobject_cast<CSingleTableView *>(child->GetView()) : nullptr;
        EXPECT_TRUE(v) << doid << " did not open";
        if (!v)
            return nullptr;
        EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_QUERY; }, kp::test::kPageIdleCapMs));
        v->NavigateTo(u"about:blank"_s);
        EXPECT_TRUE(waitInput(v, first));
        return v;
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, MaterialBasePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(MaterialBasePage, TypeAndTwoMaterialsTypedAndSaved)
{
    CSingleTableView *types = openInput(DO_TYPE, "MT1");
    ASSERT_TRUE(types);
    // the levels 4 and 5 are not offered; the foot says how the codes are made
    EXPECT_EQ(js(types, u"frmMain.MT4.type + ',' + frmMain.MT5No.type"_s), u"hidden,hidden"_s);
    EXPECT_TRUE(js(types, u"document.body.innerText"_s).contains(u"如果没有填写编号系统将自动生成类别编号"_s));
    typeInto(types, "MT1", u"板材"_s);
    typeInto(types, "MT2", u"木板"_s);
    typeInto(types, "MT2No", u"7"_s);
    EXPECT_TRUE(SaveScreenshot(types, shot(u"materialtype_input"_s)));
    saveAndStay(types);
    EXPECT_EQ(texts(u"select MTId,MT1No,MT2No,MT3No,materialType,operator from materialType"_s),
              QStringList{u"001007000|001|007||板材/木板|系统管理员"_s});
    EXPECT_EQ(js(types, u"frmMain.MTId.value"_s), u"001007000"_s);
    const QString typeId = rows(u"select mtrlTypeId from materialType"_s).value(0);

    CSingleTableView *mtrls = openInput(DO_MTRL, "materialName");
    ASSERT_TRUE(mtrls);
    for (const char *name : {"细木工板", "多层板"}) {
        SCOPED_TRACE(name);
        typeInto(mtrls, "materialName", QString::fromUtf8(name));
        // the type as its picker fills it
        typeInto(mtrls, "mtrlTypeId", typeId);
        typeInto(mtrls, "MTId", u"001007000"_s);
        typeInto(mtrls, "materialType", u"板材/木板"_s);
        typeInto(mtrls, "spec", u"1220*2440"_s);
        if (QString::fromUtf8(name) == u"细木工板"_s) {
            EXPECT_TRUE(SaveScreenshot(mtrls, shot(u"materialinfo_input"_s)));
            saveAndContinue(mtrls);
        } else {
            saveAndStay(mtrls);
        }
    }
    EXPECT_EQ(texts(u"select materialInfoId,materialName,MTId,materialType from materialInfo order by materialInfoId"_s),
              (QStringList{u"0010070000001|细木工板|001007000|板材/木板"_s, u"0010070000002|多层板|001007000|板材/木板"_s}));

    // the type is in use: its codes are read-only, its names not; a renamed level reaches the materials
    closeAll();
    frame->OnNav(1, DO_TYPE);
    auto *list = qobject_cast<CSingleTableView *>(frame->ActiveChildFrame()->GetView());
    ASSERT_TRUE(list);
    // the list the node opens holds the type
    ASSERT_TRUE(pumpUntil([&] { return list->m_nCurrMode == KP_PM_QUERY && list->GetList()->GetItemCount() == 1; }, kp::test::kPageIdleCapMs));
    SettlePage();
    openRow(list, 0);
    EXPECT_EQ(js(list, u"[frmMain.MT1No.readOnly, frmMain.MT2No.readOnly, frmMain.MT2.readOnly].join(',')"_s), u"true,true,false"_s);
    typeInto(list, "MT2", u"面板"_s);
    typeInto(list, "MT2No", u"009"_s);   // a script could still change the cell
    EXPECT_TRUE(SaveScreenshot(list, shot(u"materialtype_inuse"_s)));
    saveModified(list);
    EXPECT_EQ(texts(u"select MTId,materialType from materialType"_s), QStringList{u"001007000|板材/面板"_s});
    EXPECT_EQ(texts(u"select materialInfoId,MTId,materialType from materialInfo order by materialInfoId"_s),
              (QStringList{u"0010070000001|001007000|板材/面板"_s, u"0010070000002|001007000|板材/面板"_s}));
    expectNoScriptErrors(list);
    closeAll();
}

}  // namespace materialbase_pagetest
