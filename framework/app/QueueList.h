#pragma once
// QueueList<T>: a first-in-first-out queue that also allows indexed access and removal
// anywhere. Index 0 is the head (oldest), the last index the tail (newest).
//
//     Basalt::QueueList<std::string> history;
//     history.Enqueue("a");            // returns 0, the new item's index
//     history.Enqueue("b");
//     history.Dequeue();               // "a"
//     for (const auto& line : history) ...
//
// Enumeration takes the count when it starts and reads every item through the indexer
// when it reaches it, so removing items during a walk ends in std::out_of_range rather
// than in reading freed memory. The items lie in a double-ended queue, so Dequeue and
// Enqueue cost the same however long the queue is (a bounded history drops its oldest item
// on every append). Not thread-safe.
#include "framework/core/SafeFormat.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <deque>

namespace Basalt {

template <class T>
class QueueList {
public:
    QueueList() = default;

    // Appends at the tail; returns the count before the append.
    size_t Enqueue(T item)
    {
        m_list.push_back(std::move(item));
        return m_list.size() - 1;
    }
    // Removes and returns the head; std::out_of_range when empty.
    T Dequeue()
    {
        if (m_list.empty())
            throw std::out_of_range("Queue empty");
        T head = std::move(m_list.front());
        m_list.erase(m_list.begin());
        return head;
    }
    const T& Peek() const
    {
        if (m_list.empty())
            throw std::out_of_range("Queue empty");
        return m_list.front();
    }

    size_t Count() const { return m_list.size(); }
    size_t GetCount() const { return m_list.size(); }

    T& operator[](size_t index) { return m_list.at(index); }
    const T& operator[](size_t index) const { return m_list.at(index); }
    const T& GetItem(size_t index) const { return m_list.at(index); }

    void Clear() { m_list.clear(); }

    // The removed item, or a default T (changing nothing) when position >= count.
    T RemoveAt(size_t position)
    {
        if (position >= m_list.size())
            return T {};
        T item = std::move(m_list[position]);
        m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(position));
        return item;
    }
    // Removes the first equal item.
    bool Remove(const T& item)
    {
        auto it = std::find(m_list.begin(), m_list.end(), item);
        if (it == m_list.end())
            return false;
        m_list.erase(it);
        return true;
    }
    bool Contains(const T& item) const { return std::find(m_list.begin(), m_list.end(), item) != m_list.end(); }

    // The underlying list itself, not a copy.
    std::deque<T>& GetList() { return m_list; }
    const std::deque<T>& GetList() const { return m_list; }

    std::string ToString() const { return SafeFormat("Count={0}", m_list.size()); }

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator(const QueueList* q, size_t i) : m_queue(q), m_index(i) {}
        const T& operator*() const { return (*m_queue)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_index == o.m_index; }

    private:
        const QueueList* m_queue;
        size_t m_index;
    };
    // The count is taken here, when the walk begins.
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, m_list.size()); }

private:
    std::deque<T> m_list;
};

} // namespace Basalt
