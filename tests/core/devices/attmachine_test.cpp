// Attendance terminals on SQLite and PostgreSQL: the handler's defaults, loading attMachineInfo,
// connecting by each way to simulated terminals (pseudo-terminal, TCP, in-process) and the
// off-line reading dialog with a handler of the test's own.
#include "core/base/DataDefine.h"
#include "core/base/KpProduct.h"
#include "core/data/KpClock.h"
#include "core/devices/AttMachine.h"
#include "core/devices/DlgOfflineAtt.h"
#include "core/devices/FPRegParam.h"
#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/devices/DeviceHub.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/FieldList.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/common/TemplateAgentTest.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <functional>

namespace attmachine_test {

using kp::test::MessageBoxScript;
using kp::win::MessageBoxRequest;
using kp::win::MessageBoxService;

// Records every punch it is handed; the result per number (default 0).
class TestHandler : public CAttendanceHandler
{
public:
    // Snapshot of one punch as handed over, with the terminal's state at that moment.
    struct Call
    {
        unsigned number;
        QString branch;
        QDateTime time;
        int mode;
        bool terminalEnabled;
    };
    // Notes the call first, then fills the outputs, runs during and looks up the result. The
    // outputs are filled even for a failing result, so the tests can see whether the dialog uses
    // them.
    int OnAttendance(QString &, QString &id, QString &name, unsigned number, const QString &branch, const QDateTime &t,
                     int mode, QStringList &extra, QString &, QStringList &sms) override
    {
        // Without a simulator attached the terminal counts as enabled, so tests that check this
        // flag must set sim first.
        calls.append({number, branch, t, mode, sim ? sim->Enabled() : true});
        smsSeen << sms.join(u'|');
        id = QStringLiteral("S%1").arg(number);
        name = QStringLiteral("员工%1").arg(number);
        extra << QStringLiteral("工程部") << QStringLiteral("男");
        // Runs in the middle of a reading, after the call is recorded, so a test can disturb the
        // terminal between two punches.
        if (during)
            during();
        return results.value(number, 0);
    }
    QList<unsigned> numbers() const
    {
        QList<unsigned> n;
        for (const Call &c : calls)
            n << c.number;
        return n;
    }
    // Result per number, as the dialog treats it: 0 is a recorded punch, 2 has no matching person,
    // 3 is invalid attendance, and -1, 1 and 4 are shown as failed.
    QHash<unsigned, int> results;
    QList<Call> calls;
    QStringList smsSeen;
    // Not owned; the fixture holds the terminal. After the fixture drops it, no punch may reach
    // this handler.
    kp::dev::SimAttTerminal *sim = nullptr;
    std::function<void()> during;
};

// Boxes answered OK, each with whether the window was visible while it showed.
class HiddenBoxes
{
public:
    // The script is a member and so exists before this body runs. Its responder is taken as inner
    // and wrapped, so each box first notes the window's visibility and is then answered by the
    // script. The wrapper captures this, so the object must stay where it is.
    explicit HiddenBoxes(QWidget *w) : window(w)
    {
        script.answerRest(IDOK);
        inner = MessageBoxService::responder();
        MessageBoxService::setResponder([this](const MessageBoxRequest &r) {
            visibleDuring << window->isVisible();
            return inner(r);
        });
    }
    // Runs before the members are destroyed, so the script's own responder is back in place when
    // the script goes away.
    ~HiddenBoxes() { MessageBoxService::setResponder(inner); }
    QWidget *window;
    MessageBoxScript script;
    MessageBoxService::Responder inner;
    QList<bool> visibleDuring;
};

// Gives each test an empty terminal table, a fixed clock and single-branch mode. Terminals come
// either from a configuration text or from netTerminal.
class AttMachineTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("attmachine"), {QStringLiteral("delete from attMachineInfo")});
        if (IsSkipped() || HasFatalFailure())
            return;
        // The serial terminal of a later test puts its line under temp in this folder, so the
        // folder has to exist first.
        QDir(app.path()).mkpath(QStringLiteral("temp"));
        kp::sys::AppPaths::setAppFolder(app.path());
        _stProduct p;
        // In this mode the loaded terminals carry no branch id, even when the row has one.
        p.singleSO = 1;
        KP_SetProduct(p);
        // A Thursday, so "yesterday" is 2026-12-16 in the tests that open the dialog.
        kp::SetClock(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
    }
    void TearDown() override
    {
        // The test's own terminal goes before the device layer it runs on is shut down.
        sim.reset();
        kp::dev::ShutdownDevices();
        KP_SetProduct(_stProduct());
        // Not every test allocates definitions, so they are freed only where the flag says so.
        if (defines)
            KP_FreeDODefines();
        kp::SetClock(QDateTime());
        TemplateAgentTest::TearDown();
    }
    // One terminal row; values are SQL literals.
    void addMachine(const QString &name, const QString &num, const QString &way, const QString &com, const QString &ip,
                    const QString &port, const QString &so = QStringLiteral("''"))
    {
        // Texts are quoted here, but number, port and branch go in bare, so callers pass NULL or a
        // quoted 'abc' for them. The single arg call replaces all places at once, so a value
        // containing a percent sign is not expanded again.
        run(QStringLiteral("insert into attMachineInfo (machineName,machineNum,connWay,rate,com,ipAddr,port,projectId) "
                           "values ('%1',%2,'%3',9600,'%4','%5',%6,%7)")
                .arg(name, num, way, com, ip, port, so));
    }
    // A network terminal of the test's own (logs with any time, an invalid one too), the driver present.
    kp::dev::SimAttTerminal *netTerminal(const QList<kp::dev::SimAttLog> &logs, int machine = 1)
    {
        // Only the driver is configured here; the terminal is built by hand below because its logs
        // may hold times of any kind.
        kp::dev::ConfigureDevicesText(QStringLiteral("[terminals]\ndriver=yes\n"), app.path());
        kp::dev::TerminalConfig cfg;
        cfg.section = QStringLiteral("terminalTest");
        cfg.way = kp::dev::TerminalWay::Network;
        cfg.address = QStringLiteral("127.0.0.1");
        cfg.machineNo = machine;
        cfg.logs = logs;
        // The fixture keeps ownership and a second call replaces the terminal, so pointers from an
        // earlier call end there. Callers ask Port() for the port to store in the row.
        sim = std::make_unique<kp::dev::SimAttTerminal>(cfg);
        QString err;
        EXPECT_TRUE(sim->Start(&err)) << qPrintable(err);
        return sim.get();
    }
    // A missing label gives a text no test expects, so the comparison fails instead of the test
    // crashing.
    static QString text(QLabel *l) { return l ? l->text() : QStringLiteral("<none>"); }

    std::unique_ptr<kp::dev::SimAttTerminal> sim;
    bool defines = false;
};

