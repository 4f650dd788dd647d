/*
 * Turns a card read or an incoming call into a person and offers the actions registered for that
 * person type. Person types sit in two slot tables, one for cards and one for calls, filled from
 * the front and searched in that order. An arriving number is queued, then looked up slot by slot;
 * a match either drives the view in front (cards) or opens a modal dialog of lettered actions. An
 * action opens a view with the person's values or records an attendance punch inside a
 * transaction. The matched slot, its open row and its condition belong together and are replaced
 * by each search.
 */
#include "core/devices/ObjNotice.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpDOView.h"
#include "core/base/KpFrame.h"
#include "core/base/KpProduct.h"
#include "core/data/DataAgent.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/devices/DlgFPReg.h"
#include "core/devices/DlgOnlineAtt.h"
#include "core/devices/FPRegParam.h"
#include "core/devices/ScReader.h"
#include "core/devices/SmsSender.h"
#include "core/query/DlgAttSTPrintCfg.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Indexed directly by the kind constants when registering and resetting, so those constants have
// to stay 0 and 1.
KpNoticeSlots s_noticeSlots[2];

const QColor kNoticeActionColour(0, 0, 255);
const QColor kNoticeGreyColour(172, 168, 153);
const QRect kNoticePhotoRect(500, 12, 130, 166);

// Takes the first slot whose personDO is zero, so the used slots have no gaps; SearchPerson relies
// on that. A null info, or one without a personDO, leaves its slot free and the next registration
// overwrites it. Returns 0, after a message, when the table is full.
int noticeRegisterIn(int kind, const _stNoticeRegInfo *info)
{
    KpNoticeSlots &s = s_noticeSlots[kind];
    for (int i = 0; i < KP_NOTICE_SLOTS; ++i) {
        if (s.reg[i].personDO)
            continue;
        s.reg[i] = info ? *info : _stNoticeRegInfo();
        s.reg[i].CutToWidths();
        // Split after the cut, so the column pairs match the text that is kept in the slot. Card
        // slots get an empty list.
        s.phoneCols[i] = kind == KP_NOTICE_PHONE ? KP_NoticePhoneColumns(s.reg[i].numberCols)
                                                 : QList<QPair<QString, QString>>();
        return 1;
    }
    KP_AfxMessageBox(QStringLiteral("系统最多支持 %1 种人员类型，注册%2通知信息失败！")
                         .arg(KP_NOTICE_SLOTS)
                         .arg(kind == KP_NOTICE_CARD ? QStringLiteral("刷卡") : QStringLiteral("来电")),
                     MB_ICONINFORMATION);
    return 0;
}

int noticeResetKind(int kind)
{
    s_noticeSlots[kind] = KpNoticeSlots();
    return 1;
}

// Doubles single quotes for use inside an SQL text literal: O'Neil becomes O''Neil.
QString noticeQuoted(const QString &s)
{
    QString q = s;
    return q.replace(QLatin1Char('\''), QLatin1String("''"));
}

// A LIKE operand: quotes doubled, the wildcards and the escape character itself escaped with "!".
QString noticeLikeText(const QString &s)
{
    QString out;
    for (const QChar c : s) {
        if (c == u'%' || c == u'_' || c == u'!')
            out += QLatin1Char('!');
        // The character follows its escape sign: a_b becomes a!_b, and a condition built from this
        // text has to say escape '!'.
        out += c;
    }
    return noticeQuoted(out);
}

bool noticeIsStatDO(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va && va->viewKind == KP_VK_STAT;
}

bool noticeHasAny(const _VIEW_ATTR_ &va, std::initializer_list<quint32> bits)
{
    for (quint32 b : bits)
        if (KP_HasDORight(va, b))
            return true;
    return false;
}

// Fields of the person that are not carried into a new record: separators, pictures, attachments,
// print-only fields and the operator, so the new record does not take over the operator of the
// person's record. In inputCtrl the print-only mark counts only with a bar on both sides.
bool noticeLeftOut(const _st_adbdd_field_ *f)
{
    if (KP_IsSeparatorField(f))
        return true;
    const QString &t = f->dataType;
    return t.contains(QLatin1String("image"), Qt::CaseInsensitive) || t.contains(QLatin1String("attach"), Qt::CaseInsensitive)
        || t.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
        || f->inputCtrl.contains(QLatin1String("|printonly|"))
        || f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0;
}

void noticeBeepRefused()
{
    ScReaderBeep(5, 3);
}

// Reports the chosen file through played, when the caller passed one, before playing it. A later
// call for the same punch overwrites the earlier name.
void noticePlay(const QString &file, QString *played)
{
    if (played)
        *played = file;
    CKpCoreApi().PlayAudio(file);
}

} // namespace

// Limits are in characters. Runs before the phone columns are split, so a longer numberCols counts
// only up to its 127th character.
void _stNoticeRegInfo::CutToWidths()
{
    personKind = personKind.left(15);
    numberCols = numberCols.left(127);
    nameCol = nameCol.left(31);
    photoCol = photoCol.left(31);
    for (_stNoticeAction &a : actions)
        a.caption = a.caption.left(15);
}

// Any kind other than the phone kind selects the card table, which keeps the index in range.
KpNoticeSlots &KP_NoticeSlots(int kind)
{
    return s_noticeSlots[kind == KP_NOTICE_PHONE ? 1 : 0];
}

int KP_RegSCNoticeInfo(const _stNoticeRegInfo *info)
{
    return noticeRegisterIn(KP_NOTICE_CARD, info);
}

