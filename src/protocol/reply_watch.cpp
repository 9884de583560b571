#include "reply_watch.h"

#include <algorithm>

void ReplyWatch::answered(int64_t sent_us, int64_t reply_us, int64_t box_second_us) {
    unanswered_at_end_ = 0;
    if (!seen_ || box_second_us != second_us_) {
        seen_ = true;
        second_us_ = box_second_us;
        first_reply_us_ = reply_us;
        return;
    }
    // The box read its clock before the first reply came and after this
    // query went out: it showed the same second at least that long.
    longest_same_second_us_ = std::max(longest_same_second_us_, sent_us - first_reply_us_);
}
