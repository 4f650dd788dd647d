// Rent ledger engine: posting, first-in first-out matching, rebuilds, stops, settlements.
#include "app/material/RentLedger.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "core/base/KpDOHooker.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"

#include "core/data/DataAgent.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

using namespace kppost;

const RlFamily kRlFamilies[2] = {
    {"v_RISettle", "v_RISettle_copy", "mtrlRentIn", "RIReturn", "RISettle", "RISettleId", "riContractId", "RIStopBill",
     "RIStopBillId", "v_mtrlRentInDet_dq", "RentInId", "RentInDate", "rentInDetId", "inPiece", "inQtty",
     "v_RIReturnDet_dq", "RIReturnId", "RIReturnDate", "RIReturnDetId", "outPiece", "outQtty", "v_RIRSolatiumDet_dq",
     "RIRSolatiumDetId", "v_riDayPrice", "RI", "租入结算", "应付", "租入"},
    {"v_ROSettle", "v_ROSettle_copy", "mtrlRO", "ROReturn", "ROSettle", "ROSettleId", "roContractId", "ROStopBill",
     "ROStopBillId", "v_mtrlRODet_dq", "ROId", "RODate", "mtrlRODetId", "outPiece", "outQtty", "v_ROReturnDet_dq",
     "ROReturnId", "ROReturnDate", "ROReturnDetId", "inPiece", "inQtty", "v_RORSolatiumDet_dq", "RORSolatiumDetId",
     "v_roDayPrice", "RO", "租出结算", "应收", "租出"},
};

namespace {

const RlFamily &rlFam(int n) { return kRlFamilies[n ? 1 : 0]; }
QString rlName(const char *s) { return QString::fromLatin1(s); }

enum class RlKind { None, Batch, Return, Settle, Stop };

RlKind rlKindOf(const RlFamily &f, const QString &t)
{
    auto is = [&](const char *n) { return t.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is(f.batchTbl)) return RlKind::Batch;
    if (is(f.returnTbl)) return RlKind::Return;
    if (is(f.settleTbl)) return RlKind::Settle;
    if (is(f.stopTbl) || is("stopBill")) return RlKind::Stop;
    return RlKind::None;
}

// Order of equal rows in a rebuild.
int rlKindRank(RlKind k) { return k == RlKind::Batch ? 0 : k == RlKind::Return ? 1 : k == RlKind::Settle ? 2 : 3; }

// Text literal, NULL when empty.
QString rlLit(const QString &v) { return v.isEmpty() ? QStringLiteral("NULL") : u'\'' + q(v) + u'\''; }
QString rlStr(const QString &v) { return u'\'' + q(v) + u'\''; }
QString rlDateLit(const QString &d) { return u'#' + d + u'#'; }

// Sizes of the pieces a list of n goes in: as many of `most` as fit, then falling powers of two, so
// that the statements of every length take a few shapes.
QList<int> rlPieces(int n, int most)
{
    QList<int> out;
    for (; n >= most; n -= most)
        out << most;
    for (int p = most / 2; p > 0; p /= 2)
        if (n >= p) {
            out << p;
            n -= p;
        }
    return out;
}

// What postings inside the agent's transaction write into rows they do not insert: the next dates
// of the rows before their own and the surplus their returns take from open batches. Held and
// written together (one update per value and piece of keys) before any statement that could read
// or change the ledger, before a savepoint and before the commit; a rollback forgets them.
class RlHeld final : public CKpDeferred
{
public:
    static constexpr const char *kKey = "rentLedgerHeld";

    void endAt(int family, const QStringList &keys, const QString &date)
    {
        for (const QString &k : keys)
            m_fams[family].dates.set(k, date);
    }
    void setSurplus(int family, const QString &key, const QString &value) { m_fams[family].surplus.set(key, value); }
    void dropSurplus(int family, const QString &key) { m_fams[family].surplus.drop(key); }
    // The surplus held for a batch row, if any.
    bool surplus(int family, const QString &key, QString *value) const
    {
        const auto it = m_fams[family].surplus.valueOf.constFind(key);
        if (it == m_fams[family].surplus.valueOf.constEnd())
            return false;
        *value = *it;
        return true;
    }
    bool Flush(CDataAgent &agent) override
    {
        const bool bound = !agent.IsSynData() && onSqlite(agent);
        for (int n = 0; n < 2; ++n) {
            const QString L = rlName(kRlFamilies[n].ledger);
            if (!m_fams[n].dates.write(L, QStringLiteral("nextDate"), true, bound)
                || !m_fams[n].surplus.write(L, QStringLiteral("surplusQtty"), false, bound))
                return false;
            m_fams[n] = Family();
        }
        return true;
    }
    // Every statement that names a ledger (or the settlement tables, whose names it holds).
    bool Sees(const QString &stmt) const override { return stmt.contains(QLatin1String("settle"), Qt::CaseInsensitive); }
    // The transaction's engine is SQLite (asked of the agent once).
    bool onSqlite(CDataAgent &agent)
    {
        if (m_sqlite < 0)
            m_sqlite = agent.GetEngine() == DbEngine::Sqlite ? 1 : 0;
        return m_sqlite == 1;
    }

private:
    // One column's held values by row key, and the keys by value.
    struct Column
    {
        QHash<QString, QString> valueOf;
        QMap<QString, QStringList> byValue;
        void set(const QString &key, const QString &value)
        {
            const auto was = valueOf.constFind(key);
            if (was != valueOf.constEnd()) {
                if (*was == value)
                    return;
                byValue[*was].removeOne(key);
            }
            valueOf.insert(key, value);
            byValue[value] << key;
        }
        void drop(const QString &key)
        {
            const auto was = valueOf.constFind(key);
            if (was == valueOf.constEnd())
                return;
            byValue[*was].removeOne(key);
            valueOf.erase(was);
        }
        bool write(const QString &ledger, const QString &col, bool date, bool bound) const;
    };
    struct Family
    {
        Column dates, surplus;
    };
    Family m_fams[2];
    int m_sqlite = -1;
};

int rlFamNo(const RlFamily &f) { return &f == &kRlFamilies[1] ? 1 : 0; }

// The agent's held work of the calling thread's transaction (null outside one).
RlHeld *rlHeld()
{
    CDataAgent *a = g_pDataAgent;
    if (!a || a->GetTransDepth() == 0)
        return nullptr;
    if (auto *h = static_cast<RlHeld *>(a->GetDeferred(RlHeld::kKey)))
        return h;
    auto fresh = std::make_unique<RlHeld>();
    RlHeld *h = fresh.get();
    return a->SetDeferred(RlHeld::kKey, std::move(fresh)) ? h : nullptr;
}

// The held work when some is held already (no new holder).
RlHeld *rlHeldNow()
{
    CDataAgent *a = g_pDataAgent;
    return a && a->GetTransDepth() > 0 ? static_cast<RlHeld *>(a->GetDeferred(RlHeld::kKey)) : nullptr;
}

// Whether the ledger's statements run prepared with their values bound: on SQLite outside the sync
// journal (which keeps statement texts); PostgreSQL prepares the text's lifted form on the server.
bool rlBound()
{
    CDataAgent *a = g_pDataAgent;
    if (!a || a->IsSynData())
        return false;
    if (RlHeld *h = rlHeld())
        return h->onSqlite(*a);
    return a->GetEngine() == DbEngine::Sqlite;
}

// A ledger statement: its text formed once per shape, "?" for each value. Bound, it runs prepared
// with the values bound (the text is not read for literals); else as the text with the values
// written in. Binding pays where a long text carries few values (the reads); a statement of many
// short texts (the inserts, a removal's lists of detail keys) costs less written in and lifted.
class RlSql
{
public:
    explicit RlSql(QString shape) : RlSql(std::move(shape), rlBound()) {}
    RlSql(QString shape, bool bound) : m_shape(std::move(shape)), m_bound(bound) {}
    // A text ('...').
    RlSql &str(const QString &v) { return m_bound ? add(v, QString()) : add(QVariant(), rlStr(v)); }
    // A text, NULL when empty.
    RlSql &lit(const QString &v) { return v.isEmpty() ? null() : str(v); }
    // A day "yyyy-MM-dd" (#...#).
    RlSql &day(const QString &d) { return m_bound ? add(d, QString()) : add(QVariant(), rlDateLit(d)); }
    RlSql &integer(qint64 n) { return m_bound ? add(n, QString()) : add(QVariant(), QString::number(n)); }
    // A number as the ledger writes it ("12.5", "-3", "NULL"), read as the engine reads the literal.
    RlSql &num(const QString &n)
    {
        if (n.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            return null();
        if (!m_bound)
            return add(QVariant(), n);
        bool ok = false;
        if (!n.contains(u'.')) {
            const qlonglong i = n.toLongLong(&ok);
            if (ok)
                return add(i, n);
        }
        return add(n.toDouble(), n);
    }
    RlSql &null() { return add(QVariant(), QStringLiteral("NULL")); }
    // The statement with its values written in (a "?" inside a quoted text of the shape stays).
    QString text() const
    {
        QString out;
        out.reserve(m_shape.size() + 16 * m_lits.size());
        qsizetype from = 0, k = 0;
        bool quoted = false;
        for (qsizetype i = 0; i < m_shape.size(); ++i) {
            const QChar c = m_shape[i];
            if (c == u'\'')
                quoted = !quoted;
            else if (c == u'?' && !quoted) {
                out += QStringView(m_shape).sliced(from, i - from);
                out += m_lits.value(k++);
                from = i + 1;
            }
        }
        out += QStringView(m_shape).sliced(from);
        return out;
    }
    // Runs the statement (through the hooker with the journal flag when written in).
    bool exec(CKpDOHooker *h) const
    {
        if (m_bound)
            return g_pDataAgent->ExecuteParams(m_shape, m_vals);
        return kppost::exec(h, text());
    }
    // Reads its rows.
    bool read(DbRows *rows) const
    {
        if (!g_pDataAgent)
            return false;
        if (m_bound)
            return g_pDataAgent->ExecuteQueryParams(m_shape, *rows, m_vals);
        return g_pDataAgent->ExecuteQuery(text(), *rows, 0, 1, 1);
    }

private:
    RlSql &add(const QVariant &v, const QString &lit)
    {
        if (m_bound)
            m_vals << v;
        else
            m_lits << lit;
        return *this;
    }
    QString m_shape;
    bool m_bound;
    QVariantList m_vals;
    QStringList m_lits;
};

// Rows of a ledger statement, read as CKpRs gives them.
class RlRows
{
public:
    bool read(const RlSql &sql) { return sql.read(&m_rows); }
    bool eof() const { return m_rows.isEOF(); }
    void next() { m_rows.moveNext(); }
    QString val(int i) const { return CKpRs::ValueText(m_rows.value(i), m_rows.valueType(i)); }

private:
    DbRows m_rows;
};
QString rlVal(const RlRows &rs, int i) { return rs.val(i); }

// "?,?,...": n values.
QString rlMarks(qsizetype n)
{
    QString out;
    out.reserve(2 * n);
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            out += u',';
        out += u'?';
    }
    return out;
}

bool RlHeld::Column::write(const QString &ledger, const QString &col, bool date, bool bound) const
{
    for (auto it = byValue.cbegin(); it != byValue.cend(); ++it) {
        qsizetype at = 0;
        for (int size : rlPieces(int(it->size()), 64)) {
            RlSql sql(QStringLiteral("update ") + ledger + QStringLiteral(" set ") + col + QStringLiteral("=? where tblId in (")
                      + rlMarks(size) + u')', bound);
            date ? sql.day(it.key()) : sql.num(it.key());
            for (qsizetype i = at; i < at + size; ++i)
                sql.integer(it->at(i).toLongLong());
            if (!sql.exec(nullptr))
                return false;
            at += size;
        }
    }
    return true;
}

// Statements that neither read nor change a held value (nor delete a row) leave the held work held.
class RlOwn
{
public:
    RlOwn()
    {
        if (g_pDataAgent)
            m_scope.emplace(*g_pDataAgent);
    }

private:
    std::optional<CDataAgent::DeferredScope> m_scope;
};

// The rows `keys` end at date: held inside a transaction, else written now.
int rlEndAt(const RlFamily &f, const QStringList &keys, const QString &date, CKpDOHooker *h)
{
    if (keys.isEmpty())
        return 1;
    if (RlHeld *held = rlHeld()) {
        held->endAt(rlFamNo(f), keys, date);
        return 1;
    }
    qsizetype at = 0;
    for (int n : rlPieces(int(keys.size()), 64)) {
        if (!exec(h, QStringLiteral("update ") + rlName(f.ledger) + QStringLiteral(" set nextDate=") + rlDateLit(date)
                         + QStringLiteral(" where tblId in (") + keys.mid(at, n).join(u',') + u')'))
            return 0;
        at += n;
    }
    return 1;
}


// The day of a date text as yyyy-MM-dd; false when it is no date. The digits are written directly
// (the locale's date formatting was most of a ledger row's reading).
bool rlDay(const QString &text, QString *out)
{
    QDate d;
    if (!parseDate(text, &d))
        return false;
    const int y = d.year(), m = d.month(), dd = d.day();
    if (y < 0 || y > 9999) {
        *out = d.toString(QStringLiteral("yyyy-MM-dd"));
        return true;
    }
    const char16_t day[10] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                              char16_t(u'0' + y % 10), u'-', char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'-',
                              char16_t(u'0' + dd / 10), char16_t(u'0' + dd % 10)};
    const QStringView v(day, 10);
    if (text.size() >= 10 && QStringView(text).left(10) == v)
        *out = text.size() == 10 ? text : text.left(10);
    else
        *out = v.toString();
    return true;
}

