// The parser object: construction and ordered destruction, parameters, record fields, the displayed
// document, message boxes and the debug trace.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ContextMenuEntry.h"
#include "BaseLib/ClientProgram/ParserItems.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>

#include <algorithm>

#include "BaseLib/ClientProgram/ParserDataThreads.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/Database/DebugLog.h"
#include "BaseLib/HtmlDOM/HotKey.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"
#include "BaseLib/HttpClient/ServerClient.h"

namespace
{
// Runs a function on the thread of the application's event loop; without an application the caller's
// thread stands in (a parser used outside any window).
void PostToPageThread(std::function<void()> work)
{
    // With an application the work is queued even when the caller is already on its thread, so it
    // runs after the current handler has returned. Without one it runs inside this call, so a
    // caller must not hold a lock that the work needs.
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr)
    {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

// With a host window the work is done only if that window is still there when its turn comes; the
// window is looked up on its own thread.
void PostToHostWindow(std::int32_t window, std::function<void()> work)
{
    // Handle 0 means that no host window is set, so there is none whose survival could be tested.
    if (window == 0)
    {
        PostToPageThread(std::move(work));
        return;
    }
    PostToPageThread([window, work = std::move(work)] {
        if (CHtmlWnd::FromHandle(window) != nullptr)
            work();
    });
}

// The pointer leads into the vector and holds only until an entry is added or removed.
CPageParser::NamedValue *FindEntry(std::vector<CPageParser::NamedValue> &entries, const std::string &name)
{
    for (auto &entry : entries)
        if (EqualsNoCase(entry.first, name))
            return &entry;
    return nullptr;
}

RefPtr<CExtendData> NewSection(int id)
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}
} // namespace

// The thread callback captures the shared handle cell, not the parser, so it can still be called
// safely by a thread that outlasts the parser. The handle is read when work is posted, so a window
// set after construction is used as well. m_hostWindowHandle has to be initialised before
// m_threads, whose callback copies it. Holders of m_lifeToken can tell from the pointer inside
// whether the parser still exists.
CPageParser::CPageParser()
    : m_hostWindowHandle(std::make_shared<std::atomic<std::int32_t>>(0)),
      m_threads(std::make_shared<CParserDataThreads>([window = m_hostWindowHandle](std::function<void()> work) {
          PostToHostWindow(window->load(), std::move(work));
      })),
      m_lifeToken(std::make_shared<CPageParser *>(this))
{
}

// The token is emptied before anything is taken down, so a holder that looks at it from then on
// finds null rather than a half-destroyed parser. The record fields are dropped only after Destroy
// has run.
CPageParser::~CPageParser()
{
    *m_lifeToken = nullptr;
    // The derived parts are gone by now, and a flow would reach them: the closing flow runs only when the
    // page is closed through Destroy while the parser is whole.
    m_shutdownRun = true;
    Destroy();
    m_recordFields.clear();
}

void CPageParser::CloseDataThreads()
{
    m_threads->Close();
}

bool CPageParser::IsParserType(int type)
{
    return MatchParserType(GetParserType(), type) == 0;
}

void CPageParser::SetParentParser(CParser *parent)
{
    if (parent == m_parent.Get())
        return;
    // A counted reference: the parent stays alive until another parent or null is set here, or
    // this parser goes.
    m_parent = KeepRef(parent);
}

CParser *CPageParser::GetRootParser()
{
    CParser *root = this;
    // A parent chain is a tree; the bound only guards against a chain made into a loop.
    for (int depth = 0; depth < 256 && root->GetParentParser() != nullptr; ++depth)
        root = root->GetParentParser();
    return root;
}

// Null when this parser is itself the root, and also when CtrlParserOf does not recognise the
// root.
CParser *CPageParser::GetFamilyRoot()
{
    CParser *root = GetRootParser();
    return root != this && CtrlParserOf(root) != nullptr ? root : nullptr;
}

void CPageParser::SetHostParameters(std::vector<std::pair<std::string, std::string>> parameters)
{
    m_hostParameters = std::move(parameters);
}

void CPageParser::SetHostObject(automation::IDispatch *host)
{
    m_hostDriver = host != nullptr ? MakeRef<CParserHostDriver>(host) : RefPtr<CParserHostDriver>();
}

