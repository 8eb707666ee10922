// Extract Rows Using a Filter run as a user runs it: its real dialog filled by typing and Extract pressed.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include "dialogs/file_extract_dlg.h"
#include "platform/ids.h"
#include "shell/command_actions.h"
#include "shell/main_frame.h"

// Runs the command on the active document of `frame` with `filter` and result `result` typed into its
// dialog and Extract pressed; false when the dialog never opened or did not close (it refused the request).
inline bool ExtractThroughDialog(CMainFrame& frame, const QString& filter, const QString& result)
{
    bool met = false;
    bool closed = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CFileExtractDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || met) {
            return;
        }
        met = true;
        dialog->filterEdit->setFocus();
        QTest::keyClicks(dialog->filterEdit, filter);
        dialog->resultEdit->setFocus();
        dialog->resultEdit->selectAll();
        QTest::keyClicks(dialog->resultEdit, result);
        dialog->extractButton->click();
        closed = !dialog->isVisible();
        if (!closed) {
            dialog->reject();
        }
    });
    poll.start();
    frame.UpdateCommandUI();
    frame.Actions()->Execute(ids::ID_FILE_EXTRACT);
    poll.stop();
    return met && closed;
}
