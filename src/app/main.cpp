#include "tform1.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorvane-setup"));
    TForm1 window(default_environment());
    window.show();
    return QApplication::exec();
}
