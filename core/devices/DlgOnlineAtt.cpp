/*
 * Registers punches as they happen, from a fingerprint terminal or a card reader, the mode being
 * fixed in the constructor. OnInitDialog sets up the list columns and the device, so it must run
 * before the first punch. Terminal events and card messages both end in ProcessPunch, which runs
 * the handler, the optional slip and the commit as one transaction, and then shows the outcome
 * through Refresh. The branch a punch counts for is kept in m_branchId, set from the connected
 * terminal or from the combo box. Closing the dialog goes through done, which releases the device.
 */
#include "core/devices/DlgOnlineAtt.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpFrame.h"
#include "core/base/KpProduct.h"
#include "core/data/DataAgent.h"
#include "core/data/KpClock.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/devices/DlgOfflineAtt.h"
#include "core/devices/FPRegParam.h"
#include "core/devices/ScReader.h"
#include "core/devices/SmsSender.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/DlgAttSTPrintCfg.h"
#include "core/base/KpFrameMessages.h"
#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpFonts.h"
#include "platform/win/FrameMessage.h"
#include "platform/win/MessageBoxService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The value labels in the order of the texts array in Refresh; both must change together.
const int kOnlineAttValues[8] = {1248, 1244, 1246, 1212, 1213, 1268, 1270, 1278};

// The voice setting is kept per person table, as the table name comes first in the key. Without a
// parameter the key is just "OLAttAudio".
QString onlineAttVoiceKey(const _st_FPRegParam *p)
{
    return QStringLiteral("%1OLAttAudio").arg(p ? p->tableName : QString());
}

// True when a card punch needs a branch chosen by the user: the product is not a single-branch
// one, has a branch data object, and the parameter is enabled.
bool onlineAttMultiBranch(const _st_FPRegParam *p)
{
    return !KP_GetProduct().singleSO && KP_GetProduct().soDOID && p && p->enabled;
}

} // namespace

CDlgOnlineAtt::CDlgOnlineAtt(_st_FPRegParam *param, CAttendanceHandler *handler, QWidget *parent)
    : CAttDlgBase(parent), m_param(param), m_handler(handler)
{
    setObjectName(QStringLiteral("CDlgOnlineAtt"));
    setWindowTitle(QStringLiteral("考勤登记"));
    if (m_param)
        m_param->CutToWidths();
    // Card mode needs a card field; with no parameter or an empty field the dialog works with
    // fingerprint terminals. Nearly every device step below depends on this flag.
    m_fpMode = !m_param || m_param->cardField.isEmpty();
    m_voice = CKpConfig::GetConfigInt(KP_InterMainPath(), QStringLiteral("main"), onlineAttVoiceKey(m_param), 0) != 0;
    m_zkem = new CZkem1(this);
    // Connected once for the life of the dialog; connecting to and leaving a terminal do not touch
    // it.
    connect(m_zkem, &kp::dev::AttTerminal::punched, this, &CDlgOnlineAtt::OnDeviceAttRecord);
    // The slip printer of the person data object; without one a slip cannot print (the punch fails).
    if (m_param && m_param->printSlip && (m_personDO = KP_FindDO(m_param->tableName))) {
        m_slip = std::make_unique<CDlgAttSTPrintCfg>(int(m_personDO));
        LoadAttSTPrintFlds(int(m_personDO), m_slipNames);
    }
    BuildUi();
    // The message carries the card number in its first parameter, of which the low 32 bits are
    // used.
    kp::win::FrameMessageMap::of(this)->on(WM_READ_CARD, [this](quintptr w, qintptr) {
        OnReadCard(quint32(w));
        return qintptr(0);
    });
}

CDlgOnlineAtt::~CDlgOnlineAtt() = default;

