// The document facts a whole-file run is launched with.
#include "engine/writing/document_facts.h"

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"

DocumentFacts FactsOf(CVantrelDoc& doc)
{
    DocumentFacts facts;
    facts.path = doc.GetPathName();
    facts.dataPath = doc.mainFile.Path();
    facts.rule = doc.rule;
    facts.ruleAssigned = doc.ruleAssigned;
    facts.lineEnding = doc.lineEnding;
    facts.index = doc.fileIndex.Snap();
    facts.read.Add(doc);
    facts.columnWidths = doc.overlay.Read().ColumnWidths();
    facts.indexMismatch = &doc.indexMismatchFound;
    // The view is taken here, on the UI thread: the run makes its readers from it without the document.
    facts.newRows = [view = doc.ReadView()] { return std::make_unique<RowSource>(view); };
    return facts;
}
