/*
 * Sends one text to a list of phone numbers, up to ten a request, while the dialog stays
 * responsive. OnSend checks the form, copies it into the shared SmsSendJob and starts
 * SendMsgThread, which posts the batches and reports back through calls queued onto the dialog's
 * thread. Two flags mark the end: finished, set by the thread and picked up by OnTimer for the
 * result message, and ended, set on the dialog's thread after QThread::finished and required
 * before another send. Closing goes through WaitSendEnd, which cancels a running send and keeps
 * serving events until ended is set. Controls are looked up by number, so BuildUi must run before
 * anything else touches them.
 */
#include "core/devices/DlgSendMsg.h"

#include "core/base/KpCoreApi.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/devices/DlgMdfyMsgPwd.h"
#include "core/devices/DlgMsgTemplate.h"
#include "core/devices/SmsClient.h"
#include "core/devices/SmsListHooker.h"
#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/KpFonts.h"
#include "platform/office/Workbook.h"
#include "platform/win/MessageBoxService.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kSendPage = QStringLiteral("sendMsg.asp");

// Callable from the send thread: the text is copied into a queued call, so the label is touched on
// the dialog's thread alone. With the dialog gone the QPointer is null and the text is dropped.
void postStatus(SmsSendJob &job, const QString &text)
{
    if (CDlgSendMsg *d = job.dlg.data())
        QMetaObject::invokeMethod(d, [d, text] { d->SetStatusText(text); }, Qt::QueuedConnection);
}
} // namespace

// Walks the numbers once, gathering names and numbers until a batch is full, then posts it and
// waits for the answer before going on. It works on the job's copies and touches no widget
// directly. The first failing request ends the run; batches already accepted stay sent.
void SendMsgThread(std::shared_ptr<SmsSendJob> job)
{
    SmsSendJob &j = *job;
    QString status;
    // Every exit passes through here. The result is stored before finished, because OnTimer reads
    // the result as soon as it sees finished set. The status is captured by reference, so it must
    // be assigned before the call.
    auto end = [&](int result) {
        j.result = result;
        if (CDlgSendMsg *d = j.dlg.data())
            QMetaObject::invokeMethod(d, [d, status] { d->SetStatusText(status); }, Qt::QueuedConnection);
        j.finished = 1;
    };
    QString guid;
    // The size check covers the writes to fields 3, 4 and 5 below.
    if (!CKpString::GetNewGUID(guid, 1) || j.fields.size() < 6) {
        end(0);
        return;
    }
    // One id is made per run, so all batches of the same send carry the same value.
    j.fields[3] = guid;
    const int all = int(j.numbers.size());
    // Counts accepted requests, not numbers; the texts below multiply it by ten.
    int sent = 0;
    QString names, numbers;
    QStringList batch;
    for (int i = 0; i < all; ++i) {
        // Looked at before each number, so a request already under way is completed first. With 25
        // numbers and a cancel seen at i = 13, sent is 1 and the text reports 10; numbers 11 to 13
        // were gathered but not posted. A cancel can only be seen before the last batch, so the
        // batches counted are full ones and the figure is exact.
        if (j.cancel) {
            status = QStringLiteral("当前状态：发送被取消，之前已成功发送给了 %1 个手机号").arg(sent * 10);
            end(1);
            return;
        }
        if (!status.isEmpty())
            postStatus(j, status);
        QString number = j.numbers.at(i);
        // Numbers of 7 or 8 digits need the area code in front; OnSend has refused such rows when
        // the code is empty.
        if (number.size() == 7 || number.size() == 8)
            number.prepend(j.areaCode);
        QString name = j.names.value(i);
        // The comma separates the entries of the names field, so one inside a name becomes a
        // full-width comma. An empty name gets a placeholder, which keeps the names and the
        // numbers matched one to one.
        name.replace(u',', u'，');
        if (name.isEmpty())
            name = QStringLiteral("无");
        names += name + u',';
        numbers += number + u',';
        // The owner gets flat name, number pairs, in the form they are sent: comma replaced, area
        // code added.
        if (j.owner)
            batch << name << number;
        // A request goes out at every tenth number and at the last one. With 23 numbers that is at
        // i = 9, 19 and 22, the last batch holding three.
        if ((i + 1) % 10 != 0 && i + 1 != all)
            continue;
        // The percentage counts what was accepted before this batch: sent * 10 numbers * 100 /
        // all. For the second batch of 25 numbers it is 1 * 1000 / 25 = 40, shown with the range
        // 11-20.
        status = QStringLiteral("当前状态：正在向第 %1-%2 个手机号发送短信，共有 %3 个手机号，已发送 %4%")
                     .arg(sent * 10 + 1)
                     .arg(i + 1)
                     .arg(all)
                     .arg(sent * 1000 / all);
        postStatus(j, status);
        j.fields[4] = names;
        j.fields[5] = numbers;
        const int code = PostSmsRequest(j.fields, kSendPage);
        // -1 means the request itself failed; any other non-zero code is turned into a reason by
        // SmsResultText.
        if (code == -1) {
            status = QStringLiteral("当前状态：提交发送请求失败，请确定本机能够正常连接互联网！");
            end(0);
            return;
        }
        if (code != 0) {
            status = QStringLiteral("当前状态：在向第 %1-%2 个手机号发送短信时失败，原因是：%3")
                         .arg(sent * 10 + 1)
                         .arg(sent * 10 + 10)
                         .arg(SmsResultText(code));
            end(0);
            return;
        }
        ++sent;
        names.clear();
        numbers.clear();
        if (j.owner) {
            // The hooker is told on the dialog's thread; the send goes on after it.
            CKpDOHooker *owner = j.owner;
            // The blocking call holds this thread until the owner has returned, so the dialog's
            // thread must keep serving events during a send. Waiting there for the thread without
            // an event loop would deadlock both.
            if (CDlgSendMsg *d = j.dlg.data())
                QMetaObject::invokeMethod(d, [owner, batch] {
                    QStringList in = batch, out;
                    owner->CommonProc(QStringLiteral("onMsgSent"), in, out);
                }, Qt::BlockingQueuedConnection);
            batch.clear();
        }
    }
    status = QStringLiteral("当前状态：发送成功！");
    end(1);
}

