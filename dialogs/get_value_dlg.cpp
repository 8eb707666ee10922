// The value dialog's form, its up-down arrows and its exchange.
#include "dialogs/get_value_dlg.h"

#include "dialogs/small_dialog_checks.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Two stacked arrow buttons, each 16 by 11, that step the number in the buddy line edit. They
// auto-repeat while held and take no focus, so focus stays in the buddy. The Up and Down keys in
// the buddy step the number through eventFilter.
CEditSpinButton::CEditSpinButton(QLineEdit* buddy, QWidget* parent) : QWidget(parent), buddy_(buddy)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    up_->setAutoRepeat(true);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    down_->setAutoRepeat(true);
    for (QToolButton* button : {up_, down_}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        column->addWidget(button);
    }
    connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
    buddy_->installEventFilter(this);
}

// Bounds given in reverse are swapped: (10, 1) becomes 1 to 10.
void CEditSpinButton::SetRange(int lower, int upper)
{
    lower_ = std::min(lower, upper);
    upper_ = std::max(lower, upper);
}

// Example: with a range of 1 to 100 and text "100", Up gives 101, which is clamped back to 100.
// Text that does not parse as a number, including an empty field, jumps to the lower bound, and
// that value is clamped as well. The text is selected afterwards, so the next keystroke replaces
// it.
void CEditSpinButton::StepBy(int steps)
{
    bool ok = false;
    const qlonglong current = buddy_->text().trimmed().toLongLong(&ok);
    // A text that is not a number starts from the lower bound, as an empty buddy would.
    const qlonglong next = ok ? current + steps : lower_;
    buddy_->setText(QString::number(std::clamp<qlonglong>(next, lower_, upper_)));
    buddy_->selectAll();
}

// Up and Down key presses in the buddy are consumed, so the line edit never receives them; every
// other event goes on to QWidget.
bool CEditSpinButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBy(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The title and labels hold placeholder texts until OnInitDialog copies in the caller's fields.
CGetValueDlg::CGetValueDlg(platform::MessageBoxService& messages, QWidget* parent) : CBaseDlg(messages, nullptr, parent)
{
    setWindowTitle(QStringLiteral("Title"));
    auto* outer = new QVBoxLayout(this);
    promptLabel_ = new QLabel(QStringLiteral("PromptMsg"), this);
    SetControlId(promptLabel_, 1301);
    promptLabel_->setTextFormat(Qt::PlainText);
    promptLabel_->setWordWrap(true);
    outer->addWidget(promptLabel_);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(0);
    valueEdit_ = new QLineEdit(this);
    SetControlId(valueEdit_, 1245);
    // The validator accepts digits only, so signs are refused; an empty field is allowed here and
    // left for ExchangeGetValue to judge.
    valueEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), valueEdit_));
    valueRow->addWidget(valueEdit_);
    spin = new CEditSpinButton(valueEdit_, this);
    SetControlId(spin, 1302);
    valueRow->addWidget(spin);
    valueRow->addStretch(1);
    outer->addLayout(valueRow);
    hintLabel_ = new QLabel(QStringLiteral("PromptMsg2"), this);
    SetControlId(hintLabel_, 1303);
    hintLabel_->setTextFormat(Qt::PlainText);
    hintLabel_->setWordWrap(true);
    outer->addWidget(hintLabel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGetValueDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGetValueDlg::reject);
    outer->addWidget(buttons);
}

// Copies the public fields into the controls and sets the spin range. It must run before exec(),
// which DoModal ensures.
void CGetValueDlg::OnInitDialog()
{
    promptLabel_->setText(prompt);
    hintLabel_->setText(hint);
    valueEdit_->setText(QString::number(value));
    setWindowTitle(caption);
    spin->SetRange(kGetValueMin, kGetValueMax);
    FitToTexts();
}

void CGetValueDlg::FitToTexts()
{
    // The word-wrapping labels would let the dialog shrink until the title is cut: it is at least as
    // wide as the title beside the title bar's icon and buttons, and as the longest line it shows.
    constexpr int kLineSlack = 4;
    const QFontMetrics metrics(font());
    int lines = 0;
    // Each line of the prompt and hint, split at '\n', is measured with the dialog's font; the
    // widest line plus 4 pixels of slack counts.
    for (const QString& text : {prompt, hint}) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            lines = std::max(lines, metrics.horizontalAdvance(line) + kLineSlack);
        }
    }
    const QMargins margins = layout()->contentsMargins();
    // The wanted width is the larger of the title's width and the widest line plus the layout's
    // left and right margins and the label margin on both sides.
    const int wanted = std::max(FitTitleToScreen(),
                                lines + margins.left() + margins.right() + promptLabel_->margin() * 2);
    setMinimumWidth(wanted);
    // Resizing only ever widens the dialog, never narrows it.
    resize(std::max(width(), wanted), height());
    adjustSize();
}

int CGetValueDlg::DoModal()
{
    OnInitDialog();
    valueEdit_->setFocus(Qt::OtherFocusReason);
    return exec();
}

// ExchangeGetValue turns the text into value. If it fails, the dialog stays open with the text
// selected in the focused field.
void CGetValueDlg::accept()
{
    if (!ExchangeGetValue(valueEdit_->text().toStdString(), value, messageService)) {
        valueEdit_->setFocus(Qt::OtherFocusReason);
        valueEdit_->selectAll();
        return;
    }
    QDialog::accept();
}
