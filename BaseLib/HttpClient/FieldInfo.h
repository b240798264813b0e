#pragma once
// Column descriptions of a recordset: one CFieldInfo per column, and the ordered CFieldInfoList over them
// with the table they belong to. Both are read from the field list block that opens a recordset stream:
// a reply-block-framed body whose children are FieldProperty sections, one per field.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

class CDataProvider;
class CHttpSocket;
class CServerClient;
class CDataReceiver;
class CExtendData;
class CShowSwitch;

class CFieldInfo : public CBase
{
public:
    explicit CFieldInfo(CBase *owner = nullptr);
    ~CFieldInfo() override;

    // A new description (the caller's reference) from a FieldProperty section; CThrow(-1) without a name.
    static CFieldInfo *CreateFromDefinition(CExtendData *definition, CBase *owner);

    char GetType() const { return m_type; }
    void SetType(char type) { m_type = type; }
    char GetDecimals() const { return m_decimals; }
    int GetLength() const { return m_length; }
    int GetNullable() const { return m_nullable; }
    int GetParameterKind() const { return m_parameterKind; }
    const std::string &GetDefaultValue() const { return m_defaultValue; }
    const std::string &GetFieldName() const { return m_fieldName; }
    void SetFieldName(const std::string &name) { m_fieldName = name; }
    const std::string &GetExternalName() const { return m_externalName; }
    void SetExternalName(const std::string &name) { m_externalName = name; }
    const std::string &GetTableName() const { return m_tableName; }
    void SetTableName(const std::string &name) { m_tableName = name; }
    bool IsNumeric() const { return m_type == 'N' || m_type == 'Z'; }
    int HasDisplayMapping() const { return m_hasDisplayMapping; }
    // The value-to-display definition as it came with the field (no reference added; null without one).
    CExtendData *GetDisplayMapping() const { return m_displayMapping.Get(); }
    CBase *GetOwner() const { return m_owner; }

    // Without a display mapping the text stays as it is and the answer is 0. With one, the stored value
    // list (entries separated by "、") becomes its display text through a show switch made from the
    // mapping (ShowSwitch.h), and the answer is the conversion's; -1 with the error text when no show
    // switch can be made.
    int ToDisplayText(std::string &text);
    // The same for many stored lists at once (the cells of a column), so that a show switch that asks the
    // server asks once for all of them.
    int ToDisplayTexts(std::vector<std::string> &texts);

private:
    // The show switch of the display mapping, made on first use; null with the error text.
    CShowSwitch *GetShowSwitch();

    char m_type = 'C';
    char m_decimals = 0;
    int m_length = -1;
    int m_nullable = 1;
    int m_parameterKind = 0;
    std::string m_defaultValue;
    std::string m_fieldName;
    std::string m_externalName;
    std::string m_tableName;
    int m_hasDisplayMapping = 0;
    RefPtr<CExtendData> m_displayMapping;
    RefPtr<CShowSwitch> m_showSwitch;
    CBase *m_owner = nullptr;
};

class CFieldInfoList : public CBase
{
public:
    CFieldInfoList() = default;
    ~CFieldInfoList() override;

    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    // No reference added; null outside the range.
    CFieldInfo *GetFieldInfo(int index) const;
    // The first field whose name equals the part of the name after its last '.', without case.
    CFieldInfo *FindField(const std::string &name) const;
    int FindFieldIndex(const std::string &name) const;
    void Add(CFieldInfo *field);
    void RemoveAll();

    // Each builder removes the current descriptions first and raises CThrow(-1, text) on any failure,
    // keeping the descriptions built before it.
    void SetFromExtendData(CExtendData *section);
    void Read(CDataProvider &provider);
    // The block that follows a reply on the client's upload channel, or on its socket.
    void ReadFromFile(CServerClient &client);
    void ReadFromSocket(CHttpSocket &socket);
    // The block with each field's name and type letter; 0, or -1 with the receiver's error text.
    int Write(CDataReceiver &receiver);

    const std::string &GetDictionaryId() const { return m_dictionaryId; }
    void SetDictionaryId(const std::string &id) { m_dictionaryId = id; }
    const std::string &GetTableName() const { return m_tableName; }
    void SetTableName(const std::string &name) { m_tableName = name; }
    std::vector<std::string> &KeyFieldNames() { return m_keyFieldNames; }
    const std::string &GetKeyText() const { return m_keyText; }
    void SetKeyText(const std::string &text) { m_keyText = text; }

    // The part of a possibly qualified name (T1.NAME) that names the field.
    static std::string UnqualifiedName(const std::string &name);

private:
    std::string m_dictionaryId;
    std::string m_tableName;
    std::vector<std::string> m_keyFieldNames;
    std::string m_keyText;
    std::vector<RefPtr<CFieldInfo>> m_fields;
};
