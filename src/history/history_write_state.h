#pragma once

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>

// Whether the history takes the rows handed to it: fine, or failing since the
// first of the writes that failed, for the reason the last one gave. It
// stays failing until a write goes in.
class HistoryWriteState {
public:
    // A write that failed: the store's problem (its file named) and, for
    // the short form, the file path it is about. True when what is said
    // changes.
    bool failed(const QString &problem, const QString &path, int64_t now_us);
    // A write that went in. True when that ends a failure.
    bool written();

    bool failing() const { return since_us_.has_value(); }
    std::optional<int64_t> failing_since_us() const { return since_us_; }
    const QString &problem() const { return problem_; }
    // What stands in the way, without the file's name: "it is a folder".
    const QString &reason() const { return reason_; }

private:
    std::optional<int64_t> since_us_;
    QString problem_, reason_;
};

// "History not written since 10:02:03: it is a folder" (with the date when
// it began another day); "History off: HOME is not set"; empty when fine.
QString history_write_text(const HistoryWriteState &state, int64_t now_us);

Q_DECLARE_METATYPE(HistoryWriteState)
