// Sections: the child list under the section's lock, lookups by id and by id path, and the walk.
#include "BaseLib/Core/ExtendDataSection.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"

// One counter for all sections: a changed value says that some child list may have changed, not
// which one.
std::atomic<std::uint64_t> extenddatashape::g_stamp{0};

namespace
{

// The ids up to the first -1.
std::span<const int> TrimPath(std::span<const int> ids)
{
    // Without a -1 the whole span is kept; {5, 7, -1, 9} gives {5, 7}.
    auto end = std::find(ids.begin(), ids.end(), -1);
    return ids.first(static_cast<std::size_t>(end - ids.begin()));
}
} // namespace

void NoteExtendDataShapeChange()
{
    extenddatashape::g_stamp.fetch_add(1, std::memory_order_acq_rel);
}

CExtendDataSection::CExtendDataSection()
{
    m_baseType = BaseType::Section;
}

CExtendDataSection::~CExtendDataSection()
{
    NoteExtendDataShapeChange();
    // Children that outlive the section must not point back at it.
    for (const auto &child : m_children)
    {
        // An item can be listed in several sections, so a link that names another parent is left
        // alone.
        if (child->m_parent == this)
            child->m_parent = nullptr;
    }
}

std::int32_t CExtendDataSection::Assign(CExtendData *source)
{
    if (source == this)
        return 0;
    if (source == nullptr)
    {
        // Declared outside the locked block, so the children are released after the lock is left
        // and their destructors do not run under it.
        CExtendDataArray removed;
        {
            std::lock_guard lock(m_lock);
            removed.swap(m_children);
            NoteExtendDataShapeChange();
        }
        for (const auto &child : removed)
        {
            if (child->m_parent == this)
                child->m_parent = nullptr;
        }
        return 0;
    }
    CExtendDataSection *section = source->AsSection();
    // Refused before anything is touched, so the section keeps its children; the failure is told
    // by -1 and the message, not by an exception.
    if (section == nullptr)
    {
        SetErrorMessage("不能通过简单扩展数据为数据段赋值");
        return -1;
    }
    return AssignSection(section);
}

// Children.

void CExtendData::AddChild(CExtendData *item)
{
    CExtendDataSection *section = AsSection();
    // A section inside itself would make every walk endless.
    if (section == nullptr || item == nullptr || item == this)
        return;
    std::lock_guard lock(section->m_lock);
    // The list takes its own reference and does not look for duplicates: an item added twice has
    // two entries.
    section->m_children.push_back(KeepRef(item));
    NoteExtendDataShapeChange();
    // The first section to take an item becomes its parent; later ones list it without changing
    // the link.
    if (item->m_parent == nullptr)
        item->m_parent = section;
}

CExtendDataSection *CExtendData::AddSection(int id)
{
    // Tested before the child is made, since no list would hold it.
    if (AsSection() == nullptr)
        return nullptr;
    RefPtr<CExtendDataSection> child;
    try
    {
        child = MakeRef<CExtendDataSection>();
    }
    catch (const std::bad_alloc &)
    {
        throw CThrow(-1, "不能创建新的简单数据存储区");
    }
    // The id is set before the child enters the list, where other threads can find it at once.
    child->SetID(id);
    AddChild(child.Get());
    // The section now holds the only reference.
    return child.Get();
}

// Gives the caller the new item's first reference, to be adopted or released. The item is not yet
// in any child list.
CExtendData *CExtendData::NewChildItem(int id)
{
    CExtendDataSimple *item = nullptr;
    try
    {
        item = new CExtendDataSimple;
    }
    catch (const std::bad_alloc &)
    {
        throw CThrow(-1, "不能创建新的简单数据存储区");
    }
    item->SetID(id);
    return item;
}

CExtendData *CExtendData::AddEmptyItem(int id)
{
    if (AsSection() == nullptr)
        return nullptr;
    // The local reference is dropped on return, leaving the list's own. The returned pointer is
    // therefore borrowed, unlike the one from FindChild.
    auto item = AdoptRef(NewChildItem(id));
    AddChild(item.Get());
    return item.Get();
}

// Answers the first child with the id, in list order, with a reference the caller must release. It
// is taken under the lock, because another thread could remove the child as soon as the lock is
// left.
CExtendData *CExtendData::FindChild(int id)
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return nullptr;
    std::lock_guard lock(section->m_lock);
    for (const auto &child : section->m_children)
    {
        if (child->m_id == id)
            return KeepRef(child.Get()).Detach();
    }
    return nullptr;
}

void CExtendData::GetChildRef(int id, CExtendDataRef &holder)
{
    auto found = AdoptRef(FindChild(id));
    // When no child matches, the holder keeps what it held before; GetRefByIdPath replaces it in
    // any case.
    if (found)
        holder.Attach(found.Get());
}

int CExtendData::GetChildCount()
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return 0;
    std::lock_guard lock(section->m_lock);
    return static_cast<int>(section->m_children.size());
}