int KP_RegPhoneNoticeInfo(const _stNoticeRegInfo *info)
{
    return noticeRegisterIn(KP_NOTICE_PHONE, info);
}

int KP_ResetSCNoticeInfo()
{
    return noticeResetKind(KP_NOTICE_CARD);
}

int KP_ResetPhoneNoticeInfo()
{
    return noticeResetKind(KP_NOTICE_PHONE);
}

QList<QPair<QString, QString>> KP_NoticePhoneColumns(const QString &numberCols)
{
    QStringList parts = numberCols.split(QLatin1Char('|'));
    // A last column without a type gets type 2, which suits every number: "a|0|b" gives (a,0) and
    // (b,2). An empty text gives one pair with an empty column, which the condition later skips.
    if (parts.size() % 2)
        parts << QStringLiteral("2");
    QList<QPair<QString, QString>> out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out.append({parts[i], parts[i + 1]});
    return out;
}

// Compares the column as a number, hence no quotes. The result is not empty for any card, so a
// card search queries each used slot until one matches.
QString KP_NoticeCardCondition(const QString &column, unsigned card)
{
    return QStringLiteral(" [%1]=%2").arg(column).arg(card);
}

// Brings both parts to the form the phone condition expects: no spaces or hyphens, no country
// prefix, area code with its leading 0. A mobile number ends with an empty area code. "+86
// 139-1234-5678" becomes 13912345678; "010-12345678" given as one number becomes area 010 and
// number 12345678.
void KP_NoticeNormalisePhone(QString &areaCode, QString &number)
{
    auto clean = [](const QString &s) {
        QString out;
        for (const QChar c : s)
            if (!c.isSpace() && c != u'-')
                out += c;
        return out;
    };
    auto dropCountry = [](QString &s) {
        if (s.startsWith(QLatin1String("+86")))
            s.remove(0, 3);
        else if (s.startsWith(QLatin1String("0086")))
            s.remove(0, 4);
    };
    // An empty text does not count as digits, so the steps that test it leave empty parts alone.
    auto digits = [](const QString &s) {
        for (const QChar c : s)
            if (c < u'0' || c > u'9')
                return false;
        return !s.isEmpty();
    };
    // Cleaning comes first, because the country prefix is looked for only at the very start of the
    // text.
    areaCode = clean(areaCode);
    number = clean(number);
    dropCountry(areaCode);
    // Tested after the area code has lost its own prefix: an area code of just "+86" is empty by
    // now, and the number is then checked for a prefix too.
    if (areaCode.isEmpty())
        dropCountry(number);
    if (areaCode.isEmpty() && digits(number) && number.startsWith(u'0') && number.size() > 1) {
        // Exactly 12 digits beginning with 01 are a mobile number with a leading 0: 013912345678
        // becomes 13912345678. A 010 number with eight local digits has 11 digits and goes to the
        // branch below.
        if (number.size() == 12 && number[1] == u'1') {
            number.remove(0, 1);  // a mobile dialled from another area
        } else {
            // 010 and 020..029 have three digits, the others four; the local number keeps seven or more
            const int len = number[1] == u'1' || number[1] == u'2' ? 3 : 4;
            // 075512345678 splits into 0755 and 12345678. 0101234 would keep only four digits, so
            // it stays whole with no area code.
            if (number.size() - len >= 7) {
                areaCode = number.left(len);
                number = number.mid(len);
            }
        }
    }
    // An area code handed over as 755 becomes 0755, the same form the split above produces.
    if (digits(areaCode) && !areaCode.startsWith(u'0'))
        areaCode.prepend(u'0');
}

// Builds one LIKE term per usable column, joined with "or" inside brackets. For area 010, number
// 12345678 and a column tel with dbKind 0, the term asks that [tel] contains both 12345678 and
// "010-"; the stored text therefore needs a hyphen after the area code. Returns an empty text when
// there is nothing to search by.
QString KP_NoticePhoneCondition(const QList<QPair<QString, QString>> &cols, const QString &number,
                                const QString &areaCode, int dbKind)
{
    // Without this an empty number would give like '%%', which matches every row that has a value.
    if (number.isEmpty())
        return QString();
    // Relies on the number having been normalised: 11 characters with no area code count as
    // mobile.
    const bool mobile = number.size() == 11 && areaCode.isEmpty();
    const bool server = dbKind != 0;
    const QString num = noticeLikeText(number), area = noticeLikeText(areaCode);
    QStringList terms;
    for (const auto &[col, type] : cols) {
        // Type 0 columns are left out for mobile numbers, type 1 columns for all other numbers;
        // any other type takes part in both.
        if (col.isEmpty() || (mobile && type == u"0") || (!mobile && type == u"1"))
            continue;
        // Where dbKind is not 0, spaces in the stored value are removed in the query, so "139 1234
        // 5678" matches too. With dbKind 0 the column is compared as stored.
        const QString expr = server ? QStringLiteral("replace([%1],' ','')").arg(col) : QStringLiteral("[%1]").arg(col);
        if (areaCode.isEmpty())
            terms << QStringLiteral("%1 like '%%2%' escape '!'").arg(expr, num);
        else
            terms << QStringLiteral("(%1 like '%%2%' escape '!' and %1 like '%%3-%' escape '!')").arg(expr, num, area);
    }
    return terms.isEmpty() ? QString() : QStringLiteral("(%1)").arg(terms.join(QLatin1String(" or ")));
}

