/*
 * Exercises CXmlDocument and its node, list and attribute map classes: loading from text, file and
 * HTTPS, XPath selection, editing, and saving in the declared encoding. Texts pass through the API
 * in the framework's own encoding or as UTF-16, while files keep the encoding that they declare.
 * Nodes are handles into a shared tree, so an edit through one shows in the document, and a node
 * stays readable after its removal or after the document is closed. Calls answer 0 on success and
 * -1 on failure.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Xml/XmlDocument.h"
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/PeerVerification.h"
#include "BaseLib/Xml/XmlNode.h"
#include "tests/BaseLib/Core/HttpsTestServer.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A client-loader configuration as it stands on disk: declared and written in GBK.
const char kConfiguration[] = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
                              "<config>\r\n"
                              "  <server url=\"http://127.0.0.1/app\"/>\r\n"
                              "  <modules>\r\n"
                              "    <module name=\"阅读器\" version=\"1.0.2\" path=\"reader\"/>\r\n"
                              "    <module name=\"更新\" version=\"2.1\" path=\"update\"/>\r\n"
                              "  </modules>\r\n"
                              "</config>\r\n";

// What Save must write after the edits: line feeds alone, one tab per level, a space before the
// closing slash, the new version of the second module and the added third one.
const char kEditedConfiguration[] = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                                    "<config>\n"
                                    "\t<server url=\"http://127.0.0.1/app\" />\n"
                                    "\t<modules>\n"
                                    "\t\t<module name=\"阅读器\" version=\"1.0.2\" path=\"reader\" />\n"
                                    "\t\t<module name=\"更新\" version=\"2.2\" path=\"update\" />\n"
                                    "\t\t<module name=\"词典\" version=\"1.0\" />\n"
                                    "\t</modules>\n"
                                    "</config>\n";

class XmlDocumentTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        // The dictionary must exist before parameter sections are built, and the classes must be
        // registered before the HTTPS test creates an object by class name.
        InitExtendDataDictionary();
        RegisterAllClasses();
    }
    void TearDown() override
    {
        // The authority file is a setting outside the document objects. It is cleared here so that
        // the next test does not inherit trust in this test's server.
        SetTrustedAuthorityFile(std::string());
        IsolatedTest::TearDown();
    }

    std::string Xml(CXmlDocument &document)
    {
        std::string text;
        document.GetXml(text);
        return text;
    }
};

TEST_F(XmlDocumentTest, ConfigurationIsEditedAndSavedInItsEncoding)
{
    const std::string path = WorkPath("config.xml");
    // The bytes go to disk as they stand in this source, which is what makes the file match its
    // GBK declaration.
    ASSERT_TRUE(testsupport::WriteFileBytes(path, kConfiguration));
    CXmlDocument document;
    ASSERT_EQ(document.Load(path), 0);

    CXmlNodeList modules;
    ASSERT_EQ(document.SelectNodes("/config/modules/module", modules), 0);
    std::int32_t count = 0;
    EXPECT_EQ(modules.GetLength(count), 0);
    EXPECT_EQ(count, 2);
    CXmlNode second;
    ASSERT_EQ(modules.GetItem(1, second), 0);
    std::string name;
    EXPECT_EQ(second.GetAttribute("name", name), 0);
    EXPECT_EQ(name, "更新");
    // The UTF-16 overload must give the same name as the narrow one, so the conversion from the
    // framework's encoding is checked too.
    std::u16string wideName;
    EXPECT_EQ(second.GetAttribute("name", wideName), 0);
    EXPECT_EQ(wideName, u"更新");
    // The node came out of a list, yet the change reaches the document, as the saved file shows.
    EXPECT_EQ(second.SetAttribute("version", "2.2"), 0);

    CXmlNode list;
    ASSERT_EQ(document.SelectSingleNode("//modules", list), 0);
    CXmlNode added;
    // Creates the element and attaches it as the last child in one step; added then refers to the
    // element in the tree.
    ASSERT_EQ(list.AppendChildElement("module", added), 0);
    EXPECT_EQ(added.SetAttribute("name", "词典"), 0);
    EXPECT_EQ(added.SetAttribute("version", "1.0"), 0);

    CXmlElement root;
    ASSERT_EQ(document.GetDocumentElement(root), 0);
    EXPECT_EQ(root.GetNodeName(name), 0);
    EXPECT_EQ(name, "config");

    ASSERT_EQ(document.Save(path), 0);
    // Compared byte for byte, so indentation, line ends and encoding all count.
    EXPECT_EQ(testsupport::ReadFileBytes(path), kEditedConfiguration);

    // The saved file reads back with the same texts.
    CXmlDocument again;
    ASSERT_EQ(again.Load(path), 0);
    CXmlNode dictionary;
    ASSERT_EQ(again.SelectSingleNode("//module[@name='词典']", dictionary), 0);
    EXPECT_EQ(dictionary.GetAttribute("version", name), 0);
    EXPECT_EQ(name, "1.0");
}

TEST_F(XmlDocumentTest, DocumentsKeepTheirDeclaredEncoding)
{
    CXmlDocument document;
    // The text is in the framework's encoding although it declares UTF-8. The declaration matters
    // only for Save, which writes the first character as E4 B8 AD.
    ASSERT_EQ(document.LoadXml("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b=\"中文\">正文</a>"), 0);
    const std::string path = WorkPath("utf8.xml");
    ASSERT_EQ(document.Save(path), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"\xE4\xB8\xAD\xE6\x96\x87\">"
              "\xE6\xAD\xA3\xE6\x96\x87</a>\n");
    CXmlDocument reread;
    ASSERT_EQ(reread.Load(path), 0);
    // The text of a document names no encoding: it is the framework's own.
    EXPECT_EQ(Xml(reread), "<?xml version=\"1.0\"?><a b=\"中文\">正文</a>");

    // A GBK file whose bytes are not GBK is refused.
    ASSERT_TRUE(
        testsupport::WriteFileBytes(WorkPath("bad.xml"), "<?xml version=\"1.0\" encoding=\"gb2312\"?><a>\x81</a>"));
    // The byte 0x81 opens a two-byte GBK character, but the next byte is '<' (0x3C), below the
    // lowest valid second byte 0x40. The load fails, and the document read before stays in place.
    EXPECT_EQ(reread.Load(WorkPath("bad.xml")), -1);
    EXPECT_EQ(Xml(reread), "<?xml version=\"1.0\"?><a b=\"中文\">正文</a>");
}

TEST_F(XmlDocumentTest, MalformedTextKeepsTheEarlierDocument)
{
    CXmlDocument document;
    std::string empty = "x";
    // A document that has loaded nothing answers -1 and clears the output.
    EXPECT_EQ(document.GetXml(empty), -1);
    EXPECT_EQ(empty, "");
    ASSERT_EQ(document.LoadXml("<a><b>x</b></a>"), 0);
    // Unclosed markup, empty text and a missing file each fail without touching the tree loaded
    // above.
    EXPECT_EQ(document.LoadXml("<a><b></a>"), -1);
    EXPECT_EQ(document.LoadXml(""), -1);
    EXPECT_EQ(document.Load(WorkPath("missing.xml")), -1);
    EXPECT_EQ(Xml(document), "<a><b>x</b></a>");
}

TEST_F(XmlDocumentTest, ExternalEntitiesAndOtherSchemesAreNeverRead)
{
    const std::string secret = WorkPath("secret.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(secret, "top secret"));
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + secret + "\">]><a>&s;</a>";
    CXmlDocument document;
    // The declaration of the entity does not make the load fail; the content of the file it names
    // just does not show up in the document.
    ASSERT_EQ(document.LoadXml(text), 0);
    EXPECT_EQ(Xml(document).find("top secret"), std::string::npos);

    const std::string local = WorkPath("local.xml");
    ASSERT_TRUE(testsupport::WriteFileBytes(local, "<a/>"));
    // The file exists and is well formed, so the refusal comes from the scheme in the address and
    // not from the content.
    EXPECT_EQ(document.Load("file://" + local), -1);
    EXPECT_EQ(document.Load("ftp://127.0.0.1/a.xml"), -1);
}

TEST_F(XmlDocumentTest, NodeOperationsAnswerAsTheDomDoes)
{
    CXmlDocument document;
    ASSERT_EQ(document.LoadXml("<r a=\"1\"><e>text<!--c--></e><f/></r>"), 0);
    CXmlNode element;
    ASSERT_EQ(document.SelectSingleNode("/r/e", element), 0);
    std::string text = "x";
    // An element has no value of its own in the DOM. The call still succeeds and empties the
    // output, where a missing attribute answers -1.
    EXPECT_EQ(element.GetNodeValue(text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(element.GetAttribute("missing", text), -1);
    EXPECT_EQ(text, "");

    CXmlNode textNode;
    ASSERT_EQ(element.GetFirstChild(textNode), 0);
    std::int32_t type = 0;
    EXPECT_EQ(textNode.GetNodeType(type), 0);
    // Node types carry the DOM numbers: 3 is text here, and further down 9 is the document and 2
    // an attribute.
    EXPECT_EQ(type, 3);
    // Only elements carry attributes, so reading or setting one on a text or comment node fails.
    EXPECT_EQ(textNode.GetAttribute("a", text), -1);
    EXPECT_EQ(textNode.SetAttribute("a", "1"), -1);
    CXmlNode comment;
    ASSERT_EQ(textNode.GetNextSibling(comment), 0);
    EXPECT_EQ(comment.SetAttribute("a", "1"), -1);
    EXPECT_EQ(comment.GetNodeName(text), 0);
    EXPECT_EQ(text, "#comment");

    CXmlNode none;
    EXPECT_EQ(document.SelectSingleNode("/r/zz", none), -1);
    EXPECT_TRUE(none.IsEmpty());
    // A malformed XPath expression answers -1, just like a valid one that finds nothing.
    EXPECT_EQ(document.SelectSingleNode("/r[", none), -1);

    // The root element's parent is the document; the document has none and the out node stays.
    CXmlNode root;
    ASSERT_EQ(document.SelectSingleNode("/r", root), 0);
    CXmlNode parent;
    ASSERT_EQ(root.GetParentNode(parent), 0);
    EXPECT_EQ(parent.GetNodeType(type), 0);
    EXPECT_EQ(type, 9);
    CXmlNode kept;
    ASSERT_EQ(document.SelectSingleNode("/r/f", kept), 0);
    // The out node already refers to f and must still do so after the failed call.
    EXPECT_EQ(parent.GetParentNode(kept), -1);
    EXPECT_EQ(kept.GetNodeName(text), 0);
    EXPECT_EQ(text, "f");

    // Attributes are nodes too.
    CXmlNamedNodeMap attributes;
    ASSERT_EQ(root.GetAttributes(attributes), 0);
    CXmlNode attribute;
    ASSERT_EQ(attributes.GetNamedItem("a", attribute), 0);
    EXPECT_EQ(attribute.GetText(text), 0);
    EXPECT_EQ(text, "1");
    EXPECT_EQ(attribute.GetNodeType(type), 0);
    EXPECT_EQ(type, 2);
}

TEST_F(XmlDocumentTest, RemovedAndReplacedNodesStayUsable)
{
    CXmlDocument document;
    ASSERT_EQ(document.LoadXml("<r><a x=\"1\"><b>in</b></a><c/></r>"), 0);
    // All of these handles are taken before the tree is changed, so the checks below show what
    // happens to a handle whose node is moved or cut out.
    CXmlNode root, a, b, c, attribute;
    ASSERT_EQ(document.SelectSingleNode("/r", root), 0);
    ASSERT_EQ(document.SelectSingleNode("/r/a", a), 0);
    ASSERT_EQ(document.SelectSingleNode("/r/a/b", b), 0);
    ASSERT_EQ(document.SelectSingleNode("/r/c", c), 0);
    ASSERT_EQ(document.SelectSingleNode("/r/a/@x", attribute), 0);
    CXmlNodeList list;
    ASSERT_EQ(document.SelectNodes("//b", list), 0);

    // Takes out the whole subtree of a. Its child b, its attribute and the list made earlier still
    // reach their nodes, but a no longer has a parent.
    ASSERT_EQ(root.RemoveChild(a), 0);
    EXPECT_EQ(Xml(document), "<r><c/></r>");
    std::string text;
    EXPECT_EQ(b.GetText(text), 0);
    EXPECT_EQ(text, "in");
    EXPECT_EQ(attribute.GetText(text), 0);
    EXPECT_EQ(text, "1");
    CXmlNode listed;
    ASSERT_EQ(list.GetItem(0, listed), 0);
    EXPECT_EQ(listed.GetXml(text), 0);
    EXPECT_EQ(text, "<b>in</b>");
    CXmlNode detachedParent;
    EXPECT_EQ(a.GetParentNode(detachedParent), -1);

    // Back into the tree, before c.
    ASSERT_EQ(root.InsertBefore(a, c), 0);
    EXPECT_EQ(Xml(document), "<r><a x=\"1\"><b>in</b></a><c/></r>");
    EXPECT_EQ(b.SetText("out"), 0);
    EXPECT_EQ(Xml(document), "<r><a x=\"1\"><b>out</b></a><c/></r>");

    // Text replaces the children, which stay readable.
    ASSERT_EQ(a.SetText("plain"), 0);
    EXPECT_EQ(Xml(document), "<r><a x=\"1\">plain</a><c/></r>");
    EXPECT_EQ(b.GetXml(text), 0);
    EXPECT_EQ(text, "<b>out</b>");
    // A node cannot go inside itself, nor a second element under the document.
    EXPECT_EQ(a.AppendChild(root), -1);
    CXmlNode extra;
    ASSERT_EQ(document.CreateElement("x", extra), 0);
    CXmlNode documentNode;
    ASSERT_EQ(root.GetParentNode(documentNode), 0);
    // A document holds a single root element, and r already takes that place.
    EXPECT_EQ(documentNode.AppendChild(extra), -1);

    CXmlNode copy;
    // With 1 the copy includes attributes and children. It is a separate node, so appending it
    // under c leaves the original a where it is.
    ASSERT_EQ(a.CloneNode(1, copy), 0);
    ASSERT_EQ(c.AppendChild(copy), 0);
    CXmlNode cdata;
    // A CDATA section is written as it is, so the angle brackets are not escaped as they would be
    // in a text node.
    ASSERT_EQ(c.AppendCDATASection(u"数据<>", cdata), 0);
    EXPECT_EQ(Xml(document), "<r><a x=\"1\">plain</a><c><a x=\"1\">plain</a><![CDATA[数据<>]]></c></r>");
}

TEST_F(XmlDocumentTest, DocumentsLoadFromAnHttpsAddress)
{
    // The body is given as GBK bytes: D6 D0 is the one character that the attribute must show
    // after loading.
    coretest::HttpsTestServer server(WorkFolder() / "tls",
                                     "<?xml version=\"1.0\" encoding=\"GBK\"?><m v=\"\xD6\xD0\"/>");
    ASSERT_TRUE(server.Started());
    const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/config.xml";

    // The test authority is not trusted until the setting names it.
    CXmlDocument document;
    EXPECT_EQ(document.Load(url), -1);
    SetTrustedAuthorityFile(server.AuthorityFile());
    // The same document object succeeds now, so the setting takes effect on the next load without
    // a new object.
    ASSERT_EQ(document.Load(url), 0);
    CXmlNode node;
    ASSERT_EQ(document.SelectSingleNode("/m", node), 0);
    std::string value;
    EXPECT_EQ(node.GetAttribute("v", value), 0);
    EXPECT_EQ(value, "中");
    EXPECT_GE(server.RequestCount(), 1);

    // The script method, created by class name.
    auto object = AdoptRef(CreateObjectByClassName("xmlDocument"));
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->IsKindOf("xmlDocument"));
    auto parameters = MakeRef<CExtendDataSection>();
    parameters->SetID(DataItem::RootSection);
    // Without a URL parameter the method fails before any load and leaves a message on the object.
    EXPECT_EQ(object->InvokeMethod(nullptr, "LoadFromURL", parameters.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(object->GetErrorMessage(), "从URL装载XML文档必须提供URL参数");
    // A parameter is a section 85015 with a section 85010 inside, and the address is the value of
    // the inner one.
    parameters->AddSection(85015)->AddSection(85010)->SetString(DataItem::fieldValue, url);
    // The method name is spelled in lower case this time: method names are found without regard to
    // case.
    EXPECT_EQ(object->InvokeMethod(nullptr, "loadfromurl", parameters.Get(), nullptr, nullptr, 0, nullptr), 0);
    std::string text;
    static_cast<CXmlDocument *>(object.Get())->GetXml(text);
    EXPECT_EQ(text, "<?xml version=\"1.0\"?><m v=\"中\"/>");
}

TEST_F(XmlDocumentTest, DocumentsAreBuiltNodeByNode)
{
    CXmlDocument document;
    ASSERT_EQ(document.LoadXml("<r><a><b/></a><b/><c>1</c></r>"), 0);
    CXmlNodeList list;
    ASSERT_EQ(document.GetElementsByTagName("b", list), 0);
    std::int32_t count = 0;
    list.GetLength(count);
    EXPECT_EQ(count, 2);
    // The star matches every element, the root included: r, a, the b inside a, the b beside it,
    // and c make 5. The list held two entries before and is refilled, not extended.
    ASSERT_EQ(document.GetElementsByTagName("*", list), 0);
    list.GetLength(count);
    EXPECT_EQ(count, 5);
    CXmlNode outside;
    // Valid indexes run from 0 to 4, so 5 is the first one outside.
    EXPECT_EQ(list.GetItem(5, outside), -1);
    EXPECT_EQ(list.GetItem(-1, outside), -1);

    CXmlNode root;
    ASSERT_EQ(document.SelectSingleNode("/r", root), 0);
    CXmlNodeList children;
    ASSERT_EQ(root.GetChildNodes(children), 0);
    children.GetLength(count);
    // Only direct children count, so the b inside a is left out.
    EXPECT_EQ(count, 3);

    CXmlNode comment, instruction, text;
    // Types follow the DOM numbers: 8 makes a comment, 7 a processing instruction with the given
    // name as its target, 3 a text. The nodes stay outside the tree until they are appended.
    ASSERT_EQ(document.CreateNode(8, "", comment), 0);
    EXPECT_EQ(comment.SetNodeValue("note"), 0);
    ASSERT_EQ(document.CreateNode(7, "app", instruction), 0);
    EXPECT_EQ(instruction.SetNodeValue("run=1"), 0);
    ASSERT_EQ(document.CreateNode(3, "", text), 0);
    EXPECT_EQ(text.SetText(u"文字&"), 0);
    CXmlNode invalid;
    // A space is not allowed in an XML name. CreateNode also refuses type 2, an attribute, in the
    // next check.
    EXPECT_EQ(document.CreateElement("a b", invalid), -1);
    EXPECT_EQ(document.CreateNode(2, "attr", invalid), -1);
    EXPECT_EQ(root.AppendChild(comment), 0);
    EXPECT_EQ(root.AppendChild(instruction), 0);
    EXPECT_EQ(root.AppendChild(text), 0);

    CXmlNode shallow;
    CXmlNode a;
    ASSERT_EQ(document.SelectSingleNode("/r/a", a), 0);
    // With 0 only the element itself is copied, so it appears as an empty a at the end of the
    // expected text, without the b.
    ASSERT_EQ(a.CloneNode(0, shallow), 0);
    EXPECT_EQ(root.AppendChild(shallow), 0);
    CXmlDocument owner;
    // The owner is a second handle to the same document, not a copy, so it shows all the nodes
    // appended through root.
    ASSERT_EQ(a.GetOwnerDocument(owner), 0);
    std::string xml;
    owner.GetXml(xml);
    EXPECT_EQ(xml, "<r><a><b/></a><b/><c>1</c><!--note--><?app run=1?>文字&amp;<a/></r>");

    std::u16string wide;
    EXPECT_EQ(document.GetXml(wide), 0);
    EXPECT_EQ(wide, u"<r><a><b/></a><b/><c>1</c><!--note--><?app run=1?>文字&amp;<a/></r>");

    // Lets go of this object's document only. The tree lives on through the owner and the nodes,
    // so a can still be read, and owner can supply the document again below.
    document.Close();
    EXPECT_EQ(document.GetInterface(), nullptr);
    EXPECT_EQ(document.SelectNodes("//b", list), -1);
    // Nodes keep their document alive.
    EXPECT_EQ(a.GetXml(xml), 0);
    EXPECT_EQ(xml, "<a><b/></a>");
    EXPECT_EQ(document.Attach(nullptr), -1);
    // An element's interface is not a document and is refused like a null pointer; only the
    // owner's interface brings the queries back.
    EXPECT_EQ(document.Attach(a.GetInterface()), -1);
    ASSERT_EQ(document.Attach(owner.GetInterface()), 0);
    EXPECT_EQ(document.SelectNodes("//b", list), 0);
}

} // namespace
