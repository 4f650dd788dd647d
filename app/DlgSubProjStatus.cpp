/*
 * Sets the construction status of the sub-projects behind the selected detail rows.
 * KP_OpenSubProjStatusDlg checks that something is selected and runs the dialog; saving then reads
 * the selection again, turns the row keys into distinct owner, site and sub-project triples, and
 * updates both the contract and the change detail table for each. The updates share one
 * transaction, so a failed one rolls back those before it. The list and a hooker that is passed in
 * are borrowed pointers and must outlive the modal dialog.
 */
#include "app/DlgSubProjStatus.h"

#include "core/data/KpCoreFuncs.h"
#include "core/data/KpString.h"
#include "core/lists/AdvListCtrl.h"
#include "platform/db/DbTypes.h"
#include "platform/win/MessageBoxService.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

QString subProjQuote(const QString &s) { return CKpString::QuoteValue(s); }

// The selected rows of the list, in selection order.
QList<int> selectedRows(CAdvListCtrl *list)
{
    QList<int> rows;
    if (list && list->selectionModel())
        for (const QModelIndex &i : list->selectionModel()->selectedRows())
            rows << i.row();
    return rows;
}

// At most 18 digits keep the number within a signed 64-bit integer. OnSave needs the check because
// the keys go into the SQL unquoted.
bool isKey(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^\\s*-?\\d{1,18}\\s*$"));
    return re.match(id).hasMatch();
}

} // namespace

CDlgSubProjStatusCfg::CDlgSubProjStatusCfg(CKpDOHooker *pHooker, int doIndex, CAdvListCtrl *pList, QWidget *parent)
    : QDialog(parent), m_pHooker(pHooker), m_nDOIdx(doIndex), m_pList(pList)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("设置子项目施工状态"));
    auto *radios = new QHBoxLayout;
    // The captions double as data: OnSave writes the checked button's text into spStatus, so a
    // changed wording here changes what is stored.
    const std::pair<int, const char16_t *> items[] = {
        {IDC_NOT_STARTED, u"未开工"}, {IDC_IN_PROGRESS, u"施工中"}, {IDC_FINISHED, u"已完工"}};
    for (const auto &[id, text] : items) {
        auto *r = new QRadioButton(QString::fromUtf16(text), this);
        r->setObjectName(QString::number(id));
        radios->addWidget(r);
    }
    auto *save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QString::number(IDC_SAVE));
    save->setDefault(true);
    auto *quit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    quit->setObjectName(QString::number(IDC_QUIT));
    quit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(quit);
    auto *top = new QVBoxLayout(this);
    top->addLayout(radios);
    top->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &CDlgSubProjStatusCfg::OnSave);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

QRadioButton *CDlgSubProjStatusCfg::Radio(int id) const
{
    return findChild<QRadioButton *>(QString::number(id));
}

int CDlgSubProjStatusCfg::OnInitDialog()
{
    // One button is checked from the start and radio buttons under one parent exclude each other,
    // so OnSave finds a status text.
    Radio(IDC_IN_PROGRESS)->setChecked(true);
    return 1;
}

