// The module configuration: the dialog that chooses a module, a data object and one of its tables,
// and the sheet of configuration pages that each save their own settings.
#pragma once

#include <QDialog>

class CAdvComboBox;
class CModCfgPage;
class CPageAuditCfg;
class CPageSTPrint;
class CPageFields;
class CPageModAttr;
class QTabWidget;

class CDlgModCfg : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 434, IDC_BIG_MODULE = 1227, IDC_MODULE = 1238, IDC_TABLE = 1168, HELP_TOPIC = 10015 };

    // preset: the data object to select at start (0 none); changed: the opener's flag (may be null).
    CDlgModCfg(int preset, int *changed, QWidget *parent = nullptr);
    ~CDlgModCfg() override;

    // Creates the pages, fills the lists and selects the preset (or the first module).
    int OnInitDialog();
    // OnInitDialog, then the dialog runs modally.
    int DoModal();
    void OnCancel();

    void OnSelChangeBigModule();
    void OnSelChangeModule();
    void OnSelChangeTable();

    // A page saved the configuration of doid: the opener's flag is set when doid is the opener's
    // data object or one of its detail data objects.
    void MarkCfgChanged(int doid);

    CAdvComboBox *BigModuleList() const { return m_cbBigModule; }
    CAdvComboBox *ModuleList() const { return m_cbModule; }
    CAdvComboBox *TableList() const { return m_cbTable; }
    QTabWidget *PropertySheet() const { return m_pSheet; }
    CPageFields *FieldPage() const { return m_pFieldPage; }
    CPageModAttr *AttrPage() const { return m_pAttrPage; }
    CPageSTPrint *STPrintPage() const { return m_pSTPrintPage; }
    CPageAuditCfg *AuditPage() const { return m_pAuditPage; }
    // Tab titles in order.
    QStringList TabTitles() const;
    bool IsPageInSheet(const CModCfgPage *page) const;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void addPage(CModCfgPage *page);
    void removePage(CModCfgPage *page);

    CAdvComboBox *m_cbBigModule = nullptr;
    CAdvComboBox *m_cbModule = nullptr;
    CAdvComboBox *m_cbTable = nullptr;
    QTabWidget *m_pSheet = nullptr;
    CPageFields *m_pFieldPage = nullptr;
    CPageModAttr *m_pAttrPage = nullptr;
    CPageSTPrint *m_pSTPrintPage = nullptr;
    CPageAuditCfg *m_pAuditPage = nullptr;   // only while approval is switched on
    int m_nPresetDO;
    int m_nOpenerDO;
    int *m_pChanged;
    bool m_bInited = false;
};

// Fills the module configuration slots of the core's services.
void KP_InstallModCfgServices();
