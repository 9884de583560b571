// The port list: the two scans and the user's choice.
#include "tform1.h"

#include "globals.h"
#include "serial/port_scan.h"
#include "settings/settings_file.h"

namespace {
constexpr int scan_baud = 9600;
}

void TForm1::fill_port_list(const QStringList &ports) {
    for (const QString &name : ports) {
        ComboBox8->addItem(name);
        ComboBox8->setItemData(ComboBox8->count() - 1, device_for_port(name, device_map),
                               Qt::ToolTipRole);
    }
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
    ComboBox8->clear();
    fill_port_list(probe_all(this));
    ComboBox8->setCurrentIndex(ComboBox8->count() > 0 ? 0 : -1);
    BitBtn6->setEnabled(isEnabled());
}

void TForm1::ComboBox8Change() {
    const int index = ComboBox8->currentIndex();
    if (index >= 0)
        com_port = ComboBox8->itemText(index);
}
