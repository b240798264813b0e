// The element wrapper's script methods: tree walks and searches with their arguments taken from the
// call record and their results bound into the element objects the flow passes in.

#include "BaseLib/HtmlDOM/HtmlElement.h"

#include "BaseLib/HtmlDOM/HtmlDOMNode.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"
#include "BaseLib/HtmlDOM/ScriptMethodTable.h"

using htmlscript::ObjectCheck;
using htmlscript::ParameterText;

namespace
{
// The three texts of an element parameter, by the method's words ("获取Html元素的第一个子元素").
struct ElementTexts
{
    // The three texts stand for the three ways the check can fail. CheckMessage receives them
    // together with the check's result, so the caller needs no branch of its own for each case.
    std::string missing;
    std::string withoutObject;
    std::string wrongKind;
};

// Joins the method's words, a fixed phrase and the parameter's name. For example "插入Html元素" with
// the default name gives "插入Html元素必须提供元素指针参数" as the missing text. ScriptGetStyle passes its own
// name because its parameter is a style, not an element.
ElementTexts TextsFor(const std::string &words, const char *what = "元素指针参数")
{
    return {words + "必须提供" + what, words + "必须提供存在的" + what, words + "必须提供正确的" + what};
}

// The element parameter at the position, or null with the matching message on the wrapper.
CHtmlElement *ElementParameter(CBase *self, int position, CExtendData *parameters, const ElementTexts &texts)
{
    // The wrapper returned is borrowed from the call's parameters. On a failed check the message
    // is already on self when null comes back, so callers just return Failure and must not set a
    // second text over it.
    CBase *object = nullptr;
    const ObjectCheck check = htmlscript::ParameterObject(position, parameters, "htmlElement", object);
    if (check == ObjectCheck::Found)
        return dynamic_cast<CHtmlElement *>(object);
    self->SetErrorMessage(htmlscript::CheckMessage(check, texts.missing.c_str(), texts.withoutObject.c_str(),
                                                   texts.wrongKind.c_str()));
    return nullptr;
}

// The count starts as the caller's default and ReadInt may write over it, so an omitted parameter
// can be told apart from a bad one. Callers still check the range themselves: an index may be 0, a
// number of steps must be at least 1.
int CountParameter(CExtendData *parameters, int position, int missing)
{
    int count = missing;
    htmlscript::ReadInt(ParameterText(position, parameters), count);
    return count;
}
} // namespace

// Parameters in order: tag, text, kind, and the element that receives the match. The candidates
// are gathered by tag first, and FindByInnerText then picks among them by text and kind.
std::int32_t CHtmlElement::ScriptFindSubElementByInnerText(const ScriptMethodCall &call)
{
    const std::string tag = ParameterText(0, call.parameters);
    const std::string text = ParameterText(1, call.parameters);
    const std::string kind = ParameterText(2, call.parameters);
    CBase *object = nullptr;
    const ObjectCheck check = htmlscript::ParameterObject(3, call.parameters, "htmlElement", object);
    // A parameter that is missing and one that holds no object share one message here, which is
    // why the check is written out instead of going through ElementParameter with its three texts.
    if (check == ObjectCheck::Missing || check == ObjectCheck::WithoutObject)
    {
        SetErrorMessage("根据InnerText查找Html元素必须提供元素指针参数");
        return Failure;
    }
    if (check == ObjectCheck::WrongKind)
    {
        SetErrorMessage("根据InnerText查找Html元素必须提供正确的元素指针参数");
        return Failure;
    }
    CHtmlElementCollection candidates;
    GetElementsByTagName(tag, candidates);
    // The cast result is dereferenced without a test, so this line relies on the failed checks
    // above having returned and on "htmlElement" having been the kind asked for.
    return FindByInnerText(*this, candidates, text, kind, *dynamic_cast<CHtmlElement *>(object));
}

