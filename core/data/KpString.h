// Static text utilities: numbers, padding, clipboard, money in capitals, NUL-separated lists,
// GUID texts, GBK copies, pinyin help codes and the SQL clause and condition builders.
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

struct _st_adbdd_field_;

// Texts read by their characters.
// A number as the conditions take it: ASCII blanks around, a sign, digits with or without a point
// (".5", "5.", "5.5"), an exponent ("1e-3").
bool KP_IsNumberText(QStringView text);
// A plain number: a sign, digits and their decimals ("-12.5"); a trailing line feed is let through.
bool KP_IsPlainNumberText(QStringView text);
// The first of the characters in set (ASCII) in text; -1 when none.
qsizetype KP_IndexOfAnyAscii(QStringView text, const char *set);

class CKpString
{
public:
    CKpString();
    virtual ~CKpString();

    // Leading numeric part of text into out; 1 when the whole text is numeric.
    static int GetValidNumPart(const QString &text, QString &out, int normalize);
    // Puts pad in front of text while text is shorter than length.
    static void PadStrToStr(QString &text, const QString &pad, quint32 length, int unused = 0);
    static int WriteStrToClipboard(const QString &text);
    static QString ReadStrFromClipboard();
    // The amount in Chinese capital numerals, "人民币:..."; empty for 0 and beyond 999999999.99.
    static QString ConvertMoney(double amount);
    // Between a NUL-separated list (a null text for none) and a string array.
    static void BSTR2Arr(const QString &list, QStringList &out);
    static void Arr2BSTR(QString &out, const QStringList &list);
    // A new GUID, upper-case hex except the third group; 36 characters with dashes, else 32.
    static int GetNewGUID(QString &out, int withDashes);
    // A GBK copy of text (new[] array of 2*len+1 zeroed bytes; release with delete[]). A character
    // GBK cannot hold ends the conversion.
    static int TransWSToMBS(char **out, const QString &text);
    // Lower-case pinyin initials of the Chinese characters of text; other characters kept.
    static void GetPYHelperCode(const QString &text, QString &out);

    // Conditions. The Jet forms are used in run mode 0, the SQL Server forms otherwise.
    static void GetCdtnExpr(QString &out, const _st_adbdd_field_ *fld, const QString &colExpr,
                            const QString &op, const QString &value, const QString &tail);
    static void GetCdtnExpr(QString &out, const QString &fldName, const QString &colExpr, const QString &op,
                            const QString &value, const QString &tail);
    static QString GetFKCdtnExpr(const _st_adbdd_field_ *fld, const QString &value);
    static int ParseSelectClause(QString selectList, QStringList *columns, const QString &field, QString &expr);
    static void GetFldPart(QString &item, QString &out);
    static int ParseSelectSqlClause(QString &sql, QString &select, QString &from, QString &where, QString &groupBy,
                                    QString &having, QString &orderBy, int withKeywords);
    static int ParseSysDate(const QString &expr, QString &sign, int &count, QString &unit, QDateTime *result,
                            int *useYear, int *useMonth, int *useDay);
    // ParseSysDate against a given present moment.
    static int ParseSysDateAt(const QDateTime &now, const QString &expr, QString &sign, int &count, QString &unit,
                              QDateTime *result, int *useYear, int *useMonth, int *useDay);
    static int GetPartDateCdtn(QString &out, const QString &fldName, const QString &opName, const QDateTime &date,
                               int jet, int useYear, int useMonth, int useDay);

    // Doubles the single quotes of a value written between quotes.
    static QString QuoteValue(const QString &value);
    // The value as an SQL string literal: quoted and its quotes doubled.
    static QString QuotedLiteral(const QString &value);
};
