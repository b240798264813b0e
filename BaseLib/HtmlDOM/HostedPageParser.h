#pragma once

// What a browser host window asks of the parser it made for its page, beyond CParser: the control
// format and page parameters at creation, the displayed document and the page events as the browser
// loads, the host window's handle (finished data jobs go back to it) and the shutdown before release.
// The page parser (CPageParser) implements it next to CParser.

#include <cstdint>
#include <string>

class CBase;
class CExtendData;
class CExtendDataCollection;
class CHtmlDocument;
class CParser;

namespace automation
{
class IDispatch;
}

class IPageParser
{
public:
    virtual ~IPageParser() = default;

    virtual void SetCtrlFormat(CExtendData *format) = 0;
    // 0 when an existing parameter was set, 1 when it was added.
    virtual std::int32_t SetParameterValue(const std::string &name, const std::string &value) = 0;
    virtual std::int32_t SetParameterObject(const std::string &name, CBase *object) = 0;
    // Null detaches the parser from its document.
    virtual void SetDisplayDocument(CHtmlDocument *document) = 0;
    // The page event with its ParameterSection of named values.
    virtual std::int32_t ProcessEvent(const std::string &eventName, CExtendData *parameters) = 0;
    virtual void SetHostWindowHandle(std::int32_t window) = 0;
    // The page's host object (CPageHostObject), null to let it go. A page that closes as a dialog leaves its
    // result code and returned values there ("SetResultCode", "SetReturnValue", "SetReturnExtendData")
    // before it closes its window by script; the dialog reads them from the host.
    virtual void SetHostObject(automation::IDispatch *host) = 0;
    // A page shown as a dialog: its opener's parser and the dialog's named parameters.
    virtual void SetParentParser(CParser *parent) = 0;
    virtual void SetCallParameters(CExtendDataCollection *parameters) = 0;
    // What the page's form returns when its dialog closes (borrowed; its resultCode tells the dialog's
    // result), or null; asked when the host object holds nothing.
    virtual CExtendData *GetReturnExtendData() = 0;
    // Called once, just before the window releases the parser; finished jobs are dropped from then on.
    virtual void Shutdown() = 0;
};
