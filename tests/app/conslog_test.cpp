// The construction log view: loading, saving, deleting, open parameters and the export to .docx.
#include "tests/app/PostFixture.h"

#include "app/project/ConstructLog.h"
#include "core/base/KpHookerServices.h"
#include "core/data/KpClock.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/office/WordDoc.h"
#include "tests/common/PageTest.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

// Drives the construction log view directly, without a main frame: a test fills the widgets, calls
// the view's handlers and compares the tables, the message boxes and the reloaded widgets. SetUp
// seeds two projects and two work groups and replaces three pieces of global state, the project
// selection, the clock and the date-pick hook's saved copy, which TearDown puts back. A test picks
// project and day before it types, because a change of day loads that day's stored log over the
// widgets. Modal questions are answered by a MessageBoxScript created before the call, and the
// file dialog by a timer started before the export.
class ConsLogTest : public PostTest
{
protected:
    void SetUp() override
    {
        PostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // PostgreSQL folds an unquoted view name to lower case, while SQLite keeps it as written,
        // so the two lookups spell it differently. The view is created only when the count is 0,
        // since creating it twice would fail.
        const QString has = pg() ? one(u"select count(*) from information_schema.views where table_name='v_projinfo'"_s)
                                 : one(u"select count(*) from sqlite_master where name='v_projInfo'"_s);
        if (has == u"0")
            run(u"create view v_projInfo as select projectId,projectName from project"_s);
        // The groups differ in isAudited on purpose: G2 has 0 and must stay out of the drop-down.
        run(u"delete from constructLog;delete from workGroupLog;delete from workGroup;"
            "insert into project (projectId,projectName,isEnable) values ('P1','甲工程','是');"
            "insert into project (projectId,projectName,isEnable) values ('P2','乙工程','是');"
            "insert into workGroup (workGroupId,workGroup,isAudited) values ('G1','木工组',1);"
            "insert into workGroup (workGroupId,workGroup,isAudited) values ('G2','瓦工组',0)"_s);
        savedSel = g_arrSOSelList;
        // The list alternates key and name. The pair 00 is left out of the project box, so P1
        // becomes item 0 and P2 item 1.
        g_arrSOSelList = {u"00"_s, u"总部"_s, u"P1"_s, u"甲工程"_s, u"P2"_s, u"乙工程"_s};
        // Today is 2024-05-10 for the whole test: the date picker starts there, and the export
        // refuses later days.
        kp::SetClock(QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
        savedPick = KP_HookerServices().pickDate;
    }
    void TearDown() override
    {
        // The export test's hook refers to a local string of the test body, which is gone by now,
        // so the saved hook must be back before a date is picked again.
        KP_HookerServices().pickDate = savedPick;
        g_arrSOSelList = savedSel;
        kp::SetClock(QDateTime());
        PostTest::TearDown();
    }
    // The caller owns the view. With no frame around it, OnInitialUpdate has to be called by hand.
    std::unique_ptr<CConstructLog> view()
    {
        auto v = std::make_unique<CConstructLog>();
        v->resize(1160, 650);
        v->OnInitialUpdate();
        return v;
    }
    // Picks the project by key and the date.
    static void pick(CConstructLog &v, const QString &key, const QDate &d)
    {
        v.DatePicker()->setDate(d);
        // The key is matched with its full-width brackets at the end of the item, so P1 finds
        // 甲工程（P1） but not a longer key that merely ends in P1. A key that is not found leaves the
        // selection as it was.
        for (int i = 0; i < v.ProjectCombo()->count(); ++i)
            if (v.ProjectCombo()->itemText(i).endsWith(u'（' + key + u'）'))
                v.ProjectCombo()->setCurrentIndex(i);
    }
    static void cell(CConstructLog &v, int row, int col, const QString &t)
    {
        // Clicks the last row until one row follows the wanted one: row 0 needs two rows, row 1
        // needs three. Fill the rows from the top, because a click on the last row below an empty
        // one removes it, and the loop would then add and remove the same row forever.
        while (v.WorkGroups()->rowCount() <= row + 1)
            v.OnListClick(v.WorkGroups()->rowCount() - 1);
        v.WorkGroups()->item(row, col)->setText(t);
    }
    QStringList logs() { return rows(u"select projectId,currDate,workSchdl,highTemp,lowTemp from constructLog order by currDate"_s); }
    // Sorted by name, so the comparison does not hang on the order in which rows were stored. An
    // empty column leaves nothing between its bars.
    QStringList groups() { return rows(u"select workGroup,jionQtty,subProjectName,currDate from workGroupLog order by workGroup"_s); }

    QStringList savedSel;
    std::function<QString(bool, bool)> savedPick;
};
KP_POST_ENGINES(ConsLogTest);

TEST_P(ConsLogTest, ProjectsSkipTheHeadOfficeAndApprovedGroupsFillTheDropDown)
{
    auto v = view();
    ASSERT_EQ(v->ProjectCombo()->count(), 2);
    EXPECT_EQ(v->ProjectCombo()->itemText(0), u"甲工程（P1）"_s);
    // Two projects are offered but none is chosen at the start, and without one there is no
    // condition for a log either.
    EXPECT_EQ(v->ProjectIndex(), -1);
    EXPECT_EQ(v->LogCondition(), QString());
    v->ProjectCombo()->setCurrentIndex(1);
    EXPECT_EQ(v->ProjectKey(), u"P2"_s);
    EXPECT_EQ(v->ProjectName(), u"乙工程"_s);
    EXPECT_EQ(v->GroupChoices(), QStringList{u"木工组"_s});
    EXPECT_EQ(v->Sheet()->count(), 10);
    EXPECT_EQ(v->Sheet()->tabText(4), u"  来往文件  "_s);
    EXPECT_EQ(v->AmWeather()->count(), 16);
    EXPECT_EQ(v->WorkGroups()->rowCount(), 1);
    EXPECT_EQ(v->DatePicker()->date(), QDate(2024, 5, 10));
}

TEST_P(ConsLogTest, TwoSavesOfOneDayKeepOneLogAndReplaceItsGroups)
{
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    auto v = view();
    pick(*v, u"P1"_s, QDate(2024, 5, 2));
    // The quote, the angle bracket and the ampersand must come back unchanged from the store.
    v->Page(0)->setPlainText(u"砌墙'<b>&\"完成\""_s);
    v->HighTemp()->setText(u"25.5"_s);
    cell(*v, 0, 1, u"木工组"_s);
    cell(*v, 0, 4, u"5"_s);
    cell(*v, 0, 5, u"主体"_s);
    cell(*v, 1, 1, u"瓦工组"_s);
    cell(*v, 1, 5, u"地面"_s);
    ASSERT_EQ(v->OnSave(), 1);
    EXPECT_EQ(boxes.last().text, u"保存成功！"_s);
    EXPECT_EQ(logs(), QStringList{u"P1|2024-05-02|砌墙'<b>&\"完成\"|25.5|"_s});
    // The key is made of project and day, so a second save of the same day meets the same record.
    EXPECT_EQ(one(u"select constructLogId from constructLog"_s), u"P1-2024-05-02"_s);
    EXPECT_EQ(groups(), (QStringList{u"木工组|5|主体|2024-05-02"_s, u"瓦工组||地面|2024-05-02"_s}));

    // Both cells are cleared, since a name left without its sub-project would stop the save. The
    // emptied row is not stored, and its record from the first save must be gone.
    v->WorkGroups()->item(1, 1)->setText(QString());
    v->WorkGroups()->item(1, 5)->setText(QString());
    v->LowTemp()->setText(u"-3"_s);
    ASSERT_EQ(v->OnSave(), 1);
    EXPECT_EQ(logs(), QStringList{u"P1|2024-05-02|砌墙'<b>&\"完成\"|25.5|-3"_s});
    EXPECT_EQ(groups(), QStringList{u"木工组|5|主体|2024-05-02"_s});

    // another day and back shows what was stored
    pick(*v, u"P1"_s, QDate(2024, 5, 3));
    EXPECT_EQ(v->Page(0)->toPlainText(), QString());
    EXPECT_EQ(v->HighTemp()->text(), QString());
    EXPECT_EQ(v->WorkGroups()->rowCount(), 1);
    EXPECT_EQ(v->WorkGroups()->item(0, 0)->text(), u"1"_s);
    pick(*v, u"P1"_s, QDate(2024, 5, 2));
    EXPECT_EQ(v->Page(0)->toPlainText(), u"砌墙'<b>&\"完成\""_s);
    EXPECT_EQ(v->LowTemp()->text(), u"-3"_s);
    // One stored group gives two rows: the group itself and a spare numbered row to fill next.
    ASSERT_EQ(v->WorkGroups()->rowCount(), 2);
    EXPECT_EQ(v->WorkGroups()->item(0, 1)->text(), u"木工组"_s);
    EXPECT_EQ(v->WorkGroups()->item(1, 0)->text(), u"2"_s);
    kp::test::SaveScreenshot(v.get(), u"conslog_view"_s);
}

TEST_P(ConsLogTest, TemperaturesAndRefusals)
{
    struct Case { const char16_t *hi, *lo; bool ok; const char16_t *stored; };
    // The limits lie just inside 50 either way: 49.9 and -49.9 pass, 50 and -50 do not. Two empty
    // fields are allowed and stored empty. The text 1a gets as far as the save because setText
    // does not emit textEdited, so the filter for typed text does not run; the save has to refuse
    // it by itself.
    const Case cases[] = {
        {u"49.9", u"-49.9", true, u"49.9|-49.9"}, {u"50", u"", false, nullptr}, {u"", u"-50", false, nullptr},
        {u"", u"", true, u"|"},                  {u"1a", u"", false, nullptr},
    };
    for (const Case &c : cases) {
        run(u"delete from constructLog"_s);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        auto v = view();
        pick(*v, u"P2"_s, QDate(2024, 5, 1));
        v->HighTemp()->setText(QString::fromUtf16(c.hi));
        v->LowTemp()->setText(QString::fromUtf16(c.lo));
        EXPECT_EQ(v->OnSave(), c.ok ? 1 : 0) << QString::fromUtf16(c.hi).toStdString();
        if (c.ok) {
            EXPECT_EQ(one(u"select highTemp,lowTemp from constructLog"_s), QString::fromUtf16(c.stored));
        } else {
            EXPECT_EQ(boxes.texts(), QStringList{u"请输入正确的温度！"_s});
            EXPECT_EQ(one(u"select count(*) from constructLog"_s), u"0"_s);
        }
    }
    // typed letters are dropped, a spinner steps by one
    auto v = view();
    v->HighTemp()->setText(QString());
    {
        v->HighTemp()->setText(u"-1x2.5.3"_s);
        // textEdited comes only from user input, so it is emitted here by hand. From -1x2.5.3 the
        // letter and the second point are dropped, which leaves -12.53.
        emit v->HighTemp()->textEdited(v->HighTemp()->text());
        EXPECT_EQ(v->HighTemp()->text(), u"-12.53"_s);
    }
    // An empty field counts as 0, so two steps down give -2.0, written with one decimal.
    v->StepTemp(v->LowTemp(), -1);
    v->StepTemp(v->LowTemp(), -1);
    EXPECT_EQ(v->LowTemp()->text(), u"-2.0"_s);
}

TEST_P(ConsLogTest, LongPagesAreCutAndAGroupWithoutSubProjectStopsTheSave)
{
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    auto v = view();
    pick(*v, u"P1"_s, QDate(2024, 5, 4));
    // Pages 1 and 4 are counted from 0 and appear in the message as 2 and 5. The second is a
    // single character over the limit of 500. The limit counts characters, not bytes, as the page
    // of 甲 shows.
    v->Page(1)->setPlainText(QString(600, u'甲'));
    v->Page(4)->setPlainText(QString(501, u'x'));
    ASSERT_EQ(v->OnSave(), 1);
    EXPECT_EQ(boxes.texts().first(), u"日志第2、5页的内容超过了500个字！\n\n提示：保存的日志内容将会被截取为500个字！"_s);
    EXPECT_EQ(one(u"select existPro,busFils from constructLog"_s), QString(500, u'甲') + u'|' + QString(500, u'x'));

    MessageBoxScript refusal;
    refusal.answerRest(IDOK);
    v->Page(0)->setPlainText(u"changed"_s);
    cell(*v, 0, 1, u"木工组"_s);
    // The refusal must leave the store untouched as a whole: the record from the save above keeps
    // its empty first page, although the widget now says otherwise, and no group is written.
    EXPECT_EQ(v->OnSave(), 0);
    EXPECT_EQ(refusal.texts().last(), u"子项目名称为必填项请填写完整！"_s);
    EXPECT_EQ(one(u"select workSchdl from constructLog"_s), QString());
    EXPECT_EQ(one(u"select count(*) from workGroupLog"_s), u"0"_s);

    // no project
    MessageBoxScript none;
    none.answerRest(IDOK);
    v->ProjectCombo()->setCurrentIndex(-1);
    EXPECT_EQ(v->OnSave(), 0);
    EXPECT_EQ(v->OnDelete(), 0);
    EXPECT_EQ(none.texts(), (QStringList{u"请选择工程！"_s, u"请选择工程！"_s}));
}

TEST_P(ConsLogTest, WorkGroupRowsGrowAndShrinkByClicks)
{
    auto v = view();
    QTableWidget *l = v->WorkGroups();
    v->OnListClick(0); // the last row: one more
    EXPECT_EQ(l->rowCount(), 2);
    v->OnListClick(0); // on the empty row above the last: nothing
    EXPECT_EQ(l->rowCount(), 2);
    // Row 1 is itself the last row, but the row above it is still empty, so the click takes it
    // away instead of adding one.
    v->OnListClick(1); // elsewhere: the last row goes
    EXPECT_EQ(l->rowCount(), 1);
    v->OnListClick(0);
    // Any filled cell will do, here one other than the name: row 0 is no longer empty, so the same
    // click on row 1 now adds a third row.
    l->item(0, 3)->setText(u"张三"_s);
    v->OnListClick(0); // not the last row: nothing
    EXPECT_EQ(l->rowCount(), 2);
    v->OnListClick(1);
    EXPECT_EQ(l->rowCount(), 3);
    EXPECT_EQ(l->item(2, 0)->text(), u"3"_s);
}

TEST_P(ConsLogTest, StoredWeatherOutsideTheChoicesLeavesNoSelection)
{
    run(u"insert into constructLog (constructLogId,projectId,projectName,currDate,amWeather,pmWeather) "
        "values ('P1-2024-05-05','P1','甲工程','2024-05-05','冰雹','多云')"_s);
    auto v = view();
    pick(*v, u"P1"_s, QDate(2024, 5, 5));
    // An unknown value must not fall back to some item, or the day would show a weather that was
    // never stored. The afternoon value is in the list and is selected as usual.
    EXPECT_EQ(v->AmWeather()->currentIndex(), -1);
    EXPECT_EQ(v->PmWeather()->currentText(), u"多云"_s);
}

TEST_P(ConsLogTest, OpenParametersPickTheProjectAndDay)
{
    run(u"insert into constructLog (constructLogId,projectId,projectName,currDate,workSchdl) "
        "values ('P2-2024-05-06','P2','乙工程','2024-05-06','打桩')"_s);
    struct Case { const char16_t *param; int index; QDate date; const char16_t *page; };
    // A parameter is made of field, operator and value, joined by bars. The first case picks both
    // project and day and so loads the stored page. The others carry a key that matches no
    // project, an operator that is none, an impossible date and a lone field name; each leaves the
    // box unselected and the picker on the clock's day.
    const Case cases[] = {
        {u"projectId|=|P2|currDate|=|2024-05-06", 1, QDate(2024, 5, 6), u"打桩"},
        {u"projectId|=|P2' or '1'='1", -1, QDate(2024, 5, 10), u""},
        {u"projectId|;drop table project;--|P2", -1, QDate(2024, 5, 10), u""},
        {u"currDate|=|2024-13-40", -1, QDate(2024, 5, 10), u""},
        {u"projectId", -1, QDate(2024, 5, 10), u""},
    };
    for (const Case &c : cases) {
        auto v = view();
        v->m_stOpenParam.navCondition = QString::fromUtf16(c.param);
        v->OnNav();
        EXPECT_EQ(v->ProjectCombo()->currentIndex(), c.index) << QString::fromUtf16(c.param).toStdString();
        EXPECT_EQ(v->DatePicker()->date(), c.date);
        EXPECT_EQ(v->Page(0)->toPlainText(), QString::fromUtf16(c.page));
    }
    // Two seeded projects and the one that was there before: none of the parameters changed the
    // table.
    EXPECT_EQ(one(u"select count(*) from project"_s), u"3"_s);
}

TEST_P(ConsLogTest, DeleteAsksThenRemovesTheDay)
{
    run(u"insert into constructLog (constructLogId,projectId,projectName,currDate,workSchdl) "
        "values ('P1-2024-05-07','P1','甲工程','2024-05-07','x');"
        "insert into workGroupLog (workGroup,subProjectName,projectId,projectName,currDate) "
        "values ('木工组','主体','P1','甲工程','2024-05-07')"_s);
    auto v = view();
    pick(*v, u"P1"_s, QDate(2024, 5, 8));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // A day without a log gets a notice only; the question is not asked.
        EXPECT_EQ(v->OnDelete(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{u"当前工程在本日期没有施工日志！"_s});
    }
    pick(*v, u"P1"_s, QDate(2024, 5, 7));
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        EXPECT_EQ(v->OnDelete(), 0);
        EXPECT_EQ(one(u"select count(*) from constructLog"_s), u"1"_s);
    }
    MessageBoxScript boxes;
    boxes.answer(IDYES).answerRest(IDOK);
    EXPECT_EQ(v->OnDelete(), 1);
    EXPECT_EQ(boxes.texts(), (QStringList{u"记录被删除后无法恢复，确定要删除吗？"_s, u"删除成功！"_s}));
    // The mask keeps the icon bits of the box type and drops the button bits below them.
    EXPECT_EQ(boxes.shown().first().type & 0xF0, MB_ICONQUESTION);
    // The two counts are joined as text, so 00 means that both tables are empty.
    EXPECT_EQ(one(u"select count(*) from constructLog"_s) + one(u"select count(*) from workGroupLog"_s), u"00"_s);
    EXPECT_EQ(v->Page(0)->toPlainText(), QString());
}

