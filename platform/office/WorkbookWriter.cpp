#include "platform/office/Workbook.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QVector>
#include <xlsxwriter.h>

namespace kp::office {

namespace {

// Characters a sheet name may not hold, with the full-width forms that take their place.
struct WbSheetCharMap { char16_t from, to; };
constexpr WbSheetCharMap kWbSheetChars[] = {
    {u'[', u'［'}, {u']', u'］'}, {u':', u'：'}, {u'*', u'＊'},
    {u'?', u'？'}, {u'/', u'／'}, {u'\\', u'＼'},
};

// A text as the cell stores it: literal "_xHHHH_" runs are protected (readers decode them), and
// characters XML cannot carry at all become "_xHHHH_" escapes. Stops before the stored text would
// pass kMaxCellText (cut is set then); never splits an escape or a surrogate pair.
QString wbCellText(const QString &text, bool &cut)
{
    static const QRegularExpression esc(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), kMaxCellText));
    cut = false;
    auto put = [&out, &cut](QStringView piece) {
        if (out.size() + piece.size() > kMaxCellText) {
            cut = true;
            return false;
        }
        out += piece;
        return true;
    };
    auto plain = [&put, &cut](QStringView s) {
        for (qsizetype i = 0; i < s.size() && !cut; ++i) {
            const char16_t u = s[i].unicode();
            if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) {
                const QString e = QLatin1String("_x") + QString::number(u, 16).toUpper().rightJustified(4, u'0') +
                                  QLatin1Char('_');
                put(e);
            } else if (QChar::isHighSurrogate(u) && i + 1 < s.size()) {
                put(s.mid(i, 2));
                ++i;
            } else {
                put(s.mid(i, 1));
            }
        }
    };
    qsizetype from = 0;
    auto it = esc.globalMatch(text);
    while (it.hasNext() && !cut) {
        const auto m = it.next();
        plain(QStringView(text).mid(from, m.capturedStart() - from));
        if (!cut)
            put(QString(QLatin1String("_x005F_") + m.capturedView().mid(1).toString()));
        from = m.capturedEnd();
    }
    if (!cut)
        plain(QStringView(text).mid(from));
    return out;
}

}  // namespace

QString ValidSheetName(const QString &name, const QStringList &taken)
{
    QString base = name.trimmed();
    for (QChar &c : base) {
        for (const auto &m : kWbSheetChars)
            if (c.unicode() == m.from)
                c = QChar(m.to);
        if (c.unicode() < 0x20)
            c = QChar(u' ');
    }
    if (base.startsWith(u'\''))
        base[0] = QChar(u'＇');
    if (base.endsWith(u'\''))
        base[base.size() - 1] = QChar(u'＇');
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    auto isTaken = [&taken](const QString &n) {
        for (const QString &t : taken)
            if (t.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Cuts keep surrogate pairs whole.
    auto cut = [](QString s, int max) {
        if (s.size() > max) {
            s.truncate(max);
            if (s.back().isHighSurrogate())
                s.chop(1);
        }
        return s;
    };
    QString candidate = cut(base, kMaxSheetName);
    for (int n = 2; isTaken(candidate); ++n) {
        const QString tail = QStringLiteral("(%1)").arg(n);
        candidate = cut(base, kMaxSheetName - int(tail.size())) + tail;
    }
    return candidate;
}

struct WorkbookWriter::Impl
{
    lxw_workbook *wb = nullptr;
    QString path;
    QString error;
    QByteArray tmpDir;
    struct SheetData {
        lxw_worksheet *ws = nullptr;
        QString name;
    };
    QVector<SheetData> sheets;
    QHash<int, lxw_format *> formats;   // key: align | header << 4 | numFmt << 8

    lxw_format *format(HAlign align, bool header, int numFmt)
    {
        if (align == HAlign::General && !header && numFmt == 0)
            return nullptr;
        const int key = int(align) | (header ? 1 << 4 : 0) | (numFmt << 8);
        if (lxw_format *f = formats.value(key))
            return f;
        lxw_format *f = workbook_add_format(wb);
        if (header)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (align == HAlign::Left)
            format_set_align(f, LXW_ALIGN_LEFT);
        else if (align == HAlign::Center)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (align == HAlign::Right)
            format_set_align(f, LXW_ALIGN_RIGHT);
        if (numFmt == 1)
            format_set_num_format(f, "yyyy-mm-dd");
        else if (numFmt == 2)
            format_set_num_format(f, "hh:mm:ss");
        else if (numFmt == 3)
            format_set_num_format(f, "yyyy-mm-dd hh:mm:ss");
        formats.insert(key, f);
        return f;
    }

    SheetData *sheet(int i)
    {
        return wb && i >= 0 && i < sheets.size() ? &sheets[i] : nullptr;
    }

    QVector<QVector<HAlign>> aligns;   // per sheet, per column

    HAlign alignOf(const SheetData &s, int col) const
    {
        const auto i = &s - sheets.constData();
        return col < aligns[i].size() ? aligns[i][col] : HAlign::General;
    }

    bool check(lxw_error e, const char *what)
    {
        if (e == LXW_NO_ERROR)
            return true;
        error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(e)));
        return false;
    }

    static bool cellInRange(int row, int col) { return row >= 0 && row < kMaxRows && col >= 0 && col < kMaxCols; }
};

