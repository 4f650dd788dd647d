// Form rows of a 60-field data object (input and modify) and 200 detail rows of a 12-field detail
// object (input and stored), each beside appending the same amount of fixed cell text in the same run.
#include "bench/BenchTemplateDb.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormRows.h"
#include "core/views/MainDetailUtil.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/FieldList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The numbers index va and identify the objects to the row builders; entry 0 is only cleared.
// FRB_MAIN and FRB_LINK get catalogue entries but no field list and no table here. The fixed cells
// of the baselines carry doid 1 and 3 as plain text, so renumbering FRB_FORM or FRB_DET means
// changing them as well.
enum : quint32 { FRB_FORM = 1, FRB_MAIN = 2, FRB_DET = 3, FRB_LINK = 4, FRB_COUNT = 5 };
constexpr int kFrbFields = 60;
constexpr int kFrbDetFields = 12;
constexpr int kFrbRows = 200;

// The database, the catalogue and the field lists of the benchmarks, made once.
struct FormRowsBench
{
    // Owns the data agent; the agent member below is a borrowed pointer and is valid only as long
    // as db is.
    KpBenchTemplateDb db;
    CDataAgent *agent = nullptr;
    _VIEW_ATTR_ va[FRB_COUNT];
    _VIEW_SPECIAL_ATTR_ sa[1] = {{0, QString()}};
    // True only if the database was ready and each create and insert succeeded. The benchmarks
    // that use this fixture skip themselves when it is false.
    bool ok = false;

    FormRowsBench()
    {
        agent = db.agent.get();
        ok = db.ok;
        // Agrees with the text-align:right written into the fixed form cell.
        g_strFldNameAlign = QStringLiteral("right");
        KpBenchClearViewAttrs(va, FRB_COUNT);
        va[FRB_FORM].doName = QStringLiteral("frbForm");
        va[FRB_MAIN].doName = QStringLiteral("frbMain");
        va[FRB_MAIN].detailDO[0] = FRB_DET;
        va[FRB_DET].doName = QStringLiteral("frbDet");
        va[FRB_LINK].doName = QStringLiteral("frbLink");
        KP_SetCatalog(FRB_COUNT, 0, va, sa, nullptr);
        KP_AllocDODefines(FRB_COUNT);
        // 60 fields: text, dates, money with formulas, drop-downs, text areas
        QList<_st_adbdd_field_> form;
        QString cols, vals;
        for (int i = 0; i < kFrbFields; ++i) {
            const QString n = QStringLiteral("c%1").arg(i);
            _st_adbdd_field_ f = KP_TestField(n, "varchar", "text");
            // The kinds repeat every six fields, which gives ten each of dates, money fields,
            // fixed drop-downs and linked fields. The last kind is split: 5, 17, 29, 41 and 53
            // become text areas, while 11, 23, 35, 47 and 59 stay plain text like the multiples of
            // six, so fifteen fields are plain.
            switch (i % 6) {
            case 1: f.dataType = QStringLiteral("date|onlyOne|"); break;
            case 2: f.dataType = QStringLiteral("money|precision(19,2)|"); f.attrText = QStringLiteral("form=c0|%1*2").arg(n); break;
            case 3: f.selType = QStringLiteral("fixed|given|"); f.attrText = QStringLiteral("甲|乙|丙|丁;default=literal|乙"); break;
            case 4: f.fkCfg = QStringLiteral("frbLink"); break;
            case 5: if (i % 12 == 5) { f.inputCtrl = QStringLiteral("textarea(3,2)"); f.span = QStringLiteral("1|3"); } break;
            default: break;
            }
            form << f;
            cols += (i ? QStringLiteral(",") : QString()) + n + QStringLiteral(" TEXT(50)");
            // Columns are TEXT(50) whatever the field's type, and the single row is filled by
            // position: c0 gets '值0', c1 gets '2024-03-05', c2 gets '值2'.
            vals += (i ? QStringLiteral(",") : QString()) + (i % 6 == 1 ? QStringLiteral("'2024-03-05'") : QStringLiteral("'值%1'").arg(i));
        }
        KP_SetDOFields(FRB_FORM, KP_TestFieldList(form));
        GetDOBlock(FRB_FORM)->tableName = QStringLiteral("frbForm");
        // Four cells make two fields a row, a name cell and a value cell each, which is also how
        // the fixed-cell baseline breaks its rows.
        GetDOBlock(FRB_FORM)->colsPerRow = 4;
        // The chain stops at the first failure, so the insert is not tried without its table.
        ok = ok && agent->Execute(QStringLiteral("create table frbForm (%1)").arg(cols))
             && agent->Execute(QStringLiteral("insert into frbForm values (%1)").arg(vals));
        // the detail object: key, master link and 12 shown fields
        QList<_st_adbdd_field_> det;
        _st_adbdd_field_ key = KP_TestField(QStringLiteral("detId"), "int", "hidden");
        key.keyType = u'1';
        _st_adbdd_field_ link = KP_TestField(QStringLiteral("mainId"), "varchar", "hidden");
        link.fkCfg = QStringLiteral("frbMain.mainId");
        det << key << link;
        // The inserts below name no columns, so this order (key, master link, then d0 to d11) must
        // match the order in which they list their values.
        QString dcols = QStringLiteral("detId LONG, mainId TEXT(20)");
        for (int i = 0; i < kFrbDetFields; ++i) {
            const QString n = QStringLiteral("d%1").arg(i);
            _st_adbdd_field_ f = KP_TestField(n, "varchar", "text");
            // Four kinds, three times each over d0 to d11: summed money, fixed choice, linked
            // field and date. The formula text is the same wherever it is set and names d0, d1 and
            // d2 whatever i is.
            switch (i % 4) {
            case 0: f.dataType = QStringLiteral("money|precision(19,2)||sum"); f.attrText = QStringLiteral("form=d0|d1*d2"); break;
            case 1: f.selType = QStringLiteral("fixed|given|"); f.attrText = QStringLiteral("件|米|吨"); break;
            case 2: f.fkCfg = QStringLiteral("frbLink"); f.attrText = QStringLiteral("form=d0|d1*d2"); break;
            default: f.dataType = QStringLiteral("date"); break;
            }
            det << f;
            dcols += QStringLiteral(",") + n + QStringLiteral(" TEXT(50)");
        }
        KP_SetDOFields(FRB_DET, KP_TestFieldList(det));
        GetDOBlock(FRB_DET)->tableName = QStringLiteral("frbDet");
        GetDOBlock(FRB_DET)->dataSource = QStringLiteral("frbMain.mainId");
        GetDOBlock(FRB_DET)->hasSum = QStringLiteral("1");
        GetDOBlock(FRB_DET)->selectListJet = QStringLiteral("*");
        ok = ok && agent->Execute(QStringLiteral("create table frbDet (%1)").arg(dcols));
        // Testing ok in the condition ends the loop at the first failed insert.
        for (int r = 0; ok && r < kFrbRows; ++r) {
            // For r = 2 the row starts 3,'M1','2.5','3.5','4.5','2024-03-05','6.5': each number is
            // r + i with .5 appended, and the dates fall at i = 3, 7 and 11.
            QString v = QStringLiteral("%1,'M1'").arg(r + 1);
            for (int i = 0; i < kFrbDetFields; ++i)
                v += i % 4 == 3 ? QStringLiteral(",'2024-03-05'") : QStringLiteral(",'%1.5'").arg(r + i);
            ok = agent->Execute(QStringLiteral("insert into frbDet values (%1)").arg(v));
        }
    }
    // The object is a static local, so this runs at program exit. The members go after this body,
    // so va and sa still exist while the catalogue is emptied.
    ~FormRowsBench()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
    static FormRowsBench &get()
    {
        // Built on the first call, which the benchmarks make ahead of their timed loops, so set-up
        // is not measured and later benchmarks share the same data.
        static FormRowsBench b;
        return b;
    }
};