void CDlgOnlineAtt::BuildUi()
{
    const QFont big = BigFont();
    auto label = [&](int id, const QString &text) { return AddLabel(id, text, &big); };
    auto button = [&](int id, const QString &text) { return AddButton(id, text); };
    auto *fields = new QGridLayout;
    // Each row pairs a caption label with its value label. The value numbers follow the order of
    // kOnlineAttValues.
    const struct
    {
        int label, value;
        const char16_t *text;
    } rows[8] = {{1247, 1248, u"指纹编号："}, {1243, 1244, u"编号："},   {1245, 1246, u"姓名："},
                 {1251, 1212, u"时间："},     {1211, 1213, u"结果："},   {1267, 1268, u"备注1："},
                 {1269, 1270, u"备注2："},    {1277, 1278, u"备注3："}};
    for (int i = 0; i < 8; ++i) {
        fields->addWidget(label(rows[i].label, QString::fromUtf16(rows[i].text)), i, 0, Qt::AlignRight);
        QLabel *v = label(rows[i].value, QString());
        v->setMinimumWidth(300);
        fields->addWidget(v, i, 1);
    }
    fields->setRowStretch(8, 1);

    m_list = new CAdvListCtrl(this);
    m_list->setObjectName(QStringLiteral("1056"));
    m_list->SetDlgCtrlID(1056);
    connect(m_list, &QAbstractItemView::clicked, this, &CDlgOnlineAtt::OnListClick);

    QLabel *lbCombo = AddLabel(1264, QStringLiteral("请选择考勤机："));
    m_combo = new CAdvComboBox(this);
    m_combo->setObjectName(QStringLiteral("1249"));
    m_combo->setMinimumWidth(160);
    m_chkVoice = new QCheckBox(QStringLiteral("语音提示"), this);
    m_chkVoice->setObjectName(QStringLiteral("1051"));

    auto *top = new QHBoxLayout;
    top->addWidget(lbCombo);
    top->addWidget(m_combo);
    top->addWidget(button(1254, QStringLiteral("连接设备")));
    top->addWidget(m_chkVoice);
    top->addStretch(1);

    auto *middle = new QHBoxLayout;
    middle->addLayout(fields, 3);
    middle->addWidget(m_list, 4);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(button(1253, QStringLiteral("读取脱机考勤数据(&R)")));
    bottom->addWidget(button(1273, QStringLiteral("小票打印设置(&S)")));
    bottom->addWidget(button(520, QStringLiteral("帮助")));
    bottom->addWidget(button(1, QStringLiteral("确定(&O)")));
    bottom->addWidget(button(2, QStringLiteral("退出(&Q)")));
    Button(1)->setDefault(true);

    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(middle, 1);
    root->addLayout(bottom);

    connect(Button(1254), &QPushButton::clicked, this, &CDlgOnlineAtt::OnConnect);
    connect(Button(1253), &QPushButton::clicked, this, &CDlgOnlineAtt::OnOfflineAtt);
    connect(Button(1273), &QPushButton::clicked, this, &CDlgOnlineAtt::OnSlipCfg);
    connect(Button(520), &QPushButton::clicked, this, &CDlgOnlineAtt::OnHelp);
    connect(Button(1), &QPushButton::clicked, this, &QDialog::accept);
    connect(Button(2), &QPushButton::clicked, this, &QDialog::reject);
    // Must be clicked and not toggled: OnInitDialog and OnVoice set the box in code, and toggled
    // would call OnVoice again and flip the setting back.
    connect(m_chkVoice, &QCheckBox::clicked, this, &CDlgOnlineAtt::OnVoice);
    resize(1060, 600);
}

void CDlgOnlineAtt::BuildListAndLabels()
{
    const _st_FPRegParam empty;
    const _st_FPRegParam &p = m_param ? *m_param : empty;
    const QString caps[3] = {p.caption1, p.caption2, p.caption3};
    // An empty third caption drops the last column, then an empty second one more, then the first.
    int extras = 3;
    // Counting stops at the last caption that is not empty. "A", "", "" leaves one extra column;
    // "A", "", "C" keeps all three, the middle one without a title.
    while (extras > 0 && caps[extras - 1].isEmpty())
        --extras;
    auto col = [](const QString &title, const char *name, int width) {
        return KP_AttColumn(title, QString::fromLatin1(name), width);
    };
    // Four fixed columns come first and the extras follow. Rows carry the row number in front of
    // them, which is why ProcessPunch and OnListClick start the extras at column 5.
    QList<_st_AdvLCColsInfo> cols{col(m_fpMode ? QStringLiteral("指纹编号") : QStringLiteral("卡号"), "fpNO", 90),
                                  col(p.idCaption, "psnlId", 125), col(p.nameCaption, "psnlName", 75),
                                  col(QStringLiteral("时间"), "recInTime", 135)};
    const char *names[3] = {"mem1", "mem2", "mem3"};
    const int labels[3] = {1267, 1269, 1277};
    const int values[3] = {1268, 1270, 1278};
    for (int i = 0; i < 3; ++i) {
        if (i < extras) {
            cols << col(caps[i], names[i], 120);
            Field(labels[i])->setText(caps[i] + QStringLiteral("："));
        } else {
            // Label and value are hidden together, so no caption stays behind without its field.
            Field(labels[i])->hide();
            Field(values[i])->hide();
        }
    }
    m_list->Init(cols.constData(), quint16(cols.size()), 0);
    m_list->SetRowHeight(16);
    Field(1243)->setText(KP_AttCaptionLabel(p.idCaption, QStringLiteral("编号：")));
    Field(1245)->setText(KP_AttCaptionLabel(p.nameCaption, QStringLiteral("姓名：")));
}

