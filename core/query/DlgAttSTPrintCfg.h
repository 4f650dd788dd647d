// Attendance slips: which fields a person data object's slip shows, and printing a slip on the
// receipt printer after a punch.
#pragma once

#include "core/query/AdvPrintSetup.h"
#include "core/query/PrintCtx.h"
#include "platform/print/KpDC.h"

#include <QDialog>
#include <QStringList>

class CAdvListBox;
class QPushButton;


// The slip fields of the data object in their order: 1 with out replaced, 0 when the query fails.
int LoadAttSTPrintFlds(int doIdx, QStringList &out);

class CDlgAttSTPrintCfg : public QDialog
{
public:
    enum { IDD = 444 };
    explicit CDlgAttSTPrintCfg(int doIdx);
    ~CDlgAttSTPrintCfg() override;

    void setVisible(bool visible) override;

    // Prints one slip per copy of the slip setup: captions with their values (a caption beyond the
    // values prints with none). 1 when printed or no copies are asked for; 0 after a message.
    int PrintSlip(int doIdx, const QStringList &captions, const QStringList &values);
    // The slip laid out from the top margin: its final y (twips), drawn when draw is set.
    int LayoutSlip(CDC &dc, const KpStripGeometry &g, const QStringList &captions, const QStringList &values, bool draw);

    // Saving the chosen fields in one transaction, with its message. 1 when saved.
    int Save();

    CAdvListBox *CandidateList() const { return m_lbSrc; }
    CAdvListBox *ChosenList() const { return m_lbDes; }
    QPushButton *Button(int i) const { return m_buttons[i]; }   // add, del, all, none, up, down, adv, save, quit
    const _stAdvPrintSetup &Setup() const { return m_setup; }
    const KpDCFont &SlipFont() const { return m_font; }

private:
    void BuildUi();
    void OnInitDialog();
    void OnAdvanced();
    void MoveChosen(int up);

    int m_doIdx;
    bool m_inited = false;
    _stAdvPrintSetup m_setup;
    KpDCFont m_font;
    CAdvListBox *m_lbSrc = nullptr;
    CAdvListBox *m_lbDes = nullptr;
    QPushButton *m_buttons[9] = {};
};
