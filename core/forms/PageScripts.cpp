/*
 * Builds, as text, the scripts that form pages carry: adding a row, checking fields before a save
 * or query, sending commands and tracking edits. A data object's field list drives the row and
 * check scripts. Commands leave the page through window.navigate as a command word with its
 * arguments. The save script ends with the common commands, some of which call the checks written
 * before them. Edit tracking shares kpFormSnap, kpFormInit and kpFormBeforeClear on the page's
 * window, so the snapshot must be kept before a change can be detected or the initial state
 * brought back.
 */
#include "core/forms/PageScripts.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "platform/html/HtmlDocument.h"

using kp::html::escapeHtmlAttr;
using kp::html::escapeHtmlText;
using kp::html::escapeJsString;

namespace {

// Stand-ins for the row index inside a control's markup, replaced once the markup is a script string.
constexpr char16_t kPscRow = u'\uE000';   // maxRowIdx
constexpr char16_t kPscRow1 = u'\uE001';  // maxRowIdx+1

// Markup as the contents of a double-quoted script string, the row stand-ins turned into script.
QString pscJsMarkup(const QString &markup)
{
    QString o;
    o.reserve(markup.size() + 32);
    for (qsizetype i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        switch (c.unicode()) {
        case '\\': o += QLatin1String("\\\\"); break;
        case '"': o += QLatin1String("\\\""); break;
        case '\n': o += QLatin1String("\\n"); break;
        case '\r': o += QLatin1String("\\r"); break;
        // Older script engines treat U+2028 and U+2029 as line ends, which would break off a
        // string literal, so both are written as escapes.
        case 0x2028: o += QLatin1String("\\u2028"); break;
        case 0x2029: o += QLatin1String("\\u2029"); break;
        case kPscRow: o += QLatin1String("\"+maxRowIdx+\""); break;
        case kPscRow1: o += QLatin1String("\"+(maxRowIdx+1)+\""); break;
        case '<':
            // A closing script tag ends the script block even inside a string literal. Writing the
            // slash as an escaped slash hides it from the HTML parser and leaves the string's
            // value unchanged; the extra step of i skips the slash already written.
            if (markup.mid(i + 1, 7).compare(QLatin1String("/script"), Qt::CaseInsensitive) == 0) {
                o += QLatin1String("<\\/");
                ++i;
                break;
            }
            [[fallthrough]];
        default: o += c;
        }
    }
    return o;
}

// A plain, case-sensitive substring test. Words given with bars, such as |readonly|, match only an
// entry that has a bar on both sides; words without bars match anywhere in the text.
bool pscHas(const QString &text, const char *word)
{
    return text.contains(QLatin1String(word));
}

bool pscIsOperator(const _st_adbdd_field_ *f)
{
    return f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0;
}

// True for a field whose foreign key setting equals the data source of its own block. The empty
// test matters: without it, a field with no foreign key would match a block with an empty data
// source.
bool pscIsMasterLink(quint32 n, const _st_adbdd_field_ *f)
{
    const _st_adbdd_do_ *blk = GetDOBlock(n);
    return blk && !f->fkCfg.isEmpty() && f->fkCfg == blk->dataSource;
}

bool pscIsBillAttach(quint32 n)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(n);
    return va && va->doName.compare(kpdt::BillAttachDO, Qt::CaseInsensitive) == 0;
}

// A caption for a single-quoted script string.
QString pscCap(const _st_adbdd_field_ *f)
{
    return escapeJsString(f->fldCNName);
}

// A datetime type is kept out although it begins with date, so it gets no date check. An endDate
// type counts as a date here, which is why pscQueryChecks has to test for endDate first.
bool pscIsDate(const QString &type)
{
    return (kprow::Starts(type, "date") && !kprow::Starts(type, "datetime")) || kprow::Starts(type, "endDate");
}

// Looks at the start of the type only, so options after the name, as in int|canBeNega, do not
// matter.
bool pscIsNumber(const QString &type)
{
    for (const char *w : {"int", "long", "float", "double", "money"})
        if (kprow::Starts(type, w))
            return true;
    return false;
}

// Ends an if block that the caller has opened and filled with its alert. It needs the script
// variable ctrl to hold the control being checked.
const QLatin1String kPscFocusClose("\t\t\t\tctrl.focus();\n\t\t\t\treturn false;\n\t\t\t}\n\n");
// Runs the onblur handler of the control that still has the focus, so that whatever the handler
// does to the value is done before the checks read it.
const QLatin1String kPscBlurActive("\t\tif( document.activeElement != null && document.activeElement.onblur != null ){\n"
                                   "\t\t\tdocument.activeElement.onblur();\n\t\t}\n");

// The fields the save checks leave out (common to the row and the query checks).
bool pscSkipCheck(const _st_adbdd_field_ *f)
{
    // The qryHdn mark is not tested here, because it hides a field on batch pages only;
    // pscRowChecks adds that case itself.
    const QString &t = f->dataType, &c = f->inputCtrl;
    return f->keyType == u'1' || t == QLatin1String("separater") || f->fldName.startsWith(QLatin1String("separater_"))
           || t == QLatin1String("printonly") || pscHas(c, "|printonly|") || pscIsOperator(f) || pscHas(c, "hidden")
           || pscHas(c, "inpHdn") || pscHas(t, "image") || pscHas(t, "attach");
}