// Decides by what the action would do. Opening the person's own record depends on who entered it,
// a statistics view needs one of the viewing rights, and anything else creates a record and needs
// the add right. An object without view attributes is refused.
int KP_CanRunNoticeAction(quint32 actionDO, quint32 personDO, const QString &personOperator)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(actionDO);
    if (!va)
        return 0;
    const std::initializer_list<quint32> viewing = {KP_RIGHT_QRY, KP_RIGHT_DEL, KP_RIGHT_UPD, KP_RIGHT_PRN_STAT, KP_RIGHT_EXPORT};
    if (actionDO == personDO) {
        // A record without an operator counts as someone else's, even if the current user name is
        // empty too; it then needs one of the two rights for other people's records.
        if (!personOperator.isEmpty() && personOperator == g_strCurrUserName)
            return noticeHasAny(*va, viewing) ? 1 : 0;
        return noticeHasAny(*va, {KP_RIGHT_QRY_OTHER, KP_RIGHT_UPD_OTHER}) ? 1 : 0;
    }
    if (va->viewKind == KP_VK_STAT)
        return noticeHasAny(*va, viewing) ? 1 : 0;
    return KP_HasDORight(*va, KP_RIGHT_ADD) ? 1 : 0;
}

// Builds the "name|value|" text that pre-fills the view an action opens. The hooker's text either
// replaces everything or stands in front of the pairs added here. Statistics and custom views get
// just the person's key; other views get each person field that they also have.
QString KP_NoticeCtrlValues(quint32 actionDO, quint32 personDO, const QString &personKey,
                            const QList<QPair<QString, QString>> &record, bool asked,
                            const QString &hookerValue, const QString &hookerFlag)
{
    // An empty flag or "1" makes a non-empty hooker text the whole result. With any other flag it
    // only becomes the beginning of the result.
    if (asked && !hookerValue.isEmpty() && (hookerFlag.isEmpty() || hookerFlag == u"1"))
        return hookerValue;
    QString out = asked ? hookerValue : QString();
    // The first field in the person's field list is taken as the key.
    const _st_adbdd_field_ *keyFld = GetDOFields(personDO);
    const QString keyName = keyFld ? keyFld->fldName : QString();
    // A "|" inside a name or value would shift every later pair: such a pair is left out.
    auto pair = [](const QString &name, const QString &value) {
        return name.contains(u'|') || value.contains(u'|') ? QString() : QStringLiteral("%1|%2|").arg(name, value);
    };
    if (noticeIsStatDO(actionDO))
        return out + pair(keyName, personKey);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(actionDO);
    const bool custom = va && va->flags != -1 && (va->flags & KP_DOF_CUSTOM);
    if (custom) {
        if (keyName.contains(u'|') || personKey.contains(u'|'))
            return out;
        // Custom views take a name, an operator and a value: key id with value 7 gives "id|=|7|".
        return out + QStringLiteral("%1|=|%2|").arg(keyName, personKey);
    }
    _st_adbdd_field_ *actionFlds = GetDOFields(actionDO);
    for (const _st_adbdd_field_ *f = keyFld; f; f = f->next) {
        // Fields pair up by name, so a person field that the target lacks is not passed on. One
        // that exists but has no value in the record goes out as "name||".
        if (noticeLeftOut(f) || !FindField(actionFlds, f->fldName))
            continue;
        QString value;
        for (const auto &[n, v] : record)
            if (n.compare(f->fldName, Qt::CaseInsensitive) == 0) {
                value = v;
                break;
            }
        const QString item = pair(f->fldName, value);
        // Pairs are added whole, up to 511 characters: at 500 characters a pair of 11 still fits,
        // while one of 12 ends the loop. Shorter pairs after it are not tried, so field order
        // decides what is kept.
        if (out.size() + item.size() >= 512)
            break;
        out += item;
    }
    return out;
}

