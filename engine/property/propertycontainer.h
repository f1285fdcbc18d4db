// TPropertyContainer: the editable tree of named variants and named child containers, keyed by
// 32-bit hashed names (hashed containers) or by id-strings (text containers).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/property/symboltable.h"
#include "engine/property/variant.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/types.h"

typedef ulv::idstring<PropertyContainerIdStringTag, 1> TPropertyIdString;

/// Name hash of a hashed key: the key itself.
struct CFastHashFtor
{
    u32 operator()(u32 key) const { return key; }
};

/// Name hash of an id-string key: the lookup3 hash of its text.
struct CIDStringHash
{
    template <class TIdString>
    u32 operator()(const TIdString& key) const
    {
        return HashString(key.c_str());
    }
};

/// Key order and texts: hashed keys sort as unsigned numbers, text keys byte-wise by their text.
template <class TKey>
struct SPropertyKeyTraits
{
    static bool Less(const TKey& a, const TKey& b) { return a.str() < b.str(); }
    static bool Equal(const TKey& a, const TKey& b) { return a == b; }
    /// "%s, 0x%08x": the text and its hash.
    static std::string Text(const TKey& key)
    {
        char hash[16];
        std::snprintf(hash, sizeof(hash), "0x%08x", HashString(key.c_str()));
        return key.str() + ", " + hash;
    }
    static constexpr bool IS_TEXT = true;
};

template <>
struct SPropertyKeyTraits<u32>
{
    static bool Less(u32 a, u32 b) { return a < b; }
    static bool Equal(u32 a, u32 b) { return a == b; }
    static std::string Text(u32 key)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08x", key);
        return text;
    }
    static constexpr bool IS_TEXT = false;
};

/// The dump texts of a value: the type's short name and the value ("???" for both when it has none).
void PropertyDumpValue(const NVariant& value, std::string& type_name, std::string& value_text);

template <class TKey, class TAlloc, class THash>
class TPropertyContainer;

typedef TPropertyContainer<u32, std::allocator<int>, CFastHashFtor> THashedPropertyContainer;
typedef TPropertyContainer<TPropertyIdString, std::allocator<int>, CIDStringHash> TIdStringPropertyContainer;

template <class TKey, class TAlloc = std::allocator<int>, class THash = CFastHashFtor>
class TPropertyContainer
{
    typedef SPropertyKeyTraits<TKey> TTraits;

public:
    typedef TKey TKeyType;

    struct SValueEntry
    {
        TKey m_Key;
        NVariant m_Value;
    };
    struct SChildEntry;

    TPropertyContainer() = default;
    TPropertyContainer(const TPropertyContainer& other) = default;
    TPropertyContainer(TPropertyContainer&& other) noexcept = default;
    TPropertyContainer& operator=(const TPropertyContainer& other) = default;
    TPropertyContainer& operator=(TPropertyContainer&& other) noexcept = default;
    /// Children first, then the values.
    ~TPropertyContainer()
    {
        m_Children.clear();
        m_Values.clear();
    }
    void Swap(TPropertyContainer& other)
    {
        m_Values.swap(other.m_Values);
        m_Children.swap(other.m_Children);
    }

    const std::vector<SValueEntry>& GetValues() const { return m_Values; }
    const std::vector<SChildEntry>& GetChildren() const { return m_Children; }
    std::vector<SChildEntry>& GetChildren() { return m_Children; }
    u32 GetValueCount() const { return u32(m_Values.size()); }
    u32 GetChildCount() const { return u32(m_Children.size()); }
    /// The name hash of a key (the key itself, or the lookup3 hash of its text).
    static u32 GetNameHash(const TKey& key) { return THash()(key); }

    // Values ------------------------------------------------------------------------------------------

