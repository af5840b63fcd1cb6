// Saving without loss: the new content replaces the old file only when all
// of it was written; every failure leaves the old file as it was and no
// temporary file behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/network_writer.h"
#include "core/safe_save.h"
#include "robustness_support.h"

using namespace tarn;
using namespace tarn::robustness;

namespace {

// No writer in these tests produces this text, so finding it in the target after a save proves the
// old file survived.
const char* const OLD_CONTENT = "old content\r\n";

// fputs returns a negative value on failure. Success only means stdio accepted the text: a short
// text may still sit in the buffer, and its write error then appears at a later flush or close.
// The text ends at its first NUL.
bool write_text(std::FILE* file, const std::string& text) { return std::fputs(text.c_str(), file) >= 0; }

}  // namespace

TEST(SafeSave, ReplacesTheTargetAndKeepsItsPermissions) {
  TempDir dir;
  const std::string target = dir.file("net.net");
  write_file(target, OLD_CONTENT);
  // The mode is set explicitly because the umask shapes a newly created file. 0640 differs from
  // the usual 0644 and from the 0600 of a private temporary, so a replacement that did not take
  // over the old mode would show.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  std::string error;
  ASSERT_TRUE(save_atomically(
      target, [](std::FILE* f) { return write_text(f, "new\r\n"); }, &error))
      << error;
  EXPECT_EQ(read_file(target), "new\r\n");
  // The exact listing checks two things at once: the target is there, and no temporary remains
  // beside it.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"net.net"});
  struct stat saved {};
  ASSERT_EQ(::stat(target.c_str(), &saved), 0);
  // st_mode also carries the file type, so only the permission bits are compared.
  EXPECT_EQ(saved.st_mode & 0777, 0640u);
}

TEST(SafeSave, CreatesATargetThatDoesNotExistYet) {
  TempDir dir;
  const std::string target = dir.file("new.net");
  // The error argument is optional and is left out here.
  ASSERT_TRUE(save_atomically(target, [](std::FILE* f) { return write_text(f, "first\r\n"); }));
  EXPECT_EQ(read_file(target), "first\r\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.net"});
}

