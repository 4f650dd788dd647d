// Approval of a bill on its modify page: the table of approval records below the form (with one
// editable row for an approver of the current step), submitting that row and withdrawing the last
// step. The bill views append the table to their modify pages and put the two commands on their
// command lists.
#pragma once

#include "core/views/CtrlAndWBView.h"

#include <QString>

class CKpRs;

// The approval table of the bill on the view's modify page; rs is the record set the page reads the
// bill from (its isAudited and operator columns). finished: the bill is approved; begun: a first step
// was approved (or the bill is approved without records). Empty with both 0 for a data object without
// approval. 0 when a query fails.
int GetAuditRecTableHtml(CCtrlAndWBView *view, CKpRs &rs, QString &html, int &finished, int &begun);
// "audit?" + row: submits the editable row. 1 when committed (the page is to be rebuilt).
int OnAudit(CCtrlAndWBView *view, const QString &command);
// "cancelAudit?" + row, or "cancelAudit?-1" for a bill approved without records: withdraws the last
// step. 1 when committed.
int OnCancelAudit(CCtrlAndWBView *view, const QString &command);
// A step whose command had a page call go unanswered is neither submitted nor withdrawn: nothing is
// written, with kAuditNoAnswerText.
inline constexpr const char16_t *kAuditNoAnswerText = u"页面没有响应，未能读取页面内容，审批没有提交！请稍后重新提交。";
// The gates "audit" and "cancelAudit" for a bill view's command list.
void KP_AppendAuditPageCommands(KpPageCommandList &list);
