// The tender budget on SQLite and PostgreSQL: a budget of 50 sub-budgets x 40 quotas with 200 excluded
// materials saved by the dialog (its one transaction: delete, head, sub-budgets, quotas, exclusions) and
// opened again (LoadBudget: the four reads, the exclusions taken off the material costs, the totals),
// beside the same rows written and read by bare prepared statements in the same run.
#include "app/project/Budget.h"
#include "bench/BenchViewDb.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/db/DbConnection.h"
#include "platform/win/MessageBoxService.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <benchmark/benchmark.h>

namespace budgetsave_bench {

// kExcluded must be a multiple of kSubs, since each sub-budget gets kExcluded / kSubs = 4
// exclusions and the total is checked at the end. Those four are Q0 to Q3, so kQuotas may not fall
// below 4.
constexpr int kSubs = 50, kQuotas = 40, kExcluded = 200;

const char *const kTables[] = {"prjBudget", "prjBudgetDet1", "prjBudgetDet2", "mtrlNoValuate"};

// The catalogue: 40 quotas, each with one material; one customer, one project, one level.
QString budgetSeed()
{
    QStringList s = {QStringLiteral("insert into customer (custId,custName) values ('JZC','基准客户')"),
                     QStringLiteral("insert into project (projectId,projectName,custId,custName,alStaffName,isEnable) values ('JZ','基准工程','JZC','基准客户','王工','是')"),
                     QStringLiteral("insert into levelManage (levelName,manageRate) values ('普通',5)")};
    for (int q = 0; q < kQuotas; ++q) {
        // The price is the sum of the four costs: for Q3 it is 23 = 15 + 5 + 2 + 1, with a profit
        // rate of 0.
        s << QStringLiteral("insert into quotaInfo (quotaId,quotaName,unit,quotaPrice,quotaType,levelName,mtrlCost,laborCost,equipCost,otherCost,profitRate) "
                            "values ('Q%1','定额%1','m2',%2,'装饰','普通',%3,5,2,1,0)")
                 .arg(q)
                 .arg(20 + q)
                 .arg(12 + q);
        s << QStringLiteral("insert into quotaInfoDet (quotaId,materialInfoId,materialName,price,quantity,mtrlAmount) values ('Q%1','M%1','材料%1',1,2,2)").arg(q);
    }
    return s.join(u';');
}

// The dialog on the project with the whole budget in its grids and collections, as the user left it.
std::unique_ptr<CBudget> filledBudget()
{
    auto b = std::make_unique<CBudget>();
    b->OnInitDialog();
    // Setting the index is followed by a direct call of the change handler. The lists are cleared
    // only after it, so nothing it may have put there adds to the 50 sub-budgets built below.
    CAdvComboBox *ids = b->Combo(CBudget::IDC_PROJ_ID);
    ids->setCurrentIndex(ids->findText(QStringLiteral("JZ")));
    b->OnProjectChange(1);
    b->m_lstSub->DeleteAllRows();
    b->m_arrBudgetQuota.clear();
    b->m_arrMtrlNoValuate.clear();
    for (int s = 0; s < kSubs; ++s) {
        const QString name = QStringLiteral("子项目%1").arg(s);
        b->m_lstSub->AddRow(QStringLiteral("%1|%1|%2|0|1|0||||").arg(s + 1).arg(name), QLatin1Char('|'));
        for (int q = 0; q < kQuotas; ++q) {
            _st_BudgetQuota bq;
            // A quota carries both the number and the name of its sub-budget, and both must match
            // the row added above: the first one is number 1 with the name 子项目0.
            bq.subPrjId = QString::number(s + 1);
            bq.subBudgetName = name;
            bq.quotaId = QStringLiteral("Q%1").arg(q);
            bq.quotaLevel = QStringLiteral("普通");
            // The same price as in the catalogue; Q3 costs 23, and with the quantity 2 its amount
            // is 46.
            bq.price = 20 + q;
            bq.quantity = 2;
            bq.amount = bq.price * 2;
            b->m_arrBudgetQuota << bq;
        }
        // four materials of each sub-budget left out of the valuation
        for (int q = 0; q < kExcluded / kSubs; ++q)
            b->m_arrMtrlNoValuate << _st_MtrlNoValuate{name, QStringLiteral("Q%1").arg(q), QStringLiteral("M%1").arg(q), 0};
    }
    // A last row, number 51, without a name. No quota refers to it.
    b->m_lstSub->AddRow(QStringLiteral("%1|%1|||1|||||").arg(kSubs + 1), QLatin1Char('|'));
    b->m_lstSub->SetSelectedItem(0, 1);
    // The three members must agree with the row selected above: row 0 has the number 1, one above
    // its index, and the name 子项目0.
    b->m_nCurrSubRow = 0;
    b->m_strCurrSubPrjId = QStringLiteral("1");
    b->m_strCurrSubPrjName = QStringLiteral("子项目0");
    b->Field(CBudget::IDC_DESIGN_FEE)->setText(QStringLiteral("200"));
    return b;
}

// The stored rows of a table, in the columns given.
QList<QVariantList> storedRows(DbConnection *c, const QString &table, const QString &cols)
{
    // Table and columns are pasted into the statement, while the project is bound. The timed read
    // and the fetching of the rows to insert both go through here.
    return KpBenchRows(c, QStringLiteral("select %1 from %2 where projectId=?").arg(cols, table), {QStringLiteral("JZ")});
}

// cols serves for reading the rows and for inserting them again, so the values of a row stand in
// the order of the question marks.
struct BudgetTable
{
    QString table, cols;
    QList<QVariantList> rows;
};

// Times a save by one dialog and a load by another, then replaces the stored rows with the same
// ones by plain statements and reads them back. The reported time is save plus load; the bare
// times appear only in the counters.
void BM_BudgetSaveAndReopen(benchmark::State &state, bool pg)
{
    QStringList reset;
    for (const char *t : kTables)
        reset << QStringLiteral("delete from %1").arg(QLatin1String(t));
    // The catalogue is emptied as well, because the seed inserts it anew; of the projects only
    // '00' is kept.
    for (const char *t : {"newQuotaInfo", "quotaInfo", "quotaInfoDet", "levelManage", "customer"})
        reset << QStringLiteral("delete from %1").arg(QLatin1String(t));
    reset << QStringLiteral("delete from project where projectId<>'00'");
    KpBenchViewDb db(pg, reset);
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    DbError seedErr;
    // Must come before filledBudget, which looks the project JZ up in the dialog's combo box.
    if (!db.agent->GetConn()->executeScript(budgetSeed(), &seedErr))
        return state.SkipWithError("the catalogue was not written");
    QStringList boxes;
    // The responder refers to the local list, so it is taken away right after the loop, before any
    // return below.
    kp::win::MessageBoxService::setResponder([&boxes](const kp::win::MessageBoxRequest &r) {
        boxes << r.text;
        return IDOK;
    });
    auto b = filledBudget();
    // A dialog of its own for loading, so that the first load does not find the budget already in
    // its grids.
    auto again = std::make_unique<CBudget>();
    again->OnInitDialog();
    DbConnection *c = db.agent->GetConn();
    DbError err;
    double saveS = 0, loadS = 0, bareSaveS = 0, bareLoadS = 0;
    int saved = 0, loadedQuotas = 0;
    QList<BudgetTable> tables = {
        {QStringLiteral("prjBudget"), QStringLiteral("projectId,projectName,custId,custName,designer,charger,mtrlAmont,personAmont,equipAmont,"
                                                     "otherCoust,designCoust,chargeCoust,tax,discount,totalAmont"), {}},
        {QStringLiteral("prjBudgetDet1"), QStringLiteral("subBudgetName,projectId,subMtrlAmont,subPersonAmont,subEquipAmont,subOtherCoust,subPrice,subQuantity"), {}},
        {QStringLiteral("prjBudgetDet2"), QStringLiteral("quotaId,quotaLevel,subBudgetName,projectId,quotaPrice,quotaQuantity,profitRate"), {}},
        {QStringLiteral("mtrlNoValuate"), QStringLiteral("projectId,subBudgetName,quotaId,materialInfoId"), {}},
    };
    for (auto _ : state) {
        // Emptied each time, so the check after the loop sees the boxes of the last save alone.
        boxes.clear();
        QElapsedTimer t;
        t.start();
        saved = b->OnSave();
        saveS = t.nsecsElapsed() / 1e9;
        t.restart();
        again->LoadBudget(QStringLiteral("JZ"));
        loadS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(saveS + loadS);
        state.PauseTiming();
        loadedQuotas = int(again->m_arrBudgetQuota.size());
        // The rows are fetched before the bare clock starts. They are what the save stored, so
        // both sides write the same values.
        for (BudgetTable &bt : tables)
            bt.rows = storedRows(c, bt.table, bt.cols);
        // the same rows by bare prepared statements: deleted and written in one transaction, read back
        QElapsedTimer bare;
        bare.start();
        c->begin(&err);
        // The dialog's rows are still in the tables and have to go first, or the budget would be
        // stored twice. The next save finds the same number of rows to replace as the one before.
        for (const BudgetTable &bt : tables)
            c->execute(QStringLiteral("delete from %1 where projectId=?").arg(bt.table), &err, {QStringLiteral("JZ")});
        for (const BudgetTable &bt : tables) {
            // One question mark per column: the three commas in the columns of mtrlNoValuate give
            // "?,?,?,?".
            const QString marks = QStringList(QList<QString>(bt.cols.count(u',') + 1, QStringLiteral("?"))).join(u',');
            const QString sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(bt.table, bt.cols, marks);
            for (const QVariantList &v : bt.rows)
                c->execute(sql, &err, v);
        }
        c->commit(&err);
        bareSaveS = bare.nsecsElapsed() / 1e9;
        bare.restart();
        qsizetype read = 0;
        for (const BudgetTable &bt : tables)
            read += storedRows(c, bt.table, bt.cols).size();
        bareLoadS = bare.nsecsElapsed() / 1e9;
        // The count is used for nothing else; this keeps the compiler from dropping it.
        benchmark::DoNotOptimize(read);
        state.ResumeTiming();
    }
    kp::win::MessageBoxService::setResponder({});
    // A good save shows exactly one box, with this text. A second box or another text fails the
    // benchmark even if OnSave returned a non-zero value.
    if (!saved || boxes != QStringList{QStringLiteral("保存成功！")})
        return state.SkipWithError(qPrintable(QStringLiteral("the save failed: ") + boxes.join(u'|')));
    // The loaded dialog must hold 50 x 40 = 2,000 quotas, and the last of the four tables 200
    // exclusions.
    if (loadedQuotas != kSubs * kQuotas || tables[3].rows.size() != kExcluded)
        return state.SkipWithError("the budget did not come back whole");
    // Save and load are reported apart here, with the figures of the last iteration.
    state.counters["save_ms"] = saveS * 1e3;
    state.counters["bare_save_ms"] = bareSaveS * 1e3;
    state.counters["save_ratio"] = bareSaveS > 0 ? saveS / bareSaveS : 0;
    state.counters["load_ms"] = loadS * 1e3;
    state.counters["bare_load_ms"] = bareLoadS * 1e3;
    state.counters["load_ratio"] = bareLoadS > 0 ? loadS / bareLoadS : 0;
}

void BM_BudgetSaveAndReopen_Sqlite(benchmark::State &state) { BM_BudgetSaveAndReopen(state, false); }
void BM_BudgetSaveAndReopen_Pg(benchmark::State &state) { BM_BudgetSaveAndReopen(state, true); }
BENCHMARK(BM_BudgetSaveAndReopen_Sqlite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BudgetSaveAndReopen_Pg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace budgetsave_bench
