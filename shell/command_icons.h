// The commands' icons: the desktop's icon theme where it has a fitting freedesktop name, the program's
// own SVG icons for the rest and wherever the theme lacks the name.
#pragma once

#include <QIcon>
#include <QString>

// The icon of a command id. Asks the theme first (QIcon::fromTheme), then the program's own icon
// (":/icons/<name>.svg"), then draws the command's initials. UI thread only.
QIcon ThemedCommandIcon(int id);

// The program's own icon: the main window's, the task bar's and the desktop entry's (installed as the
// theme icon "vantrel"). UI thread only.
QIcon ApplicationIcon();

// The freedesktop theme name and the program's own icon name of a command ("" when it has none).
struct CommandIconNames {
    const char* themeName = "";
    const char* ownName = "";
};
CommandIconNames CommandIconNamesOf(int id);

// Picks an installed icon theme when the platform named none (or only the bare fallback theme), as on a
// desktop without settings or offscreen: Adwaita, then Breeze, then Tango.
void EnsureIconTheme();
