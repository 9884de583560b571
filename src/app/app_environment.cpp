/*
 * Builds the environment for normal use by adding the settings path and two modal dialogs to the
 * struct's own defaults; the history path stays empty.
 */
#include "app_environment.h"

#include "settings/settings_file.h"

#include <QMessageBox>

static void modal_message(const QString &text, const QString &detail) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Sorvane V1.0"), text, QMessageBox::Ok);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

// No is the default button, and closing the box without a choice also gives false.
static bool yes_no_question(const QString &question) {
    return QMessageBox::question(nullptr, QStringLiteral("Sorvane V1.0"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

AppEnvironment default_environment() {
    AppEnvironment env;
    env.settings_path = default_settings_path();
    env.show_message = modal_message;
    env.ask = yes_no_question;
    return env;
}
