#pragma once

#include <QIcon>

// A filled arrow drawn as a path at whatever size and scale it is asked for,
// so the help button stays crisp at any scale factor.
enum class ArrowDirection { Left, Right };
QIcon arrow_icon(ArrowDirection direction);