void CDlgOnlineAtt::SetConnected(bool on)
{
    // Only records the state and changes the button text; opening and closing the device is up to
    // the caller.
    m_connected = on;
    Button(1254)->setText(on ? QStringLiteral("断开连接") : QStringLiteral("连接设备"));
}

// Returns 0 when no terminal is configured and 1 otherwise, even if the device could not be
// connected.
int CDlgOnlineAtt::OnInitDialog()
{
    const QString kind = m_param ? m_param->personKind : QString();
    if (!kind.isEmpty())
        setWindowTitle(QStringLiteral("%1%2考勤").arg(kind, m_fpMode ? QStringLiteral("指纹") : QStringLiteral("刷卡")));
    BuildListAndLabels();
    if (!m_fpMode) {
        Field(1247)->setText(QStringLiteral("卡号："));
        Button(1253)->hide();
        if (!onlineAttMultiBranch(m_param)) {
            Field(1264)->hide();
            m_combo->hide();
        } else {
            Field(1264)->setText(QStringLiteral("请选择%1：").arg(g_strSONoun));
            CKpDOHooker so;
            so.GetSOSelSa(m_soIds, m_soNames);
            m_combo->addItems(m_soNames);
            QString last;
            CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("SOLastLogin"), last, 128);
            const int at = m_soNames.indexOf(last);
            // A saved branch that is no longer in the list gives -1: nothing is selected,
            // m_branchId stays empty, and OnReadCard turns cards away until a branch is picked.
            m_combo->setCurrentIndex(at);
            m_branchId = at >= 0 ? m_soIds.value(at) : QString();
        }
        // The reader is this dialog's while it is open, without its own beep.
        CloseScReader();
        // Card mode connects without a click. If the reader does not start, the button still
        // offers to connect and OnConnect tries again.
        if (StartScReader(this, 0) && LoadScKeyAndStart(0))
            SetConnected(true);
    }
    // Connected after the branches are filled in, so that the preselection is not written back to
    // the configuration as if the user had made it. Terminals are loaded later, but
    // OnMachineChange has nothing to close then.
    connect(m_combo, &QComboBox::currentIndexChanged, this, &CDlgOnlineAtt::OnMachineChange);
    if (!m_param || !m_param->printSlip)
        Button(1273)->hide();
    if (m_fpMode) {
        const int n = LoadAttMachines(&m_machines, m_combo);
        // With no terminal to work with, the user is told so, the terminals' own data object is
        // opened if there is one, and set-up ends early.
        if (n == 0) {
            KP_AfxMessageBox(QStringLiteral("现在还没有配置考勤机信息\n\n请首先通过【考勤机信息】模块（在基本信息下）配置考勤机信息！"),
                             MB_ICONINFORMATION);
            // The terminals' data object, where the catalogue has one.
            const quint32 doid = KP_FindDO(QStringLiteral("attMachineInfo"));
            if (doid && CKpFrame::instance())
                CKpFrame::instance()->ProcDOCmdEx(doid, nullptr);
            return 0;
        }
        // A single terminal leaves nothing to choose, so it is connected at once.
        if (n == 1)
            OnConnect();
    }
    m_chkVoice->setChecked(m_voice);
    return 1;
}

