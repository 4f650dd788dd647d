// What a request to show a data object tells its view: the record, the navigation condition
// and the first page command. Copied whole into the view.
#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

struct _stViewOpenParam
{
    QWidget *requester = nullptr; // part that waits for an answer, or null
    QString recordKey;            // at most 63 characters: open this record on its modify page
    QString navCondition;         // at most 511 characters: query condition of the navigation node
    QString pageCommand;          // at most 65 characters: first page command; empty: the default page

    static constexpr int kRecordKeyLen = 64;
    static constexpr int kNavConditionLen = 512;
    static constexpr int kPageCommandLen = 66;

    // Texts cut to their slots (terminator included in the lengths above).
    void SetRecordKey(const QString &s) { recordKey = s.left(kRecordKeyLen - 1); }
    void SetNavCondition(const QString &s) { navCondition = s.left(kNavConditionLen - 1); }
    void SetPageCommand(const QString &s) { pageCommand = s.left(kPageCommandLen - 1); }

    bool operator==(const _stViewOpenParam &o) const
    {
        return requester == o.requester && recordKey == o.recordKey && navCondition == o.navCondition
            && pageCommand == o.pageCommand;
    }
};

// Page commands that open a view's modes.
inline constexpr char16_t KP_PAGE_MODIFY[] = u"about:blankmdfyass";
inline constexpr char16_t KP_PAGE_BLANK[] = u"about:blank";
inline constexpr char16_t KP_PAGE_QUERY[] = u"about:blankquery?1;3";
inline constexpr char16_t KP_PAGE_STAT[] = u"about:blankstat?1;3";
inline constexpr char16_t KP_PAGE_DETAILQUERY_FMT[] = u"about:blankdetailquery?%1;1;3";

// The first page a browser-hosted view shows for its open parameter.
inline QString KP_FirstPageOf(const _stViewOpenParam &p)
{
    if (!p.pageCommand.isEmpty())
        return p.pageCommand;
    return p.recordKey.isEmpty() ? QString::fromUtf16(KP_PAGE_BLANK) : QString::fromUtf16(KP_PAGE_MODIFY);
}
