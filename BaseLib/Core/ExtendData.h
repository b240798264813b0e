#pragma once

// Extend data, the framework's universal typed value: a section is an ordered list of child items, a
// simple item holds one typed value. Every item carries an item id whose base type comes from the
// data-item dictionary, so the same id means the same kind of value everywhere.
//
// CExtendData carries every operation of the tree; the ones that only make sense for a section answer
// null, 0 or -1 on a simple item, and the value operations find no value on a section.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/RefPtr.h"

class CExtendData;
class CExtendDataSimple;
class CExtendDataSection;
class CExtendDataCollection;
class CExtendDataRef;
class CProgressInfo;
class CXmlDocument;
struct SYSTEMTIME;

// A plain array of items, each held with one reference.
using CExtendDataArray = std::vector<RefPtr<CExtendData>>;

class CExtendData : public CBase
{
public:
    // Visitor of Traverse: clearing the flag stops the walk.
    using Visitor = void (*)(CExtendData *item, void *context, int &continueFlag);

    // Relation codes of Compare.
    enum Relation
    {
        Equal = 0,
        Greater = 1,
        Less = 3,
        NotComparable = -10,
    };

    CExtendData();

    // Operation 1 assigns the operand; every other operation is the root object's.
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;
    ~CExtendData() override;
    // The base assigns nothing.
    virtual std::int32_t Assign(CExtendData *source);

    // The concrete kind, whatever the base type says (a simple item may carry a section id).
    virtual CExtendDataSection *AsSection() { return nullptr; }
    virtual CExtendDataSimple *AsSimple() { return nullptr; }

    // Identity and type.
    void SetID(int id);
    int GetID() const { return m_id; }
    unsigned char GetBaseType() const { return m_baseType; }
    // Fixes the base type without a dictionary lookup (copies and the binary readers).
    void SetBaseType(unsigned char type) { m_baseType = type; }
    bool IsSection() const { return m_baseType == BaseType::Section; }
    bool IsSimple() const { return m_baseType != BaseType::Section; }
    static void GetTypeName(unsigned char type, std::string &text);
    static std::string GetTypeName(unsigned char type);
    // Whether a value of that many bytes fits the type (0 always does).
    static bool IsValidLength(unsigned char type, std::int64_t length);
    void GetFullName(std::string &text, bool qualified) const;

    CExtendDataSection *GetParent() const { return m_parent; }
    void SetParent(CExtendDataSection *parent) { m_parent = parent; }

    CExtendDataSection *GetGeneralSection(int create);
    void SetGeneralSection(CExtendDataSection *section);
    void SetAttachedObject(CBase *object);
    CBase *GetAttachedObject() const { return m_attachedObject.Get(); }

    void SetDisplayName(const std::string &text) { m_texts[DisplayNameText] = text; }
    void SetDisplayText(const std::string &text) { m_texts[DisplayTextText] = text; }
    void GetDisplayName(std::string &text);
    void GetDisplayText(std::string &text);
    // The six texts of the item by position (0 display name, 4 display text; the others are free for users).
    const std::string &GetItemText(int index) const;
    void SetItemText(int index, const std::string &text);
    void ShowCommentAsProgress(CProgressInfo *progress);

