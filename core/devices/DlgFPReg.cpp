/*
 * Shows the persons of the table named by the parameter block as an editable grid of card and
 * fingerprint numbers, and writes them back. The constructor builds the widgets, then OnInitDialog
 * sets up columns, hook and rows from the parameters. Numbers enter through cell edits, which the
 * hook reports, or through OnCardRead; both raise m_modified, which SaveRegistration and reject
 * consult. SaveRegistration validates, checks uniqueness and updates inside one transaction, and
 * OnUpload runs it before sending anything to the attendance machine. Whether a fingerprint field
 * is configured decides which columns, widgets and checks take part.
 */
#include "core/devices/DlgFPReg.h"

#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/devices/FPRegParam.h"
#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpFonts.h"
#include "platform/win/MessageBoxService.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

// Zero doubles as "no number": an empty cell and "0" both return true with *number 0, so callers
// test for a value above 0 separately. On false *number is also 0.
bool KP_ParseCardNumber(const QString &text, quint32 *number)
{
    const QString t = text.trimmed();
    *number = 0;
    if (t.isEmpty())
        return true;
    // Ten digits at most keep the conversion below from overflowing: the largest match,
    // 9999999999, fits 64 bits and is then refused by the 32-bit limit, while 4294967295 still
    // passes. Signs, decimals and inner blanks fail here.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(t).hasMatch())
        return false;
    const qulonglong n = t.toULongLong();
    if (n > 0xFFFFFFFFull)
        return false;
    *number = quint32(n);
    return true;
}

// Does not judge the new text; wrong numbers are refused later by SaveRegistration. An edit that
// leaves the text unchanged does not mark the dialog modified.
int CFPRegHooker::OnEditCellValChg(int row, int col, QString &text)
{
    if (!m_pList || !m_pDlg)
        return 1;
    if (m_pList->GetItemText(row, col) != text) {
        m_pDlg->SetModified(true);
        quint32 n = 0;
        // A valid non-zero number is shown normalised, so "00123" appears as 123; other text,
        // including an empty cell, is shown as typed.
        m_pDlg->ShowNumber(col, KP_ParseCardNumber(text, &n) && n ? QString::number(n) : text);
    }
    return 1;
}

namespace {

// The row alone selected and scrolled into view.
void fpRegSelect(CAdvListCtrl *list, int row)
{
    list->clearSelection();
    list->SetSelectedItem(quint32(row), 1);
}

// A cleared number is stored as NULL rather than 0. The uniqueness queries skip both forms, so
// persons without a number never collide.
QString fpRegNumberSql(quint32 n)
{
    return n < 1 ? QStringLiteral("NULL") : QString::number(n);
}

} // namespace

// The order matters: OnInitDialog fills the labels, list and buttons that BuildUi creates. The
// parameter block is kept by pointer, not copied, so it must outlive the dialog; it may be null,
// which leaves an empty list.
CDlgFPReg::CDlgFPReg(_st_FPRegParam *param, QWidget *parent) : CAttDlgBase(parent), m_param(param)
{
    setObjectName(QStringLiteral("CDlgFPReg"));
    setWindowTitle(QStringLiteral("卡号与指纹登记"));
    if (m_param)
        m_param->CutToWidths();
    m_zkem = new CZkem1(this);
    BuildUi();
    OnInitDialog();
}

// The list is a child widget, deleted by the QWidget destructor after this class's members are
// gone. The hook is detached here so that the list does not keep a pointer to the destroyed
// m_hooker.
CDlgFPReg::~CDlgFPReg()
{
    m_zkem->Close();
    m_list->RegHooker(nullptr);
}

// The one switch between card-only and card-and-fingerprint mode. List column 4 exists only when
// this is true, so code reading that column depends on it.
bool CDlgFPReg::HasFpColumn() const
{
    return m_param && !m_param->fpField.isEmpty();
}

