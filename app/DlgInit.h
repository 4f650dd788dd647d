// The splash shown while the core starts: the picture 2201 and a label that continues the name.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;

class CDlgInit : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgInit(QWidget *parent = nullptr);
    // Shows the splash for ms milliseconds (or until a key or click); 0 when there is no main
    // window, it is minimised or the splash cannot be made. done runs when the splash ends.
    int Show(unsigned ms, std::function<void()> done);
    QLabel *Label() const { return m_pLabel; }
    // Ends the splash at once (a key or a click).
    void End();

protected:
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void timerEvent(QTimerEvent *e) override;

private:
    QLabel *m_pLabel;
    QImage m_bmp;
    unsigned m_nTime = 2000;
    int m_nTimer = 0;
    bool m_bEnded = false;
    std::function<void()> m_done;
};
