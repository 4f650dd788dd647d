// Document templates through which every data-object view is opened.
#pragma once

#include "core/base/KpDOView.h"

#include <QList>

class CKpCoreMDTemplate
{
public:
    CKpCoreMDTemplate(int kind, QString viewClass, KpViewFactory factory = {});
    virtual ~CKpCoreMDTemplate() = default;

    int Kind() const { return m_nKind; }
    const QString &ViewClass() const { return m_strViewClass; }
    // The template's own factory, else the registered class.
    KpViewFactory Factory() const;

    // Binds the frame's view to the data object, then shows and activates the frame.
    virtual void InitialUpdateFrame(quint32 doid, CKpChildFrame *frame, CKpDoc *doc, bool makeVisible,
                                    const _stViewOpenParam *param);

    int m_nUntitledCount = 0;

private:
    int m_nKind;
    QString m_strViewClass;
    KpViewFactory m_factory;
};

// The six core templates by view kind 0-5, and the custom templates in order of addition.
CKpCoreMDTemplate *KP_GetCoreTemplate(int viewKind);
const QList<CKpCoreMDTemplate *> &KP_GetCustomTemplates();
void KP_SetCoreTemplate(int viewKind, CKpCoreMDTemplate *t);
void KP_AddCustomTemplate(CKpCoreMDTemplate *t);
void KP_FreeTemplates();

// Opens a new document and view of the data object in a child frame of the main frame;
// the document, or null after a message.
CKpDoc *OpenDOView(CKpCoreMDTemplate *tmpl, quint32 doid, const _stViewOpenParam *param);
