/*
 * Maintains the current user's reminders in the table _tq_remindTrans, with a form that edits one
 * record and a list of the stored ones. A click on a row makes LoadRecord read that record again
 * and fill the form. Adding and modifying run CheckForm, CheckCondition and ReadForm in that
 * order, write to the database, and only after success update the list and restart the timed
 * check. Controls are looked up by numeric id through Ctrl, and the combo and radio indexes are
 * themselves the stored type values, so their order is part of the data. A preview shows the
 * form's unsaved state and writes nothing.
 */
#include "core/devices/DlgRemindCfg.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpCoreServices.h"
#include "core/data/DataAgent.h"
#include "core/data/KpClock.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/devices/DlgRemind.h"
#include "core/devices/RemindTrans.h"
#include "core/forms/QryCdtn.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/QrySql.h"
#include "platform/win/MessageBoxService.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Shared by all instances of the dialog. While it is set, OnPreview calls it in place of opening a
// CDlgRemind.
std::function<void(const _stRemindRec &)> s_previewShower;

_st_AdvLCColsInfo cfgColumn(const char16_t *title, const char *name, int width, const char *align)
{
    _st_AdvLCColsInfo c;
    c.title = QString::fromUtf16(title);
    c.name = QString::fromLatin1(name);
    c.width = quint16(width);
    c.dataKind = 1;
    c.align = QString::fromLatin1(align);
    return c;
}

// Only type 2 carries its own text; the other types take the caption at the index equal to the
// stored value.
QString timeText(const _stRemindRec &r)
{
    return r.timeType == 2 ? QStringLiteral("如下时间：%1").arg(r.remTime) : RemindTimeCaptions().value(r.timeType);
}

// The flag only switches between two spellings: remDay "1,3" reads “每周的周1,3” in a loaded or added
// row and “每周的周 1,3” in a row just modified.
QString dateText(const _stRemindRec &r, bool modifying)
{
    switch (r.dateType) {
    case 2: return r.remDate;
    case 3: return (modifying ? QStringLiteral("每周的周 %1") : QStringLiteral("每周的周%1")).arg(r.remDay);
    case 4: return (modifying ? QStringLiteral("每月的 %1 日") : QStringLiteral("每月的%1日")).arg(r.remMonth);
    default: return RemindDateCaptions().value(r.dateType);
    }
}

// Decides which fields a condition may use, by a rule that differs from the column rule in
// CDlgRemind: "qryHdn" excludes a field here only if its keyType is '1', and print-only fields are
// left out altogether.
bool offeredField(const _st_adbdd_field_ *f)
{
    if (IsQryPrintOnlyField(f) || f->inputCtrl.contains(QLatin1String("hidden")) || f->dataType == QLatin1String("separater")
        || f->fldName.startsWith(QLatin1String("separater_")) || f->dataType.contains(QLatin1String("image"))
        || f->dataType.contains(QLatin1String("attach")))
        return false;
    return !(f->keyType == u'1' && f->inputCtrl.contains(QLatin1String("qryHdn")));
}

// Returns 0, the failure value of the int methods below, so that a check can report, move the
// focus and leave in one statement. A null focus leaves the focus alone.
int refuse(const QString &text, QWidget *focus)
{
    KP_AfxMessageBox(text, MB_ICONINFORMATION);
    if (focus)
        focus->setFocus();
    return 0;
}

// Prepares a text to stand between the single quotes of an SQL literal; the statements below add
// those quotes themselves.
QString q(const QString &s) { return CKpString::QuoteValue(s); }

} // namespace

// An empty function brings back the modal preview dialog.
void CDlgRemindCfg::SetPreviewShower(std::function<void(const _stRemindRec &)> shower)
{
    s_previewShower = std::move(shower);
}

// The order matters: LoadList fills the list and the form that BuildUi creates. If select is empty
// or not among the loaded rows, the first row is chosen.
CDlgRemindCfg::CDlgRemindCfg(const QString &select, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgRemindCfg"));
    setWindowTitle(QStringLiteral("事务提醒设置"));
    BuildUi();
    LoadList(select);
}

CDlgRemindCfg::~CDlgRemindCfg() = default;

