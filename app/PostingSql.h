// Statements of the postings with their values apart: bound to the prepared form that the SQLite
// connection keeps by the statement's text, or written into the text as literals where the text is
// what is wanted (the sync journal keeps the texts it sends to the other sites; PostgreSQL prepares
// the literals' lifted shape itself and sends the writes of a transaction ahead).
#pragma once
#include "app/KpMoney.h"
#include "platform/db/DbTypes.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class CKpDOHooker;

namespace kppost {

// Whether a posting's statements bind their values: SQLite without the sync journal. Asked once a
// posting (the agent reads its connection settings).
bool BindsValues();

// `?` in the shape marks each value, in order. A value is bound as the literal lifter binds the same
// literal (a text; an amount as an integer when whole, else a decimal), so the engine stores and
// compares what the statement's text gave it.
class KpSql
{
public:
    KpSql(const QString &shape, bool bound) : m_shape(shape), m_bound(bound) {}
    // A text, between single quotes in the text form.
    KpSql &text(const QString &v);
    // An amount, written as KpMoney::toString().
    KpSql &money(KpMoney v);
    KpSql &integer(qint64 v);
    // A number written as `literal` (digits, one point at most, a leading minus).
    KpSql &number(const QString &literal);
    // The statement with its values as literals.
    QString literal() const;
    // A changing statement through the hooker with the journal flag (as exec).
    int exec(CKpDOHooker *h) const;
    // A query into rows (firstOnly: its first row); false when it failed.
    bool read(DbRows *rows, bool firstOnly = false) const;

private:
    QString m_shape;
    bool m_bound;
    QVariantList m_values;
    QStringList m_literals;
};

// Column i of the current row as CKpRs gives it (empty for NULL).
QString cell(const DbRows &rows, int i);

}  // namespace kppost
