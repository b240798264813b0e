// Opening pages from a parser: in its own browser, a new window, the parent page, a modal web-page
// dialog with a link's inputs and outputs, a frame of the page, or a pop-up form window; and the page's
// elements and size texts.
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebPage>

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Link.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SubWindowTarget.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"
#include "Platform/AsciiCase.h"

namespace
{
// Opens the address a link leads to in the place its target names, and answers questions about the
// parser's page. OpenLinkWithParameters has a link object build the URL and passes both to
// OpenURL, which chooses the place; the modal target goes on to OpenModalDialog, which evaluates
// the inputs before the dialog runs and hands its outputs to the flow afterwards. New windows from
// OpenURL and PopupForm are remembered in m_popupForms, from which GetOpenedWindows reads. Here -1
// means failure, and 2 a modal dialog that did not end with 1.
constexpr int kLinkURLSection = 20020;

void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement containing the searched text
    // is not replaced again. The searched text must not be empty, since an empty one is found at
    // every position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A size the features give ("width=300px"), or the fallback.
int FeatureSize(const std::string &features, const char *name, int fallback)
{
    // The name must start the text or follow a comma, semicolon or space, so "width" is not found
    // inside "maxwidth=500". In "height=200px,width=300px" the second group captures 300 for
    // "width" and the unit is ignored.
    const QRegularExpression pattern(QStringLiteral("(^|[,;\\s])%1\\s*=\\s*(\\d+)").arg(QLatin1String(name)),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(features.c_str()));
    // toInt gives 0 for a number too large for an int, so a missing, zero or overflowing size ends
    // in the fallback.
    const int size = match.hasMatch() ? match.captured(2).toInt() : 0;
    return size > 0 ? size : fallback;
}

// A browser window of its own for the address: maximised, or centred over the owner (the screen without one).
std::unique_ptr<CHtmlWnd> OpenBrowserWindow(const std::string &url, const std::string &features, bool maximised,
                                            QWidget *owner)
{
    auto window = std::make_unique<CHtmlWnd>();
    // Qt deletes the window itself when it closes. The caller must therefore release the returned
    // pointer and may keep only a reference that notices the deletion.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    const QSize size(FeatureSize(features, "width", 800), FeatureSize(features, "height", 600));
    // The window has to be created before it can navigate; on failure the unique pointer destroys
    // it and the caller gets null.
    if (window->Create(QRect(QPoint(0, 0), size)) != 0)
        return nullptr;
    window->Navigate2(url);
    if (maximised)
    {
        window->showMaximized();
        return window;
    }
    // The owner may be a widget inside a window, so the frame of its top-level window is used for
    // centring.
    QRect around = owner != nullptr ? owner->window()->frameGeometry() : QRect();
    if (around.isEmpty())
        if (QScreen *screen = QGuiApplication::primaryScreen())
            around = screen->availableGeometry();
    // An 800 by 600 window over an owner frame of 1000 by 800 at (100, 100) is moved to (199,
    // 199): the frame's centre is (599, 499), less half the size.
    window->move(around.center() - QPoint(size.width() / 2, size.height() / 2));
    window->show();
    return window;
}

int BaseTypeOf(CExtendData *definition)
{
    // A nonzero type under charData wins; otherwise int1Data decides, with String as the default.
    int type = 0;
    if (definition->GetCharAsInt(DataItem::charData, type, 0) == 0 && type != 0)
        return type;
    definition->GetCharAsInt(DataItem::int1Data, type, BaseType::String);
    return type;
}
} // namespace

int CPageParser::GetElementByID(const std::string &id, CHtmlElement &element)
{
    CHtmlDocument document;
    if (GetDisplayDocument(document) != 0)
        return -1;
    return document.GetElementByID(id, element) == 0 ? 0 : -1;
}

std::int32_t CPageParser::GetSizeText(int sectionID, std::string &text)
{
    // Clearing first leaves the text empty on failure, not holding an earlier value. On success
    // the unit is joined to the number, so "300" and "px" give "300px".
    text.clear();
    const RefPtr<CExtendData> section = AdoptRef(m_ctrlFormat ? m_ctrlFormat->FindChild(sectionID) : nullptr);
    std::string size;
    if (!section || section->GetString(DataItem::stringData, size) != 0)
        return -1;
    text = size + section->GetString(DataItem::lengthUnit);
    return 0;
}

std::int32_t CPageParser::GetWidthText(std::string &text)
{
    return GetSizeText(DataItem::WidthSection, text);
}

