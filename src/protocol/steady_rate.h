#pragma once

#include <cstdint>
#include <vector>

// One time reply: the box read its clock at some moment in [earliest,
// latest] (PC UTC) and named the second that began at box_second.
struct ClockRead {
    int64_t earliest_us = 0, latest_us = 0, box_second_us = 0;
};

// Replies that disagree about a constant offset may still agree about an
// offset that changes at a steady rate: a box whose clock runs fast or slow
// moves by its drift every second. Past this rate a change is taken as a
// step of the box's clock, not as drift.
constexpr double steadiest_rate_ppm = 3000.0;

// The offset at at_us, box minus UTC, in [lo, hi), for every steady rate
// from lowest_ppm to highest_ppm that all the reads agree with; found is
// false when none does.
struct SteadyFit {
    bool found = false;
    int64_t lo_us = 0, hi_us = 0;
    double lowest_ppm = 0, highest_ppm = 0; // the rates that fit
    double rate_ppm() const { return (lowest_ppm + highest_ppm) / 2; }
    double spread_ppm() const { return (highest_ppm - lowest_ppm) / 2; }
};
SteadyFit fit_steady_rate(const std::vector<ClockRead> &reads, int64_t at_us,
                          double lowest_ppm = -steadiest_rate_ppm,
                          double highest_ppm = steadiest_rate_ppm);