// Searches only the widgets registered by the named helper in BuildUi, so the list, whose object
// name is 1056, is not found here. An unknown id gives null, and so do Combo and Edit for a
// control of another class; the callers in this class use the result unchecked, so an id must be
// registered before it is used.
QWidget *CDlgRemindCfg::Ctrl(int id) const
{
    for (QWidget *w : m_ctrls)
        if (w->objectName() == QString::number(id))
            return w;
    return nullptr;
}
QComboBox *CDlgRemindCfg::Combo(int id) const { return qobject_cast<QComboBox *>(Ctrl(id)); }
QLineEdit *CDlgRemindCfg::Edit(int id) const { return qobject_cast<QLineEdit *>(Ctrl(id)); }
// Gives -1 while no button is checked, as DateType does; ReadForm turns that into 0.
int CDlgRemindCfg::TimeType() const { return m_timeGroup->checkedId(); }
int CDlgRemindCfg::DateType() const { return m_dateGroup->checkedId(); }
// A value without a button leaves the current choice as it is.
void CDlgRemindCfg::SetTimeType(int t)
{
    if (QAbstractButton *b = m_timeGroup->button(t))
        b->setChecked(true);
}
void CDlgRemindCfg::SetDateType(int t)
{
    if (QAbstractButton *b = m_dateGroup->button(t))
        b->setChecked(true);
}

