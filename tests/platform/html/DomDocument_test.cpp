/*
 * Checks an in-memory HTML page through integer element handles, where 0 means no element. The
 * fixture's tests load one fixed page and then look up, change and remove parts of it, and call
 * its scripts through recorded calls and handlers. The page-reading tests feed tables of small
 * pages to fresh documents and compare the document's own reader with gumbo, which takes over the
 * markup the own reader declines. The last tests cover escaping, including a round trip through a
 * page, and the addresses that count as commands.
 */
#include "platform/html/DomDocument.h"

#include <gtest/gtest.h>

using kp::html::DomDocument;
using kp::html::HtmlElem;

namespace {

// The fixture's tests depend on these details: a name used twice, a box checked without a value, a
// selected second option, a hidden block with a style, and a table without a body. The script
// holds just declarations, which is what makes callScript accept those two names.
const char *kPage = R"(<html><head><script>
function onAddRow_3(){ }
function CallCtrlEventMethod(n, e){ }
</script></head><body>
<form name='frmMain'>
<input name='billNo' value='B-1' oldValue='B-1' kpExtAttr='|hasFK=false|' onfocus='this.select()'>
<input name='dup'><input name='dup'>
<input type=checkbox name='chk' value='.' checked>
<select name='kind'><option value='a'>A</option><option value='b' selected>B</option></select>
<textarea name='memo'>line &amp; more</textarea>
<div id='box' style='display: none; color: red'>x <b>bold</b></div>
<table id='DataTable3'><tbody><tr><td>1</td></tr></tbody></table>
<table id='empty'></table>
</form></body></html>)";

// The page is written anew for each test, so a test may change or replace it without affecting the
// others.
class DomDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(d.writePage(QString::fromUtf8(kPage)), 1); }
    DomDocument d;
};

TEST_F(DomDocumentTest, LookupThroughTheAllCollection)
{
    // Writing a page from text does not give it an address of its own.
    EXPECT_EQ(d.address(), "about:blank");
    // Names and ids share one lookup: billNo is a name and box is an id.
    EXPECT_NE(d.element("billNo"), 0);
    EXPECT_NE(d.element("box"), 0);
    EXPECT_EQ(d.element("dup"), 0);   // several elements: missing
    // The count tells an ambiguous name from a missing one, since element() answers 0 for both.
    EXPECT_EQ(d.elementCount("dup"), 2);
    EXPECT_EQ(d.element("none"), 0);
    EXPECT_EQ(d.element(""), 0);
    EXPECT_EQ(d.tagName(d.element("box")), "DIV");
    EXPECT_EQ(d.tagName(d.body()), "BODY");
    // A new page drops the old one and its handles.
    const HtmlElem old = d.element("billNo");
    d.writePage("<html><body><p id='p'>1</p></body></html>");
    EXPECT_EQ(d.element("billNo"), 0);
    // A handle from the replaced page reads as empty text and refuses writes with 0, so holding
    // one too long cannot change the new page.
    EXPECT_EQ(d.attribute(old, "value"), "");
    EXPECT_EQ(d.setAttribute(old, "value", "x"), 0);
}

