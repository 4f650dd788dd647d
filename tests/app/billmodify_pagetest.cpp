// A consultation bill (45 with its visits 46) in the real browser engine inside the main frame, on
// SQLite and PostgreSQL: entered and saved, found in the "query" list, opened, changed in its main
// form and its rows (one deleted by the page's script, one changed, one added), saved; read-only
// for a user without updOther; deleted from the list with its rows. Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/views/MainDetailView.h"

#include <QTest>

namespace billmodify_pagetest {

using kp::test::MessageBoxScript;

enum : quint32 { DO_CUSTOMER = 43, DO_CONSUL = 45, DO_CONSUL_DET = 46 };

class BillModifyPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(QStringLiteral("bmpage"),
                   {QStringLiteral("delete from customer"), QStringLiteral("delete from custconsul"),
                    QStringLiteral("delete from custconsuldet"), QStringLiteral("delete from _tq_oplog"),
                    QStringLiteral("delete from _tq_sysmodcfg"), QStringLiteral("delete from _tq_sysmoddtcfg"),
                    QStringLiteral("delete from billauditstate"), QStringLiteral("delete from _tq_auditcfg"),
                    QStringLiteral("delete from billattach"), QStringLiteral("drop table if exists _tq_billidseq")},
                   {DO_CUSTOMER, DO_CONSUL, DO_CONSUL_DET});
    }
    // The visits of the bill as "date visitor", in date order.
    QStringList visits(const QString &bill)
    {
        QStringList out;
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select visitDate, visitor from custConsulDet where custConsulId='%1' "
                                            "order by visitDate").arg(bill)));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString d, who;
            rs.GetFldVal(short(0), d);
            rs.GetFldVal(short(1), who);
            out << d.left(10) + u' ' + who;
        }
        return out;
    }
    // The stored rows the page shows, as "date visitor", in page order.
    QStringList shownVisits(CMainDetailView *v)
    {
        QStringList out;
        const int n = js(v, QStringLiteral("frmMain.maxRowIdx_46.value")).toInt();
        for (int r = 0; r < n; ++r) {
            if (js(v, QStringLiteral("!!frmMain.custConsulDetId_%1").arg(r)) != QLatin1String("true")
                || js(v, QStringLiteral("frmMain.custConsulDetId_%1.value").arg(r)).isEmpty())
                continue;
            out << js(v, QStringLiteral("frmMain.visitDate_%1.value").arg(r)).left(10) + u' '
                       + js(v, QStringLiteral("frmMain.visitor_%1.value").arg(r));
        }
        return out;
    }
    QString shot(const char *name) const { return FramePageTest::shot(QStringLiteral("billmodify_") + QLatin1String(name)); }
};

