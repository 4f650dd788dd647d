/*
 * Keeps one block and one field list per data-object index in global arrays, and fills them from
 * binary definition files. The arrays must be allocated before a file can be loaded, because the
 * lookups check each index against the shared count and give null beyond it. A definition file is
 * decoded into a single array of chained records, which the module-configuration rows may then
 * turn into a second, independent array. The remaining helpers translate between the captions the
 * user sees, the type words and option strings stored in a field, and SQL column types.
 */
#include "core/base/DataDefine.h"

#include "core/base/KpCatalog.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/StringTokenizer.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QFile>
#include <new>

_st_adbdd_do_ *g_pDOBlock = nullptr;
_st_adbdd_field_ **g_ppDOFields = nullptr;
quint32 g_nDODefCount = 0;

namespace {

void infoBox(const QString &text)
{
    kp::win::MessageBoxService::show(text, QString(), MB_ICONINFORMATION);
}

// Any text other than this one word counts as no, an empty column value included.
bool isYes(const QString &v) { return v == QStringLiteral("是"); }

void removeAll(QString &s, const QString &what) { s.remove(what); }

}  // namespace

// The chain is not walked: head must be the first record of an array made with new[], and the one
// delete[] releases all its records. Null is accepted.
void KP_FreeFieldList(_st_adbdd_field_ *head)
{
    delete[] head;
}

void KP_FreeDOFields()
{
    if (!g_ppDOFields)
        return;
    for (quint32 i = 0; i < g_nDODefCount; ++i) {
        KP_FreeFieldList(g_ppDOFields[i]);
        // A null head is what the lookups take for "not loaded", so the slot may not keep the
        // freed address.
        g_ppDOFields[i] = nullptr;
    }
}

void KP_FreeDODefines()
{
    // The lists go first, since finding them needs both the array of heads and the old count. The
    // count ends at zero, so later lookups by index return null instead of touching freed memory.
    KP_FreeDOFields();
    delete[] g_ppDOFields;
    delete[] g_pDOBlock;
    g_ppDOFields = nullptr;
    g_pDOBlock = nullptr;
    g_nDODefCount = 0;
}

void KP_AllocDODefines(quint32 doCount)
{
    KP_FreeDODefines();
    g_pDOBlock = new _st_adbdd_do_[doCount];
    // The trailing parentheses make every head null. Without them KP_SetDOFields and
    // KP_FreeDOFields would pass indeterminate pointers to delete[].
    g_ppDOFields = new _st_adbdd_field_ *[doCount]();
    g_nDODefCount = doCount;
}

// The slot takes ownership of head. With an index out of range nothing is stored and head stays
// with the caller.
void KP_SetDOFields(quint32 doIdx, _st_adbdd_field_ *head)
{
    if (doIdx >= g_nDODefCount)
        return;
    // Setting the head that is already there must not free it, or the slot would be left pointing
    // at released records.
    if (g_ppDOFields[doIdx] != head)
        KP_FreeFieldList(g_ppDOFields[doIdx]);
    g_ppDOFields[doIdx] = head;
}

QString GetDOTableName(quint32 doIdx)
{
    if (const _st_adbdd_do_ *blk = GetDOBlock(doIdx); blk && !blk->tableName.isEmpty())
        return blk->tableName;
    return KP_GetDOName(doIdx);
}

_st_adbdd_do_ *GetDOBlock(quint32 doIdx)
{
    // The index is unsigned, so a negative int cast by a caller becomes a huge number and fails
    // this same test.
    return doIdx < g_nDODefCount ? &g_pDOBlock[doIdx] : nullptr;
}

_st_adbdd_field_ *GetDOFields(quint32 doIdx)
{
    if (doIdx >= g_nDODefCount)
        return nullptr;
    if (_st_adbdd_field_ *f = g_ppDOFields[doIdx])
        return f;
    // an entry without a table of its own shows the field list of its source object (the bill print
    // settings show the user object's)
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doIdx);
    // The source's slot is read directly rather than through GetDOFields, so the fallback goes one
    // step and cannot loop. The list returned still belongs to statDO's slot, so it must not be
    // freed or replaced on behalf of doIdx. It is null while the source is not loaded.
    if (va && va->doName.isEmpty() && va->viewKind != 4 && va->statDO && va->statDO != doIdx && va->statDO < g_nDODefCount)
        return g_ppDOFields[va->statDO];
    return nullptr;
}

