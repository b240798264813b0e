/*
 * Shows a web page or a form in a modal window and brings back what it answers. The caller stores
 * parameters first, then calls DoModal, which hangs two callbacks on a local window: one sizes it
 * once the page is loaded and hands the parameters to a form's parser, the other collects the
 * answer while the window closes. m_resultKind says where the answer lies: 'E' in the m_returnData
 * section, 'V' in m_returnMembers, 'S' in m_returnText. The GetReturn methods read these after
 * DoModal, when the window is gone.
 */
#include "BaseLib/HtmlDOM/WebPageDialog.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/DialogFeatures.h"
#include "BaseLib/HtmlDOM/DialogPageHost.h"
#include "BaseLib/HtmlDOM/HostedPageParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QScreen>
#include <QWebFrame>
#include <QWebPage>

#include <climits>
#include <cstdio>

namespace
{
using namespace htmlitem;

// The page's answer, as JSON: f 0 without "GetEndDialogID"; f 1 with its integer id and, for id 1, the
// text members of "GetReturnValue"'s object; f 2 for an id of another type. Then the global returnValue:
// r 0 not declared, r 1 object (members), r 2 integer (n), r 3 anything else (t).
constexpr char kResultScript[] = R"JS((function () {
  function members(v) {
    var o = {};
    if (v === null || typeof v !== 'object') return o;
    for (var k in v) { try { o[k] = (typeof v[k] === 'string') ? v[k] : null; } catch (e) {} }
    return o;
  }
  function isInt(v) { return typeof v === 'number' && (v | 0) === v; }
  var a = {};
  if (typeof GetEndDialogID === 'function') {
    var id = GetEndDialogID();
    if (isInt(id)) {
      a.f = 1; a.id = id;
      if (id === 1 && typeof GetReturnValue === 'function') { a.v = members(GetReturnValue()); }
    } else { a.f = 2; }
    return JSON.stringify(a);
  }
  a.f = 0;
  if (!('returnValue' in window)) { a.r = 0; return JSON.stringify(a); }
  var r = window.returnValue;
  if (r !== null && typeof r === 'object') { a.r = 1; a.m = members(r); }
  else if (isInt(r)) { a.r = 2; a.n = r; }
  else { a.r = 3; a.t = (r === undefined || r === null) ? '' : String(r); }
  return JSON.stringify(a);
})())JS";

// The page's returnValue whole, as JSON: {"v": value}, without v when it is undefined; a value that does
// not convert (a cycle, a host object) comes as its text.
constexpr char kReturnValueScript[] = R"JS((function () {
  if (!('returnValue' in window)) return '{}';
  try { return JSON.stringify({v: window.returnValue}); } catch (e) { return JSON.stringify({v: String(window.returnValue)}); }
})())JS";

// Whole numbers come back as integers: JSON knows only one kind of number.
QVariant WithIntegers(const QVariant &value)
{
    // Maps and lists are walked recursively, so a number at any depth is converted; other types
    // pass through unchanged.
    switch (value.userType())
    {
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The range test stands before the cast because casting a double that int cannot hold is
        // undefined. 3.0 becomes 3, while 2.5 and 3000000000 stay doubles.
        if (number >= INT_MIN && number <= INT_MAX && static_cast<double>(static_cast<int>(number)) == number)
            return QVariant(static_cast<int>(number));
        return value;
    }
    case QMetaType::QVariantMap: {
        QVariantMap members = value.toMap();
        for (auto member = members.begin(); member != members.end(); ++member)
            *member = WithIntegers(*member);
        return members;
    }
    case QMetaType::QVariantList: {
        QVariantList items = value.toList();
        for (QVariant &item : items)
            item = WithIntegers(item);
        return items;
    }
    default:
        return value;
    }
}

QVariant PageReturnValue(CHtmlWnd &window)
{
    if (window.GetPage() == nullptr)
        return QVariant();
    const QString answer =
        window.GetPage()->mainFrame()->evaluateJavaScript(QLatin1String(kReturnValueScript)).toString();
    // The value comes wrapped in an object because QJsonDocument reads only an object or array at
    // the top level. An answer that does not parse gives an empty object, and v is then undefined.
    const QJsonObject read = QJsonDocument::fromJson(answer.toUtf8()).object();
    const QJsonValue value = read.value(QStringLiteral("v"));
    return value.isUndefined() || value.isNull() ? QVariant() : WithIntegers(value.toVariant());
}

