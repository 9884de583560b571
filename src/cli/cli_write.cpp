// sorvanectl write: sets the box's clock, mode and interval.
#include "cli_context.h"
#include "protocol/box_exchange.h"
#include "protocol/synced_write.h"

#include <QDateTime>

namespace {

struct WriteOptions {
    int mode_index = 0; // 0 GPS, 1 date/time
    int interval = 1;
    bool at_given = false;
    qint64 at_ms = 0;
    bool allow_unsynced = false;
};

// The options, or the usage error that names the bad value.
QString read_options(const QCommandLineParser &p, WriteOptions &o) {
    const QString mode = p.value(QStringLiteral("mode"));
    if (mode != QLatin1String("gps") && mode != QLatin1String("datetime"))
        return QStringLiteral("write: --mode must be gps or datetime, not \"%1\"").arg(mode);
    o.mode_index = mode == QLatin1String("gps") ? 0 : 1;
    const QString interval = p.value(QStringLiteral("interval"));
    if (!parse_number(interval, 1, 1440, o.interval))
        return QStringLiteral("write: --interval must be 1 to 1440 minutes, not \"%1\"")
            .arg(interval);
    o.allow_unsynced = p.isSet(QStringLiteral("allow-unsynced"));
    o.at_given = p.isSet(QStringLiteral("at"));
    if (!o.at_given)
        return QString();
    const QString at = p.value(QStringLiteral("at"));
    QDateTime when = QDateTime::fromString(at, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    when.setTimeSpec(Qt::UTC);
    if (!when.isValid())
        return QStringLiteral("write: --at must read like \"YYYY-MM-DD HH:MM:SS\" (UTC), not "
                              "\"%1\"")
            .arg(at);
    if (when.date().year() < 2000 || when.date().year() > 2099)
        return QStringLiteral("write: --at must lie in the years 2000 to 2099, not \"%1\"").arg(at);
    o.at_ms = when.toMSecsSinceEpoch();
    return QString();
}

void say_written(CliContext &cx, const QString &name, const QString &device, const WriteOptions &o,
                 const QByteArray &frame, qint64 named_ms, const PcClockState &clock) {
    const QDateTime named = QDateTime::fromMSecsSinceEpoch(named_ms, Qt::UTC);
    const QString mode = o.mode_index == 0 ? QStringLiteral("gps") : QStringLiteral("datetime");
    if (!cx.json) {
        cx.out << "wrote " << named.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << " UTC, mode "
               << mode << ", interval " << o.interval << " min\n";
        return;
    }
    QJsonObject o_json{{"command", "write"},
                       {"port", name},
                       {"device", device},
                       {"frame", QString::fromLatin1(frame)},
                       {"date", named.toString(QStringLiteral("yyyy-MM-dd"))},
                       {"time", named.toString(QStringLiteral("HH:mm:ss"))},
                       {"mode", mode},
                       {"interval", o.interval},
                       {"on_the_second", !o.at_given}};
    if (!o.at_given)
        o_json[QStringLiteral("pc_clock")] = clock_state_json(clock);
    cx.print_json(o_json);
}

} // namespace

int run_write(CliContext &cx, const QStringList &args) {
    QCommandLineParser parser;
    parser.addOptions(
        {QCommandLineOption(QStringLiteral("mode"), "clock mode", "gps|datetime", "gps"),
         QCommandLineOption(QStringLiteral("interval"), "minutes", "MIN", "1"),
         QCommandLineOption(QStringLiteral("at"), "UTC date and time", "YYYY-MM-DD HH:MM:SS"),
         QCommandLineOption(QStringLiteral("allow-unsynced"), "write an unsynchronised PC clock")});
    if (!parse_command(cx, parser, QStringLiteral("write"), args))
        return exit_code::usage;
    WriteOptions options;
    if (const QString problem = read_options(parser, options); !problem.isEmpty()) {
        cx.say_usage_error(problem);
        return exit_code::usage;
    }
    QString name, device;
    if (!cx.resolve_port(name, device))
        return exit_code::usage;
    const PcClockState clock = options.at_given ? PcClockState{} : cx.env.clock_state();
    if (!options.at_given && clock.sync == PcClockState::Sync::NotSynchronised &&
        !options.allow_unsynced) {
        cx.say_error(name, device,
                     QStringLiteral("nothing written: %1; give --allow-unsynced to write "
                                    "its time anyway, or --at")
                         .arg(clock.description()));
        return exit_code::no_reply;
    }
    PortHandle handle = cx.open_port(name, device);
    if (!handle.is_valid())
        return exit_code::no_port;
    QByteArray frame;
    qint64 named_ms = options.at_ms;
    QString problem;
    if (options.at_given) {
        frame = set_frame_for_second(options.at_ms, options.mode_index, options.interval).frame;
        problem = exchange_write(handle, frame);
    } else {
        const std::atomic<bool> never{false};
        const TimedWrite timed =
            write_on_next_second(handle, cx.env.clock, options.mode_index, options.interval, never);
        frame = timed.frame;
        named_ms = timed.named_second_ms;
        problem = timed.problem;
    }
    handle.close();
    if (!problem.isEmpty()) {
        cx.say_error(name, device, QStringLiteral("the frame did not reach the box: ") + problem);
        return exit_code::no_reply;
    }
    say_written(cx, name, device, options, frame, named_ms, clock);
    return exit_code::done;
}
