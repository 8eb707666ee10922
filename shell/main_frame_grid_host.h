// The main frame as the grid views see it: which view is active, the panes, the status bar, messages.
#pragma once

#include <QString>
#include <functional>

#include "shell/grid_view_host.h"

class AppSettings;
class CMainFrame;

// Answers for the child frames (CChildFrame) hosted in the main frame's document area. Neither the
// frame nor the settings are owned; both must outlive the views. UI thread only.
class MainFrameGridHost : public GridViewHost {
public:
    MainFrameGridHost(CMainFrame& frame, const AppSettings& settings);

    // The grid view of the active child frame's active pane, or null.
    CVantrelView* ActiveGridView() const;

    bool IsActiveView(const CVantrelView* view) const override;
    bool IsActiveDocument(const GridDataSource* document) const override;
    void SetCellEditText(const QString& text) override;
    void ShowCellEditStart(const QString& start) override;
    void ShowCellEditUnread(const QString& edited) override;
    void ShowStatusText(const QString& text) override;
    void InsertCellEditText(const QString& text, bool focus) override;
    void FocusCellEditPane() override;
    void SelectCellEditText(int start, int end) override;
    void CollapseCellEditSelection() override;
    void RefreshProgress(GridDataSource* document) override;
    void ViewCreated(CVantrelView* view) override;
    void ViewDestroyed(CVantrelView* view) override;
    GridDataSource* PropertiesDocument() const override { return propertiesDocument_; }
    void ShowDocumentProperties(GridDataSource* document) override;
    void ResetActivationSkip() override;
    bool ConsumeActivationSkip() override;
    void ShowScanStatus(GridDataSource* document, const QString& status) override;
    void RefreshCounts(GridDataSource* document, const GridDocSnapshot& snapshot) override;
    void ShowSelectionStatus(GridDataSource* document) override;
    void ShowMessage(const QString& text, bool warning) override;
    void ShowInformation(const QString& text) override;
    bool AutoStartFileScan() const override;

    // The text the Edit Cell Content pane was last given, and where it goes (the pane's editor).
    const QString& CellEditText() const { return cellEditText_; }
    std::function<void(const QString&)> onCellEditText;
    // Fills the File Properties pane for a document (the pane's own refresh).
    std::function<void(GridDataSource*)> onShowProperties;
    // The scan status a view reported last ("Done", "Running", "Paused", "Partial") and where it goes.
    const QString& LastScanStatus() const { return scanStatus_; }
    std::function<void(GridDataSource*, const QString&)> onScanStatus;
    // The Rows and Columns values a view's scan report brought.
    std::function<void(GridDataSource*, const GridDocSnapshot&)> onCounts;

private:
    CMainFrame& frame_;
    const AppSettings& settings_;
    QString cellEditText_;
    QString scanStatus_;
    GridDataSource* propertiesDocument_ = nullptr;
};
