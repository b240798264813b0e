// What the window passes down to its controls: status letters (and the display of the plain elements the
// format describes), refreshes, data and record events, parameter changes and hot keys; and the tear-down.
#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"

namespace
{
// Lets a kChangeHere event through in every case; other kinds are dropped when the window is
// itself the source or the other object. The window passes itself as source to its controls, so an
// event that comes back from one of them under another kind stops here instead of going round
// again.
bool ReachesWindow(CWindowParser *window, std::int32_t kind, CBase *source, CBase *other)
{
    return kind == CPageParser::kChangeHere || (source != window && other != window);
}
} // namespace

// An answer of -1 ends the walk and becomes the result; other answers are ignored. Because of the
// copy, a control added during the walk is not visited, and one removed during it still is.
template <class Call> std::int32_t CWindowParser::ForEachControl(Call call)
{
    // A flow run by one control may add or remove others: walk over a copy that holds each alive.
    const std::vector<RefPtr<CHtmlCtrl>> controls = m_controls;
    for (const RefPtr<CHtmlCtrl> &control : controls)
        if (call(control.Get()) == -1)
            return -1;
    return 0;
}

void CWindowParser::WriteFlowTrace(const std::string &source, const std::string &option, const std::string &explanation,
                                   int line)
{
    // Tested first, so without a debug log no place text is formatted.
    if (!HasDebugLog())
        return;
    // The date and time are those of this file's compilation, not of the event; together with the
    // line they tell which build wrote the entry.
    WriteDebugLog(source, option, explanation,
                  FormatText("%s %d %s %s", "BaseLib/ClientProgram/WindowParser", line, __DATE__, __TIME__));
}

// Works in two stages: the controls update themselves, then the plain elements of the format are
// shown or hidden by their own letters. A control that answers -1 ends the call before an element
// is touched; a missing format or document is no failure and gives 0.
std::int32_t CWindowParser::SetStatusFlag(char status)
{
    // Stored before the walk because UpdateStatusFlag gets no letter: a control that asks the
    // window must find the new one.
    m_statusFlag = status;
    if (ForEachControl([](CHtmlCtrl *control) { return control->UpdateStatusFlag(); }) == -1)
        return -1;
    CExtendData *format = GetCtrlFormat();
    CHtmlDocument document;
    if (format == nullptr || GetDisplayDocument(document) != 0)
        return 0;
    CExtendDataArray elements;
    format->CollectChildren(DataItem::ElementSection, elements);
    for (const RefPtr<CExtendData> &item : elements)
    {
        const RefPtr<CExtendData> statusSection = AdoptRef(item->FindChild(DataItem::StatusSection));
        const std::string id = item->GetString(DataItem::ctrlID);
        CHtmlElement element;
        if (!statusSection || id.empty() || document.GetElementByID(id, element) != 0)
            continue;
        // The element's own letter is the fallback, 'W' if it has none; the entries below can
        // override it.
        char letter = 'W';
        item->GetChar(DataItem::statusFlag, letter, 'W');
        bool failed = false;
        CExtendDataArray entries;
        item->CollectChildren(DataItem::StatusSection, entries);
        // The first entry that has no condition, or whose condition holds, gives the letter, and
        // later ones are not read. With a first entry 'H' whose condition does not hold and a
        // second entry 'V' without a condition, the letter is 'V'.
        for (const RefPtr<CExtendData> &entry : entries)
        {
            if (const RefPtr<CExtendData> condition = AdoptRef(entry->FindChild(DataItem::ConditionSection)))
            {
                // 0 means that the condition holds, so the start value of -1 counts as not holding
                // if the evaluation leaves it alone.
                std::int32_t holds = -1;
                if (EvaluateCondition(condition.Get(), holds, nullptr, nullptr, nullptr) != 0)
                {
                    failed = true;
                    break;
                }
                if (holds != 0)
                    continue;
            }
            entry->GetChar(DataItem::statusFlag, letter, 'W');
            break;
        }
        // A condition that could not be evaluated leaves the element's display as it was instead
        // of applying the fallback letter.
        if (failed)
            continue;
        CHtmlStyle style;
        if (element.GetStyle(style) != 0)
            continue;
        // 'H' and 'I' both take the element out of the layout; a letter outside these four leaves
        // the display alone.
        if (letter == 'H' || letter == 'I')
            style.SetStyleProperty("display", "none");
        else if (letter == 'V' || letter == 'W')
            style.SetStyleProperty("display", "inline");
    }
    return 0;
}

// Puts the status back to 'W' before the controls refresh. The call answers 0 for each control, so
// none of them can cut the walk short.
std::int32_t CWindowParser::Refresh(CBase *context)
{
    SetStatusFlag('W');
    return ForEachControl([context](CHtmlCtrl *control) {
        control->Refresh(context);
        return 0;
    });
}

std::int32_t CWindowParser::ChangeDesktop(const std::string &desktopID)
{
    // The controls refresh only after the site has loaded; on failure they keep showing the old
    // one.
    if (GetDesktopInfo()->LoadWebSite(desktopID, 1) != 0)
        return -1;
    return Refresh(nullptr);
}