// onSaveVerify_<n>(rowIdx) of one table.
QString pscRowChecks(quint32 n, bool detail, bool batch)
{
    // The function gets the suffix of the control names, not a number: '' for the master record
    // and '_0', '_1' and so on for rows. With '_0' the field qty is looked up as
    // document.frmMain.qty_0.
    QString s = QStringLiteral("\tfunction onSaveVerify_%1(rowIdx){\n").arg(n);
    s += QStringLiteral("\t\t\tvar ctrl;\n\t\t\tvar ctrlVal;\n\t\t\tvar ctrlValIntLen;/*字段值的整数部分位数*/\n");
    bool first = true;
    for (const _st_adbdd_field_ *f = GetDOFields(n); f; f = f->next) {
        const QString &t = f->dataType, &c = f->inputCtrl;
        // Besides the common exceptions, checkboxes hold no typed text to check. The link to the
        // master is left out on detail tables because GetAddRowJs writes no control for it.
        if (pscSkipCheck(f) || kprow::Starts(c, "checkbox") || (detail && pscIsMasterLink(n, f))
            || (batch && (pscHas(c, "hidden") || pscHas(c, "qryHdn"))))
            continue;
        const QString cap = pscCap(f);
        s += QStringLiteral("\t\t\tctrl = eval('document.frmMain.") + f->fldName + QStringLiteral("'+rowIdx);\n");
        // Only the first checked field is tested for null. The callers count through each index up
        // to the highest one, and an index without controls then passes as correct. Later fields
        // rely on this test, so it must stay ahead of the first use of ctrl.
        if (first)
            s += QLatin1String("\t\t\tif( ctrl == null){\n\t\t\t\treturn true;\n\t\t\t}\n");
        first = false;
        s += QStringLiteral("\t\t\tif( !checkLen(ctrl,'") + cap + QStringLiteral("') ){\n\t\t\t\treturn false;\n\t\t\t}\n");
        s += QStringLiteral("\t\t\tctrlVal = eval('document.frmMain.") + f->fldName + QStringLiteral("'+rowIdx+'.value');\n\n");
        // The order of the number checks matters: the first one turns away text that is not a
        // number, so the sign, decimal and digit checks that follow work on a numeric value. An
        // empty value passes them.
        if (pscIsNumber(t)) {
            s += QLatin1String("\t\t\tif( ctrlVal != '' && isNaN(ctrlVal) ){\n") + QStringLiteral("\t\t\t\talert('") + cap
                 + QStringLiteral("必须是数值！');\n") + kPscFocusClose;
            if (!pscHas(t, "|canBeNega"))
                s += QLatin1String("\t\t\tif( ctrlVal !='' && parseFloat(ctrlVal) < 0 ){\n") + QStringLiteral("\t\t\t\talert('") + cap
                     + QStringLiteral("不能是负数！');\n") + kPscFocusClose;
            if (kprow::Starts(t, "int") || kprow::Starts(t, "long")) {
                s += QLatin1String("\t\t\tif( ctrlVal.indexOf('.') >= 0 ){\n") + QStringLiteral("\t\t\t\talert('") + cap
                     + QStringLiteral("必须是整数！');\n") + kPscFocusClose;
            } else {
                // A precision of 10,2 gives p=10 and sc=2, which allows 2 decimals and 8 integer
                // digits. Without a comma sc stays 0. With no precision at all, the field length
                // serves as the number of digits and decimals are refused.
                const QString prec = GetFieldPrecision(f);
                int p = 0, sc = 0;
                if (prec.isEmpty()) {
                    p = KP_Atoi(f->length);
                } else {
                    const qsizetype comma = prec.indexOf(u',');
                    p = KP_Atoi(comma < 0 ? prec : prec.left(comma));
                    sc = comma < 0 ? 0 : KP_Atoi(prec.mid(comma + 1));
                }
                // Counts the characters after the point: 12.345 has length 6 and its point at
                // index 2, so 6-2-1=3 is over a limit of 2 and the save stops.
                s += QStringLiteral("\t\t\tif( ctrlVal.indexOf('.') >= 0 && ctrlVal.length-ctrlVal.indexOf('.')-1 > %1){\n").arg(sc)
                     + QStringLiteral("\t\t\t\talert('") + cap + QStringLiteral("的小数位数不能超过%1位！');\n").arg(sc) + kPscFocusClose;
                s += QLatin1String("\t\t\tif( ctrlVal.indexOf('.') >= 0 ){\n\t\t\t\tctrlValIntLen = ctrlVal.indexOf('.');\n"
                                   "\t\t\t}else{\n\t\t\t\tctrlValIntLen = ctrlVal.length;\n\t\t\t}\n");
                s += QStringLiteral("\t\t\tif( ctrlValIntLen > %1){\n").arg(p - sc) + QStringLiteral("\t\t\t\talert('") + cap
                     + QStringLiteral("的整数部分位数不能超过%1位！');\n").arg(p - sc) + kPscFocusClose;
            }
        } else {
            // The check functions named here must be present on the page. A type that matches none
            // of the cases, plain text for example, gets only the length check written above.
            const char *check = pscIsDate(t)                ? "checkSingleDate"
                                : kprow::Starts(t, "time")  ? "checkSingleTime"
                                : kprow::Starts(t, "month") ? "checkSingleMonth"
                                                            : nullptr;
            if (check)
                s += QStringLiteral("\t\t\tif( ctrlVal !='' && !%1('").arg(QLatin1String(check)) + cap
                     + QStringLiteral("',ctrl)){\n\t\t\t\treturn false;\n\t\t\t}\n\n");
        }
    }
    return s + QLatin1String("\t\treturn true;\n\t}\n\n");
}

