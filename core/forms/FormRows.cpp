/*
 * Builds the HTML table rows of a record form from a linked list of field descriptions: rows for a
 * new record, rows filled from a record set, and a totals row. Both form builders walk the list
 * once, count used grid columns to decide where a table row ends, and choose the cell markup by
 * control word, selection type and data type. A view's hooker may replace the caption or value
 * cell. Stored values pass through the formatter before they reach the modify rows, and script
 * text gathers in the caller's string. The markup addresses the form as frmMain and relies on page
 * functions such as CalcFormulas and popMenu.
 */
#include "core/forms/FormRows.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FormEnv.h"
#include "core/forms/ModCfgReader.h"
#include "platform/html/HtmlDocument.h"

#include <QDate>
#include <QTime>

using kp::html::escapeHtmlAttr;
using kp::html::escapeHtmlText;
using kp::html::escapeJsString;

namespace kprow {

// The picker attribute of an editable field, by its type word ("" when none).
QString PickerAttr(const _st_adbdd_field_ *f, const QString &ctrlName, quint32 doid)
{
    // Checked in order of type word, so a field flagged bigTxt whose type is a date, month or time
    // still gets its date or time picker.
    const QString &type = f->dataType;
    // The attribute is quoted with single quotes and the command inside it with double quotes, so
    // the command text must contain neither.
    auto nav = [&](const QString &cmd) {
        return QStringLiteral(" onDblClick='javascript:window.navigate(\"%1\")' ").arg(cmd);
    };
    const QString period = type.contains(QLatin1String("|defPeriod|")) ? QStringLiteral(";defPeriod") : QString();
    // "date" is also a prefix of "datetime", which has to be kept out here to reach the picktime
    // branch below. A type "date|onlyOne|" on control d1 gives "pickdate?d1;onlyOne"; an endDate
    // type gets the onlyOne suffix without the flag.
    if ((Starts(type, "date") && !Starts(type, "datetime")) || Starts(type, "endDate")) {
        const bool one = type.contains(QLatin1String("|onlyOne|")) || Starts(type, "endDate");
        return nav(QStringLiteral("pickdate?") + ctrlName + (one ? QStringLiteral(";onlyOne") : QString()) + period);
    }
    if (Starts(type, "month")) {
        const bool one = type.contains(QLatin1String("|onlyOne|"));
        return nav(QStringLiteral("pickmonth?") + ctrlName + (one ? QStringLiteral(";onlyOne") : QString()) + period);
    }
    // Neither suffix is passed on here, so onlyOne and defPeriod have no effect on time pickers.
    if (Starts(type, "datetime") || Starts(type, "time"))
        return nav(QStringLiteral("picktime?") + ctrlName);
    if (f->inputCtrl.contains(QLatin1String("|bigTxt|")))
        return nav(QStringLiteral("bigtxt?%1,").arg(doid) + ctrlName);
    return QString();
}

// The row builders let this replace the PickerAttr result when the field has a foreign key
// setting, so an element carries one double-click handler.
QString FkPicker(quint32 doid)
{
    return QStringLiteral(" onDblClick='onGetFkInfo(this,\"%1\")' ").arg(doid);
}

// Takes the place of the ordinary onInputBlur attribute instead of joining it, because an element
// can hold only one onblur attribute.
QString FkBlur(quint32 doid)
{
    return QStringLiteral(" onBlur='onFKInputBlur(this,\"%1\")' ").arg(doid);
}

// Whether the field's formulas run on its own input (a "_sum" formula runs on the sum row instead).
bool HasFormula(const _st_adbdd_field_ *f)
{
    // For a field amt, "form=" together with "amt_sum" gives false; if the text also holds "|amt|"
    // the result is true again, since the field then has a formula of its own besides the one for
    // the total.
    const QString &a = f->attrText;
    return a.contains(QLatin1String("form="))
           && (!a.contains(f->fldName + QLatin1String("_sum")) || a.contains(u'|' + f->fldName + u'|'));
}

// A text for a double-quoted script string inside a single-quoted attribute.
QString JsArg(const QString &s)
{
    // Script escaping must come first: the browser decodes the attribute before it parses the
    // script, so the two layers are undone in the reverse order.
    return escapeHtmlAttr(escapeJsString(s));
}

// Caption with the marks of an editable field.
QString MarkedCaption(const _st_adbdd_field_ *f)
{
    // The caption is escaped before the marks are added, since the marks are real markup and would
    // otherwise show as text.
    QString c = escapeHtmlText(f->fldCNName);
    // Any value other than "true", in whatever case, marks the field as required, and so does an
    // empty one.
    if (f->optional.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
        c += QStringLiteral("<font color=red>*</font>");
    if (!f->fkCfg.isEmpty())
        c = QStringLiteral("<font color=#0767ba>√</font>") + c;
    return c;
}

QString Hover(quint32 doid)
{
    return QStringLiteral(" onmouseover='onInpMouseOver(this,%1)' onmouseout='onInpMouseOut(this,%1)'").arg(doid);
}

// A substring test on the whole control text, so the word counts as a flag after a bar as well as
// when it stands first.
bool IsHidden(const _st_adbdd_field_ *f)
{
    return f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("inpHdn"));
}

// As a data type the word must be the entire text, in any case; as a control flag it needs both
// bars and lower case.
bool IsPrintOnly(const _st_adbdd_field_ *f)
{
    return f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
           || f->inputCtrl.contains(QLatin1String("|printonly|"));
}

// A prefix test that ignores case. Callers must test a longer word before a shorter one it begins
// with, as with "datetime" and "date".
bool Starts(const QString &text, const char *word)
{
    return text.startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// The lengths belong to padded texts: "2024-03-05 07:08:09" has 19 characters, the date alone 10,
// the time alone 8 and "2024-03" 7. Zero means the type has no fixed length.
int FixedValueChars(const _st_adbdd_field_ *f)
{
    const QString &t = f->dataType;
    if (Starts(t, "datetime"))
        return 19;
    if (Starts(t, "date") || Starts(t, "endDate"))
        return 10;
    if (Starts(t, "time"))
        return 8;
    if (Starts(t, "month"))
        return 7;
    return 0;
}

} // namespace kprow

// ---- stored values ----

double KP_Atof(const QString &text)
{
    // Reads the longest numeric start of the text, much as C's atof does, and ignores the rest:
    // "12.5kg" gives 12.5 and "abc" gives 0.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\n' || text.at(i) == u'\r'))
        ++i;
    // Marks the place of the sign, so leading blanks are dropped from the number but the sign is
    // kept.
    const qsizetype from = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    // isDigit also accepts decimal digits of other scripts; the limit of 128 leaves only 0 to 9.
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
        ++i, ++digits;
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
            ++i, ++digits;
    }
    // Digits are counted on both sides of the point, so ".5" and "5." go on, while a bare sign or
    // point ends here with 0.
    if (!digits)
        return 0;
    // The end moves past an exponent only if that exponent has a digit: "3e2" is read as 300, but
    // "3e" and "3e+" as 3.
    qsizetype end = i;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        qsizetype expDigits = 0;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128)
            ++j, ++expDigits;
        if (expDigits)
            end = j;
    }
    // The number is brought into a plain form before conversion: ".5" becomes "0.5" and "-.5"
    // becomes "-0.5". The zero goes in front of a leading point, or behind the sign at index 1.
    QString num = text.mid(from, end - from);
    if (num.startsWith(u'.') || num.startsWith(QLatin1String("-.")) || num.startsWith(QLatin1String("+.")))
        num.insert(num.startsWith(u'.') ? 0 : 1, u'0');
    if (num.endsWith(u'.'))
        num.chop(1);
    bool ok = false;
    const double v = num.toDouble(&ok);
    return ok ? v : 0;
}

