/*
 * Sets the low-latency flag on an open descriptor and puts the old flags back on restore or
 * destruction. lowered_ marks the one object that owes the restore. The descriptor is not owned
 * here and must stay open until then.
 */
#include "low_latency.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

LowLatency::LowLatency(int fd, SerialFlagsCall call) : fd_(fd), call_(std::move(call)) {
    const int flag = low_latency_flag();
    if (fd_ < 0 || flag == 0 || !call_.get || call_.get(fd_, old_flags_) != 0)
        return;
    if (old_flags_ & flag)
        return; // already low: nothing to put back
    // If the set call fails, lowered_ stays false and restore leaves the device alone.
    lowered_ = call_.set(fd_, old_flags_ | flag) == 0;
}

LowLatency::LowLatency(LowLatency &&other) noexcept
    : fd_(other.fd_), old_flags_(other.old_flags_), lowered_(other.lowered_),
      call_(std::move(other.call_)) {
    // Otherwise both objects would put the flags back.
    other.lowered_ = false;
}

LowLatency &LowLatency::operator=(LowLatency &&other) noexcept {
    if (this != &other) {
        // The flags owed on the current descriptor go back first, before fd_ and old_flags_ are
        // overwritten.
        restore();
        fd_ = other.fd_;
        old_flags_ = other.old_flags_;
        lowered_ = other.lowered_;
        call_ = std::move(other.call_);
        other.lowered_ = false;
    }
    return *this;
}

LowLatency::~LowLatency() {
    restore();
}

void LowLatency::restore() {
    if (!lowered_)
        return;
    lowered_ = false;
    call_.set(fd_, old_flags_);
}

int latency_timer_ms(const QString &device, const QString &sysfs_root) {
    const QString target = QFileInfo(device).canonicalFilePath();
    const QString name = QFileInfo(target.isEmpty() ? device : target).fileName();
    QFile timer(sysfs_root + QLatin1Char('/') + name + QStringLiteral("/latency_timer"));
    if (name.isEmpty() || !timer.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int ms = timer.readAll().trimmed().toInt(&ok);
    return ok ? ms : -1;
}
