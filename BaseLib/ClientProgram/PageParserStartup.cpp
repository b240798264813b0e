// Page start-up: the page parameters taken over from the host, the parameters and record fields the
// control format declares, the start-up flows and the parent's notification.
#include <algorithm>
#include <cstdio>

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/MenuOwnerTarget.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/SubWindowTarget.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/Database/DebugLog.h"
#include "BaseLib/HtmlDOM/HotKey.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HttpClient/ServerClient.h"

namespace
{
// Key combinations of the page: 23003 items inside the format's 23003 section.
constexpr int kHotKeySection = 23003;

// A flow of the page: its result, with a failure thrown inside it taken as the result.
std::int32_t RunFlowCaught(CPageParser &parser, CExtendData *flow, CExtendData *parameters = nullptr)
{
    // Turns the ways a flow can end into one result code, so that a throw inside a flow does not
    // leave Initialize or FireEvent halfway.
    try
    {
        return parser.RunProgramFlow(&parser, flow, parameters, nullptr);
    }
    catch (const CThrow &failure)
    {
        parser.SetError(failure);
        // A CThrow with code 0 must not look like success, so it becomes -1; a code such as 12 is
        // returned unchanged.
        return failure.GetErrorCode() != 0 ? failure.GetErrorCode() : -1;
    }
    catch (int code)
    {
        // A thrown number becomes the result as it is, without a message being set on the parser.
        return code;
    }
}

// A page shown in a sub-window control of its parent page ("SubWndID" names the control) attaches to that
// control, which hands it the control's parameters and starts it again with them: true when that start-up
// ran in place of this one.
bool StartedBySubWindow(CPageParser &page)
{
    CParser *parent = page.GetParentParser();
    std::string id;
    if (parent == nullptr || page.GetParameterValue("SubWndID", id) != 0 || id.empty() ||
        !parent->IsParserType(CParser::kWindowParserType))
        return false;
    // The cast gives null both for a null control and for one that does not implement the
    // interface. The page then goes on with its own start-up.
    auto *subWindow = dynamic_cast<ISubWindowTarget *>(parent->FindControl(id, 1));
    // Only a result of exactly 1 means that the control has started the page; with any other value
    // the caller must carry on itself.
    return subWindow != nullptr && subWindow->AttachStartingParser(&page) == 1;
}

// A menu page (window type 'M') attaches to the drop-down menu control of its owner page ("MenuWndID"
// names the control), which hands it the menu definition and starts it again with it: true when that
// start-up ran in place of this one.
bool StartedByOwnerMenu(CPageParser &page)
{
    std::string type;
    // Either mark is enough. The parameter is read only when the window type is not 'M', and it is
    // already available because Initialize takes over the host parameters before asking.
    if (page.GetWndType() != 'M' && (page.GetParameterValue("wndType", type) != 0 || !EqualsNoCase(type, "M")))
        return false;
    CParser *owner = page.GetParentParser();
    std::string id;
    if (owner == nullptr || page.GetParameterValue("MenuWndID", id) != 0 || id.empty() ||
        !owner->IsParserType(CParser::kWindowParserType))
        return false;
    auto *menu = dynamic_cast<IMenuOwnerTarget *>(owner->FindControl(id, 1));
    return menu != nullptr && menu->AttachStartingMenuParser(&page) == 1;
}

// Initialize removes these names after taking the host parameters, so a value passed in by the
// host does not stay. InitParameters then sets the ones that the format declares.
const char *const kPermissionVariables[] = {"_recordIPPermissionType_",    "_recordIPPermissionType_0",
                                            "_recordIPPermissionType_1",   "_recordIPPermissionType_2",
                                            "_recordIPPermissionType_3",   "_recordTimePermissionType_",
                                            "_recordTimePermissionType_0", "_recordTimePermissionType_1",
                                            "_recordTimePermissionType_2", "_recordTimePermissionType_3"};

// "_recordIPPermissionType_%d" or "_recordTimePermissionType_%d": a number follows the prefix.
bool IsNumberedPermissionVariable(const std::string &name)
{
    for (const char *prefix : {"_recordIPPermissionType_", "_recordTimePermissionType_"})
    {
        const std::string text(prefix);
        int number = 0;
        // "_recordIPPermissionType_2" matches: it is longer than the prefix and sscanf reads 2.
        // The bare prefix fails the length test, and a letter right after the prefix fails the
        // sscanf test. Text after the number is not looked at.
        if (name.size() > text.size() && EqualsNoCase(name.substr(0, text.size()), text) &&
            std::sscanf(name.c_str() + text.size(), "%d", &number) == 1)
            return true;
    }
    return false;
}

// The object the host holds under the name, with a reference for the caller; null without a host or object.
automation::IDispatch *HostObjectNamed(CParserHostDriver *host, const std::string &name)
{
    automation::IDispatch *object = nullptr;
    if (host == nullptr || host->GetParameterObject(name, object) != 0)
        return nullptr;
    return object;
}
} // namespace

