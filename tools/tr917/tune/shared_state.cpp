// SPDX-License-Identifier: MIT
#include "shared_state.h"

#include <sys/resource.h>

#include "http_session.h"
#include "push_session.h"

namespace tool::web {
namespace {

// Descriptors kept free of connections for the device and its files.
constexpr size_t kDescriptorReserve = 64;

size_t DescriptorCap() {
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const rlim_t reserve = kDescriptorReserve;
    // A limit of 1024 gives 960 connections, one of 100 gives 50; both branches meet at 128, which
    // gives 64, so a small limit never underflows.
    return limit.rlim_cur > 2 * reserve ? static_cast<size_t>(limit.rlim_cur - reserve)
                                        : static_cast<size_t>(limit.rlim_cur / 2);
}

}  // namespace

Connections::Connections() : cap_(DescriptorCap()) {}

bool Connections::EvictOldest() {
    if (waiting_.empty()) return false;
    // Wait appends at the back, so the front has waited longest. Its entry is not erased here;
    // Unwait does that.
    waiting_.front()->Evict();
    return true;
}

void SharedState::Broadcast(const std::shared_ptr<const std::string>& message) {
    // The hub holds pages weakly, so closed ones are dropped here, or the list would grow with
    // every page opened.
    std::erase_if(pushes_, [](const std::weak_ptr<PushSession>& p) { return p.expired(); });
    for (const std::weak_ptr<PushSession>& p : pushes_) {
        if (std::shared_ptr<PushSession> push = p.lock()) push->Send(message);
    }
}

}  // namespace tool::web
