/*
 * Exercises saving and reading of whole files on a real file system, in a scratch folder. The save
 * tests check that a file is either fully replaced or left exactly as it was, with links,
 * permission bits and owner respected and no temporary left; they compare snapshots of the folder
 * taken before and after. The read tests check size limits, refusal of anything that is not a
 * regular file, and agreement between the vector, raw memory and prefix readers. Refusals are
 * judged by their message as well as by the false result.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

class FileIoTest : public nv::test::ScratchDirTest {
 protected:
  FileIoTest() : ScratchDirTest("file_io") {}
};

// The unnamed stream is closed at the end of the statement, so the text is in the file on return.
// Opening it also empties a file that already exists.
void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Each entry under the folder with its kind, permission bits and content (or
// link text), so that a test sees any change, and any temporary left behind.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  // By default the iterator does not descend through links to folders, so a link is listed as an
  // entry and not followed.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    // lstat describes a link itself, where stat would describe the file it leads to and fail on a
    // dangling or looping link.
    EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
    std::string state = std::to_string(st.st_mode) + ":";
    // Only regular files are opened: reading a FIFO that has no writer would block the test.
    if (S_ISREG(st.st_mode)) state += nv::test::ReadFileText(entry.path());
    if (S_ISLNK(st.st_mode)) state += fs::read_symlink(entry.path()).string();
    entries[entry.path().lexically_relative(folder).string()] = state;
  }
  return entries;
}

mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  return st.st_mode & 07777;
}

// The umask belongs to the whole process, so it is put back on scope exit, also when a failed
// ASSERT leaves the test early.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// A FIFO read must come back at once; should it ever block, the alarm ends
// the test binary so that the run fails instead of hanging.
class ScopedAlarm {
 public:
  // SIGALRM ends the process by default; alarm(0) in the destructor cancels the pending one.
  ScopedAlarm() { ::alarm(5); }
  ~ScopedAlarm() { ::alarm(0); }
};

// The shift is done in 64 bits, as 40 places would overflow an int.
constexpr uint64_t kTiB = uint64_t{1} << 40;

TEST_F(FileIoTest, WritesReplacesAndReadsBack) {
  const fs::path file = dir_ / "score.vaz";
  const std::string first = "first version", second = "second";
  ASSERT_TRUE(nv::WriteFileAtomically(file, first.data(), first.size()));
  // The second text is shorter than the first, so overwriting in place without truncating would
  // leave a tail and fail the comparison.
  ASSERT_TRUE(nv::WriteFileAtomically(file, second.data(), second.size()));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(nv::ReadWholeFile(file, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), second);
  // Only the target is left: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const fs::path file = dir_ / "keep.vaz";
  const std::string old = "old";
  ASSERT_TRUE(nv::WriteFileAtomically(file, old.data(), old.size()));
  // The target is a directory: the save must fail.
  const fs::path blocked = dir_ / "blocked";
  // The inner folder makes the blocked one non-empty, so not even removing an empty directory
  // could clear the way for the save.
  fs::create_directories(blocked / "inner");
  EXPECT_FALSE(nv::WriteFileAtomically(blocked, "x", 1));
  // A missing parent folder is an error; the save does not create it.
  EXPECT_FALSE(nv::WriteFileAtomically(dir_ / "missing" / "x.vaz", "x", 1));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(nv::ReadWholeFile(file, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old);
  // The two entries are keep.vaz and blocked. This iterator does not descend, so the inner folder
  // is not counted.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(FileIoTest, ReadRefusesMissingAndOversizedFiles) {
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(nv::ReadWholeFile(dir_ / "none", bytes));
  const fs::path file = dir_ / "big";
  std::ofstream(file) << "12345";
  // The limit is inclusive: five bytes are refused at 4 and read at 5.
  EXPECT_FALSE(nv::ReadWholeFile(file, bytes, 4));
  EXPECT_TRUE(nv::ReadWholeFile(file, bytes, 5));
}

// The read into uncleared memory answers as the read into a vector does:
// the same bytes (a large file's bytes span several huge pages), the same
// refusals with the same sentences, and nothing left from an earlier read.
TEST_F(FileIoTest, ReadIntoUnclearedMemoryMatchesTheVectorRead) {
  fs::create_directories(dir_ / "folder");
  std::string large(5 << 20, '\0');
  // i * 7 alone repeats every 256 bytes, so swapped blocks would go unnoticed. The slow second
  // term tells them apart: byte 0 is 0, while byte 8192 is 0 + 8192 / 4099 = 1.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4099);
  WriteText(dir_ / "large", large);
  WriteText(dir_ / "empty", "");
  WriteText(dir_ / "small", "MThd");
  struct Case {
    const char* name;
    size_t limit;
    bool read;
  };
  const Case cases[] = {
      {"large", nv::kMaxWholeFileBytes, true},
      {"large", large.size(), true},
      {"large", large.size() - 1, false},
      {"empty", nv::kMaxWholeFileBytes, true},
      {"small", 4, true},
      {"small", 3, false},
      {"folder", nv::kMaxWholeFileBytes, false},
      {"none", nv::kMaxWholeFileBytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.limit));
    std::vector<uint8_t> vector;
    std::string vectorError;
    EXPECT_EQ(nv::ReadWholeFile(dir_ / c.name, vector, c.limit, &vectorError), c.read);
    // The buffer starts with three bytes as if from an earlier read. Each row must replace them,
    // and a refused read must leave a size of 0 like the vector's.
    nv::TFileBytes bytes;
    bytes.data.reset(static_cast<uint8_t*>(std::malloc(3)));
    std::fill_n(bytes.data.get(), 3, uint8_t{1});
    bytes.size = 3;
    std::string error;
    EXPECT_EQ(nv::ReadWholeFile(dir_ / c.name, bytes, c.limit, &error), c.read);
    EXPECT_EQ(error, vectorError);
    // This must stop the test on a mismatch, because std::equal below reads as many bytes from the
    // buffer as the vector holds.
    ASSERT_EQ(bytes.size, vector.size());
    EXPECT_TRUE(std::equal(vector.begin(), vector.end(), bytes.data.get()));
  }
}

TEST_F(FileIoTest, SaveReplacesTheFileALinkFinallyNames) {
  struct Link {
    std::string at;  // relative to the case folder
    std::string to;
    bool absolute;  // made absolute by prefixing the case folder
  };
  struct Case {
    const char* name;
    std::vector<Link> links;  // the first is the path saved to
    std::string target;
    bool targetExists;
  };
  const Case cases[] = {
      {"absolute link", {{"link.vaz", "real.vaz", true}}, "real.vaz", true},
      {"relative link", {{"link.vaz", "real.vaz", false}}, "real.vaz", true},
      {"relative to the link's folder", {{"sub/link.vaz", "../real.vaz", false}}, "real.vaz", true},
      {"chain", {{"link.vaz", "hop.vaz", false}, {"hop.vaz", "real.vaz", true}}, "real.vaz", true},
      {"dangling link creates its target", {{"link.vaz", "real.vaz", false}}, "real.vaz", false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, so the same names can be used again and a snapshot
    // covers one case only.
    const fs::path folder = dir_ / std::to_string(index++);
    fs::create_directories(folder / "sub");
    if (c.targetExists) WriteText(folder / c.target, "old");
    // A relative link text is stored as it is and resolved from the folder of the link, so
    // ../real.vaz in sub names real.vaz in the case folder.
    for (const Link& link : c.links)
      fs::create_symlink(link.absolute ? folder / link.to : fs::path(link.to), folder / link.at);
    const auto before = Snapshot(folder);

    std::string error;
    ASSERT_TRUE(nv::WriteFileAtomically(folder / c.links[0].at, "new", 3, &error)) << error;
    EXPECT_EQ(nv::test::ReadFileText(folder / c.target), "new");
    auto after = Snapshot(folder);
    // The target is the one entry allowed to differ, so it is taken out of both snapshots. Erasing
    // exactly one here also proves that the dangling link's target was created, as it was absent
    // before.
    EXPECT_EQ(after.erase(c.target), 1u);
    auto unchanged = before;
    unchanged.erase(c.target);
    // The links are as they were and no temporary is left.
    EXPECT_EQ(after, unchanged);
  }
}

TEST_F(FileIoTest, SaveRefusesWhatItMustNotReplaceAndLeavesItAlone) {
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // answers the path to save to
    const char* reason;
  };
  // Later rows link to files earlier rows made; each row checks the whole
  // scratch folder is as it was.
  const Case cases[] = {
      {"read-only file",
       [&] {
         // Renaming over a read-only file needs write permission on the folder only, so the system
         // would allow it; the refusal has to come from a check of the file's own bits.
         WriteText(dir_ / "ro.vaz", "old");
         fs::permissions(dir_ / "ro.vaz", static_cast<fs::perms>(0444));
         return dir_ / "ro.vaz";
       },
       "is read-only"},
      {"owner bits decide though the group may write",
       [&] {
         WriteText(dir_ / "owner.vaz", "old");
         // In 0464 the owner may only read while the group may write. The owner's class applies
         // first, and there is no falling back to the group's.
         fs::permissions(dir_ / "owner.vaz", static_cast<fs::perms>(0464));
         return dir_ / "owner.vaz";
       },
       "is read-only"},
      {"link to a read-only file",
       [&] {
         fs::create_symlink("ro.vaz", dir_ / "ro-link.vaz");
         return dir_ / "ro-link.vaz";
       },
       "is read-only"},
      {"character device", [] { return fs::path("/dev/null"); }, "is not a regular file"},
      {"fifo",
       [&] {
         // No process opens the other end, so an open that waits for one would hang here.
         EXPECT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
         return dir_ / "fifo";
       },
       "is not a regular file"},
      {"link to a fifo",
       [&] {
         fs::create_symlink("fifo", dir_ / "fifo-link");
         return dir_ / "fifo-link";
       },
       "is not a regular file"},
      {"directory",
       [&] {
         fs::create_directories(dir_ / "folder" / "inner");
         return dir_ / "folder";
       },
       "is not a regular file"},
      {"link loop",
       [&] {
         // A link can be made before its target exists, which lets the two name each other.
         fs::create_symlink("loop-b", dir_ / "loop-a");
         fs::create_symlink("loop-a", dir_ / "loop-b");
         return dir_ / "loop-a";
       },
       "Too many levels of symbolic links"},
      {"missing folder", [&] { return dir_ / "missing" / "x.vaz"; }, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's files are made before the snapshot, so that only what the save does can show up as
    // a change.
    const fs::path path = c.make();
    const auto before = Snapshot(dir_);
    std::string error;
    EXPECT_FALSE(nv::WriteFileAtomically(path, "new", 3, &error));
    // The message must contain the path the caller passed, for a link the link's own path.
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(Snapshot(dir_), before);
  }
  // The device lies outside the scratch folder, where the snapshots cannot show whether it was
  // replaced.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(FileIoTest, SaveKeepsPermissionBitsAndANewFileFollowsTheUmask) {
  struct Case {
    const char* name;
    // When empty, no file is made beforehand and the save has to create it.
    std::optional<mode_t> existing;
    mode_t umask;
    mode_t expected;
  };
  // An existing file keeps its bits whatever the umask: 0604 under 077 would otherwise become
  // 0600. A new one starts from 0666, so 027 leaves 0640 and 022 leaves 0644.
  const Case cases[] = {
      {"private to owner and group", 0640, 022, 0640},
      {"others but not the group", 0604, 077, 0604},
      {"new file, umask 027", std::nullopt, 027, 0640},
      {"new file, umask 022", std::nullopt, 022, 0644},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / ("file" + std::to_string(index++));
    if (c.existing) {
      WriteText(file, "old");
      // chmod sets the bits exactly, while the mode WriteText creates the file with depends on the
      // umask of the run.
      ASSERT_EQ(::chmod(file.c_str(), *c.existing), 0);
    }
    // Set only after the old file is ready, and undone at the end of each round.
    ScopedUmask mask(c.umask);
    ASSERT_TRUE(nv::WriteFileAtomically(file, "new", 3));
    EXPECT_EQ(ModeOf(file), c.expected);
  }
}

// Only the superuser can make files owned by someone else, which is what it
// takes to see the group and other bits judged, and the owner kept.
TEST_F(FileIoTest, BitsForOurUserDecideAndTheOwnerIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of another user";
  constexpr uid_t kOther = 4321;
  const gid_t ours = ::getegid();
  struct Case {
    const char* name;
    gid_t group;
    mode_t mode;
    bool saved;
  };
  // The file never belongs to our user, so the group bits count when its group is ours and the
  // others' bits when it is not. 0646 shows that a refusal by the group bits is final.
  const Case cases[] = {
      {"our group may write", ours, 0464, true},
      {"our group may not, though others may", ours, 0646, false},
      {"others may not", kOther, 0664, false},
      {"others may write", kOther, 0666, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / ("file" + std::to_string(index++));
    WriteText(file, "old");
    ASSERT_EQ(::chown(file.c_str(), kOther, c.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    // The system lets the superuser write regardless of mode, so a refusal here comes from the
    // save's own reading of the bits.
    EXPECT_EQ(nv::WriteFileAtomically(file, "new", 3), c.saved);
    EXPECT_EQ(nv::test::ReadFileText(file), c.saved ? "new" : "old");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The saved file is a new one and would belong to the superuser unless owner and group were
    // carried over.
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

TEST_F(FileIoTest, SaveTakesTheLongestFileName) {
  // 251 + 4 = 255 bytes is the usual longest name on Linux file systems. A temporary named by
  // adding to the target's name would be too long to create.
  const fs::path file = dir_ / (std::string(251, 'n') + ".vaz");
  ASSERT_EQ(file.filename().string().size(), 255u);
  std::string error;
  ASSERT_TRUE(nv::WriteFileAtomically(file, "first", 5, &error)) << error;
  // The first save creates the file and this one replaces it, so the long name is tried both ways.
  ASSERT_TRUE(nv::WriteFileAtomically(file, "second", 6, &error)) << error;
  EXPECT_EQ(nv::test::ReadFileText(file), "second");
  EXPECT_EQ(Snapshot(dir_).size(), 1u);
}

// A save is a new file renamed over the old one: other hard links to the old
// file keep the old bytes.
TEST_F(FileIoTest, SaveBreaksHardLinks) {
  const fs::path file = dir_ / "score.vaz", other = dir_ / "other.vaz";
  WriteText(file, "old");
  fs::create_hard_link(file, other);
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(nv::WriteFileAtomically(file, "new", 3));
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // The second link keeps the old inode in use, so its number cannot be given to the new file and
  // the comparison is reliable.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(nv::test::ReadFileText(other), "old");
}

// A full disk, made in a child process by a file size limit: write fails
// with EFBIG (SIGXFSZ ignored) after part of the bytes went to the temporary.
TEST_F(FileIoTest, FullDiskIsReportedAndKeepsTheOldFile) {
  const fs::path file = dir_ / "score.vaz";
  WriteText(file, "old");
  // The limit applies to the whole process, so it is set in a child, and the outcome comes back as
  // text for the parent to check.
  const std::string report = nv::test::RunInChildProcess([&] {
    nv::test::LimitFileSize(4096);
    // 64 KB is well over the limit of 4096 bytes, so the write fails partway and not at its start.
    const std::vector<uint8_t> bytes(64 * 1024, 'x');
    std::string error;
    const bool saved = nv::WriteFileAtomically(file, bytes.data(), bytes.size(), &error);
    return (saved ? "saved" : "failed:") + error;
  });
  EXPECT_EQ(report, "failed:\"" + file.string() + "\": " + std::strerror(EFBIG));
  EXPECT_EQ(nv::test::ReadFileText(file), "old");
  EXPECT_EQ(Snapshot(dir_).size(), 1u);
}

TEST_F(FileIoTest, ReadRefusesWhatIsNotARegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder");
  struct Case {
    fs::path path;
    const char* reason;
  };
  const Case cases[] = {
      {dir_ / "fifo", "is not a regular file"},
      {dir_ / "folder", "is not a regular file"},
      {"/dev/null", "is not a regular file"},
      {dir_ / "none", "No such file or directory"},
  };
  // One alarm covers the whole loop: all rows together have five seconds.
  ScopedAlarm guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The byte already in the vector must be gone after a refusal, so a caller cannot take old
    // content for the file's.
    std::vector<uint8_t> bytes{1};
    std::string error;
    EXPECT_FALSE(nv::ReadWholeFile(c.path, bytes, nv::kMaxWholeFileBytes, &error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // Cleared so that the next check sees the message of ReadFilePrefix and not the one left by
    // ReadWholeFile.
    error.clear();
    EXPECT_FALSE(nv::ReadFilePrefix(c.path, 4, bytes, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Sizes come from sparse files, so that a reader that allocated or read
// before checking the size would run out of memory or time.
TEST_F(FileIoTest, OversizedReadIsRefusedNamingTheLimit) {
  struct Case {
    size_t limit;
    uint64_t fileSize;
    const char* limitText;
  };
  // All rows but the last are a single byte over their limit. The texts cover the singular, a
  // fraction (1536 / 1024 = 1.5) and whole larger units.
  const Case cases[] = {
      {1, 2, "1 byte"},
      {4, 5, "4 bytes"},
      {1536, 1537, "1.5 KB"},
      {64 << 20, (64 << 20) + 1, "64 MB"},
      {nv::kMaxWholeFileBytes, kTiB, "2 GB"},
  };
  const fs::path file = dir_ / "big.vaz";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limitText);
    // Emptying the file first means that resize_file only adds a hole, which takes almost no disk
    // space even for the largest row.
    WriteText(file, "");
    fs::resize_file(file, c.fileSize);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(nv::ReadWholeFile(file, bytes, c.limit, &error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(error, "\"" + file.string() + "\" is larger than the " + c.limitText +
                         " allowed for this kind of file.");
  }
}

TEST_F(FileIoTest, PrefixReadTakesAtMostTheFirstBytes) {
  struct Case {
    const char* name;
    std::string content;
    uint64_t sparseSize;  // when not 0, the file is that long, all zeros
    size_t n;
    std::string expected;
  };
  // A file shorter than n is no error and gives what it has. The last row is a size ReadWholeFile
  // refuses, yet its first bytes can be read.
  const Case cases[] = {
      {"longer file", "ABCDEFGH", 0, 4, "ABCD"},
      {"exactly n", "ABCD", 0, 4, "ABCD"},
      {"shorter file", "AB", 0, 4, "AB"},
      {"empty file", "", 0, 4, ""},
      {"nothing asked", "ABCD", 0, 0, ""},
      {"far beyond any read limit", "", kTiB, 4, std::string(4, '\0')},
  };
  const fs::path file = dir_ / "head.vaz";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(file, c.content);
    if (c.sparseSize) fs::resize_file(file, c.sparseSize);
    std::vector<uint8_t> bytes;
    std::string error;
    uint64_t size = 0;
    ASSERT_TRUE(nv::ReadFilePrefix(file, c.n, bytes, &error, &size)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    // The size reported is that of the whole file, not of the bytes returned: the first row gives
    // 8 with 4 bytes read.
    EXPECT_EQ(size, c.sparseSize ? c.sparseSize : c.content.size());
  }
}

}  // namespace
