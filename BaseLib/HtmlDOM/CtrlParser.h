#pragma once

// What the controls on a page, and the pages below it, ask of the page's parser beyond CParser: its
// displayed document and host, the change and record events that travel up, server calls and data sources,
// the page's parameter objects, control list and model class, boxes and menus, and its refresh and
// tear-down. The page parser (CPageParser) implements it; a control reaches it with CtrlParserOf, never
// through the concrete parser class.

#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/HostedPageParser.h"

#include <cstdint>
#include <string>

class CBase;
class CExtendData;
class CHtmlCtrl;
class CHtmlDocument;
class CPageModel;
class CNameValueList;
class CParserHostDriver;
class CServerDataSource;
class CTransaction;

class ICtrlParser : public IPageParser
{
public:
    // Change kinds handed through change propagation.
    static constexpr std::int32_t kChangeHere = 1;
    static constexpr std::int32_t kChangeFromParent = 3;
    static constexpr std::int32_t kControlChanged = 50;

    // 0 with the caller's wrapper attached to the page's document; -1 without one.
    virtual int GetDisplayDocument(CHtmlDocument &document) = 0;
    virtual CParserHostDriver *GetHostDriver() = 0;
    // The browser host window that made the parser, 0 without one.
    virtual std::intptr_t GetHostWindow() const = 0;
    // The screen rectangle of the page's content: left, top, right, bottom.
    virtual std::int32_t GetElementScreenRect(int rectangle[4]) = 0;

    virtual std::int32_t OnParametersChanged(CParser *source, CBase *other, CExtendData *changed,
                                             CTransaction *transaction, std::int32_t kind) = 0;
    virtual std::int32_t OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) = 0;
    virtual std::int32_t OnRecordInserted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) = 0;
    virtual std::int32_t OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) = 0;

    // 0 with the page's return values, or the client's failure code.
    virtual std::int32_t CallServerPage(const std::string &page, CNameValueList *parameters,
                                        CNameValueList *results) = 0;
    // The data source of the page's desktop for a web site (empty: the desktop's own).
    virtual RefPtr<CServerDataSource> MakeDataSource(const std::string &webSiteName) = 0;
    virtual RefPtr<CExtendData> CreateCallParameters() = 0;
    virtual std::int32_t DeleteRecordsByCondition(CBase *caller, CExtendData *recordSection,
                                                  CExtendData *flowParameters, CExtendData *localVariables,
                                                  CBase *runningFlow) = 0;
    // The named parameters (ParameterSection records) merged into the page's; the page starts again.
    virtual void SetParameters(CExtendData *collection) = 0;
    // 0 with the object of the named parameter (out untouched when it holds none); -1 without the parameter.
    virtual std::int32_t GetParameterObject(const std::string &name, CBase *&object) = 0;
    // The list of its page's controls (also the Tab order) that a window's parser keeps, which a control that
    // makes others on the page adds them to and takes them out of. A parser that keeps none says false,
    // and the two calls do nothing there.
    virtual bool KeepsControls() const = 0;
    virtual void AddControl(CHtmlCtrl *control) = 0;
    virtual void RemoveControl(const std::string &ctrlID) = 0;
    // Loaded on first use; null when the format names none or the load failed.
    virtual CPageModel *GetModelClass() = 0;

    // 1 accepted, 0 refused or no page window.
    virtual int Confirm(const std::string &text) = 0;
    // The context menu of a menu section, owned by the control that asked.
    virtual std::int32_t TrackPopupMenu(CBase *owner, CExtendData *menuSection) = 0;
    virtual std::int32_t Refresh() = 0;
    // The orderly tear-down; a parser stays closed afterwards.
    virtual void Destroy() = 0;

    // Whether a page path or address lies below the system address (a relative path always does).
    static bool IsSystemPage(const std::string &page, const std::string &systemURL);
};

// The page parser behind a framework parser, or null when it is none (or null).
inline ICtrlParser *CtrlParserOf(CParser *parser)
{
    return dynamic_cast<ICtrlParser *>(parser);
}
