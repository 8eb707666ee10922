// The one way the dialogs make a combo box the user may type into, and keep a combo's long items from
// widening its dialog.
#pragma once

#include <Qt>

class QComboBox;

// Makes `combo` editable, with no completion of what is typed and no item added by Enter. Qt's default
// completer would fill a typed "Amount" out to a listed "Amount2", selected, and the dialog would then
// read the longer text: what the field holds must be what the user typed or picked.
void MakeEditableWithoutCompletion(QComboBox* combo);

// Makes `combo` ask its layout for room for `characters` characters, whatever its items, and take the
// width the layout gives it: a remembered folder or a column name longer than the screen would otherwise
// widen the dialog past it. Its drop-down list, at most as wide as the screen, shows a longer item cut
// short with "..." in `elide` mode (a path in its middle, so that its start and its file name show).
void FitComboToDialog(QComboBox* combo, int characters, Qt::TextElideMode elide);