// The query form has one control per field, so names carry no row suffix. The onQuery,
// onDetailQuery and onStat commands call this function when qryType is 1 and stay on the page if
// it returns false.
QString pscQueryChecks(quint32 doid)
{
    QString s = QStringLiteral("\tfunction onQueryVerify(){");
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
        if (pscSkipCheck(f))
            continue;
        const QString &t = f->dataType;
        const QString c = QStringLiteral("document.frmMain.") + f->fldName, cap = pscCap(f);
        // The pattern is stricter than the isNaN test used when saving: -3.20 with blanks around
        // it passes, while 1e5 and .5 are refused.
        if (pscIsNumber(t)) {
            // only a plain decimal number is sent: the query's number terms take nothing else
            s += QStringLiteral("\t\t\tif(") + c + QStringLiteral(".value!='' && !/^\\s*[+-]?\\d+(\\.\\d+)?\\s*$/.test(") + c
                 + QStringLiteral(".value)){")
                 + QStringLiteral("\t\t\t\talert('") + cap + QStringLiteral("必须是数值！');\n") + QStringLiteral("\t\t\t\t") + c
                 + QStringLiteral(".focus();\n\t\t\t\treturn false;\n\t\t\t}\n");
        } else if (kprow::Starts(t, "endDate")) {
            // This case must come before the next one, because pscIsDate also accepts endDate. An
            // end date is checked as a single date, the other dates as a period.
            s += QStringLiteral("\t\t\tif(") + c + QStringLiteral(".value!='' && !checkSingleDate('") + cap + QStringLiteral("',") + c
                 + QStringLiteral(")){\n\t\t\t\treturn false;\n\t\t\t}\n");
        } else if (pscIsDate(t) || kprow::Starts(t, "month")) {
            const bool date = pscIsDate(t);
            // The period check runs only from 10 characters for a date and 7 for a month; a
            // shorter entry goes through unchecked.
            s += QStringLiteral("\t\t\tif(") + c + QStringLiteral(".value!='' && ") + c
                 + (date ? QStringLiteral(".value.length>=10 && !checkDatePeriod('") : QStringLiteral(".value.length>=7 && !checkMonthPeriod('"))
                 + cap + QStringLiteral("',") + c + QStringLiteral(",false) ){\n\t\t\t\treturn false;\n\t\t\t}\n");
        }
    }
    return s + QLatin1String("\t\treturn true;\n\t}\n\n");
}

// The head includes the parameter list, and the body has to end with its own line break, because
// the closing brace is added directly after it.
QString pscFunc(const char *head, const QString &body)
{
    return QStringLiteral("\tfunction ") + QLatin1String(head) + QStringLiteral("{\n") + body + QStringLiteral("\t}\n\n");
}

// The command is a script expression, not plain text, so fixed words bring their own single quotes
// and arguments can be joined on with a plus sign.
QString pscNav(const char *cmd)
{
    return QStringLiteral("\t\twindow.navigate(") + QLatin1String(cmd) + QStringLiteral(");\n");
}

} // namespace

