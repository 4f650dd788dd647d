// The bill view's detail query, detail auto-load and auto-load assistant.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class CMainDetailView;
namespace kp::html {
class HtmlDocument;
}

// "detailquery?dq;noCurrCdtn;type": the view's list statement and condition text for the
// detail-query object dq; 1 when the list is to be shown.
int KP_BillDetailQuery(CMainDetailView *view, const QString &command);
// The statement's end: sql (select list, table, " where " and the condition terms) with the fixed
// condition, the joiner cut and the group-by or order-by tail of the current statement.
QString KP_DetailQueryStatement(QString sql, const QString &fixedCdtn, const QString &current);
// The readable text of the conditions: "全部" for none, else without the joiner that ends it.
QString KP_DetailQueryText(QString text);
// "autoload|detail|source|field|op|control|...": replaces the rows of the detail table.
void KP_BillAutoLoad(CMainDetailView *view, const QString &command);
// The SELECT of an auto-load command split into items; empty when nothing is to be loaded.
QString KP_AutoLoadSelect(CMainDetailView *view, kp::html::HtmlDocument *doc, const QStringList &items,
                          bool hasMoreForm, quint32 detailDO, quint32 srcDO);
// "ALAss?doid,rows": runs the change handler of every field control of the first rows.
void KP_BillAutoLoadAssist(CMainDetailView *view, const QString &command);

// Puts the three operations into the bill view's table.
void KP_InstallBillDetailOps();
