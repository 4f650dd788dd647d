// The framework's own hookers on its data objects.
#pragma once

#include "core/base/KpDOHooker.h"

// The bill print settings ("单据打印设置"): one box per printable bill, kept in
// config\AdvBillPrintCfg\<table> (section "main": notPrompt, STNotPrompt).
class CBillPrintCfgHooker : public CKpDOHooker
{
public:
    int IgnoreField(_st_adbdd_field_ *field, int forInput) override;
    int GetFNTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &span1, QString &span2,
                    int input, int readOnly) override;
    int GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &span1, QString &span2,
                    int input, int readOnly) override;
    int VerifyIns() override;
    int ProvideInpPrint() override { return 0; }
    int ProvideMdfyPrint() override { return 0; }

    // The settings file of a data object.
    static QString CfgFile(const QString &table);
};

// Whether the text is an IC-card key: a GUID in braces ({8-4-4-4-12 hexadecimal digits}).
bool KP_IsCardKeyText(const QString &key);

// The system information record "sysInfo"; the program's hooker there derives from it.
class CSysInfoHooker : public CKpDOHooker
{
public:
    int TrgForIns() override;
    // The IC-card key typed on the page is a GUID in braces (empty keeps the stored one).
    int VerifyIns() override;
    // A typed short-message password is stored protected; a protected one is kept.
    void AdjustFldVal(const QString &field, QString &value) override;
};

// Attachments of bills ("billAttach"): locked once the bill's approval has begun.
class CBillAttachHooker : public CKpDOHooker
{
public:
    int VerifyIns() override;
    int VerifyDel() override;
    int IsUpdRO() override;
};

// The identity-document types ("idInfo").
class CIdInfoHooker : public CKpDOHooker
{
public:
    int TrgForIns() override;
};

// The telephone-call settings record (_tq_phoneCalledCfg).
class CSysPhoneCallCfgHooker : public CKpDOHooker
{
public:
    int TrgForIns() override;
};
