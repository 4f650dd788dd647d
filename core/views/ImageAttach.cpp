/*
 * Carries out the picture and attachment commands of a form page: choosing, snapping, opening,
 * saving a copy and clearing. OnProcImgAttach splits a command such as "clear;0;td_photo_3" and
 * hands it to a helper, or to LoadImageOrAttachFile for "load" and "upload". The shared state is
 * the view's m_mapPageFiles, which records the file put into a control; KP_PageFileOf gives a file
 * back only while the page's text still names that recorded path. Pictures stay on the page until
 * SaveImagesAndAttachs writes them, whereas an attachment row already stored is written at once in
 * modify mode. LoadPageImages goes the other way and fills the page's image controls from the
 * database.
 */
#include "core/views/ImageAttach.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormSql.h"
#include "core/forms/HtmlUtil.h"
#include "core/views/CtrlAndWBView.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

#include <QAtomicInt>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

using kp::html::HtmlDocument;
using kp::sys::AppPaths;

// Caption and pattern list are separated by "|" and closed by "||"; iaQtFilter depends on this
// layout when it builds the dialog's name filter.
const QString g_strImgFileFilter =
    QStringLiteral("图形文件(*.jpg;*.gif;*.ico;*.bmp;*.jpeg;*.png)|*.jpg;*.gif;*.ico;*.bmp;*.jpeg;*.png||");

