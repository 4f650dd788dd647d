// Material types and materials: the level codes of a type and the record written by its hooker, the
// numbers of materials under their type's code, the rent data of rent materials, and the rent
// views' texts for a material they do not hold.
#include "app/finance/DHBaseData.h"

#include "app/PostingCommon.h"
#include "core/data/DataDefineFile.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/forms/FormalID.h"
#include "platform/html/HtmlDocument.h"
#include "platform/sys/Gbk.h"

using namespace kppost;

namespace {

// Gives material types their level codes and materials their numbers, and keeps copied type data
// in step. CodeMaterialType works through the levels from the top, settles a code for each named
// one and writes the type record itself. An update leaves the joined code in m_strUpdMTId, from
// which CommonProc later carries code and name path into the tables that copy them. New materials
// take their type's code plus a four-digit number reserved under that code. The rent views at the
// end just supply a message for an invalid material.
constexpr quint32 kMtTypeDO = 399;
// Indexed by level minus one, for the messages to the user.
const QString kMtLevelCaption[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                 QStringLiteral("五")};
// The records that copy a type's code and name path.
const char *const kMtTypeCopies[] = {"materialInfo", "mtrlCostPlanDet", "mtrlCostPlanChgDet"};

QString mtNameCol(int k) { return QStringLiteral("MT%1").arg(k); }
QString mtCodeCol(int k) { return QStringLiteral("MT%1No").arg(k); }

// A numeric key as written unquoted; empty when the text is no whole number.
QString mtNumericKey(const QString &text)
{
    // Passing through a number also normalises the text: " 007 " becomes "7". Callers must test
    // for the empty result before they splice it into SQL.
    return isIntText(text) ? QString::number(text.trimmed().toLongLong()) : QString();
}

// The leading digits of a text as a number (0 without any).
qint64 mtLeadingNumber(const QString &text)
{
    qint64 v = 0;
    for (QChar c : text.trimmed()) {
        // The bound ends the loop long before a qint64 could overflow, however many digits follow.
        // "0012a" gives 12.
        if (c < u'0' || c > u'9' || v > 100000000)
            break;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Bytes of a code in the system's code page; a character it cannot hold counts as too long.
int mtCodeBytes(const QString &code)
{
    // 1000 is far above the width of three that the callers use, so such a code fails their length
    // check without a separate error path.
    if (!kp::sys::isGbkEncodable(code))
        return 1000;
    return int(kp::sys::toGbk(code).size());
}

// The type's stored level names and codes (MT1..MT3, MT1No..MT3No, MTId); false when the query failed.
bool mtStoredType(const QString &typeKey, QStringList &out)
{
    out.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select MT1,MT2,MT3,MT1No,MT2No,MT3No,MTId from materialType where mtrlTypeId=%1").arg(typeKey)))
        return false;
    // On success the list has seven entries in the order of the select: names at 0 to 2, codes at
    // 3 to 5, the whole code at 6. A missing row gives seven empty texts and still returns true; a
    // failed query leaves the list empty.
    for (int i = 0; i < 7; ++i)
        out << (rs.IsEOF() ? QString() : col(rs, i));
    return true;
}

}  // namespace

// ---- material types ----

QString CDHMaterialType::NamePath(const QString &mt1, const QString &mt2, const QString &mt3)
{
    QStringList parts;
    // The path ends at the first empty level, so a third name without a second one is left out.
    for (const QString &n : {mt1, mt2, mt3}) {
        if (n.isEmpty())
            break;
        parts << n;
    }
    return parts.join(u'/');
}

int CDHMaterialType::CodeMaterialType(QString &code, int levels, int width, int mode)
{
    code.clear();
    const bool upd = mode == 1;
    // The name and code arrays below hold three levels, as does the table.
    levels = qBound(1, levels, 3);
    QString rowKey;
    if (upd) {
        rowKey = mtNumericKey(m_strRowID);
        if (rowKey.isEmpty()) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("材料类别：记录编号“%1”不是整数，未能保存。").arg(m_strRowID));
            return 0;
        }
    }
    // A type that materials use keeps its stored codes, whatever the page or an import sends.
    QStringList stored;
    bool inUse = false;
    if (upd) {
        // first() answers 1 for a row, 0 for none and a negative number for a failed query; a
        // failure must not pass for "not in use".
        const int r = first(QStringLiteral("select materialInfoId from materialInfo where mtrlTypeId=%1").arg(rowKey));
        if (r < 0)
            return 0;
        inUse = r == 1;
        if (inUse && !mtStoredType(rowKey, stored))
            return 0;
    }
    // An update leaves its own row out of the comparisons; otherwise the type would always find
    // its own names and codes as duplicates.
    const QString start = upd ? QStringLiteral("mtrlTypeId<>") + rowKey : QString();
    QString nameCdtn = start, codeCdtn = start, parentCdtn;
    auto where = [&](QString c) {
        // On insert the conditions are joined with a trailing " and ", five characters that must
        // go before the list is used: "MT1='A' and " becomes "MT1='A'". On update the list begins
        // with the own-row exclusion and each addition leads with " and ", so nothing has to be
        // cut.
        if (!upd && c.endsWith(QLatin1String(" and ")))
            c.chop(5);
        return c;
    };
    auto addCdtn = [&](QString &list, const QString &column, const QString &value) {
        list += upd ? QStringLiteral(" and %1='%2' ").arg(column, q(value)) : QStringLiteral("%1='%2' and ").arg(column, q(value));
    };
    QString names[3], codes[3];
    for (int k = 1; k <= levels; ++k) {
        const QString cc = mtCodeCol(k), nc = mtNameCol(k);
        const QString name = GetCtrlAttr(nc, QStringLiteral("value")).trimmed();
        // Stored codes begin at index 3, so level 1 reads entry 2 + 1.
        QString no = (inUse ? stored.value(2 + k) : GetCtrlAttr(cc, QStringLiteral("value"))).trimmed();
        names[k - 1] = name;
        if (k == 1 && name.isEmpty())
            return refuse(this, QStringLiteral(" “一级类别”名称不能为空，请填写完整！"));
        // A code without a name is refused rather than dropped, since the unnamed branch below
        // would ignore what the user typed.
        if (!no.isEmpty() && name.isEmpty())
            return refuse(this, QStringLiteral(" “%1级类别”名称不能为空，请填写完整！").arg(kMtLevelCaption[k - 1]));
        if (name.isEmpty()) {
            // An unnamed level fills its place in the whole code with zeros, while its own code
            // column stays empty. Levels "001" and "002" with no third give "001002000".
            code += QStringLiteral("000");
            continue;
        }
        // the code of another type with the same names
        addCdtn(nameCdtn, nc, name);
        // The condition holds the names of this level and of the named ones above it, so a
        // second-level name shares a code just with types under the same first-level name.
        QString existing;
        const int found = first(QStringLiteral("select %1 from materialType where %2 and %1 is not null and %1<>''").arg(cc, where(nameCdtn)),
                                &existing);
        if (found < 0)
            return 0;
        // Stays at -1 unless the number is generated below; the later tests use this to tell a
        // generated code from a typed or shared one.
        qint64 highest = -1;
        if (found == 1) {
            // The code already used for these names wins over whatever was typed, so equal names
            // keep equal codes.
            no = existing.right(width);
        } else if (no.isEmpty()) {
            if (k > 1)
                parentCdtn += QStringLiteral(" and %1='%2' ").arg(mtNameCol(k - 1), q(names[k - 2]));
            QString max;
            if (first(QStringLiteral("select max(%1) from materialType where isnumeric(%1)<>0 %2").arg(cc, parentCdtn), &max) < 0)
                return 0;
            highest = mtLeadingNumber(max);
            // With "007" as the highest code the next is "008"; with none yet, the leading number
            // is 0 and the first code is "001".
            no = QStringLiteral("%1").arg(highest + 1, width, 10, QLatin1Char('0'));
        } else {
            // Typed codes are brought to the full width: "12" becomes "012", and a longer one
            // keeps its last three characters.
            no = no.rightJustified(width, u'0').right(width);
            addCdtn(codeCdtn, cc, no);
            // The codes of the levels above are part of the condition, so the same number may
            // appear again under another parent.
            const int dup = first(QStringLiteral("select * from materialType where %1").arg(where(codeCdtn)));
            if (dup < 0)
                return 0;
            if (dup == 1)
                return refuse(this, QStringLiteral(" %1级类别编号与同级其他类别的编号重复，请重新填写或清空由系统自动生成！").arg(kMtLevelCaption[k - 1]));
        }
        // The typed branch has already added its code; adding the others here gives the next level
        // the complete chain of codes to compare with.
        if (found == 1 || highest >= 0)
            addCdtn(codeCdtn, cc, no);
        setCtrl(this, cc, no);
        // 999 as the highest number would make the next one four digits long. The byte count
        // catches Chinese characters, which take two bytes each: two of them already need four.
        if (highest >= 999 || mtCodeBytes(no) > width)
            return refuse(this, QStringLiteral(" %1级类别编号已超出三位（一个汉字占两个字节），请使用字符与数字的混合编号或重新调整同级类别编号的最大值！")
                                    .arg(kMtLevelCaption[k - 1]));
        codes[k - 1] = no;
        code += no;
    }
    const QString path = NamePath(names[0], names[1], names[2]);
    QString sql;
    if (upd) {
        sql = QStringLiteral("update materialType set MTId='%1',materialType='%2',MT1No='%3',MT1='%4',MT2No='%5',MT2='%6',MT3No='%7',MT3='%8',"
                             "operator='%9' where mtrlTypeId=%10")
                  .arg(q(code), q(path), q(codes[0]), q(names[0]), q(codes[1]), q(names[1]), q(codes[2]), q(names[2]), q(g_strCurrUserName))
                  .arg(rowKey);
    } else {
        sql = QStringLiteral("insert into materialType(MTId,materialType,MT1No,MT1,MT2No,MT2,MT3No,MT3,operator) "
                             "values('%1','%2','%3','%4','%5','%6','%7','%8','%9')")
                  .arg(q(code), q(path), q(codes[0]), q(names[0]), q(codes[1]), q(names[1]), q(codes[2]), q(names[2]), q(g_strCurrUserName));
    }
    if (!exec(this, sql))
        return 0;
    // The form takes the new path after the record has been written, so a failed write leaves the
    // field as it was.
    setCtrl(this, QStringLiteral("materialType"), path);
    return 1;
}