// A quantity text: empty is 0.
bool rlQty(const QString &text, KpMoney *out) { return KpMoney::parse(text, out); }
KpMoney rlDbQty(const QString &text) { return KpMoney::fromDb(text); }

// A quantity for an insert: NULL when empty, else the exact number.
bool rlQtyLit(const QString &text, QString *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        *out = QStringLiteral("NULL");
        return true;
    }
    KpMoney m;
    if (!KpMoney::parse(t, &m))
        return false;
    *out = m.toString();
    return true;
}

// A quoted text literal ('...' with its inner quotes doubled).
bool rlIsQuoted(QStringView v)
{
    if (v.size() < 2 || v.front() != u'\'' || v.back() != u'\'')
        return false;
    for (qsizetype i = 1; i + 1 < v.size(); ++i)
        if (v[i] == u'\'') {
            if (i + 2 >= v.size() || v[i + 1] != u'\'')
                return false;
            ++i;
        }
    return true;
}

// A date literal #yyyy-MM-dd#.
bool rlIsDateLit(QStringView v)
{
    if (v.size() != 12 || v[0] != u'#' || v[11] != u'#' || v[5] != u'-' || v[8] != u'-')
        return false;
    for (int i : {1, 2, 3, 4, 6, 7, 9, 10})
        if (v[i] < u'0' || v[i] > u'9')
            return false;
    return true;
}

// The entries of a balance array as they go into SQL: numbers, a date literal, quoted texts.
bool rlArrayLit(const QStringList &arr, int i, QString *out)
{
    const QString v = arr.value(i, QStringLiteral("NULL")).trimmed();
    if (v.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || v.isEmpty()) {
        *out = QStringLiteral("NULL");
        return true;
    }
    if (i < 4)
        return rlQtyLit(v, out);
    if (rlIsQuoted(v) || (i == 4 && rlIsDateLit(v))) {
        *out = v;
        return true;
    }
    return false;
}

QStringList rlDefaultArray()
{
    return {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("NULL"),
            QStringLiteral("NULL"), QStringLiteral("NULL")};
}

// The keys of a comma-separated list, without blanks and quotes.
QStringList rlSplitIds(const QString &list)
{
    QStringList out;
    for (QString p : list.split(u',', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p.size() >= 2 && p.startsWith(u'\'') && p.endsWith(u'\''))
            p = p.mid(1, p.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

QString rlQuotedList(const QStringList &ids)
{
    QStringList out;
    for (const QString &id : ids)
        out << rlStr(id);
    return out.join(u',');
}

QString rlKeyOf(const QString &contract, const QString &mtrlName)
{
    return QStringLiteral("contractId=%1 and mtrlName=%2").arg(rlStr(contract), rlStr(mtrlName));
}

const QString kRlUnsettled = QStringLiteral("(forSettle is null or forSettle='')");
const QString kRlLastFirst = QStringLiteral(" order by thisDate desc,billOrder desc,tblId desc");
const QString kRlOldestFirst = QStringLiteral(" order by thisDate,billOrder,tblId");

// Rows at or after (inclusive) / after a position of the material.
QString rlFromPos(const QString &date, int order, bool inclusive)
{
    return QStringLiteral("(thisDate>%1 or (thisDate=%1 and billOrder%2%3))")
        .arg(rlDateLit(date), inclusive ? QStringLiteral(">=") : QStringLiteral(">"), QString::number(order));
}

QString rlMovements(const RlFamily &f)
{
    return QStringLiteral("tblName in ('%1','%2')").arg(rlName(f.batchTbl), rlName(f.returnTbl));
}

// The ledger's columns after the key, in table order.
const QStringList &rlLedgerCols()
{
    static const QStringList cols = QString::fromLatin1(
        "tblName thisDate billOrder forSettle billType billId billDetId contractId mtrlId mtrlName spec nextDate "
        "outPiece outQtty inPiece inQtty onrentPiece onrentQtty surplusPiece surplusQtty corrpdDate corrpdBillId "
        "corrpdDetId copyInQtty copyOnrentPiece copyOnrentQtty copySurplusPiece copySurplusQtty")
                                        .split(u' ');
    return cols;
}

// Column list with some columns given other expressions.
QString rlColList(const QHash<QString, QString> &overrides = {})
{
    QStringList out;
    for (const QString &c : rlLedgerCols())
        out << overrides.value(c, c);
    return out.join(u',');
}

// Opens a read; false when it failed.
bool rlRead(CKpRs &rs, const QString &sql) { return rs.GetRs(sql, 0, 1, 1, 1); }

QString rlVal(CKpRs &rs, int i)
{
    QString v;
    rs.GetFldVal(short(i), v);
    return v;
}

// A date and billOrder of one row found by a query (first two columns).
struct RlPos
{
    bool found = false;
    QString date;
    int order = 0;
};

bool rlReadPos(const QString &sql, RlPos *p)
{
    CKpRs rs;
    if (!rlRead(rs, sql))
        return false;
    *p = RlPos();
    if (rs.IsEOF())
        return true;
    p->found = rlDay(rlVal(rs, 0), &p->date);
    p->order = rlVal(rs, 1).toInt();
    return p->found;
}

// The first column of the first row (found false for no row).
bool rlReadOne(const QString &sql, QString *v, bool *found)
{
    CKpRs rs;
    if (!rlRead(rs, sql))
        return false;
    *found = !rs.IsEOF();
    v->clear();
    if (*found)
        *v = rlVal(rs, 0);
    return true;
}

// The next billOrder of the material's day.
bool rlNextOrder(const RlFamily &f, const QString &contract, const QString &mtrlName, const QString &date, int *order)
{
    QString v;
    bool found = false;
    RlOwn own;
    if (!rlReadOne(QStringLiteral("select max(billOrder) from %1 where %2 and thisDate=%3")
                     .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), rlDateLit(date)),
                 &v, &found))
        return false;
    const int n = v.trimmed().toInt();
    *order = (!found || v.trimmed().isEmpty() || n < 0) ? 1 : n + 1;
    return true;
}

// A ledger row collected for posting again.
struct RlPosting
{
    QString tblName, date, billType, billId, detId, contract, mtrlId, mtrlName, spec;
    QString inPiece, inQtty, outPiece, outQtty;
    int order = 0;   // smallest original billOrder (a stop row's own)
    int rank = 0;
    bool stop = false;
};

// The unsettled rows of the materials: movements (and settlement rows, all or only those of
// settleBill) summed per bill detail, with the stop rows as they are; in posting order.
bool rlCollect(const RlFamily &f, const QString &contract, const QStringList &materials, const QString &extra,
             const QString *settleBill, QList<RlPosting> *out)
{
    const QString where = QStringLiteral("contractId=%1 and mtrlName in (%2) and %3%4")
                              .arg(rlStr(contract), rlQuotedList(materials), kRlUnsettled, extra);
    const QString settleCond = settleBill ? QStringLiteral("(tblName='%1' and billId=%2)").arg(rlName(f.settleTbl), rlStr(*settleBill))
                                          : QStringLiteral("tblName='%1'").arg(rlName(f.settleTbl));
    const QString keys = QStringLiteral("tblName,thisDate,billType,billId,billDetId,contractId,mtrlId,mtrlName,spec");
    const QString sums = QStringLiteral(
        "select %1,sum(inPiece),sum(inQtty),sum(outPiece),sum(outQtty),min(billOrder) from %2 where %3 and (%4 or %5) group by %1")
                             .arg(keys, rlName(f.ledger), where, rlMovements(f), settleCond);
    const QString stops = QStringLiteral("select %1,inPiece,inQtty,outPiece,outQtty,billOrder from %2 where %3 and tblName='%4'")
                              .arg(keys, rlName(f.ledger), where, rlName(f.stopTbl));
    out->clear();
    for (const QString &sql : {sums, stops}) {
        CKpRs rs;
        if (!rlRead(rs, sql))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            RlPosting p;
            p.tblName = rlVal(rs, 0);
            if (!rlDay(rlVal(rs, 1), &p.date))
                return false;
            p.billType = rlVal(rs, 2);
            p.billId = rlVal(rs, 3);
            p.detId = rlVal(rs, 4);
            p.contract = rlVal(rs, 5);
            p.mtrlId = rlVal(rs, 6);
            p.mtrlName = rlVal(rs, 7);
            p.spec = rlVal(rs, 8);
            p.inPiece = rlVal(rs, 9);
            p.inQtty = rlVal(rs, 10);
            p.outPiece = rlVal(rs, 11);
            p.outQtty = rlVal(rs, 12);
            p.order = rlVal(rs, 13).toInt();
            const RlKind k = rlKindOf(f, p.tblName);
            p.rank = rlKindRank(k);
            p.stop = k == RlKind::Stop;
            out->append(p);
        }
    }
    std::stable_sort(out->begin(), out->end(), [](const RlPosting &a, const RlPosting &b) {
        if (a.date != b.date) return a.date < b.date;
        if (a.order != b.order) return a.order < b.order;
        return a.rank < b.rank;
    });
    return true;
}

int rlRepost(int nFamily, const QList<RlPosting> &rows, CKpDOHooker *h)
{
    for (const RlPosting &p : rows)
        if (!AppendLedgerRow(nFamily, p.tblName, p.date, p.billType, p.billId, QString::number(p.stop ? p.order : 0),
                             p.detId, p.contract, p.mtrlId, p.mtrlName, p.spec, p.inPiece, p.inQtty, p.outPiece,
                             p.outQtty, h))
            return 0;
    return 1;
}

