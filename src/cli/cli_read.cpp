// sorvanectl read: the box's date, time, clock mode and interval.
#include "cli_context.h"
#include "language/text_context.h"
#include "protocol/box_exchange.h"

#include <QDateTime>

namespace {
// The caller must keep count within the buffer, as nothing is checked here. The bytes 0x0a 0x31
// become "0A 31".
QString hex(const RxBuffer &rx, int count) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(rx.data()), count).toHex(' ').toUpper());
}

// Why a reply cannot be used, or an empty text. A reply cut short is shown as
// what arrived, without the filler that stands for the rest.
QString reply_problem(bool framed, const RxBuffer &rx, int length, int received) {
    const bool time = length == time_reply_length;
    if (received == 0)
        return time ? CliText::tr("the box did not answer the time query")
                    : CliText::tr("the box did not answer the parameter query");
    const bool usable = time ? box_utc_us(rx).has_value() : param_reply_is_valid(rx);
    if (received < length)
        return (time ? CliText::tr("broken reply to the time query: %1 of %2 bytes: %3")
                     : CliText::tr("broken reply to the parameter query: %1 of %2 bytes: %3"))
            .arg(received)
            .arg(length)
            .arg(hex(rx, received));
    if (!framed || !usable)
        return time ? CliText::tr("broken reply to the time query: %1").arg(hex(rx, length))
                    : CliText::tr("broken reply to the parameter query: %1 (%2)")
                          .arg(hex(rx, length), param_reply_problem(rx));
    return QString();
}

// What the box said, each reply for itself: a read that got only one of its
// replies shows that one.
struct ReadFields {
    std::optional<QString> date, time, mode;
    std::optional<int> interval;
};

ReadFields fields_of(const BoxReplies &replies, bool time_usable, bool param_usable) {
    ReadFields f;
    if (time_usable) {
        const QDateTime box =
            QDateTime::fromMSecsSinceEpoch(*box_utc_us(replies.time) / 1000, Qt::UTC);
        f.date = box.toString(QStringLiteral("yyyy-MM-dd"));
        f.time = box.toString(QStringLiteral("HH:mm:ss"));
    }
    if (param_usable) {
        f.mode = box_mode_name(replies.param);
        f.interval = box_interval(replies.param);
    }
    return f;
}

void print_fields(CliContext &cx, const QString &name, const QString &device, const ReadFields &f,
                  const QString &problem) {
    if (cx.json) {
        const auto text = [](const std::optional<QString> &v) {
            return v ? QJsonValue(*v) : QJsonValue();
        };
        QJsonObject o{{"command", "read"},
                      {"status", problem.isEmpty() ? exit_code::done : exit_code::no_reply},
                      {"port", name},
                      {"device", device},
                      {"date", text(f.date)},
                      {"time", text(f.time)},
                      {"mode", text(f.mode)},
                      {"interval", f.interval ? QJsonValue(*f.interval) : QJsonValue()}};
        if (!problem.isEmpty())
            o[QStringLiteral("error")] = problem;
        cx.print_json(o);
        return;
    }
    // Labels for a person, as wide as the longest in the language; the values
    // read as in every language.
    const QStringList labels{CliText::tr("date"), CliText::tr("time"), CliText::tr("mode"),
                             CliText::tr("interval")};
    qsizetype width = 0;
    for (const QString &label : labels)
        width = std::max(width, label.size() + 1);
    if (f.date)
        cx.out << labels[0].leftJustified(width) << *f.date << "\n"
               << labels[1].leftJustified(width) << *f.time << "\n";
    if (f.mode)
        cx.out << labels[2].leftJustified(width) << *f.mode << "\n"
               << labels[3].leftJustified(width) << *f.interval << "\n";
    cx.out.flush();
}
} // namespace

int run_read(CliContext &cx, const QStringList &args) {
    QCommandLineParser parser;
    if (!parse_command(cx, parser, QStringLiteral("read"), args))
        return exit_code::usage;
    QString name, device;
    if (!cx.resolve_port(name, device))
        return cx.resolve_failure;
    HistoryRow row = cx.new_row(history_kind::read, name, device);
    PortHandle handle = cx.open_port(name, device);
    if (!handle.is_valid()) {
        note_not_opened(row, cx.last_error);
        cx.record(row);
        return exit_code::no_port;
    }
    RxBuffer rx{};
    const BoxReplies replies = read_box(handle, rx);
    const int waited_ms = handle.timeout_ms();
    handle.close();
    note_box_said(row, box_said(replies));
    cx.record(row);
    const QString time_problem =
        reply_problem(replies.time_framed, replies.time, time_reply_length, replies.time_received);
    const QString param_problem = reply_problem(replies.param_framed, replies.param,
                                                param_reply_length, replies.param_received);
    QStringList problems{time_problem, param_problem};
    problems.removeAll(QString());
    QString problem = problems.join(QStringLiteral("; "));
    // What came after its wait had ended is no answer; said as what it is.
    if (replies.late)
        problem = CliText::tr("the box answers late: its reply came after the %1 ms the read "
                              "waits for it, and was not taken (%2)")
                      .arg(waited_ms)
                      .arg(problem);
    // The error names what is missing; what came is shown all the same.
    if (!problem.isEmpty())
        cx.say_error(name, device, problem);
    print_fields(cx, name, device,
                 fields_of(replies, time_problem.isEmpty(), param_problem.isEmpty()), problem);
    return problem.isEmpty() ? exit_code::done : exit_code::no_reply;
}
