// The advanced query dialog offscreen: defaults, editing, the column lists and the templates.
#include "core/lists/AdvListCtrl.h"
#include "core/query/DlgQryConfig.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/IniFile.h"
#include "platform/win/Process.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace dlgqry_test {
using fhelp::F;

// Returns the item texts in display order. A null widget or one of another type gives an empty
// list instead of a crash, so a wrong control id shows up as a failed comparison.
QStringList texts(QWidget *w)
{
    QStringList out;
    auto *lb = qobject_cast<QListWidget *>(w);
    for (int i = 0; lb && i < lb->count(); ++i)
        out << lb->item(i)->text();
    return out;
}

// Fixture for the advanced query dialog on a small catalogue made in memory. The parameter block
// points at the fixture's own lists and strings, which is how a test hands in a kept setting and
// reads the result. Templates go below a temporary application folder, so a test begins without
// any and leaves none behind. The static helpers work the dialog through its control ids, much as
// a user would.
class QryDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        saved = g_strAppPath;
        // Template paths are built from this global; TearDown restores it.
        g_strAppPath = tmp.path();
        g_nDbKind = 0;
        g_nRunMode = 0;
        // The fields of the first object cover the cases that decide where a column is offered: a
        // hidden key, a hidden field that is no key, a picture and a print-only field.
        _st_adbdd_field_ id = F("id", "int", "编号");
        id.keyType = u'1';
        id.inputCtrl = QStringLiteral("hidden");
        _st_adbdd_field_ memo = F("memo", "varchar", "备注");
        memo.inputCtrl = QStringLiteral("hidden");
        _st_adbdd_field_ po = F("po", "printonly", "打印");
        cat.add(1, "cust", {id, F("name", "varchar", "名称"), F("amt", "money", "金额"), F("city", "varchar", "城市"),
                            F("day", "date", "日期"), memo, F("pic", "image", "照片"), po});
        cat.blk(1)->selectListJet = QStringLiteral("*");
        // The last item names no field on purpose, to show where reading of the order stops.
        cat.blk(1)->sqlTail = QStringLiteral("order by city desc, name, nowhere");
        // A condition object with its own names; only those the column object has are offered.
        cat.add(3, "billAudit", {F("auditId")});
        // Shares name and amt with the first object; other exists here alone and must not be
        // offered.
        cat.add(2, "custCdtn", {F("name", "varchar", "名称"), F("amt", "money", "金额"), F("other", "varchar", "其他")});
        param.disCols = &dis;
        param.sortCols = &sorts;
        param.cdtns = &cdtns;
        param.sql = &sql;
        param.cdtnText = &text;
        param.autoLoad = &autoLoad;
        // Conditions and columns come from the same object unless a test changes cdtnDO.
        param.colsDO = param.cdtnDO = 1;
    }
    void TearDown() override { g_strAppPath = saved; }

    static QStringList comboTexts(QWidget *w)
    {
        QStringList out;
        auto *cb = qobject_cast<QComboBox *>(w);
        for (int i = 0; cb && i < cb->count(); ++i)
            out << cb->itemText(i);
        return out;
    }
    // The text must be among the offered items: for an unknown one findText returns -1, which
    // clears the box instead of failing.
    static void choose(CDlgQryConfig &d, int id, const QString &text)
    {
        auto *cb = qobject_cast<QComboBox *>(d.Item(id));
        cb->setCurrentIndex(cb->findText(text));
    }
    // The field is chosen first because the list of ways depends on it. The add can be refused,
    // which shows as a message and not as a return value, so callers check the message script or
    // the conditions.
    static void add(CDlgQryConfig &d, const QString &field, const QString &way, const QString &value)
    {
        choose(d, IDC_QRY_FIELD, field);
        choose(d, IDC_QRY_WAY, way);
        qobject_cast<QLineEdit *>(d.Item(IDC_QRY_VALUE))->setText(value);
        d.OnAddCdtn();
    }
    static void click(CDlgQryConfig &d, int id) { qobject_cast<QAbstractButton *>(d.Item(id))->click(); }
    // Replaces the current selection. The text must match exactly, including the arrow on a sort
    // column; without a match nothing remains selected.
    static void select(CDlgQryConfig &d, int id, const QString &text)
    {
        auto *lb = qobject_cast<QListWidget *>(d.Item(id));
        lb->clearSelection();
        for (int i = 0; i < lb->count(); ++i)
            if (lb->item(i)->text() == text)
                lb->item(i)->setSelected(true);
    }
    // Path of an object's template, named after the object.
    QString file(const char *name) const { return tmp.path() + QStringLiteral("/config/queryCfg/") + QLatin1String(name); }

    fhelp::Catalog cat;
    QTemporaryDir tmp;
    QString saved;
    QStringList dis, sorts;
    QList<_st_QryCdtn> cdtns;
    QString sql, text;
    int autoLoad = 0;
    _stQryCfgParam param;
};