// The job learns its dialog first, then the controls are built, then OnInitDialog fills them. The
// owner is kept as a plain pointer and is called during sends, so it must outlive them.
CDlgSendMsg::CDlgSendMsg(const QStringList *recipients, QWidget *parent, CKpDOHooker *owner)
    : QDialog(parent), m_job(std::make_shared<SmsSendJob>()), m_pOwner(owner)
{
    setObjectName(QStringLiteral("CDlgSendMsg"));
    setWindowTitle(QStringLiteral("群发短信"));
    m_job->dlg = this;
    BuildUi();
    OnInitDialog(recipients);
}

// The thread has to end first, since its calls run against this object. The list is then detached
// from its hooker because m_hooker is destroyed with the members, while the list lives on until
// the base class deletes its children.
CDlgSendMsg::~CDlgSendMsg()
{
    WaitSendEnd();
    m_list->RegHooker(nullptr);
}

// Builds the form in code. Each edit and button made by the two helpers is named after its number
// and registered, which is how Edit and Button find it; the connections at the end rely on those
// numbers matching.
void CDlgSendMsg::BuildUi()
{
    const QFont textFont = KP_MakePixelFont(QStringLiteral("宋体"), 15);
    // A maxLen of 0 leaves the control's own default limit in place.
    auto edit = [&](int id, int maxLen) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        if (maxLen > 0)
            e->setMaxLength(maxLen);
        m_edits << e;
        return e;
    };
    auto button = [&](int id, const char16_t *text) {
        auto *b = new QPushButton(QString::fromUtf16(text), this);
        b->setObjectName(QString::number(id));
        // Without this a button in a dialog can become the default one and be pressed by Enter.
        b->setAutoDefault(false);
        m_buttons << b;
        return b;
    };
    QLineEdit *acct = edit(1279, 20);
    QLineEdit *pwd = edit(1032, 20);
    pwd->setEchoMode(QLineEdit::Password);
    pwd->setContextMenuPolicy(Qt::NoContextMenu);
    QLineEdit *amount = edit(1280, 0);
    QLineEdit *count = edit(1281, 0);
    amount->setReadOnly(true);
    count->setReadOnly(true);
    QLineEdit *name = edit(1246, 0);
    QLineEdit *number = edit(1287, 0);
    // Lets digits alone be typed; the length is checked in OnAddRow.
    number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), number));
    QLineEdit *area = edit(1286, 8);

    auto *acctBox = new QGroupBox(QStringLiteral("短信账户"), this);
    auto *ag = new QGridLayout(acctBox);
    ag->addWidget(new QLabel(QStringLiteral("账号："), acctBox), 0, 0);
    ag->addWidget(acct, 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("密码："), acctBox), 0, 2);
    ag->addWidget(pwd, 0, 3);
    ag->addWidget(button(1282, u"查询余额"), 0, 4);
    ag->addWidget(new QLabel(QStringLiteral("剩余金额："), acctBox), 1, 0);
    ag->addWidget(amount, 1, 1);
    ag->addWidget(new QLabel(QStringLiteral("剩余条数："), acctBox), 1, 2);
    ag->addWidget(count, 1, 3);
    ag->addWidget(button(1283, u"修改密码"), 1, 4);

    auto *textBox = new QGroupBox(QStringLiteral("短信内容"), this);
    auto *tl = new QVBoxLayout(textBox);
    m_edtText = new QPlainTextEdit(textBox);
    m_edtText->setObjectName(QStringLiteral("1284"));
    m_edtText->setFont(textFont);
    m_edtText->setMinimumHeight(90);
    tl->addWidget(m_edtText);
    auto *tb = new QHBoxLayout;
    tb->addWidget(button(518, u"调入模板"));
    tb->addWidget(button(519, u"存为模板"));
    tb->addWidget(button(1183, u"清空"));
    tb->addStretch();
    tl->addLayout(tb);

    auto *notes = new QGroupBox(QStringLiteral("说明"), this);
    auto *nl = new QVBoxLayout(notes);
    for (const char16_t *n : {u"1、短信条数：70字以内按一条收费，超过70个字按67字/条收费", u"2、短信内容：每次发送的短信内容不得超过201个字",
                              u"3、请确保号码正确，发送给错误的号码也会计费", u"4、外地小灵通应在开头加上区号；不加则认为是本地小灵通"}) {
        auto *l = new QLabel(QString::fromUtf16(n), notes);
        l->setWordWrap(true);
        nl->addWidget(l);
    }

    auto *listBox = new QGroupBox(QStringLiteral("接收人"), this);
    auto *ll = new QVBoxLayout(listBox);
    auto *add = new QHBoxLayout;
    // room for a name of four characters, an area code and a mobile number; the area code sits below the list
    const QFontMetrics fm(name->font());
    name->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("王大锤某")) + 12);
    number->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("013800000000")) + 12);
    area->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00000000")) + 16);
    add->addWidget(new QLabel(QStringLiteral("姓名："), listBox));
    add->addWidget(name, 1);
    add->addWidget(new QLabel(QStringLiteral("手机号码："), listBox));
    add->addWidget(number, 2);
    add->addWidget(button(1037, u"添加(&A)"));
    ll->addLayout(add);
    m_list = new CAdvListCtrl(listBox);
    // AddListRow puts the row number in cell 0, so the name is read back from column 1 and the
    // number from column 2.
    const _st_AdvLCColsInfo cols[2] = {SmsListColumn(u"姓名", "telName", 90, "center"), SmsListColumn(u"目标号码", "telphone", 130, "center")};
    m_hooker = InitSmsList(m_list, 1057, QStringLiteral("CDlgSendMsg"), cols);
    ll->addWidget(m_list, 1);
    auto *lb = new QHBoxLayout;
    lb->addWidget(button(1038, u"删除(&D)"));
    lb->addWidget(button(1290, u"导入名单(&I)"));
    lb->addStretch();
    lb->addWidget(new QLabel(QStringLiteral("本地区号："), listBox));
    lb->addWidget(area);
    ll->addLayout(lb);

    m_status = new QLabel(QStringLiteral("当前状态："), this);
    m_status->setObjectName(QStringLiteral("1106"));
    m_status->setFont(textFont);
    // The log starts with the initial text, so StatusTexts has an entry before any send.
    m_statusLog << m_status->text();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(button(1288, u"发送(&S)"));
    bottom->addWidget(button(1012, u"取消(&C)"));
    bottom->addWidget(button(1159, u"退出(&Q)"));
    bottom->addWidget(button(520, u"帮助"));

    auto *left = new QVBoxLayout;
    left->addWidget(acctBox);
    left->addWidget(textBox);
    left->addWidget(notes);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(listBox, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(bottom);

    connect(Button(1282), &QPushButton::clicked, this, &CDlgSendMsg::OnQueryBalance);
    connect(Button(1283), &QPushButton::clicked, this, &CDlgSendMsg::OnModifyPwd);
    connect(Button(518), &QPushButton::clicked, this, &CDlgSendMsg::OnLoadTemplate);
    connect(Button(519), &QPushButton::clicked, this, &CDlgSendMsg::OnSaveTemplate);
    connect(Button(1183), &QPushButton::clicked, m_edtText, &QPlainTextEdit::clear);
    connect(Button(1037), &QPushButton::clicked, this, &CDlgSendMsg::OnAddRow);
    connect(Button(1038), &QPushButton::clicked, this, &CDlgSendMsg::OnDelete);
    connect(Button(1290), &QPushButton::clicked, this, &CDlgSendMsg::OnImport);
    connect(Button(1288), &QPushButton::clicked, this, &CDlgSendMsg::OnSend);
    connect(Button(1012), &QPushButton::clicked, this, &CDlgSendMsg::OnCancelSend);
    connect(Button(1159), &QPushButton::clicked, this, &CDlgSendMsg::OnQuit);
    connect(Button(520), &QPushButton::clicked, this, [] { KP_Help(10022); });
    m_timer = new QTimer(this);
    // Runs only during a send: OnSend starts it and OnTimer or OnQuit stops it.
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &CDlgSendMsg::OnTimer);
    resize(900, 560);
}

