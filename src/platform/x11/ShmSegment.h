#pragma once
// A shared-memory segment attached to an X connection, for images the server reads or writes
// without copying them through the socket. Detached and removed on destruction; removed by the
// system even if the process dies first.
// Thread: the one using its connection.

#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace qv::platform {

class ShmSegment {
public:
    // Check ok(): the segment may not be made (no memory, the server refused to attach it).
    ShmSegment(xcb_connection_t* c, size_t bytes);
    ~ShmSegment();
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    bool ok() const { return m_addr != nullptr; }
    size_t bytes() const { return m_bytes; }
    uint8_t* data() const { return m_addr; }
    // The segment's id on the connection.
    uint32_t seg() const { return m_seg; }

private:
    xcb_connection_t* m_connection;
    int m_id = -1;
    uint8_t* m_addr = nullptr;
    uint32_t m_seg = 0;
    size_t m_bytes = 0;
};

} // namespace qv::platform
