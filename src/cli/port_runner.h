#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// What one port's run printed and its exit code.
struct PortOutcome {
    QString port;
    int code = 0;
    QString out, err;
};

// Runs action once for each port, each on a thread of its own and all at
// once: each port's exchange is independent of the others', so the whole
// takes about as long as the slowest port. The outcomes come back in the
// order of ports.
std::vector<PortOutcome> run_on_ports(const QStringList &ports,
                                      const std::function<PortOutcome(const QString &)> &action);
