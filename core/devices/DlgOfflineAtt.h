// Off-line attendance reading: the stored records of one terminal for a period, each handed to the
// attendance handler as a fingerprint punch, with a list of what became of each and a status line.
#pragma once

#include "core/devices/AttDlgBase.h"
#include "core/devices/AttMachine.h"

#include <QDate>
#include <QStringList>

#include <memory>

class CAdvComboBox;
class CAdvListCtrl;
class CAttendanceHandler;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
struct _st_FPRegParam;

class CDlgOfflineAtt : public CAttDlgBase
{
    Q_OBJECT
public:
    enum { IDD = 441 };
    CDlgOfflineAtt(_st_FPRegParam *param, CAttendanceHandler *handler, QWidget *parent = nullptr);
    ~CDlgOfflineAtt() override;

    // The period of a choice of the period combo ("昨天" … "近三天") on the day today.
    static void PeriodOf(const QString &choice, const QDate &today, QDate *start, QDate *end);

    // Button 1260.
    void OnRead();
    void OnPeriodChange();
    void OnListClick();
    void OnHelp();

    CAdvComboBox *MachineCombo() const { return m_cbMachine; }
    CAdvComboBox *PeriodCombo() const { return m_cbPeriod; }
    QDateEdit *StartDate() const { return m_dtStart; }
    QTimeEdit *StartTime() const { return m_tmStart; }
    QDateEdit *EndDate() const { return m_dtEnd; }
    QTimeEdit *EndTime() const { return m_tmEnd; }
    QCheckBox *ValidOnly() const { return m_chkValid; }
    CAdvListCtrl *List() const { return m_list; }
    // Field: 1244, 1246, 1212 and their labels 1243, 1245, 1251, status 1106; Button: 1260, 2 (退出), 520.
    CZkem1 *Zkem() const { return m_zkem; }
    const QVector<_stAttMachineInfo> &Machines() const { return m_machines; }

private:
    void BuildUi();
    void ShowRow(int row);
    void Process();

    _st_FPRegParam *m_param;
    CAttendanceHandler *m_handler;
    CZkem1 *m_zkem = nullptr;
    QVector<_stAttMachineInfo> m_machines;
    _stAttMachineInfo m_connected;
    CAdvComboBox *m_cbMachine = nullptr;
    CAdvComboBox *m_cbPeriod = nullptr;
    QDateEdit *m_dtStart = nullptr;
    QTimeEdit *m_tmStart = nullptr;
    QDateEdit *m_dtEnd = nullptr;
    QTimeEdit *m_tmEnd = nullptr;
    QCheckBox *m_chkValid = nullptr;
    CAdvListCtrl *m_list = nullptr;
    QStringList m_sms;
};
