// The tip of the day: one tip at a time from the tips database of daytips.ini, shown as a page,
// with the previous and next tip, the show switch, the new-user guide and the feedback dialog.
#pragma once

#include "core/base/WebBrowserCtrl.h"
#include "core/data/DataAgent.h"

#include <QDialog>
#include <QImage>
#include <QString>

class CAdvStatic;
namespace kp::html {
class HtmlDocument;
}

// <app>\config\sys\dayTips\daytips.ini
QString KP_DayTipsIniPath();

class CDlgDayTips : public QDialog, public CWebCtrlNotifyTarget
{
    Q_OBJECT
public:
    enum {
        IDD = 423,
        IDC_PREV = 1160,
        IDC_NEXT = 1161,
        IDC_SHOW = 1162,
        IDC_GUIDE = 1163,
        IDC_FEEDBACK = 1164,
        IDC_CLOSE = 1011,
    };
    // page: where the tips are written instead of a browser of the dialog's own (tests).
    explicit CDlgDayTips(QWidget *parent = nullptr, kp::html::HtmlDocument *page = nullptr);
    ~CDlgDayTips() override;

    // 1 when daytips.ini exists or could be made and showDayTips is not 0.
    static int IsShowDayTips();

    void OnNextTip();
    void OnPrevTip();
    void OnShowSwitch();
    void OnFeedback();
    // A link of a tip: 1 when it is cancelled (and its help topic opened).
    int OnTipLink(const QString &url);
    qintptr OnWebCtrlNotify(int ctrlId, const _stWebCtrlNotify *notify) override;

    CAdvStatic *Static(int id) const;
    CWebBrowserCtrl *Browser() const { return m_browser; }
    int IsConnected() const { return m_bConnected; }
    int CurrentTip() const { return m_nCurrTip; }
    // The page last written (empty before the first tip).
    const QString &PageText() const { return m_strPage; }
    // The browser is made and the first tip written (the dialog's start has run).
    bool IsReady() const { return m_bReady || m_page; }

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void ShowTip(int next);
    void WritePage(const QString &html);

    QImage m_bmpBg;
    int m_bConnected = 0;
    int m_bShowDayTips = 0;
    QString m_strIniPath;
    QString m_strHead;
    QString m_strFoot;
    int m_nCurrTip = 0;
    CDataAgent m_agent;
    CWebBrowserCtrl *m_browser = nullptr;
    kp::html::HtmlDocument *m_page = nullptr;
    bool m_bStarted = false;
    bool m_bReady = false;
    QString m_strPage;
};
