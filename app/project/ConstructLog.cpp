/*
 * Shows and edits a project's daily construction log, and exports a span of days to a Word
 * document. The chosen project and date are turned into one SQL condition, which Load, OnSave and
 * OnDelete all use on the constructLog and workGroupLog tables. Fields are read by position, so
 * the select lists, the page table and the grid columns have to keep the same order.
 * OnInitialUpdate fills the choices before any loading, and m_loading keeps the combo box signals
 * quiet meanwhile. Export runs the same selects day by day and passes the text to CWordDocWriter,
 * which holds the document between StartWord and QuitWord.
 */
#include "app/project/ConstructLog.h"

#include "core/base/KpDOHooker.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/KpClock.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/forms/QryCdtn.h"
#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpFonts.h"
#include "platform/office/WordDoc.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace kp::win;

namespace {

// The order matches fields 4 to 13 of logSelect: page i is read from field 4 + i, so moving an
// entry here means moving its column there. The captions also serve as section titles in the Word
// export.
const _st_LogPage kPages[kLogPageCount] = {
    {u"workSchdl", u"  生产进度  "},  {u"existPro", u"  存在问题  "},  {u"quailtyPro", u"  质量问题  "},
    {u"safePro", u"  安全问题  "},    {u"busFils", u"  来往文件  "},   {u"meetMinute", u"  会议记录  "},
    {u"visaChange", u"  变更签证  "}, {u"mtrlAEqp", u"  材料设备  "},  {u"consTools", u"  施工机具  "},
    {u"waterAEle", u"  水电情况  "},
};

const QColor kLogBack(191, 219, 255);

// Same order as the controls in resizeEvent, which measures these texts, and paintEvent, which
// draws them.
const char16_t *const kLabels[6] = {u"日期：", u"工程：", u"天气：上午", u"下午", u"温度(℃)最高", u"最低"};

QString txt(const char16_t *t) { return QString::fromUtf16(t); }

QString noGroupsTip()
{
    return QStringLiteral("还没有审核过的班组：可直接输入班组名称，或先在“基本信息”→“客户与工程”的“班组信息”中录入并审核。");
}

int logBox(const QString &text) { return KP_AfxMessageBox(text, MB_ICONINFORMATION); }

// Adds the outer quotes to a value escaped by QuoteValue. Code that writes its own quotes around a
// %n calls QuoteValue alone, otherwise the value would be quoted twice.
QString sqlText(const QString &v) { return u'\'' + CKpString::QuoteValue(v) + u'\''; }

// The fourteen-column select of one day's log.
QString logSelect(const QString &cdtn)
{
    // Readers go by field number: 0 and 1 are the weather, 2 and 3 the temperatures, 4 to 13 the
    // pages in kPages order.
    return QStringLiteral("select amWeather,pmWeather,highTemp,lowTemp,workSchdl,existPro,quailtyPro,\t\t"
                          "safePro,busFils,meetMinute,visaChange,mtrlAEqp,consTools,waterAEle\t\tfrom constructLog where %1 ")
        .arg(cdtn);
}

QString groupSelect(const QString &cdtn)
{
    // Field c belongs in grid column c + 1, since column 0 holds the row number. Load, OnSave and
    // the Word table all count on this order.
    return QStringLiteral("select workGroup,totalNum,laborName,jionQtty,subProjectName,consPos,consStatue from "
                          "workGroupLog where %1 ")
        .arg(cdtn);
}

QString dayCondition(const QString &key, const QDate &d)
{
    // The two-argument arg fills both places in one pass, so a percent sign followed by a digit
    // within the key is not taken for a place holder. The date goes in as a # literal.
    return QStringLiteral(" projectId = '%1' and currDate = #%2#").arg(CKpString::QuoteValue(key), d.toString(u"yyyy-MM-dd"));
}

// A temperature text: empty gives NULL; otherwise the number it holds. ok is false for letters.
bool logParseTemp(const QString &text, double &v, bool &isNull)
{
    const QString t = text.trimmed();
    isNull = t.isEmpty();
    v = 0;
    if (isNull)
        return true;
    bool ok = false;
    v = t.toDouble(&ok);
    return ok;
}

QString logTempSql(const QString &text)
{
    double v;
    bool isNull;
    // Text that isn't a number also becomes NULL, so a caller that wants to refuse it has to call
    // logParseTemp first, as OnSave does. "36.50" comes out as 36.5.
    if (!logParseTemp(text, v, isNull) || isNull)
        return QStringLiteral("NULL");
    return QString::number(v, 'g', 15);
}

// Column 1 of the work-group list edits through a drop-down of the approved groups.
class GroupDelegate : public QStyledItemDelegate
{
public:
    // Keeps a pointer to the view's list instead of a copy, so groups read later by
    // OnInitialUpdate appear in the next editor that opens. The list has to outlive every use of
    // an editor.
    GroupDelegate(const QStringList *groups, QObject *parent) : QStyledItemDelegate(parent), m_groups(groups) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        if (i.column() != 1)
            return QStyledItemDelegate::createEditor(parent, o, i);
        auto *c = new QComboBox(parent);
        // The blank entry lets the user take a group out of a row again.
        c->addItem(QString());
        c->addItems(*m_groups);
        // no approved groups yet: the name is typed
        if (m_groups->isEmpty()) {
            c->setEditable(true);
            // The typed name goes to the cell through setModelData and is not added to the
            // drop-down.
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setToolTip(noGroupsTip());
        }
        return c;
    }
    void setEditorData(QWidget *e, const QModelIndex &i) const override
    {
        // The cast succeeds for the combo box made for column 1; the plain editors of the other
        // columns go on to the base class.
        if (auto *c = qobject_cast<QComboBox *>(e))
            c->setCurrentText(i.data().toString());
        else
            QStyledItemDelegate::setEditorData(e, i);
    }
    void setModelData(QWidget *e, QAbstractItemModel *m, const QModelIndex &i) const override
    {
        if (auto *c = qobject_cast<QComboBox *>(e))
            m->setData(i, c->currentText());
        else
            QStyledItemDelegate::setModelData(e, m, i);
    }

private:
    const QStringList *m_groups;
};

} // namespace

