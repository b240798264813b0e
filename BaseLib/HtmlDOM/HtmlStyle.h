/*
 * Gives scripts access to one style object of a page, as named members, as pixel numbers and as
 * properties looked up by name. The inline member accessors end in ReadMember or WriteMember,
 * directly or through ReadPixels and WritePixels, so the refusal to write a computed style sits in
 * few places. Results are 0 for success or yes and -1 for failure or no. The page is reached
 * through m_style, so an object is first bound with Attach or Take. The htmlstyle helpers work on
 * plain text and need no bound style.
 */
#pragma once

// CHtmlStyle, script class "htmlStyle": an element's inline style, or its computed style (read only).

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <string>

namespace htmlstyle
{
// The weight text is bold: a number above 400, or "bold" or "bolder".
bool IsBoldWeight(const std::string &weight);
// The decoration text lists underline among its words.
bool HasUnderline(const std::string &decoration);
// The CSS name a script name stands for when its declaration is removed ("marginTop" -> "margin-top").
std::string CssNameForRemoval(const std::string &name);
// Removes the declaration of the property from a CSS text: from its name up to and including its ';',
// or to the end. Only a name that begins a declaration counts, so "color" never matches inside
// "background-color". False when the text has no such declaration.
bool RemoveCssDeclaration(std::string &cssText, const std::string &cssName);
} // namespace htmlstyle

// The object keeps no style values of its own, only the binding, so a read asks the page again and
// sees changes made there by others.
class CHtmlStyle : public CBase
{
public:
    // One record shared by all instances; GetRuntimeClass hands it out and gives null until
    // RegisterRuntimeClass has run.
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();