std::int32_t CPageParser::GetHeightText(std::string &text)
{
    return GetSizeText(DataItem::HeightSection, text);
}

std::string CPageParser::NewWindowFeatures(const std::string &linkFeatures, char linkType, bool &maximised)
{
    // "dialog" goes first and the separators follow, so "dialogWidth:300px;dialogHeight:200px"
    // becomes "Width=300px,Height=200px". FeatureSize can read that form, as it needs an equals
    // sign and ignores case.
    std::string features = linkFeatures;
    ReplaceAll(features, "dialog", "");
    ReplaceAll(features, ";", ",");
    ReplaceAll(features, ":", "=");
    if (linkType == 'F')
        features += ",toolbar=no,menubar=no,location=no,resizable=yes,scrollbars=yes";
    const std::size_t at = platform::LowerAscii(features).find("_max_px");
    // The marker counts only behind the first character, as in "width=_max_px". That entry has no
    // digits for FeatureSize to read, so the appended width of 600 is used when the window is
    // created, before it is maximised.
    maximised = at != std::string::npos && at > 0;
    if (maximised)
        features += ",width=600px,height=600px";
    return features;
}

std::int32_t CPageParser::OpenURL(const std::string &url, const std::string &target, CExtendData *flowParameters,
                                  CExtendData *localVariables, CLink *link)
{
    // The reserved target names are compared without regard to case and come before the ids, so a
    // control or frame with such a name as its id cannot be reached here.
    CHtmlDocument document;
    GetDisplayDocument(document);
    if (target.empty() || EqualsNoCase(target, "_self_"))
    {
        // The load continues after the return, so 0 does not mean that the page has arrived.
        if (QWebPage *browser = document.GetWebBrowser())
            browser->mainFrame()->load(QUrl(QString::fromUtf8(url.c_str())));
        return 0;
    }
    if (EqualsNoCase(target, "_blank_"))
    {
        bool maximised = false;
        // Without a link there are no features and the type is 0, so the window gets the default
        // size and is not maximised.
        const std::string features = NewWindowFeatures(link != nullptr ? link->GetFeatures() : std::string(),
                                                       link != nullptr ? link->GetLinkType() : 0, maximised);
        std::unique_ptr<CHtmlWnd> window =
            OpenBrowserWindow(url, features, maximised, CHtmlWnd::FromHandle(static_cast<std::int32_t>(m_hostWindow)));
        if (!window)
        {
            SetErrorMessage("不能创建新窗口");
            return -1;
        }
        // Ownership passes to the window, which deletes itself on closing; m_popupForms keeps a
        // guarded pointer that turns null then. Without the release the window would be destroyed
        // at the end of this block.
        m_popupForms.emplace_back(window.release());
        return 0;
    }
    if (EqualsNoCase(target, "_parent_"))
    {
        ICtrlParser *parent = CtrlParserOf(GetParentParser());
        // A parser without a parent navigates its own page.
        ICtrlParser *page = parent != nullptr ? parent : this;
        CHtmlDocument pageDocument;
        CHtmlLocation location;
        if (page->GetDisplayDocument(pageDocument) != 0 || pageDocument.GetLocation(location) != 0)
            return -1;
        return location.SetHref(url);
    }
    if (EqualsNoCase(target, "_modalDialog_"))
        return OpenModalDialog(url, flowParameters, localVariables, link);
    // A sub-window control of the page by its id shows the page; else a frame of the page by its id.
    if (IsParserType(kWindowParserType))
        if (auto *subWindow = dynamic_cast<ISubWindowTarget *>(FindControl(target, 1)))
            return subWindow->Navigate(url, nullptr);
    CHtmlElement element;
    if (document.GetElementByID(target, element) != 0)
        return -1;
    // The element has to be accepted as a frame before its source is set; otherwise the target
    // counts as not found and the result is -1.
    CHtmlFrameElement frame;
    if (frame.Attach(element.GetHTMLElement()) != 0)
        return -1;
    return frame.SetSrc(url);
}

