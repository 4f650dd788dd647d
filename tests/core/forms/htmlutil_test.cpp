/*
 * Checks the form helpers that read, change and focus page elements, the helpers for tags, URI
 * coding and byte lengths, and the ones that load, scale and draw images. The page tests share a
 * fixture document: a test first writes a small page into it, then compares what the helpers
 * return with what the document itself reports. The text and image tests work without a page. The
 * focus test also depends on global field definitions, which have to be allocated before a field
 * list is set and are freed at its end.
 */
#include "core/base/DataDefine.h"
#include "core/forms/HtmlUtil.h"
#include "platform/html/DomDocument.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kp::html::DomDocument;

namespace {

class HtmlUtilTest : public ::testing::Test
{
protected:
    // Replaces the page, so a test may call it again to start with no element focused. The head
    // defines CallCtrlEventMethod to give CallJScript a function it can find. A failed assertion
    // here leaves this method but not the calling test.
    void write(const QString &body)
    {
        ASSERT_EQ(d.writePage("<html><head><script>function CallCtrlEventMethod(n,e){}</script></head><body>"
                              + body + "</body></html>"),
                  1);
    }
    DomDocument d;
};

TEST_F(HtmlUtilTest, AttributesInnerHtmlAndExistence)
{
    // Two inputs share the name "two" on purpose: an ambiguous name has to behave like a missing
    // one for reading and for writing.
    write("<input name='a' value='1'><input name='two'><input name='two'><div id='box'>x<b>y</b></div>");
    EXPECT_TRUE(HtmlElemExists("a", &d));
    EXPECT_FALSE(HtmlElemExists("two", &d));   // several: missing
    EXPECT_EQ(GetHtmlElemAttr("a", &d, "value"), "1");
    EXPECT_EQ(GetHtmlElemAttr("a", &d, "nothing"), "");
    // A missing element and a missing attribute both read as an empty string, so a caller who has
    // to tell them apart needs HtmlElemExists.
    EXPECT_EQ(GetHtmlElemAttr("missing", &d, "value"), "");
    EXPECT_EQ(GetHtmlElemInnerHtml("box", &d), "x<b>y</b>");
    EXPECT_EQ(GetHtmlElemInnerHtml("missing", &d), "");
    // The page gives "a" no oldValue, so this also shows that setting an attribute creates it.
    EXPECT_TRUE(SetHtmlElemAttr("a", &d, "oldValue", "7"));
    EXPECT_EQ(GetHtmlElemAttr("a", &d, "oldValue"), "7");
    EXPECT_FALSE(SetHtmlElemAttr("two", &d, "value", "x"));
    EXPECT_FALSE(SetHtmlElemAttr("a", nullptr, "value", "x"));
    EXPECT_TRUE(SetHtmlElemAttr("BODY", &d, "scroll", "no"));   // "body" is the document body
    EXPECT_EQ(d.attribute(d.body(), "scroll"), "no");
    // The special name reaches the body for setting an attribute, but it does not count as an
    // existing named element.
    EXPECT_FALSE(HtmlElemExists("body", &d));
}

TEST_F(HtmlUtilTest, ExtAttrPairs)
{
    write("<input name='a' kpExtAttr='|hasFK=false|x=1|'><input name='b' kpExtAttr='|hasFK=false'>"
          "<input name='c'>");
    // The result is false just for "b", whose list lacks the closing bar. An unknown key, an
    // absent attribute and a missing element give true with an empty value, so true does not mean
    // that the key was found.
    struct Case { const char *name, *key, *value; bool result; } cases[] = {
        {"a", "hasFK", "false", true}, {"a", "x", "1", true}, {"a", "none", "", true},
        {"b", "hasFK", "", false},     {"c", "hasFK", "", true}, {"missing", "hasFK", "", true},
    };
    for (const Case &c : cases) {
        // Starting from "junk" shows that the output is overwritten even when there is nothing to
        // return.
        QString v = "junk";
        EXPECT_EQ(GetHtmlElemExtAttr(&d, c.name, c.key, v), c.result) << c.name << " " << c.key;
        EXPECT_EQ(v, c.value) << c.name << " " << c.key;
    }
}

TEST_F(HtmlUtilTest, InsertCellsFromHtml)
{
    write("<table id='t'><tr id='r'></tr><tr id='r2'></tr><tr id='r3'></tr></table>");
    const HtmlElem row = d.element("r");
    ASSERT_TRUE(InsertCellsFromHtml("<td align=center>1</td><input type=hidden><td>x</td>", &d, row));
    QList<HtmlElem> cells = d.childElements(row);
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(d.innerHtml(cells[0]), "1");
    EXPECT_EQ(d.attribute(cells[0], "align"), "center");
    // The hidden input stood behind the first cell's end tag. It is held back and lands in the
    // second cell, after that cell's own "x".
    EXPECT_EQ(d.innerHtml(cells[1]), "x<input type=\"hidden\">");

    // Attributes of the tag, class as the class name; "valign" is not "align"; trailing text of later cells.
    const HtmlElem r2 = d.element("r2");
    // Quoted and unquoted attribute values are mixed here. The markup behind the second and third
    // cells stays with those cells, and the closing row tag does not show up in the last one.
    ASSERT_TRUE(InsertCellsFromHtml("<td class='tdDTFieldName' valign=top width=20%>1</td>\n<td colspan=2>a</td>"
                                    "<script>var z;</script>\n<td>b</td><input name='h_0'></tr>",
                                    &d, r2));
    cells = d.childElements(r2);
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(d.attribute(cells[0], "className"), "tdDTFieldName");
    EXPECT_EQ(d.attribute(cells[0], "valign"), "top");
    EXPECT_EQ(d.attribute(cells[0], "align"), "");
    EXPECT_EQ(d.attribute(cells[0], "width"), "20%");
    EXPECT_EQ(d.attribute(cells[1], "colspan"), "2");
    EXPECT_EQ(d.innerHtml(cells[1]), "a<script>var z;</script>\n");
    EXPECT_EQ(d.innerHtml(cells[2]), "b<input name=\"h_0\">");

    // An empty second cell drops the text held back from the first.
    const HtmlElem r3 = d.element("r3");
    ASSERT_TRUE(InsertCellsFromHtml("<td>1</td><input name='held'><td></td>", &d, r3));
    cells = d.childElements(r3);
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(d.innerHtml(cells[1]), "");
    EXPECT_FALSE(HtmlElemExists("held", &d));

    // No row to insert into.
    EXPECT_FALSE(InsertCellsFromHtml("<td>1</td>", &d, d.element("t") + 1000));
    // Text without any cell is not a failure; the call before this one fails because its row does
    // not exist.
    EXPECT_TRUE(InsertCellsFromHtml("no cells", &d, row));
}

TEST_F(HtmlUtilTest, PagePositionAndFocus)
{
    write("<div id='outer'><input name='a' onfocus='1'><input name='b'></div>");
    kp::html::HtmlElemMetrics outer, inner;
    outer.offsetLeft = 100;
    outer.offsetTop = 50;
    outer.scrollTop = 20;
    inner.offsetLeft = 7;
    inner.offsetTop = 9;
    inner.scrollLeft = 2;
    // The parent link makes the helper go on from the input to "outer" and add that element's
    // offsets too.
    inner.offsetParent = d.element("outer");
    d.setMetrics(d.element("outer"), outer);
    d.setMetrics(d.element("a"), inner);
    int x = 0, y = 0;
    ASSERT_TRUE(GetHtmlElemPagePos(&d, 0, "a", x, y));
    // Offsets are added and scroll positions subtracted along the parents: x is 7 - 2 + 100 = 105
    // and y is 9 + 50 - 20 = 39.
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 39);
    EXPECT_FALSE(GetHtmlElemPagePos(&d, 0, "missing", x, y));