// Control IDs double as object names; Field and Button look the widgets up by these numbers, so an
// ID changed here must change at its uses too.
void CDlgFPReg::BuildUi()
{
    const QFont big = BigFont();
    auto label = [&](int id, const QString &text, bool large) { return AddLabel(id, text, large ? &big : nullptr); };
    auto button = [&](int id, const QString &text) { return AddButton(id, text); };
    m_frame = new QGroupBox(QStringLiteral("人员列表"), this);
    m_frame->setObjectName(QStringLiteral("1261"));
    auto *fl = new QVBoxLayout(m_frame);
    m_list = new CAdvListCtrl(m_frame);
    m_list->setObjectName(QStringLiteral("1056"));
    m_list->SetDlgCtrlID(1056);
    fl->addWidget(m_list);
    connect(m_list, &QAbstractItemView::clicked, this, &CDlgFPReg::OnListClick);

    auto *fields = new QGridLayout;
    const struct
    {
        int label, value;
        const char16_t *text;
    } rows[4] = {{1243, 1244, u"编号："}, {1245, 1246, u"姓名："}, {1271, 1272, u"卡号："}, {1247, 1248, u"指纹编号："}};
    // Each grid line pairs a caption with a value label. The value labels start empty and are
    // filled by ShowRow and ShowNumber.
    for (int i = 0; i < 4; ++i) {
        fields->addWidget(label(rows[i].label, QString::fromUtf16(rows[i].text), true), i, 0, Qt::AlignRight);
        QLabel *v = label(rows[i].value, QString(), true);
        v->setMinimumWidth(260);
        fields->addWidget(v, i, 1);
    }
    m_combo = new CAdvComboBox(this);
    m_combo->setObjectName(QStringLiteral("1249"));
    fields->addWidget(label(1264, QStringLiteral("指纹考勤机："), false), 4, 0, Qt::AlignRight);
    fields->addWidget(m_combo, 4, 1);
    fields->setRowStretch(5, 1);

    auto *middle = new QHBoxLayout;
    middle->addWidget(m_frame, 3);
    middle->addLayout(fields, 2);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(label(1106, QString(), false), 1);
    bottom->addWidget(button(525, QStringLiteral("导入数据(&I)")));
    bottom->addWidget(button(519, QStringLiteral("保存数据(&S)")));
    bottom->addWidget(button(1250, QStringLiteral("保存并上传指纹数据(&U)")));
    bottom->addWidget(button(520, QStringLiteral("帮助")));
    bottom->addWidget(button(2, QStringLiteral("退出(&Q)")));

    auto *root = new QVBoxLayout(this);
    root->addLayout(middle, 1);
    root->addLayout(bottom);

    connect(Button(519), &QPushButton::clicked, this, &CDlgFPReg::OnSave);
    connect(Button(1250), &QPushButton::clicked, this, &CDlgFPReg::OnUpload);
    connect(Button(520), &QPushButton::clicked, this, &CDlgFPReg::OnHelp);
    connect(Button(2), &QPushButton::clicked, this, &CDlgFPReg::reject);
    resize(900, 560);
}

// Any column other than 3 goes to the fingerprint label.
void CDlgFPReg::ShowNumber(int col, const QString &text)
{
    if (QLabel *l = Field(col == 3 ? 1272 : 1248))
        l->setText(text);
}

void CDlgFPReg::OnInitDialog()
{
    // With no parameter block an empty one stands in, so the captions and columns below can be
    // built without further null checks.
    const _st_FPRegParam empty;
    const _st_FPRegParam &p = m_param ? *m_param : empty;
    const bool fp = HasFpColumn();
    Button(525)->hide();
    if (!p.personKind.isEmpty()) {
        setWindowTitle(QStringLiteral("%1%2").arg(p.personKind, fp ? QStringLiteral("卡号与指纹登记") : QStringLiteral("卡号登记")));
        m_frame->setTitle(QStringLiteral("%1列表").arg(p.personKind));
    }
    Field(1243)->setText(KP_AttCaptionLabel(p.idCaption, QStringLiteral("编号：")));
    Field(1245)->setText(p.nameCaption.left(2) + QStringLiteral("："));
    // These become list columns 1 to 3, and the fingerprint column 4; cell 0 of a row holds its
    // running number. The fixed indices 2, 3 and 4 used elsewhere rely on this order.
    QList<_st_AdvLCColsInfo> cols{
        KP_AttColumn(p.idCaption, p.idField, p.idWidth > 0 ? p.idWidth : 130, "center"),
        p.nameWidth ? KP_AttColumn(p.nameCaption, p.nameField, p.nameWidth, "left") : KP_AttColumn(p.nameCaption, p.nameField, 60, "center"),
        KP_AttColumn(QStringLiteral("卡号"), p.cardField, 90, "center")};
    if (fp)
        cols << KP_AttColumn(QStringLiteral("指纹编号"), p.fpField, 90, "center");
    m_list->Init(cols.constData(), quint16(cols.size()), 0);
    m_list->SetRowHeight(16);
    m_list->SetSortAttr(0);
    _st_AdvLCEditAttr edit;
    edit.editKind = 1;
    m_list->SetColEditAttr(3, edit);
    if (fp) {
        m_list->SetColEditAttr(4, edit);
        LoadAttMachines(&m_machines, m_combo);
    } else {
        // Without a fingerprint field, the fingerprint labels, the machine choice and the upload
        // button are hidden, and the machines are not loaded.
        for (int id : {1247, 1248, 1264})
            Field(id)->hide();
        m_combo->hide();
        Button(1250)->hide();
    }
    m_hooker = std::make_unique<CFPRegHooker>(this);
    m_hooker->m_pList = m_list;
    m_list->RegHooker(m_hooker.get());
    LoadPersons();
    if (m_list->GetItemCount() > 0)
        fpRegSelect(m_list, 0);
    // Row -1 clears the value labels when the table gave no persons.
    ShowRow(m_list->GetItemCount() > 0 ? 0 : -1);
}