// The cells of one row of text, as many as a builder writes, appended with no lookups.
QString frbFixedCell(int i, bool detail)
{
    // Both texts keep their place markers for the caller: column and row in a detail cell, field
    // number and value in a form cell. Each arg() call replaces the lowest-numbered marker
    // wherever it occurs, so .arg(3).arg(3) on the form text gives id tdfn_c3, name c3 and value
    // 值3. The percent sign in width=25% has no digit after it and stays as it is.
    return detail ? QStringLiteral("<td><input style='text-align:left' type=text onmouseover='onInpMouseOver(this,3)' "
                                   "onmouseout='onInpMouseOut(this,3)' name=d%1_%2 maxLength=50 value=\"12.5\"  oldValue=\"12.5\"   "
                                   "onFocus='onInputFocus(this)'  onblur=onInputBlur(this)  onKeyUp='onEnter(frmMain,this,event)'  "
                                   "doid='3' rowIdx='1' colIdx='0'  kpExtAttr=''  tt='' ></td>\n")
                  : QStringLiteral("<td class=tdMTFieldName width=25%  style='text-align:right' id='tdfn_c%1'>字段c%1</td>\n"
                                   "<td width=25% ><input type=text onmouseover='onInpMouseOver(this,1)' onmouseout='onInpMouseOut(this,1)' "
                                   "name='c%1'  maxLength=50 value='值%2'  onFocus='onInputFocus(this)'  doid='1' onblur=onInputBlur(this)  "
                                   "oldValue='值%2'  onKeyUp='onEnter(frmMain,this,event)'  rowIdx='1'  colIdx='1'  kpExtAttr=''  tt='' ></td>\n");
}

void BM_FormRows_Input(benchmark::State &state)
{
    FormRowsBench &b = FormRowsBench::get();
    if (!b.ok)
        return state.SkipWithError("no database");
    for (auto _ : state) {
        // A new string for each pass, so script text cannot pile up from one iteration to the
        // next.
        QString script;
        benchmark::DoNotOptimize(GetInputFieldRowsHtml(script, FRB_FORM));
    }
}
BENCHMARK(BM_FormRows_Input)->Unit(benchmark::kMillisecond);

