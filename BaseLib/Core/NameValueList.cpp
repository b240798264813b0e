/*
 * Keeps an ordered list of named values, where a pair holds a text, an object or an extend data
 * item, and converts the text pairs from and to the form "a=1&b=2". Names are compared without
 * case and may occur more than once; lookups walk the list and take the first match. The setters
 * change the first pair of that name whatever it holds, while the object and extend data getters
 * pass over pairs of another type. Returned pointers are borrowed from the pair or the list.
 */
#include "BaseLib/Core/NameValueList.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"

#include <utility>
#include <vector>

namespace
{

// Pieces end at each separator; an empty text has none and a trailing separator starts none.
std::vector<std::string> SplitAt(const std::string &text, char separator)
{
    // "a&&b" gives "a", "" and "b", while "a&" gives just "a".
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (start < text.size())
    {
        std::string::size_type end = text.find(separator, start);
        if (end == std::string::npos)
        {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace

CNameValuePair::CNameValuePair(const std::string &name, CBase *object) : m_pairName(name)
{
    Hold(kObject, object);
}

CNameValuePair::~CNameValuePair() = default;

void CNameValuePair::Hold(std::int32_t valueType, CBase *reference)
{
    // The new reference is taken before the old one goes, so handing the pair what it already holds
    // keeps the object alive.
    RefPtr<CBase> held = KeepRef(reference);
    // Clear leaves the value type as it was, so the type is set here together with the new
    // reference.
    Clear();
    m_valueType = valueType;
    m_held = std::move(held);
}

void CNameValuePair::Clear()
{
    // The reference moves into a local and goes when the function ends, after the text is cleared.
    // A destructor that runs then finds the pair already empty.
    RefPtr<CBase> held = std::move(m_held);
    m_valueText.clear();
}

void CNameValuePair::SetObject(CBase *object)
{
    Hold(kObject, object);
}

CBase *CNameValuePair::GetObject() const
{
    // The type decides which getter answers: a pair holding an extend data item gives null here,
    // although the item sits in the same member.
    return m_valueType == kObject ? m_held.Get() : nullptr;
}

void CNameValuePair::GetText(std::string &text) const
{
    text.clear();
    if (m_valueType == kText)
        text = m_valueText;
}

CNameValuePair::CNameValuePair(const std::string &name, CExtendData *item) : m_pairName(name)
{
    Hold(kExtendData, item);
}

void CNameValuePair::SetExtendData(CExtendData *item)
{
    Hold(kExtendData, item);
}

CExtendData *CNameValuePair::GetExtendData() const
{
    // The cast relies on the type: kExtendData is set only by the constructor and setter that take
    // a CExtendData.
    return m_valueType == kExtendData ? static_cast<CExtendData *>(m_held.Get()) : nullptr;
}

CNameValueList::~CNameValueList() = default;

void CNameValueList::Add(const std::string &name, const std::string &text)
{
    auto pair = MakeRef<CNameValuePair>();
    pair->SetName(name);
    pair->SetValueText(text);
    // The local reference ends with this function, so the pair lives on through the one the list
    // takes.
    m_pairs.Add(pair.Get());
}

void CNameValueList::AddObject(const std::string &name, CBase *object)
{
    m_pairs.Add(MakeRef<CNameValuePair>(name, object).Get());
}

void CNameValueList::AddPair(CNameValuePair *pair)
{
    m_pairs.Add(pair);
}

CNameValuePair *CNameValueList::GetPair(std::int32_t index) const
{
    // The cast holds because the adding methods put nothing but pairs into the list. Callers check
    // the result for null.
    return static_cast<CNameValuePair *>(m_pairs.GetAt(index));
}

void CNameValueList::GetAt(std::int32_t index, std::string &name, std::string &text) const
{
    // Cleared first, so an index without a pair gives two empty texts.
    name.clear();
    text.clear();
    if (CNameValuePair *pair = GetPair(index))
    {
        name = pair->GetName();
        text = pair->GetValueText();
    }
}

CNameValuePair *CNameValueList::FindPair(const std::string &name) const
{
    for (std::int32_t i = 0; i < GetCount(); ++i)
    {
        CNameValuePair *pair = GetPair(i);
        if (pair != nullptr && EqualsNoCase(pair->GetName(), name))
            return pair;
    }
    return nullptr;
}

// With a text pair "a" ahead of an object pair "a", this still finds the object, where FindPair
// would stop at the text.
CNameValuePair *CNameValueList::FindPairOfType(const std::string &name, std::int32_t valueType) const
{
    for (std::int32_t i = 0; i < GetCount(); ++i)
    {
        CNameValuePair *pair = GetPair(i);
        if (pair != nullptr && pair->GetValueType() == valueType && EqualsNoCase(pair->GetName(), name))
            return pair;
    }
    return nullptr;
}

std::string CNameValueList::GetValue(const std::string &name) const
{
    CNameValuePair *pair = FindPair(name);
    // An empty text can mean a missing name, an empty value or a first match that holds an object.
    return pair != nullptr ? pair->GetValueText() : std::string();
}

CBase *CNameValueList::GetObject(const std::string &name) const
{
    CNameValuePair *pair = FindPairOfType(name, CNameValuePair::kObject);
    return pair != nullptr ? pair->GetObject() : nullptr;
}

void CNameValueList::SetText(const std::string &name, const std::string &text, std::int32_t add)
{
    // Only the first match changes. Without one, add decides: 0 leaves the list as it is, another
    // value appends a pair.
    if (CNameValuePair *pair = FindPair(name))
        pair->SetValueText(text);
    else if (add != 0)
        Add(name, text);
}

void CNameValueList::SetObject(const std::string &name, CBase *object, std::int32_t add)
{
    // A first match that held a text or an extend data item turns into an object pair; its old
    // value is let go.
    if (CNameValuePair *pair = FindPair(name))
        pair->SetObject(object);
    else if (add != 0)
        AddObject(name, object);
}

void CNameValueList::AddExtendData(const std::string &name, CExtendData *item)
{
    m_pairs.Add(MakeRef<CNameValuePair>(name, item).Get());
}

CExtendData *CNameValueList::GetExtendData(const std::string &name) const
{
    CNameValuePair *pair = FindPairOfType(name, CNameValuePair::kExtendData);
    return pair != nullptr ? pair->GetExtendData() : nullptr;
}

void CNameValueList::SetExtendData(const std::string &name, CExtendData *item, std::int32_t add)
{
    if (CNameValuePair *pair = FindPair(name))
        pair->SetExtendData(item);
    else if (add != 0)
        AddExtendData(name, item);
}

void CNameValueList::RemoveByName(const std::string &name)
{
    // Removes the first match; a further pair of the same name stays and is found from then on.
    if (CNameValuePair *pair = FindPair(name))
        m_pairs.Remove(pair);
}

void CNameValueList::RemoveAll()
{
    m_pairs.RemoveAll();
}

void CNameValueList::ParseText(const std::string &text)
{
    // Adds to what the list already holds, and a repeated name makes a second pair.
    for (const std::string &part : SplitAt(text, '&'))
    {
        std::vector<std::string> pieces = SplitAt(part, '=');
        // "a=1" gives two pieces and is added. "a", "a=" and "a=1=2" give one, one and three and
        // are skipped, while "=1" is added with an empty name.
        if (pieces.size() == 2)
            Add(pieces[0], pieces[1]);
    }
}

void CNameValueList::FormatText(std::string &text) const
{
    text.clear();
    for (std::int32_t i = 0; i < GetCount(); ++i)
    {
        CNameValuePair *pair = GetPair(i);
        // Pairs holding an object or an item have no text and are left out, as are those without a
        // name.
        if (pair == nullptr || pair->GetName().empty() || pair->GetValueText().empty())
            continue;
        // Tests the output rather than the index, so skipped pairs leave no stray separator: a=1,
        // an empty b and c=3 give "a=1&c=3".
        if (!text.empty())
            text += '&';
        text += pair->GetName() + "=" + pair->GetValueText();
    }
}
