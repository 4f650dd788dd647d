// The rows of a statement as "a|b|c" texts, the values as stored.
#pragma once

#include "core/data/KpRs.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace kp::test {

// Through the agent given (the global one when null); a failing statement fails the test.
inline QStringList rowTexts(const QString &sql, CDataAgent *agent = nullptr)
{
    CKpRs rs;
    QStringList out;
    EXPECT_TRUE(agent ? rs.GetRs(agent, sql) : rs.GetRs(sql)) << qPrintable(sql);
    for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext()) {
        QStringList cells;
        for (int i = 0; i < rs.GetFldCount(); ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
            cells << v;
        }
        out << cells.join(u'|');
    }
    return out;
}

} // namespace kp::test