void CDlgOnlineAtt::OnConnect()
{
    QPushButton *b = Button(1254);
    // Blocks a second click while the device is being opened or closed.
    b->setEnabled(false);
    // The same button disconnects when a device is connected and connects otherwise.
    if (m_connected) {
        CloseDevice();
        SetConnected(false);
    } else if (m_fpMode) {
        if (ConnectAttMachine(m_machines, &m_device, m_zkem, m_combo)) {
            m_zkem->Buzz(200);
            // A connected terminal is of no use here without its events, so a failed registration
            // closes it again and the dialog stays disconnected.
            if (!m_zkem->WatchEvents(m_device.machineNum, 1)) {
                KP_AfxMessageBox(QStringLiteral("事件注册失败！"), MB_ICONINFORMATION);
                m_zkem->Close();
                SetConnected(false);
            } else {
                // In fingerprint mode the branch comes from the terminal and not from the user.
                m_branchId = m_device.soid;
                SetConnected(true);
            }
        }
    } else if (StartScReader(this, 0) && LoadScKeyAndStart(0)) {
        SetConnected(true);
    }
    b->setEnabled(true);
}

void CDlgOnlineAtt::CloseDevice()
{
    if (m_fpMode) {
        m_zkem->Buzz(150);
        m_zkem->Close();
    } else {
        CloseScReader();
    }
}

void CDlgOnlineAtt::OnMachineChange()
{
    // The combo box lists terminals in fingerprint mode, so a new choice cuts the old connection
    // and the user has to connect again. In card mode it lists branches: the reader stays
    // connected and the next card counts for the new branch.
    if (m_fpMode) {
        if (m_connected) {
            m_zkem->Close();
            SetConnected(false);
        }
        return;
    }
    const int at = m_combo->currentIndex();
    m_branchId = at >= 0 ? m_soIds.value(at) : QString();
    const QString path = KP_InterMainPath();
    // The branch is saved by name, not by id; OnInitDialog and GetLastBranchId look that name up
    // again.
    if (CKpConfig::EnsureFile(path, 1))
        CKpConfig::SetConfigString(path, QStringLiteral("main"), QStringLiteral("SOLastLogin"), m_combo->currentText());
}

void CDlgOnlineAtt::OnReadCard(quint32 number)
{
    // Goes on when no branch is needed or one is chosen; otherwise the card is refused without
    // reaching ProcessPunch. A card punch takes the program's clock, since the message brings only
    // a number.
    if (!onlineAttMultiBranch(m_param) || !m_branchId.isEmpty()) {
        ProcessPunch(number, kp::Now());
        return;
    }
    ScReaderBeep(5, 3);
    KP_AfxMessageBox(QStringLiteral("请首先选择%1").arg(g_strSONoun), MB_ICONINFORMATION);
}

