// The module configuration inside the main frame with the program's catalogue, on SQLite and
// PostgreSQL: opened from the navigation node and from the "配置" link of the customer and
// consultation input pages; the field page's restore of defaults; an object without definitions.
#include "core/base/KpProduct.h"
#include "core/maint/DlgModCfg.h"
#include "core/maint/PageFields.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "kpCtrl/AdvComboBox.h"
#include "tests/app/FramePageTest.h"

#include <QApplication>
#include <QPushButton>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace modcfg_pagetest {

using kp::test::MessageBoxScript;

enum : quint32 { DO_CUSTOMER = 43, DO_CONSUL = 45, DO_MODCFG = 421 };

QStringList items(const QComboBox *cb)
{
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}

class ModCfgPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(QStringLiteral("modcfgpage"),
                   {QStringLiteral("delete from customer"), QStringLiteral("delete from _tq_sysmodcfgflds"),
                    QStringLiteral("delete from _tq_sysmoddtcfg"), QStringLiteral("delete from _tq_sysmodcfg")},
                   {DO_CUSTOMER, DO_CONSUL, DO_MODCFG});
        savedModCfg = g_nModCfgDOID;
        g_nModCfgDOID = DO_MODCFG;
    }
    void TearDown() override
    {
        g_nModCfgDOID = savedModCfg;
        FramePageTest::TearDown();
    }
    // Runs act on the dialog once its field page shows its grid; whether it ran.
    bool onDialog(const std::function<void()> &open, const std::function<void(CDlgModCfg *)> &act)
    {
        bool done = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CDlgModCfg *>(QApplication::activeModalWidget());
            if (done || !d || !d->isVisible() || !d->FieldPage() || !d->FieldPage()->IsCreated())
                return;
            done = true;
            poll.stop();
            act(d);
            d->OnCancel();
        });
        poll.start();
        open();
        pumpUntil([&] { return done; }, 15000);
        return done;
    }
    static bool pageShows(CCtrlAndWBView *v, const QString &text)
    {
        return js(v, QStringLiteral("document.body.innerText.indexOf('%1') >= 0").arg(text)) == QLatin1String("true");
    }
    quint32 savedModCfg = 0;
};
INSTANTIATE_TEST_SUITE_P(Engines, ModCfgPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(ModCfgPage, NavigationNodeOpensTheFirstModule)
{
    const bool ran = onDialog([&] { frame->OnNav(1, DO_MODCFG); }, [&](CDlgModCfg *d) {
        EXPECT_EQ(d->BigModuleList()->currentText(), QStringLiteral("员工管理"));
        EXPECT_EQ(d->ModuleList()->currentIndex(), 0);
        EXPECT_EQ(d->TabTitles(), (QStringList{"字段配置", "模块配置"}));
        CAdvListCtrl *g = d->FieldPage()->Grid();
        EXPECT_EQ(d->FieldPage()->DataObject(), d->ModuleList()->itemData(0).toInt());
        EXPECT_GT(g->GetItemCount(), 0);
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot(QStringLiteral("modcfg_fields"))));

        // an object without field definitions: the loader's message once, an empty grid that cannot be saved
        const int at = d->ModuleList()->findText(QStringLiteral("员工考勤配置"));
        ASSERT_GE(at, 0);
        ASSERT_FALSE(QFile::exists(app.path() + QStringLiteral("/datadefine/staffAttCfg")));
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        d->ModuleList()->setCurrentIndex(at);
        d->OnSelChangeModule();
        EXPECT_EQ(boxes.count(), 1);
        EXPECT_EQ(g->GetItemCount(), 0);
        EXPECT_FALSE(d->FieldPage()->Control(CPageFields::IDC_SAVE)->isEnabled());
    });
    EXPECT_TRUE(ran);
}

