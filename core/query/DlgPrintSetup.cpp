/*
 * Asks which tables, records and pages of a list or statistic to print and writes the answer into
 * the caller's _stStatPrintParam. A choice of one table or of two combined decides, through
 * RecomputeRecords, which record range is offered; CountNow turns that range into a page count,
 * which bounds the page range. m_countCurrent tells whether that count may still be used, and
 * OnFinish counts again when it may not. The block is updated while the user works, not only at
 * the end, so its values are meant for use only after the dialog was accepted.
 */
#include "core/query/DlgPrintSetup.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/DataDefine.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/DlgAdvPrintSetup.h"
#include "core/query/ListPrint.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
constexpr unsigned kInfo = 0x40;

QLineEdit *numberBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    // Nine digits at most: 999999999 still fits an int, so toInt can't overflow on typed text. An
    // empty box is allowed here and is caught later by Filled.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), e));
    e->setMaximumWidth(90);
    return e;
}
// A label whose mnemonic moves the focus to box.
QLabel *buddyLabel(const QString &text, QLineEdit *box)
{
    auto *l = new QLabel(text, box->parentWidget());
    l->setBuddy(box);
    return l;
}
}  // namespace

// The block stays the caller's and is used through the pointer, so it has to outlive the dialog.
CDlgPrintSetup::CDlgPrintSetup(QWidget *parent, _stStatPrintParam *pParam) : QDialog(parent), m_pParam(pParam)
{
    BuildUi();
    CDlgAdvPrintSetup::LoadSetup(m_pParam->setup);
}

CDlgPrintSetup::~CDlgPrintSetup() = default;

