// The about box: picture 2202 with the version, the vendor's web page and mail links.
#pragma once

#include <QDialog>
#include <QPoint>

class CAdvStatic;

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    CAdvStatic *Control(int id) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void OnCommand(int id);

    QImage m_bmp;
    QPoint m_dragFrom;
};