// Fills the form from stored settings and the caller's recipients. A missing row in sysInfo leaves
// the account and password empty for the user to enter; a null recipients pointer leaves the list
// empty.
void CDlgSendMsg::OnInitDialog(const QStringList *recipients)
{
    Button(1012)->setEnabled(false);
    m_job->ended = 1;
    QString area;
    // The configuration file has precedence; the database is asked only when the file gives no
    // value.
    if (!CKpConfig::GetConfigStr(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("distNum"), area, 8)) {
        CKpRs rs;
        if (rs.GetRs(QStringLiteral("select [distNum] from [sysInfo]")) && !rs.IsEOF())
            rs.GetFldVal(short(0), area);
    }
    Edit(1286)->setText(area.trimmed().left(8));
    CKpRs rs;
    if (rs.GetRs(QStringLiteral("select [smsAcctId],[smsPwd] from [sysInfo]")) && !rs.IsEOF()) {
        QString acct, stored, pwd;
        rs.GetFldVal(short(0), acct);
        rs.GetFldVal(short(1), stored);
        Edit(1279)->setText(acct);
        // A stored value that does not unprotect gives no password.
        if (UnprotectSmsPwd(stored, pwd))
            Edit(1032)->setText(pwd);
    }
    if (recipients) {
        const qsizetype pairs = recipients->size() / 2;
        for (qsizetype i = 0; i < pairs; ++i)
            AddListRow(recipients->at(2 * i), recipients->at(2 * i + 1));
    }
}

