// The Qt implementations of the platform services: settings store, message boxes, message delivery
// on the UI thread and the clipboard.
#pragma once

#include <QEvent>
#include <QObject>
#include <QSettings>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/settings_store.h"

// The settings store on QSettings: sections are groups, values keep their bytes.
class QtSettingsStore : public platform::SettingsStore {
public:
    // The program's own settings: organisation "Vantrel Software", application "Vantrel".
    QtSettingsStore();
    // Settings kept in the given INI file (tests).
    explicit QtSettingsStore(const QString& iniPath);
    ~QtSettingsStore() override;

    std::string GetString(const std::string& section, const std::string& name,
                          const std::string& defaultValue = {}) const override;
    bool WriteString(const std::string& section, const std::string& name, const std::string& value) override;
    int GetInt(const std::string& section, const std::string& name, int defaultValue) const override;
    bool WriteInt(const std::string& section, const std::string& name, int value) override;
    bool DeleteValue(const std::string& section, const std::string& name) override;
    bool DeleteSection(const std::string& section) override;
    // QSettings keeps no write order: sections and names come sorted.
    std::vector<std::string> Sections() const override;
    std::vector<std::string> ValueNames(const std::string& section) const override;
    bool HasValue(const std::string& section, const std::string& name) const override;

    void Sync();

private:
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

// Message boxes shown with QMessageBox, over the main window.
class QtMessageBoxService : public platform::MessageBoxService {
public:
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption = "Vantrel") override;
};

// Delivers posted messages on the UI thread: Schedule posts one custom event, whose handler calls
// platform::DeliverPostedMessages().
class QtMessageDispatcher : public QObject, public platform::MessageDispatcher {
public:
    static const QEvent::Type kDeliverEvent;

    QtMessageDispatcher();
    ~QtMessageDispatcher() override;
    void Schedule() override;

protected:
    bool event(QEvent* event) override;

private:
    std::atomic<bool> scheduled_{false};
};

// The system clipboard; use on the UI thread only.
class QtClipboard : public platform::Clipboard {
public:
    void SetText(const std::string& text) override;
    std::string GetText() override;
    void SetDocumentText(const std::string& bytes, bool utf8) override;
    std::string GetDocumentText(bool utf8) override;
    bool HasText() override;
};
