// The Grid Settings dialog and its preview widget.
#include "dialogs/grid_settings_dlg.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/color_convert.h"
#include "dialogs/get_value_dlg.h"
#include "dialogs/grid_font.h"
#include "dialogs/grid_preview_layout.h"
#include "dialogs/settings_checks.h"
#include "platform/message_box.h"

// The combo box lists these entries in this order, and OnColor indexes this array by the combo's
// current index, so the two must stay in step.
const GridColorEntry kGridColorEntries[10] = {
    {"Background", &AppSettings::ClrBackground},
    {"Bookmarks", &AppSettings::ClrBookmarks},
    {"Cell text", &AppSettings::ClrCellText},
    {"Cell multiline text", &AppSettings::ClrCellTextMultiline},
    {"Cell background", &AppSettings::ClrCellTextBackground},
    {"Edited cell background", &AppSettings::ClrEditedCellBackground},
    {"Cell selections", &AppSettings::ClrCellSelections},
    {"Grid headers", &AppSettings::ClrGridHeaders},
    {"Grid lines", &AppSettings::ClrGridLines},
    {"Virtual Cells", &AppSettings::ClrVirtualCells},
};

// Colours come from a default-constructed AppSettings, and the numbers and font are set literally.
// RowColCoordinates is reset too although the dialog shows no control for it. Custom colours and
// every other field are left as they are.
void ResetGridSettings(AppSettings& settings)
{
    const AppSettings defaults;
    settings.DefaultCellWidth = 64;
    settings.DefaultCellHeight = 18;
    settings.FontParts = kDefaultFontParts;
    for (const GridColorEntry& entry : kGridColorEntries) {
        settings.*(entry.field) = defaults.*(entry.field);
    }
    settings.RowColCoordinates = 1;
    settings.MouseWheelRows = 5;
    settings.MouseWheelCols = 5;
}

