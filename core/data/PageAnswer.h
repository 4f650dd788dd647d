// The page command running now and the page calls that got no answer in it. Such a call comes back
// empty, so what the command made of it (a check's message, a write) would be wrong: the command
// tells once that the page did not answer, its information boxes give way to that, and its writes
// ask KP_PageCommandAnswered before they begin and before they commit.
#pragma once

#include <QString>

inline constexpr const char16_t *kPageNoAnswerText = u"页面没有响应，未能读取页面内容，没有保存任何数据！请稍后重新保存。";

// Opened by the dispatch of a page command for the time it runs; a command run inside another
// gives the outer one back when it ends.
class KpPageCommandScope
{
public:
    KpPageCommandScope();
    ~KpPageCommandScope();
    KpPageCommandScope(const KpPageCommandScope &) = delete;
    KpPageCommandScope &operator=(const KpPageCommandScope &) = delete;

private:
    int m_outerBase;
    QString m_outerText;
    bool m_outerTold;
};

// True when every page call since the running command began got its answer (always outside a
// command and off the UI thread); else false, and the first time the command's text is shown.
bool KP_PageCommandAnswered();
// What the running command shows when its page did not answer (kPageNoAnswerText unless set).
void KP_SetPageNoAnswerText(const QString &text);
// An information box (OK only) of the running command whose page did not answer: the command's text
// is shown in its place (once); true then, and the box is not to be shown.
bool KP_PageNoAnswerTakesBox(unsigned type);
