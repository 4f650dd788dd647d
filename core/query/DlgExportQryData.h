// The export dialog: chooses the file, the table and the records, starts the export worker and
// polls it every 500 ms.
#pragma once
#include "core/query/ExportQryData.h"

#include <QDialog>
#include <QHash>
#include <QMutex>
#include <functional>
#include <thread>

class CAdvListCtrl;
class CKpGridCtrl;
class QTimer;

// What the caller exports (filled and owned by the caller).
struct CExpQDParam
{
    int nKind = 1;            // grids: non-zero exports the order column first
    int nFileDOIdx = 0;       // names the dialog, the file and the sheet without a title
    int nDOIdx = 0;           // the exported data object (the main object of a bill)
    QString strTitle;         // at most 127 characters
    QString strCdtn;          // the view's current where-condition
    CAdvListCtrl **pLists = nullptr;   // [0] the main list, [1..3] the lists of detail tables 1 to 3
    CKpGridCtrl *pGrid = nullptr;      // set: the grid is exported, the lists are ignored
};

class CDlgExportQryData : public QDialog
{
    Q_OBJECT
public:
    enum { IDD_WITH_TABLES = 426, IDD_PLAIN = 438 };
    enum {
        IDC_FILE = 1147, IDC_SELFILE = 1148, IDC_TABLE1 = 1063, IDC_TABLE4 = 1066, IDC_RECGROUP = 1196,
        IDC_ALLREC = 1192, IDC_SETREC = 1052, IDC_FIRSTREC = 1193, IDC_LASTREC = 1194, IDC_STATUS = 1106,
        IDC_BEGIN = 1000, IDC_CANCEL = 1012, IDC_QUIT = 1159,
    };

    CDlgExportQryData(CExpQDParam *param, QWidget *parent = nullptr);
    ~CDlgExportQryData() override;

    int TemplateId() const { return m_nIDD; }
    QWidget *Ctrl(int id) const { return m_ctrls.value(id); }

    void OnInitDialog();
    void CalcRec();
    void OnAllRec();
    void OnSetRec();
    void OnSelFile();
    int Verify();
    void OnBegin();
    void OnCancel();
    void OnQuit();
    void OnTimer();
    // The worker's block (tests read its flags).
    const _stExpQDThreadParam &Block() const { return m_block; }
    // Blocks until the current worker has ended, dispatching events.
    void WaitForWorker();

    // Replaceable for tests: the file chooser (proposed path -> chosen path, empty when cancelled)
    // and the check whether the desktop opens .xlsx files.
    using FileChooser = std::function<QString(QWidget *, const QString &proposed)>;
    static void SetFileChooser(FileChooser chooser);
    using XlsxAppProbe = std::function<bool()>;
    static void SetXlsxAppProbe(XlsxAppProbe probe);
    static bool DesktopOpensXlsx();

protected:
    void reject() override;          // Esc: cancel a running job, else close
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString DlgTitle() const;
    int ChosenTable() const;
    int RecordCount() const;
    void PostStatus(const QString &text);

    CExpQDParam *m_pParam;
    int m_nIDD;
    int m_nCount = 0;
    _stExpQDThreadParam m_block;
    std::thread m_worker;
    QTimer *m_timer = nullptr;
    QHash<int, QWidget *> m_ctrls;
    QMutex m_statusMutex;
    QString m_pendingStatus;
    std::atomic<int> m_statusPosted{0};
    bool m_closing = false;
};
