// A Word document (.docx) built in memory and written in one go: paragraphs of runs with tabs and
// line breaks, title paragraphs, and tables whose cells hold text.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kp::office {

class WordDocument
{
public:
    // Text at the end of the document; "\n" and "\r" end the paragraph, tabs are kept.
    void AppendText(const QString &text);
    // A paragraph of the title style holding text.
    void AppendTitle(const QString &text);
    // A table of rows x columns after the current paragraph; later texts go after it.
    void AppendTable(int rows, int columns);
    // The cell (1-based) of the last table; false when it has none.
    bool SetCell(int row, int column, const QString &text);
    bool IsEmpty() const { return m_blocks.isEmpty() && m_open.isEmpty(); }

    // The whole package; false when the file cannot be written.
    bool Save(const QString &path) const;

    // The paragraphs' texts in order (tables as one line per row, cells joined by tabs), as Save writes them.
    QStringList PlainText() const;

private:
    struct Block
    {
        bool title = false;
        QString text;                 // a paragraph
        QList<QStringList> cells;     // or a table
        bool isTable = false;
    };
    void Flush();
    QList<Block> m_blocks;
    QString m_open; // the paragraph being written
    bool m_openUsed = false;
};

// Reads the paragraphs of a .docx back as Save's PlainText gives them; empty when it is no document.
QStringList ReadWordText(const QString &path);

} // namespace kp::office
