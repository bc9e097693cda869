// Mounts, free space, the host name, passwords and sleeping.
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "neb-defaulttrace.h"
#include "neb-errnoexception.h"
#include "neb-file.h"
#include "neb-listbase.h"
#include "neb-system.h"
#include "system-test-support.h"

using namespace systest;

// Records the sleeps asked for while gSleeps is set, without sleeping; can
// report one interruption with a remaining time, or a failure.
namespace {
std::vector<struct timespec>* gSleeps = nullptr;
bool gInterruptOnce = false;
int gSleepFailure = 0;
} // namespace

extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining) {
    if (gSleeps == nullptr) {
        using Fn = int (*)(const struct timespec*, struct timespec*);
        static Fn next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "nanosleep"));
        return next(request, remaining);
    }
    gSleeps->push_back(*request);
    if (gInterruptOnce) {
        gInterruptOnce = false;
        remaining->tv_sec = 0;
        remaining->tv_nsec = 250;
        errno = EINTR;
        return -1;
    }
    if (gSleepFailure != 0) {
        errno = gSleepFailure;
        return -1;
    }
    return 0;
}

namespace {

class MountsTest : public ::testing::Test {
protected:
    void SetUp() override { initMessages(); }
};

// A file system of 1 MB from the device "neb dev", mounted at a path with a
// blank, in a mount namespace of the child's own.
std::string withSmallFileSystem(const TempDir& dir,
                                const std::function<std::string(const std::string&)>& fn) {
    return inNamespaces(CLONE_NEWNS, [&]() -> std::string {
        const std::string at = dir / "space dir";
        ::mkdir(at.c_str(), 0755);
        if (::mount("neb dev", at.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            return skipped(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
        return fn(at);
    });
}

TEST_F(MountsTest, MountTableAndDevices) {
    TempDir dir;
    EXPECT_CHILD_PASSES(withSmallFileSystem(dir, [](const std::string& at) {
        Report r;
        NEB_List<NEB_CString> mountPoints;
        NEB_System::getUsedMountPointsLinux(mountPoints);
        CHILD_EXPECT(r, mountPoints.indexOf(at.c_str()) != -1);
        CHILD_EXPECT(r, NEB_System::isFileSystemMountedAtPath(at.c_str()));
        CHILD_EXPECT(r, NEB_System::isFileSystemMountedAtPath("/"));
        // Exact text: no trailing "/", no other form.
        CHILD_EXPECT(r, !NEB_System::isFileSystemMountedAtPath((at + "/").c_str()));

        writeFile(at + "/file", "x");
        NEB_CString device, mountPoint;
        NEB_System::getDeviceAndMountFromPath((at + "/file").c_str(), device, mountPoint);
        CHILD_EXPECT(r, str(device) == "neb dev") << str(device);
        CHILD_EXPECT(r, str(mountPoint) == at) << str(mountPoint);
        try {
            NEB_System::getDeviceAndMountFromPath((at + "/missing").c_str(), device, mountPoint);
            r.fail("no exception", __LINE__);
        } catch (const NEB_ErrnoException& e) {
            CHILD_EXPECT(r, e.getErrorNumber() == ENOENT);
        }
        // df's line has blanks in the device and in the mount point.
        const std::string fromDf = str(NEB_File::getMountPoint((at + "/file").c_str()));
        CHILD_EXPECT(r, fromDf == at) << "[" << fromDf << "]";
        return r.result();
    }));
}

TEST_F(MountsTest, FreeSpaceExactAndOneBlockShort) {
    TempDir dir;
    EXPECT_CHILD_PASSES(withSmallFileSystem(dir, [](const std::string& at) {
        Report r;
        const NEB_CString path(at.c_str());
        CHILD_EXPECT(r, NEB_System::getAvailableSpaceInBytes(path) == 1048576ul);
        CHILD_EXPECT(r, NEB_System::getFreeSpaceInBytes(path) == 1048576ul);
        CHILD_EXPECT(r, NEB_System::getUsedSpaceInBytes(path) == 0ul);
        NEB_System::checkMinimumFilesystemFreeSpace(path, 1); // exactly enough

        writeFile(at + "/block", std::string(4096, 'b'));
        CHILD_EXPECT(r, NEB_System::getUsedSpaceInBytes(path) == 4096ul);
        try {
            NEB_System::checkMinimumFilesystemFreeSpace(path, 1);
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            const std::string m = messageOf(e);
            CHILD_EXPECT(r, e.getMsgNumber() == 328) << m;
            CHILD_EXPECT(r, m.find("1024.0 KB are needed for " + at +
                                   ", 1020.0 KB are available") != std::string::npos)
                << m;
        }
        // So large a requirement can never be met, however its bytes wrap.
        for (unsigned long megabytes : {1ul << 44, ULONG_MAX}) {
            try {
                NEB_System::checkMinimumFilesystemFreeSpace(path, megabytes);
                r.fail("no exception", __LINE__) << megabytes;
            } catch (const NEB_Exception& e) {
                CHILD_EXPECT(r, e.getMsgNumber() == 328) << messageOf(e);
            }
        }
        const NEB_CString missing((at + "/missing").c_str());
        try {
            NEB_System::getFreeSpaceInBytes(missing);
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            CHILD_EXPECT(r, messageOf(e).find("UJF1318E: ") == 0) << messageOf(e);
        }
        try {
            NEB_System::getAvailableSpaceInBytes(missing);
            r.fail("no exception", __LINE__);
        } catch (const NEB_ErrnoException& e) {
            CHILD_EXPECT(r, e.getErrorNumber() == ENOENT);
        }
        return r.result();
    }));
}

TEST_F(MountsTest, MountAndUnmountThroughTheShell) {
    TempDir dir;
    EXPECT_CHILD_PASSES(withSmallFileSystem(dir, [&](const std::string& at) -> std::string {
        if (::access("/bin/su", X_OK) != 0)
            return skipped("needs /bin/su");
        Report r;
        const std::string source = at + "/-source", target = at + "/bind point/-mp";
        ::mkdir(source.c_str(), 0755);
        writeFile(source + "/seen", "through the mount");
        NEB_System::mountNfs(source.c_str(), target.c_str(), "bind");
        CHILD_EXPECT(r, NEB_System::isFileSystemMountedAtPath(target.c_str()));
        CHILD_EXPECT(r, readFile(target + "/seen") == "through the mount");
        NEB_System::unmount(target.c_str());
        CHILD_EXPECT(r, !NEB_System::isFileSystemMountedAtPath(target.c_str()));
        // A link at the mount point leads the mount, but no owner is given
        // away through it: what it names is another user's.
        const std::string owned = at + "/owned", linked = at + "/linked";
        ::mkdir(owned.c_str(), 0755);
        ::symlink(owned.c_str(), linked.c_str());
        if (::chown(source.c_str(), 4242, 4242) != 0)
            return std::string("cannot give the source away: ") + std::strerror(errno);
        {
            std::ostringstream trace;
            NEB_DefaultTrace::setStream(&trace, false);
            NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MAX);
            NEB_System::mountNfs(source.c_str(), linked.c_str(), "bind");
            NEB_DefaultTrace::stop();
            CHILD_EXPECT(r, readFile(owned + "/seen") == "through the mount");
            struct stat status = {};
            ::stat(source.c_str(), &status);
            CHILD_EXPECT(r, status.st_uid == 4242u) << status.st_uid;
            CHILD_EXPECT(r, trace.str().find("Could not change owner of dir. Continuing...") !=
                                std::string::npos)
                << trace.str();
            NEB_System::unmount(owned.c_str());
        }
        // Paths reach mount and umount as operands after "--".
        try {
            NEB_System::unmount(target.c_str());
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            CHILD_EXPECT(r, e.getMsgNumber() == 1220) << messageOf(e);
            CHILD_EXPECT(r, messageOf(e).find("\"/bin/umount -- '" + target + "'\"") !=
                                std::string::npos)
                << messageOf(e);
        }
        try {
            NEB_System::mountNfs((at + "/-missing").c_str(), target.c_str(), "bind,ro");
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            CHILD_EXPECT(r, messageOf(e).find("\"/bin/mount -o 'bind,ro' -- '" + at +
                                              "/-missing' '" + target + "'\"") != std::string::npos)
                << messageOf(e);
        }
        // A password among the options shows neither in the trace nor in the
        // message.
        std::ostringstream trace;
        NEB_DefaultTrace::setStream(&trace, false);
        NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MAX);
        try {
            NEB_System::mountNfs((at + "/-missing").c_str(), target.c_str(),
                                 "bind,password=hunter2,ro");
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            CHILD_EXPECT(r, messageOf(e).find("-o 'bind,password=***,ro' -- ") != std::string::npos)
                << messageOf(e);
            CHILD_EXPECT(r, messageOf(e).find("hunter2") == std::string::npos) << messageOf(e);
        }
        NEB_DefaultTrace::stop();
        CHILD_EXPECT(r, trace.str().find("mountOptions.data()=bind,password=***,ro") !=
                            std::string::npos)
            << trace.str();
        CHILD_EXPECT(r, trace.str().find("hunter2") == std::string::npos) << trace.str();
        return r.result();
    }));
}

TEST_F(MountsTest, HostNamesUpToTheirLimit) {
    EXPECT_CHILD_PASSES(inNamespaces(CLONE_NEWUTS, [] {
        Report r;
        const std::string longest(63, 'h'), tooLong(64, 'h');
        if (::sethostname(longest.c_str(), longest.size()) != 0)
            return std::string("sethostname failed");
        CHILD_EXPECT(r, str(NEB_System::getHostName()) == longest);
        if (::sethostname(tooLong.c_str(), tooLong.size()) != 0)
            return std::string("sethostname failed");
        CHILD_EXPECT(r, str(NEB_System::getHostName()) == "unknown");
        return r.result();
    }));
}

TEST_F(MountsTest, PasswordsAreReadFromTheTerminalWithoutEcho) {
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
        const std::string password = str(NEB_System::readPassword());
        std::printf("[%s]\n", password.c_str());
        std::fflush(stdout);
        ::_exit(0);
    }
    // Typed once the terminal no longer echoes.
    struct termios modes;
    do {
        ::usleep(1000);
        ASSERT_EQ(0, ::tcgetattr(terminal, &modes));
    } while ((modes.c_lflag & ECHO) != 0);
    ASSERT_EQ(7, ::write(terminal, "secret\n", 7));
    std::string seen;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(terminal, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        seen.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_NE(std::string::npos, seen.find("[secret]")) << seen;
    EXPECT_EQ(seen.find("secret"), seen.find("[secret]") + 1) << "echoed: " << seen;
}

TEST_F(MountsTest, SleepsAsAskedAndNeverAWrappedTime) {
    EXPECT_EQ("", inChild([] {
                  Report r;
                  std::vector<struct timespec> sleeps;
                  gSleeps = &sleeps;
                  auto asked = [&]() {
                      std::vector<std::pair<long, long>> out;
                      for (const auto& t : sleeps)
                          out.emplace_back(static_cast<long>(t.tv_sec), t.tv_nsec);
                      sleeps.clear();
                      return out;
                  };
                  typedef std::vector<std::pair<long, long>> Asked;
                  NEB_System::sleepMilliseconds(1500);
                  CHILD_EXPECT(r, asked() == (Asked{{1, 500000000}}));
                  gInterruptOnce = true;
                  NEB_System::sleepMilliseconds(10);
                  CHILD_EXPECT(r, asked() == (Asked{{0, 10000000}, {0, 250}}));

                  const NEB_CString name("NEB_TEST_SLEEP");
                  struct {
                      const char* value; // null: not set
                      bool inSeconds;
                      Asked sleeps;
                  } cases[] = {
                      {nullptr, false, {{0, 500000000}}},
                      {"0", false, {}},
                      {"no number", false, {}},
                      {"2", true, {{2, 0}}},
                      {"1500", false, {{1, 500000000}}},
                      // Seconds beyond the millisecond range: the longest sleep.
                      {"18446744073709552",
                       true,
                       {{static_cast<long>(ULONG_MAX / 1000),
                         static_cast<long>(ULONG_MAX % 1000) * 1000000}}},
                  };
                  for (const auto& c : cases) {
                      if (c.value == nullptr)
                          ::unsetenv(name.data());
                      else
                          ::setenv(name.data(), c.value, 1);
                      NEB_System::sleepDependentOnEnvVar(500, name, c.inSeconds);
                      CHILD_EXPECT(r, asked() == c.sleeps) << (c.value ? c.value : "unset");
                  }

                  gSleepFailure = EINVAL;
                  try {
                      NEB_System::sleepMilliseconds(1);
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_ErrnoException& e) {
                      CHILD_EXPECT(r, e.getErrorNumber() == EINVAL);
                  }
                  gSleeps = nullptr;
                  CHILD_EXPECT(r, NEB_System::getMemorySizeInBytes() ==
                                      ::sysconf(_SC_PHYS_PAGES) * ::sysconf(_SC_PAGESIZE));
                  return r.result();
              }));
}

} // namespace
