// Script blocks of a bill's input page: the save checks (GetSaveVerifyJs) and the add-row functions of
// its two 30-field detail tables (GetAddRowJs), beside the form rows of the same bill in the same run.
#include "bench/BenchTemplateDb.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormRows.h"
#include "core/forms/PageScripts.h"
#include "tests/common/FieldList.h"

#include <benchmark/benchmark.h>

namespace {

enum : quint32 { PSB_BILL = 1, PSB_DET1 = 2, PSB_DET2 = 3, PSB_COUNT = 4 };
constexpr int kPsbFields = 30;

QList<_st_adbdd_field_> psbFields(const char *prefix, bool detail)
{
    QList<_st_adbdd_field_> out;
    if (detail) {
        _st_adbdd_field_ key;
        key.fldName = QString::fromLatin1(prefix) + QStringLiteral("Id");
        key.keyType = u'1';
        key.dataType = QStringLiteral("int");
        key.inputCtrl = QStringLiteral("hidden");
        out << key;
    }
    for (int i = 0; i < kPsbFields; ++i) {
        _st_adbdd_field_ f;
        f.fldName = QString::fromLatin1(prefix) + QString::number(i);
        f.fldCNName = QStringLiteral("字段%1").arg(i);
        f.keyType = u'0';
        f.dataType = QStringLiteral("varchar");
        f.length = QStringLiteral("50");
        f.optional = QStringLiteral("true");
        f.span = QStringLiteral("1|1");
        f.width = QStringLiteral("80");
        f.align = QStringLiteral("left");
        f.inputCtrl = QStringLiteral("text");
        switch (i % 6) {
        case 1: f.dataType = QStringLiteral("date|defPeriod|"); break;
        case 2:
            f.dataType = QStringLiteral("money|precision(10,2)|");
            f.attrText = QStringLiteral("form=%1|=|%2|*|2").arg(f.fldName, QString::fromLatin1(prefix) + QStringLiteral("0"));
            break;
        case 3: f.selType = QStringLiteral("fixed|given|"); f.attrText = QStringLiteral("甲|乙|丙"); break;
        case 4: f.dataType = QStringLiteral("float"); break;
        case 5: f.inputCtrl = i % 12 == 5 ? QStringLiteral("textarea(3,2)") : QStringLiteral("hidden"); break;
        default: break;
        }
        out << f;
    }
    return out;
}

struct PageScriptsBench
{
    KpBenchTemplateDb db;
    _VIEW_ATTR_ va[PSB_COUNT];
    _VIEW_SPECIAL_ATTR_ sa[1] = {{0, QString()}};
    bool ok = false;

    PageScriptsBench()
    {
        ok = db.ok;
        KpBenchClearViewAttrs(va, PSB_COUNT);
        va[PSB_BILL].doName = QStringLiteral("psbBill");
        va[PSB_BILL].viewKind = KP_VK_BILL;
        va[PSB_BILL].detailDO[0] = PSB_DET1;
        va[PSB_BILL].detailDO[1] = PSB_DET2;
        va[PSB_DET1].doName = QStringLiteral("psbDetA");
        va[PSB_DET2].doName = QStringLiteral("psbDetB");
        KP_SetCatalog(PSB_COUNT, 0, va, sa, nullptr);
        KP_AllocDODefines(PSB_COUNT);
        KP_SetDOFields(PSB_BILL, KP_TestFieldList(psbFields("m", false)));
        KP_SetDOFields(PSB_DET1, KP_TestFieldList(psbFields("a", true)));
        KP_SetDOFields(PSB_DET2, KP_TestFieldList(psbFields("b", true)));
        GetDOBlock(PSB_BILL)->tableName = QStringLiteral("psbBill");
        GetDOBlock(PSB_BILL)->colsPerRow = 4;
        GetDOBlock(PSB_DET1)->tableName = QStringLiteral("psbDetA");
        GetDOBlock(PSB_DET2)->tableName = QStringLiteral("psbDetB");
    }
    ~PageScriptsBench()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
    static PageScriptsBench &get()
    {
        static PageScriptsBench b;
        return b;
    }
};

void BM_PageScripts_SaveVerify(benchmark::State &state)
{
    if (!PageScriptsBench::get().ok)
        return state.SkipWithError("no database");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetSaveVerifyJs(PSB_BILL, KP_SP_INPUT, 0));
}
BENCHMARK(BM_PageScripts_SaveVerify)->Unit(benchmark::kMillisecond);

void BM_PageScripts_AddRow(benchmark::State &state)
{
    if (!PageScriptsBench::get().ok)
        return state.SkipWithError("no database");
    for (auto _ : state) {
        QString s = GetAddRowJs(PSB_DET1, 1, 0);
        s += GetAddRowJs(PSB_DET2, 1, 0);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_PageScripts_AddRow)->Unit(benchmark::kMillisecond);

// The form rows of the same bill, as the page's baseline.
void BM_PageScripts_InputRowsBaseline(benchmark::State &state)
{
    if (!PageScriptsBench::get().ok)
        return state.SkipWithError("no database");
    for (auto _ : state) {
        QString script;
        benchmark::DoNotOptimize(GetInputFieldRowsHtml(script, PSB_BILL));
    }
}
BENCHMARK(BM_PageScripts_InputRowsBaseline)->Unit(benchmark::kMillisecond);

} // namespace
