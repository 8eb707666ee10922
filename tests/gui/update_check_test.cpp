// The update check against a local HTTP server: the verdicts of the manual and the automatic check, the
// reply cap, and the reminder that postpones the automatic check.
#include <QComboBox>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "dialogs/update_info_dlg.h"
#include "platform/ids.h"
#include "platform/ole_date_time.h"
#include "shell/update_check.h"
#include "tests/gui/shell_fixture.h"
#include "tests/gui/wait_for.h"

namespace {

// Answers every request with one status and body, then closes the connection.
class StatusServer : public QObject {
public:
    StatusServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n")) {
                        return;
                    }
                    ++requests;
                    request_.clear();
                    const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                                            " X\r\nContent-Type: text/plain\r\n"
                                            "Content-Length: " +
                                            QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
                    socket->write(head + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string Host() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/"; }

    int status = 200;
    QByteArray body;
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray request_;
};

// A request to the local server answers in well under this.
constexpr std::chrono::seconds kReplyWait{15};

constexpr const char* kLatest = "You're running the latest version.\r\nUpdate not required.";
constexpr const char* kOlder = "Error while retrieving version information.";

TEST(UpdateCheck, VerdictsOfTheManualAndTheAutomaticCheck)
{
    struct Case {
        const char* name;
        std::string own;
        int status;
        QByteArray body;
        bool manual;
        std::string message;  // empty: none
        bool dialog;
    };
    const QByteArray overCap = "Latest Version: 9.0.0.0\n" + QByteArray(kStatusPageLimit, 'x');
    const std::vector<Case> cases = {
        {"equal, manual", "2.5.1.0", 200, "Title\nLatest Version: 2.5.1.0\n", true, kLatest, false},
        {"equal, automatic", "2.5.1.0", 200, "Latest Version: 2.5.1.0\n", false, "", false},
        {"older page, manual", "2.5.1.1", 200, "Latest Version: 2.5.1.0\n", true, kOlder, false},
        {"older page, automatic", "2.5.1.1", 200, "Latest Version: 2.5.1.0\n", false, "", false},
        {"newer, Notify N, automatic", "2.5.1.0", 200, "Latest Version: 2.6.0.0\r\nNotify: N\r\n", false, "", false},
        {"newer, Notify N, manual", "2.5.1.0", 200, "Latest Version: 2.6.0.0\nNotify: N\n", true, "", true},
        {"newer, Notify y, automatic", "2.5.1.0", 200, "Latest Version: 2.6.0.0\nNotify: y\n", false, "", false},
        {"newer, Notify Y, automatic", "2.5.1.0", 200, "Notify: Y\nLatest Version: 2.6.0.0\n", false, "", true},
        {"newer, no Notify line", "2.5.1.0", 200, "Latest Version: 2.6.0.0", false, "", true},
        {"last line wins", "2.5.1.0", 200, "Latest Version: 2.6.0.0\nLatest Version: 2.5.1.0\n", true, kLatest, false},
        {"1.100 is newer than 1.99", "1.99.0.0", 200, "Latest Version: 1.100.0.0\n", true, "", true},
        {"404, manual", "2.5.1.0", 404, "Latest Version: 2.6.0.0\n", true, kRetrieveFailedText, false},
        {"404, automatic", "2.5.1.0", 404, "Latest Version: 2.6.0.0\n", false, "", false},
        {"no Latest Version line", "2.5.1.0", 200, "Version 2.6.0.0\n", true, kRetrieveFailedText, false},
        {"reply over the cap", "2.5.1.0", 200, overCap, true, kRetrieveFailedText, false},
        {"version that does not normalise", "2.5.1.0", 200, "Latest Version: 2\n", true, "", false},
    };
    StatusServer server;
    for (const Case& c : cases) {
        server.status = c.status;
        server.body = c.body;
        platform::ScriptedMessageBox boxes;
        platform::ScopedMessageBoxService scope(&boxes);
        UpdateChecker checker(c.own);
        checker.SetStatusAddress(server.Host() + "status.html");
        std::vector<std::pair<std::string, std::string>> dialogs;
        checker.showUpdateDialog = [&](const std::string& installed, const std::string& latest) {
            dialogs.emplace_back(installed, latest);
            return UpdateChecker::DialogAnswer{};
        };
        int finished = 0;
        QObject::connect(&checker, &UpdateChecker::Finished, [&] { ++finished; });
        checker.Start(c.manual);
        ASSERT_TRUE(WaitFor([&] { return finished > 0; }, kReplyWait)) << c.name;
        EXPECT_EQ(boxes.LastText(), c.message) << c.name;
        EXPECT_EQ(!dialogs.empty(), c.dialog) << c.name;
        EXPECT_FALSE(checker.Running());
    }
}

TEST(UpdateCheck, TheDialogGetsBothVersionsNormalised)
{
    StatusServer server;
    server.body = "Latest Version: 2.6.0.0\n";
    UpdateChecker checker("2.5.1");
    checker.SetStatusAddress(server.Host() + "status.html");
    std::string installed;
    std::string latest;
    checker.showUpdateDialog = [&](const std::string& a, const std::string& b) {
        installed = a;
        latest = b;
        return UpdateChecker::DialogAnswer{};
    };
    int finished = 0;
    QObject::connect(&checker, &UpdateChecker::Finished, [&] { ++finished; });
    checker.Start(false);
    ASSERT_TRUE(WaitFor([&] { return finished > 0; }, kReplyWait));
    EXPECT_EQ(installed, "02.05.01.00");
    EXPECT_EQ(latest, "02.06.00.00");
}

TEST(UpdateCheck, ClosingDropsARunningRequest)
{
    QTcpServer silent;  // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto checker = std::make_unique<UpdateChecker>("1.0.0");
    checker->SetStatusAddress("http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/status.html");
    checker->Start(true);
    ASSERT_TRUE(checker->Running());
    ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }, kReplyWait));
    checker.reset();  // aborts the reply; no verdict and no message afterwards
    QCoreApplication::processEvents();
}

