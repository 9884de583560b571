/*
 * Plays a time box at the far end of a pseudo-terminal, which a program opens through a link as if
 * it were a serial port. One thread reads the master end, gathers bytes into frames, records them,
 * applies set frames and answers queries with the delays and faults configured. While the box's
 * clock runs it is not stored as a time: it is the PC's UTC plus an offset and a drift. The mutex
 * covers the frame list, the log path and the scripted replies, which callers share with the
 * thread. start() makes the link before the thread, and stop() ends the thread before closing the
 * descriptors.
 */
#include "box_simulator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// These arrays have no closing zero, so a std::string made from them must be given query_length.
constexpr char time_query[] = {0x5A, 0x53, 0x41, 0x12, 0x59};
constexpr char param_query[] = {0x5A, 0x53, 0x42, 0x11, 0x59};
constexpr size_t query_length = 5;
// Start byte, twelve date and time digits, mode, four interval digits, two check digits and a
// closing 'Y': 1 + 12 + 1 + 4 + 2 + 1 = 21.
constexpr size_t set_length = 21;
// A frame whose next byte has not come after this long is given up.
constexpr int64_t frame_gap_us = 200'000;

// The double remainder keeps both digits valid for any int: a tm_year of 127 gives "27", and -1
// gives "99".
std::string two(int value) {
    const int v = ((value % 100) + 100) % 100;
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// Returns -1 at the first character that is not a digit, so callers can test for a negative value.
// The caller must keep pos + count within the text.
int digits(const std::string &text, size_t pos, size_t count) {
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The loop variable is unsigned so that bytes from 0x80 up print as two hex digits and not
// sign-extended. The time query comes out as "ZSA<12>Y".
std::string printable(const std::string &bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            text += hex;
        }
    }
    return text;
}

std::string iso_time(int64_t utc_us) {
    const time_t seconds = static_cast<time_t>(utc_us / 1'000'000);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(utc_us % 1'000'000));
    return text;
}

// A moment already past returns at once, so a paced reply that has fallen behind catches up
// without adding further delay.
void sleep_until_utc_us(int64_t at_us) {
    const int64_t wait = at_us - utc_now_us();
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

const char *kind_name(BoxSimulator::Frame::Kind kind) {
    switch (kind) {
    case BoxSimulator::Frame::TimeQuery:
        return "time-query";
    case BoxSimulator::Frame::ParamQuery:
        return "param-query";
    case BoxSimulator::Frame::Set:
        return "set";
    default:
        return "rejected";
    }
}

} // namespace

// Uses the system's real-time clock, not a monotonic one, because frame times are compared with
// the UTC seconds that frames name.
int64_t utc_now_us() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

BoxSimulator::BoxSimulator() = default;

// A std::thread destroyed while still joinable ends the whole program, so the thread is joined
// here.
BoxSimulator::~BoxSimulator() {
    stop();
}

bool BoxSimulator::start(const std::string &link_path) {
    // The slave end is kept open here as well: on Linux, reading the master fails once the last
    // slave descriptor is closed, which would happen whenever the program under test closes its
    // port.
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        error_ = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Without raw mode the terminal layer would echo replies back, hold input until a line end and
    // translate control characters.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    slave_path_ = ttyname(slave_);
    // Only an old link is replaced; anything else at the path stays.
    struct stat existing {};
    // lstat looks at the link itself, so a link left over from an earlier run is found even when
    // its target is gone.
    if (::lstat(link_path.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            error_ = link_path + " exists and is not a link";
            stop();
            return false;
        }
        ::unlink(link_path.c_str());
    }
    // Set only after the check above, because stop() unlinks whatever link_path_ names and would
    // otherwise delete the very file that was refused.
    link_path_ = link_path;
    if (::symlink(slave_path_.c_str(), link_path_.c_str()) != 0) {
        error_ = "symlink " + link_path_ + ": " + std::strerror(errno);
        stop();
        return false;
    }
    // Must be true before the thread starts, or run() could leave its loop at once.
    running_ = true;
    thread_ = std::thread(&BoxSimulator::run, this);
    return true;
}

