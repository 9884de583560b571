// sorvanectl check: how far the box's clock is from UTC, as a monitoring
// plugin reports it.
#include "cli_context.h"
#include "protocol/box_offset.h"

#include <cmath>

namespace {

const char *const status_names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

struct CheckOptions {
    int warn_ms = 500, crit_ms = 2000;
    QString expect_mode;
    int expect_interval = 0; // 0: none expected
};

QString read_options(const QCommandLineParser &p, CheckOptions &o) {
    if (!parse_number(p.value(QStringLiteral("warn")), 0, 86'400'000, o.warn_ms))
        return QStringLiteral("check: --warn must be milliseconds, not \"%1\"")
            .arg(p.value(QStringLiteral("warn")));
    if (!parse_number(p.value(QStringLiteral("crit")), 0, 86'400'000, o.crit_ms))
        return QStringLiteral("check: --crit must be milliseconds, not \"%1\"")
            .arg(p.value(QStringLiteral("crit")));
    o.expect_mode = p.value(QStringLiteral("expect-mode"));
    if (p.isSet(QStringLiteral("expect-mode")) && o.expect_mode != QLatin1String("gps") &&
        o.expect_mode != QLatin1String("datetime"))
        return QStringLiteral("check: --expect-mode must be gps or datetime, not \"%1\"")
            .arg(o.expect_mode);
    if (p.isSet(QStringLiteral("expect-interval")) &&
        !parse_number(p.value(QStringLiteral("expect-interval")), 1, 1440, o.expect_interval))
        return QStringLiteral("check: --expect-interval must be 1 to 1440 minutes, not \"%1\"")
            .arg(p.value(QStringLiteral("expect-interval")));
    return QString();
}

QString seconds(double ms) {
    return QString::number(ms / 1000.0, 'f', 3);
}

QString thresholds(int ms) {
    return QString::number(ms / 1000.0);
}

int say_unknown(CliContext &cx, const QString &text) {
    if (cx.json)
        cx.print_json({{"command", "check"}, {"status", "UNKNOWN"}, {"message", text}});
    else
        cx.out << "SORVANE UNKNOWN - " << text << "\n";
    return exit_code::check_unknown;
}

} // namespace

int offset_status(double offset_ms, int warn_ms, int crit_ms, bool other_than_expected) {
    if (std::fabs(offset_ms) > crit_ms)
        return exit_code::check_critical;
    if (std::fabs(offset_ms) > warn_ms || other_than_expected)
        return exit_code::check_warning;
    return exit_code::check_ok;
}

int run_check(CliContext &cx, const QStringList &args) {
    QCommandLineParser parser;
    parser.addOptions(
        {QCommandLineOption(QStringLiteral("warn"), "warning offset", "MS", "500"),
         QCommandLineOption(QStringLiteral("crit"), "critical offset", "MS", "2000"),
         QCommandLineOption(QStringLiteral("expect-mode"), "clock mode", "gps|datetime"),
         QCommandLineOption(QStringLiteral("expect-interval"), "interval", "MIN")});
    if (!parse_command(cx, parser, QStringLiteral("check"), args))
        return say_unknown(cx, QStringLiteral("usage error"));
    CheckOptions o;
    if (const QString problem = read_options(parser, o); !problem.isEmpty()) {
        cx.say_usage_error(problem);
        return say_unknown(cx, problem);
    }
    QString name, device;
    if (!cx.resolve_port(name, device))
        return say_unknown(cx, QStringLiteral("no port given or saved"));
    PortHandle handle = cx.open_port(name, device);
    if (!handle.is_valid())
        return say_unknown(cx, QStringLiteral("%1 (%2): %3").arg(name, device, handle.failure()));
    const PcClockState clock = cx.env.clock_state();
    const OffsetMeasurement m = measure_offset(handle);
    handle.close();
    if (!m.measured) {
        cx.say_error(name, device, QStringLiteral("the box did not answer the time query"));
        return say_unknown(cx, QStringLiteral("%1 (%2): no reply from the box").arg(name, device));
    }
    const double offset_ms = static_cast<double>(m.offset_us) / 1000.0;
    const double uncertainty_ms = std::ceil(static_cast<double>(m.uncertainty_us) / 1000.0);
    QStringList notes;
    const QString mode = m.parameters_read ? box_mode_name(m.parameters) : QString();
    const int interval = m.parameters_read ? box_interval(m.parameters) : 0;
    if (m.parameters_read)
        notes << QStringLiteral("mode %1").arg(mode)
              << QStringLiteral("interval %1 min").arg(interval);
    else
        notes << QStringLiteral("parameters not read");
    const bool mode_wrong = !o.expect_mode.isEmpty() && mode != o.expect_mode;
    const bool interval_wrong = o.expect_interval != 0 && interval != o.expect_interval;
    if (mode_wrong)
        notes << QStringLiteral("expected mode %1").arg(o.expect_mode);
    if (interval_wrong)
        notes << QStringLiteral("expected interval %1 min").arg(o.expect_interval);
    const int status = offset_status(offset_ms, o.warn_ms, o.crit_ms, mode_wrong || interval_wrong);
    const QString offset_text = QStringLiteral("offset %1%2 ms ±%3 ms")
                                    .arg(offset_ms >= 0 ? QStringLiteral("+") : QString())
                                    .arg(std::lround(offset_ms))
                                    .arg(static_cast<long>(uncertainty_ms));
    const QString text =
        QStringList({offset_text, notes.join(QStringLiteral(", ")), clock.description()})
            .join(QStringLiteral(", "));
    if (cx.json) {
        cx.print_json({{"command", "check"},
                       {"status", status_names[status]},
                       {"port", name},
                       {"device", device},
                       {"offset_ms", std::round(offset_ms * 1000.0) / 1000.0},
                       {"uncertainty_ms", uncertainty_ms},
                       {"mode", m.parameters_read ? QJsonValue(mode) : QJsonValue()},
                       {"interval", m.parameters_read ? QJsonValue(interval) : QJsonValue()},
                       {"queries", m.queries},
                       {"pc_clock", clock_state_json(clock)},
                       {"message", text}});
    } else {
        cx.out << "SORVANE " << status_names[status] << " - " << text
               << " | offset=" << seconds(offset_ms) << "s;" << thresholds(o.warn_ms) << ";"
               << thresholds(o.crit_ms) << " uncertainty=" << seconds(uncertainty_ms) << "s\n";
    }
    return status;
}
