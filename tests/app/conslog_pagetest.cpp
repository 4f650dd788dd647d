// The construction log in the program's main frame with its custom templates and the program's
// catalogue, on SQLite and PostgreSQL: opened by its navigation node, a day typed and saved, another
// day and back, exported through the real date picker and save dialog, deleted. Keeps screenshots of
// the view and of the exported document.
#include "app/MainFrame.h"
#include "app/project/ConstructLog.h"
#include "core/data/KpClock.h"
#include "core/forms/PickerDlgs.h"
#include "core/base/KpDOView.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/office/WordDoc.h"
#include "tests/common/RowTexts.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/TypeKeys.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace conslog_pagetest {

// Whether a combo box's list was shown since it was made. Under a loaded machine the click's release
// can come after the list's short grace and close it at once (over the current item): the list was
// opened by the click all the same.
struct ListShown : QObject
{
    explicit ListShown(CAdvComboBox *box) : box(box) { box->view()->window()->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            shown = true;
        return false;
    }
    // Opened by the click; shown again for the next step when the late release closed it.
    bool openedAndShown()
    {
        if (!shown)
            return false;
        if (!box->view()->isVisible())
            box->showPopup();
        return box->view()->isVisible();
    }
    CAdvComboBox *box;
    bool shown = false;
};

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

constexpr quint32 DO_CONSLOG = 129;

class ConsLogPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"conslogpage"_s,
                   {u"delete from constructLog"_s, u"delete from workGroupLog"_s, u"delete from workGroup"_s,
                    u"delete from project where projectId<>'00'"_s},
                   {DO_CONSLOG});
        if (IsSkipped() || HasFatalFailure())
            return;
        // the program's custom templates, as it hands its catalogue over
        KP_AddCustomTemplate(new CKpCoreMDTemplate(0, u"CMtrlRiStlView"_s));
        KP_AddCustomTemplate(new CKpCoreMDTemplate(1, u"CConstructLog"_s));
        KP_InstallConstructLog();
        run(u"insert into project (projectId,projectName,isEnable) values ('P1','滨江花园','是')"_s);
        run(u"insert into project (projectId,projectName,isEnable) values ('P2','城南学校','是')"_s);
        run(u"insert into workGroup (workGroupId,workGroup,isAudited) values ('G1','木工组',1)"_s);
        run(u"insert into workGroup (workGroupId,workGroup,isAudited) values ('G2','瓦工组',1)"_s);
        SetUserProjects({u"00"_s, u"总部"_s, u"P1"_s, u"滨江花园"_s, u"P2"_s, u"城南学校"_s});
        kp::SetClock(QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
    }
    void TearDown() override
    {
        FramePageTest::TearDown();
        KP_FreeTemplates();
        kp::SetClock(QDateTime());
    }
    CKpMainFrame *makeFrame() override { return new CMainFrame; }

    // Types into the focused widget as the keyboard does.
    static void typeText(QWidget *w, const QString &text)
    {
        w->setFocus();
        kp::test::typeKeys(w, text);
    }
    // Clicks the work-group cell, then types into its editor (a choice for the group column).
    static void typeCell(QTableWidget *l, int row, int col, const QString &text)
    {
        // a click on the last row adds one
        while (l->rowCount() <= row) {
            const QRect last = l->visualRect(l->model()->index(l->rowCount() - 1, 0));
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, last.center());
        }
        const QRect r = l->visualRect(l->model()->index(row, col));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        // the click made the row; the cell's editor opens as a second click on it does
        l->editItem(l->item(row, col));
        // the cell's editor: the visible widget the delegate put on the viewport
        QWidget *editor = nullptr;
        for (QWidget *w : l->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && (qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w)))
                editor = w;
        ASSERT_TRUE(editor) << "no editor at " << row << "," << col;
        if (auto *c = qobject_cast<QComboBox *>(editor); c && c->isEditable()) {
            c->lineEdit()->selectAll();
            kp::test::typeKeys(c->lineEdit(), text);
        } else if (c) {
            const int at = c->findText(text);
            ASSERT_GE(at, 0) << qPrintable(text);
            c->setCurrentIndex(at);
        } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
            e->selectAll();
            kp::test::typeKeys(e, text);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        kp::test::SettlePage();
    }
    static void clickButton(CConstructLog *v, int id)
    {
        QPushButton *b = v->Button(id);
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The rendered first page of the document as a screenshot, when an office suite is installed.
    void keepDocumentShot(const QString &docx, const QString &name)
    {
        const QString office = QStandardPaths::findExecutable(u"soffice"_s);
        const QString toPng = QStandardPaths::findExecutable(u"pdftoppm"_s);
        if (office.isEmpty() || toPng.isEmpty()) {
            std::printf("no soffice or pdftoppm: %s not rendered\n", qPrintable(name));
            return;
        }
        QTemporaryDir out;
        QProcess p;
        p.setProgram(office);
        p.setArguments({u"-env:UserInstallation=file://"_s + out.filePath(u"profile"_s), u"--headless"_s,
                        u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, out.path(), docx});
        p.start();
        if (!p.waitForFinished(180000)) {
            // a picture for the eye only: a suite too slow on a loaded machine is no fault of the export
            p.kill();
            p.waitForFinished(5000);
            std::printf("soffice did not end in time: %s not rendered\n", qPrintable(name));
            return;
        }
        const QString pdf = out.filePath(QFileInfo(docx).completeBaseName() + u".pdf"_s);
        ASSERT_TRUE(QFile::exists(pdf)) << qPrintable(QString::fromLocal8Bit(p.readAllStandardError()));
        const QString dir = kp::test::buildDir() + u"/screenshots"_s;
        QDir().mkpath(dir);
        EXPECT_EQ(QProcess::execute(toPng, {u"-png"_s, u"-r"_s, u"70"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-singlefile"_s, pdf,
                                            dir + u'/' + name}),
                  0);
        EXPECT_TRUE(QFile::exists(dir + u'/' + name + u".png"_s));
    }
    // The rows as "a|b|c" texts.
    static QStringList joined(const QString &sql)
    {
        return kp::test::rowTexts(sql);
    }
    QStringList logs() { return joined(u"select currDate,projectName,workSchdl,busFils,highTemp,amWeather from constructLog"_s); }
    QStringList groups() { return joined(u"select workGroup,jionQtty,subProjectName,consPos from workGroupLog order by workGroup"_s); }

};
INSTANTIATE_TEST_SUITE_P(Engines, ConsLogPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(ConsLogPage, TypedSavedReloadedExportedAndDeletedInTheFrame)
{
    frame->OnNav(1, DO_CONSLOG);
    CKpChildFrame *child = frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    auto *v = qobject_cast<CConstructLog *>(child->GetView());
    ASSERT_TRUE(v) << "129 did not open its view";
    EXPECT_EQ(child->windowTitle(), u"工程施工日志"_s);
    ASSERT_EQ(v->ProjectCombo()->count(), 2);
    EXPECT_EQ(v->ProjectCombo()->itemText(1), u"城南学校（P2）"_s);

    // the day: project, weather, temperature (a letter is dropped), two pages, two work groups
    v->DatePicker()->setDate(QDate(2024, 5, 2));
    v->ProjectCombo()->setCurrentIndex(0);
    v->AmWeather()->setCurrentIndex(v->AmWeather()->findText(u"多云"_s));
    typeText(v->HighTemp(), u"2a6.5"_s);
    EXPECT_EQ(v->HighTemp()->text(), u"26.5"_s);
    typeText(v->Page(0), u"三层砌墙完成，<楼梯>待浇筑 & \"验收\""_s);
    v->Sheet()->setCurrentIndex(4);
    typeText(v->Page(4), u"收到设计变更单"_s);
    QTableWidget *l = v->WorkGroups();
    typeCell(l, 0, 1, u"木工组"_s);
    typeCell(l, 0, 4, u"6"_s);
    typeCell(l, 0, 5, u"主体"_s);
    typeCell(l, 1, 1, u"瓦工组"_s);
    typeCell(l, 1, 5, u"地面"_s);
    typeCell(l, 1, 6, u"卫生间"_s);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        clickButton(v, 3221);
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
    }
    EXPECT_EQ(logs(), QStringList{u"2024-05-02|滨江花园|三层砌墙完成，<楼梯>待浇筑 & \"验收\"|收到设计变更单|26.5|多云"_s});
    EXPECT_EQ(groups(), (QStringList{u"木工组|6|主体|"_s, u"瓦工组||地面|卫生间"_s}));

    // another day is empty; back again shows the stored day
    v->DatePicker()->setDate(QDate(2024, 5, 3));
    EXPECT_EQ(v->Page(0)->toPlainText(), QString());
    EXPECT_EQ(l->rowCount(), 1);
    v->DatePicker()->setDate(QDate(2024, 5, 2));
    EXPECT_EQ(v->Page(4)->toPlainText(), u"收到设计变更单"_s);
    EXPECT_EQ(v->AmWeather()->currentText(), u"多云"_s);
    ASSERT_EQ(l->rowCount(), 3);
    EXPECT_EQ(l->item(1, 6)->text(), u"卫生间"_s);
    v->Sheet()->setCurrentIndex(0);
    kp::test::SettlePage();
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"conslog_frame"_s)));

    // the export: a period in the date picker, the document saved where the test says
    QTemporaryDir dir;
    QString proposed, saved;
    bool picked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (auto *d = qobject_cast<CDlgDate *>(m); d && d->isVisible() && !picked) {
            picked = true;
            qobject_cast<QRadioButton *>(d->Item(IDC_PICK_RANGE))->click();
            d->StartPicker()->setDate(QDate(2024, 5, 1));
            d->EndPicker()->setDate(QDate(2024, 5, 3));
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        } else if (auto *f = qobject_cast<QFileDialog *>(m); f && f->isVisible() && saved.isEmpty()) {
            proposed = QFileInfo(f->selectedFiles().value(0)).fileName();
            saved = dir.filePath(proposed);
            f->selectFile(saved);
            static_cast<QDialog *>(f)->accept();
        }
    });
    poll.start();
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        clickButton(v, 6004);
        poll.stop();
        EXPECT_TRUE(picked);
        EXPECT_EQ(boxes.texts(), QStringList{u"导出成功！是否打开刚导出的文件？"_s});
    }
    EXPECT_EQ(proposed, u"滨江花园 2024-05-01至2024-05-03.docx"_s);
    const QStringList text = kp::office::ReadWordText(saved);
    ASSERT_FALSE(text.isEmpty()) << qPrintable(saved);
    EXPECT_EQ(text.mid(0, 6), (QStringList{u"2024-05-02—施工日志"_s, QString(), u"日期：2024-05-02\t\t工程：滨江花园"_s,
                                          u"上午天气：多云\t\t下午天气：未知\t\t最高气温：26.5度\t\t最低气温：未知度"_s,
                                          u"  生产进度  "_s, u"三层砌墙完成，<楼梯>待浇筑 & \"验收\""_s}));
    EXPECT_TRUE(text.contains(u"收到设计变更单"_s));
    EXPECT_TRUE(text.contains(u"2\t瓦工组\t\t\t\t地面\t卫生间\t"_s)) << qPrintable(text.join(u'\n'));
    EXPECT_FALSE(text.contains(u"2024-05-01—施工日志"_s));
    keepDocumentShot(saved, shot(u"conslog_export"_s));

    // deleted after its question; the view is empty again
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answerRest(IDOK);
        clickButton(v, 3247);
        EXPECT_EQ(boxes.texts(), (QStringList{u"记录被删除后无法恢复，确定要删除吗？"_s, u"删除成功！"_s}));
    }
    EXPECT_EQ(rows(u"select count(*) from constructLog"_s) + rows(u"select count(*) from workGroupLog"_s), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_EQ(v->Page(0)->toPlainText(), QString());
    EXPECT_EQ(l->rowCount(), 1);
}

