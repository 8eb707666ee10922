// The search summary's form.
#include "dialogs/occurrences_dlg.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "dialogs/eliding_label.h"

namespace {

// Plain text, so a searched item containing markup characters is shown literally. An id of 0
// assigns no control id.
QLabel* TextLabel(QWidget* parent, int id, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    if (id != 0) {
        SetControlId(label, id);
    }
    return label;
}

// A value of the details: a long path or searched text is cut short (the whole of it in the tip) rather
// than widening the dialog past the screen.
QLabel* ValueLabel(QWidget* parent, int id, Qt::TextElideMode elide)
{
    // Right-aligned, so values line up against the dialog's right edge.
    auto* label = new ElidingLabel(elide, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetControlId(label, id);
    return label;
}

QFrame* Separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

COccurrencesDlg::COccurrencesDlg(platform::MessageBoxService& messages, QWidget* parent)
    : CBaseDlg(messages, nullptr, parent)
{
    // caption is set again in OnInitDialog, after the caller has filled it.
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    icon_ = TextLabel(this, 1085);
    icon_->setAlignment(Qt::AlignTop);
    top->addWidget(icon_);
    heading_ = TextLabel(this, 1086);
    heading_->setWordWrap(true);
    top->addWidget(heading_, 1);
    outer->addLayout(top);
    outer->addWidget(Separator(this));

    auto* details = new QGridLayout;
    // The file path is cut in the middle so both its start and its file name stay visible; the
    // other values are cut at the right.
    fileSearched_ = ValueLabel(this, 1087, Qt::ElideMiddle);
    itemSearched_ = ValueLabel(this, 1088, Qt::ElideRight);
    options_ = ValueLabel(this, 1090, Qt::ElideRight);
    rowsSearched_ = ValueLabel(this, 1089, Qt::ElideRight);
    // Each name is paired with its value label, and the loop lays them out as grid rows in this
    // order.
    const std::pair<const char*, QLabel*> rows[] = {{"File searched:", fileSearched_},
                                                    {"Item searched:", itemSearched_},
                                                    {"Options:", options_},
                                                    {"Total rows searched:", rowsSearched_}};
    int line = 0;
    for (const auto& [name, value] : rows) {
        QLabel* nameLabel = TextLabel(this, 0);
        nameLabel->setText(QString::fromUtf8(name));
        details->addWidget(nameLabel, line, 0);
        details->addWidget(value, line, 1);
        ++line;
    }
    // The value column takes all spare width, so the names stay narrow.
    details->setColumnStretch(1, 1);
    outer->addLayout(details);
    outer->addWidget(Separator(this));

    auto* totalRow = new QHBoxLayout;
    totalLabel_ = TextLabel(this, 1289);
    totalRow->addWidget(totalLabel_, 1);
    total_ = new QLineEdit(this);
    SetControlId(total_, 1228);
    // Read-only: it shows the total but cannot be edited.
    total_->setReadOnly(true);
    total_->setAlignment(Qt::AlignRight);
    totalRow->addWidget(total_);
    outer->addLayout(totalRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    SetControlId(ok, 1);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &COccurrencesDlg::accept);
    outer->addWidget(buttons);
    setMinimumWidth(380);
}

// Copies the public fields into the widgets, so callers must set them before DoModal; later
// changes show only after another call.
void COccurrencesDlg::OnInitDialog()
{
    heading_->setText(heading);
    fileSearched_->setText(fileSearched);
    itemSearched_->setText(itemSearched);
    options_->setText(options);
    rowsSearched_->setText(rowsSearched);
    total_->setText(total);
    totalLabel_->setText(totalLabel);
    setWindowTitle(caption);
    // Records which icon was chosen, with the information icon for success and the warning icon
    // otherwise.
    informationIcon_ = success;
    const QStyle::StandardPixmap which = success ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning;
    // The icon takes the style's message-box icon size, so it matches standard message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(which, nullptr, this).pixmap(size, size));
}

int COccurrencesDlg::DoModal()
{
    // Fills the widgets first so the dialog opens with its values already shown.
    OnInitDialog();
    return exec();
}
