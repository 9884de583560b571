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
    // Eight writes, each judged by when the box saw its first byte. The box
    // runs under the same load, so a few frames are seen late whatever the
    // writer does; a writer that is itself late on a busy machine is late for
    // most of them.
    void the_frame_goes_out_on_its_second_with_every_core_busy() {
        QTemporaryDir dir;
        BoxSimulator box;
        QVERIFY(box.start(dir.filePath("box").toStdString()));
        PortHandle handle = open_device(dir.filePath("box"), 9600, 150);
        QVERIFY(handle.is_valid());
        const std::atomic<bool> cancel{false};
        std::vector<int64_t> late_us;
        {
            BusyCores busy;
            for (int write = 0; write < 8; ++write) {
                const TimedWrite timed =
                    write_on_next_second(handle, system_utc_msecs, 0, 60, cancel);
                QVERIFY2(timed.sent, qPrintable(timed.problem));
                QTRY_COMPARE(box.count(BoxSimulator::Frame::Set), write + 1);
                const BoxSimulator::Frame frame = last_set_frame(box);
                QCOMPARE(QByteArray::fromStdString(frame.bytes), timed.frame);
                late_us.push_back(frame.first_byte_utc_us - timed.named_second_ms * 1000);
            }
        }
        std::sort(late_us.begin(), late_us.end());
        QStringList seen;
        for (int64_t us : late_us)
            seen << QString::number(us);
        const QString said = "late by " + seen.join(' ') + " µs";
        QVERIFY2(late_us.front() >= 0, qPrintable(said));
        QVERIFY2(late_us[late_us.size() / 2 - 1] <= 500, qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TimedWriteLoadTest)
#include "test_timed_write_load.moc"