// The interface's defaults: 1, 1, 0 and -1, nothing filled or appended.
TEST_P(AttMachineTest, HandlerDefaults)
{
    // Overrides nothing, so each call below reaches the base class.
    struct Plain : CAttendanceHandler
    {
    } h;
    _st_FPRegParam p;
    p.tableName = QStringLiteral("staff");
    EXPECT_EQ(h.SetAttCfg(0, &p), 1);
    EXPECT_EQ(p.tableName, QStringLiteral("staff"));
    // Three empty entries for sms, the same shape the dialog passes; the default must leave them
    // untouched.
    QStringList names{QStringLiteral("姓名")}, values, extra, sms{QString(), QString(), QString()};
    EXPECT_EQ(h.GetAttSTCtnt(1, 5, kp::Now(), names, values), 1);
    EXPECT_TRUE(values.isEmpty());
    QString result, id, name, voice;
    EXPECT_EQ(h.OnAttendance(result, id, name, 5, QString(), kp::Now(), 1, extra, voice, sms), 0);
    EXPECT_TRUE(id.isEmpty() && extra.isEmpty() && sms.first().isEmpty());
    EXPECT_EQ(h.GetHHID(1), -1);
    // The record's texts keep the room of their fields.
    p.idCaption = QString(40, u'号');
    p.listCondition = QString(600, u'x');
    p.CutToWidths();
    EXPECT_EQ(p.idCaption.size(), 31);
    EXPECT_EQ(p.listCondition.size(), 511);
    EXPECT_EQ(p.tableName, QStringLiteral("staff"));
}

