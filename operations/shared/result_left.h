// Whether a run that failed or was cancelled left a result file. A writer replaces its target only by a
// complete commit, so a failure leaves the target as it was: the old file (or nothing) is no partial
// result, and the user is not offered to open it as one.
#pragma once

#include <string>

#include "engine/document/operation_launcher.h"
#include "platform/file.h"

class ResultLeft {
public:
    // Notes the file at `path` as it is before the run.
    explicit ResultLeft(const std::string& path);

    // After the run: unless it completed, clears the result path of its report (a FileOperationReport)
    // when the file at the path is still the one noted, so that no result is offered. A run that
    // committed its result and failed afterwards (a second file, a side-car) keeps it named.
    void Apply(Outcome& outcome) const;

private:
    std::string path_;
    bool existed_ = false;
    platform::FileIdentity before_;
};
