// The view's Copy to File and Copy to File with Headers commands: ask for the result's name, refuse a
// name the result may not take, and start the copy of the selection on the document's worker; the main
// frame opens the result when it completes. UI thread.
#pragma once

#include <functional>
#include <string>

class CVantrelDoc;
class CVantrelView;

// Asks for the result's name as a Save As dialog with a file-dialog filter ("label|patterns|...||");
// `path` is the start name in and the chosen name out. True when confirmed.
using CopyTargetChooser = std::function<bool(std::string& path, const std::string& filter)>;

// Puts `chooser` in place of the program's file dialog for the lifetime of the scope (tests).
class ScopedCopyTargetChooser {
public:
    explicit ScopedCopyTargetChooser(CopyTargetChooser chooser);
    ~ScopedCopyTargetChooser();
    ScopedCopyTargetChooser(const ScopedCopyTargetChooser&) = delete;
    ScopedCopyTargetChooser& operator=(const ScopedCopyTargetChooser&) = delete;

private:
    CopyTargetChooser previous_;
};

// Asks for the target, checks it against the document's own file and every open document that is
// modified or busy (a refusal is shown and nothing starts) and starts the copy. True when it started.
bool CopySelectionToFile(CVantrelDoc& doc, bool withHeaders);

// Hooks both commands on `view`; their enabling stays the view's.
void InstallCopyToFileCommands(CVantrelView& view);
