/*
 * Runs one action for several ports at once, a QThread for each, and returns when the last has
 * ended.
 */
#include "port_runner.h"

#include <QThread>
#include <memory>

std::vector<PortOutcome> run_on_ports(const QStringList &ports,
                                      const std::function<PortOutcome(const QString &)> &action) {
    // Sized before any thread starts: each writes only its own element, so no lock is needed.
    std::vector<PortOutcome> outcomes(size_t(ports.size()));
    // QThreads, not bare threads: a serial port's socket notifiers want one.
    std::vector<std::unique_ptr<QThread>> threads;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        threads.emplace_back(QThread::create(
            [&outcomes, &action, &ports, i] { outcomes[size_t(i)] = action(ports[i]); }));
        threads.back()->start();
    }
    // The threads hold references to outcomes, action and ports, so all must end before the
    // return.
    for (const auto &thread : threads)
        thread->wait();
    return outcomes;
}
