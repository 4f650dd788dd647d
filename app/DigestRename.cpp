// Renames of partners carried into the day-book digests.
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"

using namespace kppost;

int RenameInDayBookDigests(const QString &oldName, const QString &newName, CKpDOHooker *pHooker)
{
    // An empty name would make the pattern two spaces and hit digests that hold no name; an
    // unchanged one needs no statement.
    if (oldName.isEmpty() || oldName == newName)
        return 1;
    const QString o = q(oldName), n = q(newName);
    // Distance from the space before the name to the one after it. For "x AB y" Instr gives 2 and
    // this is 3, so Left keeps "x " and Right takes the last 6-5=1 character.
    const QString len = QString::number(oldName.size() + 1);
    for (const char *book : {"cashDayBookRow", "depositDayBookRow"}) {  // the day books' stored rows
        const QString sql = QStringLiteral("update %1 set digest=Left(digest,Instr(1,digest,' %2 '))+'%3 '+Right(digest,(Len(digest)-(Instr(1,digest,' %2 ')+%4))) "
                                           "where Instr(1,digest,' %2 ')<>0")
                                .arg(QString::fromLatin1(book), o, n, len);
        if (!exec(pHooker, sql))
            return 0;
    }
    return 1;
}