// Parameters in order: tag, zero-based index, and the element that receives the child. With an
// empty tag the index counts among all children; with a tag it counts among the matching children
// alone.
std::int32_t CHtmlElement::ScriptGetChildElement(const ScriptMethodCall &call)
{
    const std::string tag = ParameterText(0, call.parameters);
    const int index = CountParameter(call.parameters, 1, 0);
    // Refused before the element parameter is looked up, so a call with both a negative index and
    // a bad element reports the index.
    if (index < 0)
    {
        SetErrorMessage("获取Html元素的第n个子元素必须提供正确的子元素序号参数");
        return Failure;
    }
    CHtmlElement *element = ElementParameter(this, 2, call.parameters, TextsFor("获取Html元素的第n个子元素"));
    if (element == nullptr)
        return Failure;
    CHtmlElementCollection children;
    int count = 0;
    // GetLength returns a status and writes the number into count, so count can be used only after
    // both calls have answered 0.
    if (GetChildren(children) != 0 || children.GetLength(count) != 0)
        return Failure;
    if (tag.empty())
        return index < count ? children.GetItem(index, *element) : Failure;
    int seen = 0;
    CHtmlElement child;
    // The order of the tests matters, because seen moves on only for a child that was read and has
    // the tag. With children DIV, SPAN, DIV, tag DIV and index 1, position 0 raises seen from 0 to
    // 1, position 1 leaves it alone, and position 2 finds seen equal to 1 and is attached.
    for (int position = 0; position < count; ++position)
        if (children.GetItem(position, child) == 0 && child.TagEquals(tag) && seen++ == index)
            return element->Attach(child.GetHTMLElement());
    // Reached when fewer than index + 1 children carry the tag. The caller's element has not been
    // touched by then, since matches are read through the local child.
    return Failure;
}

// The tag is optional: without one the first child of whatever kind is taken, with one the first
// child that has it.
std::int32_t CHtmlElement::ScriptGetFirstChildElement(const ScriptMethodCall &call)
{
    const std::string tag = ParameterText(0, call.parameters);
    CHtmlElement *element = ElementParameter(this, 1, call.parameters, TextsFor("获取Html元素的第一个子元素"));
    if (element == nullptr)
        return Failure;
    return tag.empty() ? GetFirstChildElement(*element) : GetFirstChildElementByTagName(tag, *element);
}

// Does the work of ElementParameter for a style object, since that helper accepts the element kind
// alone. The style wrapper is supplied by the script and filled by GetStyle.
std::int32_t CHtmlElement::ScriptGetStyle(const ScriptMethodCall &call)
{
    CBase *object = nullptr;
    const ObjectCheck check = htmlscript::ParameterObject(0, call.parameters, "htmlStyle", object);
    if (check != ObjectCheck::Found)
    {
        const ElementTexts texts = TextsFor("获取Html元素的样式", "样式指针参数");
        SetErrorMessage(htmlscript::CheckMessage(check, texts.missing.c_str(), texts.withoutObject.c_str(),
                                                 texts.wrongKind.c_str()));
        return Failure;
    }
    return GetStyle(*dynamic_cast<CHtmlStyle *>(object));
}

std::int32_t CHtmlElement::ScriptGetSubordinateElement(const ScriptMethodCall &call)
{
    const std::string tag = ParameterText(0, call.parameters);
    if (tag.empty())
        SetErrorMessage("获取Html元素的第n个下级元素必须提供标记名称参数");
    const int index = CountParameter(call.parameters, 1, 0);
    if (index < 0)
    {
        SetErrorMessage("获取Html元素的第n个下级元素必须提供正确的元素序号参数");
        return Failure;
    }
    CHtmlElement *element = ElementParameter(this, 2, call.parameters, TextsFor("获取Html元素的第n个下级元素"));
    if (element == nullptr)
        return Failure;
    CHtmlElementCollection all;
    CHtmlElementCollection tagged;
    // Two stages: everything below this element is gathered, then reduced to the tag. The index
    // that follows therefore counts within the reduced collection, not among all the descendants.
    if (GetAll(all) != 0 || all.GetTags(tag, tagged) != 0)
        return Failure;
    return tagged.GetItem(index, *element);
}

// Takes no index, so the element that receives the result is parameter 1 here and not parameter 2
// as in ScriptGetSubordinateElement.
std::int32_t CHtmlElement::ScriptGetFirstSubordinateElement(const ScriptMethodCall &call)
{
    const std::string tag = ParameterText(0, call.parameters);
    if (tag.empty())
        SetErrorMessage("获取Html元素的第一个下级元素必须提供标记名称参数");
    CHtmlElement *element = ElementParameter(this, 1, call.parameters, TextsFor("获取Html元素的第一个下级元素"));
    if (element == nullptr)
        return Failure;
    return GetFirstSubordinateElement(tag, *element);
}

// There is no tag filter, so the receiving element is the sole parameter, at position 0.
std::int32_t CHtmlElement::ScriptGetLastChildElement(const ScriptMethodCall &call)
{
    CHtmlElement *element = ElementParameter(this, 0, call.parameters, TextsFor("获取Html元素的最后一个子元素"));
    return element == nullptr ? Failure : GetLastChildElement(*element);
}

