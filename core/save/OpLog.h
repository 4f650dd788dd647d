// The operation log (_tq_opLog) and the login/logout log (_tq_userLog).
#pragma once

#include <QString>

// One _tq_opLog row for the current user: the data object's caption, the operation ("添加",
// "修改", "删除", ...) and the bill id. 1 on success, 0 when the statement fails.
int WriteOpLog(const quint32 *doIdx, const QString &operation, const QString &billId, int reserved = 0);

// One _tq_userLog row (run mode 0 only; other modes write nothing and give 1).
int WriteUserLog(const QString &operation, const QString &result, const QString &description, int reserved = 0);

class CKpBoundStmt;

namespace kplog {
// The operation log's row as a statement of its values.
void OpLogStmt(CKpBoundStmt &stmt, const QString &userId, const QString &userName, const QString &operation,
               const QString &doCaption, const QString &billId);
// The statements, every value with its single quotes doubled.
QString OpLogSql(const QString &userId, const QString &userName, const QString &operation,
                 const QString &doCaption, const QString &billId);
QString UserLogSql(const QString &userId, const QString &userName, const QString &address,
                   const QString &operation, const QString &result, const QString &description);
// The workstation's IPv4 address, "127.0.0.1" when it has none.
QString LocalAddress();
}  // namespace kplog
