// The detail tables of a bill's page: the frame row with its row links, the column-title row, the
// detail-query menu, the rows of input pages and the stored rows of modify pages. The names of the
// detail area are those of core/base/DetailNames.h.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class CKpBoundStmt;
class CKpRs;
struct _st_adbdd_field_;
namespace kp::html {
class HtmlDocument;
}

// A new detail row's insert before it is written: the columns the row fills, each with its value (a
// text, or a number's literal).
struct KpDetailRowInsert
{
    QString table;
    QStringList columns;
    QStringList values;
    QList<bool> quoted;
    // The column takes the value (a text, or a number's literal); a column the row leaves out is added.
    void set(const QString &column, const QString &value, bool isText);
    // "insert into T ([a],[b]) values (…)" as fixed text and values.
    void bind(CKpBoundStmt &out) const;
};

class CMainDetailUtil
{
public:
    CMainDetailUtil() = default;
    virtual ~CMainDetailUtil() = default;

    // The pop-up menu of detail-query data object dqDO.
    QString GetDetailQueryMenuHtml(int dqDO);
    // The frame row of a detail table (before its title row); withRowLinks adds the add-row and
    // delete-row links, forInput is 1 on input pages and 0 on the modify page.
    QString GetDetailTableHtml(int mainDO, int detailDO, const QString &caption, int withRowLinks, int forInput);
    // Opens the detail table and writes its column-title row.
    QString GetDetailTitleRowHtml(int mainDO, int detailDO, int readOnlyTable, bool batchPage, int forModify);
    // One row of an input page, preset with the defaults or with the record set's values (rs and rsDO
    // both given); appended to out.
    QString &GetInputDetailRowsHtml(QString &out, int detailDO, quint16 row, int readOnlyRow, CKpRs *rs, int rsDO,
                                    bool batchPage);
    // One stored row of a modify page from the record set's current record; appended to out. The
    // formula script of the row's fields is appended to script.
    QString &GetModifyDetailRowsHtml(QString &out, int detailDO, CKpRs &rs, quint16 row, int readOnlyTable,
                                     QString &script);

    // The INSERTs of the filled rows of detail table detailDO (rows of the batch page with batch 1):
    // one statement per accepted row, with its row index and displayed number in rowPairs. mainKey
    // is the bill's key (the master link of a bill numbered by the system); rows whose key is a bill
    // number draw their own numbers, appended to issued when given. The number of statements, or -1
    // after the message of a refused row.
    // With `rows`, the rows go there as their columns and values instead (statements stays empty).
    int CreateDetailInsertSql(int mainDO, int detailDO, kp::html::HtmlDocument *doc, QStringList &statements,
                              QStringList &rowPairs, const QString &mainKey, const QString &mainKeyCut, QStringList *issued,
                              int batch, int manualNumbering, const QSet<int> *storedRows = nullptr,
                              QList<KpDetailRowInsert> *rows = nullptr);
    // The statements of a modified bill's detail table, in their running order: the DELETE of the
    // rows deleted on the page (two empty row texts), then an UPDATE per stored row, an INSERT per
    // added row and a DELETE per emptied stored row. Every statement is limited to the bill whose
    // stored key is billKey. An added row whose key is a bill number takes newKey (once), else a
    // number of its own. The number of row statements, or -1 after the message of a refused row.
    int CreateDetailUpdateSql(int mainDO, int detailDO, kp::html::HtmlDocument *doc, QStringList &statements,
                              QStringList &rowPairs, const QString &newKey, const QString &billKey,
                              QStringList *issued = nullptr);
    // 1 when no two rows of m_arrRowIdx repeat a value of the table's single-field or field-group
    // no-duplicate lists (a group marked "|confirm|" asks); 0 after the message.
    int CheckDetailRowDup(int mainDO, int detailDO, kp::html::HtmlDocument *doc, int insertMode, int manualNumbering);

    // Row index and displayed row number of each statement of the last save of detail rows.
    QStringList m_arrRowIdx;
    QStringList m_arrRealRowIdx;
    // The rows of a table formed as one set: each linked record the rows name is looked up once. With
    // false, every row's checks run their own statements.
    bool m_bRowsPerBill = true;
};

// The detail-query data object of a detail object ("v_" + table + "_dq"); 0 when there is none.
int KP_FindDetailQueryDO(int detailDO);
// Whether the field of detail object detailDO links its rows to the main record.
bool KP_IsMasterLinkField(int detailDO, const struct _st_adbdd_field_ *f);
// A value of the field as an SQL literal: quoted for the quoted types, else a checked number; false
// when a numeric field's value is no number.
bool KP_DetailValueLiteral(const struct _st_adbdd_field_ *f, const QString &value, QString &literal);
// The keys of a page's deleted-row list: each key ends with ",", and the page writes a key's "%" as
// "%25" and its "," as "%2C" (onDeleteRow of the page script), so "A%2C1,B," holds "A,1" and "B".
// Keys are trimmed; an empty piece stays as an empty key (the last one, after the final ",", goes).
QStringList KP_DeletedRowKeys(const QString &listed);
// The keys as the in-list of the key field: numbers as numbers, texts quoted; false when there are
// none or a key is empty or malformed.
bool KP_DeletedKeysInList(const struct _st_adbdd_field_ *keyFld, const QStringList &keys, QString &inList);
// The same for a page's deleted-row list ("12,15,").
bool KP_DeletedKeysInList(const struct _st_adbdd_field_ *keyFld, const QString &listed, QString &inList);
// The condition that limits statements on detail table detailDO to the bill whose stored key is
// billKey (the bill attachments by the bill's table and key); empty when it cannot be formed.
QString KP_DetailBillCdtn(int mainDO, int detailDO, const QString &billKey);
