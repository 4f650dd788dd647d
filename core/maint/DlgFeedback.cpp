/*
 * Takes a user's text and contact, joins them with product data into one form and posts it to the
 * server named in an ini file. OnOK runs the whole path: it checks the text, puts the company name
 * before it, reads the settings, builds the form with KP_FeedbackForm and has KP_FeedbackWire
 * encode and cut it for the post. Each outcome ends in a message box and leaves the dialog open,
 * so the user can correct the input or send again.
 */
#include "core/maint/DlgFeedback.h"

#include "core/base/KpProduct.h"
#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/forms/HtmlUtil.h"
#include "core/lists/AdvStatic.h"
#include "core/lists/DlgFace.h"
#include "platform/net/Http.h"
#include "platform/sys/Gbk.h"
#include "platform/win/MessageBoxService.h"

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

constexpr int kMaxBody = 2047;
constexpr int kConnectTimeoutMs = 5000;
// Counted on top of the first attempt: OnOK asks for 1 + 2 = 3 attempts.
constexpr int kConnectRetries = 2;

void fbInfo(const QString &text)
{
    KP_AfxMessageBox(text, MB_ICONINFORMATION);
}

// Any mode other than 1 and 2 is reported as the stand-alone one.
QString fbRunModeText()
{
    switch (g_nRunMode) {
    case 1: return QStringLiteral("局域网");
    case 2: return QStringLiteral("网络");
    default: return QStringLiteral("单机");
    }
}

} // namespace

QString KP_FeedbackIniPath()
{
    return g_strAppPath + QStringLiteral("\\config\\sys\\feedback\\feedback.ini");
}

// Stops at the first key that cannot be read, and the fields after it keep their former content,
// so cfg is fit for use only when 1 comes back.
int KP_ReadFeedbackCfg(_stFeedbackCfg &cfg)
{
    const QString ini = KP_FeedbackIniPath();
    const struct
    {
        const char *key;
        QString *value;
    } keys[] = {{"server", &cfg.server},     {"url", &cfg.url},           {"titleFld", &cfg.titleFld},
                {"userFld", &cfg.userFld},   {"contentFld", &cfg.contentFld}, {"otherFld", &cfg.otherFld}};
    for (const auto &k : keys) {
        k.value->clear();
        if (!CKpConfig::GetConfigStr(ini, QStringLiteral("main"), QString::fromLatin1(k.key), *k.value, 512))
            return 0;
    }
    // The setting holds ready-made fields: "a|1&b|2" becomes "a=1&b=2" and is added to the form as
    // it is.
    cfg.otherFld.replace(u'|', u'=');
    return 1;
}

// The order counts, because KP_FeedbackWire cuts at the end: a long text costs the fixed fields
// first, while the title field stands at the front.
QString KP_FeedbackForm(const _stFeedbackCfg &cfg, const QString &contact, const QString &text)
{
    const _stProduct &p = KP_GetProduct();
    return cfg.titleFld + u'=' + p.title + u'_' + p.edition + u'_' + p.version + u'_' + fbRunModeText() + u'&'
           + cfg.userFld + u'=' + contact + u'&' + cfg.contentFld + u'=' + text + u'&' + cfg.otherFld;
}

QByteArray KP_FeedbackWire(const QString &form)
{
    QString encoded = form;
    EncodeURIText(encoded);
    // Whole characters and whole "%xx" escapes only: a cut inside one is a body the server cannot read.
    QByteArray out;
    // Each round takes one unit that must not be split: three characters for an escape, two for a
    // surrogate pair, else one.
    for (qsizetype i = 0; i < encoded.size();) {
        qsizetype n = 1;
        if (encoded.at(i) == u'%' && i + 2 < encoded.size())
            n = 3;
        else if (encoded.at(i).isHighSurrogate() && i + 1 < encoded.size())
            n = 2;
        const QByteArray piece = kp::sys::toGbk(encoded.mid(i, n));
        // Stops here and does not try later, shorter units, which would leave a gap in the text.
        // With 2045 bytes written, a 3 byte escape would make 2048, so the body ends at 2045.
        if (out.size() + piece.size() > kMaxBody)
            break;
        out += piece;
        i += n;
    }
    return out;
}