TEST_P(AttMachineTest, LoadingTheTerminals)
{
    CAdvComboBox combo;
    QVector<_stAttMachineInfo> m;
    // Empty: nothing.
    EXPECT_EQ(LoadAttMachines(&m, &combo), 0);
    // The return value, the list and the combo have to agree, also when the table is empty.
    EXPECT_EQ(combo.count(), 0);
    // One row: selected at once; COM12 is port 2; single-branch mode gives no branch id.
    addMachine(QStringLiteral("一号机"), QStringLiteral("3"), QString(25, u'W'), QStringLiteral("COM12"),
               QStringLiteral("10.0.0.7"), QStringLiteral("4370"), QStringLiteral("'P01'"));
    // With a single terminal there is nothing to choose, so the combo selects it by itself; the
    // connection test relies on this.
    ASSERT_EQ(LoadAttMachines(&m, &combo), 1);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.currentText(), QStringLiteral("一号机"));
    EXPECT_EQ(m[0].machineNum, 3);
    // The way is cut to its field's width: 25 letters go in and 19 come out.
    EXPECT_EQ(m[0].connWay, QString(19, u'W'));
    EXPECT_EQ(m[0].rate, 9600);
    EXPECT_EQ(m[0].com, 2);
    EXPECT_EQ(m[0].port, 4370);
    EXPECT_EQ(m[0].ipAddr, QStringLiteral("10.0.0.7"));
    // The row has P01 as its branch, but in single-branch mode the column is not used.
    EXPECT_EQ(m[0].soid, QString());
    // Two: nothing selected; the branch column of the branch data object's key field.
    addMachine(QStringLiteral("二号机"), QStringLiteral("4"), QStringLiteral("USB"), QStringLiteral("COM1"), QString(),
               QStringLiteral("NULL"), QStringLiteral("'P02'"));
    KP_AllocDODefines(60);
    // Set right after the allocation, so TearDown frees the definitions even if an ASSERT below
    // ends the test.
    defines = true;
    KP_SetDOFields(50, KP_TestFieldList({KP_TestField(QStringLiteral("projectId"), "text")}));
    _stProduct p;
    // The new product leaves singleSO at its default and names object 50, whose key field
    // projectId tells the loader which column holds the branch.
    p.soDOID = 50;
    KP_SetProduct(p);
    ASSERT_EQ(LoadAttMachines(&m, &combo), 2);
    EXPECT_EQ(combo.currentIndex(), -1);
    QStringList so;
    // Joins branch and port so that both are checked in one comparison. The NULL port of the
    // second terminal is loaded as 0.
    for (const _stAttMachineInfo &r : m)
        so << r.soid + u':' + QString::number(r.port);
    // The order of the rows is not part of the check.
    so.sort();
    EXPECT_EQ(so, (QStringList{QStringLiteral("P01:4370"), QStringLiteral("P02:0")}));
    // A failed statement loads nothing (the data layer has said so).
    KP_SetDOFields(50, nullptr);
    // A key field that names no existing column makes the loader's select fail.
    KP_SetDOFields(50, KP_TestFieldList({KP_TestField(QStringLiteral("noSuchColumn"), "text")}));
    MessageBoxScript boxes;
    // The failing statement shows a message, which has to be answered or the test would wait for a
    // user.
    boxes.answerRest(IDOK);
    EXPECT_EQ(LoadAttMachines(&m, &combo), 0);
    EXPECT_TRUE(m.isEmpty());
    // The two terminals of the previous load must be gone as well, not left beside an empty list.
    EXPECT_EQ(combo.count(), 0);
}

