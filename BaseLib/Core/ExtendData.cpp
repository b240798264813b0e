/*
 * Gives items of the extend-data tree their identity, base type, side attachments, display texts,
 * copying and class records. Setting an id draws the base type from the dictionary, so code that
 * needs another type, such as the clone, sets it afterwards. A display text stored on the item
 * wins over whatever its children, value or dictionary entry would supply. Where the concrete kind
 * matters, AsSection and AsSimple choose the path, not the base type. RegisterExtendDataClasses
 * has to run before GetRuntimeClass can answer a record.
 */
#include "BaseLib/Core/ExtendData.h"

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/Core/Throw.h"

CExtendData::CExtendData() = default;

CExtendData::~CExtendData() = default;

std::int32_t CExtendData::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    // Assign is virtual, so the concrete class decides what is copied; a class that does not
    // override it answers -1 here.
    if (operation == 1)
        return Assign(operand);
    return CBase::ExecOperation(operand, operation);
}

std::int32_t CExtendData::Assign(CExtendData *)
{
    return -1;
}

void CExtendData::SetID(int id)
{
    // The base type is derived anew on each call, so a type fixed earlier with SetBaseType is
    // lost. The shape change is noted last, when id and type agree again.
    m_id = id;
    m_baseType = GetBaseTypeOfID(id);
    NoteExtendDataShapeChange();
}

void CExtendData::GetTypeName(unsigned char type, std::string &text)
{
    switch (type)
    {
    case BaseType::Char:
        text = "Char";
        break;
    case BaseType::Int1:
        text = "Int1";
        break;
    case BaseType::Int4:
        text = "Int4";
        break;
    case BaseType::Real4:
        text = "Real4";
        break;
    case BaseType::Real8:
        text = "Real8";
        break;
    case BaseType::String:
        text = "String";
        break;
    case BaseType::Bool:
        text = "Bool";
        break;
    case BaseType::LongBinary:
        text = "LongBinary";
        break;
    case BaseType::Section:
        text = "Section";
        break;
    case BaseType::BasePtr:
        text = "BasePtr";
        break;
    case BaseType::HtmlBasePtr:
        text = "HtmlBasePtr";
        break;
    case BaseType::Object:
        text = "Object";
        break;
    case BaseType::XML:
        text = "XML";
        break;
    case BaseType::Runtime:
        text = "Runtime";
        break;
    case BaseType::Other:
        text = "Other";
        break;
    case BaseType::Unknown:
        text = "Unknown";
        break;
    // Reached for a byte that matches no enumerator; BaseType::Unknown has its own text above.
    default:
        text = "未定义";
        break;
    }
}

std::string CExtendData::GetTypeName(unsigned char type)
{
    std::string text;
    GetTypeName(type, text);
    return text;
}

bool CExtendData::IsValidLength(unsigned char type, std::int64_t length)
{
    // Length 0 means no value and is accepted before the type is looked at, so an Object passes
    // with 0 but fails with 4 or 8.
    if (length == 0)
        return true;
    if (length < 0)
        return false;
    switch (type)
    {
    case BaseType::Char:
    case BaseType::Int1:
    case BaseType::Bool:
        return length == 1;
    case BaseType::Int4:
    case BaseType::Real4:
        return length == 4;
    case BaseType::Real8:
        return length == 8;
    case BaseType::String:
    case BaseType::LongBinary:
    case BaseType::Section:
    case BaseType::XML:
    case BaseType::Runtime:
        return true;
    // Types not listed, such as BasePtr and Object, have no acceptable byte length other than 0.
    default:
        return false;
    }
}

void CExtendData::GetFullName(std::string &text, bool qualified) const
{
    ::GetFullName(m_id, text, qualified);
}

CExtendDataSection *CExtendData::GetGeneralSection(int create)
{
    // Created on first demand only; with create 0 the answer may be null. The pointer is borrowed:
    // the item keeps the reference.
    if (m_generalSection == nullptr && create != 0)
    {
        m_generalSection = MakeRef<CExtendDataSection>();
        m_generalSection->SetID(DataItem::GeneralSection);
    }
    return m_generalSection.Get();
}

void CExtendData::SetGeneralSection(CExtendDataSection *section)
{
    m_generalSection = KeepRef(section);
}

void CExtendData::SetAttachedObject(CBase *object)
{
    m_attachedObject = KeepRef(object);
}

const std::string &CExtendData::GetItemText(int index) const
{
    // The method answers a reference, so the empty text must outlive the call.
    static const std::string empty;
    if (index < 0 || index >= ItemTextCount)
        return empty;
    return m_texts[index];
}

void CExtendData::SetItemText(int index, const std::string &text)
{
    // Valid positions are 0 to 5; a write to -1 or 6 is dropped without an error.
    if (index >= 0 && index < ItemTextCount)
        m_texts[index] = text;
}

