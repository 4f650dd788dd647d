// Records of the catalogue that the program hands to the framework: data objects,
// their special attributes and the modules.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class CKpDOHooker;

// One data object. The record's index in the table is the data object's number.
struct _VIEW_ATTR_
{
    QString doName;          // table or view; empty for an entry that only names a command
    quint32 detailDO[5] = {};  // detail objects / lower statistics levels in order; 0 ends the list
    QString caption;
    int viewKind = 0;        // KP_VK_*; with KP_DOF_CUSTOM the number of a custom template
    int flags = 0;           // KP_DOF_* bits; -1 on objects without a view of their own
    quint32 granted = 0;     // rights the logged-in user holds (filled at login)
    quint32 controlled = 0;  // rights enforced for the object
    quint16 statDO = 0;      // object whose field definitions are used instead; 0 none
    quint16 statKind = 0;    // 0 independent levels; 1, 2 each level follows the row chosen above
    CKpDOHooker *hooker = nullptr;  // business rules, or null
};

// Special attributes of one data object: "|key=value" pairs. doid 0 ends the table.
struct _VIEW_SPECIAL_ATTR_
{
    quint32 doid = 0;   // a table sized by resize() ends where no record was set
    QString attrs;
};

// One module of the navigation: data objects firstDO..lastDO (inclusive), then moreDO.
struct _st_kpModule_
{
    quint32 id = 0;
    quint32 firstDO = 0;
    quint32 lastDO = 0;
    QString name;            // at most 32 characters
    int permitted = 0;       // set by the login when the user holds a right in the module
    QList<quint32> moreDO;   // records added after the catalogue's ranges that stand in this module
};

// View kinds.
enum : int {
    KP_VK_NONE = -1,         // shown only inside other views
    KP_VK_SINGLE = 0,
    KP_VK_SINGLE1 = 1,
    KP_VK_BILL = 2,          // master/detail bill
    KP_VK_CONFIG = 3,        // configuration record
    KP_VK_STAT = 4,          // statistics list
    KP_VK_PAGE = 5,          // plain page
    KP_VK_FUNC = 6,          // function item run by the main frame
};

// Custom templates selected by viewKind when the flags carry KP_DOF_CUSTOM.
enum : int {
    KP_CUSTOM_MTRL_RI_STL = 0,   // CMtrlRiStlView
    KP_CUSTOM_CONSTRUCT_LOG = 1, // CConstructLog
};

// Flag bits of _VIEW_ATTR_::flags.
enum : int {
    KP_DOF_RECORD = 0x01,    // ordinary record object
    KP_DOF_CUSTOM = 0x04,    // custom view
    KP_DOF_PERSONAL = 0x08,  // personal records
    KP_DOF_IMPORT = 0x10,    // import from Excel allowed
    KP_DOF_LOG = 0x20,       // log, viewed only
};

// Rights bits of granted / controlled.
enum : quint32 {
    KP_RIGHT_ADD = 0x001,
    KP_RIGHT_DEL = 0x002,
    KP_RIGHT_UPD = 0x004,
    KP_RIGHT_QRY = 0x008,
    KP_RIGHT_PRN_BILL = 0x010,
    KP_RIGHT_PRN_STAT = 0x020,
    KP_RIGHT_EXPORT = 0x040,
    KP_RIGHT_QRY_OTHER = 0x080,
    KP_RIGHT_UPD_OTHER = 0x100,
    KP_RIGHT_DEL_OTHER = 0x200,
    KP_RIGHT_IMPORT = 0x400,
    KP_RIGHT_MASK = 0x7FF,
    KP_RIGHT_ALL_CONTROLLED = 0xFFFFFFFFu,
};