// Returns null for a number that BuildUi did not register, and callers here use the result
// unchecked.
QLineEdit *CDlgSendMsg::Edit(int id) const
{
    for (QLineEdit *e : m_edits)
        if (e->objectName() == QString::number(id))
            return e;
    return nullptr;
}

QPushButton *CDlgSendMsg::Button(int id) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

// A missing number is replaced by a dash in AddRow's second argument, while the cell itself stays
// empty. Lengths are not checked here; recipients passed to the constructor are first checked in
// OnSend.
void CDlgSendMsg::AddListRow(const QString &name, const QString &number)
{
    m_list->AddRow({QString::number(m_list->GetItemCount() + 1), name, number}, number.isEmpty() ? QStringLiteral("-") : number);
}

void CDlgSendMsg::SetStatusText(const QString &text)
{
    m_status->setText(text);
    // The thread posts the same status again for each number of a batch, so repeats are kept out
    // of the log.
    if (m_statusLog.isEmpty() || m_statusLog.last() != text)
        m_statusLog << text;
}

// Runs the request on the dialog's own thread and waits for the answer. A request that could not
// be made leaves the figures shown before; a refusal by the service clears them.
void CDlgSendMsg::OnQueryBalance()
{
    const QString acct = Edit(1279)->text().trimmed();
    const QString pwd = Edit(1032)->text();
    if (acct.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("请输入正确的账号！"), MB_ICONINFORMATION);
        Edit(1279)->setFocus();
        return;
    }
    if (pwd.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("请输入密码！"), MB_ICONINFORMATION);
        Edit(1032)->setFocus();
        return;
    }
    double price = 0, balance = 0;
    const int code = PostSmsRequest({acct, pwd}, QStringLiteral("acctCheck.asp"), &price, &balance);
    if (code == -1) {
        KP_AfxMessageBox(QStringLiteral("提交查询请求失败，请确定本机能够正常连接互联网！"), MB_ICONINFORMATION);
        return;
    }
    if (code != 0) {
        Edit(1280)->clear();
        Edit(1281)->clear();
        // Codes 1 to 8 have a text of their own here; anything else is reported as unknown.
        const QString why = code > 0 && code <= 8 ? SmsResultText(code) : QStringLiteral("未知原因。");
        KP_AfxMessageBox(QStringLiteral("查询失败！原因是：%1").arg(why), MB_ICONINFORMATION);
        return;
    }
    Edit(1280)->setText(QString::number(balance, 'f', 2));
    // A price of zero or less falls back to 0.1, which also avoids a division by zero. A balance
    // of 12.34 then gives 123.4, shown as 123 messages.
    const double each = price <= 0 ? 0.1 : price;
    Edit(1281)->setText(QString::number(std::llround(balance / each)));
}

