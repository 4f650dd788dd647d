// The statistics view's commands on its lists: opening the bill behind a row, printing and export.
#include "core/views/LVStatView.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpFrame.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "core/forms/HtmlUtil.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/DlgExportQryData.h"

namespace {
// The value of "name=" in a "detailDO=|...|" setting text, up to the next ";".
QString lvcSetting(const QString &text, const char *name)
{
    // The name passed in carries its own "=", so the value starts right behind it. In
    // "do=T1;idCol=2" the name "do=" gives from 3 and end 5, hence "T1"; the last setting has no
    // ";" and runs to the end of the text.
    const QString key = QLatin1String(name);
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype from = at + key.size();
    const qsizetype end = text.indexOf(u';', from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

bool lvcCustomView(const _VIEW_ATTR_ &va) { return va.viewKind != -1 && (va.flags & KP_DOF_CUSTOM); }

// The key condition of the row's record in the level's object.
QString lvcKeyCdtn(quint32 doid, const QString &rowId)
{
    QString cdtn;
    GetIDColsCdtn(GetDOSelectClause(doid, false), doid, rowId, cdtn);
    return cdtn;
}
} // namespace

// Finds the table and record key of the bill behind a row from the "detailDO=|...|" attribute of
// the level's object. Whatever the attribute leaves open is read from the row's record in the
// object's update table. Test the result before using the outputs: key may already be filled when
// the table lookup fails and 0 is returned.
int KP_StatBillTarget(quint32 levelDO, CAdvListCtrl *list, int row, QString &table, QString &key)
{
    table.clear();
    key.clear();
    if (!list || row < 0)
        return 0;
    KP_CoreEnsureDOLoaded(levelDO);
    const _st_adbdd_do_ *blk = GetDOBlock(levelDO);
    if (!blk)
        return 0;
    // The total row has no record behind it: with 10 items, row 9 is refused.
    if (blk->hasSum.startsWith(u'1') && row == list->GetItemCount() - 1)
        return 0;
    const qsizetype at = blk->doAttrs.indexOf(QLatin1String("detailDO=|"));
    if (at < 0)
        return 0;
    // 10 is the length of "detailDO=|", so the value runs from there to the closing bar, or to the
    // end of the text if there is none.
    const qsizetype from = at + 10;
    const qsizetype end = blk->doAttrs.indexOf(u'|', from);
    const QString value = end < 0 ? blk->doAttrs.mid(from) : blk->doAttrs.mid(from, end - from);
    table = lvcSetting(value, "do=");
    QString col = value.contains(QLatin1String("idCol=")) ? lvcSetting(value, "idCol=") : QString();
    if (col.isEmpty())
        if (const _st_adbdd_field_ *f = GetDOFields(levelDO))
            col = f->fldName;
    // "idCol=3" means column 3 of the list, whose text is the key. Zero, a negative number or any
    // other text is taken as a field name and queried by row ID further down.
    bool numeric = false;
    const int n = col.toInt(&numeric);
    const QString rowId = list->GetRowID(row);
    const QString upd = GetDOUpdTable(levelDO);
    CKpRs rs;
    if (numeric && n > 0) {
        key = list->GetItemText(row, n);
        if (!table.isEmpty())
            return 1;
        if (rowId.isEmpty())
            return 0;
        if (!rs.GetRs(QStringLiteral("select [tblName] from [%1] where %2").arg(upd, lvcKeyCdtn(levelDO, rowId))) ||
            rs.IsEOF())
            return 0;
        rs.GetFldVal(short(0), table);
        return 1;
    }
    if (rowId.isEmpty())
        return 0;
    if (!table.isEmpty()) {
        if (!rs.GetRs(QStringLiteral("select [%1] from [%2] where %3").arg(col, upd, lvcKeyCdtn(levelDO, rowId))) ||
            rs.IsEOF())
            return 0;
        rs.GetFldVal(short(0), key);
        return 1;
    }
    // Key and table come from one query here; the order of the select list fixes the field indexes
    // 0 and 1 read below.
    if (!rs.GetRs(QStringLiteral("select [%1],[tblName] from [%2] where %3").arg(col, upd, lvcKeyCdtn(levelDO, rowId))) ||
        rs.IsEOF())
        return 0;
    rs.GetFldVal(short(0), key);
    rs.GetFldVal(short(1), table);
    return 1;
}

void CLVStatView::OpenRowBill()
{
    // The level is the list that holds the keyboard focus, which is why the double-click handler
    // focuses its list before calling this method. Without a focused list nothing is opened.
    int level = -1;
    for (int i = 0; i < kStatLevelMax; ++i)
        if (m_lists[i] && m_lists[i]->hasFocus())
            level = i;
    if (level < 0)
        return;
    CAdvListCtrl *list = m_lists[level];
    const int row = list->GetSelectedItem();
    QString table, key;
    if (row < 0 || !KP_StatBillTarget(LevelDO(level), list, row, table, key))
        return;

    // Index 0 is left out of the search, so a target of 0 can stand for "not found". The loop
    // stops at the first object whose name matches, ignoring case.
    quint32 target = 0;
    const quint32 count = KP_GetDOCount();
    for (quint32 i = 1; i < count && !target; ++i) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(i);
        if (va && va->doName.compare(table, Qt::CaseInsensitive) == 0)
            target = i;
    }
    if (!target) {
        KP_FormInfoBox(QStringLiteral("无法根据表名 “%1” 得到 DOID ！ 请检查表名 “%1” 的来源").arg(table));
        return;
    }
    const _VIEW_ATTR_ &r = *KP_GetViewAttr(target);
    const bool custom = lvcCustomView(r);
    // A custom view needs right 0x01. For other views any one of the five bits listed is enough.
    bool allowed = custom;
    if (custom && !KP_HasDORight(r, 0x01))
        allowed = false;
    if (!custom)
        for (quint32 bit : {0x08u, 0x02u, 0x04u, 0x20u, 0x40u})
            allowed = allowed || KP_HasDORight(r, bit);
    if (!allowed) {
        KP_FormInfoBox(QStringLiteral("您没有查看该单据的权限"));
        return;
    }
    CKpFrame *frame = CKpFrame::instance();
    if (!frame)
        return;
    _stViewOpenParam p;
    p.requester = window();
    // A key longer than the record-key slot would open another record: refused.
    if (!custom) {
        if (key.size() >= _stViewOpenParam::kRecordKeyLen) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("统计“%1”：单据编号“%2”超过 63 个字符，未打开").arg(KP_GetViewAttr(m_nDOID)->caption, key));
            return;
        }
        p.SetRecordKey(key);
    }
    frame->ProcDOCmdEx(target, &p);
    if (!custom)
        return;
    // A custom view gets its key after opening, as a condition on the form that is now active: key
    // "A12" becomes "billID|=|A12". Other views received it in the open parameters.
    if (CKpChildFrame *child = frame->ActiveChildFrame())
        if (CKpDOView *v = KP_DOViewOf(child->GetView()); v && v->ViewFamily() == KP_VF_FORM) {
            v->m_stOpenParam.SetNavCondition(QStringLiteral("billID|=|%1").arg(key));
            v->OnNav();
        }
}

