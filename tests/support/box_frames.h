#pragma once

#include "box_simulator.h"

#include <QString>
#include <vector>

// The setting frame the box received last; reads may follow it (a Write reads
// the box back), so it is not always the last frame.
inline BoxSimulator::Frame last_set_frame(const BoxSimulator &box) {
    const auto frames = box.frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->kind == BoxSimulator::Frame::Set)
            return *it;
    return {};
}

// Five queries (time or parameter) that the box took within one second, as
// far as the simulator's log shows it: the fifth's first byte came less than a
// second after the earliest moment the first one's can have come. The log's
// moments are those the simulator woke at, late on a loaded machine, so each
// frame is judged by the span its first byte came in. Empty when there are none.
inline QString five_queries_in_a_second(const std::vector<BoxSimulator::Frame> &frames) {
    std::vector<const BoxSimulator::Frame *> queries;
    for (const BoxSimulator::Frame &f : frames)
        if (f.kind == BoxSimulator::Frame::TimeQuery || f.kind == BoxSimulator::Frame::ParamQuery)
            queries.push_back(&f);
    for (size_t i = 4; i < queries.size(); ++i) {
        const int64_t apart = queries[i]->first_byte_utc_us - queries[i - 4]->not_before_utc_us;
        if (apart < 1'000'000)
            return QStringLiteral("queries %1 to %2 within %3 us").arg(i - 3).arg(i + 1).arg(apart);
    }
    return QString();
}
