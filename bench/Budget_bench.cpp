// The tender budget: a full recalculation of 50 sub-budgets x 40 quotas held in the grids, beside
// the same sums over plain arrays of doubles; and one keystroke in a quantity cell of a sub-budget
// of 40 quotas (hook, trigger, quick recalculation, totals).
#include "app/project/Budget.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kSubs = 50;
constexpr int kQuotas = 40;

// Builds the dialog in memory alone: the catalogue, the one level and the budget are put straight
// into its collections, and no data is loaded from a database first.
std::unique_ptr<CBudget> makeBudget()
{
    auto b = std::make_unique<CBudget>();
    for (int q = 0; q < kQuotas; ++q) {
        _st_QuotaInfo qi;
        qi.quotaId = QStringLiteral("Q%1").arg(q);
        qi.quotaName = qi.quotaId;
        qi.levelName = QStringLiteral("普通");
        qi.mtrlCost = 10 + q;
        qi.laborCost = 5;
        qi.equipCost = 2;
        qi.otherCost = 1;
        qi.profitRate = 10;
        b->m_arrQuotaInfo << qi;
    }
    // Each quota, in the catalogue and in the budget, names this level, so all 2,000 match it.
    _st_LevelManage l;
    l.levelName = QStringLiteral("普通");
    l.manageRate = 5;
    b->m_arrLevel << l;
    for (int s = 0; s < kSubs; ++s) {
        const QString name = QStringLiteral("子项目%1").arg(s);
        b->m_lstSub->AddRow(QStringLiteral("%1|%1|%2||1|||||").arg(s + 1).arg(name), QLatin1Char('|'));
        for (int q = 0; q < kQuotas; ++q) {
            _st_BudgetQuota bq;
            bq.subPrjId = QString::number(s + 1);
            bq.subBudgetName = name;
            bq.quotaId = QStringLiteral("Q%1").arg(q);
            bq.quotaLevel = QStringLiteral("普通");
            bq.price = 20 + q;
            bq.quantity = 2;
            bq.amount = bq.price * 2;
            b->m_arrBudgetQuota << bq;
        }
    }
    // A last row, number 51, that has no name and no quotas.
    b->m_lstSub->AddRow(QStringLiteral("%1|%1|||1|||||").arg(kSubs + 1), QLatin1Char('|'));
    b->m_lstSub->SetSelectedItem(0, 1);
    b->m_nCurrSubRow = 0;
    b->m_strCurrSubPrjId = QStringLiteral("1");
    // Comes last, since the quotas and the current sub-budget must be in place before the quota
    // grid is filled for 子项目0. BM_BudgetKeystroke types into that grid.
    b->FillQuotaList(QStringLiteral("子项目0"), 1);
    return b;
}

void BM_BudgetRecalcAll(benchmark::State &state)
{
    // One dialog serves all iterations, so building it is not timed and each recalculation starts
    // from the results of the one before.
    auto b = makeBudget();
    for (auto _ : state)
        b->RecalcAll();
    state.SetLabel("2,000 budget quotas in the grids");
}
BENCHMARK(BM_BudgetRecalcAll)->Unit(benchmark::kMicrosecond);

// The same sums over plain doubles: the management-rate count, the current amount, the quota
// columns and the sub-budget totals.
void BM_BudgetRecalcAllArrays(benchmark::State &state)
{
    // The tables are laid flat: cost has 4 values per quota, sub has 6 per sub-budget, the
    // quantity first and then five amounts. For r = 2 and k = 1 the product is sub[12] * sub[14].
    std::vector<double> amount(kSubs * kQuotas, 40), qty(kQuotas, 2), cost(kQuotas * 4, 3), sub(kSubs * 6, 1);
    std::vector<int> level(kSubs * kQuotas, 0);
    for (auto _ : state) {
        int count = 0;
        for (int l : level)
            count += l == 0;
        double u = 0;
        // Only the 40 quotas of one sub-budget are added, 40 x 40 = 1600, as for the one that is
        // current in the dialog.
        for (int i = 0; i < kQuotas; ++i)
            u += amount[size_t(i)];
        double c[4] = {0, 0, 0, 0};
        for (int i = 0; i < kQuotas; ++i)
            for (int k = 0; k < 4; ++k)
                c[k] += qty[size_t(i)] * cost[size_t(4 * i + k)];
        double t[5] = {0, 0, 0, 0, 0};
        for (int r = 0; r < kSubs; ++r)
            for (int k = 0; k < 5; ++k)
                t[k] += sub[size_t(6 * r)] * sub[size_t(6 * r + 1 + k)];
        // The sums are used nowhere else, and without these lines the compiler could remove the
        // loops.
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(u);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_BudgetRecalcAllArrays)->Unit(benchmark::kMicrosecond);

void BM_BudgetKeystroke(benchmark::State &state)
{
    auto b = makeBudget();
    b->m_lstQuota->SetSelectedItem(0, 1);
    int i = 0;
    for (auto _ : state) {
        // The digits run from 1 to 9 and begin again, so two keystrokes in a row never bring the
        // same text.
        QString t = QString::number(1 + (i++ % 9));
        // Calls the grid's hook directly, without a key event: row 0, column 5, the quantity.
        b->m_quotaHooker.OnEditCellValChg(0, 5, t);
    }
    state.SetLabel("one quantity keystroke, 40 quotas");
}
BENCHMARK(BM_BudgetKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
