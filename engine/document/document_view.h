// What the document knows of a view that shows it: a window handle and an update call.
#pragma once

#include "platform/messaging.h"

class CVantrelDoc;

// Implemented by the grid view (and by recording fakes in tests). Called on the UI thread only.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    // The document changed: `hint` says what (0 repaint, HINT_* ids), `hintObject` an optional detail
    // owned by the caller. `sender` is the view that caused the change, or null.
    virtual void OnUpdate(DocumentView* sender, int hint, const void* hintObject) = 0;
    // The view's window, for posting messages to it from any thread.
    virtual platform::WindowHandle GetWindowHandle() const = 0;
};
