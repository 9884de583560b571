// sorvane-box-sim: plays a Sorvane on a pseudo-terminal until it is stopped.
#include "box_simulator.h"
#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Turns the command line into an Options, hands each setting to a BoxSimulator, enters the port in
// a settings file if asked, then starts the box and sleeps until SIGINT or SIGTERM. The settings
// go in before start(), so the first query already meets the behaviour asked for. After that the
// simulator does the answering, and this flag is the only thing the signal handler and main share.
// The exit code is 2 for a bad command line, 1 when the registration or the start fails, and 0
// after a signal.
volatile std::sig_atomic_t stop_requested = 0;
// Only sets the flag, since very little else is allowed inside a signal handler; the loop at the
// end of main does the stopping.
void request_stop(int) {
    stop_requested = 1;
}

const char usage[] =
    "usage: sorvane-box-sim --link PATH [--silent | --late MS | --slow MS | --cut | --corrupt]\n"
    "                       [--echo] [--offset MS] [--drop-query N] [--log FILE]\n"
    "                       [--step-after N MS] [--ignore-set] [--clock-read MS] [--hold MS]\n"
    "                       [--wire] [--hold-whole] [--still] [--silent-after N] [--drift PPM]\n"
    "                       [--register INI COMn]\n"
    "  --link PATH      make PATH a link to the box's pseudo-terminal\n"
    "  --silent         answer nothing\n"
    "  --silent-after N answer the first N queries, then none, as a box that dies\n"
    "  --still          keep the box's clock standing at its start\n"
    "  --late MS        answer each query MS milliseconds late\n"
    "  --slow MS        send each reply one byte every MS milliseconds\n"
    "  --cut            send only the first half of each reply\n"
    "  --corrupt        answer with a broken end mark\n"
    "  --offset MS      start the box's clock MS milliseconds from UTC (negative: behind)\n"
    "  --drop-query N   leave the N-th query received unanswered\n"
    "  --drift PPM      run the box's clock fast by PPM parts per million (negative: slow)\n"
    "  --step-after N MS  step the box's clock by MS milliseconds after the N-th query\n"
    "  --ignore-set     take setting frames but act on none, as a box that ignores them\n"
    "  --clock-read MS  take up to MS milliseconds to read the clock after each query\n"
    "  --hold MS        hold each reply up to MS milliseconds, as a USB adapter's latency\n"
    "                   timer does\n"
    "  --wire           model a 9600-baud line: the query reaches the box five byte-times\n"
    "                   after its first byte, the reply one byte every byte-time\n"
    "  --hold-whole     with --wire and --hold: hold each reply whole up to MS, then pass\n"
    "                   it at the line's pace (rather than at each tick of a timer)\n"
    "  --echo           send every received byte back, as an RS-485 adapter may\n"
    "  --log FILE       append a line for every frame received\n"
    "  --register INI COMn  map COMn to PATH in the program's settings file, and\n"
    "                   choose it there when no port is chosen yet\n";

// The defaults describe a plain box that answers at once. Times stay in milliseconds as typed;
// main multiplies the offset and the step by 1000 for the setters that take microseconds.
struct Options {
    std::string link, log, ini, com;
    BoxSimulator::Behaviour behaviour = BoxSimulator::Behaviour::Normal;
    int late_ms = 0;
    long long offset_ms = 0;
    double drift_ppm = 0;
    int drop_query = 0;
    int step_after = 0;
    long long step_ms = 0;
    bool ignore_set = false;
    bool echo = false;
    int clock_read_ms = 0;
    int hold_ms = 0;
    bool wire = false;
    bool hold_whole = false;
    bool still = false;
    int silent_after = 0;
};

