#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Plays a Sorvane on a pseudo-terminal: answers the time and parameter
// queries, takes setting frames, and logs every frame it receives.
class BoxSimulator {
public:
    // Late: each reply after late_ms. Slow: one byte every late_ms. Cut: only
    // the first half of each reply, as a box that stops in the middle.
    enum class Behaviour { Normal, Silent, Late, Corrupt, Slow, Cut };

    struct Frame {
        std::string bytes;
        // UTC, in microseconds since 1970, at which its first byte was read.
        int64_t first_byte_utc_us = 0;
        enum Kind { TimeQuery, ParamQuery, Set, Rejected } kind = Rejected;
        // When the simulator last looked at the line and found nothing of the
        // frame yet: its first byte arrived between this and first_byte_utc_us.
        // A loaded machine wakes the simulator late, and then first_byte_utc_us
        // is late; the two together bound what the box would have seen.
        int64_t not_before_utc_us = 0;
    };

    BoxSimulator();
    ~BoxSimulator();
    BoxSimulator(const BoxSimulator &) = delete;
    BoxSimulator &operator=(const BoxSimulator &) = delete;

    // Opens the pseudo-terminal, links link_path to it and starts answering.
    // Returns false with a reason in error() when it cannot.
    bool start(const std::string &link_path);
    void stop();
    const std::string &error() const { return error_; }
    const std::string &slave_path() const { return slave_path_; }

    void set_behaviour(Behaviour behaviour, int late_ms = 0);
    // Also write every byte received back, as a half-duplex RS-485 adapter does.
    void set_echo(bool echo) { echo_ = echo; }
    // Leaves the n-th query from now on (time or parameter, counted from 1)
    // unanswered, as a reply lost on the line; 0 answers all.
    void set_unanswered_query(int n) {
        queries_seen_ = 0;
        unanswered_query_ = n;
    }
    // Steps the box's clock by step_us after the n-th query from now on, and
    // again after every n further queries when repeat is set; n 0 never.
    void set_clock_step(int after_queries, int64_t step_us, bool repeat = false) {
        step_queries_seen_ = 0;
        step_us_ = step_us;
        step_repeats_ = repeat;
        step_after_ = after_queries;
    }
    // Leaves every parameter query unanswered, time queries answered.
    void set_param_queries_unanswered(bool unanswered) { param_unanswered_ = unanswered; }
    // Answers the first n queries from now on and then no more; 0 answers all.
    void set_silent_after(int n) {
        answered_ = 0;
        silent_after_ = n;
    }
    // A box that takes up to ms to read its clock after a query, and an
    // adapter that holds each reply up to ms before the PC sees it (a USB
    // adapter's latency timer); each delay drawn afresh for every reply.
    void set_clock_read_ms(int ms) { clock_read_ms_ = ms; }
    void set_reply_hold_ms(int ms) { reply_hold_ms_ = ms; }
    // A 9600-baud line between the PC and the box (a pseudo-terminal has no
    // wire time of its own): a query counts as received five byte-times after
    // its first byte, and each reply byte reaches the PC one byte-time after
    // the one before, the first one byte-time after the box read its clock.
    // With a hold, the adapter passes on what it has every hold milliseconds,
    // from a moment drawn afresh for each reply within the first hold after
    // its first byte (Ticks); or it holds the whole reply for a time drawn
    // afresh up to the hold and then passes it at the line's pace (Whole), as
    // a box slow to start answering or an adapter that buffers differently.
    void set_wire(bool wire) { wire_ = wire; }
    enum class HoldModel { Ticks, Whole };
    void set_hold_model(HoldModel model) { hold_model_ = model; }
    // The wire time of byte n of a frame (counted from 1) at 9600 baud 8N1,
    // rounded up to the microsecond.
    static int64_t wire_time_us(int bytes) { return (int64_t(bytes) * 10'000'000 + 9599) / 9600; }
    // Takes setting frames without acting on them, as a box that ignores them.
    void set_ignore_set_frames(bool ignore) { ignore_set_frames_ = ignore; }
    // Answers every time or parameter query with these bytes instead of the
    // box's own reply ("" gives the box's reply again).
    void set_time_reply(const std::string &bytes);
    void set_param_reply(const std::string &bytes);
    // Appends one line per frame received to this file ("" for none).
    void set_log_file(const std::string &path);

