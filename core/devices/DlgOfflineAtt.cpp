/*
 * Reads the log of one attendance terminal and passes the records of a chosen period to the
 * attendance handler. The constructor builds the controls, fills the two combo boxes and sets the
 * period; OnRead then checks the period, connects and leaves the work to Process. Process relies
 * on m_connected, which ConnectAttMachine fills, so it runs only after a successful connect. Every
 * record is counted, but the list takes only those inside the period and, with the valid-only box
 * ticked, only the accepted ones. KP_AttCaptionLabel, defined here, also serves the on-line
 * dialog.
 */
#include "core/devices/DlgOfflineAtt.h"

#include "core/data/KpClock.h"
#include "core/data/KpCoreFuncs.h"
#include "core/devices/FPRegParam.h"
#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpFonts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

// "%s：" with a caption of at most two characters, else the fixed label.
QString KP_AttCaptionLabel(const QString &caption, const QString &fixed)
{
    // "工号" gives "工号："; an empty caption or one of three characters falls back to the fixed label.
    return !caption.isEmpty() && caption.size() <= 2 ? caption + QStringLiteral("：") : fixed;
}

CDlgOfflineAtt::CDlgOfflineAtt(_st_FPRegParam *param, CAttendanceHandler *handler, QWidget *parent)
    : CAttDlgBase(parent), m_param(param), m_handler(handler)
{
    setObjectName(QStringLiteral("CDlgOfflineAtt"));
    // Comes before BuildUi, which reads the id and name captions from the same object.
    if (m_param)
        m_param->CutToWidths();
    const QString kind = m_param ? m_param->personKind : QString();
    setWindowTitle(kind.isEmpty() ? QStringLiteral("读取脱机考勤数据") : QStringLiteral("读取%1脱机考勤数据").arg(kind));
    m_zkem = new CZkem1(this);
    // Creates both combo boxes and the date and time fields, so it must precede the calls below
    // that fill them.
    BuildUi();
    // Opening: the terminals, the periods, yesterday.
    LoadAttMachines(&m_machines, m_cbMachine);
    for (const char16_t *p : {u"昨天", u"前天", u"本日", u"本周", u"近两天", u"近三天"})
        m_cbPeriod->addItem(QString::fromUtf16(p));
    m_cbPeriod->setCurrentIndex(0);
    // Called by hand because the signal is connected only on the next line; filling the combo box
    // would otherwise run the slot before the list is complete.
    OnPeriodChange();
    connect(m_cbPeriod, &QComboBox::currentIndexChanged, this, &CDlgOfflineAtt::OnPeriodChange);
}

CDlgOfflineAtt::~CDlgOfflineAtt()
{
    // The reader object is a child of the dialog and is deleted by the QObject base later, so the
    // pointer is still valid here.
    m_zkem->Close();
}