// The inline size of "MainTable" and its distance from the page's corner (the body's margins).
constexpr char kMainTableScript[] =
    "(function(){var t=document.getElementById('MainTable');"
    "return t?[t.style.width,t.style.height,t.offsetLeft,t.offsetTop]:[];})()";

// A "120px" style length, spaces removed: the number when it reads and has PX after its first character.
bool PixelLength(const QString &value, int &pixels)
{
    std::string text = htmltext::FromQString(value.toUpper().remove(QLatin1Char(' ')));
    const auto px = text.find("PX");
    // The count is that of converted numbers, so text after the digits is not compared: "120 px"
    // and "120.5px" both give 120. "50%" and "px" alone fail and leave pixels as it was.
    return px != std::string::npos && px > 0 && std::sscanf(text.c_str(), "%dPX", &pixels) == 1;
}
// A form size in pixels: spaces removed, upper-cased, a leading number and "PX" after its first character.
bool FormPixels(const std::string &text, int &pixels)
{
    return PixelLength(htmltext::ToQString(text), pixels);
}

} // namespace

using namespace dialoghost;

CWebPageDialog::CWebPageDialog(const std::string &url, const std::string &features, CParser *owner,
                               QWidget *ownerWindow)
    : m_ownerWindow(ownerWindow), m_owner(owner), m_url(url), m_features(features),
      m_parameters(MakeRef<CExtendDataCollection>())
{
    CNameValueList query;
    // The handle goes on with "&", so only an address that already has parameters gets it:
    // "a.aspx?id=5" with handle 7 becomes "a.aspx?id=5&dialogPtr=7".
    if (ParseURLParams(url, query) == 0 && query.GetCount() > 0)
        m_url = FormatText("%s&dialogPtr=%d", url.c_str(), CHandleTable::HandleOf(this));
}

CWebPageDialog::~CWebPageDialog() = default;

CExtendData *CWebPageDialog::FindParameter(const std::string &name) const
{
    for (int index = 0; index < m_parameters->GetCount(); ++index)
    {
        CExtendData *entry = m_parameters->GetAt(index);
        if (entry != nullptr && EqualsNoCase(entry->GetString(kParamName), name))
            return entry;
    }
    return nullptr;
}

CExtendData *CWebPageDialog::EntryFor(const std::string &name)
{
    CExtendData *entry = FindParameter(name);
    if (entry == nullptr)
    {
        auto made = MakeRef<CExtendDataSection>();
        made->SetID(kParameterSection);
        m_parameters->Add(made.Get());
        entry = made.Get();
    }
    // Written for a found entry too, so the latest spelling wins: setting "ID" and then "id"
    // leaves one entry, named "id".
    entry->SetString(kParamName, name);
    return entry;
}

void CWebPageDialog::SetParameter(const std::string &name, CExtendData *value)
{
    EntryFor(name)->SetObject(kFieldValue, value);
}

void CWebPageDialog::SetParameter(const std::string &name, const std::string &text)
{
    EntryFor(name)->SetString(kFieldValue, text);
}

void CWebPageDialog::SetParameterRef(const std::string &name, CExtendData *item)
{
    auto wrapper = MakeRef<CExtendDataRef>(item);
    EntryFor(name)->SetObject(kFieldValue, wrapper.Get());
}

void CWebPageDialog::SetParameters(CExtendDataCollection *parameters)
{
    for (int index = 0; parameters != nullptr && index < parameters->GetCount(); ++index)
    {
        CExtendData *source = parameters->GetAt(index);
        if (source == nullptr || !source->IsSection())
            continue;
        const std::string name = source->GetString(kParamName);
        if (name.empty())
            continue;
        CExtendData *entry = EntryFor(name);
        RefPtr<CExtendData> value = AdoptRef(entry->FindChild(kFieldValue));
        if (!value)
            value = KeepRef(entry->AddEmptyItem(kFieldValue));
        // The value is assigned into the entry's own item. A source without a value leaves an
        // existing one as it is, and a new entry keeps the empty item just added.
        if (RefPtr<CExtendData> given = AdoptRef(source->FindChild(kFieldValue)))
            value->Assign(given.Get());
    }
}

