/*
 * Checks one record, a main bill or a detail row, against the field definitions of its data object
 * and inserts it, with or without an import run. PrepareDOSaveParam must come first, since it sets
 * up the field list in rec; VerifyDORecord then only checks, while InsertDORecord checks, settles
 * the keys and writes. Both go through runChecks, whose steps fill, correct and test the shared
 * rec.mapValues, and both bind the data object's hooker to that same map for the length of the
 * call. A failing step returns 0, as a rule with its message in rec.strErr. A system-made bill
 * number may be preceded by a temporary id until the formal number is made inside the transaction.
 */
#include "core/save/DOSave.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/BoundStmt.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FormalID.h"
#include "core/forms/ModCfgReader.h"
#include "core/forms/DOHelpers.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/save/OpLog.h"
#include "core/data/KpCoreFuncs.h"
#include "platform/db/DbConnection.h"
#include "platform/win/MessageBoxService.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <QVarLengthArray>
#include <QVariant>

#include <cmath>
#include <limits>

_stDOSaveParam::_stDOSaveParam() : mapValues() { mapValues.reserve(10); }
_stDOSaveParam::~_stDOSaveParam() = default;

using namespace kpsave;

static QString saveText(const char *s) { return QString::fromUtf8(s); }

static _st_adbdd_field_ *fieldByName(quint32 doIdx, const QString &name)
{
    for (_st_adbdd_field_ *f = GetDOFields(doIdx); f; f = f->next)
        if (f->fldName.size() == name.size() && f->fldName.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

static int recHas(const _stDOSaveParam &rec, const QString &name)
{
    for (const QString &n : rec.saFieldNames)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return 1;
    return 0;
}

static void recAppend(_stDOSaveParam &rec, _st_adbdd_field_ *f)
{
    // Keeps pFields[i] and saFieldNames[i] on the same field, because later loops index both with
    // one i. Once kDOSaveMaxFields is reached, a further field is not added.
    if (rec.saFieldNames.size() >= kDOSaveMaxFields)
        return;
    rec.pFields[rec.saFieldNames.size()] = f;
    rec.saFieldNames << f->fldName;
}

static bool numbersSupplied(const _stDOSaveParam &rec)
{
    // An import brings its own numbers when resBillID is set; otherwise mode 1, manual numbering,
    // means the user typed them. For an import nNumberingMode is not read and stays 0.
    return rec.pImpCtx ? rec.pImpCtx->resBillID != 0 : rec.nNumberingMode == 1;
}

// Resets rec and builds its field list in stages: the caller's names, required fields and hidden
// ones with a default, the key, the remaining hidden fields, and for a main record the operator
// field. The later checks meet the fields in this order, so it also decides which error is
// reported first. Returns 0 with strErr set when something needed is absent.
int PrepareDOSaveParam(_stImpRunCtx *impCtx, quint32 doIdx, _stDOSaveParam &rec, quint32 mainDOIdx,
                       const QStringList &fieldNames)
{
    rec.pImpCtx = impCtx;
    rec.dwDOIdx = doIdx;
    rec.dwMainDOIdx = mainDOIdx;
    rec.bKeyGiven = 0;
    rec.bMainRec = doIdx == mainDOIdx ? 1 : 0;
    rec.bTotalRow = 0;
    rec.bAppend = 0;
    rec.pErrField = nullptr;
    rec.strErr.clear();
    rec.nNumberingMode = 0;
    if (!impCtx) {
        // The numbering mode is read from the main data object, also when rec describes a detail
        // row.
        ModAttrInfo attr;
        if (!ReadModAttr(int(mainDOIdx), attr)) {
            rec.strErr = saveText("获取【%1】的编号生成方式失败").arg(GetCtmDetailName(int(mainDOIdx), int(mainDOIdx)));
            return 0;
        }
        rec.nNumberingMode = attr.getNoWay;
    }
    const bool supplied = numbersSupplied(rec);
    rec.saFieldNames.clear();
    for (auto &p : rec.pFields)
        p = nullptr;
    _st_adbdd_field_ *head = GetDOFields(doIdx);
    if (!head) {
        rec.strErr = saveText("没有数据对象的字段定义");
        return 0;
    }
    bool operGiven = false;
    // Names that match no field, and repeated ones, are passed over without an error.
    for (const QString &name : fieldNames) {
        _st_adbdd_field_ *f = fieldByName(doIdx, name);
        if (!f || recHas(rec, f->fldName))
            continue;
        if (rec.bMainRec && IsOperatorField(f))
            operGiven = true;
        recAppend(rec, f);
        if (f == head)
            rec.bKeyGiven = 1;
    }
    for (_st_adbdd_field_ *f = head; f; f = f->next) {
        const bool hidden = IsHiddenField(f);
        // Key type 1 is made by the database on insert and type 2 by the numbering, unless numbers
        // are supplied, so neither is demanded of the caller.
        const bool required = !IsOptionalField(f) && HasData(f) && !IsOperatorField(f) && !hidden &&
                              f->keyType != u'1' && (f->keyType != u'2' || supplied);
        const bool hiddenDef = hidden && !GetFieldDefVal(f).isEmpty();
        if ((required || hiddenDef) && !recHas(rec, f->fldName)) {
            // An absent required field is an error here only if it has no link configuration and
            // is not the key. Otherwise it joins the list and is left for later steps to fill.
            if (required && f->fkCfg.trimmed().isEmpty() && f != head) {
                rec.strErr = saveText("没有提供必填字段“%1”").arg(f->fldCNName);
                return 0;
            }
            recAppend(rec, f);
        }
    }
    // Counts the names handed in, unknown and repeated ones included, so it can differ from
    // saFieldNames.size().
    rec.nFieldCnt = int(fieldNames.size());
    if (!rec.bKeyGiven && !recHas(rec, head->fldName))
        recAppend(rec, head);
    if (!rec.bMainRec) {
        rec.saMainFldNames.clear();
        rec.saMainFldCaps.clear();
        rec.strMainColList.clear();
        const QString cap = GetCtmDetailName(int(mainDOIdx), int(mainDOIdx));
        const int sheet = impCtx ? int(impCtx->saSheetNames.indexOf(cap)) : -1;
        // Without an import context sheet is -1, so a detail record can be prepared only in an
        // import that holds the main table's sheet.
        if (sheet < 0) {
            rec.strErr = saveText("没有提供主表对应的数据表格");
            return 0;
        }
        const QStringList cols = sheet < impCtx->saSheetCols.size() ? impCtx->saSheetCols[sheet] : QStringList();
        // Sheet columns are matched to main fields by caption. A column without a field, or whose
        // field holds no data, is dropped; the list comes out as "[A],[B]" once the last comma is
        // chopped.
        for (const QString &col : cols) {
            for (_st_adbdd_field_ *mf = GetDOFields(mainDOIdx); mf; mf = mf->next) {
                if (mf->fldCNName.size() == col.size() && mf->fldCNName.compare(col, Qt::CaseInsensitive) == 0) {
                    if (HasData(mf)) {
                        rec.saMainFldNames << mf->fldName;
                        rec.saMainFldCaps << mf->fldCNName;
                        rec.strMainColList += u'[' + mf->fldCNName + QLatin1String("],");
                    }
                    break;
                }
            }
        }
        rec.strMainColList.chop(1);
        _st_adbdd_field_ *mk = GetDOFields(mainDOIdx);
        // The detail row must carry the main key under the same field name. MoveImportedDetailRows
        // depends on this when it rewrites that column in the detail tables.
        if (!mk || !recHas(rec, mk->fldName)) {
            rec.strErr = saveText("没有提供字段“%1”").arg(mk ? mk->fldCNName : QString());
            return 0;
        }
    }
    for (_st_adbdd_field_ *f = head; f; f = f->next)
        if (IsHiddenField(f) && !IsOperatorField(f) && !recHas(rec, f->fldName))
            recAppend(rec, f);
    // The operator field belongs in the record even if the caller left it out, because
    // NormalizeRecordValues writes the current user into it. The first such field is enough.
    if (rec.bMainRec && !operGiven)
        for (_st_adbdd_field_ *f = head; f; f = f->next)
            if (IsOperatorField(f)) {
                if (!recHas(rec, f->fldName))
                    recAppend(rec, f);
                break;
            }
    return 1;
}

// Rebuilds mapValues so that each field of the record has an entry, empty when the caller gave
// none, and later steps can look it up by the exact field name. Stops with 0 at the first value
// that is no valid date and time or is too long.
int NormalizeRecordValues(_stDOSaveParam &rec, const KpValueMap &values)
{
    rec.mapValues.clear();
    // the caller's values in the map's order: a field takes the first whose name matches
    QVarLengthArray<std::pair<const QString *, const QString *>, 32> given;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        given.append({&it.key(), &it.value()});
    for (int i = 0; i < rec.saFieldNames.size(); ++i) {
        _st_adbdd_field_ *f = rec.pFields[i];
        QString v;
        for (const auto &g : given)
            if (g.first->size() == f->fldName.size() && g.first->compare(f->fldName, Qt::CaseInsensitive) == 0) {
                v = *g.second;
                break;
            }
        v = v.trimmed();
        if (!v.isEmpty() && IsDateTimeField(f)) {
            // Only validity is tested; the text stays as typed. The default locale's short format
            // is tried first, then the two fixed ones, so "2024-05-01 08:30" passes at the latest
            // on the third try.
            QDateTime dt = QLocale().toDateTime(v, QLocale::ShortFormat);
            if (!dt.isValid())
                dt = QDateTime::fromString(v, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid())
                dt = QDateTime::fromString(v, QStringLiteral("yyyy-MM-dd HH:mm"));
            if (!dt.isValid()) {
                rec.strErr = saveText("“%1”的格式不正确。").arg(f->fldCNName);
                return 0;
            }
        }
        // The current user replaces whatever the caller supplied. This stands before the length
        // test so that the user name is measured too.
        if (IsOperatorField(f))
            v = g_strCurrUserName;
        const int len = f->length.trimmed().toInt();
        // The limit counts bytes with two per Chinese character: "ab中文" takes 2 + 2 * 2 = 6. A
        // length that is empty or no number converts to 0 and sets no limit.
        if (len > 0 && GbByteLength(v) > len) {
            rec.strErr = saveText("“%1”的内容过长！应该在 %2 字节之内，每个汉字占两字节").arg(f->fldCNName, f->length.trimmed());
            return 0;
        }
        RewriteFloatValue(f, v);
        rec.mapValues.insert(f->fldName, v);
    }
    _st_adbdd_field_ *head = GetDOFields(rec.dwDOIdx);
    // When the key was not supplied, the label of a total row is looked for in the field after it.
    // CheckRequiredValues uses the flag to give a more helpful message.
    const _st_adbdd_field_ *probe = rec.bKeyGiven ? head : (head ? head->next : nullptr);
    rec.bTotalRow = probe && rec.mapValues.value(probe->fldName) == saveText("合计") ? 1 : 0;
    return 1;
}

// Settles the key before the required values are checked. A main record leaves it in strMainKey,
// which the condition texts of the duplicate tests use; a detail row is handed to
// PrepareDetailRecordKey.
int PrepareRecordKey(_stDOSaveParam &rec)
{
    _st_adbdd_field_ *key = GetDOFields(rec.dwDOIdx);
    if (!key)
        return 0;
    const QString v = rec.mapValues.value(key->fldName);
    if (rec.bMainRec) {
        rec.strMainKey = v;
        if (!rec.pImpCtx && rec.nNumberingMode == 1 && v.isEmpty()) {
            rec.strErr = saveText("【%1】现在采用手工编号，必须提供“%2”字段的值！")
                             .arg(GetCtmDetailName(int(rec.dwDOIdx), int(rec.dwDOIdx)), key->fldCNName);
            rec.pErrField = key;
            return 0;
        }
        // a typed key stays the user's own; only system-made bill numbers start as temporary ids
        if (!rec.pImpCtx && UsesTempBillIDs() && rec.nNumberingMode == 0 && key->keyType == u'2') {
            if (!NewTempBillID(key, rec.strMainKey)) {
                rec.strErr = saveText("创建临时编号失败！");
                return 0;
            }
            // The temporary id goes into the map as well, where the required check finds the key
            // filled and InsertDORecord picks it up.
            rec.mapValues.insert(key->fldName, rec.strMainKey);
        }
        return 1;
    }
    return PrepareDetailRecordKey(rec);
}

int CheckRequiredValues(_stDOSaveParam &rec)
{
    // Runs before the loop so that whatever it puts into the map counts as present.
    if (!FillFromLinkedRecords(rec))
        return 0;
    const bool keepIds = rec.pImpCtx && rec.pImpCtx->resBillID;
    for (int i = 0; i < rec.saFieldNames.size(); ++i) {
        _st_adbdd_field_ *f = rec.pFields[i];
        const QString v = rec.mapValues.value(f->fldName).trimmed();
        if (!v.isEmpty())
            continue;
        // The default is stored even when it is empty; the field then goes on to the required test
        // like others.
        if (IsHiddenField(f)) {
            const QString def = GetFieldDefVal(f);
            rec.mapValues.insert(f->fldName, def);
            if (!def.isEmpty())
                continue;  // a hidden field with a default is filled
        }
        // An empty type 2 key is refused here only for an import with its own numbers. For manual
        // numbering PrepareRecordKey has already refused an empty main key.
        const bool need = !IsOptionalField(f) && HasData(f) && f->keyType != u'1' && !IsOperatorField(f) &&
                          (f->keyType != u'2' || keepIds);
        if (need) {
            rec.strErr = rec.bTotalRow
                ? saveText("“%1”的值不能为空。提示：本行数据可能是合计行，在导入时应该删除合计行。删除合计行的方法是：在合计行上按右键，然后在弹出菜单中点“删除行”").arg(f->fldCNName)
                : saveText("“%1”的值不能为空").arg(f->fldCNName);
            rec.pErrField = f;
            return 0;
        }
    }
    return 1;
}


// Looks for a stored row with the same value when the field is listed in dupCheckCfg. For a detail
// row the search is limited to its own bill, so different bills may repeat a value. Returns 1 when
// there is no conflict or nothing to check.
int CheckNoDupField(_stDOSaveParam &rec, _st_adbdd_field_ *fld, const QString &value)
{
    _st_adbdd_do_ *blk = GetDOBlock(rec.dwDOIdx);
    if (!blk || !g_pDataAgent || (blk->dupCheckCfg.isEmpty() && !fld->fldName.isEmpty()))
        return 1;
    // The added commas make the search match whole names: ",code," is not found in ",code2,name,".
    const QString cfg = u',' + blk->dupCheckCfg + u',';
    if (!cfg.contains(u',' + fld->fldName + u','))
        return 1;
    QString extra;
    if (rec.bMainRec) {
        if (CanAppendDetailRows(rec.dwDOIdx))
            return 1;  // a repeated value appends to the existing bill instead
        // This import makes its own numbers, so the key in the file is not the one to be stored
        // and a clash with it means nothing.
        if (fld == GetDOFields(rec.dwDOIdx) && rec.pImpCtx && !rec.pImpCtx->resBillID)
            return 1;
    } else if (_st_adbdd_field_ *mk = GetDOFields(rec.dwMainDOIdx)) {
        CKpString::GetCdtnExpr(extra, mk, QString(), QStringLiteral("="), rec.strMainKey, QString());
    }
    if (g_pDataAgent->IsDup(blk->tableName, fld, value, extra)) {
        rec.strErr = saveText("%1=“%2” 的记录已存在！").arg(fld->fldCNName, value);
        rec.pErrField = fld;
        return 0;
    }
    return 1;
}

// uniqueCfg holds groups separated by ";", each a comma list of fields that must be unique in
// combination. "code;name,size|confirm|" refuses a repeated code, but only asks the user when name
// and size are both repeated. For a detail row the main key is part of each test.
int CheckUniqueGroups(_stDOSaveParam &rec)
{
    _st_adbdd_do_ *blk = GetDOBlock(rec.dwDOIdx);
    if (!blk || blk->uniqueCfg.trimmed().isEmpty())
        return 1;
    _st_adbdd_field_ *head = GetDOFields(rec.dwDOIdx);
    const QString doCap = GetCtmDetailName(int(rec.dwDOIdx), int(rec.dwMainDOIdx));
    for (QString group : blk->uniqueCfg.split(u';', Qt::SkipEmptyParts)) {
        const bool confirm = group.contains(QLatin1String("|confirm|"));
        group.remove(QLatin1String("|confirm|"));
        QString cdtn, desc;
        if (!rec.bMainRec)
            if (_st_adbdd_field_ *mk = GetDOFields(rec.dwMainDOIdx))
                CKpString::GetCdtnExpr(cdtn, mk, QString(), QStringLiteral("="), rec.strMainKey, QStringLiteral(" and "));
        bool any = false;
        for (const QString &raw : group.split(u',', Qt::SkipEmptyParts)) {
            const QString name = raw.trimmed();
            _st_adbdd_field_ *f = fieldByName(rec.dwDOIdx, name);
            if (!f) {
                rec.strErr = saveText("指定的不重复字段 %1 不属于 【%2】").arg(name, doCap);
                return 0;
            }
            QString v = rec.mapValues.value(f->fldName);
            // With numbers made by the import, the key from the file is exchanged for the one
            // mapKey holds for it before it is compared with stored rows.
            if (f == head && rec.bMainRec && rec.pImpCtx && !rec.pImpCtx->resBillID)
                v = rec.pImpCtx->mapKey.value(rec.strMainKey);
            if (!v.isEmpty())
                any = true;
            desc += f->fldCNName + saveText("=“") + v + saveText("”，");
            QString part;
            CKpString::GetCdtnExpr(part, f, QString(), QStringLiteral("="), v, QStringLiteral(" and "));
            cdtn += part;
        }
        // A group without a single value is not tested, or records that leave it blank would clash
        // with each other. As soon as one field is filled, the empty ones take part in the
        // condition.
        if (!any)
            continue;
        if (cdtn.endsWith(QLatin1String(" and ")))
            cdtn.chop(5);
        if (desc.endsWith(saveText("，")))
            desc.chop(1);
        CKpRs rs;
        // The condition is added after arg has run, so a percent sign in a value is not taken for
        // a place marker.
        if (!rs.GetRs(QStringLiteral("select top 1 * from [%1] where ").arg(blk->tableName) + cdtn))
            return 0;
        if (rs.IsEOF())
            continue;
        if (!confirm) {
            rec.strErr = saveText("%1 的 【%2】 已经存在！").arg(desc, doCap);
            rec.pErrField = nullptr;
            return 0;
        }
        // The second button, No, is the default, so a hasty Enter does not admit the repeated
        // record. A refusal sets strErr and fails like a hard conflict.
        if (KP_AfxMessageBox(saveText("%1 的 【%2】 已经存在，是否要继续录入当前信息？").arg(desc, doCap),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            rec.strErr = saveText("%1 的 【%2】 已经存在，用户选择了不再导入").arg(desc, doCap);
            return 0;
        }
    }
    return 1;
}

// Returns the names behind an attribute up to the next "|" or ";": for "lt=", the text
// "lt=from,to|x" gives from and to. An absent attribute gives an empty list. One present without
// names gives a single empty string, so that checkRelations reports a wrong configuration instead
// of skipping the test.
static QStringList attrList(const QString &attrs, const QString &name)
{
    const int at = attrs.indexOf(name);
    if (at < 0)
        return {};
    int end = attrs.indexOf(u'|', at);
    const int semi = attrs.indexOf(u';', at);
    if (semi >= 0 && (end < 0 || semi < end))
        end = semi;
    const QString body = attrs.mid(at + name.size(), end < 0 ? -1 : end - at - name.size());
    QStringList out;
    for (const QString &n : body.split(u',', Qt::SkipEmptyParts))
        out << n.trimmed();
    return out.isEmpty() ? QStringList{QString()} : out;
}

static int leadingCompare(const QString &a, const QString &b)
{
    QString na, nb;
    CKpString::GetValidNumPart(a, na, 0);
    CKpString::GetValidNumPart(b, nb, 0);
    const double x = na.toDouble(), y = nb.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Applies the relations configured in doAttrs: notEqual, lt (first field below the second) and let
// (below or equal). Empty values take no part, so a relation never makes a field required.
static int checkRelations(_stDOSaveParam &rec)
{
    _st_adbdd_do_ *blk = GetDOBlock(rec.dwDOIdx);
    if (!blk)
        return 1;
    const QString &attrs = blk->doAttrs;
    const QStringList ne = attrList(attrs, QStringLiteral("notEqual="));
    if (!ne.isEmpty()) {
        QList<_st_adbdd_field_ *> fs;
        for (const QString &n : ne) {
            _st_adbdd_field_ *f = fieldByName(rec.dwDOIdx, n);
            if (!f) {
                rec.strErr = saveText("字段大小关系配置错误，指定的字段不存在");
                return 0;
            }
            fs << f;
        }
        QString ref;
        for (int i = 0; i < fs.size(); ++i) {
            const QString v = rec.mapValues.value(fs[i]->fldName);
            // The first non-empty value becomes the reference for the ones after it.
            if (ref.isEmpty()) {
                ref = v;
                continue;
            }
            if (!v.isEmpty() && v == ref) {
                rec.strErr = saveText("“%1” 不能与 “%2” 相同").arg(fs[i - 1]->fldCNName, fs[i]->fldCNName);
                rec.pErrField = fs[i - 1];
                return 0;
            }
        }
    }
    for (const char *rel : {"lt=", "let="}) {
        const QStringList names = attrList(attrs, QString::fromLatin1(rel));
        if (names.isEmpty())
            continue;
        if (names.size() < 2) {
            rec.strErr = saveText("字段大小关系配置错误");
            return 0;
        }
        _st_adbdd_field_ *a = fieldByName(rec.dwDOIdx, names[0]);
        _st_adbdd_field_ *b = fieldByName(rec.dwDOIdx, names[1]);
        if (!a || !b) {
            rec.strErr = saveText("字段大小关系配置错误，指定的字段不存在");
            return 0;
        }
        const QString va = rec.mapValues.value(a->fldName), vb = rec.mapValues.value(b->fldName);
        if (va.isEmpty() || vb.isEmpty())
            continue;
        int cmp;
        // The first field's type chooses the comparison: by calendar day, as text without regard
        // to case, or as numbers.
        if (IsDateField(a)) {
            if (!IsDateField(b)) {
                rec.strErr = saveText("字段大小关系配置错误，日期型与非日期型不能比较");
                return 0;
            }
            QDate da, db;
            ParseDateText(va, da);
            ParseDateText(vb, db);
            cmp = da < db ? -1 : (da > db ? 1 : 0);
        } else if (IsTextField(a)) {
            cmp = va.compare(vb, Qt::CaseInsensitive);
        } else {
            cmp = leadingCompare(va, vb);
        }
        // Equal values give cmp 0, which passes let and fails lt.
        const bool ok = qstrcmp(rel, "lt=") == 0 ? cmp < 0 : cmp <= 0;
        if (!ok) {
            rec.strErr = saveText("“%1” 必须大于 “%2”").arg(b->fldCNName, a->fldCNName);
            rec.pErrField = b;
            return 0;
        }
    }
    return 1;
}

// Tests the non-empty values one by one, then the unique groups, then the relations between
// fields. The relations come last because they need the corrected text of all fields in the map.
int CheckFieldValues(_stDOSaveParam &rec)
{
    for (int i = 0; i < rec.saFieldNames.size(); ++i) {
        _st_adbdd_field_ *f = rec.pFields[i];
        QString v = rec.mapValues.value(f->fldName);
        if (v.isEmpty())
            continue;
        const QString before = v;
        bool unstorable = false;
        rec.strErr = CheckFieldValue(f, v, &unstorable);
        if (!rec.strErr.isEmpty()) {
            // The field is marked only when CheckFieldValue reports the value as unstorable;
            // strErr is set in either case.
            if (unstorable)
                rec.pErrField = f;
            return 0;
        }
        // A corrected value goes back into the map, and the duplicate test below searches for the
        // corrected text, the one that will be stored.
        if (v != before)
            rec.mapValues.insert(f->fldName, v);
        // When appending, the bill exists already and its own values would be found as duplicates.
        if (!rec.bAppend && !CheckNoDupField(rec, f, v))
            return 0;
    }
    if (!rec.bAppend && !CheckUniqueGroups(rec))
        return 0;
    return checkRelations(rec);
}

namespace {
// Binds the hooker in value-map mode for one call; unbinds on every return.
struct HookerBinding {
    // Null when the data object has no hooker, so users of the binding test it first. The hooker
    // is not owned here.
    CKpDOHooker *h = nullptr;
    HookerBinding(_stDOSaveParam &rec)
    {
        _VIEW_ATTR_ *va = KP_GetViewAttr(rec.dwDOIdx);
        h = va ? va->hooker : nullptr;
        if (!h)
            return;
        h->SetForBatInp(0);
        _st_kpDOHook hook{};
        h->Init(&hook);
        // From here on the hooker works directly on the record's map, so rec must outlive the
        // binding.
        h->m_bUseValMap = 1;
        h->m_pValMap = &rec.mapValues;
    }
    ~HookerBinding()
    {
        // The hooker outlives this call, and a pointer left in it would refer to the map of a
        // record that may be gone.
        if (h) {
            h->m_bUseValMap = 0;
            h->m_pValMap = nullptr;
        }
    }
};
}  // namespace

// The order matters: values are normalised before the key is taken from them, the key is settled
// before the required test, and hidden links are resolved before values are tested. The first
// failure ends the chain. The foreign key and import form checks run only with full.
static int runChecks(_stDOSaveParam &rec, const KpValueMap &values, bool full)
{
    if (!NormalizeRecordValues(rec, values) || !PrepareRecordKey(rec) || !CheckRequiredValues(rec) ||
        !ResolveHiddenFKFields(rec) || !CheckFieldValues(rec))
        return 0;
    if (full && !CheckRecordFKs(rec))
        return 0;
    if (full && rec.pImpCtx && !CheckImpForm(rec))
        return 0;
    return 1;
}

// Clears what an earlier use left in rec, then looks up the caller's key in the import's
// mapAppend, where "1" marks a bill that exists and is to receive detail rows.
static void startVerify(_stDOSaveParam &rec, const KpValueMap &values)
{
    rec.bAppend = 0;
    rec.strErr.clear();
    rec.pErrField = nullptr;
    if (rec.bMainRec && rec.pImpCtx) {
        _st_adbdd_field_ *key = GetDOFields(rec.dwDOIdx);
        if (key && rec.pImpCtx->mapAppend.value(values.value(key->fldName).trimmed()) == QLatin1String("1"))
            rec.bAppend = 1;
    }
}

// Runs the full checks and the hooker's own without inserting the record. The binding is made
// first, so the hooker sees the same values that the checks fill in.
int VerifyDORecord(_stDOSaveParam &rec, const KpValueMap &values)
{
    HookerBinding b(rec);
    startVerify(rec, values);
    if (!runChecks(rec, values, true))
        return 0;
    if (b.h && !b.h->VerifyIns()) {
        rec.strErr = b.h->m_strMsg;
        return 0;
    }
    return 1;
}

// A value into the insert: numbers were checked by CheckFieldValues; anything else is quoted.
static void doSaveValue(CKpBoundStmt &b, const _st_adbdd_field_ *f, const QString &v)
{
    // Numeric text goes in unquoted. In a numeric field, text that is no number falls through to
    // the quoted form.
    if (IsNumericField(f)) {
        if (v.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
            b.number(u"null");  // an optional calculated 0
            return;
        }
        QString t = v;
        if (IsNumText(t)) {
            b.number(t);
            return;
        }
    }
    b.text(v);
}

// Main record of a system-numbered bill in the login-server mode: inserted with the formal number
// made inside the transaction, the temporary id kept in billIDMap.
static bool tempIdPath(const _stDOSaveParam &rec, const _st_adbdd_field_ *head)
{
    return rec.bMainRec && head->keyType == u'2' && !numbersSupplied(rec) && UsesTempBillIDs();
}

// 1 inserted, 2 left out by the hooker's instead-insert, 0 failed.
static int insertRow(_stDOSaveParam &rec, CKpDOHooker *h, QString &key, const QString &tmpKey)
{
    _st_adbdd_do_ *blk = GetDOBlock(rec.dwDOIdx);
    _st_adbdd_field_ *head = GetDOFields(rec.dwDOIdx);
    // mapped also covers supplied numbers, whereas tempIdPath holds only for numbers still to be
    // made.
    const bool mapped = rec.bMainRec && head->keyType == u'2' && UsesTempBillIDs();
    const bool keepNumber = mapped && numbersSupplied(rec);
    if (h) {
        // The hooker is asked in a set order: VerifyIns, then TrgInsteadIns, which may store the
        // row itself, and VerifyBeforeCreateSql only if the general insert below is going to run.
        h->SetRowID(tmpKey);
        if (!h->VerifyIns()) {
            rec.strErr = h->m_strMsg;
            return 0;
        }
        int ok = 1;
        h->m_bRowNotStored = 0;
        const int done = h->TrgInsteadIns(&ok);
        if (!ok) {
            rec.strErr = h->m_strMsg;
            return 0;
        }
        if (done && h->m_bRowNotStored) {
            // the hooker left the row out: no key to read back, nothing to log or trigger
            key.clear();
            return 2;
        }
        if (!done && !h->VerifyBeforeCreateSql()) {
            rec.strErr = h->m_strMsg;
            return 0;
        }
        if (done)
            goto inserted;
    }
    {
        // The braces give these variables a scope of their own; C++ forbids a goto past
        // initialised variables that are still in scope at the label.
        QString cols;
        QVarLengthArray<std::pair<_st_adbdd_field_ *, QString>, 32> vals;
        for (int i = 0; i < rec.saFieldNames.size(); ++i) {
            _st_adbdd_field_ *f = rec.pFields[i];
            QString v = rec.mapValues.value(f->fldName);
            // Empty values are left out so that the database applies its default or NULL, and a
            // type 1 key is generated there. cols and vals grow together: "[a],[b]" goes with two
            // values in the same order.
            if (v.isEmpty() || f->keyType == u'1' || !HasData(f))
                continue;
            cols += (vals.isEmpty() ? QStringLiteral("[") : QStringLiteral(",[")) + f->fldName + u']';
            vals.append({f, std::move(v)});
        }
        // a supplied number stands in the map while the row goes in, so that it stays unchanged
        if (mapped && !MapTempBillID(blk->tableName, tmpKey, keepNumber ? tmpKey : QString(), 1)) {
            rec.strErr = saveText("准备把数据插入到数据库时失败");
            return 0;
        }
        thread_local CKpBoundStmt stmt;  // its buffers kept from one record to the next
        // The object lives on between calls on this thread, after failed ones too, so old
        // statement text must go first.
        stmt.clear();
        stmt.sql(QStringLiteral("insert into [%1] (%2) values (").arg(blk->tableName, cols));
        for (qsizetype i = 0; i < vals.size(); ++i) {
            if (i)
                stmt.sql(u",");
            doSaveValue(stmt, vals[i].first, vals[i].second);
        }
        stmt.sql(u")");
        if (!g_pDataAgent->ExecuteBound(stmt, 1)) {
            rec.strErr = saveText("把数据插入到数据库时失败");
            return 0;
        }
        if (keepNumber && !MapTempBillID(blk->tableName, tmpKey, QString(), 1)) {
            rec.strErr = saveText("删除临时编号映射数据时失败");
            return 0;
        }
    }
inserted:
    // Reached by the general insert and by a hooker that stored the row itself, so the key is
    // obtained the same way for both.
    if (tempIdPath(rec, head)) {
        // the formal number made in this transaction, kept under the temporary id
        QString formal;
        if (!MapTempBillID(blk->tableName, tmpKey, rec.mapValues.value(head->fldName), 0) ||
            !ReadFormalBillID(tmpKey, formal)) {
            rec.strErr = saveText("未能取得正式ID，保存失败！");
            return 0;
        }
        key = formal;
    } else if (head->keyType == u'1') {
        // the row just inserted on this connection, not the highest key
        const qint64 id = g_pDataAgent->GetLastInsertId();
        // The id has to be read before the hooker's trigger, the log or the approval record can
        // insert rows and change it.
        if (id <= 0) {
            rec.strErr = saveText("未能取得正式ID，保存失败！");
            return 0;
        }
        key = QString::number(id);
        rec.mapValues.insert(head->fldName, key);
    }
    if (h) {
        // Until now the hooker knew the row by its preliminary key; the trigger gets the final
        // one.
        h->SetRowID(key);
        h->m_bInAudit = 0;
        if (!h->TrgForIns()) {
            rec.strErr = h->m_strMsg;
            return 0;
        }
    }
    return 1;
}

// Operation log, journal fix-up and approval record of a written record.
static int finishRow(_stDOSaveParam &rec, const QString &key, const QString &tmpKey)
{
    // Records of the user and role data objects get no entry in this log.
    if (rec.dwDOIdx != g_nUserDOID && rec.dwDOIdx != g_nRoleDOID) {
        const quint32 doIdx = rec.dwDOIdx;
        WriteOpLog(&doIdx, rec.bAppend ? saveText("修改") : saveText("添加"), key);
    }
    // Comes after the insert because it needs both the key used before and the final one.
    if (!FixWaitSynQueue(nullptr, &tmpKey, g_pDataAgent->GetTransID(), rec.dwDOIdx, nullptr, key)) {
        rec.strErr = saveText("未能为新增数据调整同步语句，保存失败！");
        return 0;
    }
    if (rec.bMainRec) {
        CKpCoreAuditApi audit;
        // an appended bill starts its approval anew instead of holding two approval states
        if (!audit.CreateAuditInfoForNewRec(rec.dwDOIdx, key, &rec.mapValues, nullptr, QString(), rec.bAppend ? 1 : 0))
            return 0;
    }
    return 1;
}

// Checks and writes one record and returns its final key in key, or the existing bill's key when
// rows are appended. With verify 0 the foreign key and import form checks and the first hooker
// check are skipped, which suits a record that VerifyDORecord has passed; insertRow still asks the
// hooker. With ownTrans 0 the caller holds the transaction and must roll it back on 0, since
// statements may already have run.
int InsertDORecord(_stDOSaveParam &rec, QString &key, const KpValueMap &values, int ownTrans, int verify)
{
    HookerBinding b(rec);
    startVerify(rec, values);
    _st_adbdd_do_ *blk = GetDOBlock(rec.dwDOIdx);
    _st_adbdd_field_ *head = GetDOFields(rec.dwDOIdx);
    if (!g_pDataAgent || !blk || !head)
        return 0;
    if (rec.bAppend)
        key = CallerValue(values, head->fldName);  // the import knows the bill exists
    if (!runChecks(rec, values, verify != 0))
        return 0;
    if (verify && b.h && !b.h->VerifyIns()) {
        rec.strErr = b.h->m_strMsg;
        return 0;
    }
    // A bill the import did not mark may still turn out to exist. It is then treated as an append
    // and key becomes the existing bill's key.
    if (!rec.bAppend && rec.bMainRec) {
        int append = 0;
        QString existing;
        if (!CheckAppendDetailRec(rec, &append, existing, rec.dwDOIdx, nullptr))
            return 0;
        if (append) {
            rec.bAppend = 1;
            key = existing;
        }
    }
    const bool appending = rec.bMainRec && rec.bAppend;
    const bool supplied = numbersSupplied(rec);
    const bool tempIds = tempIdPath(rec, head);
    // the key as the checks left it (for an imported bill the file's key)
    const QString given = rec.mapValues.value(head->fldName);
    // tmpKey is the key the row goes by before its formal number exists, key the one to be
    // returned. For a system number without temporary ids both are set only after GetFormalID has
    // answered.
    QString tmpKey;
    if (appending) {
        // nothing is inserted: the existing bill receives the detail rows
    } else if (rec.bMainRec) {
        if (supplied || head->keyType != u'2') {
            key = given;
            tmpKey = key;
        } else if (tempIds) {
            // An import first looks up the id already assigned to the key in the file. A new one
            // is made only when that key or its id is empty.
            key = rec.pImpCtx ? rec.pImpCtx->mapKey.value(CallerValue(values, head->fldName)) : given;
            if (given.isEmpty() || key.isEmpty()) {
                if (!NewTempBillID(head, key)) {
                    rec.strErr = saveText("创建临时编号失败！");
                    return 0;
                }
            }
            tmpKey = key;
            rec.mapValues.insert(head->fldName, key);
        }
    } else {
        tmpKey = given;
    }
    // An import can name its transaction; begin, commit and rollback must then all use the named
    // form.
    const bool named = rec.pImpCtx && !rec.pImpCtx->strTransName.isEmpty();
    if (ownTrans) {
        if (!(named ? g_pDataAgent->BeginNameTrans(rec.pImpCtx->strTransName) : g_pDataAgent->BeginTrans())) {
            rec.strErr = saveText("启动事务失败");
            return 0;
        }
    }
    int ok = 1;
    if (appending) {
        ok = AppendDetailRows(rec, b.h, key, values) && finishRow(rec, key, tmpKey);
    } else {
        if (rec.bMainRec && !supplied && head->keyType == u'2') {
            // formal numbers are made inside the transaction on both engines
            QString formal;
            // An old message would otherwise be reported as the hooker's refusal of this number.
            if (b.h)
                b.h->m_strMsg.clear();
            if (!GetFormalID(rec.dwDOIdx, nullptr, formal, QString(), nullptr, &rec.mapValues)) {
                // the hooker's own refusal when it made the number
                rec.strErr = b.h && !b.h->m_strMsg.isEmpty() ? b.h->m_strMsg : saveText("获取正式编号失败");
                ok = 0;
            } else {
                // With temporary id T1 and formal number B7, key stays T1 while the map gets B7.
                // The row is inserted with B7, insertRow maps T1 to it and returns B7 in key.
                // Without temporary ids key is B7 at once.
                if (!tempIds) {
                    key = formal;
                    tmpKey = given.isEmpty() ? key : given;
                }
                rec.mapValues.insert(head->fldName, formal);
                ok = MoveImportedDetailRows(rec, formal, rec.pImpCtx ? CallerValue(values, head->fldName) : given);
            }
        }
        // Runs when the number is known and before the insert, which takes its values from the
        // same map.
        if (ok)
            ok = ApplyImpCalc(rec, rec.dwDOIdx, key, 0, &rec.mapValues);
        if (ok) {
            ok = insertRow(rec, b.h, key, tmpKey);
            // A result of 2 counts as success but skips finishRow.
            ok = ok == 2 || (ok && finishRow(rec, key, tmpKey));
        }
    }
    if (rec.bMainRec && ok)
        rec.strMainKey = key;
    // The caller's transaction is neither committed nor rolled back here, and no audit notice is
    // sent for it.
    if (!ownTrans)
        return ok;
    if (!ok) {
        named ? g_pDataAgent->RollbackNameTrans(rec.pImpCtx->strTransName) : g_pDataAgent->RollbackTrans();
        return 0;
    }
    if (!(named ? g_pDataAgent->CommitNameTrans(rec.pImpCtx->strTransName) : g_pDataAgent->CommitTrans())) {
        named ? g_pDataAgent->RollbackNameTrans(rec.pImpCtx->strTransName) : g_pDataAgent->RollbackTrans();
        rec.strErr = saveText("由于未能提交事务，保存失败！");
        return 0;
    }
    // Sent only after the commit, so that no auditor hears of a bill that was rolled back.
    if (rec.bMainRec) {
        QString auditors;
        CKpCoreAuditApi().SendAuditNoticeSM(rec.dwDOIdx, key, auditors);
    }
    return 1;
}

// Gives the import's stored detail rows the new main key. mapKey translates oldKey, the key in the
// file, into the one those rows carry; they are then updated table by table. Returns 1 as well
// when there is nothing to move: no import, a single sheet or an empty key.
int MoveImportedDetailRows(_stDOSaveParam &rec, const QString &newKey, const QString &oldKey)
{
    _stImpRunCtx *ctx = rec.pImpCtx;
    if (!ctx || ctx->saSheetNames.size() == 1 || oldKey.isEmpty())
        return 1;
    const QString stored = ctx->mapKey.value(oldKey);
    _VIEW_ATTR_ *va = KP_GetViewAttr(rec.dwDOIdx);
    _st_adbdd_field_ *mk = GetDOFields(rec.dwDOIdx);
    if (!va || !mk)
        return 1;
    for (quint32 dt : va->detailDO) {
        // The first 0 ends the list of detail data objects.
        if (!dt)
            break;
        const QString cap = GetCtmDetailName(int(dt), int(rec.dwDOIdx));
        _st_adbdd_do_ *dblk = GetDOBlock(dt);
        // Detail tables without a sheet in this import received no rows from it and are left
        // alone.
        if (!dblk || !ctx->saSheetNames.contains(cap))
            continue;
        // One arg call fills all four places, so a percent sign in a key is not replaced. The same
        // column is both set and tested, which moves exactly the rows still carrying the earlier
        // key.
        const QString stmt = QStringLiteral("update [%1] set [%2]=%3 where [%2]=%4")
                                 .arg(dblk->tableName, mk->fldName, u'\'' + CKpString::QuoteValue(newKey) + u'\'',
                                      u'\'' + CKpString::QuoteValue(stored) + u'\'');
        if (!g_pDataAgent->Execute(stmt, 0)) {
            rec.strErr += saveText("更新【%1】的“%2”时出现异常").arg(cap, mk->fldCNName);
            return 0;
        }
    }
    return 1;
}
