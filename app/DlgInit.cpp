/*
 * Shows a frameless splash at startup and reports its end through a callback. Show prepares the
 * picture, label and timer, paints at once and only then takes down the launcher's earlier
 * picture. The timer, a key or a mouse press all lead to End, which hides the window and calls the
 * stored callback. The picture and the label's place come from resource 2201, with a plain colour,
 * a set size and a set rectangle as fallbacks.
 */
#include "app/DlgInit.h"

#include "app/ModulePages.h"
#include "core/base/KpProduct.h"
#include "core/lists/DlgTextFit.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "platform/win/EarlySplash.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <algorithm>

CDlgInit::CDlgInit(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_pLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("2502"));
    m_pLabel->setObjectName(QStringLiteral("3009"));
    QFont f(QStringLiteral("幼圆"));
    f.setFamilies({QStringLiteral("幼圆"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(18);
    f.setWeight(QFont::ExtraBold);
    f.setStyleStrategy(QFont::PreferQuality);
    m_pLabel->setFont(f);
    m_pLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    resize(450, 310);
}

int CDlgInit::Show(unsigned ms, std::function<void()> done)
{
    m_nTime = ms;
    m_done = std::move(done);
    CKpCoreApp *app = CKpCoreApp::instance();
    QWidget *main = app ? app->GetMainWnd() : nullptr;
    // Returning here starts no timer and does not call done, so the caller has to carry on by
    // itself when it gets 0.
    if (!main || main->isMinimized())
        return 0;
    setWindowTitle(KP_GetProduct().title);
    m_bmp = KP_LoadBitmap(2201);
    // the launcher's picture has been up for a while already: the splash's time counts from it
    const long long early = kp::win::EarlySplashElapsed();
    // With ms at 2000, 600 already elapsed leaves 1400; 2500 elapsed would give -500, which is
    // raised to 1 so that the end still comes through the timer event.
    m_nTimer = startTimer(int(early > 0 ? std::max<long long>(m_nTime - early, 1) : m_nTime));
    const QList<_stHtArea> areas = KP_LoadAreaTable(2201);
    const QRect label = KP_AreaRect(areas, 3009);
    m_pLabel->setGeometry(label.isValid() ? label : QRect(206, 38, 238, 34));
    KP_AdjustSizeForDPI(this, m_bmp.isNull() ? QSize(450, 310) : m_bmp.size());
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    const _stProduct &p = KP_GetProduct();
    // the title after the product name, the edition and the short version
    const qsizetype at = p.title.indexOf(QStringLiteral("装饰装修管理软件"));
    m_pLabel->setText(QStringLiteral("%1%2  V%3").arg(at < 0 ? p.title : p.title.mid(at), p.edition,
                                                       KP_VersionShort(p.version)));
    KP_FitDlgTexts(this);
    show();
    // repaint draws without waiting for the event loop, so the splash is painted before the
    // launcher's picture goes.
    repaint();
    // the splash with its texts replaces the launcher's picture at the same place
    kp::win::EndEarlySplash();
    KP_StartupMark(early < 0 ? "splash" : "splash-texts");
    main->repaint();
    return 1;
}

void CDlgInit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_bmp.isNull())
        p.drawImage(QPoint(0, 0), m_bmp, QRect(0, 0, width(), height()));
    else
        p.fillRect(rect(), QColor(0x1F, 0x4E, 0x8C));
}

void CDlgInit::keyPressEvent(QKeyEvent *e)
{
    e->accept();
    End();
}

void CDlgInit::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    End();
}

void CDlgInit::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_nTimer)
        End();
}

void CDlgInit::End()
{
    if (m_bEnded)
        return;
    // Set before hide and m_done, so a call that comes back in here returns at the top and done
    // runs once.
    m_bEnded = true;
    if (m_nTimer)
        killTimer(m_nTimer);
    m_nTimer = 0;
    hide();
    if (m_done)
        m_done();
}
