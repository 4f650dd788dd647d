// The page commands every form view shares: the date, month and date-time pickers and the two
// linked-record commands (pick a linked record, look up a typed text).
#include "core/forms/PubViewInfo.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpDOView.h"
#include "core/base/KpHookerServices.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/PubViewUtil.h"
#include "core/base/FkInfoParam.h"
#include "core/forms/PickerDlgs.h"
#include "platform/html/WebDocument.h"

#include <QDateTime>
#include <QWebEngineView>
#include <QWidget>

using kp::html::HtmlDocument;

namespace {

// Decides which dialog pvcPick opens and how long the command prefix before the control name is.
// Time is the kind that raises no change event.
enum class PvcPicker { Date, Month, Time };

void pvcRepaint(QWidget *view)
{
    if (view)
        view->repaint();
}

void pvcSetAttr(HtmlDocument *doc, const QString &name, const QString &attr, const QString &value)
{
    SetHtmlElemAttr(name, doc, attr, value);
}

QString pvcAttr(HtmlDocument *doc, const QString &name, const QString &attr)
{
    return GetHtmlElemAttr(name, doc, attr);
}

// Takes the control name from the command twice: up to the first semicolon to place the dialog,
// and from a fixed prefix length to write the result. The dialog fills value through the pointer
// it is given, and the control is written after OK. A command without a question mark ends at
// once, without a repaint.
void pvcPick(PvcPicker kind, HtmlDocument *doc, const QString &command, QWidget *view)
{
    const bool onlyOne = command.contains(QLatin1String(";onlyOne"));
    // onlyOne wins when a command carries both options.
    const bool defPeriod = !onlyOne && command.contains(QLatin1String(";defPeriod"));
    const qsizetype q = command.indexOf(u'?');
    if (q < 0)
        return;
    QString ctrl = command.mid(q + 1);
    if (const qsizetype semi = ctrl.indexOf(u';'); semi >= 0)
        ctrl.truncate(semi);
    const QPoint pos = CPubViewInfo::PickerPos(doc, ctrl, view);
    QString value;
    int ok = 0;
    if (kind == PvcPicker::Date) {
        CDlgDate dlg(onlyOne ? 1 : 0, pos, view, &value, defPeriod ? 1 : 0);
        ok = dlg.exec() == QDialog::Accepted;
    } else if (kind == PvcPicker::Month) {
        CDlgMonth dlg(pos, view, &value, onlyOne ? 1 : 0, defPeriod ? 1 : 0);
        ok = dlg.exec() == QDialog::Accepted;
    } else {
        CDlgDateTime dlg(pos, view, &value);
        ok = dlg.exec() == QDialog::Accepted;
    }
    if (ok && doc) {
        // "pickmonth?" has 10 characters, "pickdate?" and "picktime?" have 9. For
        // "pickdate?d1;onlyOne" this leaves "d1;onlyOne", and the removals below leave "d1".
        QString name = command.mid(kind == PvcPicker::Month ? 10 : 9);
        if (const qsizetype end = name.indexOf(QChar(1)); end >= 0)
            name.truncate(end);
        name.remove(QStringLiteral(";onlyOne"));
        name.remove(QStringLiteral(";defPeriod"));
        pvcSetAttr(doc, name, QStringLiteral("value"), value);
        if (kind != PvcPicker::Time) {
            // The event is raised before oldValue is replaced; the other way round the handler
            // would find value and oldValue equal.
            CHtmlUtil::CallJScript(doc, QStringLiteral("CallCtrlEventMethod"), {name, QStringLiteral("onchange")});
            pvcSetAttr(doc, name, QStringLiteral("oldValue"), value);
        }
    }
    pvcRepaint(view);
}

// ---- linked records ----

bool pvcStartsCI(const QString &text, const char *prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

bool pvcIsHidden(const _st_adbdd_field_ *f)
{
    return f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("inpHdn"));
}

bool pvcIsImage(const _st_adbdd_field_ *f) { return f->dataType.contains(QLatin1String("image")); }

// What both commands know of the control once it is parsed and its link read.
struct PvcLink
{
    HtmlDocument *doc = nullptr;
    QWidget *view = nullptr;
    quint32 ctrlDO = 0;
    QString ctrl;       // the page control
    QString field;      // its field
    QString suffix;     // row suffix ("_3") or empty
    // Null when the data object has no field of that name; both commands test it before they read
    // its fkCfg.
    const _st_adbdd_field_ *fld = nullptr;
    QString linkedTable;
    QString cdtn;       // lookup condition
    int multiSelect = 0;
    QString cdtnFields; // "a,b," the condition refers to
    // Doubles as the search result in pvcPrepare: 0 means that no data object was found.
    quint32 linkedDO = 0;
    QStringList imgIn;  // grows with each picture field of the command
    KpFormEnv env;

