// The list's cell texts kept in few allocations: the texts of many rows back to back in blocks.
#pragma once
#include <QHash>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

// Texts back to back in one UTF-16 buffer of fixed room; text i runs from bounds[i] to bounds[i + 1].
// A block never moves or changes a text it holds, so rows in it can be read on one thread while the
// thread that fills it adds further texts behind them.
struct AlcBlock : QSharedData
{
    AlcBlock(quint32 chars, quint32 texts);
    AlcBlock(const AlcBlock &) = delete;
    AlcBlock &operator=(const AlcBlock &) = delete;

    bool fits(qsizetype chars, qsizetype texts) const
    {
        return qsizetype(textRoom - bounds[count]) >= chars && qsizetype(boundRoom - count) >= texts;
    }
    void add(QStringView t);
    QStringView at(quint32 i) const
    {
        return QStringView(text.get() + bounds[i], qsizetype(bounds[i + 1] - bounds[i]));
    }

    std::unique_ptr<char16_t[]> text;
    std::unique_ptr<quint32[]> bounds;
    quint32 textRoom;
    quint32 boundRoom;
    quint32 count = 0;   // texts held
};
using AlcBlockRef = QExplicitlySharedDataPointer<AlcBlock>;

// Room for a row-number text of cell 0.
struct AlcNumText
{
    char16_t d[12];
};

// A row's cells: `count` texts of a block from `first`. A row number in cell 0 is kept as the number
// (renumbering writes no text); the block's text of that cell is then not read.
struct AlcCells
{
    AlcBlockRef block;
    quint32 first = 0;
    int count = 0;
    qint32 number = 0;   // > 0: cell 0 shows this number

    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    // Cell col; empty past the end.
    QString value(int col) const;
    QStringView view(int col, AlcNumText &num) const;
    bool isText(int col, QStringView t) const;
    qsizetype chars() const;
    QStringList list() const;
};

// Where a list's rows get their texts. Rows keep their blocks alive; a block is freed with its last row.
// A store is used by one thread.
class AlcStore
{
public:
    // A row of these cells; with an ID, the ID is kept behind the cells (idOf reads it).
    AlcCells add(const QStringList &cells, const QString *id = nullptr);
    static QStringView idOf(const AlcCells &row) { return row.block->at(row.first + quint32(row.count)); }
    // Cell col of the row set to text (the row is written anew here; its old texts count as garbage).
    void set(AlcCells &row, int col, QStringView text);
    // The row written anew with these cells.
    void assign(AlcCells &row, const QStringList &cells);
    // The row's texts copied into this store.
    AlcCells copy(const AlcCells &row);
    // Characters of rows written anew since the store began.
    qsizetype garbage() const { return m_garbage; }

private:
    AlcBlock &room(qsizetype chars, qsizetype texts);
    AlcBlockRef m_tail;
    quint32 m_nextChars = 1024;   // the next block's room, doubling to a limit
    qsizetype m_garbage = 0;
};

// The row IDs of a list (by item data): one growing buffer, changed entries aside.
class AlcTextList
{
public:
    void clear();
    int size() const { return int(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    void append(QStringView t);
    QString value(int i) const;
    void set(int i, const QString &t);

private:
    std::vector<char16_t> m_text;
    std::vector<quint32> m_ends;
    QHash<int, QString> m_changed;
};
