// The construction log: one project's day with its weather, temperatures, ten page texts and the
// work groups of that day; saved and deleted directly, exported to a Word document.
#pragma once

#include "core/base/KpFormView.h"

#include <QDate>
#include <QStringList>

#include <memory>

namespace kp::office {
class WordDocument;
}

class CAdvComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;

// The ten pages: column and tab caption, in page order.
struct _st_LogPage
{
    const char16_t *column;
    const char16_t *caption;
};
const _st_LogPage &KP_LogPage(int index); // 0 to 9
inline constexpr int kLogPageCount = 10;
inline constexpr int kLogPageMaxLen = 500;
// The seven work-group columns after the row number.
extern const char16_t *const kWorkGroupCols[7];
// The sixteen weather choices.
QStringList KP_LogWeathers();

// One export's document; the operations keep the order and texts of the export.
class CWordDocWriter
{
public:
    CWordDocWriter();
    ~CWordDocWriter();
    int StartWord();
    void QuitWord();
    void WriteText(const QString &t);
    void WriteTitle(const QString &t);
    void WriteCell(int row, int col, const QString &t);
    // A title, then a table of rows x cols whose first row holds the captions.
    void AddTable(int rows, int cols, const QString &title, const QStringList &captions);
    // Save dialog, save, offer to open; always ends the document.
    void SaveDocAs(QWidget *parent, const QString &proposed);
    kp::office::WordDocument *Document() const { return m_doc.get(); }

private:
    std::unique_ptr<kp::office::WordDocument> m_doc;
};

class CConstructLog : public CKpFormView
{
    Q_OBJECT
public:
    explicit CConstructLog(QWidget *parent = nullptr);

    void OnInitialUpdate();
    void OnNav() override { OnOpenParam(); }
    void OnOpenParam();

    // " projectId = '…' and currDate = #yyyy-MM-dd#", empty without a project.
    QString LogCondition() const;
    // Reloads when the condition differs from the one last loaded.
    void Load();
    int OnSave();
    int OnDelete();
    void OnExport();
    // The days from start to end with a log or work groups into the started document; how many.
    static int WriteLogDays(CWordDocWriter &w, const QString &key, const QString &name, const QDate &start, const QDate &end);
    void OnListClick(int row);
    void StepTemp(QLineEdit *edit, int delta);

    // The project of the combo entry (head office skipped); -1 when none is selected.
    int ProjectIndex() const;
    QString ProjectKey() const;
    QString ProjectName() const;

    QDateEdit *DatePicker() const { return m_date; }
    CAdvComboBox *ProjectCombo() const { return m_proj; }
    CAdvComboBox *AmWeather() const { return m_amWeather; }
    CAdvComboBox *PmWeather() const { return m_pmWeather; }
    QLineEdit *HighTemp() const { return m_highTemp; }
    QLineEdit *LowTemp() const { return m_lowTemp; }
    QTabWidget *Sheet() const { return m_sheet; }
    QPlainTextEdit *Page(int i) const { return m_pages.at(i); }
    QTableWidget *WorkGroups() const { return m_list; }
    QSplitter *Splitter() const { return m_split; }
    QPushButton *Button(int id) const;
    QStringList GroupChoices() const { return m_groups; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void AddEmptyRow();
    bool RowEmpty(int row) const;
    void OnTempEdited(QLineEdit *edit);

    QTabWidget *m_sheet = nullptr;
    QList<QPlainTextEdit *> m_pages;
    QTableWidget *m_list = nullptr;
    QSplitter *m_split = nullptr;
    QDateEdit *m_date = nullptr;
    CAdvComboBox *m_proj = nullptr;
    CAdvComboBox *m_amWeather = nullptr;
    CAdvComboBox *m_pmWeather = nullptr;
    QLineEdit *m_highTemp = nullptr;
    QLineEdit *m_lowTemp = nullptr;
    QList<QPushButton *> m_buttons;
    QList<QRect> m_labelRects;
    QStringList m_projKeys;
    QStringList m_projNames;
    QStringList m_groups;
    int m_headOffice = -1; // position of the head office in the arrays, -1 when absent
    QString m_lastCdtn;
    bool m_loading = false;
};

void KP_InstallConstructLog();