TEST(UpdateInfoDialog, ShowsSharedZerosShortenedAndRemindsInTheChosenDays)
{
    struct Case {
        std::string installed;
        std::string latest;
        std::string shownInstalled;
        std::string shownLatest;
    };
    const Case cases[] = {
        {"02.05.01.00", "02.06.00.00", "2.5.1.0", "2.6.0.0"},
        {"01.99.00.00", "10.00.00.00", "01.99.0.0", "10.00.0.0"},
        {"2.5.1.0", "02.06.00.00", "2.5.1.0", "02.06.00.00"},
    };
    platform::ScriptedMessageBox boxes;
    for (const Case& c : cases) {
        CUpdateInfoDlg dialog(c.installed, c.latest, boxes, nullptr);
        EXPECT_EQ(dialog.InstalledVersion(), c.shownInstalled);
        EXPECT_EQ(dialog.LatestVersion(), c.shownLatest);
    }
    CUpdateInfoDlg dialog("02.05.01.00", "02.06.00.00", boxes, nullptr);
    EXPECT_FALSE(dialog.DaysCombo()->isEnabled());
    dialog.SetChoice(CUpdateInfoDlg::kNotNow);
    EXPECT_EQ(dialog.DaysCombo()->currentText(), QStringLiteral("3 days"));
    dialog.DaysCombo()->setCurrentIndex(2);
    dialog.accept();
    EXPECT_EQ(dialog.RemindDays(), 21);
}

class UpdateCommands : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        updateHost = server.Host();
    }
    bool RunCheck(bool manual)
    {
        int finished = 0;
        const QMetaObject::Connection connection = QObject::connect(app->Updates(), &UpdateChecker::Finished,
                                                                    [&] { ++finished; });
        if (manual) {
            Frame().UpdateCommandUI();
            Frame().Actions()->Action(ids::ID_CHECK_FOR_UPDATES)->trigger();
        } else {
            app->OnFirstIdle();
        }
        const bool done = WaitFor([&] { return finished > 0; }, kReplyWait);
        QObject::disconnect(connection);
        return done;
    }
    StatusServer server;
};