std::int32_t CPageParser::OpenModalDialog(const std::string &url, CExtendData *flowParameters,
                                          CExtendData *localVariables, CLink *link)
{
    const RefPtr<CWebPageDialog> dialog =
        MakeRef<CWebPageDialog>(url, link != nullptr ? link->GetFeatures() : std::string(), this,
                                CHtmlWnd::FromHandle(static_cast<std::int32_t>(m_hostWindow)));
    CExtendData *definition = link != nullptr ? link->GetSection() : nullptr;
    CBase *evaluator = link != nullptr ? link->GetEvaluationContext() : nullptr;
    // Evaluating inputs needs both the definition and a context; without either, the dialog opens
    // with the address and features alone.
    if (definition != nullptr && evaluator != nullptr)
    {
        int formFlag = 0;
        // A form link needs type 'O' and a flag that is present and nonzero. Its inputs lie one
        // level deeper, below the form section.
        const bool formLink =
            link->GetLinkType() == 'O' &&
            definition->GetCharAsIntByPath(formFlag, kLinkURLSection, kLinkURLSection, DataItem::boolData) == 0 &&
            formFlag != 0;
        CExtendDataArray inputs;
        if (formLink)
            definition->CollectByPath(inputs, kLinkURLSection, kLinkURLSection, parseritem::FormSection,
                                      parseritem::ParameterSection, parseritem::InputSection,
                                      parseritem::ParameterSection, -1);
        else
            definition->CollectByPath(inputs, kLinkURLSection, kLinkURLSection, parseritem::ParameterSection,
                                      parseritem::InputSection, parseritem::ParameterSection, -1);
        for (const RefPtr<CExtendData> &input : inputs)
        {
            const int type = BaseTypeOf(input.Get());
            const std::string name = input->GetString(DataItem::paramName);
            const RefPtr<CExtendData> expression = AdoptRef(input->FindChild(DataItem::ExpressionSection));
            if (!expression)
                continue;
            if (type == BaseType::Section)
            {
                // The expression is evaluated into a temporary root section, and its first child
                // is the value passed on. A failed or empty evaluation leaves the parameter out
                // and the dialog still opens.
                auto value = MakeRef<CExtendDataSection>();
                value->SetID(DataItem::RootSection);
                if (evaluator->EvaluateExpressionToSection(expression.Get(), nullptr, value.Get(), flowParameters,
                                                           localVariables) == 0 &&
                    value->GetChildCount() > 0)
                    dialog->SetParameter(name, AdoptRef(value->GetChildAt(0)).Get());
            }
            else if (type == BaseType::BasePtr)
            {
                // The evaluation hands over a counted reference, which is released below whether
                // or not the object is a data item that can be passed.
                CBase *object = nullptr;
                if (evaluator->EvaluateObjectExpression(expression.Get(), nullptr, object, flowParameters,
                                                        localVariables) == 0 &&
                    object != nullptr)
                {
                    if (auto *item = dynamic_cast<CExtendData *>(object))
                        dialog->SetParameter(name, item);
                    object->Release();
                }
            }
            else if (formLink)
            {
                // Text values are set on the dialog only for form links; for other links only
                // section and object inputs are. Here just -1 counts as failure, so other codes
                // still pass the text.
                std::string text;
                std::int32_t valueType = 0;
                if (evaluator->EvaluateExpression(expression.Get(), nullptr, text, valueType, flowParameters,
                                                  localVariables) != -1)
                    dialog->SetParameter(name, text);
            }
        }
        std::string formID;
        if (formLink &&
            definition->GetStringByPath(formID, kLinkURLSection, kLinkURLSection, parseritem::FormSection,
                                        DataItem::RUID) == 0 &&
            !formID.empty())
            dialog->SetFormID(formID);
    }
    // An ending other than 1 leaves the flow's variables untouched, and 2 lets the caller tell it
    // from a failure.
    if (RunModalDialog(*dialog) != 1)
        return 2;
    if (definition == nullptr)
        return 0;
    CExtendDataArray outputs;
    definition->CollectByPath(outputs, kLinkURLSection, kLinkURLSection, parseritem::ParameterSection,
                              parseritem::OutputSection, parseritem::ParameterSection, -1);
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(parseritem::OutputSection);
    for (const RefPtr<CExtendData> &output : outputs)
    {
        const std::string name = output->GetString(DataItem::paramName);
        int type = BaseType::String;
        output->GetCharAsInt(DataItem::int1Data, type, BaseType::String);
        CExtendData *returned = nullptr;
        std::string text;
        // Section and BasePtr outputs are fetched as objects, the rest as text. An output the
        // dialog did not return is skipped, so it does not appear with an empty value.
        const bool objectValue = type == BaseType::Section || type == BaseType::BasePtr;
        if (objectValue ? dialog->GetReturnObject(name, returned) != 0 || returned == nullptr
                        : dialog->GetReturnValue(name, text) != 0)
            continue;
        CExtendData *parameter = section->AddSection(parseritem::ParameterSection);
        // The definition is taken over first and the value set last, so the value that stands is
        // the one the dialog returned.
        parameter->Assign(output.Get());
        if (objectValue)
            parameter->SetObject(DataItem::fieldValue, returned);
        else
            parameter->SetString(DataItem::fieldValue, text);
    }
    SetOutputParameters(section.Get(), flowParameters, localVariables);
    return 0;
}

