// Attendance terminals: the terminal control of the dialogs (control 1242), the terminal records of
// attMachineInfo, loading them into a combo box and connecting to the chosen one.
#pragma once

#include "platform/devices/AttTerminal.h"

#include <QString>
#include <QVector>

class CAdvComboBox;

// The terminal control a dialog hosts: one connected terminal at a time; punches arrive as
// punched() while events are watched.
class CZkem1 : public kp::dev::AttTerminal
{
public:
    explicit CZkem1(QObject *parent = nullptr);
};

// One terminal of attMachineInfo.
struct _stAttMachineInfo
{
    QString connWay;     // 20
    int machineNum = 0;
    int rate = 0;
    int com = 0;         // the last character of the com text as a digit
    int port = 0;
    QString ipAddr;      // 128
    QString soid;        // 16; empty in single-branch mode
};

// 1 when the terminal driver is installed; else the message and 0.
int CheckZkemRegistered();

// Every terminal of attMachineInfo into the array and its name into the combo (both emptied
// first); exactly one is selected at once. The count loaded.
int LoadAttMachines(QVector<_stAttMachineInfo> *machines, CAdvComboBox *combo);
// Connects the control to the terminal chosen in the combo: 1 with *connected its record; 0 after
// the message, shown with the combo's dialog hidden.
int ConnectAttMachine(const QVector<_stAttMachineInfo> &machines, _stAttMachineInfo *connected, CZkem1 *zkem,
                      CAdvComboBox *combo);

// Shows an information box with the window hidden meanwhile (a modal dialog stays in its loop).
void KP_BoxWithWindowHidden(QWidget *window, const QString &text, QWidget *focus = nullptr);
// The label of an id or name field: "%s：" with a caption of at most two characters, else fixed.
QString KP_AttCaptionLabel(const QString &caption, const QString &fixed);
