#include "platform/sys/StringTokenizer.h"

CStringTokenizer::CStringTokenizer() = default;
CStringTokenizer::~CStringTokenizer() = default;

void CStringTokenizer::GetStringArray(QStringList *out, QString &text, QChar separator, int keepEmpty)
{
    if (out)
        GetStringArray2(*out, text, separator, keepEmpty);
}

void CStringTokenizer::GetStringArray2(QStringList &out, QString &text, QChar separator, int keepEmpty)
{
    if (text.isEmpty())
        return;
    out.clear();
    const qsizetype n = text.size();
    qsizetype last = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i) != separator)
            continue;
        if (i == 0) {
            // leading separator: nothing
        } else if (last < 0) {
            out.append(text.left(i));
        } else if (i - last > 1) {
            out.append(text.mid(last + 1, i - last - 1));
        } else if (keepEmpty) {
            out.append(QString());
        }
        last = i;
    }
    if (text.at(n - 1) != separator)
        out.append(last < 0 ? text : text.mid(last + 1));
}
