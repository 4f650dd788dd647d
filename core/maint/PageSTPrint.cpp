/*
 * Builds and runs the page where a bill's receipt settings and printed fields are edited. Reload
 * fills the controls from two tables: the settings row is looked up by the main bill, m_nMainDO,
 * and the field rows by the table being shown, m_nDOID, so SetMainDO has to come before
 * LoadSTPrintCfg. The move buttons only shift captions within and between the two list boxes.
 * SaveSTPrintCfg turns the chosen captions back into field names and rewrites both sets of rows in
 * one transaction.
 */
#include "core/maint/PageSTPrint.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/forms/ModCfgReader.h"
#include "core/lists/AdvListBox.h"
#include "core/maint/ModCfgText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace kpmodcfgui;

namespace {

// The field of the list whose caption is text (the first one), or null.
const _st_adbdd_field_ *fieldByCaption(const _st_adbdd_field_ *f, const QString &text)
{
    // Captions are compared without regard to case. An empty list falls straight through to the
    // null return, so callers have to test the result.
    for (; f; f = f->next)
        if (f->fldCNName.compare(text, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

}  // namespace

CPageSTPrint::CPageSTPrint(CDlgModCfg *sheet) : CModCfgPage(sheet, IDD, QStringLiteral("小票打印配置")) {}

QAbstractButton *CPageSTPrint::Button(int id) const
{
    return qobject_cast<QAbstractButton *>(Control(id));
}

void CPageSTPrint::OnInitPage()
{
    auto radio = [this](int id, const QString &text, QWidget *parent) {
        auto *b = new QRadioButton(text, parent);
        b->setObjectName(QString::number(id));
        return b;
    };
    auto *settings = new QGroupBox(QStringLiteral("打印设置"), this);
    auto *sl = new QGridLayout(settings);
    QRadioButton *enable = radio(IDC_ENABLE, QStringLiteral("启用小票打印"), settings);
    QRadioButton *disable = radio(IDC_DISABLE, QStringLiteral("禁用小票打印"), settings);
    auto *printSave = new QCheckBox(QStringLiteral("保存时自动打印小票"), settings);
    printSave->setObjectName(QString::number(IDC_PRINT_SAVE));
    QRadioButton *perRec = radio(IDC_ROW_PER_REC, QStringLiteral("明细内容每条记录打印一行"), settings);
    QRadioButton *perFld = radio(IDC_ROW_PER_FLD, QStringLiteral("明细内容每个字段打印一行"), settings);
    sl->addWidget(enable, 0, 0);
    sl->addWidget(disable, 0, 1);
    sl->addWidget(printSave, 0, 2);
    sl->addWidget(perRec, 1, 0);
    sl->addWidget(perFld, 1, 1);
    sl->setColumnStretch(3, 1);
    // All four radio buttons share the parent settings, and Qt would otherwise treat them as one
    // exclusive set. The two groups keep the enable/disable pair apart from the row layout pair,
    // so each pair holds its own checked button.
    auto *g1 = new QButtonGroup(this);
    g1->addButton(enable);
    g1->addButton(disable);
    auto *g2 = new QButtonGroup(this);
    g2->addButton(perRec);
    g2->addButton(perFld);

    auto *fields = new QGroupBox(QStringLiteral("选择打印字段"), this);
    auto *fl = new QHBoxLayout(fields);
    m_lbAvailable = new CAdvListBox(fields);
    m_lbAvailable->setObjectName(QString::number(IDC_AVAILABLE));
    m_lbChosen = new CAdvListBox(fields);
    m_lbChosen->setObjectName(QString::number(IDC_CHOSEN));
    auto *mid = new QVBoxLayout;
    mid->addStretch();
    // Each row ties an id and a caption to its slot; the order of the rows is also the order of
    // the buttons from top to bottom.
    const struct { int id; const char16_t *text; void (CPageSTPrint::*slot)(); } buttons[] = {
        {IDC_ADD, u"添加 >", &CPageSTPrint::OnAdd},           {IDC_DEL, u"< 删除", &CPageSTPrint::OnDel},
        {IDC_ADD_ALL, u"全部 >>", &CPageSTPrint::OnAddAll},   {IDC_DEL_ALL, u"<< 全部", &CPageSTPrint::OnDelAll},
        {IDC_UP, u"上移 ↑", &CPageSTPrint::OnMoveUp},         {IDC_DOWN, u"下移 ↓", &CPageSTPrint::OnMoveDown},
    };
    for (const auto &b : buttons) {
        QPushButton *p = AddButton(b.id, S(b.text));
        connect(p, &QPushButton::clicked, this, b.slot);
        mid->addWidget(p);
    }
    mid->addStretch();
    fl->addWidget(m_lbAvailable, 1);
    fl->addLayout(mid);
    fl->addWidget(m_lbChosen, 1);
    connect(m_lbAvailable, &QListWidget::itemDoubleClicked, this, &CPageSTPrint::OnAdd);
    connect(m_lbChosen, &QListWidget::itemDoubleClicked, this, &CPageSTPrint::OnDel);

    QPushButton *save = AddButton(IDC_SAVE, QStringLiteral("保存(&S)"));
    QPushButton *exit = AddButton(IDC_EXIT, QStringLiteral("退出(&Q)"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(save);
    bottom->addWidget(exit);
    connect(save, &QPushButton::clicked, this, &CPageSTPrint::SaveSTPrintCfg);
    connect(exit, &QPushButton::clicked, this, &CModCfgPage::OnExit);

    auto *top = new QVBoxLayout(this);
    top->addWidget(settings);
    top->addWidget(fields, 1);
    top->addLayout(bottom);
}

void CPageSTPrint::Reload()
{
    // With no table selected, or when the settings query fails, the method leaves before touching
    // a control, so the page keeps what it showed.
    const int t = m_nDOID;
    if (!t)
        return;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_stPrintCfg] where [doName]='%1'").arg(q(GetDOTableName(quint32(m_nMainDO)))), 0, 1,
                  1, 1))
        return;
    // A bill without a settings row gets these zeros: IDC_ENABLE checked, no printing on save, one
    // line per record.
    int enable = 0, printSave = 0, layout = 0;
    if (!rs.IsEOF()) {
        QString a, b, c;
        rs.GetFldVal(QStringLiteral("enableSTPrint"), a);
        rs.GetFldVal(QStringLiteral("printWhenSave"), b);
        rs.GetFldVal(QStringLiteral("dtRowPerRec"), c);
        enable = kpmodcfg::Clamp01(a);
        printSave = kpmodcfg::Clamp01(b);
        layout = kpmodcfg::Clamp01(c);
    }
    // A stored enableSTPrint of 1 checks IDC_DISABLE and 0 checks IDC_ENABLE. SaveSTPrintCfg
    // writes the column the same way round, so the two places have to change together.
    Button(enable ? IDC_DISABLE : IDC_ENABLE)->setChecked(true);
    Button(IDC_PRINT_SAVE)->setChecked(printSave != 0);
    Button(layout ? IDC_ROW_PER_FLD : IDC_ROW_PER_REC)->setChecked(true);

    const _st_adbdd_do_ *blk = GetDOBlock(quint32(t));
    if (!rs.GetRs(QStringLiteral("select * from [_tq_stPrintFlds] where [doName]='%1' order by [fldOrder]").arg(q(GetDOTableName(quint32(t)))),
                  0, 1, 1, 1))
        return;
    // The saved names are collected first, because the loop over the definition needs all of them
    // to keep chosen fields out of the available list.
    QStringList chosen;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString n;
        rs.GetFldVal(QStringLiteral("fldName"), n);
        chosen << n;
    }
    m_lbAvailable->clear();
    m_lbChosen->clear();
    CKpRs holder;
    // GetDOFields is asked only after this call; both loops below depend on the list it returns.
    EnsureDOLoaded(t, holder);
    _st_adbdd_field_ *fields = GetDOFields(quint32(t));
    for (const _st_adbdd_field_ *f = fields; f; f = f->next) {
        const bool hidden = f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("inpHdn"));
        // A field is not offered if it is the operator field, has key type 1, is a separator,
        // links a detail to its bill, is hidden by its input control, or is chosen already.
        if (f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0 || f->keyType == u'1' || KP_IsSeparatorField(f)
            || isDetailLink(f, blk) || hidden || chosen.contains(f->fldName))
            continue;
        m_lbAvailable->addItem(f->fldCNName);
    }
    // Walking the saved names instead of the definition keeps the print order. The filter above
    // does not apply here, and a name that FindField cannot find gets no entry, so the next save
    // drops its row.
    for (const QString &n : chosen)
        if (const _st_adbdd_field_ *f = FindField(fields, n))
            m_lbChosen->addItem(f->fldCNName);
}

