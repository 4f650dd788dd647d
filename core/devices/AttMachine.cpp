/*
 * Loads attendance terminals from the database and connects to the one the user picks.
 * LoadAttMachines fills the array and the combo in the same row order, and ConnectAttMachine uses
 * the combo's index directly on that array, so neither may be sorted or changed alone between the
 * two calls. Messages raised while connecting hide the dialog for as long as the box is open.
 * Texts are cut to fixed widths that keep one place free.
 */
#include "core/devices/AttMachine.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpProduct.h"
#include "core/data/DataDefineFile.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpRs.h"
#include "core/devices/FPRegParam.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/win/MessageBoxService.h"

#include <QWidget>

// The interface's defaults.
int CAttendanceHandler::SetAttCfg(int, _st_FPRegParam *)
{
    return 1;
}

// Returns 1 and leaves both lists as the caller passed them.
int CAttendanceHandler::GetAttSTCtnt(int, unsigned, const QDateTime &, QStringList &, QStringList &)
{
    return 1;
}

int CAttendanceHandler::OnAttendance(QString &, QString &, QString &, unsigned, const QString &, const QDateTime &, int,
                                     QStringList &, QString &, QStringList &)
{
    return 0;
}

int CAttendanceHandler::GetHHID(int)
{
    return -1;
}

void _st_FPRegParam::CutToWidths()
{
    // The table points at the record's own strings, so the cut happens in place. A room of 32
    // keeps at most 31 characters: a text of exactly 32 loses its last one.
    const struct
    {
        QString *text;
        int room;
    } fields[] = {{&tableName, 128}, {&personKind, 128}, {&idField, 128},   {&idCaption, 32},
                  {&nameField, 128}, {&nameCaption, 32}, {&caption1, 32},   {&caption2, 32},
                  {&caption3, 32},   {&cardField, 128},  {&fpField, 128},   {&listCondition, 512},
                  {&uniqueList, 256}};
    for (const auto &f : fields)
        if (f.text->size() >= f.room)
            f.text->truncate(f.room - 1);
}

CZkem1::CZkem1(QObject *parent) : kp::dev::AttTerminal(parent)
{
    setObjectName(QStringLiteral("1242"));
}

int CheckZkemRegistered()
{
    if (kp::dev::AttTerminal::DriverPresent())
        return 1;
    KP_AfxMessageBox(QStringLiteral("由于您的计算机上没有正确注册中控考勤机组件，您现在不能使用本模块！"), MB_ICONINFORMATION);
    return 0;
}

void KP_BoxWithWindowHidden(QWidget *window, const QString &text, QWidget *focus)
{
    // QWidget's own visibility: hiding a QDialog through its override would end its exec().
    const bool shown = window && window->isVisible();
    if (shown)
        window->QWidget::setVisible(false);
    KP_AfxMessageBox(text, MB_ICONINFORMATION);
    // Focus is set before the window returns, so it comes back with that control ready for input.
    if (focus)
        focus->setFocus();
    if (shown)
        window->QWidget::setVisible(true);
}

namespace {

QString attMachineCut(const QString &text, int room)
{
    return text.size() >= room ? text.left(room - 1) : text;
}

int attMachineInt(CKpRs &rs, short i)
{
    QString v;
    rs.GetFldVal(i, v);
    // Empty or non-numeric text gives 0.
    return v.trimmed().toInt();
}

// The branch column of the terminals: the branch data object's key field; empty in single-branch mode.
QString attMachineBranchField()
{
    // An empty result also covers a missing branch object, one that fails to load and one without
    // fields.
    const _stProduct &p = KP_GetProduct();
    if (p.singleSO || !p.soDOID || !KP_CoreEnsureDOLoaded(p.soDOID))
        return QString();
    const _st_adbdd_field_ *f = GetDOFields(p.soDOID);
    return f ? f->fldName : QString();
}

} // namespace

int LoadAttMachines(QVector<_stAttMachineInfo> *machines, CAdvComboBox *combo)
{
    machines->clear();
    combo->RemoveAll();
    CKpRs rs;
    QString count;
    // An empty table or a failed count ends here, with the array and the combo already cleared.
    if (!rs.GetRs(QStringLiteral("select count(*) from attMachineInfo")) || rs.IsEOF() || !rs.GetFldVal(short(0), count)
        || count.toInt() <= 0)
        return 0;
    const QString so = attMachineBranchField();
    // Both statements return eight columns in the same order, so soid stays at position 7 whether
    // or not a branch field exists.
    const QString sql = so.isEmpty()
        ? QStringLiteral("select [machineNum],[connWay],[machineName],[rate],[com],[ipAddr],[port],'' as soid from attMachineInfo")
        : QStringLiteral("select [machineNum],[connWay],[machineName],[rate],[com],[ipAddr],[port],[%1] as soid from attMachineInfo")
              .arg(so);
    if (!rs.GetRs(sql))
        return 0;
    machines->reserve(count.toInt());
    for (; !rs.IsEOF(); rs.MoveNext()) {
        _stAttMachineInfo m;
        QString way, name, com, ip, soid;
        rs.GetFldVal(short(1), way);
        rs.GetFldVal(short(2), name);
        rs.GetFldVal(short(4), com);
        rs.GetFldVal(short(5), ip);
        rs.GetFldVal(short(7), soid);
        m.machineNum = attMachineInt(rs, 0);
        m.connWay = attMachineCut(way, 20);
        m.rate = attMachineInt(rs, 3);
        const QChar last = com.isEmpty() ? QChar() : com.back();
        // Only the final character counts: "COM3" gives 3, and a text that is empty or ends in a
        // letter gives 0.
        m.com = last.isDigit() ? last.digitValue() : 0;
        m.ipAddr = attMachineCut(ip, 128);
        m.port = attMachineInt(rs, 6);
        m.soid = attMachineCut(soid, 16);
        machines->append(m);
        combo->addItem(name);
    }
    // With several terminals nothing is preselected, so the user has to choose and
    // ConnectAttMachine can refuse an index of -1.
    combo->setCurrentIndex(combo->count() == 1 ? 0 : -1);
    return int(machines->size());
}

int ConnectAttMachine(const QVector<_stAttMachineInfo> &machines, _stAttMachineInfo *connected, CZkem1 *zkem,
                      CAdvComboBox *combo)
{
    QWidget *dlg = combo->window();
    const int sel = combo->currentIndex();
    // The upper bound also catches a combo holding more entries than the array.
    if (sel < 0 || sel >= machines.size()) {
        KP_BoxWithWindowHidden(dlg, QStringLiteral("请首先选择考勤机设备！"), combo);
        return 0;
    }
    const _stAttMachineInfo &m = machines.at(sel);
    // The connection way is compared without regard to case; whatever is neither TCP/IP nor USB,
    // an empty text included, is opened as a serial port.
    bool ok;
    if (m.connWay.compare(QLatin1String("TCP/IP"), Qt::CaseInsensitive) == 0)
        ok = zkem->OpenNetwork(m.ipAddr, m.port);
    else if (m.connWay.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0)
        ok = zkem->OpenUsb(m.machineNum);
    else
        ok = zkem->OpenSerial(m.com, m.machineNum, m.rate);
    // The record is copied out only on success, so after a failure *connected keeps its previous
    // content.
    if (ok) {
        *connected = m;
        return 1;
    }
    KP_BoxWithWindowHidden(dlg, QStringLiteral("无法连接当前选择的考勤机设备！"));
    return 0;
}
