/*
 * Runs a query into rows held in memory, moves through them and gives the fields as text. Opening
 * first empties the row set and then records in its open flag whether the agent succeeded; moves
 * and reads test that flag before touching the rows. Both GetFldVal forms find their column, then
 * leave the conversion to ValueText, while GetFldBytes bypasses it.
 */
#include "core/data/KpRs.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "platform/db/dialect/DateFormat.h"
#include "core/data/KpCoreFuncs.h"
#include "platform/win/MessageBoxService.h"

#include <QDate>
#include <QTime>
#include <charconv>
#include <cmath>

CKpRs::CKpRs() = default;
CKpRs::CKpRs(const CKpRs &other) = default;
CKpRs &CKpRs::operator=(const CKpRs &other) = default;

CKpRs::~CKpRs()
{
    Close();
    m_rs.reset();
}

int CKpRs::GetRs(const QString &stmt, unsigned cursorType, unsigned lockType, unsigned options, int clientCursor)
{
    return GetRs(g_pDataAgent, stmt, cursorType, lockType, options, clientCursor);
}

int CKpRs::GetRs(CDataAgent *agent, const QString &stmt, unsigned cursorType, unsigned lockType, unsigned options, int)
{
    // The row set is created at the first open and reused afterwards. Copies made later share it
    // and see a new query too; copies made before have none and stay separate.
    if (!m_rs)
        m_rs = std::make_shared<Rows>();
    // Old rows go before the agent is tested, so a failed open does not leave the previous result
    // readable.
    m_rs->open = false;
    m_rs->rows.clear();
    if (!agent)
        return 0;
    m_rs->open = agent->ExecuteQuery(stmt, m_rs->rows, cursorType, lockType, options) != 0;
    return m_rs->open ? 1 : 0;
}

int CKpRs::GetFirstRow(const QString &stmt)
{
    if (!m_rs)
        m_rs = std::make_shared<Rows>();
    // The limit belongs to the row set and outlives the query; it is set back to 0 so that a later
    // GetRs on this object is not cut to one row.
    m_rs->rows.setRowLimit(1);
    const int r = GetRs(stmt);
    m_rs->rows.setRowLimit(0);
    return r;
}

int CKpRs::GetRsFromParamQry(const QString &stmt, int doIndex, const QStringList &values)
{
    if (!m_rs)
        m_rs = std::make_shared<Rows>();
    m_rs->open = false;
    m_rs->rows.clear();
    if (!g_pDataAgent)
        return 0;
    m_rs->open = g_pDataAgent->GetRsFromParamQry(stmt, m_rs->rows, doIndex, values) != 0;
    return m_rs->open ? 1 : 0;
}

int CKpRs::IsOpen(int) const
{
    return m_rs && m_rs->open ? 1 : 0;
}

int CKpRs::Close()
{
    // The flag and the rows are shared, so closing, also by the destructor, closes them for the
    // other copies as well.
    if (m_rs && m_rs->open) {
        m_rs->open = false;
        m_rs->rows.clear();
    }
    return 1;
}

int CKpRs::MoveFirst()
{
    if (!IsOpen()) return 0;
    m_rs->rows.moveFirst();
    return 1;
}

int CKpRs::MovePrev()
{
    if (!IsOpen()) return 0;
    m_rs->rows.movePrev();
    return 1;
}

int CKpRs::MoveNext()
{
    if (!IsOpen()) return 0;
    m_rs->rows.moveNext();
    return 1;
}

int CKpRs::MoveLast()
{
    if (!IsOpen()) return 0;
    m_rs->rows.moveLast();
    return 1;
}

int CKpRs::IsEOF() const
{
    // A set that is not open gives 0, so a loop that runs until IsEOF must check the result of
    // GetRs first.
    return IsOpen() && m_rs->rows.isEOF() ? -1 : 0;
}

int CKpRs::IsBOF() const
{
    return IsOpen() && m_rs->rows.isBOF() ? -1 : 0;
}

// A stored moment already in the form ValueText gives ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss") and valid:
// 10 when it is to be shown without its time (midnight), 19 when as it is, 0 for other texts.
static int rsCanonicalMoment(const QString &s)
{
    const qsizetype n = s.size();
    if (n != 10 && n != 19)
        return 0;
    int f[6] = {};
    // Start and length of year, month, day, hour, minute and second; the short form reads only the
    // first three and leaves the time at 0.
    const int at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < (n == 10 ? 3 : 6); ++k)
        for (int c = at[k]; c < at[k] + len[k]; ++c) {
            const char16_t u = s[c].unicode();
            if (u < u'0' || u > u'9')
                return 0;
            f[k] = f[k] * 10 + (u - u'0');
        }
    // The loop looked at digit positions only; the separators between them are checked here.
    if (s[4] != u'-' || s[7] != u'-' || (n == 19 && (s[10] != u' ' || s[13] != u':' || s[16] != u':')))
        return 0;
    if (f[0] == 0 || !QDate::isValid(f[0], f[1], f[2]) || !QTime::isValid(f[3], f[4], f[5]))
        return 0;
    // "2024-03-05 14:30:00" gives 19, while "2024-03-05 00:00:00" and "2024-03-05" both give 10.
    return n == 19 && (f[3] || f[4] || f[5]) ? 19 : 10;
}

