// Dependent drop-down lists on an in-memory page of the consultation bill (45 with its detail 46),
// with the customer (43) as the source of the choices, on SQLite and PostgreSQL.
#include "core/shell/KpDocTemplate.h"
#include "core/shell/KpMainFrame.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/SelCtrl.h"
#include "platform/html/DomDocument.h"
#include "tests/common/FieldList.h"
#include "tests/core/views/ViewFixture.h"

using kp::html::DomDocument;
using kp::test::MessageBoxScript;

namespace selctrl_test {

using namespace kpvt;

// Drives the real page commands without a browser: a command passed to NavigateTo is looked up in
// cmds, and its handler reads and writes the page held in dom. The test fills dom itself and reads
// the outcome back from it.
class SelView : public CCtrlAndWBView
{
public:
    SelView()
    {
        m_nDOID = DO_CONSUL;
        using K = KpPageCommand;
        cmds = {{QStringLiteral("selCtlFoc"), K::Action, OnSelCtlFoc},
                {QStringLiteral("ajustSelCtrl"), K::Action, OnAjustSelCtrl},
                {QStringLiteral("clearCtrl"), K::Action, OnClearCtrl}};
    }
    const KpPageCommandList &PageCommands() const override { return cmds; }
    // The getter is const but the handlers change the page, hence the const_cast. The view keeps
    // ownership of dom, so the pointer is good for as long as the view lives.
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<DomDocument *>(&dom); }
    DomDocument dom;
    KpPageCommandList cmds;
};

// A view stand-in for the source's view that the question opens.
class OpenedView : public QWidget, public CKpDOView
{
public:
    int ViewFamily() const override { return KP_VF_PAGE; }
};

// Builds one field description. A dependent list needs attr with its definition and sel "table|";
// the defaults give a plain text field that can serve as a condition. The strings are read as
// UTF-8 because the captions are Chinese.
_st_adbdd_field_ fld(const char *name, const char *caption, const char *attr = "", const char *ctrl = "text",
                     const char *sel = "")
{
    _st_adbdd_field_ f;
    f.fldName = QString::fromUtf8(name);
    f.fldCNName = QString::fromUtf8(caption);
    f.dataType = QStringLiteral("varchar");
    f.keyType = u'0';
    f.attrText = QString::fromUtf8(attr);
    f.inputCtrl = QString::fromUtf8(ctrl);
    f.selType = QString::fromUtf8(sel);
    return f;
}