// Tries the stored text, then for a section its name child, then the dictionary entry of its id. A
// simple item without a stored text gets the fixed placeholder.
void CExtendData::GetDisplayName(std::string &text)
{
    if (!m_texts[DisplayNameText].empty())
    {
        text = m_texts[DisplayNameText];
        return;
    }
    if (AsSection() == nullptr)
    {
        text = "未定义";
        return;
    }
    text.clear();
    GetString(DataItem::_name_, text);
    if (!text.empty())
        return;
    // Lookup answers 0 on success, giving a text like "DataSource.fieldName"; otherwise the text
    // stays empty.
    DataItemInfo info;
    if (LookupItemInfo(m_id, info) == 0)
        text = info.m_dataTypeName + "." + info.m_name;
}

void CExtendData::GetDisplayText(std::string &text)
{
    if (!m_texts[DisplayTextText].empty())
    {
        text = m_texts[DisplayTextText];
        return;
    }
    // A section is described by its comment child, a simple item by its own value as text.
    text.clear();
    if (AsSection() != nullptr)
        GetString(DataItem::_comment_, text);
    else
        GetText(text);
}

void CExtendData::ShowCommentAsProgress(CProgressInfo *progress)
{
    if (progress == nullptr)
        return;
    std::string comment;
    GetString(DataItem::_comment_, comment);
    // Without a comment the message already shown is left alone.
    if (!comment.empty())
        progress->SetMessage(comment);
}

// The caller receives one reference and must release it; an item that is neither section nor
// simple gives null. For a simple item the value, its length, id, base type and owned object are
// carried over, while display texts, general section, attached object and parent are not.
CExtendData *CExtendData::Clone()
{
    if (CExtendDataSection *section = AsSection())
        return section->CloneSection();
    CExtendDataSimple *simple = AsSimple();
    if (simple == nullptr)
        return nullptr;

    auto copy = MakeRef<CExtendDataSimple>();
    try
    {
        copy->m_value = simple->m_value;
    }
    catch (const std::bad_alloc &)
    {
        // Callers handle CThrow, so a failed allocation is turned into one; the unfinished copy is
        // released by its RefPtr on the way out.
        throw CThrow(-1, "设置简单类型的扩展数据时分配内存错误");
    }
    copy->m_valueLength = m_valueLength;
    // SetID must come before the base type, because it overwrites the type with the dictionary's.
    // A source whose type was fixed by SetBaseType would otherwise yield a copy of a different
    // type.
    copy->SetID(m_id);
    copy->m_baseType = m_baseType;
    // Both items now own the referenced object.
    copy->m_ownedObject = simple->m_ownedObject;
    // Detach hands the local reference to the caller instead of releasing it at the end of the
    // scope.
    return copy.Detach();
}

void CExtendData::SetError(const std::string &text)
{
    SetErrorCode(-1);
    SetErrorMessage(text);
}

// Class registration and factories.

CClassRecord *CExtendDataSimple::s_classRecord = nullptr;
CClassRecord *CExtendDataSection::s_classRecord = nullptr;
CClassRecord *CExtendDataCollection::s_classRecord = nullptr;
CClassRecord *CExtendDataRef::s_classRecord = nullptr;

namespace
{
CBase *NewCollection()
{
    return new CExtendDataCollection;
}

CBase *NewSection()
{
    return new CExtendDataSection;
}

CBase *NewSimpleItem()
{
    return new CExtendDataSimple;
}
} // namespace

// Each record is stored before its base class name is set through it. Until this has run, the
// static records are null and GetRuntimeClass answers null.
void RegisterExtendDataClasses()
{
    CExtendDataCollection::s_classRecord = RegisterBaseClass("extendDataCollection", NewCollection);
    CExtendDataCollection::s_classRecord->SetBaseClassName("Base");
    CExtendDataSection::s_classRecord = RegisterBaseClass("extendDataSection", NewSection);
    CExtendDataSection::s_classRecord->SetBaseClassName("extendData");
    CExtendDataSimple::s_classRecord = RegisterBaseClass("extendDataSimple", NewSimpleItem);
    CExtendDataSimple::s_classRecord->SetBaseClassName("extendData");
    // A holder reports this class; creating it by name gives an empty simple item.
    CExtendDataRef::s_classRecord = RegisterBaseClass("CExtendData", NewSimpleItem);
    CExtendDataRef::s_classRecord->SetBaseClassName("Base");
}

CClassRecord *CExtendDataSimple::GetRuntimeClass()
{
    return s_classRecord;
}

CClassRecord *CExtendDataSection::GetRuntimeClass()
{
    return s_classRecord;
}

CClassRecord *CExtendDataCollection::GetRuntimeClass()
{
    return s_classRecord;
}

CClassRecord *CExtendDataRef::GetRuntimeClass()
{
    return s_classRecord;
}