int CPageParser::RunModalDialog(CWebPageDialog &dialog)
{
    // Control stays here until the dialog ends, which is why OpenModalDialog can read the return
    // values right after.
    return dialog.DoModal();
}

std::vector<CHtmlWnd *> CPageParser::GetOpenedWindows() const
{
    std::vector<CHtmlWnd *> windows;
    // Entries of closed windows stay in the list as null and are skipped. The pointers returned
    // are valid only while their windows stay open, so callers should not store them.
    for (const QPointer<CHtmlWnd> &window : m_popupForms)
        if (window)
            windows.push_back(window.data());
    return windows;
}

std::int32_t CPageParser::OpenLinkWithParameters(CBase *caller, CExtendData *linkSection, CBase *runningFlow,
                                                 CExtendData *flowParameters, CExtendData *localVariables)
{
    if (linkSection == nullptr)
    {
        SetErrorMessage("打开链接必须提供链接的参数");
        return -1;
    }
    const RefPtr<CLink> link = AdoptRef(CreateLink(linkSection));
    if (!link)
    {
        SetErrorMessage("打开链接的参数不正确");
        return -1;
    }
    // Init must succeed before the URL is built. A missing caller is replaced by this parser.
    std::int32_t code =
        link->Init(this, caller != nullptr ? caller : this, linkSection, runningFlow, flowParameters, localVariables);
    std::string url;
    if (code == 0)
        code = link->BuildURL(url);
    // A link that reports success but gives no address is an error of its own.
    if (code == 0 && url.empty())
    {
        SetErrorMessage("打开链接必须提供链接的URL参数");
        return -1;
    }
    if (code != 0)
    {
        std::string reason;
        // The link's message is moved to the parser, where the flow looks for it; an empty one
        // does not overwrite what is there. The link's own code is returned unchanged.
        link->TakeErrorMessage(reason);
        if (!reason.empty())
            SetErrorMessage(reason);
        return code;
    }
    // The local reference keeps the link alive during the whole call, including the time a modal
    // dialog reads its section and context.
    return OpenURL(url, link->GetTarget(), flowParameters, localVariables, link.Get());
}

std::int32_t CPageParser::PopupForm(CExtendData *definition)
{
    int style = 1;
    if (definition != nullptr)
        definition->GetCharAsInt(parseritem::parserStyle, style, 1);
    // The id is checked before the style, so a definition without one fails whatever its style. A
    // null definition ends here too.
    const std::string formatID = definition != nullptr ? definition->GetString(DataItem::RUID) : std::string();
    if (formatID.empty())
    {
        SetErrorMessage("弹出窗体必须设置弹出窗体的格式ID");
        return -1;
    }
    // Other styles open nothing and still report success.
    if (style != 1)
        return 0;
    // The pop-up form gets a browser window of its own in this program; the values travel encoded.
    const std::string system = GetSystemURL();
    // The form's address travels as a query value of the navigator page: id "A1" gives a path
    // ending in "/format/release/format2/A1.xml" under CtrlFmtURL.
    const std::string formatURL =
        FormatText("%s/format/release/format2/%s.xml", SystemAddress(system).c_str(), formatID.c_str());
    QUrl address(QString::fromUtf8(FormatText("%s/format/navigator.htm", SystemAddress(system).c_str()).c_str()));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("CtrlFmtURL"), htmltext::ToQString(formatURL.c_str()));
    query.addQueryItem(QStringLiteral("DesktopID"), htmltext::ToQString(GetDesktopID().c_str()));
    query.addQueryItem(QStringLiteral("desktopRegKey"), htmltext::ToQString(GetDesktopRegKey().c_str()));
    address.setQuery(query);
    auto window = std::make_unique<CHtmlWnd>();
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    if (window->Create(QRect(0, 0, 800, 600)) != 0)
    {
        SetErrorMessage("不能创建弹出窗体的窗口");
        return -1;
    }
    // Full encoding turns characters outside ASCII into percent escapes, so the address is plain
    // ASCII when it becomes a std::string.
    window->Navigate2(address.toString(QUrl::FullyEncoded).toStdString());
    window->show();
    // Ownership is handed over as for a blank target in OpenURL, so GetOpenedWindows lists pop-up
    // forms as well.
    m_popupForms.emplace_back(window.release());
    return 0;
}