    CClassRecord *GetRuntimeClass() override;
    // Gives 0 when the binding accepts the object as a style and -1 otherwise. Take has the same
    // results but receives a reference, so its caller must already have an object.
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_style.Release(); }
    const DomRef *GetHTMLStyle() const { return m_style.Get(); }
    // IsBound is tested first, so Ref is not called without a bound object. An unbound wrapper
    // answers false, which means that false alone does not prove there is an inline style to
    // write.
    bool IsComputed() const { return m_style.IsBound() && m_style.Ref().Kind() == DomKind::ComputedStyle; }

    // The caller's old text is cleared before the read, so it does not survive a failure.
    int GetCssText(std::string &text);
    // Takes the whole declaration text, not one property. RemoveByName uses it to write back the
    // text that remains after a declaration was cut out.
    int SetCssText(const std::string &text);
    // A property by its script name ("display", "backgroundColor").
    int GetStyleProperty(const std::string &name, std::string &text);
    // Sends the name to the page unchanged and turns its yes or no into 0 or -1. Unlike
    // SetProperty it maps no names, has no removal path for an empty value and does not fall back
    // to CBase.
    int SetStyleProperty(const std::string &name, const std::string &text);

    // Members by name. The page gives every value as a text; the inline style is written, a computed
    // style only read.
    int GetBorder(std::string &text) { return ReadMember("border", text); }
    // Like the other text setters below, gives -1 without touching the page when the style is
    // computed.
    int SetBorder(const std::string &text) { return WriteMember("border", text); }
    int GetBorderColor(std::string &text) { return ReadMember("borderColor", text); }
    int SetBorderColor(const std::string &text) { return WriteMember("borderColor", text); }
    int GetBorderStyle(std::string &text) { return ReadMember("borderStyle", text); }
    int SetBorderStyle(const std::string &text) { return WriteMember("borderStyle", text); }
    int GetBorderWidth(std::string &text) { return ReadMember("borderWidth", text); }
    int SetBorderWidth(const std::string &text) { return WriteMember("borderWidth", text); }
    int GetBorderLeft(std::string &text) { return ReadMember("borderLeft", text); }
    int SetBorderLeft(const std::string &text) { return WriteMember("borderLeft", text); }
    int GetBorderTop(std::string &text) { return ReadMember("borderTop", text); }
    int SetBorderTop(const std::string &text) { return WriteMember("borderTop", text); }
    int GetBorderRight(std::string &text) { return ReadMember("borderRight", text); }
    int SetBorderRight(const std::string &text) { return WriteMember("borderRight", text); }
    int GetBorderBottom(std::string &text) { return ReadMember("borderBottom", text); }
    int SetBorderBottom(const std::string &text) { return WriteMember("borderBottom", text); }
    int GetBackground(std::string &text) { return ReadMember("background", text); }
    int SetBackground(const std::string &text) { return WriteMember("background", text); }
    int GetBackgroundColor(std::string &text) { return ReadMember("backgroundColor", text); }
    int SetBackgroundColor(const std::string &text) { return WriteMember("backgroundColor", text); }
    int GetColor(std::string &text) { return ReadMember("color", text); }
    int SetColor(const std::string &text) { return WriteMember("color", text); }
    int GetCursor(std::string &text) { return ReadMember("cursor", text); }
    int SetCursor(const std::string &text) { return WriteMember("cursor", text); }
    int GetDisplay(std::string &text) { return ReadMember("display", text); }
    int SetDisplay(const std::string &text) { return WriteMember("display", text); }
    int GetFontFamily(std::string &text) { return ReadMember("fontFamily", text); }
    int SetFontFamily(const std::string &text) { return WriteMember("fontFamily", text); }
    int GetFontSize(std::string &text) { return ReadMember("fontSize", text); }
    int SetFontSize(const std::string &text) { return WriteMember("fontSize", text); }
    int GetFontStyle(std::string &text) { return ReadMember("fontStyle", text); }
    int SetFontStyle(const std::string &text) { return WriteMember("fontStyle", text); }
    int GetFontWeight(std::string &text) { return ReadMember("fontWeight", text); }
    int SetFontWeight(const std::string &text) { return WriteMember("fontWeight", text); }
    int GetWidth(std::string &text) { return ReadMember("width", text); }
    int SetWidth(const std::string &text) { return WriteMember("width", text); }
    int GetHeight(std::string &text) { return ReadMember("height", text); }
    int SetHeight(const std::string &text) { return WriteMember("height", text); }
    int GetLeft(std::string &text) { return ReadMember("left", text); }
    int SetLeft(const std::string &text) { return WriteMember("left", text); }
    int GetTop(std::string &text) { return ReadMember("top", text); }
    int SetTop(const std::string &text) { return WriteMember("top", text); }
    int GetMargin(std::string &text) { return ReadMember("margin", text); }
    int SetMargin(const std::string &text) { return WriteMember("margin", text); }
    int GetMarginTop(std::string &text) { return ReadMember("marginTop", text); }
    int SetMarginTop(const std::string &text) { return WriteMember("marginTop", text); }
    int GetMarginRight(std::string &text) { return ReadMember("marginRight", text); }
    int SetMarginRight(const std::string &text) { return WriteMember("marginRight", text); }
    int GetMarginBottom(std::string &text) { return ReadMember("marginBottom", text); }
    int SetMarginBottom(const std::string &text) { return WriteMember("marginBottom", text); }
    int GetMarginLeft(std::string &text) { return ReadMember("marginLeft", text); }
    int SetMarginLeft(const std::string &text) { return WriteMember("marginLeft", text); }
    int GetTextAlign(std::string &text) { return ReadMember("textAlign", text); }
    int SetTextAlign(const std::string &text) { return WriteMember("textAlign", text); }
    int GetTextDecoration(std::string &text) { return ReadMember("textDecoration", text); }
    int SetTextDecoration(const std::string &text) { return WriteMember("textDecoration", text); }
    int GetVerticalAlign(std::string &text) { return ReadMember("verticalAlign", text); }
    int SetVerticalAlign(const std::string &text) { return WriteMember("verticalAlign", text); }
    int GetVisibility(std::string &text) { return ReadMember("visibility", text); }
    int SetVisibility(const std::string &text) { return WriteMember("visibility", text); }
    int GetZoom(std::string &text) { return ReadMember("zoom", text); }
    int SetZoom(const std::string &text) { return WriteMember("zoom", text); }
    int GetPosition(std::string &text) { return ReadMember("position", text); }
    int SetPosition(const std::string &text) { return WriteMember("position", text); }
    int GetZIndex(std::string &text) { return ReadMember("zIndex", text); }
    // Hands the number over as a number through SetValue, while the text overload goes through
    // WriteMember. Both refuse a computed style.
    int SetZIndex(int value);
    int SetZIndex(const std::string &text) { return WriteMember("zIndex", text); }
    // Pixel numbers of left, top, width and height (0 for values that are not pixel lengths).
    int GetPixelLeft(int &value) { return ReadPixels("left", value); }
    // The unit is added on the way, so 12 is written as "12px"; the matching getter reads the same
    // member back as a number.
    int SetPixelLeft(int value) { return WritePixels("left", value); }
    int GetPixelTop(int &value) { return ReadPixels("top", value); }
    int SetPixelTop(int value) { return WritePixels("top", value); }
    int GetPixelWidth(int &value) { return ReadPixels("width", value); }
    int SetPixelWidth(int value) { return WritePixels("width", value); }
    int GetPixelHeight(int &value) { return ReadPixels("height", value); }
    int SetPixelHeight(int value) { return WritePixels("height", value); }

    // 0 yes, -1 no.
    int IsBold();
    // Any style text except an empty one and "normal" counts, so "oblique" answers 0 as well. As
    // yes is 0, callers compare with 0 and do not use the result as a truth value.
    int IsItalic();
    // Needs "underline" as a whole word of the decoration; a failed read answers -1, the same as
    // no underline.
    int IsUnderline();
    // Removes the declaration: 0 when it was there.
    int RemoveAttribute(const std::string &name);
    // Expressions in styles do not exist in this engine: -1.
    int RemoveExpression(const std::string &name);

    // Names that the style cannot answer are passed on to CBase, and so is every name while
    // nothing is bound.
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    // An empty value asks for the removal of the property. The flag is used only when the call is
    // passed on to CBase; it does not change how the style itself is written.
    std::int32_t SetProperty(const std::string &name, const std::string &value, std::int32_t flag) override;

private:
    // The member is the name the page uses, such as "borderLeft", not the dashed CSS name.
    int ReadMember(const char *member, std::string &text);
    int WriteMember(const char *member, const std::string &text);
    // Sets value to 0 before reading, so a failed read leaves 0 there together with the result -1.
    int ReadPixels(const char *member, int &value);
    int WritePixels(const char *member, int value);
    // The removal path behind SetProperty. It edits the CSS text where it can, unlike
    // RemoveAttribute, which leaves the work to the page.
    int RemoveByName(const std::string &name);

    // The only link to the page's style object. Its kind, inline or computed, decides in
    // IsComputed whether writes are allowed.
    CDomBinding m_style;
};
