// The command row under a modify page in the real browser engine: the record-move commands
// (首条, 上条, 下条, 末条), as links and greyed, are drawn in the size of the other commands, on the
// single-table modify page (customers) and the bill modify page (consultations). Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"

namespace commandrow_pagetest {

// Opens the modify pages of two modules in turn and measures the command row each one draws, by
// running script in the page and comparing the text it returns. Three seeded records give a middle
// one, where every move leads somewhere, and a first one, where two moves lead nowhere. Each step
// waits in pageOfRow until mode, selected row and the page's own init field agree, then lets the
// page settle before expectRow reads it. The page is left again at the end of a run, so the second
// module starts without open child frames.
enum : quint32 { DO_CUSTOMER = 43, DO_CONSUL = 45, DO_CONSUL_DET = 46 };

class CommandRowPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(QStringLiteral("cmdrow"),
                   {QStringLiteral("delete from customer"), QStringLiteral("delete from custconsul"),
                    QStringLiteral("delete from custconsuldet"), QStringLiteral("delete from billauditstate"),
                    QStringLiteral("delete from _tq_auditcfg"), QStringLiteral("delete from _tq_sysmodcfg")},
                   {DO_CUSTOMER, DO_CONSUL, DO_CONSUL_DET});
    }
    // Each command of the row under the form: "caption:link|grey:font size:line height", in page order.
    static QStringList commands(CCtrlAndWBView *v)
    {
        // Text nodes are walked instead of links, since a greyed command is text in some other
        // tag. Non-breaking spaces become plain ones before trimming, so a padded caption still
        // matches, and a caption outside a paragraph is passed over. The height comes from a range
        // around the text, so it is that of the drawn text and not of the whole parent element.
        const QString out = js(v, QStringLiteral(
            "(function(){var caps=['后退','保存','首条','上条','下条','末条','打印','退出'],out=[];"
            "var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT),n;"
            "while((n=w.nextNode())){var t=n.nodeValue.replace(/\\u00a0/g,' ').trim();if(caps.indexOf(t)<0)continue;"
            "var p=n.parentNode;if(!p.closest('p'))continue;var r=document.createRange();r.selectNodeContents(n);"
            "out.push(t+':'+(p.tagName=='A'?'link':'grey')+':'+getComputedStyle(p).fontSize+':'+Math.round(r.getBoundingClientRect().height));}"
            "return out.join(',');})()"));
        return out.split(u',', Qt::SkipEmptyParts);
    }
    // The record-move commands' forms ("首条:link" ...) and whether every command has one size.
    static void expectRow(CCtrlAndWBView *v, const QStringList &moves)
    {
        const QStringList row = commands(v);
        QStringList seen, sizes;
        for (const QString &c : row) {
            const QStringList f = c.split(u':');
            static const QStringList moveCaps = {QStringLiteral("首条"), QStringLiteral("上条"), QStringLiteral("下条"), QStringLiteral("末条")};
            if (moveCaps.contains(f.value(0)))
                seen << f.value(0) + u':' + f.value(1);
            sizes << f.value(2) + u'/' + f.value(3);
        }
        EXPECT_EQ(seen, moves) << qPrintable(row.join(u' '));
        EXPECT_EQ(row.size(), 8) << qPrintable(row.join(u' '));
        sizes.removeDuplicates();
        // One entry must be left once duplicates are gone. The font size is fixed at 12px, while
        // the height is taken from the first command: a row starting with 后退:link:12px:15 expects
        // the single entry 12px/15. An empty row fails too, as it has no sizes at all.
        EXPECT_EQ(sizes, QStringList{QStringLiteral("12px/%1").arg(row.value(0).section(u':', 3))}) << qPrintable(row.join(u' '));
    }
    bool pageOfRow(CCtrlAndWBView *v, int row)
    {
        // The order of the conditions matters: the script is run only once mode and row are right,
        // and then holds the wait until the page itself reports 1.
        return pumpUntil([&] {
            return v->m_nCurrMode == KP_PM_MODIFY && v->GetList()->GetSelectedItem() == row
                   && js(v, QStringLiteral("frmMain.beInited.value")) == QLatin1String("1");
        }, kp::test::kPageIdleCapMs);
    }
};

TEST_P(CommandRowPage, RecordMovesTakeTheSizeOfTheOtherCommands)
{
    for (int i = 1; i <= 3; ++i) {
        run(QStringLiteral("insert into customer (custId, custName, operator) values ('KHXX-0000%1', '客户%1', '系统管理员')").arg(i));
        // arg puts i in for every %1, so i = 2 gives KHZX-00002, dated 2026-12-02, for customer
        // KHXX-00002.
        run(QStringLiteral("insert into custConsul (custConsulId, consulDate, custId, custName, consulState, operator) "
                           "values ('KHZX-0000%1', '2026-12-0%1', 'KHXX-0000%1', '客户%1', '跟进中', '系统管理员')")
                .arg(i));
    }
    const QStringList allLinks = {QStringLiteral("首条:link"), QStringLiteral("上条:link"), QStringLiteral("下条:link"),
                                  QStringLiteral("末条:link")};
    const QStringList atFirst = {QStringLiteral("首条:grey"), QStringLiteral("上条:grey"), QStringLiteral("下条:link"),
                                 QStringLiteral("末条:link")};
    struct Case {
        quint32 doid;
        const char *shot;
    };
    for (const Case &k : {Case{DO_CUSTOMER, "cmdrow_single"}, Case{DO_CONSUL, "cmdrow_bill"}}) {
        SCOPED_TRACE(k.shot);
        // The two calls return different pointer types; the casts to the common base let one
        // variable hold either.
        CCtrlAndWBView *v = k.doid == DO_CUSTOMER ? static_cast<CCtrlAndWBView *>(openDO<CSingleTableView>(k.doid, "custName"))
                                                  : static_cast<CCtrlAndWBView *>(openDO<CMainDetailView>(k.doid, "custName"));
        ASSERT_TRUE(v);
        ASSERT_EQ(queryAll(v), 3);
        // The middle record: every move is a link.
        openRow(v, 1);
        ASSERT_TRUE(pageOfRow(v, 1));
        kp::test::SettlePage();
        expectRow(v, allLinks);
        EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(QLatin1String(k.shot) + QStringLiteral("_links"))));
        // 首条: the first record, its first two moves greyed.
        js(v, QStringLiteral("onTraverse(1)"));
        ASSERT_TRUE(pageOfRow(v, 0));
        kp::test::SettlePage();
        expectRow(v, atFirst);
        EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(QLatin1String(k.shot) + QStringLiteral("_greyed"))));
        expectNoScriptErrors(v);
        js(v, QStringLiteral("onExit()"));
        ASSERT_TRUE(pumpUntil([&] { return frame->ChildFrames().isEmpty(); }, kp::test::kPageIdleCapMs));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CommandRowPage, ::testing::Values(DbEngine::Sqlite),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace commandrow_pagetest
