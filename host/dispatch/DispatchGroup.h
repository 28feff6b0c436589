// Private to host/dispatch: groups.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "DispatchObject.h"

/// Counts members that have entered and not yet left; waiters and notifications proceed when it is 0.
/// Thread-safe.
struct RynDispatchGroup : RynDispatchObject {
    ~RynDispatchGroup() override;

    void enter();
    void leave();
    long wait(RynDispatchTime timeout);
    void notify(RynDispatchQueue *queue, ryn::Job job);

private:
    struct Notification {
        RynDispatchQueue *queue;  // retained until submitted
        ryn::Job job;
    };

    // Guards `members_` and `notifications_`.
    std::mutex mutex_;
    std::condition_variable empty_;
    long members_ = 0;
    std::vector<Notification> notifications_;
};
