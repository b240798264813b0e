// Loading a link record and building the URL of the page a link opens.

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatLink.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Link.h"
#include "BaseLib/Core/Parser.h"
#include "Platform/AsciiCase.h"

namespace
{
constexpr int kInt4Data = 102;
constexpr int kCharData = 100;
constexpr int kValueMode = 3027;
constexpr int kURLSection = 20020;
constexpr int kFrameName = 65501;
constexpr int kAttributeValue = 156;

// The value of a query parameter of the URL, the name compared with case.
std::string QueryValue(const std::string &url, const std::string &name)
{
    const std::size_t query = url.find('?');
    if (query == std::string::npos)
        return std::string();
    std::size_t at = query + 1;
    // The position may equal the size, as for a URL ending in "?", which gives one empty pair;
    // after the last pair it is one past the size and the loop ends.
    while (at <= url.size())
    {
        std::size_t end = url.find('&', at);
        if (end == std::string::npos)
            end = url.size();
        const std::string pair = url.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        // In "x?a=1&b=2" the name "b" matches the second pair and gives "2". A name without "=",
        // one with nothing after it and an absent name all give an empty text, so BuildURL treats
        // "desktopID=" as no desktop at all.
        if (pair.substr(0, equals) == name)
            return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        at = end + 1;
    }
    return std::string();
}

// The parser as the page it opens will name it: its handle in the table of live objects.
std::int32_t Identity(CParser *parser)
{
    return CHandleTable::HandleOf(parser);
}

std::string SubWindowOf(CParser *parser)
{
    std::string value;
    parser->GetParameterValue("subWndID", value);
    return value;
}

} // namespace

std::int32_t CLink::Init(CParser *parser, CBase *owner, CExtendData *record, CBase *runningFlow,
                         CExtendData *flowParameters, CExtendData *localVariables)
{
    // Owner and parser are set before Load, because Load evaluates the URL through them.
    SetEvaluationContext(owner);
    // Cleared first, so that a failed Init does not keep the mode of an earlier record.
    m_valueMode = 0;
    SetParser(parser);
    char mode = 0;
    if (record == nullptr || record->GetChar(kValueMode, mode, 0) == -1)
        return Failure;
    m_valueMode = mode;
    return Load(record, runningFlow, flowParameters, localVariables);
}

std::int32_t CLink::Load(CExtendData *record, CBase *runningFlow, CExtendData *flowParameters,
                         CExtendData *localVariables)
{
    const RefPtr<CExtendData> description = record ? AdoptRef(record->FindChild(kURLSection)) : RefPtr<CExtendData>();
    if (!description)
        return Failure;
    // The type letter is read before the URL is evaluated, since EvaluateURL puts it into its
    // error text.
    description->GetChar(kCharData, m_linkType, 0);
    m_target = description->GetString(kFrameName);
    // A section of the same id is nested inside: the outer one holds type and target, the inner
    // one the URL and the window features.
    const RefPtr<CExtendData> part = AdoptRef(description->FindChild(kURLSection));
    if (!part)
        return Failure;
    // A virtual call: a form link builds a page address with parameters here, a plain link
    // evaluates its expression.
    const std::int32_t result = EvaluateURL(part.Get(), runningFlow, flowParameters, localVariables);
    // The features are read even after a failed evaluation; the answer is still the evaluation's.
    m_features = part->GetString(kAttributeValue);
    return result;
}