void CDlgRemindCfg::BuildUi()
{
    // Each control that Ctrl must find has to pass through here. It returns the plain QWidget,
    // hence the casts at the calls.
    auto named = [&](QWidget *w, int id) {
        w->setObjectName(QString::number(id));
        m_ctrls << w;
        return w;
    };
    auto *type = static_cast<QComboBox *>(named(new QComboBox(this), 1202));
    type->addItems(RemindTypeCaptions());
    // A combo box selects its first entry when it is filled. Clearing that makes the user choose,
    // and CheckForm refuses the form until this is done.
    type->setCurrentIndex(-1);
    auto *status = static_cast<QComboBox *>(named(new QComboBox(this), 1213));
    status->addItems(RemindStatusCaptions());
    status->setCurrentIndex(-1);
    auto *text = static_cast<QLineEdit *>(named(new QLineEdit(this), 1165));

    auto *timeBox = new QGroupBox(QStringLiteral("提醒时间"), this);
    auto *tl = new QGridLayout(timeBox);
    m_timeGroup = new QButtonGroup(this);
    // The position in this array becomes the button id and so the stored timeType: 0 first login
    // of the day, 1 each login, 2 given times. Reordering the entries would change the meaning of
    // saved records.
    const struct { int id; const char16_t *text; } times[] = {{1206, u"每天第一次登录"}, {1208, u"每次登录"}, {1209, u"如下时间"}};
    for (int i = 0; i < 3; ++i) {
        auto *r = static_cast<QRadioButton *>(named(new QRadioButton(QString::fromUtf16(times[i].text), timeBox), times[i].id));
        m_timeGroup->addButton(r, i);
        tl->addWidget(r, i, 0);
    }
    // Row 2 puts the edit beside the radio button for given times, which the loop placed in the
    // grid row equal to its id.
    tl->addWidget(named(new QLineEdit(timeBox), 1212), 2, 1);
    SetTimeType(0);

    auto *dateBox = new QGroupBox(QStringLiteral("提醒日期"), this);
    auto *dl = new QGridLayout(dateBox);
    m_dateGroup = new QButtonGroup(this);
    // As with the times, the position is the stored dateType. The inputs added below rely on it
    // too: the date sits in row 2, the weekdays in row 3 and the days of the month in row 4.
    const struct { int id; const char16_t *text; } dates[] = {
        {1211, u"每天"}, {1053, u"仅一次"}, {1054, u"指定日期"}, {1055, u"每周的周"}, {1207, u"每月的"}};
    for (int i = 0; i < 5; ++i) {
        auto *r = static_cast<QRadioButton *>(named(new QRadioButton(QString::fromUtf16(dates[i].text), dateBox), dates[i].id));
        m_dateGroup->addButton(r, i);
        dl->addWidget(r, i, 0);
    }
    m_date = static_cast<QDateEdit *>(named(new QDateEdit(kp::Now().date(), dateBox), 1140));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    dl->addWidget(m_date, 2, 1);
    dl->addWidget(named(new QLineEdit(dateBox), 1204), 3, 1);
    dl->addWidget(named(new QLineEdit(dateBox), 1205), 4, 1);
    dl->addWidget(new QLabel(QStringLiteral("日"), dateBox), 4, 2);
    SetDateType(0);

    auto *cdtnBox = new QGroupBox(QStringLiteral("提醒条件"), this);
    auto *cl = new QHBoxLayout(cdtnBox);
    cl->addWidget(new QLabel(QStringLiteral("当"), cdtnBox));
    cl->addWidget(named(new QComboBox(cdtnBox), 1168), 2);
    cl->addWidget(new QLabel(QStringLiteral("中的"), cdtnBox));
    cl->addWidget(named(new QComboBox(cdtnBox), 1108), 2);
    cl->addWidget(named(new QComboBox(cdtnBox), 1109), 1);
    cl->addWidget(named(new QLineEdit(cdtnBox), 1110), 2);

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("事务类型："), this), 0, 0);
    form->addWidget(type, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("状态："), this), 0, 2);
    form->addWidget(status, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("提醒内容："), this), 1, 0);
    form->addWidget(text, 1, 1, 1, 3);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(timeBox);
    boxes->addWidget(dateBox);

    auto *listBox = new QGroupBox(QStringLiteral("已设置事务列表"), this);
    auto *ll = new QVBoxLayout(listBox);
    m_list = new CAdvListCtrl(listBox);
    m_list->setObjectName(QStringLiteral("1056"));
    m_list->SetDlgCtrlID(1056);
    // The columns must keep the order of the cells from RowCells. The list has a row number in
    // front, so transID is column 1, which is where the other methods read the id of a row.
    const _st_AdvLCColsInfo cols[] = {
        cfgColumn(u"事务编号", "transID", 100, "center"), cfgColumn(u"类型", "transType", 90, "left"),
        cfgColumn(u"状态", "transStatus", 40, "center"), cfgColumn(u"提醒内容", "tipCtnt", 130, "left"),
        cfgColumn(u"提醒时间", "time", 160, "left"),     cfgColumn(u"提醒日期", "date", 120, "left"),
        cfgColumn(u"数据表格", "table", 90, "left"),     cfgColumn(u"字段", "field", 80, "left"),
        cfgColumn(u"匹配方式", "matchWay", 70, "left"),  cfgColumn(u"匹配目标", "matchObj", 80, "left")};
    m_list->Init(cols, 10, 1);
    m_list->SetRowHeight(16);
    m_list->SetSortAttr(0);
    ll->addWidget(m_list);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const struct { int id; const char16_t *text; } specs[] = {
        {1037, u"添加(&A)"}, {1038, u"删除(&D)"}, {519, u"修改(&M)"}, {1044, u"预览(&P)"}, {2, u"退出(&Q)"}};
    for (const auto &s : specs) {
        auto *b = static_cast<QPushButton *>(named(new QPushButton(QString::fromUtf16(s.text), this), s.id));
        // Otherwise Enter in one of the line edits could press a button, for instance the one that
        // adds a record.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(boxes);
    root->addWidget(cdtnBox);
    root->addWidget(listBox, 1);
    root->addLayout(buttons);

    connect(static_cast<QPushButton *>(Ctrl(1037)), &QPushButton::clicked, this, &CDlgRemindCfg::OnAdd);
    connect(static_cast<QPushButton *>(Ctrl(1038)), &QPushButton::clicked, this, &CDlgRemindCfg::OnDelete);
    connect(static_cast<QPushButton *>(Ctrl(519)), &QPushButton::clicked, this, &CDlgRemindCfg::OnModify);
    connect(static_cast<QPushButton *>(Ctrl(1044)), &QPushButton::clicked, this, &CDlgRemindCfg::OnPreview);
    connect(static_cast<QPushButton *>(Ctrl(2)), &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes only from a choice made by the user. Setting an index in code
    // does not raise it, which is why LoadRecord calls these three handlers itself.
    connect(type, &QComboBox::activated, this, &CDlgRemindCfg::OnTypeChanged);
    connect(Combo(1168), &QComboBox::activated, this, &CDlgRemindCfg::OnDOChanged);
    connect(Combo(1108), &QComboBox::activated, this, &CDlgRemindCfg::OnFieldChanged);
    // A click that leaves no row selected keeps the form as it is.
    connect(m_list, &CAdvListCtrl::clickNotify, this, [this] {
        const int row = m_list->GetSelectedItem();
        if (row >= 0)
            LoadRecord(m_list->GetItemText(row, 1));
    });
    resize(900, 640);

    // The data objects the user may watch.
    const quint32 n = KP_GetDOCount();
    // Starts at 1 because 0 stands for no object, as in the result of FindDOByCaption. The number
    // is kept as item data for OnDOChanged, while records refer to an object by its caption.
    for (quint32 d = 1; d < n; ++d) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(d);
        if (!va || !(va->viewKind == 0 || va->viewKind == 1 || va->viewKind == 2 || va->viewKind == 4) || HasNoRemindAccess(d))
            continue;
        Combo(1168)->addItem(va->caption, d);
    }
    Combo(1168)->setCurrentIndex(-1);
}

