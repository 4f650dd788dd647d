// A statistic built as its view builds it, on the template database of both engines with the
// catalogue and the built definitions: the level-0 statement from handed-over pairs or from an input
// page, then the statements of the levels under chosen rows.
#pragma once
#include "core/query/DlgQryConfig.h"
#include "core/views/StatLevels.h"
#include "core/views/StatQuery.h"
#include "platform/html/DomDocument.h"
#include "tests/app/PostFixture.h"
#include "tests/common/MessageBoxScript.h"

namespace kp::test {

// The end of the run log (a failed statement's report).
inline QString logTail(const CDiagnose *d)
{
    QFile f(d ? d->GetPath() : QString());
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).right(2000) : QString();
}

// A statistic built as its view builds it: the level-0 statement of the definitions, the handed-over
// condition pairs with the hookers' clauses, then a level's statement under a chosen row.
class StatFnTest : public CataloguePostTest
{
protected:
    // The level-0 rows of the statistic for the pairs as "key: v1 v2 ..." of the named columns (numbers %g).
    QStringList level0(quint32 doid, const char *pairs, const QStringList &cols)
    {
        start(doid, KP_STAT_HANDED);
        built.openCdtn = QString::fromUtf8(pairs);
        EXPECT_EQ(KP_StatBuildQuery(built), 1);
        return read(built.sql, cols);
    }
    // The statistic's query before its conditions: the kept query of the definitions.
    void start(quint32 doid, int qryType)
    {
        built = KpStatQuery();
        built.doid = doid;
        built.srcDoid = g_arrViewAttr[doid].statDO;
        built.qryType = qryType;
        _stQryCfgParam p;
        QStringList dis, sorts;
        int autoLoad = 0;
        p.statMode = 1;
        p.colsDO = int(built.srcDoid);
        p.cdtnDO = int(doid);
        p.disCols = &dis;
        p.sortCols = &sorts;
        p.cdtns = &built.qryCdtn;
        p.sql = &built.sql;
        p.cdtnText = &built.cdtnText;
        p.autoLoad = &autoLoad;
        EXPECT_EQ(KP_BuildQueryFromKept(&p, nullptr), 1);
    }
    // The level-0 rows with the statistic's input page holding `values` (field: typed text), as the
    // page's statistic button builds them: each level gets the page's conditions on its own fields.
    QStringList level0Page(quint32 doid, const QList<std::pair<const char *, const char *>> &values, const QStringList &cols)
    {
        QString html = QStringLiteral("<html><body><form name='frmMain'>");
        for (const auto &[name, value] : values)
            html += QStringLiteral("<input type='text' name='%1' id='%1' value='%2'>").arg(QLatin1String(name), QString::fromUtf8(value));
        page.writePage(html + QStringLiteral("</form></body></html>"));
        start(doid, KP_STAT_PAGE);
        built.doc = &page;
        EXPECT_EQ(KP_StatBuildQuery(built), 1);
        built.doc = nullptr;
        return read(built.sql, cols);
    }
    // The rows of the level under the rows chosen on the levels above (keys[0] on level 0, ...).
    QStringList levelUnder(const QStringList &keys, const QStringList &cols)
    {
        KpStatChain c;
        c.srcDoid = built.srcDoid;
        c.statKind = g_arrViewAttr[built.doid].statKind;
        c.levelCdtn = built.levelCdtn;
        c.statVal = built.statVal;
        QString sql;
        quint32 keyDO = built.srcDoid;
        for (int i = 0; i < keys.size(); ++i) {
            const quint32 d = g_arrViewAttr[built.srcDoid].detailDO[i];
            const _st_adbdd_do_ *blk = GetDOBlock(d);
            for (const _st_adbdd_field_ *f = GetDOFields(d); f; f = f->next)
                if (KP_StatDetailColumn(f, blk ? blk->selectListJet : QString()))
                    c.cols[i + 1] << f->fldCNName;
            sql = KP_StatLevelSql(c, i, d, keyDO, keys.at(i), false);
            keyDO = d;
        }
        return read(sql, cols);
    }
    QStringList read(const QString &sql, const QStringList &cols)
    {
        kp::test::MessageBoxScript boxes;
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql) << qPrintable(logTail(log.get()));
        for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext()) {
            QString key;
            rs.GetFldVal(short(0), key);
            QStringList cells;
            for (const QString &c : cols) {
                QString t;
                for (int i = 0; i < rs.GetFldCount(); ++i)
                    if (rs.GetFldName(i).compare(c, Qt::CaseInsensitive) == 0)
                        rs.GetFldVal(short(i), t);
                bool ok = false;
                const double d = t.toDouble(&ok);
                cells << (ok ? QString::number(d, 'g', 10) : t);
            }
            out << key + QStringLiteral(": ") + cells.join(u' ');
        }
        EXPECT_EQ(boxes.count(), 0) << qPrintable(sql);
        out.sort();
        return out;
    }
    static QStringList sorted(const QStringList &l)
    {
        QStringList out = l;
        out.sort();
        return out;
    }
    KpStatQuery built;
    kp::html::DomDocument page;
};

} // namespace kp::test
