// Stands in for an outside command (cp, df, ...) that the system services run
// through the shell: linked under the command's name into a directory that
// comes first on PATH. Switches, from the environment:
//   NEB_FAKE_RECORD  file to which the arguments are written, each followed
//                    by a NUL byte (they may hold blanks, quotes, line feeds)
//   NEB_FAKE_OUTPUT  file whose content goes to standard output
//   NEB_FAKE_RC      exit code (default 0)
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (const char* record = std::getenv("NEB_FAKE_RECORD")) {
        std::FILE* out = std::fopen(record, "wb");
        if (out == nullptr)
            return 97;
        for (int i = 1; i < argc; ++i)
            std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
        std::fclose(out);
    }
    if (const char* output = std::getenv("NEB_FAKE_OUTPUT")) {
        std::FILE* in = std::fopen(output, "rb");
        if (in == nullptr)
            return 98;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, n, stdout);
        std::fclose(in);
    }
    const char* rc = std::getenv("NEB_FAKE_RC");
    return rc != nullptr ? std::atoi(rc) : 0;
}