// Returns 1 when there is no expression, 0 when a value was stored and -1 when evaluation failed,
// in which case the parameter is not touched. The result goes into the old, new and field values
// alike, so the parameter starts out with no difference between old and new.
std::int32_t CPageParser::EvaluateIntoParameter(CExtendData *parameter, CExtendData *expression, int baseType)
{
    if (expression == nullptr)
        return 1;
    if (baseType == BaseType::BasePtr)
    {
        CBase *object = nullptr;
        if (EvaluateObjectExpression(expression, nullptr, object, nullptr, nullptr) != 0)
            return -1;
        for (int id : {static_cast<int>(DataItem::oldValue), static_cast<int>(DataItem::newValue),
                       static_cast<int>(DataItem::fieldValue)})
            parameter->SetObject(id, object);
        // The evaluation handed over a reference, which is given back only after all three items
        // have been set. A null object is a valid result and is stored too.
        if (object != nullptr)
            object->Release();
        return 0;
    }
    if (baseType == BaseType::Section)
    {
        // The section is filled by the evaluation and attached only afterwards, so a failed
        // evaluation leaves no half-filled section in the parameter.
        auto section = MakeRef<CExtendDataSection>();
        section->SetID(DataItem::RootSection);
        if (EvaluateExpressionToSection(expression, nullptr, section.Get(), nullptr, nullptr) != 0)
            return -1;
        for (int id : {static_cast<int>(DataItem::oldValue), static_cast<int>(DataItem::newValue),
                       static_cast<int>(DataItem::fieldValue)})
            parameter->SetObject(id, section.Get());
        return 0;
    }
    std::string text;
    std::int32_t type = 0;
    // Only -1 is a failure here, whereas the object and section branches above reject every
    // nonzero result.
    if (EvaluateExpression(expression, nullptr, text, type, nullptr, nullptr) == -1)
        return -1;
    for (int id : {static_cast<int>(DataItem::oldValue), static_cast<int>(DataItem::newValue),
                   static_cast<int>(DataItem::fieldValue)})
        parameter->SetString(id, text);
    return 0;
}