// "corrpdDate=...,corrpdBillId=...,corrpdDetId=..." naming a batch.
QString rlCorrpdSet(const QString &date, const QString &billId, const QString &detId)
{
    return QStringLiteral("corrpdDate=%1,corrpdBillId=%2,corrpdDetId=%3").arg(rlDateLit(date), rlLit(billId), rlLit(detId));
}

// Takes q off the surplus of the material's settlement rows, not below 0.
int rlReduceSettleSurplus(const RlFamily &f, const QString &contract, const QString &mtrlName, const KpMoney &q,
                        CKpDOHooker *h)
{
    const QString n = q.toString();
    RlOwn own;
    return RlSql(QStringLiteral("update %1 set surplusQtty=iif(surplusQtty>?,round(surplusQtty-(?),4),0) where contractId=? and mtrlName=? "
                                "and tblName='%2' and sgn(surplusQtty)=1")
                     .arg(rlName(f.ledger), rlName(f.settleTbl)))
        .num(n)
        .num(n)
        .str(contract)
        .str(mtrlName)
        .exec(h);
}

// Splits the unmatched row `key` (billOrder `order`, returned qRet) into a part of `s` that the
// batch closes and a copy for the rest right after it.
int rlSplitRow(const RlFamily &f, const QString &key, const QString &date, int order, const KpMoney &qRet,
             const KpMoney &s, const QString &contract, const QString &mtrlName, const QString &corrpd, CKpDOHooker *h)
{
    QString on;
    bool found = false;
    if (!rlReadOne(QStringLiteral("select onrentQtty from %1 where tblId=%2").arg(rlName(f.ledger), key), &on, &found) || !found)
        return 0;
    if (!exec(h, QStringLiteral("update %1 set billOrder=billOrder+1 where %2 and thisDate=%3 and billOrder>%4")
                     .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), rlDateLit(date), QString::number(order))))
        return 0;
    const QString cols = rlColList();
    const QString copy = rlColList({{QStringLiteral("billOrder"), QString::number(order + 1)},
                                  {QStringLiteral("inQtty"), (qRet - s).toString()}});
    if (!exec(h, QStringLiteral("insert into %1 (%2) select %3 from %1 where tblId=%4").arg(rlName(f.ledger), cols, copy, key)))
        return 0;
    return exec(h, QStringLiteral("update %1 set onrentQtty=%2,inQtty=%3,nextDate=%4,%5 where tblId=%6")
                       .arg(rlName(f.ledger), (rlDbQty(on) + qRet - s).toString(), s.toString(), rlDateLit(date), corrpd, key));
}

// The material's last row (by position), or its last movement with `extra` naming the movements.
struct RlLast
{
    bool found = false;
    QString key, tblName, date, onrent;
    int order = 0;
};

// An open batch of a material (surplus above 0).
struct RlOpenBatch
{
    QString key, date, billId, detId;
    KpMoney surplus;
};

// What a new movement of a material reads before it is written, read for all of a bill's materials
// at once: the last row, the last movement, and for a return whether a settlement row holds a
// surplus and the ten oldest open batches.
struct RlState
{
    RlLast last, move;
    bool forReturn = false;
    bool settleSurplus = false;
    QList<RlOpenBatch> batches;
};

// A batch row's surplus after a return took from it: held inside a transaction while the batch stays
// open, else written now (so that the open batches the database lists are the open ones).
int rlSetSurplus(const RlFamily &f, const QString &key, const KpMoney &value, CKpDOHooker *h)
{
    if (value > KpMoney()) {
        if (RlHeld *held = rlHeld()) {
            held->setSurplus(rlFamNo(f), key, value.toString());
            return 1;
        }
    } else if (RlHeld *held = rlHeldNow()) {
        held->dropSurplus(rlFamNo(f), key);
    }
    RlOwn own;
    return RlSql(QStringLiteral("update ") + rlName(f.ledger) + QStringLiteral(" set surplusQtty=? where tblId=?"))
        .num(value.toString())
        .integer(key.toLongLong())
        .exec(h);
}

void rlLogBadQuantity(const QString &billId, const QString &detId, const QString &text)
{
    WriteDiagLog(g_pDiagnose, QStringLiteral("租赁台账：单据 %1 的明细 %2 的数量“%3”不是数字，不能登记。").arg(billId, detId, text));
}

}  // namespace

int RemoveBillRows(int nFamily, const QString &kind, const QString &billId, const QString &detList, CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    const RlKind k = rlKindOf(f, kind);
    QString where = QStringLiteral("billId=%1").arg(rlStr(billId));
    if (k != RlKind::None)
        where += QStringLiteral(" and tblName=%1").arg(rlStr(kind));
    const QStringList ids = rlSplitIds(detList);
    if (!ids.isEmpty())
        where += QStringLiteral(" and billDetId in (%1)").arg(rlQuotedList(ids));
    if (!exec(pHooker, QStringLiteral("delete from %1 where %2").arg(rlName(f.ledger), where)))
        return 0;
    if (k != RlKind::Settle)
        return 1;
    if (!exec(pHooker, QStringLiteral("delete from %1 where forSettle=%2").arg(rlName(f.copy), rlStr(billId))))
        return 0;
    return exec(pHooker, QStringLiteral("update %1 set copyInQtty=NULL,copyOnrentPiece=NULL,copyOnrentQtty=NULL,copySurplusPiece=NULL,"
                                        "copySurplusQtty=NULL,forSettle=NULL where forSettle=%2")
                             .arg(rlName(f.ledger), rlStr(billId)));
}

int InsertLedgerRow(int nFamily, const QString &kind, const QString &date, const QString &billType,
                    const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                    const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &,
                    const QString &retQtty, const QString &, const QString &batchQtty, const QStringList &arr,
                    CKpDOHooker *pHooker)
{
    if (arr.size() > 7)
        return 1;
    const RlFamily &f = rlFam(nFamily);
    QString d;
    if (!rlDay(date, &d))
        return 0;
    int order = 0;
    if (!billOrder.trimmed().isEmpty()) {
        if (!isIntText(billOrder))
            return 0;
        order = billOrder.trimmed().toInt();
    } else if (!rlNextOrder(f, contract, mtrlName, d, &order)) {
        return 0;
    }
    QString out, in, on, sur, cDate, cBill, cDet;
    if (!rlQtyLit(batchQtty, &out) || !rlQtyLit(retQtty, &in) || !rlArrayLit(arr, 1, &on) || !rlArrayLit(arr, 3, &sur)
        || !rlArrayLit(arr, 4, &cDate) || !rlArrayLit(arr, 5, &cBill) || !rlArrayLit(arr, 6, &cDet))
        return 0;
    RlOwn own;
    return exec(pHooker, QStringLiteral("insert into %1 (tblName,thisDate,billOrder,billType,billId,billDetId,contractId,mtrlId,"
                                        "mtrlName,spec,outQtty,inQtty,onrentQtty,surplusQtty,corrpdDate,corrpdBillId,corrpdDetId) "
                                        "values (%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15,%16,%17,%18)")
                             .arg(rlName(f.ledger), rlStr(kind), rlDateLit(d), QString::number(order), rlStr(billType), rlStr(billId),
                                  rlLit(detId), rlStr(contract), rlStr(mtrlId))
                             .arg(rlStr(mtrlName), rlLit(spec), out, in, on, sur, cDate, cBill, cDet));
}

int LinkNextDates(int nFamily, const QString &date, const QString &contract, const QString &mtrlName, CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    QString d;
    if (!rlDay(date, &d))
        return 0;
    QStringList keys;
    {
        RlOwn own;
        CKpRs rs;
        if (!rlRead(rs, QStringLiteral("select top 1 tblId,tblName from %1 where %2%3").arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), kRlLastFirst)))
            return 0;
        if (rs.IsEOF())
            return 1;
        keys << rlVal(rs, 0);
        const RlKind k = rlKindOf(f, rlVal(rs, 1));
        rs.Close();
        if (k == RlKind::Settle || k == RlKind::Stop) {
            QString move;
            bool found = false;
            if (!rlReadOne(QStringLiteral("select top 1 tblId from %1 where %2 and %3%4")
                             .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), rlMovements(f), kRlLastFirst),
                         &move, &found))
                return 0;
            if (found)
                keys.prepend(move);
        }
    }
    for (const QString &k : keys)
        if (!isIntText(k))
            return 0;
    return rlEndAt(f, keys, d, pHooker);
}

int PatchLedgerRows(int nFamily, const QString &retKey, const QString &retDate, const QString &batchDate,
                    const QString &batchBillId, const QString &retBillOrder, const QString &batchDetId,
                    const QString &contract, const QString &mtrlName, const QString &retPiece, const QString &retQtty,
                    QStringList &arr, CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    KpMoney qRet, pRet, s, sp;
    QString rd, bd;
    if (!rlQty(retQtty, &qRet) || !rlQty(retPiece, &pRet) || !rlQty(arr.value(3), &s) || !rlQty(arr.value(2), &sp)
        || !rlDay(retDate, &rd) || !rlDay(batchDate, &bd) || !isIntText(retKey) || !isIntText(retBillOrder))
        return 0;
    const QString corrpd = rlCorrpdSet(bd, batchBillId, batchDetId);
    if (qRet <= s) {
        if (!exec(pHooker, QStringLiteral("update %1 set %2 where tblId=%3").arg(rlName(f.ledger), corrpd, retKey)))
            return 0;
        arr[2] = (sp - pRet).toString();
        arr[3] = (s - qRet).toString();
        return rlReduceSettleSurplus(f, contract, mtrlName, qRet, pHooker);
    }
    if (!rlSplitRow(f, retKey, rd, retBillOrder.toInt(), qRet, s, contract, mtrlName, corrpd, pHooker))
        return 0;
    // settlement rows carrying a negative balance, latest first
    struct Neg { QString key, date; int order; KpMoney in; };
    QList<Neg> negs;
    {
        CKpRs rs;
        if (!rlRead(rs, QStringLiteral("select tblId,thisDate,billOrder,inQtty from %1 where %2 and tblName='%3' and onrentQtty<0 "
                                     "and (corrpdBillId is null or corrpdBillId='')%4")
                          .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), rlName(f.settleTbl), kRlLastFirst)))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Neg n;
            n.key = rlVal(rs, 0);
            if (!rlDay(rlVal(rs, 1), &n.date))
                return 0;
            n.order = rlVal(rs, 2).toInt();
            n.in = rlDbQty(rlVal(rs, 3));
            negs << n;
        }
    }
    for (const Neg &n : negs) {
        if (n.in <= s) {
            if (!exec(pHooker, QStringLiteral("update %1 set %2 where tblId=%3").arg(rlName(f.ledger), corrpd, n.key)))
                return 0;
        } else if (!rlSplitRow(f, n.key, n.date, n.order, n.in, s, contract, mtrlName, corrpd, pHooker)) {
            return 0;
        }
    }
    arr[2] = QStringLiteral("0");
    arr[3] = QStringLiteral("0");
    return 1;
}

namespace {
int rlRecalc(int nFamily, const QString &kind, const QString &date, const QString &billId, const QString &detId,
             const QString &contract, const QString &mtrlId, const QString &billType, const QString &mtrlName,
             const QString &spec, const QString &retPiece, const QString &retQtty, const QString &batchPiece,
             const QString &batchQtty, bool found, const QString &last, int *order, bool *moved, QStringList &arr,
             CKpDOHooker *pHooker, const RlState *pre = nullptr);
}  // namespace

