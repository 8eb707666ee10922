// The seam through which dialogs open a help topic; the shell implements it, tests record the topics.
#pragma once

#include <string>

class HelpService {
public:
    virtual ~HelpService() = default;
    // Opens the help file at `topic` (the file's start when the topic is empty). UI thread.
    virtual void ShowHelpTopic(const std::string& topic) = 0;
};