CExtendData *CExtendData::GetChildAt(int index)
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return nullptr;
    std::lock_guard lock(section->m_lock);
    // An index outside the list gives null, so a count that has become outdated does no harm. A
    // child found carries a reference for the caller.
    if (index < 0 || static_cast<std::size_t>(index) >= section->m_children.size())
        return nullptr;
    return KeepRef(section->m_children[static_cast<std::size_t>(index)].Get()).Detach();
}

CExtendData *CExtendData::FindChildWith(void *test, bool (*accepts)(void *, CExtendData *), bool fromLast)
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return nullptr;
    std::lock_guard lock(section->m_lock);
    const std::size_t count = section->m_children.size();
    for (std::size_t step = 0; step < count; ++step)
    {
        // With three children and fromLast the order is 2, 1, 0. The test runs under the section's
        // lock, and the child is returned without an added reference.
        CExtendData *child = section->m_children[fromLast ? count - 1 - step : step].Get();
        if (child != nullptr && accepts(test, child))
            return child;
    }
    return nullptr;
}

int CExtendData::IndexOfChild(CExtendData *item)
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return -1;
    std::lock_guard lock(section->m_lock);
    // Compares the pointers, not ids or values, and answers the first entry if the item is listed
    // twice.
    auto found = std::find_if(section->m_children.begin(), section->m_children.end(),
                              [item](const auto &child) { return child == item; });
    return found == section->m_children.end() ? -1 : static_cast<int>(found - section->m_children.begin());
}

void CExtendData::RemoveChildAt(int index)
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return;
    // Released after the lock is left: the item may take other locks on its way out.
    RefPtr<CExtendData> removed;
    {
        std::lock_guard lock(section->m_lock);
        auto &children = section->m_children;
        if (index < 0 || static_cast<std::size_t>(index) >= children.size())
            return;
        removed = std::move(children[static_cast<std::size_t>(index)]);
        children.erase(children.begin() + index);
        NoteExtendDataShapeChange();
        // The item may have a second entry in the list; the parent link is cleared only when the
        // last one is gone.
        if (removed->m_parent == section && std::find(children.begin(), children.end(), removed) == children.end())
            removed->m_parent = nullptr;
    }
}

void CExtendData::RemoveChild(CExtendData *item)
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr || item == nullptr)
        return;
    // Filled under the lock and released after it, as in RemoveChildAt.
    CExtendDataArray removed;
    {
        std::lock_guard lock(section->m_lock);
        auto &children = section->m_children;
        // Removes every entry of the item and keeps the order of the others: A, X, B, X becomes A,
        // B with both X at the end, from where they move to removed.
        auto end = std::stable_partition(children.begin(), children.end(),
                                         [item](const auto &child) { return child != item; });
        std::move(end, children.end(), std::back_inserter(removed));
        children.erase(end, children.end());
        NoteExtendDataShapeChange();
        if (!removed.empty() && item->m_parent == section)
            item->m_parent = nullptr;
    }
}

void CExtendData::CollectChildren(int id, CExtendDataArray &array)
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return;
    // Matches are appended with references of their own; what the array held before stays.
    std::lock_guard lock(section->m_lock);
    for (const auto &child : section->m_children)
    {
        if (child->m_id == id)
            array.push_back(child);
    }
}

void CExtendData::CollectAllChildren(CExtendDataArray &array)
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return;
    std::lock_guard lock(section->m_lock);
    array.insert(array.end(), section->m_children.begin(), section->m_children.end());
}

void CExtendData::GetChildren(int id, CExtendDataCollection &collection)
{
    collection.RemoveAll();
    // Gathered in a local array first, so that the collection is filled after the section's lock
    // is left.
    CExtendDataArray found;
    CollectChildren(id, found);
    for (const auto &item : found)
        collection.Add(item.Get());
}

void CExtendData::AdoptChildren(CExtendDataArray &array)
{
    CExtendDataSection *section = AsSection();
    CExtendDataArray items;
    // The caller's array is emptied in every case; if this item is no section, the references
    // taken from it are simply released.
    items.swap(array);
    if (section == nullptr)
        return;
    std::lock_guard lock(section->m_lock);
    for (auto &item : items)
    {
        // Unlike AddChild this sets no parent link. Entries skipped here are released after the
        // lock, because items was declared before it.
        if (item != nullptr && item != this)
            section->m_children.push_back(std::move(item));
    }
    NoteExtendDataShapeChange();
}

// Paths of ids.

CExtendData *CExtendData::FindItemByIdPath(std::span<const int> ids)
{
    ids = TrimPath(ids);
    if (ids.empty())
        return nullptr;
    if (ids.size() == 1)
        return FindChild(ids[0]);
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return nullptr;
    // The lock is held while the search goes down, so locks are taken from parent to child.
    std::lock_guard lock(section->m_lock);
    for (const auto &child : section->m_children)
    {
        if (child->m_id != ids[0])
            continue;
        // Ids may repeat, so a dead end moves on to the next match: for path {1, 2} and two
        // sections with id 1, a 2 that only the second one holds is still found. The result
        // carries the reference added by FindChild.
        if (CExtendData *found = child->FindItemByIdPath(ids.subspan(1)))
            return found;
    }
    return nullptr;
}

