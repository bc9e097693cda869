#include "unx/psio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "unx/psfiletree.h"
#include "unx/psthread.h"

namespace {

/* Owns a stream; closing it by hand reports the result. */
class Stream {
public:
    Stream(const char* path, const char* mode) : file(psFopen(path, mode)) {}
    ~Stream() {
        if (file)
            fclose(file);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    explicit operator bool() const { return file != nullptr; }
    FILE* get() const { return file; }
    /* Flushes and closes; false when either failed. */
    bool close() {
        bool ok = fflush(file) == 0;
        ok = fclose(file) == 0 && ok;
        file = nullptr;
        return ok;
    }

private:
    FILE* file;
};

/* True when to already names the file that from is open on: copying would
 * first empty it. */
bool isSameFile(FILE* from, const char* to) {
    struct stat64 source, target;
    return fstat64(fileno(from), &source) == 0 && stat64(to, &target) == 0 &&
           source.st_dev == target.st_dev && source.st_ino == target.st_ino;
}

bool isOneOf(wchar_t c, const wchar_t* set) {
    return c && wcschr(set, c) != nullptr;
}

/* Digits and a '$' after them: an argument position ("%2$s", "%*3$d"). */
const wchar_t* skipPosition(const wchar_t* p) {
    const wchar_t* q = p;
    while (iswdigit((wint_t)*q))
        ++q;
    return q > p && *q == L'$' ? q + 1 : p;
}

/* A width or a precision: digits, or '*' with its optional position. */
const wchar_t* skipCount(const wchar_t* p) {
    if (*p == L'*')
        return skipPosition(p + 1);
    while (iswdigit((wint_t)*p))
        ++p;
    return p;
}

/* The directive after a '%', read by the printf grammar: position, flags,
 * width, precision, length and the conversion. Points at the conversion
 * character, which may be no conversion at all; *lengthGiven says whether a
 * length modifier came before it. */
const wchar_t* findConversion(const wchar_t* p, bool* lengthGiven) {
    p = skipPosition(p);
    while (isOneOf(*p, L"-+ #0'I"))
        ++p;
    p = skipCount(p);
    if (*p == L'.')
        p = skipCount(p + 1);
    const wchar_t* length = p;
    while (isOneOf(*p, L"hlLqjzZt"))
        ++p;
    *lengthGiven = p > length;
    return p;
}

} // namespace

int psWidePath(char* out, size_t size, const wchar_t* path) {
    mbstate_t state = {};
    const wchar_t* source = path;
    size_t needed = wcsrtombs(nullptr, &source, 0, &state);
    if (needed == (size_t)-1)
        return -1;
    if (needed >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    state = mbstate_t{};
    source = path;
    wcsrtombs(out, &source, size, &state);
    return 0;
}

int psPrintfStdout(int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
    return n;
}

int psVsprintf(int size, char* buffer, const char* format, va_list args) {
    return vsnprintf(buffer, size > 0 ? (size_t)size : 0, format, args);
}

int psSprintf(int size, char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = psVsprintf(size, buffer, format, args);
    va_end(args);
    return n;
}

int psFprintf(int, FILE* stream, const char* format, ...) {
    if (!stream)
        return -1;
    va_list args;
    va_start(args, format);
    int n = vfprintf(stream, format, args);
    va_end(args);
    return n;
}

wchar_t* psWideFormat(unsigned mask, const wchar_t* format) {
    if (!format)
        return nullptr;
    /* At most one 'l' goes in for every bit of the mask. */
    size_t room = wcslen(format) + (size_t)__builtin_popcount(mask) + 1;
    wchar_t* result = static_cast<wchar_t*>(malloc(room * sizeof(wchar_t)));
    if (!result)
        return nullptr;
    wchar_t* out = result;
    const wchar_t* rest = format;
    for (const wchar_t* percent; (percent = wcschr(rest, L'%')) != nullptr;) {
        bool lengthGiven;
        const wchar_t* letter = findConversion(percent + 1, &lengthGiven);
        if (!*letter)
            break;
        wmemcpy(out, rest, (size_t)(letter - rest));
        out += letter - rest;
        rest = letter + 1;
        /* What follows no conversion is plain text, as printf prints it, and
         * takes no bit. */
        if (!isOneOf(*letter, L"diouxXeEfFgGaAcsCSpnm%")) {
            *out++ = *letter;
            continue;
        }
        /* %C and %S, and a %lc or %ls, take wide arguments already. */
        if ((mask & 1) && !lengthGiven && (*letter == L'c' || *letter == L's'))
            *out++ = L'l';
        *out++ = *letter;
        mask >>= 1;
    }
    wcscpy(out, rest);
    return result;
}

int psFputs(const char* text, FILE* stream) {
    if (!text || !stream)
        return EOF;
    return fputs(text, stream);
}

char* psFgets(char* buffer, int size, FILE* stream) {
    if (!buffer || !stream)
        return nullptr;
    return fgets(buffer, size, stream);
}

FILE* psFopen(const char* path, const char* mode) {
    if (!path || !mode)
        return nullptr;
    /* The flag goes before a ",ccs=" part, where it would name a code set. */
    std::string flags(mode);
    flags.insert(std::min(flags.find(','), flags.size()), "e");
    return fopen64(path, flags.c_str());
}

namespace {

/* The open flags of an fopen mode; -1 with EINVAL for another mode. */
int openFlags(const char* mode) {
    int flags;
    switch (mode[0]) {
    case 'r':
        flags = 0;
        break;
    case 'w':
        flags = O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    bool update = strchr(mode + 1, '+') != nullptr;
    return flags | (update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY);
}

/* 0 when status is a file this process may take as its own, else the errno
 * that refuses it. Root's files are trusted as the kernel's protected links
 * trust them; a second name could be another user's path to it. */
int ownFileError(const struct stat64& status) {
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    if (status.st_uid != geteuid() && status.st_uid != 0)
        return EPERM;
    if (status.st_nlink != 1)
        return EMLINK;
    return 0;
}

} // namespace

int psOpenFileDirectory(const char* path, std::string& name) {
    name.clear();
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    const char* slash = strrchr(path, '/');
    const char* last = slash ? slash + 1 : path;
    /* A name that ends in a slash, or names a directory by "." or "..",
     * names no file in a directory. */
    if (!*last || !strcmp(last, ".") || !strcmp(last, "..")) {
        errno = EISDIR;
        return -1;
    }
    std::string directory = !slash ? "." : slash == path ? "/" : std::string(path, slash);
    int fd = psFileOpenDirs(directory, nullptr);
    if (fd >= 0)
        name = last;
    return fd;
}

int psOpenOwnFileAt(int directory, const char* name, int flags, mode_t createMode) {
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    /* A FIFO would block the open itself, so the check comes before any
     * waiting; truncating waits for the check too. */
    int fd = openat64(directory, name, (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                      createMode);
    if (fd < 0)
        return -1;
    struct stat64 status;
    int error = fstat64(fd, &status) != 0 ? errno : ownFileError(status);
    if (error == 0 && !(flags & O_NONBLOCK) &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0 && (flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY &&
        ftruncate64(fd, 0) != 0)
        error = errno;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

FILE* psFopenOwnFileAt(int directory, const char* name, const char* mode, mode_t createMode) {
    if (!name || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    int flags = openFlags(mode);
    if (flags < 0)
        return nullptr;
    int fd = psOpenOwnFileAt(directory, name, flags, createMode);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (!stream) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

int psOpenOwnFile(const char* path, int flags, mode_t createMode) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    std::string name;
    psDescriptor directory(psOpenFileDirectory(path, name));
    if (directory.get() < 0)
        return -1;
    return psOpenOwnFileAt(directory.get(), name.c_str(), flags, createMode);
}

FILE* psFopenOwnFile(const char* path, const char* mode, mode_t createMode) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    std::string name;
    psDescriptor directory(psOpenFileDirectory(path, name));
    if (directory.get() < 0)
        return nullptr;
    return psFopenOwnFileAt(directory.get(), name.c_str(), mode, createMode);
}

FILE* psFopenW(const wchar_t* path, const char* mode) {
    char name[PS_WIDE_PATH_LIMIT];
    if (!path || psWidePath(name, sizeof name, path) != 0)
        return nullptr;
    return psFopen(name, mode);
}

int psCopyFileBinary(const char* from, const char* to, size_t chunk) {
    if (!from || !to)
        return PS_RC_COPY_OPEN;
    Stream in(from, "rb");
    if (!in)
        return PS_RC_COPY_OPEN;
    if (isSameFile(in.get(), to))
        return 0;
    Stream out(to, "wb+");
    if (!out)
        return PS_RC_COPY_OPEN;
    if (chunk > PS_COPY_CHUNK_MAX)
        chunk = PS_COPY_CHUNK_MAX;
    char* buffer = static_cast<char*>(malloc(chunk ? chunk : 1));
    if (!buffer)
        return PS_RC_OUT_OF_MEMORY;
    int rc = 0;
    while (!feof(in.get())) {
        size_t n = fread(buffer, 1, chunk, in.get());
        if (n == 0 && feof(in.get()))
            break;
        if (n == 0 || (n < chunk && !feof(in.get()))) {
            rc = PS_RC_COPY_READ;
            break;
        }
        if (fwrite(buffer, 1, n, out.get()) != n) {
            rc = PS_RC_COPY_WRITE;
            break;
        }
    }
    free(buffer);
    if (!out.close() && rc == 0)
        rc = PS_RC_COPY_WRITE;
    return rc;
}

int psCopyFileBinaryW(const wchar_t* from, const wchar_t* to, size_t chunk) {
    char source[PS_WIDE_PATH_LIMIT], target[PS_WIDE_PATH_LIMIT];
    if (!from || !to || psWidePath(source, sizeof source, from) != 0 ||
        psWidePath(target, sizeof target, to) != 0)
        return PS_RC_COPY_OPEN;
    return psCopyFileBinary(source, target, chunk);
}

int psCopyFileText(const char* from, const char* to) {
    if (!from || !to)
        return 0;
    Stream in(from, "r");
    if (!in)
        return 0;
    if (isSameFile(in.get(), to))
        return 1;
    Stream out(to, "w");
    if (!out)
        return 0;
    char line[512];
    bool ok = true;
    while (ok && psFgets(line, sizeof line, in.get()))
        ok = psFputs(line, out.get()) != EOF;
    ok = !ferror(in.get()) && ok;
    ok = out.close() && ok;
    return ok ? 1 : 0;
}

int psCopyFileTextW(const wchar_t* from, const wchar_t* to) {
    char source[PS_WIDE_PATH_LIMIT], target[PS_WIDE_PATH_LIMIT];
    if (!from || !to || psWidePath(source, sizeof source, from) != 0 ||
        psWidePath(target, sizeof target, to) != 0)
        return 0;
    return psCopyFileText(source, target);
}

short psRemove(const char* path) {
    if (!path)
        return -1;
    return (short)remove(path);
}

short psRemoveW(const wchar_t* path) {
    char name[PS_WIDE_PATH_LIMIT];
    if (!path || psWidePath(name, sizeof name, path) != 0)
        return -1;
    return psRemove(name);
}

short psRename(const char* from, const char* to) {
    if (!from || !to)
        return -1;
    return (short)rename(from, to);
}

short psRenameW(const wchar_t* from, const wchar_t* to) {
    char source[PS_RENAME_PATH_SIZE], target[PS_RENAME_PATH_SIZE];
    if (!from || !to || psWidePath(source, sizeof source, from) != 0 ||
        psWidePath(target, sizeof target, to) != 0)
        return -1;
    return psRename(source, target);
}
