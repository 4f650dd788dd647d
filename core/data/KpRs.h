// Rows of a SELECT read as the texts the system expects; short-lived, one per reading loop.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include "platform/db/DbTypes.h"

class CDataAgent;

class CKpRs
{
public:
    CKpRs();
    // Copies share the rows and the current position.
    CKpRs(const CKpRs &other);
    CKpRs &operator=(const CKpRs &other);
    ~CKpRs();

    // Opens the statement on the global agent (or the given one); closes earlier rows first.
    int GetRs(const QString &stmt, unsigned cursorType = 0, unsigned lockType = 1, unsigned options = 1, int clientCursor = 1);
    int GetRs(CDataAgent *agent, const QString &stmt, unsigned cursorType = 0, unsigned lockType = 1,
              unsigned options = 1, int clientCursor = 1);
    // Opens the statement on the global agent keeping its first row only (a look-up or an existence
    // check): the engine stops reading there.
    int GetFirstRow(const QString &stmt);
    // Opens a statement over a data object's stored parameter query (CDataAgent::GetRsFromParamQry).
    int GetRsFromParamQry(const QString &stmt, int doIndex, const QStringList &values);
    int IsOpen(int unused = 0) const;
    int Close();

    int MoveFirst();
    int MovePrev();
    int MoveNext();
    int MoveLast();
    // -1 after the last row (before the first), 0 otherwise or when not open.
    int IsEOF() const;
    int IsBOF() const;

    // The field of the current row as text; a failed read tells the user and gives 0 and "".
    int GetFldVal(short index, QString &out);
    int GetFldVal(const QString &name, QString &out);

    // Beside the reads of the system: the shape of the rows and raw values.
    int GetFldCount() const;
    QString GetFldName(int index) const;
    int GetRecordCount() const;
    int IsFldNull(short index) const;
    int GetFldBytes(short index, QByteArray &out) const;

    // The text form of a value: numbers without locale and trailing zeros, dates "yyyy-MM-dd"
    // with " HH:mm:ss" unless midnight, NULL and binary as "".
    static QString ValueText(const QVariant &value, DbType type);

private:
    struct Rows
    {
        DbRows rows;
        bool open = false;
    };
    std::shared_ptr<Rows> m_rs;
    short m_fieldKey = 0;
};
