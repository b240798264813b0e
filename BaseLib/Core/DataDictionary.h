// The data-item dictionary: the program-wide register that gives every extend-data item id its name and base type.
//
// Data types live in three families (framework, control, extension), each covering fixed id ranges. The
// dictionary is filled once at start-up on one thread and only read afterwards, so lookups take no lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/RefObject.h"

// One definition of the register: an item or a section of a data type.
class CDataItemDefinition : public CRefObject
{
public:
    CDataItemDefinition() = default;
    CDataItemDefinition(int id, const std::string &name, unsigned char baseType)
        : m_name(name), m_id(id), m_baseType(baseType)
    {
    }

    std::string m_name;
    int m_id = -1;
    unsigned char m_baseType = BaseType::Unknown;
    std::string m_dataTypeName; // empty in the register

protected:
    ~CDataItemDefinition() override = default;

private:
    CDataItemDefinition(const CDataItemDefinition &) = delete;
    CDataItemDefinition &operator=(const CDataItemDefinition &) = delete;
};

// What the lookups answer.
struct DataItemInfo
{
    std::string m_name;
    int m_id = -1;
    unsigned char m_baseType = BaseType::Unknown;
    std::string m_dataTypeName;
};

// A list of definitions holding one reference on each; releases them when emptied or destroyed.
class CDataItemDefinitionList
{
public:
    CDataItemDefinitionList() = default;
    ~CDataItemDefinitionList() { RemoveAll(); }
    CDataItemDefinitionList(const CDataItemDefinitionList &) = delete;
    CDataItemDefinitionList &operator=(const CDataItemDefinitionList &) = delete;

    void Add(CDataItemDefinition *definition); // takes over the caller's reference
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CDataItemDefinition *GetAt(int index) const; // no reference added; null out of range

private:
    std::vector<CDataItemDefinition *> m_items;
};

// One data type (a "dictionary section"): its id ranges, name and ordered definitions.
class CExtendDataDictionarySection
{
public:
    CExtendDataDictionarySection() = default;
    ~CExtendDataDictionarySection();
    CExtendDataDictionarySection(const CExtendDataDictionarySection &) = delete;
    CExtendDataDictionarySection &operator=(const CExtendDataDictionarySection &) = delete;

    // An existing definition with the id takes the new name and type; else a new one is appended.
    void AddItem(int id, const std::string &name, unsigned char baseType);
    void AddSectionItem(int id, const std::string &name);
    static void AddItem(CExtendDataDictionarySection *record, int id, const std::string &name, unsigned char baseType);
    static void AddSectionItem(CExtendDataDictionarySection *record, int id, const std::string &name);

    int m_lastItemID = 0;
    int m_firstItemID = 0;
    int m_lastSectionID = 0;
    int m_firstSectionID = 0;
    std::string m_name;
    std::vector<CDataItemDefinition *> m_items;    // one reference each
    std::vector<CDataItemDefinition *> m_sections; // one reference each
};

// Registration.
CExtendDataDictionarySection *RegisterDataType(const std::string &name, int firstItemID, int lastItemID,
                                               int firstSectionID, int lastSectionID);
CExtendDataDictionarySection *RegisterControlDataType(const std::string &name, int firstItemID, int lastItemID,
                                                      int firstSectionID, int lastSectionID);
CExtendDataDictionarySection *RegisterExtensionDataType(const std::string &name, int firstItemID, int lastItemID,
                                                        int firstSectionID, int lastSectionID);
void AddItem(CExtendDataDictionarySection *record, int id, const std::string &name, unsigned char baseType);
void AddSectionItem(CExtendDataDictionarySection *record, int id, const std::string &name);
void InitExtendDataDictionary();
void FreeExtendDataDictionary();

// The registration the control and parser subsystems use for their data types (the control family).
class CExtendDataDictionary
{
public:
    static CExtendDataDictionarySection *RegisterSection(const std::string &name, int firstItemID, int lastItemID,
                                                         int firstSectionID, int lastSectionID);
    static CExtendDataDictionarySection *AddDataType(const std::string &name, int firstItemID, int lastItemID,
                                                     int firstSectionID, int lastSectionID);
};

// Lookups.
unsigned char GetBaseTypeOfID(int id);
int LookupItemInfo(int id, DataItemInfo &info);
int FindItemByName(const std::string &qualifiedName, DataItemInfo &info);
// The same lookup under the name the form side uses.
int LookupItemDefinition(const std::string &qualifiedName, DataItemInfo &info);
// "%s.%s" (data type, item) when qualified, the item name otherwise; unknown ids give "." or "".
void GetFullName(int id, std::string &text, bool qualified);

CExtendDataDictionarySection *FindDataType(const std::string &name);
CExtendDataDictionarySection *FindControlDataType(const std::string &name);
CExtendDataDictionarySection *FindExtensionDataType(const std::string &name);
void GetDataTypeNames(std::vector<std::string> &names);
void GetControlDataTypeNames(std::vector<std::string> &names);
void GetExtensionDataTypeNames(std::vector<std::string> &names);

void GetItemDefinitions(const CExtendDataDictionarySection *record, CDataItemDefinitionList &list);
void GetSectionDefinitions(const CExtendDataDictionarySection *record, CDataItemDefinitionList &list);
void GetSystemItems(CDataItemDefinitionList &list);
void GetDataSourceItems(CDataItemDefinitionList &list);
void GetFileItems(CDataItemDefinitionList &list);
void GetFormatItems(CDataItemDefinitionList &list);
void GetFormItems(CDataItemDefinitionList &list);
void GetTransactionItems(CDataItemDefinitionList &list);
void GetSystemSections(CDataItemDefinitionList &list);
void GetDataSourceSections(CDataItemDefinitionList &list);
void GetFileSections(CDataItemDefinitionList &list);
void GetFormatSections(CDataItemDefinitionList &list);
void GetFormSections(CDataItemDefinitionList &list);
void GetTransactionSections(CDataItemDefinitionList &list);

// Names of message values.
void GetSystemValueName(int code, std::string &text, bool qualified);
void GetFormatValueName(int code, std::string &text, bool qualified);
void GetDataSourceValueName(int code, std::string &text, bool qualified);
void GetFileValueName(int code, std::string &text, bool qualified);
void GetFormValueName(int code, std::string &text, bool qualified);
