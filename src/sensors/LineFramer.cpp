#include "sensors/LineFramer.hpp"

namespace trelvo {

void LineFramer::NoteFreshness() {
    if (buffer_[1] == 'G') {
        context_->fix.ticksSinceGps.store(0, std::memory_order_relaxed);
    } else if (buffer_[1] == 'R') {
        context_->attitude.NoteAttitudeSentence();
    }
}

}  // namespace trelvo