namespace {

// The chooser is created on first use, so it can be set at any point of start-up. It is returned
// by reference because KP_SetImgAttachFileChooser assigns through it.
KpIaFileChooser &iaChooser()
{
    static KpIaFileChooser chooser;
    return chooser;
}

// A shown picture's address carries a number, so the page loads a rewritten file again.
QAtomicInt g_iaShowSerial;

// "caption(patterns)|patterns||" as a dialog's name filter ("caption (*.a *.b)").
QString iaQtFilter(const QString &filter)
{
    // Skipping empty parts drops what the closing "||" would add, so g_strImgFileFilter gives
    // exactly two parts: the caption and the patterns. With fewer than two the result is empty and
    // the dialog gets no name filter.
    const QStringList parts = filter.split(u'|', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return QString();
    QString caption = parts.at(0);
    // The caption repeats the patterns in parentheses. They are cut here because the result adds
    // them again separated by spaces, as Qt expects: "X(*.a;*.b)|*.a;*.b||" becomes "X (*.a *.b)".
    const qsizetype open = caption.indexOf(u'(');
    if (open >= 0)
        caption = caption.left(open);
    QString patterns = parts.at(1);
    patterns.replace(u';', u' ');
    return QStringLiteral("%1 (%2)").arg(caption, patterns);
}

// Returns the chosen path, or an empty string when the user cancels; callers treat empty as a
// quiet end of the command. A chooser that has been set replaces the dialog completely and
// receives the same request.
QString iaChooseFile(const KpIaFileRequest &req)
{
    if (iaChooser())
        return iaChooser()(req);
    QFileDialog dlg(req.owner);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // The save-as target may be a new name; the overwrite question is asked by the command itself.
    dlg.setFileMode(req.forSaveAs ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setOption(QFileDialog::ReadOnly, false);
    if (!req.defExt.isEmpty())
        dlg.setDefaultSuffix(req.defExt);
    const QString f = iaQtFilter(req.filter);
    if (!f.isEmpty())
        dlg.setNameFilter(f);
    if (!req.fileName.isEmpty())
        dlg.selectFile(req.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

int iaInfo(const QString &text) { return KP_AfxMessageBox(text, MB_OK | MB_ICONINFORMATION); }
// With noFirst the second button, No, is the default, so pressing Enter does not agree to the
// question.
int iaAsk(const QString &text, bool noFirst)
{
    return KP_AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION | (noFirst ? MB_DEFBUTTON2 : 0));
}

// The table a data object's files and rows are written to.
QString iaTable(int doIdx)
{
    // The binding comes before the lookup because doTable reads the shared environment g_stDbEnv.
    KP_BindDataEnvToDefinitions();
    return g_stDbEnv.doTable(doIdx);
}

// The data object the command's index names (0 is the attachment object); -1 when none is usable.
int iaCommandDO(const QString &text)
{
    bool ok = false;
    int doIdx = text.trimmed().toInt(&ok);
    if (!ok || doIdx < 0)
        return -1;
    if (doIdx == 0) {
        // The attachment object's index is kept between calls, but its name is compared each time.
        // If the index no longer belongs to BillAttachDO, it is looked up again instead of
        // pointing at another data object.
        static int s_attach = 0;
        if (!s_attach || KP_GetDOName(quint32(s_attach)).compare(kpdt::BillAttachDO, Qt::CaseInsensitive) != 0)
            s_attach = int(KP_FindDO(kpdt::BillAttachDO));
        doIdx = s_attach;
        if (doIdx <= 0)
            return -1;
    }
    if (quint32(doIdx) >= KP_GetDOCount())
        return -1;
    // The definition has to be loaded before callers walk its field list; a failed load makes the
    // whole command unusable.
    CKpRs rs;
    if (!EnsureDOLoaded(doIdx, rs))
        return -1;
    KP_BindDataEnvToDefinitions();
    return doIdx;
}

// One parsed command. For the control "photo_3" the field is "photo" and the suffix "_3"; the
// suffix keeps its underscore, so a sibling control in the same row is simply its field name plus
// the suffix.
struct IaCommand
{
    QString op, ctrl, field, suffix;
    int doIdx = -1;
};

// Splits "op;doIdx;ctrl" (after the command word); image controls lose the "td_" of their cell.
bool iaParse(const QString &args, int imageFlag, IaCommand &c)
{
    // Text from the character 0x0001 onward is not part of the command and is dropped before
    // splitting.
    QString text = args;
    const qsizetype cut = text.indexOf(QChar(0x0001));
    if (cut >= 0)
        text.truncate(cut);
    const QStringList parts = text.split(u';');
    if (parts.size() < 3)
        return false;
    c.op = parts.at(0);
    c.ctrl = parts.at(2);
    // Three characters are removed without comparing them, so callers with imageFlag set must pass
    // the cell's name: "td_photo_3" gives "photo_3".
    if (imageFlag)
        c.ctrl = c.ctrl.mid(3);
    // The last underscore separates the row suffix, so a field name may itself contain underscores
    // when a suffix follows: "main_photo_2" gives "main_photo" and "_2".
    const qsizetype us = c.ctrl.lastIndexOf(u'_');
    c.field = us >= 0 ? c.ctrl.left(us) : c.ctrl;
    c.suffix = us >= 0 ? c.ctrl.mid(us) : QString();
    c.doIdx = iaCommandDO(parts.at(1));
    return c.doIdx > 0;
}

// The extension field of an image field: kpExtAttr's "FExtFld", else field + "FExt"; empty when the
// data object has no such field.
QString iaExtField(HtmlDocument *doc, int doIdx, const QString &elem, const QString &field)
{
    QString name;
    GetHtmlElemExtAttr(doc, elem, QStringLiteral("FExtFld"), name);
    if (name.isEmpty())
        name = field + QStringLiteral("FExt");
    // The name is returned as the definition spells it, not as the page attribute does, since
    // callers build a control name from it.
    const _st_adbdd_field_ *f = FindField(GetDOFields(quint32(doIdx)), name);
    return f ? f->fldName : QString();
}

// Compares the beginning of the type name without regard to case, so "Float(8)" counts as numeric.
// A key of another type is quoted as text by iaRowCdtn.
bool iaNumericType(const QString &type)
{
    for (const char *t : {"int", "long", "float", "double", "money"})
        if (type.startsWith(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

// " where [key]=value" for the row recId; empty when a numeric key is no number.
QString iaRowCdtn(int doIdx, const QString &recId)
{
    // The first field in the data object's list is taken as its key.
    const _st_adbdd_field_ *key = GetDOFields(quint32(doIdx));
    if (!key)
        return QString();
    if (iaNumericType(key->dataType)) {
        // A numeric key goes into the SQL without quotes, so it must be a plain number. Callers
        // must check for the empty result: an update without this condition would reach every row
        // of the table.
        if (!KP_IsPlainNumber(recId.trimmed()))
            return QString();
        return QStringLiteral(" where [%1]=%2").arg(key->fldName, recId.trimmed());
    }
    return QStringLiteral(" where [%1]='%2'").arg(key->fldName, CKpString::QuoteValue(recId));
}

// The page's text for a file (a src or a control value) as a cleaned native path: "file:///" and the
// page scheme's address dropped, the query cut, URI escapes decoded, "\" turned into "/".
QString iaCleanPagePath(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive)) {
        t = t.mid(8);
        DecodeURIText(t);
    } else if (t.startsWith(QLatin1String("kpres://"), Qt::CaseInsensitive)) {
        // QUrl::path() already leaves out the query and decodes the escapes, so DecodeURIText is
        // not applied in this branch.
        const QUrl u(t);
        t = u.path();
    }
    const qsizetype q = t.indexOf(u'?');
    if (q >= 0)
        t.truncate(q);
    if (t.isEmpty())
        return QString();
    t.replace(u'\\', u'/');
    if (!t.startsWith(u'/'))
        t.prepend(u'/');
    return QDir::cleanPath(t);
}

// Notes which file the view put into a control; an empty file removes the entry. The path is
// cleaned so that it can equal the result of iaCleanPagePath.
void iaRecord(CCtrlAndWBView *view, const QString &ctrl, const QString &file)
{
    if (file.isEmpty())
        view->m_mapPageFiles.remove(ctrl);
    else
        view->m_mapPageFiles.insert(ctrl, QDir::cleanPath(file));
}

// "\temp" is appended to the Windows form of the application path, and only the joined path is
// turned into a native one.
QString iaTempFolder() { return AppPaths::nativePath(AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\temp")); }

// Opens a file with the desktop's program; refuses kinds the desktop would run.
void iaOpenFile(const QString &nativePath)
{
    if (KP_IsRunnableFile(nativePath)) {
        iaInfo(QStringLiteral("该附件可能是可执行程序，为安全起见不能直接打开，请另存后再处理！"));
        return;
    }
    kp::win::OpenUrl(QUrl::fromLocalFile(nativePath).toString());
}

// The file the element shows (its src read back), when the view put it there.
QString iaImageFile(CCtrlAndWBView *view, HtmlDocument *doc, const QString &elem)
{
    return KP_PageFileOf(view, elem, GetHtmlElemAttr(elem, doc, QStringLiteral("src")));
}

// Asks for a target and writes the source there; image sources are the file the view recorded.
void iaSaveAs(CCtrlAndWBView *view, HtmlDocument *doc, const IaCommand &c, int imageFlag, const QString &extCtrl,
              bool hasExt)
{
    const _st_adbdd_field_ *fld = FindField(GetDOFields(quint32(c.doIdx)), c.field);
    KpIaFileRequest req;
    req.owner = view;
    req.forSaveAs = true;
    QString source, recId;
    if (imageFlag) {
        // The extension control supplies the default extension; without an extension field "jpg"
        // is used.
        req.defExt = hasExt ? GetHtmlElemAttr(extCtrl, doc, QStringLiteral("value")) : QStringLiteral("jpg");
        source = iaImageFile(view, doc, c.ctrl);
        if (source.isEmpty()) {
            iaInfo(QStringLiteral("请首先选择图形文件"));
            return;
        }
        req.filter = g_strImgFileFilter;
    } else {
        recId = GetHtmlElemAttr(c.ctrl, doc, QStringLiteral("recId"));
        if (recId.isEmpty()) {
            iaInfo(QStringLiteral("当前无附件内容，不能另存！"));
            return;
        }
        // The field following an attachment field in the definition holds the attachment's file
        // name. The clear and upload commands rely on the same order, so the two fields must stay
        // next to each other.
        if (fld && fld->next) {
            req.fileName = GetHtmlElemAttr(fld->next->fldName + c.suffix, doc, QStringLiteral("value"));
            // The extension starts at the first dot and includes it: "report.tar.gz" gives
            // ".tar.gz". A name whose first dot is its last character gives none. QFileDialog
            // removes a leading dot from a default suffix.
            const qsizetype dot = req.fileName.indexOf(u'.');
            if (dot >= 0 && dot < req.fileName.size() - 1)
                req.defExt = req.fileName.mid(dot);
        }
    }
    const QString chosen = iaChooseFile(req);
    if (chosen.isEmpty())
        return;
    const QString target = AppPaths::nativePath(chosen);
    // The existing file is removed first because QFile::copy does not overwrite; the question
    // defaults to No since the removal cannot be undone.
    if (QFileInfo::exists(target)) {
        if (iaAsk(QStringLiteral("指定的目标文件已经存在，是否覆盖该文件？"), true) != IDYES)
            return;
        if (!QFile::remove(target)) {
            iaInfo(QStringLiteral("未能删除原有的同名文件，另存失败！"));
            return;
        }
    }
    if (imageFlag) {
        QFile src(source);
        if (!src.copy(target)) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("另存图片文件 ") + AppPaths::systemPath(source)
                                          + QStringLiteral(" 时发生如下错误：") + src.errorString());
            iaInfo(QStringLiteral("另存失败！"));
            return;
        }
    } else {
        // Here out carries the chosen target into LoadBLOBFieldToFile, while iaOpen passes it
        // empty and opens the path found in it afterwards.
        QString out = AppPaths::systemPath(target);
        if (!fld || !g_pDataAgent || !g_pDataAgent->LoadBLOBFieldToFile(c.doIdx, fld, recId, out)) {
            iaInfo(QStringLiteral("另存失败！"));
            return;
        }
    }
    // For pictures the default answer is No, for attachments Yes.
    if (iaAsk(QStringLiteral("另存成功！是否打开刚另存的文件？"), imageFlag != 0) == IDYES)
        iaOpenFile(target);
}

// The immediate writes of a stored attachment row are refused on a record or row the user must not change.
bool iaRowReadOnly(CCtrlAndWBView *view, HtmlDocument *doc, const QString &suffix)
{
    if (CCtrlAndWBView::IsRecordReadOnly(view->m_nDOFlags, view->m_strRecordKey, view->m_nDOID))
        return true;
    // The suffix "_3" gives row 3, whose IsRecUpdRO mark is read from the page. An empty suffix is
    // no number, so in that case only the check of the record above decides.
    bool ok = false;
    const int row = suffix.mid(1).toInt(&ok);
    return ok && GetHtmlElemAttr(kpdt::ReadOnlyRowId(row), doc, kpdt::IsRecUpdRO) == QLatin1String("1");
}

// Clearing a picture changes only the page and the view's record; the next SaveImagesAndAttachs
// then passes an empty path for it. Clearing an attachment in modify mode updates its stored row
// at once, and in other modes only the page changes.
void iaClear(CCtrlAndWBView *view, HtmlDocument *doc, const IaCommand &c, int imageFlag, const QString &extCtrl,
             bool hasExt)
{
    if (imageFlag) {
        CHtmlUtil::CallJScript(doc, QStringLiteral("set") + c.ctrl + QStringLiteral("Visible"), {QStringLiteral("hidden")});
        SetHtmlElemAttr(c.ctrl, doc, QStringLiteral("src"), QStringLiteral("file:///"));
        if (hasExt)
            SetHtmlElemAttr(extCtrl, doc, QStringLiteral("value"), QString());
        iaRecord(view, c.ctrl, QString());
        return;
    }
    const QString recId = GetHtmlElemAttr(c.ctrl, doc, QStringLiteral("recId"));
    if (recId.isEmpty()) {
        iaInfo(QStringLiteral("当前无附件内容，不能删除！"));
        return;
    }
    const _st_adbdd_field_ *fld = FindField(GetDOFields(quint32(c.doIdx)), c.field);
    const QString nameCtrl = fld && fld->next ? fld->next->fldName + c.suffix : QString();
    const bool modify = view->m_nCurrMode == KP_PM_MODIFY;
    if (modify) {
        if (iaRowReadOnly(view, doc, c.suffix))
            return;
        // The condition brings its own leading space, which is why %4 follows the last assignment
        // directly. An empty condition stops the update before it is sent.
        const QString where = iaRowCdtn(c.doIdx, recId);
        // the page is emptied only once the row is
        const bool done = fld && fld->next && !where.isEmpty() && g_pDataAgent
                          && g_pDataAgent->Execute(QStringLiteral("update [%1] set [%2]=null,[lastUploadDate]=null,[%3]='',[operator]=''%4")
                                                       .arg(iaTable(c.doIdx), fld->fldName, fld->next->fldName, where),
                                                   1);
        if (!done) {
            iaInfo(QStringLiteral("删除失败！"));
            return;
        }
    }
    SetHtmlElemAttr(c.ctrl, doc, QStringLiteral("value"), QString());
    if (!nameCtrl.isEmpty())
        SetHtmlElemAttr(nameCtrl, doc, QStringLiteral("value"), QString());
    iaRecord(view, c.ctrl, QString());
    if (modify)
        iaInfo(QStringLiteral("删除成功！"));
}

void iaSnap(CCtrlAndWBView *view, HtmlDocument *doc, const IaCommand &c, const QString &extCtrl, bool hasExt)
{
    const auto &camera = KP_HookerServices().videoCapture;
    if (!camera)
        return;
    // The name depends only on the table and the control, so a new snapshot takes the place of the
    // last one. The page still loads it again because ShowImageInPage puts a new number into the
    // address.
    const QString path = AppPaths::safeJoin(iaTempFolder(),
                                            AppPaths::baseName(iaTable(c.doIdx) + u'_' + c.ctrl + QStringLiteral(".jpg")));
    if (path.isEmpty())
        return;
    QDir().mkpath(iaTempFolder());
    // With the old snapshot gone, a file found after the call must come from this call and not
    // from an earlier one.
    QFile::remove(path);
    if (camera(path, view) != 1 || !QFileInfo::exists(path))
        return;
    if (!CheckAttachFileSize(c.field, c.doIdx, path))
        return;
    // The snap flag makes the stored extension "jpg", matching the name built above.
    ShowImageInPage(doc, hasExt ? 1 : 0, 1, c.ctrl, path, extCtrl);
    iaRecord(view, c.ctrl, path);
}

void iaOpen(CCtrlAndWBView *view, HtmlDocument *doc, const IaCommand &c, int imageFlag, const QString &extCtrl, bool hasExt)
{
    if (imageFlag) {
        const QString ext = hasExt ? GetHtmlElemAttr(extCtrl, doc, QStringLiteral("value")) : QString();
        const QString file = iaImageFile(view, doc, c.ctrl);
        // A picture opens only when its extension control has a value and its src still names the
        // recorded file; otherwise the user is asked to choose or snap one first.
        if (ext.isEmpty() || file.isEmpty()) {
            iaInfo(QStringLiteral("请首先选择或拍照图形文件！"));
            return;
        }
        iaOpenFile(file);
        return;
    }
    const QString recId = GetHtmlElemAttr(c.ctrl, doc, QStringLiteral("recId"));
    if (recId.isEmpty()) {
        iaInfo(QStringLiteral("当前无附件内容，不能打开！"));
        return;
    }
    const _st_adbdd_field_ *fld = FindField(GetDOFields(quint32(c.doIdx)), c.field);
    QString out;
    if (!fld || !g_pDataAgent || !g_pDataAgent->LoadBLOBFieldToFile(c.doIdx, fld, recId, out))
        return;
    iaOpenFile(AppPaths::nativePath(out));
}

} // namespace

void KP_SetImgAttachFileChooser(KpIaFileChooser chooser) { iaChooser() = std::move(chooser); }

// The page's text only confirms the recorded path and never supplies one. If nothing is recorded
// for the control, or its text names another file, the result is empty, so neither saving nor
// opening uses a path that the view did not put there.
QString KP_PageFileOf(const CCtrlAndWBView *view, const QString &ctrl, const QString &pageText)
{
    if (!view)
        return QString();
    const QString recorded = view->m_mapPageFiles.value(ctrl);
    if (recorded.isEmpty())
        return QString();
    const QString named = iaCleanPagePath(pageText);
    return !named.isEmpty() && named == recorded ? recorded : QString();
}

// Returns 1 for a file that must not be handed to the desktop, 0 otherwise.
int KP_IsRunnableFile(const QString &nativePath)
{
    static const char *const kinds[] = {
        "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
        "application/x-elf", "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
        "application/x-msdownload", "application/x-ms-shortcut", "application/vnd.microsoft.portable-executable",
        "application/x-msi", "application/x-bat", "application/x-java-archive", "application/x-perl",
        "text/x-python", "text/x-python3", "application/x-ruby", "application/javascript", "text/javascript",
        "application/x-php", "text/x-tcl", "application/x-csh", "text/x-script", "application/x-appimage",
    };
    // The type is taken once from the extension and once from the content, so a script renamed to
    // "a.jpg" is still recognised by what it contains. inherits() also matches types derived from
    // a listed one.
    static const QMimeDatabase mimes;
    const QMimeType types[] = {mimes.mimeTypeForFile(nativePath, QMimeDatabase::MatchExtension),
                               mimes.mimeTypeForFile(nativePath, QMimeDatabase::MatchContent)};
    for (const QMimeType &t : types)
        for (const char *k : kinds)
            if (t.inherits(QLatin1String(k)))
                return 1;
    // A file of no listed type still counts as runnable when the system marks it executable for
    // the user.
    return QFileInfo(nativePath).isExecutable() ? 1 : 0;
}

// Returns 1 when the file may be used and 0 when the caller must stop. Above the hard limit it is
// refused; above the advised limit the user decides, with No as default. Sizes equal to a limit
// pass.
int CheckAttachFileSize(const QString &fldName, int doIdx, const QString &path)
{
    const _st_adbdd_field_ *fld = FindField(GetDOFields(quint32(doIdx)), fldName);
    if (!fld)
        return 0;
    qint64 hard = 0, advised = 0;
    GetAttachSizeLimit(fld, hard, advised);
    const QFileInfo fi(AppPaths::nativePath(path));
    if (!fi.exists() || !fi.isFile()) {
        iaInfo(QStringLiteral("未能获取文件的大小，判断文件大失败！"));
        return 0;
    }
    const qint64 size = fi.size();
    // Whole kilobytes or megabytes with two decimals: 1572864 bytes give "1536K" or "1.50M".
    auto sizeText = [](qint64 bytes, bool kilo) {
        return kilo ? QString::asprintf("%.0fK", double(bytes) / 1024.0) : QString::asprintf("%.2fM", double(bytes) / 1048576.0);
    };
    const QString &caption = fld->fldCNName;
    if (size > hard) {
        iaInfo(QStringLiteral("%1的大小不能超过 %2 ！").arg(caption, sizeText(hard, hard <= 1048576)));
        return 0;
    }
    if (size > advised) {
        // The advised limit chooses the unit for both numbers so that they can be compared: with a
        // limit of 512000 bytes and a file of 2097152 the question shows "500K" and "2048K".
        const bool kilo = advised <= 1048576;
        const QString q = QStringLiteral("建议%1的大小不要超过 %2 ，本张%3的大小已达到 %4 ，是否使用该%5？")
                              .arg(caption, sizeText(advised, kilo), caption, sizeText(size, kilo), caption);
        if (iaAsk(q, true) != IDYES)
            return 0;
    }
    return 1;
}

// Fits the picture to its cell, makes it visible and sets its src. It does not record the file;
// callers do that with iaRecord, and without it KP_PageFileOf would not recognise the picture.
int ShowImageInPage(HtmlDocument *doc, int extFlag, int snapFlag, const QString &elem, const QString &path,
                    const QString &extCtrl)
{
    if (!doc)
        return 0;
    kp::html::HtmlElemMetrics m;
    if (HtmlElem cell = doc->element(QStringLiteral("td_") + elem))
        doc->metrics(cell, &m);
    // When no fitting size can be found, width and height are written as 0 and the remaining steps
    // still run.
    QSize size;
    if (!GetImageFitSize(path, size, m.clientWidth, m.clientHeight))
        size = QSize(0, 0);
    SetHtmlElemAttr(elem, doc, QStringLiteral("width"), QString::number(size.width()));
    SetHtmlElemAttr(elem, doc, QStringLiteral("height"), QString::number(size.height()));
    CHtmlUtil::CallJScript(doc, QStringLiteral("set") + elem + QStringLiteral("Visible"), {QStringLiteral("visible")});
    // The page scheme serves the temp folder by the Windows-style path the pages write.
    SetHtmlElemAttr(elem, doc, QStringLiteral("src"),
                    AppPaths::systemPath(path) + QStringLiteral("?%1").arg(g_iaShowSerial.fetchAndAddRelaxed(1) + 1));
    if (extFlag) {
        QString ext;
        // A snapshot is a jpg by definition. Otherwise the text after the last dot counts,
        // "a.b.png" giving "png", and a name without a dot empties the extension control.
        if (snapFlag) {
            ext = QStringLiteral("jpg");
        } else {
            const QString name = AppPaths::baseName(path);
            const qsizetype dot = name.lastIndexOf(u'.');
            ext = dot >= 0 ? name.mid(dot + 1) : QString();
        }
        SetHtmlElemAttr(extCtrl, doc, QStringLiteral("value"), ext);
    }
    return 1;
}

// Returns 0 when the command cannot be read or there is no view or document. Once the command is
// understood it returns 1, even if the user cancels or the upload fails, since the user has then
// been told where needed.
int LoadImageOrAttachFile(const QString &op, const QString &doIdxText, const QString &ctrlName, CCtrlAndWBView *view,
                          int imageFlag)
{
    IaCommand c;
    if (!view || !iaParse(op + u';' + doIdxText + u';' + ctrlName, imageFlag, c))
        return 0;
    HtmlDocument *doc = view->GetHtmlDocument();
    if (!doc)
        return 0;
    const _st_adbdd_field_ *fld = FindField(GetDOFields(quint32(c.doIdx)), c.field);
    const bool modify = view->m_nCurrMode == KP_PM_MODIFY;
    const QString recId = imageFlag ? QString() : GetHtmlElemAttr(c.ctrl, doc, QStringLiteral("recId"));
    // A non-empty recId in modify mode means the attachment row is already in the database, so the
    // file is written immediately. In other cases the path waits on the page for
    // SaveImagesAndAttachs.
    const bool storeNow = !imageFlag && modify && !recId.isEmpty();
    // Checked before the dialog opens, so the user does not choose a file for a row that cannot
    // take it.
    if (storeNow && iaRowReadOnly(view, doc, c.suffix))
        return 1;
    KpIaFileRequest req;
    req.owner = view;
    if (imageFlag) {
        req.defExt = QStringLiteral("jpg");
        req.filter = g_strImgFileFilter;
    }
    const QString chosen = iaChooseFile(req);
    if (chosen.isEmpty())
        return 1;
    const QString path = QDir::cleanPath(AppPaths::nativePath(chosen));
    if (!CheckAttachFileSize(c.field, c.doIdx, path))
        return 1;
    if (imageFlag) {
        // The page sees only the temp folder: the picture is shown from a copy there.
        const QString ext = QFileInfo(path).suffix();
        // The counter gives each copy its own name while the program runs: table T, control
        // photo_3 and a png as third copy give "T_photo_3_3.png". A file left by an earlier run
        // can have the same name and is removed first, because QFile::copy would fail on it.
        static int s_copy = 0;
        const QString name = QStringLiteral("%1_%2_%3%4").arg(iaTable(c.doIdx), c.ctrl).arg(++s_copy)
                                 .arg(ext.isEmpty() ? QString() : u'.' + ext);
        const QString copy = AppPaths::safeJoin(iaTempFolder(), AppPaths::baseName(name));
        QDir().mkpath(iaTempFolder());
        QFile::remove(copy);
        if (copy.isEmpty() || !QFile::copy(path, copy)) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("复制图片文件 ") + AppPaths::systemPath(path) + QStringLiteral(" 失败！"));
            iaInfo(QStringLiteral("调取失败！"));
            return 1;
        }
        const QString extCtrl = iaExtField(doc, c.doIdx, c.ctrl, c.field);
        // When there is no extension field the flag is 0 and the control name passed last is not
        // used.
        ShowImageInPage(doc, extCtrl.isEmpty() ? 0 : 1, 0, c.ctrl, copy, extCtrl + c.suffix);
        iaRecord(view, c.ctrl, copy);
        return 1;
    }
    if (!fld)
        return 1;
    const QString fileName = AppPaths::baseName(path);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString nameCtrl = fld->next ? fld->next->fldName + c.suffix : QString();
    if (storeNow) {
        const QString where = iaRowCdtn(c.doIdx, recId);
        // The content is stored first, and the name, date and operator follow only if that worked.
        // The values are filled in by one arg() call, so a file name containing "%1" is not taken
        // for a placeholder. On failure the page keeps its old values.
        const bool stored = fld->next && !where.isEmpty() && g_pDataAgent
                            && g_pDataAgent->SvBLOBFieldByFile(c.doIdx, fld, recId, AppPaths::systemPath(path))
                            && g_pDataAgent->Execute(QStringLiteral("update [%1] set [%2]='%3',[lastUploadDate]='%4',[operator]='%5'%6")
                                                         .arg(iaTable(c.doIdx), fld->next->fldName,
                                                              CKpString::QuoteValue(fileName), today,
                                                              CKpString::QuoteValue(g_strCurrUserName), where),
                                                     1);
        if (!stored) {
            iaInfo(QStringLiteral("上传失败！"));
            return 1;
        }
    }
    // This text and the path recorded below must be the same, or SaveImagesAndAttachs would find
    // no file for the row.
    SetHtmlElemAttr(c.ctrl, doc, QStringLiteral("value"), path);
    if (!nameCtrl.isEmpty())
        SetHtmlElemAttr(nameCtrl, doc, QStringLiteral("value"), fileName);
    SetHtmlElemAttr(QStringLiteral("lastUploadDate") + c.suffix, doc, QStringLiteral("value"), today);
    SetHtmlElemAttr(QStringLiteral("operator") + c.suffix, doc, QStringLiteral("value"), g_strCurrUserName);
    iaRecord(view, c.ctrl, path);
    // A stored row is reported as uploaded, while a new row in modify mode brings a reminder that
    // the record still has to be saved.
    if (modify)
        iaInfo(storeNow ? QStringLiteral("上传成功！")
                        : QStringLiteral("提示：本行附件信息属于新增内容，需要点击保存按钮才能保存到数据库！"));
    return 1;
}

// Returns 0 if the text is not a usable command and 1 once it has been dispatched. An unknown
// operation, or "snap" for an attachment, does nothing and still returns 1.
int OnProcImgAttach(CCtrlAndWBView *view, const QString &command, int imageFlag)
{
    if (!view)
        return 0;
    const qsizetype q = command.indexOf(u'?');
    if (q < 0)
        return 0;
    const QString args = command.mid(q + 1);
    IaCommand c;
    {
        // "load" and "upload" are separated out before iaParse because LoadImageOrAttachFile takes
        // the raw parts and parses them itself; parsing here as well would remove "td_" twice.
        QString text = args;
        const qsizetype cut = text.indexOf(QChar(0x0001));
        if (cut >= 0)
            text.truncate(cut);
        const QStringList parts = text.split(u';');
        if (parts.size() < 3)
            return 0;
        if (parts.at(0) == QLatin1String("load") || parts.at(0) == QLatin1String("upload"))
            return LoadImageOrAttachFile(parts.at(0), parts.at(1), parts.at(2), view, imageFlag);
    }
    if (!iaParse(args, imageFlag, c))
        return 0;
    HtmlDocument *doc = view->GetHtmlDocument();
    if (!doc)
        return 0;
    QString extCtrl;
    bool hasExt = false;
    if (imageFlag) {
        const QString extField = iaExtField(doc, c.doIdx, c.ctrl, c.field);
        hasExt = !extField.isEmpty();
        // Without an extension field the usual name is still formed, but the helpers use it only
        // when hasExt is set.
        extCtrl = (hasExt ? extField : c.field + QStringLiteral("FExt")) + c.suffix;
    }
    if (c.op == QLatin1String("clear"))
        iaClear(view, doc, c, imageFlag, extCtrl, hasExt);
    else if (c.op == QLatin1String("snap") && imageFlag)
        iaSnap(view, doc, c, extCtrl, hasExt);
    else if (c.op == QLatin1String("open"))
        iaOpen(view, doc, c, imageFlag, extCtrl, hasExt);
    else if (c.op == QLatin1String("save"))
        iaSaveAs(view, doc, c, imageFlag, extCtrl, hasExt);
    return 1;
}

// Writes the files of one record or row and returns 0 at the first failure; fields handled before
// it have already been passed to the data agent.
int SaveImagesAndAttachs(CCtrlAndWBView *view, int doIdx, const QString &recordKey, const QString &rowSuffix)
{
    HtmlDocument *doc = view ? view->GetHtmlDocument() : nullptr;
    if (!doc || !g_pDataAgent)
        return 0;
    KP_BindDataEnvToDefinitions();
    const bool modify = view->m_nCurrMode == KP_PM_MODIFY;
    for (const _st_adbdd_field_ *f = GetDOFields(quint32(doIdx)); f; f = f->next) {
        const bool image = f->dataType.contains(QLatin1String("image"));
        if (!image && !f->dataType.contains(QLatin1String("attach")))
            continue;
        // Here the row suffix comes without its underscore: "3" gives "photo_3", the same key that
        // the commands record.
        const QString ctrl = rowSuffix.isEmpty() ? f->fldName : f->fldName + u'_' + rowSuffix;
        // A stored attachment row was already written by its own upload or clear command, so it is
        // not written a second time.
        if (!image && modify && !GetHtmlElemAttr(ctrl, doc, QStringLiteral("recId")).isEmpty())
            continue;
        const QString text = GetHtmlElemAttr(ctrl, doc, image ? QStringLiteral("src") : QStringLiteral("value")).trimmed();
        const QString file = KP_PageFileOf(view, ctrl, text);
        // A control with no confirmed file still reaches SvBLOBFieldByFile, with an empty path.
        if (!g_pDataAgent->SvBLOBFieldByFile(doIdx, f, recordKey, file.isEmpty() ? QString() : AppPaths::systemPath(file)))
            return 0;
    }
    return 1;
}

// Shows the stored pictures of a record and records their files, so that a later save finds them
// through KP_PageFileOf. Without a record key, or when a picture cannot be loaded, the control is
// hidden; the result is 1 either way.
int LoadPageImages(CCtrlAndWBView *view, int doIdx, const QString &recordKey)
{
    HtmlDocument *doc = view ? view->GetHtmlDocument() : nullptr;
    if (!doc)
        return 1;
    KP_BindDataEnvToDefinitions();
    for (const _st_adbdd_field_ *f = GetDOFields(quint32(doIdx)); f; f = f->next) {
        if (!f->dataType.contains(QLatin1String("image")))
            continue;
        QString out;
        if (g_pDataAgent && !recordKey.isEmpty() && g_pDataAgent->LoadBLOBFieldToFile(doIdx, f, recordKey, out)) {
            const QString file = QDir::cleanPath(AppPaths::nativePath(out));
            // The extension flag is 0, so loading a record leaves the extension controls as they
            // are.
            ShowImageInPage(doc, 0, 0, f->fldName, file, QString());
            iaRecord(view, f->fldName, file);
        } else {
            CHtmlUtil::CallJScript(doc, QStringLiteral("set") + f->fldName + QStringLiteral("Visible"), {QStringLiteral("hidden")});
        }
    }
    return 1;
}
