// The server method caller: an HTTP handler of the web application that runs a method of a server-side
// class library and answers in XML. Text parameters go in the query; XML parameters switch the call to a
// POST of an XML body.
#include <pugixml.hpp>

#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/HttpClient/HttpTransfer.h"
#include "BaseLib/HttpClient/InternetError.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/Xml/XmlDocument.h"
#include "Platform/CodePage.h"

namespace
{
// Names and values in the caller's lists are in the ANSI code page, while pugixml keeps text as
// UTF-8, so what is taken from the answer passes through here. For a missing element pugixml
// returns an empty string, not null, so callers need no check before the call.
std::string Ansi(const char *utf8)
{
    std::string text;
    Utf8ToAnsi(utf8, -1, text);
    return text;
}

// Copies the children of the parameter document's root element into the body element; false when the
// document's text does not parse.
bool AppendXmlParameter(pugi::xml_node body, const std::string &name, CBase *object)
{
    // The cast gives null both for a null object and for an object of another class, so one test
    // refuses both.
    auto *document = dynamic_cast<CXmlDocument *>(object);
    std::string ansi;
    if (document == nullptr || document->GetXml(ansi) != 0)
        return false;
    std::string utf8;
    if (!platform::AnsiToUtf8(ansi, utf8))
        return false;
    pugi::xml_document parsed;
    if (!parsed.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8))
        return false;
    // Nothing is added to the body until the document has been parsed, so a refused parameter
    // leaves the body as it was.
    pugi::xml_node parameter = body.append_child("N25009");
    std::string nameUtf8;
    platform::AnsiToUtf8(name, nameUtf8);
    parameter.append_child("A5071").text().set(nameUtf8.c_str());
    pugi::xml_node type = parameter.append_child("A101");
    type.append_attribute("valueType").set_value("4");
    type.text().set("60");
    pugi::xml_node content = parameter.append_child("N25024");
    // The nodes are deep copied because the parsed document is destroyed on return. Only what lies
    // inside the root element travels: for <a><b/><c/></a> the content element receives b and c,
    // and the name and attributes of a are dropped.
    for (pugi::xml_node child : parsed.document_element().children())
        content.append_copy(child);
    return true;
}

// pugixml may deliver the output in several pieces, so each write appends to the text.
struct XmlWriter : pugi::xml_writer
{
    std::string text;
    void write(const void *data, size_t size) override { text.append(static_cast<const char *>(data), size); }
};
} // namespace

// Names no class, so the address carries an empty cls value; the empty handler address selects the
// default handler.
std::int32_t CServerClient::CallServerMethod(const std::string &library, const std::string &method,
                                             CNameValueList *inputs, CNameValueList *outputs)
{
    return CallServerMethod(std::string(), library, std::string(), method, inputs, outputs);
}

std::int32_t CServerClient::CallServerMethod(const std::string &library, const std::string &className,
                                             const std::string &method, CNameValueList *inputs,
                                             CNameValueList *outputs)
{
    return CallServerMethod(std::string(), library, className, method, inputs, outputs);
}

