#pragma once

#include "box_simulator.h"
#include "tform1.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

// Puts the program's globals back to what they are when the program starts.
void reset_program_globals();

// A window over a settings file of its own in a temporary folder, with boxes
// simulated on pseudo-terminals and every other COM name mapped to a device
// that does not exist. Messages are recorded instead of shown.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    // Starts a simulated box and maps the COM name to it.
    BoxSimulator &add_box(const QString &com_name);
    QString box_link(const QString &com_name) const;
    // Writes the settings file: the chosen port (if any) and the device map.
    void write_settings(const QString &chosen_port = QString(), const QString &extra = QString());
    std::unique_ptr<TForm1> make_window();
    // The settings file as text.
    QString settings_text() const;

    // Starts a Read as a click does and waits until its results are shown.
    static bool read_and_wait(TForm1 &form, int wait_ms = 5000);
    // Clicks Write and waits until it has been sent or refused.
    static bool write_and_wait(TForm1 &form, int wait_ms = 5000);

    QTemporaryDir dir;
    QString settings_path;
    QString history_path;
    QLocale locale{QStringLiteral("en_GB")};
    UtcClock clock = system_utc_msecs;
    QStringList messages, details;
    // The PC clock's state the window sees, and the questions it asked.
    PcClockState clock_state = synchronised_clock();
    QStringList questions;
    bool answer = true;
    static PcClockState synchronised_clock();
    // Runs while a message is "on show", as the modal box's event loop would.
    std::function<void()> during_message;

private:
    std::map<QString, std::unique_ptr<BoxSimulator>> boxes_;
};