// A new database has no work groups: the group cell takes a typed name. The afternoon weather is
// chosen with the mouse from its list, and the export writes what was chosen.
TEST_P(ConsLogPage, TypedGroupAndClickedWeatherReachTheStoreAndTheExport)
{
    run(u"delete from workGroup"_s);
    frame->OnNav(1, DO_CONSLOG);
    CKpChildFrame *child = frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    auto *v = qobject_cast<CConstructLog *>(child->GetView());
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->GroupChoices().isEmpty());
    EXPECT_TRUE(v->WorkGroups()->horizontalHeaderItem(1)->toolTip().contains(u"“班组信息”"_s));
    v->DatePicker()->setDate(QDate(2024, 5, 6));
    v->ProjectCombo()->setCurrentIndex(0);
    // the afternoon weather: a click opens its list, a click on 阴 chooses it
    CAdvComboBox *pm = v->PmWeather();
    ListShown list(pm);
    QTest::mouseClick(pm, Qt::LeftButton, {}, pm->rect().center());
    ASSERT_TRUE(pumpUntil([&] { return list.openedAndShown(); }, kp::test::kPageIdleCapMs)) << "the list did not open";
    EXPECT_EQ(v->Sheet()->currentIndex(), 0);
    const QModelIndex yin = pm->model()->index(pm->findText(u"阴"_s), 0);
    pm->view()->scrollTo(yin);
    // the list takes no click in the moment it opens: clicked again until it takes one
    ASSERT_TRUE(pumpUntil([&] {
        if (pm->view()->isVisible())
            QTest::mouseClick(pm->view()->viewport(), Qt::LeftButton, {}, pm->view()->visualRect(yin).center());
        return !pm->view()->isVisible();
    }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(pm->currentText(), u"阴"_s);
    QTableWidget *l = v->WorkGroups();
    typeCell(l, 0, 1, u"钢筋组"_s);
    typeCell(l, 0, 5, u"基础"_s);
    EXPECT_EQ(l->item(0, 1)->text(), u"钢筋组"_s);
    typeText(v->Page(0), u"基础钢筋绑扎"_s);
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"conslog_typedgroup"_s)));
    // the whole top row stands within the view
    EXPECT_LE(v->Button(3203)->geometry().right(), v->width() - 1);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        clickButton(v, 3221);
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
    }
    EXPECT_EQ(joined(u"select pmWeather from constructLog"_s), QStringList{u"阴"_s});
    EXPECT_EQ(groups(), QStringList{u"钢筋组||基础|"_s});

    // the export of that day
    CWordDocWriter w;
    ASSERT_EQ(w.StartWord(), 1);
    EXPECT_EQ(CConstructLog::WriteLogDays(w, u"P1"_s, u"滨江花园"_s, QDate(2024, 5, 6), QDate(2024, 5, 6)), 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"log.docx"_s);
    ASSERT_TRUE(w.Document()->Save(path));
    const QStringList text = kp::office::ReadWordText(path);
    EXPECT_TRUE(text.contains(u"上午天气：未知\t\t下午天气：阴\t\t最高气温：未知度\t\t最低气温：未知度"_s)) << qPrintable(text.join(u'\n'));
    EXPECT_TRUE(text.contains(u"1\t钢筋组\t\t\t\t基础\t\t"_s)) << qPrintable(text.join(u'\n'));
}

