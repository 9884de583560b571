// The simulator's 9600-baud line, timed byte by byte from the PC's side of
// the pseudo-terminal.
#include "box_simulator.h"
#include "protocol/box_offset.h"
#include "protocol/line_timing.h"
#include "serial/serial_port.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {
const std::string time_query_bytes = "\x5A\x53\x41\x12\x59";

// The PC's end of the line, opened raw, so that every byte is timed as it comes.
class RawLine {
public:
    explicit RawLine(const QString &path) {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(fd_, &raw);
        cfmakeraw(&raw);
        tcsetattr(fd_, TCSANOW, &raw);
    }
    ~RawLine() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Writes the bytes at once; the UTC microsecond just before.
    int64_t send(const std::string &bytes) {
        const int64_t at = utc_now_us();
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        (void)n;
        return at;
    }
    // Each byte's arrival, until count have come or the line stays quiet.
    std::vector<int64_t> arrivals(size_t count, std::string &bytes, int quiet_ms = 300) {
        std::vector<int64_t> at;
        while (at.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, quiet_ms) <= 0)
                break;
            char buffer[32];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            const int64_t now = utc_now_us();
            for (ssize_t i = 0; i < n; ++i) {
                at.push_back(now);
                bytes += buffer[i];
            }
        }
        return at;
    }

private:
    int fd_ = -1;
};

// One time query on a line as its model has it, to the microsecond: the
// query's five bytes leave one after another from started_us, the last handed
// over at sent_us; the box reads its clock (truth_us) once the last has reached
// it; its reply's first byte may leave before the read, each later byte after
// it, a byte-time apart at the least. A held reply comes when its last byte
// does. No wire time: each byte arrives as it is sent.
struct ModelExchange {
    QueryTiming timing;
    int64_t truth_us = 0;
    int64_t spread_lo_us = 0, spread_hi_us = 0; // when the box may have read its clock
};

int64_t byte_times(int count, double byte_us) {
    return int64_t(std::ceil(count * byte_us));
}

ModelExchange model_exchange(double byte_us, bool held, bool early_reply) {
    constexpr int64_t started = 1'797'854'400'123'457; // a microsecond of 2026-12-21
    constexpr int64_t reaction_us = 3'000, slow_reply_us = 5'000;
    ModelExchange x;
    x.timing.started_us = started;
    x.timing.sent_us = started + 40;
    const int64_t query_in =
        std::max(started + byte_times(5, byte_us), x.timing.sent_us + byte_times(1, byte_us));
    x.timing.received = time_reply_length;
    // As early as the line allows, the k-th byte after the first comes k
    // byte-times after the read; as late, the box reads its clock the moment
    // the query is in and its reply begins long after.
    x.truth_us = early_reply ? query_in + reaction_us : query_in;
    const int64_t first_leaves =
        early_reply ? x.truth_us - byte_times(1, byte_us) : x.truth_us + slow_reply_us;
    for (int k = 0; k < time_reply_length; ++k)
        x.timing.arrival_us[size_t(k)] =
            first_leaves + byte_times(held ? time_reply_length : k + 1, byte_us);
    x.timing.first_byte_us = x.timing.arrival_us[0];
    // What the line itself leaves open: from the query in to the latest read
    // its reply's bytes allow.
    x.spread_lo_us = query_in;
    x.spread_hi_us = x.timing.first_byte_us;
    if (byte_us > 0)
        for (int k = 1; k < time_reply_length; ++k)
            x.spread_hi_us = std::min(x.spread_hi_us, x.timing.arrival_us[size_t(k)] -
                                                          int64_t(std::floor(k * byte_us)));
    return x;
}

int64_t box_second_of(const std::string &reply) {
    tm t{};
    const auto two = [&](size_t at) { return (reply[at] - '0') * 10 + (reply[at + 1] - '0'); };
    t.tm_year = 100 + two(1);
    t.tm_mon = two(3) - 1;
    t.tm_mday = two(5);
    t.tm_hour = two(7);
    t.tm_min = two(9);
    t.tm_sec = two(11);
    return static_cast<int64_t>(timegm(&t)) * 1'000'000;
}
} // namespace

class WireLineTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void reply_bytes_keep_to_the_wire_data() {
        QTest::addColumn<int>("hold_ms");
        QTest::addColumn<int>("clock_read_ms");
        QTest::addColumn<bool>("whole");
        QTest::newRow("clean wire") << 0 << 0 << false;
        QTest::newRow("held replies") << 16 << 0 << false;
        QTest::newRow("held replies, slow clock read") << 16 << 3 << false;
        QTest::newRow("replies held whole, slow clock read") << 16 << 3 << true;
    }
    // No reply byte can reach the PC before the query's five bytes and its own
    // bytes have crossed the line; a held reply comes in the adapter's ticks,
    // or held whole, then byte by byte.
    void reply_bytes_keep_to_the_wire() {
        QFETCH(int, hold_ms);
        QFETCH(int, clock_read_ms);
        QFETCH(bool, whole);
        BoxSimulator box;
        const QString link = dir.filePath("wire-box");
        QVERIFY(box.start(link.toStdString()));
        box.set_wire(true);
        box.set_reply_hold_ms(hold_ms);
        box.set_hold_model(whole ? BoxSimulator::HoldModel::Whole : BoxSimulator::HoldModel::Ticks);
        box.set_clock_read_ms(clock_read_ms);
        RawLine line(link);
        QVERIFY(line.ok());
        int64_t widest_spread = 0;
        for (int round = 0; round < 5; ++round) {
            const int64_t sent = line.send(time_query_bytes);
            std::string reply;
            const std::vector<int64_t> at = line.arrivals(15, reply);
            QCOMPARE(at.size(), size_t(15));
            QCOMPARE(reply.front(), '\x02');
            QCOMPARE(reply.back(), '\x03');
            const int64_t query_us = BoxSimulator::wire_time_us(5);
            int64_t read_by = at.front();
            for (size_t k = 0; k < at.size(); ++k) {
                QVERIFY2(at[k] >= sent + query_us + BoxSimulator::wire_time_us(int(k) + 1),
                         qPrintable(QString("byte %1 after %2 us").arg(k + 1).arg(at[k] - sent)));
                read_by = std::min(read_by, at[k] - BoxSimulator::wire_time_us(int(k) + 1));
            }
            // The second it names is the box's (on UTC here) when it read its
            // clock, which its bytes' timing bounds.
            const int64_t named = box_second_of(reply);
            QVERIFY2(named <= read_by && named + 1'000'000 > sent + query_us,
                     qPrintable(QString("second %1 for a read between %2 and %3 us")
                                    .arg(named)
                                    .arg(sent + query_us)
                                    .arg(read_by)));
            widest_spread = std::max(widest_spread, at.back() - at.front());
            // The whole exchange, the line's time and the delays allowed, with
            // room for a busy machine.
            const int64_t longest =
                query_us + BoxSimulator::wire_time_us(15) + (hold_ms + clock_read_ms) * 1000;
            QVERIFY2(at.back() - sent < longest + 60'000,
                     qPrintable(QString::number(at.back() - sent)));
            QTest::qWait(30);
        }
        // Unheld or held whole, the bytes come one by one: a reply spans its
        // wire time (a busy machine may read a few of them at once now and then).
        if (hold_ms == 0 || whole)
            QVERIFY2(widest_spread >= BoxSimulator::wire_time_us(10),
                     qPrintable(QString::number(widest_spread)));
    }

    // The box reads its clock only once the query's last byte has reached it:
    // a second that changes 4.5 ms after the query's first byte left the PC is
    // already the new one in the reply.
    void the_box_reads_its_clock_after_the_whole_query() {
        BoxSimulator box;
        const QString link = dir.filePath("wire-box-clock");
        QVERIFY(box.start(link.toStdString()));
        box.set_wire(true);
        RawLine line(link);
        QVERIFY(line.ok());
        int told = 0;
        for (int round = 0; round < 6 && told < 3; ++round) {
            const int64_t change = (utc_now_us() / 1'000'000 + 1) * 1'000'000;
            const int64_t send_at = change - 4'500;
            // The box's second changes at UTC change (its clock on whole seconds).
            box.set_clock_offset_us(0);
            QTest::qWait(int((send_at - utc_now_us()) / 1000) - 5);
            while (utc_now_us() < send_at) {
            }
            const int64_t sent = line.send(time_query_bytes);
            std::string reply;
            QCOMPARE(line.arrivals(15, reply).size(), size_t(15));
            if (sent >= change)
                continue; // sent too late to tell
            ++told;
            QCOMPARE(box_second_of(reply), change);
        }
        QVERIFY(told >= 2);
    }

    // The edges judged against the truth on each line, and the wire time
    // counted on only where it is there: a plain pseudo-terminal told it has
    // wire time shows otherwise in its first replies.
    void edges_cover_the_truth_data() {
        QTest::addColumn<bool>("wire");
        QTest::addColumn<int>("hold_ms");
        QTest::addColumn<int>("clock_read_ms");
        QTest::addColumn<bool>("told_wire");
        QTest::addColumn<int>("widest_ms");
        QTest::newRow("pty") << false << 0 << 0 << false << 2;
        QTest::newRow("wire, taken as a pty") << true << 0 << 0 << false << 20;
        QTest::newRow("wire") << true << 0 << 0 << true << 12;
        QTest::newRow("wire, held, slow clock read") << true << 16 << 3 << true << 16;
        QTest::newRow("pty, told it has wire time") << false << 0 << 0 << true << 2;
    }
    void edges_cover_the_truth() {
        QFETCH(bool, wire);
        QFETCH(int, hold_ms);
        QFETCH(int, clock_read_ms);
        QFETCH(bool, told_wire);
        QFETCH(int, widest_ms);
        BoxSimulator box;
        const QString link = dir.filePath("edges-box");
        QVERIFY(box.start(link.toStdString()));
        box.set_wire(wire);
        box.set_reply_hold_ms(hold_ms);
        box.set_clock_read_ms(clock_read_ms);
        const int64_t truth = QRandomGenerator::global()->bounded(-3'000'000, 3'000'000);
        box.set_clock_offset_us(truth);
        PortHandle handle = open_device(link, 9600, 150);
        QVERIFY(handle.is_valid());
        CheckAids aids;
        aids.line = told_wire ? wire_9600 : line_timing_of_device(link);
        const ClockCheck check = check_box_clock(handle, 10, nullptr, aids);
        const OffsetMeasurement &m = check.last;
        QVERIFY(m.measured);
        const QString said = QString("%1 us ± %2 us, truth %3 us, wire time %4")
                                 .arg(m.offset_us)
                                 .arg(m.uncertainty_us)
                                 .arg(truth)
                                 .arg(m.wire_time);
        QVERIFY2(std::abs(m.offset_us - truth) <= m.uncertainty_us, qPrintable(said));
        // Without wire time on the line, none is counted on in the end.
        if (!wire)
            QVERIFY2(!m.wire_time, qPrintable(said));
        if (wire && told_wire)
            QVERIFY(m.wire_time);
        // How narrow each line gets from scratch (on a wire the search ends at its
        // budget: up to ±11 ms in bench_check), with room for a busy machine;
        // beside a load that keeps every core busy only the truth is judged.
        if (!qEnvironmentVariableIsSet("SORVANE_TEST_BUSY_PC"))
            QVERIFY2(m.uncertainty_us <= widest_ms * 1000 + 1000 || !m.confirmed, qPrintable(said));
    }

    // The read window's edges against the line's model, to the byte: a reply
    // as early as the line allows puts the truth at the late edge, one as late
    // puts it at the early edge. Either way the window holds it, and is no
    // wider than the line leaves open by more than a byte-time (the model's
    // byte-time is the fastest the line may have).
    void read_window_edges_hold_the_truth_to_the_byte_data() {
        QTest::addColumn<bool>("wire");
        QTest::addColumn<double>("byte_us");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("early_reply");
        const double nominal = 1e7 / 9600; // 10 bits a byte
        const double fastest = double(least_byte_us_9600);
        QTest::newRow("pty, reply at once") << false << 0.0 << false << true;
        QTest::newRow("pty, reply late") << false << 0.0 << false << false;
        QTest::newRow("wire, reply as early as it may") << true << nominal << false << true;
        QTest::newRow("wire, reply late") << true << nominal << false << false;
        QTest::newRow("fastest wire, reply as early as it may") << true << fastest << false << true;
        QTest::newRow("fastest wire, reply late") << true << fastest << false << false;
        QTest::newRow("held wire, reply as early as it may") << true << nominal << true << true;
        QTest::newRow("held wire, reply late") << true << nominal << true << false;
    }
    void read_window_edges_hold_the_truth_to_the_byte() {
        QFETCH(bool, wire);
        QFETCH(double, byte_us);
        QFETCH(bool, held);
        QFETCH(bool, early_reply);
        const ModelExchange x = model_exchange(byte_us, held, early_reply);
        const LineTiming line = wire ? wire_9600 : LineTiming{};
        const ReadWindow window = clock_read_window(x.timing, line);
        const QString said = QString("window %1..%2 us, truth %3 us, line leaves %4..%5 us")
                                 .arg(window.earliest_us - x.timing.started_us)
                                 .arg(window.latest_us - x.timing.started_us)
                                 .arg(x.truth_us - x.timing.started_us)
                                 .arg(x.spread_lo_us - x.timing.started_us)
                                 .arg(x.spread_hi_us - x.timing.started_us);
        QVERIFY2(x.spread_lo_us <= x.truth_us && x.truth_us <= x.spread_hi_us, qPrintable(said));
        QVERIFY2(window.earliest_us <= x.truth_us && x.truth_us <= window.latest_us,
                 qPrintable(said));
        const int64_t spread = x.spread_hi_us - x.spread_lo_us;
        QVERIFY2(window.latest_us - window.earliest_us <= spread + line.byte_us, qPrintable(said));
    }

    // A native port's line by how long the kernel took to drain the check's
    // first queries, in times measured here and on real lines (bench_check
    // drain): the quickest of three decides.
    void wire_time_from_drain_data() {
        QTest::addColumn<std::vector<int64_t>>("drain_us");
        QTest::addColumn<bool>("decided");
        QTest::addColumn<bool>("wire");
        using D = std::vector<int64_t>;
        QTest::newRow("real UART") << D{5'180, 5'240, 5'900} << true << true;
        QTest::newRow("real UART, a byte already in its shift register")
            << D{4'350, 5'200, 5'210} << true << true;
        QTest::newRow("virtual port") << D{310, 290, 330} << true << false;
        QTest::newRow("pty") << D{30, 25, 41} << true << false;
        QTest::newRow("virtual port, the PC busy during one drain")
            << D{300, 9'800, 280} << true << false;
        QTest::newRow("unclear: between the two") << D{2'100, 2'400, 2'300} << true << false;
        QTest::newRow("stalled: far longer than the wire")
            << D{40'000, 52'000, 61'000} << true << false;
        QTest::newRow("two so far: not decided yet") << D{5'200, 5'200} << false << false;
    }
    void wire_time_from_drain() {
        QFETCH(std::vector<int64_t>, drain_us);
        const LineTiming line = line_timing_from_drains(drain_us);
        QTEST(!line.drain_decides, "decided");
        QTEST(line.has_wire(), "wire");
    }

    // A pseudo-terminal taken for a native port: its drain times decide that
    // its line has no wire time, and the check is right on the wide bounds.
    void a_port_whose_drain_shows_no_wire_is_judged_without_it() {
        BoxSimulator box;
        const QString link = dir.filePath("drain-box");
        QVERIFY(box.start(link.toStdString()));
        const int64_t truth = QRandomGenerator::global()->bounded(-3'000'000, 3'000'000);
        box.set_clock_offset_us(truth);
        PortHandle handle = open_device(link, 9600, 150);
        QVERIFY(handle.is_valid());
        CheckAids aids;
        aids.line = drain_decides_9600;
        const OffsetMeasurement m = check_box_clock(handle, 10, nullptr, aids).last;
        QVERIFY(m.measured);
        QVERIFY(!m.wire_time);
        QVERIFY2(std::abs(m.offset_us - truth) <= m.uncertainty_us,
                 qPrintable(QString("%1 us ± %2 us, truth %3 us")
                                .arg(m.offset_us)
                                .arg(m.uncertainty_us)
                                .arg(truth)));
    }

    // Which devices count as a line with wire time: a USB serial adapter's;
    // a native port's where its drain times show it; not a pseudo-terminal
    // nor a virtual tty.
    void wire_time_by_device() {
        const QString sys = dir.filePath("sys/class/tty");
        const QString devices = dir.filePath("sys/devices");
        QVERIFY(QDir().mkpath(sys));
        QVERIFY(QDir().mkpath(devices + "/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0"));
        QVERIFY(QDir().mkpath(devices + "/pnp0/00:00/tty/ttyS0"));
        QVERIFY(QFile::link(devices + "/pnp0/00:00", devices + "/pnp0/00:00/tty/ttyS0/device"));
        QVERIFY(QDir().mkpath(devices + "/virtual/tty/ttyprintk"));
        QVERIFY(QFile::link(devices + "/virtual/tty/ttyprintk", sys + "/ttyprintk"));
        QVERIFY(QFile::link(devices + "/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0",
                            sys + "/ttyUSB0"));
        QVERIFY(QFile::link(devices + "/pnp0/00:00/tty/ttyS0", sys + "/ttyS0"));
        for (const char *name : {"ttyUSB0", "ttyS0", "ttyprintk"}) {
            QFile node(dir.filePath(name));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        QVERIFY(line_timing_of_device(dir.filePath("ttyUSB0"), sys).has_wire());
        QVERIFY(!line_timing_of_device(dir.filePath("ttyS0"), sys).has_wire());
        QVERIFY(line_timing_of_device(dir.filePath("ttyS0"), sys).drain_decides);
        QVERIFY(!line_timing_of_device(dir.filePath("ttyprintk"), sys).has_wire());
        QVERIFY(!line_timing_of_device(dir.filePath("ttyprintk"), sys).drain_decides);
        // A link to the adapter counts as the adapter.
        QVERIFY(QFile::link(dir.filePath("ttyUSB0"), dir.filePath("by-id-link")));
        QVERIFY(line_timing_of_device(dir.filePath("by-id-link"), sys).has_wire());
        BoxSimulator box;
        QVERIFY(box.start(dir.filePath("pty-box").toStdString()));
        QVERIFY(!line_timing_of_device(dir.filePath("pty-box")).has_wire());
        QVERIFY(!line_timing_of_device(dir.filePath("pty-box")).drain_decides);
        QVERIFY(!line_timing_of_device(dir.filePath("missing")).has_wire());
    }
};

QTEST_GUILESS_MAIN(WireLineTest)
#include "test_wire_line.moc"