CDlgFeedback::CDlgFeedback(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CDlgFeedback"));
    setWindowTitle(QStringLiteral("意见反馈"));
    m_bmpBg = KP_LoadBitmap(219);
    // Fixed before the controls are placed, since their positions use width(): at the fallback of
    // 380 the submit button starts at 380 - 168 = 212.
    setFixedSize(m_bmpBg.isNull() ? QSize(380, 300) : m_bmpBg.size());

    CAdvStatic *close = KP_AddDlgStatic(this, IDC_CLOSE, QString(), QRect(width() - 26, 7, 16, 14));
    KP_SetDlgCloseMark(close, m_bmpBg.isNull());
    const QFont song = KP_DlgSongti(12, QFont::Normal);
    const struct
    {
        const char16_t *text;
        QRect rect;
    } labels[] = {{u"请留下您的意见或遇到的问题：", QRect(16, 38, 300, 18)}, {u"联系方式：", QRect(16, 222, 70, 22)}};
    for (const auto &l : labels) {
        CAdvStatic *s = KP_AddDlgStatic(this, 0, QString::fromUtf16(l.text), l.rect);
        s->SetTxtFont(song);
        s->SetTxtClr(QColor(0x1F, 0x3A, 0x68));
    }
    m_edtText = new QPlainTextEdit(this);
    m_edtText->setObjectName(QString::number(IDC_TEXT));
    m_edtText->setGeometry(16, 58, width() - 32, 156);
    m_edtText->setFont(song);
    m_edtContact = new QLineEdit(this);
    m_edtContact->setObjectName(QString::number(IDC_CONTACT));
    m_edtContact->setGeometry(86, 222, width() - 102, 22);
    m_edtContact->setFont(song);
    m_edtContact->setPlaceholderText(QStringLiteral("电话、邮箱或QQ"));
    const struct
    {
        int id;
        const char16_t *text;
        unsigned hover;
        int x;
    } buttons[] = {{IDC_SUBMIT, u"提交", 220, width() - 168}, {IDC_CANCEL, u"取消", 221, width() - 86}};
    for (const auto &b : buttons) {
        CAdvStatic *s = KP_AddDlgStatic(this, b.id, QString::fromUtf16(b.text), QRect(b.x, 260, 70, 24));
        s->SetTxtFont(KP_DlgSongti(12, QFont::Medium));
        s->SetTxtClr(QColor(2, 43, 118));
        KP_SetDlgButton(s, b.hover);
    }
    // The labels are wired as well, but their id 0 matches neither branch.
    for (CAdvStatic *s : findChildren<CAdvStatic *>(Qt::FindDirectChildrenOnly))
        connect(s, &CAdvStatic::command, this, [this](int id) {
            if (id == IDC_SUBMIT)
                OnOK();
            else if (id == IDC_CLOSE || id == IDC_CANCEL)
                reject();
        });
    m_edtText->setFocus();
}

CAdvStatic *CDlgFeedback::Static(int id) const
{
    return KP_DlgStatic(this, id);
}

void CDlgFeedback::OnOK()
{
    QString text = m_edtText->toPlainText();
    QString contact = m_edtContact->text();
    // Tested before the company name is put in front, which would make an empty text look filled
    // in.
    if (text.isEmpty()) {
        fbInfo(QStringLiteral("请填写反馈内容"));
        return;
    }
    CKpRs rs;
    QString corp;
    // The company name is an extra: if the query fails or finds no row, the feedback goes out
    // without it.
    if (rs.GetRs(QStringLiteral("select corpName from sysInfo")) && !rs.IsEOF())
        rs.GetFldVal(short(0), corp);
    if (!corp.isEmpty())
        text = corp + QStringLiteral("\r\n") + text;
    if (contact.isEmpty())
        contact = QStringLiteral("无 ");
    _stFeedbackCfg cfg;
    if (!KP_ReadFeedbackCfg(cfg)) {
        fbInfo(QStringLiteral("无法获取接收服务器相关信息，反馈失败"));
        return;
    }
    const QByteArray body = KP_FeedbackWire(KP_FeedbackForm(cfg, contact, text));
    // The server on port 80 unless the setting names another.
    const QString base = kp::net::HttpBaseUrl(cfg.server);
    QString object = cfg.url;
    // The path is joined straight to the base address, so it needs its leading slash: "fb/add"
    // becomes "/fb/add".
    if (!object.startsWith(u'/'))
        object.prepend(u'/');
    kp::net::HttpResult r;
    // No base address means no post; the reason goes into r.error, which the log entry below
    // prints.
    if (base.isEmpty())
        r.error = QStringLiteral("bad server address: ") + cfg.server;
    else
        r = kp::net::HttpFormPost(base + object, body, kConnectTimeoutMs, 1 + kConnectRetries);
    if (!r.ok) {
        // The error text is held to 500 characters to keep the log entry short.
        WriteDiagLog(g_pDiagnose, QStringLiteral("问题反馈：InternetException occur!\r\n%1  error code=%2")
                                      .arg(r.error.left(500))
                                      .arg(r.errorCode));
        fbInfo(QStringLiteral("提交反馈内容失败，请确定本计算机能够连接 Internet "));
        return;
    }
    // The exchange itself worked here; what counts now is the server's answer. A status other than
    // 200 is told to the user but not logged.
    if (r.status == 200)
        fbInfo(QStringLiteral("提交成功！\n\n谢谢您的宝贵意见，我们将在最短的时间内做出处理。"));
    else
        fbInfo(QStringLiteral("提交失败，请随后再试。"));
}

void CDlgFeedback::paintEvent(QPaintEvent *)
{
    PaintDlgFace(this, m_bmpBg, windowTitle());
}

void CDlgFeedback::mousePressEvent(QMouseEvent *e)
{
    DragByBody(this, e);
    QDialog::mousePressEvent(e);
}
