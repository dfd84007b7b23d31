// SPDX-License-Identifier: MIT
// What every session of tr917 tune's server shares: the device worker,
// which calls the Tuner one call at a time off the event loop; the push hub,
// through which every open page gets every change; and the connections'
// book, which keeps them within the process's descriptor limit.
#ifndef TR917_TOOL_TUNE_SHARED_STATE_H
#define TR917_TOOL_TUNE_SHARED_STATE_H

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "admission.h"
#include "tuner.h"

namespace tool::web {

class HttpSession;
class PushSession;

// The connections the server holds, counted against the descriptor limit
// less a reserve for the device and its files, and those that wait for a
// request, the longest waiting first: the first to go for a new one.
class Connections {
public:
    Connections();

    // A connection's descriptor, counted while its holder lives (the count
    // outlives the server, for the holders the event loop ends last).
    class Slot {
    public:
        explicit Slot(const std::shared_ptr<size_t>& count) : count_(count) { ++*count_; }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { --*count_; }

    private:
        std::shared_ptr<size_t> count_;
    };
    Slot Take() const { return Slot(open_); }
    bool Full() const { return *open_ >= cap_; }

    using Place = std::list<HttpSession*>::iterator;
    Place Wait(HttpSession* session) { return waiting_.insert(waiting_.end(), session); }
    void Unwait(Place place) { waiting_.erase(place); }
    // Closes the connection that has waited longest; false when none waits.
    bool EvictOldest();

private:
    std::shared_ptr<size_t> open_ = std::make_shared<size_t>(0);
    size_t cap_;
    std::list<HttpSession*> waiting_;
};

class SharedState {
public:
    SharedState(net::io_context& ioc, Tuner& tuner, const Admission& admission)
        : ioc_(ioc), tuner_(tuner), admission_(admission) {}

    const Admission& admission() const { return admission_; }
    Connections& connections() { return connections_; }
    Tuner& tuner() { return tuner_; }

    // Runs `work` on the device worker, then `done` with its result on the
    // event loop.
    template <typename Work, typename Done>
    void OnDevice(Work work, Done done) {
        net::post(device_, [this, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            net::post(ioc_, [done = std::move(done), result = std::move(result)]() mutable {
                done(std::move(result));
            });
        });
    }
    // Waits for the device call under way, so that it ends before the
    // Tuner goes.
    void Finish() { device_.join(); }

    // A page's push channel joins once it was sent the state; from then on
    // it gets every change.
    void Join(const std::shared_ptr<PushSession>& push) { pushes_.push_back(push); }
    void Broadcast(const std::shared_ptr<const std::string>& message);

private:
    net::io_context& ioc_;
    Tuner& tuner_;
    const Admission& admission_;
    Connections connections_;
    net::thread_pool device_{1};
    std::vector<std::weak_ptr<PushSession>> pushes_;
};

}  // namespace tool::web

#endif
