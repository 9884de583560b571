// sorvanectl history: every exchange, oldest first, and each box's drift.
// The rows are streamed from the file as they are printed, never held: a
// table's columns are as wide as its first page of rows needs, and the rows
// after it follow as they are read (a longer entry pushes its line on).
#include "cli_context.h"
#include "clock/clock_text.h"
#include "language/text_context.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <set>
#include <utility>

namespace {

// QDateTime counts in milliseconds, so the last three digits are added by hand from the remainder:
// 1234567 us gives "1970-01-01 00:00:01.234" and then "567Z".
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
    // The T and the closing Z are taken off first, so that three formats cover every accepted
    // spelling: "2026-12-21T10:00:00Z" becomes "2026-12-21 10:00:00".
    QString text = given.trimmed();
    text.replace(u'T', u' ');
    if (text.endsWith(u'Z'))
        text.chop(1);
    // A format must fit the whole text, so a bare date fails the first two and is taken by the
    // third, as midnight.
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid()) {
            // The text was parsed as local time. This relabels the same clock reading as UTC
            // without shifting it; without it the result would be off by the PC's time zone.
            // "1970-01-02" gives 86400000000.
            t.setTimeSpec(Qt::UTC);
            return t.toMSecsSinceEpoch() * 1000;
        }
    }
    return std::nullopt;
}

// The step is added only to a row that has one, so a row without it does not look like a step of
// zero.
QString offset_column(const HistoryRow &r) {
    QString text = offset_and_uncertainty_text(r);
    if (r.step_us)
        text += QStringLiteral(", step %1 ms").arg(ms_text(*r.step_us));
    return text;
}

// The cells stand in the order of table_header, eleven in both. A column added to one must be
// added to the other at the same place, as the widths are sized from the header and indexed by
// cell.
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

// The rows a table's column widths are taken from before it prints.
constexpr size_t table_page_rows = 1000;

// The table's headings, for a person.
QStringList table_header() {
    return {CliText::tr("time (UTC)"), CliText::tr("program"),  CliText::tr("user"),
            CliText::tr("port"),       CliText::tr("box"),      CliText::tr("kind"),
            CliText::tr("outcome"),    CliText::tr("box said"), CliText::tr("written"),
            CliText::tr("offset"),     CliText::tr("why")};
}

// Widths only grow. The vector must have at least as many entries as the line has cells, since
// nothing is checked here.
void widen(std::vector<qsizetype> &widths, const QStringList &line) {
    for (qsizetype i = 0; i < line.size(); ++i)
        widths[size_t(i)] = std::max(widths[size_t(i)], line[i].size());
}

// Each cell but the last is padded to its width and two blanks more, so "COM5" in a column 6 wide
// takes 8 characters. A cell longer than that is not cut, it moves the rest of its line to the
// right. Trimming drops the padding left behind when the last cells are empty.
void print_line(QTextStream &out, const std::vector<qsizetype> &widths, const QStringList &line) {
    QString text;
    for (qsizetype i = 0; i < line.size(); ++i)
        text += i + 1 < line.size() ? line[i].leftJustified(widths[size_t(i)] + 2) : line[i];
    out << text.trimmed() << "\n";
}

// A missing value becomes null, not 0, so that "not known" and "measured as zero" stay apart. JSON
// numbers are doubles, which hold whole numbers exactly up to 2^53, well above today's
// microseconds since 1970.
QJsonValue optional_json(const std::optional<int64_t> &v) {
    return v ? QJsonValue(double(*v)) : QJsonValue();
}

// CSV, JSON and JSON Lines all take their rows from this object, so a field has one name and one
// meaning in the three. A key added here reaches CSV only when row_fields lists it too.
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
            {"offset_after_us", optional_json(r.offset_after_us)},
            {"count", double(r.count)},
            {"last_utc_us", optional_json(r.last_utc_us)},
            {"offset_min_us", optional_json(r.offset_min_us)},
            {"offset_max_us", optional_json(r.offset_max_us)},
            {"failures", optional_json(r.failures)}};
}

