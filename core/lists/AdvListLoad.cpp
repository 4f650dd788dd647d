// Loading rows from a query (the first rows at once, the rest on a worker) and sorting.
#include "core/lists/AdvListCtrl.h"
#include "core/lists/AdvListCtrlPriv.h"
#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <vector>

namespace {
// Loads a query's rows into the list and sorts them. loadFromSql and LoadContentFromRs set up the
// columns, make a CAdvListLoadJob and start a worker that turns rows into cells with convertRow.
// The worker hands them over under the job's mutex and posts drainLoad to the interface thread;
// finishLoad joins the worker and adds the closing lines. loadState is 0 while loading, 2 once a
// stop is asked for and 1 at the end. A click on a header runs the query again with a new order,
// or sorts the rows in place when there is no query.
constexpr int kFirstRows = 200;
// After the first rows, this many lines are collected before the worker takes the mutex and posts
// a notice, which keeps locking and repainting rare.
constexpr int kBatchRows = 512;

bool loadStartsCI(const QString &t, const char *w) { return t.startsWith(QLatin1String(w), Qt::CaseInsensitive); }

// Two-digit (or four-digit) number at pos; -1 when any character is no digit.
int loadDigitsAt(QStringView t, int pos, int n)
{
    // Does no bounds check: pos + n must lie within the text, which loadFastMoment makes sure of
    // by testing the length first.
    int v = 0;
    for (int i = pos; i < pos + n; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" (the shapes the databases give) read directly; false for
// any other text.
bool loadFastMoment(QStringView t, QDate &d, QTime &tm)
{
    // The length is tested first, so the fixed positions read here and below exist.
    if ((t.size() != 10 && t.size() != 19) || t[4] != u'-' || t[7] != u'-')
        return false;
    d = QDate(loadDigitsAt(t, 0, 4), loadDigitsAt(t, 5, 2), loadDigitsAt(t, 8, 2));
    if (!d.isValid())
        return false;
    if (t.size() == 10) {
        // A date alone counts as midnight.
        tm = QTime(0, 0);
        return true;
    }
    if (t[10] != u' ' || t[13] != u':' || t[16] != u':')
        return false;
    const int h = loadDigitsAt(t, 11, 2), m = loadDigitsAt(t, 14, 2), sec = loadDigitsAt(t, 17, 2);
    // A part with a character that is no digit arrives as -1 and fails here.
    if (!QTime::isValid(h, m, sec))
        return false;
    tm = QTime(h, m, sec);
    return true;
}

// Date and time texts as the system reads them, as wall-clock moments (UTC, so that no time-zone
// lookup runs per row and all moments compare alike).
QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    QDate d;
    QTime tm;
    if (loadFastMoment(t, d, tm))
        return QDateTime(d, tm, Qt::UTC);
    // Tried in order, for texts the direct reading refuses. "2024/3/5 8:05" fails the format with
    // seconds and matches "yyyy/M/d H:mm".
    static const char *const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd HH:mm",
                                          "yyyy-MM-ddTHH:mm:ss", "yyyy/M/d H:mm:ss", "yyyy/M/d H:mm",
                                          "yyyy-M-d H:m:s", "yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d"};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        // Date and time are taken over as written and only labelled UTC; nothing is converted.
        if (dt.isValid())
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    return QDateTime();
}

// A date (withTime false) or date-time text as the list shows it; the text itself when it is no moment.
QString loadMomentText(const QString &text, bool withTime)
{
    const QStringView t = QStringView(text).trimmed();
    QDate d;
    QTime tm;
    if (loadFastMoment(t, d, tm)) {
        // the digits stand as read: only the shape changes
        if (!withTime)
            return t.size() == 10 && t.size() == text.size() ? text : t.left(10).toString();
        // The text itself is returned when nothing was trimmed, so no new string is built for the
        // common case.
        if (t.size() == 19)
            return t.size() == text.size() ? text : t.toString();
        // Length 10 is left here: "2024-03-05" becomes "2024-03-05 00:00:00".
        return t.toString() + QLatin1String(" 00:00:00");
    }
    const QDateTime dt = parseDateTime(text);
    if (!dt.isValid())
        return text;
    // Other shapes are brought into the common one: "2024/3/5 8:05" becomes "2024-03-05 08:05:00",
    // or "2024-03-05" without the time.
    return dt.toString(withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
}
QTime loadParseTime(const QString &text)
{
    static const char *const formats[] = {"HH:mm:ss", "H:mm:ss", "H:m:s", "HH:mm", "H:mm"};
    const QString t = text.trimmed();
    for (const char *f : formats) {
        const QTime tm = QTime::fromString(t, QLatin1String(f));
        if (tm.isValid())
            return tm;
    }
    const QDateTime dt = parseDateTime(t);
    // A full date-time gives its time part. The colon is required so that a bare date does not
    // turn into midnight.
    return dt.isValid() && t.contains(u':') ? dt.time() : QTime();
}

// Reads the number at the start of the text and ignores the rest: "12.5abc" gives 12.5, "abc"
// gives 0. A comma ends the number, so "1,234" gives 1 and callers with grouped digits remove the
// commas first. Exponents are not read.
double loadNumberOf(QStringView text)
{
    // leading number as atof reads it
    const QStringView t = text.trimmed();
    qsizetype n = 0;
    bool minus = false;
    // The sign is taken off here because from_chars does not accept a plus.
    if (n < t.size() && (t[n] == u'-' || t[n] == u'+'))
        minus = t[n++] == u'-';
    const qsizetype from = n;
    bool dot = false;
    // A second dot ends the number: "1.2.3" reads as 1.2.
    while (n < t.size() && ((t[n] >= u'0' && t[n] <= u'9') || (t[n] == u'.' && !dot))) {
        dot = dot || t[n] == u'.';
        ++n;
    }
    char buf[64];
    const qsizetype len = n - from;
    // Numbers that do not fit the buffer take the slower way, with their sign still in the text.
    if (len == 0 || len >= qsizetype(sizeof buf)) {
        if (len == 0)
            return 0;
        return t.left(n).toDouble();
    }
    for (qsizetype i = 0; i < len; ++i)
        buf[i] = char(t[from + i].unicode());
    double v = 0;
    // A lone dot gets this far and counts as 0.
    if (std::from_chars(buf, buf + len, v).ec != std::errc())
        return 0;
    return minus ? -v : v;
}
} // namespace

short CAdvListCtrl::GetLoadState() const { return loadState; }
void CAdvListCtrl::SetLoadState(short state) { loadState = state; }
// In state 0 or 2 a worker may still be using the list, so it must not be destroyed then.
int CAdvListCtrl::CanDestroy() const { return loadState == 1 || loadState == 3 ? 1 : 0; }

// Asks the load to stop and returns without waiting; StopLoadAndWait and WaitLoadFinish do the
// waiting.
void CAdvListCtrl::StopLoadContent()
{
    short expected = 0;
    // Only a running load goes from 0 to 2. A plain store would turn a finished load back into one
    // being stopped.
    loadState.compare_exchange_strong(expected, 2);
    const std::shared_ptr<CAdvListLoadJob> job = m_job;
    if (!job || loadState != 2)
        return;
    // A statement still working towards its next row stops too (the worker sees the stop at the
    // statement's start when it was not yet running).
    std::shared_ptr<DbInterrupter> running;
    {
        QMutexLocker lock(&job->mutex);
        running = job->interrupter;
    }
    // Called on a copy and outside the lock, so the worker can take the mutex meanwhile.
    if (running)
        running->interrupt();
}

// The order matters: ask for the stop, join the worker, drop what it left in the queue, then
// finish. Clearing the queue earlier would let the worker add rows after it.
void CAdvListCtrl::StopLoadAndWait()
{
    const std::shared_ptr<CAdvListLoadJob> job = m_job;
    if (!job)
        return;
    StopLoadContent();
    if (m_worker) {
        // The worker stops at its next row or when its statement is interrupted. A message box it asks
        // for (a lost connection) is the one thing it waits for on this thread: only those calls to the
        // application are delivered.
        while (!m_worker->wait(20))
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }
    {
        QMutexLocker lock(&job->mutex);
        job->queue.clear();
        // With the error cleared, finishLoad shows no message for a load that was stopped.
        job->fieldError = 0;
    }
    finishLoad();
    // a wait further out has nothing left to wait for
    if (m_pWaitLoop)
        m_pWaitLoop->quit();
}

// Works out per column how convertRow shows its values, from the field definitions when doIdx is
// set and from dataKind otherwise. It must run before the worker starts, since the worker reads
// these flags without a lock. False means that a column has no field, which the user has been
// told.
bool CAdvListCtrl::prepareDisplayAttrs()
{
    subTotalLabelCol = -1;
    groupValues.clear();
    subTotalCells.clear();
    if (doIdx) {
        // subTotalCells gets one entry per column, so its index is the column number; column 0 has
        // an empty one.
        subTotalCells << QString();
        short nextSub = 0, nextGroup = 0;
        for (int c = 1; c < colCount; ++c) {
            _st_adbdd_field_ *f = fieldOfCol(c);
            if (!f) {
                const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
                KP_AfxMessageBox(QStringLiteral(u"%1 不包含字段 %2 ").arg(va ? va->caption : QString(), colInfo[c].title));
                return false;
            }
            _st_AdvLCColsInfo &ci = colInfo[c];
            const QString &t = f->dataType;
            ci.printOnly = t.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
                           || f->inputCtrl.contains(QLatin1String("|printonly|"), Qt::CaseInsensitive);
            ci.checkMark = loadStartsCI(f->inputCtrl, "checkbox");
            ci.summed = t.contains(QLatin1String("|sum"), Qt::CaseInsensitive) || t.contains(QLatin1String("|capsSum"), Qt::CaseInsensitive);
            if (ci.summed) {
                // Summed columns are numbered among themselves: if columns 2 and 5 are summed,
                // they get 0 and 1.
                ci.subTotalIdx = nextSub++;
                subTotalCells << QStringLiteral("0");
            } else {
                ci.subTotalIdx = -1;
                subTotalCells << QString();
            }
            ci.numeric = loadStartsCI(t, "int") || loadStartsCI(t, "long") || loadStartsCI(t, "float") || loadStartsCI(t, "double") || loadStartsCI(t, "money");
            ci.money = loadStartsCI(t, "money");
            ci.nullForZero = t.contains(QLatin1String("|nullForZero"), Qt::CaseInsensitive);
            ci.isDateTime = loadStartsCI(t, "datetime");
            // "datetime" also begins with "date", so it has to be excluded.
            ci.isDate = (loadStartsCI(t, "date") && !loadStartsCI(t, "datetime")) || loadStartsCI(t, "endDate");
            ci.isTime = loadStartsCI(t, "time");
            ci.isMonth = loadStartsCI(t, "month");
            ci.password = loadStartsCI(f->inputCtrl, "password");
            ci.decimals = ci.numeric ? decimalPlaces(f) : -1;
            ci.groupIdx = -1;
            if (f->attrText.contains(QLatin1String("|computeBy|"), Qt::CaseInsensitive)) {
                bool key = false;
                // A computeBy field forms groups only when the list is sorted by it, as equal
                // values then stand together. The keys in use end at the first negative col.
                for (const SortKey &k : sortKeys) {
                    if (k.col < 0)
                        break;
                    if (k.col == c) {
                        key = true;
                        break;
                    }
                }
                if (key) {
                    ci.groupIdx = nextGroup++;
                    groupValues << QString();
                    // The sub-total label goes into the column left of the first group column: for
                    // group column 3 it stands in column 2.
                    if (subTotalLabelCol < 0) {
                        subTotalLabelCol = c;
                        subTotalCells[c - 1] = QStringLiteral(u"小计");
                    }
                }
            }
            ci.fieldDef = f;
        }
    } else {
        for (int c = 1; c < colCount; ++c) {
            _st_AdvLCColsInfo &ci = colInfo[c];
            ci.printOnly = ci.checkMark = ci.summed = 0;
            ci.numeric = ci.dataKind == 5 || ci.dataKind == 6;
            ci.money = ci.dataKind == 6;
            // Without field definitions, numeric zeros are shown as empty cells.
            ci.nullForZero = 1;
            ci.isDateTime = ci.dataKind == 3;
            ci.isDate = ci.dataKind == 2;
            ci.isTime = ci.dataKind == 4;
            ci.decimals = -1;
        }
    }
    // The totals start from 0 at each load; convertRow adds to them row by row.
    colSums = QVector<double>(colCount, 0.0);
    return true;
}

// raw: field 0 the row's ID, then one field per column that is read (its texts are taken).
void CAdvListCtrl::convertRow(QStringList &raw, QStringList &cells, AlcStore &store, QList<AlcPendingRow> &out,
                              int &rowCount, int &fieldError)
{
    // The buffers belong to the caller and are reused from row to row. This also adds to colSums
    // without a lock: LoadContentFromRs converts its first rows before it starts the worker, so
    // one thread is in here at a time.
    cells.clear();
    cells.reserve(colCount);
    cells << QString();
    // Counts fields apart from columns, because a print-only column takes no field. With column 2
    // print-only, columns 1 and 3 read raw[1] and raw[2].
    int f = 1;
    for (int c = 1; c < colCount; ++c) {
        const _st_AdvLCColsInfo &ci = colInfo[c];
        if (ci.printOnly) {
            cells << QString();
            continue;
        }
        // Remembers the first missing field for one message at the end of the load; the cell
        // itself stays empty.
        if (f >= raw.size() && !fieldError)
            fieldError = f;
        QString text = f < raw.size() ? std::move(raw[f]) : QString();
        ++f;
        // the stored value's number, for the column's sum
        const double sumValue = ci.summed && !ci.checkMark ? loadNumberOf(text) : 0;
        if (ci.numeric && !text.isEmpty()) {
            bool padded = true;
            // Puts back a zero the database left out: ".5" becomes "0.5" and "-.5" becomes "-0.5".
            if (text.startsWith(u'.'))
                text.prepend(u'0');
            else if (text.startsWith(QLatin1String("-.")))
                text = QStringLiteral("-0") + text.mid(1);
            else
                padded = false;
            if (ci.money || ci.nullForZero) {
                const double v = loadNumberOf(text);
                // A zero written with its leading digit is cleared, but one that was just padded
                // stays: "0.00" shows empty, ".00" shows a zero.
                if (ci.nullForZero && !padded && v == 0)
                    text.clear();
                else if (ci.money)
                    text = MoneyText(v);
            }
            if (ci.decimals >= 0)
                text = decimalCellText(ci.decimals, text);   // the places of the column's total
        } else if (ci.isDateTime || ci.isDate) {
            if (!text.isEmpty()) {
                // Dates in 1900 are shown as a word instead. Since it reads as no moment,
                // date-time columns sorted locally put it before real dates when ascending.
                if (text.startsWith(QLatin1String("1900")))
                    text = QStringLiteral(u" 期初");
                else
                    text = loadMomentText(text, ci.isDateTime);
            }
        } else if (ci.isTime) {
            // A text that is no time stays as it is.
            if (!text.isEmpty())
                if (const QTime tm = loadParseTime(text); tm.isValid())
                    text = QString::asprintf("%02d:%02d:%02d", tm.hour(), tm.minute(), tm.second());
        } else if (ci.isMonth) {
            text.replace(u'/', u'-');
            if (text.startsWith(QLatin1String("1900")))
                text = QStringLiteral(u" 期初");
        } else if (ci.password) {
            // A fixed mask, also for an empty value, so neither the length nor the presence of a
            // password shows.
            text = QStringLiteral("******");
        }
        if (ci.checkMark) {
            // Judged after the conversions above, so a zero they emptied gets no mark while a "0"
            // left standing gets one.
            cells << (!text.isEmpty() && text != QLatin1String(".") ? QStringLiteral(u"√") : QString());
        } else {
            cells << std::move(text);
            // Adds the number taken before formatting, so rounding or an emptied zero does not
            // change the total.
            if (ci.summed)
                colSums[c] += sumValue;
        }
    }
    // Must run before the row is appended: a sub-total line for the group just ended then stands
    // above the first row of the next group.
    computeLine(cells, 0, store, out, rowCount);
    AlcPendingRow row{store.add(cells, raw.isEmpty() ? nullptr : &raw[0]), true, !raw.isEmpty()};
    // Numbers start at 1 and count the lines already made: with rowCount 7 this row is number 8.
    row.cells.number = rowCount + 1;
    out.append(std::move(row));
    ++rowCount;
}

// Shows up to kFirstRows rows of an open record set at once and leaves the rest to the worker.
// Without an open record set the statement is run instead.
void CAdvListCtrl::LoadContentFromRs(const QString &sql, CKpRs *rs)
{
    if (!rs || !rs->IsOpen()) {
        loadFromSql(sql, false);
        return;
    }
    DeleteAllRows();
    if (!prepareDisplayAttrs())
        return;
    loadSql = sql;
    loadSql.replace(u'\t', u' ');
    auto job = std::make_shared<CAdvListLoadJob>();
    job->sql = loadSql;
    job->fromRs = true;
    // The job holds the record set because the worker reads on after this method has returned.
    job->rs = *rs;
    QList<AlcPendingRow> rows;
    int rowCount = 0;
    const int nf = job->rs.GetFldCount();
    int read = 0;
    QStringList cells;
    while (read < kFirstRows && !job->rs.IsEOF()) {
        QStringList raw;
        for (short i = 0; i < nf; ++i) {
            QString v;
            job->rs.GetFldVal(i, v);
            raw << v;
        }
        convertRow(raw, cells, m_model->store, rows, rowCount, job->fieldError);
        job->rs.MoveNext();
        ++read;
    }
    appendPending(rows);
    if (job->fieldError)
        KP_AfxMessageBox(QStringLiteral(u"在获取第 ") + QString::number(job->fieldError) + QStringLiteral(u" 个字段的值时发生错误。"), 0x40);
    // The set ended within the first rows, so no worker is needed and the closing lines are added
    // here, as finishLoad does for the other loads.
    if (job->rs.IsEOF()) {
        job->rs.Close();
        QStringList cells;
        AddComputeLine(cells, 1);
        AddSumLine();
        loadState = 1;
        return;
    }
    // The user has been told already; an error in the worker's rows is reported on its own.
    job->fieldError = 0;
    // The worker goes on numbering from here.
    job->rowCount = rowCount;
    m_job = job;
    // Must be set before the worker starts, whose loop ends at once for any other state.
    loadState = 0;
    startWorker();
}

int CAdvListCtrl::LoadContentFromSql(const QString &sql, int keepOnFail) { return loadFromSql(sql, keepOnFail); }

// Runs the statement and returns once the first rows are in the list. With keepOnFail the old rows
// stay until the new query has proved to work. The result is 0 just when the query failed before
// giving a row; an empty statement or unusable columns give 1.
int CAdvListCtrl::loadFromSql(const QString &sql, int keepOnFail)
{
    StopLoadContent();
    // The old worker reads the column flags and adds to the sums, so it has to be gone before they
    // are set up again.
    WaitLoadFinish();
    if (!keepOnFail)
        clearRows();
    if (!prepareDisplayAttrs()) {
        clearRows();
        return 1;
    }
    QString stmt = sql;
    // sortSql looks for " order by " between blanks; a clause set off by tabs would be missed.
    stmt.replace(u'\t', u' ');
    if (stmt.isEmpty() || !g_pDataAgent) {
        loadSql = stmt;
        loadState = 1;
        return 1;
    }
    // The worker runs the query on its own connection; the first rows are waited for here.
    auto job = std::make_shared<CAdvListLoadJob>();
    job->sql = stmt;
    m_job = job;
    loadState = 0;
    // Until this is cleared, drainLoad leaves the queue alone; it can be called by the event
    // processing below while this method is collecting the first rows.
    m_bFirstPhase = 1;
    startWorker();
    QList<AlcPendingRow> rows;
    bool failedEmpty = false;
    {
        QMutexLocker lock(&job->mutex);
        // Waits for 201 data rows or the end of the load. The worker hands over rows up to number
        // 201 one at a time, so the wait ends without a full batch having to build up.
        while (!job->ended && job->dataRowsMade <= kFirstRows) {
            job->cond.wait(&job->mutex, 50);
            if (!job->ended && job->dataRowsMade <= kFirstRows) {
                // a message box asked by the worker is shown meanwhile
                lock.unlock();
                // Runs without the lock so the worker can go on. Keeping out user input prevents a
                // click or key from starting another load in the middle of this one.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                lock.relock();
            }
        }
        failedEmpty = job->ended && job->failed && job->dataRowsMade == 0;
        int taken = 0;
        // Only data rows count towards the limit; sub-total lines between them come along. What
        // remains in the queue is left to drainLoad.
        while (!job->queue.isEmpty() && taken < kFirstRows) {
            if (job->queue.first().data)
                ++taken;
            rows.append(job->queue.takeFirst());
        }
    }
    m_bFirstPhase = 0;
    if (keepOnFail && failedEmpty) {
        finishLoad();   // logs the error; the rows and the statement stay
        return 0;
    }
    // The new query works, so the old rows can go now.
    if (keepOnFail)
        clearRows();
    loadSql = stmt;
    appendPending(rows);
    bool ended;
    {
        QMutexLocker lock(&job->mutex);
        // Notices that arrived during the first phase were dropped by drainLoad, so leftover rows
        // or an end not yet seen need a new one. If the queue is empty and the worker still runs,
        // its next batch posts one itself.
        ended = job->ended && job->queue.isEmpty();
        if (!ended && (job->ended || !job->queue.isEmpty()))
            postDrain(*job);
    }
    if (ended)
        finishLoad();
    return failedEmpty ? 0 : 1;
}

void CAdvListCtrl::startWorker()
{
    std::shared_ptr<CAdvListLoadJob> job = m_job;
    // The thread keeps its own share of the job but just a plain pointer to the list, so the list
    // must outlive the worker; finishLoad waits for it.
    m_worker = QThread::create([this, job] { workerLoop(job); });
    m_worker->start();
}

void CAdvListCtrl::postDrain(CAdvListLoadJob &job)
{
    // the caller holds the job's mutex
    job.cond.wakeAll();
    // At most one notice is under way. drainLoad clears the flag under the same mutex, so rows
    // added after it took the queue post a new one.
    if (job.notifyPosted)
        return;
    job.notifyPosted = true;
    // Queued, so drainLoad runs on the list's thread and not on the worker calling this.
    QMetaObject::invokeMethod(this, [this] { drainLoad(); }, Qt::QueuedConnection);
}

// The worker's thread function. It keeps its rows, texts and counters to itself and passes them on
// through the job under its mutex; the separate AlcStore keeps it off the model's store, which the
// interface thread uses.
void CAdvListCtrl::workerLoop(std::shared_ptr<CAdvListLoadJob> job)
{
    QList<AlcPendingRow> batch;
    AlcStore store;       // the texts of the rows made here
    QStringList cells;    // one row's texts while it is made
    int rowCount = job->rowCount;
    int made = 0;
    int fieldError = 0;
    auto hand = [&](bool force) {
        if (batch.isEmpty() && !force)
            return;
        // The rows and their count change under one lock, so a waiting loadFromSql sees them
        // together.
        QMutexLocker lock(&job->mutex);
        job->queue.append(std::move(batch));
        batch.clear();
        job->dataRowsMade = made;
        postDrain(*job);
    };
    // the first rows go one by one so that the caller can show them; then in batches
    auto flushDue = [&] { return made <= kFirstRows + 1 || batch.size() >= kBatchRows; };
    if (job->fromRs) {
        const int nf = job->rs.GetFldCount();
        // A stop takes effect between two rows.
        while (!job->rs.IsEOF() && loadState == 0) {
            QStringList raw;
            raw.reserve(nf);
            for (short i = 0; i < nf; ++i) {
                QString v;
                job->rs.GetFldVal(i, v);
                raw << v;
            }
            convertRow(raw, cells, store, batch, rowCount, fieldError);
            ++made;
            // The first rows of a record set are already on screen, so whole batches will do here.
            if (batch.size() >= kBatchRows)
                hand(false);
            job->rs.MoveNext();
        }
        job->rs.Close();
    } else {
        // The list's connection is kept from one load to the next (a new one costs more than a
        // load on a server); one dropped since (a restarted server) is opened again once.
        DbError err;
        bool ok = g_pDataAgent->ConnectHeld(m_heldConn) != 0;
        for (int attempt = 0; ok; ++attempt) {
            DbConnection *conn = g_pDataAgent->GetConn();
            if (!conn) {
                ok = false;
                break;
            }
            DbRows rows;
            // Covers a stop that comes before the statement runs, when there is nothing to
            // interrupt yet.
            rows.setStopCheck([this] { return loadState != 0; });
            {
                QMutexLocker lock(&job->mutex);
                job->interrupter = conn->interrupter();
            }
            const DbRows *head = &rows;
            QStringList raw;   // one buffer for all rows: convertRow takes its texts
            rows.setRowSink([&](QVector<QVariant> &&v) {
                // Returning false ends the query early on a stop.
                if (loadState != 0)
                    return false;
                raw.clear();
                raw.reserve(v.size());
                for (int i = 0; i < v.size(); ++i)
                    raw << CKpRs::ValueText(v[i], head->columnType(i));
                convertRow(raw, cells, store, batch, rowCount, fieldError);
                ++made;
                if (flushDue())
                    hand(false);
                return true;
            });
            err = DbError();
            ok = conn->query(job->sql, &rows, &err);
            {
                QMutexLocker lock(&job->mutex);
                // The statement is over; a later stop must find nothing to interrupt on a
                // connection about to be given back.
                job->interrupter.reset();
            }
            // A second try is made once, and only for a lost connection that has given no row.
            // After a row was made, running the statement again would put the same rows in the
            // list twice.
            if (ok || !(err.connectionLost || !conn->isOpen()) || made > 0 || attempt > 0)
                break;
            g_pDataAgent->CloseConn();
            ok = g_pDataAgent->Connect() != 0;
        }
        g_pDataAgent->ReleaseHeld(m_heldConn);
        // an interrupted statement is a stopped load, no failure
        if (!ok && !err.interrupted) {
            // The failure is recorded before ended is set below, so whoever sees the end also sees
            // the error.
            QMutexLocker lock(&job->mutex);
            job->failed = true;
            job->error = err;
        }
    }
    QMutexLocker lock(&job->mutex);
    // The last rows and the end flag go in under one lock. Anyone who reads ended as true
    // therefore finds the queue complete.
    job->queue.append(std::move(batch));
    job->dataRowsMade = made;
    job->rowCount = rowCount;
    if (fieldError && !job->fieldError)
        job->fieldError = fieldError;
    job->ended = true;
    postDrain(*job);
}

// Moves finished rows into the list on the interface thread, called by the posted notice or
// directly by WaitLoadFinish.
void CAdvListCtrl::drainLoad()
{
    std::shared_ptr<CAdvListLoadJob> job = m_job;
    // A notice can arrive after its load was finished; there is nothing to do then.
    if (!job)
        return;
    if (m_bFirstPhase) {
        // the first rows are being taken by the load itself: it posts a notice again after
        QMutexLocker lock(&job->mutex);
        // Cleared so that loadFromSql can post again once it has its first rows.
        job->notifyPosted = false;
        return;
    }
    QList<AlcPendingRow> rows;
    bool ended;
    {
        QMutexLocker lock(&job->mutex);
        // The queue is taken as a whole and added to the list after unlocking, so the worker is
        // not held up by the list's updates.
        rows = std::move(job->queue);
        job->queue.clear();
        job->notifyPosted = false;
        ended = job->ended;
    }
    if (!m_bDestroying)
        appendPending(rows);
    if (ended)
        finishLoad();
    if (m_pWaitLoop)
        m_pWaitLoop->quit();
}

// Ends a load on the interface thread: joins the worker, lets go of the job and adds the last
// sub-total and the total. A stopped or failed load keeps its rows without these lines.
void CAdvListCtrl::finishLoad()
{
    std::shared_ptr<CAdvListLoadJob> job = m_job;
    if (!job)
        return;
    if (m_worker) {
        // The end flag is set shortly before the thread function returns, so the thread may still
        // be running here and must not be deleted yet.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    // Let go before any message box opens, so that a notice delivered meanwhile finds no job and
    // does not finish the load twice.
    m_job.reset();
    if (job->failed) {
        // the rows read so far stay; the list can load again
        if (g_pDataAgent)
            g_pDataAgent->LogDbError(job->sql, job->error);
    } else if (loadState == 0 && !m_bDestroying) {
        QStringList cells;
        AddComputeLine(cells, 1);
        AddSumLine();
    }
    if (job->fieldError && !m_bDestroying)
        KP_AfxMessageBox(QStringLiteral(u"在获取第 ") + QString::number(job->fieldError) + QStringLiteral(u" 个字段的值时发生错误。"), 0x40);
    // Set last: while the message above is open, CanDestroy still answers no.
    loadState = 1;
}

// Returns when the current load is over. Calls can nest, because the inner event loop may run code
// that waits too; m_pWaitLoop points at the innermost loop and is put back after it.
void CAdvListCtrl::WaitLoadFinish()
{
    QEventLoop *outer = m_pWaitLoop;
    while (m_job && (loadState == 0 || loadState == 2)) {
        bool ready;
        {
            QMutexLocker lock(&m_job->mutex);
            ready = m_job->ended || !m_job->queue.isEmpty();
        }
        // Rows already waiting are taken straight away instead of waiting for their notice.
        if (ready) {
            drainLoad();
            continue;
        }
        QEventLoop loop;
        m_pWaitLoop = &loop;
        // A notice posted between the check above and this call is not lost: it stays in this
        // thread's event queue and is delivered inside the loop.
        loop.exec();
        m_pWaitLoop = outer;
    }
    // a wait further out looks again
    if (outer)
        outer->quit();
}

// ---- sorting ----

int CAdvListCtrl::IsColSortByAsc(quint16 col) const
{
    for (int i = 0; i < colCount && i < sortKeys.size(); ++i) {
        // The keys in use end at col -1. A column that is no key gives 1 here, so the result alone
        // does not tell whether the list is sorted by it; GetSortKeys does.
        if (sortKeys[i].col == -1)
            return 1;
        if (sortKeys[i].col == short(col))
            return sortKeys[i].ascending;
    }
    return 0;
}

QList<QPair<int, int>> CAdvListCtrl::GetSortKeys() const
{
    QList<QPair<int, int>> out;
    for (const SortKey &k : sortKeys) {
        if (k.col < 0)
            break;
        out.append({k.col, k.ascending});
    }
    return out;
}

// Ctrl adds a column as a further key or flips its direction if it is one already; a plain click
// makes it the single key. Column 0, the row number, is not sorted by.
void CAdvListCtrl::OnColumnClick(int col, bool ctrl)
{
    if (!sortEnabled || GetItemCount() == 0 || col <= 0 || col >= colCount || sortKeys.isEmpty())
        return;
    if (ctrl) {
        for (int i = 0; i < sortKeys.size(); ++i) {
            if (sortKeys[i].col == col) {
                sortKeys[i].ascending = !sortKeys[i].ascending;
                break;
            }
            if (sortKeys[i].col == -1) {
                // Takes the first unused place and moves the end mark on. With column 3 as the
                // key, Ctrl on column 5 gives 3, 5, -1; if the array is full, no mark is needed.
                sortKeys[i] = SortKey{short(col), 1};
                if (i < colCount - 1 && i + 1 < sortKeys.size())
                    sortKeys[i + 1].col = -1;
                break;
            }
        }
    } else {
        const int wasAsc = sortKeys[0].ascending;
        sortKeys[0].col = short(col);
        sortKeys[0].ascending = wasAsc ? 0 : 1;
        if (sortKeys.size() > 1)
            sortKeys[1].col = -1;
    }
    header->viewport()->update();
    if (!loadSql.isEmpty()) {
        // a failed query keeps the rows
        loadFromSql(sortSql(), 1);
        return;
    }
    // Rows that came from no statement are sorted where they are.
    sortLocal();
}

// Replaces the statement's order clause with one built from the sort keys. loadSql itself stays
// unchanged here.
QString CAdvListCtrl::sortSql() const
{
    QString sql = loadSql;
    const int cut = sql.indexOf(QLatin1String(" order by "), 0, Qt::CaseInsensitive);
    if (cut >= 0)
        sql.truncate(cut);
    const QList<QPair<int, int>> keys = GetSortKeys();
    if (keys.isEmpty())
        return sql;
    sql += QStringLiteral(" order by ");
    QString selectList;
    const _st_adbdd_do_ *blk = doIdx ? GetDOBlock(quint32(doIdx)) : nullptr;
    // The select list comes from the field definitions for the database in use, or else is cut out
    // of the statement between "select " and " from ".
    if (blk)
        selectList = g_nDbKind != 0 ? blk->selectListSql : blk->selectListJet;
    else {
        const int from = loadSql.indexOf(QLatin1String(" from "), 0, Qt::CaseInsensitive);
        selectList = from >= 0 ? loadSql.left(from) : loadSql;
        if (selectList.startsWith(QLatin1String("select "), Qt::CaseInsensitive))
            selectList = selectList.mid(7);
    }
    for (const auto &k : keys) {
        const QString name = colInfo[k.first].name;
        QString item;
        CKpString::ParseSelectClause(selectList, nullptr, name, item);
        // When the column is not found in the select list, its own name is used.
        if (item.isEmpty())
            item = name;
        QString expr;
        // With g_nDbKind not 0, a computed item such as a function call is ordered by its column
        // name instead of its expression.
        if (g_nDbKind != 0 && item.toLower().contains(u'('))
            expr = name;
        else
            CKpString::GetFldPart(item, expr);
        if (expr.isEmpty())
            expr = name;
        sql += expr + (k.second ? QStringLiteral(" asc,") : QStringLiteral(" desc,"));
    }
    // Takes off the comma behind the last key.
    sql.chop(1);
    return sql;
}

// Compares two rows key by key until one differs; the result is negative, 0 or positive with the
// direction already applied. sortLocal compares by the same rules, so a change here belongs there
// too.
int CAdvListCtrl::compareRows(int ra, int rb) const
{
    const AlcRow &a = m_model->rows[ra];
    const AlcRow &b = m_model->rows[rb];
    for (const SortKey &k : sortKeys) {
        if (k.col < 0)
            break;
        const QString ta = a.cells.value(k.col), tb = b.cells.value(k.col);
        const int kind = colInfo[k.col].dataKind;
        int r = 0;
        if (kind == 1 || kind == 2) {
            r = QString::compare(ta, tb, Qt::CaseSensitive);
        } else if (kind == 3 || kind == 4) {
            // date-times and times compare by their moments
            const QDateTime da = kind == 3 ? parseDateTime(ta) : QDateTime(QDate(2000, 1, 1), loadParseTime(ta), Qt::UTC);
            const QDateTime db = kind == 3 ? parseDateTime(tb) : QDateTime(QDate(2000, 1, 1), loadParseTime(tb), Qt::UTC);
            // In ascending order a text that is no moment comes before the real ones; two such
            // texts compare as text.
            if (da.isValid() && db.isValid())
                r = da < db ? -1 : (db < da ? 1 : 0);
            else if (da.isValid() != db.isValid())
                r = da.isValid() ? 1 : -1;
            else
                r = QString::compare(ta, tb, Qt::CaseSensitive);
        } else {
            // Without removing the commas "1,250.00" would be read as 1.
            const double na = loadNumberOf(QString(ta).remove(u',')), nb = loadNumberOf(QString(tb).remove(u','));
            r = na < nb ? -1 : (nb < na ? 1 : 0);
        }
        if (r != 0) {
            r = r < 0 ? -1 : 1;
            return k.ascending ? r : -r;
        }
    }
    return 0;
}

// Takes two lparam values, not row numbers, and looks the rows up. A value that is not found
// compares as equal.
int CAdvListCtrl::SortCBFunc(long a, long b, qintptr list)
{
    const auto *l = reinterpret_cast<const CAdvListCtrl *>(list);
    quint32 ra = 0, rb = 0;
    if (!l || !l->GetItemByLParam(a, &ra) || !l->GetItemByLParam(b, &rb))
        return 0;
    if (l->HasSumRow()) {
        const quint32 last = quint32(l->GetItemCount() - 1);
        // The total row stays last in either direction, so it is settled before the keys are
        // looked at.
        if (ra == last)
            return 1;
        if (rb == last)
            return -1;
    }
    return l->compareRows(int(ra), int(rb));
}

void CAdvListCtrl::sortLocal()
{
    // Leaves the total row, if there is one, out of the sort.
    const int n = GetItemCount() - HasSumRow();
    if (n <= 1) {
        renumberRows();
        return;
    }
    // Each row's key of each sort column is made once (compareRows reads the same values at every
    // comparison); the indexes are sorted, the total row stays last.
    struct ColKey { short col; int kind; bool ascending; };
    // Which part is filled depends on the column's kind: moment and valid for kinds 3 and 4, num
    // for the numeric rest. Kinds 1 and 2 compare their texts directly.
    struct RowKey { double num = 0; qint64 moment = 0; bool valid = false; };
    QVector<ColKey> cols;
    for (const SortKey &k : sortKeys) {
        if (k.col < 0)
            break;
        cols.append({k.col, int(colInfo[k.col].dataKind), k.ascending != 0});
    }
    const int nk = int(cols.size());
    // One flat array: the key j of row r is at r * nk + j, so with 3 keys row 2, key 1 is at 7.
    QVector<RowKey> keys(qsizetype(n) * nk);
    // the texts compared: views into the rows' blocks, row numbers written out aside
    std::vector<QStringView> texts(size_t(n) * size_t(nk));
    std::vector<QString> numberTexts;
    for (int r = 0; r < n; ++r) {
        const AlcCells &cells = m_model->rows[r].cells;
        for (int j = 0; j < nk; ++j) {
            const ColKey &c = cols[j];
            RowKey &k = keys[qsizetype(r) * nk + j];
            QStringView &tv = texts[size_t(r) * size_t(nk) + size_t(j)];
            if (c.col == 0 && cells.number > 0) {
                // A row number is made on demand and needs a string that outlives the view.
                // Growing the vector moves the strings but not their characters, so earlier views
                // stay valid.
                numberTexts.push_back(cells.value(0));
                tv = numberTexts.back();
            } else {
                AlcNumText num;
                tv = cells.view(c.col, num);
            }
            if (c.kind == 1 || c.kind == 2)
                continue;
            const QString t = tv.toString();
            if (c.kind == 3 || c.kind == 4) {
                // Times are put on one fixed day, so that just the time of day decides.
                const QDateTime d = c.kind == 3 ? parseDateTime(t) : QDateTime(QDate(2000, 1, 1), loadParseTime(t), Qt::UTC);
                k.valid = d.isValid();
                k.moment = k.valid ? d.toMSecsSinceEpoch() : 0;
            } else {
                k.num = loadNumberOf(QString(t).remove(u','));
            }
        }
    }
    auto cell = [&](int r, int j) { return texts[size_t(r) * size_t(nk) + size_t(j)]; };
    auto less = [&](int x, int y) {
        for (int j = 0; j < nk; ++j) {
            const ColKey &c = cols[j];
            const RowKey &a = keys[qsizetype(x) * nk + j], &b = keys[qsizetype(y) * nk + j];
            int r = 0;
            if (c.kind == 1 || c.kind == 2) {
                r = cell(x, j).compare(cell(y, j), Qt::CaseSensitive);
            } else if (c.kind == 3 || c.kind == 4) {
                if (a.valid && b.valid)
                    r = a.moment < b.moment ? -1 : (b.moment < a.moment ? 1 : 0);
                else if (a.valid != b.valid)
                    r = a.valid ? 1 : -1;
                else
                    r = cell(x, j).compare(cell(y, j), Qt::CaseSensitive);
            } else {
                r = a.num < b.num ? -1 : (b.num < a.num ? 1 : 0);
            }
            if (r != 0)
                return c.ascending ? r < 0 : r > 0;
        }
        // Equal rows must give false for both orders, as the sort algorithm requires.
        return false;
    };
    QVector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    // Stable, so rows with equal keys keep their present order. Only the indexes move, which keeps
    // the keys and texts matched to the original row numbers.
    std::stable_sort(order.begin(), order.end(), less);
    QVector<AlcRow> sorted;
    sorted.reserve(GetItemCount());
    // Empties the model's rows one by one; nothing may read the model until the sorted rows are
    // put in below. The text views are not used after this point either.
    for (int i : order)
        sorted.append(std::move(m_model->rows[i]));
    // Adds what lies behind the sorted part, the total row, in its old place at the end.
    for (int i = n; i < GetItemCount(); ++i)
        sorted.append(std::move(m_model->rows[i]));
    // Both signals must enclose the exchange, as views refresh what they hold about the layout
    // from them.
    emit m_model->layoutAboutToBeChanged();
    m_model->rows = std::move(sorted);
    emit m_model->layoutChanged();
    renumberRows();
}

void CAdvListCtrl::renumberRows()
{
    const int n = GetItemCount();
    const bool sum = HasSumRow();
    for (int i = 0; i < n; ++i) {
        AlcCells &cells = m_model->rows[i].cells;
        if (cells.isEmpty())
            continue;
        // Sorting carries the old numbers along, so they are set again from the position, starting
        // at 1.
        if (!(sum && i == n - 1))
            cells.number = i + 1;
        else if (!cells.isText(0, u"合计"))
            m_model->setCell(i, 0, u"合计");
    }
    // One signal for the whole list instead of one for each row.
    m_model->allChanged();
}
