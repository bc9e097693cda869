#include "unx/psfilelock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/unx/temp_dir.h"

using namespace testfiles;

namespace {

struct stat statOf(const std::string& path) {
    struct stat status = {};
    lstat(path.c_str(), &status);
    return status;
}

TEST(PsFileLock, CreatesANewLockFileWithItsModeAndOpensAnExistingOne) {
    TempDir dir;
    std::string path = dir / "lock";
    {
        psFileLock lock;
        EXPECT_EQ(lock.fd, -1);
        EXPECT_EQ(lock.lastErrno, -1);
        ASSERT_TRUE(lock.createLockFile(path.c_str(), 0640));
        EXPECT_TRUE(lock.created);
        EXPECT_EQ(lock.lastErrno, 0);
        EXPECT_NE(lock.stream, nullptr);
        EXPECT_EQ(lock.fd, fileno(lock.stream));
        EXPECT_TRUE(S_ISREG(statOf(path).st_mode));
        EXPECT_EQ(statOf(path).st_mode & 0777, 0640u);
        EXPECT_TRUE(lock.createLockFile(path.c_str(), 0640)); // already open
    }
    psFileLock again;
    ASSERT_TRUE(again.createLockFile(std::wstring(path.begin(), path.end()).c_str(), 0));
    EXPECT_FALSE(again.created);
    again.closeLockFile();
    EXPECT_EQ(again.fd, -1);
    EXPECT_EQ(again.stream, nullptr);
    again.closeLockFile();

    psFileLock unnamed;
    EXPECT_FALSE(unnamed.createLockFile("", 0));
    EXPECT_EQ(unnamed.lastErrno, EACCES);
    EXPECT_FALSE(unnamed.createLockFile((dir / "none/lock").c_str(), 0));
    EXPECT_EQ(unnamed.lastErrno, ENOENT);
}

TEST(PsFileLock, ALinkOrDirectoryAtTheLockPathIsReplacedNeverFollowed) {
    TempDir dir;
    writeFile(dir / "target", "precious");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "lock").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "lockdir").c_str(), 0755), 0);
    for (const char* name : {"lock", "lockdir"}) {
        psFileLock lock;
        ASSERT_TRUE(lock.createLockFile((dir / name).c_str(), 0600)) << name;
        EXPECT_TRUE(lock.created);
        EXPECT_TRUE(S_ISREG(statOf(dir / name).st_mode)) << name;
        ASSERT_TRUE(lock.lockExclusive(0));
        fputs("written through the lock", lock.stream);
    }
    EXPECT_EQ(readFile(dir / "target"), "precious");
}

/* A second process that takes the lock and holds it until told to go. */
class Holder {
public:
    explicit Holder(const std::string& path) {
        if (pipe(ready) != 0 || pipe(release) != 0)
            std::abort();
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release[1]);
            psFileLock lock;
            char done = lock.createLockFile(path.c_str(), 0) && lock.lockExclusive(1) ? 'y' : 'n';
            (void)!write(ready[1], &done, 1);
            char go;
            (void)!read(release[0], &go, 1);
            _exit(0);
        }
        // Only the child writes these ends: a child that dies gives end of file.
        close(ready[1]);
        close(release[0]);
        char done = 0;
        (void)!read(ready[0], &done, 1);
        locked = done == 'y';
    }
    ~Holder() { stop(); }
    void stop() {
        if (pid <= 0)
            return;
        char go = 'g';
        (void)!write(release[1], &go, 1);
        waitpid(pid, nullptr, 0);
        pid = 0;
        close(ready[0]);
        close(release[1]);
    }
    pid_t pid = 0;
    bool locked = false;

private:
    int ready[2];
    int release[2];
};

TEST(PsFileLock, AnotherProcessHoldingTheLockIsSeenWithItsPid) {
    TempDir dir;
    std::string path = dir / "lock";
    psFileLock lock;
    ASSERT_TRUE(lock.createLockFile(path.c_str(), 0));
    EXPECT_FALSE(lock.isLocked());

    Holder holder(path);
    ASSERT_TRUE(holder.locked);
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(lock.lockRecord.l_pid, holder.pid);
    EXPECT_FALSE(lock.lockExclusive(0));
    EXPECT_TRUE(lock.lastErrno == EAGAIN || lock.lastErrno == EACCES) << lock.lastErrno;

    holder.stop();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(lock.lockExclusive(1));
    EXPECT_EQ(lock.lastErrno, 0);
    EXPECT_TRUE(lock.unlock());

    psFileLock closed;
    EXPECT_FALSE(closed.lockExclusive(0));
    EXPECT_EQ(closed.lastErrno, EBADF);
    EXPECT_FALSE(closed.isLocked());
}

} // namespace
