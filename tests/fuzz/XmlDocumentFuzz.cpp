// Fuzz target of XML documents as they arrive from files and addresses: parsing (GBK ones converted
// first), the text and saved bytes of the document, selection, and nodes moved out of and back into the
// tree while wrappers hold them.
#include "BaseLib/Xml/XmlDocument.h"
#include "BaseLib/Xml/XmlDom.h"
#include "BaseLib/Xml/XmlNode.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    auto dom = std::make_shared<xml::XmlDom>();
    std::string error;
    if (!xml::ParseDocumentBytes(bytes, *dom, error))
        return 0;
    xml::XmlObject object;
    object.dom = dom;
    object.ref = xml::NodeRef{dom->Tree(), {}};
    CXmlDocument document;
    if (document.Attach(&object) != 0)
        std::abort();
    std::string text;
    document.GetXml(text);
    std::string saved;
    xml::WriteDocumentBytes(*dom, saved);

    CXmlNodeList all;
    if (document.SelectNodes("//*", all) != 0)
        return 0;
    std::int32_t count = 0;
    all.GetLength(count);
    CXmlNode first;
    CXmlNode last;
    if (count < 2 || all.GetItem(1, first) != 0 || all.GetItem(count - 1, last) != 0)
        return 0;
    CXmlNode parent;
    if (first.GetParentNode(parent) == 0 && parent.RemoveChild(first) == 0)
    {
        // Every node of the list must still be readable, inside the tree or out of it.
        for (std::int32_t i = 0; i < count; ++i)
        {
            CXmlNode node;
            if (all.GetItem(i, node) == 0)
                node.GetXml(text);
        }
        parent.AppendChild(first);
    }
    document.GetXml(text);
    return 0;
}
