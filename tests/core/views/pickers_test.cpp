// The picker dialogs offscreen: result formats, single and range templates, Enter, the date service
// and the long-text dialog on a detail row.
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpHookerServices.h"
#include "core/forms/PickerDlgs.h"
#include "platform/html/DomDocument.h"
#include "tests/common/FieldList.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks the picker dialogs by building each one, setting its controls from code, confirming or
// cancelling, and comparing the string it leaves behind. A picker writes through the result
// pointer given to its constructor, so one string can follow several confirmations of the same
// dialog. The date service test instead goes through the core API's named-command call and answers
// the modal dialog from a timer. The long-text test reads from and writes to an HTML document.
// Those last two change global tables (services, catalogue, field definitions) and put them back
// before they end.
const QDate kDay(2026, 7, 5);

TEST(Pickers, DateSingleTemplateAndPosition)
{
    QWidget parent;
    parent.setGeometry(100, 80, 600, 400);
    parent.show();
    QString out;
    // The first argument picks the template: 1 gives 418 with one date and no end picker at all,
    // while 0 in the next test gives 405 with two dates and the radio buttons.
    CDlgDate dlg(1, QPoint(30, 40), &parent, &out, 0);
    EXPECT_EQ(dlg.property("templateId").toInt(), 418);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("选择日期"));
    EXPECT_EQ(dlg.StartLabel()->text(), QStringLiteral("日期(&B)："));
    EXPECT_EQ(dlg.EndPicker(), nullptr);
    EXPECT_EQ(dlg.StartPicker()->date(), QDate::currentDate());
    EXPECT_EQ(dlg.Item(IDC_PICK_START), dlg.StartPicker());
    EXPECT_EQ(qobject_cast<QPushButton *>(dlg.Item(IDC_PICK_OK))->text(), QStringLiteral("确定(&O)"));
    EXPECT_EQ(qobject_cast<QPushButton *>(dlg.Item(IDC_PICK_CANCEL))->text(), QStringLiteral("取消(&C)"));
    dlg.show();
    // The point passed in is relative to the parent's client area, so the expected screen position
    // is the parent's mapping of (30, 40), compared once the dialog has been shown.
    EXPECT_EQ(dlg.pos(), parent.mapToGlobal(QPoint(30, 40)));
    dlg.StartPicker()->setDate(kDay);
    dlg.OnOK();
    EXPECT_EQ(out, "2026-07-05");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(Pickers, DateRangeTemplateSingleRangeAndEnter)
{
    QString out;
    CDlgDate dlg(0, QPoint(-1, -1), nullptr, &out, 0);
    EXPECT_EQ(dlg.property("templateId").toInt(), 405);
    auto *single = qobject_cast<QRadioButton *>(dlg.Item(IDC_PICK_SINGLE));
    auto *range = qobject_cast<QRadioButton *>(dlg.Item(IDC_PICK_RANGE));
    ASSERT_TRUE(single && range);
    EXPECT_EQ(single->text(), QStringLiteral("单一日期(&S)"));
    EXPECT_EQ(range->text(), QStringLiteral("日 期 段(&P)"));
    EXPECT_TRUE(single->isChecked());
    EXPECT_FALSE(dlg.EndPicker()->isEnabled());
    EXPECT_EQ(dlg.StartLabel()->text(), QStringLiteral("    日期(&B)："));
    EXPECT_EQ(qobject_cast<QLabel *>(dlg.Item(IDC_PICK_ENDLABEL))->text(), QStringLiteral("结束日期(&E)："));
    dlg.show();
    dlg.StartPicker()->setDate(kDay);
    // The end picker is disabled here, but setDate still works from code. The end date is
    // therefore really different, and the result shows that the radio button decides what is
    // written, not the end value.
    dlg.EndPicker()->setDate(kDay.addDays(10));
    // A single date in the range template gives only the start.
    dlg.OnOK();
    EXPECT_EQ(out, "2026-07-05");

    // Checking the radio button is enough to enable the end picker and change the start label; no
    // click is needed. Both dates keep their earlier values, which gives 5 July and 5 + 10 = 15
    // July in the range below.
    range->setChecked(true);
    EXPECT_TRUE(dlg.EndPicker()->isEnabled());
    EXPECT_EQ(dlg.StartLabel()->text(), QStringLiteral("开始日期(&B)："));
    dlg.show();
    // Emptied so that the next comparison can only pass through what the Enter key writes.
    out.clear();
    // Enter anywhere writes what OK writes.
    QTest::keyClick(dlg.EndPicker(), Qt::Key_Return);
    EXPECT_EQ(out, QStringLiteral("2026-07-05至2026-07-15"));
    EXPECT_FALSE(dlg.isVisible());
    // Going back to a single date must undo both effects of the range button, including the four
    // leading spaces of the label.
    single->setChecked(true);
    EXPECT_FALSE(dlg.EndPicker()->isEnabled());
    EXPECT_EQ(dlg.StartLabel()->text(), QStringLiteral("    日期(&B)："));

    // Opened as a period by default.
    CDlgDate period(0, QPoint(-1, -1), nullptr, &out, 1);
    // A last argument of 1 starts the dialog with the range button checked. The label then reads
    // 起始日期, not the 开始日期 that appears after switching by hand, so the two texts are checked
    // separately.
    EXPECT_TRUE(qobject_cast<QRadioButton *>(period.Item(IDC_PICK_RANGE))->isChecked());
    EXPECT_TRUE(period.EndPicker()->isEnabled());
    EXPECT_EQ(period.StartLabel()->text(), QStringLiteral("起始日期(&B)："));
}