namespace {


// Numbers of a date or time text: runs of digits and their separators.
bool frowsNumbers(const QString &text, QList<int> &nums, QString &seps)
{
    // Gives one separator fewer than numbers, with seps.at(i) standing between numbers i and i+1.
    // "2024-3-5 7:08" yields 2024, 3, 5, 7, 8 and the separators "-- :". The date and time checks
    // index both lists on this basis.
    nums.clear();
    seps.clear();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // A number has to start here, so a leading separator or two in a row make the text
        // invalid.
        if (!text.at(i).isDigit() || text.at(i).unicode() >= 128)
            return false;
        int v = 0;
        int len = 0;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            // At most four digits per number, which keeps the value below 10000 and refuses
            // run-together dates such as "20240305".
            if (++len > 4)
                return false;
            v = v * 10 + text.at(i).digitValue();
            ++i;
        }
        nums << v;
        if (i < n) {
            seps += text.at(i);
            ++i;
            // A separator at the very end is refused, because it would break the one-fewer
            // relation between the two lists.
            if (i == n)
                return false;
        }
    }
    // Empty text skips the loop and is reported as not readable.
    return !nums.isEmpty();
}

// The index says where the hour stands in the list: 3 behind a date, 0 for a time alone. Two or
// three numbers must follow from there, so "07:08:09.123", which splits into four, is refused.
bool frowsTime(const QList<int> &n, qsizetype at, const QString &seps, QTime &t)
{
    const qsizetype count = n.size() - at;
    if (count < 2 || count > 3)
        return false;
    for (qsizetype i = at; i + 1 < n.size(); ++i)
        if (seps.at(i) != u':')
            return false;
    // Missing seconds count as 0. QTime does the range check, so 24:00 or 7:61 comes out invalid
    // and the result is false.
    t = QTime(n.at(at), n.at(at + 1), count == 3 ? n.at(at + 2) : 0);
    return t.isValid();
}

// "yyyy-M-d", "yyyy/M/d", each optionally followed by " H:m[:s]", or a time alone.
bool frowsParse(const QString &text, QDate &d, QTime &t, bool &hasDate)
{
    QString s = text.trimmed();
    // Lets the ISO form "2024-03-05T07:08" take the same path as one with a space.
    s.replace(u'T', u' ');
    QList<int> n;
    QString seps;
    if (!frowsNumbers(s, n, seps))
        return false;
    // These are the values left for missing parts: a date alone keeps midnight, and a time alone
    // keeps an invalid date with hasDate false.
    d = QDate();
    t = QTime(0, 0);
    hasDate = false;
    // The size test comes first because it guarantees that separators 0 and 1 exist. Mixed
    // separators as in "2024-3/5" fail here and fall to the time check, which refuses them since
    // they are not colons.
    if (n.size() >= 3 && (seps.at(0) == u'-' || seps.at(0) == u'/') && seps.at(1) == seps.at(0)) {
        d = QDate(n.at(0), n.at(1), n.at(2));
        if (!d.isValid())
            return false;
        hasDate = true;
        if (n.size() == 3)
            return true;
        // With more than three numbers there is a third separator, and it must be the space
        // between date and time.
        if (seps.at(2) != u' ')
            return false;
        return frowsTime(n, 3, seps, t);
    }
    return frowsTime(n, 0, seps, t);
}

