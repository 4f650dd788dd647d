// Splits a text at one separator into a string array (also carried by libkpCtrl.so).
#pragma once
#include <QString>
#include <QStringList>

class CStringTokenizer
{
public:
    CStringTokenizer();
    virtual ~CStringTokenizer();

    // An empty text leaves the array as it was. A leading or trailing empty field is never
    // produced; empty fields between two separators only with keepEmpty != 0.
    void GetStringArray(QStringList *out, QString &text, QChar separator, int keepEmpty);
    void GetStringArray2(QStringList &out, QString &text, QChar separator, int keepEmpty);
};
