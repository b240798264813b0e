/*
 * Holds the shared behaviour of a page's objects: status flags worked out from conditional
 * entries, reads and writes of items along nested paths, events packed into parameter sections,
 * and timers set for a time of day. Several methods are plain defaults, where notifications answer
 * Success and lookups answer Failure, and the fuller methods are built on them. A path read, for
 * example, goes from GetItemDataByPath through GetSectionObject to the next object and ends in
 * GetItemData. Timer records belong to the object and are dropped first when it is destroyed.
 */
#include "BaseLib/HtmlDOM/HtmlBase.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventSink.h"
#include "BaseLib/HtmlDOM/HtmlTimer.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace
{
// Status letters in rising rank: SelectStatusByPriority compares positions in this text, so
// changing the order changes which status wins.
constexpr char kStatusPriority[] = "HRW";
}

// The token is a shared pointer to a cell holding this object's address. The destructor nulls the
// cell, so a copy of the token that outlives the object reads null and not a dangling address.
CHtmlBase::CHtmlBase() : m_lifeToken(std::make_shared<CHtmlBase *>(this)) {}

CHtmlBase::~CHtmlBase()
{
    // Timers stop with their records, before anything they would reach is gone.
    m_timers.clear();
    *m_lifeToken = nullptr;
    m_eventBindings.RemoveAll();
}

std::int32_t CHtmlBase::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                     CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                     CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "Refresh"))
        return Refresh(parameters);
    return CBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

std::int32_t CHtmlBase::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    if (operation != kAssignSecondToFirst || operand == nullptr || !operand->IsSection() ||
        operand->GetChildCount() < 2)
        return Failure;
    // GetChildAt hands over a counted reference, which AdoptRef takes without adding another. The
    // check above for two children covers both calls.
    RefPtr<CExtendData> first = AdoptRef(operand->GetChildAt(0));
    RefPtr<CExtendData> second = AdoptRef(operand->GetChildAt(1));
    return first->Assign(second.Get());
}

QWidget *CHtmlBase::GetPageWindow()
{
    // The window is looked up by handle on each call and not kept as a pointer, so a handle that
    // no longer finds a window gives null.
    CHtmlWnd *host = m_hostWindow != 0 ? CHtmlWnd::FromHandle(m_hostWindow) : nullptr;
    return host != nullptr ? host->window() : nullptr;
}

std::int32_t CHtmlBase::DetachEvents()
{
    return Failure;
}

std::int32_t CHtmlBase::ProcessEvent(const std::string &, CExtendData *)
{
    return Success;
}

std::int32_t CHtmlBase::Refresh(CBase *)
{
    return Success;
}

std::int32_t CHtmlBase::ReportError(const std::string &, const std::string &, CExtendData *)
{
    (void)GetParser();
    return Failure;
}

CExtendData *CHtmlBase::GetStatusSection()
{
    return nullptr;
}

std::int32_t CHtmlBase::SetStatusFlag(char)
{
    return Success;
}

std::int32_t CHtmlBase::AttachEventHandler(CHtmlElement &element, const std::string &eventName,
                                           HtmlEventHandler handler, CBase *extra)
{
    auto sink = std::make_shared<CHtmlEventSink>();
    // The sink is given this object as the handler's target, along with the extra object. The
    // binding returned stays 0 when AttachEvent doesn't fill it in.
    sink->SetHandler(this, handler, extra);
    std::int32_t binding = 0;
    element.AttachEvent(eventName, sink, &binding);
    return binding;
}

std::int32_t CHtmlBase::AttachEventCallback(CHtmlElement &element, const std::string &eventName,
                                            HtmlEventCallback callback, void *data)
{
    // Without an element there is nothing to listen to, so no sink is made and the binding is 0.
    if (element.GetHTMLElement() == nullptr)
        return 0;
    auto sink = std::make_shared<CHtmlEventCBSink>();
    sink->SetCallback(m_hostWindow, callback, data);
    std::int32_t binding = 0;
    element.AttachEvent(eventName, sink, &binding);
    return binding;
}

std::int32_t CHtmlBase::CallMethodByID(CBase *, std::int32_t, CExtendData *, CExtendData *, CExtendData *)
{
    return Failure;
}

std::int32_t CHtmlBase::ReservedHtmlHook(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    return Success;
}

std::int32_t CHtmlBase::OnDataChanged(std::int32_t, CBase *, CBase *, CExtendData *)
{
    return Success;
}

std::int32_t CHtmlBase::OnRecordUpdated(std::int32_t, CBase *, CBase *, CExtendData *)
{
    return Success;
}