const _st_LogPage &KP_LogPage(int index) { return kPages[index]; }

// Same order as the fields of groupSelect and as grid columns 1 to 7.
const char16_t *const kWorkGroupCols[7] = {u"workGroup", u"totalNum",  u"laborName", u"jionQtty",
                                           u"subProjectName", u"consPos", u"consStatue"};

QStringList KP_LogWeathers()
{
    return {QStringLiteral("晴"),   QStringLiteral("阴"),   QStringLiteral("多云"),   QStringLiteral("雨"),
            QStringLiteral("小雨"), QStringLiteral("大雨"), QStringLiteral("阵雨"),   QStringLiteral("暴雨"),
            QStringLiteral("雨夹雪"), QStringLiteral("雪"), QStringLiteral("小雪"),   QStringLiteral("大雪"),
            QStringLiteral("暴风雪"), QStringLiteral("沙尘暴"), QStringLiteral("雾"), QStringLiteral("大雾")};
}

// ---- the Word document writer ----

CWordDocWriter::CWordDocWriter() = default;
// The unique_ptr needs the full WordDocument type where it destroys the document, and WordDoc.h is
// included here.
CWordDocWriter::~CWordDocWriter() = default;

// Has to come before any Write call or AddTable, since those use m_doc without a null check. A
// second call replaces the document and drops what was written. The result is 1 in every case;
// failure to allocate would throw.
int CWordDocWriter::StartWord()
{
    m_doc = std::make_unique<kp::office::WordDocument>();
    return 1;
}
// Releases the document. Writing again needs another StartWord.
void CWordDocWriter::QuitWord() { m_doc.reset(); }
void CWordDocWriter::WriteText(const QString &t) { m_doc->AppendText(t); }
void CWordDocWriter::WriteTitle(const QString &t) { m_doc->AppendTitle(t); }
void CWordDocWriter::WriteCell(int row, int col, const QString &t) { m_doc->SetCell(row, col, t); }
// Cells count from 1 and the captions take row 1, so the caller asks for one row more than it has
// records and starts its data in row 2.
void CWordDocWriter::AddTable(int rows, int cols, const QString &title, const QStringList &captions)
{
    m_doc->AppendTitle(title);
    m_doc->AppendTable(rows, cols);
    for (int i = 0; i < captions.size(); ++i)
        m_doc->SetCell(1, i + 1, captions.at(i));
}

