// The program's main window: the module pictures with their clickable areas, the window title
// and the program's own commands.
#pragma once

#include "core/shell/KpMainFrame.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <functional>

// Dialogs of the program that other parts provide, by command (12 card attendance, 65 tender
// budget, 158 project close, 441 data carry-over).
void KP_RegisterAppDialog(unsigned cmd, std::function<void(QWidget *frame)> run);

class CMainFrame : public CKpMainFrame
{
    Q_OBJECT
public:
    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    void OnChgMod(int module) override;
    void OnSetTitle() override;
    bool OnCommand(unsigned id) override;
    void HKAfterLogin() override;

    // The module shown now (-1 the home page).
    int CurrentModule() const { return m_nModule; }
    const QList<_stHtArea> &AreaTable(unsigned bitmapId) const;

private:
    void OpenVendorWebPage();
    void OpenVendorMail();
    bool RunAppDialog(unsigned cmd);

    void LoadPictures() const;
    mutable bool m_bPicturesLoaded = false;
    mutable QHash<unsigned, QImage> m_bitmaps;
    mutable QHash<unsigned, QList<_stHtArea>> m_areas;
    int m_nModule = -1;
};

// The title's first part and company name, from the system information record; 0 when it cannot
// be read (the title then takes the full prefix and no company name).
int KP_ReadTitleInfo(QString &showFLInTitle, QString &corpName);