void CWebPageDialog::PrepareWindow(CHtmlWnd &window)
{
    // Each showing names its own window once; the address the caller gave stays as it was.
    m_shownURL = m_url;
    window.SetDialogArguments(m_dialogArguments);
    // The marker is the one the constructor appends; without it the address may have no query to
    // extend. With window handle 9, an address ending in "&dialogPtr=7" is shown ending in
    // "&dialogPtr=7&wndPtr=9".
    if (m_url.find("&dialogPtr=") != std::string::npos)
        m_shownURL = FormatText("%s&wndPtr=%d", m_url.c_str(), window.GetHandle());
    // A format needs the owner, whose system address the form's path starts with. A window shown
    // without a format gets no parameters here.
    if (!m_formatName.empty() && m_owner != nullptr)
    {
        window.SetFormatURL(FormatText("%s/format/release/format2/%s.xml",
                                       SystemAddress(m_owner->GetSystemURL()).c_str(), m_formatName.c_str()));
        window.SetParameters(m_parameters.Get());
    }
}

int CWebPageDialog::DoModal()
{
    CHtmlWnd window;
    // Both callbacks are set before the window's own DoModal, which shows the page and returns
    // only after the window has closed.
    window.SetDocumentCompleteCallback(&CWebPageDialog::OnDocumentComplete, this, 1);
    window.SetWindowClosingCallback(&CWebPageDialog::OnWindowClosing, this);
    PrepareWindow(window);
    m_pageReturnValue = QVariant();
    const int result = window.DoModal(m_ownerWindow.data(), m_features, m_shownURL);
    m_shown = window.GetPage() != nullptr;
    // Read while the window still exists, since its page goes with it at the end of this method.
    // Without a page the value is invalid.
    m_pageReturnValue = PageReturnValue(window);
    return result;
}

void CWebPageDialog::OnDocumentComplete(CHtmlWnd *window, const std::string &, void *data)
{
    auto *dialog = static_cast<CWebPageDialog *>(data);
    if (window != nullptr && dialog != nullptr)
        dialog->SizeFromPage(*window);
}