TEST_F(QryDialog, DefaultsFromTheDefinitionsAndTheOrderTail)
{
    // Building the dialog already fills its controls; it need not be shown.
    CDlgQryConfig d(&param);
    ASSERT_TRUE(d.IsReady());
    // Offered conditions: not the auto-numbered hidden key, pictures or print-only fields; a hidden
    // field that is no key is.
    EXPECT_EQ(comboTexts(d.Item(IDC_QRY_FIELD)), QStringList({"名称", "金额", "城市", "日期", "备注"}));
    // The print-only field can be displayed though not queried, while the hidden memo is the other
    // way round. Pictures appear in neither list.
    EXPECT_EQ(texts(d.Item(IDC_QRY_DIS_DES)), QStringList({"名称", "金额", "城市", "日期", "打印"}));
    EXPECT_TRUE(texts(d.Item(IDC_QRY_DIS_SRC)).isEmpty());
    // The tail's order up to the first item that names no field.
    EXPECT_EQ(texts(d.Item(IDC_QRY_SORT_DES)), QStringList({"城市↓", "名称↑"}));
    EXPECT_EQ(texts(d.Item(IDC_QRY_SORT_SRC)), QStringList({"金额", "日期", "打印"}));
    // No template yet: an empty file is made and nothing loads.
    EXPECT_TRUE(QFile::exists(file("cust")));
    EXPECT_EQ(QFile(file("cust")).size(), 0);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("高级查询"));

    // Statistics mode; the condition object offers only the names the column object has.
    param.statMode = 1;
    // The second object has name, amt and other, and the column object lacks other, so two names
    // remain.
    param.cdtnDO = 2;
    CDlgQryConfig s(&param);
    EXPECT_EQ(s.windowTitle(), QStringLiteral("高级统计"));
    EXPECT_EQ(comboTexts(s.Item(IDC_QRY_FIELD)), QStringList({"名称", "金额"}));
}

