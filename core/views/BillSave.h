// Saving a new bill from its input page: the main record and the rows of every detail table in one
// transaction, detail rows first, with the hookers' triggers; append mode adds the rows to a stored
// bill. The bill view's "save" and "svAndPrint" commands call it.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;
class CMainDetailUtil;
namespace kp::html {
class HtmlDocument;
}

// What the save needs of the view that serves the page.
struct KpBillSaveHost
{
    quint32 mainDO = 0;
    kp::html::HtmlDocument *doc = nullptr;
    QWidget *view = nullptr;              // the hookers' context; may be null
    CMainDetailUtil *util = nullptr;      // the view's detail-table generator
    int *printKind = nullptr;             // the view's print kind (0 receipt)
    int *printFromSave = nullptr;         // 1 while the save prints
    std::function<void()> print;          // the view's print command
    // Stores the picture and attachment fields of a record (row: the detail row's index, empty for
    // the main record); 1 when stored. Without it there is nothing to store.
    std::function<int(quint32 doid, const QString &key, const QString &row)> saveImages;
    std::function<void()> newInput;       // a fresh input page
    std::function<void(const QString &key)> showSaved;   // the saved bill's own page (its modify page)
};

// 1 when the bill was saved and committed, 0 otherwise (after the messages the user must see).
int KP_SaveNewBill(KpBillSaveHost &host, int printAfter);