// Each way reaches its simulated terminal; bad rows get the connection message with the dialog hidden.
TEST_P(AttMachineTest, ConnectingByEachWay)
{
    // Port 0 lets the system pick a free one, read back through Port(). The serial entry answers
    // as port 3, which the COM3 row reaches, and the USB entry as machine 5.
    kp::dev::ConfigureDevicesText(QStringLiteral("[terminalNet]\nway=network\naddress=127.0.0.1\nport=0\n"
                                                 "[terminalSer]\nway=serial\nserialPort=3\nmachine=1\nline=temp/att.tty\n"
                                                 "[terminalUsb]\nway=usb\nmachine=5\n"),
                                  app.path());
    kp::dev::SimAttTerminal *net = kp::dev::TerminalSimulator(QStringLiteral("terminalNet"));
    kp::dev::SimAttTerminal *ser = kp::dev::TerminalSimulator(QStringLiteral("terminalSer"));
    kp::dev::SimAttTerminal *usb = kp::dev::TerminalSimulator(QStringLiteral("terminalUsb"));
    ASSERT_TRUE(net && ser && usb);
    // Listening and closing again yields a port number that nothing answers on, for the case of a
    // dead address.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString deadPort = QString::number(closed.serverPort());
    closed.close();
    const QString netPort = QString::number(net->Port());
    // reached is the terminal that must answer; null means the connection has to fail. num and
    // port are SQL literals, as addMachine expects.
    struct Case
    {
        const char *label;
        QString num, way, com, ip, port;
        kp::dev::SimAttTerminal *reached;
        bool sqliteOnly;
    };
    // The two sqliteOnly rows put text into numeric columns, which SQLite stores but PostgreSQL
    // refuses at the insert. A way that is neither TCP/IP nor USB, here RS232, is treated as
    // serial.
    const Case cases[] = {
        {"tcp/ip in lower case", "1", "tcp/ip", "", "127.0.0.1", netPort, net, false},
        {"USB", "5", "USB", "", "", "NULL", usb, false},
        {"another way: serial", "1", "RS232", "COM3", "", "NULL", ser, false},
        {"com without a digit", "1", "RS232", "COMX", "", "NULL", nullptr, false},
        {"empty port", "1", "TCP/IP", "", "127.0.0.1", "NULL", nullptr, false},
        {"non-numeric port", "1", "TCP/IP", "", "127.0.0.1", "'abc'", nullptr, true},
        {"empty machine number", "NULL", "USB", "", "", "NULL", nullptr, false},
        {"non-numeric machine number", "'x'", "USB", "", "", "NULL", nullptr, true},
        {"address that does not answer", "1", "TCP/IP", "", "127.0.0.1", deadPort, nullptr, false},
    };
    // The combo sits in a visible dialog because ConnectAttMachine receives just the combo and has
    // to hide the window around it for its messages.
    QDialog dlg;
    auto *combo = new CAdvComboBox(&dlg);
    (new QVBoxLayout(&dlg))->addWidget(combo);
    dlg.show();
    for (const Case &c : cases) {
        if (c.sqliteOnly && pg())
            continue;
        SCOPED_TRACE(c.label);
        // One row per case, so that loading selects it without a user.
        run(QStringLiteral("delete from attMachineInfo"));
        addMachine(QStringLiteral("机"), c.num, c.way, c.com, c.ip, c.port);
        QVector<_stAttMachineInfo> m;
        ASSERT_EQ(LoadAttMachines(&m, combo), 1);
        CZkem1 zkem;
        _stAttMachineInfo connected;
        HiddenBoxes boxes(&dlg);
        const int ok = ConnectAttMachine(m, &connected, &zkem, combo);
        EXPECT_EQ(ok, c.reached ? 1 : 0);
        EXPECT_EQ(zkem.IsOpen(), bool(c.reached));
        if (c.reached) {
            EXPECT_EQ(connected.connWay, c.way);
            EXPECT_TRUE(zkem.Buzz(200));
            // The buzz must arrive at the expected simulator, which proves that the right terminal
            // was reached. If it heard nothing, the index is -1 and value() gives 0, so the check
            // fails without a crash.
            EXPECT_EQ(c.reached->Buzzes().value(c.reached->Buzzes().size() - 1), 200);
            EXPECT_TRUE(boxes.script.texts().isEmpty());
        } else {
            EXPECT_EQ(boxes.script.texts(), QStringList{QStringLiteral("无法连接当前选择的考勤机设备！")});
            // One box, shown while the dialog was hidden; the next line checks that the dialog
            // came back.
            EXPECT_EQ(boxes.visibleDuring, QList<bool>{false});
            EXPECT_TRUE(dlg.isVisible());
        }
    }
    // No terminal chosen.
    addMachine(QStringLiteral("另一台"), QStringLiteral("1"), QStringLiteral("USB"), QString(), QString(), QStringLiteral("NULL"));
    QVector<_stAttMachineInfo> m;
    ASSERT_EQ(LoadAttMachines(&m, combo), 2);
    CZkem1 zkem;
    _stAttMachineInfo connected;
    HiddenBoxes boxes(&dlg);
    EXPECT_EQ(ConnectAttMachine(m, &connected, &zkem, combo), 0);
    EXPECT_EQ(boxes.script.texts(), QStringList{QStringLiteral("请首先选择考勤机设备！")});
    EXPECT_EQ(boxes.visibleDuring, QList<bool>{false});
    EXPECT_TRUE(dlg.isVisible());
}