void BM_FormRows_Modify(benchmark::State &state)
{
    FormRowsBench &b = FormRowsBench::get();
    CKpRs rs;
    // The query is not tried when set-up failed. The table holds one row and the loop itself does
    // not move rs, so each pass builds the same record.
    if (!b.ok || !rs.GetRs(QStringLiteral("select * from frbForm")))
        return state.SkipWithError("no database");
    for (auto _ : state) {
        QString script;
        benchmark::DoNotOptimize(GetModifyFieldRowsHtml(rs, script, FRB_FORM, 0));
    }
}
BENCHMARK(BM_FormRows_Modify)->Unit(benchmark::kMillisecond);

void BM_FormRows_FixedCellsBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        QString out = QStringLiteral("<tr>\n");
        for (int i = 0; i < kFrbFields; ++i) {
            out += frbFixedCell(i, false).arg(i).arg(i);
            // Breaks the row after every odd i, that is after two fields or four cells of 25%
            // width.
            if (i % 2)
                out += QStringLiteral("</tr>\n<tr>\n");
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FormRows_FixedCellsBaseline)->Unit(benchmark::kMillisecond);

void BM_DetailRows_Input(benchmark::State &state)
{
    FormRowsBench &b = FormRowsBench::get();
    if (!b.ok)
        return state.SkipWithError("no database");
    CMainDetailUtil util;
    for (auto _ : state) {
        QString out;
        // The row index is passed as quint16, which kFrbRows at 200 fits easily.
        for (int r = 0; r < kFrbRows; ++r)
            util.GetInputDetailRowsHtml(out, int(FRB_DET), quint16(r), 0, nullptr, 0, false);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DetailRows_Input)->Unit(benchmark::kMillisecond);

void BM_DetailRows_Stored(benchmark::State &state)
{
    FormRowsBench &b = FormRowsBench::get();
    CKpRs rs;
    if (!b.ok || !rs.GetRs(QStringLiteral("select * from frbDet order by detId")))
        return state.SkipWithError("no database");
    CMainDetailUtil util;
    for (auto _ : state) {
        QString out, script;
        // The previous pass left the record set at its end; without this, later iterations would
        // build no rows and the time would look far too short.
        rs.MoveFirst();
        // Row indexes count from 0 while detId counts from 1, so the row with detId 1 is built as
        // row 0.
        for (quint16 r = 0; !rs.IsEOF(); rs.MoveNext(), ++r)
            util.GetModifyDetailRowsHtml(out, int(FRB_DET), rs, r, 0, script);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DetailRows_Stored)->Unit(benchmark::kMillisecond);

// A bill page's whole detail area: frame row, titles, 200 stored rows, the sum row, the hidden inputs.
void BM_DetailRows_WholeArea(benchmark::State &state)
{
    FormRowsBench &b = FormRowsBench::get();
    CKpRs rs;
    if (!b.ok || !rs.GetRs(QStringLiteral("select * from frbDet order by detId")))
        return state.SkipWithError("no database");
    CMainDetailUtil util;
    for (auto _ : state) {
        // The totals sit in the shared field definitions, which outlive a pass, so they are zeroed
        // before the rows are built and the sum row is made. The walk covers the whole list,
        // hidden fields included.
        for (_st_adbdd_field_ *f = GetDOFields(FRB_DET); f; f = f->next)
            f->sumVal = 0;
        // The frame and the titles start the string, so the stored rows and the sum row are
        // appended inside the table.
        QString out = util.GetDetailTableHtml(int(FRB_MAIN), int(FRB_DET), QStringLiteral("明细"), 1, 0)
                      + util.GetDetailTitleRowHtml(int(FRB_MAIN), int(FRB_DET), 0, false, 1);
        QString script;
        rs.MoveFirst();
        for (quint16 r = 0; !rs.IsEOF(); rs.MoveNext(), ++r)
            util.GetModifyDetailRowsHtml(out, int(FRB_DET), rs, r, 0, script);
        // Comes after the row loop, so the sum row is made once all 200 rows have been built, and
        // the closing tag ends the table.
        out += GetSumRowHtml(FRB_DET, 1) + QStringLiteral("</table>\n");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DetailRows_WholeArea)->Unit(benchmark::kMillisecond);

void BM_DetailRows_FixedCellsBaseline(benchmark::State &state)
{
    // arg() returns a new string and leaves cell with its markers, so one copy serves all 2400
    // cells of a pass (200 rows of 12). For i = 2 and r = 5 the input is named d2_5.
    const QString cell = frbFixedCell(0, true);
    for (auto _ : state) {
        QString out;
        for (int r = 0; r < kFrbRows; ++r) {
            out += QStringLiteral("<tr><td class='tdDTFieldName'>%1</td>\n").arg(r + 1);
            for (int i = 0; i < kFrbDetFields; ++i)
                out += cell.arg(i).arg(r);
            out += QStringLiteral("</tr>\n\n");
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DetailRows_FixedCellsBaseline)->Unit(benchmark::kMillisecond);

} // namespace