bool KP_IsSeparatorField(const _st_adbdd_field_ *f)
{
    return f
        && (f->dataType.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0
            || f->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive));
}

int GetFieldCount(const _st_adbdd_field_ *head)
{
    int n = 0;
    for (; head; head = head->next)
        ++n;
    return n;
}

// With duplicate names the first record in list order wins. An empty list gives null.
_st_adbdd_field_ *FindField(_st_adbdd_field_ *head, const QString &name, bool caseSensitive)
{
    for (; head; head = head->next) {
        if (head->fldName.compare(name, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
            return head;
    }
    return nullptr;
}

// The file is one block of kDOBlockSize bytes followed by field records of kFieldRecSize bytes
// each. The block is decoded before the records are checked, so a false return can leave it
// already filled, whereas pOut is set only at the very end.
bool LoadDataDefineFile(int doIdx, _st_adbdd_field_ *&pOut, bool withBlock)
{
    pOut = nullptr;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
    const QString doName = va ? va->doName : QString();
    const QString path = QStringLiteral("%1\\%2\\%3").arg(g_strAppPath, QStringLiteral("datadefine"), doName);
    // the messages name the file as this system writes paths
    const QString shown = kp::sys::AppPaths::nativePath(path);
    QFile f(shown);
    // With an empty doName the path would name the datadefine folder itself, so that case is
    // turned away before opening.
    if (doName.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        infoBox(QStringLiteral("无法打开数据定义文件 %1 ！").arg(shown));
        return false;
    }
    const QString readErr = QStringLiteral("读取数据定义文件 %1 错误！").arg(shown);
    _st_adbdd_do_ *blk = withBlock ? GetDOBlock(quint32(doIdx)) : nullptr;
    if (withBlock) {
        const QByteArray b = f.read(kpdd::kDOBlockSize);
        if (b.size() != kpdd::kDOBlockSize || !blk) {
            infoBox(readErr);
            return false;
        }
        kpdd::DecodeDOBlock(b.constData(), *blk);
    }
    const qint64 len = f.size();
    if (len < 0) {
        infoBox(QStringLiteral("无法确定数据定义文件 %1 的长度！").arg(shown));
        return false;
    }
    const qint64 rest = len - kpdd::kDOBlockSize;
    // At least one record is required and no bytes may be left over: a rest of three record sizes
    // gives n = 3, while one byte more or less is a read error.
    if (rest < kpdd::kFieldRecSize || rest % kpdd::kFieldRecSize != 0) {
        infoBox(readErr);
        return false;
    }
    const int n = int(rest / kpdd::kFieldRecSize);
    _st_adbdd_field_ *recs = new (std::nothrow) _st_adbdd_field_[n];
    if (!recs) {
        infoBox(QStringLiteral("内存分配失败！"));
        return false;
    }
    QByteArray data;
    // The seek is needed when withBlock is false, because nothing has been read yet and the file
    // still stands at the block. The read is tried only after a successful seek, and a short read
    // counts as failure.
    if (!f.seek(kpdd::kDOBlockSize) || (data = f.read(rest)).size() != rest) {
        delete[] recs;
        infoBox(readErr);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // The offset is computed in 64 bits so that a large index times the record size does not
        // overflow an int.
        kpdd::DecodeFieldRec(data.constData() + qint64(i) * kpdd::kFieldRecSize, recs[i]);
        recs[i].next = i + 1 < n ? &recs[i + 1] : nullptr;
        // The flag comes from the field types, not from a setting of its own: one type with either
        // mark is enough. When the block was not asked for, blk is null and the flag keeps its
        // value.
        if (blk && (recs[i].dataType.contains(QLatin1String("|sum")) || recs[i].dataType.contains(QLatin1String("|capsSum"))))
            blk->hasSum = QStringLiteral("1");
    }
    pOut = recs;
    return true;
}

// Follows the same path as EnsureDOLoaded but loads nothing and shows no message. If doIdx itself
// has no view attributes the answer is false and missing is left as it was.
bool KP_DODefinitionsPresent(quint32 doIdx, QString *missing)
{
    // what EnsureDOLoaded reads: the object, a statistic's base, the base's detail objects
    const auto present = [missing](quint32 d) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(d);
        // An index without view attributes has no file to ask for, and a list already in memory
        // makes the file unnecessary, so both count as present.
        if (!va || GetDOFields(d))
            return true;
        const QString path = kp::sys::AppPaths::nativePath(QStringLiteral("%1\\datadefine\\%2").arg(g_strAppPath, va->doName));
        if (!va->doName.isEmpty() && QFile::exists(path))
            return true;
        if (missing)
            *missing = path;
        return false;
    };
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doIdx);
    if (!va || !present(doIdx))
        return false;
    quint32 base = doIdx;
    if (va->viewKind == 4 && va->statDO && va->statDO != doIdx) {
        base = va->statDO;
        if (!present(base))
            return false;
    }
    // The detail objects are those of the base, which for a statistic is statDO and otherwise the
    // object itself. A zero in detailDO is an empty slot and is passed over.
    const _VIEW_ATTR_ *bva = KP_GetViewAttr(base);
    for (int k = 0; bva && k < 5; ++k) {
        const quint32 d = bva->detailDO[k];
        const _VIEW_ATTR_ *dva = d ? KP_GetViewAttr(d) : nullptr;
        if (dva && !dva->doName.isEmpty() && !present(d))
            return false;
    }
    return true;
}

