/*
 * Downloads a model format as a record tree, holds it in m_format and answers lookups by searching
 * that tree. Both loaders drop the held format before they ask for a new one, so a failed load
 * leaves the object empty, and entries borrowed earlier must not be used after a new load. RUIDs
 * are URL-encoded into a query to the server page on the system address. What the lookups return
 * is owned by the tree, not by the caller.
 */
#include "BaseLib/ClientProgram/ModelClass.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"
#include "Platform/CodePage.h"
#include "Platform/TemporaryFile.h"

namespace
{
constexpr std::int32_t kReceiveTimeout = 30000;
constexpr std::size_t kShortestClassRUID = 9;
constexpr int kOperationSection = 85100;
constexpr int kControlSection = 70001;
constexpr int kMethodSection = 85001;
constexpr int kMethodRUID = 65004;
constexpr int kMethodName = 65001;
constexpr int kEncapsulatedTypeID = 50050;
constexpr int kModelTempletSection = 85300;
constexpr int kModelClassSection = 85310;

std::string Encoded(const std::string &text)
{
    std::string out;
    UrlEncodeText(text.c_str(), out);
    return out;
}

bool StartsWithNoCase(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The first entry whose item of that id equals the text without case; borrowed from its owner.
CExtendData *FirstWithText(const CExtendDataArray &entries, int id, const std::string &text)
{
    for (const RefPtr<CExtendData> &entry : entries)
        if (EqualsNoCase(entry->GetString(id), text))
            return entry.Get();
    return nullptr;
}

// Accepts the null of a failed control lookup, so the two lookups can be chained without a test
// between them. The array goes on return; the method stays valid through the control that owns it.
CExtendData *FirstMethod(CExtendData *control, const std::string &methodName)
{
    if (control == nullptr)
        return nullptr;
    CExtendDataArray methods;
    control->CollectByPath(methods, kMethodSection, kMethodSection);
    return FirstWithText(methods, kMethodName, methodName);
}
} // namespace

CModelClass::~CModelClass() = default;

// Empty when there is no temporary folder, which Keep takes as the sign to write no copy.
std::string CModelClass::CopyFilePath()
{
    const std::string folder = platform::TemporaryFolder();
    return folder.empty() ? std::string() : platform::FromUtf8(folder) + "/modelclass.xml";
}

// The desktop's address wins; the parser's own is asked for only when there is no desktop or its
// address is empty.
std::string CModelClass::SystemURL()
{
    if (m_parser == nullptr)
        return std::string();
    if (CDesktopInfo *desktop = m_parser->GetDesktopInfo())
    {
        const std::string url = desktop->GetSystemURL();
        if (!url.empty())
            return url;
    }
    return m_parser->GetSystemURL();
}

// A load error, a missing record and a record without children all come back as null, so the
// callers have one case to test. The reference returned keeps the record alive after the loader is
// gone.
RefPtr<CExtendData> CModelClass::Fetch(const std::string &url)
{
    // Created with no reference: the holder takes the first.
    const RefPtr<CExtendDataObject> loader = KeepRef(new CExtendDataObject());
    if (loader->LoadFromURL(url, kReceiveTimeout) != 0 || loader->GetData() == nullptr ||
        loader->GetData()->GetChildCount() == 0)
        return nullptr;
    return KeepRef<CExtendData>(loader->GetData());
}

void CModelClass::Keep(const RefPtr<CExtendData> &format)
{
    // Nothing reads the copy back; a copy that cannot be written costs nothing but the copy.
    const std::string path = CopyFilePath();
    if (!path.empty())
        format->SaveToFile(path);
    m_format = format;
}

std::int32_t CModelClass::LoadByClassRUID(const std::string &classRUID)
{
    m_format = nullptr;
    if (classRUID.size() < kShortestClassRUID)
        return -1;
    std::string ruid = classRUID;
    if (IsWebAddress(classRUID))
    {
        // A model format carries program flows: only the system's own address is fetched as given.
        const std::string system = SystemURL();
        // The added slash makes the match end at a whole address: a system at host/app does not
        // take in host/application/x.
        if (!system.empty() && StartsWithNoCase(classRUID, SystemAddress(system) + "/"))
        {
            if (RefPtr<CExtendData> format = Fetch(classRUID))
            {
                // Stored without Keep: the copy on disk is written only for records that came
                // through the query pages.
                m_format = format;
                return 0;
            }
        }
        // Leaves the bare file name: from host/a/ABC123456.xml first ABC123456.xml, then
        // ABC123456. A name without a dot is used whole.
        const std::size_t slash = classRUID.find_last_of("/\\");
        ruid = classRUID.substr(slash + 1);
        const std::size_t dot = ruid.rfind('.');
        if (dot != std::string::npos)
            ruid.erase(dot);
    }
    const RefPtr<CExtendData> format = Fetch(FormatText("%s/system/format/LoadModelClass.aspx?ClassRUID=%s",
                                                        SystemAddress(SystemURL()).c_str(), Encoded(ruid).c_str()));
    if (!format)
        return -1;
    Keep(format);
    return 0;
}

std::int32_t CModelClass::LoadByTemplet(const std::string &templetRUID, const std::string &formatRUID)
{
    m_format = nullptr;
    const RefPtr<CExtendData> format = Fetch(
        FormatText("%s/system/format/LoadModelClass.aspx?TempletRUID=%s&FormatRUID=%s",
                   SystemAddress(SystemURL()).c_str(), Encoded(templetRUID).c_str(), Encoded(formatRUID).c_str()));
    if (!format)
        return -1;
    // The server can answer with a record that carries an error text in place of a format. Testing
    // it before Keep stops such a record from becoming m_format or overwriting the last copy.
    const std::string message = format->GetString(DataItem::errorMessage);
    if (!message.empty())
    {
        SetErrorMessage(message);
        return -1;
    }
    Keep(format);
    return 0;
}

// Searches the operations listed directly under the format, while FindOperation goes through the
// control sections. The result is the flow inside the operation, not the operation itself, and
// null also when the operation has no flow.
CExtendData *CModelClass::FindOperationFlow(const std::string &methodRUID)
{
    if (!m_format)
        return nullptr;
    CExtendDataArray operations;
    m_format->CollectByPath(operations, kOperationSection, kOperationSection);
    CExtendData *operation = FirstWithText(operations, kMethodRUID, methodRUID);
    if (operation == nullptr)
        return nullptr;
    // Borrowed: the operation keeps it.
    return AdoptRef(operation->FindChild(DataItem::ProgramFlowSection)).Get();
}

CExtendData *CModelClass::FindOperation(const std::string &methodRUID)
{
    if (!m_format)
        return nullptr;
    CExtendDataArray operations;
    m_format->CollectByPath(operations, kControlSection, kControlSection, kOperationSection, kOperationSection);
    return FirstWithText(operations, kMethodRUID, methodRUID);
}

CExtendData *CModelClass::FindControlByType(int ctrlType)
{
    if (!m_format)
        return nullptr;
    // FindChild hands over a reference; AdoptRef takes it, so it is released on return while the
    // format goes on holding the section.
    const RefPtr<CExtendData> controls = AdoptRef(m_format->FindChild(kControlSection));
    if (!controls)
        return nullptr;
    // The section can hold children other than controls, hence the ID test. The test against -1
    // passes over a control without a type item: its type would read as the default 0 and match a
    // search for type 0.
    return controls->FindChildWhere([ctrlType](CExtendData *control) {
        int type = 0;
        return control->GetID() == kControlSection && control->GetInt(DataItem::ctrlType, type, 0) != -1 &&
               type == ctrlType;
    });
}

CExtendData *CModelClass::FindControlByEncapsulatedType(const std::string &typeID)
{
    if (!m_format)
        return nullptr;
    const RefPtr<CExtendData> controls = AdoptRef(m_format->FindChild(kControlSection));
    if (!controls)
        return nullptr;
    // Here too a control without the item is passed over, even when the text searched for is
    // empty.
    return controls->FindChildWhere([&typeID](CExtendData *control) {
        std::string own;
        return control->GetID() == kControlSection && control->GetString(kEncapsulatedTypeID, own) != -1 &&
               EqualsNoCase(own, typeID);
    });
}

CExtendData *CModelClass::FindControlMethod(int ctrlType, const std::string &methodName)
{
    return FirstMethod(FindControlByType(ctrlType), methodName);
}

CExtendData *CModelClass::FindControlMethodByEncapsulatedType(const std::string &typeID,
                                                              const std::string &methodName)
{
    return FirstMethod(FindControlByEncapsulatedType(typeID), methodName);
}

CModelClass *LoadPageModelClass(CParser *parser, CExtendData *ctrlFormat)
{
    auto model = MakeRef<CModelClass>(parser);
    if (ctrlFormat == nullptr)
        return model.Detach();
    std::string templet;
    ctrlFormat->GetStringByPath(templet, kModelTempletSection, DataItem::formatID);
    // A template decides alone: if its load fails, the class RUID is not tried. With neither
    // present the RUID stays empty, and LoadByClassRUID turns that down without a request. The
    // load results are not tested, because a failed load just leaves the model empty.
    if (!templet.empty())
        model->LoadByTemplet(templet, ctrlFormat->GetString(DataItem::formatID));
    else
    {
        std::string ruid;
        ctrlFormat->GetStringByPath(ruid, kModelClassSection, DataItem::RUID);
        model->LoadByClassRUID(ruid);
    }
    return model.Detach();
}
