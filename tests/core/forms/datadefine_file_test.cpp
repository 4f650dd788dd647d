// Byte coding of data-definition files and their authored text form.
#include "core/data/DataDefineFile.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace kpdd;

namespace {

// Checks the binary layout of definition files and their tab-separated text form, mostly by
// encoding, reading back and comparing the bytes again. A file is one fixed-size object block
// followed by fixed-size field records; text lies in fixed slots of little-endian UTF-16 units
// ended by a zero. The helper here reads a slot straight from the bytes, so the encoder is tested
// without relying on the decoder. Its offset counts bytes but its width counts units, so a slot of
// 128 units takes 256 bytes.
QString textAt(const QByteArray &b, int off, int width)
{
    QString s;
    for (int i = 0; i < width; ++i) {
        const quint16 u = qFromLittleEndian<quint16>(b.constData() + off + 2 * i);
        if (!u)
            break;
        s.append(QChar(u));
    }
    return s;
}

// The text members all differ, so a value written to the wrong slot shows up. 12.5 has an exact
// binary form and can be compared without tolerance.
_st_adbdd_field_ sampleField()
{
    _st_adbdd_field_ f;
    f.fldName = QStringLiteral("staffId");
    f.fldCNName = QStringLiteral("员工编号");
    f.fkCfg = QStringLiteral("v_alStaff");
    f.keyType = u'2';
    f.dataType = QStringLiteral("money|precision(19,2)||sum");
    f.length = QStringLiteral("19");
    f.optional = QStringLiteral("false");
    f.span = QStringLiteral("1|3");
    f.width = QStringLiteral("120");
    f.align = QStringLiteral("right");
    f.attrText = QStringLiteral("a|b;default=literal|a");
    f.selType = QStringLiteral("given|");
    f.inputCtrl = QStringLiteral("text|inpRO|");
    f.sumVal = 12.5;
    return f;
}

}  // namespace

TEST(DataDefineFile, FieldRecordOffsets)
{
    const QByteArray b = EncodeFieldRec(sampleField());
    ASSERT_EQ(b.size(), kFieldRecSize);
    EXPECT_EQ(textAt(b, 0, 128), QStringLiteral("staffId"));
    EXPECT_EQ(textAt(b, 256, 128), QStringLiteral("员工编号"));
    EXPECT_EQ(textAt(b, 512, 128), QStringLiteral("v_alStaff"));
    // The key type is a single unit without a terminator, so the next slot starts two bytes on, at
    // 770.
    EXPECT_EQ(qFromLittleEndian<quint16>(b.constData() + 768), u'2');
    EXPECT_EQ(textAt(b, 770, 64), QStringLiteral("money|precision(19,2)||sum"));
    EXPECT_EQ(textAt(b, 898, 16), QStringLiteral("19"));
    EXPECT_EQ(textAt(b, 930, 6), QStringLiteral("false"));
    EXPECT_EQ(textAt(b, 942, 16), QStringLiteral("1|3"));
    EXPECT_EQ(textAt(b, 974, 16), QStringLiteral("120"));
    EXPECT_EQ(textAt(b, 1006, 16), QStringLiteral("right"));
    EXPECT_EQ(textAt(b, 1038, 1024), QStringLiteral("a|b;default=literal|a"));
    EXPECT_EQ(textAt(b, 3086, 64), QStringLiteral("given|"));
    EXPECT_EQ(textAt(b, 3214, 64), QStringLiteral("text|inpRO|"));
    // The last text slot ends at 3214 + 128 = 3342; two bytes of padding bring the double to a
    // multiple of eight.
    EXPECT_EQ(qFromLittleEndian<double>(b.constData() + 3344), 12.5);
    // next and padding stay zero
    for (int i = 3342; i < 3344; ++i)
        EXPECT_EQ(b.at(i), '\0');
    for (int i = 3352; i < 3360; ++i)
        EXPECT_EQ(b.at(i), '\0');

    _st_adbdd_field_ back;
    // A pointer left over from earlier use: decoding must reset it to null, since a record's place
    // in a list is not part of the file.
    back.next = &back;
    DecodeFieldRec(b.constData(), back);
    EXPECT_EQ(EncodeFieldRec(back), b);
    EXPECT_EQ(back.next, nullptr);
}

