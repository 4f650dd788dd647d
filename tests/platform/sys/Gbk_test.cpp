/*
 * Checks conversion between QString and GBK bytes, with the two ways of counting length.
 * gbkByteLen gives the size the encoded text really has, while gbByteLen counts each UTF-16 unit
 * below U+0100 as 1 and others as 2, so the two can differ. Text without a GBK form is replaced or
 * ends the output, as the caller chooses.
 */
#include "platform/sys/Gbk.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace kp::sys;

TEST(Gbk, RoundTripsAndByteCounts)
{
    struct Case {
        QString text;
        QByteArray gbk;
        int gbLen;
    } cases[] = {
        {QString(), QByteArray(), 0},
        {QStringLiteral("abc"), QByteArray("abc"), 3},
        {QStringLiteral("员工管理"), QByteArray("\xD4\xB1\xB9\xA4\xB9\xDC\xC0\xED"), 8},
        {QStringLiteral("A装B"), QByteArray("A\xD7\xB0" "B"), 4},
        {QStringLiteral("€"), QByteArray("\x80"), 2},               // code page 936 keeps the euro in one byte
        {QStringLiteral("·"), QByteArray("\xA1\xA4"), 1},           // below U+0100: counted 1, encoded 2
        {QStringLiteral("（一个汉字占两个字节）"), toGbk(QStringLiteral("（一个汉字占两个字节）")), 22},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toGbk(c.text), c.gbk) << c.text.toStdString();
        EXPECT_EQ(fromGbk(c.gbk), c.text) << c.text.toStdString();
        EXPECT_EQ(gbByteLen(c.text), c.gbLen) << c.text.toStdString();
        EXPECT_EQ(gbkByteLen(c.text), c.gbk.size()) << c.text.toStdString();
        EXPECT_TRUE(isGbkEncodable(c.text));
    }
    EXPECT_EQ(gbkByteLen(QStringLiteral("三")), 2);
}

TEST(Gbk, UnmappableAndInvalid)
{
    const QString text = QStringLiteral("甲😀乙\u0E01丙"); // an emoji (surrogate pair) and a Thai letter
    EXPECT_FALSE(isGbkEncodable(text));
    EXPECT_EQ(toGbk(text), toGbk(QStringLiteral("甲")) + "?" + toGbk(QStringLiteral("乙")) + "?" + toGbk(QStringLiteral("丙")));
    // Stop ends the output before the first character that has no GBK form.
    EXPECT_EQ(toGbk(text, GbkUnmappable::Stop), toGbk(QStringLiteral("甲")));
    // The emoji is two UTF-16 units and counts 4, although toGbk writes a single question mark for
    // it.
    EXPECT_EQ(gbByteLen(text), 2 + 4 + 2 + 2 + 2);
    // a lone lead byte at the end, and a lead byte before an invalid trail
    EXPECT_EQ(fromGbk(QByteArray("\xD7\xB0\xD7")), QStringLiteral("装?"));
    // The literal is split because b would otherwise be read as another hex digit.
    EXPECT_EQ(fromGbk(QByteArray("a\xFF" "b")), QStringLiteral("a?b"));
    const QString big = QString(20000, QChar(0x88C5));
    EXPECT_EQ(fromGbk(toGbk(big)), big);
}

TEST(Gbk, ThreadsConvertIndependently)
{
    QList<QThread *> threads;
    // Four threads add to the counter, hence atomic; it is read after they have all been waited
    // for.
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        threads.append(QThread::create([&] {
            for (int i = 0; i < 500; ++i)
                if (fromGbk(toGbk(QStringLiteral("装修管理系统%1").arg(i))) != QStringLiteral("装修管理系统%1").arg(i))
                    ++bad;
        }));
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(bad.load(), 0);
}
