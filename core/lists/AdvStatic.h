// Static text link or picture button: its own painting, a hover look, a hover cursor and a click
// reported to the parent as a command.
#pragma once
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class CAdvStatic : public QWidget
{
    Q_OBJECT
public:
    explicit CAdvStatic(QWidget *pParent = nullptr, int nID = 0);
    ~CAdvStatic() override;

    // Bitmaps by resource id, registered by the module that owns them; an id nobody registered
    // is the installed interface picture of that id.
    static void RegisterBitmap(unsigned nID, const QImage &img);

    void SetCtrlID(int nID) { m_nID = nID; }
    int GetCtrlID() const { return m_nID; }

    void SetMOCurType(const QCursor &cursor);
    void SetHLWay(int nWay);
    void SetMoveDis(int nDis);
    void SetUnderLineRect(const QRect &rc);
    void SetText(const QString &strText);
    void SetTxtTrans(int bTrans);
    void SetTxtClr(const QColor &clr);
    void SetTxtOrg(const QPoint &pt);
    void SetRowSpace(int nSpace);
    void SetAutoAdjustSize(int bAuto);
    // 1 breaks the text into lines at the control's width (between words or CJK characters).
    void SetWordWrap(int bWrap);
    int GetWordWrap() const { return m_bWordWrap; }
    void SetTxtFont(const QFont &font);
    void SetBmpID(unsigned nID);
    void SetBmpIDForMove(unsigned nID);
    void SetBmpTrans(int bTrans);
    void SetBmpBKClr(const QColor &clr);
    void SetBmpOrg(const QPoint &pt);
    void EnableWindow(int bEnable);

    // Ends the hover look and repaints the control and the strip of the parent around it.
    void RestorePaint();
    // 1 jumps the picture by the move distance, 0 jumps it back.
    void Move(int bOut);

    void OnMouseMove(const QPoint &pt);
    void OnLButtonUp(const QPoint &pt);
    void OnTimer(int nIDEvent);

    // State, for owners and tests.
    int IsMouseInside() const { return m_bMouseIn; }
    int IsHoverActive() const { return m_bHover; }
    int HasCapture() const { return m_bCapture; }
    int GetHLWay() const { return m_nHLWay; }
    QString GetText() const { return m_strText; }
    QColor GetTxtClr() const { return m_clrText; }
    QFont GetTxtFont() const { return m_font; }
    QPoint GetTxtOrg() const { return m_ptTxtOrg; }
    unsigned GetBmpID() const { return m_nBmpID; }
    unsigned GetBmpIDForMove() const { return m_nBmpIDMove; }
    QRect GetUnderLineRect() const { return m_rcUnderLine; }
    QPoint GetBmpOrg() const { return m_ptBmpOrg; }
    const QCursor *GetMOCursor() const { return m_bHasCursor ? &m_cursor : nullptr; }
    // The parent's area RestorePaint repainted last (parent coordinates).
    QRect GetLastRestoreRect() const { return m_rcLastRestore; }

signals:
    // WM_COMMAND to the parent: the control id, notification 0.
    void command(int nID);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void timerEvent(QTimerEvent *e) override;

private:
    void drawBmp(QPainter &p, const QImage &img);
    QRect rectInParent() const;

    int m_nID = 0;
    QCursor m_cursor;
    bool m_bHasCursor = false;
    int m_nHLWay = 0;
    int m_nMoveDis = 3;
    int m_bMouseIn = 0;
    int m_bHover = 0;
    int m_bEnabled = 1;
    int m_bCapture = 0;
    QRect m_rcUnderLine;
    bool m_bUnderLineSet = false;
    QFont m_font;
    QColor m_clrText = QColor(0, 0, 0);
    QString m_strText;
    QPoint m_ptTxtOrg;
    int m_nRowSpace = 3;
    int m_bTxtTrans = 1;
    int m_bAutoAdjust = 1;
    int m_bWordWrap = 0;
    unsigned m_nBmpID = 0;
    unsigned m_nBmpIDMove = 0;
    QImage m_bmp;
    QImage m_bmpMove;
    int m_bBmpTrans = 1;
    QColor m_clrBmpBK = QColor(255, 255, 255);
    QPoint m_ptBmpOrg;
    int m_nTimer = 0;
    QRect m_rcLastRestore;
};