// Builds the eleven cells of a row, the number first. That number is the item count plus one, so
// it is right only for a row about to be appended: with 5 rows it gives 6. OnModify therefore
// leaves out the first two cells.
QStringList CDlgRemindCfg::RowCells(const _stRemindRec &r, bool modifying) const
{
    return {QString::number(m_list->GetItemCount() + 1), r.transId, RemindTypeCaptions().value(r.transType),
            RemindStatusCaptions().value(r.transStatus), r.tipCtnt, timeText(r), dateText(r, modifying), r.title, r.field,
            r.matchWay, r.matchObj};
}

// Copies the user's records out of the recordset first, then corrects them, filters them and adds
// them as rows, and finally opens one of them in the form.
void CDlgRemindCfg::LoadList(const QString &select)
{
    QList<_stRemindRec> rows;
    {
        CKpRs rs;
        if (rs.GetRs(QStringLiteral("select * from _tq_remindTrans where userId='%1' ").arg(q(g_strCurrUserID)))) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                _stRemindRec r;
                FillRemindRec(rs, r);
                rows << r;
            }
        }
    }
    for (_stRemindRec &r : rows) {
        // Values out of range are shown as type 0; the table itself is not changed. This has to
        // come before the test of transType below, so that a record with type 5 is treated as a
        // condition and has its data object checked too.
        if (r.transType > 1)
            r.transType = 0;
        if (r.transStatus > 1)
            r.transStatus = 0;
        if (r.timeType > 2)
            r.timeType = 0;
        if (r.dateType > 4)
            r.dateType = 0;
        if (r.transType == 0) {
            const quint32 d = FindDOByCaption(r.title);
            // A condition whose object no longer exists under that caption, or which the user may
            // not watch, gets no row but stays in the table.
            if (!d || HasNoRemindAccess(d))
                continue;
        }
        m_list->AddRow(RowCells(r, false), r.transId);
    }
    // With no rows there is nothing to load, and the form keeps the blank state left by BuildUi.
    if (m_list->GetItemCount() == 0)
        return;
    // Row 0 is the fallback when no id equals select.
    int row = 0;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (m_list->GetItemText(i, 1) == select)
            row = i;
    m_list->SetSelectedItem(quint32(row), 1);
    m_list->scrollTo(m_list->model()->index(row, 0));
    LoadRecord(m_list->GetItemText(row, 1));
    m_list->setFocus();
}

// Index 0 is the condition type. For the other type, or with none chosen, the condition controls
// are disabled and emptied; switching back enables them but does not restore what they held.
void CDlgRemindCfg::OnTypeChanged()
{
    const bool cdtn = Combo(1202)->currentIndex() == 0;
    for (int id : {1168, 1108, 1109, 1110})
        Ctrl(id)->setEnabled(cdtn);
    if (!cdtn) {
        Combo(1168)->setCurrentIndex(-1);
        Combo(1108)->clear();
        Combo(1109)->clear();
        Edit(1110)->clear();
    }
}

// Both dependent combos are emptied before the object is checked, so a failed load cannot leave
// fields of the previous object on offer. With nothing selected the item data converts to 0 and
// the method stops there.
void CDlgRemindCfg::OnDOChanged()
{
    QComboBox *fields = Combo(1108);
    fields->clear();
    Combo(1109)->clear();
    const quint32 doid = Combo(1168)->currentData().toUInt();
    if (!doid || !KP_CoreEnsureDOLoaded(doid))
        return;
    // The data type travels with each caption, because FieldType reads it from the selected item.
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next)
        if (offeredField(f))
            fields->addItem(f->fldCNName, f->dataType);
    fields->setCurrentIndex(-1);
}

// Offers only the match ways that suit the class of the chosen field's type, so it has to run
// again whenever the field changes.
void CDlgRemindCfg::OnFieldChanged()
{
    QComboBox *ways = Combo(1109);
    ways->clear();
    if (Combo(1108)->currentIndex() < 0)
        return;
    for (int i : GetMatchWaysOfClass(GetQryTypeClass(FieldType())))
        ways->addItem(GetMatchWay(i).caption);
    ways->setCurrentIndex(-1);
}