// Can run more than once, since SetParameters ends by calling it. Taking host parameters,
// InitParameters, the start-up flows and the parent's notification repeat on each full run.
// Attaching to a sub-window or menu is tried on the first run only, and event binding is done
// once.
void CPageParser::Initialize()
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return;
    // Must be read and set before the attach calls further down. Those can start this page again
    // from inside this call, and the inner run has to find m_started set or it would try to attach
    // once more.
    const bool firstStart = !m_started;
    m_started = true;
    // Keeps the format alive to the end of the start-up, because hot keys and the init flow are
    // still read from it after other code has run.
    const RefPtr<CExtendData> formatHeld = KeepRef(format);
    format->GetString(DataItem::formatName, m_formatName);
    const std::string formatID = format->GetString(DataItem::formatID);
    m_name = FormatText("解析器（%s-%s）", formatID.c_str(), m_formatName.c_str());

    CHtmlDocument document;
    // The display document's address is used only while no process-wide system URL is known, so a
    // later page does not replace one already taken.
    if (GetDisplayDocument(document) == 0 && GetProcessSystemURL().empty())
    {
        CHtmlLocation location;
        std::string address;
        if (document.GetLocation(location) == 0 && location.GetHref(address) == 0)
            TakeProcessSystemURL(address);
    }

    if (m_hostDriver)
    {
        std::int32_t count = 0;
        if (m_hostDriver->GetParameterCount(count) == 0)
        {
            // The old list is dropped only once the host has reported a count. Without a host, or
            // when the count fails, the loop below works with the parameters already held.
            m_hostParameters.clear();
            for (std::int32_t index = 0; index < count; ++index)
            {
                std::string name;
                std::string value;
                if (m_hostDriver->GetParameter(index, name, value) == 0)
                    m_hostParameters.emplace_back(name, value);
            }
        }
    }
    for (const auto &[name, value] : m_hostParameters)
    {
        if (EqualsNoCase(name, "parentParser") && GetParentParser() == nullptr)
        {
            // The opener is named by its handle in the live-object table; a number that names no live
            // parser leaves the page without a parent.
            char rest = 0;
            // The extra %c detects trailing text: "12" converts one item and is accepted, "12x"
            // converts two and is rejected, and an empty string converts none.
            int handle = 0;
            // The cast rejects live objects that are not parsers, and the comparison keeps a page
            // from becoming its own parent.
            if (std::sscanf(value.c_str(), "%d%c", &handle, &rest) == 1)
                if (auto *opener = dynamic_cast<CParser *>(CHandleTable::ObjectOf(handle)); opener != this)
                    SetParentParser(opener);
        }
        // This chain is separate from the test above, so "parentParser" also passes through it and
        // is kept as an ordinary parameter. The desktop settings and the window handle, by
        // contrast, are consumed here and not stored as parameters.
        if (EqualsNoCase(name, "desktopRegKey"))
            m_desktopInfo.SetDesktopsRegKey(value);
        else if (EqualsNoCase(name, "desktopID"))
            m_desktopInfo.LoadWebSite(value, 1);
        else if (EqualsNoCase(name, "loaderHwnd"))
        {
            // Read as a 64-bit number because a window handle may not fit an int; the
            // trailing-text check is the same as for the parent handle.
            long long handle = 0;
            char rest = 0;
            if (std::sscanf(value.c_str(), "%lld%c", &handle, &rest) == 1)
                m_hostWindow = static_cast<std::intptr_t>(handle);
        }
        else if (automation::IDispatch *object = HostObjectNamed(value.empty() ? m_hostDriver.Get() : nullptr, name))
        {
            // An object the host holds (a dialog's "_ctrl_") stays that object rather than its empty text.
            SetParameterObject(name, dynamic_cast<CBase *>(object));
            // Gives back the reference that HostObjectNamed obtained, after the parameter has been
            // set from the object.
            object->Release();
        }
        else
        {
            // The first "debug" value opens the log and later ones leave it open. The value is
            // still stored as a parameter.
            if (EqualsNoCase(name, "debug") && !m_debugLog)
                m_debugLog = AdoptRef(OpenDebugLogForPage(value));
            SetParameterValue(name, value);
        }
    }
    // Has to follow the host loop, which could otherwise put these names back, and precede
    // InitParameters, which sets the declared ones.
    for (const char *name : kPermissionVariables)
        RemoveParameter(name);
    // When one of the controls has taken over, the nested start-up has already done the remaining
    // steps. Going on would run the init flows and notify the parent a second time.
    if (firstStart && (StartedBySubWindow(*this) || StartedByOwnerMenu(*this)))
        return;

    // Declared parameters and record fields must exist before the init flows below run.
    InitParameters();

    if (!m_eventsBound)
    {
        AttachBodyKeyHandler();
        AttachHostMessages();
        OnFirstInitialize();
        CExtendDataArray hotKeys;
        format->CollectByPath(hotKeys, kHotKeySection, kHotKeySection, -1);
        // The temporary holder drops its reference at the end of this statement, so the hot key
        // lives on only through what AddHotKey keeps.
        for (const RefPtr<CExtendData> &definition : hotKeys)
            AddHotKey(AdoptRef(new CHotKey(this, definition.Get())).Get());
        // Set here so that a repeated start does not attach the handlers or add the hot keys
        // again.
        m_eventsBound = true;
    }

    if (const RefPtr<CExtendData> flow = AdoptRef(
            format->FindItemByPath(DataItem::ParserSection, DataItem::InitSection, DataItem::ProgramFlowSection, -1)))
    {
        // A failing init flow does not stop the start-up. Its code is recorded, and the following
        // steps, including the parent's notification, still run.
        SetErrorCode(RunFlowCaught(*this, flow.Get()));
    }
    Trace("初始化", std::string(), __LINE__);
    RunOnInitFlow();
    SetStatusFlag('W');
    if (CParser *parent = GetParentParser())
    {
        ICtrlParser *pageParent = CtrlParserOf(parent);
        if (pageParent != nullptr)
        {
            // Created with no reference: the holder takes the first.
            RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
            // Only -1 undoes the transaction handed to the parent; every other result commits it.
            if (pageParent->OnParametersChanged(this, this, nullptr, transaction.Get(), kChangeHere) == -1)
                transaction->Rollback();
            else
                transaction->Commit();
        }
    }
    Trace("装载完成", std::string(), __LINE__);
}