int CDlgSubProjStatusCfg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CDlgSubProjStatusCfg::OnSave()
{
    QString status;
    for (int id : {int(IDC_NOT_STARTED), int(IDC_IN_PROGRESS), int(IDC_FINISHED)})
        if (Radio(id)->isChecked())
            status = Radio(id)->text();

    const QList<int> rows = selectedRows(m_pList);
    // a subtotal row (no key) anywhere in the selection is refused
    for (int row : rows) {
        if (m_pList->GetRowID(row).isEmpty()) {
            KP_AfxMessageBox(QStringLiteral("第 %1 行为小计行，不能进行状态设置！").arg(row + 1), MB_ICONINFORMATION);
            return;
        }
    }
    QString ids;
    // Rows 2 and 5 with keys 11 and 12 give "12,11," and, once the last comma is cut, "12,11" for
    // the in(...) list.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QString id = m_pList->GetRowID(rows[i]).trimmed();
        if (!isKey(id))
            return;   // detail keys are numbers
        ids += id + u',';
    }
    ids.chop(1);

    QString sql;
    bool sublet = false;
    // The query index decides which detail table the keys belong to: 95 and 100 are grouped by
    // projectId, 164 and 170 by subletContId. Whichever table of a pair the rows come from, both
    // tables are updated below.
    switch (m_nDOIdx) {
    case 164:
        sql = QStringLiteral("select distinct subletContId,consSite,subProjectId from subletContSubProjDet where slCtSubProjDetId in(%1) ");
        sublet = true;
        break;
    case 170:
        sql = QStringLiteral("select distinct subletContId,consSite,subProjectId from slCtSubProjChgDet where slCtSubProjChgDetId in(%1) ");
        sublet = true;
        break;
    case 95:
        sql = QStringLiteral("select distinct projectId,consSite,subProjectId from projContDet where projContDetId in(%1) ");
        break;
    case 100:
        sql = QStringLiteral("select distinct projectId,consSite,subProjectId from projContChgDet where contChgDetId in(%1) ");
        break;
    default:
        break;
    }
    if (!sql.isEmpty())
        sql = sql.arg(ids);
    DbRows rs;
    if (!Hooker()->GetRs(sql, rs))
        return;
    if (rs.rowCount() == 0) {
        KP_AfxMessageBox(QStringLiteral("请选择要进行状态设置的明细记录！"), MB_ICONINFORMATION);
        return;
    }
    struct Line { QString owner, site, subProj; };
    QList<Line> lines;
    // A null column becomes an empty text, so the site condition below treats null and '' alike.
    auto text = [&](int col) { return rs.isNull(col) ? QString() : rs.value(col).toString(); };
    for (rs.moveFirst(); !rs.isEOF(); rs.moveNext())
        lines << Line{text(0), text(1), text(2)};

    const QString ownerCol = sublet ? QStringLiteral("subletContId") : QStringLiteral("projectId");
    const QString contTbl = sublet ? QStringLiteral("subletContSubProjDet") : QStringLiteral("projContDet");
    const QString chgTbl = sublet ? QStringLiteral("slCtSubProjChgDet") : QStringLiteral("projContChgDet");
    CKpDOHooker *h = Hooker();
    if (!h->BeginTrans())
        return;
    for (const Line &l : lines) {
        // In SQL, consSite='' does not match a null, so a line without a site has to ask for both
        // forms or the null rows would keep their old status.
        const QString site = l.site.isEmpty() ? QStringLiteral(" and (consSite='' or consSite is null) ")
                                              : QStringLiteral(" and consSite='%1' ").arg(subProjQuote(l.site));
        // arg with several texts replaces all markers in one pass, so a percent sign followed by a
        // digit inside a site or status is not taken for another marker.
        const QString set = QStringLiteral("update %1 set spStatus='%2' where %3='%4' and subProjectId='%5' %6");
        if (!h->Execute(set.arg(contTbl, subProjQuote(status), ownerCol, subProjQuote(l.owner), subProjQuote(l.subProj), site), 1)) {
            h->RollbackTrans();
            KP_AfxMessageBox(QStringLiteral("在合同中设置施工部位：“%1” 子项目编号：“%2” 的记录失败！").arg(l.site, l.subProj));
            return;
        }
        if (!h->Execute(set.arg(chgTbl, subProjQuote(status), ownerCol, subProjQuote(l.owner), subProjQuote(l.subProj), site), 1)) {
            h->RollbackTrans();
            KP_AfxMessageBox(QStringLiteral("在合同变更中设置施工部位：“%1” 子项目编号：“%2” 的记录失败！").arg(l.site, l.subProj));
            return;
        }
    }
    if (!h->CommitTrans()) {
        h->RollbackTrans();
        return;
    }
    KP_AfxMessageBox(QStringLiteral("保存成功！"));
    // Reached only after the commit; the earlier returns leave the dialog open, so the user can
    // try again.
    accept();
}

// The outputs are written only for the "import" button of a "detailQuery" page; otherwise 0 is
// returned and they stay as they were.
int KP_SubProjStatusButton(const QString &button, const QString &page, quint32 &id, QString &image, QString &text)
{
    if (button != QLatin1String("import") || page != QLatin1String("detailQuery"))
        return 0;
    id = 288;
    image = QStringLiteral("interface\\image\\subProjStatus.gif");
    text = QStringLiteral("设置子项目施工状态");
    return 1;
}

void KP_OpenSubProjStatusDlg(CKpDOHooker *pHooker, int doIndex, CAdvListCtrl *pList, QWidget *view)
{
    if (selectedRows(pList).isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("请选择要进行状态设置的明细记录！"), MB_ICONINFORMATION);
        return;
    }
    CDlgSubProjStatusCfg dlg(pHooker, doIndex, pList, view);
    dlg.DoModal();
}
