// Output files are replaced whole: an earlier file survives a writing that fails, no
// temporary file stays behind, links and permissions are kept, and what is not a regular
// file (a device, a hard-linked file) is written where it is.
#include "report/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "test_support.h"

namespace {

// The names in dir, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void writeText(const std::string& path, const std::string& text) {
  writeOutputFile(path, "BED file", [&](std::ostream& out) { out << text; });
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

}  // namespace

TEST(OutputFile, AWritingThatFailsLeavesTheEarlierFileAndNothingElse) {
  const TemporaryFolder folder;
  const std::string path = folder / "out.bed";
  writeFile(path, "earlier\n");
  // The writer stops half-way, as a run does when it fails while its files are written.
  EXPECT_THROW(writeOutputFile(path, "BED file",
                               [](std::ostream& out) {
                                 out << "half a file\n";
                                 throw std::runtime_error("stopped");
                               }),
               std::runtime_error);
  EXPECT_EQ(readFile(path), "earlier\n");
  EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"out.bed"});
  // A complete writing replaces it, and leaves no other file either.
  writeText(path, "new\n");
  EXPECT_EQ(readFile(path), "new\n");
  EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"out.bed"});
}

TEST(OutputFile, KeepsLinksAndPermissions) {
  const TemporaryFolder folder;
  ASSERT_EQ(::mkdir((folder / "real").c_str(), 0755), 0);
  // A link to a file that exists and a link to one that does not yet: the link stays, the
  // file beside its target is written.
  writeFile(folder / "real/old.bed", "earlier\n");
  ASSERT_EQ(::symlink("real/old.bed", (folder / "old-link.bed").c_str()), 0);
  ASSERT_EQ(::symlink("real/new.bed", (folder / "new-link.bed").c_str()), 0);
  ASSERT_EQ(::chmod((folder / "real/old.bed").c_str(), 0640), 0);
  writeText(folder / "old-link.bed", "a\n");
  writeText(folder / "new-link.bed", "b\n");
  for (const char* link : {"old-link.bed", "new-link.bed"}) {
    struct stat info {};
    ASSERT_EQ(::lstat((folder / link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
  }
  EXPECT_EQ(readFile(folder / "real/old.bed"), "a\n");
  EXPECT_EQ(readFile(folder / "real/new.bed"), "b\n");
  EXPECT_EQ(modeOf(folder / "real/old.bed"), 0640u);
  // A new file gets what the umask leaves of rw-rw-rw-, as a file opened for writing does.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(modeOf(folder / "real/new.bed"), 0666u & ~mask);
  EXPECT_EQ(namesIn(folder / "real"), (std::vector<std::string>{"new.bed", "old.bed"}));
}

TEST(OutputFile, WhatIsNotAPlainFileIsWrittenInPlace) {
  const TemporaryFolder folder;
  // A file with a second name: both names see the new text.
  writeFile(folder / "a.bed", "earlier\n");
  ASSERT_EQ(::link((folder / "a.bed").c_str(), (folder / "b.bed").c_str()), 0);
  writeText(folder / "a.bed", "new\n");
  EXPECT_EQ(readFile(folder / "b.bed"), "new\n");
  // A device: no temporary file is tried beside it.
  EXPECT_NO_THROW(writeText("/dev/null", "discarded\n"));
}

// The files of one batch are staged beside their targets and replace them together at the
// commit; a batch dropped before it (a run that stops) leaves every earlier file and no
// temporary file. A file that cannot be written is said and left out; the others are renamed.
TEST(OutputBatch, ReplacesTheEarlierFilesTogetherOrNotAtAll) {
  const TemporaryFolder folder;
  const std::string a = folder / "a.bed", b = folder / "b.json";
  writeFile(a, "earlier a\n");
  writeFile(b, "earlier b\n");
  const auto stage = [](OutputBatch& batch, const std::string& path, const std::string& text) {
    return stageOutputFile(batch, path, "file", [&](std::ostream& out) { out << text; });
  };
  {
    OutputBatch dropped;
    EXPECT_EQ(stage(dropped, a, "dropped a\n"), "");
    EXPECT_EQ(stage(dropped, b, "dropped b\n"), "");
    EXPECT_EQ(namesIn(folder.path).size(), 4u) << "two staged files beside their targets";
  }
  EXPECT_EQ(readFile(a), "earlier a\n");
  EXPECT_EQ(readFile(b), "earlier b\n");
  EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.bed", "b.json"}));

  OutputBatch batch;
  EXPECT_EQ(stage(batch, a, "new a\n"), "");
  const std::string failure = stage(batch, "/dev/full", "lost\n");
  EXPECT_EQ(failure, "the file '/dev/full' could not be written completely (disk full?)");
  EXPECT_EQ(stage(batch, b, "new b\n"), "");
  EXPECT_EQ(readFile(a), "earlier a\n") << "nothing replaced before the commit";
  EXPECT_EQ(commitOutputFiles(batch), "");
  EXPECT_EQ(readFile(a), "new a\n");
  EXPECT_EQ(readFile(b), "new b\n");
  EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.bed", "b.json"}));
}