// These handlers change the list boxes only. Nothing reaches the database before SaveSTPrintCfg,
// and a completed Reload discards moves that were not saved.
void CPageSTPrint::OnAdd() { m_util.LBMoveSelectItems(m_lbAvailable, m_lbChosen, 0); }
void CPageSTPrint::OnDel() { m_util.LBMoveSelectItems(m_lbChosen, m_lbAvailable, 0); }
void CPageSTPrint::OnAddAll() { m_util.LBMoveAllItems(m_lbAvailable, m_lbChosen, 0); }
void CPageSTPrint::OnDelAll() { m_util.LBMoveAllItems(m_lbChosen, m_lbAvailable, 0); }
void CPageSTPrint::OnMoveUp() { m_util.LBMoveSelectItemsUpDown(*m_lbChosen, 1, 0); }
void CPageSTPrint::OnMoveDown() { m_util.LBMoveSelectItemsUpDown(*m_lbChosen, 0, 0); }

void CPageSTPrint::SaveSTPrintCfg()
{
    const int t = m_nDOID;
    if (!t || !m_nMainDO)
        return;
    const int enable = Button(IDC_DISABLE)->isChecked() ? 1 : 0;
    const int printSave = Button(IDC_PRINT_SAVE)->isChecked() ? 1 : 0;
    const int layout = Button(IDC_ROW_PER_FLD)->isChecked() ? 1 : 0;
    CDataAgent *agent = g_pDataAgent;
    if (!agent || !agent->BeginTrans()) {
        box(QStringLiteral("未能启动事务，保存失败！"));
        return;
    }
    const QString main = q(GetDOTableName(quint32(m_nMainDO)));
    const QString table = q(GetDOTableName(quint32(t)));
    // Rows are replaced by deleting and inserting, so a first save and a later one take the same
    // path. The settings go under the main bill's name and the fields under the shown table's
    // name; saving one detail table leaves the field rows of the others alone.
    QStringList stmts{QStringLiteral("delete from [_tq_stPrintCfg] where [doName]='%1'").arg(main),
                      QStringLiteral("insert into [_tq_stPrintCfg] ([doName],[enableSTPrint],[printWhenSave],[dtRowPerRec]) "
                                     "values ('%1',%2,%3,%4) ")
                          .arg(main)
                          .arg(enable)
                          .arg(printSave)
                          .arg(layout),
                      QStringLiteral("delete from [_tq_stPrintFlds] where [doName]='%1'").arg(table)};
    const _st_adbdd_field_ *fields = GetDOFields(quint32(t));
    // The list position becomes fldOrder. A caption without a matching field is skipped but still
    // uses up its position: of three items with the second unknown, the rows get 0 and 2, which
    // still sort correctly in Reload.
    for (int i = 0; i < m_lbChosen->count(); ++i)
        if (const _st_adbdd_field_ *f = fieldByCaption(fields, m_lbChosen->item(i)->text()))
            stmts << QStringLiteral("insert into [_tq_stPrintFlds] ([doName],[fldOrder],[fldName]) values ('%1',%2,'%3') ")
                         .arg(table)
                         .arg(i)
                         .arg(q(f->fldName));
    // The first failing statement undoes the deletes as well, so the old configuration survives.
    // The rollback comes before the message box, so no transaction stays open while the user reads
    // it.
    for (const QString &s : std::as_const(stmts))
        if (!agent->Execute(s, 1)) {
            agent->RollbackTrans();
            box(QStringLiteral("保存失败！"));
            return;
        }
    if (!agent->CommitTrans()) {
        agent->RollbackTrans();
        box(QStringLiteral("由于未能提交事务，保存失败！"));
        return;
    }
    box(QStringLiteral("保存成功！"));
}