    // In a detail row, field "qty" with suffix "_3" gives the control "qty_3"; with an empty
    // suffix the field name is the control name.
    QString ctrlName(const _st_adbdd_field_ *f) const { return f->fldName + suffix; }
    // The comma belongs to the search text, so cdtnFields must end with one for its last field to
    // be found.
    bool inCdtn(const _st_adbdd_field_ *f) const { return cdtnFields.contains(f->fldName + u','); }
    const _st_adbdd_field_ *soField(int i) const
    {
        // Index 0 gives the branch object's first field, used as its key, and index 1 the field
        // after it, its name. Without a branch object the result is null; sameName then answers
        // false and the branch rules drop out by themselves.
        const _st_adbdd_field_ *so = env.soDOID ? GetDOFields(env.soDOID) : nullptr;
        if (so && i == 1)
            so = so->next;
        return so;
    }
    bool sameName(const _st_adbdd_field_ *a, const _st_adbdd_field_ *b) const
    {
        return a && b && a->fldName.compare(b->fldName, Qt::CaseInsensitive) == 0;
    }
    // The control's field is the branch object's name field (a branch list outside single-branch mode).
    bool ctrlIsSOName() const { return !env.singleSO && sameName(fld, soField(1)); }

    // Rules 1 to 3; with forMulti also rule 4 of the multiple pick.
    bool eligible(const _st_adbdd_field_ *f, bool forMulti) const
    {
        if (f->dataType.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0 || pvcStartsCI(f->fldName, "separater_"))
            return false;
        if (f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 || f->inputCtrl.contains(QLatin1String("|printonly|")))
            return false;
        if (f->fldName == QLatin1String("operator"))
            return false;
        // In single-branch mode neither command writes the branch key or name.
        if (env.singleSO && (sameName(f, soField(0)) || sameName(f, soField(1))))
            return false;
        if (const _VIEW_ATTR_ *va = KP_GetViewAttr(ctrlDO); va && va->viewKind == KP_VK_STAT && pvcIsHidden(f))
            return false;
        // With several records picked there is no single record to copy from, so just the
        // control's own field is left. A control that shows branch names also lets the branch key
        // field through, because keys and names belong together.
        if (forMulti && multiSelect && f != fld && !(ctrlIsSOName() && sameName(f, soField(0))))
            return false;
        return true;
    }

    // The change handler runs when the field's formula text depends on it.
    void fireChange(const _st_adbdd_field_ *f) const
    {
        const QString &a = f->attrText;
        if (!a.contains(QLatin1String("form=")))
            return;
        // With "form=" present, the handler is skipped in one case: the text names the field's
        // "_sum" but not the field itself between bars. For field "qty", a text with "qty_sum" and
        // no "|qty|" skips it, while a text with neither runs it.
        if (a.contains(u'|' + f->fldName + u'|') || !a.contains(f->fldName + QStringLiteral("_sum")))
            CHtmlUtil::CallJScript(doc, QStringLiteral("CallCtrlEventMethod"), {ctrlName(f), QStringLiteral("onchange")});
    }

