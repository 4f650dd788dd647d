// The material management configuration; purchase plans and contracts.
#include "app/material/DHPurchase.h"

#include "app/PostingCommon.h"
#include "app/material/MtrlQueries.h"
#include "core/base/DataDefine.h"
#include "platform/html/HtmlDocument.h"

using namespace kppost;

namespace {

constexpr quint32 kMtrlManageCfgDO = 189;
const QString kPurchaseWay = QStringLiteral("采购时计入");
const QString kRequisitionWay = QStringLiteral("领料时计入");

// 1 when a material bill exists, 0 when none, -1 when it cannot be told.
int purchaseMtrlBillsExist()
{
    return first(QStringLiteral("select instockId from mtrlInstock union select consumeId from mtrlConsume union select returnInstockId from mtrlReturnInstock "
                                "union select refundId from mtrlRefund union select moveId from mtrlMove union select lossId from mtrlLoss "
                                "union select orgMtrlDeliveryId from orgMtrlDelivery"));
}

}  // namespace

int CDHMtrlManageCfg::GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &, QString &, int, int)
{
    if (!field || field->fldName != QLatin1String("costWay") || purchaseMtrlBillsExist() != 1)
        return 0;
    const QString v = kp::html::escapeHtmlAttr(value);
    html = QStringLiteral("<input type=text name=%1 maxLength=%2 value=\"%3\" oldValue=\"%4\"  doid='%5' rowIdx='%6'  colIdx='%7' "
                          "style=\"color: #686868\" readonly>")
               .arg(field->fldName, QStringLiteral("20"), v, v)
               .arg(kMtrlManageCfgDO)
               .arg(0)
               .arg(7);
    return 1;
}

int CDHMtrlManageCfg::VerifyIns()
{
    const QString way = getCtrl(this, QStringLiteral("costWay")).trimmed();
    if (!way.isEmpty() && way != kPurchaseWay && way != kRequisitionWay)
        return kpbill::refuseAt(this, QStringLiteral("计入成本方式只能是“采购时计入”或“领料时计入”！"), QStringLiteral("costWay"));
    const int bills = purchaseMtrlBillsExist();
    if (bills < 0)
        return 0;
    if (bills == 1) {
        // the page shows the stored way read-only: another one sent is refused, the queries stay
        QString stored;
        if (first(QStringLiteral("select costWay from mtrlManageCfg"), &stored) < 0)
            return 0;
        const auto effective = [](const QString &w) { return w.trimmed() == kRequisitionWay ? kRequisitionWay : kPurchaseWay; };
        if (effective(way) != effective(stored))
            return refuse(this, QStringLiteral("已有材料单据，计入成本方式不能再修改！"));
        return 1;
    }
    if (way.isEmpty())
        return kpbill::refuseAt(this, QStringLiteral("计入成本方式只能是“采购时计入”或“领料时计入”！"), QStringLiteral("costWay"));
    return kpmq::rebuildMtrlQueries(this, way == kPurchaseWay);
}

int CDHMtrlManageCfg::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    QString pad;
    for (int i = 0; i < 13; ++i)
        pad += QStringLiteral("&nbsp;");
    param->strText = pad + QStringLiteral("\t\t<b>说明：</b>如果下列单据---材料采购、领料出库、加工领料、退料入库、材料报损、材料退货、材料调拨其中之一已经保存了数据，"
                                          "则<b>“计入成本方式”</b>不能再做修改。");
    return 1;
}
