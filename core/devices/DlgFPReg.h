// Card and fingerprint registration: the persons of a table listed with their card and
// fingerprint numbers, typed in or taken from cards laid on the reader, checked for uniqueness,
// saved to the person table and, for fingerprints, uploaded to a terminal as users.
#pragma once

#include "core/devices/AttDlgBase.h"
#include "core/devices/AttMachine.h"
#include "core/lists/AdvListCtrl.h"

#include <QStringList>

#include <memory>

class CDlgFPReg;
class QGroupBox;
class QLabel;
class QPushButton;
struct _st_FPRegParam;

// The registration list's hook: an edited number marks the dialog modified and shows in its field.
class CFPRegHooker : public CALCHooker
{
public:
    explicit CFPRegHooker(CDlgFPReg *dlg) : m_pDlg(dlg) {}
    int OnEditCellValChg(int row, int col, QString &text) override;

    CDlgFPReg *m_pDlg;
};

class CDlgFPReg : public CAttDlgBase
{
    Q_OBJECT
public:
    enum { IDD = 439 };
    explicit CDlgFPReg(_st_FPRegParam *param, QWidget *parent = nullptr);
    ~CDlgFPReg() override;

    // A card number read while the dialog is active.
    void OnCardRead(unsigned number);
    // Checks and writes the numbers in one transaction; 1 when saved (or nothing was modified).
    int SaveRegistration(int showMessage, int fpOnly, int cardOnly);
    void OnSave();     // 519
    void OnUpload();   // 1250
    void OnListClick();
    void OnHelp();
    // Closing asks first when there are changes.
    void reject() override;

    bool HasFpColumn() const;
    bool Modified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }
    // The large field of a list column (3 card, 4 fingerprint).
    void ShowNumber(int col, const QString &text);
    CAdvListCtrl *List() const { return m_list; }
    CAdvComboBox *MachineCombo() const { return m_combo; }
    CZkem1 *Zkem() const { return m_zkem; }
    // Field: 1244 1246 1272 1248, labels 1243 1245 1271 1247 1264, status 1106; Button: 519 1250 525 520 2.
    QGroupBox *Frame() const { return m_frame; }

private:
    void BuildUi();
    void OnInitDialog();
    void LoadPersons();
    void ShowRow(int row);
    int Refuse(const QString &text, int row);

    _st_FPRegParam *m_param;
    bool m_modified = false;
    CAdvListCtrl *m_list = nullptr;
    std::unique_ptr<CFPRegHooker> m_hooker;
    CZkem1 *m_zkem = nullptr;
    QVector<_stAttMachineInfo> m_machines;
    _stAttMachineInfo m_device;
    CAdvComboBox *m_combo = nullptr;
    QGroupBox *m_frame = nullptr;
};

// A number cell: empty is 0; a whole number from 0 to 4,294,967,295 is itself; anything else false.
bool KP_ParseCardNumber(const QString &text, quint32 *number);
