// Conversion between the settings' 0x00BBGGRR colour values and Qt colours.
#include "dialogs/color_convert.h"

QColor ColorRefToQColor(ColorRef color)
{
    const RgbColor rgb = ColorRefToRgb(color);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

ColorRef QColorToColorRef(const QColor& color)
{
    const QColor c = color.toRgb();
    return RgbToColorRef(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                         static_cast<uint8_t>(c.blue()));
}
