#pragma once
// Private to framework/assets: a map that iterates in insertion order, so clears, dumps and
// releases walk entries in the order they were made, as the tables they stand for do.
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Basalt::Detail {

template <class V>
class OrderedMap {
public:
    using Item = std::pair<const std::string, V>;

    V* Find(const std::string& key)
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &it->second->second;
    }
    const V* Find(const std::string& key) const
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &it->second->second;
    }
    bool Contains(const std::string& key) const { return m_index.contains(key); }
    // Adds at the end, or replaces the value in place (keeping its position).
    void Set(const std::string& key, V value)
    {
        if (V* v = Find(key)) {
            *v = std::move(value);
            return;
        }
        m_items.emplace_back(key, std::move(value));
        m_index.emplace(key, std::prev(m_items.end()));
    }
    bool Erase(const std::string& key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        m_items.erase(it->second);
        m_index.erase(it);
        return true;
    }
    void Clear()
    {
        m_index.clear();
        m_items.clear();
    }
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        keys.reserve(m_items.size());
        for (const auto& item : m_items)
            keys.push_back(item.first);
        return keys;
    }
    size_t Size() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::list<Item> m_items;
    std::unordered_map<std::string, typename std::list<Item>::iterator> m_index;
};

} // namespace Basalt::Detail
