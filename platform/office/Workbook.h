// Excel workbooks: a writer of .xlsx files (libxlsxwriter) and a reader of .xls (freexl) and .xlsx
// (minizip and QXmlStreamReader) files. Nothing above this folder sees those libraries.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace kp::office {

enum class HAlign { General, Left, Center, Right };

// The largest text a cell holds, and the longest sheet name.
inline constexpr int kMaxCellText = 32767;
inline constexpr int kMaxSheetName = 31;
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxCols = 16384;

// A sheet name the format accepts, unique (without regard to case) among `taken`: the characters
// the format forbids become their full-width forms, an empty name "Sheet", and a name cut to 31
// characters; a repeat gets "(2)", "(3)", ... within the 31 characters.
QString ValidSheetName(const QString &name, const QStringList &taken);

// Writes one .xlsx file. Rows of a sheet are best written in order: the writer keeps memory flat
// (each sheet streams to a temporary file) and then needs rows in order; a row written before the
// last one written is refused.
class WorkbookWriter
{
public:
    WorkbookWriter();
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    // Starts the file (nothing is on disk before close()). tempDir: where the sheets stream to.
    bool open(const QString &path, const QString &tempDir = QString());
    bool isOpen() const;
    // A new sheet named ValidSheetName(name, the names so far); its index, or -1.
    int addSheet(const QString &name);
    QString sheetName(int sheet) const;

    // Column width in character units and the alignment its cells are written with.
    bool setColumn(int sheet, int col, double width, HAlign align);
    // Header cells are centred whatever their column's alignment.
    enum CellStyle { Body, Header };
    // Texts are written as they are; a text longer than kMaxCellText is cut (the result tells).
    enum class TextFit { Whole, Cut };
    bool writeText(int sheet, int row, int col, const QString &text, CellStyle style = Body,
                   TextFit *fit = nullptr);
    bool writeNumber(int sheet, int row, int col, double value, CellStyle style = Body);
    // A date (kind 1), time (2) or date and time (3) with the number format "yyyy-mm-dd",
    // "hh:mm:ss" or "yyyy-mm-dd hh:mm:ss"; serial is days since 1899-12-30.
    bool writeDateSerial(int sheet, int row, int col, double serial, int kind);
    // An empty cell: nothing is stored unless its column carries an alignment.
    bool writeBlank(int sheet, int row, int col, CellStyle style = Body);

    // Writes the file. False with error() when it cannot be written.
    bool close();
    // Drops the file without writing it.
    void discard();
    QString error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

enum class CellKind { Empty, Text, Number, Date, Time, DateTime };

struct Cell
{
    CellKind kind = CellKind::Empty;
    QString text;       // numbers as the shortest text that reads back the same; dates, times as ISO texts
    double number = 0;  // numbers; dates and times as their serial
};

struct Sheet
{
    QString name;
    QList<QList<Cell>> rows;   // row 0 is the sheet's first row; missing cells are Empty
};

// Reads a whole .xls or .xlsx file, told apart by their first bytes.
class WorkbookReader
{
public:
    // Default limit on what an .xlsx may unpack to (all its parts together).
    static constexpr qint64 kDefaultUnpackLimit = qint64(512) << 20;

    bool read(const QString &path, qint64 unpackLimit = kDefaultUnpackLimit);
    const QList<Sheet> &sheets() const { return m_sheets; }
    QStringList sheetNames() const;
    // The sheet of that name (without regard to case), or null.
    const Sheet *sheet(const QString &name) const;
    QString error() const { return m_error; }

    // One part of an .xlsx file as it is stored (for tests and checks), empty when missing.
    static QByteArray xlsxPart(const QString &path, const QString &partName);

private:
    bool readXlsx(const QString &path, qint64 limit);
    bool readXls(const QString &path);
    QList<Sheet> m_sheets;
    QString m_error;
};

// Date and time helpers of the format (1900 date system).
double DateTimeToSerial(const QDateTime &dt);
QString SerialToText(double serial, CellKind kind);

}  // namespace kp::office
