/*
 * Keeps one process-wide list of control types and makes controls from it. A type must be
 * registered before a factory is asked for it, because an unknown number throws. Both factories
 * find the record, call its creator, give the new control its id, format, parser and host window,
 * and call OnCreate last. They part over the element: CreateCtrlFromFormat looks it up by the
 * format's id and throws when it cannot be bound, while CreateCtrlOnElement is handed one and
 * carries on either way.
 */
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlButtonCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlEditCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlSelectCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlTreeCtrl.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"

#include <deque>

namespace
{
constexpr int kOwnFormatSection = 25015;
constexpr int kPlainCtrlType = 20;

// Records are never moved or freed, so a class may keep a pointer to its own.
std::deque<CHtmlCtrlTypeRecord> &Registry()
{
    // Being local to the function, the list is built on first use, so a registration made during
    // static initialisation in another source file finds it ready.
    static std::deque<CHtmlCtrlTypeRecord> records;
    return records;
}

// The plain control: the base behaviour under a type of its own.
class CHtmlPlainCtrl : public CHtmlCtrl
{
public:
    std::int32_t GetCtrlType() override { return kPlainCtrlType; }
};

// The new control's first reference goes to the caller; both factories adopt it.
CHtmlCtrl *CreatePlainCtrl()
{
    return new CHtmlPlainCtrl();
}

[[noreturn]] void ThrowUndefinedType(const std::string &id, std::int32_t type)
{
    throw CThrow(-1, "控件 " + id + " 使用了未定义的控件类型 " + std::to_string(type));
}

[[noreturn]] void ThrowNoElement(const std::string &id)
{
    throw CThrow(-1, "显示格式中未定义控件 " + id + " 或者使用的元素不正确");
}

// Gives 0 when the parser offers no page. CreateCtrlFromFormat has already thrown in that case, so
// the 0 can reach a control only through CreateCtrlOnElement.
std::int32_t HostWindowOf(CParser *parser)
{
    ICtrlParser *page = CtrlParserOf(parser);
    return page != nullptr ? static_cast<std::int32_t>(page->GetHostWindow()) : 0;
}
} // namespace

const CHtmlCtrlTypeRecord *RegisterCtrlType(std::int32_t type, std::int32_t parent, HtmlCtrlCreator creator)
{
    for (CHtmlCtrlTypeRecord &record : Registry())
        if (record.type == type)
        {
            record.parent = parent;
            record.creator = creator;
            return &record;
        }
    // Appending to a deque leaves references to its elements valid, where a vector could move them
    // and break the pointers handed out earlier.
    Registry().push_back({type, parent, creator});
    return &Registry().back();
}

const CHtmlCtrlTypeRecord *FindCtrlTypeRecord(std::int32_t type)
{
    for (const CHtmlCtrlTypeRecord &record : Registry())
        if (record.type == type)
            return &record;
    return nullptr;
}

// Climbs from record to parent record. A type equals itself even when unregistered, but an
// ancestor further up counts only if it has a record. For the plain control, 20 leads to parent
// -1, no record is found for that, and the answer is -1.
std::int32_t IsCtrlTypeKindOf(std::int32_t type, std::int32_t ancestor)
{
    if (type == ancestor)
        return 0;
    const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(type);
    // A registry never has more records than steps a walk can take, so a parent loop ends too.
    for (std::size_t steps = 0; record != nullptr && steps <= Registry().size(); ++steps)
    {
        record = FindCtrlTypeRecord(record->parent);
        if (record != nullptr && record->type == ancestor)
            return 0;
    }
    return -1;
}

// Every refusal is a CThrow with a text naming the cause; a null result means that the type is
// known but yields no control.
CHtmlCtrl *CreateCtrlFromFormat(CExtendData *format, CParser *parser)
{
    std::string id;
    if (format == nullptr || format->GetString(DataItem::ctrlID, id) != 0)
        throw CThrow(-1, "控件格式中没有提供控件ID");
    int type = 0;
    if (format->GetInt(DataItem::ctrlType, type, 0) != 0)
        throw CThrow(-1, "控件格式中没有提供控件类型");
    const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(type);
    if (record == nullptr)
        ThrowUndefinedType(id, type);
    // A type may be registered without a creator, for instance to serve as a parent. That gives
    // null, unlike an unregistered type, which throws.
    if (record->creator == nullptr)
        return nullptr;
    // Held in a RefPtr from here on, so the control is released if the element is refused or a
    // later step throws.
    RefPtr<CHtmlCtrl> control = AdoptRef(record->creator());
    if (!control)
        return nullptr;
    ICtrlParser *page = CtrlParserOf(parser);
    CHtmlDocument document;
    CHtmlElement element;
    // The order matters: each test needs what the one before it delivered, and the control is
    // attached last, to an element that was really found.
    if (page == nullptr || page->GetDisplayDocument(document) != 0 || document.GetElementByID(id, element) != 0 ||
        control->AttachElement(element) != 0)
        ThrowNoElement(id);
    // All of this precedes OnCreate, which may rely on it. AttachElement has already run at this
    // point, so it cannot count on the id, parser or format.
    control->SetCtrlID(id);
    control->SetParser(parser);
    control->SetHostWindow(HostWindowOf(parser));
    control->SetCtrlFormat(format);
    control->OnCreate();
    // Detach passes the one reference to the caller, who must release it.
    return control.Detach();
}

CHtmlCtrl *CreateCtrlOnElement(CHtmlElement &element, std::int32_t type, CParser *parser)
{
    std::string id;
    // The result is not tested: an element without an id is accepted, and the control then carries
    // whatever id holds, possibly an empty text.
    element.GetID(id);
    const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(type);
    if (record == nullptr)
        ThrowUndefinedType(id, type);
    if (record->creator == nullptr)
        return nullptr;
    RefPtr<CHtmlCtrl> control = AdoptRef(record->creator());
    if (!control)
        return nullptr;
    // No form describes this control, so it gets a small format with just its id and type, and
    // code that reads GetCtrlFormat finds a section here too. It is set before AttachElement, the
    // reverse of CreateCtrlFromFormat.
    RefPtr<CExtendData> format = NewExtendDataSection(kOwnFormatSection);
    format->SetString(DataItem::ctrlID, id);
    format->SetInt(DataItem::ctrlType, type);
    control->SetCtrlID(id);
    control->SetCtrlFormat(format.Get());
    control->SetParser(parser);
    control->SetHostWindow(HostWindowOf(parser));
    // The caller asked for a control of this type here: it gets one, bound or not, and tests the binding
    // itself when it cares.
    control->AttachElement(element);
    control->OnCreate();
    return control.Detach();
}

// The plain control is registered with parent -1, which stands for no parent and ends the climb in
// IsCtrlTypeKindOf.
void RegisterBasicCtrlTypes()
{
    RegisterCtrlType(kPlainCtrlType, -1, &CreatePlainCtrl);
    CHtmlButtonCtrl::RegisterCtrlType();
    CHtmlEditCtrl::RegisterCtrlType();
    CHtmlSelectCtrl::RegisterCtrlType();
    CHtmlComboBoxCtrl::RegisterCtrlType();
    CHtmlTreeCtrl::RegisterCtrlType();
    // The data grid (180) and its row item (50150).
    CHtmlDataGridCtrl::RegisterCtrlType();
}
