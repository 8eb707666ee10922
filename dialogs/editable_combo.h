// The one way the dialogs make a combo box the user may type into.
#pragma once

class QComboBox;

// Makes `combo` editable, with no completion of what is typed and no item added by Enter. Qt's default
// completer would fill a typed "Amount" out to a listed "Amount2", selected, and the dialog would then
// read the longer text: what the field holds must be what the user typed or picked.
void MakeEditableWithoutCompletion(QComboBox* combo);
