/*
 * Shows a long task's progress in named parts of the control's HTML, each looked up by id at the
 * moment it is changed, so no element is held between calls. OnCreate makes the progress record
 * and hides the bar. Later calls read the record's done size to decide whether the bar may be
 * seen, while its width comes from the caller.
 */
#include "BaseLib/FormControls/StepProgressCtrl.h"

#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"

const CHtmlCtrlTypeRecord *CHtmlStepProgressCtrl::s_typeRecord = nullptr;

void CHtmlStepProgressCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlStepProgressCtrl>(-1);
}

CHtmlStepProgressCtrl::CHtmlStepProgressCtrl() = default;

CHtmlStepProgressCtrl::~CHtmlStepProgressCtrl() = default;

std::int32_t CHtmlStepProgressCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

// 0 when the part is found. The id contains the control's own id: control P1 and part DoneCol give
// _ctrlPart_P1_DoneCol_0.
int CHtmlStepProgressCtrl::FindPart(const char *name, CHtmlElement &part)
{
    return m_element.FindSubElementByID("_ctrlPart_" + GetCtrlID() + "_" + name + "_0", part);
}

// False before OnCreate, when there is no record yet; SetDoneWidth would then show the bar.
bool CHtmlStepProgressCtrl::NothingDone() const
{
    return m_progress && m_progress->GetDoneSize() == 0;
}

std::int32_t CHtmlStepProgressCtrl::OnCreate()
{
    const std::int32_t result = CHtmlCtrl::OnCreate();
    m_progress = MakeRef<CProgressInfo>();
    CHtmlElement bar;
    CHtmlStyle style;
    // A page without the bar is no failure: the result stays that of the base class.
    if (FindPart("DoneCol", bar) == 0 && bar.GetStyle(style) == 0)
        style.SetDisplay("none");
    return result;
}

std::int32_t CHtmlStepProgressCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                                 CExtendData *flowParameters, CExtendData *localVariables,
                                                 std::int32_t flag, CBase *runningFlow)
{
    if (methodName.empty())
        return Failure;
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

std::int32_t CHtmlStepProgressCtrl::SetStepMessage(const std::string &html)
{
    CHtmlElement part;
    return FindPart("StepMessage", part) == 0 ? part.SetInnerHTML(html) : Failure;
}

std::int32_t CHtmlStepProgressCtrl::SetDetailsMessage(const std::string &html)
{
    CHtmlElement part;
    return FindPart("DetailsMessage", part) == 0 ? part.SetInnerHTML(html) : Failure;
}

std::int32_t CHtmlStepProgressCtrl::ResetDoneBar()
{
    CHtmlElement bar;
    CHtmlStyle style;
    // This only hides. A bar with work done stays as it is, and a missing bar still gives Success.
    if (NothingDone() && FindPart("DoneCol", bar) == 0 && bar.GetStyle(style) == 0)
        style.SetDisplay("none");
    return Success;
}

std::int32_t CHtmlStepProgressCtrl::SetDoneWidth(const std::string &width)
{
    CHtmlElement bar;
    CHtmlStyle style;
    if (FindPart("DoneCol", bar) != 0 || bar.GetStyle(style) != 0)
        return Failure;
    style.SetDisplay(NothingDone() ? "none" : "block");
    return style.SetWidth(width);
}
