// The Grid Settings dialog: default cell size, font, the ten colours and the mouse-wheel steps, edited on
// a copy of the settings with a live preview.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

#include "dialogs/base_dlg.h"
#include "engine/settings/app_settings.h"

class CEditSpinButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The small widget that paints the preview from LayoutGridPreview.
class GridPreviewWidget : public QWidget {
    Q_OBJECT

public:
    GridPreviewWidget(const AppSettings& settings, QWidget* parent = nullptr);
    void SetPreviewFont(const QFont& font);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const AppSettings& settings_;
    QFont font_;
};

class CGridSettingsDlg : public CBaseDlg {
    Q_OBJECT

public:
    // The system dialogs, replaceable by tests. The colour chooser gets the current colour and the 16
    // custom colours (0x00BBGGRR) and gives back the chosen colour and the custom colours as left.
    using ColorChooser = std::function<bool(ColorRef& color, CustomColorArray& customColors)>;
    using FontChooser = std::function<bool(QFont& font)>;

    // `settings` is the copy the dialog edits (not owned; it must outlive the dialog).
    CGridSettingsDlg(AppSettings& settings, platform::MessageBoxService& messages, HelpService* help,
                     QWidget* parent = nullptr);

    void SetColorChooser(ColorChooser chooser) { chooseColor_ = std::move(chooser); }
    void SetFontChooser(FontChooser chooser) { chooseFont_ = std::move(chooser); }

    // Stores the four numbers (false after a range message) and repaints the preview.
    bool OnPreview();
    void OnFont();
    // Opens the colour chooser for the selected colour entry.
    void OnColor();
    void OnReset();

    QLineEdit* WidthEdit() const { return width_; }
    QLineEdit* HeightEdit() const { return height_; }
    QLineEdit* WheelRowsEdit() const { return wheelRows_; }
    QLineEdit* WheelColumnsEdit() const { return wheelColumns_; }
    // The up-down arrows of width (0), height (1), wheel rows (2) and wheel columns (3).
    CEditSpinButton* Spin(int field) const { return spins_[field]; }
    QComboBox* ColorList() const { return colors_; }
    QLabel* FaceLabel() const { return face_; }
    GridPreviewWidget* Preview() const { return preview_; }

    void accept() override;

protected:
    std::string HelpName() const override { return "GridSettingsDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    bool StoreNumbers();
    void LoadNumbers();
    void RebuildFont();

    AppSettings& settings_;
    ColorChooser chooseColor_;
    FontChooser chooseFont_;
    QFont previewFont_;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLineEdit* wheelRows_ = nullptr;
    QLineEdit* wheelColumns_ = nullptr;
    CEditSpinButton* spins_[4] = {};
    QPushButton* previewButton_ = nullptr;
    QLabel* face_ = nullptr;
    QComboBox* colors_ = nullptr;
    GridPreviewWidget* preview_ = nullptr;
};

// The ten colour entries of the dialog's list, in order, with the settings field each one edits.
struct GridColorEntry {
    const char* label;
    ColorRef AppSettings::*field;
};
extern const GridColorEntry kGridColorEntries[10];

// The defaults Reset restores (the custom colours excepted).
void ResetGridSettings(AppSettings& settings);
