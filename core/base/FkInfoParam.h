// The linked-record picker's parameter, as the hooker services and the form commands pass it.
#pragma once

#include <QHash>
#include <QString>

class CKpRs;

// Filled by the caller, who owns what the pointers point to.
struct _stDlgFkInfoParam {
    int multiSelect = 0;   // several records; values joined per field with ","
    int canAdd = 0;        // a record may be added inside the list
    int noScope = 0;       // no data-scope conditions
    int canMR = 0;         // several records as a record set
    int fkDO = 0;          // data object to pick from
    int srcDO = 0;         // calling data object
    QString *fldName = nullptr;
    QString *fldValue = nullptr;
    QString *addiCdtn = nullptr;
    QHash<QString, QString> *fkValues = nullptr;
    CKpRs *fkRs = nullptr;
};
