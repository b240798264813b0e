#pragma once

// CPageHostObject, the host object of a form page (the page's element "FormatLoader" stands for it): the
// browser host window makes one for the parser it makes from the page's control format and hands it to
// that parser. By automation calls the parser reads the page's call parameters, the window letter and the
// parser component, and when its page closes as a dialog it leaves the result code and the returned values
// here, where the dialog reads them as one section ("GetReturnExtendData").

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <string>

class CExtendDataCollection;
class CHtmlDocument;
class CExtendDataRef;
class CExtendDataSection;

class CPageHostObject : public CBase
{
public:
    CPageHostObject();
    ~CPageHostObject() override;

    void SetParameters(CExtendDataCollection *parameters);
    void SetWindowType(char type) { m_windowType = type; }
    char GetWindowType() const { return m_windowType; }
    // The parser component that made the page's parser (a reference is held; null lets it go).
    void SetComponent(automation::IDispatch *component);
    automation::IDispatch *GetComponent() const { return m_component; }

    // What the page returned: a PropertySection with resultCode and one ParameterSection per named value;
    // null until the page returned something.
    CExtendDataSection *GetReturnSection() const;
    void SetResultCode(std::int32_t code);
    void SetReturnText(const std::string &name, const std::string &text);
    void SetReturnObject(const std::string &name, CBase *object);
    void ClearReturn();

    // The page's element "FormatLoader" names its host by the handle in its attribute "hostObject"; a page
    // without the element gets a hidden one at the end of its body (a frameset page gets none). 0, or -1
    // when the page could not be marked.
    int BindToDocument(CHtmlDocument &document);
    // The host the document's element "FormatLoader" names, or null.
    static CPageHostObject *FromDocument(CHtmlDocument &document);

    automation::HRESULT GetIDsOfNames(const automation::Guid &iid, const char16_t *const *names, unsigned count,
                                      automation::LocaleId locale, automation::DispatchId *ids) override;
    automation::HRESULT Invoke(automation::DispatchId member, const automation::Guid &iid, automation::LocaleId locale,
                               std::uint16_t flags, automation::DispatchParameters *parameters,
                               automation::Variant *result, automation::ExceptionInfo *exception,
                               unsigned *argumentError) override;

private:
    CExtendDataSection *ReturnSection();
    CExtendDataSection *ReturnEntry(const std::string &name);

    RefPtr<CExtendDataCollection> m_parameters;
    automation::IDispatch *m_component = nullptr;
    RefPtr<CExtendDataRef> m_returned;
    char m_windowType = 'B';
    std::string m_lastError;
};
