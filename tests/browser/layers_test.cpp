// The program's units point one way: each includes only the headers of the
// units before it in this order, so no two units include each other and the
// BACKINT side never sees the terminal.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// From the bottom up. rnv_restore.cpp belongs to rnv_int, dorvan.cpp to app.
const std::vector<std::string> unitOrder = {
    "settings", "signals", "bidlist", "biddate", "rnv_tempdir", "rnv_process", "rnv_int",
    "terminal", "keys",    "screen",  "dialogs", "keyloop",     "app",
};

int rankOf(std::string unit) {
    if (unit == "rnv_restore")
        unit = "rnv_int";
    if (unit == "dorvan")
        unit = "app";
    for (std::size_t i = 0; i < unitOrder.size(); ++i)
        if (unitOrder[i] == unit)
            return static_cast<int>(i);
    return -1;
}

// The C++ sources and headers directly in dir.
std::vector<std::string> sourcesIn(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string name = e->d_name;
            std::size_t dot = name.rfind('.');
            if (dot != std::string::npos &&
                (name.compare(dot, 3, ".h") == 0 || name.compare(dot, 4, ".cpp") == 0))
                files.push_back(name);
        }
        closedir(d);
    }
    return files;
}

TEST(Layers, EveryIncludePointsDown) {
    const std::string dir = DORVAN_SOURCE_DIR "/browser";
    const std::vector<std::string> files = sourcesIn(dir);
    ASSERT_GE(files.size(), unitOrder.size());
    const std::string marker = "#include \"browser/";
    for (const std::string& file : files) {
        int rank = rankOf(file.substr(0, file.rfind('.')));
        EXPECT_GE(rank, 0) << file << " belongs to no unit of the order";
        std::ifstream in(dir + "/" + file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, marker.size(), marker) != 0)
                continue;
            std::string included = line.substr(marker.size());
            included = included.substr(0, included.find(".h\""));
            EXPECT_LE(rankOf(included), rank) << file << " includes " << included;
            EXPECT_GE(rankOf(included), 0) << file << " includes " << included;
        }
    }
}

// The libraries point one way too: the runtime (unx, mem, ut) is one layer
// whose units call each other, nls sits on it, the base library on both and
// the program on everything; nothing includes a header of a folder above it.
TEST(Layers, EveryFolderIncludesOnlyTheLayersBelow) {
    const std::map<std::string, std::vector<std::string>> allowed = {
        {"unx", {"unx", "mem", "ut"}},
        {"unx/linux", {"unx", "mem", "ut"}},
        {"mem", {"unx", "mem", "ut"}},
        {"ut", {"unx", "mem", "ut"}},
        {"nls", {"unx", "mem", "ut", "nls"}},
        {"vmor/library/base", {"unx", "mem", "ut", "nls", "vmor"}},
    };
    for (const auto& [folder, below] : allowed) {
        const std::string dir = DORVAN_SOURCE_DIR "/" + folder;
        for (const std::string& file : sourcesIn(dir)) {
            std::ifstream in(dir + "/" + file);
            std::string line;
            while (std::getline(in, line)) {
                if (line.compare(0, 10, "#include \"") != 0)
                    continue;
                const std::string path = line.substr(10, line.find('"', 10) - 10);
                if (path.find('/') == std::string::npos)
                    continue; // a header of the same folder
                const std::string top = path.substr(0, path.find('/'));
                EXPECT_TRUE(std::find(below.begin(), below.end(), top) != below.end())
                    << folder << "/" << file << ": " << line;
            }
        }
    }
}

} // namespace