    void write(const _st_adbdd_field_ *f, const QString &value) const
    {
        pvcSetAttr(doc, ctrlName(f), QStringLiteral("value"), value);
        // a value a pick filled in is no search text of the control's own picker
        pvcSetAttr(doc, ctrlName(f), QStringLiteral("kpPicked"), value);
        // Must stay between the writing of value and of oldValue, so that the handler can still
        // tell the new value from the old one.
        fireChange(f);
        // A field that auto-loads detail rows on change keeps its old value: the page sends the load
        // after this returns, and the load tells a changed value by it (and then takes the new one).
        if (!f->attrText.contains(QLatin1String("autoload|")))
            pvcSetAttr(doc, ctrlName(f), QStringLiteral("oldValue"), value);
    }

    // The data object that holds the picture of field f: the linked one unless the hooker names another.
    quint32 imageSourceDO(const _st_adbdd_field_ *f)
    {
        // The hooker gets the whole list, so for the second picture field it holds both names, the
        // current one last.
        imgIn << f->fldName;
        const _VIEW_ATTR_ *va = KP_GetViewAttr(ctrlDO);
        QStringList out;
        // A first entry that is no number becomes 0, which imageSourceWithField treats as no
        // source.
        if (va && va->hooker && va->hooker->CommonProc(KpHookCmd::setFKSrcDOForImgFld, imgIn, out) && !out.isEmpty())
            return quint32(out.first().toInt());
        return linkedDO;
    }

    // The source object of a picture when it has the field, else 0.
    quint32 imageSourceWithField(const _st_adbdd_field_ *f)
    {
        const quint32 src = imageSourceDO(f);
        CKpRs rs;
        // The order counts: the source's fields can be searched once its definition has been
        // loaded, and number 0 must not be loaded at all.
        if (!src || !EnsureDOLoaded(int(src), rs) || !FindField(GetDOFields(src), f->fldName))
            return 0;
        return src;
    }

    bool linkedHas(const QString &name) const { return FindField(GetDOFields(linkedDO), name) != nullptr; }
};

// Splits the control name, reads the link and the hooker's extra condition. False: nothing to do
// (a message has been shown where the command owes one).
bool pvcPrepare(PvcLink &l, const QString &doText, quint32 viewDO, bool blurMessages)
{
    QString hasFK;
    GetHtmlElemExtAttr(l.doc, l.ctrl, QStringLiteral("hasFK"), hasFK);
    if (hasFK == QLatin1String("false"))
        return false;
    l.ctrlDO = quint32(doText.trimmed().toUInt());
    const QString mode = pvcAttr(l.doc, QStringLiteral("currMode"), QStringLiteral("value"));
    // A control of the view's own object outside batch input has no row number, so an underscore
    // is part of its name. Otherwise the name is split at the last underscore: "cust_name_3" gives
    // field "cust_name" and suffix "_3".
    if (l.ctrlDO == viewDO && mode.compare(QLatin1String("batInp"), Qt::CaseInsensitive) != 0) {
        l.field = l.ctrl;
        l.suffix.clear();
    } else {
        const qsizetype us = l.ctrl.lastIndexOf(u'_');
        l.field = us < 0 ? l.ctrl : l.ctrl.left(us);
        l.suffix = us < 0 ? QString() : l.ctrl.mid(us);
    }
    l.env = KP_FormEnv();
    CKpRs rs;
    // The definition has to be loaded before FindField can search its field list.
    EnsureDOLoaded(int(l.ctrlDO), rs);
    l.fld = FindField(GetDOFields(l.ctrlDO), l.field);
    QString readable;
    // Fills the linked table, the condition and the multiple-pick flag. The suffix goes along so
    // that the call knows which detail row the control stands in.
    if (!ParseFKConfig(l.ctrlDO, l.doc, l.field, l.linkedTable, l.cdtn, l.multiSelect, readable, &l.suffix, nullptr))
        return false;
    GetFKCondition(l.ctrlDO, l.field, l.cdtnFields);
    const _VIEW_ATTR_ *attrs = KP_GetViewAttrArray();
    // The array index is the data object's number. The search ends at the first name that matches
    // without regard to case; index 0 cannot be a result, since 0 stands for not found.
    for (quint32 i = 0; attrs && i < KP_GetDOCount() && !l.linkedDO; ++i)
        if (!l.linkedTable.isEmpty() && attrs[i].doName.compare(l.linkedTable, Qt::CaseInsensitive) == 0)
            l.linkedDO = i;
    if (!l.linkedDO) {
        if (blurMessages)
            KP_AfxMessageBox(QStringLiteral("无法根据表名 “%1” 得到对应的 DOID ，请检查外键配置信息").arg(l.linkedTable));
        return false;
    }
    // linkedHas and the key lookups read the linked object's field list later, so it is loaded
    // here.
    EnsureDOLoaded(int(l.linkedDO), rs);
    if (const _VIEW_ATTR_ *va = KP_GetViewAttr(l.ctrlDO); va && va->hooker) {
        _st_kpDOHook hook;
        CPubViewInfo::GetCurrPageKind(l.doc, hook.nPageKind);
        hook.pDocInter = l.doc;
        hook.pView = l.view;
        // Init comes first, so the hooker knows the page, the view and the page kind when it is
        // asked for its condition.
        va->hooker->Init(&hook);
        QString addi;
        // The parentheses hold an "or" in the extra condition together: "a=1" and "b=2 or c=3"
        // become "a=1 and (b=2 or c=3)". With no condition so far the result is "(b=2 or c=3)".
        if (va->hooker->SetAddiFKCdtn(l.linkedDO, addi) && !addi.isEmpty())
            l.cdtn += l.cdtn.isEmpty() ? u'(' + addi + u')' : QStringLiteral(" and (") + addi + u')';
    }
    return true;
}

// A stored date as a date only ("%Y-%m-%d"); other texts unchanged.
QString pvcDateOnly(const QString &value)
{
    const QString s = value.trimmed();
    // A format has to fit the whole text, so the order just decides which is tried first.
    // "2024-03-05 14:30:00" and "2024-3-5" both give "2024-03-05"; a text with milliseconds fits
    // none and comes back unchanged.
    for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy-M-d H:m:s", "yyyy-M-d"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt));
        if (dt.isValid())
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return value;
}

} // namespace