TEST(Pickers, WithoutResultOkDoesNothing)
{
    // With a null result pointer OnOK neither writes nor closes, and Cancel is the way out.
    CDlgDate dlg(1, QPoint(-1, -1), nullptr, nullptr, 0);
    dlg.show();
    dlg.OnOK();
    EXPECT_TRUE(dlg.isVisible());
    qobject_cast<QPushButton *>(dlg.Item(IDC_PICK_CANCEL))->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Without a result string the month picker does not even fill its year and month lists.
    CDlgMonth month(QPoint(0, 0), nullptr, nullptr, 1, 0);
    EXPECT_EQ(month.StartYear()->count(), 0);
    EXPECT_EQ(month.StartMonth()->count(), 0);
}

TEST(Pickers, DateTimeSingleAndPeriod)
{
    QWidget parent;
    parent.setGeometry(50, 50, 500, 300);
    parent.show();
    QString out;
    CDlgDateTime dlg(QPoint(10, 20), &parent, &out);
    EXPECT_EQ(dlg.property("templateId").toInt(), 404);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("选择时间"));
    EXPECT_EQ(dlg.Item(IDC_PICK_STARTTIME), dlg.StartTime());
    EXPECT_EQ(dlg.Item(IDC_PICK_ENDTIME), dlg.EndTime());
    dlg.show();
    EXPECT_EQ(dlg.pos(), parent.mapToGlobal(QPoint(10, 20)));
    EXPECT_FALSE(dlg.EndDate()->isEnabled());
    EXPECT_FALSE(dlg.EndTime()->isEnabled());
    dlg.StartDate()->setDate(kDay);
    // One-digit parts are chosen on purpose: 8, 9 and 10 must come out padded as 08:09:10.
    dlg.StartTime()->setTime(QTime(8, 9, 10));
    dlg.EndDate()->setDate(kDay.addDays(1));
    dlg.EndTime()->setTime(QTime(17, 30, 0));
    dlg.OnOK();
    EXPECT_EQ(out, "2026-07-05 08:09:10");
    qobject_cast<QRadioButton *>(dlg.Item(IDC_PICK_RANGE))->setChecked(true);
    EXPECT_TRUE(dlg.EndTime()->isEnabled());
    // A further OnOK on the same object builds the string anew from the current controls, now with
    // both moments joined by 至.
    dlg.OnOK();
    EXPECT_EQ(out, QStringLiteral("2026-07-05 08:09:10至2026-07-06 17:30:00"));
}