void CDlgFPReg::LoadPersons()
{
    if (!m_param)
        return;
    const _st_FPRegParam &p = *m_param;
    // The word "where" is added only when the condition has text, so a blank condition lists the
    // whole table.
    const QString where = p.listCondition.trimmed().isEmpty() ? QString() : QStringLiteral("where");
    const QString cdtn = where.isEmpty() ? QString() : p.listCondition;
    const QString sql = HasFpColumn()
        ? QStringLiteral("select [%1] as kpRowID,[%2],[%3],[%4],[%5] from [%6] %7 %8")
              .arg(p.idField, p.idField, p.nameField, p.cardField, p.fpField, p.tableName, where, cdtn)
        : QStringLiteral("select [%1] as kpRowID,[%2],[%3],[%4] from [%5] %6 %7")
              .arg(p.idField, p.idField, p.nameField, p.cardField, p.tableName, where, cdtn);
    CKpRs rs;
    if (!rs.GetRs(sql))
        return;
    // Field 0 is the ID under the alias kpRowID and becomes the row's key; the display fields
    // start at 1. Since cells already holds the row number, field i lands in list column i, for
    // example the card field 4 minus the alias offset is not needed: [%4] is field 3 and column 3.
    const int n = rs.GetFldCount();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList cells{QString::number(m_list->GetItemCount() + 1)};
        QString key;
        rs.GetFldVal(short(0), key);
        for (int i = 1; i < n; ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
            cells << v;
        }
        m_list->AddRow(cells, key);
    }
}

// A row outside the list, such as the -1 of an empty selection, blanks the labels.
void CDlgFPReg::ShowRow(int row)
{
    const bool any = row >= 0 && row < m_list->GetItemCount();
    Field(1244)->setText(any ? m_list->GetItemText(row, 1) : QString());
    Field(1246)->setText(any ? m_list->GetItemText(row, 2) : QString());
    Field(1272)->setText(any ? m_list->GetItemText(row, 3) : QString());
    if (HasFpColumn())
        Field(1248)->setText(any ? m_list->GetItemText(row, 4) : QString());
}

void CDlgFPReg::OnListClick()
{
    ShowRow(m_list->GetSelectedItem());
}

// Stores the number in the selected row and moves to the next, so a stack of cards can be
// registered in list order. With no selection it starts at the first row. Nothing reaches the
// database until a save.
void CDlgFPReg::OnCardRead(unsigned number)
{
    const int count = m_list->GetItemCount();
    if (count == 0)
        return;
    int row = m_list->GetSelectedItem();
    if (row < 0) {
        row = 0;
        fpRegSelect(m_list, 0);
        ShowRow(0);
    }
    quint32 old = 0;
    // Only an existing valid number above 0 asks for confirmation; empty, 0 or unreadable text is
    // overwritten directly. No is the default button, so Enter keeps the old number.
    if (KP_ParseCardNumber(m_list->GetItemText(row, 3), &old) && old > 0) {
        // Both numbers unsigned, as the reader gives them.
        const QString q = QStringLiteral("第 %1 行的“%2”已有设置卡号 %3 ，是否用当前刷卡的卡号 %4 代替原卡号？")
                              .arg(row + 1)
                              .arg(m_list->GetItemText(row, 2))
                              .arg(old)
                              .arg(number);
        if (KP_AfxMessageBox(q, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) != IDYES)
            return;
    }
    m_list->SetItemText(row, 3, QString::number(number));
    m_modified = true;
    // After the last row the selection stays there, so the next card read would ask about
    // replacing the number just stored.
    if (row + 1 < count) {
        fpRegSelect(m_list, row + 1);
        ShowRow(row + 1);
    } else {
        ShowRow(row);
    }
}