// Records one punch and returns 1 only once it is committed. Rights, configuration and branch are
// checked before the transaction begins, so those refusals have nothing to roll back. The slip is
// printed inside the transaction, and the short message is queued after the commit.
int KP_RunNoticeAttendance(const _stNoticeRegInfo &reg, int action, unsigned number, int mode,
                           const QDateTime &time, QString *played)
{
    if (action < 0 || action >= _stNoticeRegInfo::kActions)
        return 0;
    const _stNoticeAction &a = reg.actions[action];
    CAttendanceHandler *h = a.attHandler;
    if (!a.doid || !h || !KP_HasDORightOf(a.doid, KP_RIGHT_ADD))
        return 0;
    _st_FPRegParam param;
    if (!h->SetAttCfg(mode, &param))
        return 0;
    QString branch;
    const _stProduct &product = KP_GetProduct();
    // A current branch is needed only when the product has several branches and the persons belong
    // to one. Otherwise the handler receives an empty branch id.
    if (!product.singleSO && product.soDOID && param.enabled) {
        CDlgOnlineAtt::GetLastBranchId(branch);
        if (branch.isEmpty()) {
            noticeBeepRefused();
            KP_AfxMessageBox(QStringLiteral("请首先通过%1刷卡考勤模块设置当前所在的%2").arg(reg.personKind, g_strSONoun),
                             MB_ICONINFORMATION);
            return 0;
        }
    }
    if (!g_pDataAgent || !g_pDataAgent->BeginTrans()) {
        KP_AfxMessageBox(QStringLiteral("由于未能启动事务，考勤失败！"), MB_ICONINFORMATION);
        return 0;
    }
    QString result, personId, personName, voice;
    // Starts with three empty entries, so the handler can fill them by index; an empty first entry
    // means no message is sent.
    QStringList extra, sms{QString(), QString(), QString()};
    const int r = h->OnAttendance(result, personId, personName, number, branch, time, mode, extra, voice, sms);
    // Every non-zero result counts as a failure; the handler's text and sound are used when it
    // supplied them. The rollback comes before the message box, so the transaction does not stay
    // open while the user reads it.
    if (r != 0) {
        noticeBeepRefused();
        g_pDataAgent->RollbackTrans();
        noticePlay(voice.isEmpty() ? QStringLiteral("interface\\sysFail.wav") : voice, played);
        KP_AfxMessageBox(result.isEmpty() ? QStringLiteral("考勤失败！") : QStringLiteral("考勤失败！原因：%1").arg(result),
                         MB_ICONINFORMATION);
        return 0;
    }
    // A slip that cannot be printed undoes the punch. printed stays 0 when the registration has no
    // personDO, when the slip fields cannot be loaded, when the handler gives no content or when
    // printing fails.
    if (param.printSlip) {
        int printed = 0;
        if (reg.personDO) {
            CDlgAttSTPrintCfg slip{int(reg.personDO)};
            QStringList names, values;
            if (LoadAttSTPrintFlds(int(reg.personDO), names) && h->GetAttSTCtnt(mode, number, time, names, values))
                printed = slip.PrintSlip(int(reg.personDO), names, values);
        }
        if (!printed) {
            noticeBeepRefused();
            noticePlay(QStringLiteral("interface\\sysFail.wav"), played);
            KP_AfxMessageBox(QStringLiteral("由于未能打印考勤小票，考勤失败！"), MB_ICONINFORMATION);
            g_pDataAgent->RollbackTrans();
            return 0;
        }
    }
    if (!g_pDataAgent->CommitTrans()) {
        noticeBeepRefused();
        noticePlay(QStringLiteral("interface\\sysFail.wav"), played);
        g_pDataAgent->RollbackTrans();
        KP_AfxMessageBox(QStringLiteral("由于未能提交事务，考勤失败！"), MB_ICONINFORMATION);
        return 0;
    }
    // Only a committed punch sends its short message.
    if (!sms.value(0).isEmpty())
        EnqueueSms(sms);
    ScReaderBeep(10);
    noticePlay(voice.isEmpty() ? QStringLiteral("interface\\validAtt.wav") : voice, played);
    KP_AfxMessageBox(QStringLiteral("考勤成功！"), MB_ICONINFORMATION);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The notice dialog

CDlgObjNotice::CDlgObjNotice(int kind, QWidget *parent) : QDialog(parent), m_kind(kind == KP_NOTICE_PHONE ? 1 : 0)
{
    setObjectName(QStringLiteral("CDlgObjNotice"));
    setWindowTitle(QStringLiteral("请选择要执行的操作"));
    setFixedSize(645, 470);
    // Only the starting value; afterwards the member holds the choice and OnPhotoToggled writes it
    // back.
    m_showPhoto = CKpConfig::GetConfigInt(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("showPhotoWhenRC"), 0) != 0;
    QFont head(QStringLiteral("黑体"));
    head.setPointSize(20);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("1168"));
    m_header->setFont(head);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("1139"));
    m_text->setReadOnly(true);
    m_text->document()->setDocumentMargin(m_text->document()->documentMargin() + 3);
    m_chkPhoto = new QCheckBox(QStringLiteral("显示照片"), this);
    m_chkPhoto->setObjectName(QStringLiteral("1051"));
    m_chkPhoto->setGeometry(500, 186, 130, 22);
    connect(m_chkPhoto, &QCheckBox::clicked, this, &CDlgObjNotice::OnPhotoToggled);
    QFont lab(QStringLiteral("黑体"));
    lab.setPointSize(13);
    for (int i = 0; i < _stNoticeRegInfo::kActions; ++i) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::number(1062 + i));
        l->setFont(lab);
        // Ten labels to a column: label 12 stands in the second column, third row, at x = 16 + 240
        // = 256 and y = 220 + 44 = 264.
        l->setGeometry(16 + (i / 10) * 240, 220 + (i % 10) * 22, 232, 22);
        // A QLabel has no clicked signal, so the dialog watches the labels' mouse events in
        // eventFilter.
        l->installEventFilter(this);
        l->hide();
        m_labels[i] = l;
    }
    m_quit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    m_quit->setObjectName(QStringLiteral("1012"));
    m_quit->setGeometry(530, 430, 100, 28);
    // Keeps QDialog from making this the default button that Enter triggers.
    m_quit->setAutoDefault(false);
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgObjNotice::~CDlgObjNotice() = default;

// The registration of the person found last, or an empty one when nothing matched, so callers can
// read it without a check. The reference points into the slot table and therefore follows any
// change made there.
const _stNoticeRegInfo &CDlgObjNotice::Reg() const
{
    static const _stNoticeRegInfo none;
    return m_matched >= 0 ? KP_NoticeSlots(m_kind).reg[m_matched] : none;
}

// Reads from the row that SearchPerson left open; empty when there is no such row or no such
// column.
QString CDlgObjNotice::PersonValue(const QString &column) const
{
    QString v;
    if (!m_rs || !m_rs->IsOpen() || m_rs->IsEOF() || column.isEmpty())
        return v;
    // A column the person table lacks (no "operator") reads as empty, without the read's message.
    for (int c = 0; c < m_rs->GetFldCount(); ++c)
        if (m_rs->GetFldName(c).compare(column, Qt::CaseInsensitive) == 0) {
            m_rs->GetFldVal(short(c), v);
            break;
        }
    return v;
}

