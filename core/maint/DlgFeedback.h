// User feedback: a text and a contact posted as a form to the feedback server of feedback.ini,
// with the product, edition, version, run mode and the company name.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>

class CAdvStatic;
class QLineEdit;
class QPlainTextEdit;

// The six keys of feedback.ini (section "main").
struct _stFeedbackCfg
{
    QString server, url, titleFld, userFld, contentFld, otherFld;
};

// <app>\config\sys\feedback\feedback.ini
QString KP_FeedbackIniPath();
// Reads the six keys; 0 when one is missing or empty. The "|" of otherFld become "=".
int KP_ReadFeedbackCfg(_stFeedbackCfg &cfg);
// The form before encoding: title field, contact field, text field, then the fixed fields.
QString KP_FeedbackForm(const _stFeedbackCfg &cfg, const QString &contact, const QString &text);
// The form as sent: percent-encoded whole, in GBK, cut at 2047 bytes before a character or an
// escape that would not fit whole.
QByteArray KP_FeedbackWire(const QString &form);

class CDlgFeedback : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 424, IDC_CLOSE = 1169, IDC_SUBMIT = 1011, IDC_CANCEL = 1012, IDC_TEXT = 1180, IDC_CONTACT = 1181 };
    explicit CDlgFeedback(QWidget *parent = nullptr);

    // "提交": the checks, the post and its answer; the dialog stays open.
    void OnOK();

    CAdvStatic *Static(int id) const;
    QPlainTextEdit *TextEdit() const { return m_edtText; }
    QLineEdit *ContactEdit() const { return m_edtContact; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QImage m_bmpBg;
    QPlainTextEdit *m_edtText = nullptr;
    QLineEdit *m_edtContact = nullptr;
};
