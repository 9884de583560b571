#pragma once

#include <QPalette>

// The window's own palette over the application's: the designed grey
// (#D7D7D7) behind the controls where the application's palette is a light
// one; under a dark palette nothing of its own, so that its light text stays
// on its dark background. Every other colour is the palette's.
QPalette window_palette(const QPalette &application);

// True when the palette draws dark text on a light window.
bool palette_is_light(const QPalette &palette);
