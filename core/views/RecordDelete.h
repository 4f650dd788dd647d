// The list commands "selectAll" and "delete" of a record list: ticking every row, and deleting the
// ticked records one transaction each, with their detail rows, attachments and approval rows, after
// the rights, approval, other-user and reference checks.
#pragma once

#include <QtGlobal>

class CAdvListCtrl;
namespace kp::html {
class HtmlDocument;
}

// What the commands work on: the view's list (row ids are the records' keys) and data object.
struct KpListDeleteTarget {
    CAdvListCtrl *list = nullptr;
    quint32 viewDO = 0;                     // the view's data object (the bill)
    quint32 detailDO = 0;                   // detail-query list: the listed detail-query object; else 0
    kp::html::HtmlDocument *page = nullptr; // the view's page, when it has one
};

// Ticks every row but a total row.
void OnSelectAll(const KpListDeleteTarget &t);
// Deletes the ticked records after the confirmation; the number of records deleted. A record whose
// delete had a page call go unanswered is not deleted, and the delete stops with kDeleteNoAnswerText.
int OnDelete(const KpListDeleteTarget &t);
inline constexpr const char16_t *kDeleteNoAnswerText = u"页面没有响应，未能读取页面内容，删除已停止，当前记录没有删除！请稍后重新删除。";
