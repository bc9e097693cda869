#include <gtest/gtest.h>

#include "browser/rnv_int.h"

namespace {

TEST(RestoreLog, NameAndDirectory)
{
    struct Case {
        const char* logDirectory;
        const char* sapdata;
        const char* path;
    } cases[] = {
        {"/logs", nullptr, "/logs/dorvan_20250303090507.log"},
        {"/logs/", "/sapdata", "/logs/dorvan_20250303090507.log"},
        {"NONE", nullptr, "NONE/dorvan_20250303090507.log"},  // a directory called NONE
        {nullptr, "/oracle/QAS", "/oracle/QAS/sapbackup/dorvan_20250303090507.log"},
        {nullptr, "/oracle/QAS/", "/oracle/QAS/sapbackup/dorvan_20250303090507.log"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restoreLogPath(c.logDirectory, c.sapdata, "20250303090507"), c.path)
            << (c.logDirectory ? c.logDirectory : "(none)") << " " << (c.sapdata ? c.sapdata : "(none)");
    std::string stamp = logTimestamp();
    EXPECT_EQ(stamp.size(), 14u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