WorkbookWriter::WorkbookWriter() : d(std::make_unique<Impl>()) {}

WorkbookWriter::~WorkbookWriter()
{
    discard();
}

bool WorkbookWriter::open(const QString &path, const QString &tempDir)
{
    discard();
    d->path = path;
    d->error.clear();
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;
    opts.use_zip64 = LXW_TRUE;
    d->tmpDir = QFile::encodeName(tempDir.isEmpty() ? QDir::tempPath() : tempDir);
    opts.tmpdir = d->tmpDir.data();
    d->wb = workbook_new_opt(QFile::encodeName(path).constData(), &opts);
    if (!d->wb) {
        d->error = QStringLiteral("cannot start the workbook");
        return false;
    }
    return true;
}

bool WorkbookWriter::isOpen() const
{
    return d->wb != nullptr;
}

int WorkbookWriter::addSheet(const QString &name)
{
    if (!d->wb)
        return -1;
    QStringList taken;
    for (const auto &s : d->sheets)
        taken << s.name;
    const QString valid = ValidSheetName(name, taken);
    lxw_worksheet *ws = workbook_add_worksheet(d->wb, valid.toUtf8().constData());
    if (!ws) {
        d->error = QStringLiteral("cannot add the sheet %1").arg(valid);
        return -1;
    }
    d->sheets.append({ws, valid});
    d->aligns.append(QVector<HAlign>());
    return int(d->sheets.size() - 1);
}

QString WorkbookWriter::sheetName(int sheet) const
{
    auto *s = d->sheet(sheet);
    return s ? s->name : QString();
}

bool WorkbookWriter::setColumn(int sheet, int col, double width, HAlign align)
{
    auto *s = d->sheet(sheet);
    if (!s || col < 0 || col >= kMaxCols)
        return false;
    auto &al = d->aligns[sheet];
    if (al.size() <= col)
        al.resize(col + 1, HAlign::General);
    al[col] = align;
    return d->check(worksheet_set_column(s->ws, lxw_col_t(col), lxw_col_t(col), width < 0 ? 0 : width,
                                         d->format(align, false, 0)),
                    "set_column");
}

bool WorkbookWriter::writeText(int sheet, int row, int col, const QString &text, CellStyle style, TextFit *fit)
{
    auto *s = d->sheet(sheet);
    if (!s || !Impl::cellInRange(row, col))
        return false;
    bool cut = false;
    const QString stored = wbCellText(text, cut);
    if (fit)
        *fit = cut ? TextFit::Cut : TextFit::Whole;
    return d->check(worksheet_write_string(s->ws, lxw_row_t(row), lxw_col_t(col), stored.toUtf8().constData(),
                                           d->format(d->alignOf(*s, col), style == Header, 0)),
                    "write_string");
}

bool WorkbookWriter::writeNumber(int sheet, int row, int col, double value, CellStyle style)
{
    auto *s = d->sheet(sheet);
    if (!s || !Impl::cellInRange(row, col))
        return false;
    return d->check(worksheet_write_number(s->ws, lxw_row_t(row), lxw_col_t(col), value,
                                           d->format(d->alignOf(*s, col), style == Header, 0)),
                    "write_number");
}

bool WorkbookWriter::writeDateSerial(int sheet, int row, int col, double serial, int kind)
{
    auto *s = d->sheet(sheet);
    if (!s || !Impl::cellInRange(row, col) || kind < 1 || kind > 3)
        return false;
    return d->check(worksheet_write_number(s->ws, lxw_row_t(row), lxw_col_t(col), serial,
                                           d->format(d->alignOf(*s, col), false, kind)),
                    "write_number");
}

bool WorkbookWriter::writeBlank(int sheet, int row, int col, CellStyle style)
{
    auto *s = d->sheet(sheet);
    if (!s || !Impl::cellInRange(row, col))
        return false;
    lxw_format *f = d->format(d->alignOf(*s, col), style == Header, 0);
    if (!f)
        return true;
    return d->check(worksheet_write_blank(s->ws, lxw_row_t(row), lxw_col_t(col), f), "write_blank");
}

bool WorkbookWriter::close()
{
    if (!d->wb)
        return false;
    lxw_workbook *wb = d->wb;
    d->wb = nullptr;
    d->sheets.clear();
    d->aligns.clear();
    d->formats.clear();
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        d->error = QString::fromUtf8(lxw_strerror(e));
        QFile::remove(d->path);
        return false;
    }
    return true;
}

void WorkbookWriter::discard()
{
    if (!d->wb)
        return;
    // libxlsxwriter cannot drop a workbook: write it and remove the file.
    lxw_workbook *wb = d->wb;
    d->wb = nullptr;
    d->sheets.clear();
    d->aligns.clear();
    d->formats.clear();
    workbook_close(wb);
    QFile::remove(d->path);
}

QString WorkbookWriter::error() const
{
    return d->error;
}

double DateTimeToSerial(const QDateTime &dt)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    QDateTime local(dt.date(), dt.time());
    return double(epoch.msecsTo(local)) / 86400000.0;
}

}  // namespace kp::office
