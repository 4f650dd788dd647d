/*
 * Packs the cell texts of list rows into shared blocks, so that a row is only a block reference, a
 * start index and a count. AlcStore sizes a row first, lets room() pick or create the tail block,
 * then appends the texts; AlcCells reads them back through the block's bounds. Changing a row
 * appends a new copy and repoints the row, since texts already in a block stay as they are.
 * AlcTextList is separate and keeps its changes in a hash beside its buffer.
 */
#include "core/lists/AdvListRows.h"

#include <algorithm>

namespace {
// The largest room of a block (64 KB of text); a longer row gets a block of its own size.
constexpr quint32 kAlcBlockChars = 32768;

// cell 0 as a row number: digits without a leading zero, 1 to 999,999,999; 0 otherwise
qint32 alcRowNumberOf(const QString &t)
{
    // Nine digits fit in qint32, and refusing a leading zero lets view() rebuild exactly the same
    // text from the number.
    if (t.isEmpty() || t.size() > 9 || t[0] == u'0')
        return 0;
    qint32 v = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return 0;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}
} // namespace

AlcBlock::AlcBlock(quint32 chars, quint32 texts)
    : text(new char16_t[std::max<quint32>(chars, 1)]), bounds(new quint32[texts + 1]), textRoom(chars), boundRoom(texts)
{
    bounds[0] = 0;
}

void AlcBlock::add(QStringView t)
{
    // There is no room check here: the caller must have passed fits() or room() for the whole row.
    const quint32 at = bounds[count];
    std::copy(t.utf16(), t.utf16() + t.size(), text.get() + at);
    bounds[count + 1] = at + quint32(t.size());
    ++count;
}

QStringView AlcCells::view(int col, AlcNumText &num) const
{
    if (col < 0 || col >= count)
        return {};
    if (col == 0 && number > 0) {
        // Digits are written backwards from the end of num: 305 stores 5, 0, 3 and the view starts
        // at the 3. The view points into num, so num must outlive it.
        char16_t *end = num.d + std::size(num.d);
        char16_t *p = end;
        for (qint32 v = number; v; v /= 10)
            *--p = char16_t(u'0' + v % 10);
        return QStringView(p, end - p);
    }
    return block->at(first + quint32(col));
}

QString AlcCells::value(int col) const
{
    AlcNumText num;
    const QStringView v = view(col, num);
    return v.isEmpty() ? QString() : v.toString();
}

bool AlcCells::isText(int col, QStringView t) const
{
    AlcNumText num;
    return view(col, num) == t;
}

qsizetype AlcCells::chars() const
{
    return count ? qsizetype(block->bounds[first + quint32(count)] - block->bounds[first]) : 0;
}

QStringList AlcCells::list() const
{
    QStringList out;
    out.reserve(count);
    for (int c = 0; c < count; ++c)
        out << value(c);
    return out;
}

AlcBlock &AlcStore::room(qsizetype chars, qsizetype texts)
{
    if (m_tail && m_tail->fits(chars, texts))
        return *m_tail;
    // With m_nextChars at 1024, a row of 5000 characters gets a block of 5000 characters and 625
    // texts.
    const quint32 room = std::max<quint32>(m_nextChars, quint32(chars));
    // about one text in eight characters
    m_tail = AlcBlockRef(new AlcBlock(room, std::max<quint32>(room / 8, quint32(texts))));
    m_nextChars = std::min(m_nextChars * 2, kAlcBlockChars);
    return *m_tail;
}

AlcCells AlcStore::add(const QStringList &cells, const QString *id)
{
    AlcCells r;
    r.count = int(cells.size());
    if (cells.isEmpty() && !id)
        return r;
    r.number = alcRowNumberOf(cells.value(0));
    qsizetype chars = id ? id->size() : 0;
    for (int i = r.number ? 1 : 0; i < cells.size(); ++i)
        chars += cells[i].size();
    AlcBlock &b = room(chars, cells.size() + (id ? 1 : 0));
    // Taken after room(), which may have replaced m_tail.
    r.block = m_tail;
    r.first = b.count;
    // A numbered cell 0 still takes an empty slot, so that first + col stays right: "12", "ab"
    // with ID "x7" stores "", "ab", "x7".
    for (int i = 0; i < cells.size(); ++i)
        b.add(i == 0 && r.number ? QStringView() : QStringView(cells[i]));
    if (id)
        b.add(*id);
    return r;
}

void AlcStore::set(AlcCells &row, int col, QStringView text)
{
    QStringList cells = row.list();
    while (cells.size() <= col)
        cells << QString();
    cells[col] = text.toString();
    assign(row, cells);
}

// The new row is added without an ID, so idOf() must not be used on it afterwards.
void AlcStore::assign(AlcCells &row, const QStringList &cells)
{
    m_garbage += row.chars();
    row = add(cells);
}

AlcCells AlcStore::copy(const AlcCells &row)
{
    AlcCells r;
    r.count = row.count;
    r.number = row.number;
    if (!row.count)
        return r;
    AlcBlock &b = room(row.chars(), row.count);
    r.block = m_tail;
    r.first = b.count;
    for (int c = 0; c < row.count; ++c)
        b.add(row.block->at(row.first + quint32(c)));
    return r;
}

void AlcTextList::clear()
{
    m_text.clear();
    m_ends.clear();
    m_changed.clear();
}

void AlcTextList::append(QStringView t)
{
    m_text.insert(m_text.end(), t.utf16(), t.utf16() + t.size());
    m_ends.push_back(quint32(m_text.size()));
}

QString AlcTextList::value(int i) const
{
    if (i < 0 || i >= size())
        return QString();
    if (!m_changed.isEmpty())
        if (auto it = m_changed.constFind(i); it != m_changed.constEnd())
            return *it;
    // m_ends holds end offsets: after "ab" and "cde" it is 2, 5, so entry 1 runs from 2 to 5.
    const quint32 from = i ? m_ends[size_t(i) - 1] : 0;
    if (from == m_ends[size_t(i)])
        return QString();
    return QString(reinterpret_cast<const QChar *>(m_text.data() + from), qsizetype(m_ends[size_t(i)] - from));
}

void AlcTextList::set(int i, const QString &t)
{
    if (i >= 0 && i < size())
        m_changed.insert(i, t);
}
