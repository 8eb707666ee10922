// The update check: one GET of the status page with a size cap and a transfer timeout, certificate
// checks left as Qt sets them, and versions compared part by part as numbers.
#include "shell/update_check.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "engine/common/string_utils.h"
#include "platform/message_box.h"

namespace {

std::string TrimBlanks(std::string_view text)
{
    // Strips spaces, tabs, CR and LF at both ends; empty or all-blank text gives an empty string.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

StatusPage ParseStatusPage(std::string_view text)
{
    StatusPage page;
    size_t start = 0;
    // Lines are split on LF only, so a CR left at a line's end is removed by TrimBlanks on the
    // value. A line matches when it holds the label anywhere, and its value is the text after its
    // first colon. For example, "Latest Version: 1.2.3\r" gives "1.2.3".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        // After the last line, end + 1 passes the text's size and the loop ends.
        start = end + 1;
        const size_t colon = line.find(':');
        if (line.find("Latest Version:") != std::string_view::npos) {
            page.latestVersion = TrimBlanks(line.substr(colon + 1));
            page.found = true;
        } else if (line.find("Notify:") != std::string_view::npos) {
            // Only exactly "Y" after trimming keeps notify on; "y" or "Yes" turn it off.
            page.notify = TrimBlanks(line.substr(colon + 1)) == "Y";
        }
    }
    return page;
}

UpdateChecker::UpdateChecker(std::string ownVersion, QObject* parent)
    : QObject(parent), ownVersion_(std::move(ownVersion)), network_(new QNetworkAccessManager(this))
{
}

UpdateChecker::~UpdateChecker()
{
    Abort();
}

void UpdateChecker::Abort()
{
    // reply_ is cleared and the reply disconnected before abort, because abort emits finished and
    // OnFinished would otherwise evaluate a check being dropped. The reply is deleted from the
    // event loop.
    if (reply_ != nullptr) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UpdateChecker::Start(bool manual)
{
    if (Running()) {
        // Asked for while the automatic check runs: that check's answer is reported as a manual one.
        manual_ = manual_ || manual;
        return;
    }
    // A new check drops the body and size flag of the previous one.
    manual_ = manual;
    body_.clear();
    tooLarge_ = false;
    const QUrl url(QString::fromStdString(statusAddress_));
    if (statusAddress_.empty() || !url.isValid()) {
        // Reported from the event loop, as a network answer would be.
        QTimer::singleShot(0, this, [this] { Evaluate(false, StatusPage{}); });
        return;
    }
    QNetworkRequest request(url);
    // The page is always fetched from the network and never stored in the cache, so each check
    // sees the current page.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(kUpdateTransferTimeoutMs);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        // Data arriving after Abort or OnFinished is ignored.
        if (reply_ == nullptr) {
            return;
        }
        // Reads only up to one byte past the limit. With 65,530 bytes held, at most 7 more are
        // read, so an oversized page stops at 65,537 bytes and the abort then leads to OnFinished
        // with tooLarge_ set.
        body_.append(reply_->read(kStatusPageLimit + 1 - body_.size()));
        if (body_.size() > kStatusPageLimit) {
            tooLarge_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &UpdateChecker::OnFinished);
}

void UpdateChecker::OnFinished()
{
    // reply_ is cleared first so that Running() is false while Evaluate shows its dialogs. The
    // reply is deleted later because this runs inside its own finished signal.
    QNetworkReply* reply = reply_;
    if (reply == nullptr) {
        return;
    }
    reply_ = nullptr;
    reply->deleteLater();
    // Data still unread at the finish is taken under the same cap, unless the reply was already
    // too large or failed.
    if (!tooLarge_ && reply->error() == QNetworkReply::NoError) {
        body_.append(reply->read(kStatusPageLimit + 1 - body_.size()));
        tooLarge_ = body_.size() > kStatusPageLimit;
    }
    // A missing status code reads as 0 and fails the check, like any status other than 200.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !tooLarge_ && reply->error() == QNetworkReply::NoError && status == 200;
    StatusPage page;
    if (ok) {
        page = ParseStatusPage(std::string_view(body_.constData(), static_cast<size_t>(body_.size())));
    }
    // A page without a "Latest Version:" line counts as a failed check.
    Evaluate(ok && page.found, page);
}

void UpdateChecker::Evaluate(bool found, const StatusPage& page)
{
    // Taken and reset before any message box, so the next check starts as automatic unless Start
    // says otherwise.
    const bool manual = manual_;
    manual_ = false;
    if (!found) {
        if (manual) {
            platform::MessageBox(kRetrieveFailedText, platform::MB_OK);
        }
        emit Finished();
        return;
    }
    // An automatic check obeys a "Notify:" line that is not "Y" and stays silent; a manual one
    // reports regardless.
    if (!manual && !page.notify) {
        emit Finished();
        return;
    }
    const std::string own = NormalizeVersion(ownVersion_);
    const std::string latest = NormalizeVersion(page.latestVersion);
    if (own.empty() || latest.empty()) {
        emit Finished();  // a version that does not normalise says nothing
        return;
    }
    // As numbers part by part: "01.100" is newer than "01.99".
    const int order = CompareVersions(latest, own);
    if (order == 0) {
        if (manual) {
            platform::MessageBox("You're running the latest version.\r\nUpdate not required.",
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        }
    } else if (order < 0) {
        if (manual) {
            platform::MessageBox("Error while retrieving version information.",
                                 platform::MB_OK | platform::MB_ICONWARNING);
        }
    } else if (showUpdateDialog) {
        const DialogAnswer answer = showUpdateDialog(own, latest);
        // "Not now" stores a reminder only with 1 to 31 days and a postpone handler. "Yes" closes
        // the program only when the download page actually opened.
        if (answer.accepted && answer.choice == 1 && answer.remindDays >= 1 && answer.remindDays <= 31 && postpone) {
            postpone(answer.remindDays);
        }
        if (answer.accepted && answer.choice == 0 && openDownloadPage && openDownloadPage() && closeForUpdate) {
            closeForUpdate();
        }
    }
    // Every path through Evaluate ends with Finished, whether it found a version or not.
    emit Finished();
}
