/*
 * Treats the radio inputs that share one name as a single control whose value is a position.
 * OnCreate fills m_radios with element ids and position texts; after that a click turns an id into
 * a position, and UpdateDisplay and FindRadio turn a position back into an element. The elements
 * themselves are not kept, so they are looked up in the document by id each time.
 */
#include "BaseLib/FormControls/RadioGroupCtrl.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/FormControls/UserValueChange.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/UniqueID.h"

const CHtmlCtrlTypeRecord *CHtmlRadioGroupCtrl::s_typeRecord = nullptr;

void CHtmlRadioGroupCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlRadioGroupCtrl>(-1);
}

CHtmlRadioGroupCtrl::CHtmlRadioGroupCtrl() : m_radios(MakeRef<CNameValueList>()) {}

CHtmlRadioGroupCtrl::~CHtmlRadioGroupCtrl() = default;

std::int32_t CHtmlRadioGroupCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

// Without a name on the control's element the list stays empty, and the control is still created
// through the base class.
std::int32_t CHtmlRadioGroupCtrl::OnCreate()
{
    std::string name;
    m_element.GetAttributeValue("name", name);
    CHtmlDocument document;
    CHtmlElementCollection named;
    if (!name.empty() && m_element.GetDocument(document) == 0 && document.GetElementsByName(name, named) == 0)
    {
        int count = 0;
        named.GetLength(count);
        for (int index = 0; index < count; ++index)
        {
            CHtmlElement element;
            if (named.GetItem(index, element) != 0)
                continue;
            std::string tag;
            std::string type;
            element.GetTagName(tag);
            element.GetAttributeValue("type", type);
            // The name may also be used by other elements; these are passed over and take up no
            // position.
            if (!EqualsNoCase(tag, "input") || !EqualsNoCase(type, "radio"))
                continue;
            std::string id;
            element.GetID(id);
            // The list and FindRadio know a radio only by its id, so one without an id is given a
            // unique one on the page.
            if (id.empty())
            {
                id = CreateUniqueID();
                element.SetID(id);
            }
            // The count before the addition is the new position: three radios get "0", "1" and
            // "2".
            m_radios->Add(id, std::to_string(m_radios->GetCount()));
            AttachEventHandler(element, "onclick", static_cast<HtmlEventHandler>(&CHtmlRadioGroupCtrl::OnRadioClick),
                               nullptr);
        }
    }
    return CHtmlCtrl::OnCreate();
}

void CHtmlRadioGroupCtrl::OnRadioClick(CHtmlEventObj *event, CBase *)
{
    CHtmlElement source;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return;
    std::string id;
    source.GetID(id);
    // The id of the clicked element leads to its position text, which is applied as the user's new
    // value.
    ApplyUserValue(*this, m_radios->GetValue(id));
}

// The index must lie between 0 and the list's count less one; both callers check this or loop
// within it.
bool CHtmlRadioGroupCtrl::FindRadio(std::int32_t index, CHtmlInputElement &input)
{
    std::string id;
    std::string position;
    m_radios->GetAt(index, id, position);
    CHtmlDocument document;
    CHtmlElement element;
    return m_element.GetDocument(document) == 0 && document.GetElementByID(id, element) == 0 &&
           input.Attach(element.GetHTMLElement()) == 0;
}

std::int32_t CHtmlRadioGroupCtrl::UpdateDisplay()
{
    std::string display;
    GetDisplayValue(display);
    int position = -1;
    // Text that is not a number is treated as no choice, whatever the scan left in position.
    if (!ScanDecimal(display, position))
        position = -1;
    CHtmlInputElement input;
    // With three radios, "2" checks the last one, while "3" or an empty value goes on to the loop
    // below. Checking one radio makes the browser uncheck the others of its group.
    if (position >= 0 && position < m_radios->GetCount())
    {
        if (FindRadio(position, input))
            input.SetChecked(1);
        return Failure;
    }
    for (std::int32_t index = 0; index < m_radios->GetCount(); ++index)
    {
        int checked = 0;
        if (FindRadio(index, input) && input.GetChecked(checked) == 0 && checked != 0)
        {
            input.SetChecked(0);
            // A group has at most one checked radio, so the search can end here.
            break;
        }
    }
    return Failure;
}

// The base class gets the first chance to supply a value. Only when it returns Failure does the
// radio checked in the page count: if that is the second one, the value becomes "1".
std::int32_t CHtmlRadioGroupCtrl::LoadInitialValue()
{
    const std::int32_t found = CHtmlCtrl::LoadInitialValue();
    if (found != Failure)
        return found;
    std::int32_t result = Failure;
    for (std::int32_t index = 0; index < m_radios->GetCount(); ++index)
    {
        CHtmlInputElement input;
        int checked = 0;
        if (FindRadio(index, input) && input.GetChecked(checked) == 0 && checked != 0)
        {
            std::string id;
            std::string position;
            m_radios->GetAt(index, id, position);
            result = SetDisplayText(position);
        }
    }
    return result;
}
