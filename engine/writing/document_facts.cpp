// The document facts a whole-file run is launched with.
#include "engine/writing/document_facts.h"

#include <memory>
#include <optional>

#include "engine/document/vantrel_doc.h"

DocumentFacts FactsOf(CVantrelDoc& doc)
{
    // A change of the file's status alone since it was indexed is looked into now, so that the identity
    // the run's result is checked against is the file's as it stands (or the run refuses a rewritten one).
    doc.LookAtFileOnDisk();
    DocumentFacts facts;
    facts.id = doc.DocumentId();
    facts.path = doc.GetPathName();
    facts.dataPath = doc.mainFile.Path();
    facts.dataFile = doc.mainFile.Share();
    facts.rule = doc.rule;
    facts.ruleAssigned = doc.ruleAssigned;
    facts.lineEnding = doc.lineEnding;
    facts.replacement = doc.mainFile.Replacement();
    facts.freezeFirstRow = doc.viewState.freezeFirstRow;
    facts.index = doc.fileIndex.Snap();
    facts.bytesVerified = doc.context.bytesVerified;
    // Read once at most, by whichever check of the commit needs it first.
    auto known = std::make_shared<std::optional<bool>>();
    facts.indexedBytesFit = [known, held = facts.dataFile, index = facts.index, quote = doc.QuoteChar(),
                             replacement = facts.replacement] {
        if (!known->has_value()) {
            *known = held != nullptr && IndexedBytesStillThere(*held, *index, quote, replacement);
        }
        return **known;
    };
    facts.read.Add(doc, facts.dataFile, facts.indexedBytesFit);
    facts.columnWidths = doc.overlay.Read().ColumnWidths();
    facts.indexMismatch = &doc.indexMismatchFound;
    facts.overlay = &doc.overlay;
    facts.fileIndex = &doc.fileIndex;
    return facts;
}

bool DocumentFacts::OpenDataFile(platform::File& out, std::string* error) const
{
    // Never on the name: it may lead to another file by now, whose bytes do not fit the index.
    if (dataFile == nullptr) {
        if (error != nullptr) {
            *error = "The file could not be read.";
        }
        return false;
    }
    return out.OpenSame(*dataFile, dataPath, error);
}
