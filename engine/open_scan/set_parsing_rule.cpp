// Set Delimiter: what the document does before and after its parsing-rule dialog.
#include "engine/open_scan/set_parsing_rule.h"

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"

UserPrompts SetParsingRule(CVantrelDoc& doc, const SetRuleDialog& runDialog)
{
    // A new rule re-indexes the file under a run that reads it.
    if (doc.RefuseWhileBusy()) {
        return UserPrompts();
    }
    if (doc.IsModified()) {
        return UserPrompts().Tell(
            "Unable to change file delimitation rule; file has been modified.\n\nEither first save the "
            "file or undo all editing before attempting to change the delimitation rule.");
    }
    const bool pausedScan = doc.GetScanState() == SCAN_RUNNING;
    if (pausedScan) {
        doc.OnPauseScan();
    }
    std::optional<SetRuleChoice> choice = runDialog(doc.rule);
    // A run of another document may have begun to read this one while the dialog was open: as a Cancel.
    if (choice.has_value() && doc.RefuseWhileBusy()) {
        choice.reset();
    }
    if (!choice.has_value()) {
        if (pausedScan && doc.GetScanState() == SCAN_PAUSED) {
            doc.OnPauseScan();
        }
        return UserPrompts();
    }
    // Decided before the change, which makes the document's rule the chosen one.
    const bool ruleChanged = choice->autoAssign || !(choice->rule == doc.rule);
    UserPrompts changed;
    if (choice->autoAssign) {
        changed = DetectAndApplyParsingRule(doc);
    } else if (ruleChanged) {
        changed = AssignParsingRule(doc, choice->rule);
    }
    return Then(std::move(changed), [&doc, ruleChanged](int) {
        if (ruleChanged) {
            doc.context.SetChanged();
        }
        doc.viewState.selection.SetEmpty();
        doc.viewState.shownSelection.SetEmpty();
        doc.UpdateAllViews(nullptr, 0);
        return UserPrompts();
    });
}
