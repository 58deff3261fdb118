#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

// An immutable map from id to value that keeps insertion order, for the store's employee
// maps. "Changing" it returns a new map that shares everything it did not touch with the
// old one, so a save that captured the old map keeps a consistent view while editing goes
// on, and two maps can be compared by identity in constant time.
//
// Values live in chunks of 64; replacing one value copies one chunk and the short list of
// chunk pointers, not the whole map, which keeps a keystroke cheap with thousands of
// employees. Adding or removing a key rebuilds the key index (linear), which is fine for
// the rare roster changes; bulk changes go through Builder.
template <class V> class SharedMap {
public:
    static constexpr std::size_t kChunkSize = 64;

    SharedMap() = default;

    std::size_t size() const noexcept { return m_keys ? m_keys->ids.size() : 0; }
    bool empty() const noexcept { return size() == 0; }

    std::optional<std::size_t> indexOf(const std::string& key) const {
        if (!m_keys)
            return std::nullopt;
        const auto it = m_keys->index.find(key);
        if (it == m_keys->index.end())
            return std::nullopt;
        return it->second;
    }
    bool contains(const std::string& key) const { return indexOf(key).has_value(); }
    // nullptr when absent. The pointer stays valid as long as this map (or a map sharing
    // the value's chunk) lives.
    const V* find(const std::string& key) const {
        const auto i = indexOf(key);
        return i ? &valueAt(*i) : nullptr;
    }
    const std::string& keyAt(std::size_t i) const { return m_keys->ids[i]; }
    const V& valueAt(std::size_t i) const { return (*(*m_chunks)[i / kChunkSize])[i % kChunkSize]; }

    // The value under `key` replaced in place (position kept), or appended at the end.
    [[nodiscard]] SharedMap set(const std::string& key, V value) const {
        if (const auto i = indexOf(key)) {
            SharedMap next = *this;
            auto chunks = std::make_shared<ChunkList>(*m_chunks);
            auto& slot = (*chunks)[*i / kChunkSize];
            auto chunk = std::make_shared<Chunk>(*slot);
            (*chunk)[*i % kChunkSize] = std::move(value);
            slot = std::move(chunk);
            next.m_chunks = std::move(chunks);
            return next;
        }
        Builder builder(*this);
        builder.set(key, std::move(value));
        return builder.build();
    }

    // Without `key`; the others keep their order. Returns this map when the key is absent.
    [[nodiscard]] SharedMap erase(const std::string& key) const {
        const auto removed = indexOf(key);
        if (!removed)
            return *this;
        Builder builder;
        builder.reserve(size() - 1);
        for (std::size_t i = 0; i < size(); ++i) {
            if (i != *removed)
                builder.set(keyAt(i), valueAt(i));
        }
        return builder.build();
    }

    // Same object: nothing in it can differ.
    bool isSameAs(const SharedMap& other) const noexcept {
        return m_keys == other.m_keys && m_chunks == other.m_chunks;
    }
    // Equal keys in the same order and values that `equal` finds equal. Chunks both maps share
    // are not looked into, so after a few edits this costs a few chunks, not the whole map.
    template <class Eq> bool hasEqualContents(const SharedMap& other, Eq&& equal) const {
        if (isSameAs(other))
            return true;
        if (size() != other.size())
            return false;
        if (empty())
            return true;
        if (m_keys != other.m_keys && m_keys->ids != other.m_keys->ids)
            return false;
        // Equal sizes mean equal chunk boundaries: every map fills its chunks from the start.
        for (std::size_t c = 0; c < m_chunks->size(); ++c) {
            const Chunk& mine = *(*m_chunks)[c];
            const Chunk& theirs = *(*other.m_chunks)[c];
            if (&mine == &theirs)
                continue;
            for (std::size_t k = 0; k < mine.size(); ++k)
                if (!equal(mine[k], theirs[k]))
                    return false;
        }
        return true;
    }
    // The very same keys (shared, not merely equal), so positions in both maps line up.
    bool hasSameKeysAs(const SharedMap& other) const noexcept { return m_keys == other.m_keys; }

    // Calls `changed(i)` for every position whose value is not == to the one in `older`,
    // which must have the same keys (hasSameKeysAs). Only chunks the two maps do not share
    // are looked into: after one edit that is one pointer comparison per 64 entries and one
    // chunk, so a view can follow a keystroke without walking thousands of employees.
    template <class F> void forEachChangedSince(const SharedMap& older, F&& changed) const {
        if (!m_chunks || !older.m_chunks || m_chunks == older.m_chunks)
            return;
        for (std::size_t c = 0; c < m_chunks->size(); ++c) {
            const Chunk& mine = *(*m_chunks)[c];
            const Chunk& theirs = *(*older.m_chunks)[c];
            if (&mine == &theirs)
                continue;
            for (std::size_t k = 0; k < mine.size(); ++k) {
                if (!(mine[k] == theirs[k]))
                    changed(c * kChunkSize + k);
            }
        }
    }

    struct Entry {
        const std::string& key;
        const V& value;
    };
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const SharedMap* map, std::size_t i) : m_map(map), m_i(i) {}
        Entry operator*() const { return Entry{m_map->keyAt(m_i), m_map->valueAt(m_i)}; }
        const_iterator& operator++() {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int) {
            auto copy = *this;
            ++m_i;
            return copy;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

    private:
        const SharedMap* m_map = nullptr;
        std::size_t m_i = 0;
    };
    // In insertion order.
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // Collects many changes and builds the map once.
    class Builder {
    public:
        Builder() = default;
        explicit Builder(const SharedMap& from) {
            reserve(from.size());
            for (std::size_t i = 0; i < from.size(); ++i) {
                m_ids.push_back(from.keyAt(i));
                m_values.push_back(from.valueAt(i));
                m_index.emplace(m_ids.back(), i);
            }
        }
        void reserve(std::size_t n) {
            m_ids.reserve(n);
            m_values.reserve(n);
            m_index.reserve(n);
        }
        // Replaces in place or appends, as SharedMap::set does.
        void set(const std::string& key, V value) {
            const auto [it, inserted] = m_index.emplace(key, m_ids.size());
            if (!inserted) {
                m_values[it->second] = std::move(value);
                return;
            }
            m_ids.push_back(key);
            m_values.push_back(std::move(value));
        }
        const V* find(const std::string& key) const {
            const auto it = m_index.find(key);
            return it == m_index.end() ? nullptr : &m_values[it->second];
        }
        SharedMap build() {
            SharedMap map;
            if (m_ids.empty())
                return map;
            auto keys = std::make_shared<Keys>();
            keys->ids = std::move(m_ids);
            keys->index = std::move(m_index);
            auto chunks = std::make_shared<ChunkList>();
            chunks->reserve((m_values.size() + kChunkSize - 1) / kChunkSize);
            for (std::size_t start = 0; start < m_values.size(); start += kChunkSize) {
                const std::size_t stop = std::min(start + kChunkSize, m_values.size());
                auto chunk = std::make_shared<Chunk>();
                chunk->reserve(stop - start);
                for (std::size_t i = start; i < stop; ++i)
                    chunk->push_back(std::move(m_values[i]));
                chunks->push_back(std::move(chunk));
            }
            m_values.clear();
            map.m_keys = std::move(keys);
            map.m_chunks = std::move(chunks);
            return map;
        }

    private:
        std::vector<std::string> m_ids;
        std::vector<V> m_values;
        std::unordered_map<std::string, std::size_t> m_index;
    };

private:
    struct Keys {
        std::vector<std::string> ids;
        std::unordered_map<std::string, std::size_t> index;
    };
    using Chunk = std::vector<V>;
    using ChunkList = std::vector<std::shared_ptr<const Chunk>>;

    std::shared_ptr<const Keys> m_keys;
    std::shared_ptr<const ChunkList> m_chunks;
};

} // namespace qv