// Checks the period names first as plain date arithmetic and then through the dialog's fields.
TEST_P(AttMachineTest, ThePeriods)
{
    const QDate mon(2026, 12, 14), thu(2026, 12, 17), sun(2026, 12, 20);
    struct Case
    {
        const char16_t *choice;
        QDate today, start, end;
    };
    // The week runs from Monday to Sunday, also when today is that Sunday, and may end after
    // today. The two and three day periods include today: from Monday the 14th, three days start
    // on Saturday the 12th.
    const Case cases[] = {
        {u"本周", mon, mon, sun},
        {u"本周", thu, mon, sun},
        {u"本周", sun, mon, sun},
        {u"昨天", thu, thu.addDays(-1), thu.addDays(-1)},
        {u"前天", thu, thu.addDays(-2), thu.addDays(-2)},
        {u"本日", thu, thu, thu},
        {u"近两天", thu, thu.addDays(-1), thu},
        {u"近三天", mon, mon.addDays(-2), mon},
    };
    for (const Case &c : cases) {
        QDate s, e;
        // Today is passed in, so these cases do not depend on the fixed clock.
        CDlgOfflineAtt::PeriodOf(QString::fromUtf16(c.choice), c.today, &s, &e);
        EXPECT_EQ(s, c.start) << QString::fromUtf16(c.choice).toStdString() << " " << c.today.toString().toStdString();
        EXPECT_EQ(e, c.end) << QString::fromUtf16(c.choice).toStdString() << " " << c.today.toString().toStdString();
    }
    // The dialog opens on yesterday and follows the combo, times reset.
    _st_FPRegParam p;
    TestHandler h;
    CDlgOfflineAtt dlg(&p, &h);
    EXPECT_EQ(dlg.PeriodCombo()->currentText(), QStringLiteral("昨天"));
    EXPECT_EQ(dlg.PeriodCombo()->count(), 6);
    EXPECT_EQ(dlg.StartDate()->date(), QDate(2026, 12, 16));
    EXPECT_EQ(dlg.EndDate()->date(), QDate(2026, 12, 16));
    EXPECT_EQ(dlg.EndTime()->time(), QTime(23, 59, 59));
    // Moved away from midnight so that the reset by the next choice can be seen.
    dlg.StartTime()->setTime(QTime(8, 0));
    // Entry 3 is the current week, as the dates below show.
    dlg.PeriodCombo()->setCurrentIndex(3);
    EXPECT_EQ(dlg.StartDate()->date(), mon);
    EXPECT_EQ(dlg.EndDate()->date(), sun);
    EXPECT_EQ(dlg.StartTime()->time(), QTime(0, 0));
    EXPECT_TRUE(dlg.ValidOnly()->isChecked());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("读取脱机考勤数据"));
}