// Also cleans up after a start() that failed halfway. Everything released is reset, so a second
// call finds nothing to do. The join waits for a reply still being sent, and must come before the
// close because the thread uses master_.
void BoxSimulator::stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    if (!link_path_.empty())
        ::unlink(link_path_.c_str());
    link_path_.clear();
    for (int *fd : {&master_, &slave_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// late_ms is the pause before a whole reply when Late, and before each single byte when Slow.
void BoxSimulator::set_behaviour(Behaviour behaviour, int late_ms) {
    behaviour_ = behaviour;
    late_ms_ = late_ms;
}

void BoxSimulator::set_log_file(const std::string &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_path_ = path;
}

// An empty string brings back the computed reply.
void BoxSimulator::set_time_reply(const std::string &bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    time_reply_override_ = bytes;
}

void BoxSimulator::set_param_reply(const std::string &bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    param_reply_override_ = bytes;
}

void BoxSimulator::set_parameters(char clock_mode, int interval) {
    clock_mode_ = clock_mode;
    interval_ = interval;
}

int64_t BoxSimulator::box_utc_us() const {
    return box_utc_at(utc_now_us());
}

// Zero in still_at_us_ means the clock is running; any other value is the frozen time and
// overrides offset and drift.
int64_t BoxSimulator::box_utc_at(int64_t utc_us) const {
    const int64_t still = still_at_us_;
    return still != 0 ? still : utc_us + offset_at(utc_us);
}

int64_t BoxSimulator::clock_offset_us() const {
    return offset_at(utc_now_us());
}

// Drift counts from drift_from_us_: at 50 ppm, 100 s later, it adds 100,000,000 * 50 / 1e6 = 5000
// us to the set offset.
int64_t BoxSimulator::offset_at(int64_t utc_us) const {
    const double drifted = double(utc_us - drift_from_us_) * drift_ppm_ / 1e6;
    return clock_offset_us_ + static_cast<int64_t>(std::llround(drifted));
}

// Restarting the drift here makes the given offset exact at this moment.
void BoxSimulator::set_clock_offset_us(int64_t offset_us) {
    drift_from_us_ = utc_now_us();
    clock_offset_us_ = offset_us;
}

// The drift gathered so far is first folded into the offset; otherwise the new rate would apply to
// the past as well and the clock would jump.
void BoxSimulator::set_drift_ppm(double ppm) {
    set_clock_offset_us(clock_offset_us());
    drift_ppm_ = ppm;
}

void BoxSimulator::set_clock_still(bool still) {
    // Releasing a clock that is already running must stop here: with still_at_us_ at 0, the code
    // below would set the box back to 1970.
    if (still == (still_at_us_ != 0))
        return;
    if (still) {
        still_at_us_ = box_utc_us();
        return;
    }
    // The clock goes on from the frozen time, so after 10 s of standing still it is 10 s further
    // behind. The offset is set before the freeze is lifted, so that no query is answered from the
    // old offset.
    set_clock_offset_us(still_at_us_ - utc_now_us());
    still_at_us_ = 0;
}

// Returns a copy made under the lock, since the thread may append to the list at any moment.
std::vector<BoxSimulator::Frame> BoxSimulator::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

int BoxSimulator::count(Frame::Kind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Frame &frame : frames_)
        n += frame.kind == kind ? 1 : 0;
    return n;
}

void BoxSimulator::clear_frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
}

std::string BoxSimulator::time_reply() const {
    return time_reply_at(box_utc_us());
}

// Builds 15 bytes: 0x02, YYMMDDhhmmss, the weekday with Sunday as 0, and 0x03. Sunday 2027-01-03
// 04:12:33 gives "2701030412330" between the two. Fractions of a second are dropped.
std::string BoxSimulator::time_reply_at(int64_t box_us) {
    const time_t seconds = static_cast<time_t>(box_us / 1'000'000);
    tm t{};
    gmtime_r(&seconds, &t);
    return std::string(1, '\x02') + two(t.tm_year) + two(t.tm_mon + 1) + two(t.tm_mday) +
           two(t.tm_hour) + two(t.tm_min) + two(t.tm_sec) + std::to_string(t.tm_wday) + '\x03';
}

// Eight bytes for intervals of up to four digits; an interval of 60 is sent as "0060".
std::string BoxSimulator::param_reply() const {
    char interval[8];
    std::snprintf(interval, sizeof interval, "%04d", interval_.load());
    return std::string(1, '\x02') + clock_mode_.load() + interval + '0' + '\x03';
}

// The 10 ms wait also sets how soon an idle thread notices that stop() has cleared running_.
void BoxSimulator::run() {
    while (running_) {
        pollfd fd{master_, POLLIN, 0};
        // A look without waiting first: what the wait then brings came after it.
        const int64_t looked = utc_now_us();
        if (::poll(&fd, 1, 0) == 0) {
            quiet_at_us_ = looked;
            ::poll(&fd, 1, 10);
        }
        if (fd.revents & POLLIN) {
            char buffer[256];
            const int64_t before_read = utc_now_us();
            const ssize_t count = ::read(master_, buffer, sizeof buffer);
            // All bytes of one read share this time, the latest at which they can have arrived;
            // quiet_at_us_ supplies the earliest.
            const int64_t now = utc_now_us();
            for (ssize_t i = 0; i < count; ++i)
                take_byte(static_cast<uint8_t>(buffer[i]), now);
            // Bytes that this read did not take came after it began.
            quiet_at_us_ = before_read;
        }
        // Whole queries and 21-byte frames are handled in take_byte(), so what is left here is
        // always recorded as rejected.
        if (!partial_.empty() && utc_now_us() - last_byte_us_ > frame_gap_us) {
            handle_frame(partial_, partial_first_us_, last_byte_us_);
            partial_.clear();
        }
    }
}