namespace {

ColorRef PreviewColorValue(const AppSettings& s, PreviewColor color)
{
    switch (color) {
    case PreviewColor::Background:
        return s.ClrBackground;
    case PreviewColor::Bookmarks:
        return s.ClrBookmarks;
    case PreviewColor::CellText:
        return s.ClrCellText;
    case PreviewColor::CellTextMultiline:
        return s.ClrCellTextMultiline;
    case PreviewColor::CellTextBackground:
        return s.ClrCellTextBackground;
    case PreviewColor::EditedCellBackground:
        return s.ClrEditedCellBackground;
    case PreviewColor::CellSelections:
        return s.ClrCellSelections;
    case PreviewColor::GridHeaders:
        return s.ClrGridHeaders;
    case PreviewColor::GridLines:
        return s.ClrGridLines;
    case PreviewColor::VirtualCells:
        return s.ClrVirtualCells;
    }
    // Reached only for a value outside the enum.
    return s.ClrBackground;
}

// PreviewRect's right and bottom are exclusive while QRect's corner points are inclusive, hence
// the -1. Example: {0,0,10,5} becomes a 10 x 5 QRect.
QRect ToQRect(const PreviewRect& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QLabel* BuddyLabel(const char* text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

// Unlike the Go To edits these have no validator: any text can be typed, and StoreNumbers checks
// it.
QLineEdit* NumberEdit(int id, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setMaximumWidth(70);
    return edit;
}

// The width the font group gives the face name.
constexpr int kFaceLabelWidth = 160;

// The edit with its up-down arrows beside it, stepping inside [lower, upper]; typing stays free and the
// data exchange checks what was typed.
QHBoxLayout* WithSpin(QLineEdit* edit, int spinId, int lower, int upper, CEditSpinButton*& spin)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(edit);
    // The arrows are parented to the edit's own parent, the group box, so both sit in the same
    // layout row.
    spin = new CEditSpinButton(edit, edit->parentWidget());
    SetControlId(spin, spinId);
    spin->SetRange(lower, upper);
    row->addWidget(spin);
    row->addStretch(1);
    return row;
}

// The 16 custom colours are copied into QColorDialog's shared list before the dialog and read back
// after it, even on cancel. The chosen colour is written only on accept.
bool DefaultColorChooser(QWidget* parent, ColorRef& color, CustomColorArray& customColors)
{
    for (int i = 0; i < 16; ++i) {
        QColorDialog::setCustomColor(i, ColorRefToQColor(customColors[static_cast<size_t>(i)]));
    }
    QColorDialog dialog(ColorRefToQColor(color), parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const bool ok = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < 16; ++i) {
        customColors[static_cast<size_t>(i)] = QColorToColorRef(QColorDialog::customColor(i));
    }
    if (ok) {
        color = QColorToColorRef(dialog.selectedColor());
    }
    return ok;
}

}  // namespace

GridPreviewWidget::GridPreviewWidget(const AppSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    // Id 1052 shares the Preview button's help topic in HelpTopics.
    SetControlId(this, 1052);
}

void GridPreviewWidget::SetPreviewFont(const QFont& font)
{
    font_ = font;
    update();
}

QSize GridPreviewWidget::sizeHint() const
{
    return QSize(300, 250);
}

void GridPreviewWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const PreviewRect area{0, 0, width(), height()};
    // The sunken frame: grey at the top and left, white at the bottom and right.
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(Qt::white);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    // The frame is drawn before clipping. Every item is then clipped to the inner area, so no item
    // can overwrite the frame.
    painter.setClipRect(ToQRect(PreviewInnerArea(area)));
    painter.setFont(font_);
    // The layout is recomputed on each paint from the settings the dialog is editing, so a stored
    // change shows on the next repaint.
    for (const PreviewItem& item : LayoutGridPreview(area, settings_.DefaultCellWidth, settings_.DefaultCellHeight)) {
        const QRect rect = ToQRect(item.rect);
        const QColor color = ColorRefToQColor(PreviewColorValue(settings_, item.color));
        switch (item.kind) {
        case PreviewItem::Fill:
            painter.fillRect(rect, color);
            break;
        case PreviewItem::Outline:
            painter.setPen(color);
            painter.setBrush(Qt::NoBrush);
            // A one-pixel pen's drawRect covers one more pixel than the QRect's width and height,
            // so shrinking by 1 keeps the outline on the item's last column and row.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            break;
        case PreviewItem::Text: {
            painter.setPen(ColorRefToQColor(PreviewColorValue(settings_, item.textColor)));
            painter.setBackground(color);
            painter.setBackgroundMode(Qt::OpaqueMode);
            // Lines break only at line feeds; a last line that does not fit is left out.
            const QFontMetrics metrics(font_);
            int y = rect.top();
            for (const QString& line : QString::fromStdString(item.text).split(QLatin1Char('\n'))) {
                // The first line is always drawn, even when it is taller than the rect. Each
                // further line is drawn only if it ends within the rect. Example: a 17-pixel text
                // rect and a 15-pixel font show one of the two "Multiline" lines.
                if (y + metrics.height() > rect.bottom() + 1 && y != rect.top()) {
                    break;
                }
                const QRect lineRect(rect.left(), y, rect.width(), metrics.height());
                painter.save();
                // The extra clip keeps text from spilling into the neighbouring cell. The save and
                // restore drop that clip again before the next line or item.
                painter.setClipRect(rect, Qt::IntersectClip);
                painter.drawText(lineRect,
                                 static_cast<int>((item.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop),
                                 line);
                painter.restore();
                y += metrics.height();
            }
            painter.setBackgroundMode(Qt::TransparentMode);
            break;
        }
        }
    }
}

// The WithSpin calls fix the spins_ order: width 0, height 1, wheel rows 2, wheel columns 3.
// LoadNumbers and RebuildFont run last because they need every edit, the face label and preview_.
CGridSettingsDlg::CGridSettingsDlg(AppSettings& settings, platform::MessageBoxService& messages, HelpService* help,
                                   QWidget* parent)
    : CBaseDlg(messages, help, parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("Grid Settings"));
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;

    auto* sizeGroup = new QGroupBox(QStringLiteral("Default cell size"), this);
    auto* sizeLayout = new QGridLayout(sizeGroup);
    width_ = NumberEdit(1044, sizeGroup);
    height_ = NumberEdit(1046, sizeGroup);
    sizeLayout->addWidget(BuddyLabel("&Width:", width_, sizeGroup), 0, 0);
    sizeLayout->addLayout(WithSpin(width_, 1045, 20, 1000, spins_[0]), 0, 1);
    sizeLayout->addWidget(BuddyLabel("&Height:", height_, sizeGroup), 1, 0);
    sizeLayout->addLayout(WithSpin(height_, 1047, 10, 500, spins_[1]), 1, 1);
    previewButton_ = new QPushButton(QStringLiteral("Preview"), sizeGroup);
    SetControlId(previewButton_, 1048);
    sizeLayout->addWidget(previewButton_, 0, 2, 2, 1);
    left->addWidget(sizeGroup);