// Ends the document on each path, whether the user cancels, the save fails or it succeeds, so the
// writer is empty after this call.
void CWordDocWriter::SaveDocAs(QWidget *parent, const QString &proposed)
{
    QFileDialog dlg(parent, QString(), QDir::home().filePath(proposed + QStringLiteral(".docx")),
                    QStringLiteral("Microsoft Office Word(*.docx)"));
    dlg.setObjectName(QStringLiteral("logExportSave"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("docx"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        QuitWord();
        return;
    }
    const QString path = dlg.selectedFiles().constFirst();
    if (!m_doc->Save(path)) {
        QuitWord();
        KP_AfxMessageBox(QStringLiteral("Starting Word Error."), MB_OK);
        return;
    }
    // The answer is kept in a variable so that the document can be released before the saved file
    // is opened in another program.
    const int answer = KP_AfxMessageBox(QStringLiteral("导出成功！是否打开刚导出的文件？"), MB_YESNO | MB_ICONQUESTION);
    QuitWord();
    if (answer == IDYES)
        OpenUrl(QUrl::fromLocalFile(path).toString());
}

// ---- the view ----

CConstructLog::CConstructLog(QWidget *parent) : CKpFormView(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLogBack);
    setPalette(pal);

    // The date is set before any signal is connected, so building the view doesn't start a load.
    m_date = new QDateEdit(kp::Today(), this);
    m_date->setObjectName(QStringLiteral("3205"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_proj = new CAdvComboBox(this);
    m_proj->setObjectName(QStringLiteral("3303"));
    m_amWeather = new CAdvComboBox(this);
    m_amWeather->setObjectName(QStringLiteral("3305"));
    m_pmWeather = new CAdvComboBox(this);
    m_pmWeather->setObjectName(QStringLiteral("3306"));
    m_highTemp = new QLineEdit(this);
    m_highTemp->setObjectName(QStringLiteral("3307"));
    m_lowTemp = new QLineEdit(this);
    m_lowTemp->setObjectName(QStringLiteral("3308"));

    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setHandleWidth(5);
    m_split->setChildrenCollapsible(false);
    m_sheet = new QTabWidget(m_split);
    m_sheet->setAutoFillBackground(true);
    m_sheet->setPalette(pal);
    const QFont pageFont = KP_MakePointFont(QStringLiteral("宋体"), 140);
    // All ten editors share one object name, so a page is told apart by its index in m_pages,
    // which equals its index in kPages.
    for (int i = 0; i < kLogPageCount; ++i) {
        // Made without a parent because addTab takes the page over.
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        page->setPalette(pal);
        auto *lay = new QVBoxLayout(page);
        lay->setContentsMargins(5, 0, 0, 20);
        auto *edit = new QPlainTextEdit(page);
        edit->setObjectName(QStringLiteral("3210"));
        edit->setFont(pageFont);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        lay->addWidget(edit);
        m_pages << edit;
        m_sheet->addTab(page, txt(kPages[i].caption));
    }
    m_list = new QTableWidget(0, 8, m_split);
    m_list->setObjectName(QStringLiteral("3206"));
    // Sorting has to stay off: the row numbers in column 0 and the blank entry row at the end both
    // depend on position.
    m_list->setSortingEnabled(false);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->verticalHeader()->setVisible(false);
    m_list->verticalHeader()->setDefaultSectionSize(18);
    m_list->setHorizontalHeaderLabels({QString(), QStringLiteral("班组名称"), QStringLiteral("总人数"),
                                       QStringLiteral("负责人"), QStringLiteral("参加人数"),
                                       QStringLiteral("子项目名称（必填）"), QStringLiteral("施工部位"),
                                       QStringLiteral("施工情况")});
    const int widths[8] = {30, 100, 100, 100, 70, 150, 170, 200};
    for (int c = 0; c < 8; ++c)
        m_list->setColumnWidth(c, widths[c]);
    // Set for the whole table, though the delegate's own editor is used for column 1 alone.
    m_list->setItemDelegate(new GroupDelegate(&m_groups, m_list));
    m_list->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_split->setStretchFactor(0, 2);
    m_split->setStretchFactor(1, 1);

    // The id becomes the object name, by which Button finds the control again. The order here is
    // the order on screen from left to right.
    struct Btn { int id; const char16_t *text; };
    const Btn btns[] = {{3221, u"保存"}, {3247, u"删除"}, {6004, u"导出"}, {3208, u"帮助"}, {3203, u"退出"}};
    for (const Btn &b : btns) {
        auto *p = new QPushButton(txt(b.text), this);
        p->setObjectName(QString::number(b.id));
        m_buttons << p;
    }
    // Each pair is the id prefix of the two arrows and whether they belong to the low temperature.
    // The names come out as 3309up, 3309down, 3310up and 3310down, and resizeEvent places the
    // arrows by those beginnings and endings.
    const int temps[2][2] = {{3309, 0}, {3310, 1}};
    for (const auto &t : temps) {
        QLineEdit *edit = t[1] ? m_lowTemp : m_highTemp;
        for (int dir = 0; dir < 2; ++dir) {
            auto *arrow = new QToolButton(this);
            arrow->setObjectName(QStringLiteral("%1%2").arg(t[0]).arg(dir ? u"down" : u"up"));
            arrow->setArrowType(dir ? Qt::DownArrow : Qt::UpArrow);
            connect(arrow, &QToolButton::clicked, this, [this, edit, dir] { StepTemp(edit, dir ? -1 : 1); });
        }
        // textEdited fires for typing and not for setText, so the corrected text that OnTempEdited
        // puts back doesn't call it again.
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { OnTempEdited(edit); });
    }

    connect(m_date, &QDateEdit::dateChanged, this, [this] { Load(); });
    connect(m_proj, &QComboBox::currentIndexChanged, this, [this] { if (!m_loading) Load(); });
    connect(m_list, &QTableWidget::cellClicked, this, [this](int r, int) { OnListClick(r); });
    // These lookups need the button loop above to have run; before it Button would return null.
    connect(Button(3221), &QPushButton::clicked, this, [this] { OnSave(); });
    connect(Button(3247), &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(Button(6004), &QPushButton::clicked, this, [this] { OnExport(); });
    connect(Button(3208), &QPushButton::clicked, this, [] { KP_Help(129, 15); });
    // Closes the window around the view, and does nothing if the view is itself the top-level
    // window.
    connect(Button(3203), &QPushButton::clicked, this, [this] {
        if (QWidget *w = window(); w && w != this)
            w->close();
    });
}

QPushButton *CConstructLog::Button(int id) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

// Lays out the top row by hand, wrapping where needed, and gives the rest to the splitter. It also
// records the label rectangles, which paintEvent draws from, so a change to the label font has to
// be made in both methods.
void CConstructLog::resizeEvent(QResizeEvent *e)
{
    CKpFormView::resizeEvent(e);
    // the top row: each control right of its label, the labels as wide as their texts
    const QFontMetrics fm(KP_MakePixelFont(QStringLiteral("Arial"), 15));
    struct Slot { QWidget *ctrl; int cx; };
    // the project box gives up width before the buttons leave a narrow view
    int projCx = 178;
    {
        // Adds up the width of the whole row on one line: the left margin, 44 pixels for each
        // button, then for each group the label, the control, 16 more for the temperature arrows
        // and a gap of 6.
        int need = 5 + m_buttons.size() * 44 + 4;
        const int cxs[6] = {100, projCx, 60, 64, 40, 40};
        for (int i = 0; i < 6; ++i)
            need += fm.horizontalAdvance(txt(kLabels[i])) + 2 + cxs[i] + (i >= 4 ? 16 : 0) + 6;
        // The project box gives up just what is missing, down to 110. If the row is 30 too wide,
        // the box goes from 178 to 148; if it is 100 too wide, it stops at 110 and the wrapping
        // below deals with the rest.
        if (need > width())
            projCx = qMax(110, projCx - (need - width()));
    }
    const Slot tops[6] = {{m_date, 100}, {m_proj, projCx}, {m_amWeather, 60},
                           {m_pmWeather, 64}, {m_highTemp, 40}, {m_lowTemp, 40}};
    // a group that would pass the right edge starts a new line, so every control and button stays
    // within a narrow view
    constexpr int kLineH = 30;
    int x = 5, y = 6;
    // The test x > 5 keeps a group that is wider than the view on the line it starts; without it,
    // such a group would leave an empty line above itself.
    const auto fit = [&](int cx) {
        if (x > 5 && x + cx > width()) {
            x = 5;
            y += kLineH;
        }
    };
    m_labelRects.clear();
    for (int i = 0; i < 6; ++i) {
        const int lw = fm.horizontalAdvance(txt(kLabels[i])) + 2;
        // Label, control and arrows are measured together, so a wrap doesn't part them.
        fit(lw + tops[i].cx + (i >= 4 ? 16 : 0));
        m_labelRects << QRect(x, y + 2, lw, 22);
        x += lw;
        tops[i].ctrl->setGeometry(x, y, tops[i].cx, 24);
        x += tops[i].cx;
        if (i >= 4) {
            const QString id = i == 4 ? QStringLiteral("3309") : QStringLiteral("3310");
            // Direct children only, which leaves out tool buttons inside other widgets, such as
            // the scroll arrows of the tab bar. The two arrows share the 24 pixels of height, 12
            // each.
            for (QToolButton *a : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
                if (a->objectName().startsWith(id))
                    a->setGeometry(x, a->objectName().endsWith(u"down") ? y + 12 : y, 16, 12);
            x += 16;
        }
        x += 6;
    }
    // The buttons move to a new line as one block.
    fit(4 + 44 * int(m_buttons.size()));
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setGeometry(x + 4 + 44 * i, y, 40, 24);
    const int top = y + 29;
    m_split->setGeometry(0, top, width(), qMax(0, height() - top));
    // The tab pages end at two thirds of the view's height, measured from the top of the view.
    // With height 600 and top 35, the pages get 365, the splitter has 565, and the list gets 195
    // after 5 for the handle.
    const int sheetH = qMax(0, height() * 2 / 3 - top);
    m_split->setSizes({sheetH, qMax(0, m_split->height() - sheetH - 5)});
}

void CConstructLog::paintEvent(QPaintEvent *e)
{
    CKpFormView::paintEvent(e);
    QPainter p(this);
    p.setFont(KP_MakePixelFont(QStringLiteral("Arial"), 15));
    p.setPen(Qt::black);
    for (int i = 0; i < m_labelRects.size(); ++i)
        p.drawText(m_labelRects.at(i), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, txt(kLabels[i]));
}

// Fills the groups, projects and weather lists and leaves nothing selected. OnOpenParam comes last
// because it searches the filled project box and needs m_loading to be off for its Load calls.
void CConstructLog::OnInitialUpdate()
{
    if (QWidget *w = window(); w && w != this)
        w->setWindowTitle(QStringLiteral("工程施工日志"));
    for (QPlainTextEdit *p : m_pages)
        p->clear();
    m_list->setRowCount(0);
    AddEmptyRow();

    m_groups.clear();
    CKpRs rs;
    if (rs.GetRs(QStringLiteral("select workGroup from workGroup where isAudited=1"))) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString g;
            rs.GetFldVal(short(0), g);
            m_groups << g;
        }
    }

    // Clearing and filling the combo boxes changes their current index and sends signals; the flag
    // keeps these from loading a day for a project nobody chose.
    m_loading = true;
    m_projKeys.clear();
    m_projNames.clear();
    m_headOffice = -1;
    if (QTableWidgetItem *h = m_list->horizontalHeaderItem(1))
        h->setToolTip(m_groups.isEmpty() ? noGroupsTip() : QString());
    m_proj->clear();
    QString sel;
    CKpDOHooker().GetSOSel(sel, 1);
    if (rs.GetRs(QStringLiteral("select projectId,projectName from v_projInfo where projectId in (%1)").arg(sel))) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString key, name;
            rs.GetFldVal(short(0), key);
            rs.GetFldVal(short(1), name);
            // Key "00" stays in the key and name lists but gets no entry in the box. From that
            // position on, box and list differ by one, and m_headOffice remembers where.
            if (key == u"00")
                m_headOffice = int(m_projKeys.size());
            else
                m_proj->addItem(QStringLiteral("%1（%2）").arg(name, key));
            m_projKeys << key;
            m_projNames << name;
        }
    }
    m_proj->setCurrentIndex(-1);
    m_amWeather->clear();
    m_pmWeather->clear();
    m_amWeather->addItems(KP_LogWeathers());
    m_pmWeather->addItems(KP_LogWeathers());
    m_amWeather->setCurrentIndex(-1);
    m_pmWeather->setCurrentIndex(-1);
    m_loading = false;
    OnOpenParam();
}

