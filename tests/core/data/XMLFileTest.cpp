/*
 * Loads small XML documents into CXMLFile and checks attribute search, attribute reading and the
 * handling of parse errors. The search takes a start node, where a null node stands for the loaded
 * document's root, and a flag that decides whether it goes deeper than direct children. The last
 * test loads a good file and then broken input, and searches again to show that the first document
 * survived.
 */
#include "core/data/XMLFile.h"
#include "tests/common/MessageBoxScript.h"
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The id "y" occurs at two depths and "Y" once between them, so one search text separates
// recursion, document order and letter case.
const char *kDoc = R"(<root id="r">
  <a id="x" name="first">
    <b id="y" name="deep"/>
  </a>
  <c id="Y" name="upper"/>
  <d id="y" name="second"/>
</root>)";
} // namespace

TEST(XMLFile, FindNodeByAttr)
{
    CXMLFile xml;
    QDomNode found;
    EXPECT_EQ(xml.FindNodeByAttr(QDomNode(), "id", "r", 1, found), 0); // no document yet
    ASSERT_EQ(xml.LoadXml(kDoc), 1);
    QString name;

    // recursive: document order, the grandchild b comes before d
    ASSERT_EQ(xml.FindNodeByAttr(QDomNode(), "id", "y", 1, found), 1);
    EXPECT_EQ(GetElemAttr(found, "name", name), 1);
    EXPECT_EQ(name, "deep");
    // not recursive: direct children only
    ASSERT_EQ(xml.FindNodeByAttr(QDomNode(), "id", "y", 0, found), 1);
    GetNodeAttrText(name, found, "name");
    EXPECT_EQ(name, "second");
    // the start node itself
    ASSERT_EQ(xml.FindNodeByAttr(QDomNode(), "id", "r", 0, found), 1);
    EXPECT_EQ(found.nodeName(), "root");
    // letter case counts
    ASSERT_EQ(xml.FindNodeByAttr(QDomNode(), "id", "Y", 1, found), 1);
    GetElemAttr(found, "name", name);
    EXPECT_EQ(name, "upper");
    // The attribute's name is matched by case as well, and a failed search leaves a null node
    // although found held a node from the search before.
    EXPECT_EQ(xml.FindNodeByAttr(QDomNode(), "ID", "y", 1, found), 0);
    EXPECT_TRUE(found.isNull());
    EXPECT_EQ(xml.FindNodeByAttr(QDomNode(), "id", "nothing", 1, found), 0);
    // from a given start node, not recursive: b is a child of a
    QDomNode a;
    ASSERT_EQ(xml.FindNodeByAttr(QDomNode(), "id", "x", 0, a), 1);
    ASSERT_EQ(xml.FindNodeByAttr(a, "name", "deep", 0, found), 1);
    EXPECT_EQ(found.nodeName(), "b");
}

TEST(XMLFile, AttributeTexts)
{
    CXMLFile xml;
    ASSERT_EQ(xml.LoadXml(R"(<r k="v" e=""><!--c--></r>)"), 1);
    const QDomNode root = xml.m_pDoc->documentElement();
    // The junk shows that out is overwritten even when the attribute is missing. An empty
    // attribute returns 1 and a missing one 0, so the return value is what tells them apart.
    QString out = "junk";
    EXPECT_EQ(GetNodeAttrText(out, root, "k"), 1);
    EXPECT_EQ(out, "v");
    EXPECT_EQ(GetNodeAttrText(out, root, "e"), 1);
    EXPECT_EQ(out, "");
    out = "junk";
    EXPECT_EQ(GetNodeAttrText(out, root, "missing"), 0);
    EXPECT_TRUE(out.isEmpty());
    out = "junk";
    EXPECT_EQ(GetElemAttr(root.firstChild(), "k", out), 0); // a comment is no element
    EXPECT_TRUE(out.isEmpty());
}

TEST(XMLFile, ParseErrorShowsBoxAndKeepsDocument)
{
    QTemporaryDir tmp;
    const QString good = tmp.path() + "/good.xml", bad = tmp.path() + "/bad.xml";
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nav><item id=\"1\" t=\"工程\"/></nav>");
    }
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<nav>\n  <item id=\"1\">\n</nav>");
    }
    CXMLFile xml;
    ASSERT_EQ(LoadXmlDocFile(good, &xml.m_pDoc), 1);
    // Kept to compare addresses: a failed load must leave the same document object in place, not
    // an equal copy.
    QDomDocument *before = xml.m_pDoc;

    kp::test::MessageBoxScript boxes;
    boxes.answer(IDOK).answer(IDOK);
    EXPECT_EQ(LoadXmlDocFile(bad, &xml.m_pDoc), 0);
    ASSERT_EQ(boxes.count(), 1);
    const auto box = boxes.last();
    EXPECT_EQ(box.caption, "Error Loading XML");
    EXPECT_EQ(box.icon(), kp::win::MsgIcon::Warning);
    EXPECT_TRUE(QRegularExpression("^Error 0x[0-9A-F]{8} on line 3, position \\d+\r\nReason: .+").match(box.text).hasMatch())
        << box.text.toStdString();
    EXPECT_EQ(xml.m_pDoc, before);
    // LoadXml takes the second scripted answer for its own error box.
    EXPECT_EQ(xml.LoadXml("<a>"), 0);
    EXPECT_EQ(xml.m_pDoc, before);

    QDomNode found;
    ASSERT_EQ(xml.FindNodeByAttr(QDomNode(), "id", "1", 1, found), 1);
    QString t;
    GetElemAttr(found, "t", t);
    EXPECT_EQ(t, QStringLiteral("工程"));
}
