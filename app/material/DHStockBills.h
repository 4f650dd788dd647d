// Hookers: stock bills: stock-in, stocktaking, transfers, consumption, returns, losses and refunds.
// The heads post the stock ledger, the cost ledgers and (purchases and refunds) the payable
// ledger; the lines remove their rows and keep their construction-site text.
#pragma once

#include "app/BillRules.h"

#include <QHash>
#include <QList>
#include <memory>

class CDHMtrlInstock : public CKpStockHead
{
public:
    CDHMtrlInstock();
    int VerifyIns() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
};

// The lines of the stock bills, told apart by their bill's data object.
class CStockBillLine : public CKpPostingLine
{
public:
    explicit CStockBillLine(quint32 billDO) : m_nBillDO(billDO) {}
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgCancelFinishAudit() override;
    void BeginRowBatch() override;
    int EndRowBatch(bool keep) override;

protected:
    // Removes the postings of the bill's lines (all when ids is empty); linesStay: the framework
    // does not delete them after it.
    int RemoveLines(const QString &ids, bool linesStay);
    quint32 m_nBillDO;
    bool m_bWithdrawing = false;
    // A new bill's rows: each part's site text, read and written at its first row; the parts named
    // again by later rows, whose lines take the text once after the last row.
    struct SiteBatch
    {
        struct Part
        {
            QString id, text;
            bool again = false;
        };
        QHash<QString, qsizetype> at;
        QList<Part> parts;
    };
    std::unique_ptr<SiteBatch> m_sites;
};

class CDHMtrlInstockDet : public CStockBillLine
{
public:
    CDHMtrlInstockDet() : CStockBillLine(221) {}
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// The stocktaking of a project's stock: the book stock from the ledger up to its date, the
// differences posted so that the book stock equals the counted one, the project's bills up to the
// date sealed. Only the latest of a project and stock may change.
class CDHMtrlInvt : public CKpStockHead
{
public:
    CDHMtrlInvt();
    int IsUpdRO() override;
    int VerifyIns() override { return 1; }
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }
};

class CDHMtrlMove : public CKpStockHead
{
public:
    CDHMtrlMove();
    int VerifyBeforeCreateSql() override;
    int VerifyIns() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
};

class CDHMtrlMoveDet : public CStockBillLine
{
public:
    CDHMtrlMoveDet() : CStockBillLine(243) {}
};

class CDHMtrlConsume : public CKpStockHead
{
public:
    CDHMtrlConsume();
    int VerifyBeforeCreateSql() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};

class CDHMtrlConsumeDet : public CStockBillLine
{
public:
    CDHMtrlConsumeDet() : CStockBillLine(246) {}
};

class CDHMtrlReturnInStock : public CKpStockHead
{
public:
    CDHMtrlReturnInStock();
    int VerifyBeforeCreateSql() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};

class CDHMtrlReturnInStockDet : public CStockBillLine
{
public:
    CDHMtrlReturnInStockDet() : CStockBillLine(249) {}
};

class CDHMtrlLoss : public CKpStockHead
{
public:
    CDHMtrlLoss();
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};

class CDHMtrlLossDet : public CStockBillLine
{
public:
    CDHMtrlLossDet() : CStockBillLine(252) {}
};

class CDHMtrlRefund : public CKpStockHead
{
public:
    CDHMtrlRefund();
    int VerifyIns() override;
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;

private:
    int RemovePostings();
};

class CDHMtrlRefundDet : public CStockBillLine
{
public:
    CDHMtrlRefundDet() : CStockBillLine(261) {}
};
