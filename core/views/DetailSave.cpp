// Statements of a bill's detail rows: the INSERTs of new rows (input and batch pages), the
// statements of a modified bill's rows, and the duplicate checks between the rows of one table.
#include "core/views/MainDetailUtil.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/save/DOSave.h"
#include "core/data/BoundStmt.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/data/MD5Checksum.h"
#include "core/forms/BlankRows.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/base/FieldKinds.h"
#include "core/forms/FKCheck.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormCheck.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormSql.h"
#include "core/forms/FormalID.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "platform/win/MessageBoxService.h"

#include <QSet>

#include <cstring>

#include <optional>

namespace {

// Case-sensitive search for the word anywhere in the control text, so a longer word that contains
// it matches too.
bool dtsHas(const _st_adbdd_field_ *f, const char *word) { return f->inputCtrl.contains(QLatin1String(word)); }

bool dtsHiddenCtrl(const _st_adbdd_field_ *f, bool batch)
{
    // The qryHdn mark hides a control on the batch page alone; on the input page such a field
    // counts as visible and can be reported as empty.
    return dtsHas(f, "hidden") || dtsHas(f, "inpHdn") || (batch && dtsHas(f, "qryHdn"));
}

bool dtsIsBillAttach(int doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doid));
    return va && va->doName.compare(kpdt::BillAttachDO, Qt::CaseInsensitive) == 0;
}

QString dtsCaption(int doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doid));
    return va ? va->caption : QString();
}

// The first link field in definition order wins. Null means the table has none, and
// KP_DetailBillCdtn then yields no condition.
const _st_adbdd_field_ *dtsLinkField(int detailDO)
{
    for (const _st_adbdd_field_ *f = GetDOFields(quint32(detailDO)); f; f = f->next)
        if (KP_IsMasterLinkField(detailDO, f))
            return f;
    return nullptr;
}

// The branch fields of single-branch operation: 1 for the branch key, 2 for its name, 0 otherwise.
int dtsBranchField(const _st_adbdd_field_ *f)
{
    const KpFormEnv env = KP_FormEnv();
    // Without single-branch operation, or with no branch object set, the pointer stays null and no
    // field is treated as a branch field.
    const _st_adbdd_field_ *so = env.singleSO && env.soDOID ? GetDOFields(env.soDOID) : nullptr;
    if (!so)
        return 0;
    if (f->fldName.compare(so->fldName, Qt::CaseInsensitive) == 0)
        return 1;
    // The branch object's first field is taken as the key and the one right after it as the name,
    // so the order of its definitions matters here.
    return so->next && f->fldName.compare(so->next->fldName, Qt::CaseInsensitive) == 0 ? 2 : 0;
}

// Shows the message, moves the focus if a control is named, and returns -1 so that a caller can
// refuse and leave in one return statement.
int dtsRefuse(HtmlDocument *doc, const QString &text, const QString &focus)
{
    KP_FormInfoBox(text);
    if (!focus.isEmpty())
        KP_PageFocus(doc, focus);
    return -1;
}

// A row control that several controls of the page are named by (two detail tables of the bill
// with a field of one name) reads as missing: refused, so that the row is not taken for deleted.
bool dtsAmbiguous(HtmlDocument *doc, int detailDO, int realRow, const _st_adbdd_field_ *f, const QString &elem)
{
    // A count of 0 is a control that is really absent; false then lets the caller go on to treat
    // the row as deleted.
    if (doc->elementCount(elem) < 2)
        return false;
    dtsRefuse(doc, QStringLiteral("【%1】第 %2 行的“%3”在页面上不止一个，保存失败！").arg(dtsCaption(detailDO)).arg(realRow).arg(f->fldCNName),
              QString());
    return true;
}

int dtsFormatRefuse(HtmlDocument *doc, int realRow, const _st_adbdd_field_ *f, int r)
{
    return dtsRefuse(doc, QStringLiteral("第 %1 行的“%2”格式不正确，请重新填写！").arg(realRow).arg(f->fldCNName),
                     kpdt::RowCtrl(f->fldName, r));
}

int dtsEmptyRefuse(HtmlDocument *doc, int mainDO, int detailDO, int realRow, const _st_adbdd_field_ *f, int r)
{
    const _VIEW_ATTR_ *mainVa = KP_GetViewAttr(quint32(mainDO));
    // The table's caption is put into the message when the bill has at least two detail tables,
    // since a row number alone would not tell which table is meant.
    const QString text = mainVa && mainVa->detailDO[0] && mainVa->detailDO[1]
                             ? QStringLiteral("【%1】 第 %2 行的 “%3” 不能为空！").arg(dtsCaption(detailDO)).arg(realRow).arg(f->fldCNName)
                             : QStringLiteral("第 %1 行的 “%2” 不能为空！").arg(realRow).arg(f->fldCNName);
    return dtsRefuse(doc, text, kpdt::RowCtrl(f->fldName, r));
}