// The base class handles the change before the controls hear of it. They see it as coming from
// their parent, with this window as the source and the other object passed on unchanged.
void CWindowParser::OnDataChanged(std::int32_t kind, CParser *source, CBase *other, CExtendData *changed)
{
    if (!ReachesWindow(this, kind, source, other))
        return;
    CPageParser::OnDataChanged(kind, source, other, changed);
    ForEachControl([&](CHtmlCtrl *control) {
        control->OnDataChanged(kChangeFromParent, this, other, changed);
        return 0;
    });
}

// A filtered event answers 0, as if nothing had happened. If the base class answers -1, the
// controls are not told; otherwise its result is returned, whatever the controls answer.
std::int32_t CWindowParser::OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record)
{
    if (!ReachesWindow(this, kind, source, other))
        return 0;
    WriteFlowTrace(GetObjectName(), "记录修改事件", std::string(), __LINE__);
    const std::int32_t result = CPageParser::OnRecordUpdated(kind, source, other, record);
    if (result == -1)
        return -1;
    WriteFlowTrace(GetObjectName(), "记录修改事件", "向控件发送记录改变", __LINE__);
    ForEachControl([&](CHtmlCtrl *control) {
        // The entries before and after the call show in the log which control was at work if the
        // walk does not come to its end.
        WriteFlowTrace(control->GetObjectName(), "向控件发送记录修改事件", std::string(), __LINE__);
        control->OnRecordUpdated(kChangeFromParent, this, other, record);
        WriteFlowTrace(control->GetObjectName(), "向控件发送记录修改事件", "完毕", __LINE__);
        return 0;
    });
    WriteFlowTrace(GetObjectName(), "记录修改事件", "处理完成", __LINE__);
    return result;
}

// Same order and results as OnRecordUpdated, without the trace entries.
std::int32_t CWindowParser::OnRecordInserted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record)
{
    if (!ReachesWindow(this, kind, source, other))
        return 0;
    const std::int32_t result = CPageParser::OnRecordInserted(kind, source, other, record);
    if (result == -1)
        return -1;
    ForEachControl([&](CHtmlCtrl *control) {
        control->OnRecordInserted(kChangeFromParent, this, other, record);
        return 0;
    });
    return result;
}

std::int32_t CWindowParser::OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record)
{
    if (!ReachesWindow(this, kind, source, other))
        return 0;
    const std::int32_t result = CPageParser::OnRecordDeleted(kind, source, other, record);
    if (result == -1)
        return -1;
    ForEachControl([&](CHtmlCtrl *control) {
        control->OnRecordDeleted(kChangeFromParent, this, other, record);
        return 0;
    });
    return result;
}

// Here the controls come before the base class, and one that answers -1 keeps the outputs from
// going further up.
std::int32_t CWindowParser::NotifyParentOfOutputs(CParser *source, CBase *other, CExtendData *parameterChanges,
                                                  CExtendData *recordChanges, CExtendData *changed,
                                                  CTransaction *transaction, std::int32_t kind)
{
    const std::int32_t result = ForEachControl([&](CHtmlCtrl *control) {
        // Each control gets a child transaction of its own, or null when the caller runs without
        // one.
        CTransaction *child = transaction != nullptr ? transaction->CreateChild() : nullptr;
        return control->OnParentParametersChanged(source, other, parameterChanges, recordChanges, changed, child);
    });
    if (result == -1)
        return -1;
    return CPageParser::NotifyParentOfOutputs(source, other, parameterChanges, recordChanges, changed, transaction,
                                              kind);
}

// Offers the keys to the focused control, then to the nearest control around it, then to the base
// class. The first that answers nonzero ends the search.
int CWindowParser::ProcessHotKeys(const unsigned char keyState[256])
{
    if (CHtmlCtrl *active = GetActiveControl())
    {
        // A hot key may run a flow that removes the control from the list; this reference keeps it
        // valid for the GetElement call below.
        const RefPtr<CHtmlCtrl> held = KeepRef(active);
        if (active->ProcessHotKeys(keyState) != 0)
            return 1;
        CHtmlElement element;
        element.Attach(active->GetElement().GetHTMLElement());
        // The bound makes the climb end even if the chain of parents does not.
        for (int depth = 0; depth < 4096; ++depth)
        {
            CHtmlElement parent;
            if (element.GetParentElement(parent) != 0)
                break;
            element.Attach(parent.GetHTMLElement());
            std::string id;
            element.GetID(id);
            // An element without an ID finds no control, so the climb passes over it.
            if (CHtmlCtrl *owner = FindHtmlCtrl(id, 1))
            {
                if (owner->ProcessHotKeys(keyState) != 0)
                    return 1;
                // Only the nearest enclosing control is asked; those further out are skipped and
                // the base class comes next.
                break;
            }
        }
    }
    return CPageParser::ProcessHotKeys(keyState);
}

// The order matters: the closing flow runs while the controls are still there, then their events
// are detached, then the list lets go of them, and the base class is torn down last.
void CWindowParser::Destroy()
{
    // The closing flow still reads the page's controls.
    RunShutdownFlow();
    try
    {
        // The copy lives only inside this block, so it does not keep the controls alive past the
        // clear below.
        const std::vector<RefPtr<CHtmlCtrl>> controls = m_controls;
        for (const RefPtr<CHtmlCtrl> &control : controls)
            control->DetachAllEvents();
    }
    catch (...)
    {
        // The tear-down goes on whatever a control's detach raised.
    }
    m_controls.clear();
    try
    {
        CPageParser::Destroy();
    }
    catch (...)
    {
    }
}
