/*
 * Creates the dialogs' labels and buttons and finds them again by control id. The id is stored as
 * decimal text in the object name, which Field and Button compare in order of creation, so the
 * first of two equal ids wins.
 */
#include "core/devices/AttDlgBase.h"

#include "kpCtrl/KpFonts.h"

#include <QLabel>
#include <QPushButton>

QLabel *CAttDlgBase::Field(int id) const
{
    for (QLabel *l : m_labels)
        if (l->objectName() == QString::number(id))
            return l;
    return nullptr;
}

QPushButton *CAttDlgBase::Button(int id) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

QLabel *CAttDlgBase::AddLabel(int id, const QString &text, const QFont *font)
{
    auto *l = new QLabel(text, this);
    l->setObjectName(QString::number(id));
    if (font)
        l->setFont(*font);
    m_labels << l;
    return l;
}

QPushButton *CAttDlgBase::AddButton(int id, const QString &text)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::number(id));
    // Otherwise Enter in the dialog could press this button.
    b->setAutoDefault(false);
    m_buttons << b;
    return b;
}

void CAttDlgBase::SetStatus(const QString &text)
{
    if (QLabel *l = Field(1106))
        l->setText(text);
    // Clearing the line is not logged, but a text is logged even when label 1106 does not exist.
    if (!text.isEmpty())
        m_statusLog << text;
}

QFont CAttDlgBase::BigFont()
{
    return KP_MakePointFont(KP_MapFontFace(QStringLiteral("黑体")), 240);
}

_st_AdvLCColsInfo KP_AttColumn(const QString &title, const QString &name, int width, const char *align)
{
    _st_AdvLCColsInfo c;
    c.title = title;
    c.name = name;
    c.width = quint16(width);
    c.dataKind = 1;
    c.align = QString::fromLatin1(align);
    return c;
}
