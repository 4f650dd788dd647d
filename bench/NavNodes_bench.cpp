// Navigation nodes read from the data, each beside its bare queries in the same run: the class
// condition of a class with 1,000 classes below it over 8 levels (the level queries alone), and the
// generated children of a node grouping by a field with 5,000 distinct values (the distinct query
// read through CKpRs alone; the test page's own share, parsing the new list, shown apart).
#include "bench/BenchTemplateDb.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/lists/LeftNavBar.h"
#include "platform/html/DomDocument.h"
#include "platform/win/MessageBoxService.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

// The tree: class 1 at the top, then 8 levels of 125 classes each, every class under one of the level
// above (1,000 below class 1), with a tree row for each ancestor as the category editor writes them.
bool nnMakeClassTree()
{
    // One transaction takes all the rows: 1,001 classes and 125 × (1 + 2 + … + 8) = 4,500 ancestor
    // rows, since a class on level n has n classes above it.
    if (!g_pDataAgent->BeginTrans())
        return false;
    bool ok = g_pDataAgent->Execute(QStringLiteral("insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (1,'根',0,0)"));
    QList<QList<int>> ancestors{{}};   // by key - 1
    QList<int> prev{1};
    int key = 1;
    for (int level = 1; level <= 8 && ok; ++level) {
        QList<int> cur;
        for (int i = 0; i < 125 && ok; ++i) {
            ++key;
            // On level 1 prev holds only the top class. Further down 7 and 125 share no factor, so
            // each class gets exactly one child, at a scattered place: on level 2, i = 20 picks
            // prev[15], so class 147 goes under class 17.
            const int parent = prev[(i * 7) % prev.size()];
            // The parent comes first, then the parent's own ancestors: class 147 gets {17, 1}. The
            // list is stored in key order, because the next level looks it up by parent - 1.
            QList<int> up{parent};
            up += ancestors[parent - 1];
            ancestors << up;
            ok = g_pDataAgent->Execute(QStringLiteral("insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (%1,'类%1',%2,%3)")
                                           .arg(key)
                                           .arg(level)
                                           .arg(i));
            for (int a : up)
                ok = ok && g_pDataAgent->Execute(QStringLiteral("insert into psnlNotepadSortTree (sortId,parentSortId) values (%1,%2)").arg(key).arg(a));
            cur << key;
        }
        prev = cur;
    }
    // CommitTrans stands first, so it is called even when an insert failed; the failure is still
    // returned.
    return g_pDataAgent->CommitTrans() && ok;
}

// The level queries of the class condition run bare; the number of keys found.
int nnBareLevels(const QStringList &s)
{
    // The walk starts from class 1, which is counted too. The keys of one query become the in-list
    // of the next, until a query returns no row. Repeated keys are not removed, so the total is
    // right only if each class comes back once.
    QList<qint64> level{1}, all{1};
    while (!level.isEmpty()) {
        QStringList in;
        for (qint64 k : level)
            in << QString::number(k);
        CKpRs rs;
        // s[0] is the view, s[1] its key field and s[4] the parent field in the view whose name
        // has Tree added. A failed query returns -1, which can never match the expected count.
        if (!rs.GetRs(QStringLiteral("select a.[%1] from [%2] a inner join [%2Tree] b on a.[%1]=b.[%1] where b.[%3] in (%4)")
                          .arg(s[1], s[0], s[4], in.join(u','))))
            return -1;
        // The old keys may be dropped only now, after the query text has been made from them.
        level.clear();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            level << v.toLongLong();
        }
        all += level;
    }
    return int(all.size());
}