// Returns 0, the failure result of SaveRegistration, so callers can return it directly. A row of
// -1 means the message belongs to no particular row and the selection stays.
int CDlgFPReg::Refuse(const QString &text, int row)
{
    KP_AfxMessageBox(text, MB_ICONINFORMATION);
    if (row >= 0) {
        fpRegSelect(m_list, row);
        ShowRow(row);
    }
    return 0;
}

// Works in four stages: parse all rows, compare them with each other, compare them with the
// database, then update. fpOnly leaves card numbers out of the checks and the update, cardOnly
// leaves fingerprint numbers out, and a missing fingerprint field forces cardOnly.
int CDlgFPReg::SaveRegistration(int showMessage, int fpOnly, int cardOnly)
{
    if (!m_param)
        return 0;
    const _st_FPRegParam &p = *m_param;
    const bool fpCol = HasFpColumn();
    if (!fpCol)
        cardOnly = 1;
    const QString word = cardOnly ? QStringLiteral("卡号") : fpOnly ? QStringLiteral("指纹编号") : QStringLiteral("卡号与指纹编号");
    const int count = m_list->GetItemCount();
    struct Row
    {
        QString id, name;
        quint32 card = 0, fp = 0;
    };
    QList<Row> rows;
    SetStatus(QStringLiteral("现在验证每行的%1").arg(word));
    for (int r = 0; r < count; ++r) {
        SetStatus(QStringLiteral("正在验证第 %1 行的%2是不是正整数").arg(r + 1).arg(word));
        Row row;
        row.id = m_list->GetRowID(r);
        row.name = m_list->GetItemText(r, 2);
        // A cell that is neither empty nor a whole number in the reader's range is refused.
        if (!fpOnly && !KP_ParseCardNumber(m_list->GetItemText(r, 3), &row.card))
            return Refuse(QStringLiteral("卡号必须是正整数，请重新填写第 %1 行的卡号！").arg(r + 1), r);
        if (!cardOnly && !KP_ParseCardNumber(m_list->GetItemText(r, 4), &row.fp))
            return Refuse(QStringLiteral("指纹编号必须是正整数，请重新填写第 %1 行的指纹编号！").arg(r + 1), r);
        rows << row;
    }
    // Tested after the parsing above, so an invalid number is refused even when nothing was
    // modified.
    if (!m_modified) {
        SetStatus(QStringLiteral("未修改%1，保存成功").arg(word));
        if (showMessage)
            KP_AfxMessageBox(QStringLiteral("保存成功！"), MB_ICONINFORMATION);
        return 1;
    }
    // uniqueList is a flat list separated by "|", read in groups: table, ID field, name field,
    // card field and, unless cardOnly, fingerprint field. When it is blank, the person table
    // itself is the only group.
    QStringList names = p.uniqueList.split(u'|');
    if (p.uniqueList.trimmed().isEmpty()) {
        names = QStringList{p.tableName, p.idField, p.nameField, p.cardField};
        if (!cardOnly)
            names << p.fpField;
    }
    const int per = cardOnly ? 4 : 5;
    // IDs of the listed persons, in lower case so that the later lookup ignores case.
    QSet<QString> listed;
    for (const Row &r : rows)
        listed.insert(r.id.toLower());
    SetStatus(QStringLiteral("现在保存每行的%1").arg(word));
    // The checks and the writes in one transaction: a failure writes nothing.
    if (!g_pDataAgent->BeginTrans())
        return Refuse(QStringLiteral("未能启动事务，保存失败！"), -1);
    // Rolls back before the message box opens, so the transaction does not stay open while the
    // user reads. An empty text fails without a message from here.
    auto fail = [&](const QString &text, int row) {
        g_pDataAgent->RollbackTrans();
        return text.isEmpty() ? 0 : Refuse(text, row);
    };
    for (int n = 0; n < rows.size(); ++n) {
        const Row &r = rows[n];
        // A number outside the chosen mode counts as 0, which the comparisons and queries below
        // skip.
        const quint32 c = fpOnly ? 0 : r.card, f = cardOnly ? 0 : r.fp;
        if (c == 0 && f == 0)
            continue;
        SetStatus(QStringLiteral("正在验证第 %1 行的%2").arg(n + 1).arg(word));
        // Looking only at later rows still covers each pair once. If rows 2 and 5 both hold 1001,
        // the match is found while checking row 2, and row 5 is selected for correction.
        for (int m = n + 1; m < rows.size(); ++m) {
            if (c > 0 && rows[m].card == c)
                return fail(QStringLiteral("第 %1 行 %2 的卡号与第 %3 行 %4 的卡号相同，请修改后再保存！")
                                .arg(m + 1).arg(rows[m].name).arg(n + 1).arg(r.name), m);
            if (f > 0 && rows[m].fp == f)
                return fail(QStringLiteral("第 %1 行 %2 的指纹编号与第 %3 行 %4 的指纹编号相同，请修改后再保存！")
                                .arg(m + 1).arg(rows[m].name).arg(n + 1).arg(r.name), m);
        }
        // Steps one group at a time and ignores an incomplete tail: with per 5 and 10 names, g
        // takes 0 and 5; with 9 names, only 0.
        for (int g = 0; g + per <= names.size(); g += per) {
            const QString t = names[g].trimmed(), k = names[g + 1].trimmed(), nm = names[g + 2].trimmed(),
                          k2 = names[g + 3].trimmed(), k3 = per == 5 ? names[g + 4].trimmed() : QString();
            QStringList parts;
            if (c > 0 && !k2.isEmpty())
                parts << QStringLiteral("([%1] is not null and [%1]<>0 and [%1]=%2)").arg(k2).arg(c);
            if (f > 0 && !k3.isEmpty())
                parts << QStringLiteral("([%1] is not null and [%1]<>0 and [%1]=%2)").arg(k3).arg(f);
            if (parts.isEmpty())
                continue;
            // In the person table the row's own record must not count as a duplicate of itself. In
            // other tables the IDs are not compared, so each match there is a conflict.
            const bool own = t.compare(p.tableName, Qt::CaseInsensitive) == 0;
            QString sql = QStringLiteral("select [%1],[%2],[%3] from [%4] where (%5)").arg(k, nm, k2.isEmpty() ? k : k2, t, parts.join(QStringLiteral(" or ")));
            if (own)
                sql += QStringLiteral(" and [%1]<>'%2'").arg(k, CKpString::QuoteValue(r.id));
            CKpRs rs;
            if (!rs.GetRs(sql))
                return fail(QString(), -1);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString key, name, card;
                rs.GetFldVal(short(0), key);
                rs.GetFldVal(short(1), name);
                rs.GetFldVal(short(2), card);
                if (own && listed.contains(key.toLower()))
                    continue;   // its new numbers are the list's
                const quint32 doid = KP_FindDO(t);
                const _VIEW_ATTR_ *va = doid ? KP_GetViewAttr(doid) : nullptr;
                const QString caption = va ? va->caption : t;
                // The query joins both tests with "or", so the card value read back decides which
                // message fits; if it differs from c, the fingerprint number was the match.
                const bool sameCard = c > 0 && !k2.isEmpty() && card.trimmed().toULongLong() == c;
                return fail(sameCard ? QStringLiteral("第 %1 行 %2 的卡号与【%3】中 %4 的卡号相同，请修改后再保存！").arg(n + 1).arg(r.name, caption, name)
                                     : QStringLiteral("第 %1 行 %2 的指纹编号与【%3】中 %4 的指纹编号相同，请修改后再保存！").arg(n + 1).arg(r.name, caption, name),
                            n);
            }
        }
    }
    // Updates each listed row, not just the edited ones, once all checks have passed. Persons left
    // out by the list condition are not touched.
    for (const Row &r : rows) {
        SetStatus(QStringLiteral("正在保存“%1” 的%2").arg(r.id, word));
        QStringList sets;
        if (!fpOnly)
            sets << QStringLiteral("[%1]=%2").arg(p.cardField, fpRegNumberSql(r.card));
        if (!cardOnly)
            sets << QStringLiteral("[%1]=%2").arg(p.fpField, fpRegNumberSql(r.fp));
        const QString sql = QStringLiteral("update [%1] set %2 where [%3]='%4'")
                                .arg(p.tableName, sets.join(u','), p.idField, CKpString::QuoteValue(r.id));
        if (!g_pDataAgent->Execute(sql))
            return fail(QString(), -1);
    }
    if (!g_pDataAgent->CommitTrans())
        return Refuse(QStringLiteral("未能提交事务，保存失败！"), -1);
    // Cleared only after the commit, so a failed save still makes reject ask about the changes.
    m_modified = false;
    SetStatus(QStringLiteral("保存成功！"));
    if (showMessage)
        KP_AfxMessageBox(QStringLiteral("保存成功！"), MB_ICONINFORMATION);
    return 1;
}

