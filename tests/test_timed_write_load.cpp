// The timed write on a machine with every core busy: the frame still goes out
// on its second, as the box's own log of what it received tells.
#include "box_simulator.h"
#include "protocol/synced_write.h"
#include "support/box_frames.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {
// A thread per core that keeps it busy for as long as it lives.
class BusyCores {
public:
    BusyCores() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread &t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};
} // namespace

class TimedWriteLoadTest : public QObject {
    Q_OBJECT
private slots:
    // Eight writes. The box's log shows each frame arriving on its second,
    // never before it; how late the writer handed its first byte over says
    // whether it was on time, since the box, on the same busy machine, may
    // itself be a few milliseconds late to read what came.
    void the_frame_goes_out_on_its_second_with_every_core_busy() {
        QTemporaryDir dir;
        BoxSimulator box;
        QVERIFY(box.start(dir.filePath("box").toStdString()));
        PortHandle handle = open_device(dir.filePath("box"), 9600, 150);
        QVERIFY(handle.is_valid());
        int64_t handed_over_us = 0;
        handle.set_tracer([&](char direction, const QByteArray &, int64_t utc_us) {
            if (direction == '>')
                handed_over_us = utc_us;
        });
        const std::atomic<bool> cancel{false};
        std::vector<int64_t> writer_late_us;
        QStringList seen;
        {
            BusyCores busy;
            for (int write = 0; write < 8; ++write) {
                const TimedWrite timed =
                    write_on_next_second(handle, system_utc_msecs, 0, 60, cancel);
                QVERIFY2(timed.sent, qPrintable(timed.problem));
                QTRY_COMPARE(box.count(BoxSimulator::Frame::Set), write + 1);
                const BoxSimulator::Frame frame = last_set_frame(box);
                QCOMPARE(QByteArray::fromStdString(frame.bytes), timed.frame);
                const int64_t second_us = timed.named_second_ms * 1000;
                const int64_t box_late_us = frame.first_byte_utc_us - second_us;
                writer_late_us.push_back(handed_over_us - second_us);
                seen << QString("%1/%2").arg(writer_late_us.back()).arg(box_late_us);
                QVERIFY2(writer_late_us.back() >= 0 && box_late_us >= writer_late_us.back() &&
                             box_late_us < 1'000'000,
                         qPrintable(seen.join(' ')));
            }
        }
        std::sort(writer_late_us.begin(), writer_late_us.end());
        const QString said = "late by (writer/box) " + seen.join(' ') + " µs";
        QVERIFY2(writer_late_us[writer_late_us.size() / 2] <= 200, qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TimedWriteLoadTest)
#include "test_timed_write_load.moc"
