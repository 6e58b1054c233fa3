/*
 * Makes a private shared-memory segment, maps it here and has the X server attach it too. The
 * address stays set only if every step succeeds, which is what ok() reports.
 */
#include "platform/x11/ShmSegment.h"

#include "platform/x11/XcbReply.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

namespace qv::platform {

ShmSegment::ShmSegment(xcb_connection_t* c, size_t bytes)
    : m_connection(c)
{
    m_id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_id < 0)
        return;
    void* addr = shmat(m_id, nullptr, 0);
    // Marked for removal at once: it goes away when the last user detaches, even on a crash.
    shmctl(m_id, IPC_RMID, nullptr);
    // Tested after the removal mark, so a failed mapping leaves no segment behind.
    if (addr == reinterpret_cast<void*>(-1))
        return;
    m_addr = static_cast<uint8_t*>(addr);
    m_seg = xcb_generate_id(c);
    auto cookie = xcb_shm_attach_checked(c, m_seg, static_cast<uint32_t>(m_id), 0);
    // The checked attach waits for the server's verdict, so a refusal is known before anyone
    // draws.
    if (auto* err = xcb_request_check(c, cookie)) {
        std::free(err);
        shmdt(m_addr);
        m_addr = nullptr;
        return;
    }
    m_bytes = bytes;
}

ShmSegment::~ShmSegment()
{
    if (m_addr) {
        xcbDropError(m_connection, xcb_shm_detach_checked(m_connection, m_seg));
        xcb_flush(m_connection);
        shmdt(m_addr);
    }
}

} // namespace qv::platform