TEST(DataDefineFile, BlockOffsetsAndSlotLimits)
{
    _st_adbdd_do_ blk;
    blk.tableName = QStringLiteral("v_order_dq");
    blk.dataSource = QStringLiteral("fn_getList(a,,b)|notChgDSTbl|");
    blk.hasSum = QStringLiteral("1");
    blk.selectListSql = QStringLiteral("a,b as c,");
    blk.uniqueCfg = QStringLiteral("|confirm|");
    // Forty characters go into 16 units: 15 survive and the last unit stays zero, so a reader
    // always finds the end.
    blk.formWidthCfg = QString(40, u'x');  // longer than its 16-unit slot
    blk.colsPerRow = -6;
    const QByteArray b = EncodeDOBlock(blk);
    ASSERT_EQ(b.size(), kDOBlockSize);
    EXPECT_EQ(textAt(b, 0, 128), blk.tableName);
    EXPECT_EQ(textAt(b, 256, 128), blk.dataSource);
    EXPECT_EQ(textAt(b, 4640, 8), QStringLiteral("1"));
    EXPECT_EQ(textAt(b, 6704, 1024), blk.selectListSql);
    EXPECT_EQ(textAt(b, 13360, 256), blk.uniqueCfg);
    EXPECT_EQ(textAt(b, 4608, 16), QString(15, u'x'));  // cut, terminator kept
    // A signed 32-bit number right after the last text slot, 13360 + 2 x 256 = 13872; the negative
    // value checks that the sign survives.
    EXPECT_EQ(qFromLittleEndian<qint32>(b.constData() + 13872), -6);

    _st_adbdd_do_ back;
    DecodeDOBlock(b.constData(), back);
    EXPECT_EQ(back.formWidthCfg, QString(15, u'x'));
    EXPECT_EQ(back.colsPerRow, -6);
    EXPECT_EQ(EncodeDOBlock(back), b);
}

// A file is accepted only as a block plus a whole number of records, at least one.
TEST(DataDefineFile, FileLengthRules)
{
    _st_adbdd_do_ blk;
    blk.tableName = QStringLiteral("t");
    QList<_st_adbdd_field_> flds{sampleField(), sampleField()};
    flds[1].fldName = QStringLiteral("second");
    const QByteArray whole = EncodeFile(blk, flds);
    ASSERT_EQ(whole.size(), kDOBlockSize + 2 * kFieldRecSize);

    _st_adbdd_do_ b2;
    QList<_st_adbdd_field_> f2;
    ASSERT_TRUE(DecodeFile(whole, b2, f2));
    ASSERT_EQ(f2.size(), 2);
    EXPECT_EQ(f2[1].fldName, QStringLiteral("second"));
    EXPECT_EQ(EncodeFile(b2, f2), whole);

    struct Case { int len; bool ok; };
    // Each length cuts a prefix from the two-record file. A bare block fails for want of a field,
    // and one byte more or less than a whole record fails too; the block with exactly one record
    // is valid.
    const Case cases[] = {{kDOBlockSize, false}, {kDOBlockSize + kFieldRecSize - 1, false},
                          {kDOBlockSize + kFieldRecSize + 1, false}, {kDOBlockSize - 1, false},
                          {0, false}, {kDOBlockSize + kFieldRecSize, true}};
    for (const Case &c : cases)
        EXPECT_EQ(DecodeFile(whole.left(c.len), b2, f2), c.ok) << c.len;
}

TEST(DataDefineFile, TextFormRoundTrip)
{
    // A line starting with @ sets a block item and other lines are fields with up to fourteen
    // columns. Trailing columns may be left out: the first field omits sumVal and the last gives
    // only name and caption.
    const QString text = QStringLiteral(
        "# comment\n"
        "@tableName\tcustomer\n"
        "@doAttrs\tidCols=|\n"
        "@colsPerRow\t6\n"
        "custId\t客户编号\t\t2\tvarchar\t20\tfalse\t1|1\t80\tleft\t\t\ttext\n"
        "memo\t备注\t\t\tvarchar\t255\ttrue\t1|3\t160\tleft\ta\\tb\\\\c;default=literal|x\t\ttextarea(3,2)\t0\n"
        "\\#odd\t井号\n");
    DefineText def;
    QString err;
    ASSERT_TRUE(ParseDefineText(text, def, &err)) << err.toStdString();
    EXPECT_EQ(def.blk.tableName, QStringLiteral("customer"));
    EXPECT_EQ(def.blk.colsPerRow, 6);
    ASSERT_EQ(def.flds.size(), 3);
    EXPECT_EQ(def.flds[0].keyType, u'2');
    // An empty or omitted key type column is read as the character 0.
    EXPECT_EQ(def.flds[1].keyType, u'0');
    // The text holds the escapes \t and \\, which become a real tab and one backslash. A raw tab
    // would have started a new column.
    EXPECT_EQ(def.flds[1].attrText, QStringLiteral("a\tb\\c;default=literal|x"));
    // The leading backslash keeps a name that begins with # from being taken as a comment line.
    EXPECT_EQ(def.flds[2].fldName, QStringLiteral("#odd"));
    EXPECT_EQ(def.flds[2].keyType, u'0');

    DefineText again;
    ASSERT_TRUE(ParseDefineText(FormatDefineText(def), again, &err)) << err.toStdString();
    EXPECT_EQ(EncodeFile(again.blk, again.flds), EncodeFile(def.blk, def.flds));
}

