#include "VBScript/Value.h"

#include "VBScript/Errors.h"

namespace vbs
{

namespace
{
thread_local MemoryBudget *currentBudget = nullptr;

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
    Charge(text.size() * 2 + sizeof(String));
}

String::~String()
{
    Uncharge(text.size() * 2 + sizeof(String));
}

Array::Array(std::vector<Bound> bounds_) : bounds(std::move(bounds_))
{
    std::size_t total = 1;
    for (const Bound &bound : bounds)
    {
        if (bound.count < 0)
            Throw(err::SubscriptOutOfRange);
        total *= static_cast<std::size_t>(bound.count);
        if (total > (std::size_t(1) << 31))
            Throw(err::OutOfMemory);
    }
    charged = total * sizeof(Value) + sizeof(Array);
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

void Value::AddRef() const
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

void Value::DropRef()
{
    switch (m_type)
    {
    case vtString:
        if (m_string && --m_string->refs == 0)
            delete m_string;
        break;
    case vtObject:
        if (m_object)
        {
            Object *object = m_object;
            m_type = vtEmpty;
            object->Release();
        }
        break;
    case vtArray:
        if (--m_array->refs == 0)
            delete m_array;
        break;
    default:
        break;
    }
    m_type = vtEmpty;
}

Array *NewArray(const std::vector<std::int32_t> &upperBounds)
{
    std::vector<Array::Bound> bounds;
    for (std::int32_t upper : upperBounds)
    {
        if (upper < -1)
            Throw(err::SubscriptOutOfRange);
        bounds.push_back({0, upper + 1});
    }
    return new Array(std::move(bounds));
}

Array *CloneArray(const Array &source)
{
    Array *copy = new Array(source.bounds);
    for (std::size_t i = 0; i < source.items.size(); ++i)
    {
        const Value &item = source.items[i];
        if (item.IsArray())
            copy->items[i] = Value::AdoptArray(CloneArray(*item.AsArray()));
        else
            copy->items[i] = item;
    }
    return copy;
}

Value ArrayOf(std::vector<Value> items)
{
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
