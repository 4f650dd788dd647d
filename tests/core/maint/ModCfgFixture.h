// The fixture of the module configuration tests: the template database (SQLite and PostgreSQL), the
// build's field definitions and the program's catalogue.
#pragma once

#include "app/Catalogue.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/maint/PageFields.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

namespace modcfgtest {

inline QStringList items(const QComboBox *cb)
{
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}

// Cells 1.. of a grid row joined by "|".
inline QString rowText(CAdvListCtrl *g, int row)
{
    // Empty cells keep their place, so the cells a, empty and c read "a||c" and a value in the
    // wrong column shows up.
    QStringList c;
    for (int col = 1; col < CPageFields::COL_COUNT; ++col)
        c << g->GetItemText(row, col);
    return c.join(u'|');
}

// The IDs come in the order the grid holds its rows, so a comparison checks the order as well as
// the content.
inline QStringList rowIDs(CAdvListCtrl *g)
{
    QStringList out;
    for (int r = 0; r < g->GetItemCount(); ++r)
        out << g->GetRowID(r);
    return out;
}

// Qt also reports a control as disabled when one of its parents is. The ID must belong to an
// existing control, since the result is dereferenced.
inline bool enabled(CModCfgPage *p, int id) { return p->Control(id)->isEnabled(); }

}  // namespace modcfgtest

using namespace modcfgtest;

class ModCfgTest : public TemplateAgentTest
{
protected:
    static QStringList resetStatements()
    {
        QStringList r{QStringLiteral("delete from _tq_sysmodcfgflds"), QStringLiteral("delete from _tq_sysmoddtcfg"),
                      QStringLiteral("delete from _tq_sysmodcfg"), QStringLiteral("delete from billinfo"),
                      QStringLiteral("delete from customer")};
        // Both uses of %1 take the table name and %2 the number padded to four digits: custtype
        // with 2 gives kpctmfldcusttype0002. Three numbers for each of three tables make nine
        // statements.
        for (const char *t : {"customer", "custconsuldet", "custtype"})
            for (int i = 1; i <= 3; ++i)
                r << QStringLiteral("alter table %1 drop column if exists kpctmfld%1%2").arg(QLatin1String(t)).arg(i, 4, 10, QLatin1Char('0'));
        return r;
    }
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("modcfg"),
                           resetStatements());
        // A skip or a fatal failure only leaves the base function, so it has to be asked for here,
        // or the rest would run without a database.
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(app.path()).mkpath(QStringLiteral("datadefine"));
        const QString dd = binDir() + QStringLiteral("/appdata/datadefine");
        // QFile::copy does not overwrite, so a file of the same name already in the target folder
        // fails the set-up.
        for (const QString &f : QDir(dd).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(dd + u'/' + f, app.path() + QStringLiteral("/datadefine/") + f));
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        g_nUserDOID = 419;
        g_nRoleDOID = 418;
    }
    void TearDown() override
    {
        // The defines and globals are given back before the base class takes down the database.
        // The audit and attachment switches are cleared too, so that a test which turns them on
        // does not affect the next.
        KP_FreeDODefines();
        g_nUserDOID = g_nRoleDOID = 0;
        g_bAuditFunc = 0;
        g_bAttachFunc = 0;
        TemplateAgentTest::TearDown();
    }
    // The values are pasted into the SQL text, so none may contain an apostrophe. Columns without
    // a parameter get fixed values, such as a width of 90.
    void addRow(const QString &doName, const QString &fld, const QString &defCap, const QString &ctmCap,
                const QString &type = QStringLiteral("字符串"), const QString &len = QStringLiteral("20"))
    {
        run(QStringLiteral("insert into _tq_sysModCfgFlds (doName,fldName,defFldCNName,ctmFldCNName,dataType,length,width,align,"
                           "isMandatory,isShow,selectVals,defVal,isInpRO,isUpdRO,defFldCol,ctmFldCol,defFldRow,ctmFldRow,"
                           "trigAutoLoad) values ('%1','%2','%3','%4','%5','%6','90','居左','否','是','','','否','否','1','',"
                           "'1','','')")
                .arg(doName, fld, defCap, ctmCap, type, len));
    }
    QStringList columnsOf(const QString &table)
    {
        // The condition 1=0 fetches no rows but still describes the columns. Names are lowered
        // because PostgreSQL folds unquoted names to lower case while SQLite keeps them as
        // written.
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select * from %1 where 1=0").arg(table)));
        for (int i = 0; i < rs.GetFldCount(); ++i)
            out << rs.GetFldName(i).toLower();
        return out;
    }
    QString one(const QString &sql)
    {
        // Gives the first column of the first row. No row gives an empty string, which a caller
        // cannot tell from an empty value.
        CKpRs rs;
        QString v;
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        if (rs.IsOpen() && !rs.IsEOF())
            rs.GetFldVal(short(0), v);
        return v;
    }
    // A page outside a sheet, created and showing doid.
    std::unique_ptr<CPageFields> page(int doid)
    {
        // The controls have to be created before the field settings are loaded into them. The
        // caller owns the page.
        auto p = std::make_unique<CPageFields>(nullptr);
        p->EnsureCreated();
        p->LoadFieldCfg(doid);
        return p;
    }
};