std::int32_t CHtmlBase::OnRecordInserted(std::int32_t, CBase *, CBase *, CExtendData *)
{
    return Success;
}

std::int32_t CHtmlBase::OnRecordDeleted(std::int32_t, CBase *, CBase *, CExtendData *)
{
    return Success;
}

std::int32_t CHtmlBase::GetSectionObjectToSet(std::int32_t, CBase *&)
{
    return Failure;
}

std::int32_t CHtmlBase::SetItemData(std::int32_t, const std::string &)
{
    return Failure;
}

std::int32_t CHtmlBase::FindSectionObject(std::int32_t, CBase *&)
{
    return Failure;
}

std::int32_t CHtmlBase::GetSectionObject(std::int32_t sectionID, CBase *&object, CExtendData *parameters)
{
    // The default takes no parameters: a lookup that carries them fails here and doesn't silently
    // ignore them. A class whose sections take parameters has to handle them itself.
    if (parameters != nullptr)
        return Failure;
    return FindSectionObject(sectionID, object);
}

std::int32_t CHtmlBase::GetOwnItemData(std::int32_t, RefPtr<CExtendData> &)
{
    return Failure;
}

std::int32_t CHtmlBase::GetItemData(std::int32_t itemID, RefPtr<CExtendData> &value, CExtendData *parameters)
{
    if (parameters != nullptr)
        return Failure;
    return GetOwnItemData(itemID, value);
}

// Status

char CHtmlBase::EvaluateStatusFlag(char defaultStatus)
{
    CExtendData *section = GetStatusSection();
    return section != nullptr ? SelectStatusByPriority(section, defaultStatus) : defaultStatus;
}

std::int32_t CHtmlBase::UpdateStatusFlag()
{
    // SetStatusFlag runs only on a change, and m_statusFlag already holds the new letter when it
    // does. With no status section the result is kWritable.
    const char status = EvaluateStatusFlag(kWritable);
    if (status == m_statusFlag)
        return Success;
    m_statusFlag = status;
    return SetStatusFlag(status);
}

// Picks among the entries whose condition is met the letter that stands furthest right in
// kStatusPriority. Entries R and then H, both met, give positions 1 and 0, so the result is R.
// When no entry counts, the default is returned.
char CHtmlBase::SelectStatusByPriority(CExtendData *statusSection, char defaultStatus)
{
    if (statusSection == nullptr)
        return defaultStatus;
    int highest = -1;
    CExtendDataArray entries;
    statusSection->CollectChildren(DataItem::StatusSection, entries);
    for (const auto &entry : entries)
    {
        if (RefPtr<CExtendData> condition = AdoptRef(entry->FindChild(DataItem::ConditionSection)))
        {
            std::int32_t holds = -1;
            // A condition is met when holds is 0. One that can't be evaluated only drops its own
            // entry here, while CalcStatusFlag stops at it.
            if (EvaluateCondition(condition.Get(), holds, nullptr, nullptr, nullptr) != Success || holds != 0)
                continue;
        }
        char letter = 0;
        // A zero letter must be dropped before strchr, which would otherwise match the terminator
        // of kStatusPriority and give position 3, past the last letter.
        if (entry->GetChar(DataItem::statusFlag, letter, 0) == -1 || letter == 0)
            continue;
        const char *at = std::strchr(kStatusPriority, letter);
        if (at == nullptr)
            continue;
        const int position = static_cast<int>(at - kStatusPriority);
        if (letter == kWritable)
            break;
        if (position > highest)
            highest = position;
    }
    return highest >= 0 ? kStatusPriority[highest] : defaultStatus;
}

// Here order decides, not rank: the first entry whose condition is met, or which has no condition,
// sets the status and ends the search. With no such entry the element's own statusFlag stands. A
// null element leaves the caller's status untouched.
void CHtmlBase::CalcStatusFlag(CExtendData *formatElement, char &status, CExtendData *callParameters,
                               CExtendData *localVariables)
{
    if (formatElement == nullptr)
        return;
    formatElement->GetChar(DataItem::statusFlag, status, kWritable);
    CExtendDataArray entries;
    formatElement->CollectChildren(DataItem::StatusSection, entries);
    for (const auto &entry : entries)
    {
        if (RefPtr<CExtendData> condition = AdoptRef(entry->FindChild(DataItem::ConditionSection)))
        {
            std::int32_t holds = -1;
            // On a failed evaluation the later entries aren't tried, and the status stays at the
            // element's own flag read above.
            if (EvaluateCondition(condition.Get(), holds, callParameters, localVariables, nullptr) != Success)
                return;
            if (holds != 0)
                continue;
        }
        entry->GetChar(DataItem::statusFlag, status, kWritable);
        return;
    }
}

