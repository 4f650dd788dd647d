// Preset values of a new record's form: which pairs are written and how values are escaped.
#include "core/base/DataDefine.h"
#include "core/views/PresetValues.h"

#include <gtest/gtest.h>

namespace presetvalues_test {

constexpr quint32 kDO = 3;

class PresetValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KP_AllocDODefines(8);
        auto *f = new _st_adbdd_field_[5];
        const char *names[] = {"custTypeId", "custName", "separater_1", "memo", "printNote"};
        for (int i = 0; i < 5; ++i) {
            f[i].fldName = QString::fromLatin1(names[i]);
            f[i].keyType = i == 0 ? u'1' : u'0';
            f[i].dataType = QStringLiteral("varchar");
            f[i].next = i < 4 ? &f[i + 1] : nullptr;
        }
        f[4].dataType = QStringLiteral("printonly");
        KP_SetDOFields(kDO, f);
    }
    void TearDown() override { KP_FreeDODefines(); }
};

QString pair(const QString &name, const QString &value)
{
    return QStringLiteral("frmMain.%1.value='%2';\n"
                          "if(frmMain.%1.onblur != null){frmMain.%1.onblur();}else if(frmMain.%1.onchange != null)"
                          "{frmMain.%1.onchange();}\n"
                          "frmMain.%1.oldValue='%2';\n")
        .arg(name, value);
}

TEST_F(PresetValuesTest, WritesFieldPairsOnly)
{
    struct Case {
        const char *presets;
        QString expected;
    } cases[] = {
        {"", QString()},
        {"0custName|x|", QString()},                       // a leading 0 switches presets off
        {"custName|张三|", pair("custName", "张三")},      // trailing "|" gives an odd empty item
        {"custName|a|memo", pair("custName", "a")},        // odd count: the last item dropped
        {"CUSTNAME|a|memo|b|", pair("custName", "a") + pair("memo", "b")},
        {"nosuch|1|custName|2|", pair("custName", "2")},   // no field of the object
        {"custTypeId|5|separater_1|x|printNote|y|", QString()},   // fields without an input control
        {"memo|a;alert(1)//|", pair("memo", "a;alert(1)//")},
        {"custName|1;x=1|memo|2|", pair("custName", "1;x=1") + pair("memo", "2")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KP_PresetValuesJs(kDO, QString::fromUtf8(c.presets)), c.expected) << c.presets;
}

TEST_F(PresetValuesTest, ValuesStayInsideTheirStrings)
{
    // Quote, backslash, line break and a closing script tag.
    const QString js = KP_PresetValuesJs(kDO, QStringLiteral("custName|O'Brien \\ \"x\"\n</script><b>|"));
    EXPECT_EQ(js, pair("custName", "O\\'Brien \\\\ \\\"x\\\"\\n\\x3C/script>\\x3Cb>"));
    EXPECT_FALSE(js.contains(QLatin1String("</script>"), Qt::CaseInsensitive));
    // A field name can never carry script: names come from the definition, not from the text.
    EXPECT_TRUE(KP_PresetValuesJs(kDO, QStringLiteral("custName.value='';alert(1);//|x|")).isEmpty());
}

} // namespace presetvalues_test
