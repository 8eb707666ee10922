// Set Delimiter: what the document does before and after its parsing-rule dialog.
#include "engine/set_parsing_rule.h"

#include "engine/rule_detection.h"
#include "engine/vantrel_doc.h"
#include "platform/message_box.h"

// Lets the user change the document's parsing rule through the dialog passed in, refusing while an
// operation runs or after edits, when a message box explains why. A running scan is paused before
// the dialog; on cancel, OnPauseScan is called again if the scan is still paused. Choosing
// auto-assign runs detection, and a rule differing from the current one is assigned; either way
// the context is marked changed. Both selections are then cleared and every view is refreshed.
void SetParsingRule(CVantrelDoc& doc, const SetRuleDialog& runDialog)
{
    if (doc.operationCode.load() != OP_NONE) {
        return;
    }
    if (doc.IsModified()) {
        platform::MessageBox(
            "Unable to change file delimitation rule; file has been modified.\n\nEither first save the "
            "file or undo all editing before attempting to change the delimitation rule.",
            platform::MB_OK);
        return;
    }
    const bool pausedScan = doc.GetScanState() == SCAN_RUNNING;
    if (pausedScan) {
        doc.OnPauseScan();
    }
    const std::optional<SetRuleChoice> choice = runDialog(doc.rule);
    if (!choice.has_value()) {
        if (pausedScan && doc.GetScanState() == SCAN_PAUSED) {
            doc.OnPauseScan();
        }
        return;
    }
    if (choice->autoAssign) {
        DetectAndApplyParsingRule(doc);
        doc.context.SetChanged();
    } else if (!(choice->rule == doc.rule)) {
        AssignParsingRule(doc, choice->rule);
        doc.context.SetChanged();
    }
    doc.viewState.selection.SetEmpty();
    doc.viewState.shownSelection.SetEmpty();
    doc.UpdateAllViews(nullptr, 0);
}