int CDHMaterialType::TrgInsteadIns(int *ok)
{
    *ok = 1;
    QString code;
    // CodeMaterialType has already inserted the record when it returns 1. This method returns 1
    // either way and reports the outcome through *ok.
    if (CodeMaterialType(code, 3, 3, 0))
        setCtrl(this, QStringLiteral("MTId"), code);
    else
        *ok = 0;
    return 1;
}

int CDHMaterialType::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    // Emptied first, because CodeMaterialType can fail before it reaches the code, and CommonProc
    // takes a text found here as the current one.
    m_strUpdMTId.clear();
    if (CodeMaterialType(m_strUpdMTId, 3, 3, 1))
        setCtrl(this, QStringLiteral("MTId"), m_strUpdMTId);
    else
        *ok = 0;
    return 1;
}

int CDHMaterialType::GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &, QString &, int input, int)
{
    if (input || !field)
        return 0;
    const QString &f = field->fldName;
    if (f != QLatin1String("MT1No") && f != QLatin1String("MT2No") && f != QLatin1String("MT3No"))
        return 0;
    const QString key = mtNumericKey(m_strRowID);
    // The same test decides in CodeMaterialType that stored codes are kept, so the field is shown
    // read-only exactly where a typed code would be ignored. A failed query leaves the ordinary
    // field.
    if (key.isEmpty() || first(QStringLiteral("select materialInfoId from materialInfo where mtrlTypeId=%1").arg(key)) != 1)
        return 0;
    // Escaped because the value goes into two quoted attributes, where a quotation mark would end
    // the attribute early.
    const QString v = kp::html::escapeHtmlAttr(value);
    html = QStringLiteral("<input type=text name=%1 maxLength=%2 value=\"%3\" oldValue=\"%3\" doid='%4' rowIdx='%5' colIdx='%6' "
                          "style=\"color: #686868\" readonly>")
               .arg(f, QStringLiteral("20"), v)
               .arg(kMtTypeDO)
               .arg(0)
               .arg(7);
    return 1;
}

