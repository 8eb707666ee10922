// Editable combo boxes without inline completion, and combo boxes that keep to their dialog's width.
#include "dialogs/editable_combo.h"

#include <QAbstractItemView>
#include <QComboBox>

void MakeEditableWithoutCompletion(QComboBox* combo)
{
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // After setEditable: making a combo editable gives its new line edit a default completer.
    combo->setCompleter(nullptr);
}

void FitComboToDialog(QComboBox* combo, int characters, Qt::TextElideMode elide)
{
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(characters);
    combo->view()->setTextElideMode(elide);
}