QPoint CPubViewInfo::PickerPos(HtmlDocument *doc, const QString &name, QWidget *view)
{
    int x = 0, y = 0;
    GetHtmlElemPagePos(doc, 0, name, x, y);
    // Page positions are CSS pixels; the widget's logical pixels already hold the device pixel
    // ratio, so only the page zoom scales them.
    auto *web = dynamic_cast<kp::html::WebDocument *>(doc);
    QWidget *wv = web ? web->view() : nullptr;
    // Without a browser widget there is no zoom or widget to map through, so the page position is
    // returned as it is.
    if (!wv)
        return QPoint(x, y);
    // At zoom 1.25 the page position (100, 40) becomes (125, 50) in the browser widget.
    const qreal zoom = web->view()->zoomFactor();
    const QPoint local = QPointF(x * zoom, y * zoom).toPoint();
    // With no view to relate to, the result is a screen position.
    if (!view)
        return wv->mapToGlobal(local);
    // mapTo works towards the widget itself or one of its ancestors; for an unrelated view the
    // position goes through screen coordinates.
    return view == wv || view->isAncestorOf(wv) ? wv->mapTo(view, local) : view->mapFromGlobal(wv->mapToGlobal(local));
}

void CPubViewInfo::OnPickDate(HtmlDocument *doc, const QString &command, QWidget *view)
{
    pvcPick(PvcPicker::Date, doc, command, view);
}

void CPubViewInfo::OnPickMonth(HtmlDocument *doc, const QString &command, QWidget *view)
{
    pvcPick(PvcPicker::Month, doc, command, view);
}

void CPubViewInfo::OnPickTime(HtmlDocument *doc, const QString &command, QWidget *view)
{
    pvcPick(PvcPicker::Time, doc, command, view);
}

