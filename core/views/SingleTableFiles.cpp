// The image and attachment fields of the single-table view's records.
#include "core/forms/DataDefine.h"
#include "core/app/KpCoreApp.h"
#include "core/views/SingleTablePage.h"

namespace {

bool stfHasFileFields(int doIdx)
{
    for (const _st_adbdd_field_ *f = GetDOFields(quint32(doIdx)); f; f = f->next)
        if (f->dataType.contains(QLatin1String("image"), Qt::CaseInsensitive)
            || f->dataType.contains(QLatin1String("attach"), Qt::CaseInsensitive))
            return true;
    return false;
}

void stfLog(int doIdx)
{
    if (CKpCoreApp *app = CKpCoreApp::instance())
        app->Log(QStringLiteral("数据对象 %1 的图片和附件字段尚不能保存和显示").arg(doIdx));
}

} // namespace

namespace kpstv {

// The picture and attachment commands come with the image fields of the form pages; until then a
// data object with such fields stores its other fields only.
int SaveImagesAndAttachs(CCtrlAndWBView *, int doIdx, const QString &)
{
    if (stfHasFileFields(doIdx))
        stfLog(doIdx);
    return 1;
}

int LoadPageImages(CCtrlAndWBView *, int doIdx, const QString &)
{
    if (stfHasFileFields(doIdx))
        stfLog(doIdx);
    return 1;
}

} // namespace kpstv