// Unlike the element searches, this method makes its result object itself and hands it to the
// script as an output of the call instead of filling a wrapper the script passed in.
std::int32_t CHtmlElement::ScriptGetDOMNode(const ScriptMethodCall &call)
{
    RefPtr<CHtmlDOMNode> node = MakeRef<CHtmlDOMNode>();
    const int result = GetDOMNode(*node);
    // Stored only after the node was bound. On failure the script's output is not written, and the
    // code from GetDOMNode goes back unchanged.
    if (result == 0)
        htmlscript::StoreObject(this, call.parameters, node.Get(), call.flowParameters, call.localVariables);
    return result;
}

std::int32_t CHtmlElement::ScriptGetAttributeValue(const ScriptMethodCall &call)
{
    const std::string name = ParameterText(0, call.parameters);
    if (name.empty())
    {
        SetErrorMessage("获取Html元素属性必须提供属性名称参数");
        return Failure;
    }
    std::string value;
    GetAttributeValue(name, value);
    // The text is stored on behalf of the calling object when there is one, and of this element
    // otherwise. The methods that store an object pass this element itself.
    htmlscript::StoreText(call.caller != nullptr ? call.caller : this, call.parameters, value, call.flowParameters,
                          call.localVariables);
    // An attribute that could not be read goes out empty.
    return Success;
}

// Only the name is required. The value is passed on as it stands, so an empty one is also sent to
// the page.
std::int32_t CHtmlElement::ScriptSetAttributeValue(const ScriptMethodCall &call)
{
    const std::string name = ParameterText(0, call.parameters);
    if (name.empty())
    {
        SetErrorMessage("设置Html元素属性必须提供属性名称参数");
        return Failure;
    }
    // What the browser made of it is the page's affair: the script goes on.
    SetAttributeValue(name, ParameterText(1, call.parameters));
    return Success;
}

std::int32_t CHtmlElement::ScriptGetElementsByTagName(const ScriptMethodCall &call)
{
    const std::string tag = ParameterText(0, call.parameters);
    if (tag.empty())
    {
        SetErrorMessage("获取Html元素指定标签的元素集合必须提供标签名称参数");
        return Failure;
    }
    // Made on the heap with a reference count, unlike the local collections of the other searches,
    // because the object itself is handed out through the call's outputs.
    RefPtr<CHtmlElementCollection> collection = MakeRef<CHtmlElementCollection>();
    // An empty collection goes out too: the script finds no elements in it.
    GetElementsByTagName(tag, *collection);
    htmlscript::StoreObject(this, call.parameters, collection.Get(), call.flowParameters, call.localVariables);
    return Success;
}

// Position and HTML are checked in that order, so when both are empty the message speaks of the
// position. Both checks come before the page is touched.
std::int32_t CHtmlElement::ScriptInsertAdjacentHTML(const ScriptMethodCall &call)
{
    const std::string where = ParameterText(0, call.parameters);
    const std::string html = ParameterText(1, call.parameters);
    if (where.empty())
    {
        SetErrorMessage("插入Html必须提供位置参数");
        return Failure;
    }
    if (html.empty())
    {
        SetErrorMessage("插入Html必须提供HTML参数");
        return Failure;
    }
    const int result = InsertAdjacentHTML(where, html);
    // The message repeats the position and the whole HTML text, so that a failing flow shows what
    // it tried to insert. The code returned is the one InsertAdjacentHTML gave.
    if (result != 0)
        SetErrorMessage("在(" + where + ")插入HTML(" + html + ")错误");
    return result;
}

// Creates a new element of the given tag, puts it at the position relative to this one, and binds
// it to the script's element in parameter 2 so that the flow can go on working with it.
std::int32_t CHtmlElement::ScriptInsertAdjacentElement(const ScriptMethodCall &call)
{
    const std::string tag = ParameterText(0, call.parameters);
    const std::string where = ParameterText(1, call.parameters);
    if (tag.empty())
    {
        SetErrorMessage("插入Html元素必须提供标记名称参数");
        return Failure;
    }
    if (where.empty())
    {
        SetErrorMessage("插入Html元素必须提供位置参数");
        return Failure;
    }
    // Looked up before the insertion, so a call without a usable element changes nothing in the
    // page.
    CHtmlElement *element = ElementParameter(this, 2, call.parameters, TextsFor("插入Html元素"));
    if (element == nullptr)
        return Failure;
    const int result = InsertNewAdjacentElement(tag, where, *element);
    if (result != 0)
        SetErrorMessage("在(" + where + ")插入HTML(" + tag + ")错误");
    return result;
}