void CDlgOfflineAtt::BuildUi()
{
    const QFont big = BigFont();
    auto label = [&](int id, const QString &text, bool large) { return AddLabel(id, text, large ? &big : nullptr); };
    auto button = [&](int id, const char16_t *text) { return AddButton(id, QString::fromUtf16(text)); };
    m_cbMachine = new CAdvComboBox(this);
    // The control's number, as text, serves as its object name.
    m_cbMachine->setObjectName(QStringLiteral("1249"));
    m_cbMachine->setMinimumWidth(160);
    m_cbPeriod = new CAdvComboBox(this);
    m_cbPeriod->setObjectName(QStringLiteral("1262"));
    auto date = [&](int id) {
        auto *d = new QDateEdit(this);
        d->setObjectName(QString::number(id));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    auto time = [&](int id) {
        auto *t = new QTimeEdit(this);
        t->setObjectName(QString::number(id));
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    m_dtStart = date(1256);
    m_tmStart = time(1257);
    m_dtEnd = date(1258);
    m_tmEnd = time(1259);
    m_chkValid = new QCheckBox(QStringLiteral("只读取有效数据"), this);
    m_chkValid->setObjectName(QStringLiteral("1063"));
    // On by default: rejected records are then counted but get no row.
    m_chkValid->setChecked(true);

    auto *cfg = new QGroupBox(QStringLiteral("读取设置"), this);
    auto *g = new QGridLayout(cfg);
    g->addWidget(new QLabel(QStringLiteral("考勤机："), cfg), 0, 0);
    g->addWidget(m_cbMachine, 0, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("时间段："), cfg), 0, 3);
    g->addWidget(m_cbPeriod, 0, 4, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("开始时间："), cfg), 1, 0);
    g->addWidget(m_dtStart, 1, 1);
    g->addWidget(m_tmStart, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("结束时间："), cfg), 1, 3);
    g->addWidget(m_dtEnd, 1, 4);
    g->addWidget(m_tmEnd, 1, 5);
    g->addWidget(m_chkValid, 0, 6);
    g->addWidget(button(1260, u"读取数据(&R)"), 1, 6);

    m_list = new CAdvListCtrl(this);
    m_list->setObjectName(QStringLiteral("1056"));
    m_list->SetDlgCtrlID(1056);
    const QString idCap = m_param ? m_param->idCaption : QString();
    const QString nameCap = m_param ? m_param->nameCaption : QString();
    // AddRow gets seven cells for these six columns, the row number first. List indexes therefore
    // run one ahead of this array: mainID is entry 1 here and column 2 in ShowRow.
    const _st_AdvLCColsInfo cols[6] = {
        KP_AttColumn(QStringLiteral("指纹编号"), QStringLiteral("fpNO"), 70), KP_AttColumn(idCap, QStringLiteral("mainID"), 125),
        KP_AttColumn(nameCap, QStringLiteral("name"), 75),                KP_AttColumn(QStringLiteral("时间"), QStringLiteral("attendIn"), 130),
        KP_AttColumn(QStringLiteral("备注1"), QStringLiteral("mem1"), 120), KP_AttColumn(QStringLiteral("备注2"), QStringLiteral("mem2"), 120)};
    m_list->Init(cols, 6, 0);
    m_list->SetRowHeight(16);
    connect(m_list, &QAbstractItemView::clicked, this, &CDlgOfflineAtt::OnListClick);

    auto *shown = new QGridLayout;
    shown->addWidget(label(1243, KP_AttCaptionLabel(idCap, QStringLiteral("编号：")), true), 0, 0);
    shown->addWidget(label(1244, QString(), true), 0, 1);
    shown->addWidget(label(1245, KP_AttCaptionLabel(nameCap, QStringLiteral("姓名：")), true), 1, 0);
    shown->addWidget(label(1246, QString(), true), 1, 1);
    shown->addWidget(label(1251, QStringLiteral("时间："), true), 2, 0);
    shown->addWidget(label(1212, QString(), true), 3, 0, 1, 2);
    shown->setRowStretch(4, 1);
    shown->setColumnMinimumWidth(1, 200);

    auto *middle = new QHBoxLayout;
    middle->addWidget(m_list, 3);
    middle->addLayout(shown, 2);

    QLabel *status = label(1106, QString(), false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(button(520, u"帮助"));
    bottom->addWidget(button(2, u"退出(&Q)"));

    auto *root = new QVBoxLayout(this);
    root->addWidget(cfg);
    root->addLayout(middle, 1);
    root->addLayout(bottom);

    connect(Button(1260), &QPushButton::clicked, this, &CDlgOfflineAtt::OnRead);
    connect(Button(520), &QPushButton::clicked, this, &CDlgOfflineAtt::OnHelp);
    connect(Button(2), &QPushButton::clicked, this, &QDialog::reject);
    resize(980, 560);
}