TEST_F(QryDialog, AddDeleteAndTheirMessages)
{
    kp::test::MessageBoxScript mb;
    // Answers every further message box, so a refused step can't block the test; the texts are
    // compared together below.
    mb.answerRest(1);
    CDlgQryConfig d(&param);
    d.OnAddCdtn();
    choose(d, IDC_QRY_FIELD, QStringLiteral("名称"));
    // Picking a field also picks a way, so the way has to be cleared by hand to reach the second
    // message.
    qobject_cast<QComboBox *>(d.Item(IDC_QRY_WAY))->setCurrentIndex(-1);
    d.OnAddCdtn();
    // Ways follow the field's class; the chosen way stays where the class has it.
    choose(d, IDC_QRY_WAY, QStringLiteral("包含"));
    choose(d, IDC_QRY_FIELD, QStringLiteral("金额"));
    EXPECT_EQ(comboTexts(d.Item(IDC_QRY_WAY)), QStringList({"等于", "不等于", "大于", "大于等于", "小于", "小于等于"}));
    // 包含 does not exist for amounts, so the box falls back to the first way of the new class.
    EXPECT_EQ(qobject_cast<QComboBox *>(d.Item(IDC_QRY_WAY))->currentText(), QStringLiteral("等于"));
    add(d, QStringLiteral("金额"), QStringLiteral("大于"), QStringLiteral("abc"));
    add(d, QStringLiteral("金额"), QStringLiteral("大于"), QStringLiteral(".5"));
    add(d, QStringLiteral("日期"), QStringLiteral("等于"), QStringLiteral("2024-1-5"));
    d.OnDelCdtn();
    // Four messages from six calls: no field, no way, a value that is no number, and a delete with
    // no row checked. The values .5 and 2024-1-5 are accepted and normalised to 0.5 and
    // 2024-01-05.
    EXPECT_EQ(mb.texts(), QStringList({"请首先选择字段", "请首先选择匹配方式", "金额必须是数值！", "请选择要删除的查询条件"}));

    CAdvListCtrl *l = d.CdtnList();
    ASSERT_EQ(l->GetItemCount(), 2);
    EXPECT_EQ(l->GetItemText(0, 4), QStringLiteral("0.5"));
    EXPECT_EQ(l->GetItemText(1, 4), QStringLiteral("2024-01-05"));
    EXPECT_EQ(d.Conditions().at(1).matchObj, QStringLiteral("2024-01-05"));
    // The field box is cleared after an add.
    EXPECT_EQ(qobject_cast<QComboBox *>(d.Item(IDC_QRY_FIELD))->currentIndex(), -1);
    // Deleting goes by the check mark. Row 0 is the amount, so the date condition is left, and the
    // list and Conditions() must shrink together.
    l->CheckItem(0, 1);
    d.OnDelCdtn();
    ASSERT_EQ(d.Conditions().size(), 1);
    EXPECT_EQ(d.Conditions().at(0).field->fldName, QStringLiteral("day"));
    EXPECT_EQ(l->GetItemCount(), 1);
}

TEST_F(QryDialog, SelectedRowFollowsTheEditorsAndTheRowCheckSelectsTheFailingRow)
{
    kp::test::MessageBoxScript mb;
    mb.answerRest(1);
    CDlgQryConfig d(&param);
    add(d, QStringLiteral("名称"), QStringLiteral("包含"), QStringLiteral("王"));
    add(d, QStringLiteral("金额"), QStringLiteral("大于"), QStringLiteral("5"));
    CAdvListCtrl *l = d.CdtnList();
    d.show();
    QApplication::processEvents();
    const QString shots = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(d.grab().save(shots + QStringLiteral("/query_dialog.png")));
    l->SetSelectedItem(1, 1);
    // The selection was set from code, so the click signal is sent by hand to make the dialog load
    // the row into its editors.
    emit l->clickNotify(IDC_QRY_LIST);
    auto *value = qobject_cast<QLineEdit *>(d.Item(IDC_QRY_VALUE));
    EXPECT_EQ(value->text(), QStringLiteral("5"));
    EXPECT_EQ(qobject_cast<QComboBox *>(d.Item(IDC_QRY_FIELD))->currentText(), QStringLiteral("金额"));
    // Typing goes into the row unchecked; the build checks it.
    value->clear();
    QTest::keyClicks(value, QStringLiteral("x"));
    // With a row selected, the buttons change that row at once instead of preparing the next one.
    click(d, IDC_QRY_OR);
    EXPECT_EQ(d.Conditions().at(1).matchObj, QStringLiteral("x"));
    EXPECT_EQ(l->GetItemText(1, 6), QStringLiteral("或者"));
    // Moves the selection to the valid row 0, so that the check below proves the build itself
    // selects the failing row. The message counts from 1, hence row 2 for index 1.
    l->SetSelectedItem(1, 0);
    l->SetSelectedItem(0, 1);
    EXPECT_EQ(d.BuildQuerySql(), 0);
    EXPECT_EQ(mb.last().text, QStringLiteral("第 2 行的 金额 必须是数值！"));
    EXPECT_EQ(l->GetSelectedItem(), 1);

    // A closing bracket before any opening one.
    value->setText(QStringLiteral("7"));
    // QLineEdit emits textEdited for user input but not for setText, and the row follows that
    // signal.
    emit value->textEdited(value->text());
    // The value is now valid, so the build gets past the row check and fails on the bracket
    // instead.
    click(d, IDC_QRY_RIGHTBR);
    EXPECT_EQ(d.BuildQuerySql(), 0);
    EXPECT_EQ(mb.last().text, QStringLiteral("左右括号不对应"));
    // Clicking off the rows clears the editors.
    l->clearSelection();
    emit l->clickNotify(IDC_QRY_LIST);
    EXPECT_TRUE(value->text().isEmpty());
    EXPECT_EQ(qobject_cast<QComboBox *>(d.Item(IDC_QRY_FIELD))->currentIndex(), -1);
}