TEST(SafeSave, EveryFailureLeavesTheOldFileIntact) {
  struct Case {
    const char* name;
    const char* target;  // in the test's directory
    bool target_is_directory;
    mode_t target_mode;  // of an existing target file
    std::function<bool(std::FILE*)> write;
    rlim_t file_size_limit;  // 0: none
  };
  // 65536 bytes against a limit of 1024: the writer that uses this text also calls fflush, so the
  // failure comes back from the writer itself and not from the commit.
  const std::string big(64 * 1024, 'x');
  const std::vector<Case> cases = {
      {"the writer reports a failure", "net.net", false, 0644,
       [](std::FILE* f) {
         // The result is ignored on purpose: text does reach the stream, and the false returned
         // next must be enough to discard it.
         write_text(f, "partial");
         return false;
       },
       0},
      // Buffered text fails only when it is flushed on commit.
      {"the disk fills while flushing", "net.net", false, 0644,
       [](std::FILE* f) { return write_text(f, "0123456789"); }, 4},
      {"the disk fills while writing", "net.net", false, 0644,
       [&big](std::FILE* f) { return write_text(f, big) && std::fflush(f) == 0; }, 1024},
      {"the directory does not exist", "missing/net.net", false, 0644,
       [](std::FILE* f) { return write_text(f, "new"); }, 0},
      {"the target is a directory", "net.net", true, 0644, [](std::FILE* f) { return write_text(f, "new"); }, 0},
      // A rename would need only the directory's permission.
      {"the target is write-protected", "net.net", false, 0444, [](std::FILE* f) { return write_text(f, "new"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.file(c.target);
    // False only for "missing/net.net". That case creates no file, so after the save only the
    // error and the unchanged listing can be checked.
    const bool directory_exists = std::filesystem::exists(std::filesystem::path(target).parent_path());
    if (c.target_is_directory) {
      std::filesystem::create_directory(target);
    } else if (directory_exists) {
      write_file(target, OLD_CONTENT);
      // The mode comes after the content, since a file already set to 0444 could not be opened for
      // writing by an ordinary user.
      std::filesystem::permissions(target, static_cast<std::filesystem::perms>(c.target_mode));
    }
    // Taken after the setup, so it includes the target where there is one; for the missing
    // directory it is empty.
    const auto before = names_in(dir.path());

    std::string error;
    bool saved = true;
    {
      // The limit covers the save alone. It starts after the old file is written, as 4 bytes would
      // not hold the 13 of OLD_CONTENT, and it ends with this block, before the next case sets up
      // its files. A case with limit 0 creates no object at all.
      std::unique_ptr<FileSizeLimit> limit;
      if (c.file_size_limit) limit = std::make_unique<FileSizeLimit>(c.file_size_limit);
      saved = save_atomically(target, c.write, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(names_in(dir.path()), before) << "no temporary file is left";
    if (c.target_is_directory) {
      EXPECT_TRUE(std::filesystem::is_directory(target));
    } else if (directory_exists) {
      EXPECT_EQ(read_file(target), OLD_CONTENT);
    }
  }
}

TEST(SafeSave, AnEmptyFileNameCreatesNothing) {
  TempDir dir;
  // A temporary derived from an empty name would be a relative path. With the test's directory
  // current it would land there, where the listing below finds it.
  CurrentDirectory in_dir(dir.path());
  std::string error;
  EXPECT_FALSE(save_atomically(
      "", [](std::FILE* f) { return write_text(f, "new"); }, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(SafeSave, AnUncommittedSaveIsAbandoned) {
  TempDir dir;
  const std::string target = dir.file("net.net");
  write_file(target, OLD_CONTENT);
  {
    // The inner block makes the destructor run with the stream still open and commit never called;
    // the checks after it see what the destructor left.
    SafeSave save(target);
    std::FILE* file = save.open();
    ASSERT_NE(file, nullptr);
    write_text(file, "never committed");
  }
  EXPECT_EQ(read_file(target), OLD_CONTENT);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"net.net"});
}

TEST(SafeSave, SavingThroughALinkReplacesTheLinkedFile) {
  TempDir dir;
  write_file(dir.file("real.net"), OLD_CONTENT);
  std::filesystem::create_symlink(dir.file("real.net"), dir.file("link.net"));
  ASSERT_TRUE(save_atomically(dir.file("link.net"), [](std::FILE* f) { return write_text(f, "new"); }));
  // A rename onto the link's own name would turn the link into a plain file and leave real.net
  // old. This check and the next one together rule that out.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.net")));
  EXPECT_EQ(read_file(dir.file("real.net")), "new");
}

TEST(SaveNetworkFile, SavingInPlaceLeavesTheNetworkFileOpenOnTheNewNetwork) {
  LoadedNetwork loaded;
  NET_SETUP& setup = loaded.setup();
  setup.network_name = "renamed";
  // Kept only to compare pointers after the save; nothing is read through it.
  std::FILE* old_handle = setup.network_file;

  std::string error;
  ASSERT_TRUE(save_network_file(setup, loaded.storage, setup.network_path, &error)) << error;
  ASSERT_NE(setup.network_file, nullptr);
  EXPECT_NE(setup.network_file, old_handle);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the file
  // begins with this text.
  EXPECT_EQ(read_file(setup.network_path).rfind("TARNV1.0\r\nrenamed\r\n", 0), 0u);
  EXPECT_EQ(names_in(loaded.net.dir.path()), (std::vector<std::string>{"net.net"}));

  // The open handle reads the new file and can be updated in place.
  setup.network_name.clear();
  // The name was emptied just before, so "renamed" can only come from the file behind the new
  // handle.
  ASSERT_EQ(read_network_header(setup), std::nullopt);
  EXPECT_EQ(setup.network_name, "renamed");
  EXPECT_EQ(setup.random_weights, 0);
  // The handle must allow both directions: the header was read through it above, and now the
  // network is written through it.
  ASSERT_TRUE(write_network(setup.network_file, setup, loaded.storage));
  EXPECT_NE(setup.network_file, nullptr);
}

TEST(SaveNetworkFile, AFailedSaveInPlaceKeepsTheOldNetworkOpenAndIntact) {
  LoadedNetwork loaded;
  NET_SETUP& setup = loaded.setup();
  const std::string before = read_file(setup.network_path);
  // Memory and file now differ, so the header read at the end shows which network the handle still
  // refers to.
  setup.network_name = "lost?";

  std::string error;
  bool saved = true;
  {
    // The limit must be gone before the checks below, so it lives in its own block around the
    // save.
    FileSizeLimit full_disk(64);
    saved = save_network_file(setup, loaded.storage, setup.network_path, &error);
  }
  EXPECT_FALSE(saved);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_file(setup.network_path), before);
  EXPECT_EQ(names_in(loaded.net.dir.path()), (std::vector<std::string>{"net.net"}));
  ASSERT_NE(setup.network_file, nullptr);
  // A handle that is merely not null could still be unusable. Reading the header through it proves
  // that it works, and brings back the old name over "lost?".
  ASSERT_EQ(read_network_header(setup), std::nullopt);
  EXPECT_EQ(setup.network_name, "NO NAME");
}

TEST(SaveNetworkFile, SavingElsewhereLeavesTheCurrentNetworkFileAlone) {
  LoadedNetwork loaded;
  NET_SETUP& setup = loaded.setup();
  const std::string current = read_file(setup.network_path);
  std::FILE* handle = setup.network_file;
  const std::string copy = loaded.net.dir.file("copy.net");

  ASSERT_TRUE(save_network_file(setup, loaded.storage, copy));
  // An unchanged handle and path mean that the copy did not become the current network.
  EXPECT_EQ(setup.network_file, handle);
  EXPECT_EQ(setup.network_path, loaded.net.dir.file("net.net"));
  EXPECT_EQ(read_file(setup.network_path), current);
  EXPECT_EQ(read_file(copy).rfind("TARNV1.0\r\nNO NAME\r\n3\r\n2 2 1 \r\n", 0), 0u);

  std::string error;
  EXPECT_FALSE(save_network_file(setup, loaded.storage, loaded.net.dir.file("none/x.net"), &error));
  // The message has to name the path that failed; the folder "none" was never created.
  EXPECT_NE(error.find("none/x.net"), std::string::npos);
  EXPECT_EQ(setup.network_file, handle);
}

// Devices and pipes hold no file to lose: they are written in place, never
// replaced by a plain file, and a device that cannot take the data (a full
// disk's device) fails the save.
namespace {

// A device node like /dev/full (1, 7) or /dev/null (1, 3) in the test's
// directory; false where nodes cannot be made.
bool make_device(const std::string& path, unsigned minor) {
  // Making a device node normally needs privileges, so callers skip their test on false. The node
  // lies in the test's directory, so a save that wrongly replaced its target would not touch the
  // system's own device.
  return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

bool is_character_device(const std::string& path) {
  // stat follows links and fails for a missing path, which gives false here as well.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace

TEST(SafeSave, AFullDeviceFailsTheSaveAndStaysADevice) {
  LoadedNetwork loaded;
  const std::string full = loaded.net.dir.file("full");
  if (!make_device(full, 7)) GTEST_SKIP() << "device nodes cannot be made here";
  const auto before = names_in(loaded.net.dir.path());
  const std::string big(64 * 1024, 'x');

  std::string error;
  EXPECT_FALSE(save_atomically(
      full, [&big](std::FILE* f) { return write_text(f, big); }, &error));
  EXPECT_NE(error.find("Cannot write"), std::string::npos) << error;
  // The next check only asks for some message, and the one left from the first save would satisfy
  // it.
  error.clear();
  EXPECT_FALSE(save_network_file(loaded.setup(), loaded.storage, full, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(is_character_device(full));
  EXPECT_EQ(names_in(loaded.net.dir.path()), before) << "nothing is left beside it";
}

TEST(SafeSave, ANullDeviceTakesTheSaveAndStaysADevice) {
  TempDir dir;
  const std::string null = dir.file("null");
  if (!make_device(null, 3)) GTEST_SKIP() << "device nodes cannot be made here";
  EXPECT_TRUE(save_atomically(null, [](std::FILE* f) { return write_text(f, "gone"); }));
  // The device swallows the data, so there is no content to compare; that the node is still a
  // device shows it was not replaced by a file.
  EXPECT_TRUE(is_character_device(null));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"null"});
}

TEST(SafeSave, APipeIsWrittenInPlace) {
  TempDir dir;
  const std::string pipe = dir.file("outputs.pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing blocks until someone opens it for reading, so the reader needs its
  // own thread. It reads until the save closes the writing end.
  std::thread reader([&] { received = read_file(pipe); });
  EXPECT_TRUE(save_atomically(pipe, [](std::FILE* f) { return write_text(f, "1 0.25\r\n"); }));
  // The join must come before received is looked at: it ensures that the reader has finished and
  // that the two threads do not touch the string at once.
  reader.join();
  EXPECT_EQ(received, "1 0.25\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A directory on a read-only file system (root may write anywhere else): a
// tmpfs of the test's own, filled and then remounted read-only.
class ReadOnlyDirectory {
 public:
  // The order matters: the file has to be written between the two mounts, while the file system
  // still accepts it. A failed step leaves its flag false, which ready() reports, and does not
  // throw.
  ReadOnlyDirectory(const std::string& path, const std::string& file, const std::string& content) : path_(path) {
    std::filesystem::create_directories(path);
    mounted_ = ::mount("tarn-test", path.c_str(), "tmpfs", 0, "size=1m") == 0;
    if (!mounted_) return;
    write_file(path + "/" + file, content);
    read_only_ = ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyDirectory() {
    // The mount is undone even if the remount failed. MNT_DETACH takes it out of the tree at once,
    // even while something in it is still in use.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same path a second time.
  ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
  ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;
  bool ready() const { return mounted_ && read_only_; }

 private:
  std::string path_;
  bool mounted_ = false;
  bool read_only_ = false;
};

TEST(SafeSave, AReadOnlyFileSystemFailsEverySaveAndKeepsTheOldFile) {
  LoadedNetwork loaded;
  const std::string dir = loaded.net.dir.file("read-only");
  // Declared after loaded, so it is destroyed first: the mount is gone before the directory around
  // it is cleaned up.
  ReadOnlyDirectory read_only(dir, "net.net", OLD_CONTENT);
  if (!read_only.ready()) GTEST_SKIP() << "no read-only file system can be mounted here";
  const std::string target = dir + "/net.net";

  std::string error;
  EXPECT_FALSE(save_atomically(
      target, [](std::FILE* f) { return write_text(f, "new"); }, &error));
  // This is the system's text for EROFS, so the message must pass on the cause and not just say
  // that the save failed.
  EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(save_network_file(loaded.setup(), loaded.storage, target, &error));
  EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
  // Here there is no old file to replace, yet the save must fail too, and the listing below shows
  // that new.net was not created.
  EXPECT_FALSE(save_network_file(loaded.setup(), loaded.storage, dir + "/new.net", &error));
  EXPECT_EQ(read_file(target), OLD_CONTENT);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"net.net"});
}
