// The pages a new reader starts from (README.md, docs/ARCHITECTURE.md) name code and files: every name in
// backticks must still be found in the code and every path and link must still lead to a file, so that
// a rename or a move that forgets the page fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsWordByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The words of the tree's code, build files and scripts, each with the files it occurs in: a qualified
// name counts as found when all its parts occur in one file.
class TreeWords {
public:
    void Add(const std::string& text, int file)
    {
        for (size_t at = 0; at < text.size();) {
            if (!IsWordByte(text[at])) {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < text.size() && IsWordByte(text[end])) {
                ++end;
            }
            files_[text.substr(at, end - at)].insert(file);
            at = end;
        }
    }

    bool Holds(const std::vector<std::string>& parts) const
    {
        std::set<int> common;
        bool first = true;
        for (const std::string& part : parts) {
            const auto found = files_.find(part);
            if (found == files_.end()) {
                return false;
            }
            if (first) {
                common = found->second;
                first = false;
                continue;
            }
            std::set<int> both;
            for (const int f : found->second) {
                if (common.contains(f)) {
                    both.insert(f);
                }
            }
            common.swap(both);
        }
        return !common.empty();
    }

private:
    std::map<std::string, std::set<int>> files_;
};

TreeWords WordsOfTree(const fs::path& root)
{
    const std::set<std::string> folders = {"app",  "bench",      "cmake",    "dialogs", "engine", "filter",
                                           "fuzz", "operations", "platform", "scripts", "shell",  ".ci"};
    const std::set<std::string> extensions = {".h", ".cpp", ".cmake", ".sh", ".txt", ""};
    TreeWords words;
    int file = 0;
    words.Add(ReadText(root / "CMakeLists.txt"), file++);
    for (const std::string& folder : folders) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root / folder, error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (it->is_regular_file() && extensions.contains(it->path().extension().string()) &&
                it->path().parent_path().filename() != "corpus") {
                words.Add(ReadText(it->path()), file++);
            }
        }
    }
    return words;
}

bool LooksLikePath(const std::string& span)
{
    static const std::set<std::string> extensions = {"md",      "h",   "cpp",  "cmake", "sh",  "html",
                                                     "desktop", "txt", "json", "csv",   "svg", "in"};
    if (span.find("::") != std::string::npos) {
        return false;
    }
    if (span.find('/') != std::string::npos || span[0] == '.') {
        return true;
    }
    const size_t dot = span.rfind('.');
    return dot != std::string::npos && extensions.contains(span.substr(dot + 1));
}

// What a page names that the tree does not hold, one line each. `page` is the page's text, `folder` the
// folder its links are relative to, `root` the repository.
std::vector<std::string> MissingNames(const std::string& page, const fs::path& folder, const fs::path& root,
                                      const TreeWords& words)
{
    std::vector<std::string> missing;
    // Links: [text](target), relative to the page; web addresses and anchors are not files.
    for (size_t at = page.find("]("); at != std::string::npos; at = page.find("](", at + 2)) {
        const size_t end = page.find(')', at + 2);
        if (end == std::string::npos) {
            break;
        }
        std::string target = page.substr(at + 2, end - at - 2);
        target = target.substr(0, target.find('#'));
        if (target.empty() || target.find("://") != std::string::npos) {
            continue;
        }
        if (!fs::exists(folder / target)) {
            missing.push_back("link " + target);
        }
    }
    // Spans in backticks: a file path, or a code name (`Class::Member`, `object.Call()`, `Call(arguments)`).
    for (size_t open = page.find('`'); open != std::string::npos; open = page.find('`', open + 1)) {
        const size_t close = page.find('`', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::string span = page.substr(open + 1, close - open - 1);
        open = close;
        // Commands, patterns and placeholders name no one thing; `build/` is made by the build.
        if (span.empty() || span.find_first_of(" \t\n*<") != std::string::npos || span.rfind("build/", 0) == 0) {
            continue;
        }
        if (LooksLikePath(span)) {
            std::string path = span;
            while (!path.empty() && path.back() == '/') {
                path.pop_back();
            }
            if (!fs::exists(root / path)) {
                missing.push_back("path " + span);
            }
            continue;
        }
        std::string name = span[0] == '$' ? span.substr(1) : span;
        name = name.substr(0, name.find_first_of("(="));
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) {
            continue;  // a literal
        }
        std::vector<std::string> parts;
        std::string part;
        for (size_t i = 0; i <= name.size(); ++i) {
            if (i < name.size() && IsWordByte(name[i])) {
                part += name[i];
                continue;
            }
            if (!part.empty() && part != "std") {
                parts.push_back(part);
            }
            part.clear();
        }
        if (!parts.empty() && !words.Holds(parts)) {
            missing.push_back("name " + span);
        }
    }
    return missing;
}

class DocsPages : public testing::Test {
protected:
    static void SetUpTestSuite() { words_ = new TreeWords(WordsOfTree(VANTREL_SOURCE_DIR)); }
    static void TearDownTestSuite()
    {
        delete words_;
        words_ = nullptr;
    }
    static TreeWords* words_;
};