TEST(DataDefineFile, EveryLoadableFileDumpsAndCompilesBack)
{
    // Records the loader takes but a careless text form would lose.
    QList<_st_adbdd_field_> flds;
    _st_adbdd_field_ empty = sampleField();
    empty.fldName.clear();
    flds << empty;
    _st_adbdd_field_ tab = sampleField();
    // The key type is itself the column separator, so the text form has to escape it.
    tab.keyType = u'\t';
    flds << tab;
    _st_adbdd_field_ nul = sampleField();
    // A zero key type must not be written as an empty column, because that would be read back as
    // the character 0.
    nul.keyType = QChar(0);
    // Looks like an escape and ends in a backslash; it must come back as these characters, not as
    // the letter A.
    nul.inputCtrl = QStringLiteral("a\\u0041\\");
    flds << nul;
    _st_adbdd_field_ sur = sampleField();
    // Surrogates without a partner have no UTF-8 form and would be replaced during conversion, so
    // they must leave as escapes. The real pair of the emoji between two lone ones must stay
    // whole.
    sur.fldName = QStringLiteral("#x") + QChar(0xD800) + QStringLiteral("y");
    sur.fldCNName = QChar(0xDC00) + QStringLiteral("😀") + QChar(0xD83D);
    sur.attrText = QStringLiteral("\\-\t\r\n");
    flds << sur;
    _st_adbdd_do_ blk;
    blk.tableName = QStringLiteral("t\tx") + QChar(0xDFFF);
    blk.colsPerRow = -7;
    const QByteArray bytes = EncodeFile(blk, flds);
    DefineText def;
    // The text is made from decoded bytes, so the test covers what the loader really yields from a
    // file.
    ASSERT_TRUE(DecodeFile(bytes, def.blk, def.flds));
    // the dump leaves the program as UTF-8
    const QString dumped = QString::fromUtf8(FormatDefineText(def).toUtf8());
    DefineText again;
    QString err;
    ASSERT_TRUE(ParseDefineText(dumped, again, &err)) << err.toStdString();
    EXPECT_EQ(EncodeFile(again.blk, again.flds), bytes);
}

TEST(DataDefineFile, TextFormErrors)
{
    // Each text has one defect and is otherwise acceptable; the last has fifteen columns, one more
    // than a field takes.
    const char *bad[] = {
        "@tableName\tt\n",                                // no field
        "@nosuch\tx\nf\tc\n",                             // unknown block item
        "@colsPerRow\tfour\nf\tc\n",                      // not a number
        "f\tc\t\t12\n",                                   // keyType of two characters
        "f\tc\t\t0\tint\t1\ttrue\t1|1\t1\tleft\t\t\ttext\tx\n",  // sumVal not a number
        "f\tc\t\t0\tint\t1\ttrue\t1|1\t1\tleft\t\t\ttext\t0\textra\n",
    };
    for (const char *t : bad) {
        DefineText def;
        QString err;
        EXPECT_FALSE(ParseDefineText(QString::fromUtf8(t), def, &err)) << t;
        EXPECT_FALSE(err.isEmpty());
    }
    DefineText def;
    // The smallest valid definition, a name and a caption; the error pointer may be null.
    ASSERT_TRUE(ParseDefineText(QStringLiteral("f\tc\n"), def, nullptr));
    // The slot has 64 units including the terminator, so 64 characters are one too many. Encoding
    // would cut the text, while the width check reports it.
    def.flds[0].inputCtrl = QString(64, u'x');
    EXPECT_EQ(CheckSlotWidths(def).size(), 1);
}