class SelCtrl : public ViewDbTest
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in the base set-up leaves just that function, so it has to be
        // asked for here before the database and the field lists are touched.
        ViewDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The bill's fields with dependent lists and their condition fields added.
        QList<_st_adbdd_field_> main;
        // KP_SetDOFields is given a whole list, so the existing chain is copied first and the
        // test's fields are appended to it.
        for (const _st_adbdd_field_ *f = GetDOFields(DO_CONSUL); f; f = f->next)
            main << *f;
        // A definition is split at "|": source object, column to list, an optional flag, then
        // pairs of condition field and type. For custPick that is customer, custName, no flag,
        // custType as string and address as string, which gives conditions on custType and
        // address.
        main << fld("custType", "客户类别") << fld("address", "地址", "", "text", "")
             << fld("custPick", "选择客户", "customer|custName||custType|string|address|string", "text", "table|")
             << fld("anyCust", "全部客户", "customer.custId|custId", "text", "table|")
             << fld("noCdtn", "无条件", "customer|custId|", "text", "table|")
             << fld("optPick", "可选", "customer|custName|optional|custType|string|hiddenCdtn|string", "text", "table|")
             << fld("hiddenCdtn", "隐藏条件", "", "hidden")
             << fld("hidPick", "隐藏", "customer|custName||hiddenCdtn|string", "text", "table|")
             << fld("consulPick", "咨询单", "custConsul|custConsulId||custName|string", "text", "table|");
        KP_SetDOFields(DO_CONSUL, KP_TestFieldList(main));
        QList<_st_adbdd_field_> det;
        for (const _st_adbdd_field_ *f = GetDOFields(DO_CONSUL_DET); f; f = f->next)
            det << *f;
        // visitPick mixes both levels: custName stands on the main form, while mobile belongs to
        // the same detail row as the list.
        det << fld("mobile", "手机") << fld("visitPick", "回访客户", "customer|custId||custName|string|mobile|string", "text", "table|");
        KP_SetDOFields(DO_CONSUL_DET, KP_TestFieldList(det));

        // C1 and C3 share type and address and C2 differs in both, so a refill for 公司 in 北京 must
        // give two rows. The doubled quote is SQL spelling; the stored name is O'Brien装饰.
        run(QStringLiteral("insert into customer (custId,custName,custType,address,mobile) values ('C1','O''Brien装饰','公司','北京','138');"
                           "insert into customer (custId,custName,custType,address,mobile) values ('C2','李四','个人','上海','139');"
                           "insert into customer (custId,custName,custType,address,mobile) values ('C3','王五','公司','北京','137')"));
        // The options "keep" and "x" are markers that show whether a list was left alone or
        // emptied. The address starts empty to trip the required condition, and the suffix _3 puts
        // mobile and visitPick into detail row 3.
        view.dom.writePage(QStringLiteral(
            "<html><body><form name='frmMain'><input type=hidden name='currMode' value='input'>"
            "<input name='custName' value=''><input name='custType' value='公司'>"
            "<input name='address' value='' onfocus='this.select()'><input type=hidden name='hiddenCdtn' value=''>"
            "<select name='custPick' oldCondition=''><option value='keep'>keep</option></select>"
            "<select name='anyCust' oldCondition=''></select><select name='noCdtn' oldCondition=''><option value='x'>x</option></select>"
            "<select name='optPick' oldCondition=''></select><select name='hidPick' oldCondition=''></select>"
            "<select name='consulPick' oldCondition=''></select>"
            "<input name='mobile_3' value='139'><select name='visitPick_3' oldCondition=''></select>"
            "</form></body></html>"));
    }

    // Gives each option as value=text, so the empty option reads "=". The text of a filled option
    // ends in two blanks, which the expected strings have to carry.
    QStringList options(const char *name)
    {
        QStringList out;
        const kp::html::HtmlElem sel = view.dom.element(QString::fromLatin1(name));
        for (kp::html::HtmlElem o : view.dom.childElements(sel))
            out << view.dom.attribute(o, "value") + u'=' + view.dom.attribute(o, "innerText");
        return out;
    }
    void set(const char *name, const QString &v) { view.dom.setAttribute(view.dom.element(QString::fromLatin1(name)), "value", v); }
    QString attr(const char *name, const char *a) { return view.dom.attribute(view.dom.element(QString::fromLatin1(name)), a); }
    // Sends what the page sends when a list gets the focus, for example
    // about:blankselCtlFoc?custPick|45. The second part names the object whose field list holds
    // the definition.
    void focus(const QString &ctrl, quint32 doid = DO_CONSUL)
    {
        view.NavigateTo(QStringLiteral("about:blankselCtlFoc?%1|%2").arg(ctrl).arg(doid));
    }

    SelView view;
};