    /// The value of the key, or a shared unassigned variant.
    const NVariant& GetValue(const TKey& key) const
    {
        const NVariant* value = FindValue(key);
        return value ? *value : EmptyVariant();
    }
    /// The value of the key, or null.
    const NVariant* FindValue(const TKey& key) const
    {
        auto it = LowerBound(m_Values, key);
        return it != m_Values.end() && TTraits::Equal(it->m_Key, key) ? &it->m_Value : nullptr;
    }
    NVariant* FindValue(const TKey& key)
    {
        return const_cast<NVariant*>(static_cast<const TPropertyContainer*>(this)->FindValue(key));
    }
    /// The value of the key, inserted unassigned at its sorted place when absent; a child of the
    /// same key is removed.
    NVariant& GetOrInsertValue(const TKey& key)
    {
        auto it = LowerBound(m_Values, key);
        if (it == m_Values.end() || !TTraits::Equal(it->m_Key, key))
            it = m_Values.insert(it, SValueEntry{key, NVariant()});
        NVariant& value = it->m_Value;
        EraseChild(key);
        return value;
    }
    /// True only for a value of type T_VARIANT_VEC_EVENTS; then count and first describe its elements.
    bool GetEvents(const TKey& key, u32* count, const SVariantEventId** first) const
    {
        const NVariant* value = FindValue(key);
        if (!value || value->GetType() != NVariant::T_VARIANT_VEC_EVENTS)
            return false;
        const std::vector<SVariantEventId>& events = value->Get<std::vector<SVariantEventId>>();
        *count = u32(events.size());
        *first = events.data();
        return true;
    }
    /// Removes the value of the key; returns the number removed.
    u32 EraseValue(const TKey& key) { return EraseKey(m_Values, key); }

    // Children ----------------------------------------------------------------------------------------

    /// The child of the key, or null.
    const TPropertyContainer* FindChild(const TKey& key) const
    {
        auto it = LowerBound(m_Children, key);
        return it != m_Children.end() && TTraits::Equal(it->m_Key, key) ? &it->m_Child : nullptr;
    }
    TPropertyContainer* FindChild(const TKey& key)
    {
        return const_cast<TPropertyContainer*>(static_cast<const TPropertyContainer*>(this)->FindChild(key));
    }
    /// The child of the key, or a shared empty container emptied again on every such return.
    TPropertyContainer& GetChild(const TKey& key)
    {
        if (TPropertyContainer* child = FindChild(key))
            return *child;
        TPropertyContainer& empty = EmptyContainer();
        empty.Clear();
        return empty;
    }
    /// The child of the key, inserted empty at its sorted place when absent; a value of the same key
    /// is removed.
    TPropertyContainer& GetOrInsertChild(const TKey& key)
    {
        auto it = LowerBound(m_Children, key);
        if (it == m_Children.end() || !TTraits::Equal(it->m_Key, key))
            it = m_Children.insert(it, SChildEntry{key, TPropertyContainer()});
        TPropertyContainer& child = it->m_Child;
        EraseValue(key);
        return child;
    }
    /// Moves `container` in as the child of the key (its former contents are destroyed).
    bool SetChild(const TKey& key, TPropertyContainer&& container)
    {
        TPropertyContainer& child = GetOrInsertChild(key);
        child = std::move(container);
        return true;
    }
    /// Removes the child of the key; returns the number removed.
    u32 EraseChild(const TKey& key) { return EraseKey(m_Children, key); }

    /// Text containers: walks or creates one child per "/"-separated segment. A segment starts one
    /// character after the previous separator, so "a//b" gives a, then "/b"; "" gives this container.
    TPropertyContainer& GetOrCreateChildByPath(const char* path)
    {
        static_assert(TTraits::IS_TEXT, "paths name text keys");
        TPropertyContainer* node = this;
        size_t length = std::char_traits<char>::length(path);
        size_t begin = 0;
        while (begin < length)
        {
            const char* separator = static_cast<const char*>(std::memchr(path + begin + 1, '/', length - begin - 1));
            size_t end = separator ? size_t(separator - path) : length;
            node = &node->GetOrInsertChild(TKey(path + begin, end - begin));
            begin = end + 1;
        }
        return *node;
    }
    /// Text containers: the "/"-joined names from this container down to `target` (depth first).
    bool GetChildPath(const TPropertyContainer* target, std::string& path) const
    {
        static_assert(TTraits::IS_TEXT, "paths name text keys");
        for (const SChildEntry& entry : m_Children)
        {
            if (&entry.m_Child == target)
            {
                path = entry.m_Key.str();
                return true;
            }
            std::string below;
            if (entry.m_Child.GetChildPath(target, below))
            {
                path = entry.m_Key.str() + "/" + below;
                return true;
            }
        }
        return false;
    }