// The parser's own format wins; without one the host is asked again on each call. The host's
// record is borrowed from m_hostFormatLoader, so it is valid only until the next call replaces
// that loader.
CExtendData *CPageParser::GetCtrlFormat()
{
    if (m_ctrlFormat || !m_hostDriver)
        return m_ctrlFormat.Get();
    automation::IDispatch *answer = nullptr;
    const bool answered = m_hostDriver->GetCtrlFmtDispatch(answer) == 0;
    auto *loader = dynamic_cast<CExtendDataObject *>(answer);
    // KeepRef takes a reference of its own before the one that came with the answer is released
    // below. The other way round, the loader could be destroyed in between. An answer of another
    // type casts to null and is still released.
    m_hostFormatLoader = answered ? KeepRef(loader) : RefPtr<CExtendDataObject>();
    if (answer != nullptr)
        answer->Release();
    return m_hostFormatLoader ? m_hostFormatLoader->GetData() : nullptr;
}

// The host's answer goes before m_wndType, which counts only without a host or when the host's
// call fails.
char CPageParser::GetWndType()
{
    char type = 'B';
    if (m_hostDriver && m_hostDriver->GetWndType(type) == 0)
        return type;
    return m_wndType;
}

void CPageParser::WriteDebugLog(const std::string &objectName, const std::string &step, const std::string &action,
                                const std::string &location)
{
    if (m_debugLog)
        m_debugLog->WriteProgramFlowLog(DebugFormatText(this), objectName, step, action, location);
}

void CPageParser::Trace(const std::string &action, const std::string &detail, int line)
{
    Trace(GetObjectName(), action, detail, line);
}

void CPageParser::Trace(const std::string &objectName, const std::string &action, const std::string &detail, int line)
{
    // Tested here as well as in WriteDebugLog, so that without a log no time goes into masking and
    // formatting. The detail is masked at this point; WriteDebugLog passes on what it is given.
    if (!m_debugLog)
        return;
    WriteDebugLog(objectName, action, MaskSecrets(detail),
                  FormatText("%s %d %s %s", "BaseLib/ClientProgram/PageParser", line, __DATE__, __TIME__));
}

// Parameters.

CExtendData *CPageParser::FindParameter(const std::string &name)
{
    NamedValue *entry = FindEntry(m_parameters, name);
    return entry != nullptr ? entry->second.Get() : nullptr;
}

// For an unknown name the value is left as the caller had it, unlike GetRecordFieldValue, which
// clears it first.
std::int32_t CPageParser::GetParameterValue(const std::string &name, std::string &value)
{
    CExtendData *parameter = FindParameter(name);
    if (parameter == nullptr)
        return -1;
    return parameter->GetString(DataItem::fieldValue, value, std::string());
}

// Keeps one step of history: with "1" stored, setting "2" leaves oldValue "1" and both fieldValue
// and newValue "2". Returns 0 for a parameter that was there and 1 for one that had to be added.
std::int32_t CPageParser::SetParameterValue(const std::string &name, const std::string &value)
{
    CExtendData *parameter = FindParameter(name);
    if (parameter == nullptr)
        return AddParameter(name, value);
    std::string previous;
    parameter->GetString(DataItem::fieldValue, previous);
    parameter->SetString(DataItem::oldValue, previous);
    parameter->SetString(DataItem::fieldValue, value);
    parameter->SetString(DataItem::newValue, value);
    return 0;
}

// Does not look for the name first. A second entry of the same name would stay hidden behind the
// first, because FindParameter stops at the first match; SetParameterValue is the call for a name
// that may exist.
std::int32_t CPageParser::AddParameter(const std::string &name, const std::string &value)
{
    RefPtr<CExtendData> parameter = NewSection(parseritem::ParameterSection);
    parameter->SetString(DataItem::oldValue, value);
    parameter->SetString(DataItem::newValue, value);
    parameter->SetString(DataItem::fieldValue, value);
    m_parameters.emplace_back(name, parameter);
    return 1;
}

// The object counterpart of SetParameterValue, but it returns 0 for a new parameter too.
std::int32_t CPageParser::SetParameterObject(const std::string &name, CBase *object)
{
    CExtendData *parameter = FindParameter(name);
    if (parameter == nullptr)
    {
        RefPtr<CExtendData> made = NewSection(parseritem::ParameterSection);
        m_parameters.emplace_back(name, made);
        parameter = made.Get();
    }
    // Stays null for a parameter just made, so its oldValue becomes a null object.
    CBase *previous = nullptr;
    parameter->GetObject(DataItem::fieldValue, previous, nullptr);
    parameter->SetObject(DataItem::oldValue, previous);
    parameter->SetObject(DataItem::fieldValue, object);
    parameter->SetObject(DataItem::newValue, object);
    return 0;
}

