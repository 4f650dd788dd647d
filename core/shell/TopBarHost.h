// The top bar as the main frame keeps it: the host that answers the bar, and the services that make,
// fill and update the bar of the frame.
#pragma once

#include "core/shell/KpMainFrame.h"
#include "core/shell/TopBar.h"

#include <QPointer>

class CKpFrameTopBarHost : public CTopBarHost
{
public:
    explicit CKpFrameTopBarHost(CKpMainFrame *frame);

    QString GetCompanyName() override;
    int IsHostedAccount() override;
    int IsSmsSenderConfigured() override;
    int IsSmsSenderStopped() override;
    void StopSmsSender() override;
    void StartSmsSender() override;
    int StartScReader() override;
    int LoadScKeyAndStart() override;
    void RunFrameCommand(const QString &command) override;

private:
    QPointer<CKpMainFrame> m_pFrame;
};

// The frame's bar 446 with its host (deleted with the bar); null when the browser cannot start.
QDockWidget *KP_CreateFrameTopBar(CKpMainFrame *frame);

// Puts the top bar's services on the core's table (the program calls it before it makes its frame).
void KP_InstallTopBar();
