// Fuzzes the bill save's page inputs: the detail table's row count and its rows' controls, as a page
// (or a script on it) may leave them. Input: the first line is the value of "maxRowIdx_2", each further
// line one row: its index text, then the values of name, qty, amt, d and memo, separated by tabs. The
// save either refuses with a message or writes exactly the filled rows the page holds, in order.
#include "tests/fuzz/ByteFuzz.h"
#include "tests/core/forms/fhelp_fixture.h"

#include "core/base/DetailNames.h"
#include "core/views/MainDetailUtil.h"
#include "platform/html/DomDocument.h"
#include "platform/win/MessageBoxService.h"

#include <QMap>

namespace {

const char *const kBsFields[] = {"name", "qty", "amt", "d", "memo"};

}  // namespace

int main(int argc, char **argv)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ key = fhelp::F("detId", "int", "编号");
    key.keyType = u'1';
    key.inputCtrl = QStringLiteral("hidden");
    QList<_st_adbdd_field_> fields{key, fhelp::F("name", "varchar", "名称"), fhelp::F("qty", "int", "数量"),
                                   fhelp::F("amt", "money", "金额"), fhelp::F("d", "date", "日期"), fhelp::F("memo", "varchar", "备注")};
    for (auto &f : fields)
        f.optional = QStringLiteral("true");
    cat.add(1, "billMain", {fhelp::F("billNo", "varchar", "单号")}, "单据");
    cat.add(2, "billDet", fields, "明细");
    cat.va[1].detailDO[0] = 2;
    int boxes = 0;
    kp::win::MessageBoxService::setResponder([&boxes](const kp::win::MessageBoxRequest &) {
        ++boxes;
        return IDOK;
    });
    return kpfuzz::RunByteFuzz(argc, argv, "billsave", [&](const QByteArray &in) {
        const QStringList lines = QString::fromUtf8(in).split(u'\n');
        // the rows the page holds: index (as the page names it) -> values; a repeated index keeps its first row
        QMap<int, QStringList> rows;
        QString html = QStringLiteral("<html><body><form name=frmMain><input name=billNo value='B1'><table>");
        QList<std::pair<QString, QString>> values;
        for (qsizetype i = 1; i < lines.size() && i < 64; ++i) {
            QStringList cells = lines.at(i).split(u'\t');
            const QString index = cells.takeFirst().left(12);
            bool canonical = !index.isEmpty() && index.size() <= 5 && (index == QLatin1String("0") || !index.startsWith(u'0'));
            for (QChar c : index)
                canonical = canonical && c.unicode() >= u'0' && c.unicode() <= u'9';
            const int r = canonical ? index.toInt() : -1;
            if (r >= kpdt::kMaxRowIdx || (r >= 0 && rows.contains(r)))
                continue;
            bool named = true;
            for (const char *f : kBsFields) {
                const QString name = QString::fromLatin1(f) + u'_' + index;
                named = named && !name.contains(u'\'') && !name.contains(u'>') && !name.contains(u'<') && !name.contains(u'&');
            }
            if (!named)
                continue;
            cells.resize(5);
            for (int k = 0; k < 5; ++k) {
                const QString name = QString::fromLatin1(kBsFields[k]) + u'_' + index;
                html += QStringLiteral("<tr><td><input name='%1'></td></tr>").arg(name);
                values.append({name, cells.at(k)});
            }
            if (r >= 0)
                rows.insert(r, cells);
        }
        html += QStringLiteral("</table><input type=hidden name=maxRowIdx_2 value=''></form></body></html>");
        kp::html::DomDocument page;
        if (!page.writePage(html))
            return true;
        for (const auto &[name, value] : values)
            if (const kp::html::HtmlElem e = page.element(name))
                page.setAttribute(e, QStringLiteral("value"), value);
        page.setAttribute(page.element(QStringLiteral("maxRowIdx_2")), QStringLiteral("value"), lines.value(0));

        CMainDetailUtil util;
        QStringList stmts, pairs;
        boxes = 0;
        const int n = util.CreateDetailInsertSql(1, 2, &page, stmts, pairs, QStringLiteral("B1"), QStringLiteral("B1"), nullptr, 0, 0);
        if (n < 0) {
            if (boxes != 1) {
                std::fprintf(stderr, "a refusal without exactly one message (%d)\n", boxes);
                return false;
            }
            return true;
        }
        // accepted: the count must hold every row, and each filled row is written once, in order
        const QString count = lines.value(0).trimmed();
        if (!rows.isEmpty() && count.toInt() <= rows.lastKey()) {
            std::fprintf(stderr, "a row count below the rows was taken\n");
            return false;
        }
        QStringList filled;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            bool any = false;
            for (const QString &v : it.value())
                any = any || !v.trimmed().isEmpty();
            if (any)
                filled << QString::number(it.key());
        }
        QStringList written;
        for (qsizetype i = 0; i < pairs.size(); i += 2)
            written << pairs.at(i);
        if (written != filled || n != stmts.size() || boxes) {
            std::fprintf(stderr, "rows written %s, filled %s\n", qPrintable(written.join(u',')), qPrintable(filled.join(u',')));
            return false;
        }
        return true;
    });
}