    auto* fontGroup = new QGroupBox(QStringLiteral("Font"), this);
    auto* fontLayout = new QHBoxLayout(fontGroup);
    face_ = new QLabel(fontGroup);
    SetControlId(face_, 1053);
    // A long face name is cut short with "..." (the whole name in its tool tip) rather than widening the
    // dialog past the screen.
    face_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    face_->setMinimumWidth(kFaceLabelWidth);
    auto* fontButton = new QPushButton(QStringLiteral("..."), fontGroup);
    SetControlId(fontButton, 1049);
    fontButton->setAutoDefault(false);
    fontLayout->addWidget(face_, 1);
    fontLayout->addWidget(fontButton);
    left->addWidget(fontGroup);

    auto* colorGroup = new QGroupBox(QStringLiteral("Colors"), this);
    auto* colorLayout = new QHBoxLayout(colorGroup);
    colors_ = new QComboBox(colorGroup);
    SetControlId(colors_, 1232);
    for (const GridColorEntry& entry : kGridColorEntries) {
        colors_->addItem(QString::fromUtf8(entry.label));
    }
    colors_->setCurrentIndex(0);
    auto* colorButton = new QPushButton(QStringLiteral("..."), colorGroup);
    SetControlId(colorButton, 1051);
    colorButton->setAutoDefault(false);
    colorLayout->addWidget(colors_, 1);
    colorLayout->addWidget(colorButton);
    left->addWidget(colorGroup);

    auto* wheelGroup = new QGroupBox(QStringLiteral("Mouse wheel scroll settings"), this);
    auto* wheelLayout = new QGridLayout(wheelGroup);
    wheelRows_ = NumberEdit(1034, wheelGroup);
    wheelColumns_ = NumberEdit(1036, wheelGroup);
    wheelLayout->addWidget(BuddyLabel("&Rows:", wheelRows_, wheelGroup), 0, 0);
    wheelLayout->addLayout(WithSpin(wheelRows_, 1035, 1, 1000, spins_[2]), 0, 1);
    wheelLayout->addWidget(new QLabel(QStringLiteral("Columns:\n(w/Ctrl key)"), wheelGroup), 1, 0);
    wheelLayout->addLayout(WithSpin(wheelColumns_, 1037, 1, 1000, spins_[3]), 1, 1);
    left->addWidget(wheelGroup);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Preview:"), this));
    preview_ = new GridPreviewWidget(settings_, this);
    // Room for the default 64 x 18 cells, 4 columns by 13 rows, plus 8 pixels for the frame.
    preview_->setMinimumSize(4 * 64 + 8, 13 * 18 + 8);
    right->addWidget(preview_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* reset = buttons->addButton(QStringLiteral("Reset"), QDialogButtonBox::ResetRole);
    SetControlId(reset, 1230);
    // The Reset, font and colour buttons are not auto-default, so Enter does not trigger them.
    reset->setAutoDefault(false);
    right->addWidget(buttons);
    outer->addLayout(left);
    outer->addLayout(right, 1);

    // A lambda is used because OnPreview returns a bool that the clicked signal cannot take.
    connect(previewButton_, &QPushButton::clicked, this, [this] { OnPreview(); });
    connect(fontButton, &QPushButton::clicked, this, &CGridSettingsDlg::OnFont);
    connect(colorButton, &QPushButton::clicked, this, &CGridSettingsDlg::OnColor);
    connect(reset, &QPushButton::clicked, this, &CGridSettingsDlg::OnReset);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGridSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGridSettingsDlg::reject);
    // Enter previews while a size is being typed.
    for (QLineEdit* edit : {width_, height_}) {
        // Once a size is edited, Preview becomes the default button, so Enter previews instead of
        // closing with OK.
        connect(edit, &QLineEdit::textEdited, this, [this] { previewButton_->setDefault(true); });
    }

    LoadNumbers();
    RebuildFont();
}

void CGridSettingsDlg::LoadNumbers()
{
    width_->setText(QString::number(settings_.DefaultCellWidth));
    height_->setText(QString::number(settings_.DefaultCellHeight));
    wheelRows_->setText(QString::number(settings_.MouseWheelRows));
    wheelColumns_->setText(QString::number(settings_.MouseWheelCols));
}

void CGridSettingsDlg::RebuildFont()
{
    // The empty text makes CreateGridFont read settings_.FontParts. The face label shows the
    // resolved family cut to the label width, with the full name in its tool tip.
    previewFont_ = CreateGridFont(std::string(), settings_);
    const QString family = previewFont_.family();
    face_->setText(face_->fontMetrics().elidedText(family, Qt::ElideRight, kFaceLabelWidth));
    face_->setToolTip(family);
    preview_->SetPreviewFont(previewFont_);
}