// Whether an empty value of the row's field is missing: a required field, or one the page script
// marked optional=false.
bool dtsRequired(HtmlDocument *doc, const _st_adbdd_field_ *f, int r)
{
    // Anything but "true" in the definition, an empty text included, makes the field required; the
    // page mark can tighten an optional field but not loosen a required one.
    if (f->optional.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
        return true;
    QString ext;
    KP_PageExtAttr(doc, kpdt::RowCtrl(f->fldName, r), QStringLiteral("optional"), ext);
    return ext == QLatin1String("false");
}

// The same for an optional field whose row control is e: the mark the page script left on it.
bool dtsMarkedRequired(HtmlDocument *doc, HtmlElem e)
{
    const QString ext = doc->attribute(e, QStringLiteral("kpExtAttr"));
    const qsizetype at = ext.indexOf(QLatin1String("|optional="));
    if (at < 0)
        return false;
    // The mark "|optional=" is 10 characters long. In "|optional=false|x=1" the mark is at 0, the
    // value starts at 10 and the next bar is at 15, which leaves the five characters "false".
    const qsizetype from = at + 10;
    const qsizetype stop = ext.indexOf(u'|', from);
    // With no bar after the value it runs to the end of the attribute.
    return QStringView(ext).sliced(from, (stop < 0 ? ext.size() : stop) - from) == QLatin1String("false");
}

// A date, date-time, time or month in its stored form ("期初" the 1900 value); false when it does not read.
bool dtsNormalize(const _st_adbdd_field_ *f, QString &value)
{
    // An empty value passes unchanged; whether it may be empty is decided by the required checks,
    // not here.
    if (value.isEmpty() || !kpsave::IsFormDateType(f->dataType))
        return true;
    QString out;
    if (!kpsave::NormalizeFormDate(f->dataType, value, out))
        return false;
    // The caller's value is replaced only after a successful conversion, so a refused row still
    // has the text as typed.
    value = out;
    return true;
}

// A typed password is stored as its digest unless the control says otherwise.
void dtsDigest(const _st_adbdd_field_ *f, QString &value)
{
    if (!value.isEmpty() && f->inputCtrl.startsWith(QLatin1String("password"), Qt::CaseInsensitive)
        && !dtsHas(f, "|notEnc"))
        value = CMD5Checksum::DigestHexOfText(value);
}

bool dtsIsPassword(const _st_adbdd_field_ *f) { return f->inputCtrl.startsWith(QLatin1String("password"), Qt::CaseInsensitive); }

// The literal of a row's value: a number that reads as none is refused by its format, then the value
// is checked as the save engine checks a stored value; -1 after the message naming the row.
int dtsLiteral(HtmlDocument *doc, int realRow, const _st_adbdd_field_ *f, int r, QString &value, QString &literal)
{
    // This first literal serves as the format test; the one returned is built again after the
    // value check.
    if (!KP_DetailValueLiteral(f, value, literal))
        return dtsFormatRefuse(doc, realRow, f, r);
    const QString refusal = kpsave::CheckFieldValue(f, value);
    if (!refusal.isEmpty())
        return dtsRefuse(doc, QStringLiteral("第 %1 行的").arg(realRow) + refusal, kpdt::RowCtrl(f->fldName, r));
    // Built a second time so that the literal follows the value as it stands after
    // CheckFieldValue.
    KP_DetailValueLiteral(f, value, literal);
    return 0;
}

// A field of a detail table as every row of one save takes it: where its value comes from and how it
// is checked, resolved once for the table.
struct DtsColumn
{
    // Page reads the row's own control, Fixed uses the text in `fixed`, Link takes the bill's key,
    // and Numbered waits until the row has passed its checks.
    enum Source { Page, Fixed, Link, Numbered };
    _st_adbdd_field_ *f = nullptr;
    Source source = Page;
    QString fixed;     // a value the system gives every row alike (trimmed)
    // Holds the field name with its underscore, so the walk only has to append the row index to
    // get the control's name.
    QString prefix;    // the row control's name before the row index
    bool hiddenCtrl = false, syncFK = false, optional = false, enteredKind = false;
    bool quoted = false, formDate = false, digest = false;
    kpsave::FieldValueKind kind;
    // the field's default, which a row's value must differ from to count as entered
    const QString &defaultValue()
    {
        // Read on first use and kept, so a table of many rows asks for the default at most once
        // per column.
        if (!defRead) {
            def = GetFieldDefVal(f);
            defRead = true;
        }
        return def;
    }

private:
    bool defRead = false;
    QString def;
};

// KP_DetailValueLiteral with the field's kinds read once.
bool dtsColumnLiteral(const DtsColumn &c, const QString &value, QString &literal)
{
    // Any text can be quoted, so this branch cannot fail; a refusal is possible only for number
    // columns.
    if (c.quoted) {
        literal = u'\'' + CKpString::QuoteValue(value) + u'\'';
        return true;
    }
    // The number tests get a copy because `value` is const here, and the literal takes the copy as
    // the test leaves it.
    QString v = value;
    if (c.kind.integer ? !IsIntText(v) : !IsNumText(v))
        return false;
    literal = v;
    return true;
}

// dtsLiteral of a column: a number that reads as none is refused by its format, then the value is
// checked as the save engine checks a stored value. The literal of a number; a quoted value stays in
// `value`.
int dtsColumnValue(HtmlDocument *doc, int realRow, const DtsColumn &c, int r, QString &value, QString &literal)
{
    // A quoted column skips the literal, and `literal` stays as the caller passed it.
    // CreateDetailInsertSql therefore stores `value` for quoted columns and `literal` for the
    // others.
    if (!c.quoted && !dtsColumnLiteral(c, value, literal))
        return dtsFormatRefuse(doc, realRow, c.f, r);
    const QString refusal = kpsave::CheckFieldValue(c.f, c.kind, value);
    if (!refusal.isEmpty())
        return dtsRefuse(doc, QStringLiteral("第 %1 行的").arg(realRow) + refusal, kpdt::RowCtrl(c.f->fldName, r));
    if (!c.quoted)
        dtsColumnLiteral(c, value, literal);
    return 0;
}

// The rows to walk: r = 0 up to the last row the page holds (a control "<field>_<r>" of one of the
// detail object's fields), whatever the page's row count says; -1 after the message when that count
// is no number of the range or lies below a row the page holds, so no filled row is left unwritten.
int dtsRowBound(HtmlDocument *doc, int detailDO, const _st_adbdd_field_ *head)
{
    QSet<QStringView> fields;  // the definitions outlive the walk
    for (const _st_adbdd_field_ *f = head; f; f = f->next)
        fields.insert(f->fldName);
    // Stays -1 as long as no row control is found, which makes the returned bound last + 1 come
    // out as 0.
    int last = -1;
    for (const QString &name : doc->elementNames()) {
        // The last underscore splits the name, so field names may hold underscores themselves:
        // "unit_price_12" splits at 10 into the field "unit_price" and two digits.
        const qsizetype u = name.lastIndexOf(u'_');
        const qsizetype digits = name.size() - u - 1;
        // Names without a field part, without digits or with more than five are passed over, and
        // so is a leading zero: the walk builds its names from plain numbers and would not look
        // for "qty_07", while "qty_0" is a valid first row.
        if (u <= 0 || digits < 1 || digits > 5 || (digits > 1 && name.at(u + 1) == u'0'))
            continue;
        int r = 0;
        // The first character that is no digit sets r to -1 and ends the loop. The test against
        // 0x80 is needed because isDigit also accepts digits of other scripts.
        for (qsizetype i = u + 1; i < name.size() && r >= 0; ++i)
            r = name.at(i).isDigit() && name.at(i).unicode() < 0x80 ? r * 10 + (name.at(i).unicode() - u'0') : -1;
        // The field test keeps page controls that merely end in a number from being taken for rows
        // of this table.
        if (r > last && r < kpdt::kMaxRowIdx && fields.contains(QStringView(name).left(u)))
            last = r;
    }
    const QString countName = kpdt::MaxRowIdx(quint32(detailDO));
    // Neither rows nor a count control means the page does not show this table: zero rows, not an
    // error.
    if (last < 0 && !HtmlElemExists(countName, doc))
        return 0;
    const QString text = KP_PageValue(doc, countName).trimmed();
    // Signs, spaces inside the text and an empty text all fail; checking characters by hand keeps
    // toInt from accepting forms such as "+3".
    bool number = !text.isEmpty();
    for (QChar c : text)
        number = number && c.unicode() >= u'0' && c.unicode() <= u'9';
    // Five digits at most, so toInt cannot overflow; anything else becomes -1 and is refused
    // below.
    const int count = number && text.size() <= 5 ? text.toInt() : -1;
    // With a highest row index of 3 the count must be at least 4; a count of 3 would leave row 3
    // out and is refused.
    if (count < 0 || count > kpdt::kMaxRowIdx || count <= last)
        return dtsRefuse(doc, QStringLiteral("【%1】的明细行数“%2”与页面上的行不符，保存失败！").arg(dtsCaption(detailDO), text.left(16)),
                         QString());
    // The count only serves as a check. With rows up to 3 and a count of 10 the walk still covers
    // 0 to 3.
    return last + 1;
}

} // namespace