// Merges the format's declarations into m_parameters without replacing values the page already
// has. Inputs must be handled before outputs: the output pass tells by a parameter's existence
// whether it is output only.
void CPageParser::InitParameters()
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return;
    if (const RefPtr<CExtendData> declared = AdoptRef(format->FindChild(parseritem::ParameterSection)))
    {
        // A snapshot from before any declared parameter is added. The output pass uses it to tell
        // names the page brought along from names created by the input pass.
        std::vector<std::string> pageNames;
        for (const NamedValue &entry : m_parameters)
            pageNames.push_back(entry.first);

        CExtendDataArray inputs;
        declared->CollectByPath(inputs, parseritem::InputSection, parseritem::ParameterSection, -1);
        for (const RefPtr<CExtendData> &definition : inputs)
        {
            std::string name;
            if (definition->GetString(DataItem::paramName, name) != 0)
                continue;
            const RefPtr<CExtendData> expression = AdoptRef(definition->FindChild(DataItem::ExpressionSection));
            if (IsNumberedPermissionVariable(name))
            {
                // These parameters get "A" whatever they held before. Their expression is attached
                // without being evaluated, and the remaining input steps are skipped for them.
                SetParameterValue(name, "A");
                if (expression)
                    FindParameter(name)->AddChild(expression.Get());
                continue;
            }
            CExtendData *parameter = FindParameter(name);
            // Existence counts, not content: a parameter passed in with empty text still counts as
            // given and is not filled from its expression.
            const bool hasValue = parameter != nullptr;
            if (parameter == nullptr)
            {
                AddParameter(name, std::string());
                parameter = FindParameter(name);
            }
            int baseType = BaseType::String;
            if (definition->GetCharAsInt(DataItem::int1Data, baseType, BaseType::String) == 0)
                SetInt1Item(parameter, DataItem::int1Data, baseType);
            // If the page was opened with size=5 and the format's expression yields 10, size stays
            // 5; without the passed value it becomes 10. A failed evaluation leaves the new
            // parameter empty, and the loop goes on.
            if (!hasValue && expression)
                EvaluateIntoParameter(parameter, expression.Get(), baseType);
            SetInt1Item(parameter, DataItem::parameterType, 0);
            parameter->AddSection(parseritem::InputSection)->AddChild(definition.Get());
            if (expression)
                parameter->AddChild(expression.Get());
        }

        CExtendDataArray outputs;
        declared->CollectByPath(outputs, parseritem::OutputSection, parseritem::ParameterSection, -1);
        for (const RefPtr<CExtendData> &definition : outputs)
        {
            std::string name;
            if (definition->GetString(DataItem::paramName, name) != 0)
                continue;
            CExtendData *parameter = FindParameter(name);
            // A name found here, whether from the page or from the input pass, gets type 2; a name
            // seen first as an output is created with type 1. So "total" declared in both lists
            // goes from 0 to 2.
            if (parameter != nullptr)
                SetInt1Item(parameter, DataItem::parameterType, 2);
            else
            {
                AddParameter(name, std::string());
                parameter = FindParameter(name);
                SetInt1Item(parameter, DataItem::parameterType, 1);
            }
            parameter->AddSection(parseritem::OutputSection)->AddChild(definition.Get());
            int baseType = BaseType::String;
            if (definition->GetCharAsInt(DataItem::int1Data, baseType, BaseType::String) == 0)
                SetInt1Item(parameter, DataItem::int1Data, baseType);
            // An expression already attached, such as one from the input declaration, takes
            // precedence; the output's expression is used only when there is none.
            const RefPtr<CExtendData> own = AdoptRef(parameter->FindChild(DataItem::ExpressionSection));
            const RefPtr<CExtendData> expression = AdoptRef(definition->FindChild(DataItem::ExpressionSection));
            if (!own && expression)
            {
                parameter->AddChild(expression.Get());
                const bool wasPageParameter =
                    std::any_of(pageNames.begin(), pageNames.end(),
                                [&](const std::string &page) { return EqualsNoCase(page, name); });
                // A value brought by the page is kept. A parameter that the input pass created
                // without an expression was not in the snapshot, so it is still evaluated here.
                if (!wasPageParameter)
                    EvaluateIntoParameter(parameter, expression.Get(), baseType);
            }
        }
    }

    // Fields are built only while the list is empty, so a Refresh or a repeated start keeps the
    // current field values instead of evaluating the expressions again.
    if (m_recordFields.empty())
    {
        CExtendDataArray fields;
        format->CollectByPath(fields, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
        for (const RefPtr<CExtendData> &definition : fields)
        {
            const std::string name = definition->GetString(DataItem::fieldName);
            auto field = MakeRef<CExtendDataSection>();
            field->SetID(DataItem::FieldValueSection);
            if (const RefPtr<CExtendData> expression = AdoptRef(definition->FindChild(DataItem::ExpressionSection)))
            {
                field->AddChild(expression.Get());
                std::string text;
                std::int32_t type = 0;
                // On -1 the three values are not set, but the field is still added below with its
                // expression and definition.
                if (EvaluateExpression(expression.Get(), nullptr, text, type, nullptr, nullptr) != -1)
                    for (int id : {static_cast<int>(DataItem::fieldValue), static_cast<int>(DataItem::newValue),
                                   static_cast<int>(DataItem::oldValue)})
                        field->SetString(id, text);
            }
            field->AddChild(definition.Get());
            // Fields keep the order of the format, and names are not checked for duplicates.
            m_recordFields.emplace_back(name, field);
        }
    }
}

