#pragma once

// RefPtr<T>: holds one reference to a framework object (CBase, CRefObject, or anything else with
// AddRef and Release) and gives it back when it goes out of scope or is pointed elsewhere.
//
// Which calls give the caller a reference, and so are taken with AdoptRef:
//   - `new`: every framework object starts with a count of one, owned by whoever made it;
//   - QueryInterface, ComponentRegistry::Create and every component factory;
//   - CBase::GetObjectProperty and GetObjectByPath;
//   - CExtendData::FindChild / FindItem, FindItemByIdPath / ByPath / ByIdList, GetChildAt and Clone;
//   - the Collect... calls, which fill a CExtendDataArray (its entries are RefPtrs already).
// Every other call that answers an object lends it: the answer stays valid while its owner holds it
// (GetAt, GetItem, GetObject, GetAttachedObject, GetGeneralSection, AddSection, AddEmptyItem, the Add...Item
// adders, GetObjectValue, DynamicCast, HandleTable lookups). Take such an object with KeepRef when it must
// outlive its owner's hold.

#include <cstddef>
#include <type_traits>
#include <utility>

template <typename T> class RefPtr
{
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(const RefPtr &other) : m_object(other.m_object) { Retain(); }
    RefPtr(RefPtr &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <typename U>
    requires std::is_convertible_v<U *, T *> RefPtr(const RefPtr<U> &other) : m_object(other.Get()) { Retain(); }
    template <typename U>
    requires std::is_convertible_v<U *, T *> RefPtr(RefPtr<U> &&other)
    noexcept : m_object(other.Detach()) {}
    ~RefPtr() { Drop(); }

    RefPtr &operator=(RefPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    // Takes over the reference a call handed to its caller; no reference is added.
    static RefPtr Adopt(T *object)
    {
        RefPtr held;
        held.m_object = object;
        return held;
    }
    // Adds a reference of its own to an object that someone else holds.
    static RefPtr Keep(T *object)
    {
        RefPtr held;
        held.m_object = object;
        held.Retain();
        return held;
    }

    T *Get() const { return m_object; }
    T *operator->() const { return m_object; }
    T &operator*() const { return *m_object; }
    // Lends the object to calls that take a plain pointer, as a COM smart pointer does. Not from a
    // temporary: its reference would be gone before the pointer is used.
    operator T *() const & { return m_object; }
    operator T *() const && = delete;

    // Gives the held reference to the caller (for calls that hand their caller a reference).
    [[nodiscard]] T *Detach() { return std::exchange(m_object, nullptr); }
    void Reset() { RefPtr().Swap(*this); }
    void Swap(RefPtr &other) noexcept { std::swap(m_object, other.m_object); }

private:
    void Retain()
    {
        if (m_object != nullptr)
            m_object->AddRef();
    }
    void Drop()
    {
        if (T *object = std::exchange(m_object, nullptr))
            object->Release();
    }

    T *m_object = nullptr;
};

template <typename T> RefPtr<T> AdoptRef(T *object)
{
    return RefPtr<T>::Adopt(object);
}

template <typename T> RefPtr<T> KeepRef(T *object)
{
    return RefPtr<T>::Keep(object);
}

// A new framework object, its first reference held.
template <typename T, typename... Arguments> RefPtr<T> MakeRef(Arguments &&...arguments)
{
    return RefPtr<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}
