/*
 * Serves the page commands that refill dependent lists and empty dependent controls. OnSelCtlFoc
 * does the refilling: it reads the list's definition from the field's attrText, turns the
 * filled-in condition controls into a where clause and replaces the options with the rows found.
 * The clause is kept on the list element as oldCondition, so a list with conditions is not queried
 * again while they stay the same. OnAjustSelCtrl only works out the control's name and sends the
 * view a selCtlFoc command. The handlers answer 1 on every path, also when they do nothing.
 */
#include "core/views/SelCtrl.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpFrame.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/forms/HtmlUtil.h"
#include "core/views/CtrlAndWBView.h"
#include "platform/win/MessageBoxService.h"

namespace {

// The arguments after the first "?", split at "|", each cut at its first U+0001.
QStringList selCmdArgs(const QString &command)
{
    const int q = command.indexOf(u'?');
    // Without a "?" the list is empty, and the size checks of the callers then end the command.
    // Empty arguments between bars are kept, so positions do not shift.
    if (q < 0)
        return {};
    QStringList parts = command.mid(q + 1).split(u'|');
    for (QString &p : parts) {
        const int cut = p.indexOf(QChar(0x0001));
        if (cut >= 0)
            p.truncate(cut);
    }
    return parts;
}

// The field of the view's data object that a condition names; the user and role objects end at
// their first separator (the rights tree follows it).
const _st_adbdd_field_ *selViewField(quint32 viewDO, const QString &name)
{
    const bool userLike = viewDO != 0 && (viewDO == g_nUserDOID || viewDO == g_nRoleDOID);
    for (const _st_adbdd_field_ *f = GetDOFields(viewDO); f; f = f->next) {
        if (userLike && KP_IsSeparatorField(f))
            return nullptr;
        if (f->fldName.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return nullptr;
}

bool selHiddenCtrl(const _st_adbdd_field_ *f)
{
    return f && (f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("inpHdn")));
}

QString selSourceCaption(quint32 doid) { return doid < KP_GetDOCount() ? KP_GetViewAttr(doid)->caption : QString(); }

} // namespace

int OnSelCtlFoc(CCtrlAndWBView *view, kp::html::HtmlDocument *doc, const QString &command)
{
    const QStringList args = selCmdArgs(command);
    if (!view || !doc || args.size() < 2)
        return 1;
    const QString N = args.at(0);
    bool numeric = false;
    const quint32 D = args.at(1).toUInt(&numeric);
    // An index outside the catalogue names no field list.
    if (!numeric || D < 1 || D >= KP_GetDOCount())
        return 1;

    const QString mode = GetHtmlElemAttr(QStringLiteral("currMode"), doc, QStringLiteral("value"));
    QString F = N, S;
    // On the view's own form, outside batch input, the control bears the plain field name.
    // Elsewhere the row suffix is cut at the last underscore: "item_code_3" gives the field
    // "item_code" and the suffix "_3".
    if (!(D == view->m_nDOID && mode != QLatin1String("batInp"))) {
        const int us = N.lastIndexOf(u'_');
        F = us >= 0 ? N.left(us) : QString();
        S = us >= 0 ? N.mid(us) : QString();
    }
    const _st_adbdd_field_ *list = FindField(GetDOFields(D), F);
    if (!list)
        return 1;
    // The part before the first ";" holds source, column, options and then condition fields at
    // every second place from index 3. "goods|size|optional|kind||color" lists the column size of
    // goods under the conditions kind and color.
    const QStringList def = list->attrText.section(u';', 0, 0).split(u'|');
    if (def.isEmpty() || def.at(0).isEmpty() || def.size() < 2)
        return 1;

    QString C;
    const bool checkConditions = def.size() >= 3;
    if (checkConditions) {
        const bool optional = def.at(2).contains(QLatin1String("optional"));
        for (int i = 3; i < def.size(); i += 2) {
            const QString cf = def.at(i);
            if (cf.isEmpty())
                continue;
            // A condition field of the view's own object is read from the control with its plain
            // name; another one is read from the same row as the list, by adding the suffix.
            const _st_adbdd_field_ *own = selViewField(view->m_nDOID, cf);
            const QString ctrl = own ? own->fldName : cf + S;
            const QString value =
                CKpString::QuoteValue(GetHtmlElemAttr(ctrl, doc, QStringLiteral("value")));
            if (!value.isEmpty()) {
                C += cf + QStringLiteral("='") + value + QStringLiteral("' and ");
                continue;
            }
            // With "optional" an empty condition is just left out; without it the first empty one
            // ends the refill.
            if (optional)
                continue;
            const _st_adbdd_field_ *fld = own ? own : FindField(GetDOFields(D), cf);
            // The user cannot fill in a hidden control, so an empty one ends the refill without a
            // message.
            if (!selHiddenCtrl(fld)) {
                KP_AfxMessageBox(QStringLiteral("请首先填写 “") + (fld ? fld->fldCNName : cf) + QStringLiteral("” "),
                                 MB_OK | MB_ICONINFORMATION);
                FocusHtmlElem(ctrl, doc);
            }
            return 1;
        }
        // The options already match these conditions. The attribute is written only when rows were
        // found, so an empty result is queried again next time.
        if (C == GetHtmlElemAttr(N, doc, QStringLiteral("oldCondition")))
            return 1;
    }
    // Cuts the trailing " and ", five characters: "kind='A' and " becomes " where kind='A'".
    const QString where = C.isEmpty() ? QString() : QStringLiteral(" where ") + C.left(C.size() - 5);

    const QString source = def.at(0).section(u'.', 0, 0);
    const int found = KP_FindDOByName(source);
    // The object count stands for a source that the catalogue does not know; the query still runs,
    // but the offer to enter records is skipped.
    const quint32 I = found < 0 ? KP_GetDOCount() : quint32(found);
    QString sql;
    int audited = 0;
    CKpCoreAuditApi().CombinSqlWithAudit(I, QStringLiteral("[") + def.at(1) + u']', source, where, sql, audited);
    CKpRs rs;
    if (!rs.GetRs(sql))
        return 1;   // the data layer has reported it; the same conditions are asked again next time
    if (!rs.IsEOF()) {
        const kp::html::HtmlElem sel = doc->element(N);
        doc->removeAllOptions(sel);
        // The blank first option leaves the user a way to choose nothing.
        doc->appendOption(sel, QString(), QString());
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            doc->appendOption(sel, v, v + QStringLiteral("  "));
        }
        if (checkConditions)
            SetHtmlElemAttr(N, doc, QStringLiteral("oldCondition"), C);
        return 1;
    }
    if (I >= KP_GetDOCount())
        return 1;
    const QString caption = selSourceCaption(I);
    // audited was set while the statement was built. It selects the text asking for approved
    // records, since unapproved ones may exist.
    if (audited) {
        KP_AfxMessageBox(QStringLiteral("现在还没有经过审批的【%1】，请录入并审批【%1】！").arg(caption),
                         MB_OK | MB_ICONINFORMATION);
    } else if (KP_AfxMessageBox(QStringLiteral("现在还没有【%1】，是否现在录入【%1】？").arg(caption),
                                MB_YESNO | MB_ICONQUESTION) == IDYES) {
        if (CKpFrame *frame = CKpFrame::instance())
            frame->ProcDOCmdEx(I, nullptr);
    }
    return 1;
}

