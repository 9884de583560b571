/*
 * Collects the names of the ports that open; the shared port_handle holds each result in turn and
 * is left closed at the end.
 */
#include "port_scan.h"

PortHandle port_handle;

QStringList probe_ports(const std::function<PortHandle(int number)> &open_number) {
    QStringList usable;
    for (int number = first_scanned_port; number <= last_scanned_port; ++number) {
        port_handle = open_number(number);
        if (!port_handle.is_valid())
            continue;
        usable.append(port_name_for_number(number, QString()));
        port_handle.close();
    }
    return usable;
}
