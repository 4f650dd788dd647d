// Card-swipe and incoming-call notices: the kinds of person the program registers at start-up, the
// search for the person a card or number belongs to, the hand-over to the registration dialog or the
// active view, and the notice dialog with its lettered actions (a view for the person, or a card
// attendance punch through the program's attendance handler).
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class CAttendanceHandler;
class CKpRs;
class QCheckBox;
class QLabel;
class QTextEdit;
class QPushButton;
class QWidget;

// One action of a registered kind of person.
struct _stNoticeAction
{
    quint32 doid = 0;                           // data object the action opens; 0: unused
    QString caption;                            // 16, the terminator included
    CAttendanceHandler *attHandler = nullptr;   // non-null: a card attendance punch
};

// One kind of person that card (or call) notices find.
struct _stNoticeRegInfo
{
    enum { kActions = 20 };
    QString personKind;   // 16: caption of the kind ("员工")
    // 128: cards: the card-number column ("cardNO"); calls: "|"-separated pairs of a column and its
    // type ("0" fixed line, "1" mobile, "2" either; a last column without a type counts as "2")
    QString numberCols;
    QString nameCol;      // 32 ("staffName")
    QString photoCol;     // 32, picture column (its extension in "<column>FExt"); empty: no photo
    quint32 personDO = 0; // data object whose table holds the persons; 0 marks an unused registration
    _stNoticeAction actions[kActions];

    // Cuts every text to its room (the widths above, the terminator included).
    void CutToWidths();
};

enum { KP_NOTICE_SLOTS = 8 };

// The registrations of one kind (KP_NOTICE_CARD or KP_NOTICE_PHONE): eight slots and, for calls,
// the (column, type) pairs of each slot.
struct KpNoticeSlots
{
    _stNoticeRegInfo reg[KP_NOTICE_SLOTS];
    QList<QPair<QString, QString>> phoneCols[KP_NOTICE_SLOTS];
};
KpNoticeSlots &KP_NoticeSlots(int kind);

// Copy the record into the first free slot of the card (SC) or call (Phone) kind: 1; no free slot
// among eight: the message, 0 (the eight stay).
int KP_RegSCNoticeInfo(const _stNoticeRegInfo *info);
int KP_RegPhoneNoticeInfo(const _stNoticeRegInfo *info);
// Clear the eight registrations of the kind: 1.
int KP_ResetSCNoticeInfo();
int KP_ResetPhoneNoticeInfo();

// The (column, type) pairs of a call kind's number columns ("2" appended to an odd count).
QList<QPair<QString, QString>> KP_NoticePhoneColumns(const QString &numberCols);

// Search conditions. Card: " [col]=number" (unsigned). Call: the terms of the columns the number can
// be in, joined by " or " and wrapped in parentheses; dbKind 0 Jet (SQLite), else SQL Server
// (PostgreSQL: blanks in stored numbers ignored). Empty when nothing can match (an empty number, no
// column of a fitting type).
QString KP_NoticeCardCondition(const QString &column, unsigned card);
// A caller's number as the lines deliver it, made fit for the search: blanks and dashes out; "+86" or
// "0086" before a number dropped; a mobile dialled with a leading 0 ("013800000001") as the mobile; a
// fixed line dialled with its area code ("02587654321") split into the area code ("025", "010", "0571")
// and the number; an area code without its leading 0 given it.
void KP_NoticeNormalisePhone(QString &areaCode, QString &number);
QString KP_NoticePhoneCondition(const QList<QPair<QString, QString>> &cols, const QString &number,
                                const QString &areaCode, int dbKind);

// Whether the user may run an action on data object actionDO for the person of personDO (the
// person's record's "operator" given, for actionDO == personDO).
int KP_CanRunNoticeAction(quint32 actionDO, quint32 personDO, const QString &personOperator);
// Preset control values for actionDO's page: "name|value|" items. hookerValue/hookerFlag are the
// person hooker's answer to "RCAddCtrlValSet"/"PCAddCtrlValSet" (asked=false: it did not answer).
// record: the person's column values by name; personKey: the key value.
QString KP_NoticeCtrlValues(quint32 actionDO, quint32 personDO, const QString &personKey,
                            const QList<QPair<QString, QString>> &record, bool asked,
                            const QString &hookerValue, const QString &hookerFlag);

