// The detail tables of a bill's page: the frame row with its row links, the column-title row, the
// detail-query menu, the rows of input pages and the stored rows of modify pages. The names of the
// detail area are those of core/forms/DetailNames.h.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class CKpRs;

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

    // Row index and displayed row number of each statement of the last save of detail rows.
    QStringList m_arrRowIdx;
    QStringList m_arrRealRowIdx;
};

// The detail-query data object of a detail object ("v_" + table + "_dq"); 0 when there is none.
int KP_FindDetailQueryDO(int detailDO);
// Whether the field of detail object detailDO links its rows to the main record.
bool KP_IsMasterLinkField(int detailDO, const struct _st_adbdd_field_ *f);