void CDlgOfflineAtt::PeriodOf(const QString &choice, const QDate &today, QDate *start, QDate *end)
{
    // Gives the offsets of this week's Monday and Sunday. On a Wednesday dow is 3, so the week
    // runs from -2 to +4 days; on a Sunday it runs from -6 to 0. The end may thus lie after today.
    const int dow = today.dayOfWeek();   // Monday 1 … Sunday 7
    struct
    {
        const char16_t *name;
        qint64 from, to;
    } const periods[] = {{u"昨天", -1, -1}, {u"前天", -2, -2}, {u"本日", 0, 0},
                         {u"本周", 1 - dow, 7 - dow}, {u"近两天", -1, 0}, {u"近三天", -2, 0}};
    // A choice not in the table leaves *start and *end as they were, so the caller must set them
    // first.
    for (const auto &p : periods)
        if (choice == QString::fromUtf16(p.name)) {
            *start = today.addDays(p.from);
            *end = today.addDays(p.to);
            return;
        }
}

void CDlgOfflineAtt::OnPeriodChange()
{
    // Starts from the dates on display, which stay if PeriodOf does not know the choice.
    QDate start = m_dtStart->date(), end = m_dtEnd->date();
    PeriodOf(m_cbPeriod->currentText(), kp::Today(), &start, &end);
    m_dtStart->setDate(start);
    m_dtEnd->setDate(end);
    // Each choice resets the times to the whole day, dropping times typed by hand.
    m_tmStart->setTime(QTime(0, 0, 0));
    m_tmEnd->setTime(QTime(23, 59, 59));
}

void CDlgOfflineAtt::ShowRow(int row)
{
    // A row outside the list, such as -1, empties the three fields.
    const bool any = row >= 0 && row < m_list->GetItemCount();
    Field(1244)->setText(any ? m_list->GetItemText(row, 2) : QString());
    Field(1246)->setText(any ? m_list->GetItemText(row, 3) : QString());
    Field(1212)->setText(any ? m_list->GetItemText(row, 4) : QString());
}

void CDlgOfflineAtt::OnListClick()
{
    ShowRow(m_list->GetSelectedItem());
}

void CDlgOfflineAtt::OnHelp()
{
    // Without a handler, or when it answers -1, the general topic 10018 is opened.
    const int topic = m_handler ? m_handler->GetHHID(1) : -1;
    KP_Help(topic == -1 ? 10018 : quint32(topic), 15);
}

void CDlgOfflineAtt::OnRead()
{
    // The handler gets a list of three empty strings, so entries 0 to 2 exist when it is called.
    m_sms = QStringList{QString(), QString(), QString()};
    SetStatus(QString());
    const QDateTime start(m_dtStart->date(), m_tmStart->time());
    const QDateTime end(m_dtEnd->date(), m_tmEnd->time());
    // A reversed period stops before the old rows are deleted and before any connection is made.
    // Equal start and end pass and cover a single second.
    if (start > end) {
        ShowRow(-1);
        KP_BoxWithWindowHidden(this, QStringLiteral("开始时间不能大于结束时间！"));
        return;
    }
    m_list->DeleteAllRows();
    // Neither a second read nor 退出 can be clicked while the terminal is in use; both buttons come
    // back whether or not the connection succeeds.
    Button(1260)->setEnabled(false);
    Button(2)->setEnabled(false);
    SetStatus(QStringLiteral("现在尝试连接考勤机"));
    if (ConnectAttMachine(m_machines, &m_connected, m_zkem, m_cbMachine))
        Process();
    Button(1260)->setEnabled(true);
    Button(2)->setEnabled(true);
}