    // Children (sections).
    void AddChild(CExtendData *item);
    CExtendDataSection *AddSection(int id);
    CExtendData *AddEmptyItem(int id);
    // With a reference for the caller.
    CExtendData *FindChild(int id);
    CExtendData *FindItem(int id) { return FindChild(id); }
    void GetChildRef(int id, CExtendDataRef &holder);
    int GetChildCount();
    // The child at a position, with a reference for the caller; null out of range.
    CExtendData *GetChildAt(int index);
    // The first child, from the first or from the last, that the test accepts, seen under the section's lock
    // without references changing hands; borrowed, so valid while the section keeps it. Null when none.
    template <typename Test> CExtendData *FindChildWhere(Test &&test, bool fromLast = false)
    {
        using Held = std::remove_reference_t<Test>;
        return FindChildWith(
            const_cast<void *>(static_cast<const void *>(std::addressof(test))),
            [](void *held, CExtendData *child) -> bool { return (*static_cast<Held *>(held))(child); }, fromLast);
    }
    int IndexOfChild(CExtendData *item);
    CExtendData *FindChildWith(void *test, bool (*accepts)(void *, CExtendData *), bool fromLast);
    void RemoveChildAt(int index);
    void RemoveChild(CExtendData *item);
    void CollectChildren(int id, CExtendDataArray &array);
    // Every child in order, each with a reference.
    void CollectAllChildren(CExtendDataArray &array);
    void GetChildren(int id, CExtendDataCollection &collection);
    // Appends the array's items as children, taking over the array's references; parents are not set.
    void AdoptChildren(CExtendDataArray &array);

    // Copy and walk.
    CExtendData *Clone();
    // The binary form (ExtendDataSerialize.h). CalcSize sets the length field of this section and of every
    // section below it to the size of its serialised children, and answers it; raises CThrow when the tree
    // is too deep or too large for the form.
    std::int32_t CalcSize();
    // Writes this section's children as one block to the file, replacing it. 0, or -1 with the error text.
    int SaveToFile(const std::string &path);
    // Writes this section as the only record of a block into a database field. 0, or -1 with the error text.
    int SaveExtendDataToField(const std::string &desktopsKey, const std::string &desktopID, const std::string &sql,
                              const std::string &dataSourceID);
    void Traverse(Visitor visitor, void *context);

    // Own value: getters answer 0 (read as stored), 1 (converted) or -1 (not read, the default kept).
    int GetCharValue(char &value, char defaultValue);
    int GetIntValue(int &value, int defaultValue);
    int GetReal4Value(float &value, float defaultValue);
    int GetReal8Value(double &value, double defaultValue);
    int GetText(std::string &text, const std::string &defaultText = std::string());
    int GetObjectValue(CBase *&object, CBase *defaultObject);
    int GetCharValueAsInt(int &value, int defaultValue);
    int GetDateTimeValue(SYSTEMTIME &value);
    char AsChar();
    int AsInt();
    int AsCharInt();
    float AsReal4();
    double AsReal8();
    std::string AsText();
    // The object a reference-holding value (Section, BasePtr, HtmlBasePtr, Object) names, or null.
    CBase *GetReferencedObject();
    int GetValueLength() const { return m_valueLength; }
    const unsigned char *GetValueData() const;

    // Own value setters: raise CThrow(-1, message) when the dictionary type of the id cannot take the value.
    void SetCharValue(char value);
    void SetInt1Value(signed char value);
    void SetIntValue(int value);
    void SetReal4Value(float value);
    void SetReal8Value(double value);
    void SetBoolValue(unsigned char value);
    void SetBinaryValue(const void *bytes, int length);
    void SetObjectValue(CBase *object);
    void SetObjectRefValue(CBase *object);
    void SetXmlText(const char *text, int length = -1);
    void SetTextValue(const char *text, int length = -1);
    void SetTextValue(const std::string &text) { SetTextValue(text.data(), static_cast<int>(text.size())); }
    void ScanText(const char *text, int length);
    void ScanText(const std::string &text) { ScanText(text.data(), static_cast<int>(text.size())); }
    void SetValueLength(int length);
    void SetRawValue(const void *bytes, int length);
    void ClearValue();

    // By child id. Getters answer -1 and keep the default when no child has the id.
    int GetString(int id, std::string &text, const std::string &defaultText = std::string());
    int GetChar(int id, char &value, char defaultValue);
    int GetCharAsInt(int id, int &value, int defaultValue);
    int GetInt(int id, int &value, int defaultValue);
    int GetObject(int id, CBase *&object, CBase *defaultObject);
    int GetDateTime(int id, SYSTEMTIME &value);
    std::string GetString(int id);

