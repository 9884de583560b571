/*
 * Judges whether a serial line has real wire time and, from that, when a box can have read its
 * clock. line_timing_of_device decides by the device's place in sysfs; where that leaves it open,
 * line_timing_from_drains settles it from measured drains. clock_read_window then turns the
 * resulting byte_us and one exchange's times into a window.
 */
#include "line_timing.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

LineTiming line_timing_of_device(const QString &device, const QString &sys_class_tty) {
    // A port's own name (ttyUSB0) stands for its device under /dev.
    const QString path =
        device.contains(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
    const QString name = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return {};
    // The class entry is a link into the device tree, so only its resolved path shows the bus.
    const QString node = QFileInfo(QDir(sys_class_tty).filePath(name)).canonicalFilePath();
    if (node.contains(QLatin1String("/usb")))
        return wire_9600;
    // A UART of the board or a card has a device of its own; a virtual tty
    // and a pseudo-terminal have none.
    const bool native = !node.isEmpty() && !node.contains(QLatin1String("/virtual/")) &&
                        QFileInfo::exists(node + QStringLiteral("/device"));
    return native ? drain_decides_9600 : LineTiming{};
}

LineTiming line_timing_from_drains(const std::vector<int64_t> &drain_us) {
    if (drain_us.size() < size_t(drains_needed))
        return drain_decides_9600;
    const int64_t quickest = *std::min_element(drain_us.begin(), drain_us.end());
    constexpr int64_t byte_9600_us = 1'042;
    const bool real_line = quickest >= 4 * byte_9600_us && quickest <= 3 * 5 * byte_9600_us;
    return real_line ? wire_9600 : LineTiming{};
}

ReadWindow clock_read_window(const QueryTiming &timing, const LineTiming &line) {
    const int64_t b = line.byte_us;
    ReadWindow window;
    window.earliest_us = std::max(timing.started_us + 5 * b, timing.sent_us + b);
    window.latest_us = timing.first_byte_us;
    if (b == 0)
        return window;
    // With b = 1,000, a byte k = 3 arriving at 22,500 puts the latest read at 19,500; a later byte
    // can only tighten the bound.
    for (int k = 1; k < timing.received && k < int(timing.arrival_us.size()); ++k)
        window.latest_us = std::min(window.latest_us, timing.arrival_us[size_t(k)] - k * b);
    return window;
}
