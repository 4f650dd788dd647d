// The import dialog: the workbook, the mode and the options (kept per data object in
// "\config\impCfg\"), the worker started and cancelled, and its log.
#pragma once
#include "core/query/ImportData.h"

#include <QDialog>
#include <QHash>
#include <QMutex>
#include <functional>
#include <thread>

namespace kp::html { class HtmlDocument; }

struct _stImpParam
{
    quint32 dwDOIdx = 0;
    kp::html::HtmlDocument *pDoc = nullptr;
};

class CDlgImportData : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 433 };
    enum {
        IDC_FILE = 1147, IDC_SELFILE = 1148, IDC_RESBILLID = 1063, IDC_MODE0 = 1225, IDC_MODE1 = 1052,
        IDC_MODE2 = 1053, IDC_MODE3 = 1054, IDC_MODE4 = 1055, IDC_SAVESEL = 1064, IDC_STATUSLABEL = 1136,
        IDC_STATUS = 1106, IDC_LOG = 1226, IDC_BEGIN = 1000, IDC_CANCEL = 1012, IDC_VIEWLOG = 524, IDC_QUIT = 1159,
    };

    explicit CDlgImportData(_stImpParam *param, QWidget *parent = nullptr);
    ~CDlgImportData() override;

    QWidget *Ctrl(int id) const { return m_ctrls.value(id); }
    const _stImpThreadParam &Block() const { return m_param; }
    // The settings file of the data object.
    QString CfgFile() const;

    void OnInitDialog();
    void LoadSettings();
    void OnSelFile();
    void OnBegin();
    void OnCancel();
    void OnViewLog();
    void OnQuit();
    int Mode() const;
    // Waits for the idle event, dispatching events (the worker's questions and texts).
    void WaitForIdle();

    // Replaceable for tests: the open-file chooser.
    using FileChooser = std::function<QString(QWidget *)>;
    static void SetFileChooser(FileChooser chooser);

protected:
    void reject() override;          // Esc: cancel a running job, else close
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void PostStatus(const QString &text);
    void Finished(const QString &log);
    void SetRunning(bool running);

    quint32 m_dwDOIdx;
    _stImpThreadParam m_param;
    std::thread m_worker;
    QHash<int, QWidget *> m_ctrls;
    QList<QWidget *> m_optionCtrls;
    int m_bShowLog = 0;
    bool m_closing = false;
};
