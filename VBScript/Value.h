#pragma once

// The script's one value type: a tagged 16-byte cell. Texts, arrays and objects are shared through
// intrusive reference counts, so copying a value is cheap; arrays are copied when a script assigns them.

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vbs
{

// The type numbers VarType answers.
enum VarType : std::uint16_t
{
    vtEmpty = 0,
    vtNull = 1,
    vtInteger = 2,
    vtLong = 3,
    vtSingle = 4,
    vtDouble = 5,
    vtCurrency = 6,
    vtDate = 7,
    vtString = 8,
    vtObject = 9,
    vtError = 10,
    vtBoolean = 11,
    vtVariant = 12,
    vtByte = 17,
    vtArray = 8192,
    // Internal kinds that never reach a script as values of their own.
    vtReference = 0x4000, // points at a variable (by-reference argument)
    vtProcedure = 0x4001, // a script Sub or Function held in a global name
    vtMissing = 0x4002,   // an omitted optional argument
};

class Object;
struct Procedure;

// Memory that scripts hold (texts, arrays, objects) is charged to the budget of the running engine,
// which also knows the objects made under it, so that the engine can break their cycles at the end.
class MemoryBudget
{
public:
    explicit MemoryBudget(std::size_t limit) : m_limit(limit) {}
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;
    void SetLimit(std::size_t limit) { m_limit = limit; }
    void Charge(std::size_t bytes);
    // Throws, as Charge does, when that much more would not fit; charges nothing.
    void Check(std::size_t bytes) const;
    void Release(std::size_t bytes) { m_used = bytes > m_used ? 0 : m_used - bytes; }
    std::size_t Used() const { return m_used; }
    // Drops what the objects made under this budget hold, so that those held only by each other go,
    // without their Class_Terminate. Objects that others outside still hold stay.
    void BreakCycles();

    static MemoryBudget *Current();
    static void SetCurrent(MemoryBudget *budget);

private:
    friend class Object;
    std::size_t m_limit;
    std::size_t m_used = 0;
    Object *m_objects = nullptr; // the newest; linked through Object::m_next
    std::size_t m_objectCount = 0;
};

struct String
{
    explicit String(std::u16string value);
    ~String();
    String(const String &) = delete;
    String &operator=(const String &) = delete;
    std::int32_t refs = 1;
    std::u16string text;
};

class Value;

struct Array
{
    struct Bound
    {
        std::int32_t lower;
        std::int32_t count;
    };
    Array(std::vector<Bound> bounds);
    ~Array();
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;
    std::int32_t refs = 1;
    std::vector<Bound> bounds;
    std::vector<Value> items;
    bool fixed = false; // declared with a size: ReDim and Erase cannot resize it
    // References into its items are held (an element passed by reference): it keeps its size, and
    // lives until the last lock goes even when no variable holds it any more.
    std::int32_t locks = 0;
    std::size_t charged = 0;
};

void UnlockArray(Array *array);

// Destroys the objects and arrays queued while others were being destroyed.
void DestroyQueued();

// While one lives, objects and arrays whose last reference goes wait, and are destroyed (running
// Class_Terminate) when the outermost one ends: a container changes its insides first, then lets
// script code run.
class DeferReleases
{
public:
    DeferReleases();
    ~DeferReleases();
    DeferReleases(const DeferReleases &) = delete;
    DeferReleases &operator=(const DeferReleases &) = delete;
};

// Objects count their own references; the last Release deletes them (a script class runs its
// Class_Terminate first).
class Object
{
public:
    // Kinds of member call; a Let or Set passes the assigned value as the last argument.
    enum CallKind : int
    {
        kMethod = 1,
        kGet = 2,
        kLet = 4,
        kSet = 8,
    };
    static constexpr int kDefaultMember = 0;
    static constexpr int kNoMember = -1;

    // Objects made while a script runs count against its memory limit.
    Object();
    virtual ~Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    // The name TypeName answers.
    virtual std::u16string ClassName() const = 0;
    // The id of a member, given its name in lower case; kNoMember when there is none.
    virtual int FindMember(std::u16string_view lowerName) = 0;
    // Runs a member. Arguments may be references to the caller's variables.
    virtual Value Invoke(int member, int kind, std::span<Value> arguments) = 0;
    // The items For Each walks; false when the object is no collection.
    virtual bool Enumerate(std::vector<Value> &items);

    void AddRef() { ++m_refs; }
    void Release()
    {
        if (--m_refs == 0)
            ReleaseLast(this);
    }
    std::int32_t RefCount() const { return m_refs; }

protected:
    virtual void LastReleased() { delete this; }
    // Lets go of the values the object holds; called for objects left over when the engine ends.
    virtual void DropReferences() {}
    // Memory the object holds beyond its own, charged to the script that made it; negative gives back.
    void ChargeMore(std::size_t bytes);
    void GiveBack(std::size_t bytes);

private:
    // Objects and arrays that die while another one is being destroyed wait in a queue, so that a long
    // chain of them never nests destructors deeply.
    static void ReleaseLast(Object *object);
    friend void DestroyQueued();

private:
    std::int32_t m_refs = 1;
    MemoryBudget *m_budget;
    std::size_t m_charged = 0;
    Object *m_previous = nullptr, *m_next = nullptr;
    friend class MemoryBudget;
};

class Value
{
public:
    Value() : m_type(vtEmpty) { m_i64 = 0; }
    Value(const Value &other) : m_type(other.m_type) { m_i64 = other.m_i64; AddRef(); }
    Value(Value &&other) noexcept : m_type(other.m_type)
    {
        m_i64 = other.m_i64;
        other.m_type = vtEmpty;
    }
    // The new value is in place before the old one is released: releasing may run a script's
    // Class_Terminate, which may change or free the container this value lives in.
    [[gnu::always_inline]] Value &operator=(const Value &other)
    {
        if (this != &other)
        {
            other.AddRef();
            Value old(std::move(*this));
            m_type = other.m_type;
            m_i64 = other.m_i64;
        }
        return *this;
    }
    [[gnu::always_inline]] Value &operator=(Value &&other) noexcept
    {
        if (this != &other)
        {
            Value old(std::move(*this));
            m_type = other.m_type;
            m_i64 = other.m_i64;
            other.m_type = vtEmpty;
        }
        return *this;
    }
    // Back to Empty, releasing what the value held.
    [[gnu::always_inline]] void Clear()
    {
        if (Counted())
        {
            Value old(std::move(*this));
        }
        m_type = vtEmpty;
    }
    ~Value() { DropRef(); }
    // Fills a slot known to hold nothing counted (the free part of the interpreter's stack): the old
    // contents need no release.
    [[gnu::always_inline]] void FillFree(Value &&other)
    {
        m_type = other.m_type;
        m_i64 = other.m_i64;
        other.m_type = vtEmpty;
    }
    [[gnu::always_inline]] void FillFree(const Value &other)
    {
        other.AddRef();
        m_type = other.m_type;
        m_i64 = other.m_i64;
    }
    void Swap(Value &other) noexcept
    {
        std::swap(m_type, other.m_type);
        std::swap(m_i64, other.m_i64);
    }

    static Value Integer(std::int16_t v) { return Value(vtInteger, v); }
    static Value Long(std::int32_t v) { return Value(vtLong, v); }
    static Value Byte(std::uint8_t v) { return Value(vtByte, v); }
    static Value Boolean(bool v) { return Value(vtBoolean, v ? -1 : 0); }
    static Value Error(std::int32_t v) { return Value(vtError, v); }
    static Value Double(double v) { return Real(vtDouble, v); }
    static Value Single(float v) { return Real(vtSingle, v); }
    static Value Date(double v) { return Real(vtDate, v); }
    static Value Currency(std::int64_t scaled);
    static Value Null() { return Value(vtNull, 0); }
    static Value Missing() { return Value(vtMissing, 0); }
    static Value Text(std::u16string text);
    static Value Text(std::u16string_view text) { return Text(std::u16string(text)); }
    static Value Text(const char16_t *text) { return Text(std::u16string(text)); }
    static Value FromString(String *shared); // adds a reference
    static Value FromObject(Object *object); // adds a reference; null is Nothing
    static Value AdoptObject(Object *object); // takes the caller's reference
    static Value Nothing() { return FromObject(nullptr); }
    static Value FromArray(Array *array); // adds a reference
    static Value AdoptArray(Array *array);
    static Value Reference(Value *target);
    static Value FromProcedure(Procedure *procedure);

    VarType Type() const { return m_type; }
    bool IsEmpty() const { return m_type == vtEmpty; }
    bool IsNull() const { return m_type == vtNull; }
    bool IsObject() const { return m_type == vtObject; }
    bool IsString() const { return m_type == vtString; }
    bool IsArray() const { return m_type == vtArray; }
    bool IsReference() const { return m_type == vtReference; }
    bool IsNumericType() const;

    std::int32_t AsInt() const { return m_i32; }
    double AsReal() const { return m_double; }
    std::int64_t AsCurrency() const { return m_i64; }
    bool AsBool() const { return m_i32 != 0; }
    std::u16string_view Text() const { return m_string ? std::u16string_view(m_string->text) : std::u16string_view(); }
    String *SharedString() const { return m_string; }
    Object *AsObject() const { return m_object; }
    Array *AsArray() const { return m_array; }
    Value *Target() const { return m_reference; }
    Procedure *AsProcedure() const { return m_procedure; }

    // Looks through a by-reference value.
    const Value &Deref() const { return m_type == vtReference ? *m_reference : *this; }
    Value &Deref() { return m_type == vtReference ? *m_reference : *this; }

private:
    // One 8-byte write (the low half is the 32-bit value): two smaller writes read back as one would
    // stall the processor on every integer the interpreter makes.
    Value(VarType type, std::int32_t v) : m_type(type)
    {
        static_assert(std::endian::native == std::endian::little);
        m_i64 = static_cast<std::int64_t>(static_cast<std::uint32_t>(v));
    }
    static Value Real(VarType type, double v)
    {
        Value value;
        value.m_type = type;
        value.m_double = v;
        return value;
    }
    bool Counted() const { return m_type == vtString || m_type == vtObject || m_type == vtArray; }
    void AddRef() const
    {
        if (Counted())
            AddRefCounted();
    }
    void DropRef()
    {
        if (Counted())
            DropRefCounted();
    }
    void AddRefCounted() const;
    void DropRefCounted();

    VarType m_type;
    union {
        std::int32_t m_i32;
        std::int64_t m_i64;
        double m_double;
        String *m_string;
        Object *m_object;
        Array *m_array;
        Value *m_reference;
        Procedure *m_procedure;
    };
};

// A new array with the given upper bounds (lower bound 0), items Empty.
Array *NewArray(const std::vector<std::int32_t> &upperBounds);
// A copy of the array's shape and values (texts, objects and nested arrays are shared).
Array *CloneArray(const Array &source);
// The variable's array, copied first when another holder shares it, so that it can be changed.
Array &OwnArray(Value &variable);
Value ArrayOf(std::vector<Value> items);

} // namespace vbs
