// The pages a new reader starts from (README.md, docs/ARCHITECTURE.md) name code and files: every name in
// backticks must still be found in the code and every path and link must still lead to a file, so that
// a rename or a move that forgets the page fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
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

// `text` with its comments and the insides of its string and character literals blanked (line ends kept),
// so that a bracket or a name inside them is not read as code.
std::string CodeOnly(const std::string& text)
{
    std::string code = text;
    const auto blank = [&code](size_t from, size_t to) {
        for (size_t i = from; i < to && i < code.size(); ++i) {
            if (code[i] != '\n') {
                code[i] = ' ';
            }
        }
    };
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 2, "//") == 0) {
            const size_t end = std::min(text.find('\n', at), text.size());
            blank(at, end);
            at = end;
        } else if (text.compare(at, 2, "/*") == 0) {
            const size_t end = std::min(text.find("*/", at + 2), text.size() - 2) + 2;
            blank(at, end);
            at = end;
        } else if (text.compare(at, 2, "R\"") == 0 && (at == 0 || !IsWordByte(text[at - 1]))) {
            const size_t open = text.find('(', at);
            const std::string closing = ")" + text.substr(at + 2, open - at - 2) + "\"";
            const size_t end = std::min(text.find(closing, open), text.size()) + closing.size();
            blank(at + 1, end);
            at = end;
        } else if (text[at] == '"' ||
                   (text[at] == '\'' && (at == 0 || std::isxdigit(static_cast<unsigned char>(text[at - 1])) == 0))) {
            size_t end = at + 1;
            while (end < text.size() && text[end] != text[at]) {
                end += text[end] == '\\' ? 2 : 1;
            }
            blank(at + 1, end);
            at = end + 1;
        } else {
            ++at;
        }
    }
    return code;
}

// The position of the bracket that closes the one `code[at]` opens (the end of `code` when none does).
size_t Closing(const std::string& code, size_t at)
{
    const char open = code[at];
    const char close = open == '(' ? ')' : open == '[' ? ']' : '}';
    int depth = 0;
    for (size_t i = at; i < code.size(); ++i) {
        if (code[i] == open) {
            ++depth;
        } else if (code[i] == close && --depth == 0) {
            return i;
        }
    }
    return code.size();
}

// The word that ends just before `at`, spaces skipped (empty when another character stands there).
std::string WordBefore(const std::string& code, size_t at)
{
    size_t end = at;
    while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1])) != 0) {
        --end;
    }
    size_t start = end;
    while (start > 0 && IsWordByte(code[start - 1])) {
        --start;
    }
    return code.substr(start, end - start);
}

// A name declared as a reference or a pointer to the document, with the span of code that sees it: a
// function's (or a lambda's) parameter is seen in its body, any other name from its declaration to the end
// of the block that holds it.
struct DocumentName {
    std::string name;
    size_t from = 0;
    size_t to = 0;
};

std::vector<DocumentName> DocumentNames(const std::string& code)
{
    std::vector<DocumentName> names;
    const std::regex declared(R"(\bCVantrelDoc\s*(?:const\s*)?[&*]+\s*(?:const\s*)?(\w+))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), declared); it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<size_t>(it->position(1));
        DocumentName seen{(*it)[1].str(), at, code.size()};
        // The bracket that holds the declaration: '(' for a parameter, '{' for a block, none at file level.
        size_t open = at;
        for (int depth = 0; open > 0; --open) {
            const char c = code[open - 1];
            if (c == ')' || c == '}') {
                ++depth;
            } else if ((c == '(' || c == '{') && depth-- == 0) {
                break;
            }
        }
        if (open > 0 && code[open - 1] == '{') {
            seen.to = Closing(code, open - 1);
        } else if (open > 0) {
            // The body after the parameter list: the first '{' after a ')', a '}' or a function's trailing
            // word (a member initialiser's braces follow a name).
            static const std::set<std::string> trailing = {"const", "override", "noexcept", "final", "mutable"};
            for (size_t i = Closing(code, open - 1); i < code.size() && code[i] != ';'; ++i) {
                const std::string word = WordBefore(code, i);
                const char last = code[code.find_last_not_of(" \t\n", i - 1)];
                if (code[i] == '{' && (word.empty() ? last == ')' || last == '}' : trailing.contains(word))) {
                    seen.from = i;
                    seen.to = Closing(code, i);
                    break;
                }
            }
            if (seen.from == at) {
                continue;  // a declaration's parameter: seen nowhere
            }
        }
        names.push_back(seen);
    }
    return names;
}

