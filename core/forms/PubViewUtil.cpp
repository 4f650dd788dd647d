/*
 * Brings a picture from a database field onto an HTML page by way of a temp file. LoadImageField
 * queries the source table, has the page's own script show or hide the picture, writes the bytes
 * to the path from ImageTempPath, then sizes the element and points it at the file. The file name
 * is built from the form's table and the field, not from the record, so a later load with the same
 * extension overwrites the earlier picture.
 */
#include "core/forms/PubViewUtil.h"

#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/HtmlUtil.h"
#include "platform/sys/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <memory>

using kp::sys::AppPaths;

namespace {
std::unique_ptr<CPubViewUtil> s_pubViewUtil = std::make_unique<CPubViewUtil>();
// Shared by the pictures of all fields and pages for the whole run; it is raised before use, so
// the first address ends in "?1".
int s_imageSerial = 0;

bool pvuSafeExt(const QString &ext)
{
    if (ext.isEmpty() || ext.size() > 8)
        return false;
    // isLetterOrNumber also accepts letters outside ASCII, hence the separate test on the code.
    // "jpg" passes, while ".jpg" and "a/b" fail on the dot and the slash.
    for (const QChar ch : ext)
        if (ch.unicode() > 127 || !ch.isLetterOrNumber())
            return false;
    return true;
}
} // namespace

// Must stay below s_pubViewUtil: within one source file globals are initialised in order, and this
// pointer only borrows the object.
CPubViewUtil *g_pPubViewUtil = s_pubViewUtil.get();

QString CPubViewUtil::ImageTempPath(const QString &formTable, const QString &fldName, const QString &ext)
{
    QString name = formTable + u'_' + fldName;
    if (pvuSafeExt(ext))
        name += u'.' + ext;
    return AppPaths::safeJoin(AppPaths::nativePath(AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\temp")), name);
}

bool CPubViewUtil::LoadImageField(quint32 srcDO, kp::html::HtmlDocument *doc, quint32 formDO,
                                  const _st_adbdd_field_ *fld, const QString &key)
{
    const _st_adbdd_do_ *src = GetDOBlock(srcDO);
    const _st_adbdd_do_ *form = GetDOBlock(formDO);
    // The head of the source's field list serves as the key that the where clause compares with
    // `key`.
    const _st_adbdd_field_ *srcKey = GetDOFields(srcDO);
    if (!fld || !src || !form || !srcKey || !doc)
        return false;
    // The extension column counts only when it directly follows the picture field in the list, as
    // "PhotoFExt" after "Photo".
    const bool withExt = fld->next && fld->next->fldName == fld->fldName + QStringLiteral("FExt");
    QString cdtn;
    CKpString::GetCdtnExpr(cdtn, srcKey, QString(), QStringLiteral("="), key, QString());
    const QString sql = withExt ? QStringLiteral("select [%1],[%2] from [%3] where %4")
                                      .arg(fld->fldName, fld->next->fldName, src->tableName, cdtn)
                                : QStringLiteral("select [%1] from [%2] where %3").arg(fld->fldName, src->tableName, cdtn);
    CKpRs rs;
    if (!rs.GetRs(sql)) {
        KP_AfxMessageBox(QStringLiteral("由于无法打开结果集，调取") + fld->fldCNName + QStringLiteral("失败！"));
        return false;
    }
    // A key without a record is no failure: the page is left as it was and no message appears.
    if (rs.IsEOF())
        return true;
    // The page has to define this script function, for example setPhotoVisible for the field
    // Photo.
    const QString visible = QStringLiteral("set") + fld->fldName + QStringLiteral("Visible");
    if (rs.IsFldNull(0)) {
        CHtmlUtil::CallJScript(doc, visible, {QStringLiteral("hidden")});
        return true;
    }
    CHtmlUtil::CallJScript(doc, visible, {QStringLiteral("visible")});
    QString ext;
    if (withExt)
        rs.GetFldVal(short(1), ext);
    QByteArray bytes;
    rs.GetFldBytes(0, bytes);
    const QString path = ImageTempPath(form->tableName, fld->fldName, ext.trimmed());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // An empty path is refused before open is tried, and a write that takes fewer bytes than the
    // value holds counts as a failure.
    if (path.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        KP_AfxMessageBox(QStringLiteral("调取 “%1” 时发生异常\n\n异常描述：%2")
                             .arg(fld->fldCNName, f.errorString().isEmpty() ? path : f.errorString()));
        return false;
    }
    // QFile buffers its writes, so the file is closed before GetImageFitSize reads it by path.
    f.close();
    const QString cell = QStringLiteral("td_") + fld->fldName;
    const int w = GetHtmlElemAttr(cell, doc, QStringLiteral("clientWidth")).toInt();
    const int h = GetHtmlElemAttr(cell, doc, QStringLiteral("clientHeight")).toInt();
    QSize size;
    GetImageFitSize(path, size, w, h);
    SetHtmlElemAttr(fld->fldName, doc, QStringLiteral("width"), QString::number(size.width()));
    SetHtmlElemAttr(fld->fldName, doc, QStringLiteral("height"), QString::number(size.height()));
    // One file serves every record of the field: a new query part asks the page for it again.
    SetHtmlElemAttr(fld->fldName, doc, QStringLiteral("src"), path + QStringLiteral("?") + QString::number(++s_imageSerial));
    return true;
}
