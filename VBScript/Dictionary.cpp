/*
 * Implements two objects a script can use: a dictionary that keeps its keys in the order they were
 * added, and a read-only list with a count and zero-based items. The dictionary stores entries in
 * a vector and finds them through a hash map from a key's text form to its position, so a change
 * has to keep both in step with the live count. A caller turns a member name into a number with
 * FindMember and hands that number to Invoke, which does the work. Both classes are local here and
 * are created through the two functions at the end.
 */
#include "VBScript/Convert.h"
#include "VBScript/Errors.h"
#include "VBScript/StandardObjects.h"

#include <cstring>
#include <unordered_map>

namespace vbs
{

namespace
{
enum Member
{
    mItem = 1,
    mAdd,
    mExists,
    mKeys,
    mItems,
    mRemove,
    mRemoveAll,
    mCount,
    mCompareMode,
    mKey,
};

// Each live entry in m_entries has one record in m_index holding its position, and m_count is the
// number of live entries. Removed entries stay as blank slots until Compact runs, so
// m_entries.size() can exceed m_count and loops over the vector must test alive.
class Dictionary : public Object
{
public:
    std::u16string ClassName() const override { return u"Dictionary"; }

    // The table is lower-case and the lookup exact, so the name has to be lower-cased before it
    // gets here.
    int FindMember(std::u16string_view name) override
    {
        static const std::unordered_map<std::u16string_view, int> members = {
            {u"item", mItem},   {u"add", mAdd},       {u"exists", mExists},       {u"keys", mKeys},
            {u"items", mItems}, {u"remove", mRemove}, {u"removeall", mRemoveAll}, {u"count", mCount},
            {u"comparemode", mCompareMode}, {u"key", mKey}};
        auto found = members.find(name);
        return found == members.end() ? kNoMember : found->second;
    }

    bool Enumerate(std::vector<Value> &items) override
    {
        for (const Entry &e : m_entries)
            if (e.alive)
                items.push_back(e.key);
        return true;
    }

