#pragma once

#include "serial/device_map.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

class TForm1;

// The one window; set before its start-up runs.
extern TForm1 *Form1;
// The chosen port, as the port list names it; kept in the settings file.
extern QString com_port;
// The local date at start-up.
extern uint16_t cur_year, cur_month, cur_day;
// True while the help text is on show.
extern bool help_shown;
// The UTC that the latest clock tick computed.
extern QDateTime utc_now;
// COM names mapped to devices by the settings file.
extern DeviceMap device_map;
