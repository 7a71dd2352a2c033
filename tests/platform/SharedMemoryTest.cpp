// Named shared memory for real: the same bytes in a second process, odd and long names,
// private objects on posix, and removal.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/NamedEvent.h"
#include "platform/SharedMemory.h"
#include "tests/platform/desktop_helpers/HelperProcess.h"
#include "tests/platform/desktop_helpers/SharedPattern.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "platform/posix/PrivateDirectory.h"
#endif

using platform::SafeObjectName;
using platform::SharedMemory;

namespace {

// Tests of several processes and helpers share the session: keep names apart.
std::string UniqueName(const std::string& base) {
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  return base + " " + std::to_string(pid);
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

#ifdef _WIN32
const std::string kPrefix = "Local\\pres.";
#else
const std::string kPrefix = platform::posix::PrivateDirectory() + "/pres.";
#endif

struct NamedCase {
  const char* label;
  std::string name;
};

void PrintTo(const NamedCase& c, std::ostream* out) {
  *out << c.label;
}

class SharedMemoryBetweenProcesses : public ::testing::TestWithParam<NamedCase> {};

TEST_P(SharedMemoryBetweenProcesses, SecondProcessSeesAndChangesTheSameBytes) {
  const std::string name = UniqueName(GetParam().name);
  constexpr size_t kSize = 10000;
  bool created = false;
  SharedMemory memory = SharedMemory::CreateOrOpen(name, kSize, &created);
  ASSERT_TRUE(memory.IsValid());
  EXPECT_TRUE(created);
  ASSERT_EQ(memory.Size(), kSize);
  auto* bytes = static_cast<uint8_t*>(memory.Data());
  for (size_t i = 0; i < kSize; ++i) {
    ASSERT_EQ(bytes[i], 0) << "new objects are zeroed, byte " << i;
    bytes[i] = desktop_helpers::PatternByte(i);
  }

  EXPECT_EQ(desktop_helpers::RunHelper("platform_desktop_peer",
                                       {"shm", Hex(name), std::to_string(kSize), "open"}),
            0);
  for (size_t i = 0; i < kSize; ++i) {
    ASSERT_EQ(bytes[i], desktop_helpers::ReplyByte(i)) << "byte " << i;
    bytes[i] = desktop_helpers::PatternByte(i);
  }
  EXPECT_EQ(desktop_helpers::RunHelper("platform_desktop_peer",
                                       {"shm", Hex(name), std::to_string(kSize), "create-or-open"}),
            0);
  EXPECT_EQ(bytes[kSize - 1], desktop_helpers::ReplyByte(kSize - 1));
  SharedMemory::Remove(name);
}

INSTANTIATE_TEST_SUITE_P(Names, SharedMemoryBetweenProcesses,
                         ::testing::Values(NamedCase{"Plain", "frames"},
                                           NamedCase{"SeparatorsSpaceAndUtf8", "a/b\\c \xC3\xA9"},
                                           NamedCase{"ThousandBytes", std::string(1000, 'n')}),
                         [](const auto& info) { return std::string(info.param.label); });

// win32 sections keep their size; posix grows an object shorter than asked for, as a
// creator that died before sizing it leaves one, and maps only the size asked for.
TEST(SharedMemory, CreateOrOpenOfAnExistingObjectSharesItsBytes) {
  const std::string name = UniqueName("existing");
  bool created = false;
  SharedMemory first = SharedMemory::CreateOrOpen(name, 4096, &created);
  ASSERT_TRUE(first.IsValid());
  EXPECT_TRUE(created);
  SharedMemory second = SharedMemory::CreateOrOpen(name, 3 * 4096, &created);
  ASSERT_TRUE(second.IsValid());
  EXPECT_FALSE(created);
#ifdef _WIN32
  EXPECT_EQ(second.Size(), 4096u);
#else
  EXPECT_EQ(second.Size(), 3u * 4096);
  EXPECT_EQ(first.CurrentSize(), 4096u) << "what the first mapping covers";
  EXPECT_EQ(SharedMemory::CreateOrOpen(name, 4096).Size(), 4096u) << "mapped as asked";
  struct stat status {};
  ASSERT_EQ(stat(SafeObjectName(name).c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 3 * 4096) << "never shortened";
#endif

  static_cast<char*>(first.Data())[4095] = 'x';
  EXPECT_EQ(static_cast<const char*>(second.Data())[4095], 'x');

  SharedMemory moved = std::move(second);
  EXPECT_FALSE(second.IsValid());
  EXPECT_EQ(static_cast<const char*>(moved.Data())[4095], 'x');
  SharedMemory::Remove(name);
}

TEST(SharedMemory, RemovedOrMissingObjectsDoNotOpen) {
  const std::string name = UniqueName("removed");
  SharedMemory memory = SharedMemory::CreateOrOpen(name, 4096);
  ASSERT_TRUE(memory.IsValid());
  SharedMemory::Remove(name);
#ifndef _WIN32
  // The name is gone while the creator's mapping stays usable.
  EXPECT_FALSE(SharedMemory::Open(name).IsValid());
  static_cast<char*>(memory.Data())[0] = 1;
#endif
  memory.Close();
  EXPECT_FALSE(memory.IsValid());
  EXPECT_FALSE(SharedMemory::Open(name).IsValid());
  EXPECT_EQ(desktop_helpers::RunHelper("platform_desktop_peer", {"shm-absent", Hex(name)}), 0);

  EXPECT_FALSE(SharedMemory::Open(UniqueName("never created")).IsValid());
  EXPECT_FALSE(SharedMemory::CreateOrOpen(UniqueName("empty"), 0).IsValid());
}

TEST(SafeObjectName, EscapesEveryByteAndStaysWithinTheNameLimit) {
  struct Case {
    std::string name;
    std::string expected;  // empty: cut with a hash
  };
  const Case cases[] = {
      {"frames", kPrefix + "frames"},
      {"Aa0._-", kPrefix + "Aa0._-"},
      {"a/b\\c \xC3\xA9", kPrefix + "a%2Fb%5Cc%20%C3%A9"},
      {"100%", kPrefix + "100%25"},
      {"", kPrefix},
      {std::string(1000, 'n'), ""},
      {std::string(300, '/'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    const std::string objectName = SafeObjectName(c.name);
    // posix: the file's own name, within the private directory.
    EXPECT_LE(objectName.size() - (objectName.find_last_of('/') + 1), 255u);
    ASSERT_EQ(objectName.compare(0, kPrefix.size(), kPrefix), 0);
    const std::string rest = objectName.substr(kPrefix.size());
    EXPECT_EQ(rest.find_first_of("/\\"), std::string::npos);
    if (!c.expected.empty()) {
      EXPECT_EQ(objectName, c.expected);
    } else {
      EXPECT_NE(rest.find('~'), std::string::npos);
    }
  }
  // Long names that differ only past the cut still name different objects.
  EXPECT_NE(SafeObjectName(std::string(999, 'n') + "a"),
            SafeObjectName(std::string(999, 'n') + "b"));
  EXPECT_EQ(SafeObjectName(std::string(999, 'n') + "a"),
            SafeObjectName(std::string(999, 'n') + "a"));
}

#ifndef _WIN32

TEST(SharedMemory, ObjectIsPrivateToItsOwnerWhateverTheUmask) {
  const std::string name = UniqueName("private");
  const mode_t previousMask = umask(0277);
  SharedMemory memory = SharedMemory::CreateOrOpen(name, 4096);
  umask(previousMask);
  ASSERT_TRUE(memory.IsValid());
  struct stat status {};
  ASSERT_EQ(stat(SafeObjectName(name).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_uid, geteuid());
  EXPECT_TRUE(SharedMemory::Open(name).IsValid());
  SharedMemory::Remove(name);
}

// A creator that died between creating and sizing leaves an empty object: opening it fails
// at once, and creating it again repairs it instead of waiting.
TEST(SharedMemory, AnEmptyObjectIsGrownByCreateOrOpenAndRefusedByOpen) {
  const std::string name = UniqueName("empty left behind");
  const int fd = open(SafeObjectName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_FALSE(SharedMemory::Open(name).IsValid());
  bool created = true;
  SharedMemory repaired = SharedMemory::CreateOrOpen(name, 8192, &created);
  ASSERT_TRUE(repaired.IsValid());
  EXPECT_FALSE(created);
  EXPECT_EQ(repaired.Size(), 8192u);
  EXPECT_EQ(static_cast<const char*>(repaired.Data())[8191], 0);
  EXPECT_TRUE(SharedMemory::Open(name).IsValid());
  SharedMemory::Remove(name);
}

// Someone shrinks the object under our mapping: reads, writes and the size say so
// instead of raising SIGBUS.
TEST(SharedMemory, ReadsAndWritesOfAShrunkObjectFailWithoutASignal) {
  const std::string name = UniqueName("shrunk");
  SharedMemory memory = SharedMemory::CreateOrOpen(name, 3 * 4096);
  ASSERT_TRUE(memory.IsValid());
  const std::string bytes = "whole";
  ASSERT_TRUE(memory.Write(2 * 4096, bytes.data(), bytes.size()));
  std::string back(bytes.size(), '\0');
  ASSERT_TRUE(memory.Read(2 * 4096, &back[0], back.size()));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(memory.Read(3 * 4096 - 2, &back[0], back.size()));
  EXPECT_EQ(memory.CurrentSize(), 3u * 4096);

  const int fd = open(SafeObjectName(name).c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, 4096), 0);
  close(fd);
  EXPECT_EQ(memory.CurrentSize(), 4096u);
  EXPECT_FALSE(memory.Read(2 * 4096, &back[0], back.size()));
  EXPECT_TRUE(memory.Read(0, &back[0], back.size()));
  SharedMemory::Remove(name);
}

TEST(SharedMemory, RefusesObjectsThatOthersCanReach) {
  struct Case {
    const char* label;
    mode_t mode;
    bool otherOwner;
  };
  const Case cases[] = {
      {"readable by others", 0644, false},
      {"group writable", 0660, false},
      {"owned by another user", 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.otherOwner && geteuid() != 0) {
      continue;  // only root can give an object away
    }
    const std::string name = UniqueName("foreign");
    const int fd = open(SafeObjectName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, 4096), 0);
    EXPECT_EQ(fchmod(fd, c.mode), 0);
    if (c.otherOwner) {
      EXPECT_EQ(fchown(fd, 65534, 65534), 0);
    }
    close(fd);

    EXPECT_FALSE(SharedMemory::Open(name).IsValid());
    bool created = true;
    EXPECT_FALSE(SharedMemory::CreateOrOpen(name, 4096, &created).IsValid());
    EXPECT_FALSE(created);
    unlink(SafeObjectName(name).c_str());
  }
}

// What another user could do to the directory before we make it, or a mistake of ours: made
// it first, opened it up, put a link or a file there. Nothing is then shared through it, and
// a missing directory is made private.
TEST(SharedMemory, NothingIsSharedThroughAPlaceThatIsNotPrivate) {
  struct Case {
    const char* label;
    const char* make;  // "dir <mode>", "link", "file", "foreign dir", "missing"
    bool usable;
  };
  const Case cases[] = {
      {"missing", "missing", true},
      {"ours and private", "dir 0700", true},
      {"open to the group", "dir 0750", false},
      {"open to everybody", "dir 0777", false},
      {"a link to a private directory", "link", false},
      {"a plain file", "file", false},
      {"another user's", "foreign dir", false},
  };
  const char* previous = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = previous != nullptr ? previous : "";
  std::random_device random;
  const std::string root =
      "/tmp/private-place-test-" + std::to_string(getpid()) + "-" + std::to_string(random());
  ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string runtime = root + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const std::string place = runtime + "/pres-objects";
    const std::string make = c.make;
    if (make.rfind("dir ", 0) == 0) {
      const mode_t mode = static_cast<mode_t>(std::strtoul(make.c_str() + 4, nullptr, 8));
      ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
      ASSERT_EQ(chmod(place.c_str(), mode), 0);
    } else if (make == "link") {
      ASSERT_EQ(mkdir((runtime + "/elsewhere").c_str(), 0700), 0);
      ASSERT_EQ(symlink((runtime + "/elsewhere").c_str(), place.c_str()), 0);
    } else if (make == "file") {
      const int fd = open(place.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(fd, 0);
      close(fd);
    } else if (make == "foreign dir") {
      if (geteuid() != 0) continue;  // only root can give a directory away
      ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
      ASSERT_EQ(chown(place.c_str(), 65534, 65534), 0);
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(platform::posix::PrivateDirectory().empty(), !c.usable);
    const std::string name = UniqueName("private place");
    EXPECT_EQ(SharedMemory::CreateOrOpen(name, 4096).IsValid(), c.usable);
    EXPECT_EQ(platform::NamedEvent::Create(name, true).IsValid(), c.usable);
    if (c.usable) {
      struct stat status {};
      ASSERT_EQ(lstat(place.c_str(), &status), 0);
      EXPECT_TRUE(S_ISDIR(status.st_mode));
      EXPECT_EQ(status.st_mode & 07777, 0700u);
      EXPECT_EQ(SafeObjectName(name).rfind(place + "/", 0), 0u);
      SharedMemory::Remove(name);
    } else {
      EXPECT_EQ(SafeObjectName(name), "");
      EXPECT_EQ(platform::NamedEventObjectName(name), "");
    }
  }
  if (previous != nullptr) {
    setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
}

#endif

}  // namespace