void CDlgOnlineAtt::OnDeviceAttRecord(const kp::dev::AttPunch &p)
{
    // The time is the one the terminal reported, not that of this computer.
    const QDateTime t(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
    ProcessPunch(unsigned(p.enrollNo), t);
}

void CDlgOnlineAtt::Play(const QString &file)
{
    // Callers may pass an empty name for "no prompt". The names of requested files are collected
    // in m_played.
    if (file.isEmpty())
        return;
    m_played << file;
    CKpCoreApi().PlayAudio(file);
}

void CDlgOnlineAtt::BeepRefused()
{
    // Three buzzes mean refused; an accepted punch gives one.
    if (m_fpMode) {
        for (int i = 0; i < 3; ++i)
            m_zkem->Buzz(150);
    } else {
        ScReaderBeep(5, 3);
    }
}

// Runs one punch from start to finish. The handler, the slip and the commit must succeed in that
// order; whichever fails leaves accepted false and leads to the common refusal at the end.
void CDlgOnlineAtt::ProcessPunch(unsigned number, const QDateTime &time)
{
    m_number = QString::number(number);
    m_personId.clear();
    m_personName.clear();
    m_result.clear();
    for (QString &v : m_extraVal)
        v.clear();
    m_extra.clear();
    bool accepted = false;
    // Remembered separately because the rollback at the end may run only if a transaction was
    // really started.
    const bool begun = g_pDataAgent && g_pDataAgent->BeginTrans();
    if (!begun) {
        m_result = QStringLiteral("系统处理失败");
        KP_AfxMessageBox(QStringLiteral("由于未能启动事务，考勤失败！"), MB_ICONINFORMATION);
    } else {
        // Drops the text of the previous punch, which would otherwise be sent again if the handler
        // sets none.
        m_sms[0].clear();
        QString voice;
        const int mode = m_fpMode ? 1 : 0;
        // Mode 1 is a fingerprint and 0 a card. Without a handler the result is 1, a system
        // failure. A sound file returned in voice takes precedence over the standard prompts
        // below.
        const int r = m_handler ? m_handler->OnAttendance(m_result, m_personId, m_personName, number, m_branchId, time,
                                                          mode, m_extra, voice, m_sms)
                                : 1;
        m_time = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // value() gives an empty string past the end, so the handler may return fewer than three
        // extras.
        for (int i = 0; i < 3; ++i)
            m_extraVal[i] = m_extra.value(i);
        if (r != 0) {
            QString prompt;
            // A text from the handler is kept and gets the general prompt; the result code picks
            // text and sound only when there is none. A code other than 1 to 3 then leaves the
            // prompt empty, which Play ignores.
            if (!m_result.isEmpty())
                prompt = QStringLiteral("interface\\invalidAtt.wav");
            else if (r == 1) {
                m_result = QStringLiteral("系统处理失败");
                prompt = QStringLiteral("interface\\sysFail.wav");
            } else if (r == 2) {
                m_result = QStringLiteral("%1无对应人员").arg(m_fpMode ? QStringLiteral("指纹") : QStringLiteral("卡号"));
                prompt = QStringLiteral("interface\\%1.wav").arg(m_fpMode ? QStringLiteral("fpNoperson") : QStringLiteral("cardNoperson"));
            } else if (r == 3) {
                m_result = QStringLiteral("该人员不应此时考勤");
                prompt = QStringLiteral("interface\\invalidAttTime.wav");
            }
            if (m_voice)
                Play(voice.isEmpty() ? prompt : voice);
        } else if (m_param && m_param->printSlip && !PrintSlip(mode, number, time)) {
            // The handler had accepted the punch, but the slip is printed before the commit, so
            // the punch can still be refused.
            m_result = QStringLiteral("系统处理失败");
            if (m_voice)
                Play(voice.isEmpty() ? QStringLiteral("interface\\failToPrintST.wav") : voice);
            KP_AfxMessageBox(QStringLiteral("由于未能打印考勤小票，考勤失败！"), MB_ICONINFORMATION);
        } else if (!g_pDataAgent->CommitTrans()) {
            m_result = QStringLiteral("系统处理失败");
            Play(QStringLiteral("interface\\sysFail.wav"));
            KP_AfxMessageBox(QStringLiteral("由于未能提交事务，考勤失败！"), MB_ICONINFORMATION);
        } else {
            // Reached only after the commit, so the list, the success sound and the short message
            // stand for stored punches alone.
            accepted = true;
            if (m_result.isEmpty())
                m_result = QStringLiteral("有效考勤");
            if (m_fpMode)
                m_zkem->Buzz(150);
            else
                ScReaderBeep(10);
            if (m_voice)
                Play(voice.isEmpty() ? QStringLiteral("interface\\validAtt.wav") : voice);
            m_colour = Qt::black;
            QStringList cells{QString::number(m_list->GetItemCount() + 1), m_number, m_personId, m_personName, m_time};
            // The count includes the row number and the four fixed columns. With two extra
            // captions it is 7, so two extra values are added.
            for (int i = 0; i < m_list->GetColumnCount() - 5; ++i)
                cells << m_extraVal[i];
            m_list->AddRow(cells, QString());
            // Only a committed punch sends its short message.
            if (!m_sms.value(0).isEmpty())
                EnqueueSms(m_sms);
        }
    }
    // Shared by every failure: refusal signal, red text and, if a transaction was begun, its
    // rollback.
    if (!accepted) {
        BeepRefused();
        m_colour = QColor(255, 0, 0);
        if (begun)
            g_pDataAgent->RollbackTrans();
    }
    Refresh();
}

int CDlgOnlineAtt::PrintSlip(int mode, unsigned number, const QDateTime &time)
{
    // Inside the punch's transaction: a slip that fails rolls the punch back.
    m_slipValues.clear();
    // Asked only after OnAttendance has accepted the punch. The field names were loaded in the
    // constructor or after the slip settings were changed.
    if (!m_handler || !m_handler->GetAttSTCtnt(mode, number, time, m_slipNames, m_slipValues))
        return 0;
    // With no slip printer the answer is 0, which refuses the punch.
    return m_slip ? m_slip->PrintSlip(int(m_personDO), m_slipNames, m_slipValues) : 0;
}

void CDlgOnlineAtt::Refresh()
{
    // Must match kOnlineAttValues entry by entry, because the loop pairs text and label by index.
    const QString texts[8] = {m_number, m_personId, m_personName, m_time, m_result, m_extraVal[0], m_extraVal[1], m_extraVal[2]};
    for (int i = 0; i < 8; ++i) {
        QLabel *l = Field(kOnlineAttValues[i]);
        l->setText(texts[i]);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, m_colour);
        l->setPalette(pal);
    }
    update();
}