// Looks through the slots in registration order and keeps the first row of the first slot that
// matches. Returns the slot index, -1 when nobody has the number, or -2 when an object could not
// be loaded or a query failed. The old person is cleared first, so a failed search does not leave
// the previous one behind.
int CDlgObjNotice::SearchPerson(unsigned cardNumber, const QString &number, const QString &areaCode)
{
    m_matched = -1;
    m_rs.reset();
    m_personKey.clear();
    m_condition.clear();
    const KpNoticeSlots &regs = KP_NoticeSlots(m_kind);
    for (int i = 0; i < KP_NOTICE_SLOTS; ++i) {
        const _stNoticeRegInfo &reg = regs.reg[i];
        // Slots are filled from the front, so the first empty one ends the search.
        if (!reg.personDO)
            break;
        if (!KP_CoreEnsureDOLoaded(reg.personDO))
            return -2;
        const QString cdtn = m_kind == KP_NOTICE_CARD
            ? KP_NoticeCardCondition(reg.numberCols, cardNumber)
            : KP_NoticePhoneCondition(regs.phoneCols[i], number, areaCode, g_nDbKind);
        // Happens for calls, when no column of this slot suits the number; the next slot may still
        // match.
        if (cdtn.isEmpty())
            continue;
        auto rs = std::make_unique<CKpRs>();
        if (!rs->GetRs(QStringLiteral("select * from [%1] where %2").arg(GetDOTableName(reg.personDO), cdtn), 3, 1, 1, 1))
            return -2;
        if (rs->IsEOF())
            continue;
        const _st_adbdd_field_ *key = GetDOFields(reg.personDO);
        if (key)
            rs->GetFldVal(key->fldName, m_personKey);
        // The result set stays open, because PersonValue and CtrlValues read the row later. The
        // condition is kept as well, for fetching the photo.
        m_rs = std::move(rs);
        m_matched = i;
        m_condition = cdtn;
        m_card = cardNumber;
        m_number = number;
        m_area = areaCode;
        return i;
    }
    return -1;
}

// Decides where a number goes. The card registration dialog in front takes a card unsearched.
// Otherwise the person is looked up; a found card holder is offered to the active view first,
// while a found caller goes straight to the dialog. An unknown caller's number is also put on the
// clipboard.
void CDlgObjNotice::HandleNoticeEvent(unsigned cardNumber, const QString &number, const QString &areaCode)
{
    // A notice still open keeps its person (a second call while it is shown is not searched).
    if (isVisible())
        return;
    QWidget *active = QApplication::activeWindow();
    if (m_kind == KP_NOTICE_CARD) {
        if (auto *reg = qobject_cast<CDlgFPReg *>(active)) {
            reg->OnCardRead(cardNumber);
            return;
        }
    }
    const int found = SearchPerson(cardNumber, number, areaCode);
    // The search broke off on an error; the message that nobody has the number would be wrong
    // here.
    if (found == -2)
        return;
    if (found < 0) {
        if (m_kind == KP_NOTICE_CARD) {
            KP_AfxMessageBox(QStringLiteral("卡号 %1 没有对应的人员！").arg(cardNumber), MB_ICONINFORMATION);
        } else if (!areaCode.isEmpty()) {
            CKpString::WriteStrToClipboard(QStringLiteral("%1-%2").arg(areaCode, number));
            KP_AfxMessageBox(QStringLiteral("有电话打进来，号码是： %1-%2 \n\n该号码没有对应的人员！\n\n提示：本号码已复制，可直接按Ctrl+V粘贴到需要的地方。")
                                 .arg(areaCode, number),
                             MB_ICONINFORMATION);
        } else {
            CKpString::WriteStrToClipboard(number);
            KP_AfxMessageBox(QStringLiteral("有电话打进来，号码是： %1 \n\n该号码没有对应的人员！\n\n提示：本号码已复制，可直接按Ctrl+V粘贴到需要的地方。")
                                 .arg(number),
                             MB_ICONINFORMATION);
        }
        return;
    }
    if (m_kind == KP_NOTICE_CARD && active && DispatchToView(active))
        return;
    ShowNotice();
}

// Uses the view in front instead of the dialog, when that view shows one of the person's
// registered actions and the user may run it. False sends the caller on to the dialog, also when
// the right is missing.
bool CDlgObjNotice::DispatchToView(QWidget *activeBefore)
{
    CKpFrame *frame = CKpFrame::instance();
    if (!frame)
        return false;
    QWidget *focus = QApplication::focusWidget();
    // Takes the keyboard focus out of the top and navigation bars before the view is driven.
    for (QDockWidget *bar : {frame->TopBar(), frame->NavBar()})
        if (bar && focus && bar->isAncestorOf(focus))
            frame->setFocus();
    Q_UNUSED(activeBefore);
    QMdiArea *area = frame->ClientArea();
    QMdiSubWindow *sub = area ? area->activeSubWindow() : nullptr;
    // QMdiArea may have no active subwindow while its window is inactive; the current one still
    // tells which view is in front.
    if (!sub)
        sub = area ? area->currentSubWindow() : nullptr;
    auto *child = qobject_cast<CKpChildFrame *>(sub);
    QWidget *viewWidget = child ? child->GetActiveView() : (sub ? sub->widget() : nullptr);
    CKpDOView *view = KP_DOViewOf(viewWidget);
    if (!view)
        return false;
    const int family = view->ViewFamily();
    if (family != KP_VF_PAGE && family != KP_VF_STAT && family != KP_VF_FORM)
        return false;
    const quint32 d = view->m_nDOID;
    const _stNoticeRegInfo &reg = Reg();
    int action = -1;
    for (int i = 0; i < _stNoticeRegInfo::kActions; ++i)
        if (reg.actions[i].doid && reg.actions[i].doid == d) {
            action = i;
            break;
        }
    if (action < 0 || !ActionAllowed(action))
        return false;
    if (family == KP_VF_PAGE) {
        // The person's own object opens the existing record by its key. Any other object opens a
        // blank page with the person's values, and the old record key is cleared first so that it
        // does not go along.
        if (d == reg.personDO) {
            view->m_stOpenParam.SetRecordKey(m_personKey);
            view->NavigateTo(QString::fromUtf16(KP_PAGE_MODIFY));
        } else {
            view->m_stOpenParam.recordKey.clear();
            view->m_stOpenParam.SetNavCondition(CtrlValues(d));
            view->NavigateTo(QString::fromUtf16(KP_PAGE_BLANK));
        }
    } else if (family == KP_VF_STAT) {
        view->m_stOpenParam.SetNavCondition(CtrlValues(d));
        view->NavigateTo(QStringLiteral("about:blankstat?1;2"));
    } else {
        view->m_stOpenParam.SetNavCondition(CtrlValues(d));
        view->OnNav();
    }
    return true;
}