// Parses the command, lets pvcPrepare find the link, runs the picker and then writes the result
// row by row and field by field through PvcLink::write. Cancelling the picker leaves the form as
// it was.
void CPubViewInfo::OnGetFKInfo(HtmlDocument *doc, quint32 viewDO, const QString &command, QWidget *view)
{
    if (!doc)
        return;
    QString text = command;
    DecodeURIText(text);
    if (const qsizetype end = text.indexOf(QChar(1)); end >= 0)
        text.truncate(end);
    const qsizetype q = text.indexOf(u'?');
    text = q < 0 ? QString() : text.mid(q + 1);
    // The first and the last bar are used so that the value may contain bars: "cust|a|b|12" gives
    // control "cust", value "a|b" and object 12. An empty value, as in "cust||12", is accepted; an
    // empty object number is not.
    const qsizetype first = text.indexOf(u'|');
    const qsizetype last = text.lastIndexOf(u'|');
    if (first < 0 || last <= first || last == text.size() - 1)
        return;
    PvcLink l;
    l.doc = doc;
    l.view = view;
    l.ctrl = text.left(first);
    QString value = text.mid(first + 1, last - first - 1);
    // The false keeps the command silent when no linked object is found.
    if (!pvcPrepare(l, text.mid(last + 1), viewDO, false) || !l.fld)
        return;
    const int canAdd = l.fld->fkCfg.contains(QLatin1String("|canAdd")) ? 1 : 0;
    const int canMR = l.fld->fkCfg.contains(QLatin1String("|canMR")) ? 1 : 0;
    // The two contradict each other: multiSelect puts several records into one control, canMR
    // spreads them over detail rows.
    if (l.multiSelect && canMR) {
        KP_AfxMessageBox(QStringLiteral("外键配置中不能同时指定 multiSelect 和canMR，请修改外键配置！"));
        return;
    }
    // One record to choose: the picker searches by what the user typed, not by what a pick wrote into
    // the control or the page came with (several to choose: the value ticks the chosen ones).
    if (!l.multiSelect && !canMR && !value.isEmpty() && HtmlElemExists(l.ctrl, doc)
        && (value == pvcAttr(doc, l.ctrl, QStringLiteral("kpPicked")) || value == pvcAttr(doc, l.ctrl, QStringLiteral("defaultValue"))))
        value.clear();
    QString fldName = l.field;
    QHash<QString, QString> values;
    CKpRs chosen;
    // Holds pointers to the locals above, which therefore have to live until the picker returns.
    // The picker leaves a single record in values and the records for several rows in chosen.
    _stDlgFkInfoParam p;
    p.multiSelect = l.multiSelect;
    p.canAdd = canAdd;
    p.noScope = 1;
    p.canMR = canMR;
    p.fkDO = int(l.linkedDO);
    p.srcDO = int(viewDO);
    p.fldName = &fldName;
    p.fldValue = &value;
    p.addiCdtn = &l.cdtn;
    p.fkValues = &values;
    p.fkRs = &chosen;
    const auto &picker = KP_HookerServices().fkPicker;
    if (!picker || picker(&p, view) != 1) {
        pvcRepaint(view);
        return;
    }
    // The control's own row comes first. Without canMR it stays the only one, and its suffix is
    // empty in the main form.
    QStringList rows{l.suffix};
    if (canMR) {
        // An empty suffix or a bare "_" holds no row number to count on from.
        if (l.suffix.size() <= 1) {
            KP_AfxMessageBox(QStringLiteral("错误的行索引！"));
            return;
        }
        if (!chosen.IsOpen() || chosen.IsEOF())
            return;
        int n = 0;
        // Counts the records by walking through them, then goes back to the first for the writing
        // loop.
        for (chosen.MoveFirst(); !chosen.IsEOF(); chosen.MoveNext())
            ++n;
        chosen.MoveFirst();
        int m = pvcAttr(doc, QStringLiteral("maxRowIdx_") + QString::number(l.ctrlDO), QStringLiteral("value")).toInt();
        // Later rows whose control is still empty are used before new ones are added. From row 2
        // with four records, maxRowIdx 5, row 3 empty and row 4 filled, the rows are 2 and 3, then
        // the new rows 5 and 6.
        for (int j = l.suffix.mid(1).toInt() + 1; j < m && rows.size() < n; ++j) {
            const QString name = l.field + u'_' + QString::number(j);
            if (HtmlElemExists(name, doc) && pvcAttr(doc, name, QStringLiteral("value")).isEmpty())
                rows << u'_' + QString::number(j);
        }
        while (rows.size() < n) {
            // The loop counts m itself and relies on the page giving each added row the next
            // index.
            CHtmlUtil::CallJScript(doc, QStringLiteral("onAddRow_") + QString::number(l.ctrlDO), {});
            rows << u'_' + QString::number(m++);
        }
    }
    for (const QString &row : rows) {
        // ctrlName, and with it the reads and writes below, now points at this row.
        l.suffix = row;
        for (const _st_adbdd_field_ *f = GetDOFields(l.ctrlDO); f; f = f->next) {
            if (!l.eligible(f, true))
                continue;
            if (pvcIsImage(f)) {
                if (const quint32 src = l.imageSourceWithField(f)) {
                    // The picture is loaded by the key of its source record, looked up in the
                    // picked values under the name of the source's first field.
                    const _st_adbdd_field_ *key = GetDOFields(src);
                    CPubViewUtil::LoadImageField(src, doc, l.ctrlDO, f, values.value(key->fldName));
                }
                continue;
            }
            // With canMR the value comes from the current record of chosen, formatted for the
            // field; otherwise from the values map, where an unknown name gives an empty text.
            auto candidate = [&](const QString &name) {
                if (!canMR)
                    return values.value(name);
                QString v;
                chosen.GetFldVal(name, v);
                return KP_FormatStoredValue(f, v);
            };
            QString next;
            // A condition field that already holds the value is left alone, so its change handler
            // does not run without a change.
            if (l.inCdtn(f) && candidate(f->fldName) == pvcAttr(doc, l.ctrlName(f), QStringLiteral("value")))
                continue;
            if (f->fkCfg.contains(QLatin1String("|MLSort,"))) {
                QString table, cdtn, readable;
                int multi = 0;
                // A link that cannot be read ends the whole command; fields written so far keep
                // their new values.
                if (!ParseFKConfig(l.ctrlDO, doc, f->fldName, table, cdtn, multi, readable, &l.suffix, nullptr)) {
                    pvcRepaint(view);
                    return;
                }
                // A sort field linked to another table has nothing to take from this record.
                if (table.compare(l.linkedTable, Qt::CaseInsensitive) != 0)
                    continue;
                if (canMR) {
                    next = candidate(f->fldName);
                } else {
                    QStringList levels;
                    GetMLSortCols(levels, f, nullptr);
                    // The last level that is not empty wins: with "A", "B" and an empty third
                    // level the field gets "B".
                    for (const QString &c : levels)
                        if (!values.value(c).isEmpty())
                            next = values.value(c);
                }
            } else if (l.linkedHas(f->fldName)) {
                next = candidate(f->fldName);
            } else {
                continue;
            }
            l.write(f, next);
        }
        // Keeps the record in step with the row: the first record goes to the first row, and so
        // on.
        if (canMR)
            chosen.MoveNext();
    }
    pvcRepaint(view);
}