// Turns a value into SQL text by the field's type: quoted types are escaped and put in quotes,
// others must read as an integer or a number. On false `literal` is left untouched, so callers
// must not use it then.
bool KP_DetailValueLiteral(const _st_adbdd_field_ *f, const QString &value, QString &literal)
{
    if (KP_IsQuotedSqlType(f->dataType)) {
        literal = u'\'' + CKpString::QuoteValue(value) + u'\'';
        return true;
    }
    QString v = value;
    if (kpsave::IsIntegerField(f) ? !IsIntText(v) : !IsNumText(v))
        return false;
    literal = v;
    return true;
}

// Gives a column its value, replacing the one already there, so that a later caller can override a
// field without naming the column twice in the INSERT.
void KpDetailRowInsert::set(const QString &column, const QString &value, bool isText)
{
    // The exact match is tried first; the loop ignores case and runs only if that fails, comparing
    // lengths before texts to stay cheap.
    qsizetype at = columns.indexOf(column);
    for (qsizetype i = 0; at < 0 && i < columns.size(); ++i)
        if (columns.at(i).size() == column.size() && columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            at = i;
    if (at < 0) {
        // The three lists run in parallel by index, so every addition must go to all of them.
        columns << column;
        values << value;
        quoted << isText;
        return;
    }
    values[at] = value;
    quoted[at] = isText;
}

// Writes the statement head by hand into one buffer, then adds the values as text or number parts.
// The row must hold at least one column, because the length calculation depends on it.
void KpDetailRowInsert::bind(CKpBoundStmt &b) const
{
    // "insert into T ([a],[b]) values (" written at its length
    static const QLatin1String into("insert into "), open(" ("), close(") values (");
    // Each column adds its name plus three characters for the brackets and a comma, and the 1
    // taken off is the comma the first column does not have. For table T with columns a and b: 12
    // + 1 + 2 + 10 - 1 + 4 + 4 = 32, the exact length of the sample above.
    qsizetype size = into.size() + table.size() + open.size() + close.size() - 1;
    for (const QString &c : columns)
        size += c.size() + 3;
    // The buffer is kept between calls to spare an allocation per row, and each thread has its
    // own, so calls on different threads do not overwrite each other.
    thread_local QString head;
    head.resize(size);
    QChar *d = head.data();
    // Copies without a bounds check: whatever is written below must add up to the size computed
    // above, so a change to the head's text has to change both.
    const auto put = [&d](QStringView piece) {
        memcpy(static_cast<void *>(d), piece.data(), size_t(piece.size()) * sizeof(QChar));
        d += piece.size();
    };
    const auto putLatin = [&d](QLatin1String piece) {
        for (char c : piece)
            *d++ = QLatin1Char(c);
    };
    putLatin(into);
    put(table);
    putLatin(open);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i)
            *d++ = u',';
        *d++ = u'[';
        put(columns.at(i));
        *d++ = u']';
    }
    putLatin(close);
    // The statement object is reused from row to row and must be emptied before the new head goes
    // in.
    b.clear();
    b.sql(head);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            b.sql(u",");
        // The `quoted` flag decides how the value is bound; for a number the list already holds
        // checked number text.
        quoted.at(i) ? b.text(values.at(i)) : b.number(values.at(i));
    }
    b.sql(u")");
}

// Splits the page's list of deleted keys, in which a comma inside a key is written %2C and a
// percent sign %25. "A%2CB,7%25," gives the two keys "A,B" and "7%".
QStringList KP_DeletedRowKeys(const QString &listed)
{
    QStringList keys;
    QString key;
    const QString t = listed.trimmed();
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // A comma closes the key even if it is empty, so ",," yields empty keys, which
        // KP_DeletedKeysInList refuses.
        if (c == u',') {
            keys << key.trimmed();
            key.clear();
        } else if (c == u'%' && t.mid(i + 1, 2) == QLatin1String("25")) {
            // The decoded sign goes straight to the key and is not looked at again, so "%252C"
            // becomes the text "%2C" and not a comma.
            key += u'%';
            i += 2;
        } else if (c == u'%' && t.mid(i + 1, 2).compare(QLatin1String("2C"), Qt::CaseInsensitive) == 0) {
            key += u',';
            i += 2;
        } else {
            key += c;
        }
    }
    if (!key.trimmed().isEmpty())
        keys << key.trimmed();   // a list whose last "," is missing
    return keys;
}

// Builds the inside of an IN list, such as 3,5 for a number key. It is all or nothing: one empty
// or badly formed key gives false and an empty list, so a delete does not run for part of the
// keys.
bool KP_DeletedKeysInList(const _st_adbdd_field_ *keyFld, const QStringList &keys, QString &inList)
{
    inList.clear();
    if (!keyFld || keys.isEmpty())
        return false;
    QStringList literals;
    for (const QString &key : keys) {
        QString lit;
        if (key.isEmpty() || !KP_DetailValueLiteral(keyFld, key, lit))
            return false;
        literals << lit;
    }
    inList = literals.join(u',');
    return true;
}