// The steps build on each other: the condition text a refill leaves in oldCondition decides
// whether the next focus queries again.
TEST_P(SelCtrl, RefillUnderConditionsAndNotAgainWhenUnchanged)
{
    {
        // A required condition left empty: the message, the focus on it, the list as it was.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        focus("custPick");
        EXPECT_EQ(boxes.last().text, QStringLiteral("请首先填写 “地址” "));
        EXPECT_EQ(boxes.last().type & MB_ICONMASK, MB_ICONINFORMATION);
        EXPECT_EQ(view.dom.focusedElement(), view.dom.element("address"));
        EXPECT_EQ(options("custPick"), QStringList{"keep=keep"});
    }
    set("address", QStringLiteral("北京"));
    focus("custPick");
    QStringList got = options("custPick");
    ASSERT_EQ(got.size(), 3);
    // The empty option comes first and is taken off before sorting, so the comparison does not
    // depend on the order in which the database returns the rows.
    EXPECT_EQ(got.first(), "=");
    got.removeFirst();
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("O'Brien装饰=O'Brien装饰  "), QStringLiteral("王五=王五  ")}));
    EXPECT_EQ(attr("custPick", "value"), "");   // the empty option stays selected
    // The text is kept as it was built, with the trailing " and ", and the later comparison for
    // unchanged conditions works on this form.
    EXPECT_EQ(attr("custPick", "oldCondition"), QStringLiteral("custType='公司' and address='北京' and "));

    // Unchanged conditions: no query (a new matching row is not seen).
    run(QStringLiteral("insert into customer (custId,custName,custType,address) values ('C4','赵六','公司','北京')"));
    // The new row C4 meets both conditions, so a fresh query would give four options. Three show
    // that the list was not filled again.
    focus("custPick");
    EXPECT_EQ(options("custPick").size(), 3);

    // A quote in a condition value is doubled.
    run(QStringLiteral("update customer set address='O''Brien街' where custId='C2'"));
    set("custType", QStringLiteral("个人"));
    set("address", QStringLiteral("O'Brien街"));
    focus("custPick");
    EXPECT_EQ(options("custPick"), (QStringList{"=", QStringLiteral("李四=李四  ")}));
    EXPECT_EQ(attr("custPick", "oldCondition"), QStringLiteral("custType='个人' and address='O''Brien街' and "));
}

TEST_P(SelCtrl, DefinitionShapesOptionalAndHiddenConditions)
{
    // Two parts: every focus queries all rows.
    focus("anyCust");
    // Three customers and the empty option make four; the row added below makes five, because a
    // definition without conditions has nothing to compare and queries each time.
    EXPECT_EQ(options("anyCust").size(), 4);
    run(QStringLiteral("insert into customer (custId,custName) values ('C9','新客户')"));
    focus("anyCust");
    EXPECT_EQ(options("anyCust").size(), 5);
    EXPECT_TRUE(options("anyCust").contains(QStringLiteral("C9=C9  ")));
    // Three parts and no condition: nothing happens, the builder's options stay.
    focus("noCdtn");
    EXPECT_EQ(options("noCdtn"), QStringList{"x=x"});
    // An optional definition skips an empty condition field.
    focus("optPick");
    // With hiddenCdtn empty just custType='公司' is left, which C1 and C3 meet: two rows and the
    // empty option.
    EXPECT_EQ(options("optPick").size(), 3);
    EXPECT_EQ(attr("optPick", "oldCondition"), QStringLiteral("custType='公司' and "));
    // A hidden condition left empty stops without a message.
    focus("hidPick");
    EXPECT_TRUE(options("hidPick").isEmpty());
}

TEST_P(SelCtrl, DetailRowReadsMainAndRowControls)
{
    set("custName", QStringLiteral("李四"));
    // The row number comes from the control's own name: visitPick_3 makes the condition field
    // mobile read mobile_3, while custName is read without a suffix. 李四 and 139 together meet C2.
    focus("visitPick_3", DO_CONSUL_DET);
    EXPECT_EQ(options("visitPick_3"), (QStringList{"=", "C2=C2  "}));
    EXPECT_EQ(attr("visitPick_3", "oldCondition"), QStringLiteral("custName='李四' and mobile='139' and "));
    // ajustSelCtrl on behalf of a row control of the detail object asks for the row's list.
    set("custName", QStringLiteral("王五"));
    set("mobile_3", QStringLiteral("137"));
    // The three parts are the object name, the list field and the control that changed. The suffix
    // of mobile_3 is put on visitPick, so the list of row 3 is refilled.
    view.NavigateTo(QStringLiteral("about:blankajustSelCtrl?custConsulDet|visitPick|mobile_3"));
    EXPECT_EQ(options("visitPick_3"), (QStringList{"=", "C3=C3  "}));
    // ... and for a changed control without "_": an empty control name, nothing happens.
    set("custName", QStringLiteral("李四"));
    // 李四 with 137 fits no customer, so a refill could not give C3 again; the unchanged options
    // show that no list was touched.
    view.NavigateTo(QStringLiteral("about:blankajustSelCtrl?custConsulDet|visitPick|mobile"));
    EXPECT_EQ(options("visitPick_3"), (QStringList{"=", "C3=C3  "}));
    // The view's own object: the list control is the field.
    set("address", QStringLiteral("上海"));
    set("custType", QStringLiteral("个人"));
    view.NavigateTo(QStringLiteral("about:blankajustSelCtrl?custConsul|custPick|address"));
    EXPECT_EQ(options("custPick"), (QStringList{"=", QStringLiteral("李四=李四  ")}));
    // An unknown object name: nothing.
    view.NavigateTo(QStringLiteral("about:blankajustSelCtrl?noSuchDO|custPick|address"));
}