int RecalcOnRent(int nFamily, const QString &kind, const QString &date, const QString &billId, const QString &detId,
                 const QString &contract, const QString &mtrlId, const QString &billType, const QString &mtrlName,
                 const QString &spec, const QString &retPiece, const QString &retQtty, const QString &batchPiece,
                 const QString &batchQtty, QStringList &arr, CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    QString last;
    bool found = false;
    if (!rlReadOne(QStringLiteral("select top 1 onrentQtty from %1 where %2 and %3%4")
                     .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), rlMovements(f), kRlLastFirst),
                 &last, &found))
        return 0;
    int order = 0;
    bool moved = false;
    return rlRecalc(nFamily, kind, date, billId, detId, contract, mtrlId, billType, mtrlName, spec, retPiece, retQtty,
                    batchPiece, batchQtty, found, last, &order, &moved, arr, pHooker);
}

namespace {

// RecalcOnRent with the previous movement's balance known (found, last). *order, when not 0, is
// the next billOrder of the day, taken by every row written here; *moved tells that rows of
// earlier positions were split, so that the day's next billOrder must be read again.
// With `pre` (the material's state read before any row of the bill was written) a return skips
// the settlement rows when none holds a surplus and takes its first open batches from it.
int rlRecalc(int nFamily, const QString &kind, const QString &date, const QString &billId, const QString &detId,
             const QString &contract, const QString &mtrlId, const QString &billType, const QString &mtrlName,
             const QString &spec, const QString &retPiece, const QString &retQtty, const QString &batchPiece,
             const QString &batchQtty, bool found, const QString &last, int *order, bool *moved, QStringList &arr,
             CKpDOHooker *pHooker, const RlState *pre)
{
    const RlFamily &f = rlFam(nFamily);
    const RlKind k = rlKindOf(f, kind);
    arr = rlDefaultArray();
    KpMoney lq, rq;
    QString d;
    if (!rlQty(batchQtty, &lq) || !rlQty(retQtty, &rq) || !rlDay(date, &d))
        return 0;
    auto nextOrder = [&] { return *order > 0 ? QString::number((*order)++) : QString(); };
    if (!found) {
        arr[1] = (k == RlKind::Batch ? lq : -rq).toString();
        arr[3] = (k == RlKind::Batch ? lq : KpMoney()).toString();
        return 1;
    }
    const KpMoney p = rlDbQty(last);
    if (k == RlKind::Batch) {
        arr[1] = (p + lq).toString();
        arr[3] = lq.toString();
        if (p > KpMoney())
            return 1;
        // the new batch closes the unmatched returns, oldest first
        struct Ret { QString key, date, order, piece, qtty; };
        QList<Ret> rets;
        {
            RlOwn own;
            CKpRs rs;
            if (!rlRead(rs, QStringLiteral("select tblId,thisDate,billOrder,inPiece,inQtty from %1 where %2 and tblName='%3' "
                                         "and (corrpdBillId is null or corrpdBillId='')%4")
                              .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), rlName(f.returnTbl), kRlOldestFirst)))
                return 0;
            for (; !rs.IsEOF(); rs.MoveNext())
                rets << Ret{rlVal(rs, 0), rlVal(rs, 1), rlVal(rs, 2), rlVal(rs, 3), rlVal(rs, 4)};
        }
        for (const Ret &r : rets) {
            KpMoney left;
            if (!rlQty(arr[3], &left))
                return 0;
            if (left.isZero())
                break;
            *moved = true;
            if (!PatchLedgerRows(nFamily, r.key, r.date, d, billId, r.order, detId, contract, mtrlName, r.piece,
                                 r.qtty, arr, pHooker))
                return 0;
        }
        return 1;
    }
    arr[1] = (p - rq).toString();
    arr[3] = QStringLiteral("0");
    if (p <= KpMoney())
        return 1;
    const bool known = pre && pre->forReturn;
    if ((!known || pre->settleSurplus) && !rlReduceSettleSurplus(f, contract, mtrlName, rq, pHooker))
        return 0;
    // first in, first out: the open batches, ten at a time
    KpMoney remaining = rq;
    QString cDate = QStringLiteral("NULL"), cBill = QStringLiteral("NULL"), cDet = QStringLiteral("NULL");
    bool covered = false, firstTen = true;
    while (!covered) {
        QList<RlOpenBatch> open;
        QList<RlOpenBatch> listed;
        if (firstTen && known) {
            listed = pre->batches;
        } else {
            // a closed batch is written at once: the database lists the open ones
            RlOwn own;
            CKpRs rs;
            if (!rlRead(rs, QStringLiteral("select top 10 tblId,thisDate,billId,billDetId,surplusQtty from %1 where %2 and tblName='%3' "
                                         "and sgn(surplusQtty)=1%4")
                              .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), rlName(f.batchTbl), kRlOldestFirst)))
                return 0;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                RlOpenBatch b{rlVal(rs, 0), QString(), rlVal(rs, 2), rlVal(rs, 3), rlDbQty(rlVal(rs, 4))};
                if (!rlDay(rlVal(rs, 1), &b.date))
                    return 0;
                listed << b;
            }
        }
        // with the surplus held for them by the returns before this one in the transaction
        const RlHeld *held = rlHeldNow();
        for (RlOpenBatch b : listed) {
            QString v;
            if (held && held->surplus(rlFamNo(f), b.key, &v))
                b.surplus = rlDbQty(v);
            if (b.surplus > KpMoney())
                open << b;
        }
        const bool fromState = firstTen && known;
        firstTen = false;
        if (open.isEmpty() && fromState && !pre->batches.isEmpty())
            continue;   // the state's batches are closed by now: the next ones from the database
        if (open.isEmpty()) {
            cDate = cBill = cDet = QStringLiteral("NULL");
            break;
        }
        for (const RlOpenBatch &b : open) {
            cDate = rlDateLit(b.date);
            cBill = rlLit(b.billId);
            cDet = rlLit(b.detId);
            KpMoney left = b.surplus - remaining;
            if (left < KpMoney())
                left = KpMoney();
            if (!rlSetSurplus(f, b.key, left, pHooker))
                return 0;
            if (b.surplus >= remaining) {
                covered = true;
                break;
            }
            // the part of the return that this batch closes
            remaining -= b.surplus;
            const QStringList part = {QStringLiteral("0"), (p - rq + remaining).toString(), QStringLiteral("0"),
                                      QStringLiteral("0"), cDate, cBill, cDet};
            if (!InsertLedgerRow(nFamily, kind, d, billType, billId, nextOrder(), detId, contract, mtrlId, mtrlName, spec,
                                 QString(), b.surplus.toString(), batchPiece, batchQtty, part, pHooker)
                || !LinkNextDates(nFamily, d, contract, mtrlName, pHooker))
                return 0;
        }
    }
    const QStringList rest = {QStringLiteral("0"), (p - rq).toString(), QStringLiteral("0"), QStringLiteral("0"),
                              cDate, cBill, cDet};
    if (!InsertLedgerRow(nFamily, kind, d, billType, billId, nextOrder(), detId, contract, mtrlId, mtrlName, spec, retPiece,
                         remaining.toString(), batchPiece, batchQtty, rest, pHooker))
        return 0;
    arr << QStringLiteral("1");
    return 1;
}

bool rlReadLast(const RlFamily &f, const QString &contract, const QString &mtrlName, const QString &extra, RlLast *out)
{
    RlOwn own;
    CKpRs rs;
    if (!rlRead(rs, QStringLiteral("select top 1 tblId,tblName,thisDate,billOrder,onrentQtty from %1 where %2%3%4")
                        .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), extra, kRlLastFirst)))
        return false;
    *out = RlLast();
    if (rs.IsEOF())
        return true;
    out->found = true;
    out->key = rlVal(rs, 0);
    out->tblName = rlVal(rs, 1);
    out->order = rlVal(rs, 3).toInt();
    out->onrent = rlVal(rs, 4);
    return rlDay(rlVal(rs, 2), &out->date) && isIntText(out->key);
}

// AppendLedgerRow for a batch or return dated d, with the material's last row read already (and,
// with `pre`, its last movement and what a return reads).
int rlAppendMove(int nFamily, const QString &kind, const QString &d, const QString &billType, const QString &billId,
                 const QString &detId, const QString &contract, const QString &mtrlId, const QString &mtrlName,
                 const QString &spec, const QString &retPiece, const QString &retQtty, const QString &batchPiece,
                 const QString &batchQtty, const RlLast &last, CKpDOHooker *pHooker, const RlState *pre = nullptr)
{
    const RlFamily &f = rlFam(nFamily);
    RlLast move = last;
    if (last.found) {
        // the rows before it end at its date (LinkNextDates)
        QStringList keys = {last.key};
        const RlKind lk = rlKindOf(f, last.tblName);
        if (lk == RlKind::Settle || lk == RlKind::Stop) {
            if (pre)
                move = pre->move;
            else if (!rlReadLast(f, contract, mtrlName, QStringLiteral(" and ") + rlMovements(f), &move))
                return 0;
            if (move.found)
                keys << move.key;
        }
        if (!rlEndAt(f, keys, d, pHooker))
            return 0;
    }
    // the next billOrder of the day: after the last row when it is of the same day
    int order = !last.found || last.date < d ? 1 : last.date == d ? (last.order < 0 ? 1 : last.order + 1) : 0;
    bool moved = false;
    QStringList arr;
    if (!rlRecalc(nFamily, kind, d, billId, detId, contract, mtrlId, billType, mtrlName, spec, retPiece, retQtty,
                  batchPiece, batchQtty, move.found, move.onrent, &order, &moved, arr, pHooker, pre))
        return 0;
    return InsertLedgerRow(nFamily, kind, d, billType, billId, order > 0 && !moved ? QString::number(order) : QString(), detId,
                           contract, mtrlId, mtrlName, spec, retPiece, retQtty, batchPiece, batchQtty, arr, pHooker);
}

constexpr int kRlStateMaterials = 32;   // materials per state read (a few branches each)

