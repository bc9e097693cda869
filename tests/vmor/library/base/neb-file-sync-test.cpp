// What reaches the file before it is forced to disk: this executable puts
// itself in front of the system library's fsync and records the file's size
// at that moment.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "neb-file.h"
#include "neb-fileioexception.h"
#include "system-test-support.h"

using namespace systest;

namespace {
long long sizeAtSync = -1;
int syncCalls = 0;
} // namespace

extern "C" int fsync(int fd) {
    struct stat st;
    ++syncCalls;
    sizeAtSync = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    using Fn = int (*)(int);
    static Fn next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fsync"));
    return next != nullptr ? next(fd) : 0;
}

namespace {

TEST(FileSyncTest, BufferedDataReachesTheFileBeforeItIsSynced) {
    initMessages();
    TempDir dir;
    const std::string text(100, 'x');
    {
        NEB_File f(NEB_CString((dir / "f").c_str()), NEB_CString("w"), true);
        f.write(text.c_str());
        f.close();
    }
    EXPECT_EQ(1, syncCalls);
    EXPECT_EQ(100, sizeAtSync);

    syncCalls = 0;
    {
        NEB_File f(NEB_CString((dir / "g").c_str()), NEB_CString("w"), false);
        f.write(text.c_str());
    }
    EXPECT_EQ(0, syncCalls);
    EXPECT_EQ(text, readFile(dir / "g"));
}

} // namespace
