#pragma once

// Typed views of two element kinds the form controls read and write: a picture's address and a text
// area's text. Bound to another kind of element they answer -1 and leave the out text unchanged.

#include "BaseLib/HtmlDOM/HtmlElement.h"

#include <string>

class CHtmlImgElement : public CHtmlElement
{
public:
    // -1 when the element is no picture (the element part stays bound).
    int OnAttach(const DomRef *object) override;
    void ReleaseInterfaces() override;

    int GetSrc(std::string &text);
    int SetSrc(const std::string &text);

private:
    bool m_isImage = false;
};

class CHtmlTextAreaElement : public CHtmlElement
{
public:
    int OnAttach(const DomRef *object) override;
    void ReleaseInterfaces() override;

    int GetValue(std::string &text);
    int SetValue(const std::string &text);

private:
    bool m_isTextArea = false;
};