// Writes onAddRow_<n>, which adds one row in the browser. The row count gives the place and the
// number shown, the highest index gives the control names. With a count of 3 and an index of 5,
// the row goes in at position 4, shows 4, and its controls end in _5. Both form fields are raised
// at once, but the script variables keep the old values used below.
QString GetAddRowJs(quint32 n, int forInput, int batch)
{
    const QString d = QString::number(n);
    QString s = QStringLiteral(" <script language=javascript>\n");
    s += QStringLiteral("\tfunction onAddRow_%1(){\n").arg(n);
    s += QStringLiteral("\tvar rowCount=parseInt(document.frmMain.%1.value);\n").arg(kpdt::RowCount(n));
    s += QStringLiteral("\tvar maxRowIdx=parseInt(document.frmMain.%1.value);\n").arg(kpdt::MaxRowIdx(n));
    s += QStringLiteral("\tdocument.frmMain.%1.value=rowCount+1;\n").arg(kpdt::RowCount(n));
    s += QStringLiteral("\tdocument.frmMain.%1.value=maxRowIdx+1;\n").arg(kpdt::MaxRowIdx(n));
    s += QStringLiteral("\tvar newRow=document.getElementById('%1').insertRow(rowCount+1);\n").arg(kpdt::DataTable(n));
    // cellhtml is left undeclared on purpose: the rows' scripts share it as a page global
    s += QLatin1String("\tvar newCell,cellthml;\n\tnewCell=newRow.insertCell(0);\n\tnewCell.className='tdDTFieldName';\n\n"
                       "\tcellhtml=rowCount+1;\n\tnewCell.innerHTML=cellhtml;\n\n");

    // The bill attachment table differs twice in the field loop: it keeps the operator field,
    // which other tables leave out, and drops its link fields.
    const bool attach = pscIsBillAttach(n);
    const KpFormEnv env = KP_FormEnv();
    const _st_adbdd_field_ *so = env.soDOID ? GetDOFields(env.soDOID) : nullptr;
    // Takes effect on a batch page when g_arrSOSelList holds exactly two entries. It concerns the
    // first two fields of the object soDOID, and fields of the same name in other tables.
    const bool oneBranch = batch && so && g_arrSOSelList.size() == 2;
    const QString row = QString(QChar(kPscRow)), row1 = QString(QChar(kPscRow1));
    QString pending;
    int cell = 0, k = 0;
    for (const _st_adbdd_field_ *f = GetDOFields(n); f; f = f->next) {
        const QString &ctrl = f->inputCtrl, &name = f->fldName;
        // Fields left out here get neither a cell nor a hidden control, so the new row submits
        // nothing for them.
        if (f->keyType == u'1' || pscIsMasterLink(n, f) || kprow::IsPrintOnly(f) || (pscIsOperator(f) && !attach)
            || (attach && kpdt::IsBillAttachLink(name)))
            continue;
        // A field can be read-only everywhere, or only for one use: forInput decides whether the
        // inpRO or the updRO mark counts.
        bool ro = pscHas(ctrl, "|readonly|") || pscHas(ctrl, forInput ? "|inpRO|" : "|updRO|");
        QString def = GetFieldDefVal(f);
        if (oneBranch && (name.compare(so->fldName, Qt::CaseInsensitive) == 0
                          || (so->next && name.compare(so->next->fldName, Qt::CaseInsensitive) == 0))) {
            // In the table of soDOID itself the field loses its default and stays editable; in any
            // other table it keeps the default and becomes read-only.
            if (n == env.soDOID)
                def.clear();
            else
                ro = true;
        }
        const QString ctrlName = name + u'_' + row;
        // Two escapes follow one another: first for the HTML attribute here, then for the script
        // string in pscJsMarkup. The order cannot be swapped, since the browser undoes the script
        // string first and the markup after it.
        const QString v = escapeHtmlAttr(def);
        const QString readonly = ro ? QStringLiteral(" readonly ") : QString();
        const QString roColour = ro ? QStringLiteral("color: #686868;") : QString();
        const QString oldValue = QStringLiteral(" oldValue='") + v + QStringLiteral("' ");
        QString blur = QStringLiteral(" onblur=onInputBlur(this) ");
        QString keyUp = QStringLiteral(" onKeyUp='onEnter(frmMain,this,event)' ");
        QString change;
        // A field with a formula calls CalcFormulas on change even when it is read-only; only the
        // key-up variant is reserved for editable fields. The object number is passed along so the
        // page script can tell which table the chain belongs to.
        if (kprow::HasFormula(f)) {
            QString chain, prec, unused;
            GetFormulaJs(chain, n, f, prec, unused, FormulaCtx());
            const QString c = kprow::JsArg(chain), p = kprow::JsArg(prec);
            if (!ro)
                keyUp = QStringLiteral(" onKeyUp='onFormulaKeyUp(frmMain,this,event,\"%1\",%2,\"%3\")' ").arg(c, d, p);
            change = QStringLiteral(" onchange='CalcFormulas(this,\"%1\",%2,\"%3\")'  ondragstart='window.event.dataTransfer.effectAllowed"
                                    " = \"copy\"' ondrop='this.focus();'")
                         .arg(c, d, p);
        }
        QString picker;
        // A read-only field gets no picker and keeps the plain blur handler. Otherwise the field's
        // own picker comes first; the foreign key picker, with its matching blur handler, is used
        // only when there is none.
        if (!ro) {
            picker = kprow::PickerAttr(f, ctrlName, n);
            if (picker.isEmpty() && !f->fkCfg.isEmpty()) {
                picker = kprow::FkPicker(n);
                blur = kprow::FkBlur(n);
            }
        }
        const QString ext = QStringLiteral(" kpExtAttr='") + escapeHtmlAttr(GetFieldExtAttr(f)) + QStringLiteral("' ");
        // Hidden controls get no cell of their own. They collect in pending and go into the next
        // visible cell, so they use up no column index. The qryHdn mark hides a field on batch
        // pages only.
        if (pscHas(ctrl, "hidden") || pscHas(ctrl, "inpHdn") || (batch && pscHas(ctrl, "qryHdn"))) {
            pending += QStringLiteral("\t<input type=hidden name='") + ctrlName + QStringLiteral("'  value='") + v + QStringLiteral("' ")
                       + change + readonly + ext + u'>';
            continue;
        }
        // The rowIdx attribute is one higher than the index in the control name: the row whose
        // controls end in _5 carries rowIdx 6. The colIdx attribute counts visible fields from 0.
        const QString tail = QStringLiteral(" doid='") + d + QStringLiteral("' rowIdx='") + row1 + QStringLiteral("' colIdx='%1' ").arg(k)
                             + ext + QStringLiteral(" tt='") + escapeHtmlAttr(GetFieldTipText(n, f)) + QStringLiteral("' ");
        const QString hover = QStringLiteral(" onmouseover='onInpMouseOver(this,%1)' onmouseout='onInpMouseOut(this,%1)'").arg(n);
        QString html;
        if (kprow::Starts(ctrl, "checkbox")) {
            // no default is an unticked box, as on the input rows
            html = QStringLiteral("<input style='") + roColour + QStringLiteral("text-align:") + f->align + QStringLiteral("' type=") + ctrl
                   + QStringLiteral(" name='") + ctrlName
                   + (def.isEmpty() || def == QLatin1String(".") ? QStringLiteral("' onclick='onClickCheck(this,")
                                                : QStringLiteral("' value='") + v + QStringLiteral("' ") + oldValue
                                                      + QStringLiteral(" checked onclick='onClickCheck(this,"))
                   + f->attrText + QStringLiteral(")'  onKeyUp='onEnter(frmMain,this,event)' ") + readonly + tail + u'>';
        } else if (pscHas(f->selType, "fixed|")) {
            // a drop-down takes no readonly text: after the element it would show in the cell
            html = GetSelectCtrlHtml(f, n, def, QStringLiteral("width:100%;"), u'_' + row,
                                     QStringLiteral(" rowIdx='") + row + QStringLiteral("' colIdx='%1' ").arg(k), picker);
        } else if (kprow::Starts(ctrl, "textarea")) {
            int rows = 0;
            // Only the number of rows it fills in is used here; the width comes from elsewhere.
            GetTextareaCols(f, rows);
            html = QStringLiteral("<textarea rows=%1").arg(rows) + hover + QStringLiteral(" name='") + ctrlName
                   + QStringLiteral("' maxLength=") + f->length + u' ' + oldValue + QStringLiteral("  onFocus='onInputFocus(this)' ") + blur
                   + keyUp + change + picker + readonly + tail + u'>' + escapeHtmlText(def) + QStringLiteral("</textarea>");
        } else if (pscHas(f->dataType, "attach")) {
            // An attachment cell carries no default, and recId is empty for a new row. Leaving the
            // control hides the menu, except when the pointer moves into the menu itself;
            // otherwise it would vanish before an entry could be chosen.
            html = QStringLiteral("<input type=text name='") + ctrlName + QStringLiteral("' doid='") + d + QStringLiteral("' rowIdx='") + row1
                   + QStringLiteral("' recId='' colIdx='%1' ").arg(k)
                   + QStringLiteral(" onmouseover=\"popMenu(this,'idAttMenu','horiMousePos')\" ")
                   + QStringLiteral(" onmouseout=\"if(document.getElementById('idAttMenu').contains(event.toElement)){return;}"
                                    "document.getElementById('idAttMenu').style.visibility='hidden'\" >");
        } else {
            const bool pwd = kprow::Starts(ctrl, "password");
            // A password box differs from the plain text box in its type and in having no hover
            // handlers; the other handlers are the same for both.
            html = (pwd ? QStringLiteral("<input type=password style='") + roColour + QStringLiteral("text-align:") + f->align
                              + QStringLiteral("' type=text name='")
                        : QStringLiteral("<input style='") + roColour + QStringLiteral("text-align:") + f->align
                              + QStringLiteral("' type=text") + hover + QStringLiteral("  name='"))
                   + ctrlName + QStringLiteral("' maxLength=") + f->length + QStringLiteral(" value='") + v
                   + (pwd ? QStringLiteral("' ") : QStringLiteral("'")) + oldValue + QStringLiteral(" onFocus='onInputFocus(this)' ") + blur
                   + keyUp + change + picker + readonly + tail + u'>';
        }
        ++k;
        // Cell 0 holds the row number, so the first visible field, with colIdx 0, goes into cell
        // 1. That is why cell is raised before its use while k was used before being raised.
        s += QStringLiteral("\tnewCell=newRow.insertCell(%1);\n").arg(++cell);
        s += QStringLiteral("\tcellhtml=\"") + pscJsMarkup(pending + html) + QStringLiteral("\";\n\tnewCell.innerHTML=cellhtml;\n\n");
        pending.clear();
    }
    // Hidden controls after the last visible field have no cell to wait for, so they are added to
    // the last one made. If no field is visible, newCell is still the row number cell.
    if (!pending.isEmpty())
        s += QStringLiteral("\tcellhtml = newCell.innerHTML+\"") + pscJsMarkup(pending) + QStringLiteral("\";\n\tnewCell.innerHTML=cellhtml;\n\n");
    return s + QLatin1String("\t}\n\n </script>\n\n");
}

