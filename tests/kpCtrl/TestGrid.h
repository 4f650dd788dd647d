// A grid that shows its stores and records the calls of its virtual operations.
#pragma once
#include "kpCtrl/KpGridCtrl.h"

#include <QStringList>

// Makes stores and helpers of the grid reachable for tests, and writes overridden callbacks as
// text lines into calls, in the order they happen.
class TestGrid : public CKpGridCtrl
{
public:
    using CKpGridCtrl::FindCell;
    using CKpGridCtrl::m_arrBuckets;
    using CKpGridCtrl::m_arrCols;
    using CKpGridCtrl::m_arrTexts;
    using CKpGridCtrl::m_bColsOverflow;
    using CKpGridCtrl::m_bRowsOverflow;
    using CKpGridCtrl::OnKeyDown;

    QStringList calls;
    // The answer OnCellBlur gives: 1 lets the grid leave the cell, 0 keeps it current.
    int blurAnswer = 1;

    void OnDblClickCell(unsigned long r, unsigned long c) override
    {
        calls << QString("dbl %1,%2").arg(r).arg(c);
    }
    void OnRClickCell(unsigned long r, unsigned long c) override
    {
        calls << QString("rclick %1,%2").arg(r).arg(c);
    }
    int OnCellBlur(unsigned long r, unsigned long c, QString text) override
    {
        calls << QString("blur %1,%2 %3").arg(r).arg(c).arg(text);
        return blurAnswer;
    }
    void OnCellSelChange(unsigned long r, unsigned long c, int sel) override
    {
        calls << QString("sel %1,%2 %3").arg(r).arg(c).arg(sel);
    }

    QString text(unsigned long r, unsigned long c) const
    {
        // Drops the result code of GetCellText; a test that needs it has to call that directly.
        QString s;
        GetCellText(r, c, s);
        return s;
    }
};
