/*
 * Does nothing, so callers need no platform check of their own.
 */
#include "console.h"

void use_utf8_console() {}
