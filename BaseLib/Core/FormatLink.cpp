/*
 * Turns a link section into the URL of a form page. EvaluateURL hands over to BuildURL, which
 * stores the section's format id, gets the page from PagePath and the parameters from Query, and
 * leaves the joined text in the link's URL. The id has to be stored before PagePath runs, because
 * PagePath falls back to it. Both helpers run expressions on the link's Evaluator and go by
 * whether the resulting text is empty, not by a return code.
 */
#include "BaseLib/Core/FormatLink.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/UrlEncoding.h"

namespace
{

constexpr int kRUID = 10;
constexpr int kURL = 50;
constexpr int kCharData = 100;
constexpr int kInt1Data = 101;
constexpr int kBoolData = 106;
constexpr int kExpressionSection = 23030;
constexpr int kParameterSection = 85010;
constexpr int kInputSection = 85015;
constexpr int kParamName = 5071;
constexpr int kFieldValue = 3015;

std::string FormPagePath(const std::string &id)
{
    return "/release/format1/" + id + ".htm";
}

std::string Text(CExtendData *item, int id)
{
    std::string text;
    // FindChild hands out a reference, which AdoptRef releases at the end of the statement; a
    // missing item leaves the text empty.
    if (const RefPtr<CExtendData> child = AdoptRef(item->FindChild(id)))
        child->GetText(text);
    return text;
}

} // namespace

CFormatLink::CFormatLink(CExtendData *section) : CLink(section) {}

CFormatLink::~CFormatLink() = default;

std::int32_t CFormatLink::EvaluateURL(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                                      CExtendData *localVariables)
{
    return BuildURL(section, runningFlow, flowParameters, localVariables);
}

std::int32_t CFormatLink::BuildURL(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                                   CExtendData *localVariables)
{
    if (section == nullptr)
        return Success;
    m_formatId = Text(section, kRUID);
    const std::string path = PagePath(section, runningFlow, flowParameters, localVariables);
    CParser *parser = GetParser();
    // Without a parser there is no system address to put in front, so the bare path becomes the
    // URL and the parameters are left out.
    if (path.empty() || parser == nullptr)
    {
        SetURL(path);
        return Success;
    }
    // A path that is no form path (a whole address from the section's URL) is used as it stands.
    std::string url = path.front() == '/' ? SystemAddress(parser->GetSystemURL()) + "/format" + path : path;
    const std::string query = Query(section, runningFlow, flowParameters, localVariables);
    if (!query.empty())
    {
        // A page path may bring its own query: "/a.htm?x=1" with the parameters "y=2" ends in
        // "?x=1&y=2".
        const std::string::size_type mark = url.find('?');
        url += (mark == std::string::npos || mark == 0 ? "?" : "&") + query;
    }
    SetURL(url);
    return Success;
}

std::string CFormatLink::PagePath(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                                  CExtendData *localVariables)
{
    int computed = 0;
    section->GetCharAsInt(kBoolData, computed, 0);
    if (computed != 0)
    {
        if (const RefPtr<CExtendData> expression = AdoptRef(section->FindChild(kExpressionSection)))
        {
            std::string text;
            std::int32_t type = 7;
            Evaluator().EvaluateExpression(expression.Get(), runningFlow, text, type, flowParameters, localVariables);
            // A computed "ab12" becomes "/release/format1/ab12.htm", while "/my/page.htm" is taken
            // as it is. An empty text falls through to the section's own URL.
            if (!text.empty())
                return text.front() == '/' ? text : FormPagePath(text);
        }
    }
    // The section's URL wins over the format id. An id with a slash anywhere counts as a path
    // already.
    std::string path = Text(section, kURL);
    if (path.empty() && !m_formatId.empty())
        path = m_formatId.find('/') != std::string::npos ? m_formatId : FormPagePath(m_formatId);
    return path;
}

std::string CFormatLink::Query(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                               CExtendData *localVariables)
{
    std::string query;
    const RefPtr<CExtendData> list = AdoptRef(section->FindChild(kParameterSection));
    if (!list)
        return query;
    CExtendDataArray parameters;
    list->CollectByPath(parameters, kInputSection, kParameterSection);
    for (const RefPtr<CExtendData> &parameter : parameters)
    {
        int kind = 7;
        // The kind letter may sit in either of two items; the default 7 matches neither letter
        // below, so a parameter without a kind still goes into the query.
        if (parameter->GetCharAsInt(kCharData, kind, 7) == -1)
            parameter->GetCharAsInt(kInt1Data, kind, 7);
        if (kind == '<' || kind == 'F')
            continue;
        std::string value;
        // An expression takes precedence over the stored value, even when it yields nothing.
        if (const RefPtr<CExtendData> expression = AdoptRef(parameter->FindChild(kExpressionSection)))
        {
            std::int32_t type = 7;
            Evaluator().EvaluateExpression(expression.Get(), runningFlow, value, type, flowParameters, localVariables);
        }
        else
        {
            value = Text(parameter.Get(), kFieldValue);
        }
        // A parameter without a value is dropped whole, so the page sees no "name=" for it.
        if (value.empty())
            continue;
        std::string encoded;
        UrlEncodeText(value.c_str(), encoded);
        // Testing the query rather than the loop position keeps a skipped first parameter from
        // leaving a leading "&".
        if (!query.empty())
            query += "&";
        query += Text(parameter.Get(), kParamName) + "=" + encoded;
    }
    return query;
}
