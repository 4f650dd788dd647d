// Services of the framework for the program's business rules and the core's own parts:
// reminder-rule normalisers, period bounds, bill statements, field lookups, dialogs, sounds
// and a string command channel. Stateless.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QWidget;
class CDC;
class CKpDOHooker;
struct _stDlgFkInfoParam;
struct _stAdvPrintSetup;

class CKpCoreApi
{
public:
    int AdjustWeek(QString &rule, const QString &separator, int numeric);
    int AdjustMonth(QString &rule, const QString &separator);
    int AdjustTime(QString &times, const QString &separator);

    void GetWeekBound(const QDateTime &date, QDateTime &monday, QDateTime &sunday);
    void GetSeasonBound(const QDateTime &date, QDateTime &first, QDateTime &last);
    void OffsetMonth(const QDateTime &date, int n, QDateTime &first, QDateTime &last);
    void OffsetSeason(const QDateTime &date, int n, QDateTime &first, QDateTime &last);

    // INSERT statements that recreate a stored bill (detail rows first), followed by one
    // "updateBlob" line per picture or attachment field.
    int CreateInsStmtForBill(QStringList &out, quint32 doid, const QString &key, int append, int withDetails,
                             const QHash<QString, QString> *overrides = nullptr, const QString &connStr = QString());
    // The formal bill number of a new record, by the form builder's generator.
    int GetFormalIDForJet(quint32 doid, QString &out, const QString &suffix, QStringList *issued,
                          QHash<QString, QString> *values);
    int GetNewGUID(QString &out, int withDashes);
    QString GetAppDir();
    QString GetCurrUserName();
    int IsDOIncField(quint32 doid, const QString &field);
    int GetImgFormDBToFile(const QString &table, const QString &cdtn, const QString &imgField,
                           const QString &extField, const QString &path, int silent);

    int OpenAndGetFKInfo(_stDlgFkInfoParam *param, QWidget *parent);
    int OpenAndGetAdvPrintCfg(_stAdvPrintSetup *setup, QWidget *parent);
    int GetPrinterCfg(_stAdvPrintSetup *setup, quint32 doid);
    int GetPrinterDevice(const QString &printer, void **devNames, void **devMode);
    void PrintImg(CDC *, double, double, double, double, const QString &, const QString &, const QString &,
                  const QString &, int) {}
    void PlayAudio(const QString &file);
    void SendMsg(QStringList *recipients, CKpDOHooker *owner);

    void SetNavNodeDisCdtn(const QString &node, const QString &cdtn);
    int SetLNBElementStyle(const QString &elem, const QString &style, const QString &value);

    int CommonProc(const QString &cmd, QStringList &in, QStringList &out);

    // The path PlayAudio plays.
    static QString AudioPath(const QString &file);
};