void CDlgFPReg::OnSave()
{
    SaveRegistration(1, 0, HasFpColumn() ? 0 : 1);
}

// The numbers are saved first and a refused save stops the upload. From the connection on, both
// ways out of the loop enable the device again and close the connection.
void CDlgFPReg::OnUpload()
{
    if (m_machines.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("现在还没有配置考勤机信息\n\n请首先通过【考勤机信息】模块（在基本信息下）配置考勤机信息！"),
                         MB_ICONINFORMATION);
        return;
    }
    if (m_combo->currentIndex() < 0) {
        KP_AfxMessageBox(QStringLiteral("请首先选择当前指纹考勤机！"), MB_ICONINFORMATION);
        return;
    }
    if (!SaveRegistration(0, 1, 0))
        return;
    SetStatus(QStringLiteral("指纹编号已成功保存到数据库，现在连接考勤机，准备上传"));
    if (!ConnectAttMachine(m_machines, &m_device, m_zkem, m_combo)) {
        SetStatus(QStringLiteral("连接考勤机失败，未能上传"));
        return;
    }
    SetStatus(QStringLiteral("连接考勤机成功，现在开始上传"));
    m_zkem->Buzz(200);
    const int machine = m_device.machineNum;
    m_zkem->SetDeviceEnabled(machine, false);
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        fpRegSelect(m_list, r);
        quint32 fp = 0;
        // Rows without a fingerprint number are not sent. For the others the number serves as the
        // user's number on the machine and list column 2 as the name.
        if (!KP_ParseCardNumber(m_list->GetItemText(r, 4), &fp) || fp == 0)
            continue;
        SetStatus(QStringLiteral("正在上传第 %1 行的指纹编号").arg(r + 1));
        // The first failure ends the upload; users sent before it are not taken back, and the
        // failing row stays selected.
        if (!m_zkem->PutUser(machine, int(fp), m_list->GetItemText(r, 2), QString(), 0, true)) {
            ShowRow(r);
            const QString text = QStringLiteral("上传第 %1 行%2 的指纹编号失败！").arg(r + 1).arg(m_list->GetItemText(r, 2));
            SetStatus(text);
            KP_AfxMessageBox(text, MB_ICONINFORMATION);
            m_zkem->SetDeviceEnabled(machine, true);
            m_zkem->Close();
            return;
        }
    }
    m_zkem->SetDeviceEnabled(machine, true);
    m_zkem->Close();
    ShowRow(m_list->GetSelectedItem());
    SetStatus(QStringLiteral("上传成功！"));
    KP_AfxMessageBox(QStringLiteral("上传成功！"), MB_ICONINFORMATION);
}

void CDlgFPReg::OnHelp()
{
    KP_Help(m_param ? KP_FindDO(m_param->tableName) : 0, 15);
}

// Answering No closes and drops the changes. Answering Yes closes only if the save succeeds;
// otherwise the dialog stays open with the refused row to correct.
void CDlgFPReg::reject()
{
    if (m_modified) {
        const int a = KP_AfxMessageBox(QStringLiteral("信息已被修改，是否保存所做的修改？"), MB_ICONQUESTION | MB_YESNO);
        if (a == IDYES && !SaveRegistration(1, 0, HasFpColumn() ? 0 : 1))
            return;
    }
    QDialog::reject();
}
