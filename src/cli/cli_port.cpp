// Which port a command uses, opening it, and saying why it will not open.
#include "cli_context.h"
#include "cli_global_options.h"
#include "language/text_context.h"
#include "serial/port_diagnosis.h"

#include <QDateTime>
#include <QDir>

namespace {
constexpr int box_baud = 9600;
constexpr int exchange_timeout_ms = 150;

// Gives one line for one transfer. The time is cut to whole milliseconds, not rounded, and the
// bytes are upper-case hex pairs: 1500999 µs, '>' and the bytes 0a ff give
// "1970-01-01T00:00:01.500Z > 0A FF".
QString trace_line(char direction, const QByteArray &bytes, int64_t utc_us) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utc_us / 1000, Qt::UTC);
    return QStringLiteral("%1 %2 %3")
        .arg(at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")), QChar::fromLatin1(direction),
             QString::fromLatin1(bytes.toHex(' ').toUpper()));
}
} // namespace

// A file-level error hides the line warnings: only one of the two is said. The joined lines pass
// through visible_text, since they may quote what the file holds.
void CliContext::say_settings_warnings() {
    if (!settings.error.isEmpty())
        say_warning(CliText::tr("the settings file %1").arg(settings.error));
    else if (!settings.warnings.isEmpty())
        say_warning(CliText::tr("the settings file has lines that cannot be used: %1")
                        .arg(visible_text(settings.warnings.join(QStringLiteral("; ")))));
}

// Returns false in every case, so that resolve_port can return its result directly. The caller
// finds the exit code in resolve_failure and the text in last_error; a quiet run puts the text in
// notes instead of writing it to err.
bool CliContext::refuse_settings_value(const QString &text) {
    resolve_failure = exit_code::no_port;
    last_error = text;
    if (quiet)
        notes << text;
    else
        err << "sorvanectl: " << text << "\n";
    err.flush();
    return false;
}

// Fills name and device and returns true, or reports the problem itself and returns false. The two
// may be partly filled on false, so a caller must not use them then.
bool CliContext::resolve_port(QString &name, QString &device) {
    settings = read_settings(settings_path, QString());
    const QString file = QDir::toNativeSeparators(settings_path);
    name = port_option.isEmpty() ? settings.com_port : port_option;
    // A file's broken lines may be why it holds no port: said first.
    if (port_option.isEmpty() || !name.contains(u'/'))
        say_settings_warnings();
    if (name.isEmpty()) {
        say_usage_error(CliText::tr("no --port given, and %1 holds no saved port").arg(file));
        return false;
    }
    // Only a name that came from the settings file is checked here; one given with --port goes on
    // as typed.
    if (port_option.isEmpty())
        if (const QString why = settings_value_problem(name); !why.isEmpty())
            return refuse_settings_value(
                CliText::tr("the settings file %1 saves a port that is no port name: %2")
                    .arg(file, why));
    // One name a box: com8 is COM8, and a device that [Devices] maps is
    // known by its COM name in the history, the textfile and every output.
    const QString given = name;
    // The lookup replaces name, so the slash test below has to look at the copy. With /dev/ttyUSB0
    // mapped to COM8, name becomes COM8 while device stays the path that was given.
    name = canonical_port_name(given, settings.devices);
    if (given.contains(u'/')) {
        device = given;
        return true;
    }
    device = device_for_port(name, settings.devices);
    // This check also applies to a name given with --port, because its device is still looked up
    // in the settings.
    if (const QString why = settings_value_problem(device); !why.isEmpty())
        return refuse_settings_value(
            CliText::tr("the settings file %1 maps %2 to a device path that is no path: %3")
                .arg(file, name, why));
    return true;
}

// A failure is reported here, and the invalid handle is returned: callers must test is_valid()
// before any exchange.
PortHandle CliContext::open_port(const QString &name, const QString &device) {
    PortHandle handle = open_device(device, box_baud, exchange_timeout_ms);
    if (!handle.is_valid()) {
        const PortDiagnosis why = diagnose_open_failure(handle, name, settings_path);
        QString reason = why.reason;
        if (!why.advice.isEmpty())
            reason += QStringLiteral(". ") + why.advice;
        say_error(name, device, reason);
        return handle;
    }
    // An adapter that holds replies past 1 ms makes every offset less tight.
    if (handle.latency_timer_ms() > 1 && !handle.low_latency())
        say_warning(CliText::tr("%1 holds each reply up to %2 ms (its latency timer), and low "
                                "latency could not be set")
                        .arg(device)
                        .arg(handle.latency_timer_ms()));
    if (trace && handle.latency_timer_ms() >= 0) {
        err << QStringLiteral("latency timer %1 ms%2\n")
                   .arg(handle.latency_timer_ms())
                   .arg(handle.low_latency() ? QStringLiteral(", low latency set") : QString());
        err.flush();
    }
    // The tracer keeps a pointer to this context, so the context must outlive the handle's use of
    // it. It is set only once the port is open, and each line is flushed as it is written.
    if (trace)
        handle.set_tracer([this](char direction, const QByteArray &bytes, int64_t utc_us) {
            err << trace_line(direction, bytes, utc_us) << "\n";
            err.flush();
        });
    return handle;
}

QJsonObject clock_state_json(const PcClockState &state) {
    QJsonObject o;
    switch (state.sync) {
    case PcClockState::Sync::Synchronised:
        o[QStringLiteral("state")] = QStringLiteral("synchronised");
        break;
    case PcClockState::Sync::NotSynchronised:
        o[QStringLiteral("state")] = QStringLiteral("not synchronised");
        break;
    // Any other state carries its reason and returns early, without the error figures, so a reader
    // of the JSON must not expect max_error_ms and est_error_ms in every object.
    default:
        o[QStringLiteral("state")] = QStringLiteral("unknown");
        o[QStringLiteral("reason")] = state.reason;
        return o;
    }
    // Microseconds become milliseconds with the fraction kept: 1500 gives 1.5.
    o[QStringLiteral("max_error_ms")] = static_cast<double>(state.max_error_us) / 1000.0;
    o[QStringLiteral("est_error_ms")] = static_cast<double>(state.est_error_us) / 1000.0;
    return o;
}