TreeWords* DocsPages::words_ = nullptr;

TEST_F(DocsPages, EveryNameAndPathOnThePagesExists)
{
    const fs::path root = VANTREL_SOURCE_DIR;
    for (const fs::path& page : {root / "README.md", root / "docs" / "ARCHITECTURE.md"}) {
        const std::string text = ReadText(page);
        ASSERT_FALSE(text.empty()) << page.string();
        for (const std::string& name : MissingNames(text, page.parent_path(), root, *words_)) {
            ADD_FAILURE() << page.string() << " names what the tree does not hold: " << name;
        }
    }
}

// The check itself: what it must report and what it must let pass.
TEST_F(DocsPages, TheCheckReportsWhatIsGone)
{
    const fs::path root = VANTREL_SOURCE_DIR;
    const fs::path docs = root / "docs";
    struct Case {
        const char* page;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"`RowSource::BuildCells` in [row_source.cpp](../engine/reading/row_source.cpp)", {}},
        {"`overlay.Read()`, `ScanNextBlock(doc, true, ...)`, `platform::MessageBox`, `1u`", {}},
        {"`engine/reading/` and `.clang-tidy`; `cmake --install <build folder>`; `build/test`", {}},
        {"`RowSource::NoSuchMember`", {"name RowSource::NoSuchMember"}},
        // Both parts exist, but never in one file.
        {"`SortKeyTable::OnRemoveAllBookmarks`", {"name SortKeyTable::OnRemoveAllBookmarks"}},
        {"`NoSuchFunction(x)`", {"name NoSuchFunction(x)"}},
        {"`engine/no_such_folder/` and `operations/gone.h`", {"path engine/no_such_folder/", "path operations/gone.h"}},
        {"[gone](../engine/gone.cpp) and [web](https://example.org/x)", {"link ../engine/gone.cpp"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MissingNames(c.page, docs, root, *words_), c.missing) << c.page;
    }
}

// The C++ sources below a folder, each with its text.
std::vector<std::pair<fs::path, std::string>> SourcesUnder(const fs::path& folder)
{
    std::vector<std::pair<fs::path, std::string>> sources;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string ending = entry.path().extension().string();
        if (entry.is_regular_file() && (ending == ".h" || ending == ".cpp")) {
            sources.emplace_back(entry.path(), ReadText(entry.path()));
        }
    }
    return sources;
}

// The parameter lists that hold `word`: from the '(' that opens the list around each occurrence to the ')'
// that closes it.
std::vector<std::string> ParameterListsHolding(const std::string& text, const std::string& word)
{
    std::vector<std::string> lists;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) {
        size_t open = at;
        for (int depth = 0; open > 0; --open) {
            const char c = text[open - 1];
            if (c == ')') {
                ++depth;
            } else if (c == '(' && depth-- == 0) {
                break;
            } else if (c == ';' || c == '{' || c == '}') {
                open = 0;
                break;
            }
        }
        if (open == 0) {
            continue;
        }
        size_t close = at;
        for (int depth = 0; close < text.size(); ++close) {
            if (text[close] == '(') {
                ++depth;
            } else if (text[close] == ')' && depth-- == 0) {
                break;
            }
        }
        lists.push_back(text.substr(open - 1, close - open + 2));
    }
    return lists;
}

// What the page says of the threads: a run gets the document's facts filled in on the UI thread, so no
// function that takes a run's context also takes the document; and the operations read the file through
// readers, never through a file handle of their own.
TEST_F(DocsPages, TheRunsReadNoDocumentAndOpenNoFile)
{
    const fs::path root = VANTREL_SOURCE_DIR;
    for (const char* folder : {"engine", "filter", "operations"}) {
        for (const auto& [path, text] : SourcesUnder(root / folder)) {
            // The one exception the page names: a paste of rows or columns edits both documents' structure.
            if (path.filename() == "paste.h" || path.filename() == "paste.cpp") {
                continue;
            }
            for (const std::string& list : ParameterListsHolding(text, "OperationContext&")) {
                EXPECT_EQ(list.find("CVantrelDoc"), std::string::npos)
                    << path.string() << ": a run takes the document: " << list;
            }
        }
    }
    const std::regex fileHandle(R"(platform::File\b)");
    for (const auto& [path, text] : SourcesUnder(root / "operations")) {
        EXPECT_FALSE(std::regex_search(text, fileHandle)) << path.string() << " opens a file of its own";
    }
    // The check itself.
    EXPECT_EQ(ParameterListsHolding("Outcome Run(const Request& r, CVantrelDoc& doc,\n OperationContext& c);",
                                    "OperationContext&"),
              std::vector<std::string>{"(const Request& r, CVantrelDoc& doc,\n OperationContext& c)"});
    EXPECT_TRUE(ParameterListsHolding("OperationContext& context = Context();", "OperationContext&").empty());
}

}  // namespace
