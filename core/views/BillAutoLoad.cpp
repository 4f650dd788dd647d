// Auto-load of a bill's detail table from another data object, and the assistant that runs the
// change handlers of detail rows again.
#include "core/views/BillDetailOps.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "platform/sys/StringTokenizer.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormRows.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "core/forms/PubViewInfo.h"
#include "core/views/MainDetailView.h"

#include <QRegularExpression>

namespace {

// Ends the useful part of a command's text; both commands below drop this character and whatever
// follows it.
const QChar kAlCut(0x0001);

// The tail is put at the end of the select; it is empty for a data object without a block.
QString alOrderTail(quint32 doid)
{
    const _st_adbdd_do_ *b = GetDOBlock(doid);
    return b ? b->sqlTail : QString();
}

CKpDOHooker *alHooker(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va ? va->hooker : nullptr;
}

}  // namespace

// Items 0 and 1 name the detail and the source; from item 2 on they are triples of bill field,
// operator and page control. An empty result means that nothing is to be loaded.
QString KP_AutoLoadSelect(CMainDetailView *view, kp::html::HtmlDocument *doc, const QStringList &items,
                          bool hasMoreForm, quint32 detailDO, quint32 srcDO)
{
    const QString table = GetDOUpdTable(srcDO);
    const QString order = alOrderTail(srcDO);
    // A statement from the detail's hooker wins over everything else, including the test whether a
    // control has changed.
    if (CKpDOHooker *h = alHooker(detailDO)) {
        QString sql;
        if (h->SetAutoLoadSql(sql))
            return sql;
    }
    // An empty third item asks for the whole source table without conditions.
    if (items.size() > 2 && items.at(2).isEmpty())
        return QStringLiteral("select * from [%1] %2").arg(table, order);
    if (items.size() < 4)
        return QString();
    const quint32 mainDO = view->m_nDOID;
    // While beInited is "0" every control counts as changed, so the first load happens even if
    // value and oldValue agree.
    const bool initing = GetHtmlElemAttr(QStringLiteral("beInited"), doc, QStringLiteral("value")) == QLatin1String("0");
    bool changed = false;
    QString cdtn;
    // an incomplete last triple is dropped
    for (qsizetype j = 2; j + 2 < items.size(); j += 3) {
        // With 7 items only the triple at 2, 3 and 4 is used, because the next would need items 5
        // to 7.
        const QString &fldName = items.at(j);
        const QString &op = items.at(j + 1);
        const QString &ctrl = items.at(j + 2);
        QString value = GetHtmlElemAttr(ctrl, doc, QStringLiteral("value"));
        const QString old = GetHtmlElemAttr(ctrl, doc, QStringLiteral("oldValue"));
        if (initing || value != old) {
            changed = true;
            // Under hasMoreForm oldValue stays as it was, so another auto-load that depends on the
            // same control still sees the change.
            if (!hasMoreForm)
                SetHtmlElemAttr(ctrl, doc, QStringLiteral("oldValue"), value);
        }
        if (!CheckFKSourceRecord(doc, mainDO, ctrl, QString())) {
            // A value without a source record makes the condition false instead of giving up: the
            // select still runs and returns no rows.
            cdtn += QStringLiteral(" 1=0 and ");
            continue;
        }
        const _st_adbdd_field_ *f = FindField(GetDOFields(mainDO), fldName);
        if (!f) {
            // the page names the column: only a field of the bill may reach the statement
            WriteDiagLog(g_pDiagnose, QStringLiteral("自动加载公式中的字段 %1 不是 DO %2 的字段，未加载").arg(fldName).arg(mainDO));
            return QString();
        }
        // A month such as "2026-5" has 6 characters and becomes "2026-05".
        if (f->dataType.startsWith(QLatin1String("month")) && value.size() == 6)
            value.insert(5, u'0');
        QString part;
        CKpString::GetCdtnExpr(part, f, QString(), op, value, QStringLiteral(" and "));
        cdtn += part;
    }
    if (!changed)
        return QString();
    // Drops the last " and ", which is five characters long: " 1=0 and " becomes " 1=0".
    cdtn.chop(5);
    // the source's extra condition, else the loaded detail's own (the stocktaking lines take only the
    // materials that join stocktakings)
    QString ext = GetDOSpecialAttr(srcDO, QStringLiteral("AL_Ext_Cdtn"));
    if (ext.isEmpty())
        ext = GetDOSpecialAttr(detailDO, QStringLiteral("AL_Ext_Cdtn"));
    // The parentheses hold the page's conditions together. ext follows them directly, so it has to
    // bring its own "and".
    return QStringLiteral("select * from [%1] where (%2) %3 %4 ").arg(table, cdtn, ext, order);
}