// A person table without an operator column gives an empty operator here, which is judged like a
// record entered by somebody else.
bool CDlgObjNotice::ActionAllowed(int i) const
{
    const _stNoticeRegInfo &reg = Reg();
    if (i < 0 || i >= _stNoticeRegInfo::kActions || !reg.actions[i].doid)
        return false;
    return KP_CanRunNoticeAction(reg.actions[i].doid, reg.personDO, PersonValue(QStringLiteral("operator")));
}

// Copies the open row into name and value pairs and asks the person object's hooker, passing the
// person's key and the target object, before the text is put together.
QString CDlgObjNotice::CtrlValues(quint32 doid) const
{
    const _stNoticeRegInfo &reg = Reg();
    QList<QPair<QString, QString>> record;
    if (m_rs && m_rs->IsOpen() && !m_rs->IsEOF())
        for (int c = 0; c < m_rs->GetFldCount(); ++c) {
            QString v;
            m_rs->GetFldVal(short(c), v);
            record.append({m_rs->GetFldName(c), v});
        }
    bool asked = false;
    QString value, flag;
    const _VIEW_ATTR_ *pva = KP_GetViewAttr(reg.personDO);
    if (pva && pva->hooker) {
        QStringList in{m_personKey, QString::number(doid)}, out;
        const QString cmd = m_kind == KP_NOTICE_CARD ? KpHookCmd::RCAddCtrlValSet : KpHookCmd::PCAddCtrlValSet;
        // Counts as an answer only if the call succeeds and returns at least one entry. A missing
        // second entry reads as an empty flag, which lets a non-empty value stand alone.
        if (pva->hooker->CommonProc(cmd, in, out) && !out.isEmpty()) {
            asked = true;
            value = out.value(0);
            flag = out.value(1);
        }
    }
    return KP_NoticeCtrlValues(doid, reg.personDO, m_personKey, record, asked, value, flag);
}

void CDlgObjNotice::PrepareDialog()
{
    const _stNoticeRegInfo &reg = Reg();
    // An attendance action records this moment, not the later one when the user picks the action.
    m_openedAt = QDateTime::currentDateTime();
    const QString name = PersonValue(reg.nameCol);
    if (m_kind == KP_NOTICE_CARD)
        m_header->setText(QStringLiteral("卡号:%1   %2:%3").arg(m_card).arg(reg.personKind, name));
    else if (!m_area.isEmpty())
        m_header->setText(QStringLiteral("电话:%1-%2   %3:%4").arg(m_area, m_number, reg.personKind, name));
    else
        m_header->setText(QStringLiteral("电话:%1   %2:%3").arg(m_number, reg.personKind, name));
    m_text->clear();
    if (const _VIEW_ATTR_ *pva = KP_GetViewAttr(reg.personDO); pva && pva->hooker) {
        QStringList in{m_personKey}, out;
        // Set as plain text, so markup in the hooker's answer is shown literally.
        if (pva->hooker->CommonProc(m_kind == KP_NOTICE_CARD ? KpHookCmd::readCard : KpHookCmd::phoneCalled, in, out))
            m_text->setPlainText(out.value(0));
    }
    for (int i = 0; i < _stNoticeRegInfo::kActions; ++i) {
        QLabel *l = m_labels[i];
        const _stNoticeAction &a = reg.actions[i];
        if (!a.doid) {
            l->hide();
            continue;
        }
        l->setText(QStringLiteral("%1、%2").arg(QChar(u'A' + i)).arg(a.caption));
        const bool allowed = ActionAllowed(i);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, allowed ? kNoticeActionColour : kNoticeGreyColour);
        l->setPalette(pal);
        l->setCursor(allowed ? Qt::PointingHandCursor : Qt::ArrowCursor);
        l->show();
    }
    // As high as the rows of actions need (ten to a column).
    int last = -1;
    // The last used index counts, not the number of actions, because a gap keeps its row empty.
    for (int i = 0; i < _stNoticeRegInfo::kActions; ++i)
        if (reg.actions[i].doid)
            last = i;
    // Between 2 and 10 rows: five actions give a height of 220 + 110 + 56 = 386, and thirteen
    // still give 10 rows because the rest stand in the second column.
    const int rows = qBound(2, last + 1, 10);
    setFixedSize(645, 220 + rows * 22 + 56);
    m_quit->move(530, height() - 40);
    // Without this the previous person's photo would still be painted.
    m_photoPath.clear();
    // With a photo column the header and text end at x = 488, which leaves the area from 500 on to
    // the picture.
    const int right = reg.photoCol.isEmpty() ? width() - 12 : 488;
    m_header->setGeometry(12, 12, right - 12, 34);
    m_text->setGeometry(12, 54, right - 12, 156);
    m_chkPhoto->setVisible(!reg.photoCol.isEmpty());
    if (!reg.photoCol.isEmpty()) {
        m_chkPhoto->setChecked(m_showPhoto);
        if (m_showPhoto)
            LoadNoticePhoto();
    }
}

