#pragma once

#include <cstdint>

// What a check's time replies say about the box beyond its offset: a clock
// that stands still, and a box that stopped answering. It sees every time
// query in order, across the attempts of one check.
class ReplyWatch {
public:
    // A usable reply naming box_second_us, to a query sent at sent_us and
    // answered at reply_us.
    void answered(int64_t sent_us, int64_t reply_us, int64_t box_second_us);
    // A query that got a reply that cannot be used.
    void broken() { unanswered_at_end_ = 0; }
    // A query that got nothing back.
    void unanswered() { ++unanswered_at_end_; }

    // Replies kept naming one second for longer than a running clock can.
    bool clock_stands_still() const { return longest_same_second_us_ > still_after_us; }
    // The last queries went unanswered: more than one lost reply.
    bool stopped_answering() const { return unanswered_at_end_ >= stopped_after_unanswered; }
    int unanswered_at_end() const { return unanswered_at_end_; }

    // A clock that runs shows each second for one second; replies that name
    // the same second over more than two are from a clock that stands still.
    static constexpr int64_t still_after_us = 2'000'000;
    // One lost reply is a reply lost on the line; two in a row at the end are
    // a box that has gone quiet.
    static constexpr int stopped_after_unanswered = 2;

private:
    bool seen_ = false;
    int64_t second_us_ = 0;      // the second the last replies named
    int64_t first_reply_us_ = 0; // when the first of them came
    int64_t longest_same_second_us_ = 0;
    int unanswered_at_end_ = 0;
};