// Bytes before a 0x5A are dropped, though still echoed when echo_ is on. Inside a frame 0x5A is an
// ordinary byte, so a query sent soon after a cut one joins it.
void BoxSimulator::take_byte(uint8_t byte, int64_t now_us) {
    if (echo_)
        reply(std::string(1, static_cast<char>(byte)));
    last_byte_us_ = now_us;
    if (partial_.empty()) {
        if (byte != 0x5A)
            return;
        partial_first_us_ = now_us;
        partial_not_before_us_ = quiet_at_us_;
    }
    partial_ += static_cast<char>(byte);
    // Five bytes are enough to tell: both queries have 0x53 second, where a set frame carries a
    // year digit.
    const bool query =
        partial_.size() == query_length && (partial_ == std::string(time_query, query_length) ||
                                            partial_ == std::string(param_query, query_length));
    if (query || partial_.size() == set_length) {
        handle_frame(partial_, partial_first_us_, now_us);
        partial_.clear();
    }
}

void BoxSimulator::handle_frame(const std::string &bytes, int64_t first_us, int64_t last_us) {
    Frame frame{bytes, first_us, Frame::Rejected, partial_not_before_us_};
    if (bytes == std::string(time_query, query_length))
        frame.kind = Frame::TimeQuery;
    else if (bytes == std::string(param_query, query_length))
        frame.kind = Frame::ParamQuery;
    else if (bytes.size() == set_length && bytes[20] == 'Y') {
        // The check is the XOR of bytes 0 to 17, compared with bytes 18 and 19 as uppercase hex.
        unsigned check = 0;
        for (size_t i = 0; i < 18; ++i)
            check ^= static_cast<uint8_t>(bytes[i]);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", check);
        if (bytes.compare(18, 2, hex) == 0)
            frame.kind = Frame::Set;
    }
    log(frame);
    if (frame.kind == Frame::Set && !ignore_set_frames_)
        apply_set_frame(bytes, first_us);
    // Read once, so that a set_behaviour() during the reply cannot mix two behaviours in it.
    const Behaviour behaviour = behaviour_;
    if (frame.kind != Frame::TimeQuery && frame.kind != Frame::ParamQuery)
        return;
    // Both kinds of query count towards unanswered_query_, but a Silent box does not advance the
    // count.
    if (behaviour == Behaviour::Silent || ++queries_seen_ == unanswered_query_)
        return;
    if (frame.kind == Frame::ParamQuery && param_unanswered_)
        return;
    // With silent_after_ at 3 and answered_ starting from 0, three queries pass and the fourth
    // gets nothing.
    if (silent_after_ > 0 && ++answered_ > silent_after_)
        return;
    const auto pause = std::chrono::milliseconds(late_ms_.load());
    if (behaviour == Behaviour::Late)
        std::this_thread::sleep_for(pause);
    const bool wire = wire_ && behaviour != Behaviour::Slow;
    // On a wire the query is whole five byte-times after its first byte, and
    // no sooner than a byte-time after its last one was handed over.
    if (wire)
        sleep_until_utc_us(
            std::max(first_us + wire_time_us(query_length), last_us + wire_time_us(1)));
    wait_up_to_ms(clock_read_ms_);
    // One reading of the clock names the reply's second and times its bytes,
    // however late this thread runs after it: a real box cannot name a time
    // later than its bytes' timing allows.
    const int64_t clock_read_us = utc_now_us();
    std::string answer =
        frame.kind == Frame::TimeQuery ? time_reply_at(box_utc_at(clock_read_us)) : param_reply();
    // On a wire, send_over_wire() applies the hold itself.
    if (!wire)
        wait_up_to_ms(reply_hold_ms_);
    // Comes after the clock was read, so the query that triggers a jump is still answered with the
    // time before it.
    count_query_for_steps();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string &scripted =
            frame.kind == Frame::TimeQuery ? time_reply_override_ : param_reply_override_;
        if (!scripted.empty())
            answer = scripted;
    }
    // Corrupt and Cut act on scripted replies too. Cut keeps 7 of a time reply's 15 bytes.
    if (behaviour == Behaviour::Corrupt)
        answer.back() = '\x04';
    if (behaviour == Behaviour::Cut)
        answer.resize(answer.size() / 2);
    if (wire)
        return send_over_wire(answer, clock_read_us);
    if (behaviour != Behaviour::Slow)
        return reply(answer);
    for (char byte : answer) {
        std::this_thread::sleep_for(pause);
        reply(std::string(1, byte));
    }
}

