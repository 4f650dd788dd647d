#include "core/views/MainDetailUtil.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "platform/html/HtmlDocument.h"

using kp::html::escapeHtmlAttr;
using kp::html::escapeHtmlText;

namespace {

bool mdIsBillAttach(int doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doid));
    return va && va->doName.compare(kpdt::BillAttachDO, Qt::CaseInsensitive) == 0;
}

bool mdIsOperator(const _st_adbdd_field_ *f)
{
    return f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0;
}

QString mdImage(const char *name)
{
    return g_strAppPath + QStringLiteral("\\interface\\image\\") + QLatin1String(name);
}

// The formula handlers of a detail control: the change handler always, the key handler when editable.
struct MdFormula {
    QString onChange, onKeyUp;
};

MdFormula mdFormula(int n, const _st_adbdd_field_ *f, const QString &suffix, bool editable, QString &script)
{
    MdFormula out;
    QString calc, prec;
    FormulaCtx ctx;
    ctx.suffix = &suffix;
    GetFormulaJs(calc, quint32(n), f, prec, script, ctx);
    const QString c = kprow::JsArg(calc), p = kprow::JsArg(prec), d = QString::number(n);
    out.onChange = QStringLiteral(" onchange='CalcFormulas(this,\"%1\",%2,\"%3\")'  ondragstart='window.event.dataTransfer.effectAllowed"
                                  " = \"copy\"' ondrop='this.focus();'")
                       .arg(c, d, p);
    if (editable)
        out.onKeyUp = QStringLiteral(" onKeyUp='onFormulaKeyUp(frmMain,this,event,\"%1\",%2,\"%3\")' ").arg(c, d, p);
    return out;
}

// The attachment cell of a detail row.
QString mdAttachCell(const QString &ctrl, const QString &d, const QString &recId, const QString &column)
{
    return QStringLiteral("<td><input type=text name='") + ctrl + QStringLiteral("'doid='") + d + QStringLiteral("' ") + recId
           + column + QStringLiteral(" onmouseover=\"popMenu(this,'idAttMenu','horiMousePos')\" ")
           + QStringLiteral(" onmouseout=\"if(document.getElementById('idAttMenu').contains(event.toElement)){return;}"
                            "document.getElementById('idAttMenu').style.visibility='hidden'\" >\n</td>\n");
}

// Adds a row's value to the column total of a summed field.
void mdAddTotal(_st_adbdd_field_ *f, const QString &value)
{
    if (f->dataType.contains(QLatin1String("|sum")) || f->dataType.contains(QLatin1String("|capsSum")))
        f->sumVal += KP_Atof(value);
}

QString mdCheckLabel(const _st_adbdd_field_ *f)
{
    return kprow::MarkedCaption(f);
}

bool mdHasType(const _st_adbdd_field_ *f, const char *word)
{
    return f->dataType.contains(QLatin1String(word));
}

bool mdIsPrintOnlyType(const _st_adbdd_field_ *f)
{
    return f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0;
}

} // namespace

int KP_FindDetailQueryDO(int detailDO)
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(detailDO));
    if (!blk || blk->tableName.isEmpty())
        return 0;
    const QString name = QStringLiteral("v_") + blk->tableName + QStringLiteral("_dq");
    const quint32 count = KP_GetDOCount();
    for (quint32 i = 1; i < count; ++i) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(i);
        if (va && va->doName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return 0;
}

bool KP_IsMasterLinkField(int detailDO, const _st_adbdd_field_ *f)
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(detailDO));
    return blk && f && !f->fkCfg.isEmpty() && f->fkCfg == blk->dataSource;
}

QString CMainDetailUtil::GetDetailQueryMenuHtml(int dqDO)
{
    const QString m = QString::number(dqDO);
    return QStringLiteral("<div id='idDetailQuery_") + m + QStringLiteral("' name='idDetailQuery_") + m
           + QStringLiteral("' class='popMenuCss'  align='center'  style='width:103px;'  rootEle='detailQuery'>\n\t")
           + QStringLiteral("<a href='javascript:onClear(true);onDetailQuery(") + m
           + QStringLiteral(",1,1)'>查询全部明细&nbsp;&nbsp;</a>\n\t") + QStringLiteral("<a href='javascript:onDetailQuery(") + m
           + QStringLiteral(",1,1)'>按条件查询明细</a>\n\t") + QStringLiteral("<a href='javascript:onDetailQuery(") + m
           + QStringLiteral(",1,0)'>高级明细查询&nbsp;&nbsp;</a>\n\t") + QStringLiteral("</div>\n\t\n\t");
}

