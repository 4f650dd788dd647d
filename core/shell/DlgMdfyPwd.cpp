/*
 * Builds a frameless dialog in code, with three password edits and two statics serving as buttons,
 * that replaces the logged-in user's password. Clicks arrive through the statics' command signal
 * and Enter through the event filter, and both end in OnOK or OnCancel. OnOK checks the entries,
 * looks for a user row with the old password's digest and writes the new digest through the global
 * data agent. The dialog closes as accepted only after that write succeeds; each earlier failure
 * leaves it open with the typed text in place.
 */
#include "core/shell/DlgMdfyPwd.h"

#include "core/lists/DlgTextFit.h"

#include "core/shell/DlgLogin.h"
#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/data/MD5Checksum.h"
#include "core/lists/AdvStatic.h"
#include "platform/win/MessageBoxService.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>

namespace {
// Both statements of OnOK take the table name from here, so check and update hit the same table;
// kpUser steps in when the catalogue has no user object or its name is empty.
QString userTable()
{
    const _VIEW_ATTR_ *user = KP_GetViewAttr(g_nUserDOID);
    return user && !user->doName.isEmpty() ? user->doName : QStringLiteral("kpUser");
}
} // namespace

CDlgMdfyPwd::CDlgMdfyPwd(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CDlgMdfyPwd"));
    setWindowTitle(QStringLiteral("修改密码"));
    m_bmpBg = KP_LoadBitmap(213);
    // Without the bitmap a fixed size has to hold the doubled coordinates used below: the lowest
    // row ends at (81 + 9) * 2 = 180, inside the 200 pixels.
    setFixedSize(m_bmpBg.isNull() ? QSize(360, 200) : m_bmpBg.size());

    const auto look = [](CAdvStatic *s, const QFont &f, const QColor &c, Qt::Alignment align) {
        s->SetTxtFont(f);
        s->SetTxtClr(c);
        KP_AlignStaticText(s, align);
    };
    look(AddStatic(1168, QStringLiteral("修改密码"), QRect(12, 4, 50, 8)), KP_DlgSongti(12, QFont::Bold), Qt::white,
         Qt::AlignLeft);
    CAdvStatic *close = AddStatic(1169, QString(), QRect(169, 3, 8, 7));
    KP_SetDlgCloseMark(close, m_bmpBg.isNull());
    const struct { int id; const char16_t *text; QRect r; } labels[] = {
        {1170, u"原密码：", QRect(78, 30, 23, 9)},
        {1171, u"新密码：", QRect(78, 46, 23, 9)},
        {1172, u"重复新密码：", QRect(64, 60, 37, 9)},
    };
    for (const auto &l : labels)
        look(AddStatic(l.id, QString::fromUtf16(l.text), l.r), KP_DlgSongti(12, QFont::Bold), QColor(33, 93, 204),
             Qt::AlignRight);
    auto edit = [this](int id, const QRect &du) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setEchoMode(QLineEdit::Password);
        // Same doubling as in AddStatic, but the edit starts 2 pixels higher and is 4 taller to
        // make room for its frame: (105, 29, 60, 8) becomes x 210, y 56, 120 wide, 20 high.
        e->setGeometry(QRect(du.x() * 2, du.y() * 2 - 2, du.width() * 2, du.height() * 2 + 4));
        e->installEventFilter(this);
        return e;
    };
    m_edtOld = edit(1033, QRect(105, 29, 60, 8));
    m_edtNew = edit(1034, QRect(105, 45, 60, 8));
    m_edtRepeat = edit(1035, QRect(105, 59, 60, 8));
    m_stcOK = AddStatic(1011, QStringLiteral("确 定"), QRect(97, 81, 26, 9));
    m_stcCancel = AddStatic(1012, QStringLiteral("取 消"), QRect(133, 81, 26, 9));
    for (CAdvStatic *s : {m_stcOK, m_stcCancel}) {
        look(s, KP_DlgSongti(12, QFont::Medium), QColor(2, 43, 118), Qt::AlignCenter);
        KP_SetDlgButton(s, 212);
        // Without a focus policy Tab might pass the two statics by, and Enter on them would not
        // reach eventFilter.
        s->setFocusPolicy(Qt::StrongFocus);
        s->installEventFilter(this);
    }
    // Connects the statics that exist at this point, so one added further down would stay dead.
    // The title and the labels are connected too, but their ids match no branch.
    for (CAdvStatic *s : findChildren<CAdvStatic *>(Qt::FindDirectChildrenOnly)) {
        connect(s, &CAdvStatic::command, this, [this](int id) {
            if (id == 1011)
                OnOK();
            else if (id == 1012 || id == 1169)
                OnCancel();
        });
    }
    if (!m_bmpBg.isNull() && m_bmpBg.width() != width())
        KP_AdjustSizeForDPI(this, 213);
    KP_FitDlgTexts(this);
    m_edtOld->setFocus();
}

