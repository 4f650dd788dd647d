#include <gtest/gtest.h>
#include <QString>
TEST(Smoke, QtStrings) { EXPECT_EQ(QString::fromUtf8("员工管理").size(), 4); }