    EXPECT_TRUE(FocusHtmlElem("a", &d));
    EXPECT_EQ(d.focusedElement(), d.element("a"));
    EXPECT_FALSE(FocusHtmlElem("b", &d));   // no onfocus handler
    EXPECT_EQ(d.focusedElement(), d.element("a"));
}

// Field list: name, keyType, inputCtrl, dataType.
void setFields(int doIdx, const QList<QStringList> &defs)
{
    // The fields lie in one array and are also chained through next, with null ending the chain. A
    // list needs at least one row, as an empty one would hand over a pointer to no field, and the
    // key type text must not be empty because its first character is taken.
    auto *arr = new _st_adbdd_field_[defs.size()];
    for (int i = 0; i < defs.size(); ++i) {
        arr[i].fldName = defs[i][0];
        arr[i].keyType = defs[i][1].at(0);
        arr[i].inputCtrl = defs[i][2];
        arr[i].dataType = defs[i][3];
        arr[i].next = i + 1 < defs.size() ? &arr[i + 1] : nullptr;
    }
    KP_SetDOFields(quint32(doIdx), arr);
}

TEST_F(HtmlUtilTest, FocusFirstInput)
{
    // The definitions have to exist before setFields is called. Indexes 1 to 4 get lists below, 0
    // stays without one, and 99 lies far beyond the five asked for.
    KP_AllocDODefines(5);
    // All the inputs carry an onfocus handler because FocusHtmlElem refuses a control without one.
    const QString inputs = "<input name='billNo' onfocus='1'><input name='name' onfocus='1'>"
                           "<input name='qty_0' onfocus='1'><input name='memo' onfocus='1'>";
    write(inputs);
    // A bill: key of kind '2', then hidden and print-only fields, then the inputs.
    setFields(1, {{"billNo", "2", "text", "varchar"}, {"hid", "0", "hidden", "varchar"},
                  {"po", "0", "text", "printOnly"}, {"name", "0", "text", "varchar"},
                  {"memo", "0", "text", "varchar"}});
    // Going down the list, billNo is a key, hid is hidden and po is for printing, which leaves
    // name as the first field to take.
    FocusFirstInput(&d, 1, 1);
    EXPECT_EQ(d.focusedElement(), d.element("name"));   // the key is passed over
    write(inputs);
    FocusFirstInput(&d, 1, 0);
    EXPECT_EQ(d.focusedElement(), d.element("name"));   // kind '2' is not taken
    // An auto-numbered key: the first eligible field is taken even with the flag.
    setFields(2, {{"id", "1", "text", "int"}, {"billNo", "0", "text", "varchar"}, {"memo", "0", "text", "varchar"}});
    write(inputs);
    // Passing over the first eligible field because of the flag would end on memo; billNo shows
    // that the flag does not do that here.
    FocusFirstInput(&d, 2, 1);
    EXPECT_EQ(d.focusedElement(), d.element("billNo"));
    // The batch table's first row when the plain name is not on the page.
    setFields(3, {{"qty", "0", "text", "int"}});
    write(inputs);
    FocusFirstInput(&d, 3, 0);
    EXPECT_EQ(d.focusedElement(), d.element("qty_0"));
    // No eligible field, no list: nothing.
    setFields(4, {{"id", "1", "text", "int"}, {"h", "0", "inpHdn", "int"}});
    write(inputs);
    FocusFirstInput(&d, 4, 0);
    FocusFirstInput(&d, 0, 0);
    FocusFirstInput(&d, 99, 0);
    // The last write left nothing focused, so 0 means that none of the three calls moved the
    // focus: list 4 holds just an auto-numbered key and a hidden control, and the other two
    // indexes have no list.
    EXPECT_EQ(d.focusedElement(), 0);
    KP_FreeDODefines();
}