// An option that lacks its value fails its has_value test, matches no later branch and so ends in
// the same false as an unknown word. Numbers go through atoi and its kin, so text that is no
// number counts as 0.
bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--link" && has_value)
            o.link = argv[++i];
        else if (arg == "--log" && has_value)
            o.log = argv[++i];
        else if (arg == "--late" && has_value) {
            // The behaviour is a single field, so the last such option wins: "--late 200 --slow 5"
            // gives Slow with 5 ms, as both share late_ms.
            o.behaviour = BoxSimulator::Behaviour::Late;
            o.late_ms = std::atoi(argv[++i]);
        } else if (arg == "--slow" && has_value) {
            o.behaviour = BoxSimulator::Behaviour::Slow;
            o.late_ms = std::atoi(argv[++i]);
        } else if (arg == "--offset" && has_value)
            o.offset_ms = std::atoll(argv[++i]);
        else if (arg == "--drift" && has_value)
            o.drift_ppm = std::atof(argv[++i]);
        else if (arg == "--drop-query" && has_value)
            o.drop_query = std::atoi(argv[++i]);
        else if (arg == "--step-after" && i + 2 < argc) {
            // Two values follow, hence the i + 2 test. Each is taken in its own statement so that
            // the count is read before the milliseconds.
            o.step_after = std::atoi(argv[++i]);
            o.step_ms = std::atoll(argv[++i]);
        } else if (arg == "--clock-read" && has_value)
            o.clock_read_ms = std::atoi(argv[++i]);
        else if (arg == "--hold" && has_value)
            o.hold_ms = std::atoi(argv[++i]);
        else if (arg == "--wire")
            o.wire = true;
        else if (arg == "--hold-whole")
            o.hold_whole = true;
        else if (arg == "--still")
            o.still = true;
        else if (arg == "--silent-after" && has_value)
            o.silent_after = std::atoi(argv[++i]);
        else if (arg == "--ignore-set")
            o.ignore_set = true;
        else if (arg == "--cut")
            o.behaviour = BoxSimulator::Behaviour::Cut;
        else if (arg == "--silent")
            o.behaviour = BoxSimulator::Behaviour::Silent;
        else if (arg == "--corrupt")
            o.behaviour = BoxSimulator::Behaviour::Corrupt;
        else if (arg == "--echo")
            o.echo = true;
        else if (arg == "--register" && i + 2 < argc) {
            o.ini = argv[++i];
            o.com = argv[++i];
        } else
            return false;
    }
    // The link is the one required option, so an empty command line also gets the usage text.
    return !o.link.empty();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    BoxSimulator box;
    box.set_behaviour(options.behaviour, options.late_ms);
    box.set_echo(options.echo);
    box.set_unanswered_query(options.drop_query);
    // "--step-after 3 250" moves the clock by 250,000 microseconds after the third query, once
    // only, because repeat keeps its default of false.
    box.set_clock_step(options.step_after, options.step_ms * 1000);
    box.set_ignore_set_frames(options.ignore_set);
    box.set_clock_read_ms(options.clock_read_ms);
    box.set_reply_hold_ms(options.hold_ms);
    box.set_wire(options.wire);
    if (options.hold_whole)
        box.set_hold_model(BoxSimulator::HoldModel::Whole);
    box.set_silent_after(options.silent_after);
    // The offset comes before the still setting, which stops the clock where it stands at that
    // moment: "--offset -1500 --still" holds it 1.5 seconds behind the UTC of this start.
    box.set_clock_offset_us(options.offset_ms * 1000);
    box.set_drift_ppm(options.drift_ppm);
    box.set_clock_still(options.still);
    box.set_log_file(options.log);
    if (!options.ini.empty()) {
        // The path is made absolute because a program reading the settings may run in another
        // directory. absoluteFilePath() works although the link does not exist yet, where
        // canonicalFilePath() would give an empty string.
        const QString link = QFileInfo(QString::fromStdString(options.link)).absoluteFilePath();
        const QString ini = QString::fromStdString(options.ini);
        const QString com = QString::fromStdString(options.com);
        // Simulators started together each add their entry to the file in turn.
        QLockFile lock(ini + QStringLiteral(".lock"));
        // With 0, a lock never counts as stale through age alone, so a slow holder keeps it.
        lock.setStaleLockTime(0);
        // Waits up to 30 seconds for its turn. The lock is held to the end of this block, so the
        // check for a chosen port and the write that follows it cannot interleave with another
        // simulator's.
        if (!lock.tryLock(30'000)) {
            std::fprintf(stderr, "sorvane-box-sim: %s is locked by another program\n",
                         qPrintable(ini));
            return 1;
        }
        // An empty string means success, and a failed first write skips the rest. Of two
        // simulators registering COM3 and then COM4 in a file with no port chosen, both get mapped
        // but COM3 stays the chosen one.
        QString problem = write_device(ini, com, link);
        if (problem.isEmpty() && read_settings(ini, QString()).com_port.isEmpty())
            problem = write_com_port(ini, com);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "sorvane-box-sim: %s\n", qPrintable(problem));
            return 1;
        }
    }
    // The link appears only once the mapping is in place, so a program that
    // waits for the link finds both.
    if (!box.start(options.link)) {
        std::fprintf(stderr, "sorvane-box-sim: %s\n", box.error().c_str());
        return 1;
    }
    // Until here both signals keep their default action and end the process at once, even during
    // the wait for the lock.
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::printf("sorvane-box-sim: answering on %s (%s)\n", options.link.c_str(),
                box.slave_path().c_str());
    // Stdout is fully buffered when it goes to a pipe or file, and the program now sleeps; without
    // the flush, a script waiting for this line would not see it until the exit.
    std::fflush(stdout);
    // pause() returns after any handled signal, so the flag decides whether to leave.
    while (!stop_requested)
        ::pause();
    box.stop();
    return 0;
}