// Writes the complete script of a page that saves: one check function per table, the combined
// check, the save commands, the query check and the common commands.
QString GetSaveVerifyJs(quint32 doid, int pageType, int stat)
{
    DetailTableCfg cfg[5];
    int shown = 0, last = 0;
    // Without a readable detail configuration the result is empty, so the caller gets none of the
    // commands either, not even the common ones.
    if (!ReadDetailTableCfg(int(doid), cfg, shown, last))
        return QString();
    QList<quint32> details;
    for (const DetailTableCfg &c : cfg) {
        // The first slot without an object number ends the list, so used slots must stand at the
        // front. Tables that are not shown are passed over, because the combined check would read
        // their highest-index field from the form.
        if (c.dtDOIndex <= 0)
            break;
        if (c.isShow == 1)
            details << quint32(c.dtDOIndex);
    }
    const bool batch = pageType == KP_SP_BATCH;
    QString s = QStringLiteral(" <script language=javascript>\n");
    s += pscRowChecks(doid, false, batch);
    for (quint32 n : details)
        s += pscRowChecks(n, true, batch);

    // The combined check runs the pending onblur first, then the master record, then each shown
    // detail table. With a highest index of 3 it checks the suffixes _0, _1 and _2, and stops at
    // the first row that fails.
    QString all = QStringLiteral("\t\tvar maxRowIdx;\n") + kPscBlurActive;
    all += QStringLiteral("\t\t\tif( onSaveVerify_%1('') == false ){\n\t\t\t\treturn false;\n\t\t\t}\n").arg(doid);
    for (quint32 n : details)
        all += QStringLiteral("\t\t\tmaxRowIdx=document.frmMain.%1.value;\n").arg(kpdt::MaxRowIdx(n))
               + QStringLiteral("\t\t\tfor(i=0;i<maxRowIdx;i++){\n\t\t\t\tif( onSaveVerify_%1('_'+i) == false ){\n"
                                "\t\t\t\t\treturn false;\n\t\t\t\t}\n\t\t\t}\n")
                     .arg(n);
    s += pscFunc("onSaveVerify()", all + QStringLiteral("\t\t\treturn true;\n"));

    const QString check = QStringLiteral("\t\tif(!onSaveVerify()){\n\t\t\treturn;\n\t\t}\n");
    s += pscFunc("onSave()", check + QStringLiteral("\t\twindow.navigate('save')\n"));
    s += pscFunc("onSvAndPrint()", check + QStringLiteral("\t\twindow.navigate('svAndPrint')\n"));
    // Batch entry does not use onSaveVerify: the rows belong to the main object itself, so its own
    // check runs once per row with a suffix instead of once with none.
    s += pscFunc("onSvBatInp()", kPscBlurActive + QStringLiteral("\t\tvar maxRowIdx;\n")
                                     + QStringLiteral("\t\tmaxRowIdx=document.frmMain.%1.value;\n").arg(kpdt::MaxRowIdx(doid))
                                     + QStringLiteral("\t\tfor(i=0;i<maxRowIdx;i++){\n\t\t\tif( onSaveVerify_%1('_'+i) == false ){\n"
                                                      "\t\t\t\treturn;\n\t\t\t}\n\t\t}\n")
                                           .arg(doid)
                                     + QStringLiteral("\t\twindow.navigate('svbatinp')\n"));
    s += pscFunc("onSvMdfy()", check + QStringLiteral("\t\twindow.navigate('svmdfy');\n"));
    // Written here too because the query commands added by GetCommonPageJs call onQueryVerify.
    s += pscQueryChecks(doid);
    s += QStringLiteral(" </script>\n\n");
    return s + GetCommonPageJs(pageType, doid, stat);
}