// The state of each listed material before a bill dated d is written, in one read per 32 materials:
// a branch per material and question. With `markers`, also the count of the contract's stop
// markers on or after d (a bill under them gets stop rows first).
bool rlReadStates(const RlFamily &f, RlKind kind, const QString &contract, const QString &d, const QStringList &mats,
                  QHash<QString, RlState> *out, int *markers)
{
    // columns: the branch (its letter and the material's place in the piece), tblId, tblName,
    // thisDate, billOrder, onrentQtty, billId, billDetId, surplusQtty; a text a branch does not
    // need is null (outside the derived table, where its type is taken from the branches before:
    // every branch with rows gives its numbers and dates, the first one leads)
    const QString L = rlName(f.ledger);
    const bool ret = kind == RlKind::Return;
    out->clear();
    if (markers)
        *markers = 0;
    qsizetype at = 0;
    for (int size : rlPieces(int(mats.size()), kRlStateMaterials)) {
        const QStringList piece = mats.mid(at, size);
        at += size;
        // formed once per family, kind, piece size and form
        const bool withMarkers = markers && at == size;
        const int shapeKey = rlFamNo(f) << 20 | (ret ? 1 << 19 : 0) | (withMarkers ? 1 << 18 : 0) | size;
        thread_local QHash<int, QString> shapes;
        QString &sql = shapes[shapeKey];
        const bool fresh = sql.isEmpty();
        int no = 0;   // the derived tables' names start again: pieces of one size share one shape
        auto branch = [&](const QString &b) {
            if (!sql.isEmpty())
                sql += QLatin1String(" union all ");
            sql += b;
        };
        auto count = [&](const QString &k, const QString &where) {
            branch(QStringLiteral("select '") + k + QStringLiteral("' as k,count(*),null,null,null,null,null,null,null from ") + L
                   + QStringLiteral(" where ") + where);
        };
        const QString key = QStringLiteral("contractId=? and mtrlName=?");
        for (int i = 0; fresh && i < piece.size(); ++i) {
            const QString n = QString::number(i);
            for (const char *k : {"L", "M"})
                branch(QStringLiteral("select k,tblId,tblName,thisDate,billOrder,onrentQtty,null,null,surplusQtty from (select top 1 '")
                       + QLatin1String(k) + n + QStringLiteral("' as k,tblId,tblName,thisDate,billOrder,onrentQtty,surplusQtty from ") + L
                       + QStringLiteral(" where ") + key + (*k == 'M' ? QStringLiteral(" and ") + rlMovements(f) : QString())
                       + kRlLastFirst + QStringLiteral(") s") + QString::number(++no));
            if (!ret)
                continue;
            count(u'S' + n, key + QStringLiteral(" and tblName='") + rlName(f.settleTbl) + QStringLiteral("' and sgn(surplusQtty)=1"));
            branch(QStringLiteral("select k,tblId,null,thisDate,billOrder,onrentQtty,billId,billDetId,surplusQtty from (select top 10 'B") + n
                   + QStringLiteral("' as k,tblId,thisDate,billOrder,onrentQtty,billId,billDetId,surplusQtty from ") + L + QStringLiteral(" where ")
                   + key + QStringLiteral(" and tblName='") + rlName(f.batchTbl) + QStringLiteral("' and sgn(surplusQtty)=1")
                   + kRlOldestFirst + QStringLiteral(") s") + QString::number(++no));
        }
        if (fresh && withMarkers)
            count(QStringLiteral("T"), QStringLiteral("contractId=? and mtrlName is null and tblName='")
                                           + rlName(f.stopTbl) + QStringLiteral("' and mtrlId is null and thisDate>=?"));
        for (const QString &m : piece)
            (*out)[m].forReturn = ret;
        RlOwn own;
        RlSql stmt(sql);
        for (const QString &m : piece)
            for (int b = 0; b < (ret ? 4 : 2); ++b)
                stmt.str(contract).str(m);
        if (withMarkers)
            stmt.str(contract).day(d);
        RlRows rs;
        if (!rs.read(stmt))
            return false;
        QHash<QString, QList<std::pair<int, RlOpenBatch>>> open;   // with their billOrder
        for (; !rs.eof(); rs.next()) {
            const QString k = rlVal(rs, 0);
            if (k == u"T") {
                *markers = rlVal(rs, 1).toInt();
                continue;
            }
            bool ok = false;
            const int i = QStringView(k).mid(1).toInt(&ok);
            if (!ok || i < 0 || i >= piece.size())
                return false;
            RlState &st = (*out)[piece[i]];
            const char16_t what = k.front().unicode();
            if (what == u'S') {
                st.settleSurplus = rlVal(rs, 1).toInt() > 0;
                continue;
            }
            if (what == u'B') {
                RlOpenBatch b{rlVal(rs, 1), QString(), rlVal(rs, 6), rlVal(rs, 7), rlDbQty(rlVal(rs, 8))};
                if (!rlDay(rlVal(rs, 3), &b.date))
                    return false;
                open[piece[i]].append({rlVal(rs, 4).toInt(), b});
                continue;
            }
            RlLast &r = what == u'L' ? st.last : st.move;
            r.found = true;
            r.key = rlVal(rs, 1);
            r.tblName = rlVal(rs, 2);
            r.order = rlVal(rs, 4).toInt();
            r.onrent = rlVal(rs, 5);
            if (!rlDay(rlVal(rs, 3), &r.date) || !isIntText(r.key))
                return false;
        }
        // oldest first, whatever order the branches came in
        for (auto it = open.begin(); it != open.end(); ++it) {
            auto &list = *it;
            std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
                if (a.second.date != b.second.date)
                    return a.second.date < b.second.date;
                if (a.first != b.first)
                    return a.first < b.first;
                return a.second.key.toLongLong() < b.second.key.toLongLong();
            });
            RlState &st = (*out)[it.key()];
            for (const auto &p : list)
                st.batches << p.second;
        }
    }
    return true;
}

// A bill row's detail id, material id, name, spec and four figures from column `at` on; false (and
// a line in the log) when a figure is no number.
template <typename Rows>
bool rlReadLine(Rows &rs, int at, const QString &billId, RentBillRow *r)
{
    r->detId = rlVal(rs, at);
    r->mtrlId = rlVal(rs, at + 1);
    r->mtrlName = rlVal(rs, at + 2);
    r->spec = rlVal(rs, at + 3);
    QString *figs[4] = {&r->batchPiece, &r->batchQtty, &r->retPiece, &r->retQtty};
    for (int i = 0; i < 4; ++i) {
        const QString t = rlVal(rs, at + 4 + i);
        KpMoney m;
        if (!KpMoney::parse(t, &m)) {
            rlLogBadQuantity(billId, r->detId, t);
            return false;
        }
        *figs[i] = m.toString();
    }
    return true;
}

// The statement of rlReadBillStates below: the bill's key, then (dated) the day, as values.
QString rlBillStatesSql(const RlFamily &f, const QString &filter, bool dated)
{
    const QString L = rlName(f.ledger);
    const QString lines = QStringLiteral("select %1 as c,%2 as d,%3 as detId,materialInfoId as mi,materialName as mn,spec as sp,%4 as bp,"
                                         "%5 as bq,0 as rp,0 as rq,%3 as sk from %6 where %7=?%8")
                              .arg(rlName(f.contractCol), rlName(f.batchDate), rlName(f.batchDetKey), rlName(f.batchPiece),
                                   rlName(f.batchQtty), rlName(f.batchView), rlName(f.batchBill), filter);
    const QString last = QStringLiteral("(select top 1 x.tblId from ") + L + QStringLiteral(" x where x.contractId=u.c and x.mtrlName=u.mn");
    const QString lastOrder = QStringLiteral(" order by x.thisDate desc,x.billOrder desc,x.tblId desc)");
    // the last row's and last movement's keys first, then their rows by key
    const QString keyed = QStringLiteral("select u.c,u.d,u.detId,u.mi,u.mn,u.sp,u.bp,u.bq,u.rp,u.rq,u.sk,") + last + lastOrder
                          + QStringLiteral(" as lk,") + last + QStringLiteral(" and x.") + rlMovements(f) + lastOrder
                          + QStringLiteral(" as mk from (") + lines + QStringLiteral(") u");
    return QStringLiteral("select 'L' as k,u.c,u.d,u.detId,u.mi,u.mn,u.sp,u.bp,u.bq,u.rp,u.rq,l.tblId,l.tblName,l.thisDate,"
                                       "l.billOrder,l.onrentQtty,m.tblId,m.tblName,m.thisDate,m.billOrder,m.onrentQtty,0,"
                                       "(select count(*) from ")
                        + L + QStringLiteral(" x where x.contractId=u.c and x.mtrlName is null and x.tblName='") + rlName(f.stopTbl)
                        + QStringLiteral("' and x.mtrlId is null and x.thisDate>=") + (dated ? QStringLiteral("?") : QStringLiteral("u.d"))
                        + QStringLiteral("),u.sk from (") + keyed + QStringLiteral(") u left join ") + L
                        + QStringLiteral(" l on l.tblId=u.lk left join ") + L + QStringLiteral(" m on m.tblId=u.mk order by u.sk");
}

// A batch bill's rows (the ten columns of its detail view) with the state of each material before
// the bill (its last row and last movement) and the count of the contract's stop markers on or after
// the bill's date `d` (the row's own date when empty), in one read: one statement for any number of
// lines. (A return's open batches, read through its materials the same way, cost the engine more
// than a read of the lines and one of the states.)
bool rlReadBillStates(const RlFamily &f, const QString &billId, const QString &filter, const QString &d,
                      QList<RentBillRow> *rows, QHash<QString, RlState> *states, int *markers)
{
    // formed once per family and form when no detail rows are named
    static const QString shapes[2][2] = {{rlBillStatesSql(kRlFamilies[0], QString(), false), rlBillStatesSql(kRlFamilies[0], QString(), true)},
                                         {rlBillStatesSql(kRlFamilies[1], QString(), false), rlBillStatesSql(kRlFamilies[1], QString(), true)}};
    const QString sql = filter.isEmpty() ? shapes[rlFamNo(f)][d.isEmpty() ? 0 : 1] : rlBillStatesSql(f, filter, !d.isEmpty());
    rows->clear();
    states->clear();
    *markers = 0;
    RlOwn own;
    RlSql stmt(sql);
    if (!d.isEmpty())
        stmt.day(d);
    stmt.str(billId);
    RlRows rs;
    if (!rs.read(stmt))
        return false;
    auto readLast = [&](int at, RlLast *r) {
        *r = RlLast();
        r->key = rlVal(rs, at);
        if (r->key.isEmpty())
            return true;
        r->found = true;
        r->tblName = rlVal(rs, at + 1);
        r->order = rlVal(rs, at + 3).toInt();
        r->onrent = rlVal(rs, at + 4);
        return rlDay(rlVal(rs, at + 2), &r->date) && isIntText(r->key);
    };
    for (; !rs.eof(); rs.next()) {
        RentBillRow r;
        r.contract = rlVal(rs, 1);
        const QString dt = rlVal(rs, 2);
        if (!dt.isEmpty() && !rlDay(dt, &r.date))
            return false;
        if (!rlReadLine(rs, 3, billId, &r))
            return false;
        *markers = std::max(*markers, rlVal(rs, 22).toInt());
        if (!states->contains(r.mtrlName) && (rows->isEmpty() || r.contract == rows->first().contract)) {
            RlState st;
            if (!readLast(11, &st.last) || !readLast(16, &st.move))
                return false;
            states->insert(r.mtrlName, st);
        }
        rows->append(r);
    }
    return true;
}