void CWebPageDialog::SizeFromPage(CHtmlWnd &window)
{
    auto document = MakeRef<CHtmlDocument>();
    if (window.GetDocument(*document) != 0 || window.GetPage() == nullptr)
        return;
    std::string title;
    document->GetTitle(title);
    const QString caption = htmltext::ToQString(FormatText("网页对话框-%s", title.c_str()));
    const QVariantList size = window.GetPage()->mainFrame()->evaluateJavaScript(QLatin1String(kMainTableScript)).toList();
    int tableWidth = 0;
    int tableHeight = 0;
    // The script answers an empty list when the page has no MainTable, so the four entries are
    // checked before any is used.
    const bool hasTableWidth = size.size() == 4 && PixelLength(size[0].toString(), tableWidth);
    const bool hasTableHeight = size.size() == 4 && PixelLength(size[1].toString(), tableHeight);
    auto placeCentred = [this, &window](QRect rectangle, bool center) {
        if (center)
        {
            // On a 1920 by 1080 screen a 400 by 300 dialog goes to (760, 390); a living owner then
            // overrides this with its own centre.
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            rectangle.moveTo(screen.width() / 2 - rectangle.width() / 2, screen.height() / 2 - rectangle.height() / 2);
            // The owner may be a page view inside a window: its centre on the screen, not in its parent.
            if (m_ownerWindow)
                rectangle.moveCenter(m_ownerWindow->mapToGlobal(m_ownerWindow->rect().center()));
        }
        window.setGeometry(rectangle);
    };

    // The form's parser, made by the window from the format name, joins its opener; unless the page sizes
    // itself, the form's own width and height size the dialog.
    if (IPageParser *page = PageParserOf(window))
    {
        // One readable side is not enough: with only a width in pixels, the form's own size is
        // used.
        const bool pageSizesItself = hasTableWidth && hasTableHeight;
        if (!pageSizesItself)
        {
            window.setWindowTitle(caption);
            DialogFeatures placed;
            std::string width;
            std::string height;
            int formWidth = 0;
            int formHeight = 0;
            // The window's geometry is its client area, so the form's size is taken as it stands.
            if (FormSizeText(window.GetParser(), kWidthSection, width) && FormPixels(width, formWidth) &&
                FormSizeText(window.GetParser(), kHeightSection, height) && FormPixels(height, formHeight))
            {
                // Reached only when both sides read; otherwise placed keeps its default size
                // instead of mixing it with one side of the form.
                placed.right = formWidth;
                placed.bottom = formHeight;
            }
            DialogFeatures given;
            ApplyDialogFeatures(m_features, given);
            // Any feature the caller gave leaves the geometry alone here; the window got the same
            // text in DoModal.
            if (given.itemCount == 0)
                placeCentred(QRect(placed.left, placed.top, placed.Width(), placed.Height()), placed.center);
        }
        page->SetParentParser(m_owner);
        // The parser gets the document for as long as the window is open; OnWindowClosing takes it
        // away again.
        page->SetDisplayDocument(document.Get());
        page->SetCallParameters(m_parameters.Get());
        if (!pageSizesItself)
            return;
    }
    // A table 400 pixels wide and 8 from the left edge gives 400 + 2 * 8 = 416. A side without a
    // pixel length keeps its default.
    DialogFeatures placed;
    // The page view has no frame of its own: the margins around the table take the frame's place.
    if (hasTableWidth)
        placed.right = tableWidth + 2 * size[2].toInt();
    if (hasTableHeight)
        placed.bottom = tableHeight + 2 * size[3].toInt();
    // Applied after the table's size, so that the caller's features can replace what was measured.
    ApplyDialogFeatures(m_features, placed, 8, 20);
    window.setWindowTitle(caption);
    placeCentred(QRect(placed.left, placed.top, placed.Width(), placed.Height()), placed.center);
    window.show();
}

void CWebPageDialog::OnWindowClosing(CHtmlWnd *window, int, bool *cancel, void *data)
{
    auto *dialog = static_cast<CWebPageDialog *>(data);
    if (window == nullptr || dialog == nullptr)
        return;
    int result = 2;
    IPageParser *page = PageParserOf(*window);
    // With neither a parser nor a host the page is plain HTML, and only its scripts can tell the
    // result.
    if (page == nullptr && PageHostOf(*window) == nullptr)
        result = dialog->CollectScriptResult(*window, result);
    else
    {
        // What the page's parser left with the host when it closed its page, else what the parser holds.
        CExtendData *returned = HostReturnData(PageHostOf(*window));
        if (returned == nullptr && page != nullptr)
            returned = page->GetReturnExtendData();
        if (returned != nullptr)
        {
            RefPtr<CExtendData> keep = KeepRef(returned);
            returned->GetInt(kResultCode, result, 2);
            const int given = result;
            if (given == 2)
                result = dialog->CollectScriptResult(*window, result);
            // A code other than 2 keeps the parser's data and asks no script. With code 2 the
            // script is asked first: if it answers 1, its own result stands; if it answers 2 too,
            // the parser's data replaces it.
            if ((given != 2 || result == 2) && returned->AsSection() != nullptr)
            {
                dialog->m_returnData = KeepRef(returned->AsSection());
                dialog->m_resultKind = 'E';
            }
        }
        if (page != nullptr)
            page->SetDisplayDocument(nullptr);
    }
    // A closing that was cancelled leaves the modal loop running, though the answer has been
    // collected by then.
    if (cancel == nullptr || !*cancel)
        window->EndModalLoop(result);
}

