/*
 * Reads and writes the program's settings in an ini file and picks the folder that file lives in.
 * read_settings turns the file into a StoredSettings, whose report gives the text for the user; a
 * file that fails to load is carried in it as an error text beside usable defaults. Both write
 * functions go through update_entry, which loads the file afresh, changes one entry and saves it,
 * so no state is held between calls.
 */
#include "settings_file.h"

#include "history_settings.h"
#include "ini_file.h"
#include "language/text_context.h"
#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {
const QString port_section = QStringLiteral("Comport");
const QString port_key = QStringLiteral("1");
const QString device_section = QStringLiteral("Devices");

QString described(const QString &path, const QString &reason) {
    return QStringLiteral("%1 %2").arg(QDir::toNativeSeparators(path), reason);
}

// Loads the file into ini and sets one entry in it, then saves.
QString update_entry(const QString &path, const QString &section, const QString &key,
                     const QString &value) {
    IniFile ini;
    // Stopping here keeps a file that failed to load from being saved over with a single entry in
    // it.
    if (!ini.load(path))
        return described(path, ini.error());
    ini.set_value(section, key, value);
    // The folder may not exist before the first save, so it is made together with its missing
    // parents.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!ini.save(path))
        return described(path, ini.error());
    return QString();
}
} // namespace

bool folder_is_writable(const QString &dir) {
    if (!QFileInfo(dir).isDir())
        return false;
    // Creating a file is the real test: permission bits alone can mislead, as on a read-only
    // mount. Qt puts a unique name in place of the XXXXXX and removes the file when probe goes out
    // of scope.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

bool is_system_program_folder(const QString &dir) {
    return is_shared_program_folder(dir);
}

QString settings_file_path(const QString &program_dir, const QString &config_dir) {
    // An installed program shares its folder with others: even where it may
    // be written (as root), settings belong to the user.
    const bool portable = !is_system_program_folder(program_dir) && folder_is_writable(program_dir);
    const QString dir = portable ? program_dir : config_dir;
    return QDir(dir).filePath(settings_file_name);
}

QString default_settings_path() {
    return settings_file_path(QCoreApplication::applicationDirPath(), user_settings_folder());
}

StoredSettings read_settings(const QString &path, const QString &fallback_port) {
    StoredSettings stored;
    // Set before the load, so that a failed read still hands back a port to use.
    stored.com_port = fallback_port;
    IniFile ini;
    if (!ini.load(path)) {
        stored.error = described(path, ini.error());
        return stored;
    }
    for (const QString &warning : ini.warnings())
        stored.warnings << described(path, warning);
    stored.com_port = ini.value(port_section, port_key, fallback_port);
    const auto devices = ini.entries(device_section);
    // Evens out the names, so an entry typed as "com3" is found under COM3. write_device stores a
    // name as it is given, so lookups depend on this step.
    for (auto it = devices.begin(); it != devices.end(); ++it)
        stored.devices.insert(it.key().trimmed().toUpper(), it.value());
    const history_settings::KeepRawDays keep = history_settings::keep_raw_days(ini);
    stored.keep_raw_days = keep.days;
    if (!keep.problem.isEmpty())
        stored.keep_raw_days_problem = described(path, keep.problem);
    return stored;
}

QString StoredSettings::report() const {
    // When the load fails, read_settings returns before it fills in warnings or the days, so this
    // message stands alone.
    if (!error.isEmpty())
        return SettingsText::tr("The settings file %1. It is left as it is, and the chosen port "
                                "will not be saved.")
            .arg(error);
    QStringList said;
    if (!keep_raw_days_problem.isEmpty())
        said << SettingsText::tr("The settings file %1. The history folds none of its rows until "
                                 "it is set right.")
                    .arg(keep_raw_days_problem);
    if (!warnings.isEmpty())
        said << SettingsText::tr("The settings file has lines that cannot be used; they are kept "
                                 "as they are: %1.")
                    .arg(warnings.join(QStringLiteral("; ")));
    return said.join(u' ');
}

QString write_com_port(const QString &path, const QString &com_port) {
    return update_entry(path, port_section, port_key, com_port);
}

QString write_device(const QString &path, const QString &com_name, const QString &device) {
    return update_entry(path, device_section, com_name, device);
}
