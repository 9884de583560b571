// Draws the two 107 x 33 pictures of the help button into the folder given.
// Usage: draw-help-pictures DIR   (run with QT_QPA_PLATFORM=offscreen)
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <cstdio>

namespace {

// Builds each picture in memory from a common outline and saves it as a PNG file. open_help() and
// close_help() both start from frame() and add a divider, a triangle and a label; later steps
// paint over earlier ones, so their order matters. Coordinates are fixed pixels, so a change of
// image size means changing them all.
const QColor field(219, 219, 219);
const QColor outside(195, 195, 195);

QImage frame() {
    QImage image(107, 33, QImage::Format_RGB888);
    image.fill(outside);
    QPainter p(&image);
    // The last pixels are x = 106 and y = 32. Each corner is cut by 2 pixels, and what lies beyond
    // keeps the outside colour.
    const QPolygon outline(
        {{2, 0}, {104, 0}, {106, 2}, {106, 30}, {104, 32}, {2, 32}, {0, 30}, {0, 2}});
    p.setPen(Qt::black);
    p.setBrush(field);
    p.drawPolygon(outline);
    return image;
}

void draw_text(QPainter &p, const QRect &box, const QString &text) {
    QFont font(QStringLiteral("Liberation Sans"));
    // A size in pixels, unlike one in points, does not vary with the screen's resolution.
    font.setPixelSize(15);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void draw_triangle(QPainter &p, const QPolygon &triangle, const QColor &colour) {
    p.setPen(Qt::black);
    p.setBrush(colour);
    p.drawPolygon(triangle);
}

QImage open_help() {
    QImage image = frame();
    QPainter p(&image);
    // Covers x 91 to 105 and y 1 to 31, which spares the straight borders at x = 106, y = 0 and y
    // = 32.
    p.fillRect(QRect(91, 1, 15, 31), outside);
    p.setPen(Qt::black);
    p.drawLine(90, 1, 90, 31);
    draw_triangle(p, QPolygon({{90, 6}, {105, 16}, {90, 26}}), QColor(0, 64, 0));
    draw_text(p, QRect(4, 8, 86, 17), QStringLiteral("Open Help"));
    return image;
}

QImage close_help() {
    QImage image = frame();
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawLine(16, 1, 16, 31);
    draw_triangle(p, QPolygon({{16, 6}, {1, 16}, {16, 26}}), QColor(136, 0, 21));
    draw_text(p, QRect(19, 9, 84, 17), QStringLiteral("Close Help"));
    return image;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-help-pictures DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // If the first save fails, the second picture is not drawn.
    const bool ok = open_help().save(dir + QStringLiteral("/open_help.png")) &&
                    close_help().save(dir + QStringLiteral("/close_help.png"));
    return ok ? 0 : 1;
}
