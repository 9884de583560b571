#pragma once

#include "drift_fit.h"

#include <QString>
#include <cstdint>
#include <optional>

// What one check found that decides whether keep may set the box.
struct KeepFacts {
    bool port_held = false;         // another program holds the port
    bool port_opened = true;        // false: it did not open (held or otherwise)
    QString open_failure;           // why not, for a port that did not open
    bool measured = false;          // the box's time replies gave an offset
    bool broken_reply = false;      // a reply to one of the queries was broken
    bool moved = false;             // the box's clock moved during the check
    bool unconfirmed = false;       // no confirming pair confirmed its offset
    bool still = false;             // the box's clock stood still during the check
    bool stopped_answering = false; // its last queries went unanswered
    // Why replies were not taken: they came after their wait ended (a box
    // that answers late); empty when none did.
    QString answers_late;
    bool parameters_read = false; // its mode and interval are known
    bool pc_synchronised = false;
    bool allow_unsynced = false;
    // The offset from the reference (UTC through a synchronised PC clock,
    // else the PC clock) and the bound of its uncertainty there.
    double offset_us = 0;
    double uncertainty_us = 0;
    int64_t max_offset_us = 500'000;
    // The box's last write on record, by any program; the history could not
    // be read when history_known is false.
    bool history_known = true;
    bool history_moved_aside = false; // damaged, and moved aside in this run
    std::optional<int64_t> last_set_us;
    int64_t now_us = 0;
    int64_t min_interval_us = 3'600'000'000LL;
};

// Set the box, leave it (it is within the limit), or refuse, with the one
// reason: "box within ±0.5 s", "not set: …".
struct KeepDecision {
    enum Verdict { Set, Within, Refused } verdict = Refused;
    QString reason; // empty for Set
    // A box due to be set that --min-interval holds back: when it may be.
    std::optional<int64_t> allowed_from_us;
    bool set() const { return verdict == Set; }
};

// A set only when the box answered the whole check with good replies, its
// clock ran steadily, its mode and interval are known, its offset ± the
// uncertainty lies wholly beyond max_offset_us, the PC clock is synchronised
// (or allow_unsynced), and its last write is at least min_interval_us ago.
KeepDecision decide_keep(const KeepFacts &facts);

// "0.5 s", "2 s", "1.25 s": the limit as the reasons give it.
QString max_offset_text(int64_t max_offset_us);

// Whether a box whose set read back right did not take it all the same: its
// offset after lies wholly beyond max_offset_us and agrees with the one
// before (within both bounds and a drift of 500 ppm between them). The
// read-back sees the time only to the second; a box that moved towards the
// PC's time took the set, even where it still lands beyond a tight limit.
bool set_not_taken(const OffsetSample &before, const OffsetSample &after, int64_t max_offset_us);
