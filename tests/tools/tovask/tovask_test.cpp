#include "tools/tovask/TovaskDialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QString fieldAt(const QByteArray &b, int off, int units = 64)
{
    QString s;
    for (int i = 0; i < units; ++i) {
        quint16 c = qFromLittleEndian<quint16>(b.constData() + off + 2 * i);
        if (!c)
            break;
        s += QChar(c);
    }
    return s;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    _stConnCfg tooLong;
    tooLong.field[1] = QString(64, QChar(u's'));
    tooLong.field[4] = QStringLiteral("81");
    EXPECT_FALSE(TovaskDialog::Check(tooLong).isEmpty());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(TovaskDialog, ChecksWritesTheRecordAndReloads)
{
    QTemporaryDir dir;
    const QString path = TovaskDialog::FilePath(dir.path());
    {
        // An older 320-byte record with a saved password.
        QByteArray old(320, '\0');
        const QString vals[] = {QStringLiteral("ls.example"), QStringLiteral("张三"), QStringLiteral("secret"),
                                QStringLiteral("81")};
        for (int f = 0; f < 4; ++f)
            for (qsizetype i = 0; i < vals[f].size(); ++i)
                qToLittleEndian<quint16>(vals[f].at(i).unicode(), old.data() + 64 * (f + 1) + 2 * i);
        writeFile(path, old);
    }
    TovaskDialog dlg(dir.path());
    EXPECT_EQ(dlg.serverEdit()->text(), QStringLiteral("ls.example"));
    EXPECT_EQ(dlg.userEdit()->text(), QStringLiteral("张三"));
    EXPECT_EQ(dlg.portEdit()->text(), QStringLiteral("81"));

    struct Case
    {
        QString server, port;
        bool ok;
    } cases[] = {
        {QString(), QStringLiteral("81"), false},
        {QStringLiteral("10.1.1.1"), QStringLiteral("0"), false},
        {QStringLiteral("10.1.1.1"), QStringLiteral("70000"), false},
        {QStringLiteral("10.1.1.1"), QStringLiteral("x"), false},
        {QStringLiteral(" {6B29FC40-CA47-1067-B31D-00DD010662DA} "), QStringLiteral("8890"), true},
    };
    for (const Case &c : cases) {
        dlg.serverEdit()->setText(c.server);
        dlg.portEdit()->setText(c.port);
        dlg.noteEdit()->setText(QStringLiteral("总部"));
        EXPECT_EQ(dlg.saveSettings(), c.ok) << c.server.toStdString() << ":" << c.port.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(dlg.hintLabel()->text().isEmpty());
        }
    }
    _stConnCfg tooLong;
    tooLong.field[1] = QString(64, QChar(u's'));
    tooLong.field[4] = QStringLiteral("81");
    EXPECT_FALSE(TovaskDialog::Check(tooLong).isEmpty());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    ASSERT_EQ(b.size(), 644);
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData()), 0x02000000u);
    EXPECT_EQ(fieldAt(b, 4), QStringLiteral("总部"));
    EXPECT_EQ(fieldAt(b, 132), QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
    EXPECT_EQ(fieldAt(b, 260), QStringLiteral("张三"));
    EXPECT_EQ(fieldAt(b, 388), QString());  // no password on disk
    EXPECT_EQ(fieldAt(b, 516), QStringLiteral("8890"));

    TovaskDialog again(dir.path());
    EXPECT_EQ(again.noteEdit()->text(), QStringLiteral("总部"));
    EXPECT_EQ(again.portEdit()->text(), QStringLiteral("8890"));
}