QString CMainDetailUtil::GetDetailTableHtml(int mainDO, int detailDO, const QString &caption, int withRowLinks, int forInput)
{
    const int colspan = GetFormColsPerRow(quint32(mainDO));
    const _VIEW_ATTR_ *mainVa = KP_GetViewAttr(quint32(mainDO));
    const bool first = mainVa && mainVa->detailDO[0] == quint32(detailDO);
    const QString style = first ? QStringLiteral(" style='BORDER-top:1px solid; ' ") : QString();
    QString memo;
    bool useMemo = false;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(detailDO));
    if (va && va->hooker) {
        int onInput = 0, onModify = 0;
        if (va->hooker->GetSpeparatorMemo(memo, &onInput, &onModify, nullptr) == 1)
            useMemo = forInput == 1 ? onInput != 0 : onModify != 0;
    }
    const QString n = QString::number(detailDO);
    QString out = QStringLiteral("<tr><td  colspan=%1  class=tdSeparater ").arg(colspan) + style + u'>' + caption
                  + (useMemo ? memo : QString());
    if (withRowLinks == 1) {
        out += QStringLiteral("&nbsp;<a href='javascript:onAddRow_") + n + QStringLiteral("()' id=a_addRow><img src='")
               + mdImage("addRow16.gif") + QStringLiteral("' border=0 alt='增加行 ' align='absmiddle'></a>");
        out += QStringLiteral("&nbsp;&nbsp;<a href='javascript:onDeleteRow(")
               + (forInput == 1 ? QStringLiteral("true") : QStringLiteral("false")) + u',' + n
               + QStringLiteral(")' id=a_deleteRow><img src='") + mdImage("deleteRow16.gif")
               + QStringLiteral("' border=0 alt='删除行 ' align='absmiddle'></a>");
    }
    if (forInput != 1)
        return out;
    const int m = KP_FindDetailQueryDO(detailDO);
    if (m) {
        out += QStringLiteral("&nbsp;&nbsp;<a href='#' id=detailQuery onMouseover=\"popMenu(this, 'idDetailQuery_%1','center')\"><img src='")
                   .arg(m)
               + mdImage("detail16.gif") + QStringLiteral("' border=0 align='absmiddle'></a>");
        out += QStringLiteral("</td>") + GetDetailQueryMenuHtml(m) + QStringLiteral("</tr>\n");
    }
    return out;
}

