// Changing the logged-in user's own password.
#pragma once

#include <QDialog>
#include <QImage>

class QLineEdit;
class CAdvStatic;

class CDlgMdfyPwd : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 403 };
    explicit CDlgMdfyPwd(QWidget *parent = nullptr);

    virtual void OnOK();
    virtual void OnCancel();

    QLineEdit *OldEdit() const { return m_edtOld; }
    QLineEdit *NewEdit() const { return m_edtNew; }
    QLineEdit *RepeatEdit() const { return m_edtRepeat; }
    // The hover static of a control id (null when there is none).
    CAdvStatic *Static(int id) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    CAdvStatic *AddStatic(int id, const QString &text, const QRect &du);

    QImage m_bmpBg;
    CAdvStatic *m_stcOK = nullptr;
    CAdvStatic *m_stcCancel = nullptr;
    QLineEdit *m_edtRepeat = nullptr;
    QLineEdit *m_edtOld = nullptr;
    QLineEdit *m_edtNew = nullptr;
};

// Opens the dialog modally over the frame.
void KP_DisplayMdfyPwdDlg(QWidget *frame);