void KP_NotProvided(const QString &detail)
{
    WriteDiagLog(g_pDiagnose, detail);
    infoBox(QString::fromUtf16(kNotProvidedText));
}

// Keeps at most one "default=" item up to date among the items of attrText, which are separated by
// ';'. With "A;default=literal|5;B", the caption "7" gives "A;default=literal|7;B" and an empty
// caption gives "A;;B". The captions for the system date and time become getdate items with a
// format; other text is stored as a literal.
void GetDefValAttr(const QString &defCaption, _st_adbdd_field_ &fld)
{
    QString &a = fld.attrText;
    const int pos = a.indexOf(QLatin1String("default="));
    if (defCaption.isEmpty()) {
        if (pos < 0)
            return;
        const int end = a.indexOf(u';', pos);
        a = end < 0 ? a.left(pos) : a.left(pos) + a.mid(end);
        return;
    }
    QString item;
    if (defCaption == QStringLiteral("系统日期"))
        item = QStringLiteral("default=getdate|%Y-%m-%d");
    else if (defCaption == QStringLiteral("系统日期时间"))
        item = QStringLiteral("default=getdate|%Y-%m-%d %H:%M:%S");
    else if (defCaption == QStringLiteral("系统时间"))
        item = QStringLiteral("default=getdate|%H:%M:%S");
    else if (defCaption == QStringLiteral("系统月份"))
        item = QStringLiteral("default=getdate|%Y-%m");
    else if (defCaption == QStringLiteral("系统年份"))
        item = QStringLiteral("default=getdate|%Y");
    else
        item = QStringLiteral("default=literal|") + defCaption;
    constexpr int kMax = 1023;
    if (pos < 0) {
        // A new item goes to the end, so when the text passes 1023 characters it is the tail of
        // this item that is cut.
        a = (a + u';' + item).left(kMax);
        return;
    }
    const int end = a.indexOf(u';', pos);
    const QString before = a.left(pos);
    const QString after = end < 0 ? QString() : a.mid(end);
    if (a.mid(pos, end < 0 ? -1 : end - pos) == item)
        return;
    // When an item is replaced, only the new item is shortened to fit. The items before and after
    // it keep their full text, since cutting the end would damage options unrelated to the
    // default.
    const int room = std::max<int>(0, kMax - int(before.size() + after.size()));
    a = before + item.left(room) + after;
}

// Returns 1 when the text could be split and 0 when a function text is malformed. "fn_stock(1,2)"
// gives the name "fn_stock", isFunction 1 and the arguments "1" and "2"; "sale.x" gives "sale" and
// isFunction 0. Empty text is valid and gives an empty name.
int ParseDOSourceText(const QString &text, QString &name, QStringList *args, int &isFunction)
{
    isFunction = 0;
    if (args)
        args->clear();
    if (text.isEmpty()) {
        name.clear();
        return 1;
    }
    if (text.size() >= 3 && text.startsWith(QLatin1String("fn_"), Qt::CaseInsensitive)) {
        const int p = text.indexOf(u'(');
        if (p < 0 || p == text.size() - 1)
            return 0;
        isFunction = 1;
        name = text.left(p);
        if (args) {
            // The closing parenthesis is looked for only when the caller wants the arguments. On
            // this failure name and isFunction are already set, so callers must go by the return
            // value.
            const int q = text.indexOf(u')', p);
            if (q < 0)
                return 0;
            QString inner = text.mid(p + 1, q - p - 1);
            CStringTokenizer tok;
            tok.GetStringArray(args, inner, u',', 0);
        }
        return 1;
    }
    const int dot = text.indexOf(u'.');
    name = dot < 0 ? text : text.left(dot);
    return 1;
}

