// On-line attendance: punches of a connected fingerprint terminal or of the IC-card reader, each
// handed to the attendance handler inside a transaction, with an optional slip, voice prompts and
// a list of the accepted punches.
#pragma once

#include "core/devices/AttDlgBase.h"
#include "core/devices/AttMachine.h"

#include <QColor>
#include <QStringList>

#include <memory>

class CAdvComboBox;
class CAdvListCtrl;
class CAttendanceHandler;
class CDlgAttSTPrintCfg;
class QCheckBox;
class QLabel;
class QPushButton;
struct _st_FPRegParam;

class CDlgOnlineAtt : public CAttDlgBase
{
    Q_OBJECT
public:
    enum { IDD_FP = 440, IDD_CARD = 454 };
    CDlgOnlineAtt(_st_FPRegParam *param, CAttendanceHandler *handler, QWidget *parent = nullptr);
    ~CDlgOnlineAtt() override;

    // The opening; 0 when the dialog is to be cancelled (no terminal is configured).
    int OnInitDialog();
    // One punch from either source, on the user-interface thread.
    void ProcessPunch(unsigned number, const QDateTime &time);
    // The id of the branch stored under "SOLastLogin" among the user's selected branches, or empty.
    static void GetLastBranchId(QString &out);

    void OnConnect();          // 1254
    void OnMachineChange();    // 1249
    void OnReadCard(quint32 number);
    void OnDeviceAttRecord(const kp::dev::AttPunch &punch);
    void OnVoice();            // 1051
    void OnSlipCfg();          // 1273
    void OnOfflineAtt();       // 1253
    void OnListClick();
    void OnHelp();
    // OK and Cancel: the terminal closed, or the reader given back to the main window.
    void done(int r) override;

    bool FingerprintMode() const { return m_fpMode; }
    bool Connected() const { return m_connected; }
    bool VoiceOn() const { return m_voice; }
    const QString &BranchId() const { return m_branchId; }
    QColor ResultColour() const { return m_colour; }
    // Field: values 1248 1244 1246 1212 1213 1268 1270 1278, their labels, 1264; Button: 1254 1253 1273 520 1 2.
    CAdvComboBox *Combo() const { return m_combo; }
    QCheckBox *VoiceBox() const { return m_chkVoice; }
    CAdvListCtrl *List() const { return m_list; }
    CZkem1 *Zkem() const { return m_zkem; }
    // The prompts played (or, with the voice off, chosen and not played: not listed), in order.
    const QStringList &Played() const { return m_played; }

private:
    void BuildUi();
    void BuildListAndLabels();
    void SetConnected(bool on);
    void BeepRefused();
    int PrintSlip(int mode, unsigned number, const QDateTime &time);
    void Play(const QString &file);
    void Refresh();
    void CloseDevice();

    _st_FPRegParam *m_param;
    CAttendanceHandler *m_handler;
    bool m_fpMode = false;
    bool m_connected = false;
    bool m_voice = false;
    QColor m_colour = Qt::black;
    QString m_number, m_personId, m_personName, m_time, m_result;
    QString m_extraVal[3];
    QString m_branchId;
    QStringList m_soIds, m_soNames;
    QVector<_stAttMachineInfo> m_machines;
    _stAttMachineInfo m_device;
    QStringList m_sms{QString(), QString(), QString()};
    QStringList m_extra;
    QStringList m_slipNames, m_slipValues;
    quint32 m_personDO = 0;
    std::unique_ptr<CDlgAttSTPrintCfg> m_slip;
    CZkem1 *m_zkem = nullptr;
    CAdvComboBox *m_combo = nullptr;
    QCheckBox *m_chkVoice = nullptr;
    CAdvListCtrl *m_list = nullptr;
    QStringList m_played;
};
