// The registration parameter of the card-number and fingerprint dialogs and of the on-line
// attendance dialog: which table holds the persons and which of its fields they use.
#pragma once

#include <QString>

struct _st_FPRegParam
{
    int enabled = 0;
    QString tableName;
    QString personKind;
    QString idField;
    QString idCaption;
    QString nameField;
    QString nameCaption;
    QString caption1;
    QString caption2;
    QString cardField;
    QString fpField;        // empty: card numbers only
    QString listCondition;  // the text after " where " of the view's query
};

// Hands the punches of the attendance dialogs to the program.
class CAttendanceHandler;