int ParseDOSource(quint32 doid, QString &name, QStringList *args, int &isFunction)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return ParseDOSourceText(blk ? blk->dataSource : QString(), name, args, isFunction);
}

// The two directions are not exact inverses. A caption must match as a whole, while a stored type
// is mostly matched by its beginning because it can carry options: "float|precision(18,2)|" still
// gives the caption for decimals. Anything unknown gives an empty string.
QString MapDataType(const _st_adbdd_field_ *fld, const QString &caption, int direction)
{
    if (direction == 1) {
        static const QList<QPair<QString, QString>> map = {
            {QStringLiteral("日期"), QStringLiteral("date")},        {QStringLiteral("日期（含时间）"), QStringLiteral("datetime")},
            {QStringLiteral("月份"), QStringLiteral("month")},       {QStringLiteral("字符串"), QStringLiteral("varchar")},
            {QStringLiteral("货币"), QStringLiteral("money")},       {QStringLiteral("整数"), QStringLiteral("int")},
            {QStringLiteral("小数"), QStringLiteral("float")},       {QStringLiteral("图片"), QStringLiteral("image")},
            {QStringLiteral("分隔条"), QStringLiteral("separater")}, {QStringLiteral("仅打印"), QStringLiteral("printonly")},
        };
        for (const auto &m : map)
            if (caption.compare(m.first, Qt::CaseInsensitive) == 0)
                return m.second;
        return QString();
    }
    if (!fld)
        return QString();
    const QString &t = fld->dataType;
    auto begins = [&](const char *w) { return t.startsWith(QLatin1String(w), Qt::CaseInsensitive); };
    // The special kinds are tested before the plain types, so a field named "separater_1" is a
    // separator whatever its dataType says, and a print-only mark in inputCtrl outweighs a type
    // such as "varchar".
    if (t.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0
        || fld->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive))
        return QStringLiteral("分隔条");
    if (t.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 || fld->inputCtrl.contains(QLatin1String("|printonly|")))
        return QStringLiteral("仅打印");
    if (t.contains(QLatin1String("image")))
        return QStringLiteral("图片");
    // "datetime" also begins with "date", so it has to be excluded here to reach its own test
    // below.
    if ((begins("date") && !begins("datetime")) || begins("endDate"))
        return QStringLiteral("日期");
    if (begins("datetime"))
        return QStringLiteral("日期（含时间）");
    if (begins("month"))
        return QStringLiteral("月份");
    if (begins("char") || begins("varchar"))
        return QStringLiteral("字符串");
    if (begins("money"))
        return QStringLiteral("货币");
    if (begins("int") || begins("long"))
        return QStringLiteral("整数");
    if (begins("float") || begins("double"))
        return QStringLiteral("小数");
    return QString();
}

QString GetColumnSqlType(const QString &caption, const QString &length, int dbKind)
{
    const QString textWord = dbKind == 0 ? QStringLiteral("text") : QStringLiteral("varchar");
    if (caption == QStringLiteral("日期") || caption == QStringLiteral("日期（含时间）"))
        return QStringLiteral("datetime");
    // Seven characters hold a month in the year-month form that GetDefValAttr writes, such as
    // "2024-05".
    if (caption == QStringLiteral("月份"))
        return textWord + QStringLiteral("(7)");
    if (caption == QStringLiteral("字符串")) {
        // For dbKind 0 a length of "300" gives memo and "100" gives text(100), while other kinds
        // give varchar(300). A length that is not a number converts to 0 and so stays on the text
        // branch.
        if (dbKind == 0 && length.toInt() >= 256)
            return QStringLiteral("memo");
        return QStringLiteral("%1(%2)").arg(textWord, length);
    }
    if (caption == QStringLiteral("货币") || caption == QStringLiteral("小数"))
        return QStringLiteral("decimal(%1)").arg(length);
    if (caption == QStringLiteral("整数"))
        return QStringLiteral("int");
    if (caption == QStringLiteral("图片"))
        return QStringLiteral("image");
    return QString();
}

