// Text paths over extend data ("25001/3020", "DataSource.fieldName", "85010[@5071 = 'a']") and the
// ordering of a section's children by keys written as text paths.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataCondition.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/ExtendDataSimple.h"

namespace
{
// One step of a path. For "85010[@5071 = 'a']" the id comes from "85010" and the condition is
// parsed from "[@5071 = 'a']". The condition is owned here, so a list of parts can be moved but
// not copied.
struct PathPart
{
    int id = -1;
    std::unique_ptr<CExtendDataCondition> condition; // null when the part has none
};

// False when a part names no item.
bool ParsePath(const std::string &path, std::vector<PathPart> &parts)
{
    for (const std::string &text : SplitKeepingEmpty(path, '/'))
    {
        PathPart part;
        const std::size_t bracket = text.find('[');
        // Without a bracket, find gives npos and substr(0, npos) takes the whole text, so plain
        // parts need no branch of their own.
        part.id = ResolveItemText(text.substr(0, bracket));
        // Parts parsed before the bad one stay in the vector, so its content means nothing after
        // false; both callers drop it.
        if (part.id == -1)
            return false;
        if (bracket != std::string::npos)
        {
            part.condition = std::make_unique<CExtendDataCondition>();
            part.condition->ParseText(text.substr(bracket));
        }
        parts.push_back(std::move(part));
    }
    return true;
}

// The id must match first. A condition is tested only on a section, where EvaluateCondition
// answers 0 when it holds; on a simple child the condition is ignored and the id alone decides.
// FindByTextPath relies on this looser rule.
bool Fits(CExtendData *child, const PathPart &part)
{
    if (child->GetID() != part.id)
        return false;
    if (part.condition == nullptr || child->AsSection() == nullptr)
        return true;
    return child->EvaluateCondition(part.condition->GetSection()) == 0;
}

// The stricter rule for collecting: a simple child cannot meet a part that has a condition, while
// Fits alone would accept it.
bool FitsForCollection(CExtendData *child, const PathPart &part)
{
    if (part.condition != nullptr && child->AsSection() == nullptr)
        return false;
    return Fits(child, part);
}

// Goes down one path part per level, depth first, so matches are added in the order the children
// stand. index must be below parts.size(), which holds because recursion stops at the last part.
void CollectAlong(CExtendData *section, const std::vector<PathPart> &parts, std::size_t index,
                  CExtendDataCollection &collection)
{
    CExtendDataArray children;
    section->CollectAllChildren(children);
    const bool last = index + 1 == parts.size();
    for (const RefPtr<CExtendData> &child : children)
    {
        if (!child || !FitsForCollection(child, parts[index]))
            continue;
        // Only children matching the last part are collected. A simple child met earlier in the
        // path has nothing below it and ends that branch.
        if (last)
            collection.Add(child);
        else if (child->AsSection() != nullptr)
            CollectAlong(child, parts, index + 1, collection);
    }
}

// One sort criterion. An empty path compares the children themselves; any other path names a
// simple item below each child.
struct SortKey
{
    std::string path;
    bool descending = false;
};

// Keys are written "path:direction" and separated by '|'. "25001/3020:D|:A" gives a descending key
// on 25001/3020 and then an ascending key on the child itself. Any direction other than "D" means
// ascending.
std::vector<SortKey> ParseKeys(const std::string &text)
{
    std::vector<SortKey> keys;
    for (const std::string &written : SplitKeepingEmpty(text, '|'))
    {
        const std::size_t colon = written.find(':');
        // A key needs exactly one colon; any other is dropped without an error, and the remaining
        // keys still apply.
        if (colon == std::string::npos || written.find(':', colon + 1) != std::string::npos)
            continue;
        keys.push_back({written.substr(0, colon), written.substr(colon + 1) == "D"});
    }
    return keys;
}

// The value a key compares for one child; null when the child has none.
RefPtr<CExtendData> KeyValue(CExtendData *child, const std::string &path)
{
    if (path.empty())
        return child->AsSimple() != nullptr ? KeepRef(child) : nullptr;
    // Zero forbids creation, so comparing children never adds items to them.
    int create = 0;
    // FindByTextPath hands over a reference of its own, so it is adopted; taking another one here
    // would leak it.
    auto value = AdoptRef(child->FindByTextPath(path, create));
    if (value && value->AsSimple() == nullptr)
        return nullptr;
    return value;
}

// Negative when the left child goes first, positive when the right one does, 0 when the keys leave them.
int Order(CExtendData *left, CExtendData *right, const std::vector<SortKey> &keys)
{
    for (const SortKey &key : keys)
    {
        // A key with a path needs a section to search, and an empty one needs a simple item. On a
        // mismatch the comparison ends with 0 at once, without trying later keys.
        const bool wantsSection = !key.path.empty();
        if ((left->AsSection() != nullptr) != wantsSection)
            return 0;
        RefPtr<CExtendData> a = KeyValue(left, key.path);
        RefPtr<CExtendData> b = KeyValue(right, key.path);
        int order = 0;
        // A missing value counts as smaller than a present one. The descending flip below covers
        // this too, so such children go first in ascending order and last in descending order.
        if (!a && !b)
            order = 0;
        else if (!a)
            order = -1;
        else if (!b)
            order = 1;
        else
        {
            // Any relation other than Greater or Less counts as equal and passes the decision to
            // the next key.
            const int relation = a->Compare(b);
            order = relation == CExtendData::Greater ? 1 : relation == CExtendData::Less ? -1 : 0;
        }
        if (order != 0)
            return key.descending ? -order : order;
    }
    return 0;
}
} // namespace