TEST_F(UpdateCommands, NotNowPostponesTheAutomaticCheckButNotTheManualOne)
{
    ASSERT_TRUE(Start());
    server.body = "Latest Version: 99.0.0.0\n";
    app->Updates()->showUpdateDialog = [](const std::string&, const std::string&) {
        return UpdateChecker::DialogAnswer{true, 1, 21};
    };
    ASSERT_TRUE(RunCheck(true));
    platform::OleDateTime remind;
    ASSERT_TRUE(remind.ParseDateTime(store.GetString("Settings", "UpdateAfter")));
    const double days = remind.Days() - platform::OleDateTime::CurrentLocal().Days();
    EXPECT_GT(days, 20.99);
    EXPECT_LT(days, 21.01);

    const int requests = server.requests;
    app->OnFirstIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests, requests);  // postponed
    ASSERT_TRUE(RunCheck(true));
    EXPECT_EQ(server.requests, requests + 1);

    store.WriteString("Settings", "UpdateAfter", "not a date");
    ASSERT_TRUE(RunCheck(false));  // an unreadable moment means "check"
    EXPECT_EQ(server.requests, requests + 2);
}

TEST_F(UpdateCommands, YesOpensTheDownloadPageAndClosesTheProgram)
{
    ASSERT_TRUE(Start());
    browserEnvironment.browserVariable = "browser";
    server.body = "Latest Version: 99.0.0.0\n";
    app->Updates()->showUpdateDialog = [](const std::string&, const std::string&) {
        return UpdateChecker::DialogAnswer{true, 0, 0};
    };
    ASSERT_TRUE(RunCheck(false));
    ASSERT_EQ(browser.commands.size(), 1u);
    EXPECT_EQ(browser.commands[0].arguments, std::vector<std::string>{server.Host() + "vantrel-download.html"});
    EXPECT_TRUE(WaitFor([&] { return !Frame().isVisible(); }, kReplyWait));
}

TEST_F(UpdateCommands, YesWithoutABrowserKeepsTheProgramOpen)
{
    ASSERT_TRUE(Start());
    server.body = "Latest Version: 99.0.0.0\n";
    app->Updates()->showUpdateDialog = [](const std::string&, const std::string&) {
        return UpdateChecker::DialogAnswer{true, 0, 0};
    };
    ASSERT_TRUE(RunCheck(true));
    EXPECT_EQ(boxes.LastText().rfind("Unable to determine default web browser.", 0), 0u);
    EXPECT_TRUE(Frame().isVisible());
}

// Check for Updates pressed while the automatic check still waits for its page makes no second request;
// the running check then answers as a manual one (a silenced page still shows the dialog).
TEST_F(UpdateCommands, AManualCheckDuringTheAutomaticOneGetsItsAnswer)
{
    ASSERT_TRUE(Start());
    server.body = "Latest Version: 99.0.0.0\nNotify: N\n";
    int shown = 0;
    app->Updates()->showUpdateDialog = [&](const std::string&, const std::string&) {
        ++shown;
        return UpdateChecker::DialogAnswer{false, 0, 0};
    };
    int finished = 0;
    QObject::connect(app->Updates(), &UpdateChecker::Finished, [&] { ++finished; });
    app->OnFirstIdle();
    ASSERT_TRUE(app->Updates()->Running());
    Frame().UpdateCommandUI();
    Frame().Actions()->Action(ids::ID_CHECK_FOR_UPDATES)->trigger();
    ASSERT_TRUE(WaitFor([&] { return finished > 0; }, kReplyWait));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(shown, 1);

    // The next automatic check is automatic again: silenced.
    ASSERT_TRUE(RunCheck(false));
    EXPECT_EQ(shown, 1);
}

TEST_F(UpdateCommands, WithoutAHostTheManualCheckReportsTheFailure)
{
    updateHost.clear();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(RunCheck(true));
    EXPECT_EQ(boxes.LastText(), kRetrieveFailedText);
    EXPECT_EQ(server.requests, 0);
}

}  // namespace