void KP_BillAutoLoad(CMainDetailView *view, const QString &command)
{
    kp::html::HtmlDocument *doc = view->GetHtmlDocument();
    if (!doc)
        return;
    QString text = command.mid(9);
    const qsizetype cut = text.indexOf(kAlCut);
    if (cut >= 0)
        text.truncate(cut);
    // A load marked this way leaves the table as it is.
    if (text.contains(QLatin1String("|closedByUser")))
        return;
    // The flags are taken out before the split, so they do not shift the positions of the triples.
    text.remove(QStringLiteral("|loadOnLoad"));
    const bool hasMoreForm = text.contains(QLatin1String("|hasMoreForm"));
    text.remove(QStringLiteral("|hasMoreForm"));
    const QStringList items = text.split(u'|');

    const quint32 detailDO = KP_FindDO(items.value(0));
    if (!detailDO || KP_GetDOName(detailDO).isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("名为 %1 的细表 DO 不存在 ！").arg(items.value(0)));
        return;
    }
    DetailTableCfg cfg[5];
    int shown = 0, lastShown = 0;
    if (!ReadDetailTableCfg(int(view->m_nDOID), cfg, shown, lastShown))
        return;
    CKpDOHooker *hooker = alHooker(detailDO);
    // The hooker is bound before KP_AutoLoadSelect runs, since that function may ask it for the
    // statement.
    if (hooker) {
        _st_kpDOHook ctx;
        CPubViewInfo::GetCurrPageKind(doc, ctx.nPageKind);
        ctx.pDocInter = doc;
        ctx.pView = view;
        hooker->Init(&ctx);
    }
    const quint32 srcDO = KP_FindDO(items.value(1));
    if (!srcDO || KP_GetDOName(srcDO).isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("名为 %1 的外键 DO 不存在 ！").arg(items.value(1)));
        return;
    }
    if (!KP_CoreEnsureDOLoaded(srcDO) || !KP_CoreEnsureDOLoaded(detailDO))
        return;
    const QString sql = KP_AutoLoadSelect(view, doc, items, hasMoreForm, detailDO, srcDO);
    // Nothing has been removed yet, so an empty statement leaves the present rows in place.
    if (sql.isEmpty())
        return;

    int emptyRows = 0;
    for (const DetailTableCfg &c : cfg)
        if (quint32(c.dtDOIndex) == detailDO)
            emptyRows = c.defRowCount;
    const HtmlElem table = doc->element(kpdt::DataTable(detailDO));
    if (!table || doc->tagName(table) != QLatin1String("TABLE"))
        return;
    // Removes the rows from index 1 on and keeps row 0 as the heading.
    doc->deleteRows(table, 1);
    CKpRs rs;
    if (!rs.GetRs(sql)) {
        view->OnExit();
        return;
    }
    _st_adbdd_field_ *fields = GetDOFields(detailDO);
    // The sums written further down are read from sumVal, which stays in the field list between
    // loads, so it has to start at 0.
    for (_st_adbdd_field_ *f = fields; f; f = f->next)
        f->sumVal = 0;
    // every row's cells made first, then written in one page call
    QList<QList<kp::html::HtmlCell>> rows;
    for (int n = 0;; ++n) {
        const bool fromRs = !rs.IsEOF();
        // Goes on until the records are used up and the default number of rows is reached: 2
        // records with a default of 5 give 5 rows, the last 3 blank.
        if (!fromRs && n >= emptyRows)
            break;
        QString html;
        view->m_mdUtil.GetInputDetailRowsHtml(html, int(detailDO), quint16(n), 0, fromRs ? &rs : nullptr,
                                              fromRs ? int(srcDO) : 0, false);
        if (fromRs)
            rs.MoveNext();
        rows.append(ParseRowCells(html));
    }
    const int n = rows.isEmpty() ? 0 : doc->insertRows(table, 1, rows);
    // If the page took none of the prepared rows, the sums and counters are left untouched.
    if (n == 0 && !rows.isEmpty())
        return;
    const _st_adbdd_do_ *blk = GetDOBlock(detailDO);
    if (blk && blk->hasSum == QLatin1String("1")) {
        // If the sum row comes back with cells it is added at the end of the table; otherwise the
        // totals go into the "_sum" controls already on the page.
        const QString sumRow = GetSumRowHtml(detailDO, 1);
        if (sumRow.contains(QLatin1String("<td"))) {
            doc->insertRows(table, -1, {ParseRowCells(sumRow)});
        } else {
            for (const _st_adbdd_field_ *f = fields; f; f = f->next) {
                if (!f->dataType.contains(QLatin1String("|sum")) && !f->dataType.contains(QLatin1String("|capsSum")))
                    continue;
                const QString name = f->fldName + QStringLiteral("_sum");
                const QString v = QString::asprintf("%f", f->sumVal);
                // oldValue and value get the same text, so the new total does not look like a
                // change by the user.
                SetHtmlElemAttr(name, doc, QStringLiteral("oldValue"), v);
                SetHtmlElemAttr(name, doc, QStringLiteral("value"), v);
            }
        }
    }
    const QString count = QString::number(n);
    // The new rows are numbered from 0 without gaps, so the row count and the row index limit are
    // the same number.
    SetHtmlElemAttr(kpdt::RowCount(detailDO), doc, QStringLiteral("value"), count);
    SetHtmlElemAttr(kpdt::MaxRowIdx(detailDO), doc, QStringLiteral("value"), count);
    // The earlier rows were all replaced, so "all" stands here instead of single ids.
    SetHtmlElemAttr(kpdt::DeletedRowsID(detailDO), doc, QStringLiteral("value"), QStringLiteral("all"));
    if (hooker) {
        QStringList in, out;
        // Runs last, when rows, sums and counters are in place.
        hooker->CommonProc(QStringLiteral("afterAutoLoad"), in, out);
    }
}

void KP_BillAutoLoadAssist(CMainDetailView *view, const QString &command)
{
    kp::html::HtmlDocument *doc = view->GetHtmlDocument();
    if (!doc)
        return;
    QString text = command.mid(6);
    const qsizetype cut = text.indexOf(kAlCut);
    if (cut >= 0)
        text.truncate(cut);
    // "12,3" means data object 12 and 3 rows. A negative count is accepted and simply gives no
    // passes of the loop.
    static const QRegularExpression re(QStringLiteral("^(\\d+),(-?\\d+)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return;
    bool ok = false;
    const quint32 doid = m.captured(1).toUInt(&ok);
    const int rows = m.captured(2).toInt();
    // The pattern admits digits of any length, so a number too large for 32 bits is caught here.
    if (!ok)
        return;
    // Goes row by row and, within a row, in the order of the field list, so a handler sees what
    // the earlier ones have set.
    for (int r = 0; r < rows; ++r)
        for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next)
            CHtmlUtil::CallJScript(doc, QStringLiteral("CallCtrlEventMethod"),
                                   {kpdt::RowCtrl(f->fldName, r), QStringLiteral("onchange")});
}