void BM_NavClassCondition(benchmark::State &state)
{
    KpBenchTemplateDb db;
    bool ok = db.ok && nnMakeClassTree();
    const QStringList s = QStringLiteral("v_psnlNotepadSort|sortId|sortName|sortOrder|parentSortId").split(u'|');
    double bare = 0, cond = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        // 1 + 8 × 125 = 1,001 keys. The comparison comes before ok, so the queries run and are
        // timed in every iteration.
        ok = nnBareLevels(s) == 1001 && ok;
        bare += t.nsecsElapsed() / 1e6;
        state.ResumeTiming();
        t.restart();
        QList<qint64> keys;
        ok = CLeftNavBar::CollectSortKeys(s, 1, keys) && ok;
        const double ms = t.nsecsElapsed() / 1e6;
        cond += ms;
        found = keys.size();
        // With manual timing only this figure counts as the iteration's time, so the bare queries
        // above stay out of it.
        state.SetIterationTime(ms / 1e3);
    }
    // found is the count of the last iteration; ok gathers the failures of all of them.
    if (!ok || found != 1001)
        state.SkipWithError("the class tree could not be read");
    // averages over the iterations (the machine is shared: one iteration's figure varies)
    bare /= double(state.iterations());
    cond /= double(state.iterations());
    state.counters["bare_ms"] = bare;
    state.counters["cond_ms"] = cond;
    state.counters["ratio"] = bare > 0 ? cond / bare : 0;
    state.counters["keys"] = double(found);
}

// The node definition below names its view by doid 1, so entry 1 is filled in and entry 0 stays
// cleared.
_VIEW_ATTR_ s_nnDOs[2];
_st_kpModule_ s_nnMods[] = {{0, 1, 1, QStringLiteral("模块甲"), 1}};