TEST_P(ModCfgPage, CustomerLinkRestoresTheDefaultPage)
{
    // a renamed caption and a custom column, stored before the page is built
    run(QStringLiteral("alter table customer add column KPCTMFLDcustomer0001 text(50) null"));
    const QString cols = QStringLiteral("insert into _tq_sysModCfgFlds (doName,fldName,defFldCNName,ctmFldCNName,dataType,length,"
                                        "width,align,isMandatory,isShow,selectVals,defVal,isInpRO,isUpdRO,defFldCol,ctmFldCol,"
                                        "defFldRow,ctmFldRow,trigAutoLoad) values ");
    run(cols + QStringLiteral("('customer','custId','客户编号','','字符串','20','160','居左','是','是','','','否','否','1','','1','','')"));
    run(cols + QStringLiteral("('customer','custName','客户名称','业主名称','字符串','100','200','居左','是','是','','','否','否','1','','1','','')"));
    run(cols + QStringLiteral("('customer','KPCTMFLDcustomer0001','','装修面积','字符串','50','80','居左','否','是','','','否','否','1','','1','','')"));
    CSingleTableView *v = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(v);
    EXPECT_TRUE(pageShows(v, QStringLiteral("业主名称")));
    EXPECT_TRUE(pageShows(v, QStringLiteral("装修面积")));

    const bool ran = onDialog([&] { click(v, "a_modCfg"); }, [&](CDlgModCfg *d) {
        EXPECT_EQ(d->BigModuleList()->currentText(), QStringLiteral("客户管理"));
        EXPECT_EQ(d->ModuleList()->currentText(), QStringLiteral("客户信息"));
        EXPECT_EQ(items(d->TableList()), QStringList{"客户信息"});
        CAdvListCtrl *g = d->FieldPage()->Grid();
        ASSERT_EQ(g->GetItemCount(), 3);
        EXPECT_EQ(g->GetItemText(1, CPageFields::COL_CTM_NAME), QStringLiteral("业主名称"));
        EXPECT_EQ(g->GetRowID(2), QStringLiteral("KPCTMFLDcustomer0001"));
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot(QStringLiteral("modcfg_customer"))));
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        static_cast<QPushButton *>(d->FieldPage()->Control(CPageFields::IDC_RESTORE))->click();
        EXPECT_EQ(boxes.texts().value(1), QStringLiteral("恢复成功！"));
        EXPECT_EQ(g->GetItemCount(), 13);
    });
    ASSERT_TRUE(ran);
    // the flag was set: the view builds its page again, with the definition's captions
    ASSERT_TRUE(pumpUntil([&] { return waitInput(v, "custName", 200) && !pageShows(v, QStringLiteral("业主名称")); }, 15000));
    EXPECT_TRUE(pageShows(v, QStringLiteral("客户名称")));
    EXPECT_FALSE(pageShows(v, QStringLiteral("装修面积")));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from _tq_sysModCfgFlds")), QStringList{"0"});
    // the input page saves without the dropped column
    typeInto(v, "custName", QStringLiteral("李四"));
    saveAndStay(v);
    EXPECT_EQ(rows(QStringLiteral("select custName from v_alCustomer")), QStringList{"李四"});
}

TEST_P(ModCfgPage, ConsultationLinkPresetsTheBill)
{
    CMainDetailView *v = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    const bool ran = onDialog([&] { click(v, "a_modCfg"); }, [&](CDlgModCfg *d) {
        EXPECT_EQ(d->ModuleList()->currentText(), QStringLiteral("客户咨询"));
        EXPECT_EQ(items(d->TableList()), (QStringList{"客户咨询", "咨询回访记录"}));
        d->TableList()->setCurrentIndex(1);
        d->OnSelChangeTable();
        CAdvListCtrl *g = d->FieldPage()->Grid();
        ASSERT_GT(g->GetItemCount(), 0);
        EXPECT_EQ(g->GetRowID(0), QStringLiteral("visitDate"));
        EXPECT_EQ(d->AttrPage()->DataObject(), int(DO_CONSUL));
    });
    EXPECT_TRUE(ran);
}

} // namespace modcfg_pagetest
