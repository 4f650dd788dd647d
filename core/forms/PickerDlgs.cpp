/*
 * Lets the user pick a date, a time or a month, or a period of two, and edit a long page text, in
 * modal dialogs. A picker's constructor creates its controls, adds the radio buttons where a
 * period is possible and calls FinishLayout last; OK then writes the text through the caller's
 * string pointer and accepts. That string must outlive the dialog, and cancelling leaves it
 * untouched. The long-text dialog stands apart from this base: it reads a control's value from the
 * HTML document and writes it back on OK. The last function offers the date picker as a service.
 */
#include "core/forms/PickerDlgs.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpFrame.h"
#include "core/base/DataDefine.h"
#include "core/forms/HtmlUtil.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Dynamic property that holds a control's id; Item searches by it.
const char *kPickCtrlId = "ctrlId";
// Joins the two ends of a period, as in 2024-03-01至2024-03-31.
const QString kPickRangeSep = QStringLiteral("至");

QString pickedDate(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString pickedTime(const QTime &t) { return t.toString(QStringLiteral("HH:mm:ss")); }

QDateEdit *pickNewDateEdit(QWidget *parent)
{
    auto *e = new QDateEdit(QDate::currentDate(), parent);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

QComboBox *pickNewNumberCombo(QWidget *parent, int maxLength)
{
    auto *c = new QComboBox(parent);
    // Must come first: lineEdit() is null until the combo box is editable.
    c->setEditable(true);
    c->lineEdit()->setMaxLength(maxLength);
    // Keeps Enter from appending the typed number to the list.
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

} // namespace

// ---- the common part ---------------------------------------------------------------------------

CDlgPickBase::CDlgPickBase(QPoint pos, QWidget *parent, QString *result, int templateId, const QString &caption)
    : QDialog(parent), m_pos(pos), m_pResult(result), m_nTemplate(templateId)
{
    setWindowTitle(caption);
    setProperty("templateId", templateId);
    m_btnOK = Add(new QPushButton(QStringLiteral("确定(&O)"), this), IDC_PICK_OK);
    m_btnCancel = Add(new QPushButton(QStringLiteral("取消(&C)"), this), IDC_PICK_CANCEL);
    m_btnOK->setDefault(true);
    // The lambda calls the virtual OnOK at click time, so the derived dialog's version runs.
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Tags the control and routes its events through eventFilter, so Enter and F1 are seen before the
// control uses them. Hands back the same pointer, so a control can be created and stored in one
// statement.
template <typename W>
W *CDlgPickBase::Add(W *w, int id)
{
    w->setProperty(kPickCtrlId, id);
    w->installEventFilter(this);
    return w;
}

// The search is recursive, which it must be because the pickers' controls sit in an inner widget.
// A widget without the property reads as 0, which equals none of the template ids.
QWidget *CDlgPickBase::Item(int id) const
{
    for (QWidget *w : findChildren<QWidget *>())
        if (w->property(kPickCtrlId).toInt() == id)
            return w;
    return nullptr;
}

// The initial choice is made before the signals are connected, so OnRangeChanged does not run
// during construction; each derived dialog must bring its end controls into the matching state
// itself. Both buttons have the dialog as parent, which makes them exclude each other.
void CDlgPickBase::AddRadios(const QString &single, const QString &range, int rangeChosen)
{
    m_rdoSingle = Add(new QRadioButton(single, this), IDC_PICK_SINGLE);
    m_rdoRange = Add(new QRadioButton(range, this), IDC_PICK_RANGE);
    (rangeChosen ? m_rdoRange : m_rdoSingle)->setChecked(true);
    // A switch toggles both buttons; reacting only to the one turned on gives one OnRangeChanged
    // call for each switch.
    connect(m_rdoSingle, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OnRangeChanged(0);
    });
    connect(m_rdoRange, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OnRangeChanged(1);
    });
}

// Also 0 for a dialog built without radio buttons.
int CDlgPickBase::RangeChosen() const { return m_rdoRange && m_rdoRange->isChecked() ? 1 : 0; }

// Call after AddRadios, since the radio row is laid out only if the buttons exist by then.
void CDlgPickBase::FinishLayout(QWidget *controls)
{
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(controls);
    if (m_rdoSingle) {
        auto *radios = new QHBoxLayout;
        radios->addWidget(m_rdoSingle);
        radios->addWidget(m_rdoRange);
        radios->addStretch(1);
        outer->addLayout(radios);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    outer->addLayout(buttons);
    // Ties the dialog to its size hint: the user cannot resize it, and it follows a label whose
    // text changes.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

// Only with centreWhenUnset does (-1, -1) mean unset. Otherwise it is an ordinary position, one
// pixel left of and above the parent's client origin.
void CDlgPickBase::MoveToPosition(bool centreWhenUnset)
{
    if (centreWhenUnset && m_pos == QPoint(-1, -1))
        return;   // the dialog opens centred over its parent
    const QWidget *p = parentWidget();
    move(p ? p->mapToGlobal(m_pos) : m_pos);
}

// Runs before the watched control gets the key; returning true keeps the key from it.
bool CDlgPickBase::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Passed on to the button, so Enter on Cancel cancels instead of confirming.
            if (o == m_btnCancel)
                return false;
            OnOK();
            return true;
        }
        if (ke->key() == Qt::Key_F1 && m_nHelpId) {
            KP_Help(m_nHelpId, 15);
            ke->accept();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Handles the same keys when they reach the dialog itself rather than a control watched by the
// filter. Other keys go to QDialog, where Escape rejects.
void CDlgPickBase::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    if (e->key() == Qt::Key_F1 && m_nHelpId) {
        KP_Help(m_nHelpId, 15);
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- CDlgDate ----------------------------------------------------------------------------------

CDlgDate::CDlgDate(int onlyOne, QPoint pos, QWidget *parent, QString *result, int defPeriod)
    : CDlgPickBase(pos, parent, result, onlyOne ? IDD_ONE : IDD, QStringLiteral("选择日期")), m_bOnlyOne(onlyOne)
{
    // A nonzero id turns F1 on; CDlgDateTime leaves it 0, so F1 opens nothing there.
    m_nHelpId = 10005;
    auto *controls = new QWidget(this);
    auto *grid = new QGridLayout(controls);
    grid->setContentsMargins(0, 0, 0, 0);
    m_dtpStart = Add(pickNewDateEdit(controls), IDC_PICK_START);
    // The single form has no end picker and no radio buttons: m_dtpEnd stays null and RangeChosen
    // gives 0.
    if (onlyOne) {
        m_lblStart = new QLabel(QStringLiteral("日期(&B)："), controls);
        grid->addWidget(m_lblStart, 0, 0);
        grid->addWidget(m_dtpStart, 0, 1);
    } else {
        m_lblStart = Add(new QLabel(QStringLiteral("起始日期(&B)："), controls), IDC_PICK_STARTLABEL);
        auto *lblEnd = Add(new QLabel(QStringLiteral("结束日期(&E)："), controls), IDC_PICK_ENDLABEL);
        m_dtpEnd = Add(pickNewDateEdit(controls), IDC_PICK_END);
        lblEnd->setBuddy(m_dtpEnd);
        grid->addWidget(m_lblStart, 0, 0);
        grid->addWidget(m_dtpStart, 0, 1);
        grid->addWidget(lblEnd, 1, 0);
        grid->addWidget(m_dtpEnd, 1, 1);
        AddRadios(QStringLiteral("单一日期(&S)"), QStringLiteral("日 期 段(&P)"), defPeriod ? 1 : 0);
        // Sets by hand what OnRangeChanged(0) would set, as AddRadios does not call it.
        if (!defPeriod) {
            m_dtpEnd->setEnabled(false);
            m_lblStart->setText(QStringLiteral("    日期(&B)："));
        }
    }
    // The buddy makes the label's Alt+B shortcut move the focus to the start picker.
    m_lblStart->setBuddy(m_dtpStart);
    FinishLayout(controls);
}

void CDlgDate::showEvent(QShowEvent *e)
{
    // Comes before the move, because QDialog may position the dialog itself while being shown.
    CDlgPickBase::showEvent(e);
    // Placed on the first showing only, so a dialog the user has moved stays there when shown
    // again.
    if (!m_bPlaced) {
        m_bPlaced = true;
        MoveToPosition(true);
    }
    m_dtpStart->setFocus();
}

void CDlgDate::OnRangeChanged(int range)
{
    // Null in the single form, which has nothing to switch.
    if (!m_dtpEnd)
        return;
    m_lblStart->setText(range ? QStringLiteral("开始日期(&B)：") : QStringLiteral("    日期(&B)："));
    m_dtpEnd->setEnabled(range != 0);
}

// Without a result string OK does nothing and the dialog stays open.
void CDlgDate::OnOK()
{
    if (!m_pResult)
        return;
    *m_pResult = pickedDate(m_dtpStart->date());
    if (!m_bOnlyOne && RangeChosen())
        *m_pResult += kPickRangeSep + pickedDate(m_dtpEnd->date());
    accept();
}

// ---- CDlgDateTime ------------------------------------------------------------------------------

CDlgDateTime::CDlgDateTime(QPoint pos, QWidget *parent, QString *result)
    : CDlgPickBase(pos, parent, result, IDD, QStringLiteral("选择时间"))
{
    auto *controls = new QWidget(this);
    auto *grid = new QGridLayout(controls);
    grid->setContentsMargins(0, 0, 0, 0);
    // Read once, so that both time fields start at the same second.
    const QTime now = QTime::currentTime();
    auto *lblStart = Add(new QLabel(QStringLiteral("起始时间(&B)："), controls), IDC_PICK_STARTLABEL);
    auto *lblEnd = Add(new QLabel(QStringLiteral("结束时间(&E)："), controls), IDC_PICK_ENDLABEL);
    m_dtpStart = Add(pickNewDateEdit(controls), IDC_PICK_START);
    m_tmStart = Add(new QTimeEdit(now, controls), IDC_PICK_STARTTIME);
    m_dtpEnd = Add(pickNewDateEdit(controls), IDC_PICK_END);
    m_tmEnd = Add(new QTimeEdit(now, controls), IDC_PICK_ENDTIME);
    for (QTimeEdit *t : {m_tmStart, m_tmEnd})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lblStart->setBuddy(m_dtpStart);
    lblEnd->setBuddy(m_dtpEnd);
    grid->addWidget(lblStart, 0, 0);
    grid->addWidget(m_dtpStart, 0, 1);
    grid->addWidget(m_tmStart, 0, 2);
    grid->addWidget(lblEnd, 1, 0);
    grid->addWidget(m_dtpEnd, 1, 1);
    grid->addWidget(m_tmEnd, 1, 2);
    AddRadios(QStringLiteral("单一时间(&S)"), QStringLiteral("时 间 段(&P)"), 0);
    FinishLayout(controls);
}

void CDlgDateTime::showEvent(QShowEvent *e)
{
    CDlgPickBase::showEvent(e);
    if (!m_bPlaced) {
        m_bPlaced = true;
        MoveToPosition(false);
        // The constructor leaves the end controls enabled; this disables them to match the single
        // choice it made.
        OnRangeChanged(RangeChosen());
    }
    m_dtpStart->setFocus();
}

void CDlgDateTime::OnRangeChanged(int range)
{
    m_dtpEnd->setEnabled(range != 0);
    m_tmEnd->setEnabled(range != 0);
}

// For a period the text is, for example, 2024-03-01 08:30:00至2024-03-01 17:00:00.
void CDlgDateTime::OnOK()
{
    if (!m_pResult)
        return;
    *m_pResult = pickedDate(m_dtpStart->date()) + u' ' + pickedTime(m_tmStart->time());
    if (RangeChosen())
        *m_pResult += kPickRangeSep + pickedDate(m_dtpEnd->date()) + u' ' + pickedTime(m_tmEnd->time());
    accept();
}

// ---- CDlgMonth ---------------------------------------------------------------------------------

CDlgMonth::CDlgMonth(QPoint pos, QWidget *parent, QString *result, int onlyOne, int defPeriod)
    : CDlgPickBase(pos, parent, result, onlyOne ? IDD_ONE : IDD, QStringLiteral("选择月份")), m_bOnlyOne(onlyOne)
{
    m_nHelpId = 10005;
    auto *controls = new QWidget(this);
    auto *grid = new QGridLayout(controls);
    grid->setContentsMargins(0, 0, 0, 0);
    m_cboYear = Add(pickNewNumberCombo(controls, 4), IDC_PICK_YEAR);
    m_cboMonth = Add(pickNewNumberCombo(controls, 2), IDC_PICK_MONTH);
    // Collects the boxes to fill alike below; the end boxes join only when they exist.
    QList<QComboBox *> years{m_cboYear}, months{m_cboMonth};
    if (onlyOne) {
        m_lblStart = new QLabel(QStringLiteral("月份(&B)："), controls);
    } else {
        m_lblStart = Add(new QLabel(QStringLiteral("起始月份(&B)："), controls), IDC_PICK_STARTLABEL);
        auto *lblEnd = Add(new QLabel(QStringLiteral("结束月份(&E)："), controls), IDC_PICK_ENDLABEL);
        m_cboEndYear = Add(pickNewNumberCombo(controls, 4), IDC_PICK_ENDYEAR);
        m_cboEndMonth = Add(pickNewNumberCombo(controls, 2), IDC_PICK_ENDMONTH);
        lblEnd->setBuddy(m_cboEndYear);
        grid->addWidget(lblEnd, 1, 0);
        grid->addWidget(m_cboEndYear, 1, 1);
        grid->addWidget(m_cboEndMonth, 1, 2);
        years << m_cboEndYear;
        months << m_cboEndMonth;
        AddRadios(QStringLiteral("单一月份(&S)"), QStringLiteral("月份段(&P)"), defPeriod ? 1 : 0);
        if (!defPeriod) {
            m_cboEndYear->setEnabled(false);
            m_cboEndMonth->setEnabled(false);
            m_lblStart->setText(QStringLiteral("    月份(&B)："));
        }
    }
    m_lblStart->setBuddy(m_cboYear);
    grid->addWidget(m_lblStart, 0, 0);
    grid->addWidget(m_cboYear, 0, 1);
    grid->addWidget(m_cboMonth, 0, 2);
    // Without a result the lists stay empty.
    if (m_pResult) {
        const QDate today = QDate::currentDate();
        for (QComboBox *c : years) {
            // Eight years: in 2024 the list runs from 2022 to 2029.
            for (int y = today.year() - 2; y <= today.year() + 5; ++y)
                c->addItem(QString::number(y));
            // Changes only the shown text, while the current index stays on the first entry; read
            // currentText, as OnOK does, and not the index.
            c->setEditText(QString::number(today.year()));
        }
        for (QComboBox *c : months) {
            for (int m = 1; m <= 12; ++m)
                c->addItem(QString::number(m));
            c->setEditText(QString::number(today.month()));
        }
    }
    FinishLayout(controls);
}

void CDlgMonth::showEvent(QShowEvent *e)
{
    CDlgPickBase::showEvent(e);
    if (!m_bPlaced) {
        m_bPlaced = true;
        MoveToPosition(false);
    }
    m_cboYear->setFocus();
}

void CDlgMonth::OnRangeChanged(int range)
{
    if (!m_cboEndYear)
        return;
    // Year and month of the end are switched together, since OnOK joins them into one value.
    m_cboEndYear->setEnabled(range != 0);
    m_cboEndMonth->setEnabled(range != 0);
    m_lblStart->setText(range ? QStringLiteral("起始月份(&B)：") : QStringLiteral("    月份(&B)："));
}

void CDlgMonth::OnOK()
{
    if (!m_pResult)
        return;
    // The list holds months without a leading zero, so one is added here: 2024 and 3 give 2024-03,
    // while 12 stays as it is.
    auto month = [](const QComboBox *y, const QComboBox *m) {
        QString mm = m->currentText();
        if (mm.size() < 2)
            mm.prepend(u'0');
        return y->currentText() + u'-' + mm;
    };
    *m_pResult = month(m_cboYear, m_cboMonth);
    if (!m_bOnlyOne && RangeChosen())
        *m_pResult += kPickRangeSep + month(m_cboEndYear, m_cboEndMonth);
    accept();
}

// ---- CDlgBigTxt --------------------------------------------------------------------------------

CDlgBigTxt::CDlgBigTxt(kp::html::HtmlDocument *doc, const QString &command, QWidget *parent)
    : QDialog(parent), m_pDoc(doc)
{
    setWindowTitle(QStringLiteral("查看或修改大文本"));
    setProperty("templateId", int(IDD));
    // Skips the seven characters of "bigtxt?". For "bigtxt?12,remark_3" the rest is "12,remark_3",
    // giving data object 12, control remark_3 and field remark.
    const QString rest = command.mid(7);
    const int comma = rest.indexOf(u',');
    // Without a comma left(-1) yields the whole rest, and the control name stays empty.
    m_nDOID = rest.left(comma).toUInt();
    m_strCtrl = comma >= 0 ? rest.mid(comma + 1) : QString();
    // The last underscore counts, so unit_price_3 gives the field unit_price.
    const int us = m_strCtrl.lastIndexOf(u'_');
    m_strField = us >= 0 ? m_strCtrl.left(us) : m_strCtrl;

    m_edit = new QTextEdit(this);
    // Pasted formatting is dropped, as only plain text goes back to the control.
    m_edit->setAcceptRichText(false);
    m_edit->setProperty(kPickCtrlId, int(IDC_PICK_BIGTXT));
    m_edit->setPlainText(GetHtmlElemAttr(m_strCtrl, m_pDoc, QStringLiteral("value")));
    auto *ok = new QPushButton(QStringLiteral("保存(&S)"), this);
    auto *cancel = new QPushButton(QStringLiteral("退出(&Q)"), this);
    ok->setProperty(kPickCtrlId, int(IDC_PICK_OK));
    cancel->setProperty(kPickCtrlId, int(IDC_PICK_CANCEL));
    // With this off for both buttons the dialog has no default button, so Enter does not save or
    // quit.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CDlgBigTxt::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(m_edit, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    resize(480, 320);
}

void CDlgBigTxt::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    QString caption;
    // An unknown field leaves the caption's name part empty.
    if (const _st_adbdd_field_ *f = FindField(GetDOFields(m_nDOID), m_strField))
        caption = f->fldCNName;
    setWindowTitle(QStringLiteral("查看或设置%1 ").arg(caption));
    // textCursor() returns a copy, so the moved cursor has to be set back.
    QTextCursor c = m_edit->textCursor();
    c.movePosition(QTextCursor::End);
    m_edit->setTextCursor(c);
    m_edit->setFocus();
}

// Changes only the control's value in the page's document; no record is written here.
void CDlgBigTxt::OnOK()
{
    SetHtmlElemAttr(m_strCtrl, m_pDoc, QStringLiteral("value"), m_edit->toPlainText());
    accept();
}

// The result is 1 whether the user saved or quit.
int KP_OnBigTxt(QWidget *view, kp::html::HtmlDocument *doc, const QString &command)
{
    CDlgBigTxt dlg(doc, command, view);
    dlg.exec();
    return 1;
}

void KP_InstallPickerServices()
{
    // The text is declared before the dialog and so outlives it. The frame is looked up at each
    // call, not at registration. Cancelling returns a null string.
    KP_HookerServices().pickDate = [](bool single, bool defPeriod) {
        QString out;
        CDlgDate dlg(single ? 1 : 0, QPoint(-1, -1), CKpFrame::instance(), &out, defPeriod ? 1 : 0);
        return dlg.exec() == QDialog::Accepted ? out : QString();
    };
}