int CDHMaterialType::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    if (!param)
        return 0;
    const QString ideo3 = QString(3, QChar(0x3000));
    const QString ideo7 = QString(7, QChar(0x3000)) + QStringLiteral("  ");
    param->bWrap = 1;
    param->strText = ideo3 + QStringLiteral("说明：1、各级类别编号支持字母与数字的混合手工编号，如果没有填写编号系统将自动生成类别编号。") + QStringLiteral("\t\t<br>")
                     + ideo7 + QStringLiteral("2、可根据实际使用情况选择合适类别级数，用不到的“类别名称”及“类别编号”可通过配置信息进行隐藏处理。")
                     + QStringLiteral("\t\t<br>") + ideo7
                     + QStringLiteral("3、如果需要针对零星辅材进行单独的控制时，则一级类别名称必须指定为<b>“零星辅材”</b>，以便后续业务准确的进行管理与控制。");
    return 1;
}

int CDHMaterialType::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    // Success returns 0 with nothing added to out; a failure adds "-1" and returns 1.
    if (cmd != KpHookCmd::OnFKUpd || m_strRowID.isEmpty())
        return 0;
    const QString key = mtNumericKey(m_strRowID);
    if (key.isEmpty()) {
        out << QStringLiteral("-1");
        return 1;
    }
    QString names[3];
    QString code = m_strUpdMTId;
    QStringList stored;
    // without a page the map holds only what changed: the rest is the record as just written
    if ((useValMap(this) || code.isEmpty()) && !mtStoredType(key, stored)) {
        out << QStringLiteral("-1");
        return 1;
    }
    for (int k = 1; k <= 3; ++k) {
        const QString nc = mtNameCol(k);
        // A name missing from the value map was not changed and comes from the stored record; with
        // a page, the control holds the current text.
        names[k - 1] = (useValMap(this) && !(m_pValMap && m_pValMap->contains(nc))) ? stored.value(k - 1)
                                                                                     : GetCtrlAttr(nc, QStringLiteral("value")).trimmed();
    }
    if (code.isEmpty())
        code = stored.value(6);
    const QString path = NamePath(names[0], names[1], names[2]);
    // The copies are found by the type's ID, which stays the same when its code or names change.
    // The first failed update ends the loop.
    for (const char *t : kMtTypeCopies) {
        if (!exec(this, QStringLiteral("update %1 set MTId='%2',materialType='%3' where mtrlTypeId=%4")
                            .arg(QString::fromLatin1(t), q(code), q(path), key))) {
            out << QStringLiteral("-1");
            return 1;
        }
    }
    return 0;
}

