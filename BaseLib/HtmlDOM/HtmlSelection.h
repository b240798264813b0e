#pragma once

// The document's selection, and control ranges: a set of whole elements (images, inputs, tables)
// selected in editable content, with its own editing commands. Not script classes.

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <QVariant>

#include <string>

class CHtmlControlRange;
class CHtmlElement;
class CHtmlTxtRange;

class CHtmlSelection : public CBase
{
public:
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_selection.Release(); }
    // "None", "Text" or "Control".
    int GetType(std::string &type);
    // This engine gives no detail: an empty text.
    int GetTypeDetail(std::string &detail);
    int CreateTextRange(CHtmlTxtRange &range);
    int CreateControlRange(CHtmlControlRange &range);
    int Empty();
    int Clear();
    const DomRef *GetHTMLSelectionObject2() const { return m_selection.Get(); }

private:
    CDomBinding m_selection;
};

class CHtmlControlRange : public CBase
{
public:
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_range.Release(); }
    int Select();
    int Add(CHtmlElement &element);
    int Remove(int index);
    int Item(int index, CHtmlElement &element);
    int GetCommonParentElement(CHtmlElement &element);
    int GetLength(int &count);
    int ScrollIntoView(int alignToTop);
    // Flags: 0 yes, -1 no (-1 also before the call).
    int QueryCommandSupported(const std::string &command, int &flag);
    int QueryCommandEnabled(const std::string &command, int &flag);
    int QueryCommandState(const std::string &command, int &flag);
    int QueryCommandIndeterm(const std::string &command, int &flag);
    int QueryCommandText(const std::string &command, std::string &text);
    int QueryCommandValue(const std::string &command, QVariant &value);
    int ExecCommand(const std::string &command, int showInterface, int &done);
    int ExecCommand(const std::string &command, int showInterface, bool value, int &done);
    int ExecCommand(const std::string &command, int showInterface, const std::string &value, int &done);

private:
    int QueryFlag(const char *kind, const std::string &command, int &flag);
    int Exec(const std::string &command, int showInterface, const QVariant &value, bool withValue, int &done);

    CDomBinding m_range;
};
