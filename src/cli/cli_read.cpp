// sorvanectl read: the box's date, time, clock mode and interval.
#include "cli_context.h"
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
QString reply_problem(bool framed, const RxBuffer &rx, int length, int received,
                      const char *query) {
    // Silence is tested first, so a box that sent nothing is said not to answer and is not
    // reported as sending a broken reply.
    if (received == 0)
        return QStringLiteral("the box did not answer the %1 query").arg(QLatin1String(query));
    // The length also tells which reply this is: the time reply must decode to a real time, the
    // other must pass the parameter check.
    const bool usable =
        length == time_reply_length ? box_utc_us(rx).has_value() : param_reply_is_valid(rx);
    // This comes before the framing test so that only the received bytes are printed: after three
    // bytes the message shows three hex pairs.
    if (received < length)
        return QStringLiteral("broken reply to the %1 query: %2 of %3 bytes: %4")
            .arg(QLatin1String(query))
            .arg(received)
            .arg(length)
            .arg(hex(rx, received));
    if (!framed || !usable)
        return QStringLiteral("broken reply to the %1 query: %2")
            .arg(QLatin1String(query), hex(rx, length));
    return QString();
}
} // namespace

int run_read(CliContext &cx, const QStringList &args) {
    QCommandLineParser parser;
    if (!parse_command(cx, parser, QStringLiteral("read"), args))
        return exit_code::usage;
    QString name, device;
    if (!cx.resolve_port(name, device))
        return exit_code::usage;
    // The row is begun before the port is opened, so a port that will not open still leaves its
    // row in the history.
    HistoryRow row = cx.new_row(history_kind::read, name, device);
    PortHandle handle = cx.open_port(name, device);
    if (!handle.is_valid()) {
        note_not_opened(row, cx.last_error);
        cx.record(row);
        return exit_code::no_port;
    }
    RxBuffer rx{};
    const BoxReplies replies = read_box(handle, rx);
    // The port is released before the history is written and the result printed; nothing below
    // needs it.
    handle.close();
    // The row is recorded before the replies are judged, so a broken or missing reply is kept in
    // the history too.
    note_box_said(row, box_said(replies));
    cx.record(row);
    QString problem = reply_problem(replies.time_framed, replies.time, time_reply_length,
                                    replies.time_received, "time");
    // The parameter reply is judged only when the time reply was good, so one run says one error,
    // the time first.
    if (problem.isEmpty())
        problem = reply_problem(replies.param_framed, replies.param, param_reply_length,
                                replies.param_received, "parameter");
    if (!problem.isEmpty()) {
        cx.say_error(name, device, problem);
        return exit_code::no_reply;
    }
    // The dereference relies on the return above: reply_problem gives an empty text for the time
    // reply only when box_utc_us has a value.
    const QDateTime box = QDateTime::fromMSecsSinceEpoch(*box_utc_us(replies.time) / 1000, Qt::UTC);
    const QString date = box.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = box.toString(QStringLiteral("HH:mm:ss"));
    const QString mode = box_mode_name(replies.param);
    const int interval = box_interval(replies.param);
    if (cx.json) {
        cx.print_json({{"command", "read"},
                       {"port", name},
                       {"device", device},
                       {"date", date},
                       {"time", time},
                       {"mode", mode},
                       {"interval", interval}});
    } else {
        cx.out << "date     " << date << "\n"
               << "time     " << time << "\n"
               << "mode     " << mode << "\n"
               << "interval " << interval << "\n";
    }
    return exit_code::done;
}