void CLVStatView::OnFileSave()
{
    // Acts only while the page's currMode element holds "input"; on the result page saving does
    // nothing.
    kp::html::HtmlDocument *doc = GetHtmlDocument();
    if (doc && GetHtmlElemAttr(QStringLiteral("currMode"), doc, QStringLiteral("value")) == QLatin1String("input"))
        CHtmlUtil::CallJScript(doc, QStringLiteral("onStat"), {QStringLiteral("1"), QStringLiteral("1")});
}

void CLVStatView::OnStatPrint()
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    if (!va || !KP_HasDORight(*va, 0x20))
        return;
    if (!m_lists[0] || m_lists[0]->GetItemCount() == 0) {
        KP_FormInfoBox(QStringLiteral("没有要打印的数据"));
        return;
    }
    // Freed and nulled before the options run, so that leaving them early cannot leave a dangling
    // pointer to be deleted again next time.
    delete[] m_pPrintBuf;
    m_pPrintBuf = nullptr;
    if (!RunListPrintOptions(m_nDOID, m_lists, this))
        return;
    _stStatPrintParam &sp = m_stStatPrintParam;
    // The table printed alone, or the upper one of two, must have rows.
    const int table = sp.singleTable ? sp.lastTable : sp.firstTable;
    // Table numbers count from 1 and lists from 0: table 2 is m_lists[1]. A number out of range
    // ends in the same message as an empty list.
    CAdvListCtrl *first = table >= 1 && table <= kStatLevelMax ? m_lists[table - 1] : nullptr;
    if (!first || first->GetItemCount() == 0) {
        KP_FormInfoBox(QStringLiteral("没有要打印的数据"));
        return;
    }
    // Kept so that the lower levels can be reloaded for this row after the job; -1 means there is
    // nothing to restore.
    m_nPrintRow = sp.singleTable ? -1 : first->GetSelectedItem();
    RunPrintJob(sp.preview, qMax(1, sp.setup.defCount));
    // The levels under the upper table show the selected row's rows again.
    if (!sp.singleTable && m_nPrintRow != -1)
        LoadStatLevelList(sp.firstTable - 1, m_nPrintRow);
}

void CLVStatView::OnStatExport()
{
    CExpQDParam p;
    p.nFileDOIdx = int(m_nDOID);
    p.nDOIdx = int(m_nSrcDOID);
    p.pLists = m_lists;
    // The dialog works on the view's own lists and on the local p, which outlives it because
    // exec() returns before either is destroyed.
    CDlgExportQryData dlg(&p, nullptr);
    dlg.exec();
}

int KP_LoadStatLevelList(QWidget *statView, int level, int row)
{
    // The cast yields null for a widget of another class, and the answer is then 0.
    auto *v = qobject_cast<CLVStatView *>(statView);
    return v ? v->LoadStatLevelList(level, row) : 0;
}
