/*
 * Tests psFileLock, which opens or creates a lock file and keeps it both as a descriptor (fd) and
 * as a stdio stream, records outcomes in lastErrno, and reports another process's lock through
 * lockRecord. createLockFile comes first; lockExclusive, isLocked and unlock then act on the open
 * file, and closeLockFile resets fd and stream. The cases cover links, directories and other
 * users' files at the lock path, a lock held by a forked Holder child, and descriptor-relative
 * creation. A close defined in this program can be told through failNextClose to report EIO once,
 * so a failing close can be seen in the trace.
 */
#include "unx/psfilelock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"
#include "ut/trace.h"

using namespace testfiles;

namespace {
// Set by a test to make the next close of a regular file fail (the
// descriptor is closed all the same, as the system does after an error it
// reports late); directories opened on the way close as usual.
bool failNextClose = false;
} // namespace

// The test program's own close stands in for the system's.
extern "C" int close(int fd) {
    // The file type is read before the real close, since the number refers to nothing afterwards.
    struct stat status;
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // The raw system call does the closing, so this function never calls itself through the C
    // library's close.
    int rc = (int)syscall(SYS_close, fd);
    // Only a close that really succeeded is turned into a failure, and only once: clearing the
    // flag lets later closes report their real result.
    if (failNextClose && regular && rc == 0) {
        failNextClose = false;
        errno = EIO;
        return -1;
    }
    return rc;
}

namespace {

// A missing path leaves the zeroed struct, so st_mode is 0 there. lstat describes a link itself,
// never its target.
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
        // A fresh object has no descriptor and lastErrno -1, which differs from the 0 set after a
        // success.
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
    // The wide overload gets the same path with each byte widened; the file exists by now, so
    // created stays false.
    ASSERT_TRUE(again.createLockFile(std::wstring(path.begin(), path.end()).c_str(), 0));
    EXPECT_FALSE(again.created);
    again.closeLockFile();
    EXPECT_EQ(again.fd, -1);
    EXPECT_EQ(again.stream, nullptr);
    // A second close of an already closed lock must do no harm.
    again.closeLockFile();

    psFileLock unnamed;
    // An empty name is expected to fail with EACCES, while a missing parent directory gives ENOENT
    // below.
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
    // A symlink to a file with content and a directory at the lock path must both end up as a new
    // regular file. Writing through the locked stream then proves the link target kept its text.
    for (const char* name : {"lock", "lockdir"}) {
        psFileLock lock;
        ASSERT_TRUE(lock.createLockFile((dir / name).c_str(), 0600)) << name;
        EXPECT_TRUE(lock.created);
        EXPECT_TRUE(S_ISREG(statOf(dir / name).st_mode)) << name;
        // With 0 the call does not wait: below, a lock held elsewhere makes it fail at once with
        // EAGAIN or EACCES.
        ASSERT_TRUE(lock.lockExclusive(0));
        fputs("written through the lock", lock.stream);
    }
    EXPECT_EQ(readFile(dir / "target"), "precious");
}

/* A second process that takes the lock and holds it until told to go. */
class Holder {
public:
    // ready carries one byte from the child, y or n; release carries the parent's go-ahead. Index
    // 0 is each pipe's read end and index 1 its write end.
    explicit Holder(const std::string& path) {
        if (pipe(ready) != 0 || pipe(release) != 0)
            std::abort();
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release[1]);
            psFileLock lock;
            // y only when the file opened and the lock was taken; the lock then lasts as long as
            // the child process.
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
        // A pid of 0 after an earlier stop, or -1 from a failed fork, makes the destructor's call
        // do nothing.
        if (pid <= 0)
            return;
        char go = 'g';
        (void)!write(release[1], &go, 1);
        // Reaping the child ensures its lock is gone before the caller asks isLocked again.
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
    // isLocked tests without taking the lock and fills lockRecord, so l_pid must be the forked
    // child's pid.
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(lock.lockRecord.l_pid, holder.pid);
    EXPECT_FALSE(lock.lockExclusive(0));
    // Either value is accepted, since a refused record lock may report either one.
    EXPECT_TRUE(lock.lastErrno == EAGAIN || lock.lastErrno == EACCES) << lock.lastErrno;

    holder.stop();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(lock.lockExclusive(1));
    EXPECT_EQ(lock.lastErrno, 0);
    EXPECT_TRUE(lock.unlock());

    psFileLock closed;
    // A never opened lock has fd -1, so locking fails with EBADF and isLocked answers false.
    EXPECT_FALSE(closed.lockExclusive(0));
    EXPECT_EQ(closed.lastErrno, EBADF);
    EXPECT_FALSE(closed.isLocked());
}