TEST(Pickers, MonthFormatsAndLists)
{
    QString out;
    // In this constructor the template choice is the fourth argument: 1 gives the single month, 0
    // the month range.
    CDlgMonth one(QPoint(0, 0), nullptr, &out, 1, 0);
    EXPECT_EQ(one.property("templateId").toInt(), 419);
    EXPECT_EQ(one.StartLabel()->text(), QStringLiteral("月份(&B)："));
    const int year = QDate::currentDate().year();
    // The list runs from two years back to five years ahead, 2 + 1 + 5 = 8 entries; for 2026 that
    // is 2024 to 2031. It is an ASSERT because items 0 and 7 are read next.
    ASSERT_EQ(one.StartYear()->count(), 8);
    EXPECT_EQ(one.StartYear()->itemText(0), QString::number(year - 2));
    EXPECT_EQ(one.StartYear()->itemText(7), QString::number(year + 5));
    EXPECT_EQ(one.StartMonth()->count(), 12);
    EXPECT_EQ(one.StartYear()->currentText(), QString::number(year));
    EXPECT_EQ(one.StartMonth()->currentText(), QString::number(QDate::currentDate().month()));
    EXPECT_EQ(one.StartYear()->lineEdit()->maxLength(), 4);
    EXPECT_EQ(one.StartMonth()->lineEdit()->maxLength(), 2);
    // The text is typed rather than chosen from the list. A month typed as 7 is padded to 07 in
    // the result.
    one.StartYear()->setEditText("2026");
    one.StartMonth()->setEditText("7");
    one.OnOK();
    EXPECT_EQ(out, "2026-07");
    // A two-digit year is written as typed.
    one.StartYear()->setEditText("26");
    one.StartMonth()->setEditText("11");
    one.OnOK();
    EXPECT_EQ(out, "26-11");

    CDlgMonth range(QPoint(0, 0), nullptr, &out, 0, 0);
    EXPECT_EQ(range.property("templateId").toInt(), 406);
    EXPECT_FALSE(range.EndYear()->isEnabled());
    EXPECT_EQ(range.StartLabel()->text(), QStringLiteral("    月份(&B)："));
    EXPECT_EQ(range.EndYear()->count(), 8);
    EXPECT_EQ(range.Item(IDC_PICK_ENDMONTH), range.EndMonth());
    auto *r = qobject_cast<QRadioButton *>(range.Item(IDC_PICK_RANGE));
    EXPECT_EQ(r->text(), QStringLiteral("月份段(&P)"));
    r->setChecked(true);
    EXPECT_TRUE(range.EndMonth()->isEnabled());
    EXPECT_EQ(range.StartLabel()->text(), QStringLiteral("起始月份(&B)："));
    range.StartYear()->setEditText("2026");
    range.StartMonth()->setEditText("7");
    range.EndYear()->setEditText("2027");
    // The end month has a smaller number than the start month but lies in the next year, so the
    // range crosses a year boundary.
    range.EndMonth()->setEditText("1");
    range.OnOK();
    EXPECT_EQ(out, QStringLiteral("2026-07至2027-01"));
}