// A value exactly half-way between two 15-digit decimals has 16 significant digits, the last a 5,
// and those are its shortest exact text.
static bool rsMayBeHalfAt16(double d)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    int digits = 0;
    char last = 0;
    for (const char *p = buf; p < r.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') {
            ++digits;
            last = *p;
        }
    // 1000000000000.125 has 16 digits ending in 5, so it qualifies: printf's rule gives .12 and
    // Qt's .13. Not each such number is an exact half, but a needless hit only costs the slower
    // path.
    return digits == 16 && last == '5';
}

QString CKpRs::ValueText(const QVariant &v, DbType type)
{
    // Must come before the switch, because a null variant can still carry a type and would be
    // converted to a value such as 0.
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toLongLong());
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    case QMetaType::Double: {
        // what QString::number(d, 'g', 15) gives, without its slow path: printf's "%.15g", except
        // that Qt rounds an exact half up where printf rounds it to even, and writes -0 as 0
        const double d = v.toDouble();
        // Infinity, NaN and possible halves take Qt's own formatting, so their text is Qt's by
        // definition.
        if (!std::isfinite(d) || rsMayBeHalfAt16(d))
            return QString::number(d, 'g', 15);
        if (d == 0)
            return QStringLiteral("0");
        char buf[32];
        // Fifteen digits hide binary rounding noise: 0.1 + 0.2 comes out as 0.3.
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    case QMetaType::QByteArray:
        return QString();
    default:
        break;
    }
    QString s = v.toString();
    // Zeros are cut only behind a decimal point: "12.500" becomes "12.5" and "3.00" becomes "3",
    // while "100" has no point and stays whole.
    if (type == DbType::Numeric && s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
        return s;
    }
    if (type == DbType::DateTime) {
        // the usual forms need no time-zone look-up
        if (const int keep = rsCanonicalMoment(s))
            return keep == int(s.size()) ? s : s.left(keep);
        bool hasTime = false;
        // Other spellings are parsed and rewritten in the standard form; a text that is no date
        // falls through and is returned as stored.
        QDateTime dt = DbJet::parseDate(s, &hasTime);
        if (dt.isValid())
            return DbJet::dateText(dt, dt.time() != QTime(0, 0));
    }
    return s;
}

static void fieldError(const QString &text)
{
    // As a plain OK box this is dropped when the running page command already has unanswered
    // calls; the read still returns 0.
    KP_AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

int CKpRs::GetFldVal(short index, QString &out)
{
    // A set that is not open returns 0 without a message and leaves out untouched; the clearing
    // and the message below are for a missing row or column.
    if (!IsOpen())
        return 0;
    m_fieldKey = index;
    const DbRows &r = m_rs->rows;
    if (!r.hasRow() || index < 0 || index >= r.columnCount()) {
        out.clear();
        fieldError(QStringLiteral("在获取第 ") + QString::number(index) + QStringLiteral(" 个字段的值时发生错误。"));
        return 0;
    }
    out = ValueText(r.value(index), r.valueType(index));
    return 1;
}

int CKpRs::GetFldVal(const QString &name, QString &out)
{
    if (!IsOpen())
        return 0;
    const DbRows &r = m_rs->rows;
    const int index = r.columnIndex(name);
    // An unknown name and a missing current row end in the same message, so the text alone does
    // not tell them apart.
    if (!r.hasRow() || index < 0) {
        out.clear();
        fieldError(QStringLiteral("在获取字段 ") + name + QStringLiteral(" 的值时发生错误。"));
        return 0;
    }
    out = ValueText(r.value(index), r.valueType(index));
    return 1;
}

int CKpRs::GetFldCount() const
{
    return IsOpen() ? m_rs->rows.columnCount() : 0;
}

QString CKpRs::GetFldName(int index) const
{
    return IsOpen() ? m_rs->rows.columnName(index) : QString();
}

int CKpRs::GetRecordCount() const
{
    return IsOpen() ? m_rs->rows.rowCount() : 0;
}

int CKpRs::IsFldNull(short index) const
{
    // A set that is not open also gives 0, so 0 does not prove that there is a value.
    return IsOpen() && m_rs->rows.isNull(index) ? 1 : 0;
}

int CKpRs::GetFldBytes(short index, QByteArray &out) const
{
    out.clear();
    if (!IsOpen() || !m_rs->rows.hasRow() || index < 0 || index >= m_rs->rows.columnCount())
        return 0;
    QVariant v = m_rs->rows.value(index);
    // Binary values come out unchanged, which ValueText would turn into an empty text. Others are
    // the variant's own text in UTF-8, so a date keeps its midnight time here. Failure gives 0
    // without a message.
    out = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    return 1;
}
