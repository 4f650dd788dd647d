// A statement written as its fixed text and its values. It runs with the values bound as the literals
// of the same statement written out are lifted (DbDialect::liftLiterals: texts as texts, numbers as the
// engine reads them), so it shares that statement's shape, prepared form and stored values without
// being written out and read again. The text is written out only where it is needed: the sync
// journal, an error, a shape the lifting does not take.
#pragma once

#include "platform/db/dialect/LiftLiterals.h"

#include <QString>
#include <vector>

class CKpBoundStmt
{
public:
    void clear();
    // Fixed text, as written.
    CKpBoundStmt &sql(QStringView fixed);
    // A text value, written out as a quoted literal ('…' with its quotes doubled).
    CKpBoundStmt &text(QStringView value);
    // A number as written ("12", "-12.50") or the word null; a value of another form leaves the whole
    // statement to go as written.
    CKpBoundStmt &number(QStringView literal);
    bool isEmpty() const { return m_lifted.shape.isEmpty(); }
    // The statement written out.
    QString statement() const;
    // The lifted form; null when the statement goes as written (no values, a value of another form, or
    // a shape whose lifting would read it otherwise: checked once per shape and thread).
    const DbDialect::LiftedStatement *lifted() const;

private:
    struct Mark
    {
        qsizetype at;  // the value's "?" in the shape
        bool text;
    };
    mutable DbDialect::LiftedStatement m_lifted;
    QString m_values;  // the values' texts back to back: the lifted form's statement
    std::vector<Mark> m_marks;
    bool m_plain = false;
};