TEST(Pickers, DateServiceThroughCommonProc)
{
    // The service table is shared by the whole process, so the previous entry is kept and put back
    // at the end.
    const auto saved = KP_HookerServices().pickDate;
    KP_InstallPickerServices();
    ASSERT_TRUE(KP_HookerServices().pickDate);
    // Starts as true so that the false expected after the first call proves that the timer ran and
    // saw the single-date template.
    bool seenRange = true;
    auto answer = [&](bool ok) {
        // CommonProc blocks while the dialog is open, so the answer has to be queued before each
        // call and runs inside the dialog's event loop. The flag ok is captured by value because
        // the outer lambda has returned by then; the other captures live in the test body.
        QTimer::singleShot(0, [&, ok] {
            auto *dlg = qobject_cast<CDlgDate *>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            seenRange = dlg->EndPicker() != nullptr;
            dlg->StartPicker()->setDate(kDay);
            if (ok)
                dlg->OnOK();
            else
                dlg->reject();
        });
    };
    CKpCoreApi api;
    // The first argument chooses the template: "true" opens the single date, "false" the one with
    // an end picker.
    QStringList in{QStringLiteral("true"), QStringLiteral("false")}, out;
    answer(true);
    EXPECT_EQ(api.CommonProc(QStringLiteral("pickDate"), in, out), 1);
    EXPECT_EQ(out, QStringList{"2026-07-05"});
    EXPECT_FALSE(seenRange);
    // Cancelled: an empty answer.
    in = {QStringLiteral("false"), QStringLiteral("false")};
    out.clear();
    answer(false);
    // Cancelling also returns 1, with one empty string in the list, so a caller tells the two
    // apart by the text and not by the return code.
    EXPECT_EQ(api.CommonProc(QStringLiteral("pickDate"), in, out), 1);
    EXPECT_EQ(out, QStringList{QString()});
    EXPECT_TRUE(seenRange);
    KP_HookerServices().pickDate = saved;
}

TEST(Pickers, LongTextOfDetailRowThree)
{
    _VIEW_ATTR_ va[48] = {};
    for (auto &v : va)
        v.viewKind = -1;
    KP_SetCatalog(48, 0, va, nullptr, nullptr);
    // The definitions must be allocated before fields are attached, and 48 entries leave room for
    // object 46.
    KP_AllocDODefines(48);
    _st_adbdd_field_ key, ctnt;
    key.fldName = "custConsulDetId";
    ctnt.fldName = "VISITCTNT";   // compared without case
    ctnt.fldCNName = QStringLiteral("回访内容");
    KP_SetDOFields(46, KP_TestFieldList({key, ctnt}));

    kp::html::DomDocument doc;
    doc.writePage(QStringLiteral("<html><body><input name='visitCtnt' value='main'>"
                                 "<input name='visitCtnt_2' value='two'><input name='visitCtnt_3' value='第三行'>"
                                 "</body></html>"));
    // The part after the question mark is the object number and the control name. Dropping the row
    // suffix from visitCtnt_3 gives the field visitCtnt, which matches VISITCTNT and so supplies
    // the caption 回访内容.
    CDlgBigTxt dlg(&doc, QStringLiteral("bigtxt?46,visitCtnt_3"), nullptr);
    EXPECT_EQ(dlg.property("templateId").toInt(), 427);
    EXPECT_EQ(dlg.ControlName(), "visitCtnt_3");
    EXPECT_EQ(dlg.FieldName(), "visitCtnt");
    EXPECT_EQ(dlg.Editor()->toPlainText(), QStringLiteral("第三行"));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("查看或设置回访内容 "));
    // The cursor starts behind the three characters of the loaded text.
    EXPECT_EQ(dlg.Editor()->textCursor().position(), 3);
    EXPECT_EQ(dlg.Editor()->property("ctrlId").toInt(), 1062);
    dlg.Editor()->setPlainText(QStringLiteral("新的\n两行"));
    dlg.OnOK();
    // The line break survives in the attribute, and the main field and row two, which share the
    // base name, keep their values.
    EXPECT_EQ(doc.attribute(doc.element("visitCtnt_3"), "value"), QStringLiteral("新的\n两行"));
    EXPECT_EQ(doc.attribute(doc.element("visitCtnt"), "value"), "main");
    EXPECT_EQ(doc.attribute(doc.element("visitCtnt_2"), "value"), "two");

    // Cancel writes nothing; an unknown field leaves the caption's name empty.
    CDlgBigTxt other(&doc, QStringLiteral("bigtxt?46,memo"), nullptr);
    other.show();
    EXPECT_EQ(other.windowTitle(), QStringLiteral("查看或设置 "));
    CDlgBigTxt again(&doc, QStringLiteral("bigtxt?46,visitCtnt_2"), nullptr);
    again.show();
    again.Editor()->setPlainText("changed");
    again.reject();
    EXPECT_EQ(doc.attribute(doc.element("visitCtnt_2"), "value"), "two");
    KP_FreeDODefines();
    KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
}

} // namespace
