// Names of a bill's detail area on the page: the detail table, its rows' controls and the hidden
// inputs the views, the page scripts, the saves and the printers share. n is the detail data
// object's index, r a row index (fixed for the row's life, from 0).
#pragma once

#include <QString>
#include <QtGlobal>

namespace kpdt {

inline QString DataTable(quint32 n) { return QStringLiteral("DataTable%1").arg(n); }
inline QString RowSuffix(int r) { return u'_' + QString::number(r); }
inline QString RowCtrl(const QString &field, int r) { return field + RowSuffix(r); }
inline QString TitleCell(const QString &field) { return QStringLiteral("tdfn_") + field; }
inline QString RowCount(quint32 n) { return QStringLiteral("rowCount_%1").arg(n); }
inline QString MaxRowIdx(quint32 n) { return QStringLiteral("maxRowIdx_%1").arg(n); }
// The most row indices a detail table takes while its page lives.
inline constexpr int kMaxRowIdx = 65535;
inline QString CurrRowIdx(quint32 n) { return QStringLiteral("currRowIdx_%1").arg(n); }
inline const QString PostfixRowIdx = QStringLiteral("postfixRowIdx");
inline QString DeletedRowsID(quint32 n) { return QStringLiteral("deletedRowsID_%1").arg(n); }
inline QString ReadOnlyRowId(int r) { return QStringLiteral("KPTRID_%1").arg(r); }
inline const QString IsRecUpdRO = QStringLiteral("isRecUpdRO");
inline const QString IsIDField = QStringLiteral("KPIsIDField");
inline const QString AddRowFuncName = QStringLiteral("AddRowFuncName");
inline const QString DeleteRowForInput = QStringLiteral("DeleteRowForInput");
inline const QString DeleteRowOfID = QStringLiteral("deleteRowofID");
inline QString AddRowFunc(quint32 n) { return QStringLiteral("onAddRow_%1").arg(n); }
inline QString DetailQueryMenu(quint32 m) { return QStringLiteral("idDetailQuery_%1").arg(m); }
inline const QString AttachMenu = QStringLiteral("idAttMenu");
// The data object of bill attachments and its link fields, never shown on bill pages.
inline const QString BillAttachDO = QStringLiteral("billAttach");
inline bool IsBillAttachLink(const QString &field)
{
    return field == QLatin1String("doName") || field == QLatin1String("billType") || field == QLatin1String("billId");
}

} // namespace kpdt
