/*
 * Keeps named data types, each a record with one range of item ids and one of section ids, and
 * answers what an id or a qualified name stands for. Records live in three families with separate
 * number ranges, so an id alone decides which family is searched. Registration fills a family,
 * AddItem and AddSectionItem fill its records, and the lookups scan both in order. Changes move a
 * generation counter on, which makes the per-thread memory in GetBaseTypeOfID start over.
 * Definition lists are filled with copies, while record pointers stay borrowed from the families
 * until FreeExtendDataDictionary.
 */
#include "BaseLib/Core/DataDictionary.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "BaseLib/Core/NoCaseCompare.h"

namespace
{
using DataTypeFamily = std::vector<std::unique_ptr<CExtendDataDictionarySection>>;

// The three families. Filled at start-up on one thread and read without locks afterwards.
DataTypeFamily &FrameworkFamily()
{
    static DataTypeFamily family;
    return family;
}

DataTypeFamily &ControlFamily()
{
    static DataTypeFamily family;
    return family;
}

DataTypeFamily &ExtensionFamily()
{
    static DataTypeFamily family;
    return family;
}

// Moves on whenever a record or definition is added, changed or freed: remembered lookups start over.
std::atomic<std::uint64_t> g_dictionaryGeneration{1};

// Any path that adds, alters or frees a definition has to come through here: GetBaseTypeOfID
// remembers raw pointers and would otherwise follow one to a freed definition.
void NoteDictionaryChange()
{
    g_dictionaryGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Answers the existing record, with its old ranges, when the scan meets the same first item id or
// name. The pointer stays valid as the family grows, because the vector moves only the owning
// pointers, not the records.
CExtendDataDictionarySection *RegisterInFamily(DataTypeFamily &family, const std::string &name, int firstItemID,
                                               int lastItemID, int firstSectionID, int lastSectionID)
{
    NoteDictionaryChange();
    for (const auto &record : family)
    {
        if (record->m_firstItemID == firstItemID || EqualsNoCase(record->m_name, name))
            return record.get();
        if (record->m_firstItemID < firstItemID)
            break;
    }
    auto record = std::make_unique<CExtendDataDictionarySection>();
    record->m_firstItemID = firstItemID;
    record->m_lastItemID = lastItemID;
    record->m_firstSectionID = firstSectionID;
    record->m_lastSectionID = lastSectionID;
    record->m_name = name;
    family.push_back(std::move(record));
    return family.back().get();
}

// An id already present is renamed and retyped in place, so pointers to its definition stay good.
// A new definition belongs to the vector until ReleaseDefinitions drops it.
void AddDefinition(std::vector<CDataItemDefinition *> &definitions, int id, const std::string &name,
                   unsigned char baseType)
{
    NoteDictionaryChange();
    for (CDataItemDefinition *definition : definitions)
    {
        if (definition->m_id == id)
        {
            definition->m_name = name;
            definition->m_baseType = baseType;
            return;
        }
    }
    definitions.push_back(new CDataItemDefinition(id, name, baseType));
}

CExtendDataDictionarySection *FindInFamily(const DataTypeFamily &family, const std::string &name)
{
    for (const auto &record : family)
    {
        if (EqualsNoCase(record->m_name, name))
            return record.get();
    }
    return nullptr;
}

void NamesOfFamily(const DataTypeFamily &family, std::vector<std::string> &names)
{
    names.clear();
    for (const auto &record : family)
        names.push_back(record->m_name);
}

enum class IdRange
{
    None,
    Item,
    Section
};

// Which family and kind of range an id belongs to.
IdRange ClassifyID(int id, const DataTypeFamily *&family)
{
    // Section ranges are tested first, item ranges only when no section range fits. For example,
    // 25000 is a framework section and 60000 a control item, while 0, negative ids and gaps such
    // as 45000 leave family null and answer None.
    family = nullptr;
    if ((id >= 20001 && id <= 40000))
        family = &FrameworkFamily();
    else if (id >= 70001 && id <= 90000)
        family = &ControlFamily();
    else if (id >= 200001 && id <= 300009)
        family = &ExtensionFamily();
    if (family)
        return IdRange::Section;

    if (id >= 1 && id <= 20000)
        family = &FrameworkFamily();
    else if (id >= 50001 && id <= 70000)
        family = &ControlFamily();
    else if (id >= 100001 && id <= 200000)
        family = &ExtensionFamily();
    return family ? IdRange::Item : IdRange::None;
}

const CDataItemDefinition *FindDefinition(const std::vector<CDataItemDefinition *> &definitions, int id)
{
    for (const CDataItemDefinition *definition : definitions)
    {
        if (definition->m_id == id)
            return definition;
    }
    return nullptr;
}

// The definition of an id: in the first record of its family whose range holds the id; only that record counts.
const CDataItemDefinition *LookupDefinition(int id, const CExtendDataDictionarySection **owner)
{
    const DataTypeFamily *family = nullptr;
    IdRange range = ClassifyID(id, family);
    if (range == IdRange::None)
        return nullptr;
    for (const auto &record : *family)
    {
        if (range == IdRange::Item && record->m_firstItemID <= id && id <= record->m_lastItemID)
        {
            // Set even when the record has no definition for the id, so callers must test the
            // returned definition, not the owner. It is left untouched when no range holds the id.
            if (owner)
                *owner = record.get();
            return FindDefinition(record->m_items, id);
        }
        if (range == IdRange::Section && record->m_firstSectionID <= id && id <= record->m_lastSectionID)
        {
            if (owner)
                *owner = record.get();
            return FindDefinition(record->m_sections, id);
        }
    }
    return nullptr;
}

void FillInfo(const CDataItemDefinition &definition, DataItemInfo &info)
{
    info.m_name = definition.m_name;
    info.m_id = definition.m_id;
    info.m_baseType = definition.m_baseType;
    info.m_dataTypeName = definition.m_dataTypeName;
}

// Replaces what the list held with new definitions that it owns, so a caller can drop them without
// touching the dictionary. The copies carry id, name and base type, but not the data type name.
void CopyDefinitions(const std::vector<CDataItemDefinition *> &definitions, CDataItemDefinitionList &list)
{
    list.RemoveAll();
    for (const CDataItemDefinition *definition : definitions)
        list.Add(new CDataItemDefinition(definition->m_id, definition->m_name, definition->m_baseType));
}

// Looks in the framework family only; an unregistered data type gives an empty list, not the
// previous content.
void ItemsOf(const char *dataType, CDataItemDefinitionList &list)
{
    const CExtendDataDictionarySection *record = FindDataType(dataType);
    if (record)
        GetItemDefinitions(record, list);
    else
        list.RemoveAll();
}

void SectionsOf(const char *dataType, CDataItemDefinitionList &list)
{
    const CExtendDataDictionarySection *record = FindDataType(dataType);
    if (record)
        GetSectionDefinitions(record, list);
    else
        list.RemoveAll();
}

void ReleaseDefinitions(std::vector<CDataItemDefinition *> &definitions)
{
    NoteDictionaryChange();
    for (CDataItemDefinition *definition : definitions)
        definition->Release();
    // The pointers may be dead after Release, so they must not stay in the vector.
    definitions.clear();
}

void NameValue(const char *dataType, const char *valueName, std::string &text, bool qualified)
{
    text = qualified ? std::string(dataType) + "." + valueName : std::string(valueName);
}
} // namespace

// Takes over the caller's reference without adding one; RemoveAll releases it. Null is dropped, so
// GetAt answers null only for an index out of range.
void CDataItemDefinitionList::Add(CDataItemDefinition *definition)
{
    if (definition)
        m_items.push_back(definition);
}

void CDataItemDefinitionList::RemoveAll()
{
    for (CDataItemDefinition *definition : m_items)
        definition->Release();
    m_items.clear();
}

CDataItemDefinition *CDataItemDefinitionList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

// The counter this moves is a plain atomic that needs no destruction, so it still works when the
// static families are torn down at exit.
CExtendDataDictionarySection::~CExtendDataDictionarySection()
{
    ReleaseDefinitions(m_items);
    ReleaseDefinitions(m_sections);
}

// The ranges are not checked here, but lookups by id reach this family only for items 1 to 20000
// and sections 20001 to 40000, because ClassifyID chooses the family by number.
CExtendDataDictionarySection *RegisterDataType(const std::string &name, int firstItemID, int lastItemID,
                                               int firstSectionID, int lastSectionID)
{
    return RegisterInFamily(FrameworkFamily(), name, firstItemID, lastItemID, firstSectionID, lastSectionID);
}

// Lookups by id reach this family for items 50001 to 70000 and sections 70001 to 90000.
CExtendDataDictionarySection *RegisterControlDataType(const std::string &name, int firstItemID, int lastItemID,
                                                      int firstSectionID, int lastSectionID)
{
    return RegisterInFamily(ControlFamily(), name, firstItemID, lastItemID, firstSectionID, lastSectionID);
}

// Lookups by id reach this family for items 100001 to 200000 and sections 200001 to 300009;
// FindItemByName does not search it.
CExtendDataDictionarySection *RegisterExtensionDataType(const std::string &name, int firstItemID, int lastItemID,
                                                        int firstSectionID, int lastSectionID)
{
    return RegisterInFamily(ExtensionFamily(), name, firstItemID, lastItemID, firstSectionID, lastSectionID);
}

// A null record is ignored. The id is not checked against the record's range, and LookupDefinition
// cannot find one outside it through this record.
void AddItem(CExtendDataDictionarySection *record, int id, const std::string &name, unsigned char baseType)
{
    if (record)
        AddDefinition(record->m_items, id, name, baseType);
}

void AddSectionItem(CExtendDataDictionarySection *record, int id, const std::string &name)
{
    if (record)
        AddDefinition(record->m_sections, id, name, BaseType::Section);
}

void CExtendDataDictionarySection::AddItem(int id, const std::string &name, unsigned char baseType)
{
    AddDefinition(m_items, id, name, baseType);
}

void CExtendDataDictionarySection::AddSectionItem(int id, const std::string &name)
{
    AddDefinition(m_sections, id, name, BaseType::Section);
}

// The leading :: in the body is needed: a plain AddItem would resolve to this same static member
// and recurse without end. The same holds for AddSectionItem below.
void CExtendDataDictionarySection::AddItem(CExtendDataDictionarySection *record, int id, const std::string &name,
                                           unsigned char baseType)
{
    ::AddItem(record, id, name, baseType);
}

void CExtendDataDictionarySection::AddSectionItem(CExtendDataDictionarySection *record, int id, const std::string &name)
{
    ::AddSectionItem(record, id, name);
}

// Registers a whole data type in the control family, exactly as AddDataType does.
CExtendDataDictionarySection *CExtendDataDictionary::RegisterSection(const std::string &name, int firstItemID,
                                                                     int lastItemID, int firstSectionID,
                                                                     int lastSectionID)
{
    return RegisterControlDataType(name, firstItemID, lastItemID, firstSectionID, lastSectionID);
}

CExtendDataDictionarySection *CExtendDataDictionary::AddDataType(const std::string &name, int firstItemID,
                                                                 int lastItemID, int firstSectionID, int lastSectionID)
{
    return RegisterControlDataType(name, firstItemID, lastItemID, firstSectionID, lastSectionID);
}

// Destroys the records with their definitions, so pointers kept from registration or FindDataType
// dangle afterwards. The empty families can be filled again.
void FreeExtendDataDictionary()
{
    NoteDictionaryChange();
    ExtensionFamily().clear();
    ControlFamily().clear();
    FrameworkFamily().clear();
}

// Section ids are answered from their number alone, registered or not. An item id needs a
// definition; without one the answer is Unknown, as for ids outside all ranges.
unsigned char GetBaseTypeOfID(int id)
{
    const DataTypeFamily *family = nullptr;
    IdRange range = ClassifyID(id, family);
    if (range == IdRange::Section)
        return BaseType::Section;
    if (range == IdRange::None)
        return BaseType::Unknown;
    // Values are set over and over with the same few ids: each thread remembers recent definitions until the
    // dictionary changes.
    struct Remembered
    {
        // The counter starts at 1 and moves up, so 0 marks a slot never filled.
        std::uint64_t generation = 0;
        int id = 0;
        const CDataItemDefinition *definition = nullptr;
    };
    thread_local std::array<Remembered, 64> remembered;
    const std::uint64_t generation = g_dictionaryGeneration.load(std::memory_order_acquire);
    // Ids 5 and 69 both use slot 5 and replace each other. That costs a new lookup but gives no
    // wrong answer, since the id is compared too.
    Remembered &entry = remembered[static_cast<unsigned>(id) % remembered.size()];
    if (entry.generation != generation || entry.id != id)
        entry = {generation, id, LookupDefinition(id, nullptr)};
    // A miss is remembered as null, so an undefined id also skips the scan until the dictionary
    // changes.
    return entry.definition ? entry.definition->m_baseType : static_cast<unsigned char>(BaseType::Unknown);
}

int LookupItemInfo(int id, DataItemInfo &info)
{
    const CExtendDataDictionarySection *owner = nullptr;
    const CDataItemDefinition *definition = LookupDefinition(id, &owner);
    if (!definition)
        return -1;
    FillInfo(*definition, info);
    // Replaces the name FillInfo copied from the definition with the record's own. The owner is
    // set whenever a definition was found.
    info.m_dataTypeName = owner->m_name;
    return 0;
}

int FindItemByName(const std::string &qualifiedName, DataItemInfo &info)
{
    // Exactly one dot is accepted: "System.Name" splits into type and item, while "Name" and
    // "A.B.C" answer -1 with info untouched.
    std::size_t dot = qualifiedName.find('.');
    if (dot == std::string::npos || qualifiedName.find('.', dot + 1) != std::string::npos)
        return -1;
    std::string dataTypeName = qualifiedName.substr(0, dot);
    std::string itemName = qualifiedName.substr(dot + 1);

    // The control family is tried only when the framework family lacks the data type. A type found
    // without the item ends in -1, with no second try.
    const CExtendDataDictionarySection *record = FindInFamily(FrameworkFamily(), dataTypeName);
    if (!record)
        record = FindInFamily(ControlFamily(), dataTypeName);
    if (!record)
        return -1;
    // Sections are searched first, so a section wins over an item of the same name.
    for (const auto *definitions : {&record->m_sections, &record->m_items})
    {
        for (const CDataItemDefinition *definition : *definitions)
        {
            if (EqualsNoCase(definition->m_name, itemName))
            {
                FillInfo(*definition, info);
                return 0;
            }
        }
    }
    return -1;
}

int LookupItemDefinition(const std::string &qualifiedName, DataItemInfo &info)
{
    return FindItemByName(qualifiedName, info);
}

void GetFullName(int id, std::string &text, bool qualified)
{
    DataItemInfo info;
    // An unknown id is not reported: info stays as constructed and the text is built from that.
    LookupItemInfo(id, info);
    if (qualified)
        text = info.m_dataTypeName + "." + info.m_name;
    else
        text = info.m_name;
}

CExtendDataDictionarySection *FindDataType(const std::string &name)
{
    return FindInFamily(FrameworkFamily(), name);
}

CExtendDataDictionarySection *FindControlDataType(const std::string &name)
{
    return FindInFamily(ControlFamily(), name);
}

CExtendDataDictionarySection *FindExtensionDataType(const std::string &name)
{
    return FindInFamily(ExtensionFamily(), name);
}

// Replaces the content of names with the family's names in registration order.
void GetDataTypeNames(std::vector<std::string> &names)
{
    NamesOfFamily(FrameworkFamily(), names);
}

void GetControlDataTypeNames(std::vector<std::string> &names)
{
    NamesOfFamily(ControlFamily(), names);
}

void GetExtensionDataTypeNames(std::vector<std::string> &names)
{
    NamesOfFamily(ExtensionFamily(), names);
}

// A null record empties the list, so the answer of a failed FindDataType can be passed straight
// in.
void GetItemDefinitions(const CExtendDataDictionarySection *record, CDataItemDefinitionList &list)
{
    if (record)
        CopyDefinitions(record->m_items, list);
    else
        list.RemoveAll();
}

void GetSectionDefinitions(const CExtendDataDictionarySection *record, CDataItemDefinitionList &list)
{
    if (record)
        CopyDefinitions(record->m_sections, list);
    else
        list.RemoveAll();
}

// The fixed name here, as in the getters that follow, must match the name the type is registered
// under, apart from letter case; otherwise the list comes back empty.
void GetSystemItems(CDataItemDefinitionList &list)
{
    ItemsOf("System", list);
}

void GetDataSourceItems(CDataItemDefinitionList &list)
{
    ItemsOf("DataSource", list);
}

void GetFileItems(CDataItemDefinitionList &list)
{
    ItemsOf("File", list);
}

void GetFormatItems(CDataItemDefinitionList &list)
{
    ItemsOf("Format", list);
}

void GetFormItems(CDataItemDefinitionList &list)
{
    ItemsOf("Form", list);
}

void GetTransactionItems(CDataItemDefinitionList &list)
{
    ItemsOf("Transaction", list);
}

void GetSystemSections(CDataItemDefinitionList &list)
{
    SectionsOf("System", list);
}

void GetDataSourceSections(CDataItemDefinitionList &list)
{
    SectionsOf("DataSource", list);
}

void GetFileSections(CDataItemDefinitionList &list)
{
    SectionsOf("File", list);
}

void GetFormatSections(CDataItemDefinitionList &list)
{
    SectionsOf("Format", list);
}

void GetFormSections(CDataItemDefinitionList &list)
{
    SectionsOf("Form", list);
}

void GetTransactionSections(CDataItemDefinitionList &list)
{
    SectionsOf("Transaction", list);
}

// Names come from this switch, not from the dictionary. Code 21501 gives "System.Success" when
// qualified and "Success" when not; an unlisted code leaves the text empty.
void GetSystemValueName(int code, std::string &text, bool qualified)
{
    text.clear();
    const char *name = nullptr;
    switch (code)
    {
    case 21501:
        name = "Success";
        break;
    case 21502:
        name = "SuccessWithInfo";
        break;
    case 21598:
        name = "DBEnvError";
        break;
    case 21599:
        name = "NotLogin";
        break;
    case 21600:
        name = "Error";
        break;
    default:
        return;
    }
    NameValue("System", name, text, qualified);
}

// Unlike in GetSystemValueName, an unlisted code still gets a text: 5 gives "Format.未定义" when
// qualified, so callers cannot test for an empty string.
void GetFormatValueName(int code, std::string &text, bool qualified)
{
    const char *name = "未定义";
    switch (code)
    {
    case 4001:
        name = "AddFormat";
        break;
    case 4002:
        name = "ModifyFormat";
        break;
    case 4003:
        name = "UndoFormat";
        break;
    case 4004:
        name = "DeleteFormat";
        break;
    case 4005:
        name = "SaveFormat";
        break;
    case 4006:
        name = "PublishFormat";
        break;
    case 4007:
        name = "PublishAllFormat";
        break;
    case 20001:
        name = "GetFormatFile";
        break;
    default:
        break;
    }
    NameValue("Format", name, text, qualified);
}

// No value of a data source has a name here: code and flag are ignored and the text is only
// cleared, so no old content remains. Files and forms below do the same.
void GetDataSourceValueName(int, std::string &text, bool)
{
    text.clear();
}

void GetFileValueName(int, std::string &text, bool)
{
    text.clear();
}

void GetFormValueName(int, std::string &text, bool)
{
    text.clear();
}
