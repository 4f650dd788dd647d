#include "platform/db/DbTypes.h"

void DbRows::setColumns(const QStringList &names, const QVector<DbType> &types)
{
    m_names = names;
    m_types = types;
    m_index.clear();
    m_indexed = false;
}

void DbRows::clear()
{
    m_names.clear();
    m_types.clear();
    m_index.clear();
    m_indexed = false;
    m_cells.clear();
    m_count = 0;
    m_pos = 0;
}

int DbRows::columnIndex(const QString &name) const
{
    if (!m_indexed) {
        for (int i = int(m_names.size()) - 1; i >= 0; --i)
            m_index.insert(m_names[i].toLower(), i);
        m_indexed = true;
    }
    return m_index.value(name.toLower(), -1);
}

QVariant DbRows::value(int col) const
{
    if (!hasRow() || col < 0 || col >= m_names.size())
        return QVariant();
    return cell(col);
}

DbType DbRows::valueType(int col) const
{
    if (!hasRow() || col < 0 || col >= m_names.size())
        return DbType::Null;
    const QVariant &v = cell(col);
    if (v.isNull())
        return DbType::Null;
    DbType t = m_types.value(col, DbType::Null);
    if (t == DbType::DateTime || t == DbType::Numeric || t == DbType::Bool)
        return t;
    switch (v.typeId()) {
    case QMetaType::LongLong: case QMetaType::Int: return DbType::Integer;
    case QMetaType::Double: return DbType::Real;
    case QMetaType::QByteArray: return DbType::Blob;
    default: return DbType::Text;
    }
}