// Fields are checked in this order, and each valid value is written at once. A later failure
// therefore leaves the earlier ones already stored: with width 50 and height 5, DefaultCellWidth
// becomes 50 while the height is refused. The first refused edit gets the focus with its text
// selected.
bool CGridSettingsDlg::StoreNumbers()
{
    struct Field {
        QLineEdit* edit;
        int low;
        int high;
        int32_t AppSettings::*member;
    };
    const Field fields[] = {{width_, 20, 1000, &AppSettings::DefaultCellWidth},
                            {height_, 10, 500, &AppSettings::DefaultCellHeight},
                            {wheelRows_, 1, 1000, &AppSettings::MouseWheelRows},
                            {wheelColumns_, 1, 1000, &AppSettings::MouseWheelCols}};
    for (const Field& field : fields) {
        int value = 0;
        if (!ParseIntInRange(field.edit->text().toStdString(), field.low, field.high, value, messageService)) {
            field.edit->setFocus();
            field.edit->selectAll();
            return false;
        }
        settings_.*(field.member) = value;
    }
    return true;
}

// The numbers are stored before the font is rebuilt, so the preview never paints with a
// half-checked size. repaint paints at once instead of queuing an update.
bool CGridSettingsDlg::OnPreview()
{
    if (!StoreNumbers()) {
        return false;
    }
    RebuildFont();
    preview_->repaint();
    return true;
}

// The test hook replaces the system font dialog when set. Cancel changes nothing. After OK,
// FontParts is written before OnPreview, so if a number is out of range the new font is already
// stored while the label and preview keep the old one until the next successful preview.
void CGridSettingsDlg::OnFont()
{
    QFont font = previewFont_;
    bool ok = false;
    if (chooseFont_) {
        ok = chooseFont_(font);
    } else {
        font = QFontDialog::getFont(&ok, previewFont_, this, QStringLiteral("Font"),
                                    QFontDialog::DontUseNativeDialog | QFontDialog::ScalableFonts);
    }
    if (!ok) {
        return;
    }
    settings_.FontParts = GridFontParts(font);
    OnPreview();
}

void CGridSettingsDlg::OnColor()
{
    const int index = colors_->currentIndex();
    // Guards against no selection (-1) and against indices beyond the ten entries.
    if (index < 0 || index >= 10) {
        return;
    }
    ColorRef& field = settings_.*(kGridColorEntries[index].field);
    ColorRef color = field;
    CustomColorArray custom = settings_.CustomColorsFromText();
    // Works on copies. The settings colour and the custom colours change only when the chooser
    // returns true; on cancel any custom-colour edits are not stored.
    const bool ok = chooseColor_ ? chooseColor_(color, custom) : DefaultColorChooser(this, color, custom);
    if (!ok) {
        return;
    }
    field = color;
    OnPreview();
    settings_.CustomColorsToText(custom);
}

// The No button is the default. A Yes resets the copy the dialog edits, not the caller's
// originals, and then reloads the edits, the font and the preview.
void CGridSettingsDlg::OnReset()
{
    if (messageService.MessageBox("Reset all grid settings to Vantrel defaults?",
                                  platform::MB_YESNO | platform::MB_DEFBUTTON2) != platform::IDYES) {
        return;
    }
    ResetGridSettings(settings_);
    LoadNumbers();
    RebuildFont();
    preview_->repaint();
}

// Font and colours are already in the settings copy, so OK only has to store the four numbers. A
// refused number keeps the dialog open.
void CGridSettingsDlg::accept()
{
    if (!StoreNumbers()) {
        return;
    }
    QDialog::accept();
}

// Pairs of ids share a topic: the Preview button and the preview widget, the face label and its
// button, and the two wheel edits. The spin arrows, Reset's neighbours and OK/Cancel have no
// entry.
std::map<int, std::string> CGridSettingsDlg::HelpTopics() const
{
    return {{1044, "GridSettingsDlg_Default_cell_width"},
            {1046, "GridSettingsDlg_Default_cell_height"},
            {1048, "GridSettingsDlg_Preview_button"},
            {1052, "GridSettingsDlg_Preview_button"},
            {1053, "GridSettingsDlg_Font"},
            {1049, "GridSettingsDlg_Font"},
            {1232, "GridSettingsDlg_Select_color_item"},
            {1051, "GridSettingsDlg_Select_color"},
            {1034, "GridSettingsDlg_Mouse_wheel"},
            {1036, "GridSettingsDlg_Mouse_wheel"},
            {1230, "GridSettingsDlg_Reset"}};
}
