// Editable combo boxes without inline completion.
#include "dialogs/editable_combo.h"

#include <QComboBox>

void MakeEditableWithoutCompletion(QComboBox* combo)
{
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // After setEditable: making a combo editable gives its new line edit a default completer.
    combo->setCompleter(nullptr);
}