// A batch bill whose rows all go after their materials' last rows with nothing to match (no
// movement yet, or a positive balance before each row): the rows before them end at the bill's
// date in one update and the rows go in multi-row inserts, as appending them one by one writes
// them. *done false (nothing written) when some row needs the posting row by row.
int rlAppendBatches(const RlFamily &f, const QString &billTbl, const QString &billType, const QString &billId,
                    const QString &contract, const QString &d, const QList<RentBillRow> &rows,
                    const QHash<QString, RlState> &states, bool *done, CKpDOHooker *h)
{
    *done = false;
    struct Tail
    {
        bool found;
        QString date;
        int order;
        bool moved;   // a movement before it
        KpMoney onrent;
        int row;      // the bill's row that is the last one now, -1 for one of the ledger
    };
    QHash<QString, Tail> tails;
    QStringList ends;                  // rows of the ledger that end at d
    QList<QStringList> values;
    QList<int> ended;                  // the bill's rows that end at d (a later row of their material)
    for (const RentBillRow &r : rows) {
        if (r.contract != contract)
            return 1;
        auto it = tails.find(r.mtrlName);
        if (it == tails.end()) {
            const auto st = states.constFind(r.mtrlName);
            if (st == states.constEnd() || (st->last.found && st->last.date > d))
                return 1;
            const RlKind lk = rlKindOf(f, st->last.tblName);
            if (st->last.found) {
                ends << st->last.key;
                if ((lk == RlKind::Settle || lk == RlKind::Stop) && st->move.found)
                    ends << st->move.key;
            }
            const RlLast &mv = lk == RlKind::Settle || lk == RlKind::Stop ? st->move : st->last;
            it = tails.insert(r.mtrlName, Tail{st->last.found, st->last.date, st->last.order, mv.found, rlDbQty(mv.onrent), -1});
        } else {
            ended << it->row;
        }
        KpMoney lq;
        QString out, in;
        if (!rlQty(r.batchQtty, &lq) || !rlQtyLit(r.batchQtty, &out) || !rlQtyLit(r.retQtty, &in))
            return 0;
        if (it->moved && !(it->onrent > KpMoney()))
            return 1;   // the batch may close unmatched returns
        const int order = !it->found || it->date < d ? 1 : it->order < 0 ? 1 : it->order + 1;
        const KpMoney on = it->moved ? it->onrent + lq : lq;
        values << QStringList{rlStr(billTbl), rlDateLit(d), QString::number(order), rlStr(billType), rlStr(billId), rlLit(r.detId),
                              rlStr(contract), rlStr(r.mtrlId), rlStr(r.mtrlName), rlLit(r.spec), out, in, on.toString(),
                              lq.toString(), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"),
                              QStringLiteral("NULL")};
        *it = Tail{true, d, order, true, on, int(values.size()) - 1};
    }
    for (int i : ended)
        values[i].last() = rlDateLit(d);
    const QString L = rlName(f.ledger);
    if (!rlEndAt(f, ends, d, h))
        return 0;
    RlOwn own;
    qsizetype at = 0;
    for (int n : rlPieces(int(values.size()), 32)) {
        QString sql = QStringLiteral("insert into ") + L
                      + QStringLiteral(" (tblName,thisDate,billOrder,billType,billId,billDetId,contractId,mtrlId,mtrlName,spec,outQtty,"
                                       "inQtty,onrentQtty,surplusQtty,corrpdDate,corrpdBillId,corrpdDetId,nextDate) values ");
        for (qsizetype i = at; i < at + n; ++i) {
            if (i > at)
                sql += u',';
            sql += u'(' + values[i].join(u',') + u')';
        }
        if (!exec(h, sql))
            return 0;
        at += n;
    }
    *done = true;
    return 1;
}

}  // namespace

int AppendLedgerRow(int nFamily, const QString &kind, const QString &date, const QString &billType,
                    const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                    const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &retPiece,
                    const QString &retQtty, const QString &batchPiece, const QString &batchQtty, CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    const RlKind k = rlKindOf(f, kind);
    QString d;
    if (!rlDay(date, &d))
        return 0;
    const QString key = rlKeyOf(contract, mtrlName);
    if (k == RlKind::Batch || k == RlKind::Return) {
        RlLast last;
        return rlReadLast(f, contract, mtrlName, QString(), &last)
            && rlAppendMove(nFamily, kind, d, billType, billId, detId, contract, mtrlId, mtrlName, spec, retPiece, retQtty,
                            batchPiece, batchQtty, last, pHooker);
    }
    if (k != RlKind::Stop && k != RlKind::Settle)
        return 0;
    CKpRs rs;
    const QString which = k == RlKind::Stop ? QStringLiteral("thisDate<%1").arg(rlDateLit(d)) : rlMovements(f);
    if (!rlRead(rs, QStringLiteral("select top 1 onrentPiece,onrentQtty from %1 where %2 and %3%4").arg(rlName(f.ledger), key, which, kRlLastFirst)))
        return 0;
    const bool found = !rs.IsEOF();
    QString piece = found ? rlVal(rs, 0) : QString(), bal = found ? rlVal(rs, 1) : QString();
    rs.Close();
    if (!found && k == RlKind::Settle)
        return 1;
    if (piece.isEmpty())
        piece = QStringLiteral("0");
    const KpMoney b = rlDbQty(bal);
    if (bal.isEmpty())
        bal = QStringLiteral("0");
    else
        bal = b.toString();
    QString in = retQtty, out = batchQtty;
    if (found) {
        if (b < KpMoney())
            in = (-b).toString();
        else if (b > KpMoney() || k == RlKind::Settle)
            out = b.toString();
    }
    if (k == RlKind::Stop) {
        const QStringList arr = found ? QStringList{piece, bal, piece, bal, QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL")}
                                      : QStringList(7, QStringLiteral("NULL"));
        return InsertLedgerRow(nFamily, kind, d, billType, billId, billOrder, detId, contract, mtrlId, mtrlName, spec,
                               retPiece, in, batchPiece, out, arr, pHooker);
    }
    const bool nonNeg = !(b < KpMoney());
    const QStringList arr = {piece, bal, nonNeg ? piece : QStringLiteral("0"), nonNeg ? bal : QStringLiteral("0"),
                             QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL")};
    // the settled rows keep their figures and carry the settlement's id
    if (!exec(pHooker, QStringLiteral("update %1 set copyInQtty=inQtty,copyOnrentPiece=onrentPiece,copyOnrentQtty=onrentQtty,"
                                      "copySurplusPiece=surplusPiece,copySurplusQtty=surplusQtty,forSettle=%2 where %3 and %4 and thisDate<=%5")
                           .arg(rlName(f.ledger), rlStr(billId), key, kRlUnsettled, rlDateLit(d))))
        return 0;
    if (!InsertLedgerRow(nFamily, kind, d, billType, billId, QString(), detId, contract, mtrlId, mtrlName, spec, retPiece,
                         in, batchPiece, out, arr, pHooker))
        return 0;
    // snapshot of the rows from the first open one on
    RlPos open;
    if (!rlReadPos(QStringLiteral("select top 1 thisDate,billOrder from %1 where %2 and ((tblName='%3' and (corrpdBillId is null or "
                                "corrpdBillId='')) or surplusQtty<>0)%4")
                     .arg(rlName(f.ledger), key, rlName(f.returnTbl), kRlOldestFirst),
                 &open))
        return 0;
    if (!open.found)
        return 1;
    return exec(pHooker, QStringLiteral("insert into %1 (%2,copyForSettle) select %3,forSettle from %4 where %5 and %6")
                             .arg(rlName(f.copy), rlColList(), rlColList({{QStringLiteral("forSettle"), rlStr(billId)}}), rlName(f.ledger), key,
                                  rlFromPos(open.date, open.order, true)));
}

int RebuildLedgerAfter(int nFamily, const QString &contract, const QString &word, const QStringList &materials,
                       CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    if (materials.isEmpty())
        return 1;
    QString settle;
    bool found = false;
    if (!word.isEmpty()
        && !rlReadOne(QStringLiteral("select top 1 %1 from %2 where %3=%4 and %1<>%5 order by endDate desc")
                        .arg(rlName(f.settleKey), rlName(f.settleTbl), rlName(f.contractCol), rlStr(contract), rlStr(word)),
                    &settle, &found))
        return 0;
    if (!found || settle.isEmpty())
        return exec(pHooker, QStringLiteral("delete from %1 where contractId=%2 and mtrlName in (%3)")
                                 .arg(rlName(f.ledger), rlStr(contract), rlQuotedList(materials)));
    for (const QString &m : materials) {
        const QString key = rlKeyOf(contract, m);
        RlPos first;
        if (!rlReadPos(QStringLiteral("select top 1 thisDate,billOrder from %1 where forSettle=%2 and %3 order by thisDate,billOrder")
                         .arg(rlName(f.copy), rlStr(settle), key),
                     &first))
            return 0;
        if (first.found) {
            const QString from = rlFromPos(first.date, first.order, true);
            if (!exec(pHooker, QStringLiteral("delete from %1 where %2 and %3").arg(rlName(f.ledger), key, from))
                || !exec(pHooker, QStringLiteral("insert into %1 (%2) select %3 from %4 where forSettle=%5 and %6 and %7")
                                      .arg(rlName(f.ledger), rlColList(),
                                           rlColList({{QStringLiteral("forSettle"), QStringLiteral("copyForSettle")},
                                                    {QStringLiteral("copyInQtty"), QStringLiteral("NULL")}}),
                                           rlName(f.copy), rlStr(settle), key, from)))
                return 0;
            continue;
        }
        RlPos own;
        if (!rlReadPos(QStringLiteral("select top 1 thisDate,billOrder from %1 where %2 and tblName='%3' and billId=%4%5")
                         .arg(rlName(f.ledger), key, rlName(f.settleTbl), rlStr(settle), kRlLastFirst),
                     &own))
            return 0;
        // the settlement's own row stays: it opens the period that is posted again
        const QString del = own.found ? QStringLiteral("delete from %1 where %2 and %3").arg(rlName(f.ledger), key, rlFromPos(own.date, own.order, false))
                                      : QStringLiteral("delete from %1 where %2 and %3").arg(rlName(f.ledger), key, kRlUnsettled);
        if (!exec(pHooker, del))
            return 0;
    }
    return 1;
}

int PostInsideLedger(int nFamily, const QString &kind, const QString &date, const QString &billType,
                     const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                     const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &retPiece,
                     const QString &retQtty, const QString &batchPiece, const QString &batchQtty,
                     const QStringList &materials, CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    const RlKind k = rlKindOf(f, kind);
    QString d;
    if (!rlDay(date, &d))
        return 0;
    if (k == RlKind::Stop) {
        QString bal;
        bool found = false;
        if (!rlReadOne(QStringLiteral("select top 1 onrentQtty from %1 where %2 and thisDate<%3 and tblName<>'%4'%5")
                         .arg(rlName(f.ledger), rlKeyOf(contract, mtrlName), rlDateLit(d), rlName(f.stopTbl), kRlLastFirst),
                     &bal, &found))
            return 0;
        const KpMoney b = rlDbQty(bal);
        QStringList arr(7, QStringLiteral("NULL"));
        arr[1] = b.toString();
        const bool pos = b > KpMoney();
        return InsertLedgerRow(nFamily, kind, d, billType, billId, billOrder, detId, contract, mtrlId, mtrlName, spec,
                               retPiece, pos ? retQtty : (-b).toString(), batchPiece, pos ? b.toString() : batchQtty, arr,
                               pHooker);
    }
    QList<RlPosting> rows;
    if (!rlCollect(f, contract, materials, QString(), &billId, &rows))
        return 0;
    QString word;
    if (k == RlKind::Settle) {
        word = billId;
    } else {
        // any listed material with a settlement on or before the date: the rebuild starts there
        QString v;
        bool found = false;
        if (!rlReadOne(QStringLiteral("select top 1 tblId from %1 where contractId=%2 and mtrlName in (%3) and tblName='%4' and thisDate<=%5")
                         .arg(rlName(f.ledger), rlStr(contract), rlQuotedList(materials), rlName(f.settleTbl), rlDateLit(d)),
                     &v, &found))
            return 0;
        if (found)
            word = QStringLiteral("Settle");
    }
    if (!RebuildLedgerAfter(nFamily, contract, word, materials, pHooker))
        return 0;
    return rlRepost(nFamily, rows, pHooker);
}

int StopBillMaterials(int nFamily, const QString &date, const QString &contract, const QList<RentBillRow> &rows,
                      CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    QString d;
    if (!rlDay(date, &d))
        return 0;
    struct Marker { QString date, order, billType, billId; };
    QList<Marker> markers;
    {
        CKpRs rs;
        if (!rlRead(rs, QStringLiteral("select thisDate,billOrder,billType,billId from %1 where contractId=%2 and mtrlName is null and tblName='%3' "
                                     "and mtrlId is null and thisDate>=%4 order by billOrder desc,thisDate")
                          .arg(rlName(f.ledger), rlStr(contract), rlName(f.stopTbl), rlDateLit(d))))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Marker m{QString(), rlVal(rs, 1), rlVal(rs, 2), rlVal(rs, 3)};
            if (!rlDay(rlVal(rs, 0), &m.date))
                return 0;
            markers << m;
        }
    }
    for (const Marker &m : markers) {
        QStringList done;
        for (const RentBillRow &r : rows) {
            if (done.contains(r.mtrlName))
                continue;
            done << r.mtrlName;
            // one stop row per material and marker (a stop writes a begin and an end set)
            QString v;
            bool found = false;
            if (!rlReadOne(QStringLiteral("select top 1 tblId from %1 where %2 and billId=%3 and billOrder=%4")
                             .arg(rlName(f.ledger), rlKeyOf(contract, r.mtrlName), rlStr(m.billId), QString::number(m.order.toInt())),
                         &v, &found))
                return 0;
            if (!found
                && !AppendLedgerRow(nFamily, rlName(f.stopTbl), m.date, m.billType, m.billId, QString::number(m.order.toInt()),
                                    QString(), contract, QString(), r.mtrlName, QString(), QStringLiteral("0"),
                                    QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), pHooker))
                return 0;
        }
    }
    return 1;
}