QString CDlgRemindCfg::FieldType() const
{
    return Combo(1108)->currentData().toString();
}

// Fills the form from the table and not from the list cells, which hold display texts. It is also
// the way LoadList opens its first record.
void CDlgRemindCfg::LoadRecord(const QString &transId)
{
    // Three of these edits are filled below only for particular types, so without this the
    // weekdays of the previous record would remain beside a daily one.
    for (int id : {1165, 1110, 1204, 1205, 1212})
        Edit(id)->clear();
    _stRemindRec r;
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select * from _tq_remindTrans where transId='%1'").arg(q(transId))) || rs.IsEOF()) {
            KP_AfxMessageBox(QStringLiteral("未找到指定事务的相关信息！"), MB_ICONINFORMATION);
            return;
        }
        FillRemindRec(rs, r);
    }
    Combo(1202)->setCurrentIndex(r.transType > 1 ? 0 : r.transType);
    // Must follow the choice of type: it enables the condition controls for type 0 and empties
    // them for type 1.
    OnTypeChanged();
    if (Combo(1202)->currentIndex() == 0) {
        // Each step fills the combo that the next one searches: the object gives the fields and
        // the field gives the match ways. A caption that is not found selects nothing, and
        // CheckCondition will then ask for it.
        Combo(1168)->setCurrentIndex(Combo(1168)->findText(r.title));
        OnDOChanged();
        Combo(1108)->setCurrentIndex(Combo(1108)->findText(r.field));
        OnFieldChanged();
        Combo(1109)->setCurrentIndex(Combo(1109)->findText(r.matchWay));
        Edit(1110)->setText(r.matchObj);
    }
    Combo(1213)->setCurrentIndex(r.transStatus > 1 ? 0 : r.transStatus);
    Edit(1165)->setText(r.tipCtnt);
    SetDateType(r.dateType > 4 ? 0 : r.dateType);
    // Only the input that belongs to the stored date type is filled; for the other types the date
    // box keeps its previous value.
    if (r.dateType == 2)
        m_date->setDate(QDate::fromString(r.remDate, QStringLiteral("yyyy-MM-dd")));
    else if (r.dateType == 3)
        Edit(1204)->setText(r.remDay);
    else if (r.dateType == 4)
        Edit(1205)->setText(r.remMonth);
    SetTimeType(r.timeType > 2 ? 0 : r.timeType);
    if (r.timeType == 2)
        Edit(1212)->setText(r.remTime);
}

// Returns 1 if the form may be saved. The length limits apply to the text as typed, before
// ReadForm normalises it, and also to inputs that the chosen type does not use: 40 characters in
// the weekday box are refused even for a daily reminder.
int CDlgRemindCfg::CheckForm()
{
    const QString text = Edit(1165)->text();
    if (text.isEmpty())
        return refuse(QStringLiteral("请输入提醒内容！"), Edit(1165));
    if (Combo(1202)->currentIndex() < 0)
        return refuse(QStringLiteral("请选择事务类型！"), Combo(1202));
    if (Combo(1213)->currentIndex() < 0)
        return refuse(QStringLiteral("请选择事务状态！"), Combo(1213));
    // 49 characters pass and 50 are refused; the other limits below work in the same way.
    if (text.size() >= 50)
        return refuse(QStringLiteral("提醒内容不能超过49个字符！"), Edit(1165));
    if (Edit(1110)->text().size() >= 64)
        return refuse(QStringLiteral("提醒条件中的匹配目标不能超过%1个字符！").arg(63), Edit(1110));
    if (Edit(1204)->text().size() >= 32)
        return refuse(QStringLiteral("每周日期设置不能超过31个字符！"), Edit(1204));
    if (Edit(1205)->text().size() >= 32)
        return refuse(QStringLiteral("每月日期设置不能超过31个字符！"), Edit(1205));
    if (Edit(1212)->text().size() >= 64)
        return refuse(QStringLiteral("时间设置不能超过63个字符！"), Edit(1212));
    return 1;
}

