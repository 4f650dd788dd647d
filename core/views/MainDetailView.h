// The view of master/detail bills (view kind 2): one main record with up to five detail tables, on
// an input page for a new bill and a modify page for a stored one, beside the query lists of the
// form view base.
#pragma once

#include "core/forms/ModCfgReader.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/MainDetailUtil.h"

#include <functional>

class CMainDetailView;

// Operations of the bill view that other parts build (the detail query, the auto-load and its
// assistant, printing). The view dispatches to them; an empty slot does nothing and answers 0, but
// an empty print slot prints through the views' print path (PrintFromPage).
struct KpBillViewOps
{
    std::function<int(CMainDetailView *view, const QString &command)> detailQuery;
    std::function<void(CMainDetailView *view, const QString &command)> autoLoad;
    std::function<void(CMainDetailView *view, const QString &command)> autoLoadAssist;
    std::function<void(CMainDetailView *view)> print;
};
KpBillViewOps &KP_BillViewOps();

class CMainDetailView : public CCtrlAndWBView
{
    Q_OBJECT
public:
    explicit CMainDetailView(QWidget *parent = nullptr);
    ~CMainDetailView() override;

    const KpPageCommandList &PageCommands() const override;
    // The page switch: builds the page of the completed navigation.
    void OnNavigateComplete2(const QString &url) override;
    void ShowPageForMode(const QString &url);

    // The input page of a new bill; page mode 1. A failed settings read leaves the page as it was.
    void ShowInputPage();
    // Its text; false when the module, detail-table or receipt settings cannot be read.
    bool BuildInputPage(QString &html);
    // The modify page of the bill of m_strRecordKey / m_strKeyCdtn; page mode 3.
    void ShowModifyPage();
    // Its text; 0 nothing to write (settings failed), 1 the page, -1 the view was closed, -2 the
    // bill is gone (the list is shown again with a message).
    int BuildModifyPage(QString &html);
    // The list page of the detail-query object named by "detailquery?%d;%d;%d" (its first number).
    void ShowDetailQueryList(int reload, const QString &command);

    // "save" and "svAndPrint": the new bill on the page; 1 when committed.
    virtual int OnSave(int printAfter);
    // Operations of other parts (KP_BillViewOps).
    int ShowDetailQuery(const QString &command);
    void OnAutoLoad(const QString &command);
    void OnAutoLoadAssist(const QString &command);
    void OnPrintCmd();
    // "svmdfy": writes the changed bill back; 1 when committed (the page is rebuilt).
    virtual int OnSaveModify();

    // The print command: kind from its seventh character; the whole text kept.
    void SetPrintCommand(const QString &command);

    DetailTableCfg m_arrDTCfg[5];
    int m_nDTCount = 0;        // detail tables configured (the attachment table included)
    int m_nDTRowBtnDO = 0;     // the detail object of the command row's add and delete links
    CMainDetailUtil m_mdUtil;
    int m_bReloadList = 0;     // a save asks the detail-query list to load again
    QString m_strPrintCmd;     // the whole text of the last print command

private:
    // Reads the detail-table settings and appends the attachment table when the bill keeps
    // attachments.
    bool ReadDetailSettings();
};

// Registers "CMainDetailView" as the view class of view kind 2.
void KP_RegisterBillView();