void CDlgSendMsg::OnModifyPwd()
{
    QString pwd;
    CDlgMdfyMsgPwd dlg(this, Edit(1279)->text().trimmed(), &pwd);
    dlg.exec();
    // The new password itself is the sign of a change, not the dialog's return value: left empty,
    // the one in the form stays.
    if (!pwd.isEmpty())
        Edit(1032)->setText(pwd);
}

void CDlgSendMsg::OnLoadTemplate()
{
    QString chosen;
    CDlgMsgTemplate dlg(chosen, this);
    if (dlg.exec() == QDialog::Accepted)
        m_edtText->setPlainText(chosen);
    m_edtText->setFocus();
}

void CDlgSendMsg::OnSaveTemplate()
{
    const QString text = m_edtText->toPlainText().trimmed();
    QString refuse;
    if (text.isEmpty())
        refuse = QStringLiteral("请填写短信内容！");
    else if (text.size() > 210)
        refuse = QStringLiteral("短信内容不能超过210个字符！");
    if (!refuse.isEmpty()) {
        KP_AfxMessageBox(refuse, MB_ICONINFORMATION);
        m_edtText->setFocus();
        return;
    }
    // The core's template channel writes the row (and shows its failure).
    QStringList in{text}, out;
    CKpCoreApi api;
    if (api.CommonProc(QStringLiteral("saveMsgTemplate"), in, out))
        KP_AfxMessageBox(QStringLiteral("保存成功！"), MB_ICONINFORMATION);
}

