// The application object as the layers below the shell see it: the shell's application object
// implements it.
#pragma once

#include <QObject>

class CKpAppBase : public QObject
{
    Q_OBJECT
public:
    CKpAppBase();
    ~CKpAppBase() override;

    // The newest application object (null before it is made and after it is destroyed).
    static CKpAppBase *instance();

    // Orderly shut-down; 0 when the user cancelled the exit question.
    virtual int Exit(int ask) = 0;
    // Reads the branch list again (after the data were initialised).
    virtual void ReloadBranches() {}

    // 1: the exit leaves the program for the update to replace it (no questions, the update runs).
    int m_bExitForUpdate = 0;

private:
    CKpAppBase *m_pPrevBase = nullptr;
};