void CPageParser::RemoveParameter(const std::string &name)
{
    const auto found = std::find_if(m_parameters.begin(), m_parameters.end(),
                                    [&](const NamedValue &entry) { return EqualsNoCase(entry.first, name); });
    // Erasing drops the list's reference, so a pointer got earlier from FindParameter must not be
    // used afterwards unless its holder took a reference.
    if (found != m_parameters.end())
        m_parameters.erase(found);
}

// Record fields.

CExtendData *CPageParser::FindRecordField(const std::string &name)
{
    NamedValue *entry = FindEntry(m_recordFields, name);
    return entry != nullptr ? entry->second.Get() : nullptr;
}

std::int32_t CPageParser::GetRecordFieldValue(const std::string &name, std::string &value)
{
    value.clear();
    CExtendData *field = FindRecordField(name);
    if (field == nullptr)
        return -1;
    return field->GetString(DataItem::newValue, value);
}

// Leaves fieldValue alone, since IsRecordModified compares against it. A field loaded as "A" and
// set to "B", then "C", holds fieldValue "A", oldValue "B" and newValue "C"; setting "A" again
// makes it count as unmodified. Unlike a parameter, an unknown field is not added but gives -1.
std::int32_t CPageParser::SetRecordFieldValue(const std::string &name, const std::string &value)
{
    CExtendData *field = FindRecordField(name);
    if (field == nullptr)
        return -1;
    std::string previous;
    field->GetString(DataItem::newValue, previous);
    field->SetString(DataItem::oldValue, previous);
    field->SetString(DataItem::newValue, value);
    return 0;
}

// Loads a field rather than edits it: all three values become the same, so the field starts as
// unmodified. A null value is not the same as an empty text: it removes the three items, and the
// field stays in the list without a value.
void CPageParser::SetRecordField(const std::string &name, const std::string *value)
{
    CExtendData *field = FindRecordField(name);
    if (field == nullptr)
    {
        RefPtr<CExtendData> made = NewSection(DataItem::FieldValueSection);
        m_recordFields.emplace_back(name, made);
        field = made.Get();
    }
    for (int id : {static_cast<int>(DataItem::fieldValue), static_cast<int>(DataItem::newValue),
                   static_cast<int>(DataItem::oldValue)})
    {
        if (value != nullptr)
            field->SetString(id, *value);
        else if (const RefPtr<CExtendData> item = AdoptRef(field->FindChild(id)))
            field->RemoveChild(item.Get());
    }
}

// A field without values reads the same on both sides and so counts as unchanged.
int CPageParser::IsRecordModified()
{
    for (const NamedValue &entry : m_recordFields)
        if (!EqualsNoCase(entry.second->GetString(DataItem::newValue), entry.second->GetString(DataItem::fieldValue)))
            return 1;
    return 0;
}

// The displayed document.

void CPageParser::SetDisplayDocument(CHtmlDocument *document)
{
    m_displayDocument = KeepRef(document);
    // Here a document only fills a process address that is still empty; GetSystemURL is the place
    // that replaces one already set.
    if (document == nullptr || !GetProcessSystemURL().empty())
        return;
    CHtmlLocation location;
    std::string address;
    if (document->GetLocation(location) == 0 && location.GetHref(address) == 0 && IsWebAddress(address))
        TakeProcessSystemURL(address);
}

// Attaches the caller's wrapper to the same underlying document, so what is done through it acts
// on the displayed page. Returns -1 when nothing is displayed yet.
int CPageParser::GetDisplayDocument(CHtmlDocument &document)
{
    if (!m_displayDocument || m_displayDocument->GetHTMLDocument2() == nullptr)
        return -1;
    return document.Attach(m_displayDocument->GetHTMLDocument2());
}

std::string CPageParser::DeriveSystemURL(const std::string &address)
{
    const QUrl base(QString::fromUtf8(address.c_str()));
    std::string text = base.resolved(QUrl(QStringLiteral("../../.."))).toString().toStdString();
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos && scheme > 0)
        text.erase(0, scheme + 3);
    return text;
}