namespace {

// The last row and the last movement of each material end nowhere (no next date); with `from`, only
// rows that end on or after it are looked at.
int rlClearTailNextDates(const RlFamily &f, const QString &contract, const QStringList &mats, const QString &from,
                         CKpDOHooker *h)
{
    const QString L = rlName(f.ledger);
    // a later row of the material, through the position index
    const QString later = QStringLiteral("b.contractId=%1.contractId and b.mtrlName=%1.mtrlName and b.thisDate>=%1.thisDate and "
                                         "(b.thisDate>%1.thisDate or b.billOrder>%1.billOrder)")
                              .arg(L);
    const QString moves = QStringLiteral("('%1','%2')").arg(rlName(f.batchTbl), rlName(f.returnTbl));
    const QString bound = from.isEmpty() ? QStringLiteral("nextDate is not null") : QStringLiteral("nextDate>=%1").arg(rlDateLit(from));
    return exec(h, QStringLiteral("update %1 set nextDate=NULL where contractId=%2 and mtrlName in (%3) and %6 and "
                                  "(not exists (select b.tblId from %1 b where %4) or (tblName in %5 and not exists "
                                  "(select b.tblId from %1 b where b.tblName in %5 and %4)))")
                       .arg(L, rlStr(contract), rlQuotedList(mats), later, moves, bound));
}

}  // namespace

int RepostRentMaterials(int nFamily, const QString &contract, const QStringList &materials, const QString &date,
                        CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    QString d;
    if (!rlDay(date, &d))
        return 0;
    for (const QString &m : materials) {
        RlPos settled;
        if (!rlReadPos(QStringLiteral("select top 1 thisDate,billOrder from %1 where %2 and tblName='%3' and thisDate<=%4%5")
                         .arg(rlName(f.ledger), rlKeyOf(contract, m), rlName(f.settleTbl), rlDateLit(d), kRlLastFirst),
                     &settled))
            return 0;
        QList<RlPosting> again;
        const QString after = settled.found ? QStringLiteral(" and ") + rlFromPos(settled.date, settled.order, false) : QString();
        if (!rlCollect(f, contract, {m}, after, nullptr, &again)
            || !RebuildLedgerAfter(nFamily, contract, settled.found ? QStringLiteral("settle") : QString(), {m}, pHooker)
            || !rlRepost(nFamily, again, pHooker))
            return 0;
    }
    // a removed bill's rows may have been the last ones after a settlement: nothing follows the rest
    return rlClearTailNextDates(f, contract, materials, QString(), pHooker);
}

namespace {

// Removes the rows of a batch or return bill that end their materials' ledgers by undoing what
// posting them did: their rows, the surplus their returns took from batches and settlement rows,
// the next date of the rows before them. -1 when some row depends on them (a later row, a return
// they closed, a settlement mark, a settlement surplus that may have been cut at 0): the caller
// posts the materials again instead.
int rlUndoTailRows(const RlFamily &f, const QString &kind, const QString &billId, const QString &contract,
                   const QList<RentBillRow> &rows, const QStringList &detIds, CKpDOHooker *h)
{
    const QString L = rlName(f.ledger);
    QStringList mats;
    for (const RentBillRow &r : rows)
        if (!mats.contains(r.mtrlName))
            mats << r.mtrlName;
    const QString gone = QStringLiteral("billId=%1 and tblName=%2 and billDetId in (%3)")
                             .arg(rlStr(billId), rlStr(kind), rlQuotedList(detIds));
    const QString goneB = QStringLiteral("b.billId=%1 and b.tblName=%2 and b.billDetId in (%3)")
                              .arg(rlStr(billId), rlStr(kind), rlQuotedList(detIds));
    const QString goneA = QStringLiteral("a.billId=%1 and a.tblName=%2 and a.billDetId in (%3)")
                              .arg(rlStr(billId), rlStr(kind), rlQuotedList(detIds));
    // a kept row after a removed one; a settled removed row, a row the removed batches closed, a
    // stop row written inside the ledger: one read
    QString v;
    bool found = false;
    if (!rlReadOne(QStringLiteral("select case when exists (select a.tblId from %1 a,%1 b where %2 and a.contractId=b.contractId and "
                                  "a.mtrlName=b.mtrlName and (a.thisDate>b.thisDate or (a.thisDate=b.thisDate and a.billOrder>b.billOrder)) "
                                  "and not (%3)) or exists (select tblId from %1 where (%4 and forSettle is not null and forSettle<>'') "
                                  "or (corrpdBillId=%5 and corrpdDetId in (%6) and contractId=%7) or (contractId=%7 and mtrlName in (%8) "
                                  "and tblName='%9' and surplusQtty is null and onrentQtty is not null and (forSettle is null or forSettle=''))) then 1 else 0 end")
                       .arg(L, goneB, goneA, gone, rlStr(billId), rlQuotedList(detIds), rlStr(contract), rlQuotedList(mats), rlName(f.stopTbl)),
                   &v, &found))
        return 0;
    if (!found || v.trimmed() != u"0")
        return -1;
    if (rlKindOf(f, kind) == RlKind::Return) {
        // per return detail: the balance before it, and what it returned
        struct Det { QString mtrl; KpMoney in, lastOn; };
        QMap<QString, Det> dets;
        {
            CKpRs rs;
            if (!rlRead(rs, QStringLiteral("select billDetId,mtrlName,inQtty,onrentQtty from %1 where %2%3").arg(L, gone, kRlOldestFirst)))
                return 0;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                Det &d = dets[rlVal(rs, 1) + u'\x1f' + rlVal(rs, 0)];
                d.mtrl = rlVal(rs, 1);
                d.in += rlDbQty(rlVal(rs, 2));
                d.lastOn = rlDbQty(rlVal(rs, 3));
            }
        }
        QMap<QString, KpMoney> back;  // per material: the returns that were taken off the settlement rows
        for (const Det &d : dets)
            if (d.lastOn + d.in > KpMoney())
                back[d.mtrl] += d.in;
        if (!back.isEmpty()) {
            QStringList bm;
            for (auto it = back.cbegin(); it != back.cend(); ++it)
                bm << it.key();
            CKpRs rs;
            if (!rlRead(rs, QStringLiteral("select mtrlName,min(surplusQtty),count(*),count(surplusQtty) from %1 where contractId=%2 and "
                                           "mtrlName in (%3) and tblName='%4' group by mtrlName")
                                .arg(L, rlStr(contract), rlQuotedList(bm), rlName(f.settleTbl))))
                return 0;
            QStringList settled;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                if (rlVal(rs, 2) != rlVal(rs, 3) || !(rlDbQty(rlVal(rs, 1)) > KpMoney()))
                    return -1;
                settled << rlVal(rs, 0);
            }
            rs.Close();
            for (const QString &m : settled)
                if (!exec(h, QStringLiteral("update %1 set surplusQtty=round(surplusQtty+(%2),4) where %3 and tblName='%4'")
                                 .arg(L, back.value(m).toString(), rlKeyOf(contract, m), rlName(f.settleTbl))))
                    return 0;
        }
        // the batches the returns closed get back what the returns took
        if (!exec(h, QStringLiteral("update %1 set surplusQtty=round(surplusQtty+(select sum(b.inQtty) from %1 b where %2 and "
                                    "b.contractId=%1.contractId and b.mtrlName=%1.mtrlName and b.corrpdBillId=%1.billId and "
                                    "b.corrpdDetId=%1.billDetId),4) where tblName='%3' and tblId in (select a.tblId from %1 a,%1 b "
                                    "where %2 and b.corrpdBillId is not null and a.contractId=b.contractId and a.mtrlName=b.mtrlName "
                                    "and a.billId=b.corrpdBillId and a.billDetId=b.corrpdDetId and a.tblName='%3')")
                         .arg(L, goneB, rlName(f.batchTbl))))
            return 0;
    }
    // the rows before the removed ones were given the removed rows' dates: the last row and the last
    // movement that stay, found by position from each removed row (nothing stays after one)
    QString from;
    bool bounded = true;
    for (const RentBillRow &r : rows) {
        bounded = bounded && !r.date.isEmpty();
        if (from.isEmpty() || r.date < from)
            from = r.date;
    }
    const QString before = QStringLiteral("b.contractId=a.contractId and b.mtrlName=a.mtrlName and b.thisDate<=a.thisDate and "
                                          "(b.thisDate<a.thisDate or b.billOrder<a.billOrder) and not (") + goneB + u')';
    auto previous = [&](const QString &extra) {
        return QStringLiteral("select (select top 1 b.tblId from ") + L + QStringLiteral(" b where ") + before + extra
               + QStringLiteral(" order by b.thisDate desc,b.billOrder desc,b.tblId desc) from ") + L + QStringLiteral(" a where ") + goneA;
    };
    if (!exec(h, QStringLiteral("update ") + L + QStringLiteral(" set nextDate=NULL where ")
                     + (bounded ? QStringLiteral("nextDate>=") + rlDateLit(from) : QStringLiteral("nextDate is not null"))
                     + QStringLiteral(" and tblId in (") + previous(QString()) + QStringLiteral(" union all ")
                     + previous(QStringLiteral(" and b.tblName in ('") + rlName(f.batchTbl) + QStringLiteral("','") + rlName(f.returnTbl)
                                + QStringLiteral("')"))
                     + u')'))
        return 0;
    return exec(h, QStringLiteral("delete from %1 where %2").arg(L, gone));
}

}  // namespace