// Accepts 7, 8, 11 or 12 digits. The name may stay empty, as the send fills in a placeholder. The
// fields are cleared only after the row is added, so a refused number can be corrected.
void CDlgSendMsg::OnAddRow()
{
    QLineEdit *name = Edit(1246), *number = Edit(1287);
    const QString num = number->text().trimmed();
    const qsizetype n = num.size();
    QString refuse;
    if (n == 0)
        refuse = QStringLiteral("手机号不能为空！");
    else if (n < 7)
        refuse = QStringLiteral("手机号码不能少于7位，请重新填写！");
    else if (n == 9 || n == 10 || n > 12)
        refuse = QStringLiteral("手机号码位数不正确，请重新填写！");
    if (!refuse.isEmpty()) {
        KP_AfxMessageBox(refuse, MB_ICONINFORMATION);
        number->setFocus();
        return;
    }
    AddListRow(name->text().trimmed(), num);
    name->clear();
    number->clear();
}

void CDlgSendMsg::OnDelete()
{
    m_list->ProcOrgEditCell(-1, -1);
    bool any = false;
    // Goes from the last row up, because deleting a row moves those below it and would make a
    // downward loop skip some.
    for (int r = m_list->GetItemCount() - 1; r >= 0; --r) {
        if (m_list->IsItemChecked(quint32(r))) {
            m_list->DeleteRow(quint32(r));
            any = true;
        }
    }
    if (!any)
        KP_AfxMessageBox(QStringLiteral("请选择要删除的记录！"), MB_ICONINFORMATION);
}

void CDlgSendMsg::OnImport()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Microsoft Office Excel 工作薄(*.xls *.xlsx)"));
    if (!path.isEmpty())
        ImportList(path);
}

// Finds the columns by their headings and adds each usable row to what the list already holds.
// With the headings 姓名 and 手机号码, nameCol is 0 and numCol is 1. The name column is optional;
// without a number column nothing is imported.
void CDlgSendMsg::ImportList(const QString &path)
{
    kp::office::WorkbookReader reader;
    if (!reader.read(path) || reader.sheets().isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("\r\n\r\n无法打开指定的Excel文件"), MB_ICONINFORMATION);
        return;
    }
    // The first sheet, its first row the column names.
    const kp::office::Sheet &sheet = reader.sheets().first();
    // An empty sheet gives an empty header, which ends in the missing-column message below.
    const QList<kp::office::Cell> header = sheet.rows.isEmpty() ? QList<kp::office::Cell>() : sheet.rows.first();
    int nameCol = -1, numCol = -1;
    for (int c = 0; c < header.size(); ++c) {
        const QString h = header.at(c).text;
        // The loop does not stop at a match, so with several matching headings the rightmost one
        // is used.
        if (h == QStringLiteral("姓名"))
            nameCol = c;
        if (h.contains(QStringLiteral("手机")) || h.contains(QStringLiteral("电话")))
            numCol = c;
    }
    if (numCol < 0) {
        KP_AfxMessageBox(QStringLiteral("指定的Excel文件没有提供手机号码列，无法导入手机号！\n\n提示：手机号码列的列名必须包含“手机”或“电话”"),
                         MB_ICONINFORMATION);
        return;
    }
    for (qsizetype r = 1; r < sheet.rows.size(); ++r) {
        const QList<kp::office::Cell> &row = sheet.rows.at(r);
        // value() yields an empty cell for a row shorter than the header, and the length test then
        // skips that row without a message. The rows that pass are checked again by OnSend.
        const QString number = row.value(numCol).text.trimmed();
        if (number.size() < 7 || number.size() > 12)
            continue;
        AddListRow(nameCol >= 0 ? row.value(nameCol).text.trimmed() : QString(), number);
    }
}