// Follows the first matching child at each part and returns the last one with a reference the
// caller must release, or null. A nonzero create allows missing items to be added and is set to 1
// when one is; otherwise it is left as passed. Items added before a later part fails stay in the
// tree.
CExtendData *CExtendData::FindByTextPath(const std::string &path, int &create)
{
    std::vector<PathPart> parts;
    if (path.empty() || AsSection() == nullptr || !ParsePath(path, parts))
        return nullptr;
    // The lock of each section on the way is kept until return. The raw section pointer outlives
    // found, so the parent's locked child list is what keeps it alive between steps.
    std::vector<std::unique_lock<std::recursive_mutex>> locks;
    CExtendDataSection *section = AsSection();
    for (std::size_t index = 0; index < parts.size(); ++index)
    {
        locks.emplace_back(section->GetLock());
        const PathPart &part = parts[index];
        RefPtr<CExtendData> found;
        for (const RefPtr<CExtendData> &child : section->m_children)
        {
            if (child && Fits(child, part))
            {
                found = child;
                break;
            }
        }
        // A part with a condition is only searched for: "85010[@5071 = 'a']" returns null when
        // nothing matches, even if creation is allowed.
        if (!found && create != 0 && part.condition == nullptr)
        {
            // The data dictionary decides the kind of the new item, so a middle part whose id is
            // not a section type is created as a simple item and the path ends there with null.
            if (GetBaseTypeOfID(part.id) == BaseType::Section)
                found = MakeRef<CExtendDataSection>();
            else
                found = MakeRef<CExtendDataSimple>();
            found->SetID(part.id);
            section->AddChild(found);
            found->SetParent(section);
            create = 1;
        }
        if (!found)
            return nullptr;
        if (index + 1 == parts.size())
            return found.Detach();
        section = found->AsSection();
        if (section == nullptr)
            return nullptr;
    }
    return nullptr;
}

// Unlike FindByTextPath, this adds every match instead of the first and never creates items. An
// empty or unresolvable path leaves the collection as it was.
void CExtendData::GetItemsByTextPath(const std::string &path, CExtendDataCollection &collection)
{
    std::vector<PathPart> parts;
    if (path.empty() || AsSection() == nullptr || !ParsePath(path, parts))
        return;
    CollectAlong(this, parts, 0, collection);
}

// Sorts only the children with the given id, among the places they already hold. With children A1,
// B, A2 and the id of the A items, only places 0 and 2 can be exchanged and B stays put. The
// result is 0 in all cases, also when there is nothing to sort.
int CExtendData::SortChildren(int id, const std::string &keyText)
{
    CExtendDataSection *section = AsSection();
    const std::vector<SortKey> keys = ParseKeys(keyText);
    if (section == nullptr || keys.empty())
        return 0;
    std::lock_guard lock(section->GetLock());
    CExtendDataArray &children = section->m_children;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] && children[i]->GetID() == id)
            places.push_back(i);
    // An exchange sort that swaps only strictly ordered neighbours keeps equal children in their order.
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        // Written as k + 1 < size because places may be empty, and size() - 1 would then wrap to a
        // huge unsigned number.
        for (std::size_t k = 0; k + 1 < places.size(); ++k)
        {
            RefPtr<CExtendData> &left = children[places[k]];
            RefPtr<CExtendData> &right = children[places[k + 1]];
            if (Order(left, right, keys) > 0)
            {
                left.Swap(right);
                swapped = true;
            }
        }
    }
    // Announced even when no pair was swapped.
    NoteExtendDataShapeChange();
    return 0;
}