// Checks the condition part and returns 1 at once for a text reminder. It may rewrite the match
// object, so it has to run before ReadForm collects the values.
int CDlgRemindCfg::CheckCondition()
{
    if (Combo(1202)->currentIndex() != 0)
        return 1;
    for (int id : {1168, 1108, 1109})
        if (Combo(id)->currentIndex() < 0)
            return refuse(QStringLiteral("请设置完整的提醒条件！"), Combo(id));
    const QString type = FieldType();
    const QString way = Combo(1109)->currentText();
    QLineEdit *obj = Edit(1110);
    // "datetime" also begins with "date" and is excluded explicitly, so such fields do not go
    // through the date check.
    const bool dateField = type.startsWith(QLatin1String("endDate"))
                           || (type.startsWith(QLatin1String("date")) && !type.startsWith(QLatin1String("datetime")));
    // Only match ways whose caption contains “于” need a date. An empty object fails here, since it
    // is neither a date nor one of the expressions.
    if (dateField && way.contains(u'于')) {
        const QString v = obj->text();
        bool ok = QDate::fromString(v, QStringLiteral("yyyy-MM-dd")).isValid();
        // The three prefixes mark a date relative to today. The parser is called only to learn
        // whether the expression is valid; the values it returns are dropped.
        if (!ok && (v.startsWith(QStringLiteral("系统日期")) || v.startsWith(QStringLiteral("提前")) || v.startsWith(QStringLiteral("过后")))) {
            QString sign, unit;
            int count = 0, y = 0, m = 0, d = 0;
            QDateTime t;
            ok = CKpString::ParseSysDateAt(kp::Now(), v, sign, count, unit, &t, &y, &m, &d) != 0;
        }
        if (!ok)
            return refuse(QStringLiteral("提醒条件最后一栏的日期格式不正确，正确的格式为“YYYY-MM-DD”\n\n或者写成“系统日期”、“提前”或“过后”开头的表达式"), obj);
    }
    // Every number-class field: the match object's leading number.
    if (GetQryTypeClass(type) == 2 && !obj->text().isEmpty()) {
        QString num;
        if (!CKpString::GetValidNumPart(obj->text(), num, 0) || num.isEmpty())
            return refuse(QStringLiteral("提醒条件最后一栏的数值格式不正确"), obj);
        // The accepted number replaces the typed text, so the user sees what will be stored and
        // ReadForm picks it up. An empty object skips this check.
        obj->setText(num);
    }
    return 1;
}

// Collects the form into a record, leaving transId to the caller. With normalise set, the time,
// weekday and month texts are adjusted and written back to their edits, and 0 is returned if
// nothing remains. Without it the texts are taken as typed and the result is 1. The modifying flag
// changes only the wording of two messages.
int CDlgRemindCfg::ReadForm(_stRemindRec &r, bool normalise, bool modifying)
{
    r.transType = Combo(1202)->currentIndex();
    r.transStatus = Combo(1213)->currentIndex();
    r.tipCtnt = Edit(1165)->text();
    r.timeType = qMax(0, TimeType());
    r.dateType = qMax(0, DateType());
    // A text reminder is stored with empty condition columns, whatever the controls hold.
    if (r.transType == 1) {
        r.title.clear();
        r.field.clear();
        r.matchWay.clear();
        r.matchObj.clear();
    } else {
        r.title = Combo(1168)->currentText();
        r.field = Combo(1108)->currentText();
        r.matchWay = Combo(1109)->currentText();
        r.matchObj = Edit(1110)->text();
    }
    CKpCoreApi api;
    r.remTime.clear();
    // Texts that the chosen time or date type does not use stay empty in the record, so switching
    // from given times to each login drops the old times on saving.
    if (r.timeType == 2) {
        r.remTime = Edit(1212)->text();
        if (normalise) {
            api.AdjustTime(r.remTime, QStringLiteral(","));
            if (r.remTime.isEmpty())
                return refuse(modifying ? QStringLiteral("请输入正确的时间！") : QStringLiteral("请输入有效的时间内容！"), Edit(1212));
            Edit(1212)->setText(r.remTime);
        }
    }
    r.remDate = r.dateType == 2 ? m_date->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    r.remDay.clear();
    r.remMonth.clear();
    if (r.dateType == 3) {
        r.remDay = Edit(1204)->text();
        if (normalise) {
            api.AdjustWeek(r.remDay, QStringLiteral(","), 1);
            if (r.remDay.isEmpty())
                return refuse(QStringLiteral("请输入有效的每周内容！"), Edit(1204));
            Edit(1204)->setText(r.remDay);
        }
    } else if (r.dateType == 4) {
        r.remMonth = Edit(1205)->text();
        if (normalise) {
            api.AdjustMonth(r.remMonth, QStringLiteral(","));
            if (r.remMonth.isEmpty())
                return refuse(modifying ? QStringLiteral("请输入正确的每月内容！") : QStringLiteral("请输入有效的每月内容！"), Edit(1205));
            Edit(1205)->setText(r.remMonth);
        }
    }
    return 1;
}

