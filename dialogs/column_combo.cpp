// Column drop-downs whose list opens as wide as its widest item.
#include "dialogs/column_combo.h"

#include <QAbstractItemView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "dialogs/editable_combo.h"

namespace {

// The room a column field asks of its dialog, in characters.
constexpr int kColumnNameCharacters = 20;

}  // namespace

CColumnCombo::CColumnCombo(QWidget* parent) : QComboBox(parent)
{
    MakeEditableWithoutCompletion(this);
    FitComboToDialog(this, kColumnNameCharacters, Qt::ElideRight);
}

int CColumnCombo::ListWidth() const
{
    const QAbstractItemView* list = view();
    int widest = 0;
    for (int row = 0; row < count(); ++row) {
        widest = std::max(widest, list->sizeHintForIndex(model()->index(row, modelColumn(), rootModelIndex())).width());
    }
    int width = widest + 2 * list->frameWidth();
    if (count() > maxVisibleItems()) {
        width += list->verticalScrollBar()->sizeHint().width();
    }
    // The list's window adds its own frame around the view; together they stay on the screen.
    int around = 0;
    if (const QWidget* window = list->parentWidget()) {
        const QMargins frame = window->contentsMargins();
        around += frame.left() + frame.right();
        if (const QLayout* layout = window->layout()) {
            around += layout->contentsMargins().left() + layout->contentsMargins().right();
        }
    }
    return std::min(width, screen()->availableGeometry().width() - around);
}

void CColumnCombo::showPopup()
{
    // Editable combos get a list only as wide as the field from the style; a minimum width on the view
    // widens the list's window, which Qt then keeps on the screen.
    view()->setMinimumWidth(ListWidth());
    QComboBox::showPopup();
}