CAdvStatic *CDlgMdfyPwd::AddStatic(int id, const QString &text, const QRect &du)
{
    return KP_AddDlgStatic(this, id, text, QRect(du.x() * 2, du.y() * 2, du.width() * 2, du.height() * 2));
}

CAdvStatic *CDlgMdfyPwd::Static(int id) const
{
    return KP_DlgStatic(this, id);
}

void CDlgMdfyPwd::OnOK()
{
    const QString oldPwd = m_edtOld->text(), newPwd = m_edtNew->text(), repeat = m_edtRepeat->text();
    if (!KP_CheckFilled(m_edtOld, QStringLiteral("请输入旧密码")))
        return;
    if (!KP_CheckFilled(m_edtNew, QStringLiteral("请输入新密码")))
        return;
    if (!KP_CheckFilled(m_edtRepeat, QStringLiteral("请重复新密码")))
        return;
    if (newPwd != repeat) {
        KP_AfxMessageBox(QStringLiteral("两次输入的新密码不一致"), MB_ICONINFORMATION);
        return;
    }
    const QString id = CKpString::QuoteValue(g_strCurrUserID);
    CKpRs rs;
    // The database compares the digests, so an empty result means a wrong old password, while
    // false from GetRs means that the query itself failed.
    if (!rs.GetRs(QStringLiteral("select * from %1 where [userID]='%2' and [password]='%3'")
                      .arg(userTable(), id, CMD5Checksum::DigestHexOfText(oldPwd))))
        return;
    if (rs.IsEOF()) {
        KP_AfxMessageBox(QStringLiteral("旧密码错误！"), MB_ICONINFORMATION);
        return;
    }
    rs.Close();
    const QString stmt = QStringLiteral("update %1 set [password]='%2' where [userID]='%3'")
                             .arg(userTable(), CMD5Checksum::DigestHexOfText(newPwd), id);
    // Written to the sync journal like every other change; a failure keeps the dialog open.
    if (!g_pDataAgent || !g_pDataAgent->Execute(stmt, 1)) {
        KP_AfxMessageBox(QStringLiteral("密码修改失败！"), MB_ICONINFORMATION);
        return;
    }
    KP_AfxMessageBox(QStringLiteral("密码修改成功！"), MB_ICONINFORMATION);
    done(QDialog::Accepted);
}

void CDlgMdfyPwd::OnCancel()
{
    done(QDialog::Rejected);
}

void CDlgMdfyPwd::reject()
{
    // Qt calls reject() for Escape, so that key takes the same path as the cancel button. OnCancel
    // must end in done() and not in reject(), or the two would call each other endlessly.
    OnCancel();
}

void CDlgMdfyPwd::paintEvent(QPaintEvent *)
{
    PaintDlgFace(this, m_bmpBg, 26);
}

void CDlgMdfyPwd::mousePressEvent(QMouseEvent *e)
{
    DragByBody(this, e);
    QDialog::mousePressEvent(e);
}

// Enter walks from the old password to the new one and on to the repetition, where it submits.
// Returning true keeps QDialog and the edits from handling the same key again.
bool CDlgMdfyPwd::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == m_stcOK || o == m_edtRepeat)
                OnOK();
            else if (o == m_stcCancel)
                OnCancel();
            else
                focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void KP_DisplayMdfyPwdDlg(QWidget *frame)
{
    CDlgMdfyPwd dlg(frame);
    // The result of exec() is dropped, so the caller does not learn whether the password changed.
    dlg.exec();
}
