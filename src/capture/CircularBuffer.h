#pragma once
// A ring of fixed capacity that keeps the latest elements: once full, each new element replaces
// the oldest. Storage order is not oldest-first after the ring wraps (the oldest sits at
// index()). Not thread-safe: its user serialises calls.

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace qv {

template <typename T> class CircularBuffer {
public:
    explicit CircularBuffer(size_t capacity)
        : m_capacity(capacity)
    {
        if (capacity < 1)
            throw std::invalid_argument("CircularBuffer needs a capacity of at least 1");
        m_buffer.reserve(capacity);
    }

    void append(const T& element)
    {
        if (m_buffer.size() < m_capacity) {
            m_buffer.push_back(element);
            return;
        }
        m_buffer[m_index] = element;
        m_index = (m_index + 1) % m_capacity;
    }

    const std::vector<T>& getArray() const { return m_buffer; }
    size_t index() const { return m_index; }
    size_t capacity() const { return m_capacity; }

    void clear()
    {
        m_buffer.clear(); // keeps the reserved room
        m_index = 0;
    }

private:
    std::vector<T> m_buffer;
    size_t m_capacity;
    size_t m_index = 0;
};

} // namespace qv