int CWebPageDialog::CollectScriptResult(CHtmlWnd &window, int result)
{
    if (window.GetPage() == nullptr)
        return result;
    const QString answer = window.GetPage()->mainFrame()->evaluateJavaScript(QLatin1String(kResultScript)).toString();
    const QJsonObject read = QJsonDocument::fromJson(answer.toUtf8()).object();
    // An empty object means the script failed or its answer did not parse; the result passed in
    // stands.
    if (read.isEmpty())
        return result;
    auto textMembers = [](const QJsonObject &members, auto add) {
        for (auto member = members.begin(); member != members.end(); ++member)
            add(htmltext::FromQString(member.key()), member.value());
    };
    const int found = read.value(QStringLiteral("f")).toInt();
    if (found == 1)
    {
        result = read.value(QStringLiteral("id")).toInt();
        // Only id 1 brings values. Members that are not text arrive as null and are left out of
        // m_returnMembers.
        if (result == 1 && read.contains(QStringLiteral("v")))
        {
            m_returnMembers.clear();
            textMembers(read.value(QStringLiteral("v")).toObject(), [this](const std::string &name, const QJsonValue &value) {
                if (value.isString())
                    m_returnMembers[name] = htmltext::FromQString(value.toString());
            });
            m_resultKind = 'V';
        }
        return result;
    }
    // An id that is no integer leaves the result as it was, and the global returnValue is not
    // looked at.
    if (found == 2)
        return result;
    switch (read.value(QStringLiteral("r")).toInt())
    {
    case 1: {
        // The object is rebuilt as sections of name and value, the form GetReturnValue searches. A
        // member that is not text keeps its entry but gets no value.
        auto section = MakeRef<CExtendDataSection>();
        section->SetID(kPropertySection);
        textMembers(read.value(QStringLiteral("m")).toObject(), [&section](const std::string &name, const QJsonValue &value) {
            CExtendDataSection *entry = section->AddSection(kParameterSection);
            entry->AddStringItem(kParamName, name.c_str());
            if (value.isString())
                entry->AddStringItem(kFieldValue, htmltext::FromQString(value.toString()).c_str());
        });
        m_returnData = section;
        m_resultKind = 'E';
        return 1;
    }
    case 2:
        // An integer is the result itself: 5 makes this method return 5 and stores no value.
        return read.value(QStringLiteral("n")).toInt();
    case 3:
        // A returnValue that is null or undefined arrives as empty text and still counts as result
        // 1.
        m_resultKind = 'S';
        m_returnText = htmltext::FromQString(read.value(QStringLiteral("t")).toString());
        return 1;
    default:
        return result;
    }
}

int CWebPageDialog::GetReturnValue(const std::string &name, std::string &text) const
{
    text.clear();
    switch (m_resultKind)
    {
    case 'E':
        for (int index = 0; m_returnData && index < m_returnData->GetChildCount(); ++index)
        {
            RefPtr<CExtendData> entry = AdoptRef(m_returnData->GetChildAt(index));
            // The first entry of that name decides, without regard to case; if its value cannot be
            // read, the search does not go on.
            if (entry && entry->GetID() == kParameterSection && EqualsNoCase(entry->GetString(kParamName), name))
                return entry->GetString(kFieldValue, text) == -1 ? -1 : 0;
        }
        return -1;
    case 'V': {
        const auto found = m_returnMembers.find(name);
        if (found == m_returnMembers.end())
            return -1;
        text = found->second;
        return 0;
    }
    case 'S':
        text = m_returnText;
        return 0;
    default:
        return -1;
    }
}

int CWebPageDialog::GetReturnObject(const std::string &name, CExtendData *&item) const
{
    item = nullptr;
    if (m_resultKind != 'E' || !m_returnData)
        return -1;
    for (int index = 0; index < m_returnData->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> entry = AdoptRef(m_returnData->GetChildAt(index));
        if (entry && entry->GetID() == kParameterSection && EqualsNoCase(entry->GetString(kParamName), name))
        {
            CBase *object = nullptr;
            entry->GetObject(kFieldValue, object, nullptr);
            // An object of another class turns into null and is answered with -1, like a missing
            // one.
            item = dynamic_cast<CExtendData *>(object);
            return item != nullptr ? 0 : -1;
        }
    }
    return -1;
}

void CWebPageDialog::GetReturnString(std::string &text) const
{
    // For other kinds text keeps what it held, unlike in GetReturnValue, which empties it first.
    if (m_resultKind == 'S')
        text = m_returnText;
}