// Compares the typed text with oldValue, looks it up in the linked object and then takes one of
// three ways: one match is copied here, several are handed to OnGetFKInfo through a navigation,
// and none leaves the form untouched.
void CPubViewInfo::OnFKBlur(HtmlDocument *doc, quint32 viewDO, const QString &command, QWidget *view)
{
    if (!doc)
        return;
    QString text = command.mid(command.indexOf(u'?') + 1);
    if (const qsizetype end = text.indexOf(QChar(1)); end >= 0)
        text.truncate(end);
    const QStringList parts = text.split(u'|');
    if (command.indexOf(u'?') < 0 || parts.size() < 2)
        return;
    PvcLink l;
    l.doc = doc;
    l.view = view;
    l.ctrl = parts.at(0);
    QString hasFK;
    GetHtmlElemExtAttr(doc, l.ctrl, QStringLiteral("hasFK"), hasFK);
    if (hasFK == QLatin1String("false"))
        return;
    const QString value = pvcAttr(doc, l.ctrl, QStringLiteral("value")).trimmed();
    const QString old = pvcAttr(doc, l.ctrl, QStringLiteral("oldValue")).trimmed();
    // Leaving the control without a change costs no lookup.
    if (value == old)
        return;
    if (!pvcPrepare(l, parts.at(1), viewDO, true))
        return;

    if (value.isEmpty()) {
        for (const _st_adbdd_field_ *f = GetDOFields(l.ctrlDO); f; f = f->next) {
            // Just hidden fields are cleared, because the user can see and edit the others.
            if (!l.eligible(f, true) || !pvcIsHidden(f))
                continue;
            if (pvcIsImage(f)) {
                if (l.imageSourceWithField(f))
                    pvcSetAttr(doc, f->fldName, QStringLiteral("src"), QString());
                continue;
            }
            if (l.inCdtn(f) && pvcAttr(doc, l.ctrlName(f), QStringLiteral("value")).isEmpty())
                continue;
            if (l.linkedHas(f->fldName))
                l.write(f, QString());
        }
        return;
    }

    // Tested after the clearing above, which does not need the field; from here on its link
    // settings are read.
    if (!l.fld) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(l.ctrlDO);
        KP_AfxMessageBox(QStringLiteral("为字段 “%1” 配置的外键信息不正确，DO “%2” 不包含名为 “%3” 的字段")
                             .arg(l.field, va ? va->caption : QString(), l.field));
        return;
    }
    const _st_adbdd_do_ *lb = GetDOBlock(l.linkedDO);
    if (!lb)
        return;
    QString select = g_nDbKind == 0 ? lb->selectListJet : lb->selectListSql;
    // A trailing comma would break the select statement.
    if (select.endsWith(u','))
        select.chop(1);
    QString cdtn = l.cdtn;
    // From here on cdtn is either blank or ends in " and ", so it can stand directly before the
    // next condition.
    if (!cdtn.trimmed().isEmpty())
        cdtn += QStringLiteral(" and ");
    const QString table = GetDOUpdTable(l.linkedDO);
    CKpCoreAuditApi audit;
    int audited = 0;

    // Translates the typed branch names into keys, one query per name, and writes just the key
    // control. With keys 7 and 9 for "N1,N2" it gets ",7,9", including the leading comma.
    if (l.multiSelect && l.ctrlIsSOName()) {
        const _st_adbdd_field_ *soKey = l.soField(0), *soName = l.soField(1);
        QString keys;
        for (const QString &piece : value.split(u',')) {
            const QString where = QStringLiteral("where %1 [%2]='%3'").arg(cdtn, soName->fldName, CKpString::QuoteValue(piece));
            QString sql;
            CKpRs rs;
            // One name without a match ends the command before the key control is written, so no
            // partial list appears.
            if (!audit.CombinSqlWithAudit(l.linkedDO, u'[' + soKey->fldName + u']', table, where, sql, audited)
                || !rs.GetRs(sql, 0, 1, 1, 1) || rs.IsEOF() || rs.GetFldCount() < 1)
                return;
            QString key;
            rs.GetFldVal(short(0), key);
            keys += u',' + key;
        }
        pvcSetAttr(doc, soKey->fldName + l.suffix, QStringLiteral("value"), keys);
        return;
    }

    // Doubled quotes keep the text inside its SQL literal: O'Neil becomes O''Neil.
    const QString typed = QString(value).replace(u'\'', QStringLiteral("''"));
    QString where;
    if (l.fld->fkCfg.contains(QLatin1String("|MLSort,"))) {
        QString part = CKpString::GetFKCdtnExpr(l.fld, value);
        // Five characters are cut without a look at them, so this depends on GetFKCdtnExpr ending
        // its text with a tail of that length.
        part.chop(5);
        where = QStringLiteral("where %1 %2 ").arg(cdtn, part);
    } else {
        QString py = GetDOSpecialAttr(l.linkedDO, QStringLiteral("PyHelpCodeFN"));
        if (py.isEmpty())
            py = QStringLiteral("pyHelperCode");
        // Lets the user type part of a help code: "zs" gives "[pyHelperCode] like '%zs%'  or " in
        // front of the exact comparison. The part stays empty when the linked object has no such
        // field.
        const QString pyPart = l.linkedHas(py) ? QStringLiteral(" [%1] like '%%2%'  or ").arg(py, typed) : QString();
        const _st_adbdd_field_ *lf = FindField(GetDOFields(l.linkedDO), l.field);
        if (!lf)
            return;
        const QString &t = lf->dataType;
        const bool dateLike = pvcStartsCI(t, "datetime") || pvcStartsCI(t, "date") || pvcStartsCI(t, "endDate")
                              || pvcStartsCI(t, "time");
        // Dates are compared as text. Style 120 cut to 10 characters is yyyy-mm-dd, so a typed
        // "2024-03-05" finds records at any time of that day. The values go in with one arg call,
        // so a "%1" typed by the user is not replaced in turn.
        if (dateLike)
            where = g_nDbKind == 0 ? QStringLiteral(" where %1 (%2 CStr([%3])='%4') ").arg(cdtn, pyPart, l.field, typed)
                                   : QStringLiteral(" where %1 (%2 convert(varchar(10),[%3],120)='%4') ").arg(cdtn, pyPart, l.field, typed);
        else
            where = QStringLiteral(" where %1 (%2 %3='%4') ").arg(cdtn, pyPart, l.field, typed);
    }
    QString sql;
    CKpRs rs;
    // oldValue is not touched here, so leaving the control again repeats the lookup.
    if (!audit.CombinSqlWithAudit(l.linkedDO, select, table, where, sql, audited) || !rs.GetRs(sql, 3, 1, 1, 1) || rs.IsEOF())
        return;
    // A second record is enough to know that the text is ambiguous; then back to the first, which
    // is copied below.
    rs.MoveNext();
    const bool several = !rs.IsEOF();
    rs.MoveFirst();
    if (several) {
        // Marks the text as handled, so the next blur with the same text does not open the picker
        // again.
        pvcSetAttr(doc, l.ctrl, QStringLiteral("oldValue"), value);
        // Builds control, value and object number in the form OnGetFKInfo splits, encoded because
        // that method decodes it.
        QString rest = l.ctrl + u'|' + value + u'|' + parts.at(1);
        EncodeURIText(rest);
        if (CKpDOView *dv = KP_DOViewOf(view))
            dv->NavigateTo(QStringLiteral("about:blankgetfkinfo?") + rest);
        return;
    }

    for (const _st_adbdd_field_ *f = GetDOFields(l.ctrlDO); f; f = f->next) {
        // For a link to the role object, copying ends at the first separator field.
        if (l.linkedDO == g_nRoleDOID && KP_IsSeparatorField(f))
            break;
        // Passing false leaves out the multiple-pick rule: one record was found, so its other
        // fields can be filled too.
        if (!l.eligible(f, false))
            continue;
        if (pvcIsImage(f)) {
            if (const quint32 src = l.imageSourceWithField(f)) {
                QString key;
                rs.GetFldVal(GetDOFields(src)->fldName, key);
                CPubViewUtil::LoadImageField(src, doc, l.ctrlDO, f, key);
            }
            continue;
        }
        if (!l.linkedHas(f->fldName))
            continue;
        QString next;
        rs.GetFldVal(f->fldName, next);
        // A pure date field drops the time: "2024-03-05 00:00:00" becomes "2024-03-05". Types that
        // begin with "datetime" keep it.
        if (pvcStartsCI(f->dataType, "date") && !pvcStartsCI(f->dataType, "datetime") && !next.isEmpty())
            next = pvcDateOnly(next);
        const QString name = l.ctrlName(f);
        if (l.inCdtn(f) && next == pvcAttr(doc, name, QStringLiteral("value")))
            continue;
        pvcSetAttr(doc, name, QStringLiteral("value"), next);
        // The text was already the control's accepted value, so no change event is raised for it.
        if (f == l.fld && pvcAttr(doc, name, QStringLiteral("oldValue")) == next)
            continue;
        l.fireChange(f);
        pvcSetAttr(doc, name, QStringLiteral("oldValue"), next);
    }
}
