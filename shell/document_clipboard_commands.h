// The document's Cut, Copy, Paste, Copy to Clipboard and Insert Cut/Copied Rows and Columns commands.
#pragma once

class OpenDocument;

// Registers the commands on the document's command map (UI thread, once, when the document is made).
void RegisterClipboardCommands(OpenDocument& document);
