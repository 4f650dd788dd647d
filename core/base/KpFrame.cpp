/*
 * Remembers the main frame built last for instance(), until that frame is destroyed.
 */
#include "core/base/KpFrame.h"

namespace {
CKpFrame *g_kpFrame = nullptr;
} // namespace

CKpFrame::CKpFrame(QWidget *parent) : QMainWindow(parent)
{
    g_kpFrame = this;
}

CKpFrame::~CKpFrame()
{
    if (g_kpFrame == this)
        g_kpFrame = nullptr;
}

CKpFrame *CKpFrame::instance()
{
    return g_kpFrame;
}