// A card attendance punch of a notice action (the action's data object, its handler): number and
// mode (0 card, 2 call), the time the notice opened. 1 when the punch was committed; 0 when nothing
// happened or it was refused (with its beeps, prompt and message). played gets the prompt chosen.
int KP_RunNoticeAttendance(const _stNoticeRegInfo &reg, int action, unsigned number, int mode,
                           const QDateTime &time, QString *played = nullptr);

// The notice dialog of one kind; the two are made through KP_SetNoticeDlgFactory and kept.
class CDlgObjNotice : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 442 };
    explicit CDlgObjNotice(int kind, QWidget *parent = nullptr);
    ~CDlgObjNotice() override;

    int Kind() const { return m_kind; }
    // The search and the hand-over of one card or call (cardNumber for cards; number and area code
    // for calls).
    void HandleNoticeEvent(unsigned cardNumber, const QString &number, const QString &areaCode);

    // The search alone: the slot that found the person, -1 none, -2 stopped by a failure.
    int SearchPerson(unsigned cardNumber, const QString &number, const QString &areaCode);
    // The person found by the last search: its registration (-1 none), key and record.
    int Matched() const { return m_matched; }
    const QString &PersonKey() const { return m_personKey; }
    QString PersonValue(const QString &column) const;
    const QString &Condition() const { return m_condition; }

    // Runs action i (0..19) as a key press of its letter or a click on its label does.
    void RunAction(int i);
    bool ActionAllowed(int i) const;
    // The preset control values of data object doid for the person found.
    QString CtrlValues(quint32 doid) const;

    // The dialog's parts: header 1168, text 1139, photo box 1051, labels 1062..1081, quit 1012.
    QLabel *Header() const { return m_header; }
    QTextEdit *TextBox() const { return m_text; }
    QCheckBox *PhotoBox() const { return m_chkPhoto; }
    QLabel *ActionLabel(int i) const { return i >= 0 && i < _stNoticeRegInfo::kActions ? m_labels[i] : nullptr; }
    QPushButton *QuitButton() const { return m_quit; }
    const QString &PhotoPath() const { return m_photoPath; }
    bool ShowPhoto() const { return m_showPhoto; }
    void OnPhotoToggled();
    // Writes the person's picture to temp/ and keeps its path; 0 without a picture.
    int LoadNoticePhoto();

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    const _stNoticeRegInfo &Reg() const;
    bool DispatchToView(QWidget *activeBefore);
    void PrepareDialog();
    int ShowNotice();

    int m_kind;
    int m_matched = -1;
    std::unique_ptr<CKpRs> m_rs;
    QString m_personKey, m_condition;
    unsigned m_card = 0;
    QString m_number, m_area;
    QDateTime m_openedAt;
    bool m_showPhoto = false;
    QString m_photoPath;
    QLabel *m_header = nullptr;
    QTextEdit *m_text = nullptr;
    QCheckBox *m_chkPhoto = nullptr;
    QLabel *m_labels[_stNoticeRegInfo::kActions] = {};
    QPushButton *m_quit = nullptr;
};

// The notice dialogs' factory (KP_SetNoticeDlgFactory) and the card and call entries of the main
// frame (the readCard and phoneCalled services). A card or call that comes while a modal dialog or a
// message box is open waits, in order, until it closes (a card for the registration dialog goes to it
// at once; one while its own kind's notice is shown is dropped).
QDialog *KP_MakeNoticeDlg(int kind);
void KP_NoticeReadCard(quint32 card);
void KP_NoticePhoneCalled(const QString &areaCode, const QString &number);
// How many cards and calls wait for a modal window to close.
int KP_PendingNotices();