bool KP_DeletedKeysInList(const _st_adbdd_field_ *keyFld, const QString &listed, QString &inList)
{
    return KP_DeletedKeysInList(keyFld, KP_DeletedRowKeys(listed), inList);
}

// Builds the condition that ties a detail row to its bill. An empty result means that no such
// condition can be made, and the caller must then not run a statement.
QString KP_DetailBillCdtn(int mainDO, int detailDO, const QString &billKey)
{
    if (billKey.isEmpty())
        return QString();
    // Attachment rows of different kinds of bill share one table, so they are found by the main
    // table's name together with the bill's key.
    if (dtsIsBillAttach(detailDO)) {
        const _st_adbdd_do_ *mainBlk = GetDOBlock(quint32(mainDO));
        if (!mainBlk)
            return QString();
        // The arg call with several strings fills the places in one pass, so a key that contains
        // "%1" itself is not expanded again.
        return QStringLiteral("[doName]='%1' and [billId]='%2'")
            .arg(CKpString::QuoteValue(mainBlk->tableName), CKpString::QuoteValue(billKey));
    }
    const _st_adbdd_field_ *link = dtsLinkField(detailDO);
    QString lit;
    if (!link || !KP_DetailValueLiteral(link, billKey, lit))
        return QString();
    // For a text link field billNo and the key B7 this gives [billNo]='B7'.
    return u'[' + link->fldName + QStringLiteral("]=") + lit;
}

