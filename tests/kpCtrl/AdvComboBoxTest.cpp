// The drop-down list of the program's combo box under the pointer.
#include "kpCtrl/AdvComboBox.h"
#include "tests/common/EventPump.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

namespace advcombobox_test {

// The release of the click that opened the list keeps it open, also when it comes after the list's
// grace (as on a loaded machine); a click on an item then chooses it and closes the list.
TEST(AdvComboBox, TheOpeningClicksLateReleaseKeepsTheList)
{
    QWidget top;
    top.resize(320, 320);
    auto *cb = new CAdvComboBox(&top);
    cb->addItems({QStringLiteral("晴"), QStringLiteral("多云"), QStringLiteral("阴")});
    cb->setGeometry(20, 20, 120, 24);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    const int grace = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(0);   // every release comes after the grace
    const auto restore = qScopeGuard([grace] { QApplication::setDoubleClickInterval(grace); });
    const QPoint at = cb->mapTo(&top, cb->rect().center());
    QTest::mousePress(top.windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(pumpUntil([&] { return cb->view()->isVisible(); }, 30000));
    QWidget *popup = cb->view()->window();
    QTest::mouseRelease(popup->windowHandle(), Qt::LeftButton, {}, popup->mapFromGlobal(top.mapToGlobal(at)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(cb->view()->isVisible()) << "the opening click's release closed the list";
    const QPoint item = cb->view()->viewport()->mapTo(popup, cb->view()->visualRect(cb->model()->index(2, 0)).center());
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, item);
    EXPECT_TRUE(pumpUntil([&] { return !cb->view()->isVisible(); }, 30000));
    EXPECT_EQ(cb->currentText(), QStringLiteral("阴"));
}

// The opening click's release may reach the box itself (the list not yet shown): a click on the
// item that the list puts over the box then still chooses it.
TEST(AdvComboBox, TheOpeningReleaseOnTheBoxLeavesTheNextClickToTheList)
{
    QWidget top;
    top.resize(320, 320);
    auto *cb = new CAdvComboBox(&top);
    cb->addItems({QStringLiteral("公司总部"), QStringLiteral("一号工程")});
    cb->setCurrentIndex(-1);
    cb->setGeometry(20, 20, 160, 24);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    const int grace = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(0);   // the choosing click comes after the list's grace
    const auto restore = qScopeGuard([grace] { QApplication::setDoubleClickInterval(grace); });
    QTest::mouseClick(cb, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return cb->view()->isVisible(); }, 30000));
    QWidget *popup = cb->view()->window();
    const QRect row = cb->view()->visualRect(cb->model()->index(0, 0));
    const QPoint item = cb->view()->viewport()->mapTo(popup, row.center());
    // the row lies over the box
    ASSERT_TRUE(cb->rect().contains(cb->mapFromGlobal(popup->mapToGlobal(item))));
    QTest::mousePress(popup->windowHandle(), Qt::LeftButton, {}, item);
    QTest::mouseRelease(popup->windowHandle(), Qt::LeftButton, {}, item);
    EXPECT_TRUE(pumpUntil([&] { return !cb->view()->isVisible(); }, 30000));
    EXPECT_EQ(cb->currentText(), QStringLiteral("公司总部"));
}

} // namespace advcombobox_test