// Turns a position in the box into one in m_projKeys and m_projNames by stepping over the entry
// left out of the box. With m_headOffice = 2, box entries 0 and 1 stay as they are and box entry 2
// becomes 3. No selection gives -1.
int CConstructLog::ProjectIndex() const
{
    const int i = m_proj->currentIndex();
    if (i < 0)
        return -1;
    return (m_headOffice >= 0 && i >= m_headOffice) ? i + 1 : i;
}

QString CConstructLog::ProjectKey() const
{
    const int i = ProjectIndex();
    return i >= 0 && i < m_projKeys.size() ? m_projKeys.at(i) : QString();
}

QString CConstructLog::ProjectName() const
{
    const int i = ProjectIndex();
    return i >= 0 && i < m_projNames.size() ? m_projNames.at(i) : QString();
}

// Empty without a project, which Load takes as a request to blank the form. Callers that put the
// result in a statement check ProjectIndex first.
QString CConstructLog::LogCondition() const
{
    if (ProjectIndex() < 0)
        return QString();
    return dayCondition(ProjectKey(), m_date->date());
}

// Creates an item for each cell, so Load can set texts without testing for null. The number cell
// lacks the editable flag, which keeps the user from typing over it.
void CConstructLog::AddEmptyRow()
{
    const int r = m_list->rowCount();
    m_list->insertRow(r);
    auto *num = new QTableWidgetItem(QString::number(r + 1));
    num->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    num->setCheckState(Qt::Unchecked);
    m_list->setItem(r, 0, num);
    for (int c = 1; c < 8; ++c) {
        auto *it = new QTableWidgetItem;
        it->setTextAlignment((c == 2 || c == 4) ? Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)
                             : (c == 1 || c == 3) ? Qt::Alignment(Qt::AlignCenter)
                                                  : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        m_list->setItem(r, c, it);
    }
}