// ---- materials ----

int CDHMtrlInfo::GetFormalIDForJet(QString &id, const QString &arg, QStringList *args, int *result)
{
    *result = 1;
    id.clear();
    const QString type = GetCtrlAttr(QStringLiteral("MTId"), QStringLiteral("value")).trimmed();
    // Without a type there is no prefix to number under: the ID stays empty, yet *result remains
    // 1.
    if (type.isEmpty())
        return 1;
    QString max;
    // The four underscores each match one character, so just IDs exactly four longer than the type
    // code count, and those with a non-numeric ending are passed over.
    const int r = first(QStringLiteral("select max(right(materialInfoId,4)) from materialInfo where isnumeric(right(materialInfoId,4)) "
                                       "and materialInfoId like '%1____'")
                            .arg(q(type)),
                        &max);
    if (r < 0) {
        *result = 0;
        return 1;
    }
    // reserved under the type code: two saves at once never get one number
    const QString seqKey = QStringLiteral("materialInfo|") + type;
    qint64 next = 0;
    if (!KP_ReserveNumber(seqKey, mtLeadingNumber(max), next)) {
        *result = 0;
        return 1;
    }
    if (!arg.isEmpty() && args) {
        // After each skip the whole list is gone through again, since the new number may equal an
        // entry already passed. With 0008 and 0007 given and 7 next, the first pass meets 0007 and
        // moves on to 8, the second meets 0008.
        for (bool again = true; again && next < 10000;) {
            again = false;
            for (const QString &given : *args) {
                // A blank entry reads as 0 and is skipped explicitly, so it is not mistaken for
                // number 0.
                if (mtLeadingNumber(given.right(4)) != next || given.right(4).isEmpty())
                    continue;
                // the counter follows, so that a later save does not hand the skipped number out
                if (!KP_ReserveNumber(seqKey, next, next)) {
                    *result = 0;
                    return 1;
                }
                again = true;
                break;
            }
        }
    }
    // A fifth digit would no longer fit the four-place pattern by which the highest number is
    // searched.
    if (next >= 10000) {
        refuse(this, QStringLiteral("当前编号后四位存在最大值“9999”，无法继续生成编号！"));
        *result = 0;
        return 1;
    }
    // Type code "001002000" and number 12 give "0010020000012".
    id = type + QStringLiteral("%1").arg(next, 4, 10, QLatin1Char('0'));
    return 1;
}