TEST_F(HtmlUtilTest, CallJScript)
{
    write("<input name='a'>");
    QVariant r;
    EXPECT_TRUE(CHtmlUtil::CallJScript(&d, "CallCtrlEventMethod", {"a", "onchange"}, &r));
    EXPECT_FALSE(CHtmlUtil::CallJScript(&d, "notThere", {}));
    // The failed call to "notThere" is in the log as well, so the log counts attempts and not
    // successes.
    ASSERT_EQ(d.scriptCalls().size(), 2);
    EXPECT_EQ(d.scriptCalls()[0].args, QStringList({"a", "onchange"}));
    // A document that was never written has no script to call, and neither has a null document;
    // both give false.
    DomDocument blank;
    EXPECT_FALSE(CHtmlUtil::CallJScript(&blank, "CallCtrlEventMethod", {}));
    EXPECT_FALSE(CHtmlUtil::CallJScript(nullptr, "CallCtrlEventMethod", {}));
}

TEST(HtmlText, StripTagsAndUriCoding)
{
    // A "<" with nothing after it stays, while an unclosed tag loses just its bracket: "a<b"
    // becomes "ab".
    struct { const char *in, *out; } strip[] = {{"a<b>c", "ac"}, {"a<", "a<"}, {"a<b", "ab"}, {"abc", "abc"},
                                                {"<p>x</p><br>", "x"}, {"", ""}};
    for (const auto &c : strip) {
        QString out;
        StripHtmlTags(QString::fromUtf8(c.in), out);
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.in;
    }
    QString s = "a%20b";
    // The percent sign is encoded too, so text that already looks encoded is encoded once more.
    // Encode a text exactly once for each time it will be decoded.
    EncodeURIText(s);
    EXPECT_EQ(s, "a%2520b");
    // The second text contains literal escapes. It survives only if decoding handles each escape
    // once: "%253F" has to become "%3F" and not "?".
    for (QString t : {QString("a b?c&d/e+f#g=h_i.j|k@l%m"), QString("%3F%25%2F中文"), QString("%"), QString()}) {
        QString e = t;
        EncodeURIText(e);
        EXPECT_FALSE(e.contains(' '));
        DecodeURIText(e);
        EXPECT_EQ(e, t);
    }
    // The page-side coding leaves "/" alone; decoding takes both forms.
    QString pageSide = "a/b%2Fc";
    DecodeURIText(pageSide);
    EXPECT_EQ(pageSide, "a/b/c");
    const QString js = BuildBaseEncodeURIJs();
    // The script text is compared with its line breaks and tabs, so a change of layout in the
    // builder fails here as well.
    EXPECT_TRUE(js.startsWith("function KPbaseEncodeURI(uri){\n\n\tvar strURI;\n\tstrURI = uri\n"));
    EXPECT_TRUE(js.contains("\tstrURI = strURI.replace(/\\?/g,'%3F' );\n"));
    EXPECT_TRUE(js.endsWith("\treturn strURI;\n\t\n\t}\n"));
    EXPECT_FALSE(js.contains("%2F"));
}