TEST_F(DomDocumentTest, AttributesInTheOldSense)
{
    const HtmlElem bill = d.element("billNo");
    // Attribute names match in any case, so OLDVALUE finds oldValue. A bare checked reads as
    // "true", a select answers with its chosen option, and a text area with its text, where &amp;
    // has become &. An absent attribute reads as empty text, and innerText drops the tags, turning
    // x <b>bold</b> into "x bold".
    struct Case { const char *elem, *attr, *expected; } cases[] = {
        {"billNo", "value", "B-1"},     {"billNo", "OLDVALUE", "B-1"}, {"billNo", "kpExtAttr", "|hasFK=false|"},
        {"billNo", "absent", ""},       {"chk", "checked", "true"},    {"kind", "value", "b"},
        {"memo", "value", "line & more"}, {"box", "className", ""},  {"box", "innerText", "x bold"},
        {"box", "innerHTML", "x <b>bold</b>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(d.attribute(d.element(c.elem), c.attr), c.expected) << c.elem << "." << c.attr;

    ASSERT_EQ(d.setAttribute(bill, "oldValue", "B-2"), 1);
    // Written as oldValue and read as oldvalue, so the change must have reached the existing
    // attribute.
    EXPECT_EQ(d.attribute(bill, "oldvalue"), "B-2");
    ASSERT_EQ(d.setAttribute(d.element("chk"), "checked", "false"), 1);
    // A cleared box answers "false" and not the empty text that absent attributes give.
    EXPECT_EQ(d.attribute(d.element("chk"), "checked"), "false");
    ASSERT_EQ(d.setAttribute(d.element("box"), "className", "tdDTFieldName"), 1);
    // className and class name the same attribute, whichever is used to write or read.
    EXPECT_EQ(d.attribute(d.element("box"), "class"), "tdDTFieldName");
    EXPECT_EQ(d.removeAttribute(bill, "oldValue"), 1);
    // Reading gives empty text for both a missing and an empty attribute, so removal has to be
    // checked with hasAttribute.
    EXPECT_FALSE(d.hasAttribute(bill, "oldValue"));

    // Inner HTML: written markup becomes elements found by name; text is escaped on the way out.
    ASSERT_EQ(d.setInnerHtml(d.element("box"), "<input name='inner' value='a&lt;b'>"), 1);
    // The reference is decoded when the markup is parsed: a&lt;b becomes a<b.
    EXPECT_EQ(d.attribute(d.element("inner"), "value"), "a<b");
    // Setting the text replaces the children, so the input named inner disappears from the lookup.
    // The value is taken as text, not markup, and comes out escaped.
    ASSERT_EQ(d.setAttribute(d.element("box"), "innerText", "<i>"), 1);
    EXPECT_EQ(d.innerHtml(d.element("box")), "&lt;i&gt;");
    EXPECT_EQ(d.element("inner"), 0);
}

TEST_F(DomDocumentTest, StyleFocusAndMetrics)
{
    const HtmlElem box = d.element("box");
    EXPECT_EQ(d.style(box, "display"), "none");
    // An empty value removes the declaration. From "display: none; color: red" only the colour
    // stays, and the new background is added behind it.
    ASSERT_EQ(d.setStyle(box, "display", ""), 1);
    ASSERT_EQ(d.setStyle(box, "backgroundColor", "#fff"), 1);
    // The script-style name backgroundColor is written as background-color in the attribute, yet
    // can be read back under the script-style name.
    EXPECT_EQ(d.attribute(box, "style"), "color: red; background-color: #fff");
    EXPECT_EQ(d.style(box, "backgroundColor"), "#fff");

    // The answer follows the onfocus attribute in the page: billNo has one, memo does not.
    EXPECT_TRUE(d.hasFocusHandler(d.element("billNo")));
    EXPECT_FALSE(d.hasFocusHandler(d.element("memo")));
    ASSERT_EQ(d.focus(d.element("memo")), 1);
    EXPECT_EQ(d.focusedElement(), d.element("memo"));

    // The test supplies the measurements and reads them back. The parent is given as a handle, so
    // it can be compared with box directly.
    kp::html::HtmlElemMetrics m;
    m.offsetLeft = 5;
    m.offsetParent = box;
    d.setMetrics(d.element("memo"), m);
    kp::html::HtmlElemMetrics got;
    ASSERT_EQ(d.metrics(d.element("memo"), &got), 1);
    EXPECT_EQ(got.offsetLeft, 5);
    EXPECT_EQ(got.offsetParent, box);
}

TEST_F(DomDocumentTest, RowsAndCells)
{
    const HtmlElem t = d.element("DataTable3");
    EXPECT_EQ(d.rowCount(t), 1);
    // Index -1 appends, here as well as for cells.
    const HtmlElem r = d.insertRow(t, -1);
    ASSERT_NE(r, 0);
    EXPECT_EQ(d.rowCount(t), 2);
    EXPECT_EQ(d.parentOf(r), d.parentOf(d.childElements(d.parentOf(r)).first()));   // in the same tbody
    // The first cell is appended and the second put at index 0, before it, so the row reads c0, c1
    // although c1 is older.
    const HtmlElem c1 = d.insertCell(r, -1);
    const HtmlElem c0 = d.insertCell(r, 0);
    ASSERT_NE(c1, 0);
    ASSERT_NE(c0, 0);
    EXPECT_EQ(d.childElements(r), QList<HtmlElem>({c0, c1}));
    // The row has two cells, so index 5 is refused with 0 and nothing is added. The same holds for
    // row 9 of a table with two rows.
    EXPECT_EQ(d.insertCell(r, 5), 0);   // beyond the cells
    EXPECT_EQ(d.insertRow(t, 9), 0);
    const HtmlElem first = d.insertRow(t, 0);
    EXPECT_EQ(d.childElements(d.parentOf(first)).first(), first);
    // Removes c0 and leaves c1. The count must be taken before the next deletion, which removes r
    // itself.
    EXPECT_EQ(d.deleteCell(r, 0), 1);
    EXPECT_EQ(d.cellCount(r), 1);
    // The rows are now first, the original one and r, so -1 deletes r and two remain.
    EXPECT_EQ(d.deleteRow(t, -1), 1);
    EXPECT_EQ(d.rowCount(t), 2);
    EXPECT_EQ(d.deleteRow(t, 7), 0);
    // An empty table gets its body on the first row.
    const HtmlElem e = d.element("empty");
    // The table was written without a tbody, so the new row's parent shows whether one was
    // created.
    const HtmlElem er = d.insertRow(e, -1);
    ASSERT_NE(er, 0);
    EXPECT_EQ(d.tagName(d.parentOf(er)), "TBODY");
    // Removing an element takes its names out of the all-collection.
    EXPECT_EQ(d.removeElement(d.element("billNo")), 1);
    EXPECT_EQ(d.element("billNo"), 0);
}

TEST_F(DomDocumentTest, ScriptCallsAreRecordedAndAnswered)
{
    // The page declares this function and no handler is set for it; the call still counts as made
    // and returns 1.
    EXPECT_EQ(d.callScript("onAddRow_3", {}), 1);
    EXPECT_EQ(d.callScript("CallCtrlEventMethod", {"billNo", "onchange"}), 1);
    EXPECT_EQ(d.callScript("notOnThePage", {"x"}), 0);   // not declared by the page
    // The refused call is recorded too, so the list shows what was asked for and not just what the
    // page could answer.
    ASSERT_EQ(d.scriptCalls().size(), 3);
    EXPECT_EQ(d.scriptCalls()[1].function, "CallCtrlEventMethod");
    EXPECT_EQ(d.scriptCalls()[1].args, QStringList({"billNo", "onchange"}));

    // A handler plays the page's part: here the add-row script.
    d.setScriptHandler("onAddRow_3", [](DomDocument &doc, const QStringList &) {
        // The handler receives the document and may change it during the call, as the page's own
        // script would: it appends a row and fills one cell with an input.
        const HtmlElem row = doc.insertRow(doc.element("DataTable3"), -1);
        doc.setInnerHtml(doc.insertCell(row, -1), "<input name='qty_1' value='5'>");
        return QVariant(QStringLiteral("added"));
    });
    QVariant r;
    // The handler's return value comes back through the third argument, and the input it wrote can
    // be found by name as soon as the call returns.
    ASSERT_EQ(d.callScript("onAddRow_3", {}, &r), 1);
    EXPECT_EQ(r.toString(), "added");
    EXPECT_EQ(d.attribute(d.element("qty_1"), "value"), "5");
    d.clearScriptCalls();
    EXPECT_TRUE(d.scriptCalls().isEmpty());

    // Without a page there is no script to declare the function, so the call is refused.
    DomDocument blank;
    EXPECT_FALSE(blank.hasScript());
    EXPECT_EQ(blank.callScript("onAddRow_3", {}), 0);
}

// Script and style bodies are raw text: whatever markup-like text they, comments, attribute values,
// titles and text areas hold, the page reads as a browser parses it.
TEST(DomDocumentPage, RawTextBodiesAndTheMarkupAroundThem)
{
    // A script body must end at its own end tag, not at '</scr'+'ipt>' inside a string. Line ends
    // are unified, so \r\n and a lone \r both become \n. Script tags inside comments, attribute
    // values, titles, text areas or xmp do not count as scripts.
    struct Case {
        const char *name;
        const char *page;
        int scripts;
        const char *firstScript;   // its text
        const char *after;         // an element that must follow
    } cases[] = {
        {"markup in a script", "<html><head><script>var s='<b>x</b><input name=no>';</script></head><body><input name=a></body></html>",
         1, "var s='<b>x</b><input name=no>';", "a"},
        {"an end tag split in a string", "<script>var e='</scr'+'ipt>'; if (a<b && c>d) {}</script><style>td>b{color:red}</style><input name=a>",
         1, "var e='</scr'+'ipt>'; if (a<b && c>d) {}", "a"},
        {"upper case and attributes", "<SCRIPT language=javascript type='text/javascript'>x=1</SCRIPT ><input name=a>", 1, "x=1", "a"},
        {"line ends", "<script>a=1;\r\nb=2;\rc=3</script><input name=a>", 1, "a=1;\nb=2;\nc=3", "a"},
        {"a comment holding a script", "<!-- <script>bad()</script> --><script>good()</script><input name=a>", 1, "good()", "a"},
        {"an attribute holding a script", "<a title='<script>bad()</script>' href=x>l</a><script>good()</script><input name=a>", 1,
         "good()", "a"},
        {"a title and a text area", "<title><script>t</script></title><textarea name=m><script>u</script></textarea><script>v</script>"
                                    "<input name=a>",
         1, "v", "a"},
        {"a script in raw text of another kind", "<xmp><script>w</script></xmp><script>v</script><input name=a>", 1, "v", "a"},
        {"a script never closed", "<input name=a><script>var x='<input name=b>';", 1, "var x='<input name=b>';", "a"},
        {"no script", "<p><input name=a></p>", 0, "", "a"},
        {"empty scripts", "<script></script><script src=x.js></script><input name=a>", 2, "", "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DomDocument d;
        ASSERT_EQ(d.writePage(QString::fromUtf8(c.page)), 1);
        const auto scripts = d.elementsByTag(QStringLiteral("script"));
        ASSERT_EQ(scripts.size(), c.scripts);
        // The text is compared only if a script is expected, because first() must not be called on
        // an empty list.
        if (c.scripts)
            EXPECT_EQ(d.attribute(scripts.first(), QStringLiteral("innerHTML")), QString::fromUtf8(c.firstScript).replace(QChar(0), QChar(0xFFFD)));
        EXPECT_NE(d.element(QString::fromLatin1(c.after)), 0);
        // The names no and b occur only as text inside script bodies, so finding either would mean
        // that a body was parsed as markup.
        EXPECT_EQ(d.element(QStringLiteral("no")), 0);
        EXPECT_EQ(d.element(QStringLiteral("b")), 0);
    }
    // Two kinds of content side by side: a style body keeps its > as written, while a text area
    // decodes references, so &lt;x&gt; reads as <x>.
    DomDocument d;
    ASSERT_EQ(d.writePage(QStringLiteral("<style>td>b{color:red}</style><textarea name=m>&lt;x&gt;</textarea>")), 1);
    EXPECT_EQ(d.attribute(d.elementsByTag(QStringLiteral("style")).value(0), QStringLiteral("innerHTML")), QStringLiteral("td>b{color:red}"));
    EXPECT_EQ(d.attribute(d.element(QStringLiteral("m")), QStringLiteral("value")), QStringLiteral("<x>"));
}

// Lookups after each kind of change: renames, new ids, inner markup and text, removed attributes; a
// change of any other attribute keeps the elements found.
TEST_F(DomDocumentTest, LookupsFollowEveryChangeOfNamesAndMarkup)
{
    // One handle is kept through the changes below, so the lookups show that the element itself
    // stays and only the names leading to it change.
    const HtmlElem bill = d.element("billNo");
    ASSERT_NE(bill, 0);
    EXPECT_EQ(d.setAttribute(bill, "value", "B-2"), 1);
    EXPECT_EQ(d.setAttribute(bill, "className", "x"), 1);
    EXPECT_EQ(d.element("billNo"), bill);
    // The attribute name is given in upper case and must still count as a rename: the old name
    // stops matching and the new one leads to the same handle.
    EXPECT_EQ(d.setAttribute(bill, "NAME", "billNo2"), 1);
    EXPECT_EQ(d.element("billNo"), 0);
    EXPECT_EQ(d.element("billNo2"), bill);
    // The id becomes a second way to the element. Removing it takes away just that way; the last
    // check of this test still finds the element by name.
    EXPECT_EQ(d.setAttribute(bill, "id", "theBill"), 1);
    EXPECT_EQ(d.element("theBill"), bill);
    EXPECT_EQ(d.removeAttribute(bill, "id"), 1);
    EXPECT_EQ(d.element("theBill"), 0);
    const HtmlElem box = d.element("box");
    // Setting innerHTML or innerText as an attribute has to refresh the lookup just as
    // setInnerHtml does.
    EXPECT_EQ(d.setAttribute(box, "innerHTML", "<input name='inner'>"), 1);
    EXPECT_NE(d.element("inner"), 0);
    EXPECT_EQ(d.setAttribute(box, "innerText", "plain"), 1);
    EXPECT_EQ(d.element("inner"), 0);
    // The value written at the start survives the renames and the changes in the neighbouring
    // block.
    EXPECT_EQ(d.attribute(d.element("billNo2"), "value"), "B-2");
}

// The document's own reader builds the tree gumbo builds for the markup it takes, and hands the rest
// to gumbo: each page is read both ways and the trees compared whole (and value by value for the
// difference between an empty and a missing value).
TEST(DomDocumentPage, OwnReaderBuildsTheTreeGumboBuilds)
{
    // The own flag records which reader is expected to handle the page. A page marked false goes
    // to gumbo in both documents, so its trees agree anyway and the flag is the real check. A
    // reader that takes more or less markup than before needs its flags changed here.
    struct Case {
        const char *name;
        const char *page;
        bool own;   // read by the own reader
    } cases[] = {
        {"a form page", "<html><head>\n<title>T &amp; U</title>\n<META http-equiv=Content-Type content=\"text/html\">\n<style>td>b{}</style>"
                        "<script>var a='<b>';</script>\n</head>\n<body  onkeydown='onAcceKey()'>\n<form name=frmMain id=frmMain method=post>"
                        "<input type=hidden name=currMode value='input'><br><table width=97%><TBODY><TR><TD class=t vAlign=center "
                        "BORDER-right:2px solid;><DIV align=center>T</DIV>\n</TD></TR><tr><td><table border=1px width='100%' border=0>\n<tr>\n"
                        "<td class=n width=25%  style='text-align:right' id='tdfn_b0'>b0<font color=red>*</font></td>\n<td width=25% >"
                        "<input type=text name='b0' value=''  onKeyUp='onEnter(frmMain,this,event)'rowIdx='1' tt='' ></td></tr>\n</table>"
                        "</td></tr></TBODY></table> <script language=javascript>x()</script>\n<p align=center><a href='javascript:onSave()' "
                        "id=a_save><img src='a\\b.gif' border=0>保存</a>&nbsp;&nbsp;</p></form>\n</body>\n</html>\n", true},
        {"a row begun in an open cell", "<table><tr><td colspan=4>明细&nbsp;<a href='x'>a</a><tr><td><table id=t><tbody>\n<tr><td>1</td></tr>\n"
                                        "</table><input type=hidden name=rowCount_3 value='5'></td></tr></table>", true},
        {"cells and rows left open", "<table><tr><td>1<td>2<tr><th>3</table><table><td>4</td></table>", true},
        {"table sections", "<table><thead><tr><td>h</thead><tbody><tr><td>b</td></tr></tbody><tfoot><tr><td>f</table>", true},
        {"white space and comments in a table", "<table>\n <!-- c --> <tr> <td>x</td> </tr>\n</table>", true},
        {"a script and a hidden input in a table", "<table><tr><script>s()</script><input type=HIDDEN name=h><td>x</td></tr></table>", true},
        {"options closing each other", "<select name=s><option value=1>a&nbsp;&nbsp;<option value=2 selected>b</option></select>", true},
        {"a formatting element closed by its cell", "<table><tr><td><font color=red><b>x</td><td>y</td></tr></table>", true},
        {"blocks closing a paragraph", "<p>a<div>b</div><p>c<ul><li-x></ul>", false},
        {"a paragraph closed by a block", "<p>a<div>b</div><p>c<hr><p>d<h2>e</h2><p>f<pre>\ng</pre>", true},
        {"a table in a paragraph without a doctype", "<p>a<table><tr><td>x</td></tr></table>b</p>", true},
        {"a table in a paragraph with a doctype", "<!DOCTYPE html><p>a<table><tr><td>x</td></tr></table>b", true},
        {"a paragraph end after its paragraph closed", "<!DOCTYPE html><p>a<table><tr><td>x</td></tr></table>b</p>", false},
        {"text areas and their line feed", "<textarea name=m>\nline &lt;1&gt;\n</textarea><textarea name=n>x</TEXTAREA>", true},
        {"attributes in every form", "<input NAME=a value=\"d&quot;q\" title='s&#39;t&#10;u' checked data-x=1&2 alt='&b &c'  onclick=\"if(a&&b)f()\""
                                     " name=dup class= x/><img src=x.gif/>", true},
        {"references in text", "a &lt;b&gt; &amp; &#20013;&#x6587; &copy; & ; &#x1F600;", true},
        {"no html, head or body", "<input name=a>text", true},
        {"head only", "<title>x</title>", true},
        {"white space before and after the body", "  \n<html>\n <head>\n</head>\n<body>x</body>\n</html>\n\n", true},
        {"a comment after the page", "<html><body>x</body></html><!-- end -->", true},
        {"an empty page", "", true},
        {"upper case tags", "<HTML><BODY><DIV ID=a><SPAN>x</SPAN></DIV></BODY></HTML>", true},
        {"a button and a label", "<form name=f><label>n</label><button type=button>b</button></form>", true},
        {"text put out of a table", "<p>a</p>b<table><tr>text &amp; more<td>x</td></tr>\n</table>", true},
        {"elements put out of a table", "<div><table><div id=m>x<a href=y>l</a><input name=i></div><tr><td>1</td></tr><img src=z>"
                                        "</span></table></div>",
         true},
        {"a menu after a cell", "<table><tr><td><img id=p></td>\n<script>s()</script><div id='idImageMenu'>\n\t<a>拍照</a>\n</div>\n"
                                "\t<input type=hidden name=ext value=''>\n<td>n</td></tr></table>",
         true},
        {"a menu ending its row", "<table><tr><td>1</td><div id=q><a href='javascript:f()'>全部</a><br></div>\n</tr><tr><td>2</td></tr></table>",
         true},
        {"a table put out of its own table", "<table><tr><div><table><tr><td>x</td></tr></table></div><td>y</td></tr></table>", false},
        {"misnested formatting", "<b>1<i>2</b>3</i>", false},
        {"a link in a link", "<a href=1>x<a href=2>y</a></a>", false},
        {"an unknown element", "<blink>x</blink>", false},
        {"lists", "<UL>\n\t<LI id=a onclick='f()'>a<LI>b<span>c</li><li><ol><li>d</ol></ul><p>e<li>f</li>", true},
        {"a reference without its semicolon", "a&nbsp b", false},
        {"a name beginning like a reference", "<a href='x?a=1&notify=2'>x</a>", false},
        {"an unknown reference", "a&hearts;b", false},
        {"a script holding a comment", "<script><!-- x() --></script>", false},
        {"stray end tags", "<div>x</span></div></div><script>s()</script>\n</script><p>y</h3></p><select><option>1</select></td>", true},
        {"a stray line break end", "<p>x</br></p>", false},
        {"a stray end of a formatting element", "<b>1<table><tr><td>2</b></td></tr></table></b>", true},
        {"a paragraph end without its start", "<div>x</p></div>", false},
        {"a processing instruction", "<?xml version='1.0'?><p>x</p>", false},
        {"another doctype", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><p>x</p>", false},
        {"a second form", "<form name=a><form name=b></form></form>", false},
        {"a table in a table row", "<table><tr><table><tr><td>x</td></tr></table></tr></table>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString page = QString::fromUtf8(c.page);
        DomDocument own, gumbo;
        // This must come before writePage, which does the reading.
        gumbo.setOwnReader(false);
        ASSERT_EQ(own.writePage(page), 1);
        ASSERT_EQ(gumbo.writePage(page), 1);
        // Without this check a page that the own reader started to decline would still pass,
        // because gumbo would build both trees.
        EXPECT_EQ(own.lastPageReadOwn(), c.own);
        EXPECT_FALSE(gumbo.lastPageReadOwn());
        // Standard strings let gtest print readable text when the trees differ.
        EXPECT_EQ(own.html().toStdString(), gumbo.html().toStdString());
        const QList<HtmlElem> a = own.elementsByTag(QStringLiteral("input")), b = gumbo.elementsByTag(QStringLiteral("input"));
        // The loop below uses one index for both lists, so unequal lengths have to stop the test
        // here.
        ASSERT_EQ(a.size(), b.size());
        // A null string means that there is no value and an empty one that the value is empty, as
        // in value=''. Comparing isNull keeps the two apart; "absent" covers an attribute that no
        // input has.
        for (qsizetype i = 0; i < a.size(); ++i)
            for (const char *attr : {"value", "name", "title", "absent", "class"})
                EXPECT_EQ(own.attribute(a[i], attr).isNull(), gumbo.attribute(b[i], attr).isNull()) << attr;
    }
    // Text right before a form's end stays in the form, where the browser keeps it (gumbo moves it
    // after the form).
    DomDocument d;
    // This page cannot go into the table above because the two readers differ on it. The expected
    // text also shows the head that was added and the attribute value put into double quotes.
    ASSERT_EQ(d.writePage(QStringLiteral("<body><form name=f><p>x</p>\n</form></body>")), 1);
    EXPECT_TRUE(d.lastPageReadOwn());
    EXPECT_EQ(d.html().toStdString(), "<html><head></head><body><form name=\"f\"><p>x</p>\n</form></body></html>");
}

TEST(HtmlEscape, TextAttributesAndScriptStrings)
{
    // Both kinds of quotes are escaped as well, so the result also fits between quotes.
    EXPECT_EQ(kp::html::escapeHtmlText("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
    // The line feed becomes &#10;, which keeps it as a character of the value.
    EXPECT_EQ(kp::html::escapeHtmlAttr("x'\ny"), "x&#39;&#10;y");
    // The quote and the backslash each get a backslash, and < becomes \x3C. The text </script> in
    // a string then cannot end the script element around it, while the script still sees the same
    // character.
    EXPECT_EQ(kp::html::escapeJsString("a'b\\</script>"), "a\\'b\\\\\\x3C/script>");
    // Escaped text written into a page reads back unchanged.
    DomDocument d;
    // Holds a script element, an ampersand, both quotes and characters outside ASCII, so a missing
    // escape would change either the text or the tree.
    const QString evil = QStringLiteral("公司<script>alert(1)</script>&'\"");
    // The value stands in single quotes, so an unescaped ' in the text would end it early.
    d.writePage("<html><body><font id='n'>" + kp::html::escapeHtmlText(evil) + "</font><input name='v' value='"
                + kp::html::escapeHtmlAttr(evil) + "'></body></html>");
    EXPECT_EQ(d.attribute(d.element("n"), "innerText"), evil);
    EXPECT_EQ(d.attribute(d.element("v"), "value"), evil);
    // The tags must have stayed text: no script element may come from the written string.
    EXPECT_TRUE(d.elementsByTag("script").isEmpty());
}

TEST(HtmlAddress, Commands)
{
    // The prefix about: counts in either case, and so does a bare word. Addresses with the http or
    // javascript scheme, a file path and empty text are not commands and are left to ordinary
    // handling.
    EXPECT_TRUE(kp::html::isCommandAddress("about:blankexit"));
    EXPECT_TRUE(kp::html::isCommandAddress("ABOUT:exit"));
    EXPECT_TRUE(kp::html::isCommandAddress("toggle"));
    EXPECT_FALSE(kp::html::isCommandAddress("http://x/"));
    EXPECT_FALSE(kp::html::isCommandAddress("javascript:f()"));
    EXPECT_FALSE(kp::html::isCommandAddress("/etc/passwd"));
    EXPECT_FALSE(kp::html::isCommandAddress(""));
}

} // namespace