TEST_P(SelCtrl, NoRowsAsksOrReportsTheApproval)
{
    set("address", QStringLiteral("无此地"));
    CKpMainFrame frame;
    // The rights table and the template are global, so the granted value is kept for putting back.
    // Full rights and a template that creates OpenedView let the Yes answer open a view without
    // building a real one.
    _VIEW_ATTR_ &va = g_arrViewAttr[DO_CUSTOMER];
    const quint32 granted = va.granted;
    va.granted = 0xFFFFFFFF;
    KP_SetCoreTemplate(0, new CKpCoreMDTemplate(0, QStringLiteral("OpenedView"),
                                                [](QWidget *) -> QWidget * { return new OpenedView; }));
    {
        MessageBoxScript boxes;
        // The answers are used in turn: No for the first focus, Yes for the second. Both focuses
        // ask, since a search without rows leaves the conditions unmarked.
        boxes.answer(IDNO).answer(IDYES);
        focus("custPick");
        EXPECT_EQ(boxes.last().text, QStringLiteral("现在还没有【客户信息】，是否现在录入【客户信息】？"));
        EXPECT_EQ(boxes.last().type & MB_TYPEMASK, MB_YESNO);
        EXPECT_TRUE(frame.ChildFrames().isEmpty());
        EXPECT_EQ(options("custPick"), QStringList{"keep=keep"});
        // Yes opens the source's view.
        focus("custPick");
        EXPECT_EQ(boxes.count(), 2);
        ASSERT_EQ(frame.ChildFrames().size(), 1);
        EXPECT_EQ(KP_DOViewOf(frame.ChildFrames().first()->GetView())->m_nDOID, DO_CUSTOMER);
    }
    KP_SetCoreTemplate(0, nullptr);
    va.granted = granted;

    // A source under approval with no approved rows.
    const int audit = g_bAuditFunc;
    // With approval on and a step configured for custConsul, rows of that source count once
    // isAudited is 1. ZX1 exists with 0, so the message asks for approval as well as entry.
    g_bAuditFunc = 1;
    run(QStringLiteral("insert into _tq_auditCfg (doName,auditStep,auditorType) values ('custConsul',1,'指定人员');"
                       "insert into custConsul (custConsulId,custName,isAudited) values ('ZX1','李四',0)"));
    set("custName", QStringLiteral("李四"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        focus("consulPick");
        EXPECT_EQ(boxes.last().text, QStringLiteral("现在还没有经过审批的【客户咨询】，请录入并审批【客户咨询】！"));
        EXPECT_EQ(boxes.last().type & MB_ICONMASK, MB_ICONINFORMATION);
    }
    run(QStringLiteral("update custConsul set isAudited=1"));
    // The condition is the same as on the failed focus, yet the list is filled now: an attempt
    // that found nothing must not be taken for unchanged conditions.
    focus("consulPick");
    EXPECT_EQ(options("consulPick"), (QStringList{"=", "ZX1=ZX1  "}));
    g_bAuditFunc = audit;
}

KPVT_ENGINES(SelCtrl);

} // namespace selctrl_test