// Where `code` mentions `name` as a name of its own (not as a member of another object).
bool MentionsName(const std::string& code, const std::string& name)
{
    const std::regex alone("(^|[^.>:\\w])" + name + "\\b");
    return std::regex_search(code, alone);
}

// A lambda as the text spells it: the span of its capture list and its parameters and body.
struct Lambda {
    size_t open = 0;       // the '[' that opens the captures
    size_t close = 0;      // the ']' that closes them
    size_t bodyStart = 0;  // the '{' that opens its body
    std::vector<std::string> captures;
    std::string parameters;
    std::string body;
};

// The lambda whose captures the '[' at `at` opens, if it opens one: an introducer follows no name or
// closing bracket (those are subscripts) except `return`, `[[` opens an attribute, and a lambda's captures
// are followed by its parameters, its body, `mutable` or its return type.
std::optional<Lambda> LambdaAt(const std::string& code, size_t at)
{
    const std::string before = WordBefore(code, at);
    const size_t last = at == 0 ? std::string::npos : code.find_last_not_of(" \t\n", at - 1);
    const bool subscript = before.empty() ? last != std::string::npos && (code[last] == ')' || code[last] == ']')
                                          : before != "return";
    if (subscript || code.compare(at, 2, "[[") == 0 || (at > 0 && code[at - 1] == '[')) {
        return std::nullopt;
    }
    Lambda lambda{at, Closing(code, at), 0, {}, {}, {}};
    size_t next = code.find_first_not_of(" \t\n", lambda.close + 1);
    if (next == std::string::npos || (code[next] != '(' && code[next] != '{' && code.compare(next, 7, "mutable") != 0 &&
                                      code.compare(next, 2, "->") != 0)) {
        return std::nullopt;
    }
    if (code[next] == '(') {
        const size_t end = Closing(code, next);
        lambda.parameters = code.substr(next, end - next + 1);
        next = end;
    }
    const size_t bodyStart = code.find('{', next);
    if (bodyStart == std::string::npos) {
        return std::nullopt;
    }
    lambda.bodyStart = bodyStart;
    lambda.body = code.substr(bodyStart, Closing(code, bodyStart) - bodyStart + 1);
    std::string capture;
    int depth = 0;
    for (size_t i = at + 1; i <= lambda.close; ++i) {
        const char c = code[i];
        depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
        if ((c != ',' || depth != 0) && i != lambda.close) {
            capture += c;
            continue;
        }
        const size_t first = capture.find_first_not_of(" \t\n");
        if (first != std::string::npos) {
            lambda.captures.push_back(capture.substr(first, capture.find_last_not_of(" \t\n") - first + 1));
        }
        capture.clear();
    }
    return lambda;
}

// Whether `lambda` takes the document `seen` names along: by name (`&doc`, `doc`, `d = &doc`), or by a
// default capture (`&`, `=`, `this`) whose body uses the name.
bool CapturesDocument(const Lambda& lambda, const DocumentName& seen)
{
    if (lambda.open < seen.from || lambda.open > seen.to || MentionsName(lambda.parameters, seen.name)) {
        return false;
    }
    const std::regex named("&?\\s*" + seen.name + "|&?\\s*\\w+\\s*=\\s*(?:[&*]\\s*" + seen.name + "|std::c?ref\\(\\s*" +
                           seen.name + "\\s*\\)|" + seen.name + ")");
    bool byDefault = false;
    for (const std::string& c : lambda.captures) {
        if (std::regex_match(c, named)) {
            return true;
        }
        byDefault = byDefault || c == "&" || c == "=" || c == "this" || c == "*this";
    }
    return byDefault && MentionsName(lambda.body, seen.name);
}

