// The document commands of the extract family: Extract Rows Using a Filter, Convert, Extract and
// Deduplicate Based on Another File, and the two-file and split commands that are not available yet.
#pragma once

class OpenDocument;
class VantrelDocumentManager;

// Registers the commands on `document` (UI thread; called once from its constructor).
void RegisterExtractCommands(OpenDocument& document, VantrelDocumentManager& documents);