    Value Invoke(int member, int kind, std::span<Value> args) override
    {
        if (member == kDefaultMember)
            member = mItem;
        // Items released by a change are destroyed when the dictionary is consistent again.
        DeferReleases defer;
        bool assign = kind & (kLet | kSet);
        // Demands an exact count. An assigned value travels as the last argument, so Item takes
        // one argument to read and two to write.
        auto need = [&](std::size_t n) {
            if (args.size() != n)
                Throw(err::WrongArguments);
        };
        switch (member)
        {
        case mItem: {
            if (assign)
            {
                need(2);
                Value value = args[1].Deref();
                std::size_t at = Find(args[0]);
                if (at == kNone)
                    Insert(args[0], std::move(value));
                else
                    m_entries[at].item = std::move(value);
                return Value();
            }
            need(1);
            std::size_t at = Find(args[0]);
            if (at == kNone)
            {
                // Reading a missing key adds it, as the language's dictionary does.
                Insert(args[0], Value());
                return Value();
            }
            return m_entries[at].item;
        }
        case mAdd:
            need(2);
            if (Find(args[0]) != kNone)
                Throw(err::KeyExists);
            Insert(args[0], args[1].Deref());
            return Value();
        case mExists:
            need(1);
            return Value::Boolean(Find(args[0]) != kNone);
        case mKeys:
        case mItems: {
            std::vector<Value> out;
            out.reserve(m_count);
            for (const Entry &e : m_entries)
                if (e.alive)
                    out.push_back(member == mKeys ? e.key : e.item);
            return ArrayOf(std::move(out));
        }
        case mRemove: {
            need(1);
            std::size_t at = Find(args[0]);
            if (at == kNone)
                Throw(err::ElementNotFound);
            std::u16string hash = HashKey(args[0]);
            GiveBack(kEntryBytes + hash.size() * 2);
            m_index.erase(hash);
            // Blanked instead of erased from the vector: erasing would shift the later entries and
            // make their positions in m_index wrong.
            m_entries[at] = Entry();
            --m_count;
            // Compacts only above 32 slots and once fewer than half are live. With 40 slots, 20
            // live entries change nothing (20 < 20 is false); the next removal leaves 19 and
            // compacts.
            if (m_entries.size() > 32 && m_count < m_entries.size() / 2)
                Compact();
            return Value();
        }
        case mRemoveAll:
            // The amounts are worked out from the hashes, so this must come before m_index is
            // cleared.
            for (const auto &[hash, at] : m_index)
                GiveBack(kEntryBytes + hash.size() * 2);
            m_entries.clear();
            m_index.clear();
            m_count = 0;
            return Value();
        case mCount:
            return Value::Long(static_cast<std::int32_t>(m_count));
        case mCompareMode:
            if (assign)
            {
                // String hashes depend on the mode; changing it with keys present would leave
                // index records that Find no longer matches.
                if (m_count)
                    Throw(err::InvalidCall);
                int mode = ToLong(args.back());
                if (mode < 0 || mode > 2)
                    Throw(err::InvalidCall);
                // Modes 1 and 2 both turn text mode on, and both read back as 1.
                m_textMode = mode != 0;
                return Value();
            }
            return Value::Long(m_textMode ? 1 : 0);
        case mKey: {
            if (!assign || args.size() != 2)
                Throw(err::WrongArguments);
            std::size_t at = Find(args[0]);
            if (at == kNone)
                Throw(err::ElementNotFound);
            // Both lookups come before the first change, so a refused rename leaves entry and
            // index as they were. After that only the index record moves; the entry keeps its item
            // and its place in the order.
            if (Find(args[1]) != kNone)
                Throw(err::KeyExists);
            m_index.erase(HashKey(args[0]));
            m_entries[at].key = StoredKey(args[1]);
            m_index[HashKey(args[1])] = at;
            return Value();
        }
        default:
            Throw(err::NoSuchMember);
        }
    }

protected:
    void DropReferences() override
    {
        // The entries move to a local first, so whatever their destruction sets off at the end of
        // the function finds a dictionary that is already empty.
        std::vector<Entry> held = std::move(m_entries);
        m_entries.clear();
        m_index.clear();
        m_count = 0;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Entry
    {
        Value key;
        Value item;
        bool alive = false;
    };

    // Strips the reference, so the entry holds the key's value and not a link to the script's
    // variable.
    static Value StoredKey(const Value &key)
    {
        const Value &plain = key.Deref();
        if (plain.IsArray())
            Throw(err::TypeMismatch);
        return plain;
    }

    // Keys of different types stay apart ("1" and 1 are two keys); numbers of any type with the same
    // value are one key.
    std::u16string HashKey(const Value &input) const
    {
        const Value &key = input.Deref();
        std::u16string hash;
        // A prefix letter keeps kinds of key apart. The string "1" becomes s1, while a Long 1 and
        // a Double 1.0 both become n followed by the bytes of the double 1.0. Empty and 0 are two
        // keys.
        switch (key.Type())
        {
        case vtString:
            hash = u"s";
            hash += m_textMode ? Lower(key.Text()) : std::u16string(key.Text());
            return hash;
        case vtObject: {
            hash = u"o";
            // Objects are keyed by identity: the address goes into the hash, and no default
            // property is read.
            std::uintptr_t p = reinterpret_cast<std::uintptr_t>(key.AsObject());
            hash.append(reinterpret_cast<const char16_t *>(&p), sizeof p / sizeof(char16_t));
            return hash;
        }
        case vtEmpty:
            return u"e";
        case vtNull:
            return u"z";
        case vtArray:
            Throw(err::TypeMismatch);
        // Has its own prefix, so a date and a number with the same double value are two keys.
        case vtDate: {
            double d = key.AsReal();
            hash = u"d";
            hash.append(reinterpret_cast<const char16_t *>(&d), sizeof d / sizeof(char16_t));
            return hash;
        }
        default: {
            double d = ToDouble(key);
            hash = u"n";
            hash.append(reinterpret_cast<const char16_t *>(&d), sizeof d / sizeof(char16_t));
            return hash;
        }
        }
    }

    std::size_t Find(const Value &key) const
    {
        auto found = m_index.find(HashKey(key));
        return found == m_index.end() ? kNone : found->second;
    }

    // The fixed part of what an entry is charged; the hash adds two bytes per character, so key
    // "ab" (hash sab) adds 6. Insert, Remove and RemoveAll share this formula and must change
    // together.
    static constexpr std::size_t kEntryBytes = sizeof(Entry) + 64;

    // Callers run Find first. Inserting a key that is present would redirect its index record and
    // strand the old entry as a second live one.
    void Insert(const Value &key, Value item)
    {
        std::u16string hash = HashKey(key);
        ChargeMore(kEntryBytes + hash.size() * 2);
        m_index[std::move(hash)] = m_entries.size();
        m_entries.push_back({StoredKey(key), std::move(item), true});
        ++m_count;
    }

    void Compact()
    {
        std::vector<Entry> kept;
        kept.reserve(m_count);
        m_index.clear();
        for (Entry &e : m_entries)
            if (e.alive)
            {
                // Hashed before the entry is moved from; kept.size() is the position it is about
                // to take.
                m_index[HashKey(e.key)] = kept.size();
                kept.push_back(std::move(e));
            }
        m_entries = std::move(kept);
    }

    std::vector<Entry> m_entries;
    std::unordered_map<std::u16string, std::size_t> m_index;
    std::size_t m_count = 0;
    bool m_textMode = false;
};

// A fixed list: assignments are refused, and a member number other than 1 is handled as an item
// lookup.
class Collection : public Object
{
public:
    Collection(std::u16string name, std::vector<Value> items) : m_name(std::move(name)), m_items(std::move(items))
    {
        ChargeMore(m_items.size() * sizeof(Value));
    }
    std::u16string ClassName() const override { return m_name; }
    int FindMember(std::u16string_view name) override
    {
        if (name == u"count")
            return 1;
        if (name == u"item")
            return 2;
        return kNoMember;
    }
    bool Enumerate(std::vector<Value> &items) override
    {
        items = m_items;
        return true;
    }
    Value Invoke(int member, int kind, std::span<Value> args) override
    {
        if (kind & (kLet | kSet))
            Throw(err::IllegalAssignment);
        if (member == 1)
            return Value::Long(static_cast<std::int32_t>(m_items.size()));
        if (args.size() != 1)
            Throw(err::WrongArguments);
        std::int32_t i = ToLong(args[0]);
        // Zero-based: with three items, 0 to 2 are valid and 3 fails.
        if (i < 0 || i >= static_cast<std::int32_t>(m_items.size()))
            Throw(err::InvalidCall);
        return m_items[i];
    }

protected:
    void DropReferences() override
    {
        std::vector<Value> held = std::move(m_items);
        m_items.clear();
    }

private:
    std::u16string m_name;
    std::vector<Value> m_items;
};
} // namespace

Object *NewDictionary()
{
    return new Dictionary();
}

Object *NewCollection(std::u16string className, std::vector<Value> items)
{
    return new Collection(std::move(className), std::move(items));
}

} // namespace vbs