int OnAjustSelCtrl(CCtrlAndWBView *view, kp::html::HtmlDocument *doc, const QString &command)
{
    Q_UNUSED(doc);
    const QStringList args = selCmdArgs(command);
    if (!view || args.size() < 3)
        return 1;
    const int found = KP_FindDOByName(args.at(0));
    if (found < 0)
        return 1;
    const quint32 doid = quint32(found);
    const QString &L = args.at(1), &G = args.at(2);
    QString ctrl;
    // A list on the view's own object has the plain field name; otherwise it takes the changed
    // control's suffix, so "size" with "kind_3" gives "size_3".
    if (doid == view->m_nDOID)
        ctrl = L;
    else if (G.contains(u'_'))
        ctrl = L + G.mid(G.lastIndexOf(u'_'));
    view->DispatchNow(QStringLiteral("about:blankselCtlFoc?%1|%2").arg(ctrl).arg(doid));
    return 1;
}

int OnClearCtrl(CCtrlAndWBView *view, kp::html::HtmlDocument *doc, const QString &command)
{
    Q_UNUSED(view);
    const QStringList args = selCmdArgs(command);
    if (!doc || args.size() < 2)
        return 1;
    const QString &src = args.last();
    const int us = src.lastIndexOf(u'_');
    const QString suffix = us >= 0 ? src.mid(us) : QString();
    // The last argument only lends its suffix and is not emptied: "size|color|kind_3" empties
    // size_3 and color_3.
    for (int i = 0; i + 1 < args.size(); ++i) {
        SetHtmlElemAttr(args.at(i) + suffix, doc, QStringLiteral("value"), QString());
        SetHtmlElemAttr(args.at(i) + suffix, doc, QStringLiteral("oldValue"), QString());
    }
    return 1;
}
