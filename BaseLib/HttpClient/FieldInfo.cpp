// Column descriptions and the field list block of a recordset stream.
#include "BaseLib/HttpClient/FieldInfo.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/SocketDataProvider.h"

namespace
{
const char kNoFieldName[] = "创建字段属性有错误：没有字段名称";
const char kNoFields[] = "不存在字段信息";
const char kNoShowSwitch[] = "没有可以转换显示值的显示转换";
// Entries of a stored value list, and of its display text.
const char kListSeparator[] = "、";
} // namespace

CFieldInfo::CFieldInfo(CBase *owner) : m_owner(owner) {}

CFieldInfo::~CFieldInfo() = default;

// Builds the description in a RefPtr, so a throw for the missing name releases the half-made
// object. The other properties are optional: the last argument of each numeric or character getter
// is the value used when the property is absent.
CFieldInfo *CFieldInfo::CreateFromDefinition(CExtendData *definition, CBase *owner)
{
    auto field = MakeRef<CFieldInfo>(owner);
    // An empty name is a name (the list's writer writes one as it is); only a missing one is refused.
    if (definition == nullptr || definition->GetString(DataItem::fieldName, field->m_fieldName) == -1)
        throw CThrow(-1, kNoFieldName);
    definition->GetChar(DataItem::fieldType, field->m_type, 'C');
    definition->GetString(DataItem::externalName, field->m_externalName);
    definition->GetChar(DataItem::fieldDec, field->m_decimals, 0);
    definition->GetInt(DataItem::fieldLen, field->m_length, -1);
    definition->GetCharAsInt(DataItem::nullAble, field->m_nullable, 1);
    definition->GetString(DataItem::defaultValue, field->m_defaultValue);
    field->m_displayMapping = AdoptRef(definition->FindChild(DataItem::ShowSwitchSection));
    field->m_hasDisplayMapping = field->m_displayMapping ? 1 : 0;
    char kind = 0;
    if (definition->GetChar(DataItem::parameterType, kind, 0) == 0)
        field->m_parameterKind = kind - '1';
    return field.Detach();
}

// Makes the switch once and keeps it for later conversions. ToDisplayText and ToDisplayTexts call
// it only after they have found a display mapping.
CShowSwitch *CFieldInfo::GetShowSwitch()
{
    if (!m_showSwitch)
    {
        m_showSwitch = AdoptRef(NewShowSwitch(m_owner));
        if (!m_showSwitch)
        {
            SetErrorMessage(kNoShowSwitch);
            return nullptr;
        }
        if (m_showSwitch->SetDefinition(m_displayMapping.Get()) != 0)
        {
            SetErrorMessage(m_showSwitch->GetErrorMessage());
            // Dropping the switch that refused its definition makes the next call try again
            // instead of using an unprepared one.
            m_showSwitch = nullptr;
            return nullptr;
        }
    }
    return m_showSwitch.Get();
}

int CFieldInfo::ToDisplayText(std::string &text)
{
    if (!m_displayMapping)
        return 0;
    CShowSwitch *showSwitch = GetShowSwitch();
    if (showSwitch == nullptr)
        return -1;
    const int result = showSwitch->ValueToDisplay(text, kListSeparator, kListSeparator);
    // The switch is private to this object, so its error text is copied to where the caller can
    // read it.
    if (result != 0)
        SetErrorMessage(showSwitch->GetErrorMessage());
    return result;
}

int CFieldInfo::ToDisplayTexts(std::vector<std::string> &texts)
{
    if (!m_displayMapping)
        return 0;
    CShowSwitch *showSwitch = GetShowSwitch();
    if (showSwitch == nullptr)
        return -1;
    return showSwitch->ValueToDisplayList(texts, kListSeparator, kListSeparator);
}

CFieldInfoList::~CFieldInfoList() = default;

CFieldInfo *CFieldInfoList::GetFieldInfo(int index) const
{
    // The lower bound matters to FindField, which passes on the -1 of an unsuccessful search and
    // so gets null.
    if (index < 0 || index >= GetFieldCount())
        return nullptr;
    return m_fields[static_cast<std::size_t>(index)].Get();
}

std::string CFieldInfoList::UnqualifiedName(const std::string &name)
{
    const std::size_t dot = name.rfind('.');
    // "DBO.T1.NAME" gives "NAME", a name without a dot comes back whole, and "T1." gives an empty
    // text.
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Only the name asked for is cut at its last dot; the stored names are compared whole. Among equal
// names the lowest index wins.
int CFieldInfoList::FindFieldIndex(const std::string &name) const
{
    const std::string wanted = UnqualifiedName(name);
    for (std::size_t i = 0; i < m_fields.size(); ++i)
    {
        if (EqualsNoCase(m_fields[i]->GetFieldName(), wanted))
            return static_cast<int>(i);
    }
    return -1;
}

CFieldInfo *CFieldInfoList::FindField(const std::string &name) const
{
    return GetFieldInfo(FindFieldIndex(name));
}

void CFieldInfoList::Add(CFieldInfo *field)
{
    // Null is skipped here because the search and Write dereference each entry without a test.
    if (field != nullptr)
        m_fields.push_back(KeepRef(field));
}

void CFieldInfoList::RemoveAll()
{
    m_fields.clear();
}

void CFieldInfoList::SetFromExtendData(CExtendData *section)
{
    RemoveAll();
    CExtendDataArray definitions;
    if (section != nullptr)
        section->CollectChildren(DataItem::FieldProperty, definitions);
    // A null section and one without FieldProperty children end alike: the list is already empty
    // and the call throws.
    if (definitions.empty())
        throw CThrow(-1, kNoFields);
    // CreateFromDefinition returns a reference that belongs to the caller, so it is adopted and
    // not counted again. The fields get no owner.
    for (const auto &definition : definitions)
        m_fields.push_back(AdoptRef(CFieldInfo::CreateFromDefinition(definition.Get(), nullptr)));
}

void CFieldInfoList::Read(CDataProvider &provider)
{
    // Cleared here as well, since a missing block throws before SetFromExtendData is reached.
    RemoveAll();
    const RefPtr<CExtendDataSection> block = AdoptRef(provider.ReadReplyBlock());
    if (!block)
        throw CThrow(-1, kNoFields);
    SetFromExtendData(block.Get());
}

void CFieldInfoList::ReadFromFile(CServerClient &client)
{
    // The provider lives only for this call; the list keeps none of it, just the descriptions
    // built from the block.
    CHttpFileDataProvider provider;
    provider.Attach(&client);
    Read(provider);
}

void CFieldInfoList::ReadFromSocket(CHttpSocket &socket)
{
    CSocketDataProvider provider(&socket);
    Read(provider);
}

// Sends only name and type. A list read back from this block therefore has the defaults for the
// rest: length -1, 0 decimals, nullable 1 and no display mapping.
int CFieldInfoList::Write(CDataReceiver &receiver)
{
    const auto root = MakeRef<CExtendDataSection>();
    // The root carries the same id as its children; reading looks only at the children.
    root->SetID(DataItem::FieldProperty);
    for (const auto &field : m_fields)
    {
        CExtendDataSection *definition = root->AddSection(DataItem::FieldProperty);
        definition->AddStringItem(DataItem::fieldName, field->GetFieldName().c_str());
        definition->AddCharItem(DataItem::fieldType, field->GetType());
    }
    return WriteReplyBlock(root.Get(), receiver);
}
