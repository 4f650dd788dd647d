// New records of the lists are saved by the record save engine.
#include "core/lists/AdvListCtrl.h"

#include "core/save/DOSave.h"
#include "core/data/DataDefineFile.h"

namespace {

class CDOSaveRecordSaver : public CALCRecordSaver
{
public:
    int InsertDORecord(quint32 doIdx, const QStringList &fieldNames, QHash<QString, QString> &values,
                       QString &newID, QString &errText, QString &errField) override
    {
        _stDOSaveParam rec;
        int ok = PrepareDOSaveParam(nullptr, doIdx, rec, doIdx, fieldNames);
        if (ok)
            ok = ::InsertDORecord(rec, newID, values, 1, 1);
        if (!ok) {
            errText = rec.strErr;
            errField = rec.pErrField ? rec.pErrField->fldName : QString();
            return 0;
        }
        // the values as saved (normalised, defaults filled in)
        for (auto it = rec.mapValues.cbegin(); it != rec.mapValues.cend(); ++it)
            values.insert(it.key(), it.value());
        return 1;
    }
};

CDOSaveRecordSaver g_dosaveSaver;
const bool g_dosaveRegistered = (KP_SetALCRecordSaver(&g_dosaveSaver), true);

} // namespace