void CPageParser::TakeProcessSystemURL(const std::string &address)
{
    const std::string scheme = WebAddressScheme(address);
    // DeriveSystemURL has cut the scheme off, so it is put back here; an address for which no
    // scheme is found is stored without one.
    SetProcessSystemURL(scheme.empty() ? DeriveSystemURL(address) : scheme + "://" + DeriveSystemURL(address));
}

// More than a getter: if a web page is displayed, its address first replaces the one held for the
// whole process, so the result follows the page shown. The desktop's address is the last resort,
// when the process still has none.
std::string CPageParser::GetSystemURL()
{
    CHtmlDocument document;
    CHtmlLocation location;
    std::string address;
    if (GetDisplayDocument(document) == 0 && document.GetLocation(location) == 0 && location.GetPageURL(address) == 0 &&
        IsWebAddress(address))
        TakeProcessSystemURL(address);
    const std::string own = GetProcessSystemURL();
    return own.empty() ? m_desktopInfo.GetSystemURL() : own;
}

// During the closing flow no box is opened: the text goes to the trace and the caller gets -1, the
// same as when there is no document or window to show it in.
int CPageParser::Alert(const std::string &text)
{
    if (m_runningClosingFlow)
    {
        Trace("关闭页面时不显示的提示", text, __LINE__);
        return -1;
    }
    CHtmlDocument document;
    CHtmlWindow window;
    if (GetDisplayDocument(document) != 0 || document.GetParentWindow(window) != 0)
        return -1;
    return window.Alert(text) == 0 ? 0 : -1;
}

int CPageParser::ConfirmBox(const std::string &text, int &accepted)
{
    // Set before the early returns, so a caller that ignores the result reads a question never
    // asked as not accepted.
    accepted = 0;
    if (m_runningClosingFlow)
    {
        Trace("关闭页面时不显示的询问", text, __LINE__);
        return -1;
    }
    CHtmlDocument document;
    CHtmlWindow window;
    if (GetDisplayDocument(document) != 0 || document.GetParentWindow(window) != 0)
        return -1;
    return window.Confirm(text, accepted) == 0 ? 0 : -1;
}

// Folds "declined" and "could not be asked" into 0; ConfirmBox keeps the two apart.
int CPageParser::Confirm(const std::string &text)
{
    int accepted = 0;
    return ConfirmBox(text, accepted) == 0 && accepted != 0 ? 1 : 0;
}

std::int32_t CPageParser::GetProperty(const std::string &name, std::string &value)
{
    // Parameters come first, so one named formatID or formatName hides the built-in property of
    // that name. Names unknown here go on to CParser.
    if (FindParameter(name) != nullptr)
        return GetParameterValue(name, value);
    if (EqualsNoCase(name, "formatID"))
    {
        value.clear();
        if (!m_ctrlFormat)
            return -1;
        m_ctrlFormat->GetString(DataItem::formatID, value);
        return 0;
    }
    if (EqualsNoCase(name, "formatName"))
    {
        value = m_formatName;
        // Before the start-up the format still names itself.
        if (value.empty() && m_ctrlFormat)
            m_ctrlFormat->GetString(DataItem::formatName, value);
        return 0;
    }
    return CParser::GetProperty(name, value);
}

std::size_t CPageParser::GetRunningThreadCount()
{
    return m_threads->RunningCount();
}

int CPageParser::CreateAsyncDataThread(DataThreadProcedure procedure, CBase *loader)
{
    if (m_threads->Start(procedure, loader) == 0)
        return 0;
    SetErrorMessage("创建异步数据线程错误");
    return -1;
}

void CPageParser::OnAsyncThreadFinished(CAsyncJob *job)
{
    m_threads->Finished(job);
}

RefPtr<CServerClient> CPageParser::MakeServerClient(const std::string &webSiteName)
{
    RefPtr<CServerClient> client = webSiteName.empty()
                                       ? MakeRef<CServerClient>(GetDesktopRegKey(), GetDesktopID())
                                       : MakeRef<CServerClient>(GetDesktopRegKey(), GetDesktopID(), webSiteName);
    // A client that found no address of its own gets this parser's. Its registry key is handed
    // back unchanged, so only the address is new.
    if (client->GetSystemURL().empty())
        client->SetWebSite(client->GetWebSiteRegKey(), GetSystemURL());
    return client;
}
