/*
 * Records are queued under lock_ and sent one at a time under orderLock_, which a sender holds
 * through each send. A failed send or Stop stops the queue and lowers firstFailed_ to the first
 * ticket that did not go out; WentOut compares tickets against it, and Reset clears both.
 */
#include "uSendQueue.h"

#include <algorithm>

uint64_t TSendQueue::Push(const uint8_t* data, size_t len, const uint8_t* logView) {
    std::lock_guard lock(lock_);
    if (stopped_) {
        ++lastTicket_; // behind firstFailed_: it never goes out
        return 0;
    }
    TOutbound record;
    record.Bytes.assign(data, data + len);
    if (logView) record.LogView.assign(logView, logView + len);
    record.Ticket = ++lastTicket_;
    queue_.push_back(std::move(record));
    return lastTicket_;
}

uint64_t TSendQueue::LastTicket() const {
    std::lock_guard lock(lock_);
    return lastTicket_;
}

TDropped TSendQueue::SendUpTo(uint64_t ticket,
                              const std::function<TSendOutcome(const TOutbound&)>& send) {
    std::lock_guard order(orderLock_);
    for (;;) {
        TOutbound next;
        {
            std::lock_guard lock(lock_);
            // Popping before the send, with lock_ released, keeps Push and Stop from waiting on a
            // send.
            if (queue_.empty() || queue_.front().Ticket > ticket) return {};
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        if (send(next) == TSendOutcome::Sent) continue;
        std::lock_guard lock(lock_);
        // Example: tickets 3 to 5 queued and 3 fails: firstFailed_ becomes 3, and three records
        // are returned.
        firstFailed_ = std::min(firstFailed_, next.Ticket);
        TDropped dropped = DropQueued();
        ++dropped.Records;
        dropped.Bytes += next.Bytes.size();
        return dropped;
    }
}

bool TSendQueue::WentOut(uint64_t ticket) const {
    std::lock_guard lock(lock_);
    return ticket < firstFailed_;
}

TDropped TSendQueue::Stop() {
    std::lock_guard lock(lock_);
    return DropQueued();
}

TDropped TSendQueue::DropQueued() {
    stopped_ = true;
    // With nothing queued, the next ticket to be issued is the first that never goes out.
    firstFailed_ = std::min(firstFailed_, queue_.empty() ? lastTicket_ + 1 : queue_.front().Ticket);
    TDropped dropped;
    for (const TOutbound& record : queue_) {
        ++dropped.Records;
        dropped.Bytes += record.Bytes.size();
    }
    queue_.clear();
    return dropped;
}

void TSendQueue::Reset() {
    std::lock_guard order(orderLock_);
    std::lock_guard lock(lock_);
    queue_.clear();
    firstFailed_ = std::numeric_limits<uint64_t>::max();
    stopped_ = false;
}
