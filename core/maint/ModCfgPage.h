// A page of the module configuration sheet: it keeps the data object it is asked to show and builds
// its controls the first time the sheet shows it; a load before that only records the data object.
#pragma once

#include <QString>
#include <QWidget>

class CDlgModCfg;
class QPushButton;

class CModCfgPage : public QWidget
{
    Q_OBJECT
public:
    enum { IDC_EXIT = 2, IDC_HELP = 520 };

    CModCfgPage(CDlgModCfg *sheet, int templateId, const QString &title);

    int TemplateID() const { return m_nTemplateID; }
    QString Title() const { return m_strTitle; }
    CDlgModCfg *Sheet() const { return m_pSheet; }
    int DataObject() const { return m_nDOID; }
    bool IsCreated() const { return m_bCreated; }

    // Builds the controls and loads the recorded data object; once.
    void EnsureCreated();
    // Records the data object; loads it when the controls exist.
    virtual void Load(int doid);

    QWidget *Control(int id) const;
    void OnExit();   // ends the sheet
    void OnHelp();   // topic 10020

protected:
    // Builds the controls (the data object is loaded afterwards).
    virtual void OnInitPage() = 0;
    // Shows the recorded data object in the controls.
    virtual void Reload() = 0;
    void showEvent(QShowEvent *e) override;
    QPushButton *AddButton(int id, const QString &text);

    CDlgModCfg *m_pSheet;
    int m_nDOID = 0;

private:
    int m_nTemplateID;
    QString m_strTitle;
    bool m_bCreated = false;
};