    // The box's clock, mode ('1' GPS, '2' date/time) and interval.
    int64_t box_utc_us() const;
    // Stops the box's clock where it stands (true) or lets it run on from
    // there (false), as a box whose clock has stopped.
    void set_clock_still(bool still);
    // Puts the box's clock this far from the PC's UTC (negative: behind).
    void set_clock_offset_us(int64_t offset_us);
    // The box's clock minus the PC's UTC, now.
    int64_t clock_offset_us() const;
    // Makes the box's clock run fast by ppm parts per million from now on
    // (negative: slow), as a box whose oscillator is off; 0 runs true.
    void set_drift_ppm(double ppm);
    char clock_mode() const { return clock_mode_; }
    int interval() const { return interval_; }
    void set_parameters(char clock_mode, int interval);

    // Writes bytes to the PC at once, as line noise or a stale answer would.
    void inject(const std::string &bytes) { reply(bytes); }
    // The number of frames of one kind received so far.
    int count(Frame::Kind kind) const;

    std::vector<Frame> frames() const;

    // The UTC, in microseconds since 1970, that a set frame names; -1 when its
    // date or time is no number.
    static int64_t named_utc_us(const std::string &set_frame);
    void clear_frames();

    // The replies the box gives now; the time reply for the box's clock at box_us.
    std::string time_reply() const;
    static std::string time_reply_at(int64_t box_us);
    std::string param_reply() const;

private:
    void run();
    void take_byte(uint8_t byte, int64_t now_us);
    void handle_frame(const std::string &frame, int64_t first_us, int64_t last_us);
    int64_t box_utc_at(int64_t utc_us) const;
    int64_t offset_at(int64_t utc_us) const; // the box minus UTC at utc_us
    void apply_set_frame(const std::string &frame, int64_t first_us);
    void reply(std::string bytes);
    void count_query_for_steps();
    void wait_up_to_ms(int ms);
    void send_over_wire(const std::string &answer, int64_t clock_read_us);
    void log(const Frame &frame);

    int master_ = -1;
    int slave_ = -1;
    std::string link_path_;
    std::string slave_path_;
    std::string error_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<Behaviour> behaviour_{Behaviour::Normal};
    std::atomic<int> late_ms_{0};
    std::atomic<bool> echo_{false};
    std::atomic<int64_t> clock_offset_us_{0}; // the offset at drift_from_us_
    std::atomic<int64_t> drift_from_us_{0};
    std::atomic<double> drift_ppm_{0.0};
    std::atomic<char> clock_mode_{'1'};
    std::atomic<int> interval_{60};
    std::atomic<int> unanswered_query_{0};
    std::atomic<int> queries_seen_{0};
    std::atomic<int> step_after_{0};
    std::atomic<int> silent_after_{0};
    std::atomic<int> answered_{0};
    std::atomic<int> step_queries_seen_{0};
    std::atomic<int64_t> step_us_{0};
    std::atomic<bool> step_repeats_{false};
    std::atomic<bool> ignore_set_frames_{false};
    std::atomic<int64_t> still_at_us_{0}; // the box time its clock stands at; 0 runs
    std::atomic<int> clock_read_ms_{0};
    std::atomic<int> reply_hold_ms_{0};
    std::atomic<bool> wire_{false};
    std::atomic<HoldModel> hold_model_{HoldModel::Ticks};
    std::atomic<bool> param_unanswered_{false};
    std::mt19937 random_{std::random_device{}()};

    std::string partial_;
    int64_t partial_first_us_ = 0;
    int64_t partial_not_before_us_ = 0;
    int64_t quiet_at_us_ = 0; // the line was looked at after this and had nothing new
    int64_t last_byte_us_ = 0;

    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    std::string log_path_;
    std::string time_reply_override_, param_reply_override_;
};

int64_t utc_now_us();
