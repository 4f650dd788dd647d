// The about box: picture 2202 with the version, the vendor's web page and mail links.
#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    QLabel *Control(int id) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QImage m_bmp;
    QPoint m_dragFrom;
};