void CDlgOfflineAtt::Process()
{
    const int machine = m_connected.machineNum;
    const QDateTime start(m_dtStart->date(), m_tmStart->time());
    const QDateTime end(m_dtEnd->date(), m_tmEnd->time());
    SetStatus(QStringLiteral("连接考勤机成功，现在开始读取数据"));
    m_zkem->Buzz(200);
    SetStatus(QStringLiteral("首先通知考勤机停止工作"));
    // The terminal is stopped while its log is read. Both ways out of Process must enable it again
    // and then close the connection; a new early return has to do the same.
    m_zkem->SetDeviceEnabled(machine, false);
    SetStatus(QStringLiteral("通知考勤机停止工作成功"));
    SetStatus(QStringLiteral("正在把指定时间段内的考勤记录读入内存"));
    // The call takes no period; the loop below picks out the records by time.
    if (!m_zkem->LoadAttLogs(machine)) {
        m_zkem->SetDeviceEnabled(machine, true);
        m_zkem->Close();
        SetStatus(QStringLiteral("未能把指定时间段内的考勤记录读入内存，读取数据失败！"));
        return;
    }
    SetStatus(QStringLiteral("已把指定时间段内的考勤记录成功读入内存，现在准备处理每条考勤记录"));
    const bool validOnly = m_chkValid->isChecked();
    const QString kind = m_param ? m_param->personKind : QString();
    int n = 0, skipped = 0, valid = 0, invalid = 0;
    int enroll = 0, verify = 0, inOut = 0;
    QDateTime t;
    while (m_zkem->NextAttLog(machine, &enroll, &verify, &inOut, &t)) {
        ++n;
        // Both bounds are inclusive, so a punch at 23:59:59 belongs to a period ending then. A
        // record with an unreadable time counts as outside the period.
        if (!t.isValid() || t < start || t > end) {
            ++skipped;
            SetStatus(QStringLiteral("第 %1 条数据的考勤时间不在当前时间段内，跳过该条数据").arg(n));
            continue;
        }
        QString result, id, name, voice;
        QStringList extra;
        SetStatus(QStringLiteral("正在对第 %1 条数据进行处理").arg(n));
        // The 1 after the time marks a fingerprint punch, as in the on-line dialog, and soid is
        // the branch of the connected terminal. With no handler the result is 1, a processing
        // failure.
        const int r = m_handler ? m_handler->OnAttendance(result, id, name, unsigned(enroll), m_connected.soid, t, 1,
                                                          extra, voice, m_sms)
                                : 1;
        // Only 0 is a recorded punch; every other result is a failure.
        if (r == 0) {
            ++valid;
            if (!validOnly)
                SetStatus(QStringLiteral("第 %1 条考勤数据处理成功").arg(n));
        } else {
            ++invalid;
            // The record is already counted as invalid here, so the closing totals include it even
            // though it gets no row.
            if (validOnly) {
                SetStatus(QStringLiteral("第 %1 条考勤数据无效").arg(n));
                continue;
            }
            // The id column doubles as the outcome column: for a failed record the reason replaces
            // whatever id the handler returned.
            if (r == 2) {
                id = QStringLiteral("无对应%1").arg(kind);
                SetStatus(QStringLiteral("第 %1 条考勤数据无对应%2").arg(n).arg(kind));
            } else if (r == 3) {
                id = QStringLiteral("无效考勤");
                SetStatus(QStringLiteral("第 %1 条考勤数据无效").arg(n));
            } else {
                id = QStringLiteral("处理失败");
                SetStatus(QStringLiteral("第 %1 条考勤数据处理失败").arg(n));
            }
        }
        // Numbered by the rows in the list and not by n, so the numbers have no gaps when records
        // are skipped.
        const QStringList cells{QString::number(m_list->GetItemCount() + 1), QString::number(unsigned(enroll)), id, name,
                                t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), extra.value(0), extra.value(1)};
        m_list->AddRow(cells, id);
    }
    SetStatus(QStringLiteral("数据处理完毕，现在通知考勤机恢复工作"));
    m_zkem->SetDeviceEnabled(machine, true);
    SetStatus(QStringLiteral("现在断开与考勤机之间的连接"));
    m_zkem->Close();
    // The records in the period are split into valid and invalid. With 10 read and 4 outside the
    // period, 6 are reported as inside, for example 5 valid and 1 invalid.
    SetStatus(QStringLiteral("读取完成。考勤机内共 %1 条数据，在指定时间内的有 %2 条；其中有效考勤记录 %3 条，无效记录 %4 条。")
                  .arg(n)
                  .arg(n - skipped)
                  .arg(valid)
                  .arg(invalid));
    if (m_list->GetItemCount() > 0) {
        m_list->SetSelectedItem(0, 1);
        m_list->scrollToTop();
    }
    // Selecting a row in code does not emit clicked, so the fields are filled here directly; an
    // empty list clears them.
    ShowRow(m_list->GetItemCount() > 0 ? 0 : -1);
}
