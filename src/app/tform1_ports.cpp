// The port list: the two scans and the user's choice.
#include "tform1.h"

#include "globals.h"
#include "platform/serial_devices.h"
#include "serial/port_diagnosis.h"
#include "serial/port_scan.h"
#include "settings/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardItemModel>
#include <QTimer>

namespace {
constexpr int scan_baud = 9600;
}

// Each entry's tooltip names its device and, for a USB adapter, the stable
// name under which it can be mapped in [Devices] for good.
void TForm1::fill_port_list(const QStringList &ports) {
    for (const QString &name : ports) {
        const QString device = device_for_port(name, device_map);
        const QString stable = stable_device_name(device, env_.by_id_dir);
        ComboBox8->addItem(name);
        ComboBox8->setItemData(ComboBox8->count() - 1,
                               stable.isEmpty() ? device : device + QStringLiteral("\n") + stable,
                               Qt::ToolTipRole);
    }
}

// Adapters come and go as files in these folders; watching them opens no port.
void TForm1::watch_device_folders() {
    QStringList folders = env_.device_folders;
    for (const QString &device : device_map)
        folders << QFileInfo(device).absolutePath();
    folders.removeDuplicates();
    const QStringList watched = device_watcher_->directories();
    for (const QString &folder : folders)
        if (!watched.contains(folder) && QFileInfo(folder).isDir())
            device_watcher_->addPath(folder);
}

// A device came or went: the list is scanned as Scan does, and the chosen
// entry stays chosen while it is there.
void TForm1::rescan_after_device_change() {
    BitBtn6Click(); // waits for an exchange under way, as a click does
}

bool TForm1::chosen_port_gone() const {
    const int index = ComboBox8->currentIndex();
    return index >= 0 &&
           !(ComboBox8->model()->flags(ComboBox8->model()->index(index, 0)) & Qt::ItemIsEnabled);
}

// The chosen entry stays chosen. While its device is away it stays in the
// list, greyed, so that nothing is ever sent to a box the user did not choose.
// A device that is there but did not open (another program holds it) keeps
// its entry as it is, for Repeat to try it again.
void TForm1::keep_chosen_entry(const QString &chosen) {
    int index = ComboBox8->findText(chosen);
    if (index >= 0) {
        chosen_gone_since_ = QString();
        ComboBox8->setCurrentIndex(index);
        return;
    }
    const QString device = device_for_port(chosen, device_map);
    ComboBox8->addItem(chosen);
    index = ComboBox8->count() - 1;
    ComboBox8->setCurrentIndex(index);
    if (!device.isEmpty() && QFileInfo::exists(device)) {
        chosen_gone_since_ = QString();
        ComboBox8->setItemData(index, QDir::toNativeSeparators(device), Qt::ToolTipRole);
        return;
    }
    mark_chosen_gone();
}

// A port whose device is there but that this user may not open is not left
// out in silence: the status line says so, its tooltip says what to do.
void TForm1::note_ports_not_allowed() {
    QStringList ports, advice;
    for (int number = first_scanned_port; number <= last_scanned_port; ++number) {
        const QString name = port_name_for_number(number, QString());
        const QString device = device_for_port(name, device_map);
        if (device.isEmpty() || ComboBox8->findText(name) >= 0 || !serial_device_exists(device) ||
            serial_device_allows_us(device))
            continue;
        const PortDiagnosis why =
            diagnose_open_failure(PortHandle::invalid(device, QStringLiteral("Permission denied"),
                                                      QSerialPort::PermissionError),
                                  name, env_.settings_path);
        ports << QStringLiteral("%1 (%2)").arg(name, QDir::toNativeSeparators(device));
        advice << why.advice;
    }
    if (ports.isEmpty())
        return;
    // A list of ports, not a count: one sentence for one port, one for several.
    const QString listed = ports.join(QStringLiteral(", "));
    say_status(ports.size() == 1 ? tr("%1 is there but you may not open it").arg(listed)
                                 : tr("%1 are there but you may not open them").arg(listed));
    StatusLine->setToolTip(advice.join(u'\n'));
}

static QStringList probe_all(TForm1 *form) {
    return probe_ports([form](int number) { return form->port_init(number, scan_baud); });
}

void TForm1::startup_scan() {
    ComboBox8->clear();
    fill_port_list(probe_all(this));
    ComboBox8->setCurrentIndex(-1);
    const int count = ComboBox8->count();
    for (int i = 0; i < count; ++i)
        if (ComboBox8->itemText(i) == com_port)
            ComboBox8->setCurrentIndex(i);
    note_ports_not_allowed();
}

void TForm1::BitBtn6Click() {
    BitBtn6->setEnabled(false);
    // A probe would find the port of an exchange under way busy and leave it
    // out; the scan runs once that exchange has ended.
    if (exchange_busy_) {
        scan_deferred_ = true;
        return;
    }
    const StoredSettings stored = read_settings(env_.settings_path, QString());
    if (stored.error.isEmpty())
        device_map = stored.devices;
    const QString chosen = ComboBox8->currentIndex() >= 0 ? ComboBox8->currentText() : QString();
    ComboBox8->clear();
    fill_port_list(probe_all(this));
    // Only when no port was chosen does the first entry get selected.
    if (!chosen.isEmpty())
        keep_chosen_entry(chosen);
    else
        ComboBox8->setCurrentIndex(ComboBox8->count() > 0 ? 0 : -1);
    watch_device_folders();
    refresh_status();
    note_ports_not_allowed();
    BitBtn6->setEnabled(isEnabled());
}

// The box's fields show what another port's box said once the user chooses
// a port of its own: they are greyed, and the status line says which port
// its last result was about.
void TForm1::ComboBox8Change() {
    const int index = ComboBox8->currentIndex();
    if (index >= 0) {
        com_port = ComboBox8->itemText(index);
        port_chosen_ = true;
    }
    if (!fields_port_.isEmpty() && fields_port_ != ComboBox8->currentText())
        mark_box_fields_stale(true);
    refresh_status();
}
