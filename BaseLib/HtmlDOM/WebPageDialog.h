#pragma once

// CWebPageDialog: opens a form page as a modal dialog and collects what the page returns when it closes
// itself: the number of "GetEndDialogID" with the object of "GetReturnValue" (kind 'V'), or the page's
// global returnValue: an object's text members (kind 'E'), a number as the result, anything else as a
// text (kind 'S'). The page reaches the dialog and its window through handle numbers in its address.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <map>
#include <string>

class CExtendData;
class CExtendDataCollection;
class CExtendDataSection;
class CHtmlWnd;
class CParser;

class CWebPageDialog : public CBase
{
public:
    CWebPageDialog(const std::string &url, const std::string &features, CParser *owner, QWidget *ownerWindow);
    ~CWebPageDialog() override;

    void SetFormatName(const std::string &name) { m_formatName = name; }
    // The page's window.dialogArguments: a text, or the number of a live object.
    void SetDialogArguments(const QVariant &arguments) { m_dialogArguments = arguments; }
    void SetParameter(const std::string &name, CExtendData *value);
    void SetParameter(const std::string &name, const std::string &text);
    void SetParameterRef(const std::string &name, CExtendData *item);
    void SetParameters(CExtendDataCollection *parameters);
    // The RUID of the form the dialog shows.
    void SetFormID(const std::string &formID) { m_formID = formID; }
    const std::string &GetFormID() const { return m_formID; }

    // The page's result code: -1 when the window cannot be made, 2 when the page ended without a result.
    virtual int DoModal();
    // The same page in a browser window of its own, read as such a window reads it: the page's returnValue
    // (an object's text members as kind 'E', anything else as kind 'S', result 1) or what its parser left
    // with the host; -1 when the page closed without either (also on Escape), or the window cannot be made.
    int DoModalInBrowserWindow();

    char GetResultKind() const { return m_resultKind; }
    CExtendDataSection *GetReturnData() const { return m_returnData.Get(); }
    // 0 with the named value (kind 'S' gives its one value for any name), -1 when there is none.
    int GetReturnValue(const std::string &name, std::string &text) const;
    int GetReturnObject(const std::string &name, CExtendData *&item) const;
    void GetReturnString(std::string &text) const;
    // Kind 'V': the text members of the returned object by name.
    const std::map<std::string, std::string> &GetReturnMembers() const { return m_returnMembers; }

    // Whether the last DoModal made its window and showed the page.
    bool WasShown() const { return m_shown; }
    // The page's window.returnValue as the last DoModal's page left it: texts, numbers and flags as such,
    // objects as QVariantMap, arrays as QVariantList; invalid when it set none.
    const QVariant &GetPageReturnValue() const { return m_pageReturnValue; }

    const std::string &GetURL() const { return m_url; }
    const std::string &GetFeatures() const { return m_features; }
    CExtendDataCollection *GetParameters() const { return m_parameters.Get(); }
    // The address the last DoModal showed.
    const std::string &GetShownURL() const { return m_shownURL; }

private:
    static void OnDocumentComplete(CHtmlWnd *window, const std::string &url, void *data);
    static void OnWindowClosing(CHtmlWnd *window, int isChild, bool *cancel, void *data);
    static void OnBrowserWindowClosing(CHtmlWnd *window, int isChild, bool *cancel, void *data);
    void PrepareWindow(CHtmlWnd &window);
    void ReadReturnValue(CHtmlWnd &window, int &result);
    bool TakeHostResult(CHtmlWnd &window, int &result);
    CExtendData *FindParameter(const std::string &name) const;
    CExtendData *EntryFor(const std::string &name);
    void SizeFromPage(CHtmlWnd &window);
    int CollectScriptResult(CHtmlWnd &window, int result);

    std::string m_formatName;
    QVariant m_dialogArguments;
    QVariant m_pageReturnValue;
    bool m_shown = false;
    std::string m_formID;
    QPointer<QWidget> m_ownerWindow;
    CParser *m_owner;
    std::string m_url;
    std::string m_shownURL;
    std::string m_features;
    RefPtr<CExtendDataCollection> m_parameters;
    char m_resultKind = 'N';
    int m_browserResult = -1;
    // Kind 'S': the value; kind 'V': the members of the object "GetReturnValue" gave.
    std::string m_returnText;
    std::map<std::string, std::string> m_returnMembers;
    RefPtr<CExtendDataSection> m_returnData;
};
