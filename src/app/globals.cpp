/*
 * Defines the window's shared state, which starts null, zero, false or empty.
 */
#include "globals.h"

TForm1 *Form1 = nullptr;
QString com_port;
uint16_t cur_year = 0, cur_month = 0, cur_day = 0;
bool help_shown = false;
QDateTime utc_now;
DeviceMap device_map;
