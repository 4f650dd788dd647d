// Query conditions: the condition and advanced-query records, the match-way table and the value checks.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>

struct _st_adbdd_field_;
namespace kp::html {
class HtmlDocument;
}

// One row of the match-way table.
struct _st_MatchWay {
    int typeClass;    // 1 text, 2 number, 3 date and time, 6 end date
    QString caption;  // up to 15 characters
    QString op;       // up to 31 characters; "begin like" / "end like" are turned into SQL by GetCdtnExpr
};

constexpr int kMatchWayCount = 27;
// The fixed table; its indices are stored in conditions and query templates.
const _st_MatchWay &GetMatchWay(int idx);

struct _st_QryCdtn {
    int rowId = 0;
    const _st_adbdd_field_ *field = nullptr;  // not owned
    int matchIdx = 0;
    int leftBracket = 0;
    int rightBracket = 0;
    QString matchObj;  // at most kQryValueMax characters
    int combinWay = 1;  // 1: "and" with the next condition, else "or"
};

constexpr int kQryValueMax = 63;

struct _stQryCfgParam {
    int fkMode = 0;
    int useKept = 0;
    int statMode = 0;
    int *autoLoad = nullptr;
    int colsDO = 0;
    int cdtnDO = 0;
    QStringList *disCols = nullptr;
    QStringList *sortCols = nullptr;  // caption, then "↑" or "↓"
    QList<_st_QryCdtn> *cdtns = nullptr;
    QString *sql = nullptr;
    const QString *navCdtn = nullptr;  // the view's stored condition terms, or null
    QString *cdtnText = nullptr;

    // The condition terms of a filled query form (each ending in its joiner; empty for none or a
    // refusal): fields of pageDO that qryDO also has, read from "fldName" (detailRow 0) or "fldName_0";
    // exact 1 compares texts with "=". Replaces *cdtnText with the readable HTML and appends one
    // condition record per term to *cdtns.
    QString CreateQueryCondition(kp::html::HtmlDocument *doc, quint32 pageDO, quint32 qryDO, int detailRow, int exact);
    // Rewrites *sql around the conditions of the page (fromPage 1) or the stored ones, keeping its select
    // part and its group/order tail; *cdtnText becomes the readable text or "全部".
    void CreateListQuerySql(kp::html::HtmlDocument *doc, quint32 doIdx, int exact, int fromPage);
};

// 1 text (char, varchar, month), 6 end date, 3 date and time, 2 number.
int GetQryTypeClass(const QString &dataType);
int GetQryTypeClass(const _st_adbdd_field_ *fld);
// Rows of the class, in table order.
QList<int> GetMatchWaysOfClass(int typeClass);
// First row of the probe's class whose caption (byCaption) or operator equals the probe's; 0 when none.
int GetMatchWayIdx(const _st_MatchWay &probe, int byCaption);

bool IsQryNumberType(const QString &dataType);

enum class QryValueCheck { Ok, BadDate, BadNumber, Unstorable };
// Checks value for the field and match way and writes the normalised form back: a date as
// YYYY-MM-DD, "0" for an empty number and, with normalizeNumber, the number's normalised form.
QryValueCheck CheckQryCdtnValue(const _st_adbdd_field_ *fld, int matchIdx, QString &value, bool normalizeNumber);
// The refusal of a condition value holding a NUL or an unpaired surrogate, which no engine compares.
QString QryUnstorableMessage(const _st_adbdd_field_ *fld);
// The message for a refused value when a condition is added.
QString QryAddValueMessage(QryValueCheck res, const _st_adbdd_field_ *fld);
// The message for a refused value in the row check; row is 1-based.
QString QryRowValueMessage(QryValueCheck res, int row, const _st_adbdd_field_ *fld);
extern const char *const kQryBracketMessage;  // "左右括号不对应"

// Depth never negative and back to 0 after the last row.
bool CheckQryBrackets(const QList<_st_QryCdtn> &cdtns);
// Value check of every row, normalised values written back; the index of the first failing row
// (or -1) into *failRow and its result returned. Brackets are not checked here.
QryValueCheck CheckQryRows(QList<_st_QryCdtn> &cdtns, int *failRow);

// The argument value of a statistics data source for fld: the quoted value of its first condition
// (1), or the default by type (0): today's quoted date for an end date, empty for a number, "''".
int GetDefCdtnValue(const _st_adbdd_field_ *fld, const QList<_st_QryCdtn> *cdtns, QString &out);
