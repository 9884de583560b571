#pragma once

#include "serial/device_map.h"

#include <QString>
#include <QStringList>
#include <optional>

// The settings file keeps the chosen port (section "Comport", key "1"), the
// mapping of COM names to devices (section "Devices"), and how long the
// history keeps its rows as they are (section "History", key "KeepRawDays").
inline const QString settings_file_name = QStringLiteral("sorvane-setup.ini");

// True for the folders that installed programs share (/usr/bin and the like).
bool is_system_program_folder(const QString &dir);

// Beside the program when it lives in a folder of its own that can be
// written (a portable copy), else in config_dir.
QString settings_file_path(const QString &program_dir, const QString &config_dir);

// The path for this program: its own folder, else ~/.config/sorvane-setup/.
QString default_settings_path();

// True when a file can be created in dir.
bool folder_is_writable(const QString &dir);

struct StoredSettings {
    QString com_port;
    DeviceMap devices; // keys in upper case
    QString error;     // why the file could not be read; empty when it could
    // Lines of the file that did not parse cleanly, with the file's name.
    QStringList warnings;
    // Days the history keeps rows as they are; none given: the history's own.
    std::optional<int> keep_raw_days;
    QString keep_raw_days_problem; // a value that is no such number, with the file's name
    // What to tell the user about the file at start-up, or an empty text.
    QString report() const;
};

// The stored port, with fallback when the file, section or key is absent.
StoredSettings read_settings(const QString &path, const QString &fallback_port);

// Writes the port into the file, keeping everything else it holds. Returns
// why it could not, or an empty text.
QString write_com_port(const QString &path, const QString &com_port);

// Maps a COM name to a device path in the file's "Devices" section.
QString write_device(const QString &path, const QString &com_name, const QString &device);