namespace {

// Rewrites the automatic-loading items of attrText for the row's trigAutoLoad.
void applyAutoLoad(QString &a, bool keep)
{
    const QString closed = QStringLiteral("closedByUser|");
    auto rewrite = [&](int start) -> int {
        const int end = a.indexOf(u';', start);
        QString item = end < 0 ? a.mid(start) : a.mid(start, end - start);
        const QString before = a.left(start);
        const QString after = end < 0 ? QString() : a.mid(end + 1);
        if (keep)
            item.remove(closed);
        else if (!item.contains(closed))
            item += closed;
        a = before + item + u';' + after;
        // This is the position of the ';' that ends the rewritten item. The next search must start
        // on it, because the pattern ";autoload|" includes that separator; in the example above it
        // is 29.
        return int(before.size() + item.size());
    };
    int from = 0;
    const int first = a.indexOf(QLatin1String("form=autoload"));
    if (first >= 0)
        from = rewrite(first);
    for (;;) {
        const int p = a.indexOf(QLatin1String(";autoload|"), from);
        if (p < 0)
            break;
        from = rewrite(p + 1);
    }
}

// Swaps the text between the opener and the next ')': "textarea(1,3)|updRO|" with inner "2,5"
// becomes "textarea(2,5)|updRO|". A control without the opener is left alone, which also covers
// fields that were just set to hidden.
void replaceParen(QString &ctrl, const QString &opener, const QString &inner)
{
    const int p = ctrl.indexOf(opener, 0, Qt::CaseInsensitive);
    if (p < 0)
        return;
    const int q = ctrl.indexOf(u')', p);
    const QString after = q < 0 ? QString() : ctrl.mid(q + 1);
    ctrl = ctrl.left(p) + opener + inner + u')' + after;
}

}  // namespace