// The drift of each box checked in the rows shown, from its current line.
QJsonObject drift_json(const QString &identity, const BoxDrift &d) {
    QJsonObject o{
        {"identity", identity},
        {"checks", int(d.line_samples.size())},
        {"last_write", d.last_write_us ? QJsonValue(utc_text(*d.last_write_us)) : QJsonValue()}};
    // A box without a fitted line still gets both drift keys, as null, and a note with the reason,
    // so a reader can tell "no drift known" from a drift of 0.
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

QByteArray compact(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A JSON text for one value: "\"/var/lib/…\"".
QByteArray compact(const QJsonValue &v) {
    // A QJsonDocument holds an array or an object, not a bare value. The value is therefore
    // wrapped in an array of one and the brackets are cut off: the 5 bytes ["a"] leave the 3 bytes
    // "a", quoted and escaped.
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Only a text with a comma, a quote or a line break is quoted, and quotes inside it are doubled:
// a"b becomes "a""b". The replacing is done on a copy, as it changes the string in place.
QString csv_field(const QString &text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString csv_line(const QJsonObject &o, const QStringList &fields) {
    QStringList values;
    for (const QString &field : fields) {
        const QJsonValue v = o.value(field);
        // Null and unknown fields become empty, which keeps the later columns in place. Numbers go
        // through qint64 because a double would be printed with six significant digits, turning
        // utc_us into something like 1.8e+15.
        values << (v.isNull() || v.isUndefined() ? QString()
                   : v.isBool()                  ? QString(v.toBool() ? "true" : "false")
                   : v.isDouble()                ? QString::number(qint64(v.toDouble()))
                                                 : csv_field(v.toString()));
    }
    return values.join(u',');
}

enum class Format { Table, Csv, Json, JsonLines };

// What the command line asked for: the filter goes to the store, the format picks the printing,
// and check replaces the listing by the integrity check.
struct Listing {
    HistoryFilter filter;
    Format format = Format::Table;
    bool check = false;
};

std::optional<int64_t> parse_time_option(CliContext &cx, const QCommandLineParser &parser,
                                         const QString &name, bool &ok) {
    // An empty result has two meanings, and ok tells them apart: true when the option was not
    // given, false when its text was refused and the error has been said. Callers must look at ok
    // before they use the value.
    ok = true;
    if (!parser.isSet(name))
        return std::nullopt;
    const std::optional<int64_t> t = parse_since(parser.value(name));
    if (!t) {
        cx.say_usage_error(
            CliText::tr("history: --%1 must be YYYY-MM-DD [HH:MM:SS] in UTC, not \"%2\"")
                .arg(name, parser.value(name)));
        ok = false;
    }
    return t;
}

// The options; false, with a usage error said, when they are off.
bool parse_listing(CliContext &cx, const QStringList &args, Listing &l) {
    QCommandLineParser parser;
    parser.addOptions({QCommandLineOption(QStringLiteral("since"), "UTC date", "DATE"),
                       QCommandLineOption(QStringLiteral("until"), "UTC date", "DATE"),
                       QCommandLineOption(QStringLiteral("limit"), "rows", "N"),
                       QCommandLineOption(QStringLiteral("kind"), "kind", "read|write|check"),
                       QCommandLineOption(QStringLiteral("csv"), "CSV"),
                       QCommandLineOption(QStringLiteral("json-lines"), "NDJSON"),
                       QCommandLineOption(QStringLiteral("check"), "integrity check")});
    if (!parse_command(cx, parser, QStringLiteral("history"), args))
        return false;
    // A box under any spelling: com8, COM8, or the device [Devices] gives it,
    // and rows recorded under that device's path.
    if (!cx.port_option.isEmpty() && !cx.resolve_port(l.filter.port, l.filter.port_device))
        return false;
    // Case does not matter for the kind, so "Check" works as "check"; the error message shows it
    // as typed. Without the option the text is empty, so it is compared with the known kinds only
    // when the option was set.
    l.filter.kind = parser.value(QStringLiteral("kind")).toLower();
    if (parser.isSet(QStringLiteral("kind")) &&
        !QStringList{history_kind::read, history_kind::write, history_kind::check}.contains(
            l.filter.kind)) {
        cx.say_usage_error(CliText::tr("history: --kind must be read, write or check, not \"%1\"")
                               .arg(parser.value(QStringLiteral("kind"))));
        return false;
    }
    bool ok = true;
    // Without --since the listing starts at 0, the beginning of 1970. A missing --until stays
    // empty instead, as no number stands for "no end".
    l.filter.since_us = parse_time_option(cx, parser, QStringLiteral("since"), ok).value_or(0);
    if (!ok)
        return false;
    l.filter.until_us = parse_time_option(cx, parser, QStringLiteral("until"), ok);
    if (!ok)
        return false;
    if (parser.isSet(QStringLiteral("limit"))) {
        int limit = 0;
        if (!parse_number(parser.value(QStringLiteral("limit")), 1, INT32_MAX, limit)) {
            cx.say_usage_error(CliText::tr("history: --limit must be a number of rows above "
                                           "0, not \"%1\"")
                                   .arg(parser.value(QStringLiteral("limit"))));
            return false;
        }
        l.filter.limit = limit;
    }
    const bool csv = parser.isSet(QStringLiteral("csv"));
    const bool lines = parser.isSet(QStringLiteral("json-lines"));
    // --json is a global option and comes from cx, the other two are this command's own. Counting
    // them catches every pair: --csv with --json gives 2.
    if (int(csv) + int(lines) + int(cx.json) > 1) {
        cx.say_usage_error(CliText::tr("history: --csv, --json and --json-lines exclude each "
                                       "other"));
        return false;
    }
    l.format = csv       ? Format::Csv
               : lines   ? Format::JsonLines
               : cx.json ? Format::Json
                         : Format::Table;
    l.check = parser.isSet(QStringLiteral("check"));
    return true;
}

// Sets the order of the CSV columns, which QJsonObject cannot do because it keeps its keys sorted.
// The names must match the keys of row_json exactly; one that does not gives an empty column,
// without an error.
const QStringList row_fields{"time",
                             "utc_us",
                             "program",
                             "user",
                             "port",
                             "device",
                             "identity",
                             "kind",
                             "outcome",
                             "reason",
                             "box_date",
                             "box_time",
                             "box_mode",
                             "box_interval",
                             "written",
                             "confirmed",
                             "offset_us",
                             "uncertainty_us",
                             "step_us",
                             "pc_clock",
                             "pc_max_error_us",
                             "made_by",
                             "offset_before_us",
                             "offset_after_us",
                             "count",
                             "last_utc_us",
                             "offset_min_us",
                             "offset_max_us",
                             "failures"};

// Streams the rows in the listing's format; false when they could not all
// be read (what was printed stays printed).
bool stream_rows(CliContext &cx, HistoryStore &store, const Listing &l,
                 std::set<QString> &checked) {
    // Collects the boxes whose drift is told after the rows. Only check rows that name a box
    // count; the set keeps each box once and in sorted order, however many rows it has.
    const auto note = [&checked](const HistoryRow &r) {
        if (r.kind == history_kind::check && !r.identity.isEmpty())
            checked.insert(r.identity);
    };
    switch (l.format) {
    case Format::Table: {
        const QStringList header = table_header();
        std::vector<qsizetype> widths(size_t(header.size()), 0);
        // The headings are measured first, so no column is narrower than its own heading.
        widen(widths, header);
        std::vector<QStringList> first_page;
        // The header can be printed only after every held line has been measured, so the first
        // page waits here in memory and then goes out in one go.
        const auto print_first_page = [&] {
            for (const QStringList &line : first_page)
                widen(widths, line);
            print_line(cx.out, widths, header);
            for (const QStringList &line : first_page)
                print_line(cx.out, widths, line);
            first_page.clear();
            cx.out.flush();
        };
        bool paged = false;
        const bool read = store.each_row(l.filter, [&](const HistoryRow &r) {
            note(r);
            // From row 1001 on the widths are fixed and a row is printed as it arrives, so memory
            // use does not grow with the history.
            if (paged) {
                print_line(cx.out, widths, columns_of(r));
                return true;
            }
            first_page.push_back(columns_of(r));
            if (first_page.size() == table_page_rows) {
                print_first_page();
                paged = true;
            }
            return true;
        });
        // With fewer than 1000 rows the page never fills and is printed here; with no rows at all
        // this prints the header alone.
        if (!paged)
            print_first_page(); // what could be read, even before a damaged page
        return read;
    }
    // The header line goes out before the reading starts, so an empty listing is still a CSV file
    // with its columns named.
    case Format::Csv:
        cx.out << row_fields.join(u',') << "\n";
        return store.each_row(l.filter, [&](const HistoryRow &r) {
            note(r);
            cx.out << csv_line(row_json(r), row_fields) << "\n";
            return true;
        });
    // Writes only the elements and the commas between them. run_history prints the opening bracket
    // before this call and the closing one after it, also when the reading fails halfway.
    case Format::Json: {
        bool first = true;
        return store.each_row(l.filter, [&](const HistoryRow &r) {
            note(r);
            cx.out << (first ? "" : ",") << compact(row_json(r));
            first = false;
            return true;
        });
    }
    case Format::JsonLines:
        return store.each_row(l.filter, [&](const HistoryRow &r) {
            note(r);
            cx.out << compact(row_json(r)) << "\n";
            return true;
        });
    }
    return true;
}

// Any problem gives the exit code no_reply. With --json the problems are listed in the one object
// on standard output; otherwise the good result goes to standard output and each problem to
// standard error on its own line.
int run_integrity_check(CliContext &cx, HistoryStore &store) {
    const QStringList problems = store.integrity_problems();
    const int code = problems.isEmpty() ? exit_code::done : exit_code::no_reply;
    if (cx.json) {
        cx.print_json({{"command", "history"},
                       {"history", cx.history_path},
                       {"status", code},
                       {"problems", QJsonArray::fromStringList(problems)}});
        return code;
    }
    if (problems.isEmpty())
        cx.out << CliText::tr("history %1: whole (integrity check ok)").arg(cx.history_path)
               << "\n";
    for (const QString &problem : problems)
        cx.err << "sorvanectl: "
               << CliText::tr("history %1 damaged: %2").arg(cx.history_path, problem) << "\n";
    cx.out.flush();
    cx.err.flush();
    return code;
}

} // namespace

int run_history(CliContext &cx, const QStringList &args) {
    Listing l;
    if (!parse_listing(cx, args, l))
        return exit_code::usage;
    // A listing never moves, renames or replaces the file: a damaged one is
    // said to be damaged.
    cx.history_on_damage = HistoryStore::OnDamage::LeaveAsIs;
    // While quiet is set, the context collects a failure instead of saying it. The old value is
    // put back right after the opening, and the failure is then reported below in this command's
    // own way.
    const bool quiet = std::exchange(cx.quiet, true); // a history that fails is the error here
    HistoryStore *store = cx.history();
    cx.quiet = quiet;
    // history() also gives null for a damaged file, but the store object is still there to be
    // asked. So --check can list what is damaged, where a plain listing stops with the problem.
    if (!store && l.check && cx.history_store->damaged())
        return run_integrity_check(cx, *cx.history_store);
    if (!store) {
        // With --json nothing goes to standard error here; the reason is left in last_error for
        // the JSON of the failure.
        cx.last_error = cx.history_problem;
        if (!cx.json) {
            cx.err << "sorvanectl: " << cx.history_problem << "\n";
            cx.err.flush();
        }
        return exit_code::no_reply;
    }
    if (l.check)
        return run_integrity_check(cx, *store);
    // The outer object is opened by hand because the rows are streamed into it and never held as
    // one document. The path goes through compact for its quotes and escapes. From here on the
    // "rows" array is open until the closing switch.
    if (l.format == Format::Json)
        cx.out << "{\"command\":\"history\",\"history\":" << compact(QJsonValue(cx.history_path))
               << ",\"rows\":[";
    std::set<QString> checked;
    // One snapshot of the file for the whole listing, both passes of a table too.
    const bool read = store->in_one_snapshot([&] { return stream_rows(cx, *store, l, checked); });
    // The first failure is the one reported: a box's problem replaces the text only while whole is
    // still true.
    bool whole = read;
    QString problem = read ? QString() : store->problem();
    std::vector<std::pair<QString, BoxDrift>> drifts;
    // The rows shown only decide which boxes are listed. The filter is not passed on, so --since
    // or --limit does not shorten the checks a drift is computed from.
    for (const QString &identity : checked) {
        std::optional<BoxDrift> d = current_line(*store, identity);
        if (!d) {
            // A box whose line cannot be read is said so, never left out.
            if (whole)
                problem = store->problem();
            whole = false;
            // An empty drift with a reason takes the same way out as a box without a line: null
            // and a note in JSON, the reason in place of the drift in a table.
            d = BoxDrift{};
            d->report.missing = CliText::tr("its line could not be read");
        }
        drifts.emplace_back(identity, *d);
    }
    const int code = whole ? exit_code::done : exit_code::no_reply;
    QJsonArray boxes;
    for (const auto &[identity, d] : drifts)
        boxes.append(drift_json(identity, d));
    // Closes both JSON formats. The "error" key is there only when something could not be read,
    // and "status" repeats the exit code.
    QJsonObject end{{"boxes", boxes}, {"status", code}, {"ok", code == 0}};
    if (!whole)
        end[QStringLiteral("error")] = problem;
    switch (l.format) {
    case Format::Json:
        // Ends the array, then continues the object opened before the rows: mid(1) drops the
        // opening brace of the end object, so {"boxes":...} is written as ],"boxes":...} and the
        // whole output is one valid object.
        cx.out << "]," << compact(end).mid(1) << "\n";
        cx.json_printed = true;
        break;
    case Format::JsonLines:
        // Each row is already a line of its own, so the command and the path come on this last
        // line. A reader can tell it from a row by its "command" key, which rows do not have.
        end[QStringLiteral("command")] = QStringLiteral("history");
        end[QStringLiteral("history")] = cx.history_path;
        cx.out << compact(end) << "\n";
        cx.json_printed = true;
        break;
    case Format::Table:
        for (const auto &[identity, d] : drifts)
            cx.out << CliText::tr("drift of %1: %2")
                          .arg(identity,
                               d.report.line ? drift_text(*d.report.line) : d.report.missing)
                   << "\n";
        break;
    // CSV gets no drift lines, as they would not fit the columns of the header.
    case Format::Csv:
        break;
    }
    cx.out.flush();
    // The failure goes to standard error in every format, after the rows were flushed, so a
    // partial listing is still followed by its reason.
    if (!whole) {
        cx.err << "sorvanectl: " << problem << "\n";
        cx.err.flush();
    }
    return code;
}