// An empty tag gives the direct parent; with a tag the search goes upwards to an ancestor that has
// it.
std::int32_t CHtmlElement::ScriptGetSuperiorElement(const ScriptMethodCall &call)
{
    const std::string tag = ParameterText(0, call.parameters);
    CHtmlElement *element = ElementParameter(this, 1, call.parameters, TextsFor("获取Html元素的上级元素"));
    if (element == nullptr)
        return Failure;
    return tag.empty() ? GetParentElement(*element) : GetSuperiorElementByTagName(tag, *element);
}

// Serves both sibling names of the method table and tells the direction from the name in the call
// record. Parameters in order: tag, receiving element, and number of steps.
std::int32_t CHtmlElement::ScriptGetSiblingElement(const ScriptMethodCall &call)
{
    const bool previous = call.Is("GetPrevSiblingElement");
    const std::string tag = ParameterText(0, call.parameters);
    CHtmlElement *element = ElementParameter(
        this, 1, call.parameters, TextsFor(previous ? "获取Html元素的前一个兄弟元素" : "获取Html元素的下一个兄弟元素"));
    if (element == nullptr)
        return Failure;
    // An omitted number means one step, the nearest sibling. A number below 1 fails without a
    // message.
    const int count = CountParameter(call.parameters, 2, 1);
    if (count < 1)
        return Failure;
    // The walk moves a second wrapper on the same element, so this object stays bound to its own
    // element however many steps are taken.
    CHtmlElement walker;
    walker.Attach(GetHTMLElement());
    int result = Failure;
    // With siblings A, B, C, this element on A and two steps forward, the first step binds the
    // script's element to B and moves the walker there, and the second binds it to C. With a tag,
    // a step goes to the next sibling that has it.
    for (int step = 0; step < count; ++step)
    {
        if (tag.empty())
            result = previous ? walker.GetPrevSiblingElement(*element) : walker.GetNextSiblingElement(*element);
        else
            result = previous ? walker.GetPrevSiblingElementByTagName(tag, *element)
                              : walker.GetNextSiblingElementByTagName(tag, *element);
        // Running out of siblings part way fails the whole call. The script's element may by then
        // be bound to a sibling from an earlier step, so it is meaningful only after success.
        if (result != 0)
            return Failure;
        walker.Attach(element->GetHTMLElement());
    }
    return result;
}

std::int32_t CHtmlElement::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                        CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                        CBase *runningFlow)
{
    // Built once, on the first call, and shared by all elements. A new script method needs its
    // entry here; the two sibling names share one method, which reads the name again to choose its
    // direction.
    static const ScriptMethodTable<CHtmlElement> methods{
        {"FindSubElementByInnerText", &CHtmlElement::ScriptFindSubElementByInnerText},
        {"GetChildElement", &CHtmlElement::ScriptGetChildElement},
        {"GetFirstChildElement", &CHtmlElement::ScriptGetFirstChildElement},
        {"GetStyle", &CHtmlElement::ScriptGetStyle},
        {"GetSubordinateElement", &CHtmlElement::ScriptGetSubordinateElement},
        {"GetFirstSubordinateElement", &CHtmlElement::ScriptGetFirstSubordinateElement},
        {"GetLastChildElement", &CHtmlElement::ScriptGetLastChildElement},
        {"GetDOMNode", &CHtmlElement::ScriptGetDOMNode},
        {"GetAttributeValue", &CHtmlElement::ScriptGetAttributeValue},
        {"SetAttributeValue", &CHtmlElement::ScriptSetAttributeValue},
        {"GetElementsByTagName", &CHtmlElement::ScriptGetElementsByTagName},
        {"InsertAdjacentHTML", &CHtmlElement::ScriptInsertAdjacentHTML},
        {"InsertAdjacentElement", &CHtmlElement::ScriptInsertAdjacentElement},
        {"GetSuperiorElement", &CHtmlElement::ScriptGetSuperiorElement},
        {"GetPrevSiblingElement", &CHtmlElement::ScriptGetSiblingElement},
        {"GetNextSiblingElement", &CHtmlElement::ScriptGetSiblingElement},
    };
    // Names not in the table go on to the base class, so a name entered here hides a base method
    // of the same name.
    if (const auto method = methods.Find(methodName))
        return (this->*method)({caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow});
    return CHtmlBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}