// Reading the stored records of a terminal with the box checked and unchecked.
TEST_P(AttMachineTest, OfflineReading)
{
    auto at = [](int day, int h, int m, int s) { return QDateTime(QDate(2026, 12, day), QTime(h, m, s)); };
    // The period is the whole of the 16th. 103 lies one second before it, 107 one second after,
    // and 104 has no valid time; 105 and 106 sit exactly on its edges and count. Six of the nine
    // remain.
    const QList<kp::dev::SimAttLog> logs = {
        {101, 1, 0, at(16, 8, 0, 0)},  {102, 1, 0, at(16, 9, 0, 0)},   {103, 1, 0, at(15, 23, 59, 59)},
        {104, 1, 0, QDateTime()},      {105, 1, 0, at(16, 23, 59, 59)}, {106, 1, 0, at(16, 0, 0, 0)},
        {107, 1, 0, at(17, 0, 0, 0)},  {108, 1, 0, at(16, 12, 0, 0)},   {109, 1, 0, at(16, 13, 0, 0)},
    };
    kp::dev::SimAttTerminal *t = netTerminal(logs);
    // The terminal already runs here, as its port is known only after the start. The branch P09
    // must not reach the handler in single-branch mode.
    addMachine(QStringLiteral("前台"), QStringLiteral("1"), QStringLiteral("TCP/IP"), QString(),
               QStringLiteral("127.0.0.1"), QString::number(t->Port()), QStringLiteral("'P09'"));
    _st_FPRegParam p;
    p.personKind = QStringLiteral("员工");
    p.idCaption = QStringLiteral("编号");
    p.nameCaption = QStringLiteral("员工姓名");
    TestHandler h;
    h.sim = t;
    // 101 is left out and so gets 0, the one recorded punch; the other five each get a non-zero
    // result.
    h.results = {{102, 2}, {105, -1}, {106, 3}, {108, 1}, {109, 4}};
    // Created after the row was added, because the dialog fills its terminal combo when it is
    // built.
    CDlgOfflineAtt dlg(&p, &h);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("读取员工脱机考勤数据"));
    EXPECT_EQ(text(dlg.Field(1243)), QStringLiteral("编号："));
    EXPECT_EQ(text(dlg.Field(1245)), QStringLiteral("姓名："));
    EXPECT_EQ(dlg.MachineCombo()->currentIndex(), 0);
    dlg.show();
    // The punches inside the period, in the order the terminal stores them.
    const QList<unsigned> handed{101, 102, 105, 106, 108, 109};

    // Checked: only the recorded punch is listed; every non-zero result counts invalid.
    dlg.OnRead();
    EXPECT_EQ(h.numbers(), handed);
    for (const TestHandler::Call &c : h.calls) {
        EXPECT_EQ(c.mode, 1);
        EXPECT_EQ(c.branch, QString()); // single-branch mode
        // The terminal is locked while its records are handed on; further down it must be enabled
        // again and the connection closed.
        EXPECT_FALSE(c.terminalEnabled);
    }
    EXPECT_EQ(h.calls[0].time, at(16, 8, 0, 0));
    EXPECT_EQ(h.smsSeen.value(0), QStringLiteral("||"));
    // 9 stored, 6 in the period, 1 recorded and 5 not. The counts do not depend on the check box,
    // so the second reading expects the same text.
    const QString summary = QStringLiteral("读取完成。考勤机内共 9 条数据，在指定时间内的有 6 条；其中有效考勤记录 1 条，无效记录 5 条。");
    EXPECT_EQ(dlg.StatusTexts().last(), summary);
    // The position counts all stored records, skipped ones too, so the third is 103 and the fourth
    // 104.
    EXPECT_TRUE(dlg.StatusTexts().contains(QStringLiteral("第 3 条数据的考勤时间不在当前时间段内，跳过该条数据")));
    EXPECT_TRUE(dlg.StatusTexts().contains(QStringLiteral("第 4 条数据的考勤时间不在当前时间段内，跳过该条数据")));
    // With the box checked, a failed punch is reported as invalid; unchecked, the same record 105
    // is reported as failed.
    EXPECT_TRUE(dlg.StatusTexts().contains(QStringLiteral("第 5 条考勤数据无效")));
    ASSERT_EQ(dlg.List()->GetItemCount(), 1);
    EXPECT_EQ(dlg.List()->GetRowID(0), QStringLiteral("S101"));
    // The large fields show the last listed punch without a click.
    EXPECT_EQ(text(dlg.Field(1244)), QStringLiteral("S101"));
    EXPECT_EQ(text(dlg.Field(1212)), QStringLiteral("2026-12-16 08:00:00"));
    EXPECT_TRUE(t->Enabled());
    EXPECT_FALSE(dlg.Zkem()->IsOpen());
    EXPECT_TRUE(dlg.Button(1260)->isEnabled() && dlg.Button(2)->isEnabled());
    EXPECT_TRUE(t->Buzzes().contains(200));

    // Unchecked: every handed record is listed with its word; the same records are handed again.
    h.calls.clear();
    dlg.ValidOnly()->setChecked(false);
    dlg.OnRead();
    EXPECT_EQ(h.numbers(), handed);
    EXPECT_EQ(dlg.StatusTexts().last(), summary);
    // For punches that were not recorded the list shows a word in place of the id, although the
    // handler filled in S102 and so on.
    const QStringList ids{QStringLiteral("S101"), QStringLiteral("无对应员工"), QStringLiteral("处理失败"),
                          QStringLiteral("无效考勤"), QStringLiteral("处理失败"), QStringLiteral("处理失败")};
    ASSERT_EQ(dlg.List()->GetItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dlg.List()->GetRowID(i), ids[i]) << i;
        // This column counts the listed rows from 1, unlike the status texts, where the last row
        // here is record 9.
        EXPECT_EQ(dlg.List()->GetItemText(i, 0), QString::number(i + 1));
        EXPECT_EQ(dlg.List()->GetItemText(i, 1), QString::number(handed[i]));
        EXPECT_EQ(dlg.List()->GetItemText(i, 5), QStringLiteral("工程部"));
    }
    EXPECT_EQ(dlg.List()->GetItemText(2, 4), QStringLiteral("2026-12-16 23:59:59"));
    for (const char16_t *s : {u"第 1 条考勤数据处理成功", u"第 2 条考勤数据无对应员工", u"第 5 条考勤数据处理失败",
                              u"第 6 条考勤数据无效", u"第 8 条考勤数据处理失败", u"第 9 条考勤数据处理失败"})
        EXPECT_TRUE(dlg.StatusTexts().contains(QString::fromUtf16(s))) << QString::fromUtf16(s).toStdString();
    // 109 returns 4, a code above those with their own word, and must not pass as a success.
    EXPECT_FALSE(dlg.StatusTexts().contains(QStringLiteral("第 9 条考勤数据处理成功")));
    // A click shows the row in the large fields.
    dlg.List()->clearSelection();
    dlg.List()->SetSelectedItem(3, 1);
    dlg.OnListClick();
    EXPECT_EQ(text(dlg.Field(1244)), QStringLiteral("无效考勤"));
    // The word replaces only the id; the name still comes from the handler.
    EXPECT_EQ(text(dlg.Field(1246)), QStringLiteral("员工106"));
    EXPECT_TRUE(kp::test::SaveScreenshot(&dlg, QStringLiteral("offline_att")));
    EXPECT_FALSE(dlg.Zkem()->IsOpen());

    // A start after the end is refused, the dialog hidden meanwhile.
    h.calls.clear();
    // The end date is still the 16th, so the start now lies one day after it.
    dlg.StartDate()->setDate(QDate(2026, 12, 17));
    {
        // In a block of its own, so the wrapped responder is removed before the checks that
        // follow.
        HiddenBoxes boxes(&dlg);
        dlg.OnRead();
        EXPECT_EQ(boxes.script.texts(), QStringList{QStringLiteral("开始时间不能大于结束时间！")});
        EXPECT_EQ(boxes.visibleDuring, QList<bool>{false});
    }
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(h.calls.isEmpty());
    // The field still held the clicked row; a refused reading empties it as well.
    EXPECT_EQ(text(dlg.Field(1244)), QString());
}

