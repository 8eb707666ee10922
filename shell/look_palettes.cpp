// Colours of the visual looks and the palettes built from them.
#include "shell/look_palettes.h"

#include <algorithm>
#include <cmath>

#include "platform/ids.h"

namespace {

// tabRow, panel, text, workspace.
const LookColors kLooks[] = {
    {ids::ID_VIEW_APPLOOK_OFF_2007_BLUE, QColor(0xbf, 0xdb, 0xff), QColor(0xe3, 0xed, 0xfa), QColor(0x15, 0x42, 0x8b),
     QColor(0xab, 0xc4, 0xe6)},
    {ids::ID_VIEW_APPLOOK_OFF_2007_BLACK, QColor(0x53, 0x53, 0x53), QColor(0xe1, 0xe2, 0xe4), QColor(0x30, 0x30, 0x30),
     QColor(0x6e, 0x6e, 0x6e)},
    {ids::ID_VIEW_APPLOOK_OFF_2007_SILVER, QColor(0xd7, 0xdb, 0xe3), QColor(0xf2, 0xf3, 0xf6), QColor(0x3a, 0x3f, 0x4b),
     QColor(0xc4, 0xc8, 0xd1)},
    {ids::ID_VIEW_APPLOOK_OFF_2007_AQUA, QColor(0xc4, 0xe2, 0xea), QColor(0xe9, 0xf5, 0xf8), QColor(0x1b, 0x5e, 0x6b),
     QColor(0xa7, 0xcf, 0xda)},
    {ids::ID_VIEW_APPLOOK_WINDOWS_2000, QColor(0xd4, 0xd0, 0xc8), QColor(0xec, 0xe9, 0xd8), QColor(0, 0, 0),
     QColor(0x80, 0x80, 0x80)},
    {ids::ID_VIEW_APPLOOK_WINDOWS_7, QColor(0xdf, 0xe9, 0xf5), QColor(0xf8, 0xfa, 0xfd), QColor(0x1e, 0x39, 0x5b),
     QColor(0xc9, 0xd6, 0xe6)},
};

double Channel(int value)
{
    // Turns a 0 to 255 sRGB channel into linear light: a straight line below 0.03928, else a 2.4
    // power curve. For 128, c = 0.502 and ((0.502 + 0.055) / 1.055)^2.4 gives about 0.216; 255
    // gives 1 and 0 gives 0.
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& color)
{
    // Weighted sum of the linear channels, green counting most; alpha is ignored. White is 1,
    // black 0, and mid grey 128 about 0.216.
    return 0.2126 * Channel(color.red()) + 0.7152 * Channel(color.green()) + 0.0722 * Channel(color.blue());
}

// Black or white, whichever reads better on `background`.
QColor TextOn(const QColor& background)
{
    // Ties go to black. On mid grey (0.216), black gives 0.266 / 0.05 = 5.3 and white 1.05 / 0.266
    // = 3.9, so black is chosen.
    return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

// `preferred` when it is readable on `background`, else black or white.
QColor ReadableOn(const QColor& preferred, const QColor& background)
{
    return ContrastRatio(preferred, background) >= 4.5 ? preferred : TextOn(background);
}

}  // namespace

const LookColors& LookFor(int id)
{
    // Linear search of the table; an id it lacks gets the first entry, the blue look.
    for (const LookColors& look : kLooks) {
        if (look.id == id) {
            return look;
        }
    }
    return kLooks[0];
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Symmetric in its arguments: black on white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette LookPalette(int id)
{
    // Every role is derived from the look's tab row, panel and text colours; the workspace colour
    // plays no part in the palette.
    const LookColors& look = LookFor(id);
    // The frame, dock captions, status bar and document tabs sit on the tab row's colour; lists and
    // edit boxes on a light base; buttons on the panel colour.
    const QColor window = look.tabRow.lighter(108);
    const QColor windowText = ReadableOn(look.text, window);
    // A panel light enough (lightness above 200) gives a pure white base; any other panel is
    // lightened by half.
    const QColor base = look.panel.lightness() > 200 ? QColor(Qt::white) : look.panel.lighter(150);
    const QColor text = ReadableOn(QColor(0x10, 0x10, 0x10), base);
    const QColor button = look.panel;
    const QColor buttonText = ReadableOn(look.text, button);
    // The look's text colour serves as highlight when dark (lightness below 100), else a darker
    // version of it; the text on it is then black or white.
    const QColor highlight = look.text.lightness() < 100 ? look.text : look.text.darker(200);
    const QColor highlightedText = TextOn(highlight);

    QPalette p;
    // Active and Inactive get the same colours, so a window does not change look when it loses
    // focus; Disabled is set separately below.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, windowText);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, base.darker(104));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, ReadableOn(QColor(0x60, 0x60, 0x60), base));
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, buttonText);
        p.setColor(group, QPalette::BrightText, TextOn(QColor(Qt::red)));
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, highlightedText);
        p.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
        p.setColor(group, QPalette::ToolTipText, Qt::black);
        p.setColor(group, QPalette::Link, ReadableOn(QColor(0x1a, 0x4f, 0xa8), base));
        p.setColor(group, QPalette::LinkVisited, ReadableOn(QColor(0x6a, 0x2f, 0x98), base));
        p.setColor(group, QPalette::Light, button.lighter(130));
        p.setColor(group, QPalette::Midlight, button.lighter(115));
        p.setColor(group, QPalette::Mid, button.darker(130));
        p.setColor(group, QPalette::Dark, button.darker(160));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    // Disabled text is meant to look faint, but stays legible (3:1) on its background.
    const auto faint = [](const QColor& background) {
        // Mid grey on light backgrounds, light grey on dark; on white, 0x80 grey gives 1.05 /
        // 0.266 = 3.9, so it is kept, and a grey below 3:1 gives way to black or white.
        const QColor grey = background.lightness() > 128 ? QColor(0x80, 0x80, 0x80) : QColor(0xb0, 0xb0, 0xb0);
        return ContrastRatio(grey, background) >= 3.0 ? grey : TextOn(background);
    };
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::WindowText, faint(window));
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Text, faint(base));
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, faint(button));
    p.setColor(QPalette::Disabled, QPalette::Highlight, highlight.lighter(130));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, highlightedText);
    return p;
}