// Works in two stages: the fields are resolved into columns once, then each row of the page is
// checked and turned into an INSERT. Rows go to `rows` if it is given, otherwise to `statements`.
// Returns the number of rows made, or -1 after a refusal, when the lists still hold what earlier
// rows added.
int CMainDetailUtil::CreateDetailInsertSql(int mainDO, int detailDO, HtmlDocument *doc, QStringList &statements,
                                           QStringList &rowPairs, const QString &mainKey, const QString &mainKeyCut,
                                           QStringList *issued, int batch, int manualNumbering, const QSet<int> *storedRows,
                                           QList<KpDetailRowInsert> *rows)
{
    Q_UNUSED(mainKeyCut);  // rows of bill numbers draw their own numbers
    m_arrRowIdx.clear();
    m_arrRealRowIdx.clear();
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(detailDO));
    _st_adbdd_field_ *head = GetDOFields(quint32(detailDO));
    if (!doc || !blk || !head)
        return dtsRefuse(doc, QStringLiteral("无法读取【%1】的字段定义，保存失败！").arg(dtsCaption(detailDO)), QString());
    const int N = dtsRowBound(doc, detailDO, head);
    // Passes on both cases: 0 when there is nothing to save and -1 after dtsRowBound has shown its
    // message.
    if (N <= 0)
        return N;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(detailDO));
    CKpDOHooker *H = va ? va->hooker : nullptr;
    const _st_adbdd_field_ *mainHead = GetDOFields(quint32(mainDO));
    const _st_adbdd_do_ *mainBlk = GetDOBlock(quint32(mainDO));
    // With a main key of type 2 the link fields take mainKey; otherwise they read the page control
    // that bears the link field's own name.
    const bool mainBillNo = mainHead && mainHead->keyType == u'2';
    const bool attach = dtsIsBillAttach(detailDO);
    const bool synBranch = g_pDataAgent && g_pDataAgent->IsSynData();
    const bool isBatch = batch == 1, manual = manualNumbering == 1;

    // each field's part in the rows, resolved once for the table
    QList<DtsColumn> columns;
    for (_st_adbdd_field_ *f = head; f; f = f->next) {
        // Fields of key type 1 stay out of the INSERT altogether, and so do fields that are not
        // stored.
        if (f->keyType == u'1' || KP_IsUnstoredDetailField(f))
            continue;
        DtsColumn c;
        c.f = f;
        c.hiddenCtrl = dtsHiddenCtrl(f, isBatch);
        // On a batch page the rows have no master bill, so a link field is handled like any other
        // field there.
        const bool link = !isBatch && KP_IsMasterLinkField(detailDO, f);
        const bool attLink = attach && kpdt::IsBillAttachLink(f->fldName);
        const int branch = dtsBranchField(f);
        // A hidden foreign key is synchronised only where its value comes from the row; branch,
        // link and attachment fields get theirs from the system.
        c.syncFK = c.hiddenCtrl && !f->fkCfg.isEmpty() && !branch && !link && !attLink;
        // The order of these tests decides which source wins when a field fits several: operator
        // first, then link, branch, attachment link and number.
        if (kpsave::IsOperatorField(f) && (isBatch || !attach)) {
            c.source = DtsColumn::Fixed;
            c.fixed = g_strCurrUserName;
        } else if (link) {
            c.source = DtsColumn::Link;
        } else if (synBranch && branch && g_arrSOSelList.size() >= branch) {
            // The size test before this makes branch - 1 a valid index: the key needs one entry in
            // the selection list, the name two.
            c.source = DtsColumn::Fixed;
            c.fixed = g_arrSOSelList.at(branch - 1);
        } else if (attLink) {
            c.source = DtsColumn::Fixed;
            if (f->fldName == QLatin1String("doName"))
                c.fixed = mainBlk ? mainBlk->tableName : QString();
            else if (f->fldName == QLatin1String("billType"))
                c.fixed = dtsCaption(mainDO);
            else
                c.fixed = mainKey;
        } else if (f->keyType == u'2' && !manual) {
            // With manual numbering the key field misses this branch and keeps the source Page, so
            // it is read from the row like typed data.
            c.source = DtsColumn::Numbered;
        }
        // Trimmed once here, because the row loop trims page and link values only.
        c.fixed = c.fixed.trimmed();
        c.prefix = f->fldName + u'_';
        c.optional = f->optional.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        // On a batch page a number of key type 2 does not make a row count as entered, so a row
        // that holds nothing but its number is skipped as blank.
        c.enteredKind = !(isBatch && f->keyType == u'2') && KP_IsEditableDetailField(f);
        c.quoted = KP_IsQuotedSqlType(f->dataType);
        c.formDate = kpsave::IsFormDateType(f->dataType);
        c.digest = dtsIsPassword(f) && !dtsHas(f, "|notEnc");
        c.kind = kpsave::FieldValueKindOf(f);
        columns << c;
    }
    // the relations between a row's fields the table names (none: nothing to check)
    const bool relations = blk->doAttrs.contains(QLatin1String("notEqual=")) || blk->doAttrs.contains(QLatin1String("lt="))
                           || blk->doAttrs.contains(QLatin1String("let="));
    // the linked records every row names are looked up once per statement: no row is written yet
    std::optional<KpLinkedRowsOnce> linkedOnce;
    if (m_bRowsPerBill)
        linkedOnce.emplace();
    KpDetailRowInsert row;
    row.table = blk->tableName;
    CKpBoundStmt rowStmt;
    QString elem;  // a row control's name, its buffer kept

    // r is the index in the page's control names, R the row number shown to the user. With rows 0
    // to 2 on the page and row 1 deleted, index 2 is reported as row 2.
    int R = 1, count = 0;
    for (int r = 0; r < N; ++r) {
        if (storedRows && storedRows->contains(r)) {
            ++R;   // stored by an earlier save of the page: still counted
            continue;
        }
        const QString rowText = QString::number(r), realText = QString::number(R);
        // The hooker learns both indexes before any of its checks run. This happens before the
        // controls are read, so it is also called for rows that turn out to be deleted or blank.
        if (H) {
            H->SetRowIdx(rowText);
            H->SetRealRowIdx(realText);
            if (!H->VerifyBeforeCreateSql())
                return -1;
        }
        if (rows) {
            // a row kept for later takes buffers of its own, with room for the values a hooker adds
            constexpr qsizetype kAdded = 4;
            // The row appended to `rows` shares its buffers with this one; assigning new lists
            // lets go of them, so that filling the next row does not have to copy.
            row.columns = QStringList();
            row.values = QStringList();
            row.quoted = QList<bool>();
            row.columns.reserve(columns.size() + kAdded);
            row.values.reserve(columns.size() + kAdded);
            row.quoted.reserve(columns.size() + kAdded);
        } else {
            // Nothing else holds these lists in this mode, so clearing them keeps their memory for
            // the next row.
            row.columns.clear();
            row.values.clear();
            row.quoted.clear();
        }
        const _st_adbdd_field_ *missing = nullptr, *numbered = nullptr;
        bool entered = false, gone = false, anyColumn = false;
        QString typedKey;
        for (DtsColumn &c : columns) {
            _st_adbdd_field_ *f = c.f;
            // Must come before the control is read below, so that the value taken is the
            // synchronised one.
            if (c.syncFK && !SyncHiddenFKValue(rowText, doc, quint32(detailDO), f, batch, 1))
                return -1;
            QString value;
            HtmlElem e = 0;
            bool system = true;  // filled by the system, never "entered"
            if (c.source == DtsColumn::Fixed) {
                value = c.fixed;
            } else if (c.source == DtsColumn::Link) {
                value = (mainBillNo ? mainKey : KP_PageValue(doc, f->fldName)).trimmed();
            } else if (c.source == DtsColumn::Numbered) {
                numbered = f;  // numbered once the row is accepted, so a skipped row uses no number
                continue;
            } else {
                elem.resize(0);
                elem += c.prefix;
                elem += rowText;
                e = doc->element(elem);
                // A control that cannot be found has two meanings: several controls of that name,
                // which is refused, or none, which marks the row as deleted.
                if (!e) {
                    if (dtsAmbiguous(doc, detailDO, R, f, elem))
                        return -1;
                    gone = true;  // the row was deleted on the page
                    break;
                }
                value = doc->attribute(e, QStringLiteral("value")).trimmed();
                system = false;
            }
            // Called before the empty test, so a value the hooker clears is handled as empty.
            // Empty values are not offered to it here.
            if (!value.isEmpty() && H)
                H->AdjustFldVal(f->fldName, value);
            if (value.isEmpty()) {
                // A missing field is only noted at this point; the refusal waits until the row
                // proves to be entered, since blank rows may leave required fields empty. With
                // manual numbering on a batch page an empty key counts even if its control is
                // hidden or optional.
                if (isBatch && manual && f == head)
                    missing = f;
                else if (!missing && !c.hiddenCtrl && (!c.optional || (e ? dtsMarkedRequired(doc, e) : dtsRequired(doc, f, r))))
                    missing = f;
                // An empty value leaves its column out of the INSERT instead of writing null.
                continue;
            }
            if (c.formDate && !dtsNormalize(f, value))
                return dtsFormatRefuse(doc, R, f, r);
            // Compared after the date has its stored form but before a password is digested,
            // because a digest would differ from any default and make a blank row look entered.
            if (!system && !entered && c.enteredKind && KP_IsEnteredDetailValue(f, value, c.defaultValue()))
                entered = true;
            // Keeps a copy of the key before `value` is digested or moved into the row; the
            // duplicate check, its message and the manual number need it.
            if (f == head)
                typedKey = value;
            if (c.digest)
                value = CMD5Checksum::DigestHexOfText(value);
            QString lit;
            if (dtsColumnValue(doc, R, c, r, value, lit) < 0)
                return -1;
            row.columns << f->fldName;
            // `value` and `lit` belong to this pass of the loop and are not read again, so they
            // can be moved.
            row.values << (c.quoted ? std::move(value) : std::move(lit));
            row.quoted << c.quoted;
            anyColumn = true;
        }
        // R is left as it is, so a deleted row does not count in the row numbers of later
        // messages.
        if (gone)
            continue;
        if (!entered || !anyColumn) {
            ++R;  // a blank row (defaults only): skipped, still counted
            continue;
        }
        if (missing) {
            if (isBatch && manual && missing == head)
                return dtsRefuse(doc,
                                 QStringLiteral("【%1】现在采用手工编号方式，请填写第 %2 行的“%3”！")
                                     .arg(dtsCaption(detailDO))
                                     .arg(R)
                                     .arg(head->fldCNName),
                                 kpdt::RowCtrl(head->fldName, r));
            return dtsEmptyRefuse(doc, mainDO, detailDO, R, missing, r);
        }
        // Looks for the typed number among the stored rows. Two equal numbers on the page itself
        // are found by CheckDetailRowDup after the walk.
        if (isBatch && manual && g_pDataAgent && g_pDataAgent->IsDup(blk->tableName, head, typedKey, QString()))
            return dtsRefuse(doc,
                             QStringLiteral("“%1”等于“%2”的【%3】已存在，请重新填写第 %4 行的“%5”！")
                                 .arg(head->fldCNName, typedKey, dtsCaption(detailDO))
                                 .arg(R)
                                 .arg(head->fldCNName),
                             kpdt::RowCtrl(head->fldName, r));
        if (isBatch && !CheckRequiredFields(quint32(detailDO), doc, rowText, 0))
            return -1;
        // The relation check is skipped if the table names no relation, and the hooker's check
        // comes last, on a row that has passed the others.
        if (!CheckFKValid(doc, quint32(detailDO), rowText, 1, realText, batch)
            || (relations && !CheckFieldRelations(doc, quint32(detailDO), rowText, realText)) || (H && !H->VerifyIns()))
            return -1;
        QString billNo = manual && head->keyType == u'2' ? typedKey : QString();
        // The number is drawn after every check of the row, so a refusal by one of them uses none
        // up.
        if (numbered) {
            if (!GetFormalID(quint32(detailDO), doc, billNo, rowText, issued, nullptr))
                return -1;
            QString lit;
            if (!KP_DetailValueLiteral(numbered, billNo, lit))
                return dtsFormatRefuse(doc, R, numbered, r);
            const bool quoted = KP_IsQuotedSqlType(numbered->dataType);
            row.columns << numbered->fldName;
            row.values << (quoted ? billNo : lit);
            row.quoted << quoted;
        }
        if (rows) {
            rows->append(row);
        } else {
            row.bind(rowStmt);
            statements << rowStmt.statement();
        }
        // Two entries per row, the page index and the shown number, added in step with the
        // statement or the kept row.
        rowPairs << rowText << realText;
        // Only rows that are written enter these lists, and CheckDetailRowDup compares exactly the
        // rows listed here.
        m_arrRowIdx << rowText;
        m_arrRealRowIdx << realText;
        // Numbers of this save are collected, typed ones included, so that GetFormalID receives
        // them for the following rows.
        if (issued && !billNo.isEmpty())
            issued->append(billNo);
        ++count;
        ++R;
    }
    // Runs after the walk because it compares the rows with each other and needs the complete
    // index lists.
    if (!CheckDetailRowDup(mainDO, detailDO, doc, 1, manualNumbering))
        return -1;
    return count;
}