// Column 0 is left out because it holds the row number even in a blank row. A cell with just
// spaces counts as filled.
bool CConstructLog::RowEmpty(int row) const
{
    for (int c = 1; c < 8; ++c)
        if (QTableWidgetItem *it = m_list->item(row, c); it && !it->text().isEmpty())
            return false;
    return true;
}

// Keeps a blank row at the end for entry. A click on the last row adds another; once the last two
// are both blank, a click anywhere except on the first of them removes the final one. With row 2
// blank below a filled row 1, clicking row 2 adds row 3, and clicking row 0 next removes row 3.
void CConstructLog::OnListClick(int row)
{
    const int last = m_list->rowCount() - 1;
    if (last >= 1 && RowEmpty(last - 1) && RowEmpty(last)) {
        if (row != last - 1)
            m_list->removeRow(last);
        return;
    }
    if (row == last)
        AddEmptyRow();
}

void CConstructLog::Load()
{
    if (m_loading)
        return;
    const QString cdtn = LogCondition();
    // The same project and date as last time means nothing to read, so repeated calls don't query
    // again or overwrite what the user is typing. Code that changes the stored day has to reset
    // m_lastCdtn first, as OnDelete does.
    if (cdtn == m_lastCdtn)
        return;
    m_lastCdtn = cdtn;
    // Starts out blank, so a day without a log, or no project at all, clears the fields of the day
    // shown before.
    QStringList vals(14, QString());
    QList<QStringList> groups;
    if (!cdtn.isEmpty()) {
        CKpRs rs;
        if (rs.GetRs(logSelect(cdtn)) && !rs.IsEOF())
            for (int i = 0; i < 14; ++i)
                rs.GetFldVal(short(i), vals[i]);
        if (rs.GetRs(groupSelect(cdtn))) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QStringList row(7, QString());
                for (int i = 0; i < 7; ++i)
                    rs.GetFldVal(short(i), row[i]);
                groups << row;
            }
        }
    }
    // The selection stays only if its text equals the stored one. A stored value that isn't in the
    // list therefore shows as no choice instead of some other weather.
    m_amWeather->SelectString(-1, vals.at(0));
    if (m_amWeather->currentText() != vals.at(0))
        m_amWeather->setCurrentIndex(-1);
    m_pmWeather->SelectString(-1, vals.at(1));
    if (m_pmWeather->currentText() != vals.at(1))
        m_pmWeather->setCurrentIndex(-1);
    m_highTemp->setText(vals.at(2));
    m_lowTemp->setText(vals.at(3));
    for (int i = 0; i < kLogPageCount; ++i)
        m_pages.at(i)->setPlainText(vals.at(4 + i));
    m_list->setRowCount(0);
    for (const QStringList &g : groups) {
        AddEmptyRow();
        for (int c = 0; c < 7; ++c)
            m_list->item(m_list->rowCount() - 1, c + 1)->setText(g.at(c));
    }
    // The blank row in which the next group is typed.
    AddEmptyRow();
}

// Rebuilds the text from the characters it accepts: "-1.2.5a" becomes "-1.25", as the second point
// and the letter are dropped. A minus counts only before anything else was kept.
void CConstructLog::OnTempEdited(QLineEdit *edit)
{
    // digits, one point and a leading minus
    QString t = edit->text(), out;
    bool point = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // isDigit is also true for digits of other scripts and full-width ones, so the code range
        // limits it to 0 to 9.
        if (c.isDigit() && c.unicode() < 0x80)
            out += c;
        else if (c == u'.' && !point)
            point = true, out += c;
        else if (c == u'-' && out.isEmpty())
            out += c;
    }
    if (out != t)
        edit->setText(out);
    edit->setCursorPosition(int(edit->text().size()));
}

// An empty or unreadable text counts as 0, so the up arrow gives "1.0"; "36.5" becomes "37.5". The
// range is not tested until OnSave.
void CConstructLog::StepTemp(QLineEdit *edit, int delta)
{
    edit->setText(QString::asprintf("%.1f", edit->text().toDouble() + delta));
    edit->setCursorPosition(int(edit->text().size()));
}