namespace {

// Posts the rows of a batch or return bill dated d, with its materials' states read before.
int rlPostMoves(int nFamily, RlKind k, const QString &billTbl, const QString &billType, const QString &billId,
                const QString &d, const QList<RentBillRow> &rows, QHash<QString, RlState> &states, int markers,
                CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    const QString contract = rows.first().contract;
    if (markers > 0) {
        QStringList mats;
        for (const RentBillRow &r : rows)
            if (!mats.contains(r.mtrlName))
                mats << r.mtrlName;
        if (!StopBillMaterials(nFamily, d, contract, rows, pHooker) || !rlReadStates(f, k, contract, d, mats, &states, nullptr))
            return 0;
    }
    if (k == RlKind::Batch) {
        bool done = false;
        if (!rlAppendBatches(f, billTbl, billType, billId, contract, d, rows, states, &done, pHooker))
            return 0;
        if (done)
            return 1;
    }
    QStringList rebuild;
    for (const RentBillRow &r : rows) {
        // a material's state holds for its first row only
        RlState st;
        const bool pre = r.contract == contract && states.contains(r.mtrlName);
        if (pre)
            st = states.take(r.mtrlName);
        RlLast last = st.last;
        if (!pre && !rlReadLast(f, r.contract, r.mtrlName, QString(), &last))
            return 0;
        const bool later = last.found && last.date > d;
        int ok;
        if (later) {
            ok = InsertLedgerRow(nFamily, billTbl, d, billType, billId, QString(), r.detId, r.contract, r.mtrlId,
                                 r.mtrlName, r.spec, r.retPiece, r.retQtty, r.batchPiece, r.batchQtty, rlDefaultArray(), pHooker);
            if (!rebuild.contains(r.mtrlName))
                rebuild << r.mtrlName;
        } else {
            ok = rlAppendMove(nFamily, billTbl, d, billType, billId, r.detId, r.contract, r.mtrlId, r.mtrlName, r.spec,
                              r.retPiece, r.retQtty, r.batchPiece, r.batchQtty, last, pHooker, pre ? &st : nullptr);
        }
        if (!ok)
            return 0;
    }
    if (rebuild.isEmpty())
        return 1;
    return PostInsideLedger(nFamily, billTbl, d, billType, billId, QString(), QString(), contract, QString(), QString(),
                            QString(), QString(), QString(), QString(), QString(), rebuild, pHooker);
}

}  // namespace

int PostRentBill(int nFamily, const QString &billTbl, const QString &billType, const QString &billId,
                 const QString &detIds, const QString &date, const QString &billOrder, const QString &detKeyCol,
                 const QString &mode, CKpDOHooker *pHooker)
{
    const RlFamily &f = rlFam(nFamily);
    const RlKind k = rlKindOf(f, billTbl);
    if (k == RlKind::None)
        return 0;
    const bool del = mode.compare(QLatin1String("del"), Qt::CaseInsensitive) == 0;
    if (!billOrder.trimmed().isEmpty() && !isIntText(billOrder))
        return 0;

    // detail filter
    QString filter;
    const QStringList ids = rlSplitIds(detIds);
    if (!ids.isEmpty()) {
        if (k == RlKind::Batch) {
            const bool ints = std::all_of(ids.begin(), ids.end(), [](const QString &s) { return isIntText(s); });
            filter = QStringLiteral(" and %1 in (%2)").arg(detKeyCol.isEmpty() ? rlName(f.batchDetKey) : detKeyCol,
                                                          ints ? ids.join(u',') : rlQuotedList(ids));
            static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
            if (!ident.match(detKeyCol.isEmpty() ? rlName(f.batchDetKey) : detKeyCol).hasMatch())
                return 0;
        } else if (k == RlKind::Return) {
            const bool sol = detKeyCol.compare(QLatin1String(f.solDetKey), Qt::CaseInsensitive) == 0;
            QStringList keys;
            for (const QString &id : ids)
                keys << rlStr(sol ? QStringLiteral("det-") + id : id);
            filter = QStringLiteral(" and detId in (%1)").arg(keys.join(u','));
        }
    }

    if (!del && k == RlKind::Batch) {
        QString d;
        const bool badDate = !date.trimmed().isEmpty() && !rlDay(date, &d);
        QList<RentBillRow> rows;
        QHash<QString, RlState> states;
        int markers = 0;
        if (!rlReadBillStates(f, billId, filter, d, &rows, &states, &markers))
            return 0;
        if (rows.isEmpty())
            return 1;
        if (badDate)
            return 0;
        if (d.isEmpty())
            d = rows.first().date;
        if (d.isEmpty())
            return 0;
        return rlPostMoves(nFamily, k, billTbl, billType, billId, d, rows, states, markers, pHooker);
    }

    // the bill's rows
    QString sql;
    switch (k) {
    case RlKind::Batch:
        sql = QStringLiteral("select %1,%2,%3,materialInfoId,materialName,spec,%4,%5,0,0 from %6 where %7=?%8")
                  .arg(rlName(f.contractCol), rlName(f.batchDate), rlName(f.batchDetKey), rlName(f.batchPiece), rlName(f.batchQtty),
                       rlName(f.batchView), rlName(f.batchBill), filter);
        break;
    case RlKind::Return:
        sql = QStringLiteral("select contractId,billDate,detId,mtrlId,mtrlName,spec,batchPiece,batchQtty,retPiece,retQtty from "
                             "(select %1 as contractId,%2 as billDate,cstr(%3) as detId,materialInfoId as mtrlId,"
                             "materialName as mtrlName,spec,0 as batchPiece,0 as batchQtty,%4 as retPiece,%5 as retQtty "
                             "from %7 where %6=? union all select %1,%2,'det-'+cstr(%8),dmMtrlId,dmMtrlName,dmMtrlSpec,0,0,dmPiece,dmQtty "
                             "from %9 where isLost='是' and %6=?) u where 1=1%10")
                  .arg(rlName(f.contractCol), rlName(f.returnDate), rlName(f.returnDetKey), rlName(f.returnPiece), rlName(f.returnQtty),
                       rlName(f.returnBill), rlName(f.returnView), rlName(f.solDetKey), rlName(f.solView))
                  .arg(filter);
        break;
    case RlKind::Settle:
        sql = QStringLiteral("select %1,endDate from %2 where %3=?").arg(rlName(f.contractCol), rlName(f.settleTbl), rlName(f.settleKey));
        break;
    default:
        sql = QStringLiteral("select %1 from %2 where %3=?").arg(rlName(f.contractCol), rlName(f.stopTbl), rlName(f.stopKey));
        break;
    }
    QList<RentBillRow> rows;
    {
        RlSql stmt(sql);
        stmt.str(billId);
        if (k == RlKind::Return)
            stmt.str(billId);
        RlRows rs;
        if (!rs.read(stmt))
            return 0;
        for (; !rs.eof(); rs.next()) {
            RentBillRow r;
            r.contract = rlVal(rs, 0);
            if (k == RlKind::Stop) {
                rows << r;
                continue;
            }
            const QString dt = rlVal(rs, 1);
            if (!dt.isEmpty() && !rlDay(dt, &r.date))
                return 0;
            if (k == RlKind::Settle) {
                rows << r;
                continue;
            }
            if (!rlReadLine(rs, 2, billId, &r))
                return 0;
            rows << r;
        }
    }
    if (rows.isEmpty())
        return 1;
    const QString contract = rows.first().contract;
    QString d;
    if (!date.trimmed().isEmpty() && !rlDay(date, &d))
        return 0;

    if (del) {
        if (k == RlKind::Settle || k == RlKind::Stop)
            return RemoveBillRows(nFamily, billTbl, billId, QString(), pHooker);
        QStringList readIds;
        for (const RentBillRow &r : rows)
            readIds << r.detId;
        const int undone = rlUndoTailRows(f, billTbl, billId, contract, rows, readIds, pHooker);
        if (undone >= 0)
            return undone;
        if (!RemoveBillRows(nFamily, billTbl, billId, rlQuotedList(readIds), pHooker))
            return 0;
        QStringList done;
        for (const RentBillRow &r : rows) {
            if (done.contains(r.mtrlName))
                continue;
            done << r.mtrlName;
            const QString billDate = r.date.isEmpty() ? d : r.date;
            if (billDate.isEmpty() || !RepostRentMaterials(nFamily, r.contract, {r.mtrlName}, billDate, pHooker))
                return 0;
        }
        return 1;
    }

    if (k == RlKind::Settle || k == RlKind::Stop) {
        if (d.isEmpty() && !rows.first().date.isEmpty())
            d = rows.first().date;
        if (d.isEmpty())
            return 0;
        const bool stop = k == RlKind::Stop;
        QStringList materials;
        {
            CKpRs rs;
            if (!rlRead(rs, QStringLiteral("select distinct mtrlName from %1 where contractId=%2 and %3 order by mtrlName")
                              .arg(rlName(f.ledger), rlStr(contract), rlMovements(f))))
                return 0;
            for (; !rs.IsEOF(); rs.MoveNext())
                materials << rlVal(rs, 0);
        }
        QStringList inside, append;
        for (const QString &m : materials) {
            QString v;
            bool before = false, later = false;
            if (!rlReadOne(QStringLiteral("select top 1 onrentQtty from %1 where %2 and %3 and thisDate<=%4%5")
                             .arg(rlName(f.ledger), rlKeyOf(contract, m), rlMovements(f), rlDateLit(d), kRlLastFirst),
                         &v, &before))
                return 0;
            if (!before || (stop && rlDbQty(v).isZero()))
                continue;
            if (!rlReadOne(QStringLiteral("select top 1 onrentQtty from %1 where %2 and %3 and thisDate>%4%5")
                             .arg(rlName(f.ledger), rlKeyOf(contract, m), rlMovements(f), rlDateLit(d), kRlLastFirst),
                         &v, &later))
                return 0;
            if (later && !(stop && rlDbQty(v).isZero()))
                inside << m;
            else
                append << m;
        }
        const QString zero = QStringLiteral("0");
        for (const QString &m : inside) {
            const int ok = stop ? PostInsideLedger(nFamily, billTbl, d, billType, billId, billOrder, QString(), contract,
                                                   QString(), m, QString(), zero, zero, zero, zero, {}, pHooker)
                                : InsertLedgerRow(nFamily, billTbl, d, billType, billId, QString(), QString(), contract,
                                                  QString(), m, QString(), zero, zero, zero, zero, rlDefaultArray(), pHooker);
            if (!ok)
                return 0;
        }
        if (!stop && !inside.isEmpty()
            && !PostInsideLedger(nFamily, billTbl, d, billType, billId, QString(), QString(), contract, QString(),
                                 QString(), QString(), zero, zero, zero, zero, inside, pHooker))
            return 0;
        for (const QString &m : append)
            if (!AppendLedgerRow(nFamily, billTbl, d, billType, billId, billOrder, QString(), contract, QString(), m,
                                 QString(), zero, zero, zero, zero, pHooker))
                return 0;
        if (!stop)
            return 1;
        return exec(pHooker, QStringLiteral("insert into %1 (tblName,thisDate,billOrder,billType,billId,contractId) values (%2,%3,%4,%5,%6,%7)")
                                 .arg(rlName(f.ledger), rlStr(billTbl), rlDateLit(d), QString::number(billOrder.trimmed().toInt()),
                                      rlStr(billType), rlStr(billId), rlStr(contract)));
    }

    if (d.isEmpty())
        d = rows.first().date;
    if (d.isEmpty())
        return 0;
    QStringList mats;
    for (const RentBillRow &r : rows)
        if (!mats.contains(r.mtrlName))
            mats << r.mtrlName;
    QHash<QString, RlState> states;
    int markers = 0;
    if (!rlReadStates(f, k, contract, d, mats, &states, &markers))
        return 0;
    return rlPostMoves(nFamily, k, billTbl, billType, billId, d, rows, states, markers, pHooker);
}
