// sorvanectl ports: every COM name the window probes, its device and state.
#include "cli_context.h"
#include "serial/port_diagnosis.h"
#include "serial/port_scan.h"

#include <QJsonArray>

int run_ports(CliContext &cx, const QStringList &args) {
    QCommandLineParser parser;
    if (!parse_command(cx, parser, QStringLiteral("ports"), args))
        return exit_code::usage;
    cx.settings = read_settings(cx.settings_path, QString());
    QJsonArray ports;
    for (int number = first_scanned_port; number <= last_scanned_port; ++number) {
        const QString name = port_name_for_number(number, QString());
        const QString device = device_for_port(name, cx.settings.devices);
        const PortDiagnosis d = probe_device(device, name, cx.settings_path);
        if (cx.json) {
            QJsonObject port{
                {"name", name}, {"device", device}, {"state", port_state_name(d.state)}};
            if (d.state != PortState::Free)
                port[QStringLiteral("reason")] = d.reason;
            ports.append(port);
        } else {
            cx.out << name.leftJustified(6) << ' ' << device.leftJustified(16) << ' '
                   << port_state_name(d.state) << "\n";
        }
    }
    if (cx.json)
        cx.print_json({{"command", "ports"}, {"ports", ports}});
    return exit_code::done;
}