// Writes the log and its group rows in one transaction and returns 1 only after the commit. Each
// early exit once the transaction is open rolls back, so the day keeps its former state.
int CConstructLog::OnSave()
{
    if (ProjectIndex() < 0) {
        logBox(QStringLiteral("请选择工程！"));
        return 0;
    }
    double hi, lo;
    bool hiNull, loNull;
    // Both limits are exclusive: 49.9 passes and 50 is refused. An empty field arrives as 0,
    // passes, and is stored as NULL.
    if (!logParseTemp(m_highTemp->text(), hi, hiNull) || !logParseTemp(m_lowTemp->text(), lo, loNull) || hi <= -50
        || hi >= 50 || lo <= -50 || lo >= 50) {
        logBox(QStringLiteral("请输入正确的温度！"));
        return 0;
    }
    const QString cdtn = LogCondition();
    CKpRs rs;
    // Whether the day already has a log decides between insert and update further down.
    if (!rs.GetRs(QStringLiteral("select constructLogId from constructLog where %1").arg(cdtn)))
        return 0;
    const bool exists = !rs.IsEOF();
    rs.Close();
    CDataAgent *a = g_pDataAgent;
    if (!a || !a->BeginTrans())
        return 0;
    auto fail = [a] {
        a->RollbackTrans();
        return 0;
    };

    QStringList texts, cut;
    for (int i = 0; i < kLogPageCount; ++i) {
        QString t = m_pages.at(i)->toPlainText();
        // Cut before QuoteValue, so the limit counts characters as typed and not the ones added by
        // escaping.
        if (t.size() > kLogPageMaxLen) {
            t = t.left(kLogPageMaxLen);
            cut << QString::number(i + 1);
        }
        texts << CKpString::QuoteValue(t);
    }
    // The notice gives no choice; saving goes on with the shortened texts. The 500 is written out
    // in the message and has to be kept in step with kLogPageMaxLen.
    if (!cut.isEmpty())
        logBox(QStringLiteral("日志第") + cut.join(QStringLiteral("、"))
            + QStringLiteral("页的内容超过了500个字！\n\n提示：保存的日志内容将会被截取为500个字！"));

    const QString key = ProjectKey(), name = ProjectName(), date = m_date->date().toString(u"yyyy-MM-dd");
    const QString am = CKpString::QuoteValue(m_amWeather->currentText());
    const QString pm = CKpString::QuoteValue(m_pmWeather->currentText());
    QString stmt;
    if (!exists) {
        QString cols, vals;
        for (int i = 0; i < kLogPageCount; ++i) {
            cols += txt(kPages[i].column) + u',';
            vals += u'\'' + texts.at(i) + QStringLiteral("',");
        }
        // The id is the project key, a hyphen and the date, or LOG- and the date if the key is
        // empty.
        const QString logId = (key.isEmpty() ? QStringLiteral("LOG-") : key + u'-') + date;
        // All values go in through a single arg call. Chained calls would replace a "%1" that a
        // user typed in a page text with the next value.
        stmt = QStringLiteral("insert into constructLog(constructLogId,projectId,projectName,currDate,%1 amWeather,"
                              "pmWeather,highTemp,lowTemp)\t\t\t\t\tvalues(%2,%3,%4,'%5',%6 '%7','%8',%9,%10)")
                   .arg(cols, sqlText(logId), sqlText(key), sqlText(name), date, vals, am, pm,
                        logTempSql(m_highTemp->text()), logTempSql(m_lowTemp->text()));
    } else {
        QString pairs;
        for (int i = 0; i < kLogPageCount; ++i)
            pairs += QStringLiteral("%1 = '%2',").arg(txt(kPages[i].column), texts.at(i));
        // The update leaves the id, project and date columns alone, since cdtn already picks the
        // row by project and date.
        stmt = QStringLiteral("update constructLog set %1 %2 where %3 ")
                   .arg(pairs,
                        QStringLiteral("amWeather = '%1',pmWeather = '%2',highTemp = %3,lowTemp = %4")
                            .arg(am, pm, logTempSql(m_highTemp->text()), logTempSql(m_lowTemp->text())),
                        cdtn);
    }
    if (!a->Execute(stmt))
        return fail();
    // The group rows are replaced as a whole instead of being compared, so a row the user blanked
    // on the form disappears from the table as well.
    if (!a->Execute(QStringLiteral("delete from workGroupLog where %1 ").arg(cdtn)))
        return fail();
    for (int r = 0; r < m_list->rowCount(); ++r) {
        if (RowEmpty(r))
            continue;
        QString vals;
        for (int c = 1; c < 8; ++c) {
            const QString t = m_list->item(r, c) ? m_list->item(r, c)->text() : QString();
            // The sub-project name is required in each row that isn't blank. One missing name
            // undoes the whole save, the log text included, and the rollback comes before the
            // message so that the transaction isn't held open while the user reads.
            if (c == 5 && t.isEmpty()) {
                a->RollbackTrans();
                logBox(QStringLiteral("子项目名称为必填项请填写完整！"));
                return 0;
            }
            vals += (t.isEmpty() ? QStringLiteral("null") : sqlText(t)) + u',';
        }
        const QString ins = QStringLiteral("insert into workGroupLog(workGroup,totalNum,laborName,jionQtty,"
                                           "subProjectName,consPos,consStatue,projectId,projectName,currDate)"
                                           "\t\t\t\t\t\t  values(%1 %2,%3,'%4' ) ")
                                .arg(vals, sqlText(key), sqlText(name), date);
        if (!a->Execute(ins))
            return fail();
    }
    if (!a->CommitTrans())
        return fail();
    logBox(QStringLiteral("保存成功！"));
    return 1;
}