// Writes the commands that suit the page type, the view kind and the statistics switch. A button
// on the page works only if its function is written for that combination, so a new button needs
// its case here.
QString GetCommonPageJs(int pageType, quint32 doid, int stat)
{
    const int t = pageType;
    const bool list = t == KP_SP_QUERY || t == KP_SP_DETAIL_QUERY;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    // Without view attributes the kind matches neither the single nor the bill case, so the
    // commands tied to those kinds are left out.
    const int kind = va ? va->viewKind : KP_VK_NONE;
    // Completes an if block that the caller opens with a failing check; the command after it is
    // then not sent.
    const QString close = QStringLiteral("\t\t\treturn;\n\t\t}\n");
    QString s = QStringLiteral(" <script language=javascript>\n") + BuildBaseEncodeURIJs();
    // Where the user returns depends on the currMode field at the time of the click: query, detail
    // query and batch entry go back to input, detail and modify go back to the query. In any other
    // mode nothing happens.
    if (t != KP_SP_INPUT)
        s += pscFunc("onBack()", QStringLiteral("\t\tvar currMode=document.frmMain.currMode.value;\n"
                                                "\t\tif(currMode == 'query' || currMode == 'detailQuery' || currMode == 'batInp'){\n"
                                                "\t\t\twindow.navigate('backtoinput');\n"
                                                "\t\t}else if(currMode == 'detail' || currMode == 'modify'){\n"
                                                "\t\t\twindow.navigate('backtoquery');\n\t\t}\n"));
    if (kind == KP_VK_SINGLE)
        s += pscFunc("onBatInp()", QStringLiteral("\t\twindow.navigate('batinp')\n"));
    if (list || t == KP_SP_STAT_RESULT)
        s += pscFunc("onRefresh()", pscNav("'refresh'"));
    const QString import = pscFunc("onImport()", pscNav("'importData'"));
    // A statistics page gets onStat in place of the query, edit and delete commands.
    if (stat) {
        s += pscFunc("onStat(noCurrCfg,qryType)", QStringLiteral("\t\tif(qryType == 1 && !onQueryVerify()){\n") + close
                                                      + pscNav("'stat?'+noCurrCfg+';'+qryType"));
        // Compares the numeric order of the page types, so adding or moving a KP_SP_ value can
        // change which pages offer the import. The same holds for the test further down.
        if (t <= KP_SP_DETAIL_QUERY)
            s += import;
    } else {
        if (t == KP_SP_INPUT || list)
            s += pscFunc("onQuery(noCurrCdtn,qryType)", QStringLiteral("\t\tif(qryType==1 && !onQueryVerify()){/* 普通查询*/\n") + close
                                                            + QStringLiteral("\t\twindow.navigate('query?'+noCurrCdtn+';'+qryType)\n"));
        if (t == KP_SP_INPUT || kind == KP_VK_BILL)
            s += pscFunc("onDetailQuery(dqDOID,noCurrCdtn,qryType)",
                         QStringLiteral("\t\tif(qryType==1 && !onQueryVerify()){\n") + close
                             + QStringLiteral("\t\twindow.navigate('detailquery?'+dqDOID+';'+noCurrCdtn+';'+qryType)\n"));
        if (list)
            s += pscFunc("onModify()", QStringLiteral("\t\tvar url='modify';\n\t\twindow.navigate(url);\n"));
        // The image and attachment commands go to the modify page and to the other pages that are
        // not lists; a query list has no single record for them to act on.
        const QString procs = pscFunc("onProcImg(op,doid,ctrlName)", pscNav("'procImg?'+op+';'+doid+';'+ctrlName"))
                              + pscFunc("onProcAttach(op,doid,ctrlName)", pscNav("'procAttach?'+op+';'+doid+';'+ctrlName"));
        if (t == KP_SP_MODIFY) {
            s += pscFunc("onTraverse(dir)", pscNav("'traverse?'+dir"));
            // Only the save and svMdfy modes are checked before the submit; any other mode is sent
            // at once.
            s += pscFunc("onSubmit(currMode)", QStringLiteral("\t\tif((currMode=='save' || currMode=='svMdfy') && !onSaveVerify()){\n")
                                                   + close + pscNav("'submit?'+currMode"));
            s += procs;
        } else if (list) {
            s += pscFunc("onSelectAll()", pscNav("'selectAll'"));
            s += pscFunc("onDelete()", pscNav("'delete'"));
        } else {
            s += procs;
        }
        if (t == KP_SP_INPUT)
            s += pscFunc("onModCfg()", pscNav("'modCfg'"));
        if (t <= KP_SP_DETAIL_QUERY)
            s += import;
    }
    if (list || t == KP_SP_STAT_RESULT)
        s += pscFunc("onExpQryData()", pscNav("'expQryData'"));
    s += pscFunc("onPrint(printType)", pscNav("'print?'+printType"));
    s += pscFunc("onHelp()", pscNav("'help'"));
    s += pscFunc("onExit()", pscNav("'exit'"));
    if (t == KP_SP_INPUT || t == KP_SP_BATCH || t == KP_SP_MODIFY || t == KP_SP_STAT_CDTN) {
        // The value the user typed is part of this command, so the whole text is encoded before it
        // is sent. The command for the focus event sends only the control name and the object
        // number and goes out as it is.
        s += pscFunc("onGetFkInfo(ctrl,DOID)", QStringLiteral("\t\twindow.navigate( KPbaseEncodeURI( 'getfkinfo?'+ctrl.name+'|'+ctrl.value+'|'+DOID ) );\n"));
        s += pscFunc("onSelectCtrlFocus(ctrl,DOID)", pscNav("'selCtlFoc?'+ctrl.name+'|'+DOID"));
        // A number of 0 means the object is not known, so it is tested first; otherwise a doid of
        // 0 would count as the user or role object.
        const bool userDO = (g_nUserDOID && doid == g_nUserDOID) || (g_nRoleDOID && doid == g_nRoleDOID);
        // 清空 of an input page brings back the page as it was written (defaults and presets); the
        // clearing before a query-all empties every condition
        // a modify page keeps what the query-all empties, for the question before it leaves
        QString c = QStringLiteral("\t\tvar bFirstCtrl = true;\n"
                                   "\t\tif(bForQryAll && frmMain.currMode && frmMain.currMode.value=='modify'){window.kpFormBeforeClear={};"
                                   "for(var i=0;i<frmMain.elements.length;i++){var c=frmMain.elements[i];"
                                   "if(c.name && c.type!='hidden' && c.type!='button' && c.type!='submit' && c.type!='reset') "
                                   "window.kpFormBeforeClear[c.name]={v:c.value,c:c.checked,s:(c.type=='checkbox'||c.type=='radio')?(c.checked?'1':''):String(c.value)};}}\n"
                                   "\t\tvar kpInit = (!bForQryAll && window.kpFormInit) ? window.kpFormInit : null;\n"
                                   "\t\tfor(i=0;i<document.frmMain.elements.length;i++){\n"
                                   "\t\t\tvar kpEl = document.frmMain.elements[i];\n"
                                   "\t\t\tif(kpInit && kpEl.name && kpEl.type != 'hidden' && kpInit[kpEl.name]){\n"
                                   "\t\t\t\tkpEl.value = kpInit[kpEl.name].v;\n"
                                   "\t\t\t\tif(kpEl.type == 'checkbox' || kpEl.type == 'radio'){ kpEl.checked = kpInit[kpEl.name].c; }\n"
                                   "\t\t\t\tif(kpEl.oldValue != null){ kpEl.oldValue = kpEl.value; }\n"
                                   "\t\t\t\tif(bFirstCtrl == true && kpEl.type != 'button' && kpEl.readOnly == false){ kpEl.focus(); bFirstCtrl = false; }\n"
                                   "\t\t\t\tcontinue;\n\t\t\t}\n"
                                   "\t\t\tif(document.frmMain.elements[i].type == 'checkbox'){ \n");
        // For the user and role objects the clearing before a query-all ends at the first
        // checkbox. The break leaves the whole loop, so that box and the controls after it keep
        // their values.
        if (userDO)
            c += QStringLiteral("\t\t\t\tif(bForQryAll){ \n\t\t\t\t \tbreak;\n\t\t\t\t}\n");
        // An unticked box also gets the value '.', the mark GetAddRowJs treats as unticked. Hidden
        // fields and buttons keep their values, and oldValue is emptied along with the value so
        // that the two stay equal.
        c += QStringLiteral("\t\t\t\tdocument.frmMain.elements[i].checked=false;\n"
                            "\t\t\t\tdocument.frmMain.elements[i].value='.';\n"
                            "\t\t\t}else if(document.frmMain.elements[i].type != 'hidden' \n"
                            "\t\t\t\t&& document.frmMain.elements[i].type != 'button' \n"
                            "\t\t\t\t&& document.frmMain.elements[i].type != 'submit' \n"
                            "\t\t\t\t&& document.frmMain.elements[i].type != 'reset' \n"
                            "\t\t\t\t){ \n"
                            "\t\t\t\t\tdocument.frmMain.elements[i].value='';\n"
                            "\t\t\t\t\tif(document.frmMain.elements[i].oldValue != null){\n"
                            "\t\t\t\t\t\tdocument.frmMain.elements[i].oldValue='';\n"
                            "\t\t\t\t\t}\n"
                            "\t\t\t\t\tif(bFirstCtrl == true && document.frmMain.elements[i].readOnly == false){\n"
                            "\t\t\t\t\t\tdocument.frmMain.elements[i].focus();\n"
                            "\t\t\t\t\t\tbFirstCtrl = false;\n"
                            "\t\t\t\t\t}\n"
                            "\t\t\t}\t\t\n"
                            "\t\t}\n");
        // Called with false, it restores from kpFormInit, and controls not recorded there are
        // emptied. Called with true on a modify page, it first records the values in
        // kpFormBeforeClear, which KP_FormChangedJs and KP_FormUnclearJs read later.
        s += pscFunc("onClear(bForQryAll)", c);
    }
    return s + QStringLiteral(" </script>\n\n");
}

