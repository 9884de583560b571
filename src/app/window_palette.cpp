#include "window_palette.h"

namespace {
const QColor designed_grey(215, 215, 215);
} // namespace

bool palette_is_light(const QPalette &palette) {
    return palette.color(QPalette::WindowText).lightness() <
           palette.color(QPalette::Window).lightness();
}

QPalette window_palette(const QPalette &application) {
    QPalette own; // sets no role of its own: each comes from the application's
    if (!palette_is_light(application))
        return own;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        own.setColor(group, QPalette::Window, designed_grey);
    return own;
}