// Looks for a constructLog row first, so a day that has group rows alone is reported as having no
// log and is left as it is.
int CConstructLog::OnDelete()
{
    if (ProjectIndex() < 0) {
        logBox(QStringLiteral("请选择工程！"));
        return 0;
    }
    const QString cdtn = LogCondition();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from constructLog where %1").arg(cdtn)) || rs.IsEOF()) {
        logBox(QStringLiteral("当前工程在本日期没有施工日志！"));
        return 0;
    }
    rs.Close();
    if (KP_AfxMessageBox(QStringLiteral("记录被删除后无法恢复，确定要删除吗？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    CDataAgent *a = g_pDataAgent;
    // The chain stops at the first step that fails, and the rollback then undoes a delete already
    // made in the other table.
    if (!a || !a->BeginTrans() || !a->Execute(QStringLiteral("delete from constructLog where %1").arg(cdtn))
        || !a->Execute(QStringLiteral("delete from workGroupLog where %1").arg(cdtn)) || !a->CommitTrans()) {
        if (a)
            a->RollbackTrans();
        logBox(QStringLiteral("删除失败！"));
        return 0;
    }
    // A text that LogCondition doesn't produce. Without it Load would find the condition unchanged
    // and return, leaving the deleted log on the form.
    m_lastCdtn = QStringLiteral("\x01");
    Load();
    logBox(QStringLiteral("删除成功！"));
    return 1;
}

// Reads the opening condition as triples of field, operator and value divided by "|", and presets
// the date and project from them. An incomplete triple at the end is ignored, and with several
// valid projectId triples the last one counts.
void CConstructLog::OnOpenParam()
{
    const QStringList parts = m_stOpenParam.navCondition.split(u'|');
    if (parts.size() < 2)
        return;
    QString projCdtn;
    for (int i = 0; i + 2 < parts.size(); i += 3) {
        const QString &fld = parts.at(i), &op = parts.at(i + 1), &val = parts.at(i + 2);
        // only the operators of the match-way table; the value goes in as a quoted literal
        bool known = false;
        // The operator goes into the statement without quotes, so it has to equal one in the
        // table, apart from case and outer spaces. An empty operator is refused.
        for (int w = 0; w < kMatchWayCount && !known; ++w)
            known = GetMatchWay(w).op.trimmed().compare(op.trimmed(), Qt::CaseInsensitive) == 0
                    && !op.trimmed().isEmpty();
        if (fld == u"projectId") {
            if (known)
                projCdtn = QStringLiteral(" where projectId %1 %2").arg(op.trimmed(), sqlText(val));
        } else if (fld == u"currDate" && val.size() == 10) {
            const QDate d = QDate::fromString(val, u"yyyy-MM-dd");
            if (d.isValid()) {
                m_date->setDate(d);
                // setDate sends no signal if the date is already the current one. When it does,
                // the signal has loaded the day and this call returns at once.
                Load();
            }
        }
    }
    if (projCdtn.isEmpty())
        return;
    CKpRs rs;
    if (rs.GetRs(QStringLiteral("select projectName,projectId from project %1").arg(projCdtn)) && !rs.IsEOF()) {
        QString pname, pkey;
        rs.GetFldVal(short(0), pname);
        rs.GetFldVal(short(1), pkey);
        // Has to be built exactly as OnInitialUpdate builds the box entries, because findText
        // compares the whole text. A project that is not in the box leaves the selection as it
        // was.
        const QString proj = QStringLiteral("%1（%2）").arg(pname, pkey);
        const int at = m_proj->findText(proj, Qt::MatchExactly);
        if (at >= 0) {
            // Holds back the load from the index signal so that the day is loaded by the one call
            // below.
            m_loading = true;
            m_proj->setCurrentIndex(at);
            m_loading = false;
            Load();
        }
    }
}

void CConstructLog::OnExport()
{
    CWordDocWriter w;
    if (!w.StartWord()) {
        KP_AfxMessageBox(QStringLiteral("Starting Word Error."), MB_OK);
        return;
    }
    // The date picker is a hook that may not be set; then the text stays empty and the export ends
    // without a message, the same as when no date is picked.
    const auto &pick = KP_HookerServices().pickDate;
    const QString picked = pick ? pick(false, false) : QString();
    if (picked.isEmpty())
        return;
    if (ProjectIndex() < 0) {
        logBox(QStringLiteral("请选择要导出日志的工程名称！"));
        return;
    }
    const QString key = ProjectKey(), name = ProjectName();
    const QDate today = kp::Today();
    QDate start, end;
    const qsizetype sep = picked.indexOf(QStringLiteral("至"));
    if (sep < 0) {
        start = end = QDate::fromString(picked.trimmed(), u"yyyy-MM-dd");
        if (start > today) {
            logBox(QStringLiteral("选择日期不能大于当前日期！"));
            return;
        }
    } else {
        const QString a = picked.left(sep);
        start = QDate::fromString(a.trimmed(), u"yyyy-MM-dd");
        // Takes as many characters from the end as stand before the separator. With two dates of
        // 10 characters the text has 21 and the last 10 are the end date; spaces around the
        // separator also work if there are equally many on both sides.
        end = QDate::fromString(picked.right(a.size()).trimmed(), u"yyyy-MM-dd");
        if (start > today) {
            logBox(QStringLiteral("开始日期不能大于当前日期！"));
            return;
        }
        if (start > end) {
            logBox(QStringLiteral("开始日期不能大于结束日期！"));
            return;
        }
        if (end > today) {
            logBox(QStringLiteral("结束日期不能大于当前日期！"));
            return;
        }
    }
    // An invalid date sorts before every valid one, so an unreadable single date gets past the
    // test against today and is stopped here.
    if (!start.isValid() || !end.isValid())
        return;
    const int written = WriteLogDays(w, key, name, start, end);
    if (written)
        w.SaveDocAs(this, QStringLiteral("%1 %2").arg(name, picked));
    else {
        logBox(QStringLiteral("工程日志不存在！"));
        w.QuitWord();
    }
}

// Goes through the days from start to end, both included, and returns how many were written; 0
// tells OnExport that there is nothing to save. A day whose query fails is reported and skipped,
// and the others still go out.
int CConstructLog::WriteLogDays(CWordDocWriter &w, const QString &key, const QString &name, const QDate &start,
                                const QDate &end)
{
    static const QStringList captions = {QStringLiteral("序号"),     QStringLiteral("班组名称"),
                                         QStringLiteral("总人数"),   QStringLiteral("负责人"),
                                         QStringLiteral("参加人数"), QStringLiteral("子项目名称"),
                                         QStringLiteral("施工部位"), QStringLiteral("施工情况")};
    int written = 0;
    for (QDate d = start; d <= end; d = d.addDays(1)) {
        const QString cdtn = dayCondition(key, d);
        const QString date = d.toString(u"yyyy-MM-dd");
        CKpRs log, groups;
        if (!log.GetRs(logSelect(cdtn))) {
            logBox(QStringLiteral("获取施工日志信息失败！"));
            continue;
        }
        if (!groups.GetRs(groupSelect(cdtn), 3)) {
            logBox(QStringLiteral("获取班组日志信息失败！"));
            continue;
        }
        const bool hasLog = !log.IsEOF(), hasGroups = !groups.IsEOF();
        if (!hasLog && !hasGroups)
            continue;
        w.WriteTitle(date + QStringLiteral("—施工日志"));
        ++written;
        if (hasLog) {
            QStringList v(14, QString());
            for (int i = 0; i < 14; ++i)
                log.GetFldVal(short(i), v[i]);
            // Only the weather and temperature fields get this filler; blank pages have their own
            // wording below.
            for (int i = 0; i < 4; ++i)
                if (v.at(i).isEmpty())
                    v[i] = QStringLiteral("未知");
            w.WriteText(QStringLiteral("\n"));
            w.WriteText(QStringLiteral("日期：") + date + QStringLiteral("\t\t"));
            w.WriteText(QStringLiteral("工程：") + name + QStringLiteral("\n"));
            w.WriteText(QStringLiteral("上午天气：") + v.at(0) + QStringLiteral("\t\t"));
            w.WriteText(QStringLiteral("下午天气：") + v.at(1) + QStringLiteral("\t\t"));
            w.WriteText(QStringLiteral("最高气温：") + v.at(2) + QStringLiteral("度\t\t"));
            w.WriteText(QStringLiteral("最低气温：") + v.at(3) + QStringLiteral("度\n"));
            // If all ten pages are blank, one line takes the place of ten titles with nothing
            // under them.
            bool any = false;
            for (int i = 0; i < kLogPageCount; ++i)
                any = any || !v.at(4 + i).trimmed().isEmpty();
            if (!any) {
                w.WriteText(QStringLiteral("\n暂无工程施工日志！\n"));
            } else {
                for (int i = 0; i < kLogPageCount; ++i) {
                    const QString t = v.at(4 + i).trimmed();
                    w.WriteTitle(txt(kPages[i].caption));
                    w.WriteText(t.isEmpty() ? QStringLiteral("暂无内容！！！") : t);
                    w.WriteText(i == kLogPageCount - 1 ? QStringLiteral("\n\r") : QStringLiteral("\r"));
                }
            }
        }
        if (!hasGroups) {
            w.WriteText(QStringLiteral("\n暂无班组施工日志！"));
        } else {
            // The record count is needed before reading because the table is created at its full
            // size, with one more row for the captions.
            const int rows = groups.GetRecordCount();
            w.AddTable(rows + 1, 8, QStringLiteral("班组施工日志表"), captions);
            // Makes the loop start at the first record, wherever counting left the position.
            groups.MoveFirst();
            for (int r = 0; !groups.IsEOF(); groups.MoveNext(), ++r) {
                // The first record, r = 0, goes to row 2 below the captions and gets number 1; its
                // fields start in column 2, after that number.
                w.WriteCell(r + 2, 1, QString::asprintf("%d", r + 1));
                for (int c = 0; c < 7; ++c) {
                    QString t;
                    groups.GetFldVal(short(c), t);
                    w.WriteCell(r + 2, c + 2, t);
                }
            }
        }
        w.WriteText(QStringLiteral("\n\n"));
    }
    return written;
}

// Registers a factory under the class name. The constructor only builds the controls, so the
// factory also calls OnInitialUpdate; without it the view would open with no projects to choose
// and no row to type in.
void KP_InstallConstructLog()
{
    KP_RegisterViewClass(QStringLiteral("CConstructLog"), [](QWidget *parent) {
        auto *v = new CConstructLog(parent);
        v->OnInitialUpdate();
        return v;
    });
}