TEST(HtmlText, GbByteLengths)
{
    EXPECT_EQ(GetGBByteLen(QString::fromUtf8("中a")), 3);
    EXPECT_EQ(GetGBByteLen(""), 0);
    EXPECT_EQ(GetCharIdxForByteLen(QString::fromUtf8("ab中"), 0, 2), 2);
    // One byte ends inside the two-byte character. No character boundary matches, and the result
    // is the end of the text, index 2.
    EXPECT_EQ(GetCharIdxForByteLen(QString::fromUtf8("中a"), 0, 1), 2);
    EXPECT_EQ(GetCharIdxForByteLen(QString::fromUtf8("ab中"), 0, 100), 3);
    // Counting starts at index 2: the Chinese character takes two bytes and "c" one, which makes 3
    // and gives index 4.
    EXPECT_EQ(GetCharIdxForByteLen(QString::fromUtf8("ab中cd"), 2, 3), 4);
}

TEST(HtmlImage, LoadScaleAndFit)
{
    QTemporaryDir dir;
    // The folder name has a space so that the URL form below has something to decode.
    const QString file = dir.path() + "/a b/x.png";
    QDir().mkpath(dir.path() + "/a b");
    QImage src(200, 100, QImage::Format_RGB32);
    src.fill(Qt::blue);
    ASSERT_TRUE(src.save(file));

    // An empty path gives null. With 1 as the second argument a plain drive path gives null too,
    // as a file URL is expected then.
    EXPECT_EQ(LoadImageFromPath("", 0), nullptr);
    EXPECT_EQ(LoadImageFromPath("C:/x.jpg", 1), nullptr);
    // The leading slash is cut off because the prefix already ends in one. The caller owns the
    // returned image, hence the unique_ptr.
    std::unique_ptr<QImage> viaUrl(LoadImageFromPath("file:///" + QString(file).mid(1).replace(" ", "%20"), 1));
    ASSERT_TRUE(viaUrl);
    EXPECT_EQ(viaUrl->width(), 200);
    std::unique_ptr<QImage> missing(LoadImageFromPath(dir.path() + "/none.png", 0));
    ASSERT_TRUE(missing);   // an image without size
    EXPECT_EQ(missing->width(), 0);

    _stImgScale sc;
    EXPECT_FALSE(GetImageScale(10, 0, viaUrl.get(), sc));
    EXPECT_FALSE(GetImageScale(10, 10, nullptr, sc));
    ASSERT_TRUE(GetImageScale(100, 100, viaUrl.get(), sc));
    // The scale is image size over box size: 200 / 100 = 2 across and 100 / 100 = 1 down.
    EXPECT_FLOAT_EQ(sc.fScaleX, 2.0f);
    EXPECT_FLOAT_EQ(sc.fScaleY, 1.0f);

    QSize size;
    ASSERT_TRUE(GetImageFitSize(file, size, 100, 100));
    // The larger scale, 2, is applied to both directions, so 200 x 100 becomes 100 x 50 and keeps
    // its proportions.
    EXPECT_EQ(size, QSize(100, 50));
    EXPECT_FALSE(GetImageFitSize(file, size, 0, 100));
    EXPECT_FALSE(GetImageFitSize(dir.path() + "/none.png", size, 100, 100));
    // After the failed load the size is zero and no longer the 100 x 50 of the earlier success.
    EXPECT_EQ(size, QSize(0, 0));

    // Drawn centred along the free direction; nothing for an empty box.
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    EXPECT_FALSE(DrawImageFit(&p, 0, 0, 0, 100, 1, viaUrl.get()));
    EXPECT_FALSE(DrawImageFit(&p, 0, 0, 100, 100, 1, missing.get()));
    EXPECT_TRUE(DrawImageFit(&p, 0, 0, 100, 100, 1, viaUrl.get()));
    p.end();
    // The drawn image is 100 x 50 and leaves 25 rows free above and below, so rows 10 and 90 stay
    // white and row 50 is blue.
    EXPECT_EQ(canvas.pixelColor(50, 10), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(50, 90), QColor(Qt::white));
}

} // namespace