namespace {
// Answers the export's save dialog with the proposed name in folder path (empty: cancel) once it shows.
void answerSave(const QString &path, QString *proposed)
{
    // The export blocks inside its modal dialog, so the answer is scheduled first and runs from
    // the dialog's own event loop. While no file dialog is visible it schedules itself again, so
    // call it only for an export that gets that far, and keep the string behind proposed alive
    // until then.
    QTimer::singleShot(50, [path, proposed] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) {
                *proposed = QFileInfo(d->selectedFiles().value(0)).fileName();
                if (path.isEmpty())
                    d->reject();
                else {
                    // The directory is set before the name is selected, so that the bare file name
                    // is taken within it.
                    d->setDirectory(path);
                    d->selectFile(*proposed);
                    // accept is protected in QFileDialog but public in QDialog; the call is
                    // virtual and still runs the file dialog's own version.
                    static_cast<QDialog *>(d)->accept();
                }
                return;
            }
        answerSave(path, proposed);
    });
}
} // namespace

TEST_P(ConsLogTest, ExportWritesTheDaysWithLogsOrGroups)
{
    // Each day covers another case: the 2nd has a log and three groups, the 4th a log whose pages
    // hold nothing but spaces, the 6th a group without a log.
    run(u"insert into constructLog (constructLogId,projectId,projectName,currDate,workSchdl,amWeather,highTemp) "
        "values ('P1-2024-05-02','P1','甲工程','2024-05-02','  砌墙<完成>  ','晴',20);"
        "insert into constructLog (constructLogId,projectId,projectName,currDate,workSchdl,existPro) "
        "values ('P1-2024-05-04','P1','甲工程','2024-05-04','  ',' ');"
        "insert into workGroupLog (workGroup,jionQtty,subProjectName,projectId,projectName,currDate) values "
        "('木工组',3,'主体','P1','甲工程','2024-05-02');"
        "insert into workGroupLog (workGroup,jionQtty,subProjectName,projectId,projectName,currDate) values "
        "('瓦工组',4,'地面','P1','甲工程','2024-05-02');"
        "insert into workGroupLog (workGroup,jionQtty,subProjectName,projectId,projectName,currDate) values "
        "('油漆组',2,'墙面','P1','甲工程','2024-05-02');"
        "insert into workGroupLog (workGroup,subProjectName,projectId,projectName,currDate) values "
        "('木工组','吊顶','P1','甲工程','2024-05-06')"_s);
    QTemporaryDir dir;
    auto v = view();
    pick(*v, u"P1"_s, QDate(2024, 5, 2));

    // one day of three written, the proposed name from the project and the picked text
    QString picked = u"2024-05-01至2024-05-03"_s;
    // The hook reads the string by reference at each call, so assigning picked is enough to choose
    // the next period. An empty string stands for a cancelled picker.
    KP_HookerServices().pickDate = [&picked](bool, bool) { return picked; };
    // exports into dir, answering the save dialog and the open question; the document's paragraphs
    QString proposed;
    auto exported = [&] {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        answerSave(dir.path(), &proposed);
        v->OnExport();
        EXPECT_EQ(boxes.texts(), QStringList{u"导出成功！是否打开刚导出的文件？"_s});
        return kp::office::ReadWordText(dir.filePath(proposed));
    };
    {
        const QStringList text = exported();
        EXPECT_EQ(proposed, u"甲工程 2024-05-01至2024-05-03.docx"_s);
        QStringList want = {u"2024-05-02—施工日志"_s, QString(), u"日期：2024-05-02\t\t工程：甲工程"_s,
                            u"上午天气：晴\t\t下午天气：未知\t\t最高气温：20度\t\t最低气温：未知度"_s,
                            u"  生产进度  "_s, u"砌墙<完成>"_s};
        // The remaining nine pages, at indexes 1 to 9, still get their caption, each followed by
        // the line for no content.
        for (int i = 2; i <= 10; ++i)
            want << QString::fromUtf16(KP_LogPage(i - 1).caption) << u"暂无内容！！！"_s;
        want << QString() << u"班组施工日志表"_s
             << u"序号\t班组名称\t总人数\t负责人\t参加人数\t子项目名称\t施工部位\t施工情况"_s
             << u"1\t木工组\t\t\t3\t主体\t\t"_s << u"2\t瓦工组\t\t\t4\t地面\t\t"_s << u"3\t油漆组\t\t\t2\t墙面\t\t"_s
             << QString() << QString() << QString();
        EXPECT_EQ(text, want);
    }
    // blank pages, a day of groups only
    picked = u"2024-05-04至2024-05-06"_s;
    {
        const QStringList text = exported();
        EXPECT_EQ(text.mid(0, 6), (QStringList{u"2024-05-04—施工日志"_s, QString(), u"日期：2024-05-04\t\t工程：甲工程"_s,
                                              u"上午天气：未知\t\t下午天气：未知\t\t最高气温：未知度\t\t最低气温：未知度"_s,
                                              QString(), u"暂无工程施工日志！"_s}));
        EXPECT_TRUE(text.contains(u"暂无班组施工日志！"_s));
        const int day6 = int(text.indexOf(u"2024-05-06—施工日志"_s));
        // indexOf gives -1 for a missing heading, which stops the test before the offsets below
        // are used.
        ASSERT_GT(day6, 0);
        // A day without a log goes straight from its heading to the group table, with no date or
        // weather lines. The column titles come next, so the first group is at offset 3.
        EXPECT_EQ(text.value(day6 + 1), u"班组施工日志表"_s);
        EXPECT_EQ(text.value(day6 + 3), u"1\t木工组\t\t\t\t吊顶\t\t"_s);
    }
    // refusals and no logs: no dialog, no file
    struct Case { const char16_t *picked; const char16_t *message; };
    // With the clock on the 10th, a period ending that day is still allowed and fails only for
    // want of logs. When both ends lie in the future, the start is the one reported.
    const Case cases[] = {
        {u"2024-05-07至2024-05-10", u"工程日志不存在！"},      {u"2024-05-11", u"选择日期不能大于当前日期！"},
        {u"2024-05-11至2024-05-12", u"开始日期不能大于当前日期！"}, {u"2024-05-03至2024-05-01", u"开始日期不能大于结束日期！"},
        {u"2024-05-09至2024-05-11", u"结束日期不能大于当前日期！"},
    };
    for (const Case &c : cases) {
        picked = QString::fromUtf16(c.picked);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        v->OnExport();
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf16(c.message)}) << picked.toStdString();
    }
    picked.clear();
    {
        MessageBoxScript boxes;
        v->OnExport();
        EXPECT_EQ(boxes.count(), 0);
    }
    picked = u"2024-05-02"_s;
    v->ProjectCombo()->setCurrentIndex(-1);
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    v->OnExport();
    EXPECT_EQ(boxes.texts(), QStringList{u"请选择要导出日志的工程名称！"_s});
    // The two successful exports proposed different names, so two files remain; the refused and
    // cancelled ones added none.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}
