// System services: command output gathered through a pipe against popen and
// fread of the same file, and directory expansion of trees of equal size but
// different shape. Figures to compare within one run:
//   - time per byte of executeSysCommand and getLine from 1 MB to 10 MB
//     (flat), and against Popen/Fread of the same size;
//   - ExpandDirectories of 1000 directories of 10 files against 100 of 100.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "neb-file.h"
#include "neb-listbase.h"
#include "neb-process.h"
#include "neb-system.h"

namespace {

// Files and trees made once per run, removed at exit.
class Fixtures {
public:
    static Fixtures& get() {
        static Fixtures fixtures;
        return fixtures;
    }
    // size megabytes of 80-byte lines, or of one line.
    std::string file(int megabytes, bool oneLine) {
        const std::string path =
            mDir + "/" + std::to_string(megabytes) + (oneLine ? "-one-line" : "-lines");
        if (!std::filesystem::exists(path)) {
            std::ofstream out(path, std::ios::binary);
            const size_t bytes = static_cast<size_t>(megabytes) << 20;
            if (oneLine) {
                out << std::string(bytes - 1, 'x') << '\n';
            } else {
                const std::string line = std::string(79, 'y') + "\n";
                for (size_t written = 0; written + line.size() <= bytes; written += line.size())
                    out << line;
            }
        }
        return path;
    }
    // directories directories of files files each, below one top directory.
    std::string tree(int directories, int files) {
        const std::string top =
            mDir + "/tree-" + std::to_string(directories) + "x" + std::to_string(files);
        if (!std::filesystem::exists(top)) {
            ::mkdir(top.c_str(), 0755);
            for (int d = 0; d < directories; ++d) {
                const std::string dir = top + "/d" + std::to_string(d);
                ::mkdir(dir.c_str(), 0755);
                for (int f = 0; f < files; ++f)
                    std::ofstream(dir + "/f" + std::to_string(f));
            }
        }
        return top;
    }
    ~Fixtures() {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }

private:
    Fixtures() {
        char name[] = "/tmp/neb-system-bench-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        mDir = made;
    }
    std::string mDir;
};

void ExecuteSysCommand(benchmark::State& state) {
    const std::string file = Fixtures::get().file(static_cast<int>(state.range(0)), false);
    const NEB_CString command(("cat " + file).c_str());
    for (auto _ : state) {
        NEB_CString output;
        NEB_System::executeSysCommand(command, output, NEB_CString(), false);
        benchmark::DoNotOptimize(output.length());
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(ExecuteSysCommand)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void GetLineOfOneLine(benchmark::State& state) {
    const std::string file = Fixtures::get().file(static_cast<int>(state.range(0)), true);
    const NEB_CString command(("cat " + file).c_str());
    for (auto _ : state) {
        NEB_Process process(command, NEB_Process::PROCESS_READ, false, false);
        size_t length = 0;
        while (!process.isClosed())
            length += process.getLine().length();
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(GetLineOfOneLine)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The floor: popen and fread of the same file through the same shell.
void PopenFread(benchmark::State& state) {
    const std::string file = Fixtures::get().file(static_cast<int>(state.range(0)), false);
    const std::string command = "/bin/sh -c 'cat " + file + "'";
    std::string buffer(65536, '\0');
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        size_t total = 0, n;
        while ((n = std::fread(&buffer[0], 1, buffer.size(), pipe)) > 0)
            total += n;
        ::pclose(pipe);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(PopenFread)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Arguments: directories, files in each.
void ExpandDirectories(benchmark::State& state) {
    const std::string top =
        Fixtures::get().tree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        NEB_File::ModeMap modes(47);
        NEB_List<NEB_CString> directories, links;
        directories.add(top.c_str());
        NEB_File::expandDirectories(modes, directories, links, NEB_File::DESCEND);
        benchmark::DoNotOptimize(modes.size());
    }
}
BENCHMARK(ExpandDirectories)->Args({1000, 10})->Args({100, 100})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