// Makes one record per row, in row order, so a file field without a row disappears from the
// result. Records are copied, so the new array does not depend on fileList and the caller owns
// both. The steps on inputCtrl and attrText build on each other and must keep their order.
_st_adbdd_field_ *BuildModCfgFields(const _st_adbdd_field_ *fileList, const QList<_stModCfgFldRow> &rows)
{
    if (rows.isEmpty())
        return nullptr;
    _st_adbdd_field_ *recs = new (std::nothrow) _st_adbdd_field_[rows.size()];
    if (!recs)
        return nullptr;
    // FindField takes a non-const list; the file's records are only read through this pointer.
    auto *base = const_cast<_st_adbdd_field_ *>(fileList);
    for (int k = 0; k < rows.size(); ++k) {
        const _stModCfgFldRow &row = rows[k];
        _st_adbdd_field_ &r = recs[k];
        const _st_adbdd_field_ *src = FindField(base, row.fldName, false);
        bool fromFile = false;
        // A row counts as a field of the file only if the name is found and it has a default
        // caption. Otherwise the record is built from the row alone, even when the name exists in
        // the file.
        if (src && !row.defFldCNName.isEmpty()) {
            r = *src;
            fromFile = true;
            if (r.dataType.contains(QLatin1String("image")))
                r.length = row.length;
        } else {
            src = nullptr;
            r = _st_adbdd_field_();
            r.fldName = row.fldName;
            r.dataType = MapDataType(nullptr, row.dataType, 1);
            r.length = row.length;
            // A length such as "18,2" is split: the type becomes "float|precision(18,2)|" and the
            // length "18".
            if ((row.dataType == QStringLiteral("小数") || row.dataType == QStringLiteral("货币")) && row.length.contains(u',')) {
                r.dataType += QStringLiteral("|precision(%1)|").arg(row.length);
                r.length = QString::number(row.length.section(u',', 0, 0).trimmed().toInt());
            }
            r.inputCtrl = r.dataType.contains(QLatin1String("image")) ? QStringLiteral("image(1)") : QStringLiteral("text");
        }
        if (!row.ctmFldCNName.isEmpty())
            r.fldCNName = row.ctmFldCNName;
        r.width = row.width;
        r.align = row.align == QStringLiteral("居左") ? QStringLiteral("left")
                : row.align == QStringLiteral("居中") ? QStringLiteral("center")
                                                       : QStringLiteral("right");
        r.optional = isYes(row.isMandatory) ? QStringLiteral("false") : QStringLiteral("true");
        if (isYes(row.isShow)) {
            removeAll(r.inputCtrl, QStringLiteral("hidden"));
            removeAll(r.inputCtrl, QStringLiteral("inpHdn"));
            if (r.inputCtrl.isEmpty())
                r.inputCtrl = QStringLiteral("text");
        } else if (!r.inputCtrl.contains(QLatin1String("hidden"))) {
            // The whole control is replaced, not just marked, so its former kind and options are
            // gone before the read-only marks are added below.
            r.inputCtrl = QStringLiteral("hidden");
        }
        // A selection defined in the file wins over selectVals. For other fields the values become
        // the first item of attrText, and the default value is added after them: "A,B" with
        // default "A" gives "A,B;;default=literal|A".
        if (!(fromFile && !src->selType.isEmpty())) {
            if (row.selectVals.isEmpty()) {
                r.selType.clear();
            } else if (r.selType.isEmpty()) {
                r.selType = QStringLiteral("fixed|given|");
                r.attrText = row.selectVals + u';' + r.attrText;
            } else {
                const int semi = r.attrText.indexOf(u';');
                if (semi >= 0 && semi < r.attrText.size() - 1)
                    r.attrText = row.selectVals + r.attrText.mid(semi);
                else
                    r.attrText = row.selectVals;
            }
        }
        GetDefValAttr(row.defVal, r);
        if (isYes(row.isInpRO)) {
            if (!r.inputCtrl.contains(QLatin1String("|inpRO|")) && !r.inputCtrl.contains(QLatin1String("|readonly|")))
                r.inputCtrl += QStringLiteral("|inpRO|");
        } else {
            // The closing bar is left in place because it may open the next mark:
            // "text|inpRO|updRO|" becomes "text|updRO|", which the test for "|updRO|" still finds.
            removeAll(r.inputCtrl, QStringLiteral("|inpRO"));
        }
        if (isYes(row.isUpdRO)) {
            if (!r.inputCtrl.contains(QLatin1String("|updRO|")) && !r.inputCtrl.contains(QLatin1String("|readonly|")))
                r.inputCtrl += QStringLiteral("|updRO|");
        } else {
            removeAll(r.inputCtrl, QStringLiteral("|updRO"));
        }
        // Column and row fall back separately, so a row may customise one and keep the default of
        // the other.
        const QString col = row.ctmFldCol.isEmpty() ? row.defFldCol : row.ctmFldCol;
        const QString rowsVal = row.ctmFldRow.isEmpty() ? row.defFldRow : row.ctmFldRow;
        r.span = col;
        if (r.inputCtrl.startsWith(QLatin1String("textarea"), Qt::CaseInsensitive))
            replaceParen(r.inputCtrl, QStringLiteral("textarea("), col + u',' + rowsVal);
        else if (r.dataType.contains(QLatin1String("image")))
            replaceParen(r.inputCtrl, QStringLiteral("image("), rowsVal);
        applyAutoLoad(r.attrText, isYes(row.trigAutoLoad));
        r.sumVal = 0;
        // A record copied from the file still points into the file's array, so next has to be set
        // anew for each one.
        r.next = k + 1 < rows.size() ? &recs[k + 1] : nullptr;
    }
    return recs;
}

// The prefix and suffix take five characters together, so a longer name has at least one character
// between them. SyncDetailQueryNames relies on this when it cuts them off.
bool IsDetailQueryName(const QString &t)
{
    return t.size() > 5 && t.startsWith(QLatin1String("v_"), Qt::CaseInsensitive)
        && t.endsWith(QLatin1String("_dq"), Qt::CaseInsensitive);
}

void ApplyDetailQueryCaptions(_st_adbdd_field_ *head, const QList<QStringList> &rows)
{
    for (const QStringList &row : rows) {
        if (row.size() < 3)
            continue;
        _st_adbdd_field_ *f = FindField(head, row[0], false);
        if (!f)
            continue;
        // A custom caption of 128 characters or more is not used; the default caption takes its
        // place. If several rows name the same field, the last one holds.
        f->fldCNName = (!row[2].isEmpty() && row[2].size() < 128) ? row[2] : row[1];
    }
}