void CDlgOnlineAtt::OnListClick()
{
    // Shows a listed punch again in the large fields; a click without a selected row changes
    // nothing.
    const int row = m_list->GetSelectedItem();
    if (row < 0)
        return;
    m_number = m_list->GetItemText(row, 1);
    m_personId = m_list->GetItemText(row, 2);
    m_personName = m_list->GetItemText(row, 3);
    m_time = m_list->GetItemText(row, 4);
    // With one extra column the count is 6, so only column 5 is read and the other two values are
    // emptied.
    for (int i = 0; i < 3; ++i)
        m_extraVal[i] = 5 + i < m_list->GetColumnCount() ? m_list->GetItemText(row, 5 + i) : QString();
    // Refused punches never get a row, so the result can be a fixed text. A wording supplied by
    // the handler is not kept in the row.
    m_result = QStringLiteral("有效考勤");
    m_colour = Qt::black;
    Refresh();
}

void CDlgOnlineAtt::OnVoice()
{
    // The flag is flipped and the box then follows it. This keeps them in step because
    // OnInitDialog started both from the same value.
    m_voice = !m_voice;
    m_chkVoice->setChecked(m_voice);
    const QString path = KP_InterMainPath();
    if (CKpConfig::EnsureFile(path, 1))
        CKpConfig::SetConfigInt(path, QStringLiteral("main"), onlineAttVoiceKey(m_param), m_voice ? 1 : 0);
}

void CDlgOnlineAtt::OnSlipCfg()
{
    // No data object was found for the person table, or slips are not in use, so there is nothing
    // to set up.
    if (!m_personDO)
        return;
    // The dialog saves as it goes and closes with 退出: the fields are read again after it.
    CDlgAttSTPrintCfg cfg{int(m_personDO)};
    cfg.exec();
    LoadAttSTPrintFlds(int(m_personDO), m_slipNames);
}

void CDlgOnlineAtt::OnOfflineAtt()
{
    // The off-line dialog opens the terminal through a reader object of its own, so this
    // connection is given up first. It is not restored afterwards; the user has to connect again.
    if (m_connected) {
        m_zkem->Close();
        SetConnected(false);
    }
    CDlgOfflineAtt dlg(m_param, m_handler, this);
    dlg.exec();
}

void CDlgOnlineAtt::OnHelp()
{
    const int topic = m_handler ? m_handler->GetHHID(m_fpMode ? 1 : 0) : -1;
    KP_Help(topic == -1 ? 10018 : quint32(topic), 15);
}

// accept() and reject() both end here, so the device is released whichever way the dialog is
// closed.
void CDlgOnlineAtt::done(int r)
{
    if (m_connected) {
        if (m_fpMode) {
            m_zkem->Close();
        } else {
            // The reader goes back to the main window with its own beep.
            CloseScReader();
            // The second argument is 1 here and 0 where this dialog starts the reader for itself.
            // The hand-over happens only if the dialog was connected when it closed.
            if (StartScReader(CKpFrame::instance(), 1))
                LoadScKeyAndStart(0);
        }
        SetConnected(false);
    }
    QDialog::done(r);
}

// Gives the id of the branch last chosen in card mode without using the dialog's members. The
// result is empty when the saved name matches no branch, for instance after a rename; of equal
// names the first counts.
void CDlgOnlineAtt::GetLastBranchId(QString &out)
{
    out.clear();
    QString last;
    CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("SOLastLogin"), last, 128);
    QStringList ids, names;
    CKpDOHooker so;
    so.GetSOSelSa(ids, names);
    const int at = names.indexOf(last);
    if (at >= 0)
        out = ids.value(at);
}