// Gives a script expression, not a statement, so it can stand on the right of an assignment. It
// yields an object from control name to text; a box counts as '1' or '' by its tick, because its
// value does not show whether it is ticked.
QString KP_FormSnapshotJs()
{
    return QStringLiteral("(function(){var o={};var e=document.frmMain?document.frmMain.elements:[];"
                          "for(var i=0;i<e.length;i++){var c=e[i];"
                          "if(!c.name||c.type=='hidden'||c.type=='button'||c.type=='submit'||c.type=='reset')continue;"
                          "o[c.name]=(c.type=='checkbox'||c.type=='radio')?(c.checked?'1':''):String(c.value);}"
                          "return o;})()");
}

QString KP_KeepFormSnapshotJs()
{
    // an input page also keeps the state 清空 brings back: its defaults and presets
    return QStringLiteral("\t\twindow.kpFormSnap=") + KP_FormSnapshotJs()
         + QStringLiteral(";\n\t\tif(frmMain.currMode && frmMain.currMode.value=='input'){window.kpFormInit={};"
                          "for(var i=0;i<frmMain.elements.length;i++){var c=frmMain.elements[i];"
                          "if(c.name && c.type!='hidden') window.kpFormInit[c.name]={v:c.value,c:c.checked};}}\n");
}

