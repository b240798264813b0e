#pragma once

// CHtmlSubWndCtrl (type 210): a frame of a form page that shows another page, usually a form page with a
// parser of its own (the sub-page parser) working as a child of this page. The control computes the
// sub-page's address and call parameters from its format, recomputes them when its page's parameters
// change, hands the parameters to the sub-page parser once it attaches, and forwards calls to it.
// The sub-page finds this page's parser by a handle of the handle table in its address ("parentParser")
// and this control by its id ("SubWndID"); its parser attaches when it starts.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/SubWindowTarget.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include <cstdint>
#include <string>

class CHtmlDocument;
class CParserComDriver;
class CParserHostDriver;
class CParser;

class CHtmlSubWndCtrl : public CHtmlCtrl, public ISubWindowTarget
{
public:
    static constexpr std::int32_t kCtrlType = 210;
    static constexpr std::int32_t kNewPageOperation = 52651;
    static constexpr std::int32_t kNewParametersOperation = 52652;

    static void RegisterCtrlType();

    CHtmlSubWndCtrl();
    ~CHtmlSubWndCtrl() override;

    std::int32_t GetCtrlType() override;
    std::int32_t OnCreate() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t CallUserFunction(CBase *caller, const std::string &functionRUID, CExtendData *parameters,
                                  CBase *runningFlow) override;
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    CBase *GetObjectProperty(const std::string &name) override;
    std::int32_t Refresh(CBase *context) override;
    // The page goes away: the sub-page parser is destroyed first, then the control's handlers detached.
    std::int32_t DetachAllEvents() override;
    std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                           CExtendData *changedFields, CExtendData *changedControls,
                                           CTransaction *transaction) override;

    // The sub-page's parser has started: it takes the control's parameters (and runs its start-up again).
    virtual void AttachSubParser(CParser *parser);
    std::int32_t AttachStartingParser(CParser *child) override;
    // The sub-page parser while it is alive and attached; null otherwise (no reference added).
    CParser *GetSubParser() override;
    // The host driver of the sub-page's parser; null without one.
    CParserHostDriver *GetSubHostDriver();
    // Binds the driver to the sub-page's parser component through its host: the host's answer, or -1
    // without a host.
    std::int32_t GetSubParserCOM(CParserComDriver &component);
    // 0 with the wrapper bound to the sub-page's displayed document.
    int GetSubDocument(CHtmlDocument &document);
    std::int32_t Reload();
    // The frame shows the address; the held address stays, the parameters become a copy of the given ones.
    std::int32_t Navigate(const std::string &address, CExtendData *parameters) override;

    // Address and parameters (ParameterSection children of a new RootSection, one reference for the
    // caller) of the first URL entry whose condition holds; 0 when one was used. The changed flags compare
    // with what the control holds; a changed address replaces the held parameters at once.
    virtual std::int32_t BuildPageURL(char &pageKind, std::string &address, int &addressChanged,
                                      RefPtr<CExtendData> &parameters, int &parametersChanged);

    const std::string &GetCurrentURL() const { return m_currentURL; }
    CExtendData *GetParameters() const { return m_parameters.Get(); }
    char GetPageKind() const { return m_pageKind; }

protected:
    // Compares with and updates the held address and parameters (the last steps of building).
    void CompareWithHeld(const std::string &address, CExtendData *parameters, int &addressChanged,
                         int &parametersChanged);
    void ForgetSubParser() { m_subParserHandle = 0; }
    int SetFrameSource(const std::string &address);
    void ReplaceParameters(CExtendData *source);

    char m_pageKind = 'F';
    std::string m_currentURL;
    RefPtr<CExtendData> m_parameters;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
    // A handle, so that a sub-page parser that went away reads as none.
    std::int32_t m_subParserHandle = 0;
};

void RegisterHtmlSubWndCtrlType();