// Saves the form as a new record, whichever row is selected. The three checks stop at the first
// failure, before a number is looked up or anything is written.
int CDlgRemindCfg::OnAdd()
{
    _stRemindRec r;
    if (!CheckForm() || !CheckCondition() || !ReadForm(r, true, false))
        return 0;
    // The next number: the largest of the user's digit-only tails, plus one.
    const QString prefix = g_strCurrUserID + u'-';
    qint64 last = 0;
    {
        CKpRs rs;
        // QString::arg leaves the double percent sign alone, and LIKE treats two wildcards as one.
        // The descending order is by text, where 9999 comes before 10000, so all rows are examined
        // rather than just the first.
        if (!rs.GetRs(QStringLiteral("select transId from _tq_remindTrans where transId like '%1-%%' order by transId desc").arg(q(g_strCurrUserID))))
            return refuse(QStringLiteral("保存失败！"), nullptr);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString id;
            rs.GetFldVal(short(0), id);
            // A user id containing an underscore or a percent sign acts as a pattern in LIKE and
            // could bring in rows of other users; these are dropped here.
            if (!id.startsWith(prefix))
                continue;
            const QString tail = id.mid(prefix.size());
            bool digits = !tail.isEmpty();
            for (QChar c : tail)
                digits = digits && c.isDigit() && c.unicode() < 128;
            // With the tails 0009, 0012 and 12a the result is 12, as the last one is not all
            // digits. A tail too long for 64 bits converts to 0 and does not count.
            if (digits)
                last = qMax(last, tail.toLongLong());
        }
    }
    // Pads to at least four digits: 12 leads to 0013, while 9999 leads to 10000 with five.
    r.transId = prefix + QStringLiteral("%1").arg(last + 1, 4, 10, QLatin1Char('0'));
    // The statement names no columns, so its fifteen values must follow the column order of the
    // table. The date is either a quoted literal or the bare word null, which is why its quotes
    // are not in the template.
    const QString sql = QStringLiteral("insert into _tq_remindTrans values ('%1',%2,%3,'%4',%5,'%6',%7,%8,'%9',")
                            .arg(q(r.transId))
                            .arg(r.transType)
                            .arg(r.transStatus)
                            .arg(q(r.tipCtnt))
                            .arg(r.timeType)
                            .arg(q(r.remTime))
                            .arg(r.dateType)
                            .arg(r.dateType == 2 ? QStringLiteral("'%1'").arg(r.remDate) : QStringLiteral("null"))
                            .arg(q(r.remDay))
                        + QStringLiteral("'%1','%2','%3','%4','%5','%6')")
                              .arg(q(r.remMonth), q(r.title), q(r.field), q(r.matchWay), q(r.matchObj), q(g_strCurrUserID));
    if (!g_pDataAgent || !g_pDataAgent->Execute(sql, 1))
        return refuse(QStringLiteral("保存失败！"), nullptr);
    m_list->AddRow(RowCells(r, false), r.transId);
    const int row = m_list->GetItemCount() - 1;
    // Leaves only the new row selected, so that a following change or preview applies to it.
    m_list->clearSelection();
    m_list->SetSelectedItem(quint32(row), 1);
    m_list->scrollToBottom();
    // Adding, modifying and deleting all end with this pair, reset first and check second, and
    // only once the database has accepted the change.
    ResetTimedRemind();
    CheckTimedRemind();
    KP_AfxMessageBox(QStringLiteral("保存成功！"), MB_ICONINFORMATION);
    return 1;
}