// Puts the delete of the rows listed as removed first, then handles each row on the page: a stored
// row becomes an update, or a delete if it was cleared, and an added row an insert. Returns the
// number of row statements, not counting the first delete, or -1 after a refusal.
int CMainDetailUtil::CreateDetailUpdateSql(int mainDO, int detailDO, HtmlDocument *doc, QStringList &statements,
                                           QStringList &rowPairs, const QString &newKey, const QString &billKey,
                                           QStringList *issued)
{
    m_arrRowIdx.clear();
    m_arrRealRowIdx.clear();
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(detailDO));
    CKpDOHooker *H = va ? va->hooker : nullptr;
    // Emptied at the start because the walk appends the keys of cleared rows to it; keys of an
    // earlier save would otherwise remain.
    if (H)
        H->SetDeledID(QString());
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(detailDO));
    _st_adbdd_field_ *head = GetDOFields(quint32(detailDO));
    if (!doc || !blk || !head)
        return dtsRefuse(doc, QStringLiteral("无法读取【%1】的字段定义，保存失败！").arg(dtsCaption(detailDO)), QString());
    // Every statement is limited to the bill shown.
    const QString billCdtn = KP_DetailBillCdtn(mainDO, detailDO, billKey);
    // Without this condition the statements below could reach rows of other bills, so the save
    // stops here.
    if (billCdtn.isEmpty())
        return dtsRefuse(doc, QStringLiteral("无法确定【%1】所属的单据，保存失败！").arg(dtsCaption(detailDO)), QString());
    const QString table = blk->tableName;
    const _st_adbdd_do_ *mainBlk = GetDOBlock(quint32(mainDO));
    const bool attach = dtsIsBillAttach(detailDO);

    const QString deleted = KP_PageValue(doc, kpdt::DeletedRowsID(quint32(detailDO))).trimmed();
    if (!deleted.isEmpty()) {
        QString stmt;
        // The word "all" in place of a key list removes every row of this bill, the bill condition
        // being the only limit.
        if (deleted.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
            stmt = QStringLiteral("delete from [%1] where %2").arg(table, billCdtn);
        } else {
            QString list;
            if (!KP_DeletedKeysInList(head, deleted, list))
                return dtsRefuse(doc, QStringLiteral("【%1】中删除的行的编号不正确，保存失败！").arg(dtsCaption(detailDO)), QString());
            // For the listed keys "3,5," and the text link B7 this reads: delete from [T] where
            // [billNo]='B7' and [id] in (3,5).
            stmt = QStringLiteral("delete from [%1] where %2 and [%3] in (%4)").arg(table, billCdtn, head->fldName, list);
        }
        if (H)
            H->ParseDeledID(stmt);
        statements << stmt;
        // This delete belongs to no single row; the two empty entries keep the pairs in step with
        // the statements.
        rowPairs << QString() << QString();
    }

    int count = 0;
    const int N = dtsRowBound(doc, detailDO, head);
    if (N < 0)
        return -1;
    // The key passed in as newKey can serve one row only: the first added row with an empty number
    // takes it, the later ones draw their own.
    bool newKeyTaken = false;
    std::optional<KpLinkedRowsOnce> linkedOnce;
    if (m_bRowsPerBill)
        linkedOnce.emplace();
    int R = 1;
    for (int r = 0; r < N; ++r) {
        // A row whose mark is "1" gets no statement but keeps its place in the row numbers.
        const HtmlElem tr = doc->element(kpdt::ReadOnlyRowId(r));
        if (tr && doc->attribute(tr, kpdt::IsRecUpdRO) == QLatin1String("1")) {
            ++R;
            continue;
        }
        const QString rowText = QString::number(r), realText = QString::number(R);
        const QString keyElem = kpdt::RowCtrl(head->fldName, r);
        if (H) {
            H->SetRowIdx(rowText);
            H->SetRealRowIdx(realText);
            H->SetRowID(KP_PageValue(doc, keyElem));
            if (!H->VerifyBeforeCreateSql())
                return -1;
        }
        // The insert and the update are built side by side, since the key control read in the
        // field loop decides which of them is used.
        QString cols = QStringLiteral("insert into [") + table + QStringLiteral("] (");
        QString vals = QStringLiteral(" values (");
        const QString setHead = QStringLiteral("update [") + table + QStringLiteral("] set ");
        QString set = setHead, cond;
        // `stored` is a row already in the table, `entered` a value that differs from its default,
        // `shown` an editable field still filled, and `removed` a row that is gone from the page.
        bool stored = false, entered = false, shown = false, removed = false;
        const _st_adbdd_field_ *missing = nullptr, *numbered = nullptr;
        QString key;
        int absent = 0;
        for (_st_adbdd_field_ *f = head; f; f = f->next) {
            // The first field is let through even with key type 1, because the key of a stored row
            // is needed for the condition.
            if ((f != head && f->keyType == u'1') || KP_IsUnstoredDetailField(f))
                continue;
            const bool hiddenCtrl = dtsHiddenCtrl(f, false);
            const bool link = KP_IsMasterLinkField(detailDO, f);
            const bool attLink = attach && kpdt::IsBillAttachLink(f->fldName);
            const bool oper = kpsave::IsOperatorField(f) && !attach;
            if (hiddenCtrl && !f->fkCfg.isEmpty() && !dtsBranchField(f) && !link && !attLink
                && !SyncHiddenFKValue(rowText, doc, quint32(detailDO), f, 0, 0))
                return -1;
            QString value;
            // These values come from the system and skip the trimming, the hooker and the missing
            // check that page values go through.
            if (attLink) {
                value = f->fldName == QLatin1String("doName") ? (mainBlk ? mainBlk->tableName : QString())
                        : f->fldName == QLatin1String("billType") ? dtsCaption(mainDO)
                                                                  : billKey;
            } else {
                if (oper) {
                    if (stored)
                        continue;  // a stored row keeps its operator
                    value = g_strCurrUserName;
                } else if (link) {
                    value = KP_PageValue(doc, f->fldName);
                    // If the page has no value for the link, the key of the bill shown is used, so
                    // an added row still gets its bill.
                    if (value.trimmed().isEmpty())
                        value = billKey;
                } else {
                    const QString elem = kpdt::RowCtrl(f->fldName, r);
                    if (!HtmlElemExists(elem, doc)) {
                        if (dtsAmbiguous(doc, detailDO, R, f, elem))
                            return -1;
                        // One absent control is tolerated; the second one in the same row marks it
                        // as removed.
                        if (absent++ == 0)
                            continue;  // an added row has no control for an auto-number key
                        removed = true;
                        break;
                    }
                    value = KP_PageValue(doc, elem);
                }
                value = value.trimmed();
                // Unlike in CreateDetailInsertSql, the hooker is offered empty values as well and
                // may fill them.
                if (H)
                    H->AdjustFldVal(f->fldName, value);
                if (!dtsNormalize(f, value))
                    return dtsFormatRefuse(doc, R, f, r);
                if (f == head) {
                    // only the key input the stored rows carry makes a stored row
                    const HtmlElem ke = doc->element(keyElem);
                    if (!value.isEmpty() && ke && doc->attribute(ke, kpdt::IsIDField) == QLatin1String("1")) {
                        QString lit;
                        // The literal serves only to test the format of the key; the condition
                        // itself is built from the value.
                        if (!KP_DetailValueLiteral(f, value, lit))
                            return dtsFormatRefuse(doc, R, f, r);
                        stored = true;
                        key = value;
                        CKpString::GetCdtnExpr(cond, f, QString(), QStringLiteral("="), value, QString());
                        // The key goes into the condition and not into the SET list, so an update
                        // does not change it.
                        continue;
                    }
                    if (value.isEmpty()) {
                        // An added row with an empty key of another type leaves the column out of
                        // its INSERT.
                        if (f->keyType != u'2')
                            continue;
                        if (!newKey.isEmpty() && !newKeyTaken) {
                            value = newKey;
                            newKeyTaken = true;
                        } else {
                            numbered = f;  // numbered once the row is accepted
                            continue;
                        }
                    }
                }
                // The page leaves the password empty on a stored row; without this line the update
                // would set it to null.
                if (stored && value.isEmpty() && dtsIsPassword(f))
                    continue;  // an empty password keeps the stored one
                if (value.isEmpty()) {
                    if (!missing && dtsRequired(doc, f, r))
                        missing = f;
                } else if (f != head && !link && !oper) {
                    const bool editable = KP_IsEditableDetailField(f);
                    if (KP_IsEnteredDetailValue(f, value, GetFieldDefVal(f)))
                        entered = true;
                    // Fields that an update cannot change do not count as shown, so a row in which
                    // only such fields are filled is treated as cleared.
                    if (editable && !dtsHas(f, "|updRO|"))
                        shown = true;
                }
            }
            dtsDigest(f, value);
            QString lit;
            if (!value.isEmpty() && dtsLiteral(doc, R, f, r, value, lit) < 0)
                return -1;
            if (stored) {
                // An emptied field of a stored row must be written as null, or the old value would
                // stay. With qty 5 and an empty note the list grows by [qty]=5,[note]=null, and
                // the last comma is cut later.
                set += u'[' + f->fldName + QStringLiteral("]=") + (value.isEmpty() ? QStringLiteral("null") : lit) + u',';
            } else if (!value.isEmpty()) {
                cols += f->fldName + u',';
                vals += lit + u',';
            }
        }
        if (removed)
            continue;  // the row was removed on the page: not counted
        if (!stored && !entered) {
            ++R;  // an added row of defaults only: skipped, still counted
            continue;
        }
        QString stmt;
        if (missing) {
            // A missing required field refuses an added row, and also a stored one that still
            // shows a value; a stored row with nothing left to show is deleted instead.
            if (!stored || shown)
                return dtsEmptyRefuse(doc, mainDO, detailDO, R, missing, r);
            // every visible field was cleared: the stored row goes
            QString lit;
            KP_DetailValueLiteral(head, key, lit);
            stmt = QStringLiteral("delete from [%1] where %2 and %3 in (%4)").arg(table, billCdtn, head->fldName, lit);
            // Keys of cleared rows are collected as a comma-separated list of literals for the
            // hooker.
            if (H)
                H->SetDeledID(H->m_strDeledID.isEmpty() ? lit : H->m_strDeledID + u',' + lit);
        } else {
            // These checks apply to rows that are inserted or updated; a row about to be deleted
            // skips them.
            if (!CheckFKValid(doc, quint32(detailDO), rowText, 0, realText, 0)
                || !CheckFieldRelations(doc, quint32(detailDO), rowText, realText))
                return -1;
            if (stored) {
                // `set` still equal to its opening means that no field was added, and cutting its
                // last character would damage the statement.
                if (set == setHead) {
                    ++R;
                    continue;  // nothing of the row is written
                }
                set.chop(1);
                // The bill condition is added to the key condition, so a key that belongs to
                // another bill updates nothing. The word "and" has no space before it here, so the
                // separation rests on how `cond` ends.
                stmt = set + QStringLiteral(" where ") + cond + QStringLiteral("and ") + billCdtn;
            } else {
                if (numbered) {
                    QString no, lit;
                    if (!GetFormalID(quint32(detailDO), doc, no, rowText, issued, nullptr))
                        return -1;
                    if (!KP_DetailValueLiteral(numbered, no, lit))
                        return dtsFormatRefuse(doc, R, numbered, r);
                    cols += numbered->fldName + u',';
                    vals += lit + u',';
                    if (issued)
                        issued->append(no);
                }
                // Both lists end in a comma: "insert into [T] (qty," and " values (5," become
                // "insert into [T] (qty) values (5)". An entered row has at least one column, so
                // it is a comma that is cut.
                cols.chop(1);
                vals.chop(1);
                stmt = cols + u')' + vals + u')';
            }
        }
        statements << stmt;
        rowPairs << rowText << realText;
        m_arrRowIdx << rowText;
        m_arrRealRowIdx << realText;
        ++count;
        ++R;
    }
    // Called with insert mode and manual numbering off, so the key is checked for duplicates only
    // if the table's own settings name it.
    if (!CheckDetailRowDup(mainDO, detailDO, doc, 0, 0))
        return -1;
    return count;
}

