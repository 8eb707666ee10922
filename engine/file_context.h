// The side-car context of a data file as the document keeps it in memory.
#pragma once

#include <cstdint>

// Only what the document core needs yet: the version of the side-car layout and whether anything the
// side-car stores changed since it was last written (the side-car is written only while set).
class CFileContext {
public:
    virtual ~CFileContext() = default;

    void SetChanged(bool value = true) { changed = value; }

    int32_t version = 26;
    bool changed = true;
};