QString CMainDetailUtil::GetDetailTitleRowHtml(int mainDO, int detailDO, int readOnlyTable, bool batchPage, int forModify)
{
    Q_UNUSED(mainDO);
    const QString n = QString::number(detailDO);
    QString out = QStringLiteral("<tr><td><table id=") + kpdt::DataTable(quint32(detailDO));
    if (readOnlyTable == 1)
        out += QStringLiteral(" border=1px width='100%' border=0 borderColor=#555555 cellPadding=5 align=center style='table-layout:fixed'><tbody>\n");
    else
        out += QStringLiteral(" border=1px width='100%' border=0 borderColor=#555555 cellPadding=5 align=center style='table-layout:fixed'"
                              "  onClick='recCurrRowIdx(")
               + n + QStringLiteral(")'  ><tbody>\n");
    out += QStringLiteral("<tr>\n");
    const bool attach = mdIsBillAttach(detailDO);
    QList<const _st_adbdd_field_ *> shown;
    for (const _st_adbdd_field_ *f = GetDOFields(quint32(detailDO)); f; f = f->next) {
        if (f->keyType == u'1' || (!batchPage && KP_IsMasterLinkField(detailDO, f)) || kprow::IsHidden(f)
            || mdHasType(f, "image") || mdIsPrintOnlyType(f) || f->inputCtrl.contains(QLatin1String("|printonly|"))
            || (mdIsOperator(f) && !attach) || (batchPage && f->inputCtrl.contains(QLatin1String("qryHdn")))
            || (attach && kpdt::IsBillAttachLink(f->fldName)))
            continue;
        shown << f;
    }
    int total = 36;
    for (const _st_adbdd_field_ *f : shown)
        total += KP_Atoi(f->width);
    auto pct = [total](int w) { return total > 0 ? w * 100 / total : 0; };
    // the row number keeps its width (and its caption one line) beside fixed-width columns
    out += QStringLiteral("<td class=tdDTFieldName align=center width=%1% style='width:max(36px,calc(2em + 6px))'>序号</td>\n").arg(pct(36));
    const KpFormEnv env = KP_FormEnv();
    const _st_adbdd_field_ *so = env.soDOID ? GetDOFields(env.soDOID) : nullptr;
    const QString marker = forModify == 1 ? QStringLiteral("|updRO|") : QStringLiteral("|inpRO|");
    for (const _st_adbdd_field_ *f : shown) {
        QString text = kp::html::escapeHtmlText(f->fldCNName);
        bool ro = f->inputCtrl.contains(QLatin1String("|readonly|")) || f->inputCtrl.contains(marker);
        if (batchPage && so && env.soDOID && g_arrSOSelList.size() == 2
            && (f->fldName.compare(so->fldName, Qt::CaseInsensitive) == 0
                || (so->next && f->fldName.compare(so->next->fldName, Qt::CaseInsensitive) == 0)))
            ro = true;
        if (readOnlyTable == 0 && !ro) {
            text = kprow::MarkedCaption(f);
            const QString &t = f->dataType;
            if (!f->fkCfg.isEmpty() || kprow::Starts(t, "datetime") || kprow::Starts(t, "date") || kprow::Starts(t, "endDate")
                || kprow::Starts(t, "time") || kprow::Starts(t, "month"))
                text = QStringLiteral("<a href='javascript:onDetailFk(%1,\"%2\")'>%3</a>").arg(n, f->fldName, text);
        }
        // a fixed-width value takes its configured width in pixels, widened to its whole text (the
        // input's padding and border beside the characters); the other columns share the rest
        const int w = KP_Atoi(f->width);
        const int p = pct(w);
        const int chars = kprow::FixedValueChars(f);
        const QString least = chars ? QStringLiteral(" style='width:max(%1px,calc(%2ch + 8px))'").arg(w).arg(chars) : QString();
        out += QStringLiteral("<td class=tdDTFieldName align=center width=%1%%2 id='tdfn_").arg(p).arg(least) + f->fldName
               + QStringLiteral("'>") + text + QStringLiteral("</td>\n");
    }
    out += QStringLiteral("</tr>\n");
    return out;
}

