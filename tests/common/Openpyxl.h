// Reads an .xlsx file with openpyxl (Debian's python3-openpyxl), a reader independent of ours, and
// gives what it found as JSON: per sheet its name, its rows (values: text, number or null; dates as
// ISO texts), the column widths and horizontal alignments of row 1 and row 2 by column letter.
#pragma once
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace kp::test {

inline QJsonArray ReadWithOpenpyxl(const QString &path, QString *error = nullptr)
{
    static const char *script = R"PY(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = []
    for row in ws.iter_rows(values_only=True):
        rows.append([str(v) if isinstance(v, (datetime.datetime, datetime.date, datetime.time)) else v for v in row])
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
    head = {c.column_letter: c.alignment.horizontal for c in ws[1]} if ws.max_row >= 1 else {}
    body = {c.column_letter: c.alignment.horizontal for c in ws[2]} if ws.max_row >= 2 else {}
    out.append({"name": ws.title, "rows": rows, "widths": widths, "headAlign": head, "bodyAlign": body})
print(json.dumps(out))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

}  // namespace kp::test
