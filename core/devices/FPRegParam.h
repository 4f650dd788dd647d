// The registration parameter of the card-number and fingerprint dialogs and of the on-line
// attendance dialog: which table holds the persons and which of its fields they use; and the
// interface through which those dialogs hand punches to the program.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct _st_FPRegParam
{
    int enabled = 0;        // 1: persons belong to a branch (card attendance needs a current one)
    int printSlip = 0;      // non-zero: a slip for every accepted punch
    QString tableName;      // 128
    QString personKind;     // 128
    QString idField;        // 128
    QString idCaption;      // 32
    int idWidth = 0;        // registration list; 0: 130
    QString nameField;      // 128
    QString nameCaption;    // 32
    int nameWidth = 0;      // non-zero: that width, left-aligned
    QString caption1;       // 32, the extra values shown per punch; empty: not shown
    QString caption2;       // 32
    QString caption3;       // 32
    QString cardField;      // 128; empty: fingerprint mode
    QString fpField;        // 128; empty: card numbers only
    QString listCondition;  // 512, the text after " where " of the view's query
    QString uniqueList;     // 256, "|"-separated groups: table, id, name, card[, fingerprint]

    // Cuts every text to its field's room (the widths above, the terminator included).
    void CutToWidths();
    // The dialogs' mode: fingerprint when no card column is named.
    bool FingerprintMode() const { return cardField.isEmpty(); }
};

// Hands the punches of the attendance dialogs to the program, which derives from it and keeps one
// instance; the dialogs only borrow it (never delete it through this class).
// mode: 0 card punches, 1 fingerprint-terminal punches, 2 a punch from an incoming call.
class CAttendanceHandler
{
public:
    CAttendanceHandler() = default;
    CAttendanceHandler(const CAttendanceHandler &) {}
    CAttendanceHandler &operator=(const CAttendanceHandler &) { return *this; }

    // Fills the parameter for the mode; 0: attendance is not configured.
    virtual int SetAttCfg(int mode, _st_FPRegParam *param);
    // Appends one value per slip field name; 0 fails the punch.
    virtual int GetAttSTCtnt(int mode, unsigned number, const QDateTime &time, QStringList &names, QStringList &values);
    // Records one punch: 0 recorded, 1 failure, 2 no person has the number, 3 no attendance type at
    // this time, other values failures. sms: (text, recipient name, mobile number), the text queued
    // when the handler leaves it non-empty.
    virtual int OnAttendance(QString &result, QString &personId, QString &personName, unsigned number,
                             const QString &branchId, const QDateTime &time, int mode, QStringList &extra,
                             QString &voiceFile, QStringList &sms);
    // The help topic of the attendance dialog; -1: the dialog's own.
    virtual int GetHHID(int mode);

protected:
    ~CAttendanceHandler() = default;
};