std::int32_t CHtmlBase::CalcDataSourceText(CExtendData *dataSource, std::string &text)
{
    text.clear();
    if (dataSource == nullptr)
        return Success;
    int kind = 0;
    dataSource->GetInt(DataItem::dsType, kind, 0);
    // dsType is a character code read as an integer, so this compares with the character 1 (49)
    // and not the number 1. Other kinds go to CalcExpressionItem as a character. A source of this
    // kind without an expression succeeds with empty text.
    if (kind == '1')
    {
        RefPtr<CExtendData> expression = AdoptRef(dataSource->FindChild(DataItem::ExpressionSection));
        if (!expression)
            return Success;
        std::int32_t valueType = 0;
        return EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr);
    }
    std::int32_t valueType = 0;
    return CalcExpressionItem(static_cast<char>(kind), nullptr, dataSource, text, valueType, nullptr, nullptr);
}

// Walks the path one object at a time. A plain item is the end, and its integer is the item ID. A
// section names the next object in int4Data, may carry a ParameterSection, and holds the rest of
// the path as its first other child. A section with int4Data 5 and a plain child 12 finds object 5
// here and asks it for item 12.
std::int32_t CHtmlBase::GetItemDataByPath(CExtendData *path, RefPtr<CExtendData> &value, CExtendData *parameters)
{
    if (path == nullptr)
        return Failure;
    if (!path->IsSection())
    {
        int itemID = 0;
        path->GetIntValue(itemID, 0);
        return GetItemData(itemID, value, parameters);
    }
    int sectionID = 0;
    if (path->GetInt(DataItem::int4Data, sectionID, 0) == -1)
        return Failure;
    CBase *found = nullptr;
    if (GetSectionObject(sectionID, found, parameters) != Success || found == nullptr)
        return Failure;
    // The found object arrives with a reference for the caller. Holding it here keeps the object
    // alive through the nested call and releases it on each return below.
    RefPtr<CBase> object = AdoptRef(found);
    auto *target = dynamic_cast<CHtmlBase *>(object.Get());
    // These parameters belong to the next step of the path; the ones passed in were used to find
    // the object at this step.
    RefPtr<CExtendData> inner = AdoptRef(path->FindChild(callparam::kParameterSection));
    for (int index = 0; index < path->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> child = AdoptRef(path->GetChildAt(index));
        if (child->GetID() != DataItem::int4Data && child->GetID() != callparam::kParameterSection)
            return target != nullptr ? target->GetItemDataByPath(child.Get(), value, inner.Get()) : Failure;
    }
    return Failure;
}

// The writing twin of GetItemDataByPath, but it looks objects up with GetSectionObjectToSet and
// takes no parameters. The first child other than int4Data is taken as the rest of the path.
std::int32_t CHtmlBase::SetItemDataByPath(CExtendData *path, const std::string &value)
{
    if (path == nullptr)
        return Failure;
    if (!path->IsSection())
    {
        int itemID = 0;
        path->GetIntValue(itemID, 0);
        return SetItemData(itemID, value);
    }
    int sectionID = 0;
    if (path->GetInt(DataItem::int4Data, sectionID, 0) == -1)
        return Failure;
    CBase *found = nullptr;
    if (GetSectionObjectToSet(sectionID, found) != Success || found == nullptr)
        return Failure;
    RefPtr<CBase> object = AdoptRef(found);
    auto *target = dynamic_cast<CHtmlBase *>(object.Get());
    for (int index = 0; index < path->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> child = AdoptRef(path->GetChildAt(index));
        if (child->GetID() != DataItem::int4Data)
            return target != nullptr ? target->SetItemDataByPath(child.Get(), value) : Failure;
    }
    return Failure;
}

std::int32_t CHtmlBase::FireEvent(const std::string &eventName, CNameValueList *parameters)
{
    // The section is owned here and released after ProcessEvent returns, so a handler that needs
    // it longer must take its own reference.
    RefPtr<CExtendData> section = AdoptRef(BuildEventParameters(parameters));
    return ProcessEvent(eventName, section.Get());
}