QString KP_FormChangedJs()
{
    // Yields '1' or '0', and '0' when no snapshot was kept. Values recorded before a query-all
    // clearing replace the emptied ones, so the clearing itself is not taken for an edit. A
    // control present on one side only counts if it is not empty: a new row of blanks gives '0',
    // one with a filled field gives '1'.
    return QStringLiteral("(function(){var b=window.kpFormSnap;if(!b)return '0';var a=") + KP_FormSnapshotJs()
         + QStringLiteral(";var w=window.kpFormBeforeClear;if(w){for(var k in w)a[k]=w[k].s;}"
                          "for(var k in a){if(k in b){if(a[k]!==b[k])return '1';}else if(a[k]!=='')return '1';}"
                          "for(var k in b){if(!(k in a)&&b[k]!=='')return '1';}return '0';})()");
}

QString KP_FormUnclearJs(bool restore)
{
    // The recorded values are dropped in either case; with restore false that is all it does and
    // it yields 0. With restore true it writes them back, sets oldValue to match, and yields 1. A
    // second call finds nothing recorded and yields 0.
    return QStringLiteral("(function(){var w=window.kpFormBeforeClear;window.kpFormBeforeClear=null;if(!w||!%1)return 0;"
                          "var e=document.frmMain.elements;for(var i=0;i<e.length;i++){var c=e[i];if(!c.name||!(c.name in w))continue;"
                          "c.value=w[c.name].v;c.checked=w[c.name].c;if(c.oldValue!=null)c.oldValue=c.value;}return 1;})()")
        .arg(restore ? 1 : 0);
}
