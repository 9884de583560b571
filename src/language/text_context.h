#pragma once

#include <QCoreApplication>

// The translation contexts of the rooms without a QObject of their own:
// Serial::tr("…") in serial/, and so on. One context a room keeps a text
// that both programs show in one place for the translator.
struct SerialText {
    Q_DECLARE_TR_FUNCTIONS(Serial)
};
struct ProtocolText {
    Q_DECLARE_TR_FUNCTIONS(Protocol)
};
struct ClockText {
    Q_DECLARE_TR_FUNCTIONS(Clock)
};
struct HistoryText {
    Q_DECLARE_TR_FUNCTIONS(History)
};
struct TimekeepingText {
    Q_DECLARE_TR_FUNCTIONS(Timekeeping)
};
struct SettingsText {
    Q_DECLARE_TR_FUNCTIONS(Settings)
};
struct CliText {
    Q_DECLARE_TR_FUNCTIONS(sorvanectl)
};