    // Whole containers --------------------------------------------------------------------------------

    /// Merges into `target`: values overwrite those of the same key, children merge recursively.
    void CopyInto(TPropertyContainer& target) const
    {
        for (const SValueEntry& entry : m_Values)
            target.GetOrInsertValue(entry.m_Key) = entry.m_Value;
        for (const SChildEntry& entry : m_Children)
            entry.m_Child.CopyInto(target.GetOrInsertChild(entry.m_Key));
    }
    /// Text containers: the same merge into a hashed container, each key replaced by its name hash.
    void CopyIntoHashed(THashedPropertyContainer& target) const
    {
        static_assert(TTraits::IS_TEXT, "only text containers rename their keys");
        for (const SValueEntry& entry : m_Values)
            target.GetOrInsertValue(GetNameHash(entry.m_Key)) = entry.m_Value;
        for (const SChildEntry& entry : m_Children)
            entry.m_Child.CopyIntoHashed(target.GetOrInsertChild(GetNameHash(entry.m_Key)));
    }
    void Clear()
    {
        m_Children.clear();
        m_Values.clear();
    }
    /// Writes the values (and the children, recursively) as warnings on channel "ULVCORE".
    void Dump(bool values, bool recurse, i32 level) const
    {
        std::string indent(size_t(std::max(level, 0)), ' ');
        if (values)
        {
            for (const SValueEntry& entry : m_Values)
            {
                std::string type_name;
                std::string value_text;
                PropertyDumpValue(entry.m_Value, type_name, value_text);
                VD_LOG_WARNING("ULVCORE", "%s<%s> %s: %s", indent.c_str(), type_name.c_str(),
                               TTraits::Text(entry.m_Key).c_str(), value_text.c_str());
            }
        }
        if (recurse)
        {
            for (const SChildEntry& entry : m_Children)
            {
                VD_LOG_WARNING("ULVCORE", "%s<object %s>", indent.c_str(), TTraits::Text(entry.m_Key).c_str());
                entry.m_Child.Dump(values, recurse, level + 1);
                VD_LOG_WARNING("ULVCORE", "%s</object>", indent.c_str());
            }
        }
    }

private:
    template <class TEntries>
    static auto LowerBound(TEntries& entries, const TKey& key)
    {
        return std::lower_bound(entries.begin(), entries.end(), key,
                                [](const auto& entry, const TKey& k) { return TTraits::Less(entry.m_Key, k); });
    }
    template <class TEntries>
    static u32 EraseKey(TEntries& entries, const TKey& key)
    {
        auto first = LowerBound(entries, key);
        auto last = first;
        while (last != entries.end() && TTraits::Equal(last->m_Key, key))
            ++last;
        u32 removed = u32(last - first);
        entries.erase(first, last);
        return removed;
    }
    static const NVariant& EmptyVariant()
    {
        static const NVariant s_Empty;
        return s_Empty;
    }
    static TPropertyContainer& EmptyContainer()
    {
        static TPropertyContainer s_Empty;
        return s_Empty;
    }

    std::vector<SValueEntry> m_Values;
    std::vector<SChildEntry> m_Children;
};

template <class TKey, class TAlloc, class THash>
struct TPropertyContainer<TKey, TAlloc, THash>::SChildEntry
{
    TKey m_Key;
    TPropertyContainer m_Child;
};