// Sorts the inputs into query text and XML body, sends one request and reads the answer into
// outputs. Returns 0 on success and -1 on failure. Outputs is emptied before the inputs are read,
// so the two must not be the same list, and a failed call leaves outputs empty.
std::int32_t CServerClient::CallServerMethod(const std::string &handlerURL, const std::string &library,
                                             const std::string &className, const std::string &method,
                                             CNameValueList *inputs, CNameValueList *outputs)
{
    if (outputs != nullptr)
        outputs->RemoveAll();
    std::string query;
    pugi::xml_document body;
    pugi::xml_node root = body.append_child("Root");
    // The root element is built in any case, but it is sent only when at least one XML parameter
    // was added to it.
    bool hasBody = false;
    for (std::int32_t i = 0; inputs != nullptr && i < inputs->GetCount(); ++i)
    {
        CNameValuePair *pair = inputs->GetPair(i);
        if (pair->GetValueType() == CNameValuePair::kObject)
        {
            if (!AppendXmlParameter(root, pair->GetName(), pair->GetObject()))
            {
                SetErrorMessage(FormatText("参数%s不是正确的XML文档", pair->GetName().c_str()));
                return -1;
            }
            hasBody = true;
            continue;
        }
        std::string text;
        pair->GetText(text);
        std::string encoded;
        UrlEncodeUtf8(text.c_str(), encoded);
        // Inputs a=1 and b=2 give "a=1&b=2", so the address ends in "fmt=xml&a=1&b=2". Without
        // text parameters it ends in "fmt=xml&".
        query += (query.empty() ? "" : "&") + pair->GetName() + "=" + encoded;
    }
    const std::string handler = handlerURL.empty()
                                    ? FormatText("%s://%s/format/release/aspx/ServerMethodCaller.ashx",
                                                 GetSystemScheme().c_str(), GetSystemURL().c_str())
                                    : handlerURL;
    const std::string url = FormatText("%s?m=%s&dll=%s&cls=%s&fmt=xml&%s", handler.c_str(), method.c_str(),
                                       library.c_str(), className.c_str(), query.c_str());

    HttpTransferRequest request;
    request.url = url;
    std::string bodyText;
    // The upload callback holds this counter and bodyText by reference, so both must live until
    // PerformHttpTransfer returns.
    std::size_t uploaded = 0;
    if (hasBody)
    {
        XmlWriter writer;
        body.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
        bodyText = writer.text;
        request.method = "POST";
        request.headers.push_back("Content-Type: text/xml; charset=utf-8");
        request.uploadLength = static_cast<std::int64_t>(bodyText.size());
        request.upload = [&](char *buffer, std::size_t size) {
            // Hands out the next piece and returns 0 once everything is sent. A body of 10 bytes
            // read through a 4-byte buffer goes out as 4, 4, 2 and then 0.
            const std::size_t count = std::min(size, bodyText.size() - uploaded);
            std::copy_n(bodyText.data() + uploaded, count, buffer);
            uploaded += count;
            return count;
        };
    }
    std::string answer;
    bool tooLarge = false;
    request.body = [&](const HttpReply &, const unsigned char *data, std::size_t length) {
        // The check comes before the append, so the answer never grows past the limit: with a
        // limit of 100 and 90 bytes held, 10 more are accepted and 11 are refused. The flag makes
        // the call fail whatever code the transfer then returns.
        if (answer.size() + length > extenddata::GetItemLimit())
        {
            tooLarge = true;
            return false;
        }
        answer.append(reinterpret_cast<const char *>(data), length);
        return true;
    };
    HttpReply reply;
    const int code = PerformHttpTransfer(request, reply);
    if (code != 0 || tooLarge || reply.status < 200 || reply.status >= 300)
    {
        SetErrorMessage(FormatText("向服务器发送请求%s错误", url.c_str()));
        return -1;
    }
    pugi::xml_document document;
    // After a POST an empty or unparsable answer counts as success without return values; after a
    // call with text parameters only, it is a failure.
    if (answer.empty() || !document.load_buffer(answer.data(), answer.size()))
        return hasBody ? 0 : -1;
    const pugi::xml_node top = document.document_element();
    // A non-empty A40 element means that the call failed, and its text becomes the error message.
    // This is tested before any value is stored.
    const std::string error = Ansi(top.child("A40").text().get());
    if (!error.empty())
    {
        SetErrorMessage(error);
        return -1;
    }
    for (pugi::xml_node value : top.children("N25010"))
    {
        const std::string name = Ansi(value.child("A5071").text().get());
        // Values without a name are skipped. A caller that passes no output list still gets the
        // error check above.
        if (!name.empty() && outputs != nullptr)
            outputs->Add(name, Ansi(value.child("A3015").text().get()));
    }
    return 0;
}
