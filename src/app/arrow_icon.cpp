/*
 * Paints a solid triangle pointing left or right and hands it out as an icon. Both pixmap
 * functions end in the same paint routine, working on a transparent pixmap, so direct painting and
 * pixmaps show one shape. The direction, fixed at construction, is all the state there is.
 */
#include "arrow_icon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {
class ArrowEngine : public QIconEngine {
public:
    explicit ArrowEngine(ArrowDirection direction) : direction_(direction) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        const qreal side = std::min(rect.width(), rect.height()) * 0.8;
        // Taken from a QRectF because the integer centre of an even-sized QRect lies half a pixel
        // off.
        const QPointF centre = QRectF(rect).center();
        // Mirrors the shape about the centre: in a 20 by 20 rect side is 16, so Right has its tip
        // at x 18 and its base at x 2, and Left swaps them.
        const qreal sign = direction_ == ArrowDirection::Right ? 1.0 : -1.0;
        QPainterPath arrow;
        arrow.moveTo(centre + QPointF(sign * side / 2, 0));
        arrow.lineTo(centre + QPointF(-sign * side / 2, -side / 2));
        arrow.lineTo(centre + QPointF(-sign * side / 2, side / 2));
        arrow.closeSubpath();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // Red whatever the theme; greyed as the palette greys text.
        painter->setBrush(mode == QIcon::Disabled ? QGuiApplication::palette().color(
                                                        QPalette::Disabled, QPalette::ButtonText)
                                                  : QColor(0xC0, 0x10, 0x10));
        painter->drawPath(arrow);
        painter->restore();
    }

    // Qt asks for the size in device pixels and sets the ratio itself.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, and paint covers just the triangle.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override {
        return pixmap(size, mode, state);
    }

    QIconEngine *clone() const override { return new ArrowEngine(direction_); }

private:
    ArrowDirection direction_;
};
} // namespace

QIcon arrow_icon(ArrowDirection direction) {
    // The QIcon takes ownership of the engine.
    return QIcon(new ArrowEngine(direction));
}