// A terminal that refuses the machine number: the load fails, the terminal is closed again.
TEST_P(AttMachineTest, FailedLoadAndClosedLine)
{
    kp::dev::SimAttTerminal *t = netTerminal({{101, 1, 0, QDateTime(QDate(2026, 12, 16), QTime(8, 0))},
                                              {102, 1, 0, QDateTime(QDate(2026, 12, 16), QTime(9, 0))}});
    // The terminal answers as machine 1 but the row says 9, so the line opens and the loading of
    // the records then fails.
    addMachine(QStringLiteral("前台"), QStringLiteral("9"), QStringLiteral("TCP/IP"), QString(),
               QStringLiteral("127.0.0.1"), QString::number(t->Port()));
    _st_FPRegParam p;
    TestHandler h;
    {
        // The block ends this dialog before the row is changed; the next one loads the corrected
        // number when it is built.
        CDlgOfflineAtt dlg(&p, &h);
        dlg.OnRead();
        EXPECT_EQ(dlg.StatusTexts().last(), QStringLiteral("未能把指定时间段内的考勤记录读入内存，读取数据失败！"));
        EXPECT_FALSE(dlg.Zkem()->IsOpen());
        EXPECT_TRUE(h.calls.isEmpty());
        EXPECT_TRUE(dlg.Button(1260)->isEnabled() && dlg.Button(2)->isEnabled());
    }
    // The line closed while reading: the records read go on to the handler, the reading ends closed.
    run(QStringLiteral("update attMachineInfo set machineNum=1"));
    h.sim = t;
    // Closes the line at the first punch, with one more record still to be handled.
    h.during = [&] { t->CloseLine(); };
    CDlgOfflineAtt dlg(&p, &h);
    dlg.OnRead();
    // 102 arrives although the line was closed during 101, so the records are already in memory
    // when the handler is called.
    EXPECT_EQ(h.numbers(), (QList<unsigned>{101, 102}));
    EXPECT_FALSE(dlg.Zkem()->IsOpen());
    EXPECT_TRUE(dlg.StatusTexts().last().startsWith(QStringLiteral("读取完成。考勤机内共 2 条数据")));
    // The terminal gone: the connection message, the status stays.
    h.calls.clear();
    // From here t and h.sim refer to a destroyed terminal. The connection has to fail before a
    // punch reaches the handler, which the last check confirms.
    sim.reset();
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    dlg.OnRead();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("无法连接当前选择的考勤机设备！")});
    // The failure is told by the box alone; no further status text follows the attempt.
    EXPECT_EQ(dlg.StatusTexts().last(), QStringLiteral("现在尝试连接考勤机"));
    EXPECT_TRUE(h.calls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, AttMachineTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             // The name becomes part of the test's name and must be unique. An
                             // engine other than Postgres is called Sqlite, so a third one would
                             // need its own name here.
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace attmachine_test
