/*
 * Builds a fixed dark QPalette by value, without applying it to the application. Active and
 * inactive windows share one set of colours, and the disabled state is filled in separately with
 * greyed text.
 */
#pragma once

#include <QPalette>

// A dark palette as dark desktop themes have it: light text on dark grey.
inline QPalette dark_palette() {
    // Roles not set below, such as Link, or Highlight when disabled, stay as the default
    // constructor leaves them.
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xEE, 0xEE, 0xEE);
    const QColor greyed(0x80, 0x80, 0x80);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        // Lighter than Base, so alternating rows in item views can be told apart.
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, greyed);
        p.setColor(group, QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        // Styles shade bevels and frames with these five, so they run from lighter than Button
        // (0x35) down to black.
        p.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
        p.setColor(group, QPalette::Mid, QColor(0x2A, 0x2A, 0x2A));
        p.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    // The loop above leaves the Disabled group alone; without this, disabled text would not take
    // the grey.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, greyed);
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase})
        p.setColor(QPalette::Disabled, role, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    return p;
}
