// The statistics view: up to six stacked level lists over a strip of the browser. Level 0 lists the
// statistic's rows; a row chosen in one level loads the rows of the level below. Before the first run
// the browser fills the view with the input page.
#pragma once

#include "core/data/KpRs.h"
#include "core/views/StatLevels.h"
#include "core/views/StatQuery.h"
#include "core/views/CtrlAndWBView.h"

#include <QBasicTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>

class QRubberBand;

inline constexpr int IDD_LVSTAT_VIEW = 414;
// Seconds a statistics statement may run, and the normal command time-out.
inline constexpr quint16 KP_STAT_QUERY_TIMEOUT = 300;
inline constexpr quint16 KP_STAT_NORMAL_TIMEOUT = 15;

class CLVStatView : public CCtrlAndWBView
{
    Q_OBJECT
public:
    explicit CLVStatView(QWidget *parent = nullptr);
    ~CLVStatView() override;

    int ViewFamily() const override { return KP_VF_STAT; }
    void OnInitialUpdate() override;
    const KpPageCommandList &PageCommands() const override;
    bool OnBeforeNavigate2(const QString &url) override;
    void OnNavigateComplete2(const QString &url) override;

    // Places the shown lists and the browser strip.
    void LayoutLevels();
    void WriteInputPage();
    // Runs level 0, then writes the result page.
    void WriteResultPage();

    // "stat?A;B": builds the level-0 statement and the detail levels' conditions; 1 lets the result
    // page follow, 0 keeps the page.
    int RunStatCommand(const QString &command);
    // Runs level 0 and loads the first rows of the levels below.
    void RefreshStat();
    // Empties the levels below level and loads the level below from the row of level's list; 0 after
    // a failed query (the view is closing then).
    int LoadStatLevelList(int level, int row);
    // A click in the list of level n.
    void OnLevelRowClick(int n);
    // Stops the loaders and closes the frame once they are idle (polled every 100 ms).
    void CloseStatView();
    // One turn of that poll: closes once the loaders are idle; WaitsToClose while they are not.
    void TryFinishClose();
    bool WaitsToClose() const { return m_closeTimer.isActive(); }
    // Double click or Enter in a list: opens the bill behind the selected row of the focused list.
    void OpenRowBill();
    // The frame's save command: on the input page the ordinary statistic ("onStat(1,1)").
    void OnFileSave() override;
    // "print": the print options on the lists, then the preview or the print.
    void OnStatPrint();
    // "expQryData": the export dialog on the six lists.
    void OnStatExport();

    CAdvListCtrl *LevelList(int level) const { return level >= 0 && level < kStatLevelMax ? m_lists[level] : nullptr; }
    const KpStatLayout &Layout() const { return m_layout; }
    // The data object listed by a level (0 when the level does not exist).
    quint32 LevelDO(int level) const;

    // The members of the statistic.
    quint16 m_nPageMode = 0;             // 1 input page, 5 result page
    quint16 m_nShownCount = 0;
    quint16 m_nLevelCount = 1;
    int m_bShown[kStatLevelMax] = {};
    CKpRs m_rs[kStatLevelMax];
    QStringList m_arrCols[kStatLevelMax];
    QStringList m_arrSortCols[kStatLevelMax];
    QString m_strSql;
    QList<_st_QryCdtn> m_arrQryCdtn;
    _stQryCfgParam m_stQryCfg;
    int m_nQryCfgExtra = 0;
    QHash<QString, QString> m_mapStatVal;
    QHash<QString, QString> m_mapStatBack;   // values the hooker rewrote: the query page shows them
    KpStatChain m_chain;                 // level conditions, level columns and the kind-2 key chain
    int m_nPrintRow = -1;
    quint32 m_nSrcDOID = 0;

protected:
    void CreateList() override;
    bool PreTranslateMessage(QObject *target, QEvent *event) override;
    void PaintView(QPainter &painter) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // Runs the level-0 statement into m_rs[0]; 0 when it failed.
    int OpenLevel0();
    void ShowLevel(int level);
    void HideLevel(int level);
    void ClearLevelsBelow(int level);
    int LoadersIdle() const;
    void FinishClose();
    void DrawDragBar(int y);
    void OnStatCtmID(const QString &command);

    CAdvListCtrl *m_lists[kStatLevelMax] = {};
    KpStatLayout m_layout;
    QPointer<QRubberBand> m_dragBar;
    QBasicTimer m_closeTimer;
    int m_bClosed = 0;
};

// The bill behind a row of a level's list, by the level object's "detailDO=|do=...;idCol=...;|"
// setting: its table and key; 0 when the row opens nothing (total row, no setting, no record).
int KP_StatBillTarget(quint32 levelDO, CAdvListCtrl *list, int row, QString &table, QString &key);
// The print engine's way to reload a lower level for an upper row: LoadStatLevelList of the
// statistics view (0 when the widget is none).
int KP_LoadStatLevelList(QWidget *statView, int level, int row);

// Registers the view classes "CLVStatView" and "CNormalHtmlView" with the document templates.
void KP_InstallStatViewServices();
