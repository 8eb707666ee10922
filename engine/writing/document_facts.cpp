// The document facts a whole-file run is launched with.
#include "engine/writing/document_facts.h"

#include "engine/document/vantrel_doc.h"

DocumentFacts FactsOf(CVantrelDoc& doc)
{
    DocumentFacts facts;
    facts.id = doc.DocumentId();
    facts.path = doc.GetPathName();
    facts.dataPath = doc.mainFile.Path();
    facts.rule = doc.rule;
    facts.ruleAssigned = doc.ruleAssigned;
    facts.lineEnding = doc.lineEnding;
    facts.replacement = doc.mainFile.Replacement();
    facts.freezeFirstRow = doc.viewState.freezeFirstRow;
    facts.index = doc.fileIndex.Snap();
    facts.read.Add(doc);
    facts.columnWidths = doc.overlay.Read().ColumnWidths();
    facts.indexMismatch = &doc.indexMismatchFound;
    facts.overlay = &doc.overlay;
    facts.fileIndex = &doc.fileIndex;
    return facts;
}