// Pads with zeros, so 2024-3-5 becomes "2024-03-05"; the result has a fixed width for years of
// four digits.
QString frowsDate(const QDate &d)
{
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Seconds are written even if the parsed text had none: "7:08" becomes "07:08:00".
QString frowsTimeText(const QTime &t)
{
    return QStringLiteral("%1:%2:%3")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

} // namespace

// Turns a stored text into the one shown, by the field's type word. A value that can't be parsed
// as its type comes back unchanged, so the user still sees what is stored.
QString KP_FormatStoredValue(const _st_adbdd_field_ *fld, const QString &value)
{
    if (!fld || value.isEmpty())
        return value;
    const QString &type = fld->dataType;
    if (kprow::Starts(type, "int") || kprow::Starts(type, "long") || kprow::Starts(type, "float")
        || kprow::Starts(type, "double") || kprow::Starts(type, "money")) {
        // Supplies the zero some stored numbers lack: ".5" becomes "0.5", and "-.5" becomes "-0"
        // followed by ".5".
        if (value.startsWith(u'.'))
            return u'0' + value;
        if (value.startsWith(QLatin1String("-.")))
            return QStringLiteral("-0") + value.mid(1);
        // With this flag a numeric zero such as "0.00" is shown as empty. Text that isn't a number
        // keeps its place.
        if (type.contains(QLatin1String("|nullForZero"))) {
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            if (ok && v == 0)
                return QString();
        }
        return value;
    }
    QDate d;
    QTime t;
    bool hasDate = false;
    // Tested ahead of "date", which is a prefix of it and would cut off the time.
    if (kprow::Starts(type, "datetime")) {
        // Values of the year 1900 are shown as the word for an opening balance, not as a date. The
        // check looks at the first four characters only and runs before any parsing.
        if (value.left(4) == QLatin1String("1900"))
            return QStringLiteral(" 期初");
        // hasDate is needed because a bare time also parses; without the check it would be printed
        // with an invalid date. A date without a time gets 00:00:00.
        if (frowsParse(value, d, t, hasDate) && hasDate)
            return frowsDate(d) + u' ' + frowsTimeText(t);
        return value;
    }
    if (kprow::Starts(type, "date") || kprow::Starts(type, "endDate")) {
        if (value.left(4) == QLatin1String("1900"))
            return QStringLiteral(" 期初");
        // A time part is dropped: "2024/3/5 7:08" is shown as "2024-03-05".
        if (frowsParse(value, d, t, hasDate) && hasDate)
            return frowsDate(d);
        return value;
    }
    if (kprow::Starts(type, "time")) {
        // hasDate is ignored here, so a full date and time is reduced to its time.
        if (frowsParse(value, d, t, hasDate))
            return frowsTimeText(t);
        return value;
    }
    if (kprow::Starts(type, "month")) {
        // Only the slashes are changed; the month isn't padded, so "2024/3" becomes "2024-3". The
        // 1900 marks are compared afterwards and therefore match the slash form too.
        QString m = value;
        m.replace(u'/', u'-');
        if (m == QLatin1String("1900-01") || m == QLatin1String("1900-1-"))
            return QStringLiteral("  期初");
        return m;
    }
    return value;
}

// ---- menus ----

QString GetImageMenuHtml()
{
    // Pairs of the command passed to onProcImg and the label shown. The labels hold Chinese text,
    // hence fromUtf8 for them and the plain Latin-1 view for the commands.
    static const char *const items[][2] = {
        {"snap", "拍照"}, {"load", "调取"}, {"save", "另存"}, {"open", "打开"}, {"clear", "删除"}};
    // The doid and rootEle attributes start empty. The links read them from the menu element when
    // clicked, so one menu text can serve different pictures.
    QString s = QStringLiteral("<div id='idImageMenu' class='popMenuCss' align='center' style='width: 89px;' doid='' rootEle=''>\n\t"
                               "<a style='COLOR:#0767ba;TEXT-DECORATION:none;FONT-SIZE:12px;'>照片操作菜单</a>\n\t");
    for (const auto &it : items)
        s += QStringLiteral("<a href='javascript:onProcImg(\"%1\",document.getElementById(\"idImageMenu\").doid,"
                            "document.getElementById(\"idImageMenu\").rootEle)'>%2</a>\n")
                 .arg(QLatin1String(it[0]), QString::fromUtf8(it[1]));
    return s + QStringLiteral("</div>\n\t\n\t");
}

// Builds the menu by what the field permits. The input rows pass (0, 1) and get choose and delete;
// an editable field of an existing record passes (0, 0) and gets upload, save, open and delete; a
// locked one passes (1, 0) and keeps only save and open.
QString GetAttachMenuHtml(int readOnly, int selectOnly)
{
    QString s = QStringLiteral("<div id='idAttMenu' class='popMenuCss' align='center' style='width: 89px;' doid='' rootEle=''>\n\t"
                               "<a style='COLOR:#0767ba;TEXT-DECORATION:none;FONT-SIZE:12px;'>附件操作菜单</a>\n");
    auto item = [&](const char *cmd, const char *label) {
        s += QStringLiteral("<a href='javascript:onProcAttach(\"%1\",document.getElementById(\"idAttMenu\").doid,"
                            "document.getElementById(\"idAttMenu\").rootEle)'>%2</a>\n")
                 .arg(QLatin1String(cmd), QString::fromUtf8(label));
    };
    if (selectOnly) {
        item("load", "选择");
        if (!readOnly)
            item("clear", "删除");
    } else {
        if (!readOnly)
            item("upload", "上传");
        item("save", "另存");
        item("open", "打开");
        if (!readOnly)
            item("clear", "删除");
    }
    return s + QStringLiteral("</div>\n\n");
}

// ---- shared pieces of the two row builders ----

namespace {

// Keeps the menu open when the pointer moves into it and hides it otherwise. The text ends with
// ">", closing the tag it is added to, so it must come after the last attribute.
const QString kFrowsAttachOut = QStringLiteral(
    " onmouseout=\"if(document.getElementById('idAttMenu').contains(event.toElement)){return;}"
    "document.getElementById('idAttMenu').style.visibility='hidden'\" >\n");
// A separator's check box ticks or clears the boxes up to the next separator ("sep" input), firing
// each box's click handler.
const QString kFrowsCbGroupJs = QStringLiteral(
    "function onClickCbGroup(cb,sepName,unused){var els=(cb.form||document.frmMain).elements;var i=0;"
    "while(i<els.length&&els[i]!=cb)i++;"
    "for(i++;i<els.length;i++){var e=els[i];if(e.name==sepName)break;"
    "if(e.type=='checkbox'&&!e.disabled){e.checked=cb.checked;if(e.onclick)e.onclick();}}}\n");
// Closes the cell's tag in the same way, so what follows it is the cell's content.
const QString kFrowsImageHover = QStringLiteral(
    " onmouseover=\"popMenu(this,'idImageMenu','center')\""
    " onmouseout=\"if(document.getElementById('idImageMenu').contains(event.toElement)){return;}"
    "document.getElementById('idImageMenu').style.visibility='hidden'\" >\n");

// Columns that pictures of earlier rows cover: 32 entries of (row, columns), row 0 ends the table.
class FrowsCover
{
public:
    // Adds to the entry of the same row, or else takes the first free one, so entries fill from
    // the front without gaps. The row must be 1 or more, since 0 marks a free entry. Once 32
    // different rows are held, a further row isn't recorded.
    void add(int row, int cols)
    {
        for (auto &e : m_e) {
            if (e.row == row) {
                e.cols += cols;
                return;
            }
            if (e.row == 0) {
                e.row = row;
                e.cols = cols;
                return;
            }
        }
    }
    // Can stop at the first free entry because add leaves no gaps. Row 0, the state before the
    // first input row is opened, gives 0.
    int covered(int row) const
    {
        int n = 0;
        for (const auto &e : m_e) {
            if (e.row == 0)
                break;
            if (e.row == row)
                n += e.cols;
        }
        return n;
    }

private:
    struct Entry { int row = 0, cols = 0; };
    // The default values in Entry make the whole table start out as free entries.
    Entry m_e[32];
};

// Only a single column gets a width. With four columns the share is 25, so span 1 gives "
// width=25% ", while span 3 gives " colspan=3 " and no width.
QString frowsSize(int span, int pct)
{
    return span == 1 ? QStringLiteral(" width=%1% ").arg(pct) : QStringLiteral(" colspan=%1 ").arg(span);
}



// The control word of a check box ("checkbox" of "checkbox|inpRO|"): flags are no input type.
QString frowsCtrlWord(const _st_adbdd_field_ *f)
{
    const qsizetype bar = f->inputCtrl.indexOf(u'|');
    return bar < 0 ? f->inputCtrl : f->inputCtrl.left(bar);
}



// An empty onKeyUp means the field has no key-up calculation, and the caller then keeps its
// ordinary onEnter handler.
struct FrowsFormula {
    QString onKeyUp, onChange;
};

// Fetches the field's formula once and wraps it as event attributes, handing script on to
// GetFormulaJs. The two text parameters at the end hold only white space, which differs between
// the two builders.
FrowsFormula frowsFormula(quint32 doid, const _st_adbdd_field_ *f, QString &script, int loadOnLoad, bool editable,
                          const char *changeGap, const char *changeEnd)
{
    FrowsFormula out;
    QString calc, prec;
    FormulaCtx ctx;
    ctx.mode = 0;
    ctx.loadOnLoad = loadOnLoad;
    GetFormulaJs(calc, doid, f, prec, script, ctx);
    // Formula and precision stand in double-quoted script strings within single-quoted attributes,
    // so both need the two layers of escaping.
    const QString c = kprow::JsArg(calc), d = QString::number(doid), p = kprow::JsArg(prec);
    // The disKUForm flag switches off calculation while typing; the onchange handler below is
    // still written, so the formula runs once the change is complete.
    if (editable && !f->inputCtrl.contains(QLatin1String("|disKUForm|")))
        out.onKeyUp = QStringLiteral(" onKeyUp='onFormulaKeyUp(frmMain,this,event,\"%1\",%2,\"%3\")' ").arg(c, d, p);
    // The three-argument form of arg replaces the markers in one pass, so a percent sign in the
    // formula can't be taken for a marker.
    out.onChange = QStringLiteral(" onchange='CalcFormulas(this,\"%1\",%2,\"%3\")'").arg(c, d, p) + QLatin1String(changeGap)
                   + QStringLiteral("ondragstart='window.event.dataTransfer.effectAllowed = \"copy\"' ondrop='this.focus();'")
                   + QLatin1String(changeEnd);
    return out;
}





// Clicking the caption runs the input's own double-click handler. The builders therefore use the
// link only when they also give the input a picker attribute. The caption must already be escaped,
// as it goes in as markup.
QString frowsCaptionLink(const QString &name, const QString &caption)
{
    return QStringLiteral("<a href='javascript:document.frmMain.%1.focus();document.frmMain.%1.ondblclick()'>").arg(name)
           + caption + QStringLiteral("</a>");
}


// The caption cell of a check box supplied by the hooker.
QString frowsCheckCaptionCell(const QString &open, const QString &rows, const QString &labelSize, const QString &name,
                              const QString &content, quint32 doid, const _st_adbdd_field_ *f)
{
    // This piece ends the opening tag, so size and style have to be added before it.
    const QString id = QStringLiteral(" id='tdfn_") + name + QStringLiteral("'>");
    // The hooker gives the row count as text. Anything but "1" sets a height of 22 pixels per row,
    // so "3" gives 66px.
    if (rows != QLatin1String("1"))
        return open + QStringLiteral(" style='height:%1px'").arg(KP_Atoi(rows) * 22) + labelSize + id + content
               + QStringLiteral("</td>\n");
    // The tests for non-zero ids keep an unset global from matching a doid of 0.
    const bool userDO = (g_nUserDOID && doid == g_nUserDOID) || (g_nRoleDOID && doid == g_nRoleDOID);
    if (userDO && f->fldCNName.size() > 12)
        return open + labelSize + QStringLiteral(" style='height: 38px'") + id + content + QStringLiteral("</td>\n");
    return open + labelSize + id + content + QStringLiteral("</td>\n");
}

// A picture's caption cell stands beside the picture over all the rows it spans.
QString frowsImageCaption(const QString &captionCell, int rows)
{
    // Works by replacing the style text inside the finished cell, so both builders must keep
    // writing " style='text-align:" exactly like this or the rowspan is lost. The copy is needed
    // because replace changes the string in place.
    return rows > 1 ? QString(captionCell).replace(QLatin1String(" style='text-align:"),
                                                   QStringLiteral(" rowspan=%1 style='text-align:").arg(rows))
                    : captionCell;
}

QString frowsImageScript(const QString &name)
{
    // The field name becomes part of a script function name, so it must consist of characters
    // allowed there. The picture is written as hidden, and this function changes its visibility.
    return QStringLiteral("<script language=javascript>function set%1Visible(vis){document.getElementById('%1').style.visibility=vis;}</script>")
        .arg(name);
}

} // namespace

// ---- input rows ----

QString GetInputFieldRowsHtml(QString &script, quint32 doid)
{
    // The view attributes may be null, so each use below checks them first.
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    quint32 D = doid;
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    // A block without a table of its own shows the fields of the view's statDO instead. From here
    // on D serves for fields, spans and doid attributes, while view kind and hooker stay those of
    // the requested doid.
    if (blk && blk->tableName.isEmpty() && va && va->statDO > 0)
        D = va->statDO;
    _st_adbdd_field_ *head = GetDOFields(D);
    CKpDOHooker *hooker = va ? va->hooker : nullptr;
    const int cols = GetFormColsPerRow(D);
    // Whole-number share of one column: 3 columns give 33. The check avoids a division by zero.
    const int pct = cols > 0 ? 100 / cols : 0;
    const QString dText = QString::number(D);
    FrowsCover cover;
    int rows = 0;
    int used = 0;
    QString out;
    // A bill number the system gives: shown read-only on a record's input page, with a word that the
    // number comes at saving (a typed one would be replaced).
    bool givenAtSave = false;
    if (head && head->keyType == u'2') {
        ModAttrInfo m;
        // If the module attributes can't be read, no rows are returned at all.
        if (!ReadModAttr(int(D), m))
            return QString();
        // Written into the field description itself and before the loop, because MarkedCaption
        // reads it later to decide on the red star.
        head->optional = m.getNoWay == 1 ? QStringLiteral("false") : QStringLiteral("true");
        givenAtSave = m.getNoWay != 1 && D == doid && va
                      && (va->viewKind == KP_VK_SINGLE || va->viewKind == KP_VK_SINGLE1 || va->viewKind == KP_VK_BILL);
    }
    const KpFormEnv env = KP_FormEnv();
    const QString align = g_strFldNameAlign;
    bool cbGroups = false;
    int fieldNo = -1;
    for (_st_adbdd_field_ *f = head; f; f = f->next) {
        // Counts skipped fields as well, so this is the position in the field list and not on the
        // page.
        ++fieldNo;
        // Fields passed over here take no columns and open no row. The hooker is asked first, so
        // it also sees fields the other tests would exclude.
        if ((hooker && hooker->IgnoreField(f, 1) == 1) || f->keyType == u'1'
            || f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
            || f->inputCtrl.contains(QLatin1String("|printonly|")))
            continue;
        const QString &name = f->fldName;
        QString onKeyUp = QStringLiteral(" onKeyUp='onEnter(frmMain,this,event)' ");
        QString onChange;
        // Only the first field can be the number given at saving; it is then locked like one
        // flagged read-only.
        const bool given = givenAtSave && f == head;
        const bool ro = given || f->inputCtrl.contains(QLatin1String("|inpRO|")) || f->inputCtrl.contains(QLatin1String("|readonly|"));
        if (kprow::HasFormula(f)) {
            const FrowsFormula fm = frowsFormula(D, f, script, 1, true, "\t", " ");
            if (!fm.onKeyUp.isEmpty())
                onKeyUp = fm.onKeyUp;
            onChange = fm.onChange;
        }
        const QString extAttr = QStringLiteral(" kpExtAttr='%1' ").arg(escapeHtmlAttr(GetFieldExtAttr(f)));
        // Handled ahead of the row count, so a hidden field uses no columns. It keeps its onchange
        // formula, which a script can still trigger.
        if (kprow::IsHidden(f)) {
            out += QStringLiteral("<input type=hidden name='") + name + QStringLiteral("' value='")
                   + escapeHtmlAttr(GetFieldDefVal(f)) + QStringLiteral("' ") + onChange + extAttr + QStringLiteral(">\n");
            continue;
        }
        const QString readonly = ro ? QStringLiteral(" readonly ") : QString();
        const QString roColour = ro ? QStringLiteral("color: #686868;") : QString();
        const QString roStyle = ro ? QStringLiteral(" style='color: #686868' ") : QString();
        // On the soDOID form the first two fields start out empty, whatever defaults they define.
        const QString def = (env.soDOID && D == env.soDOID && fieldNo < 2) ? QString() : GetFieldDefVal(f);
        const QString defAttr = escapeHtmlAttr(def);
        const QString oldValue = QStringLiteral(" oldValue='") + defAttr + QStringLiteral("' ");
        QString onBlur = QStringLiteral(" onblur=onInputBlur(this) ");
        const QString caption = ro ? escapeHtmlText(f->fldCNName) : kprow::MarkedCaption(f);
        // row
        const int covered = cover.covered(rows);
        // Only columns already taken are tested, not the width of the coming field. With 4 columns
        // and fields of 1+1, two fields fill a row and the third opens the next. If a picture from
        // above covers 2 columns there, one field fills it and the fourth moves on to another row.
        if (covered + used >= cols) {
            out += QStringLiteral("</tr>\n");
            used = 0;
            out += QStringLiteral("<tr>\n");
            ++rows;
        } else if (used == 0) {
            out += QStringLiteral("<tr>\n");
            ++rows;
        }
        const QString rowIdx = QStringLiteral(" rowIdx='%1' ").arg(rows);
        const int labelSpan = GetFieldLabelSpan(f), valueSpan = GetFieldValueSpan(f);
        // Must be worked out before used grows: it is the column where the value cell starts. With
        // 2 columns used and a label of 1, it is 3.
        const QString colIdx = QStringLiteral(" colIdx='%1' ").arg(labelSpan + used);
        used += labelSpan + valueSpan;
        QString labelSize = frowsSize(labelSpan, pct);
        const QString valueSize = frowsSize(valueSpan, pct);
        QString pickAttr;
        if (!ro) {
            pickAttr = kprow::PickerAttr(f, name, D);
            // A foreign key lookup outranks the picker chosen by type. A locked field gets
            // neither, which also leaves its caption without a link.
            if (!f->fkCfg.isEmpty()) {
                pickAttr = kprow::FkPicker(D);
                onBlur = kprow::FkBlur(D);
            }
        }
        QString captionContent, hookValue;
        bool hookCaption = false, hookVal = false;
        QString hRows = QStringLiteral("1"), hSpan = QStringLiteral("1"), hA = QStringLiteral("1"), hB = QStringLiteral("1");
        if (hooker) {
            // Caption and value hook each get their own copy of the default, so a change made by
            // the first doesn't reach the second.
            QString v = def;
            hookCaption = hooker->GetFNTdHtml(captionContent, f, v, hRows, hSpan, 1, 0) == 1;
            QString v2 = def;
            hookVal = hooker->GetFVTdHtml(hookValue, f, v2, hA, hB, 1, 0) == 1;
            // Changes only the markup. The columns were already counted from the field's own
            // spans, so a hooker that widens the caption has to allow for that.
            if (hookCaption && hSpan != QLatin1String("1"))
                labelSize = QStringLiteral(" colspan=%1 ").arg(hSpan);
        }
        // A caption from the hooker is used as it stands, so it must be finished HTML and bring
        // its own link if it needs one.
        if (!hookCaption)
            captionContent = pickAttr.isEmpty() ? caption : frowsCaptionLink(name, caption);
        const QString ext = extAttr + QStringLiteral(" tt='%1' ").arg(escapeHtmlAttr(GetFieldTipText(D, f)));
        const QString captionCell = QStringLiteral("<td class=tdMTFieldName") + labelSize + QStringLiteral(" style='text-align:")
                                    + align + QStringLiteral("' id='tdfn_") + name + QStringLiteral("'>") + captionContent
                                    + QStringLiteral("</td>\n");
        const QString hookCell = QStringLiteral("<td") + valueSize + u'>' + hookValue + QStringLiteral("</td>");
        const QString hover = kprow::Hover(D);
        const QString dAttr = QStringLiteral("  doid='") + dText + u'\'';
        if (KP_IsSeparator(f)) {
            // Marks the row as full, so the next visible field starts a new one.
            used = cols;
            if (hookCaption) {
                out += QStringLiteral("<td class=tdSeparater rowspan=") + hRows + labelSize + QStringLiteral("  id='tdfn_") + name
                       + QStringLiteral("'>") + captionContent + QStringLiteral("</td>\n");
            } else if (kprow::Starts(f->inputCtrl, "checkbox")) {
                // Remembered so that the group script is added once after the loop. The hidden
                // "sep" inputs are the borders at which that script stops.
                cbGroups = true;
                out += QStringLiteral("<td class=tdSeparater") + labelSize + QStringLiteral(" id='tdfn_") + name
                       + QStringLiteral("'><input type=hidden name='sep'>") + caption
                       + QStringLiteral("<input type=checkbox onmouseover='onInpMouseOver(this,%1)' onmouseout='onInpMouseOut(this,%1)' "
                                        "style='width:18;height=18' onClick='onClickCbGroup(this,\"sep\",false)' name='")
                             .arg(D)
                       + name + QStringLiteral("'></td>\n");
            } else {
                out += QStringLiteral("<td class=tdSeparater") + labelSize + QStringLiteral(" id='tdfn_") + name
                       + QStringLiteral("'><input type=hidden name='sep'>") + caption + QStringLiteral("</td>\n");
            }
        } else if (kprow::Starts(f->inputCtrl, "checkbox")) {
            // Normally a check box has no caption cell, as its caption follows the box inside the
            // value cell. The label columns counted above are then given back: with spans 1+1 in a
            // fresh row, used goes from 2 to 1.
            if (hookCaption)
                out += frowsCheckCaptionCell(QStringLiteral("<td"), hRows, labelSize, name, captionContent, D, f);
            else
                used -= labelSpan;
            if (hookVal) {
                out += hookCell;
            } else {
                // A single point is the value of a box that isn't ticked, and an empty default is
                // written as that point too.
                const bool blank = def.isEmpty() || def == QLatin1String(".");
                out += QStringLiteral("<td") + valueSize + QStringLiteral(" ><input type=") + frowsCtrlWord(f) + hover
                       + QStringLiteral(" name='") + name + QStringLiteral("' style='") + roColour
                       + (blank ? QStringLiteral("width:20' value='.") : QStringLiteral("width:20'  value='") + defAttr)
                       + QStringLiteral("' onclick='onClickCheck(this,") + f->attrText
                       + (blank ? QStringLiteral(")'  onKeyUp='onEnter(frmMain,this,event)'   doid='")
                                : QStringLiteral(")'  onKeyUp='onEnter(frmMain,this,event)'  doid='"))
                       + dText + u'\'' + readonly + rowIdx + colIdx + ext + u'>' + caption + QStringLiteral("</td>\n");
            }
        } else if (f->selType.contains(QLatin1String("fixed|"))) {
            // The order of the branches decides: a check box outranks a fixed selection, which in
            // turn outranks textarea, picture and attachment.
            out += captionCell;
            if (hookVal)
                out += QStringLiteral("<td ") + valueSize + u'>' + hookValue + QStringLiteral("</td>");
            else
                out += QStringLiteral("<td") + valueSize + QStringLiteral(">\n")
                       + GetSelectCtrlHtml(f, D, def, QString(), QString(), rowIdx + colIdx, pickAttr) + QStringLiteral("\n</td>\n");
        } else if (kprow::Starts(f->inputCtrl, "textarea")) {
            out += captionCell;
            if (hookVal) {
                out += hookCell;
            } else {
                // The row count also sets the height at 18 pixels each, so 3 rows give 54px. The
                // default text is put in by a script behind the element, which is why it gets
                // script escaping and not HTML escaping.
                int n = 0;
                GetTextareaCols(f, n);
                out += QStringLiteral("<td") + valueSize + QStringLiteral(" style='height:%1;'><textarea").arg(n * 18) + hover
                       + QStringLiteral(" rows=%1").arg(n) + roStyle + QStringLiteral(" name='") + name + QStringLiteral("' maxLength=")
                       + f->length + QStringLiteral(" onFocus='onInputFocus(this)'") + dAttr + onBlur + oldValue + onChange
                       + pickAttr + readonly + rowIdx + colIdx + ext + QStringLiteral("></textarea></td>")
                       + QStringLiteral("<script language=javascript>document.frmMain.") + name + QStringLiteral(".value='")
                       + escapeJsString(def) + QStringLiteral("';</script>\n");
            }
        } else if (f->dataType.contains(QLatin1String("image"))) {
            QString sizeText;
            int n = 0;
            GetImageCtrlSize(f, sizeText, &n);
            out += frowsImageCaption(captionCell, n);
            if (hookVal) {
                out += hookCell;
            } else {
                // The id is written without quotes and ends at the space with which rowIdx begins.
                out += QStringLiteral("<td") + valueSize + QStringLiteral(" rowspan=%1 ").arg(n)
                       + QStringLiteral("  align=center valign=center id='td_") + name + QStringLiteral("'name='td_") + name
                       + QStringLiteral("' doid='") + dText + QStringLiteral("' ") + kFrowsImageHover
                       + QStringLiteral("<img  width=1  height=1 id=") + name + rowIdx + colIdx + ext
                       + QStringLiteral(" style='visibility:hidden;vertical-align:middle;'  >\n</td>\n") + frowsImageScript(name)
                       + GetImageMenuHtml();
            }
            // Reserves the picture's columns in the rows below it; its own row is already counted
            // in used. A picture 3 rows high starting in row 2 with spans 1+1 adds 2 columns to
            // rows 3 and 4. This holds for a hooked cell as well.
            for (int r = 1; r < n; ++r)
                cover.add(rows + r, labelSpan + valueSpan);
        } else if (f->dataType.contains(QLatin1String("attach"))) {
            out += captionCell;
            if (hookVal)
                out += hookCell;
            else
                out += QStringLiteral("<td ") + valueSize + QStringLiteral("><input type=text name='") + name
                       + QStringLiteral("'doid='") + dText + QStringLiteral("' ") + rowIdx + colIdx
                       + QStringLiteral(" onmouseover=\"popMenu(this,'idAttMenu','horiMousePos')\" ") + kFrowsAttachOut
                       + QStringLiteral("</td>\n") + GetAttachMenuHtml(0, 1);
        } else {
            out += captionCell;
            if (hookVal) {
                out += hookCell;
            } else {
                // What no earlier branch has taken ends here as a one-line input. A number given
                // at saving is read-only and shows a placeholder text saying so.
                const bool pwd = kprow::Starts(f->inputCtrl, "password");
                out += QStringLiteral("<td") + valueSize
                       + (pwd ? QStringLiteral("><input type=password") : QStringLiteral("><input type=text")) + hover
                       + QStringLiteral(" name='") + name + QStringLiteral("' ") + roStyle + QStringLiteral(" maxLength=") + f->length
                       + QStringLiteral(" value='") + defAttr + QStringLiteral("'  onFocus='onInputFocus(this)'")
                       + dAttr + onBlur + oldValue + onKeyUp + onChange + pickAttr
                       + (given ? QStringLiteral(" placeholder='保存时自动生成' ") : QString())
                       + readonly + rowIdx + colIdx + ext + QStringLiteral("></td>\n");
            }
        }
    }
    out += QStringLiteral("</tr>\n");
    // The search keeps the function from being defined twice when the caller's script text already
    // holds it from another set of rows.
    if (cbGroups && !script.contains(QLatin1String("function onClickCbGroup(")))
        script += kFrowsCbGroupJs;
    return out;
}

// ---- modify and detail rows ----

namespace {

// A stored value shown in a double-quoted attribute or as element text.
QString frowsShown(const QString &value)
{
    return escapeHtmlAttr(value);
}

// Attachments, pictures, separators and print-only fields have no plain value to serve as record
// id, so the rows then go without a recId attribute.
bool frowsNoRecId(const _st_adbdd_field_ *key)
{
    return key->dataType.contains(QLatin1String("attach")) || key->dataType.contains(QLatin1String("image"))
           || KP_IsSeparator(key) || kprow::IsPrintOnly(key);
}

} // namespace

// Shows the record on which rs currently stands; rs is only read here and not moved. A readOnly
// other than 0 locks the fields and leaves out formulas and tip texts.
QString GetModifyFieldRowsHtml(CKpRs &rs, QString &script, quint32 doid, int readOnly)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    _st_adbdd_field_ *head = GetDOFields(doid);
    CKpDOHooker *hooker = va ? va->hooker : nullptr;
    const int cols = GetFormColsPerRow(doid);
    const int pct = cols > 0 ? 100 / cols : 0;
    const QString dText = QString::number(doid);
    const QString align = g_strFldNameAlign;
    FrowsCover cover;
    QString recId;
    // Uses the first field's value as stored, before any formatting. Only picture and attachment
    // elements carry the attribute.
    if (head && !frowsNoRecId(head)) {
        QString key;
        rs.GetFldVal(head->fldName, key);
        recId = QStringLiteral(" recId='%1' ").arg(escapeHtmlAttr(key));
    }
    // Rows count from 0 here because the first one is opened before the loop, whereas the input
    // rows count from 1.
    int row = 0;
    QString rowIdx = QStringLiteral(" rowIdx='0' ");
    QString out = QStringLiteral("<tr>\n");
    int used = 0;
    // Counts the fields passed so far that belong to the record set. While it is 0, the current
    // field is treated as the record's first one.
    int rsIdx = 0;
    const QString hover = kprow::Hover(doid);
    const QString dAttr = QStringLiteral(" doid='") + dText + u'\'';
    for (_st_adbdd_field_ *f = head; f; f = f->next) {
        if (kprow::IsPrintOnly(f))
            continue;
        const QString &name = f->fldName;
        QString onKeyUp = QStringLiteral(" onKeyUp='onEnter(frmMain,this,event)' ");
        QString onChange, pickAttr;
        if (cover.covered(row) + used >= cols) {
            out += QStringLiteral("</tr>\n<tr>\n");
            ++row;
            rowIdx = QStringLiteral(" rowIdx='%1' ").arg(row);
            used = 0;
        }
        const int labelSpan = GetFieldLabelSpan(f), valueSpan = GetFieldValueSpan(f);
        const QString colIdx = QStringLiteral(" colIdx='%1' ").arg(labelSpan + used);
        used += labelSpan + valueSpan;
        QString labelSize = frowsSize(labelSpan, pct);
        const QString valueSize = frowsSize(valueSpan, pct);
        // Besides the page-wide switch, a field is locked by its own flags, by the hooker, or for
        // being the record's first field. Only a configuration view leaves that first field
        // editable; having no view attributes counts as not being one.
        const bool ro = readOnly || f->inputCtrl.contains(QLatin1String("|updRO|"))
                        || f->inputCtrl.contains(QLatin1String("|readonly|")) || (hooker && hooker->IsFieldUpdRO(f))
                        || (rsIdx == 0 && (!va || va->viewKind != KP_VK_CONFIG));
        const QString readonly = ro ? QStringLiteral(" readonly ") : QString();
        const QString roColour = ro ? QStringLiteral("color: #686868;") : QString();
        const QString roStyle = ro ? QStringLiteral(" style='color: #686868' ") : QString();
        // Needed for check boxes, since HTML's readonly attribute doesn't stop a box from being
        // ticked.
        const QString disabled = ro ? QStringLiteral(" disabled ") : QString();
        const QString onFocus = ro ? QString() : QStringLiteral(" onFocus='onInputFocus(this)' ");
        QString onBlur = ro ? QString() : QStringLiteral(" onblur=onInputBlur(this) ");
        const QString caption = ro ? escapeHtmlText(f->fldCNName) : kprow::MarkedCaption(f);
        // Dealt with before any value is read, and without raising rsIdx, so a separator at the
        // top doesn't take the place of the record's first field.
        if (KP_IsSeparator(f)) {
            if (kprow::IsHidden(f))
                continue;
            used = cols;
            QString content, value, r1 = QStringLiteral("1"), s1 = QStringLiteral("1");
            if (hooker && hooker->GetFNTdHtml(content, f, value, r1, s1, 0, readOnly)) {
                if (s1 != QLatin1String("1"))
                    labelSize = QStringLiteral(" colspan=%1 ").arg(s1);
                out += QStringLiteral("<td class=tdSeparater") + labelSize + QStringLiteral("  id='tdfn_") + name
                       + QStringLiteral("'>") + content + QStringLiteral("</td>\n");
            } else if (kprow::Starts(f->inputCtrl, "checkbox")) {
                // Asks readOnly and not ro, because a separator ahead of the first record field
                // counts as locked by the rsIdx rule and would be disabled on an editable page.
                out += QStringLiteral("<td class=tdSeparater") + labelSize + QStringLiteral(" id='tdfn_") + name + QStringLiteral("'>")
                       + caption + QStringLiteral("<input type=checkbox style='width:18;height=18' onClick='onClickCheck(this,1)' name='")
                       + name + (readOnly ? QStringLiteral("' disabled></td>\n") : QStringLiteral("'></td>\n"));
            } else {
                out += QStringLiteral("<td class=tdSeparater") + labelSize + QStringLiteral(" id='tdfn_") + name + QStringLiteral("'>")
                       + caption + QStringLiteral("</td>\n");
            }
            continue;
        }
        QString value;
        bool inRs = true;
        // A field the hooker reports as not part of the record set keeps an empty value and
        // doesn't advance rsIdx.
        if (hooker && hooker->IsAddRsFieldIdx(f) != 1) {
            inRs = false;
        } else if (f->dataType.contains(QLatin1String("image"))) {
            // The picture data itself isn't read. Its value comes from the following field if that
            // is named accordingly, such as photoFExt after photo.
            if (f->next && f->next->fldName == name + QStringLiteral("FExt"))
                rs.GetFldVal(f->next->fldName, value);
        } else {
            rs.GetFldVal(name, value);
        }
        // Formatted before any markup is built, so value and oldValue start out with the same
        // text.
        value = KP_FormatStoredValue(f, value);
        const bool pwd = kprow::Starts(f->inputCtrl, "password");
        // a password's stored digest never goes into the page
        const QString shown = pwd ? QString() : frowsShown(value);
        const QString oldValue = QStringLiteral(" oldValue=\"%1\" ").arg(shown);
        // The record's first field goes in as a hidden input if its key type is 1. As a hidden
        // input fills no cell, its columns are given back, though the row test above has already
        // run and may have opened a new row.
        if ((rsIdx == 0 && f->keyType == u'1') || kprow::IsHidden(f)) {
            out += QStringLiteral("<input type=hidden name='") + name + QStringLiteral("' value=\"") + shown + QStringLiteral("\" ")
                   + QStringLiteral(" kpExtAttr='%1' ").arg(escapeHtmlAttr(GetFieldExtAttr(f))) + QStringLiteral(">\n");
            used -= labelSpan + valueSpan;
            if (inRs)
                ++rsIdx;
            continue;
        }
        if (!readOnly && kprow::HasFormula(f)) {
            // A locked field on an editable page keeps its onchange formula but gets none on
            // key-up, because !ro is passed as the editable flag.
            const FrowsFormula fm = frowsFormula(doid, f, script, 0, !ro, "  ", "");
            if (!fm.onKeyUp.isEmpty())
                onKeyUp = fm.onKeyUp;
            onChange = fm.onChange;
        }
        if (!ro) {
            pickAttr = kprow::PickerAttr(f, name, doid);
            if (!f->fkCfg.isEmpty()) {
                pickAttr = kprow::FkPicker(doid);
                onBlur = kprow::FkBlur(doid);
            }
        }
        QString captionContent, hookValue;
        bool hookCaption = false, hookVal = false;
        QString hRows = QStringLiteral("1"), hSpan = QStringLiteral("1"), vRows = QStringLiteral("1"), vSpan = QStringLiteral("1");
        if (hooker) {
            QString v = value;
            // Here any result other than 0 counts as supplied, while the input rows accept only 1.
            // The hooker also learns whether the field is locked.
            hookCaption = hooker->GetFNTdHtml(captionContent, f, v, hRows, hSpan, 0, ro ? 1 : 0) != 0;
            QString v2 = value;
            hookVal = hooker->GetFVTdHtml(hookValue, f, v2, vRows, vSpan, 0, ro ? 1 : 0) != 0;
            if (hookCaption && hSpan != QLatin1String("1"))
                labelSize = QStringLiteral(" colspan=%1 ").arg(hSpan);
        }
        if (!hookCaption)
            captionContent = pickAttr.isEmpty() ? caption : frowsCaptionLink(name, caption);
        const QString ext = QStringLiteral(" kpExtAttr='%1' ").arg(escapeHtmlAttr(GetFieldExtAttr(f)))
                            + (readOnly ? QStringLiteral(" tt='' ")
                                        : QStringLiteral(" tt='%1' ").arg(escapeHtmlAttr(GetFieldTipText(doid, f))));
        // Captures by reference, so it must be called only after labelSize and captionContent have
        // their final values. The flag merely adds a space to the tag.
        auto captionCell = [&](bool blank) {
            return (blank ? QStringLiteral("<td class=tdMTFieldName ") : QStringLiteral("<td class=tdMTFieldName")) + labelSize
                   + QStringLiteral(" style='text-align:") + align + QStringLiteral("' id='tdfn_") + name + QStringLiteral("'>")
                   + captionContent + QStringLiteral("</td>\n");
        };
        const QString hookCell = QStringLiteral("<td") + valueSize + u'>' + hookValue + QStringLiteral("</td>");
        if (kprow::Starts(f->inputCtrl, "checkbox")) {
            if (hookCaption)
                out += frowsCheckCaptionCell(QStringLiteral("<td "), hRows, labelSize, name, captionContent, doid, f);
            else
                used -= labelSpan;
            if (hookVal) {
                out += hookCell;
            } else if (f->attrText.isEmpty()) {
                // Without its attribute text the click handler would have no second argument. The
                // user gets a message, and the whole result is dropped, not just this field.
                KP_FormInfoBox(QStringLiteral("DO %1 的 %2 字段 selectValue不能为空")
                                   .arg(GetDOBlock(doid) ? GetDOBlock(doid)->tableName : QString(), name));
                return QString();
            } else {
                // Any stored text other than empty or a single point shows the box as ticked.
                const bool ticked = !value.isEmpty() && value != QLatin1String(".");
                out += QStringLiteral("<td") + valueSize + QStringLiteral("><input type=checkbox") + hover + QStringLiteral(" name='")
                       + name + QStringLiteral("' style='") + roColour + QStringLiteral("width:20' value=\"") + shown
                       + (ticked ? QStringLiteral("\" checked  onclick='onClickCheck(this,")
                                 : QStringLiteral("\"  onclick='onClickCheck(this,"))
                       + f->attrText + QStringLiteral(")'  onKeyUp='onEnter(frmMain,this,event)'  doid='") + dText + u'\''
                       + rowIdx + colIdx + ext + disabled + u'>' + caption + QStringLiteral("</td>\n");
            }
        } else if (f->selType.contains(QLatin1String("fixed|")) && !ro) {
            // A locked field doesn't come here but goes on to the branches below, where it usually
            // ends as a read-only text box with the stored value.
            out += captionCell(true);
            if (hookVal)
                out += hookCell;
            else
                out += QStringLiteral("<td") + valueSize + QStringLiteral(">\n")
                       + GetSelectCtrlHtml(f, doid, value, QString(), QString(), rowIdx + colIdx, pickAttr)
                       + QStringLiteral("\n</td>\n");
        } else if (kprow::Starts(f->inputCtrl, "textarea")) {
            out += captionCell(true);
            if (hookVal) {
                out += hookCell;
            } else {
                // The text stands between the tags here, so it is escaped as element text; the
                // input rows set it by script instead.
                int n = 0;
                GetTextareaCols(f, n);
                out += QStringLiteral("<td") + valueSize + QStringLiteral(" style='height:%1;").arg(n * 18)
                       + (ro ? QStringLiteral("color: #686868") : QString()) + QStringLiteral("'><textarea rows=%1").arg(n) + roStyle
                       + hover + QStringLiteral(" name='") + name + QStringLiteral("' maxLength=") + f->length + onFocus + onBlur
                       + oldValue + onChange + pickAttr + QStringLiteral("   doid='") + dText + u'\'' + rowIdx + colIdx + ext
                       + readonly + u'>' + escapeHtmlText(value) + QStringLiteral("</textarea></td>\n");
            }
        } else if (f->dataType.contains(QLatin1String("image"))) {
            QString sizeText;
            int n = 0;
            GetImageCtrlSize(f, sizeText, &n);
            out += frowsImageCaption(captionCell(false), n);
            if (hookVal) {
                out += hookCell;
            } else {
                out += QStringLiteral("<td") + valueSize + QStringLiteral(" rowspan=%1 ").arg(n) + QStringLiteral("  id='td_") + name
                       + QStringLiteral("'name='td_") + name + QStringLiteral("' align=center doid='") + dText + u'\''
                       + kFrowsImageHover + QStringLiteral("<img\twidth=1  height=1 id=") + name + recId + rowIdx + colIdx + ext
                       + QStringLiteral(" style='visibility:hidden;vertical-align:middle;'  >\n</td>\n") + frowsImageScript(name);
            }
            // Added even if the hooker supplied the picture cell, unlike in the input rows.
            out += GetImageMenuHtml();
            // Starting at r = 1 also keeps the row number above 0, which FrowsCover needs because
            // rows count from 0 here.
            for (int r = 1; r < n; ++r)
                cover.add(row + r, labelSpan + valueSpan);
        } else if (f->dataType.contains(QLatin1String("attach"))) {
            out += captionCell(false);
            if (hookVal)
                out += hookCell;
            else
                out += QStringLiteral("<td ") + valueSize + QStringLiteral("><input type=text name='") + name
                       + QStringLiteral("'doid='") + dText + QStringLiteral("' ") + recId + rowIdx + colIdx
                       + QStringLiteral(" onmouseover=\"popMenu(this,'idAttMenu','horiMousePos')\" ") + kFrowsAttachOut
                       + QStringLiteral("</td>\n") + GetAttachMenuHtml(ro ? 1 : 0, 0);
        } else {
            out += captionCell(true);
            if (hookVal) {
                // The only branch in which the row count from the value hook reaches the markup.
                out += QStringLiteral("<td rowspan=") + vRows + valueSize + u'>' + hookValue + QStringLiteral("</td>");
            } else {
                out += QStringLiteral("<td") + valueSize
                       + (pwd ? QStringLiteral("><input type=password") : QStringLiteral("><input type=text")) + hover
                       + QStringLiteral(" name='") + name + QStringLiteral("' ") + roStyle + QStringLiteral(" maxLength=") + f->length
                       + QStringLiteral(" value=\"") + shown + (pwd ? QStringLiteral("\" originVal=\"") + shown : QString())
                       + QStringLiteral("\" ") + roStyle + onFocus + onBlur + oldValue + onKeyUp + onChange + pickAttr + dAttr
                       + rowIdx + colIdx + ext + readonly + QStringLiteral("></td>\n");
            }
        }
        // Raised last, so the tests above still see 0 while the record's first field is being
        // handled.
        if (inRs)
            ++rsIdx;
    }
    out += QStringLiteral("</tr>\n");
    // Removes a last row that received nothing, as with an empty field list. The two tags with
    // their line breaks are 5 + 6 = 11 characters.
    if (out.endsWith(QLatin1String("<tr>\n</tr>\n")))
        out.chop(11);
    return out;
}

