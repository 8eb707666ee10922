// A run's own handle on the document's data file: a second handle on the file the document holds, never
// the file its name leads to now.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "engine/writing/document_facts.h"
#include "platform/file.h"
#include "tests/core/platform_temp_dir.h"

#include <gtest/gtest.h>

namespace {

std::string BytesOf(platform::File& file)
{
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    EXPECT_TRUE(file.ReadExactAt(bytes.data(), bytes.size(), 0));
    return bytes;
}

// Another file renamed over the name the document opened: the run reads the file the document holds; and
// where the document holds none, the run opens none rather than whatever the name leads to.
TEST(DocumentFacts, ARunOpensTheFileTheDocumentHoldsNeverItsName)
{
    testutil::ScopedTempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("open.csv");
    const std::string other = dir.File("other.csv");
    std::ofstream(path) << "held,row\n";
    std::ofstream(other) << "another,file,row\n";
    auto held = std::make_shared<platform::File>();
    ASSERT_TRUE(held->Open(path, platform::FileMode::Read));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);

    DocumentFacts facts;
    facts.dataPath = path;
    facts.dataFile = held;
    platform::File read;
    ASSERT_TRUE(facts.OpenDataFile(read));
    EXPECT_EQ(BytesOf(read), "held,row\n");

    facts.dataFile = nullptr;
    platform::File none;
    std::string error;
    EXPECT_FALSE(facts.OpenDataFile(none, &error));
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(error, "The file could not be read.");
}

}  // namespace
