// sorvanectl history: every exchange, oldest first, and each box's drift.
#include "cli_context.h"
#include "clock/clock_text.h"

#include <QDateTime>
#include <QJsonArray>
#include <cmath>
#include <map>

namespace {

QString utc_text(int64_t utc_us) {
    return QDateTime::fromMSecsSinceEpoch(utc_us / 1000, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral("%1Z").arg(utc_us % 1000, 3, 10, QLatin1Char('0'));
}

QString ms_text(int64_t us) {
    return signed_number(double(us) / 1000.0, 1);
}

// A date or date and time in UTC: "2026-12-21", "2026-12-21 10:00:00", or
// with a T and Z.
std::optional<int64_t> parse_since(const QString &given) {
    QString text = given.trimmed();
    text.replace(u'T', u' ');
    if (text.endsWith(u'Z'))
        text.chop(1);
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid()) {
            t.setTimeSpec(Qt::UTC);
            return t.toMSecsSinceEpoch() * 1000;
        }
    }
    return std::nullopt;
}

QString offset_column(const HistoryRow &r) {
    QString text = offset_and_uncertainty_text(r);
    if (r.step_us)
        text += QStringLiteral(", step %1 ms").arg(ms_text(*r.step_us));
    return text;
}

QStringList columns_of(const HistoryRow &r) {
    return {utc_text(r.utc_us),
            r.program,
            r.user,
            r.port,
            r.identity,
            r.kind,
            r.outcome,
            box_said_text(r),
            written_and_confirmed_text(r),
            offset_column(r),
            r.reason};
}

void print_table(QTextStream &out, const std::vector<HistoryRow> &rows) {
    std::vector<QStringList> table{{"time (UTC)", "program", "user", "port", "box", "kind",
                                    "outcome", "box said", "written", "offset", "why"}};
    for (const HistoryRow &r : rows)
        table.push_back(columns_of(r));
    std::vector<qsizetype> widths(table.front().size(), 0);
    for (const QStringList &line : table)
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], line[i].size());
    for (const QStringList &line : table) {
        QString text;
        for (qsizetype i = 0; i < line.size(); ++i)
            text += i + 1 < line.size() ? line[i].leftJustified(widths[size_t(i)] + 2) : line[i];
        out << text.trimmed() << "\n";
    }
}

QJsonValue optional_json(const std::optional<int64_t> &v) {
    return v ? QJsonValue(double(*v)) : QJsonValue();
}

QJsonObject row_json(const HistoryRow &r) {
    return {{"time", utc_text(r.utc_us)},
            {"utc_us", double(r.utc_us)},
            {"program", r.program},
            {"user", r.user},
            {"port", r.port},
            {"device", r.device},
            {"identity", r.identity},
            {"kind", r.kind},
            {"outcome", r.outcome},
            {"reason", r.reason},
            {"box_date", r.box_date},
            {"box_time", r.box_time},
            {"box_mode", r.box_mode},
            {"box_interval", r.box_interval ? QJsonValue(*r.box_interval) : QJsonValue()},
            {"written", r.written},
            {"confirmed", r.confirmed ? QJsonValue(*r.confirmed) : QJsonValue()},
            {"offset_us", optional_json(r.offset_us)},
            {"uncertainty_us", optional_json(r.uncertainty_us)},
            {"step_us", optional_json(r.step_us)},
            {"pc_clock", r.pc_clock},
            {"pc_max_error_us", optional_json(r.pc_max_error_us)},
            {"made_by", r.made_by.isEmpty() ? QJsonValue() : QJsonValue(r.made_by)},
            {"offset_before_us", optional_json(r.offset_before_us)},
            {"offset_after_us", optional_json(r.offset_after_us)}};
}

// The drift of each box checked in the rows shown, from all of its rows.
std::map<QString, BoxDrift> drifts_of(HistoryStore &store, const std::vector<HistoryRow> &rows) {
    std::map<QString, BoxDrift> drifts;
    for (const HistoryRow &r : rows)
        if (r.kind == history_kind::check && !drifts.count(r.identity))
            drifts[r.identity] = box_drift(store.rows({{}, r.identity, 0, {}}));
    return drifts;
}

QJsonObject drift_json(const QString &identity, const BoxDrift &d) {
    QJsonObject o{
        {"identity", identity},
        {"checks", int(d.line_samples.size())},
        {"last_write", d.last_write_us ? QJsonValue(utc_text(*d.last_write_us)) : QJsonValue()}};
    if (d.report.line) {
        o[QStringLiteral("drift_ppm")] = d.report.line->drift_ppm;
        o[QStringLiteral("drift_uncertainty_ppm")] = d.report.line->drift_uncertainty_ppm;
        o[QStringLiteral("drift_s_per_day")] = d.report.line->seconds_a_day();
    } else {
        o[QStringLiteral("drift_ppm")] = QJsonValue();
        o[QStringLiteral("drift_uncertainty_ppm")] = QJsonValue();
        o[QStringLiteral("note")] = d.report.missing;
    }
    return o;
}

} // namespace

int run_history(CliContext &cx, const QStringList &args) {
    QCommandLineParser parser;
    parser.addOptions({QCommandLineOption(QStringLiteral("since"), "UTC date", "DATE"),
                       QCommandLineOption(QStringLiteral("kind"), "kind", "read|write|check")});
    if (!parse_command(cx, parser, QStringLiteral("history"), args))
        return exit_code::usage;
    HistoryFilter filter;
    filter.port = cx.port_option;
    filter.kind = parser.value(QStringLiteral("kind")).toLower();
    if (parser.isSet(QStringLiteral("kind")) &&
        !QStringList{history_kind::read, history_kind::write, history_kind::check}.contains(
            filter.kind)) {
        cx.say_usage_error(
            QStringLiteral("history: --kind must be read, write or check, not \"%1\"")
                .arg(parser.value(QStringLiteral("kind"))));
        return exit_code::usage;
    }
    if (parser.isSet(QStringLiteral("since"))) {
        const std::optional<int64_t> since = parse_since(parser.value(QStringLiteral("since")));
        if (!since) {
            cx.say_usage_error(
                QStringLiteral("history: --since must be YYYY-MM-DD [HH:MM:SS] in UTC, not \"%1\"")
                    .arg(parser.value(QStringLiteral("since"))));
            return exit_code::usage;
        }
        filter.since_us = *since;
    }
    HistoryStore *store = cx.history();
    if (!store) {
        cx.last_error = cx.history_problem;
        return exit_code::no_port;
    }
    const std::vector<HistoryRow> rows = store->rows(filter);
    const std::map<QString, BoxDrift> drifts = drifts_of(*store, rows);
    if (cx.json) {
        QJsonArray row_array, box_array;
        for (const HistoryRow &r : rows)
            row_array.append(row_json(r));
        for (const auto &[identity, d] : drifts)
            box_array.append(drift_json(identity, d));
        cx.print_json({{"command", "history"},
                       {"history", cx.history_path},
                       {"rows", row_array},
                       {"boxes", box_array}});
        return exit_code::done;
    }
    print_table(cx.out, rows);
    for (const auto &[identity, d] : drifts)
        cx.out << "drift of " << identity << ": "
               << (d.report.line ? drift_text(*d.report.line) : d.report.missing) << "\n";
    cx.out.flush();
    return exit_code::done;
}