// Modal: returns when the dialog closes. Its event loop keeps running meanwhile, so further cards
// and calls can arrive during this call.
int CDlgObjNotice::ShowNotice()
{
    PrepareDialog();
    m_quit->setFocus();
    return exec();
}

void CDlgObjNotice::showEvent(QShowEvent *e)
{
    // Moved before the base handler runs, because QDialog places a dialog itself only if it has
    // not been moved yet.
    if (QWidget *p = parentWidget() ? parentWidget()->window() : nullptr)
        move(p->geometry().center() - rect().center());
    m_quit->setFocus();
    QDialog::showEvent(e);
}

// Fetches the picture and its extension with the condition that found the person, and writes it to
// a temporary file for paintEvent. The file name consists of table, column and extension, so the
// next photo of the same kind overwrites it. m_photoPath is set only after a complete write; on
// every other way out it stays empty and nothing is painted.
int CDlgObjNotice::LoadNoticePhoto()
{
    m_photoPath.clear();
    const _stNoticeRegInfo &reg = Reg();
    if (reg.photoCol.isEmpty() || m_matched < 0)
        return 0;
    const QString table = GetDOTableName(reg.personDO);
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select [%1],[%1FExt] from [%2] where %3").arg(reg.photoCol, table, m_condition), 0, 1, 1, 1)) {
        KP_AfxMessageBox(QStringLiteral("由于无法打开结果集，调取照片失败！"), MB_ICONINFORMATION);
        return 0;
    }
    if (rs.IsEOF() || rs.IsFldNull(0))
        return 0;
    QByteArray bytes;
    QString ext;
    rs.GetFldBytes(0, bytes);
    rs.GetFldVal(short(1), ext);
    // Only a picture extension names the file; anything else (separators, "..") gives no photo.
    static const QStringList kPictures = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                          QStringLiteral("bmp"), QStringLiteral("gif")};
    ext = ext.trimmed();
    // ".JPG" is accepted like "jpg": the dot is dropped here and the comparison below ignores
    // case.
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    if (bytes.isEmpty() || !kPictures.contains(ext.toLower()))
        return 0;
    const QString path = kp::sys::AppPaths::safeJoin(kp::sys::AppPaths::tempFolder(),
                                                     QStringLiteral("%1_%2.%3").arg(table, reg.photoCol, ext));
    if (path.isEmpty())
        return 0;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        KP_AfxMessageBox(QStringLiteral("调取照片时发生异常\n\n异常描述：%1").arg(f.errorString()), MB_ICONINFORMATION);
        return 0;
    }
    // Closing flushes the data, so the path becomes visible to paintEvent only when the file can
    // be read in full.
    f.close();
    m_photoPath = path;
    update(QRect(500, 12, 131, 169));
    return 1;
}

// The member leads and the check box follows. Connected to clicked, which setChecked does not
// emit, so setting the box here or in PrepareDialog does not toggle again.
void CDlgObjNotice::OnPhotoToggled()
{
    m_showPhoto = !m_showPhoto;
    m_chkPhoto->setChecked(m_showPhoto);
    const QString path = KP_InterMainPath();
    // If the configuration file cannot be provided, the choice still holds for this dialog but is
    // not stored.
    if (CKpConfig::EnsureFile(path, 1))
        CKpConfig::SetConfigInt(path, QStringLiteral("main"), QStringLiteral("showPhotoWhenRC"), m_showPhoto ? 1 : 0);
    if (m_showPhoto)
        LoadNoticePhoto();
    else
        m_photoPath.clear();
    update(QRect(500, 12, 131, 169));
}

void CDlgObjNotice::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    if (m_photoPath.isEmpty())
        return;
    // Reads the file again at each repaint and stretches it to the photo area without keeping its
    // proportions.
    QImage img(m_photoPath);
    if (img.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(kNoticePhotoRect, img);
}

void CDlgObjNotice::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    // A runs action 0 and T action 19, with or without Shift. Combinations with Alt or Ctrl pass
    // on, so Alt+Q still reaches the quit button.
    if (!(e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && k >= Qt::Key_A && k <= Qt::Key_T) {
        RunAction(k - Qt::Key_A);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool CDlgObjNotice::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease)
        for (int i = 0; i < _stNoticeRegInfo::kActions; ++i)
            if (o == m_labels[i]) {
                RunAction(i);
                return true;
            }
    return QDialog::eventFilter(o, e);
}

