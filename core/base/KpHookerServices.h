// Services the hookers and the core service interface call but that other parts provide (login,
// devices, bars, print engines, dialogs). Each part registers its function when it is linked
// in; an empty function is a service not present, which the callers treat as a failure.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class CDC;
class CKpDOHooker;
struct _stDlgFkInfoParam;
struct _stAdvPrintSetup;

// One text PrintFieldArray writes: position in twips (y negative downwards), font and text.
struct KpPrintFieldItem
{
    int x = 0;
    int y = 0;
    int fontWeight = 0;
    int fontHeight = 0;
    QString fontFace;
    QString text;
};

struct KpHookerServices
{
    // Login: the user's granted rights in the catalogue, as the login loads them.
    std::function<int(const QString &userId)> loadUserRights;
    // Start-up: the ID map of the idInfo data object.
    std::function<int()> loadIdInfo;
    // Top bar: shows the product name anew.
    std::function<void()> updateProductName;
    // Telephone box: recording folder set-up.
    std::function<void(const QString &audioFormat, bool record, bool oneFolderOneDay)> setPhoneRecFolder;
    // Form builder: the page-command script of a page kind (KP_PK_*) of a data object.
    std::function<QString(int pageKind, quint32 doid)> commonPageJs;
    // Views: the condition text of the view's last list query.
    std::function<QString(QWidget *view)> viewQueryCondition;
    // Devices: the card-number and fingerprint registration dialog (modal); cdtn, when not empty,
    // goes into the condition field of the parameter first.
    std::function<void(void *param, const QString &cdtn)> fpRegDialog;
    // Print engines: writes the texts on the device context, mapping mode twips; 0 when a font
    // cannot be created.
    std::function<int(CDC *dc, const QList<KpPrintFieldItem> &items)> printFieldItems;
    // Statistics view: empties the levels below level and loads the next one for the row (from 0) of
    // level's list; 0 after a failed query. The list print engine reloads lower levels through it.
    std::function<int(QWidget *statView, int level, int row)> loadStatLevelList;
    // Query and printing dialogs (1 when confirmed).
    std::function<int(_stDlgFkInfoParam *param, QWidget *parent)> fkPicker;
    std::function<int(_stAdvPrintSetup *setup, QWidget *parent)> advPrintCfg;
    std::function<int(_stAdvPrintSetup *setup)> getPrinterCfg;
    std::function<int(const QString &printer, void **devNames, void **devMode)> getPrinterDevice;
    // Views: the date picker; the picked text, or empty when cancelled.
    std::function<QString(bool single, bool defPeriod)> pickDate;
    // Messages: the bulk short-message dialog and the message-template dialog (result code and
    // the chosen template).
    std::function<void(QStringList *recipients, CKpDOHooker *owner, QWidget *parent)> smsDialog;
    std::function<int(QString &chosen, QWidget *parent)> msgTemplateDialog;
    // Form builder: the bill-number generator without a page (1 with the number in out).
    std::function<int(quint32 doid, QString &out, const QString &suffix, QStringList *issued,
                      QHash<QString, QString> *values)> formalIdForJet;
    // Navigation bar: node display conditions and page styles.
    std::function<void(const QString &node, const QString &cdtn)> setNavNodeDisCdtn;
    std::function<int(const QString &elem, const QString &style, const QString &value)> setLNBElementStyle;
    // Devices: the camera dialog (modal); writes a snapshot to jpegPath as a JPEG picture, 1 when taken.
    std::function<int(const QString &jpegPath, QWidget *parent)> videoCapture;
};

KpHookerServices &KP_HookerServices();
