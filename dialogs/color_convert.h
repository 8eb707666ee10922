// Conversion between the settings' 0x00BBGGRR colour values and Qt colours.
#pragma once

#include "engine/settings/app_settings.h"

#include <QColor>

// The opaque Qt colour of a stored 0x00BBGGRR value (its high byte is ignored).
QColor ColorRefToQColor(ColorRef color);

// The stored 0x00BBGGRR value of a Qt colour (its alpha is dropped).
ColorRef QColorToColorRef(const QColor& color);