// Makes one nested ParameterSection per pair inside an outer one. A text pair x with value 5
// becomes an entry with kParamName x and kFieldValue 5. A null list gives an empty outer section.
// The caller receives the reference and must adopt it, as FireEvent does.
CExtendData *CHtmlBase::BuildEventParameters(CNameValueList *parameters)
{
    using callparam::kFieldValue;
    using callparam::kParameterSection;
    using callparam::kParamName;
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(kParameterSection);
    for (std::int32_t index = 0; parameters != nullptr && index < parameters->GetCount(); ++index)
    {
        CNameValuePair *pair = parameters->GetPair(index);
        CExtendDataSection *entry = section->AddSection(kParameterSection);
        entry->SetString(kParamName, pair->GetName());
        switch (pair->GetValueType())
        {
        case CNameValuePair::kExtendData:
            // The int1Data mark tells a reader that the value is a section or an object; text
            // entries carry no mark. A pair without its section still gets the mark, but no
            // CtrlFormatSection.
            entry->AddEmptyItem(DataItem::int1Data)->SetInt1Value(static_cast<signed char>(CNameValuePair::kExtendData));
            if (CExtendData *item = pair->GetExtendData())
                entry->AddSection(DataItem::CtrlFormatSection)->Assign(item);
            break;
        case CNameValuePair::kObject:
            entry->AddEmptyItem(DataItem::int1Data)->SetInt1Value(static_cast<signed char>(CNameValuePair::kObject));
            entry->SetObject(kFieldValue, pair->GetObject());
            break;
        default:
            entry->SetString(kFieldValue, pair->GetValueText());
            break;
        }
    }
    return section.Detach();
}

// Timers

std::int32_t CHtmlBase::CalcTimerInterval(CExtendData *definition)
{
    // Every refusal leaves by exception, so the code after each check runs only when that check
    // has passed; SetTimer turns the exception into a return code.
    auto refuse = [this](const std::string &message) {
        SetErrorMessage(message);
        throw CThrow(-1, message);
    };
    char buffer[160];
    if (definition == nullptr)
        refuse("未定义的定时器类型（ ）");
    char type = 0;
    definition->GetChar(DataItem::charData, type, ' ');
    if (type != 'D' && type != 'd')
    {
        std::snprintf(buffer, sizeof buffer, "未定义的定时器类型（%c）", type);
        refuse(buffer);
    }
    int cycle = ' ';
    definition->GetCharAsInt(DataItem::cycleType, cycle, ' ');
    if (cycle != 'U' && cycle != 'u')
    {
        std::snprintf(buffer, sizeof buffer, "定时器的的循环方式（%c）错误", static_cast<char>(cycle));
        refuse(buffer);
    }
    const std::string time = definition->GetString(DataItem::dateTimeData);
    int hour = 0;
    int minute = 0;
    int second = 0;
    // All three numbers must be read: 08:30:00 gives 8, 30 and 0, while 08:30 yields only two and
    // becomes -1, which is refused below.
    const qint64 interval = std::sscanf(time.c_str(), "%d:%d:%d", &hour, &minute, &second) == 3
                                ? MillisecondsToNextRun(HtmlTimerNow(), hour, minute, second)
                                : -1;
    if (interval < 0)
        refuse("定时器的执行时间（" + time + "）错误");
    // The narrowing holds for waits below 2^31 milliseconds, about 24.8 days.
    return static_cast<std::int32_t>(interval);
}

std::int32_t CHtmlBase::SetTimer(CExtendData *definition)
{
    QCoreApplication *application = QCoreApplication::instance();
    // Timers are set only on the application object's own thread; a call from another thread, or
    // before that object exists, is refused.
    if (application == nullptr || QThread::currentThread() != application->thread())
    {
        SetErrorCode(-1);
        SetErrorMessage("没有能够设置定时器的窗口");
        return Failure;
    }
    // The record stays local until the timer is active, so a failure below destroys it and
    // m_timers receives only started timers.
    auto record = std::make_unique<CHtmlTimer>(this, definition);
    try
    {
        const std::int32_t interval = CalcTimerInterval(definition);
        if (interval < 0)
        {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "定时器的时间间隔（%d）错误", interval);
            throw CThrow(-1, buffer);
        }
        record->Start(interval);
        if (!record->IsActive())
            throw CThrow(-1, "创建定时器错误（0）");
    }
    catch (const CThrow &failure)
    {
        SetErrorMessage(failure.GetErrorText());
        // The stored code has the opposite sign of the returned one: a failure with code -1 stores
        // 1 and returns -1.
        SetErrorCode(-failure.GetErrorCode());
        return failure.GetErrorCode();
    }
    m_timers.push_back(std::move(record));
    return Success;
}
