#pragma once

#include "serial_port.h"

#include <QStringList>
#include <functional>

// The handle of the port being probed; each probe stores its result here and
// closes it again.
extern PortHandle port_handle;

constexpr int first_scanned_port = 1;
constexpr int last_scanned_port = 20;

// Opens COM1..COM20 one after the other through open_number and returns, in
// increasing order, the names of those that opened. No byte is exchanged.
QStringList probe_ports(const std::function<PortHandle(int number)> &open_number);