// The line of `code` that position `at` lies on, from 1.
long LineOf(const std::string& code, size_t at)
{
    return static_cast<long>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

// Whether `lambda` is a run's body: it takes the run's context.
bool TakesRunContext(const Lambda& lambda)
{
    return lambda.parameters.find("OperationContext") != std::string::npos;
}

// Which closures LambdasCapturingDocument looks at: all, or only the runs' bodies (where the engine keeps
// the UI thread's completions beside its runs, and those may well hold the document).
enum class Closures { kAll, kRunBodies };

// The lambdas of `text` that capture a document (CapturesDocument), one line each: "line N: [captures]",
// the captures on one line.
std::vector<std::string> LambdasCapturingDocument(const std::string& text, Closures closures = Closures::kAll)
{
    const std::string code = CodeOnly(text);
    const std::vector<DocumentName> names = DocumentNames(code);
    std::vector<std::string> found;
    for (size_t at = code.find('['); at != std::string::npos; at = code.find('[', at + 1)) {
        const std::optional<Lambda> lambda = LambdaAt(code, at);
        if (!lambda || (closures == Closures::kRunBodies && !TakesRunContext(*lambda)) ||
            std::none_of(names.begin(), names.end(),
                         [&lambda](const DocumentName& seen) { return CapturesDocument(*lambda, seen); })) {
            continue;
        }
        std::string shown;
        for (const char c : code.substr(at, lambda->close - at + 1)) {
            if (std::isspace(static_cast<unsigned char>(c)) == 0) {
                shown += c;
            } else if (shown.back() != ' ') {
                shown += ' ';
            }
        }
        found.push_back("line " + std::to_string(LineOf(code, at)) + ": " + shown);
    }
    return found;
}

// Where `text` opens a `platform::File` by a name (`Open`; `OpenSame` takes a second handle on a file already
// held), one line each: "line N: handle.Open(". A function that takes the document runs on the UI thread:
// an open there is passed over, unless it stands in a closure that takes a run's context (the body it
// launches).
std::vector<std::string> FilesOpenedByName(const std::string& text)
{
    const std::string code = CodeOnly(text);
    std::set<std::string> handles;
    const std::regex declared(R"(\bplatform::File\s*&?\s*(\w+)|(\w+)\s*=\s*std::make_\w+<\s*platform::File\s*>)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), declared); it != std::sregex_iterator(); ++it) {
        handles.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
    using Span = std::pair<size_t, size_t>;
    std::vector<Span> onUiThread;
    std::vector<Span> inRuns;
    for (const DocumentName& seen : DocumentNames(code)) {
        if (code[seen.from] == '{') {
            onUiThread.emplace_back(seen.from, seen.to);  // a parameter: the function's body
        }
    }
    for (size_t at = code.find('['); at != std::string::npos; at = code.find('[', at + 1)) {
        const std::optional<Lambda> lambda = LambdaAt(code, at);
        if (lambda && TakesRunContext(*lambda)) {
            inRuns.emplace_back(lambda->bodyStart, lambda->bodyStart + lambda->body.size());
        }
    }
    const auto within = [](const std::vector<Span>& spans, size_t at) {
        return std::any_of(spans.begin(), spans.end(),
                           [at](const Span& span) { return span.first <= at && at < span.second; });
    };
    std::vector<std::pair<size_t, std::string>> opens;
    for (const std::string& handle : handles) {
        const std::regex open("(?:^|[^.>:\\w])(" + handle + R"()\s*(\.|->)\s*Open\s*\()");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), open); it != std::sregex_iterator(); ++it) {
            const auto at = static_cast<size_t>(it->position(1));
            if (!within(onUiThread, at) || within(inRuns, at)) {
                opens.emplace_back(at, "line " + std::to_string(LineOf(code, at)) + ": " + handle + (*it)[2].str() +
                                           "Open(");
            }
        }
    }
    std::sort(opens.begin(), opens.end());
    std::vector<std::string> found;
    found.reserve(opens.size());
    for (auto& [at, line] : opens) {
        found.push_back(std::move(line));
    }
    return found;
}

// The engine's folders that hold a run's body: those where a function takes the run's OperationContext,
// but for the launcher's own folder, which defines the context and takes any body.
std::set<fs::path> EngineRunFolders(const fs::path& engine)
{
    std::set<fs::path> folders;
    std::set<fs::path> launchers;
    const std::regex defined(R"(\bclass\s+OperationContext\s*\{)");
    for (const auto& [path, text] : SourcesUnder(engine)) {
        const std::string code = CodeOnly(text);
        const fs::path folder = path.parent_path();
        if (std::regex_search(code, defined)) {
            launchers.insert(folder);
        } else if (!ParameterListsHolding(code, "OperationContext&").empty()) {
            folders.insert(folder);
        }
    }
    for (const fs::path& launcher : launchers) {
        folders.erase(launcher);
    }
    return folders;
}

