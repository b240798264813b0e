#pragma once

// What the page keeps beside an element: its attribute list and single attributes, the child nodes of
// a node, and the element's computed style. Not script classes; used from code.

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <string>

class CHtmlDOMNode;

class CHtmlDOMAttribute : public CBase
{
public:
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_attribute.Release(); }
    int GetName(std::string &text);
    // Texts, and numbers written with "%d"; any other kind -1 with an empty text.
    int GetValue(std::string &text);
    int IsSpecified(int &flag);

private:
    CDomBinding m_attribute;
};

class CHtmlAttributeCollection : public CBase
{
public:
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_attributes.Release(); }
    int GetLength(int &count);
    int Item(int index, CHtmlDOMAttribute &attribute);
    int GetSpecifiedCount(int &count);

private:
    CDomBinding m_attributes;
};

class CHtmlDOMChildrenCollection : public CBase
{
public:
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_children.Release(); }
    int GetLength(int &count);
    int Item(int index, CHtmlDOMNode &node);

private:
    CDomBinding m_children;
};

class CHtmlCurrentStyle : public CBase
{
public:
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_style.Release(); }
    int GetDisplay(std::string &text);

private:
    CDomBinding m_style;
};
