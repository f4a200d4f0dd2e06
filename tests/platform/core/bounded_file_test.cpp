/*
 * Checks the helpers that read a whole file up to a size limit and create new files without
 * replacing others. Each test works in its own temporary folder, made in SetUp and removed in
 * TearDown. Refused reads must return no value and fill in the error, while a refused creation
 * returns −1 and leaves the cause in errno.
 */
#include "platform/core/bounded_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace engine {
namespace {

namespace fs = std::filesystem;

class BoundedFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so it needs this writable string
        // rather than a literal.
        std::string pattern = (fs::temp_directory_path() / "velmora-bounded-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // With an error code remove_all reports a failed cleanup here instead of throwing.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

struct Refused {
    const char* name;
    // Runs only when its case is reached, because the folder is new for each test.
    std::function<std::string(const fs::path& dir)> make;  // returns the path to read
    const char* why;
    bool missing;
};

TEST_F(BoundedFileTest, ReadsARegularFileWhole) {
    std::ofstream(dir / "names.txt", std::ios::binary) << "Ann\nBo\r\n";
    FileReadError error;
    // The text is exactly 8 bytes, so a file that just fills the limit is still read, and its \r\n
    // comes back unchanged.
    EXPECT_EQ(ReadRegularFile((dir / "names.txt").string(), 8, &error), "Ann\nBo\r\n");
    std::ofstream(dir / "empty.txt");
    // An empty file gives an empty string, not a missing value, even with a limit of 0.
    EXPECT_EQ(ReadRegularFile((dir / "empty.txt").string(), 0), "");
}

TEST_F(BoundedFileTest, RefusesWhatIsNotASmallRegularFileWithoutBlocking) {
    const Refused cases[] = {
        {"missing", [](const fs::path& d) { return (d / "nothing").string(); }, "No such file", true},
        {"a folder", [](const fs::path& d) { return d.string(); }, "a folder, not a file", false},
        {"a FIFO without a writer",
         [](const fs::path& d) {
             // Opening a FIFO for reading normally waits for a writer; none ever comes here, so a
             // blocking open would hang the test.
             mkfifo((d / "fifo").c_str(), 0600);
             return (d / "fifo").string();
         },
         "not a regular file", false},
        {"an endless device", [](const fs::path&) { return std::string("/dev/zero"); }, "not a regular file",
         false},
        {"over the cap",
         [](const fs::path& d) {
             // One byte over the limit of 8.
             std::ofstream(d / "big") << std::string(9, 'x');
             return (d / "big").string();
         },
         "larger than 8 bytes", false},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        FileReadError error;
        EXPECT_EQ(ReadRegularFile(c.make(dir), 8, &error), std::nullopt);
        EXPECT_NE(error.why.find(c.why), std::string::npos) << error.why;
        EXPECT_EQ(error.missing, c.missing);
    }
}

TEST_F(BoundedFileTest, NewFilesReplaceNothingAndFollowNoSymlink) {
    const fs::path target = dir / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, dir / "link");
    // The link points to an existing file, and both names must be refused with the target's text
    // left intact.
    for (const fs::path& taken : {target, dir / "link"}) {
        SCOPED_TRACE(taken.string());
        EXPECT_EQ(CreateNewFile(taken.string()), -1);
        EXPECT_EQ(errno, EEXIST);
    }
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");

    int fd = CreateNewFile((dir / "new").string());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WriteAll(fd, "fresh"));
    close(fd);
    EXPECT_EQ(ReadRegularFile((dir / "new").string(), 100), "fresh");
    // The new file is readable and writable by its owner and closed to everyone else, which is
    // mode 0600.
    EXPECT_EQ(fs::status(dir / "new").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace engine