// ---- sum row ----

QString GetSumRowHtml(quint32 doid, int visibleRow)
{
    // A visibleRow of 1 asks for a table row, while 0 yields only hidden inputs with the totals.
    // An unknown doid, or a block whose hasSum doesn't start with 1, gives an empty string.
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    QString out = visibleRow == 1 ? QStringLiteral("<tr id=ignore>") : QString();
    if (!blk || !blk->hasSum.startsWith(u'1'))
        return QString();
    _st_adbdd_field_ *head = GetDOFields(doid);
    const bool words = KP_FormEnv().showCapsSum == 1;
    const _st_adbdd_field_ *wordsFld = nullptr;
    // Only the first field marked capsSum supplies the total in words, and only if the environment
    // asks for it.
    if (words)
        for (const _st_adbdd_field_ *f = head; f && !wordsFld; f = f->next)
            if (f->dataType.contains(QLatin1String("|capsSum")))
                wordsFld = f;
    // Counts the columns the label cell must span before the first visible total. Two plain fields
    // give 1 + 2 = 3. With the total in words the label is a cell of its own, so counting starts
    // at 0 and the text cell spans 2, again 3 columns in all.
    int labelSpan = 1;
    if (wordsFld) {
        if (visibleRow)
            out += QStringLiteral("<td align=center><b>合计</b></td>");
        labelSpan = 0;
    }
    // Holds hidden totals met before a cell is open for them; they go into the label cell as soon
    // as that is written.
    QString pending;
    int lastSum = -1;
    // The two database kinds have separate select lists. A "*" admits every field; otherwise a
    // field has a column only if its name is directly followed by a comma in the list.
    const QString list = (g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql).trimmed();
    const QString dText = QString::number(doid);
    int i = -1;
    for (const _st_adbdd_field_ *f = head; f; f = f->next) {
        ++i;
        const bool hidden = kprow::IsHidden(f);
        const bool totalled = f->dataType.contains(QLatin1String("|sum")) || f->dataType.contains(QLatin1String("|capsSum"));
        // Leaves out fields that have no column in the table. A hidden field with a total stays
        // in, as its sum is still needed as a hidden input.
        if (f->keyType == u'1' || (!f->fkCfg.isEmpty() && f->fkCfg == blk->dataSource) || (hidden && !totalled)
            || KP_IsSeparator(f) || f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
            || f->dataType.contains(QLatin1String("image")) || f->dataType.contains(QLatin1String("attach"))
            || f->inputCtrl.contains(QLatin1String("|printonly|"))
            || (list != QLatin1String("*") && !list.contains(f->fldName + u',')))
            continue;
        // A field without a total widens the label as long as no total has been shown, and
        // afterwards gets an empty cell to keep the columns aligned.
        if (!totalled) {
            if (visibleRow && lastSum >= 0)
                out += QStringLiteral("<td></td>");
            if (!hidden)
                ++labelSpan;
            continue;
        }
        // Reached at the first visible total: writes the label cell along with the hidden inputs
        // collected so far.
        if (lastSum < 0 && visibleRow == 1 && !hidden) {
            if (wordsFld)
                out += QStringLiteral("<td  colspan=%1 ><input name='%2_capsSum' readonly>%3</td>").arg(labelSpan).arg(wordsFld->fldName, pending);
            else
                out += QStringLiteral("<td colspan=%1 align=right><b>合    计&nbsp;</b>%2</td>").arg(labelSpan).arg(pending);
            labelSpan = 1;
        }
        QString total;
        // A sum of 0 is shown as an empty field, not as "0.00".
        if (f->sumVal != 0) {
            const QString p = GetFieldPrecision(f);
            // Whole-number types show no decimals, a precision such as "10,3" gives 3, and
            // otherwise 2 are used. The count is kept within 0 to 20 before formatting.
            int decimals = 2;
            if (kprow::Starts(f->dataType, "int") || kprow::Starts(f->dataType, "long"))
                decimals = 0;
            else if (p.contains(u','))
                decimals = KP_Atoi(p.mid(p.indexOf(u',') + 1));
            total = QString::number(f->sumVal, 'f', qBound(0, decimals, 20));
        }
        const QString &name = f->fldName;
        // Hidden totals go straight to the output once a visible total exists or if no row is
        // shown; until then they wait in pending.
        QString &target = (lastSum >= 0 || !visibleRow) ? out : pending;
        if (f->attrText.contains(QLatin1String("form=")) && f->attrText.contains(name + QStringLiteral("_sum"))) {
            // This is the formula HasFormula leaves out: it runs on the total, hence mode 1.
            // Script text gathered in js is not passed on.
            QString calc, prec, js;
            FormulaCtx ctx;
            ctx.mode = 1;
            GetFormulaJs(calc, doid, f, prec, js, ctx);
            const QString change = QStringLiteral(" onChange='CalcFormulas(this,\"%1\",%2,\"%3\")' readonly")
                                       .arg(kprow::JsArg(calc), dText, kprow::JsArg(prec));
            const QString vals = QStringLiteral("oldValue='%1' value='%1'").arg(total);
            if (visibleRow && !hidden)
                out += QStringLiteral("<td  align=right><input style='color: #686868;text-align:right' type=text name=") + name
                       + QStringLiteral("_sum \t\t\t\t\t\t ") + vals + change + QStringLiteral("></td>\n");
            else if (visibleRow)
                target += QStringLiteral("<input  type=hidden name=") + name + QStringLiteral("_sum \t\t\t\t\t\t\t ") + vals + change
                          + QStringLiteral(">\n");
            else
                out += QStringLiteral("<input  type=hidden name=") + name + QStringLiteral("_sum \t\t\t\t\t\t ") + vals + change
                       + QStringLiteral(">\n");
        } else {
            const QString hiddenBox = QStringLiteral("<input type='hidden' name='") + name
                                      + QStringLiteral("_sum' oldValue='%1' value='%1' readonly>").arg(total);
            if (visibleRow && !hidden)
                out += QStringLiteral("<td  align=right><input style='color: #686868;text-align:right' type=text name=") + name
                       + QStringLiteral("_sum oldValue='%1' value='%1' readonly></td>").arg(total);
            else if (visibleRow)
                target += hiddenBox;
            else
                out += hiddenBox;
        }
        // Hidden totals don't count as shown, so the label cell still waits for the first visible
        // one.
        if (!hidden) {
            lastSum = i;
            labelSpan = 1;
        }
    }
    // The script runs as soon as the browser reads it, so it has to follow both inputs it names.
    if (wordsFld && visibleRow == 1)
        out += QStringLiteral("<script language=javascript>frmMain.%1_capsSum.value=convertMoney(frmMain.%1_sum.value)</script>")
                   .arg(wordsFld->fldName);
    // Without a visible total the begun row is dropped, and only the hidden inputs are returned,
    // without a row around them.
    if (visibleRow == 1) {
        if (lastSum >= 0)
            out += QStringLiteral("</tr>\n\n");
        else
            out = pending;
    }
    return out;
}
