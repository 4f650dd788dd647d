// Image and attachment fields of the form pages: the page commands "procImg" and "procAttach", the
// size check of chosen files, pictures shown in their cells, and the files stored with a record and
// shown again on a modify page.
//
// The view keeps, per control, the file it put there (chosen, taken by the camera or written from the
// database into temp); only that file is stored, opened or copied. A path the page names otherwise
// counts as no file.
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QString>
#include <functional>

class CCtrlAndWBView;
class QWidget;

// What a file dialog of these commands asks for.
struct KpIaFileRequest
{
    QString defExt;      // default extension ("jpg"), may be empty
    QString fileName;    // proposed file name, may be empty
    QString filter;      // "caption(patterns)|patterns||", empty for every file
    bool forSaveAs = false;
    QWidget *owner = nullptr;
};
// Answers a file dialog: the chosen path, empty when cancelled.
using KpIaFileChooser = std::function<QString(const KpIaFileRequest &req)>;
// Replaces the file dialogs (tests); an empty chooser restores the dialogs.
void KP_SetImgAttachFileChooser(KpIaFileChooser chooser);

// The image filter of the picture dialogs.
extern const QString g_strImgFileFilter;

// "procImg?op;doIdx;ctrl" (imageFlag 1) and "procAttach?op;doIdx;ctrl" (0). 1 when the command was
// understood (whatever its outcome), 0 when it was malformed or named no data object.
int OnProcImgAttach(CCtrlAndWBView *view, const QString &command, int imageFlag);
// Ops "load" and "upload": choose a file and show or store it.
int LoadImageOrAttachFile(const QString &op, const QString &doIdxText, const QString &ctrlName, CCtrlAndWBView *view,
                          int imageFlag);
// 1 when the file may be used for the field (asks when it passes the advised limit).
int CheckAttachFileSize(const QString &fldName, int doIdx, const QString &path);
// Shows the picture file (native path) in the image element, fitted into its cell "td_" + element.
int ShowImageInPage(kp::html::HtmlDocument *doc, int extFlag, int snapFlag, const QString &elem, const QString &path,
                    const QString &extCtrl);
// Stores the record's image and attachment files under recordKey; rowSuffix is the detail row index
// (empty on a main form). 0 makes the caller roll the save back.
int SaveImagesAndAttachs(CCtrlAndWBView *view, int doIdx, const QString &recordKey, const QString &rowSuffix = QString());
// Shows the stored pictures of the record on the page just written. Always 1.
int LoadPageImages(CCtrlAndWBView *view, int doIdx, const QString &recordKey);

// The file the view put into the control, when the page's text (a src or a value) still names it;
// empty otherwise. Native path.
QString KP_PageFileOf(const CCtrlAndWBView *view, const QString &ctrl, const QString &pageText);
// 1 when the desktop would run the file (executables, scripts, desktop entries).
int KP_IsRunnableFile(const QString &nativePath);
