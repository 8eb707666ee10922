// The grid font built from its stored text "height:weight:italic:face", and that text from a font.
//
// UI thread only (fonts are GUI objects).
#pragma once

#include "engine/settings/app_settings.h"

#include <QFont>

#include <string>

// The grid font of `fontParts`, or of the settings' FontParts when `fontParts` is empty; a text that
// is not four pieces or has no face gives the default "-13:400:0:Arial". A negative height is the
// character height in pixels; a positive one is taken as the pixel size too, and 0 as the default
// height. Weights are on the 1-1000 scale (0 means normal); any non-zero low byte of the italic part
// makes the font italic. The face is resolved by Qt's font matching when it is not installed.
QFont CreateGridFont(const std::string& fontParts, const AppSettings& settings);

// The stored text of a chosen font, "height:weight:italic:face", the height negative in pixels.
std::string GridFontParts(const QFont& font);
