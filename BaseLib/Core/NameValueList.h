#pragma once

// CNameValuePair, one named value (a text, an extend-data item or a framework object), and
// CNameValueList, an ordered list of pairs looked up by name without regard to case: the property
// list of every CBase and the carrier of "name=value&name=value" parameter texts.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/BaseArray.h"

#include <cstdint>
#include <string>

class CExtendData;

class CNameValuePair : public CBase
{
public:
    // Value types, the base-type numbers of extend data.
    static constexpr std::int32_t kText = 7;
    static constexpr std::int32_t kExtendData = 60;
    static constexpr std::int32_t kObject = 70;

    CNameValuePair() = default;
    CNameValuePair(const std::string &name, CExtendData *item);
    CNameValuePair(const std::string &name, CBase *object);
    ~CNameValuePair() override;

    const std::string &GetName() const { return m_pairName; }
    void SetName(const std::string &name) { m_pairName = name; }
    std::int32_t GetValueType() const { return m_valueType; }
    // The value text whatever the value type.
    const std::string &GetValueText() const { return m_valueText; }
    // Changes only the text; the value type and held reference stay.
    void SetValueText(const std::string &text) { m_valueText = text; }

    // Releases the held reference and empties the text; the value type stays.
    void Clear();
    void SetExtendData(CExtendData *item);
    void SetObject(CBase *object);
    // No reference added; null unless the pair holds that kind of value.
    CExtendData *GetExtendData() const;
    CBase *GetObject() const;
    // The value text of a text pair, else empty.
    void GetText(std::string &text) const;

private:
    void Hold(std::int32_t valueType, CBase *reference);

    std::string m_pairName;
    std::string m_valueText;
    std::int32_t m_valueType = kText;
    RefPtr<CBase> m_held;
};

class CNameValueList : public CBase
{
public:
    CNameValueList() = default;
    ~CNameValueList() override;

    void Add(const std::string &name, const std::string &text);
    void AddExtendData(const std::string &name, CExtendData *item);
    void AddObject(const std::string &name, CBase *object);
    void AddPair(CNameValuePair *pair);
    std::int32_t GetCount() const { return m_pairs.GetCount(); }
    CNameValuePair *GetPair(std::int32_t index) const;
    void GetAt(std::int32_t index, std::string &name, std::string &text) const;

    // Lookups take the first pair of the name; they add no reference.
    CNameValuePair *FindPair(const std::string &name) const;
    std::string GetValue(const std::string &name) const;
    CExtendData *GetExtendData(const std::string &name) const;
    CBase *GetObject(const std::string &name) const;

    // Change the first pair of the name; with no such pair a nonzero flag adds one.
    void SetText(const std::string &name, const std::string &text, std::int32_t add);
    void SetExtendData(const std::string &name, CExtendData *item, std::int32_t add);
    void SetObject(const std::string &name, CBase *object, std::int32_t add);

    void RemoveByName(const std::string &name);
    void RemoveAll();

    // Adds the pairs of "name=value&name=value", with no decoding, trimming or duplicate check. A part
    // is added only when it splits into exactly two pieces at '=' (a trailing '=' ends a piece but
    // starts none, so "name=" is one piece and skipped).
    void ParseText(const std::string &text);
    // The pairs with a non-empty name and value text, joined the same way.
    void FormatText(std::string &text) const;

private:
    CNameValuePair *FindPairOfType(const std::string &name, std::int32_t valueType) const;

    CBaseArray m_pairs;
};
