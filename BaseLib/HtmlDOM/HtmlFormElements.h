#pragma once

// Typed views of form elements for the framework's own code: select lists, options, inputs and divs.
// Bound to an element of another kind they answer -1 to their own operations, while the element
// operations still work. Scripts see them as "htmlElement".

#include "BaseLib/HtmlDOM/HtmlElement.h"

#include <string>

class CHtmlElementCollection;
class CHtmlOptionElement;

// An element wrapper that also knows whether its element is of one tag.
class CHtmlTypedElement : public CHtmlElement
{
public:
    int OnAttach(const DomRef *object) override;

protected:
    CHtmlTypedElement(const char *tag) : m_tag(tag) {}
    bool IsTyped() const { return m_typed && m_element.IsBound(); }
    int ReadText(const char *property, std::string &text);
    int WriteText(const char *property, const std::string &text);
    int ReadInt(const char *property, int &value);
    int WriteValue(const char *property, const QVariant &value);
    int ReadFlag(const char *property, int &flag);

private:
    const char *m_tag;
    bool m_typed = false;
};

class CHtmlSelectElement : public CHtmlTypedElement
{
public:
    CHtmlSelectElement() : CHtmlTypedElement("SELECT") {}
    int GetLength(int &count);
    int SetLength(int count);
    int GetSelectedIndex(int &index);
    int SetSelectedIndex(int index);
    int GetValue(std::string &text);
    int SetValue(const std::string &text);
    int GetItem(int index, CHtmlElement &element);
    int GetSelectedItem(CHtmlElement &element);
    int GetOptions(CHtmlElementCollection &collection);
    // Puts the bound option before the option at the index (at the end for an index past the last).
    int AddOption(int index, CHtmlElement &option);
    int CreateOption(int index, CHtmlOptionElement &option);
    int Remove(int index);
    void RemoveAll();
};

class CHtmlOptionElement : public CHtmlTypedElement
{
public:
    CHtmlOptionElement() : CHtmlTypedElement("OPTION") {}
    int GetText(std::string &text);
    int SetText(const std::string &text);
    // The value, or the displayed text for an option written without one.
    int GetValue(std::string &text);
    int SetValue(const std::string &text);
    int GetSelected(int &flag);
    int SetSelected(int flag);
    int GetIndex(int &index);
    // The position of an option follows from its list: -1.
    int SetIndex(int index);
};

class CHtmlInputElement : public CHtmlTypedElement
{
public:
    CHtmlInputElement() : CHtmlTypedElement("INPUT") {}
    int GetType(std::string &text);
    int SetType(const std::string &text);
    int GetValue(std::string &text);
    int SetValue(const std::string &text);
    int GetChecked(int &flag);
    int SetChecked(int flag);
    int GetReadOnly(int &flag);
    int SetReadOnly(int flag);
    int Select();
};

class CHtmlDivElement : public CHtmlTypedElement
{
public:
    CHtmlDivElement() : CHtmlTypedElement("DIV") {}
};
