// Errors and materialised rows of the database layer.
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <functional>

enum class DbEngine { Sqlite = 0, Postgres = 1 };

// One failed database call: the engine's message, its native code, the statement.
struct DbError
{
    QString message;
    int nativeCode = 0;      // SQLite result code; PostgreSQL: 0 (see sqlState)
    QString sqlState;        // PostgreSQL SQLSTATE, empty for SQLite
    QString statement;       // the statement as the engine received it
    QString source;          // "SQLite" or "PostgreSQL"
    QString codeText;        // the engine's text for the code
    bool connectionLost = false;
    bool interrupted = false;   // stopped by DbInterrupter::interrupt, no fault of the statement
    bool isSet() const { return !message.isEmpty() || nativeCode != 0; }
    void clear() { *this = DbError(); }
};

enum class DbType { Null, Integer, Real, Numeric, Text, DateTime, Blob, Bool };

// Rows of a query, read into memory; a cursor moves over them.
class DbRows
{
public:
    void setColumns(const QStringList &names, const QVector<DbType> &types);
    // A sink takes each row as it is read instead of the rows keeping it (readers call rowDone()
    // after filling a row); its false asks the reader to stop, the query then ends without error.
    // clear() keeps the sink.
    using RowSink = std::function<bool(QVector<QVariant> &&row)>;
    void setRowSink(RowSink sink) { m_sink = std::move(sink); }
    // Asked once the statement counts as running (an interrupt from then on reaches it): true stops it
    // before it starts, as an interrupt would. For a stop flag set by another thread before that
    // thread interrupts the connection. clear() keeps it.
    void setStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }
    // At most n rows are kept (0: all); the reader stops there and the query ends without error.
    // clear() keeps it.
    void setRowLimit(int n) { m_limit = n; }
    bool atRowLimit() const { return m_limit > 0 && m_count >= m_limit; }
    bool stopAsked() const { return m_stopCheck && m_stopCheck(); }
    // A sink is set: readers may hand rows over while the engine still reads.
    bool hasRowSink() const { return bool(m_sink); }
    bool rowDone()
    {
        if (!m_sink)
            return !atRowLimit();
        // the sink reads the row in place or takes it (appendRow makes the buffer anew then)
        return m_sink(std::move(m_cells));
    }
    // Appends a row of columnCount() values and gives it to fill.
    QVariant *appendRow()
    {
        if (m_sink) {
            m_cells.fill(QVariant(), m_names.size());
            return m_cells.data();
        }
        const qsizetype need = m_cells.size() + m_names.size();
        if (need > m_cells.capacity())
            m_cells.reserve(std::max<qsizetype>(need, m_cells.capacity() * 2));
        m_cells.resize(need);
        ++m_count;
        return m_cells.data() + m_cells.size() - m_names.size();
    }
    void clear();

    int columnCount() const { return m_names.size(); }
    int rowCount() const { return m_count; }
    QString columnName(int i) const { return m_names.value(i); }
    DbType columnType(int i) const { return m_types.value(i, DbType::Null); }
    int columnIndex(const QString &name) const;   // without regard to case; -1 when absent

    void moveFirst() { m_pos = 0; }
    void moveLast() { m_pos = m_count - 1; }
    void moveNext() { if (m_pos < m_count) ++m_pos; }
    void movePrev() { if (m_pos >= 0) --m_pos; }
    bool isEOF() const { return m_count == 0 || m_pos >= m_count; }
    bool isBOF() const { return m_count == 0 || m_pos < 0; }
    bool hasRow() const { return m_pos >= 0 && m_pos < m_count; }
    int position() const { return m_pos; }

    // Current row; an invalid QVariant for a bad index or no current row.
    QVariant value(int col) const;
    QVariant value(const QString &name) const { return value(columnIndex(name)); }
    bool isNull(int col) const { return !hasRow() || col < 0 || col >= columnCount() || cell(col).isNull(); }
    // The type of the current row's value (SQLite types values, not columns).
    DbType valueType(int col) const;

private:
    QStringList m_names;
    QVector<DbType> m_types;
    // lower-case names to columns, made at the first look-up by name (most reads go by position)
    mutable QHash<QString, int> m_index;
    mutable bool m_indexed = false;
    const QVariant &cell(int col) const { return m_cells[qsizetype(m_pos) * m_names.size() + col]; }
    QVector<QVariant> m_cells;   // row after row
    int m_count = 0;
    int m_pos = 0;
    int m_limit = 0;
    RowSink m_sink;
    std::function<bool()> m_stopCheck;
};