    // Setters change the first child with the id, or add a new item with it.
    void SetChar(int id, char value);
    void SetInt(int id, int value);
    void SetReal4(int id, float value);
    void SetReal8(int id, double value);
    void SetBool(int id, unsigned char value);
    void SetString(int id, const char *text, int length = -1);
    void SetString(int id, const std::string &text) { SetString(id, text.data(), static_cast<int>(text.size())); }
    void SetBinary(int id, const void *bytes, int length);
    void SetObject(int id, CBase *object);

    // Adders: a new simple item with the id and the value; the section keeps the only reference.
    CExtendData *AddCharItem(int id, char value);
    CExtendData *AddInt4Item(int id, int value);
    CExtendData *AddReal4Item(int id, float value);
    CExtendData *AddReal8Item(int id, double value);
    CExtendData *AddBoolItem(int id, unsigned char value);
    CExtendData *AddStringItem(int id, const char *text, int length = -1);
    CExtendData *AddBinaryItem(int id, const void *bytes, int length);
    CExtendData *AddObjectItem(int id, CBase *object);

    // By a path of child ids. The variadic forms take the ids as the framework writes them, ended by -1
    // (FindItemByPath(23008, 23002, 3015, -1)); the span forms stop at the first -1 or at the end.
    CExtendData *FindItemByIdPath(std::span<const int> ids);
    int GetIntByIdPath(int &value, std::span<const int> ids);
    int GetCharByIdPath(char &value, std::span<const int> ids);
    int GetCharAsIntByIdPath(int &value, std::span<const int> ids);
    int GetStringByIdPath(std::string &text, std::span<const int> ids);
    int GetObjectByIdPath(CBase *&object, std::span<const int> ids);
    int GetRefByIdPath(CExtendDataRef &holder, std::span<const int> ids);
    void CollectByIdPath(CExtendDataArray &array, std::span<const int> ids);
    void GetChildrenByIdPath(CExtendDataCollection &collection, std::span<const int> ids);

    // The same with the first id apart and the others in a list (ended by -1 or by its end).
    CExtendData *FindItemByIdList(int id, std::span<const int> list);
    CExtendData *FindChildByIdList(int id, std::span<const int> list) { return FindItemByIdList(id, list); }
    void CollectByIdList(CExtendDataArray &array, int id, std::span<const int> list);

    template <typename... Ids> CExtendData *FindItemByPath(int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        return FindItemByIdPath(ids);
    }
    template <typename... Ids> CExtendData *FindChildByPath(int first, Ids... rest)
    {
        return FindItemByPath(first, rest...);
    }
    template <typename... Ids> int GetIntByPath(int &value, int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        return GetIntByIdPath(value, ids);
    }
    template <typename... Ids> int GetCharByPath(char &value, int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        return GetCharByIdPath(value, ids);
    }
    template <typename... Ids> int GetCharAsIntByPath(int &value, int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        return GetCharAsIntByIdPath(value, ids);
    }
    template <typename... Ids> int GetStringByPath(std::string &text, int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        return GetStringByIdPath(text, ids);
    }
    using CBase::GetObjectByPath;
    template <typename... Ids> int GetObjectByPath(CBase *&object, int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        return GetObjectByIdPath(object, ids);
    }
    template <typename... Ids> int GetRefByPath(CExtendDataRef &holder, int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        return GetRefByIdPath(holder, ids);
    }
    template <typename... Ids> void CollectByPath(CExtendDataArray &array, int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        CollectByIdPath(array, ids);
    }
    template <typename... Ids> void GetChildrenByPath(CExtendDataCollection &collection, int first, Ids... rest)
    {
        const int ids[] = {first, static_cast<int>(rest)...};
        GetChildrenByIdPath(collection, ids);
    }