// Writes the form over the selected record. The id comes from the list, so the record keeps its
// id, and the owner is not part of the update.
int CDlgRemindCfg::OnModify()
{
    const int row = m_list->GetSelectedItem();
    if (row < 0)
        return refuse(QStringLiteral("请选中要修改的事务！\n\n提示：点击某项事务所在行以表示要修改该事务"), m_list);
    _stRemindRec r;
    r.transId = m_list->GetItemText(row, 1);
    if (!CheckForm() || !CheckCondition() || !ReadForm(r, true, true))
        return 0;
    const QString sql = QStringLiteral("update _tq_remindTrans set transType=%1,transStatus=%2,tipCtnt='%3',timeType=%4,remTime='%5',dateType=%6,remDate=%7,")
                            .arg(r.transType)
                            .arg(r.transStatus)
                            .arg(q(r.tipCtnt))
                            .arg(r.timeType)
                            .arg(q(r.remTime))
                            .arg(r.dateType)
                            .arg(r.dateType == 2 ? QStringLiteral("'%1'").arg(r.remDate) : QStringLiteral("null"))
                        + QStringLiteral("remDay='%1',remMonth='%2',title='%3',field='%4',matchWay='%5',matchObj='%6' where transId='%7'")
                              .arg(q(r.remDay), q(r.remMonth), q(r.title), q(r.field), q(r.matchWay), q(r.matchObj), q(r.transId));
    if (!g_pDataAgent || !g_pDataAgent->Execute(sql, 1))
        return refuse(QStringLiteral("修改失败！"), nullptr);
    const QStringList cells = RowCells(r, true);
    // Skips the row number and the id. RowCells computes the number for an appended row, which
    // would be wrong for this one.
    for (int c = 2; c <= 10; ++c)
        m_list->SetItemText(row, c, cells.at(c));
    ResetTimedRemind();
    CheckTimedRemind();
    KP_AfxMessageBox(QStringLiteral("修改成功！"), MB_ICONINFORMATION);
    return 1;
}

// Works on the ticked rows and ignores the selected one. The rows leave the list only after the
// database has deleted the records, so a failure leaves both ticks and rows in place.
int CDlgRemindCfg::OnDelete()
{
    QList<int> ticked;
    QStringList ids;
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        if (m_list->IsItemChecked(quint32(r))) {
            ticked << r;
            ids << QStringLiteral("'%1'").arg(q(m_list->GetItemText(r, 1)));
        }
    if (ticked.isEmpty())
        return refuse(QStringLiteral("请选择要删除的事务\n\n提示：要删除一项事务，需选中该事务前面的复选框"), nullptr);
    if (!g_pDataAgent
        || !g_pDataAgent->Execute(QStringLiteral("delete from _tq_remindTrans where transId in (%1)").arg(ids.join(u',')), 1))
        return refuse(QStringLiteral("删除失败！"), nullptr);
    // Goes from the bottom up, because removing a row shifts those below it: for rows 1 and 3,
    // deleting 1 first would move the other to 2.
    for (int k = int(ticked.size()) - 1; k >= 0; --k)
        m_list->DeleteRow(quint32(ticked.at(k)));
    ResetTimedRemind();
    CheckTimedRemind();
    KP_AfxMessageBox(QStringLiteral("删除成功！"), MB_ICONINFORMATION);
    return 1;
}

// Shows the form as it stands, including changes not yet saved; the selected row supplies only the
// id. The length limits of CheckForm are not applied, but CheckCondition may still rewrite a
// number in the match object.
int CDlgRemindCfg::OnPreview()
{
    const int row = m_list->GetSelectedItem();
    if (row < 0)
        return refuse(QStringLiteral("请选中要预览的事务！\n\n提示：点击某项事务所在行以表示要预览该事务"), m_list);
    if (Edit(1165)->text().isEmpty())
        return refuse(QStringLiteral("请输入提醒内容！"), Edit(1165));
    if (Combo(1202)->currentIndex() < 0)
        return refuse(QStringLiteral("请选择事务类型！"), Combo(1202));
    if (Combo(1213)->currentIndex() < 0)
        return refuse(QStringLiteral("请选择事务状态！"), Combo(1213));
    if (!CheckCondition())
        return 0;
    // Starting from a blank record keeps values of an earlier preview out. CDlgRemind stores only
    // a pointer, so the record must last as long as that dialog.
    m_rec = _stRemindRec();
    m_rec.transId = m_list->GetItemText(row, 1);
    // Without normalising, ReadForm cannot fail, so its result is not needed. Times and days
    // appear exactly as typed.
    ReadForm(m_rec, false, false);
    if (s_previewShower) {
        s_previewShower(m_rec);
        return 1;
    }
    // The second argument hides the settings button, since this settings dialog is already open
    // behind the preview.
    CDlgRemind dlg(&m_rec, true, this);
    dlg.exec();
    return 1;
}
