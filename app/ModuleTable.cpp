// The modules of the navigation, in the order they are shown. A record with id 13 ends
// the table.
#include "app/Catalogue.h"

using namespace Qt::StringLiterals;

// clang-format off
_st_kpModule_ g_arrKpModule[KP_MODULE_COUNT + 1] = {
    // id firstDO lastDO name                permitted moreDO
    {0,  1,   42,  u"员工管理"_s,   0},
    {1,  43,  49,  u"客户管理"_s,   0},
    {2,  50,  158, u"工程管理"_s,   0},
    {3,  159, 188, u"分包管理"_s,   0},
    {4,  189, 279, u"材料管理"_s,   0},
    {5,  280, 320, u"措施费管理"_s, 0},
    {6,  432, 437, u"售后管理"_s,   0},
    {7,  321, 382, u"财务管理"_s,   0},
    {8,  383, 390, u"供应商管理"_s, 0},
    {9,  391, 394, u"个人管理"_s,   0},
    {10, 395, 425, u"基本信息"_s,   0, {447}},   // 447 考勤机信息, recorded after the ranges
    {11, 426, 431, u"期初建账"_s,   0},
    {12, 438, 445, u"数据管理"_s,   0},
    {13, 0,   0,   QString(),       0},
};
// clang-format on