// Nothing of the job changes until the checks and the confirmation have passed, so a refusal
// leaves the dialog as it was. One bad row refuses the whole send.
int CDlgSendMsg::OnSend()
{
    if (!m_job->ended)
        return 0;
    m_list->ProcOrgEditCell(-1, -1);
    QLineEdit *acct = Edit(1279), *pwd = Edit(1032), *area = Edit(1286);
    // Returns 0 so that a check can show its message, set the focus and leave in one statement.
    auto refuse = [](const QString &text, QWidget *focus) {
        KP_AfxMessageBox(text, MB_ICONINFORMATION);
        focus->setFocus();
        return 0;
    };
    if (acct->text().trimmed().isEmpty() || pwd->text().isEmpty())
        return refuse(QStringLiteral("请输入账号或密码！"), acct);
    QString text = m_edtText->toPlainText();
    if (text.isEmpty())
        return refuse(QStringLiteral("请填写短信内容！"), m_edtText);
    if (text.contains(u'\'') || text.contains(u'<') || text.contains(u'>'))
        return refuse(QStringLiteral("短信内容不能包含英文单引号、小于号和大于号都特殊字符！"), m_edtText);
    const int rows = m_list->GetItemCount();
    if (rows == 0)
        return refuse(QStringLiteral("请添加要发送短信的手机号码！"), Edit(1287));
    text = text.trimmed();
    if (text.size() > 201)
        return refuse(QStringLiteral("短信内容太长，请重新填写！"), m_edtText);
    if (text.size() >= 70) {
        // Rounds up to whole parts of 67 characters: 134 gives 200 / 67 = 2, 135 gives 201 / 67 =
        // 3, and the longest text of 201 still gives 3.
        const int billed = int((text.size() + 66) / 67);
        if (KP_AfxMessageBox(QStringLiteral("短信的内容超过了70个字符，每条将被拆分为 %1 条并按 %1 条计费，是否继续发送？").arg(billed),
                             MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return 0;
    }
    const QString areaCode = area->text().trimmed();
    QStringList names, numbers;
    for (int r = 0; r < rows; ++r) {
        const QString number = m_list->GetItemText(r, 2).trimmed();
        const qsizetype n = number.size();
        if (n < 7)
            return refuse(QStringLiteral("第 %1 行的目标号码不正确，电话号码不能少于7位，请重新填写！").arg(r + 1), m_list);
        // The thread puts the area code before these short numbers, so it must be present now.
        if ((n == 7 || n == 8) && areaCode.isEmpty())
            return refuse(QStringLiteral("第 %1 行的目标号码是小灵通号码，但没有提供区号，请填写本地区号！").arg(r + 1), area);
        if (n == 9)
            return refuse(QStringLiteral("第 %1 行的目标号码位数不正确，请重新填写！").arg(r + 1), m_list);
        if (n == 12 && !number.startsWith(u'0'))
            return refuse(QStringLiteral("第 %1 行的目标号码不正确，小灵通号码的第一位必须是0，请重新填写！").arg(r + 1), m_list);
        if (n > 12)
            return refuse(QStringLiteral("第 %1 行的目标号码位数不正确，电话号码不能超过12位，请重新填写！").arg(r + 1), m_list);
        names << m_list->GetItemText(r, 1);
        numbers << number;
    }
    EnableSending(true);
    // The job's lists and strings have no lock. They may be filled here because ended showed that
    // no thread is running, and the new thread starts only after the last of them is written.
    SmsSendJob &j = *m_job;
    j.cancel = 0;
    j.finished = 0;
    j.result = 0;
    j.rowCount = rows;
    j.areaCode = areaCode;
    j.names = names;
    j.numbers = numbers;
    j.owner = m_pOwner;
    // The three empty slots are filled by the thread: the send id once, names and numbers for each
    // batch.
    j.fields = QStringList{acct->text().trimmed(), pwd->text(), text, QString(), QString(), QString()};
    // Cleared before the thread starts, so that from here on OnSend refuses a second run and
    // WaitSendEnd knows there is something to wait for.
    j.ended = 0;
    std::shared_ptr<SmsSendJob> job = m_job;
    QThread *t = QThread::create([job] { SendMsgThread(job); });
    t->setObjectName(QStringLiteral("smsBulkSend"));
    // The end event: signalled once the thread is through, served on the dialog's thread.
    connect(t, &QThread::finished, this, [job, this] {
        // Set before OnSendEnded, whose EnableSending reads it to decide on the send button. As
        // this runs from the event queue, ended stays 0 for as long as the dialog's thread serves
        // no events.
        job->ended = 1;
        OnSendEnded();
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
    m_timer->start();
    return 1;
}

void CDlgSendMsg::EnableSending(bool sending)
{
    Button(1012)->setEnabled(sending);
    // A new send waits for the previous thread's end.
    Button(1288)->setEnabled(!sending && m_job->ended);
    // Locked during a send for the user's sake; the thread works on the copies in the job.
    m_list->setEnabled(!sending);
    m_edtText->setEnabled(!sending);
}

// Waits for a cancel or for the thread's finished flag, then releases the controls. A cancel is
// tested first and brings no message box, since the status line tells how far the send got.
void CDlgSendMsg::OnTimer()
{
    if (m_job->cancel) {
        m_timer->stop();
    } else if (m_job->finished) {
        // Stopped before the message box, whose own event loop would otherwise let the next tick
        // open a second one.
        m_timer->stop();
        KP_AfxMessageBox(m_job->result ? QStringLiteral("发送成功！") : QStringLiteral("发送失败！"), MB_ICONINFORMATION);
    } else {
        return;
    }
    EnableSending(false);
}

// Whichever of this and OnTimer comes last enables the send button. After a cancel the timer
// usually stops while a request is still running, so the button waits for this call; if the thread
// ends before the next tick, the timer is still active and OnTimer does it after the message.
void CDlgSendMsg::OnSendEnded()
{
    if (!m_timer->isActive())
        EnableSending(false);
}

void CDlgSendMsg::OnCancelSend()
{
    if (!m_job->ended)
        m_job->cancel = 1;
}

// Returns at once when no send runs. Otherwise the wait lasts until the request under way has
// returned and the thread has ended.
void CDlgSendMsg::WaitSendEnd()
{
    if (m_job->ended)
        return;
    m_job->cancel = 1;
    // The thread's queued updates are served while waiting.
    QEventLoop loop;
    // A plain blocking wait would not do: ended is set by a queued call on this very thread, and
    // the owner's notification blocks the send thread until it is served here.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_job->ended)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

void CDlgSendMsg::OnQuit()
{
    WaitSendEnd();
    // Stopped so that no result message appears once the dialog is closed.
    m_timer->stop();
    QDialog::reject();
}

void CDlgSendMsg::keyPressEvent(QKeyEvent *e)
{
    // Esc stops a running send; with nothing running it closes the dialog as 退出 does
    if (e->key() == Qt::Key_Escape) {
        if (m_job->ended)
            OnQuit();
        else
            OnCancelSend();
        return;
    }
    // Enter is swallowed so that it neither presses a button nor closes the form; line breaks in
    // the message are handled by the text control itself.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e);
}

// The close request is turned down and OnQuit ends the dialog instead, so the window button waits
// for the send thread too.
void CDlgSendMsg::closeEvent(QCloseEvent *e)
{
    e->ignore();
    OnQuit();
}