// Merges the collection into the page's parameters and starts the page again. Parameters it does
// not name are kept, and a null collection still triggers the start.
void CPageParser::SetParameters(CExtendData *collection)
{
    if (collection != nullptr)
    {
        CExtendDataArray children;
        collection->CollectChildren(parseritem::ParameterSection, children);
        for (const RefPtr<CExtendData> &child : children)
        {
            const std::string name = child->GetString(DataItem::paramName);
            bool replaced = false;
            for (NamedValue &entry : m_parameters)
                if (EqualsNoCase(entry.first, name))
                {
                    // The entry keeps its position and the spelling of its name; only the section
                    // behind it is exchanged. That section is shared with the collection, not
                    // cloned.
                    entry.second = child;
                    replaced = true;
                    break;
                }
            if (!replaced)
                m_parameters.emplace_back(name, child);
        }
    }
    // Must come after the merge: InitParameters, called from there, treats the merged names as
    // given and does not fill them from their expressions.
    Initialize();
}

// Applies the declarations again without taking host parameters, running flows or notifying the
// parent.
std::int32_t CPageParser::Refresh()
{
    InitParameters();
    return 0;
}

std::int32_t CPageParser::RunEventFlow(const std::string &eventName)
{
    return FireEvent(eventName, nullptr);
}

// Runs the flow that the format's message map holds for the event and returns its result. It also
// returns 0 when there is no format, map, matching entry or flow, so 0 does not prove that a flow
// ran.
std::int32_t CPageParser::FireEvent(const std::string &eventName, CExtendData *callParameters)
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return 0;
    const RefPtr<CExtendData> map = AdoptRef(format->FindChild(DataItem::MessageMapSection));
    if (!map)
        return 0;
    CExtendDataArray entries;
    map->CollectAllChildren(entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        // The map is read with all its children, so items that are not sections are passed over
        // before the event name is compared, without regard to case.
        if (!entry->IsSection() || !EqualsNoCase(entry->GetString(parseritem::eventName), eventName))
            continue;
        const RefPtr<CExtendData> flow = AdoptRef(entry->FindChild(DataItem::ProgramFlowSection));
        // The first matching entry decides, even when it has no flow; further entries for the same
        // event are not reached.
        return flow ? RunFlowCaught(*this, flow.Get(), callParameters) : 0;
    }
    return 0;
}