void CDlgPrintSetup::BuildUi()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_tableGroup = new QGroupBox(QStringLiteral("表格选项"), this);
    auto *tv = new QVBoxLayout(m_tableGroup);
    // Each pair of radio buttons gets its own group, so that the exclusive choice is tied to the
    // pair and not to the parent widget.
    auto *modes = new QButtonGroup(this);
    m_single = new QRadioButton(QStringLiteral("单一表格(&T)"), m_tableGroup);
    m_combo = new QRadioButton(QStringLiteral("表格组合(&U)"), m_tableGroup);
    modes->addButton(m_single);
    modes->addButton(m_combo);
    auto *mh = new QHBoxLayout;
    mh->addWidget(m_single);
    mh->addWidget(m_combo);
    tv->addLayout(mh);
    auto *th = new QHBoxLayout;
    for (int k = 0; k < 4; ++k) {
        m_table[k] = new QCheckBox(QStringLiteral("表%1").arg(k + 1), m_tableGroup);
        th->addWidget(m_table[k]);
        connect(m_table[k], &QCheckBox::clicked, this, [this, k] { OnTableClicked(k + 1); });
    }
    th->addStretch();
    tv->addLayout(th);
    top->addWidget(m_tableGroup);

    m_recGroup = new QGroupBox(QStringLiteral("表1的记录选项"), this);
    auto *rg = new QGridLayout(m_recGroup);
    auto *recs = new QButtonGroup(this);
    m_allRec = new QRadioButton(QStringLiteral("全部记录(&R)"), m_recGroup);
    m_someRec = new QRadioButton(QStringLiteral("指定记录(&S)"), m_recGroup);
    recs->addButton(m_allRec);
    recs->addButton(m_someRec);
    m_recFrom = numberBox(m_recGroup);
    m_recTo = numberBox(m_recGroup);
    m_count = new QPushButton(QStringLiteral("计算页面数量"), m_recGroup);
    m_count->setAutoDefault(false);
    rg->addWidget(m_allRec, 0, 0);
    rg->addWidget(m_someRec, 0, 1);
    rg->addWidget(buddyLabel(QStringLiteral("起始记录(&I)："), m_recFrom), 1, 0);
    rg->addWidget(m_recFrom, 1, 1);
    rg->addWidget(buddyLabel(QStringLiteral("结束记录(&J)："), m_recTo), 2, 0);
    rg->addWidget(m_recTo, 2, 1);
    rg->addWidget(m_count, 3, 0, 1, 2);
    root->addLayout(top);
    root->addWidget(m_recGroup);

    m_pageGroup = new QGroupBox(QStringLiteral("页面范围"), this);
    auto *pg = new QGridLayout(m_pageGroup);
    auto *pages = new QButtonGroup(this);
    m_allPages = new QRadioButton(QStringLiteral("全部页面(&P)"), m_pageGroup);
    m_somePages = new QRadioButton(QStringLiteral("指定页面(&Q)"), m_pageGroup);
    pages->addButton(m_allPages);
    pages->addButton(m_somePages);
    m_pageFrom = numberBox(m_pageGroup);
    m_pageTo = numberBox(m_pageGroup);
    pg->addWidget(m_allPages, 0, 0);
    pg->addWidget(m_somePages, 0, 1);
    pg->addWidget(buddyLabel(QStringLiteral("起始页面(&M)："), m_pageFrom), 1, 0);
    pg->addWidget(m_pageFrom, 1, 1);
    pg->addWidget(buddyLabel(QStringLiteral("结束页面(&N)："), m_pageTo), 2, 0);
    pg->addWidget(m_pageTo, 2, 1);
    root->addWidget(m_pageGroup);

    auto *bh = new QHBoxLayout;
    m_adv = new QPushButton(QStringLiteral("高级(&V)"), this);
    m_preview = new QPushButton(QStringLiteral("预览(&W)"), this);
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    bh->addWidget(m_adv);
    bh->addStretch();
    // m_adv is in the loop only for its auto-default setting; it was already added, left of the
    // stretch.
    for (QPushButton *b : {m_adv, m_preview, m_ok, m_cancel}) {
        b->setAutoDefault(false);
        if (b != m_adv)
            bh->addWidget(b);
    }
    m_ok->setDefault(true);
    root->addLayout(bh);

    // The handlers hang on clicked, which setChecked does not emit. OnSingle, OnCombo and
    // OnTableClicked can therefore tick buttons in code without setting each other off.
    connect(m_single, &QRadioButton::clicked, this, [this] { OnSingle(); });
    connect(m_combo, &QRadioButton::clicked, this, [this] { OnCombo(); });
    connect(m_allRec, &QRadioButton::clicked, this, [this] { OnAllRecords(); });
    connect(m_someRec, &QRadioButton::clicked, this, [this] {
        m_recFrom->setEnabled(true);
        m_recTo->setEnabled(true);
    });
    // textEdited fires for typing but not for setText, so a refresh by ShowRange does not mark a
    // fresh page count as stale.
    for (QLineEdit *e : {m_recFrom, m_recTo})
        connect(e, &QLineEdit::textEdited, this, [this] { m_countCurrent = false; });
    connect(m_count, &QPushButton::clicked, this, [this] { OnCountPages(); });
    connect(m_allPages, &QRadioButton::clicked, this, [this] { OnAllPages(); });
    connect(m_somePages, &QRadioButton::clicked, this, [this] {
        m_pageFrom->setEnabled(true);
        m_pageTo->setEnabled(true);
    });
    connect(m_adv, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    connect(m_preview, &QPushButton::clicked, this, [this] { OnFinish(1); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnFinish(0); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgPrintSetup::setVisible(bool visible)
{
    // Initialises on the first showing and not in the constructor, so what the caller puts into
    // the block in between still counts. A later showing keeps the state.
    if (visible && !m_inited)
        OnInitDialog();
    QDialog::setVisible(visible);
}

// Tables are numbered from 1, the array from 0. Null comes back for a number beyond m_tables or
// when the block has no lists; otherwise the array needs an entry for each of the m_tables tables.
CAdvListCtrl *CDlgPrintSetup::List(int table) const
{
    return m_pParam->lists && table >= 1 && table <= m_tables ? m_pParam->lists[table - 1] : nullptr;
}

// Table 1 is the data object itself, and tables 2 to 4 are its details: table 3 reads detailDO[1].
// 0 means that there is no such table.
quint32 CDlgPrintSetup::TableDO(int table) const
{
    if (table == 1)
        return quint32(m_pParam->doIndex);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(m_pParam->doIndex));
    return va && table >= 2 && table <= 4 ? va->detailDO[table - 2] : 0;
}

void CDlgPrintSetup::OnInitDialog()
{
    m_inited = true;
    _stStatPrintParam &p = *m_pParam;
    m_tables = 1;
    m_table[0]->setChecked(true);
    p.firstTable = p.lastTable = 1;
    p.pageFrom = p.pageTo = p.pageCount = 1;
    for (int k = 1; k < 4; ++k)
        m_table[k]->setVisible(false);
    quint32 captionDO = quint32(p.setup.doIndex);
    if (p.statView) {
        captionDO = quint32(p.doIndex);
        // Stops at the first missing detail, so the tables are numbered without gaps: with details
        // 12, 0, 15 m_tables becomes 2 and table 4 stays hidden.
        for (int k = 2; k <= 4 && TableDO(k) != 0; ++k) {
            m_table[k - 1]->setVisible(true);
            ++m_tables;
        }
        if (m_tables == 1) {
            m_tableGroup->setEnabled(false);
            m_combo->setEnabled(false);
            m_table[0]->setEnabled(false);
        }
    } else {
        m_tableGroup->setEnabled(false);
        m_single->setEnabled(false);
        m_combo->setEnabled(false);
        m_table[0]->setEnabled(false);
    }
    const _VIEW_ATTR_ *va = KP_GetViewAttr(captionDO);
    setWindowTitle(QStringLiteral("【%1】打印设置").arg(va ? va->caption : QString()));
    m_allPages->setChecked(true);
    m_pageFrom->setEnabled(false);
    m_pageTo->setEnabled(false);
    ShowRange();
    // Comes after m_tables and the tick on table 1 are set, since it reads both. It returns at
    // once when m_mode is already 1, so m_mode must hold another value before this first call.
    OnSingle();
    adjustSize();
}

// Counts the ticks among the first m_tables boxes and gives the lowest and highest ticked number:
// ticks on 2 and 4 give 2, lowest 2, highest 4. Without a tick both are 0. Either pointer may be
// null.
int CDlgPrintSetup::CountTicked(int *lowest, int *highest) const
{
    int n = 0, lo = 0, hi = 0;
    for (int k = 1; k <= m_tables; ++k) {
        if (!m_table[k - 1]->isChecked())
            continue;
        ++n;
        if (!lo)
            lo = k;
        hi = k;
    }
    if (lowest)
        *lowest = lo;
    if (highest)
        *highest = hi;
    return n;
}

// Tells whether the ticked tables can be printed in the current mode. A single table needs a list
// with at least one row; a combination needs exactly two ticks, and its rows are not looked at
// here.
bool CDlgPrintSetup::ChoiceUsable() const
{
    const int n = CountTicked();
    if (n == 0)
        return false;
    if (m_mode == 1) {
        // Reads lastTable and not the tick, so in single mode the callers set lastTable before
        // they ask.
        CAdvListCtrl *l = List(m_pParam->lastTable);
        return l && l->GetItemCount() > 0;
    }
    return n == 2;
}

void CDlgPrintSetup::ShowRange()
{
    const _stStatPrintParam &p = *m_pParam;
    m_recFrom->setText(QString::number(p.recFrom));
    m_recTo->setText(QString::number(p.recTo));
    m_pageFrom->setText(QString::number(p.pageFrom));
    m_pageTo->setText(QString::number(p.pageTo));
}

void CDlgPrintSetup::OnSingle()
{
    // A click on the mode already in force changes nothing, so the ranges entered so far survive
    // it.
    if (m_mode == 1)
        return;
    m_mode = 1;
    m_single->setChecked(true);
    _stStatPrintParam &p = *m_pParam;
    p.singleTable = 1;
    int lo = 0, hi = 0;
    CountTicked(&lo, &hi);
    for (QCheckBox *b : m_table)
        b->setChecked(false);
    // The lowest ticked table is the one kept: a combination of 2 and 3 becomes table 2 alone.
    // With nothing ticked it is table 1.
    const int table = lo ? lo : 1;
    m_table[table - 1]->setChecked(true);
    p.firstTable = p.lastTable = table;
    RecomputeRecords();
    for (QLineEdit *e : {m_recFrom, m_recTo, m_pageFrom, m_pageTo})
        e->setEnabled(false);
    m_allRec->setChecked(true);
    m_allPages->setChecked(true);
    // Undoes the lock that OnCombo puts on the first two boxes; it locks no others.
    if (m_tables > 1) {
        m_table[0]->setEnabled(true);
        m_table[1]->setEnabled(true);
    }
}

void CDlgPrintSetup::OnCombo()
{
    if (m_mode == 0)
        return;
    m_mode = 0;
    m_combo->setChecked(true);
    m_pParam->singleTable = 0;
    // With two tables there is only one possible pair, so both are ticked and locked. With more,
    // the ticks stay as they are: coming from a single table only one is set, and the record range
    // is 0 until a second is ticked.
    if (m_tables == 2) {
        for (int k = 0; k < 2; ++k) {
            m_table[k]->setChecked(true);
            m_table[k]->setEnabled(false);
        }
    }
    RecomputeRecords();
}

void CDlgPrintSetup::OnTableClicked(int table)
{
    if (m_mode == 1) {
        // Makes the boxes act like radio buttons in single mode. A click on the ticked box would
        // clear it, and this sets it again, so one table stays chosen.
        for (int k = 1; k <= 4; ++k)
            m_table[k - 1]->setChecked(k == table);
        m_pParam->firstTable = m_pParam->lastTable = table;
    }
    RecomputeRecords();
}

// Works out the record range anew for the current mode and ticks. It replaces whatever range was
// typed, so it runs when the mode or the tables change and not when a number is edited.
void CDlgPrintSetup::RecomputeRecords()
{
    _stStatPrintParam &p = *m_pParam;
    int lo = 0, hi = 0;
    // Only a combination takes its tables from the ticks here; in single mode OnSingle or
    // OnTableClicked has already set them. This has to come before ChoiceUsable and the count
    // below, which depend on the two fields.
    if (CountTicked(&lo, &hi) > 0 && m_mode == 0) {
        p.firstTable = lo;
        p.lastTable = hi;
    }
    const bool usable = ChoiceUsable();
    for (QWidget *w : {static_cast<QWidget *>(m_allRec), static_cast<QWidget *>(m_someRec), static_cast<QWidget *>(m_count)})
        w->setEnabled(usable);
    if (!usable) {
        p.recFrom = p.recTo = 0;
        m_recCount = 0;
        ShowRange();
        return;
    }
    p.recFrom = 1;
    int table = p.lastTable;
    if (m_mode == 1) {
        // The list can't be null here, because ChoiceUsable has just found rows in it.
        m_recCount = List(p.lastTable)->GetItemCount();
    } else {
        table = p.firstTable;
        CAdvListCtrl *l = List(p.firstTable);
        // The data object has to be loaded before its block is asked for hasSum.
        KP_CoreEnsureDOLoaded(TableDO(p.firstTable));
        const _st_adbdd_do_ *blk = GetDOBlock(TableDO(p.firstTable));
        const bool sumRow = blk && blk->hasSum == QLatin1String("1");
        // In a combination the range applies to the first table, and its sum row is not a record:
        // 21 rows with a sum row give 1-20. qMax keeps an empty list at 0 instead of -1.
        m_recCount = l ? qMax(0, l->GetItemCount() - (sumRow ? 1 : 0)) : 0;
    }
    m_recGroup->setTitle(QStringLiteral("表 %1 的记录范围（ 1-%2 ）").arg(table).arg(m_recCount));
    p.recTo = m_recCount;
    // The page count belonged to the previous tables or range.
    m_countCurrent = false;
    ShowRange();
}

void CDlgPrintSetup::OnAllRecords()
{
    m_recFrom->setEnabled(false);
    m_recTo->setEnabled(false);
    m_pParam->recFrom = 1;
    m_pParam->recTo = m_recCount;
    m_recFrom->setText(QString::number(1));
    m_recTo->setText(QString::number(m_recCount));
}

void CDlgPrintSetup::OnAllPages()
{
    m_pageFrom->setEnabled(false);
    m_pageTo->setEnabled(false);
    m_pParam->pageFrom = 1;
    // pageCount is the result of the last count, or 1 if there has been none since the dialog was
    // initialised.
    m_pParam->pageTo = m_pParam->pageCount;
    m_pageFrom->setText(QString::number(1));
    m_pageTo->setText(QString::number(m_pParam->pageCount));
}

// Refuses an empty box with the message and puts the focus there. Callers join the calls with ||,
// so the user sees one message at a time, for the first empty box.
bool CDlgPrintSetup::Filled(QLineEdit *box, const QString &message)
{
    if (!box->text().isEmpty())
        return true;
    KP_AfxMessageBox(message, kInfo);
    box->setFocus();
    return false;
}

// Counts the pages for the record range in the block and resets the page range to all of them. A
// caller that wants to keep a typed page range has to save it first, as OnFinish does.
void CDlgPrintSetup::CountNow()
{
    _stStatPrintParam &p = *m_pParam;
    if (!ChoiceUsable()) {
        p.pageFrom = p.pageTo = 0;
        m_allPages->setEnabled(false);
        m_somePages->setEnabled(false);
        ShowRange();
        return;
    }
    m_allPages->setEnabled(true);
    m_somePages->setEnabled(true);
    // recTo is limited first because recFrom is then limited by it: with 50 records, a typed 60 to
    // 80 becomes 50 to 50.
    p.recTo = qMin(p.recTo, m_recCount);
    p.recFrom = qMin(p.recFrom, p.recTo);
    p.pageCount = CountListPages(&m_ctx, &p);
    m_pageGroup->setTitle(QStringLiteral("页面范围（ 1-%1 ）").arg(p.pageCount));
    p.pageFrom = 1;
    p.pageTo = p.pageCount;
    m_countCurrent = true;
    ShowRange();
}

void CDlgPrintSetup::OnCountPages()
{
    if (!Filled(m_recFrom, QStringLiteral("请填写起始记录")) || !Filled(m_recTo, QStringLiteral("请填写结束记录")))
        return;
    // The typed numbers go into the block first, since CountNow reads the range from there and not
    // from the boxes.
    m_pParam->recFrom = m_recFrom->text().toInt();
    m_pParam->recTo = m_recTo->text().toInt();
    CountNow();
}

// Checks the choice in steps and closes the dialog only when all of them pass; preview is handed
// on to the caller in the block. The typed values enter the block before the tests, so a refusal
// leaves them there while the dialog stays open.
void CDlgPrintSetup::OnFinish(int preview)
{
    _stStatPrintParam &p = *m_pParam;
    if (!Filled(m_recFrom, QStringLiteral("请填写起始记录")) || !Filled(m_recTo, QStringLiteral("请填写结束记录"))
        || !Filled(m_pageFrom, QStringLiteral("请填写起始页面")) || !Filled(m_pageTo, QStringLiteral("请填写结束页面")))
        return;
    p.recFrom = m_recFrom->text().toInt();
    p.recTo = m_recTo->text().toInt();
    p.pageFrom = m_pageFrom->text().toInt();
    p.pageTo = m_pageTo->text().toInt();
    int lo = 0, hi = 0;
    const int n = CountTicked(&lo, &hi);
    // Returns void, so that "return refuse(...)" can show the message and leave the method in one
    // statement.
    auto refuse = [](const QString &text) {
        KP_AfxMessageBox(text, kInfo);
        return;
    };
    if (m_mode == 1 && n == 0)
        return refuse(QStringLiteral("请选择要打印的表格"));
    if (m_mode == 1 && n > 1)
        return refuse(QStringLiteral("打印单一表格时只能选择一个表格"));
    // Reached only for a combination, as single mode has already refused more than one tick. It
    // stands before the test for exactly two so that three ticks get the more precise message.
    if (n >= 3)
        return refuse(QStringLiteral("最多只能选择两个表格"));
    if (m_mode == 0) {
        if (n != 2)
            return refuse(QStringLiteral("打印表格组合时必须选择两个表格"));
        p.firstTable = lo;
        p.lastTable = hi;
        const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(p.doIndex));
        // With a statKind other than 0 the two tables have to be neighbours: 2 and 3 pass, 1 and 3
        // differ by 2 and are refused.
        if (hi - lo > 1 && va && va->statKind != 0)
            return refuse(QStringLiteral("当前统计每层数据都与上一层相关联\n\n因此，打印表格组合时必须选择两个相邻的表格"));
    }
    // The record range is tested before any counting, so CountNow below gets a range within 1 to
    // m_recCount and has nothing to cut. With no records every number is refused.
    if (p.recFrom < 1 || p.recFrom > m_recCount)
        return refuse(QStringLiteral("起始记录必须介于 1-%1 之间").arg(m_recCount));
    if (p.recTo < 1 || p.recTo > m_recCount)
        return refuse(QStringLiteral("结束记录必须介于 1-%1 之间").arg(m_recCount));
    if (p.recTo < p.recFrom)
        return refuse(QStringLiteral("起始记录不能大于结束记录"));
    if (!m_countCurrent) {
        // CountNow overwrites the page range, so the typed one is saved and put back if chosen
        // pages are wanted. The tests below then use the new count: a typed 2 to 5 is refused when
        // the count turns out to be 3.
        const int from = p.pageFrom, to = p.pageTo;
        CountNow();
        if (m_somePages->isChecked()) {
            p.pageFrom = from;
            p.pageTo = to;
            ShowRange();
        }
    } else if (!m_somePages->isChecked()) {
        // The count still holds, but the page boxes may contain an older range; "all pages" takes
        // the full one regardless.
        p.pageFrom = 1;
        p.pageTo = p.pageCount;
    }
    if (p.pageFrom < 1 || p.pageFrom > p.pageCount)
        return refuse(QStringLiteral("起始页面必须介于 1-%1 之间").arg(p.pageCount));
    if (p.pageTo < 1 || p.pageTo > p.pageCount)
        return refuse(QStringLiteral("结束页面必须介于 1-%1 之间").arg(p.pageCount));
    if (p.pageTo < p.pageFrom)
        return refuse(QStringLiteral("起始页面不能大于结束页面"));
    p.preview = preview;
    done(QDialog::Accepted);
}

void CDlgPrintSetup::OnAdvanced()
{
    // The advanced dialog works on a copy, so cancelling it leaves the setup in the block as it
    // was.
    _stAdvPrintSetup copy = m_pParam->setup;
    CDlgAdvPrintSetup dlg(&copy, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_pParam->setup = copy;
    // The changed setup may alter how many rows fit on a page, so OnFinish has to count again.
    m_countCurrent = false;
}