TEST_P(BillModifyPage, EnterFindChangeAndDeleteABill)
{
    run(QStringLiteral("insert into customer (custId, custName, operator) values ('K1', '蓝湾装饰', '系统管理员')"));
    auto *v = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(v);

    // a bill with three visits
    typeInto(v, "custName", QStringLiteral("蓝湾装饰"));
    typeInto(v, "receiver", QStringLiteral("张工"));
    const char *dates[] = {"2026-12-02", "2026-12-03", "2026-12-04"};
    const char *who[] = {"李一", "李二", "李三"};
    for (int r = 0; r < 3; ++r) {
        typeInto(v, qPrintable(QStringLiteral("visitDate_%1").arg(r)), QString::fromLatin1(dates[r]));
        typeInto(v, qPrintable(QStringLiteral("visitor_%1").arg(r)), QString::fromUtf8(who[r]));
    }
    saveAndContinue(v);
    const QStringList bills = rows(QStringLiteral("select custConsulId from custConsul"));
    ASSERT_EQ(bills.size(), 1);
    const QString bill = bills.first();
    ASSERT_EQ(visits(bill), (QStringList{QStringLiteral("2026-12-02 李一"), QStringLiteral("2026-12-03 李二"),
                                         QStringLiteral("2026-12-04 李三")}));

    // found in the list and opened with Enter
    ASSERT_EQ(queryAll(v), 1);
    CAdvListCtrl *list = v->GetList();
    list->clearSelection();
    list->SetSelectedItem(0, 1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(modifyPageStands(v));
    EXPECT_EQ(js(v, QStringLiteral("frmMain.custConsulId.value")), bill);
    EXPECT_EQ(shownVisits(v), visits(bill));

    // the main form, a row deleted by the page's script, one changed, one added
    const QString odd = QStringLiteral("王'\"<b>&</script>");   // 17 of the field's 20 bytes
    typeInto(v, "receiver", odd);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);   // the row's confirmation
        js(v, QStringLiteral("frmMain.currRowIdx_46.value='1'; onDeleteRow(false,46)"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("确定要删除第 2 行吗？"));
    }
    EXPECT_FALSE(js(v, QStringLiteral("frmMain.deletedRowsID_46.value")).isEmpty());
    typeInto(v, "visitor_0", QStringLiteral("李一改"));
    const int before = js(v, QStringLiteral("frmMain.maxRowIdx_46.value")).toInt();
    js(v, QStringLiteral("onAddRow_46()"));
    ASSERT_TRUE(pumpUntil([&] { return js(v, QStringLiteral("frmMain.maxRowIdx_46.value")).toInt() == before + 1; }, kp::test::kPageIdleCapMs));
    const QByteArray added = QByteArray::number(before);
    typeInto(v, ("visitDate_" + added).constData(), QStringLiteral("2026-12-09"));
    typeInto(v, ("visitor_" + added).constData(), QStringLiteral("新来的"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("changed")));
    ASSERT_NO_FATAL_FAILURE(saveModified(v));
    // the database and the rebuilt page agree
    const QStringList stored = visits(bill);
    EXPECT_EQ(stored, (QStringList{QStringLiteral("2026-12-02 李一改"), QStringLiteral("2026-12-04 李三"),
                                   QStringLiteral("2026-12-09 新来的")}));
    EXPECT_EQ(shownVisits(v), stored);
    EXPECT_EQ(rows(QStringLiteral("select receiver from custConsul where custConsulId='%1'").arg(bill)), QStringList{odd});
    EXPECT_EQ(js(v, QStringLiteral("frmMain.receiver.value")), odd);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("saved")));

    // another user without updOther sees the bill read-only
    g_strCurrUserName = QStringLiteral("李四");
    g_arrViewAttr[DO_CONSUL].granted = KP_RIGHT_MASK & ~KP_RIGHT_UPD_OTHER;
    v->NavigateTo(QStringLiteral("about:blankmodify"));
    ASSERT_TRUE(pumpUntil([&] { return js(v, QStringLiteral("!!document.getElementById('a_save')")) == QLatin1String("false")
                                       && js(v, QStringLiteral("frmMain.beInited.value")) == QLatin1String("1"); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(js(v, QStringLiteral("frmMain.receiver.readOnly")), QStringLiteral("true"));
    EXPECT_EQ(shownVisits(v), stored);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("readonly")));
    g_strCurrUserName = QStringLiteral("系统管理员");
    g_arrViewAttr[DO_CONSUL].granted = KP_RIGHT_MASK;

    // back in the list: deleted with its rows
    js(v, QStringLiteral("onBack()"));
    ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_QUERY && list->GetItemCount() == 1; }, kp::test::kPageIdleCapMs));
    kp::test::SettlePage();
    deleteAll(v);
    EXPECT_TRUE(rows(QStringLiteral("select custConsulId from custConsul")).isEmpty());
    EXPECT_TRUE(visits(bill).isEmpty());
    EXPECT_TRUE(v->GetBrowser()->document()->scriptErrors().isEmpty())
        << qPrintable(v->GetBrowser()->document()->scriptErrors().join(u'\n'));
}

TEST_P(BillModifyPage, ModifySaveWritesNothingWhenThePageDoesNotAnswer)
{
    run(QStringLiteral("insert into customer (custId, custName, operator) values ('K1', '蓝湾装饰', '系统管理员')"));
    auto *v = openDO<CMainDetailView>(DO_CONSUL, "custName");
    ASSERT_TRUE(v);
    typeInto(v, "custName", QStringLiteral("蓝湾装饰"));
    typeInto(v, "receiver", QStringLiteral("张工"));
    typeInto(v, "visitDate_0", QStringLiteral("2026-12-02"));
    typeInto(v, "visitor_0", QStringLiteral("李一"));
    typeInto(v, "visitDate_1", QStringLiteral("2026-12-03"));
    typeInto(v, "visitor_1", QStringLiteral("李二"));
    saveAndContinue(v);
    const QStringList bills = rows(QStringLiteral("select custConsulId from custConsul"));
    ASSERT_EQ(bills.size(), 1);
    const QString bill = bills.first();
    const QStringList stored{QStringLiteral("2026-12-02 李一"), QStringLiteral("2026-12-03 李二")};
    ASSERT_EQ(visits(bill), stored);
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    ASSERT_EQ(shownVisits(v), stored);

    // the second row deleted, the receiver changed: refused while the page does not answer
    typeInto(v, "receiver", QStringLiteral("王工"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        js(v, QStringLiteral("frmMain.currRowIdx_46.value='1'; onDeleteRow(false,46)"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
    }
    EXPECT_EQ(saveUnanswered(v, attributeColumnRead), QStringList{QString::fromUtf16(kPageNoAnswerText)});
    EXPECT_EQ(visits(bill), stored);
    EXPECT_EQ(rows(QStringLiteral("select receiver from custConsul")), QStringList{QStringLiteral("张工")});
    // the page as it was: the change and the deletion still on it
    EXPECT_EQ(v->m_nCurrMode, KP_PM_MODIFY);
    EXPECT_EQ(js(v, QStringLiteral("frmMain.receiver.value")), QStringLiteral("王工"));
    EXPECT_EQ(shownVisits(v), QStringList{QStringLiteral("2026-12-02 李一")});
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("unanswered")));

    // once the page answers, the same page saves both
    ASSERT_NO_FATAL_FAILURE(saveModified(v));
    EXPECT_EQ(visits(bill), QStringList{QStringLiteral("2026-12-02 李一")});
    EXPECT_EQ(rows(QStringLiteral("select receiver from custConsul")), QStringList{QStringLiteral("王工")});
}

INSTANTIATE_TEST_SUITE_P(Engines, BillModifyPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace billmodify_pagetest