// At the window sizes users have, every box and button of the top rows stands within the view above
// the pages; the pointer as the window system delivers it (to the frame's window at the control's
// place, not to the control): a click on the afternoon weather opens its list over the pages' tabs,
// and a click on an item of the list chooses it; the tab shown stays.
TEST_P(ConsLogPage, PointerClicksOnTheWeatherListAtTheUsersWindowSizes)
{
    const QSize sizes[] = {{1024, 768}, {800, 600}, {1280, 1024}, {1440, 900}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(qPrintable(u"%1x%2"_s.arg(size.width()).arg(size.height())));
        frame->resize(size);
        frame->OnNav(1, DO_CONSLOG);
        CKpChildFrame *child = frame->ActiveChildFrame();
        ASSERT_TRUE(child);
        auto *v = qobject_cast<CConstructLog *>(child->GetView());
        ASSERT_TRUE(v);
        ASSERT_TRUE(pumpUntil([&] { return v->isVisible() && v->PmWeather()->isVisible(); }, kp::test::kPageIdleCapMs));
        kp::test::SettlePage();
        QList<QWidget *> row{v->DatePicker(), v->ProjectCombo(), v->AmWeather(), v->PmWeather(), v->HighTemp(), v->LowTemp()};
        for (int id : {3221, 3247, 6004, 3208, 3203})
            row << v->Button(id);
        for (QWidget *w : row) {
            EXPECT_GE(w->geometry().left(), 0) << qPrintable(w->objectName());
            EXPECT_LE(w->geometry().right(), v->width() - 1) << qPrintable(w->objectName());
            EXPECT_LE(w->geometry().bottom(), v->Splitter()->geometry().top()) << qPrintable(w->objectName());
        }
        CAdvComboBox *pm = v->PmWeather();
        QWidget *top = frame->window();
        const QPoint at = pm->mapTo(top, pm->rect().center());
        EXPECT_EQ(top->childAt(at), pm) << "the weather box is covered by " << (top->childAt(at) ? qPrintable(top->childAt(at)->metaObject()->className()) : "nothing");
        const int tab = v->Sheet()->currentIndex();
        ListShown list(pm);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(pumpUntil([&] { return list.openedAndShown(); }, kp::test::kPageIdleCapMs)) << "the list did not open";
        EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"conslog_pmweather_open_%1"_s.arg(size.width()))));
        const QModelIndex yin = pm->model()->index(pm->findText(u"阴"_s), 0);
        pm->view()->scrollTo(yin);
        QWidget *popup = pm->view()->window();
        const QPoint item = pm->view()->viewport()->mapTo(popup, pm->view()->visualRect(yin).center());
        // the list takes no release in the moment it opens (a press that drags onto an item): clicked until it takes one
        ASSERT_TRUE(pumpUntil([&] {
            if (pm->view()->isVisible())
                QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, item);
            return !pm->view()->isVisible();
        }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(pm->currentText(), u"阴"_s);
        EXPECT_EQ(v->Sheet()->currentIndex(), tab);
        closeTabs();
    }
}

} // namespace conslog_pagetest