void BM_NavDynaNodes(benchmark::State &state)
{
    QString box;
    kp::win::MessageBoxService::setResponder([&box](const kp::win::MessageBoxRequest &r) {
        box = r.text;
        return r.defaultAnswer();
    });
    KpBenchTemplateDb db;
    bool ok = db.ok;
    // The counts and arrays in force are kept before KP_SetCatalog replaces them, so that they can
    // be put back after the loop.
    const quint32 doCount = KP_GetDOCount(), modCount = KP_GetModuleCount();
    _VIEW_ATTR_ *va = KP_GetViewAttrArray();
    _VIEW_SPECIAL_ATTR_ *sa = KP_GetSpecialAttrArray();
    _st_kpModule_ *mods = KP_GetModuleArray();
    KpBenchClearViewAttrs(s_nnDOs, 2);
    s_nnDOs[1].doName = QStringLiteral("navDyna");
    s_nnDOs[1].caption = QStringLiteral("甲");
    s_nnDOs[1].controlled = s_nnDOs[1].granted = KP_RIGHT_MASK;
    KP_SetCatalog(2, 1, s_nnDOs, nullptr, s_nnMods);
    KP_AllocDODefines(2);
    // The fields lie in one array and are also chained through next. The array is handed to
    // KP_SetDOFields and not deleted in this function.
    auto *flds = new _st_adbdd_field_[2];
    flds[0].fldName = QStringLiteral("id");
    flds[0].fldCNName = QStringLiteral("编号");
    flds[0].dataType = QStringLiteral("int");
    flds[0].next = &flds[1];
    flds[1].fldName = QStringLiteral("grp");
    flds[1].fldCNName = QStringLiteral("组");
    flds[1].dataType = QStringLiteral("varchar");
    flds[1].length = QStringLiteral("20");
    KP_SetDOFields(1, flds);

    ok = ok && g_pDataAgent->Execute(QStringLiteral("create table navDyna (id COUNTER NOT NULL PRIMARY KEY, grp TEXT(20))"))
         && g_pDataAgent->BeginTrans();
    // 20,000 rows over 5,000 values give each value four times. Padding to four digits (组0007)
    // makes the text order equal the number order.
    for (int i = 0; i < 20000 && ok; ++i)
        ok = g_pDataAgent->Execute(QStringLiteral("insert into navDyna (grp) values ('组%1')").arg(i % 5000, 4, 10, QLatin1Char('0')));
    ok = ok && g_pDataAgent->CommitTrans();

    CLeftNavBar bar;
    // The definition is loaded straight into the bar from a small text: one dynamic node grouping
    // by grp, under a module node.
    ok = ok && bar.m_navDef.LoadXml(QStringLiteral(
                   "<oas oas=\"1\"><node id=\"0\" nodeTitle=\"模块甲\" KPNodeLevel=\"1\">"
                   "<node id=\"0_1\" nodeTitle=\"按组\" doid=\"1\" KPChildBeDyna=\"1\" byField=\"grp\" KPNodeLevel=\"2\"/></node></oas>"));
    kp::html::DomDocument page;
    // The list 0_1Ctnt, named after the node's id, is where the generated children are looked for
    // later.
    ok = ok && page.writePage(QStringLiteral("<html><body><a id=\"0\" KPNodeId=\"0\"></a><a id=\"0_1\" KPParentNodeId=\"0\" "
                                             "KPNodeId=\"0_1\" KPNodeLevel=\"2\" KPRecID=\"按组\"></a><ul id=\"0_1Ctnt\"></ul></body></html>"));
    bar.SetPageDoc(&page);
    QDomNode node;
    ok = ok && bar.FindDefNode(QStringLiteral("0_1"), node);
    double bare = 0, nodes = 0, write = 0;
    int values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        CKpRs rs;
        // Counted afresh each time, so a failed query leaves 0 and the check after the loop
        // catches it.
        values = 0;
        if (rs.GetRs(QStringLiteral("select  distinct [grp]  from [navDyna]   order by  [grp] asc ")))
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString v;
                rs.GetFldVal(short(0), v);
                ++values;
            }
        bare += t.nsecsElapsed() / 1e6;
        // Each iteration must start from an empty list, or it would find the children of the one
        // before. The emptying is not timed.
        page.setAttribute(page.element(QStringLiteral("0_1Ctnt")), QStringLiteral("innerHTML"), QString());
        state.ResumeTiming();
        t.restart();
        int built = 0;
        bar.LoadDynaNodes(QStringLiteral("0_1"), node, QStringLiteral("0_1"), 1, built, node, QStringLiteral("0_1"), 0);
        const double ms = t.nsecsElapsed() / 1e6;
        nodes += ms;
        state.SetIterationTime(ms / 1e3);
        // the test page's share: writing the same markup into the list again
        state.PauseTiming();
        const kp::html::HtmlElem list = page.element(QStringLiteral("0_1Ctnt"));
        const QString html = page.innerHtml(list);
        // The clock restarts after the markup has been read out, so only writing it back is
        // measured.
        t.restart();
        page.setAttribute(list, QStringLiteral("innerHTML"), html);
        write += t.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    // Each generated child is counted by its link tag. The list still holds the last iteration's
    // nodes, written back unchanged by the measurement above.
    const int children = int(page.innerHtml(page.element(QStringLiteral("0_1Ctnt"))).count(QLatin1String("<a ")));
    kp::win::MessageBoxService::setResponder({});
    KP_FreeDODefines();
    // Puts back the arrays kept at the start, so that the catalog no longer points at this
    // benchmark's two views.
    KP_SetCatalog(doCount, modCount, va, sa, mods);
    // A message box, a wrong number of values or a wrong number of nodes each makes the figures
    // meaningless, so any of them fails the run.
    if (!ok || !box.isEmpty() || values != 5000 || children != 5000) {
        static std::string why;
        why = QStringLiteral("the nodes could not be made (%1 values, %2 nodes) %3").arg(values).arg(children).arg(box).toStdString();
        state.SkipWithError(why.c_str());
    }
    bare /= double(state.iterations());
    nodes /= double(state.iterations());
    write /= double(state.iterations());
    state.counters["bare_ms"] = bare;
    state.counters["nodes_ms"] = nodes;
    state.counters["page_write_ms"] = write;
    state.counters["ratio"] = bare > 0 ? nodes / bare : 0;
    // Takes the measured page writing out of the node time: with 10 ms bare, 60 ms for the nodes
    // and 30 ms writing, ratio is 6 and this is 3.
    state.counters["ratio_without_page"] = bare > 0 ? (nodes - write) / bare : 0;
}

} // namespace

BENCHMARK(BM_NavClassCondition)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavDynaNodes)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
