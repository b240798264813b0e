/*
 * Keeps the storage behind script values: reference counts for texts, arrays and objects, and the
 * memory charged for them. When the last reference to an object or array goes, it is destroyed at
 * once, but those that die meanwhile wait in per-thread queues that DestroyQueued empties in a
 * loop, so a long chain does not deepen the stack. Objects are also linked into the budget that
 * was current when they were made, which lets BreakCycles find those that only hold each other.
 */
#include "VBScript/Value.h"

#include "VBScript/Errors.h"

#include <algorithm>

namespace vbs
{

namespace
{
thread_local MemoryBudget *currentBudget = nullptr;
thread_local int destroying = 0;
thread_local std::vector<Object *> pendingObjects;
thread_local std::vector<Array *> pendingArrays;

template <typename Destroy> void Destroying(Destroy destroy)
{
    ++destroying;
    destroy();
    // Runs before the count drops, so whatever dies here joins the queue. If A holds B and B holds
    // C, deleting A queues B, and deleting B queues C, both handled by the same loop.
    DestroyQueued();
    --destroying;
}

void DestroyArray(Array *array)
{
    if (destroying)
    {
        pendingArrays.push_back(array);
        return;
    }
    Destroying([array] { delete array; });
}

void Charge(std::size_t bytes)
{
    if (currentBudget)
        currentBudget->Charge(bytes);
}

void Uncharge(std::size_t bytes)
{
    if (currentBudget)
        currentBudget->Release(bytes);
}
} // namespace

void DestroyQueued()
{
    while (!pendingObjects.empty() || !pendingArrays.empty())
    {
        if (!pendingArrays.empty())
        {
            Array *array = pendingArrays.back();
            pendingArrays.pop_back();
            delete array;
        }
        else
        {
            Object *object = pendingObjects.back();
            pendingObjects.pop_back();
            object->LastReleased();
        }
    }
}

Object::Object() : m_budget(currentBudget)
{
    // Charged before linking: if this throws, the destructor does not run, so the list must not
    // hold the object yet.
    ChargeMore(64);
    if (m_budget)
    {
        m_next = m_budget->m_objects;
        if (m_next)
            m_next->m_previous = this;
        m_budget->m_objects = this;
        ++m_budget->m_objectCount;
    }
}

Object::~Object()
{
    if (!m_budget)
        return;
    m_budget->Release(m_charged);
    if (m_previous)
        m_previous->m_next = m_next;
    else
        m_budget->m_objects = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    --m_budget->m_objectCount;
}

MemoryBudget::~MemoryBudget()
{
    // Objects that outlive the engine (held by its host) no longer report to it.
    for (Object *o = m_objects; o; o = o->m_next)
        o->m_budget = nullptr;
}

// Two objects that hold only each other have a count of 1 each: AddRef makes it 2, DropReferences
// brings it back to 1, and the final Release destroys both. Rounds repeat while the number of
// objects falls, since one round may free what kept others alive.
void MemoryBudget::BreakCycles()
{
    while (m_objectCount)
    {
        std::vector<Object *> live;
        for (Object *o = m_objects; o; o = o->m_next)
            live.push_back(o);
        // Held here, none can go before all have dropped what they hold.
        for (Object *o : live)
            o->AddRef();
        {
            DeferReleases defer;
            for (Object *o : live)
                o->DropReferences();
        }
        for (Object *o : live)
            o->Release();
        if (m_objectCount >= live.size())
            return;
    }
}

void Object::ChargeMore(std::size_t bytes)
{
    if (!m_budget)
        return;
    m_budget->Charge(bytes);
    m_charged += bytes;
}

void Object::GiveBack(std::size_t bytes)
{
    // Capped at what is still charged, so that this call and the destructor together return no
    // more than was taken.
    bytes = std::min(bytes, m_charged);
    if (m_budget)
        m_budget->Release(bytes);
    m_charged -= bytes;
}

DeferReleases::DeferReleases()
{
    ++destroying;
}

DeferReleases::~DeferReleases()
{
    // Only the outermost one empties the queue, and does so while the count is still 1, so that
    // new deaths are queued too.
    if (destroying == 1)
        DestroyQueued();
    --destroying;
}

void Object::ReleaseLast(Object *object)
{
    if (destroying)
    {
        pendingObjects.push_back(object);
        return;
    }
    Destroying([object] { object->LastReleased(); });
}

void MemoryBudget::Charge(std::size_t bytes)
{
    if (m_used + bytes > m_limit)
        Throw(err::OutOfMemory);
    m_used += bytes;
}

void MemoryBudget::Check(std::size_t bytes) const
{
    if (m_used + bytes > m_limit)
        Throw(err::OutOfMemory);
}

MemoryBudget *MemoryBudget::Current()
{
    return currentBudget;
}

void MemoryBudget::SetCurrent(MemoryBudget *budget)
{
    currentBudget = budget;
}

String::String(std::u16string value) : text(std::move(value))
{
    // The destructor works out the same sum from the text again, so its length must not change in
    // between.
    Charge(text.size() * 2 + sizeof(String));
}

String::~String()
{
    Uncharge(text.size() * 2 + sizeof(String));
}

Array::Array(std::vector<Bound> bounds_) : bounds(std::move(bounds_))
{
    // No bounds means no items. Otherwise the counts are multiplied: 3 and 4 give 12, and a count
    // of 0 gives an empty array. Testing after each factor keeps the product within 64 bits.
    std::size_t total = bounds.empty() ? 0 : 1;
    for (const Bound &bound : bounds)
    {
        if (bound.count < 0)
            Throw(err::SubscriptOutOfRange);
        total *= static_cast<std::size_t>(bound.count);
        if (total > (std::size_t(1) << 31))
            Throw(err::OutOfMemory);
    }
    charged = total * sizeof(Value) + sizeof(Array);
    // Charged before the items are allocated, so an array over the limit fails without taking the
    // memory.
    Charge(charged);
    items.resize(total);
}

Array::~Array()
{
    Uncharge(charged);
}

bool Value::IsNumericType() const
{
    switch (m_type)
    {
    case vtInteger:
    case vtLong:
    case vtSingle:
    case vtDouble:
    case vtCurrency:
    case vtByte:
        return true;
    default:
        return false;
    }
}

Value Value::Currency(std::int64_t scaled)
{
    Value value;
    value.m_type = vtCurrency;
    value.m_i64 = scaled;
    return value;
}

Value Value::Text(std::u16string text)
{
    Value value;
    value.m_type = vtString;
    // An empty text is stored as a null pointer, so code that uses m_string has to allow for null.
    value.m_string = text.empty() ? nullptr : new String(std::move(text));
    return value;
}

Value Value::FromString(String *shared)
{
    Value value;
    value.m_type = vtString;
    value.m_string = shared;
    if (shared)
        ++shared->refs;
    return value;
}

Value Value::FromObject(Object *object)
{
    if (object)
        object->AddRef();
    return AdoptObject(object);
}

Value Value::AdoptObject(Object *object)
{
    Value value;
    value.m_type = vtObject;
    value.m_object = object;
    return value;
}

Value Value::FromArray(Array *array)
{
    ++array->refs;
    return AdoptArray(array);
}

Value Value::AdoptArray(Array *array)
{
    Value value;
    value.m_type = vtArray;
    value.m_array = array;
    return value;
}

Value Value::Reference(Value *target)
{
    Value value;
    value.m_type = vtReference;
    value.m_reference = target;
    return value;
}

Value Value::FromProcedure(Procedure *procedure)
{
    Value value;
    value.m_type = vtProcedure;
    value.m_procedure = procedure;
    return value;
}

void Value::AddRefCounted() const
{
    switch (m_type)
    {
    case vtString:
        if (m_string)
            ++m_string->refs;
        break;
    case vtObject:
        if (m_object)
            m_object->AddRef();
        break;
    case vtArray:
        ++m_array->refs;
        break;
    default:
        break;
    }
}

void Value::DropRefCounted()
{
    // This value may live inside what the release frees: it is Empty before anything is released.
    VarType type = m_type;
    m_type = vtEmpty;
    switch (type)
    {
    case vtString:
        if (m_string && --m_string->refs == 0)
            delete m_string;
        break;
    case vtObject:
        if (m_object)
            m_object->Release();
        break;
    case vtArray:
        // An array with locks stays although no value holds it; UnlockArray destroys it when the
        // last lock goes.
        if (--m_array->refs == 0 && m_array->locks == 0)
            DestroyArray(m_array);
        break;
    default:
        break;
    }
}

void UnlockArray(Array *array)
{
    if (--array->locks == 0 && array->refs == 0)
        DestroyArray(array);
}

Array *NewArray(const std::vector<std::int32_t> &upperBounds)
{
    std::vector<Array::Bound> bounds;
    for (std::int32_t upper : upperBounds)
    {
        // An upper bound of -1 gives a count of 0, an empty array; INT32_MAX is refused because
        // adding 1 would overflow.
        if (upper < -1)
            Throw(err::SubscriptOutOfRange);
        if (upper == INT32_MAX)
            Throw(err::OutOfMemory);
        bounds.push_back({0, upper + 1});
    }
    return new Array(std::move(bounds));
}

Array *CloneArray(const Array &source)
{
    // Nested arrays are shared: every change to an array copies it first when someone else holds it.
    Array *copy = new Array(source.bounds);
    for (std::size_t i = 0; i < source.items.size(); ++i)
        copy->items[i] = source.items[i];
    return copy;
}

Array &OwnArray(Value &variable)
{
    Array *array = variable.AsArray();
    // With one reference the array is changed in place. Otherwise the variable gets a clone and
    // the other holders keep the old array; the fixed mark is carried over by hand because
    // CloneArray leaves it false.
    if (array->refs > 1)
    {
        bool fixed = array->fixed;
        variable = Value::AdoptArray(CloneArray(*array));
        array = variable.AsArray();
        array->fixed = fixed;
    }
    return *array;
}

Value ArrayOf(std::vector<Value> items)
{
    // An empty vector gives an upper bound of -1, which NewArray accepts as an array without
    // items.
    Array *array = NewArray({static_cast<std::int32_t>(items.size()) - 1});
    for (std::size_t i = 0; i < items.size(); ++i)
        array->items[i] = std::move(items[i]);
    return Value::AdoptArray(array);
}

} // namespace vbs

namespace vbs
{

bool Object::Enumerate(std::vector<Value> &)
{
    return false;
}

} // namespace vbs