int CExtendData::GetIntByIdPath(int &value, std::span<const int> ids)
{
    // Adopts the reference that the lookup added, so it is released on return. Here -1 means that
    // the path leads to no item; otherwise the getter's own answer is passed on.
    auto found = AdoptRef(FindItemByIdPath(ids));
    return found ? found->GetIntValue(value, 0) : -1;
}

int CExtendData::GetCharByIdPath(char &value, std::span<const int> ids)
{
    auto found = AdoptRef(FindItemByIdPath(ids));
    return found ? found->GetCharValue(value, 0) : -1;
}

int CExtendData::GetCharAsIntByIdPath(int &value, std::span<const int> ids)
{
    auto found = AdoptRef(FindItemByIdPath(ids));
    return found ? found->GetCharValueAsInt(value, 0) : -1;
}

int CExtendData::GetStringByIdPath(std::string &text, std::span<const int> ids)
{
    // Cleared first, so a missing item leaves an empty text rather than the earlier one.
    text.clear();
    auto found = AdoptRef(FindItemByIdPath(ids));
    return found ? found->GetText(text, std::string()) : -1;
}

int CExtendData::GetObjectByIdPath(CBase *&object, std::span<const int> ids)
{
    auto found = AdoptRef(FindItemByIdPath(ids));
    return found ? found->GetObjectValue(object, nullptr) : -1;
}

int CExtendData::GetRefByIdPath(CExtendDataRef &holder, std::span<const int> ids)
{
    auto found = AdoptRef(FindItemByIdPath(ids));
    // Attached even when nothing was found, so the holder does not go on showing an item from an
    // earlier call.
    holder.Attach(found.Get());
    return found ? 0 : -1;
}

void CExtendData::CollectByIdPath(CExtendDataArray &array, std::span<const int> ids)
{
    ids = TrimPath(ids);
    if (ids.empty())
        return;
    if (ids.size() == 1)
    {
        CollectChildren(ids[0], array);
        return;
    }
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return;
    std::lock_guard lock(section->m_lock);
    // Follows every child that matches, not just the first: if two sections with id 1 hold one and
    // two items with id 2, the path {1, 2} appends three.
    for (const auto &child : section->m_children)
    {
        if (child->m_id == ids[0] && child->AsSection() != nullptr)
            child->CollectByIdPath(array, ids.subspan(1));
    }
}

void CExtendData::GetChildrenByIdPath(CExtendDataCollection &collection, std::span<const int> ids)
{
    collection.RemoveAll();
    CExtendDataArray found;
    CollectByIdPath(found, ids);
    for (const auto &item : found)
        collection.Add(item.Get());
}

namespace
{
std::vector<int> JoinPath(int id, std::span<const int> list)
{
    // JoinPath(4, {7, -1, 9}) gives {4, 7}. An id of -1 stands at the front and makes the later
    // trimming leave an empty path, which matches nothing.
    std::vector<int> path{id};
    list = TrimPath(list);
    path.insert(path.end(), list.begin(), list.end());
    return path;
}
} // namespace

CExtendData *CExtendData::FindItemByIdList(int id, std::span<const int> list)
{
    // The joined vector is a temporary that lives until the call has returned, which is as long as
    // the span over it is used.
    return FindItemByIdPath(JoinPath(id, list));
}

void CExtendData::CollectByIdList(CExtendDataArray &array, int id, std::span<const int> list)
{
    CollectByIdPath(array, JoinPath(id, list));
}

// The walk.

namespace
{
// Visits the section, then its children in order, each sub-section walked the same way under its own lock
// (parents are always locked before their children, as the path lookups do).
void Walk(CExtendDataSection *section, CExtendData::Visitor visitor, void *context, int &continueFlag)
{
    // Held for the whole visit, while GetChildCount and GetChildAt take it again on the same
    // thread, so the lock has to allow re-entry.
    std::lock_guard lock(section->GetLock());
    visitor(section, context, continueFlag);
    if (continueFlag == 0)
        return;
    // Read once. If the visitor removes children, GetChildAt answers null beyond the new end and
    // the loop stops.
    const int count = section->GetChildCount();
    for (int i = 0; i < count && continueFlag != 0; ++i)
    {
        // The reference keeps the child alive even if the visitor takes it out of the list.
        auto child = AdoptRef(section->GetChildAt(i));
        if (!child)
            break;
        // The same flag is passed down by reference, so a visitor that sets it to 0 deep inside
        // also ends the loops of the sections above.
        if (CExtendDataSection *subSection = child->AsSection())
            Walk(subSection, visitor, context, continueFlag);
        else
            visitor(child.Get(), context, continueFlag);
    }
}
} // namespace

void CExtendData::Traverse(Visitor visitor, void *context)
{
    if (visitor == nullptr)
        return;
    // The visitor is called at least once, even for a simple item or an empty section.
    int continueFlag = 1;
    if (CExtendDataSection *section = AsSection())
        Walk(section, visitor, context, continueFlag);
    else
        visitor(this, context, continueFlag);
}

RefPtr<CExtendData> NewExtendDataSection(int id)
{
    // The caller receives the only reference; the section belongs to no parent yet.
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}