// Runs one action for the person shown. Attendance leaves the dialog open; opening a view closes
// it first.
void CDlgObjNotice::RunAction(int i)
{
    // A copy, so the action stays the same even if the slots are reset while a message box or the
    // opened view runs.
    const _stNoticeRegInfo reg = Reg();
    if (i < 0 || i >= _stNoticeRegInfo::kActions || !reg.actions[i].doid)
        return;
    const _stNoticeAction &a = reg.actions[i];
    // The add right for a punch is checked in KP_RunNoticeAttendance, so this comes before the
    // general check.
    if (a.attHandler) {
        const unsigned number = m_kind == KP_NOTICE_CARD ? m_card : m_number.toUInt();
        KP_RunNoticeAttendance(reg, i, number, m_kind == KP_NOTICE_CARD ? 0 : 2, m_openedAt);
        return;
    }
    if (!ActionAllowed(i) || !KP_CoreEnsureDOLoaded(a.doid))
        return;
    _stViewOpenParam p;
    if (a.doid == reg.personDO) {
        p.SetRecordKey(m_personKey);
    } else {
        p.SetNavCondition(CtrlValues(a.doid));
        if (noticeIsStatDO(a.doid))
            p.SetPageCommand(QString::fromUtf16(KP_PAGE_STAT));
    }
    // The values are collected by now. Closing comes first, so the view does not open behind a
    // modal dialog.
    accept();
    if (CKpFrame *frame = CKpFrame::instance())
        frame->ProcDOCmdEx(a.doid, &p);
}

QDialog *KP_MakeNoticeDlg(int kind)
{
    return new CDlgObjNotice(kind, KP_GetMainWnd());
}

namespace {

// A number waiting for its turn. Cards leave the two texts empty; calls have card 0 and an already
// normalised number.
struct PendingNotice
{
    int kind;
    unsigned card;
    QString number, area;
};

QList<PendingNotice> s_pendingNotices;
// True while noticeFlush works through the queue, including the whole time a notice dialog it
// opened is on screen.
bool s_flushingNotices = false;

void noticeFlush();

// Runs the waiting notices once the modal window it watches has closed.
class NoticeModalWatch : public QObject
{
public:
    // Watches one window at a time; a different modal window replaces the one watched before.
    void Watch(QWidget *modal)
    {
        if (m_modal == modal)
            return;
        Release();
        m_modal = modal;
        modal->installEventFilter(this);
        // Covers a window that is deleted without its Hide event having been seen here.
        m_destroyed = connect(modal, &QObject::destroyed, this, [this] { Closed(); });
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_modal && e->type() == QEvent::Hide)
            Closed();
        return false;
    }

private:
    void Release()
    {
        if (m_modal)
            m_modal->removeEventFilter(this);
        disconnect(m_destroyed);
        m_modal = nullptr;
    }
    void Closed()
    {
        // Released first, so the destruction that may follow the Hide event does not queue a
        // second run.
        Release();
        // after the modal loop has left, not inside the closing widget's handlers
        QMetaObject::invokeMethod(qApp, noticeFlush, Qt::QueuedConnection);
    }
    QMetaObject::Connection m_destroyed;
    QPointer<QWidget> m_modal;
};

NoticeModalWatch &noticeWatch()
{
    // Created at first use and not deleted, so no destructor runs after the application object is
    // gone.
    static NoticeModalWatch *w = new NoticeModalWatch;
    return *w;
}

// Hands the notice over, or keeps it while a modal window other than its own notice is open: false
// when it was kept.
bool noticeDispatch(const PendingNotice &p)
{
    auto *dlg = qobject_cast<CDlgObjNotice *>(KP_GetNoticeDlg(p.kind));
    // Without a dialog for this kind the notice counts as handled and is dropped.
    if (!dlg)
        return true;
    QWidget *modal = QApplication::activeModalWidget();
    // A card for the registration dialog passes even while a modal window is open.
    const bool toRegistration = p.kind == KP_NOTICE_CARD && qobject_cast<CDlgFPReg *>(QApplication::activeWindow());
    if (modal && modal != dlg && !toRegistration) {
        noticeWatch().Watch(modal);
        return false;
    }
    dlg->HandleNoticeEvent(p.card, p.number, p.area);
    return true;
}

void noticeArrived(const PendingNotice &p)
{
    // one that comes while its own kind's notice is shown is not searched again
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() == KP_GetNoticeDlg(p.kind))
        return;
    s_pendingNotices.append(p);
    // If a flush is already running, this call comes from inside a notice's event loop. The entry
    // then stays queued: a call arriving while a card notice is open is shown by the outer loop
    // once that notice closes.
    if (!s_flushingNotices) {
        noticeFlush();
    } else if (QWidget *modal = QApplication::activeModalWidget()) {
        noticeWatch().Watch(modal);
    }
}

// Handles waiting notices in order of arrival. Each dispatch may keep a dialog open for long,
// hence the guard against a second run from within.
void noticeFlush()
{
    if (s_flushingNotices)
        return;
    s_flushingNotices = true;
    while (!s_pendingNotices.isEmpty()) {
        const PendingNotice p = s_pendingNotices.takeFirst();
        if (!noticeDispatch(p)) {
            // Put back at the front, so the order is kept. The watch set by noticeDispatch starts
            // the next run when the blocking window closes.
            s_pendingNotices.prepend(p);
            break;
        }
    }
    s_flushingNotices = false;
}

} // namespace

// The notice being shown is no longer in the queue and is not counted.
int KP_PendingNotices()
{
    return int(s_pendingNotices.size());
}

void KP_NoticeReadCard(quint32 card)
{
    noticeArrived({KP_NOTICE_CARD, card, QString(), QString()});
}

void KP_NoticePhoneCalled(const QString &areaCode, const QString &number)
{
    QString area = areaCode, num = number;
    // Normalised before queueing, since the search expects the cleaned form; the caller's texts
    // stay unchanged.
    KP_NoticeNormalisePhone(area, num);
    noticeArrived({KP_NOTICE_PHONE, 0, num, area});
}
