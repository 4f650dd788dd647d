#include "core/data/BoundStmt.h"

#include <QHash>

#include <cstring>

void CKpBoundStmt::clear()
{
    // a statement used again keeps its buffers, unless a long value made them large
    constexpr qsizetype kKept = 1 << 16;
    if (m_values.capacity() > kKept)
        m_values = QString();
    if (m_lifted.shape.capacity() > kKept)
        m_lifted.shape = QString();
    m_lifted.shape.resize(0);
    m_values.resize(0);
    m_lifted.values.clear();
    m_lifted.sql = QStringView();
    m_marks.clear();
    m_plain = false;
}

CKpBoundStmt &CKpBoundStmt::sql(QStringView fixed)
{
    m_lifted.shape += fixed;
    return *this;
}

CKpBoundStmt &CKpBoundStmt::text(QStringView value)
{
    m_marks.push_back(Mark{m_lifted.shape.size(), true});
    m_lifted.shape += u'?';
    DbDialect::LiftedValue &v = m_lifted.values.emplace_back();
    v.kind = 't';
    v.pos = m_values.size();
    v.len = value.size();
    m_values += value;
    return *this;
}

CKpBoundStmt &CKpBoundStmt::number(QStringView literal)
{
    if (literal.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        m_lifted.shape += literal;  // a word: the lifting leaves it in the text
        return *this;
    }
    // a sign stays in the text as an operator before the number
    const qsizetype sign = literal.startsWith(u'-') || literal.startsWith(u'+') ? 1 : 0;
    const QStringView digits = literal.sliced(sign);
    bool numeric = !digits.isEmpty();
    for (QChar c : digits)
        numeric = numeric && (c == u'.' || (c >= u'0' && c <= u'9'));
    // where the lifting's scan would not start the number where it is written, the text goes whole
    if (!numeric || (digits.startsWith(u'.') && (digits.size() < 2 || !digits[1].isDigit()))) {
        m_plain = true;
        m_lifted.shape += literal;
        return *this;
    }
    DbDialect::LiftedValue v;
    if (!DbDialect::liftNumberLiteral(digits, &v)) {
        m_lifted.shape += literal;  // a form the lifting leaves in the text
        return *this;
    }
    m_lifted.shape += literal.first(sign);
    m_marks.push_back(Mark{m_lifted.shape.size(), false});
    m_lifted.shape += u'?';
    v.pos = m_values.size();
    v.len = digits.size();
    m_values += digits;
    m_lifted.values.push_back(v);
    return *this;
}

QString CKpBoundStmt::statement() const
{
    const QString &shape = m_lifted.shape;
    // the exact length first: each value for its "?", a text's quotes doubled and enclosed
    qsizetype size = shape.size();
    for (size_t i = 0; i < m_marks.size(); ++i) {
        const DbDialect::LiftedValue &v = m_lifted.values[i];
        size += v.len - 1;
        if (m_marks[i].text)
            size += 2 + QStringView(m_values).sliced(v.pos, v.len).count(u'\'');
    }
    QString out(size, Qt::Uninitialized);
    QChar *d = out.data();
    const QChar *sh = shape.constData();
    const QChar *vals = m_values.constData();
    qsizetype from = 0;
    for (size_t i = 0; i < m_marks.size(); ++i) {
        const Mark &m = m_marks[i];
        const DbDialect::LiftedValue &v = m_lifted.values[i];
        memcpy(d, sh + from, size_t(m.at - from) * sizeof(QChar));
        d += m.at - from;
        if (m.text) {
            *d++ = u'\'';
            for (qsizetype k = v.pos; k < v.pos + v.len; ++k) {
                *d++ = vals[k];
                if (vals[k] == u'\'')
                    *d++ = vals[k];
            }
            *d++ = u'\'';
        } else {
            memcpy(d, vals + v.pos, size_t(v.len) * sizeof(QChar));
            d += v.len;
        }
        from = m.at + 1;
    }
    memcpy(d, sh + from, size_t(shape.size() - from) * sizeof(QChar));
    return out;
}

const DbDialect::LiftedStatement *CKpBoundStmt::lifted() const
{
    if (m_plain || m_marks.empty())
        return nullptr;
    // Whether the lifting of the statement written out gives this shape: the fixed text with an empty
    // text for each text value and 0 for each number, lifted once per shape.
    thread_local QHash<QString, bool> checked;
    auto it = checked.constFind(m_lifted.shape);
    if (it == checked.constEnd()) {
        const QString &shape = m_lifted.shape;
        QString probe;
        qsizetype from = 0;
        for (const Mark &m : m_marks) {
            probe += QStringView(shape).sliced(from, m.at - from);
            probe += m.text ? QLatin1String("''") : QLatin1String("0");
            from = m.at + 1;
        }
        probe += QStringView(shape).sliced(from);
        DbDialect::LiftedStatement p;
        bool same = DbDialect::liftLiterals(probe, &p) && p.shape == shape && p.values.size() == m_marks.size();
        for (size_t i = 0; same && i < m_marks.size(); ++i)
            same = p.values[i].kind == (m_marks[i].text ? 't' : 'i');
        if (checked.size() >= 4096)
            checked.clear();
        it = checked.insert(shape, same);
    }
    if (!*it)
        return nullptr;
    m_lifted.sql = m_values;
    return &m_lifted;
}