TEST_F(QryDialog, Keys)
{
    kp::test::MessageBoxScript mb;
    // One answer is queued because one message is expected, from the delete button.
    mb.answer(1);
    CDlgQryConfig d(&param);
    choose(d, IDC_QRY_FIELD, QStringLiteral("城市"));
    auto *value = qobject_cast<QLineEdit *>(d.Item(IDC_QRY_VALUE));
    value->setText(QStringLiteral("杭州"));
    // Enter in the value box adds; Enter on a button clicks it.
    QTest::keyClick(value, Qt::Key_Return);
    ASSERT_EQ(d.Conditions().size(), 1);
    EXPECT_EQ(d.Conditions().at(0).matchObj, QStringLiteral("杭州"));
    QTest::keyClick(d.Item(IDC_QRY_DEL), Qt::Key_Return);
    EXPECT_EQ(mb.last().text, QStringLiteral("请选择要删除的查询条件"));

    // F1 opens the dialog's help topic.
    const QString savedApp = kp::sys::AppPaths::appFolder();
    kp::sys::AppPaths::setAppFolder(tmp.path());
    QDir(tmp.path()).mkpath(QStringLiteral("help"));
    QFile page(tmp.path() + QStringLiteral("/help/10002.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    QUrl opened;
    // Catches the address instead of starting a browser. The function refers to the local variable
    // opened, so it must be removed before the test ends.
    kp::win::SetUrlOpener([&opened](const QUrl &u) {
        opened = u;
        return true;
    });
    QTest::keyClick(value, Qt::Key_F1);
    kp::win::SetUrlOpener({});
    kp::sys::AppPaths::setAppFolder(savedApp);
    EXPECT_TRUE(opened.toLocalFile().endsWith(QStringLiteral("help/10002.html"))) << qPrintable(opened.toString());
}

TEST_F(QryDialog, SortColumnsAreAlwaysDisplayColumns)
{
    CDlgQryConfig d(&param);
    // Dropping a display column also removes it from both sort lists. Adding all columns back
    // returns it to the sort source, not to the active order.
    select(d, IDC_QRY_DIS_DES, QStringLiteral("城市"));
    click(d, IDC_QRY_DIS_DEL);
    EXPECT_EQ(texts(d.Item(IDC_QRY_SORT_DES)), QStringList({"名称↑"}));
    EXPECT_FALSE(texts(d.Item(IDC_QRY_SORT_SRC)).contains(QStringLiteral("城市")));
    click(d, IDC_QRY_DIS_ADDALL);
    EXPECT_TRUE(texts(d.Item(IDC_QRY_SORT_SRC)).contains(QStringLiteral("城市")));
    select(d, IDC_QRY_SORT_SRC, QStringLiteral("金额"));
    click(d, IDC_QRY_SORT_ADD);
    select(d, IDC_QRY_SORT_DES, QStringLiteral("金额"));
    click(d, IDC_QRY_SORT_DESC);
    // The moved column stays selected: the ascending button below acts on 金额 without a new
    // selection.
    click(d, IDC_QRY_SORT_UP);
    EXPECT_EQ(texts(d.Item(IDC_QRY_SORT_DES)), QStringList({"金额↓", "名称↑"}));
    click(d, IDC_QRY_SORT_ASC);
    select(d, IDC_QRY_SORT_DES, QStringLiteral("名称↑"));
    click(d, IDC_QRY_SORT_DEL);
    EXPECT_EQ(texts(d.Item(IDC_QRY_SORT_DES)), QStringList({"金额↑"}));
    EXPECT_TRUE(texts(d.Item(IDC_QRY_SORT_SRC)).contains(QStringLiteral("名称")));
}

TEST_F(QryDialog, KeptSettingBuildsWithoutShowing)
{
    kp::test::MessageBoxScript mb;
    mb.answer(1);
    // Builds a kept condition: field name, index of the way, value, left and right bracket, and
    // the link to the row before, where 1 means "or".
    auto row = [this](const char *fld, int way, const char *v, int lb, int rb, int comb) {
        _st_QryCdtn c;
        c.field = cat.fld(1, fld);
        c.matchIdx = way;
        c.matchObj = QString::fromUtf8(v);
        c.leftBracket = lb;
        c.rightBracket = rb;
        c.combinWay = comb;
        return c;
    };
    // The third kept row no longer passes and is dropped with its message.
    cdtns = {row("name", 2, "O'K", 1, 0, 0), row("city", 0, "沪", 0, 1, 1), row("amt", 21, "x", 0, 0, 1)};
    // The middle name matches no column and is dropped; the order of the others is kept.
    dis = {QStringLiteral("城市"), QStringLiteral("无此列"), QStringLiteral("名称")};
    // The sort setting is a flat list in pairs, a column followed by its arrow.
    sorts = {QStringLiteral("名称"), QStringLiteral("↓")};
    autoLoad = 1;
    param.useKept = 1;
    ASSERT_EQ(KP_BuildQueryFromKept(&param, nullptr), 1);
    EXPECT_EQ(mb.texts(), QStringList({"金额必须是数值！"}));
    // The key is selected as kpRowID although it is not among the display columns. The kept sort
    // replaces the object's own order by clause.
    EXPECT_EQ(sql, QStringLiteral("select id as kpRowID,city,name from cust where ((([name] like '%O''K%')   or  "
                                  "([city] = '沪') ))  order by name desc"));
    EXPECT_EQ(text, QStringLiteral("(名称 包含 O'K  <b>或者</b> 城市 等于 沪 )"));
    EXPECT_EQ(dis, QStringList({"城市", "名称"}));
    EXPECT_EQ(sorts, QStringList({"名称", "↓"}));
    // The cleaned setting is written back to the caller's lists, without the dropped row and
    // column.
    EXPECT_EQ(cdtns.size(), 2);
    EXPECT_EQ(autoLoad, 1);
}

TEST_F(QryDialog, TemplatesSavedAndLoaded)
{
    kp::test::MessageBoxScript mb;
    mb.answerRest(1);
    // Different objects for conditions and columns make the save write two files.
    param.cdtnDO = 2;
    {
        CDlgQryConfig d(&param);
        add(d, QStringLiteral("名称"), QStringLiteral("开头是"), QStringLiteral("张"));
        // No row is being edited here, so the two buttons apply to the next condition added.
        click(d, IDC_QRY_OR);
        click(d, IDC_QRY_LEFTBR);
        add(d, QStringLiteral("金额"), QStringLiteral("小于"), QStringLiteral("9"));
        d.CdtnList()->SetSelectedItem(1, 1);
        emit d.CdtnList()->clickNotify(IDC_QRY_LIST);
        click(d, IDC_QRY_LEFTBR);   // off again: brackets balance
        select(d, IDC_QRY_DIS_DES, QStringLiteral("日期"));
        click(d, IDC_QRY_DIS_DEL);
        click(d, IDC_QRY_AUTOLOAD);
        d.OnSaveTemplate();
    }
    EXPECT_EQ(mb.texts(), QStringList({"保存成功！"}));
    // Conditions in the condition object's file, the columns in the column object's.
    using kp::sys::IniFile;
    IniFile c, k;
    ASSERT_TRUE(c.load(file("custCdtn")));
    ASSERT_TRUE(k.load(file("cust")));
    EXPECT_EQ(c.value("main", "cdtnCount"), QStringLiteral("2"));
    EXPECT_EQ(c.value("condition1", "filedName"), QStringLiteral("名称"));
    EXPECT_EQ(c.value("condition1", "matchIdx"), QStringLiteral("8"));
    EXPECT_EQ(c.value("condition2", "combinWay"), QStringLiteral("1"));
    // The index runs across field classes: 等于 for an amount is 21, and 小于 is four places further
    // on, at 25.
    EXPECT_EQ(c.value("condition2", "matchIdx"), QStringLiteral("25"));
    EXPECT_FALSE(c.contains("main", "disColCount"));
    EXPECT_EQ(k.value("main", "autoLoadTemplate"), QStringLiteral("1"));
    // Five columns are displayed by default and 日期 was removed, so four are stored.
    EXPECT_EQ(k.value("main", "disColCount"), QStringLiteral("4"));
    EXPECT_EQ(k.value("sortCols", "field1"), QStringLiteral("城市↓"));

    // A damaged count and a stored value that no longer passes: the rest loads.
    c.setValue("main", "cdtnCount", "9");
    c.setValue("condition1", "matchIdx", "21");
    c.setValue("condition1", "filedName", "金额");
    c.setValue("condition1", "matchObj", "abc");
    ASSERT_TRUE(c.save(file("custCdtn")));
    {
        CDlgQryConfig d(&param);   // auto-load
        ASSERT_EQ(d.Conditions().size(), 1);
        EXPECT_EQ(d.Conditions().at(0).matchObj, QStringLiteral("9"));
        // The surviving condition was stored with "or". It is now the first row, with nothing
        // before it to join, so its link is reset to 0.
        EXPECT_EQ(d.Conditions().at(0).combinWay, 0);
        EXPECT_EQ(texts(d.Item(IDC_QRY_DIS_DES)), QStringList({"名称", "金额", "城市", "打印"}));
        EXPECT_TRUE(texts(d.Item(IDC_QRY_DIS_SRC)).contains(QStringLiteral("日期")));
        EXPECT_EQ(texts(d.Item(IDC_QRY_SORT_DES)), QStringList({"城市↓", "名称↑"}));
    }
    EXPECT_EQ(mb.last().text, QStringLiteral("金额必须是数值！"));

    // The picker's template is a file of its own.
    param.fkMode = 1;
    {
        CDlgQryConfig d(&param);
        // The condition file of the earlier part is not used in this mode, so the dialog starts
        // with no conditions.
        EXPECT_TRUE(d.Conditions().isEmpty());
        EXPECT_TRUE(d.TemplatePath(1).endsWith(QStringLiteral("\\cust_fk")));
    }
    EXPECT_TRUE(QFile::exists(file("cust_fk")));
}

TEST_F(QryDialog, AFailedSaveKeepsTheOldTemplate)
{
    kp::test::MessageBoxScript mb;
    mb.answerRest(1);
    CDlgQryConfig d(&param);
    add(d, QStringLiteral("名称"), QStringLiteral("等于"), QStringLiteral("甲"));
    d.OnSaveTemplate();
    QFile f(file("cust"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Contents after a good save, kept for a byte-by-byte comparison at the end.
    const QByteArray before = f.readAll();
    f.close();
    // The 60 characters alone nearly fill the 64 bytes allowed below, so the new template can't
    // fit.
    add(d, QStringLiteral("城市"), QStringLiteral("等于"), QString(60, u'x'));
    // Writes beyond a few bytes fail, as on a full disk.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error that the dialog can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. A process may raise it again up to the hard limit without
    // special rights.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    d.OnSaveTemplate();
    // The limit applies to the whole process, so it is lifted right after the save, before
    // anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(mb.texts(), QStringList({"保存成功！", "未能把配置写入配置文件，保存失败"}));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed save must leave the earlier file whole, neither cut short nor partly overwritten.
    EXPECT_EQ(f.readAll(), before);
}

}  // namespace dlgqry_test
