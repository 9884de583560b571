#pragma once

#include "box_simulator.h"

// The setting frame the box received last; reads may follow it (a Write reads
// the box back), so it is not always the last frame.
inline BoxSimulator::Frame last_set_frame(const BoxSimulator &box) {
    const auto frames = box.frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->kind == BoxSimulator::Frame::Set)
            return *it;
    return {};
}