int CDHMtrlInfo::VerifyUpd()
{
    QString id = m_strRowID.trimmed();
    if (id.isEmpty())
        id = GetCtrlAttr(QStringLiteral("materialInfoId"), QStringLiteral("value")).trimmed();
    const QString name = GetCtrlAttr(QStringLiteral("materialName"), QStringLiteral("value"));
    // A row with this ID and this name means the name is unchanged, and the rent check is not
    // needed.
    const int same = first(QStringLiteral("select materialInfoId from materialInfo where materialInfoId='%1' and materialName='%2'").arg(q(id), q(name)));
    if (same < 0)
        return 0;
    if (same == 1)
        return 1;
    const int rented = first(QStringLiteral("select mtrlId from v_RISettle where mtrlId='%1'").arg(q(id)));
    if (rented < 0)
        return 0;
    if (rented == 1)
        return refuse(this, QStringLiteral("本材料已经在租赁中使用，不能对其名称进行修改！"));
    return 1;
}

int CDHMtrlInfo::TrgInsteadIns(int *ok)
{
    *ok = 1;
    // Just materials marked as rented need the quantity factor and price unit; for the others both
    // may stay empty.
    if (GetCtrlAttr(QStringLiteral("riMtrl"), QStringLiteral("value")).trimmed() == QStringLiteral("是")
        && (GetCtrlAttr(QStringLiteral("qRate"), QStringLiteral("value")).trimmed().isEmpty()
            || GetCtrlAttr(QStringLiteral("rentPriceUnit"), QStringLiteral("value")).trimmed().isEmpty())) {
        refuse(this, QStringLiteral("当新增的材料为租赁材料时，请填写该材料的数量系数和计价单位！"));
        *ok = 0;
    }
    return 0;
}

int CDHMtrlInfo::TrgForIns()
{
    const QString text = GetCtrlAttr(QStringLiteral("mtrlTypeId"), QStringLiteral("value")).trimmed();
    if (text.isEmpty())
        return 0;
    const QString key = mtNumericKey(text);
    if (key.isEmpty()) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("材料信息：材料类别号“%1”不是整数，未能保存。").arg(text));
        return 0;
    }
    QStringList stored;
    if (!mtStoredType(key, stored))
        return 0;
    const QString path = CDHMaterialType::NamePath(stored.value(0), stored.value(1), stored.value(2));
    // The update goes by type, not by material, so all materials of the type end up with the same
    // path, the new one included.
    if (!exec(this, QStringLiteral("update materialInfo set materialType='%1' where mtrlTypeId=%2").arg(q(path), key)))
        return 0;
    setCtrl(this, QStringLiteral("materialType"), path);
    return 1;
}

// ---- the rent views ----

namespace {

int invalidRentMaterial(const QString &cmd, QStringList &out, const QString &caption)
{
    // Other commands return 0 and leave out untouched. Here the caption goes in before the text,
    // and the two callers differ in the caption alone.
    if (cmd != KpHookCmd::msgForInvalidFK)
        return 0;
    out << caption << QStringLiteral("请先在“基本信息”中填写需要用到的【材料信息】（或将非租赁材料改为租赁材料）！");
    return 1;
}

}  // namespace

int CDHRentMtrlInfo::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    return invalidRentMaterial(cmd, out, QStringLiteral("租赁材料信息"));
}

int CDHDmRentMtrlInfo::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    return invalidRentMaterial(cmd, out, QStringLiteral("租赁损耗材料信息"));
}
