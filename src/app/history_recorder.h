#pragma once

#include "history/history_write_state.h"
#include "timekeeping/box_drift.h"

#include <QMetaType>
#include <QObject>
#include <QThread>

// The history as the window keeps it: on a thread of its own, so that a
// history that is slow or locked never holds up the window. Rows go in in
// the order given; what comes back comes by a signal.
class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    explicit HistoryRecorder(QString path, QObject *parent = nullptr);
    ~HistoryRecorder() override;

    void record(const HistoryRow &row);
    // Records a check and gives back the drift that follows from it.
    void record_check(const HistoryRow &row);
    // The raw span the settings give (none: the file's own). A setting that
    // could not be read folds nothing, rather than at an age nobody chose.
    void use_raw_days(std::optional<int> days, bool setting_usable);
    // Waits until everything handed over so far has been written.
    void flush();

signals:
    void check_recorded(const HistoryRow &row, const RecordedCheck &recorded);
    // The history could not be opened or written: why. Said once a problem,
    // and again when it comes back after a write that went in.
    void failed(const QString &problem);
    // The writes began to fail, fail for another reason, or go in again.
    void write_state_changed(const HistoryWriteState &state);

private:
    HistoryStore *store(); // in the recorder's thread only
    void report(const QString &problem);
    void apply_raw_days(); // in the recorder's thread only
    // What became of a write: went in, or failed for the store's problem.
    void note_write(bool written, const QString &problem);

    QString path_;
    QThread thread_;
    QObject *worker_ = nullptr;
    std::unique_ptr<HistoryStore> store_;
    QString last_problem_;
    std::optional<int> raw_days_;
    bool fold_ = true;
    HistoryWriteState write_state_; // in the recorder's thread only
};

Q_DECLARE_METATYPE(HistoryRow)
Q_DECLARE_METATYPE(RecordedCheck)
Q_DECLARE_METATYPE(BoxDrift)
