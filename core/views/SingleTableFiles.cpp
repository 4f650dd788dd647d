// The image and attachment fields of the single-table view's records.
#include "core/views/ImageAttach.h"
#include "core/views/SingleTablePage.h"

namespace kpstv {

int SaveImagesAndAttachs(CCtrlAndWBView *view, int doIdx, const QString &key)
{
    return ::SaveImagesAndAttachs(view, doIdx, key);
}

int LoadPageImages(CCtrlAndWBView *view, int doIdx, const QString &key) { return ::LoadPageImages(view, doIdx, key); }

} // namespace kpstv
