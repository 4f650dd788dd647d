// The rent settlement of a contract for one period: the sheet's rows by one of the four methods, the
// surcharge and compensation tables, the stop amount and the final line, computed from the rent
// ledger and the settlement's daily prices. The sheet page draws these rows (screen and paper) and
// the settlement view stores these totals: one pass of one code.
#pragma once
#include "app/KpMoney.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the settlement view hands over.
struct RentSettleInput
{
    int family = 0;             // 0 rent-in, 1 rent-out
    QString contract;           // the contract id
    QString project, provider;  // for the header
    QString dayCountType;       // "算头算尾", "算头不算尾", "算尾不算头", "头尾都不算"
    QString beginDate, endDate; // "yyyy-MM-dd"
    QString settleId = QStringLiteral("new");
    int method = 0;             // 0 日累计法, 1 日租金累计法, 2 上下统筹法, 3 直接计算法
    bool subtotals = true, surcharges = true, solatium = true, negatives = false;
    QString prevEndDate = QStringLiteral("1945-10-01"); // lower bound of the stops read
};

enum class RentSheetRowKind {
    Material,    // a material's name over the first columns
    Data,        // one row of the method
    Subtotal,    // "<material>小计" and the values
    Total,       // "应付租金合计：…", also a detail table's total
    Blank,       // the empty line before a detail table
    DetailHead,  // a detail table's captions
    DetailRow,   // a surcharge or compensation row
    Final        // the final line
};

struct RentSheetRow
{
    RentSheetRowKind kind;
    QStringList cells; // the cells as drawn ("%.4f" amounts); a total or final row holds its text only
};

struct RentSettleSheet
{
    QList<RentSheetRow> rows;
    KpMoney rent, surcharge, solatium; // rounded as the rows show them
    double stop = 0;                    // summed from unrounded products
    bool validMode = true;              // the day-count mode is one of the four
    bool validPeriod = true;            // the end date is not before the begin date
    QString finalLine;
    // rent + surcharges + compensation - stop, as the final line states it
    double payable() const { return surcharge.toDouble() + rent.toDouble() + solatium.toDouble() - stop; }
    // the lines the sheet draws (rows beyond the header)
    int lines() const { return int(rows.size()); }
};

class RentSettleCalc
{
public:
    static const QStringList &methods();   // the four method names in index order
    static const QStringList &dayModes();  // the four day-count modes
    // The sheet of the period. A mode that is none of the four gives a sheet without rows and
    // validMode false; an end date before the begin date gives no figures and validPeriod false.
    static RentSettleSheet compute(const RentSettleInput &in);
    // The stop amount alone (the view's save calls it before it writes the settlement).
    static double stopAmount(const RentSettleInput &in);
    // The sub-query over the family's ledger with the effective dates of the mode; empty for an
    // unknown mode.
    static QString settleSource(const RentSettleInput &in);
};