void BoxSimulator::wait_up_to_ms(int ms) {
    if (ms <= 0)
        return;
    std::uniform_int_distribution<int> us(0, ms * 1000);
    std::this_thread::sleep_for(std::chrono::microseconds(us(random_)));
}

// Byte k reaches the PC's adapter k byte-times after the box read its clock;
// a holding adapter passes on what it has at each tick of its timer, or
// holds the whole reply a while and then passes it at the line's pace.
void BoxSimulator::send_over_wire(const std::string &answer, int64_t clock_read_us) {
    const int hold_us = reply_hold_ms_ * 1000;
    if (hold_us > 0 && hold_model_ == HoldModel::Whole) {
        clock_read_us += std::uniform_int_distribution<int>(0, hold_us)(random_);
        for (size_t k = 0; k < answer.size(); ++k) {
            sleep_until_utc_us(clock_read_us + wire_time_us(int(k) + 1));
            reply(answer.substr(k, 1));
        }
        return;
    }
    // If a byte took 1000 us, with a 3000 us hold and a random start of 1500, the first tick at
    // 2500 passes two bytes and the next at 5500 three more. Without a hold, each byte goes out
    // singly as it arrives.
    int64_t tick = clock_read_us + wire_time_us(1);
    if (hold_us > 0)
        tick += std::uniform_int_distribution<int>(0, hold_us)(random_);
    size_t sent = 0;
    while (sent < answer.size()) {
        size_t arrived = sent;
        if (hold_us > 0) {
            while (arrived < answer.size() &&
                   clock_read_us + wire_time_us(int(arrived) + 1) <= tick)
                ++arrived;
        } else {
            tick = clock_read_us + wire_time_us(int(sent) + 1);
            arrived = sent + 1;
        }
        if (arrived > sent) {
            sleep_until_utc_us(tick);
            reply(answer.substr(sent, arrived - sent));
            sent = arrived;
        }
        tick += hold_us;
    }
}

// Once the n-th query has been answered, the box's clock jumps.
void BoxSimulator::count_query_for_steps() {
    // With step_after_ at 2 and repeats on, the clock jumps at every second query that gets this
    // far.
    const int after = step_after_;
    if (after <= 0 || ++step_queries_seen_ < after)
        return;
    clock_offset_us_ = clock_offset_us_ + step_us_;
    step_queries_seen_ = 0;
    if (!step_repeats_)
        step_after_ = 0;
}

int64_t BoxSimulator::named_utc_us(const std::string &f) {
    tm t{};
    t.tm_year = 100 + digits(f, 1, 2);
    t.tm_mon = digits(f, 3, 2) - 1;
    t.tm_mday = digits(f, 5, 2);
    t.tm_hour = digits(f, 7, 2);
    t.tm_min = digits(f, 9, 2);
    t.tm_sec = digits(f, 11, 2);
    // A -1 from digits() is caught here in every field: it turns the year into 99 and the month
    // into -2.
    if (t.tm_year < 100 || t.tm_mon < 0 || t.tm_mday < 1 || t.tm_hour < 0 || t.tm_min < 0 ||
        t.tm_sec < 0)
        return -1;
    return static_cast<int64_t>(timegm(&t)) * 1'000'000;
}

// The frame names the UTC second at which its first byte leaves the PC.
void BoxSimulator::apply_set_frame(const std::string &f, int64_t first_us) {
    const int64_t named_us = named_utc_us(f);
    const int interval = digits(f, 14, 4);
    // Nothing is changed until all fields have been read, so an unreadable frame leaves clock and
    // parameters as they were.
    if (named_us < 0 || interval < 0)
        return;
    // A frame naming 04:12:34 whose first byte came at 04:12:33.990 sets the offset to +10,000 us.
    clock_offset_us_ = named_us - first_us;
    drift_from_us_ = first_us;
    clock_mode_ = f[13];
    interval_ = interval;
}

void BoxSimulator::reply(std::string bytes) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    (void)written;
}

void BoxSimulator::log(const Frame &frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(frame);
    if (log_path_.empty())
        return;
    // Opened and closed for each frame, so every line is in the file before the reply goes out.
    std::ofstream out(log_path_, std::ios::app);
    out << iso_time(frame.first_byte_utc_us) << ' ' << kind_name(frame.kind) << ' '
        << printable(frame.bytes) << '\n';
}