// Chooses by type letter and target how the new page is tied to the windows already open, and adds
// the matching parameters to the URL that Load left. The output text is written only on success.
std::int32_t CLink::BuildURL(std::string &out)
{
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Failure;
    const std::string &url = m_url;
    // A URL that already names a desktop keeps it: the branches below then add neither desktopID
    // nor desktopRegKey.
    const bool desktopPresent = !QueryValue(url, "desktopID").empty();
    // "?" when the URL has none after its first character, "&" otherwise.
    const char *join = url.find('?', 1) == std::string::npos ? "?" : "&";
    const std::string desktopID = parser->GetDesktopID();
    const std::string desktopKey = parser->GetDesktopRegKey();
    // Only the comparisons use the lower-case form; a sub-window's name goes out as it was
    // spelled.
    const std::string target = platform::LowerAscii(m_target);

    // Window parameters are for form pages only. An 'O' link opens its URL untouched whatever the
    // target, and other types do so only for "_blank_".
    if (m_linkType != 'F')
    {
        if (m_linkType == 'O' || target == "_blank_")
        {
            out = url;
            return Success;
        }
        SetErrorMessage(FormatText("不认识的连接目标类型（%c）", m_linkType));
        return Failure;
    }

    std::string result;
    if (target == "_blank_")
    {
        // A blank window gets no parent, only the desktop: "/a.htm" with desktop 5 and key k
        // becomes "/a.htm?desktopID=5&desktopRegKey=k".
        result = desktopPresent ? url
                                : FormatText("%s%sdesktopID=%s&desktopRegKey=%s", url.c_str(), join, desktopID.c_str(),
                                             desktopKey.c_str());
    }
    else if (target == "_self_")
    {
        // The page that replaces this one attaches where this one did: to this parser's parent.
        const std::int32_t parent = Identity(parser->GetParentParser());
        const std::string subWindow = SubWindowOf(parser);
        const char type = parser->GetWndType();
        // Window type and parent are passed on only together with a sub-window id; a page outside
        // a sub-window hands over the desktop at most. The parent is 0 when this parser has none,
        // as HandleOf answers 0 for null.
        if (!desktopPresent && !subWindow.empty())
            result = FormatText("%s%swndType=%c&subWndID=%s&desktopID=%s&parentParser=%d&desktopRegKey=%s", url.c_str(),
                                join, type, subWindow.c_str(), desktopID.c_str(), parent, desktopKey.c_str());
        else if (!desktopPresent)
            result = FormatText("%s%sdesktopID=%s&desktopRegKey=%s", url.c_str(), join, desktopID.c_str(),
                                desktopKey.c_str());
        else if (!subWindow.empty())
            result = FormatText("%s%swndType=%c&subWndID=%s&parentParser=%d", url.c_str(), join, type,
                                subWindow.c_str(), parent);
        else
            result = url;
    }
    else if (target == "_parent_")
    {
        CParser *parent = parser->GetParentParser();
        // Without a parent, this parser's own window is the one the page is built for.
        CParser *window = parent != nullptr ? parent : parser;
        const char type = window->GetWndType();
        if (type == 'S')
        {
            // The target window is itself a sub-window, so the new page takes its place: it keeps
            // that window's id, type and desktop and attaches to that window's parent, not to this
            // parser.
            const std::string subWindow = SubWindowOf(window);
            if (!desktopPresent)
                result = FormatText("%s%swndType=%c&subWndID=%s&desktopID=%s&parentParser=%d&desktopRegKey=%s",
                                    url.c_str(), join, type, subWindow.c_str(), window->GetDesktopID().c_str(),
                                    Identity(window->GetParentParser()), window->GetDesktopRegKey().c_str());
            else
                result = FormatText("%s%swndType=%c&subWndID=%s&parentParser=%d", url.c_str(), join, type,
                                    subWindow.c_str(), Identity(window->GetParentParser()));
        }
        else if (!desktopPresent)
        {
            // For any other window type the page takes over the type but attaches to this parser,
            // with this parser's desktop.
            result = FormatText("%s%swndType=%c&desktopID=%s&parentParser=%d&desktopRegKey=%s", url.c_str(), join,
                                type, desktopID.c_str(), Identity(parser), desktopKey.c_str());
        }
        else
        {
            result = FormatText("%s%swndType=%c&parentParser=%d", url.c_str(), join, type, Identity(parser));
        }
    }
    else if (target == "_modaldialog_")
    {
        // A dialog has the fixed type D and this parser as its parent.
        result = desktopPresent ? FormatText("%s%swndType=D&parentParser=%d", url.c_str(), join, Identity(parser))
                                : FormatText("%s%swndType=D&desktopID=%s&parentParser=%d&desktopRegKey=%s",
                                             url.c_str(), join, desktopID.c_str(), Identity(parser), desktopKey.c_str());
    }
    else
    {
        // Any other target, an empty one included, is taken as a sub-window name. With target
        // "Left" and parser handle 16777217, "/a.htm?desktopID=5" becomes
        // "/a.htm?desktopID=5&wndType=S&SubWndID=Left&parentParser=16777217".
        result = desktopPresent ? FormatText("%s%swndType=S&SubWndID=%s&parentParser=%d", url.c_str(), join,
                                             m_target.c_str(), Identity(parser))
                                : FormatText("%s%swndType=S&SubWndID=%s&desktopID=%s&parentParser=%d&desktopRegKey=%s",
                                             url.c_str(), join, m_target.c_str(), desktopID.c_str(), Identity(parser),
                                             desktopKey.c_str());
    }
    // "&" fits after every branch: either parameters were just added, or the URL was kept because
    // its query already had a desktopID.
    if (parser->HasDebugLog())
        result += "&debug=1";
    out = result;
    return Success;
}

CLink *CreateLink(CExtendData *record)
{
    if (record == nullptr)
        return nullptr;
    int kind = 0;
    if (record->GetInt(kInt4Data, kind, 0) == -1)
    {
        char mode = 0;
        record->GetChar(kValueMode, mode, 0);
        kind = mode;
    }
    // The new link merely holds the record; Init has to run before BuildURL, since it fills in
    // type, target and URL.
    if (kind == linkkind::kFormLink)
        return new CFormatLink(record);
    if (kind == linkkind::kPlainLink)
        return new CLink(record);
    return nullptr;
}

std::int32_t GetLinkKind(CExtendData *record)
{
    char mode = 0;
    // The tests run left to right, so a null record is never read.
    if (record == nullptr || record->GetChar(kValueMode, mode, 0) == -1 || mode != 'K')
        return -1;
    const RefPtr<CExtendData> description = AdoptRef(record->FindChild(kURLSection));
    // Zero matches no case below, so a record without a URLSection ends in the default and gives
    // -1.
    char type = 0;
    if (description)
        description->GetChar(kCharData, type, 0);
    switch (type)
    {
    case 'F':
        return linkkind::kFormLink;
    case 'O':
        return linkkind::kPlainLink;
    case 'P':
        return linkkind::kPageLink;
    default:
        return -1;
    }
}
