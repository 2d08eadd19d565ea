#include "sensors/LineFramer.hpp"

#include "foundation/DebugLog.hpp"

namespace trelvo {

void LineFramer::NoteFreshness() {
    if (buffer_[1] == 'G') {
        context_->fix.ticksSinceGps.store(0, std::memory_order_relaxed);
    } else if (buffer_[1] == 'R') {
        context_->attitude.NoteAttitudeSentence();
    }
}

void LineFramer::CountDamagedSentence() {
    // The same line as for a wrong checksum, with the sentence up to the control character.
    const int errors = context_->checksumErrorCount.fetch_add(1) + 1;
    DebugLog::Log().Format("Checksum Errors: %d, CommErrors: %d Buf:%.*s", errors, context_->commErrorCount.load(),
                           static_cast<int>(length_), buffer_);
}

}  // namespace trelvo
