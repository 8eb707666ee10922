// The document facts a whole-file run is launched with.
#include "engine/writing/document_facts.h"

#include <memory>
#include <optional>
#include <utility>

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
    // One check for every commit of the run (a split puts many parts in place): read again only when the
    // file's status moved since its last answer.
    facts.indexedBytes = IndexedBytesCheckOf(doc, facts.dataFile, facts.index);
    facts.indexedBytesFit = StillHoldsOf(facts.indexedBytes);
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

std::shared_ptr<IndexedBytesCheck> IndexedBytesCheckOf(const CVantrelDoc& doc,
                                                       std::shared_ptr<const platform::File> held,
                                                       DocumentIndex::SnapshotPtr index)
{
    const std::optional<platform::FileIdentity> launched = ReadSources::IdentityOf(doc, held.get());
    return std::make_shared<IndexedBytesCheck>(std::move(held), std::move(index), doc.QuoteChar(),
                                               doc.mainFile.Replacement(), launched, doc.context.bytesVerified);
}

std::function<bool(const std::stop_token&)> StillHoldsOf(std::shared_ptr<IndexedBytesCheck> check)
{
    return
        [check = std::move(check)](const std::stop_token& stop) { return check != nullptr && check->StillFit(stop); };
}
