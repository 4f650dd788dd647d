#include "tools/tovask/LsCnfgFile.h"
#include "tools/tovask/TovaskDialog.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QString fieldAt(const QByteArray &b, int off)
{
    QString s;
    for (int i = 0; i < 64; ++i) {
        quint16 c = qFromLittleEndian<quint16>(b.constData() + off + 2 * i);
        if (!c)
            break;
        s += QChar(c);
    }
    return s;
}

}  // namespace

TEST(LsCnfgRecord, LayoutAndOlderForm)
{
    LsCnfg c;
    c.note = QStringLiteral("备注");
    c.server = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    c.userName = QStringLiteral("张三");
    c.port = QStringLiteral("8890");
    const QByteArray b = lscnfg::encode(c);
    ASSERT_EQ(b.size(), 644);
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData()), 0x02000000u);
    EXPECT_EQ(fieldAt(b, 4), c.note);
    EXPECT_EQ(fieldAt(b, 132), c.server);
    EXPECT_EQ(fieldAt(b, 260), c.userName);
    EXPECT_EQ(fieldAt(b, 388), QString());
    EXPECT_EQ(fieldAt(b, 516), c.port);

    // A field keeps its terminator: 63 characters at most.
    LsCnfg longOne;
    longOne.server = QString(80, QChar(u's'));
    LsCnfg back;
    ASSERT_TRUE(lscnfg::decode(lscnfg::encode(longOne), &back));
    EXPECT_EQ(back.server, QString(63, QChar(u's')));

    // The older 320-byte form: four fields of 32 units at 64, 128, 192 and 256.
    QByteArray old(320, '\0');
    const QString vals[] = {QStringLiteral("10.0.0.2"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("81")};
    for (int f = 0; f < 4; ++f)
        for (qsizetype i = 0; i < vals[f].size(); ++i)
            qToLittleEndian<quint16>(vals[f].at(i).unicode(), old.data() + 64 * (f + 1) + 2 * i);
    ASSERT_TRUE(lscnfg::decode(old, &back));
    EXPECT_EQ(back.server, vals[0]);
    EXPECT_EQ(back.userName, vals[1]);
    EXPECT_EQ(back.port, vals[3]);
    EXPECT_FALSE(lscnfg::decode(QByteArray(100, '\0'), &back));
}

TEST(TovaskDialog, ChecksWritesAndReloads)
{
    QTemporaryDir dir;
    const QString path = lscnfg::filePath(dir.path());
    {
        // An old record with a saved password: the tool writes it back without one.
        LsCnfg old;
        old.server = QStringLiteral("ls.example");
        old.password = QStringLiteral("secret");
        old.port = QStringLiteral("81");
        ASSERT_TRUE(lscnfg::save(path, old));
    }
    TovaskDialog dlg(path);
    EXPECT_EQ(dlg.serverEdit()->text(), QStringLiteral("ls.example"));
    struct Case
    {
        QString server, port;
        bool ok;
    } cases[] = {
        {QString(), QStringLiteral("81"), false},
        {QStringLiteral("10.1.1.1"), QStringLiteral("0"), false},
        {QStringLiteral("10.1.1.1"), QStringLiteral("70000"), false},
        {QStringLiteral("10.1.1.1"), QStringLiteral("x"), false},
        {QStringLiteral(" 10.1.1.1 "), QStringLiteral("8890"), true},
    };
    for (const Case &c : cases) {
        dlg.serverEdit()->setText(c.server);
        dlg.portEdit()->setText(c.port);
        EXPECT_EQ(dlg.saveSettings(), c.ok) << c.server.toStdString() << ":" << c.port.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(dlg.hintLabel()->text().isEmpty());
        }
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    ASSERT_EQ(b.size(), 644);
    EXPECT_EQ(fieldAt(b, 132), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(fieldAt(b, 388), QString());
    EXPECT_EQ(fieldAt(b, 516), QStringLiteral("8890"));
}
