// Exact decimal amounts for the ledgers: a signed count of 1/10000 units (the scale of the
// database's money columns), parsed from and written as plain decimal texts.
#pragma once
#include <QString>
#include <QtGlobal>

class KpMoney
{
public:
    static constexpr int kScale = 4;
    static constexpr qint64 kUnit = 10000;

    KpMoney() = default;
    static KpMoney fromUnits(qint64 units) { KpMoney m; m.m_units = units; return m; }

    // A decimal text ("-12.5", "+3", ".25", "1e3"); digits beyond four decimals are rounded half
    // away from zero. Empty and blank texts are 0. False for anything else.
    static bool parse(const QString &text, KpMoney *out);
    // A database value as CKpRs gives it: empty (NULL) is 0.
    static KpMoney fromDb(const QString &text, bool *ok = nullptr);

    qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(kUnit); }
    bool isZero() const { return m_units == 0; }

    // Shortest exact decimal form ("120", "-0.5", "0"), fit to be written into SQL as a number.
    QString toString() const;
    // Fixed number of decimals (0 to 4), rounded half away from zero.
    QString toFixed(int decimals) const;

    KpMoney operator+(KpMoney o) const { return fromUnits(m_units + o.m_units); }
    KpMoney operator-(KpMoney o) const { return fromUnits(m_units - o.m_units); }
    KpMoney operator-() const { return fromUnits(-m_units); }
    KpMoney &operator+=(KpMoney o) { m_units += o.m_units; return *this; }
    KpMoney &operator-=(KpMoney o) { m_units -= o.m_units; return *this; }
    bool operator==(const KpMoney &o) const = default;
    auto operator<=>(const KpMoney &o) const = default;

private:
    qint64 m_units = 0;
};
