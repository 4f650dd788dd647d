// The statistics view's SQL: the level-0 statement from the conditions (query dialog, input page,
// handed-over pairs or the navigation bar) with the hookers' clauses, and the condition each
// detail level adds.
#pragma once

#include "core/forms/QryCdtn.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CKpDOHooker;
class QWidget;

// Where the conditions of a statistic come from ("stat?A;B").
enum : int {
    KP_STAT_DIALOG = 0,   // the advanced query dialog
    KP_STAT_PAGE = 1,     // the input page's form
    KP_STAT_HANDED = 2,   // handed-over pairs, else the navigation bar (2 and 3 alike)
    KP_STAT_BAR = 3,
};

// The navigation bar's current conditions.
struct KpStatBarCdtn {
    QList<_st_QryCdtn> cdtns;
    QString where;      // terms, each with its joiner
    QString having;
    QString readable;   // HTML
};

struct KpStatQuery {
    quint32 doid = 0;      // the statistics data object
    quint32 srcDoid = 0;   // its source: level 0
    int qryType = KP_STAT_DIALOG;
    QString sql;           // in: the query dialog's SQL; out: the level-0 SQL
    QString cdtnText;      // in: the dialog's readable condition; out: the page's (HTML)
    QList<_st_QryCdtn> qryCdtn;
    QHash<QString, QString> statVal;  // condition values by field name, for the hookers
    QHash<QString, QString> statBack; // out: the entries the hooker of doid rewrote, for the query page
    QString openCdtn;      // handed-over "name|value|" pairs; used once
    KpStatBarCdtn bar;
    kp::html::HtmlDocument *doc = nullptr;  // the input page (qryType 1)
    QWidget *view = nullptr;
    QStringList levelCdtn; // out: per detail level, empty or beginning with " and "
};

// The statement "select ... from ... [where ...] [group by ...] [having ...] [order by ...]".
QString KP_StatComposeSql(const QString &select, const QString &from, const QString &where,
                          const QString &groupBy, const QString &having, const QString &orderBy);
// The value map of a condition list: a second condition on the same date or time field gives
// "from至to".
void KP_StatFillValueMap(const QList<_st_QryCdtn> &cdtns, QHash<QString, QString> &map);
// The handed-over pairs, an odd last item dropped.
QList<QPair<QString, QString>> KP_StatSplitPairs(const QString &text);

// Binds the hooker to the statistics page and its value map (map null: unbinds).
void KP_StatPrepareHooker(CKpDOHooker *h, kp::html::HtmlDocument *doc, QWidget *view,
                          QHash<QString, QString> *map);

// Builds q.sql, q.cdtnText, q.qryCdtn, q.statVal and q.levelCdtn from the conditions (the dialog
// has already run for qryType 0); asks the hooker of q.doid for "where", "from", "group by" and
// "userCdtn" and those of the detail levels for "where". 0 when the SQL cannot be split.
int KP_StatBuildQuery(KpStatQuery &q);
// The condition of each detail level (fills q.levelCdtn).
void KP_StatBuildLevelCdtns(KpStatQuery &q);

// A level-0 statement over a source function with arguments ("from fn_x(a,b)") gets the argument
// values of the conditions (as the query dialog writes them: quoted, NULL for an empty number);
// other statements stay as they are.
QString KP_StatSourceArgs(quint32 srcDoid, const QList<_st_QryCdtn> &cdtns, const QString &sql);

// What loading a detail level reads: the levels' conditions, their columns and the kind-2 key chain.
struct KpStatChain {
    quint32 srcDoid = 0;
    int statKind = 0;            // 0 every level under the level-0 row, 1 the row above, 2 all rows above
    QStringList levelCdtn;       // from KP_StatBuildQuery
    QStringList cols[6];         // captions shown per level
    QStringList keyCdtn;         // kind 2: one key condition per level chosen above
    QHash<QString, QString> statVal;  // the statistic's condition values, for the levels' "from"
};

// Keeps the chain up to the level of data object dc (the first detail entry equal to it).
void KP_StatCutKeyChain(KpStatChain &c, quint32 dc);
// The statement that loads level i + 1 (data object n) under the row key of keyDO (noKey: none);
// kind 2 appends the key condition to the chain. The hooker of n may give the from text.
QString KP_StatLevelSql(KpStatChain &c, int i, quint32 n, quint32 keyDO, const QString &key, bool noKey,
                        QWidget *view = nullptr);