TEST(PsFileLock, OnlyTheOwnersRegularFileIsTakenAndANewOneIsTheOwnersAlone) {
    TempDir dir;
    writeFile(dir / "foreign", "");
    // Giving the file to another uid needs the privilege to chown; without it the ASSERT ends the
    // test.
    ASSERT_EQ(chown((dir / "foreign").c_str(), 65534, 65534), 0);
    writeFile(dir / "target", "");
    ASSERT_EQ(link((dir / "target").c_str(), (dir / "second-name").c_str()), 0);
    // Another user's file is refused with EPERM, a file with a second hard link with EMLINK, and
    // neither refusal leaves a stream behind.
    const std::pair<const char*, int> refused[] = {{"foreign", EPERM}, {"second-name", EMLINK}};
    for (const auto& c : refused) {
        psFileLock lock;
        EXPECT_FALSE(lock.createLockFile((dir / c.first).c_str(), 0)) << c.first;
        EXPECT_EQ(lock.lastErrno, c.second) << c.first;
        EXPECT_EQ(lock.stream, nullptr) << c.first;
    }
    // The umask changes only inside the child. A requested mode of 0 must come out as 0600 under
    // umask 022.
    EXPECT_IN_CHILD([&] {
        umask(022);
        psFileLock lock;
        ASSERT_TRUE(lock.createLockFile((dir / "new.lck").c_str(), 0));
        EXPECT_EQ(statOf(dir / "new.lck").st_mode & 0777, 0600u);
        // Close-on-exec keeps the lock descriptor out of any program the process executes.
        EXPECT_EQ(fcntl(lock.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    });
}

TEST(PsFileLock, ALockFileIsMadeInTheDirectoryItsCallerKeeps) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "kept").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
    // O_PATH gives a handle on the directory itself, used as the base of the descriptor-relative
    // createLockFile below.
    int kept = open((dir / "kept").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    // The directory is swapped for a link after its caller opened it.
    ASSERT_EQ(rename((dir / "kept").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "kept").c_str()), 0);
    psFileLock lock;
    // The file must appear where the descriptor points, now named moved, and not where the path
    // kept leads after the swap.
    EXPECT_TRUE(lock.createLockFile(kept, "a.lck", 0));
    EXPECT_EQ(statOf(dir / "moved/a.lck").st_mode & S_IFMT, (mode_t)S_IFREG);
    EXPECT_EQ(statOf(dir / "elsewhere/a.lck").st_mode, 0u);
    lock.closeLockFile();
    close(kept);

    // A directory reached through another user's link is never entered.
    ASSERT_EQ(lchown((dir / "kept").c_str(), 4242, 4242), 0);
    psFileLock refused;
    EXPECT_FALSE(refused.createLockFile((dir / "kept/b.lck").c_str(), 0));
    EXPECT_EQ(refused.lastErrno, EACCES);
    EXPECT_EQ(statOf(dir / "elsewhere/b.lck").st_mode, 0u);
}

TEST(PsFileLock, AFailingCloseOfTheNewFileIsTraced) {
    TempDir dir;
    std::string path = dir / "closing.lck";
    std::string trace = dir / "lock.trc";
    EXPECT_IN_CHILD([&] {
        // Tracing and failNextClose are set up in a child, so neither leaks into other tests.
        ASSERT_EQ(trInit(0, pthread_self(), nullptr), 0);
        trSetFlags("FILEOPS -PREFIX", 1);
        ASSERT_EQ(trOpenFile(trace.c_str(), 0), 0);
        psFileLock lock;
        // Set after the trace file is open, so the failure lands on a close inside createLockFile.
        failNextClose = true;
        EXPECT_FALSE(lock.createLockFile(path.c_str(), 0));
        // The late EIO becomes lastErrno and the stream is dropped: a failed close makes the whole
        // create fail.
        EXPECT_EQ(lock.lastErrno, EIO);
        EXPECT_EQ(lock.stream, nullptr);
        trReset(1);
    });
    std::string text = readFile(trace);
    // The trace line names the function and path, then close(, and ends with the errno number, 5
    // for EIO, and its strerror text.
    EXPECT_NE(text.find("psFileLock::createLockFile(" + path + "): close("), std::string::npos)
        << text;
    EXPECT_NE(text.find(") failed with errno: 5 (" + std::string(strerror(EIO)) + ")\n"),
              std::string::npos)
        << text;
}

} // namespace
