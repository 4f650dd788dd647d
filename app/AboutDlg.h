// The about box: picture 2202 with the version, the vendor's web page and mail links.
#pragma once

#include <QDialog>
#include <QPoint>

class CAdvStatic;

// The edition the program runs in, as the title and the about box name it: "单机", "局域网" (a
// workstation on the database server) or "网络" (through the login server).
QString KP_RunModeWord();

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