QString &CMainDetailUtil::GetInputDetailRowsHtml(QString &out, int detailDO, quint16 row, int readOnlyRow, CKpRs *rs, int rsDO,
                                                 bool batchPage)
{
    const QString suffix = kpdt::RowSuffix(row);
    const QString rowNo = QString::number(int(row) + 1);
    const QString d = QString::number(detailDO);
    const bool attach = mdIsBillAttach(detailDO);
    const KpFormEnv env = KP_FormEnv();
    const _st_adbdd_field_ *so = env.soDOID ? GetDOFields(env.soDOID) : nullptr;
    const bool oneBranch = env.soDOID && so && g_arrSOSelList.size() == 2;
    const QString hover = kprow::Hover(quint32(detailDO));
    QString discard;
    out += QStringLiteral("<tr><td class='tdDTFieldName'>") + rowNo + QStringLiteral("</td>\n");
    int k = 0;
    for (_st_adbdd_field_ *f = GetDOFields(quint32(detailDO)); f; f = f->next) {
        const QString &ctrl = f->inputCtrl;
        if (f->keyType == u'1' || (!batchPage && KP_IsMasterLinkField(detailDO, f)) || (mdIsOperator(f) && !attach)
            || mdHasType(f, "image") || mdIsPrintOnlyType(f) || ctrl.contains(QLatin1String("|printonly|"))
            || (attach && kpdt::IsBillAttachLink(f->fldName)))
            continue;
        const QString &name = f->fldName;
        const QString ctrlName = name + suffix;
        bool ro = readOnlyRow == 1 || ctrl.contains(QLatin1String("|inpRO|")) || ctrl.contains(QLatin1String("|readonly|"));
        QString value = GetFieldDefVal(f);
        if (!ro && batchPage && oneBranch
            && (name.compare(so->fldName, Qt::CaseInsensitive) == 0
                || (so->next && name.compare(so->next->fldName, Qt::CaseInsensitive) == 0))) {
            if (quint32(detailDO) == env.soDOID)
                value.clear();
            else
                ro = true;
        }
        const bool pwd = kprow::Starts(ctrl, "password");
        QString esc = escapeHtmlAttr(value);
        QString oldValue = QStringLiteral(" oldValue='") + esc + QStringLiteral("' ");
        QString blur = QStringLiteral(" onblur=onInputBlur(this) ");
        if (rs && rsDO) {
            const bool userDO = (g_nUserDOID && quint32(rsDO) == g_nUserDOID) || (g_nRoleDOID && quint32(rsDO) == g_nRoleDOID);
            const _st_adbdd_field_ *src = nullptr;
            for (const _st_adbdd_field_ *g = GetDOFields(quint32(rsDO)); g && !src; g = g->next) {
                if (userDO && KP_IsSeparatorField(g))
                    break;
                if (g->fldName.compare(name, Qt::CaseInsensitive) == 0)
                    src = g;
            }
            QString v;
            if (src && rs->GetFldVal(src->fldName, v) && !v.isEmpty()) {
                // a stored password never goes into the page
                value = pwd ? QString() : KP_FormatStoredValue(f, v);
                esc = escapeHtmlAttr(value);
                oldValue = QStringLiteral(" oldValue=\"") + esc + QStringLiteral("\" ");
                mdAddTotal(f, value);
            }
        }
        if (pwd) {
            esc.clear();
            oldValue = QStringLiteral(" oldValue='' ");
        }
        QString keyH = QStringLiteral(" onKeyUp='onEnter(frmMain,this,event)' ");
        QString change;
        if (kprow::HasFormula(f)) {
            const MdFormula fm = mdFormula(detailDO, f, suffix, !ro, discard);
            change = fm.onChange;
            if (!ro)
                keyH = fm.onKeyUp;
        }
        const QString picker = ro ? QString() : kprow::PickerAttr(f, ctrlName, quint32(detailDO));
        QString fk;
        if (!ro && !f->fkCfg.isEmpty()) {
            fk = kprow::FkPicker(quint32(detailDO));
            blur = kprow::FkBlur(quint32(detailDO));
        }
        const QString extra = QStringLiteral(" kpExtAttr='") + escapeHtmlAttr(GetFieldExtAttr(f)) + QStringLiteral("' ")
                              + QStringLiteral(" tt='") + escapeHtmlAttr(GetFieldTipText(quint32(detailDO), f)) + QStringLiteral("' ");
        const QString column = QStringLiteral(" colIdx='%1' ").arg(k);
        ++k;
        const QString tail = QStringLiteral(" doid='") + d + QStringLiteral("' rowIdx='") + rowNo + u'\'' + column + extra;
        const bool hidden = kprow::IsHidden(f);
        int rows = 0;
        GetTextareaCols(f, rows);
        const bool textarea = kprow::Starts(ctrl, "textarea");
        if (batchPage && (ctrl.contains(QLatin1String("hidden")) || ctrl.contains(QLatin1String("qryHdn")))) {
            out += QStringLiteral("<input  type=hidden name=") + ctrlName + QStringLiteral(" maxLength=") + f->length
                   + QStringLiteral(" value=\"") + esc + QStringLiteral("\"  doid='") + d + QStringLiteral("' ") + oldValue + change
                   + extra + QStringLiteral(">\n");
            --k;
        } else if (ro && hidden) {
            out += QStringLiteral("<input  type=hidden  name=") + ctrlName + QStringLiteral(" value=\"") + esc
                   + QStringLiteral("\" onFocus='onInputFocus(this)' ") + oldValue + change + QStringLiteral(" readonly") + tail
                   + QStringLiteral(">\n");
            --k;
        } else if (ro && textarea) {
            out += QStringLiteral("<td style='height:%1;'><textarea rows=%2 name=").arg(rows * 18).arg(rows) + ctrlName
                   + QStringLiteral(" style='color: #686868' ") + change + QStringLiteral(" readonly") + tail + u'>'
                   + escapeHtmlText(value) + QStringLiteral("</textarea></td>\n");
        } else if (ro) {
            out += QStringLiteral("<td><input  type=text") + hover + QStringLiteral(" name=") + ctrlName
                   + QStringLiteral(" style='color: #686868;text-align:") + f->align + QStringLiteral("' value=\"") + esc
                   + QStringLiteral("\" onFocus='onInputFocus(this)' ") + oldValue + blur + change + QStringLiteral(" readonly") + tail
                   + QStringLiteral("></td>\n");
        } else if (hidden) {
            out += QStringLiteral("<input  type=hidden name=") + ctrlName + QStringLiteral(" maxLength=") + f->length
                   + QStringLiteral(" value=\"") + esc + QStringLiteral("\"\tdoid='") + d + QStringLiteral("' ") + oldValue + change
                   + extra + QStringLiteral(">\n");
            --k;
        } else if (kprow::Starts(ctrl, "checkbox")) {
            const bool ticked = !value.isEmpty() && value != QLatin1String(".");
            out += QStringLiteral("<td style='align:center'><input type=") + ctrl + hover + QStringLiteral(" name=") + ctrlName
                   + (ticked ? QStringLiteral(" value=\"") + esc + QStringLiteral("\" checked onclick='onClickCheck(this,")
                             : QStringLiteral(" value='.' onclick='onClickCheck(this,"))
                   + f->attrText + QStringLiteral(")'") + tail + u'>' + mdCheckLabel(f) + QStringLiteral("</td>\n");
        } else if (f->selType.contains(QLatin1String("fixed|"))) {
            out += QStringLiteral("<td>\n")
                   + GetSelectCtrlHtml(f, quint32(detailDO), value, QStringLiteral("width:100%;"), suffix,
                                       QStringLiteral("rowIdx='") + rowNo + u'\'' + column, fk)
                   + QStringLiteral("\n</td>\n");
        } else if (textarea) {
            out += QStringLiteral("<td style='height:%1;'><textarea rows=%2").arg(rows * 18).arg(rows) + hover + QStringLiteral(" name=")
                   + ctrlName + QStringLiteral(" maxLength=") + f->length + u' ' + oldValue + QStringLiteral("  onFocus='onInputFocus(this)' ")
                   + blur + change + picker + fk + tail + u'>' + escapeHtmlText(value) + QStringLiteral("</textarea></td>\n");
        } else if (mdHasType(f, "attach")) {
            out += mdAttachCell(ctrlName, d, QStringLiteral("recId='' "), column);
        } else {
            out += (pwd ? QStringLiteral("<td><input type=password style='text-align:") + f->align + QStringLiteral("' type=text")
                        : QStringLiteral("<td><input style='text-align:") + f->align + QStringLiteral("' type=text") + hover)
                   + QStringLiteral(" name=") + ctrlName + QStringLiteral(" maxLength=") + f->length + QStringLiteral(" value=\"") + esc
                   + QStringLiteral("\" ") + oldValue + QStringLiteral("  onFocus='onInputFocus(this)' ") + blur + keyH + change
                   + picker + fk + tail + QStringLiteral("></td>\n");
        }
    }
    out += QStringLiteral("</tr>\n\n");
    return out;
}