    // XML values (ExtendDataXml.cpp). GetXmlValue loads a String or XML value into the document (-1 for
    // other types, or without a value); SetXmlValue stores the document's text as an XML value (raises
    // CThrow when the item cannot take one).
    int GetXmlValue(CXmlDocument &document);
    void SetXmlValue(CXmlDocument &document);
    // The first child with the id loads its value into the document; -1 when there is none.
    int GetXml(int id, CXmlDocument &document);
    // A new XML item with the id and the document's text; the section keeps the only reference.
    CExtendData *AddXmlItem(int id, CXmlDocument &document);

    // Conversions between items and to text.
    int AssignValue(CExtendData *source);
    int Compare(CExtendData *other);
    static void ValueToText(std::string &text, unsigned char type, const void *bytes, int length);
    void GetValueText(std::string &text);
    // Turns a value text into the literal a statement needs for a field of that type letter: 0, or -1 when
    // the text does not fit the type (the text is then left as it was).
    static int FormatSqlValue(char fieldType, std::string &text);

    // Conditions (ExtendDataCondition.h builds them): 0 when satisfied, -1 when not. A null condition is
    // satisfied; a condition section without entries is not.
    int EvaluateCondition(CExtendData *condition);
    // Whether this item's value stands in the relation to the operand's value.
    int MatchCondition(CExtendData *operand, int relation);
    // Searches of the whole tree, this item included; -1 matches any id. Each found item is added with a
    // reference.
    void FindAll(int id, CExtendDataCollection &collection);
    void FindSections(int id, CExtendData *condition, CExtendDataCollection &collection);
    // 0 with the first such section in the holder, -1 (holder empty) when there is none.
    int FindSection(int id, CExtendData *condition, CExtendDataRef &holder);
    // Text paths: parts split at '/', each an id or a dictionary name, optionally followed by a bracketed
    // condition ("25001/3020", "DataSource.fieldName", "85010[@5071 = 'a']/3010"). FindByTextPath answers
    // the item with a reference for the caller, or null; with create set, missing parts without a
    // condition are made and create becomes 1.
    CExtendData *FindByTextPath(const std::string &path, int &create);
    void GetItemsByTextPath(const std::string &path, CExtendDataCollection &collection);
    // Orders the children of that id by keys "path:A|path:D" (an empty path compares the children
    // themselves); the order is stable and other children keep their places. Answers 0.
    int SortChildren(int id, const std::string &keys);

protected:
    enum ItemTextIndex
    {
        DisplayNameText = 0,
        DisplayTextText = 4,
        ItemTextCount = 6,
    };

    std::int32_t m_valueLength = 0;
    int m_id = -1;
    unsigned char m_baseType = BaseType::Unknown;

private:
    // Releases the value (and the object it owns) and frees the buffer; the type stays.
    void ReleaseValue();
    // ClearValue, then the type check of a setter: the item takes the setter's type or raises.
    void PrepareTypedSet(unsigned char setterType, const char *message);
    // Stores bytes as the value (the type is not touched).
    void StoreValue(const void *bytes, int length);
    // Stores a handle to the object; the item owns one reference when owned is set.
    void StoreObject(CBase *object, bool owned);
    void SetError(const std::string &text);
    int RefuseConversion();
    // A numeric value read as a double: 0 when the item is of the exact type, 1 when converted, -1 when not
    // read (value untouched). Texts longer than longestText are not read.
    int ReadReal(double &value, unsigned char exactType, int longestText);
    CExtendData *NewChildItem(int id);

    RefPtr<CExtendDataSection> m_generalSection;
    RefPtr<CBase> m_attachedObject;
    std::string m_texts[ItemTextCount];
    CExtendDataSection *m_parent = nullptr;

    friend class CExtendDataSection;
    friend class CExtendDataSimple;
};

// Registers the script classes of extend data ("extendDataCollection", "extendDataSection",
// "extendDataSimple", "CExtendData"), in that order.
void RegisterExtendDataClasses();
