/*
 * Keeps the traffic targets, the unit's status and its error report under one mutex. A merge
 * replaces the entry with the same key or appends a new one, evicting the entry updated longest
 * ago when the list is full. Each ageing cycle counts every time to live down by one and drops
 * those reaching zero, so an unrefreshed target survives kTargetTimeToLive cycles.
 */
#include "sensors/Traffic.hpp"

#include <algorithm>
#include <cstring>

namespace trelvo {

namespace {
// strncmp stops at the first NUL, so bytes of id after it never affect the match.
bool SameKey(const TrafficTarget& a, const TrafficTarget& b) {
    return a.idType == b.idType && std::strncmp(a.id, b.id, sizeof a.id) == 0;
}
}  // namespace

void TrafficStore::MergeTrafficTarget(const TrafficTarget& target) {
    std::lock_guard<std::mutex> guard(lock_);
    // Gives every merge a rising sequence number, so the smallest lastUpdate marks the entry
    // merged longest ago.
    ++updates_;
    for (Entry& entry : targets_) {
        if (SameKey(entry.target, target)) {
            entry.target = target;
            entry.target.timeToLive = kTargetTimeToLive;
            entry.lastUpdate = updates_;
            return;
        }
    }
    // Reached only for a new key. With 50 entries, one is erased before the append, so the list
    // stays at most kMaxTrafficTargets long.
    if (targets_.size() >= kMaxTrafficTargets) {
        auto oldest = std::min_element(targets_.begin(), targets_.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUpdate < b.lastUpdate; });
        targets_.erase(oldest);
    }
    Entry entry{target, updates_};
    entry.target.timeToLive = kTargetTimeToLive;
    targets_.push_back(entry);
}

// The copy is taken before ageing, so a target with time to live 1 is drawn once more and then
// removed.
std::vector<TrafficTarget> TrafficStore::DrawAndAge() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<TrafficTarget> drawn;
    drawn.reserve(targets_.size());
    for (Entry& entry : targets_) drawn.push_back(entry.target);
    AgeLocked();
    return drawn;
}

void TrafficStore::AgeOnce() {
    std::lock_guard<std::mutex> guard(lock_);
    AgeLocked();
}

// Callers must already hold lock_.
void TrafficStore::AgeLocked() {
    for (Entry& entry : targets_) --entry.target.timeToLive;
    std::erase_if(targets_, [](const Entry& e) { return e.target.timeToLive <= 0; });
}

std::vector<TrafficTarget> TrafficStore::Targets() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<TrafficTarget> result;
    result.reserve(targets_.size());
    for (const Entry& entry : targets_) result.push_back(entry.target);
    return result;
}

FlarmStatus TrafficStore::Status() const {
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
}

void TrafficStore::SetStatus(const FlarmStatus& status) {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = status;
}

std::int32_t TrafficStore::ErrorSeverity() const {
    std::lock_guard<std::mutex> guard(lock_);
    return errorSeverity_;
}

std::string TrafficStore::ErrorCode() const {
    std::lock_guard<std::mutex> guard(lock_);
    return errorCode_;
}

void TrafficStore::SetErrorSeverity(std::int32_t severity) {
    std::lock_guard<std::mutex> guard(lock_);
    errorSeverity_ = severity;
}

void TrafficStore::SetErrorCode(std::string code) {
    std::lock_guard<std::mutex> guard(lock_);
    errorCode_ = std::move(code);
}

}  // namespace trelvo
