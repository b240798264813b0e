#pragma once

// CHtmlTxtRange: a stretch of a page's text, as the old browser's text ranges were: moved by units,
// read and replaced as text or HTML, selected, and edited with commands. Used from code only.

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <QVariant>

#include <string>

class CHtmlElement;

class CHtmlTxtRange : public CBase
{
public:
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_range.Release(); }
    const DomRef *GetTxtRange() const { return m_range.Get(); }
    // A second range over the same stretch.
    int Duplicate(CHtmlTxtRange &range);

    int GetParentElement(CHtmlElement &element);
    int GetText(std::string &text);
    int GetTextW(std::u16string &text);
    int SetText(const std::string &text);
    int GetHtmlText(std::string &text);
    int PasteHTML(const std::string &html);
    int PasteHTML(const std::u16string &html);

    // Units are "character", "word", "sentence" and "textedit"; moved is what the range could move.
    int Move(const std::string &unit, int count, int &moved);
    int MoveStart(const std::string &unit, int count, int &moved);
    int MoveEnd(const std::string &unit, int count, int &moved);
    int Expand(const std::string &unit);
    void Collapse(int toStart);
    void Select();
    void MoveToElementText(const DomRef *element);
    void MoveToPoint(int x, int y);
    // flag 0 when both ranges cover the same stretch, else -1.
    int IsEqual(CHtmlTxtRange &other, int &flag);

    // state 0 when the command reported success, -1 otherwise.
    int ExecCommand(const std::string &command, int showInterface, int &state);
    int ExecCommand(const std::string &command, int showInterface, bool value, int &state);
    int ExecCommand(const std::string &command, int showInterface, const std::string &value, int &state);
    int QueryCommandSupported(const std::string &command, int &flag);
    int QueryCommandEnabled(const std::string &command, int &flag);
    int QueryCommandState(const std::string &command, int &flag);
    int QueryCommandIndeterm(const std::string &command, int &flag);
    int QueryCommandText(const std::string &command, std::string &text);
    int QueryCommandValue(const std::string &command, QVariant &value);

    // Gives the range's text the CSS font size ("12pt"): the font elements the size command leaves
    // carry it as style, without size attributes and without sizes inside them. 0 when at least one
    // element took the size.
    int SetFontSize(const std::string &size);

private:
    int MoveBy(int which, const std::string &unit, int count, int &moved);
    int QueryFlag(const char *kind, const std::string &command, int &flag);
    int Exec(const std::string &command, int showInterface, const QVariant &value, bool withValue, int &state);

    CDomBinding m_range;
};