// What the page says of the threads: a run gets the document's facts filled in on the UI thread, so no
// function that takes a run's context also takes the document, and no run's closure takes it along; and
// the runs read the file through readers, never through a file handle of their own: the operations hold
// none, and the engine's runs (in_grid, writing, any folder that comes to hold one) open theirs only on the
// file the document holds, never on its name.
TEST_F(DocsPages, TheRunsReadNoDocumentAndOpenNoFile)
{
    const fs::path root = VANTREL_SOURCE_DIR;
    // The one exception the page names: a paste of rows or columns edits both documents' structure.
    const auto pasteOfRows = [](const fs::path& path) {
        return path.filename() == "paste.h" || path.filename() == "paste.cpp";
    };
    for (const char* folder : {"engine", "filter", "operations"}) {
        for (const auto& [path, text] : SourcesUnder(root / folder)) {
            if (pasteOfRows(path)) {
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
        // A closure is the other way a run could take the document along: its body would then read the
        // document's fields on the worker.
        for (const std::string& lambda : LambdasCapturingDocument(text)) {
            ADD_FAILURE() << path.string() << ", " << lambda << ": a closure holds the document";
        }
    }
    const std::set<fs::path> runFolders = EngineRunFolders(root / "engine");
    for (const char* folder : {"in_grid", "writing"}) {
        EXPECT_TRUE(runFolders.contains(root / "engine" / folder)) << "engine/" << folder << " holds runs";
    }
    EXPECT_FALSE(runFolders.contains(root / "engine" / "document")) << "the launcher's folder holds no run";
    for (const fs::path& folder : runFolders) {
        for (const auto& [path, text] : SourcesUnder(folder)) {
            if (pasteOfRows(path)) {
                continue;
            }
            for (const std::string& open : FilesOpenedByName(text)) {
                ADD_FAILURE() << path.string() << ", " << open << ": a run opens the file by its name";
            }
            for (const std::string& lambda : LambdasCapturingDocument(text, Closures::kRunBodies)) {
                ADD_FAILURE() << path.string() << ", " << lambda << ": a run's body holds the document";
            }
        }
    }
    // The check itself.
    EXPECT_EQ(ParameterListsHolding("Outcome Run(const Request& r, CVantrelDoc& doc,\n OperationContext& c);",
                                    "OperationContext&"),
              std::vector<std::string>{"(const Request& r, CVantrelDoc& doc,\n OperationContext& c)"});
    EXPECT_TRUE(ParameterListsHolding("OperationContext& context = Context();", "OperationContext&").empty());
}

// A code text and what a check must find in it.
struct CodeCase {
    const char* code;
    std::vector<std::string> found;
};

// The check of the opens by a name itself: what it must report and what it must let pass.
TEST_F(DocsPages, TheOpenCheckFindsAFileOpenedByItsName)
{
    const CodeCase cases[] = {
        {"Outcome Run(const Facts& f, OperationContext& c)\n{\n    platform::File file;\n    file.Open(f.path);\n}",
         {"line 4: file.Open("}},
        {"class Pass {\n"
         "  bool Start() { return source_.Open(path_, platform::FileMode::Read); }\n"
         "  platform::File source_;\n"
         "};",
         {"line 2: source_.Open("}},
        {"bool Facts::Data(platform::File& out) const { return held ? out.OpenSame(*held, p) : out.Open(p); }",
         {"line 1: out.Open("}},
        {"void Copy(const std::string& p) {\n"
         "  auto shared = std::make_shared<platform::File>();\n"
         "  shared->Open(p);\n"
         "}",
         {"line 3: shared->Open("}},
        // A body launched from a function that takes the document still runs on the worker.
        {"bool Start(CVantrelDoc& doc) {\n"
         "  return doc.Launch([path = doc.Path()](OperationContext& c) {\n"
         "    platform::File f;\n"
         "    return f.Open(path);\n"
         "  });\n"
         "}",
         {"line 4: f.Open("}},
        // What a run does instead: a second handle on the file the document holds.
        {"struct Copier {\n"
         "  bool Start(const Facts& f) { return f.OpenDataFile(source_) && other_.OpenSame(source_, p); }\n"
         "  platform::File source_;\n"
         "  platform::File other_;\n"
         "};",
         {}},
        // A function that takes the document runs on the UI thread.
        {"bool Adopt(CVantrelDoc& doc, const std::string& path)\n"
         "{\n"
         "  platform::File probe;\n"
         "  return probe.Open(path);\n"
         "}",
         {}},
        // Another object's member of the same name, a comment and a string.
        {"platform::File file;\nvoid F() { doc.file.Open(p); // file.Open(p)\n Say(\"file.Open(p)\"); }", {}},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(FilesOpenedByName(c.code), c.found) << c.code;
    }
}

// The closure check itself: the captures that take the document along, and what it must let pass.
TEST_F(DocsPages, TheClosureCheckFindsADocumentCaptured)
{
    const CodeCase cases[] = {
        {"bool Launch(CVantrelDoc& doc) { return Start([&doc](OperationContext& c) { return Run(doc, c); }); }",
         {"line 1: [&doc]"}},
        {"bool Launch(CVantrelDoc& doc)\n{\n    return Start([&](Context& c) { return Run(doc.rule, c); });\n}",
         {"line 3: [&]"}},
        {"void Post(CVantrelDoc* doc) {\n  Later([doc, n = 2] { doc->Save(); });\n}", {"line 2: [doc, n = 2]"}},
        {"void Post(CVantrelDoc& doc) { Later([target = &doc] { Use(*target); }); }", {"line 1: [target = &doc]"}},
        {"class Run {\n  CVantrelDoc& doc_;\n  void Go() { pool.ForEach([this](int i) { Read(doc_, i); }); }\n};",
         {"line 3: [this]"}},
        {"void F(CVantrelDoc& doc) {\n  Later([n = 2,\n         &doc] { doc.Save(); });\n}", {"line 2: [n = 2, &doc]"}},
        // What the run takes at its launch instead: values made from the document, and a reader of its own.
        {"bool Launch(CVantrelDoc& doc) { return Start([facts = FactsOf(doc), rows = "
         "std::make_unique<RowSource>(doc.ReadView())](OperationContext& c) { return Run(facts, *rows, c); }); }",
         {}},
        // A closure given a document when it is called, on the UI thread.
        {"void Done(Report& report) { report.again = [paths](CVantrelDoc& target, int w) { Split(target, w); }; }", {}},
        {"void Count(CVantrelDoc& doc) { const int n = Rows(doc); pool.ForEach([&](int i) { Use(n, i); }); }", {}},
        {"void Use(CVantrelDoc& doc) { Post([&] { Use(request.doc, doc_); }); }", {}},
        // A name that is the document in one function only.
        {"void A(CVantrelDoc& doc) { Launch(doc); }\nvoid B(const DocumentFacts& doc) { F([&](int i) { Use(doc); }); }",
         {}},
        {"void F(CVantrelDoc& doc) { rows[doc.Rows()] = 1; // [&doc] { doc }\n Say(\"[&doc] { doc }\"); }", {}},
        {"void F(CVantrelDoc& doc) { const auto& [rows, columns] = Counts(doc); [[maybe_unused]] int n = rows; }", {}},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(LambdasCapturingDocument(c.code), c.found) << c.code;
    }
    // Only the bodies: a completion that goes on on the UI thread may hold the document.
    const CodeCase bodies[] = {
        {"UserPrompts Done(CVantrelDoc& doc) { return Then(Ask(), [&doc](int) { doc.Save(); }); }", {}},
        {"bool Start(CVantrelDoc& doc) { return Launch([&doc](OperationContext& c) { return Run(doc, c); }); }",
         {"line 1: [&doc]"}},
        {"bool Start(CVantrelDoc& doc)\n{\n    return Launch([&](OperationContext& c) { return Run(doc.rule, c); "
         "});\n}",
         {"line 3: [&]"}},
    };
    for (const CodeCase& c : bodies) {
        EXPECT_EQ(LambdasCapturingDocument(c.code, Closures::kRunBodies), c.found) << c.code;
    }
}

}  // namespace
