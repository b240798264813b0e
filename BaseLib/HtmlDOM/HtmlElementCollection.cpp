/*
 * Wraps a list of elements held by the page so that native code and flow scripts can count it and
 * pick elements from it. The list itself stays in the page: each query goes through the one
 * binding, and an element or sublist that comes back is bound into a wrapper the caller supplies.
 * That wrapper is released before the query, so a failed lookup leaves it unbound instead of
 * showing an earlier result. Scripts reach this through GetItem and itemCount, and other names
 * fall through to the base class.
 */
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

#include <cstdio>

// Stays null until RegisterRuntimeClass has run, and GetRuntimeClass returns it as it is.
CClassRecord *CHtmlElementCollection::s_classRecord = nullptr;

void CHtmlElementCollection::RegisterRuntimeClass()
{
    s_classRecord =
        RegisterBaseClass("htmlElementCollection", [] { return static_cast<CBase *>(new CHtmlElementCollection); });
    s_classRecord->SetBaseClassName("Base");
}

CClassRecord *CHtmlElementCollection::GetRuntimeClass()
{
    return s_classRecord;
}

int CHtmlElementCollection::Attach(const DomRef *object)
{
    return m_collection.Bind(object, domkind::IsCollection) ? 0 : -1;
}

int CHtmlElementCollection::Take(const DomRef &fresh)
{
    return m_collection.Take(fresh, domkind::IsCollection) ? 0 : -1;
}

int CHtmlElementCollection::GetLength(int &count)
{
    // Zeroed before the call, so a caller that ignores the -1 still sees an empty list.
    count = 0;
    int length = 0;
    if (!pagecall::ToInt(m_collection.Call("len"), length))
        return -1;
    count = length;
    return 0;
}

int CHtmlElementCollection::GetItem(int index, CHtmlElement &element)
{
    element.ReleaseInterfaces();
    // Indexes start at 0: with three elements 0 to 2 give an element, while 3 comes back from the
    // page as a null reference and ends in -1.
    if (!m_collection.IsBound() || index < 0)
        return -1;
    const DomRef item = m_collection.CallForRef("item", {index});
    return item.IsNull() ? -1 : element.Attach(&item);
}

int CHtmlElementCollection::GetTags(const std::string &tag, CHtmlElementCollection &collection)
{
    // The result must be another wrapper than this one, because it is released before this binding
    // is used for the query.
    collection.ReleaseInterfaces();
    return collection.Take(m_collection.CallForRef("tags", {htmltext::ToQString(tag)}));
}

int CHtmlElementCollection::GetItemByName(const std::string &name, CHtmlElement &element)
{
    element.ReleaseInterfaces();
    const DomRef item = m_collection.CallForRef("named", {htmltext::ToQString(name)});
    return item.IsNull() ? -1 : element.Attach(&item);
}

std::int32_t CHtmlElementCollection::InvokeMethod(CBase *caller, const std::string &methodName,
                                                  CExtendData *parameters, CExtendData *flowParameters,
                                                  CExtendData *localVariables, std::int32_t flag, CBase *runningFlow)
{
    if (htmlscript::IsMethod(methodName, "GetItem"))
    {
        // The index is checked before the element parameter, so a call with both wrong reports
        // only the index.
        int index = 0;
        if (!htmlscript::ReadInt(htmlscript::ParameterText(0, parameters), index))
        {
            SetErrorMessage("获取集合中的元素必须必须提供正确的序号");
            return Failure;
        }
        CBase *object = nullptr;
        const htmlscript::ObjectCheck check = htmlscript::ParameterObject(1, parameters, "htmlElement", object);
        if (check != htmlscript::ObjectCheck::Found)
        {
            SetErrorMessage(htmlscript::CheckMessage(check, "获取集合中的元素必须提供元素指针参数",
                                                     "获取集合中的元素必须提供存在的元素指针参数",
                                                     "获取集合中的元素必须提供正确的元素指针参数"));
            return Failure;
        }
        // An index past the end (or before the start) leaves the element unbound: a flow walks the
        // collection until its element comes back empty.
        GetItem(index, *dynamic_cast<CHtmlElement *>(object));
        return Success;
    }
    return CBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

std::int32_t CHtmlElementCollection::GetProperty(const std::string &name, std::string &value)
{
    if (htmlscript::IsMethod(name, "itemCount"))
    {
        // A length that can't be read gives the text "0" and still Success, so a script can't tell
        // it from an empty list.
        int count = 0;
        GetLength(count);
        value = std::to_string(count);
        return Success;
    }
    return CBase::GetProperty(name, value);
}