// Compares the written rows with each other by the values on the page, read anew, not by the
// adjusted or digested ones in the statements. Returns 0 after a duplicate is refused, otherwise
// 1, also when there are no definitions to check by.
int CMainDetailUtil::CheckDetailRowDup(int mainDO, int detailDO, HtmlDocument *doc, int insertMode, int manualNumbering)
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(detailDO));
    _st_adbdd_field_ *head = GetDOFields(quint32(detailDO));
    if (!blk || !head || !doc)
        return 1;
    // The shorter length guards the paired access to both lists.
    const qsizetype n = qMin(m_arrRowIdx.size(), m_arrRealRowIdx.size());
    QStringList single;
    // Each name in this comma-separated setting must be unique by itself; combinations come from
    // uniqueCfg below.
    for (const QString &raw : blk->dupCheckCfg.split(u','))
        if (!raw.trimmed().isEmpty())
            single << raw.trimmed();
    // Typed numbers must differ within the page, so the key joins the list unless the setting
    // already names it.
    if (insertMode == 1 && manualNumbering == 1 && !single.contains(head->fldName))
        single << head->fldName;
    const QString prefix = mainDO == detailDO ? QString() : QStringLiteral("【%1】").arg(GetCtmDetailName(detailDO, mainDO));
    auto value = [&](const _st_adbdd_field_ *f, qsizetype i) {
        return KP_PageValue(doc, kpdt::RowCtrl(f->fldName, m_arrRowIdx.at(i).toInt())).trimmed();
    };
    for (const QString &name : single) {
        // A name that matches no field of the table is passed over without a message.
        const _st_adbdd_field_ *f = FindField(head, name);
        if (!f)
            continue;
        // Each pair is compared once, the later row with every earlier one, and the message names
        // the later row first.
        for (qsizetype i = 1; i < n; ++i) {
            const QString v = value(f, i);
            // Empty values are no duplicates of each other; whether they may be empty is checked
            // elsewhere.
            if (v.isEmpty())
                continue;
            for (qsizetype j = 0; j < i; ++j) {
                if (v.compare(value(f, j), Qt::CaseInsensitive) != 0)
                    continue;
                KP_FormInfoBox(prefix + QStringLiteral("第 %1 行和第 %2 行的 “%3” 重复！")
                                            .arg(m_arrRealRowIdx.at(i), m_arrRealRowIdx.at(j), f->fldCNName));
                return 0;
            }
        }
    }
    // Groups are separated by semicolons and their fields by commas. In "a,b;c|confirm|" equal
    // pairs of a and b are refused, while equal values of c only raise a question.
    for (QString group : blk->uniqueCfg.split(u';')) {
        if (group.trimmed().isEmpty())
            continue;
        // The mark is read and then cut out before the split, or it would stick to a field name
        // and that field would not be found.
        const bool confirm = group.contains(QLatin1String("|confirm|"));
        group.remove(QLatin1String("|confirm|"));
        QList<const _st_adbdd_field_ *> fields;
        for (const QString &raw : group.split(u','))
            if (const _st_adbdd_field_ *f = raw.trimmed().isEmpty() ? nullptr : FindField(head, raw.trimmed()))
                fields << f;
        // A group without any known field is skipped; with no field to compare, `same` would stay
        // true for every pair.
        if (fields.isEmpty())
            continue;
        for (qsizetype j = 1; j < n; ++j) {
            for (qsizetype i = 0; i < j; ++i) {
                bool same = true, anyValue = false;
                QString list;
                for (const _st_adbdd_field_ *f : fields) {
                    const QString a = value(f, j), b = value(f, i);
                    if (a.compare(b, Qt::CaseInsensitive) != 0) {
                        same = false;
                        break;
                    }
                    anyValue = anyValue || !a.isEmpty();
                    list += QStringLiteral("“") + f->fldCNName + QStringLiteral("”，");
                }
                // Rows count as alike when all fields of the group match and at least one is
                // filled, so two rows that are empty in the whole group pass.
                if (!same || !anyValue)
                    continue;
                // Removes the separator after the last field name; it is a single full-width
                // character.
                list.chop(1);
                const QString &rj = m_arrRealRowIdx.at(j), &ri = m_arrRealRowIdx.at(i);
                if (!confirm) {
                    KP_FormInfoBox(prefix + QStringLiteral("第 %1 行和第 %2 行的 %3 都相同，不能继续录入").arg(rj, ri, list));
                    return 0;
                }
                // A yes moves on to the next pair, so three equal rows ask three times. No is the
                // preselected button, and any answer but yes stops the save.
                if (KP_AfxMessageBox(prefix + QStringLiteral("第 %1 行和第 %2 行的%3 都相同，是否要继续录入当前信息？").arg(rj, ri, list),
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                    != IDYES)
                    return 0;
            }
        }
    }
    return 1;
}
