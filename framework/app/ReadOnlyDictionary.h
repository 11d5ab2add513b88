#pragma once
// ReadOnlyDictionary<Map>: a read-only view over another dictionary.
//
//     std::map<std::string, int> table;
//     Basalt::ReadOnlyDictionary view(table);
//     table["a"] = 1;              // shows through the view at once
//     view.ContainsKey("a");       // true
//     view.Add("b", 2);            // throws NotSupportedException("This dictionary is read-only")
//
// The view keeps a reference to the wrapped dictionary (shared, never copied); the
// dictionary must outlive the view.
#include <stdexcept>
#include <utility>
#include <vector>

namespace Basalt {

class NotSupportedException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

template <class Map>
class ReadOnlyDictionary {
public:
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;
    using Pair = std::pair<const Key, Value>;

    explicit ReadOnlyDictionary(const Map& dictionary) : m_dictionary(&dictionary) {}

    bool ContainsKey(const Key& key) const { return m_dictionary->find(key) != m_dictionary->end(); }
    bool TryGetValue(const Key& key, Value& value) const
    {
        auto it = m_dictionary->find(key);
        if (it == m_dictionary->end())
            return false;
        value = it->second;
        return true;
    }
    // std::out_of_range for a missing key.
    const Value& operator[](const Key& key) const { return m_dictionary->at(key); }
    std::vector<Key> Keys() const
    {
        std::vector<Key> out;
        for (const auto& [k, v] : *m_dictionary)
            out.push_back(k);
        return out;
    }
    std::vector<Value> Values() const
    {
        std::vector<Value> out;
        for (const auto& [k, v] : *m_dictionary)
            out.push_back(v);
        return out;
    }
    size_t Count() const { return m_dictionary->size(); }
    bool Contains(const std::pair<Key, Value>& pair) const
    {
        auto it = m_dictionary->find(pair.first);
        return it != m_dictionary->end() && it->second == pair.second;
    }
    // Copies the pairs into `array` from arrayIndex on; std::out_of_range when they don't fit.
    void CopyTo(std::vector<std::pair<Key, Value>>& array, size_t arrayIndex) const
    {
        if (arrayIndex > array.size() || array.size() - arrayIndex < m_dictionary->size())
            throw std::out_of_range("arrayIndex");
        for (const auto& p : *m_dictionary)
            array[arrayIndex++] = { p.first, p.second };
    }
    bool IsReadOnly() const { return true; }

    auto begin() const { return m_dictionary->begin(); }
    auto end() const { return m_dictionary->end(); }

    [[noreturn]] void Add(const Key&, const Value&) { Fail(); }
    [[noreturn]] void Add(const std::pair<Key, Value>&) { Fail(); }
    [[noreturn]] bool Remove(const Key&) { Fail(); }
    [[noreturn]] bool Remove(const std::pair<Key, Value>&) { Fail(); }
    [[noreturn]] void Set(const Key&, const Value&) { Fail(); }
    [[noreturn]] void Clear() { Fail(); }

private:
    [[noreturn]] static void Fail() { throw NotSupportedException("This dictionary is read-only"); }
    const Map* m_dictionary;
};

} // namespace Basalt