QString &CMainDetailUtil::GetModifyDetailRowsHtml(QString &out, int detailDO, CKpRs &rs, quint16 row, int readOnlyTable,
                                                  QString &script)
{
    const QString suffix = kpdt::RowSuffix(row);
    const QString rowNo = QString::number(int(row) + 1);
    const QString d = QString::number(detailDO);
    const bool attach = mdIsBillAttach(detailDO);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(detailDO));
    _st_adbdd_field_ *head = GetDOFields(quint32(detailDO));
    const QString hover = kprow::Hover(quint32(detailDO));
    QString key;
    if (head)
        rs.GetFldVal(head->fldName, key);
    bool rowRO = false;
    if (va && va->hooker) {
        QStringList in{key}, res;
        rowRO = va->hooker->CommonProc(KpHookCmd::isDetRecUpdRO, in, res) != 0;
    }
    out += rowRO ? QStringLiteral("<tr isRecUpdRO='1' id='%1'>\n").arg(kpdt::ReadOnlyRowId(row)) : QStringLiteral("<tr>\n");
    out += QStringLiteral("<td class='tdDTFieldName'>") + rowNo + QStringLiteral("</td>\n");
    const QString escKey = escapeHtmlAttr(key);
    QString keyInput = head ? QStringLiteral("<input type=hidden KPIsIDField='1' value=\"%1\" name=\"%2\">\n")
                                  .arg(escKey, kpdt::RowCtrl(head->fldName, row))
                            : QString();
    const QString recId = QStringLiteral(" recId='%1' ").arg(escKey);
    auto takeKey = [&keyInput]() {
        QString k = keyInput;
        keyInput.clear();
        return k;
    };
    int k = 0;
    for (_st_adbdd_field_ *f = head ? head->next : nullptr; f; f = f->next) {
        const QString &ctrl = f->inputCtrl;
        if (mdIsPrintOnlyType(f) || ctrl.contains(QLatin1String("|printonly|")) || f->keyType == u'1'
            || KP_IsMasterLinkField(detailDO, f) || mdHasType(f, "image") || (mdIsOperator(f) && !attach)
            || (attach && kpdt::IsBillAttachLink(f->fldName)))
            continue;
        const QString &name = f->fldName;
        const QString ctrlName = name + suffix;
        const bool isAttach = mdHasType(f, "attach");
        QString stored;
        if (!isAttach)  // attachments are files of their own, not values of the row
            rs.GetFldVal(name, stored);
        const bool pwd = kprow::Starts(ctrl, "password");
        // a password's stored digest never goes into the page
        const QString value = pwd ? QString() : KP_FormatStoredValue(f, stored);
        mdAddTotal(f, value);
        const QString v = escapeHtmlAttr(value);
        const QString oldValue = QStringLiteral(" oldValue=\"") + v + QStringLiteral("\" ");
        const bool ro = readOnlyTable == 1 || rowRO || ctrl.contains(QLatin1String("|updRO|")) || ctrl.contains(QLatin1String("|readonly|"));
        QString keyH = QStringLiteral(" onKeyUp='onEnter(frmMain,this,event)' ");
        QString change;
        if (readOnlyTable == 0 && kprow::HasFormula(f)) {
            const MdFormula fm = mdFormula(detailDO, f, suffix, !ro, script);
            change = fm.onChange;
            if (!ro)
                keyH = fm.onKeyUp;
        }
        QString blur = QStringLiteral(" onblur=onInputBlur(this) ");
        const QString picker = ro ? QString() : kprow::PickerAttr(f, ctrlName, quint32(detailDO));
        QString fk;
        if (!ro && !f->fkCfg.isEmpty()) {
            fk = kprow::FkPicker(quint32(detailDO));
            blur = kprow::FkBlur(quint32(detailDO));
        }
        const QString extra = QStringLiteral(" kpExtAttr='") + escapeHtmlAttr(GetFieldExtAttr(f)) + QStringLiteral("' ")
                              + QStringLiteral(" tt='") + escapeHtmlAttr(GetFieldTipText(quint32(detailDO), f)) + QStringLiteral("' ");
        const QString column = QStringLiteral(" colIdx='%1' ").arg(k);
        ++k;
        const QString tail = QStringLiteral("   doid='") + d + QStringLiteral("' rowIdx='") + rowNo + u'\'' + column;
        const bool hidden = kprow::IsHidden(f);
        int rows = 0;
        GetTextareaCols(f, rows);
        const bool textarea = kprow::Starts(ctrl, "textarea");
        if (ro && hidden) {
            out += takeKey() + QStringLiteral("<input  type=hidden name=") + ctrlName + QStringLiteral(" maxLength=") + f->length
                   + change + QStringLiteral(" value=\"") + v + QStringLiteral("\"  doid='") + d + QStringLiteral("' ") + oldValue + extra
                   + QStringLiteral(">\n");
            --k;
        } else if (isAttach && !hidden) {
            out += mdAttachCell(ctrlName, d, recId, column);
        } else if (ro && textarea) {
            out += QStringLiteral("<td style='height:%1;'>").arg(rows * 18) + takeKey() + QStringLiteral("<textarea rows=%1 name=").arg(rows)
                   + ctrlName + QStringLiteral(" style='color: #686868' ") + change + tail + QStringLiteral(" readonly ") + extra + u'>'
                   + escapeHtmlText(value) + QStringLiteral("</textarea></td>\n");
        } else if (ro) {
            out += QStringLiteral("<td>") + takeKey() + QStringLiteral("<input type=text") + hover + QStringLiteral("  name=") + ctrlName
                   + change + QStringLiteral("  style='color: #686868;text-align:") + f->align + u'\'' + oldValue
                   + QStringLiteral(" value=\"") + v + QStringLiteral("\" onFocus='onInputFocus(this)'  readonly  doid='") + d
                   + QStringLiteral("' rowIdx='") + rowNo + u'\'' + column + blur + extra + QStringLiteral("></td>\n");
        } else if (hidden) {
            out += takeKey() + QStringLiteral("<input\ttype=hidden name=") + ctrlName + QStringLiteral(" maxLength=") + f->length + change
                   + QStringLiteral(" value=\"") + v + QStringLiteral("\"  doid='") + d + QStringLiteral("' ") + oldValue + extra
                   + QStringLiteral(">\n");
        } else if (kprow::Starts(ctrl, "checkbox")) {
            // an empty stored value is an unset box, like "."
            const bool ticked = !value.isEmpty() && value != QLatin1String(".");
            out += QStringLiteral("<td style='align:center'>") + takeKey() + QStringLiteral("<input type=") + ctrl + hover
                   + QStringLiteral(" name=") + ctrlName + QStringLiteral(" value=\"") + v + QStringLiteral("\" onclick='onClickCheck(this,")
                   + f->attrText + QStringLiteral(")' ") + (ticked ? QStringLiteral("checked") : QString()) + tail + extra + u'>'
                   + mdCheckLabel(f) + QStringLiteral("</td>\n");
        } else if (f->selType.contains(QLatin1String("fixed|"))) {
            out += QStringLiteral("<td>\n") + takeKey()
                   + GetSelectCtrlHtml(f, quint32(detailDO), value, QStringLiteral("width:100%;"), suffix,
                                       QStringLiteral("rowIdx='") + rowNo + u'\'' + column, fk)
                   + QStringLiteral("\n</td>\n");
        } else if (textarea) {
            out += QStringLiteral("<td style='height:%1;'>").arg(rows * 18) + takeKey() + QStringLiteral("<textarea rows=%1").arg(rows) + hover
                   + QStringLiteral(" name=") + ctrlName + QStringLiteral(" maxLength=") + f->length
                   + QStringLiteral(" onFocus='onInputFocus(this)' ") + blur + change + picker + fk + oldValue + tail + extra + u'>'
                   + escapeHtmlText(value) + QStringLiteral("</textarea></td>\n");
        } else {
            out += QStringLiteral("<td>") + takeKey()
                   + (pwd ? QStringLiteral("<input type=password style='text-align:") + f->align + QStringLiteral("' type=text")
                          : QStringLiteral("<input style='text-align:") + f->align + QStringLiteral("' type=text") + hover)
                   + QStringLiteral(" name=") + ctrlName + QStringLiteral(" maxLength=") + f->length
                   + QStringLiteral(" onFocus='onInputFocus(this)' ") + blur + keyH + change + picker + fk + QStringLiteral(" value=\"")
                   + v + QStringLiteral("\" ") + oldValue + tail + extra + QStringLiteral("></td>\n");
        }
    }
    // a row of attachments only still carries its key
    out += keyInput + QStringLiteral("</tr>\n");
    return out;
}
