// The check for a newer version: the status page fetched on Qt's network stack (no thread), its two
// lines read, and the verdict shown on the UI thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>

#include <QNetworkReply>

class QNetworkAccessManager;

// What the status page says. `found` when it holds a "Latest Version:" line; `notify` false when a
// "Notify:" line holds anything but exactly "Y" (the last matching line wins).
struct StatusPage {
    bool found = false;
    std::string latestVersion;
    bool notify = true;
};
StatusPage ParseStatusPage(std::string_view text);

// The most bytes of a status page read; a longer reply is a failed check.
inline constexpr qint64 kStatusPageLimit = qint64{64} * 1024;
// How long a check may take before it is given up.
inline constexpr int kUpdateTransferTimeoutMs = 20000;

inline constexpr const char* kRetrieveFailedText =
    "Unable to retrieve latest version information.\r\nEither your Internet connection is down or the required "
    "webpage is unavailable.";

class UpdateChecker : public QObject {
    Q_OBJECT

public:
    // What the user chose in the update dialog.
    struct DialogAnswer {
        bool accepted = false;
        int choice = 0;      // 0 Yes, 1 Not now, 2 No
        int remindDays = 0;  // Not now: 1 to 31
    };

    // `ownVersion` is the program's version text (as compiled in).
    UpdateChecker(std::string ownVersion, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // The status page address; empty: every check fails at once without touching the network.
    void SetStatusAddress(const std::string& address) { statusAddress_ = address; }
    // Starts a check; `manual` checks report failures and "up to date". While one runs, no second request
    // is made: a manual start makes the running check report as a manual one.
    void Start(bool manual);
    bool Running() const { return reply_ != nullptr; }
    // Drops a running request (closing the program).
    void Abort();

    // Shows the update dialog (installed and latest version, normalised).
    std::function<DialogAnswer(const std::string& installed, const std::string& latest)> showUpdateDialog;
    // Opens the download page; true when a browser started.
    std::function<bool()> openDownloadPage;
    // Stores the reminder moment (N days from now) in UpdateAfter.
    std::function<void(int days)> postpone;
    // Closes the program for the update (after the download page opened).
    std::function<void()> closeForUpdate;

signals:
    // Emitted after every check's verdict (tests wait for it).
    void Finished();

private:
    void OnFinished();
    void Evaluate(bool found, const StatusPage& page);

    std::string ownVersion_;
    std::string statusAddress_;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    bool tooLarge_ = false;
    bool manual_ = false;
};
