/* Portable I/O of the client runtime on standard I/O streams: formatted
 * output, the rewriting of a narrow printf format for wide output, line
 * reading and writing, opening, whole-file copies, removal and renaming, each
 * with a wide-path form where one exists. */
#ifndef UNX_PSIO_H
#define UNX_PSIO_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <string>
#include <sys/types.h>

enum {
    PS_RC_COPY_READ = 152,
    PS_RC_COPY_WRITE = 165,
    PS_RC_COPY_OPEN = 942,
    PS_COPY_CHUNK_MAX = 65536,
    PS_WIDE_PATH_LIMIT = 4097, /* bytes of a converted wide path, terminator included */
    PS_RENAME_PATH_SIZE = 256  /* the same for each path of psRenameW */
};

/* path as multibyte text into out of size bytes; 0, or -1 with errno EILSEQ
 * (not convertible) or ENAMETOOLONG (does not fit). */
int psWidePath(char* out, size_t size, const wchar_t* path);

/* vfprintf to standard output, then a flush; the count written. */
int psPrintfStdout(int ignored, const char* format, ...) __attribute__((format(printf, 2, 3)));
/* Formats into buffer of size bytes, never more; the result of vsnprintf. */
int psSprintf(int size, char* buffer, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int psVsprintf(int size, char* buffer, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
/* vfprintf; -1 for a null stream. */
int psFprintf(int ignored, FILE* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/* A new heap copy of a narrow printf format for a wide printf: a c or s
 * directive whose bit of mask is set (bit 0 for the first directive, "%%"
 * included) gets an 'l', unless it has a length modifier already.
 * Directives are read by the printf grammar; a '%' followed by no
 * conversion is plain text and takes no bit. Null when memory runs out; the
 * caller frees it. */
wchar_t* psWideFormat(unsigned mask, const wchar_t* format);

int psFputs(const char* text, FILE* stream);
char* psFgets(char* buffer, int size, FILE* stream);
/* fopen; the stream is closed in child programs. */
FILE* psFopen(const char* path, const char* mode);
FILE* psFopenW(const wchar_t* path, const char* mode);
/* Creation modes of the files the runtime writes in directories that other
 * users may share: traces, save files and lock files are the owner's alone;
 * an administrators' group may read the logs. The umask may narrow both. */
enum { PS_MODE_PRIVATE = 0600, PS_MODE_LOG = 0640 };

/* The open of every file the runtime creates or appends to: open flags as
 * for open(2), new files made with createMode less the umask. The file's
 * directory is reached by the link rule of directories (psOpenFileDirectory)
 * and the file opened inside it. What is found at the name is used only
 * when it is a regular file owned by the effective user or by root with a
 * single link; the open neither follows a symbolic link nor waits for a
 * FIFO's other end, and the descriptor is closed in child programs. O_TRUNC
 * empties the file only after it passed that check. The descriptor, or -1
 * with errno: ELOOP for a link, EINVAL for anything but a regular file,
 * EPERM for another user's file, EMLINK for a file with further names,
 * EACCES for a directory reached through another user's link, or the
 * open's own. */
int psOpenOwnFile(const char* path, int flags, mode_t createMode);
/* The same for a stream of fopen mode r, w or a (with + and b as fopen
 * takes them); null with errno. */
FILE* psFopenOwnFile(const char* path, const char* mode, mode_t createMode);

/* The directory rule of those files: the directory that holds path's last
 * component, opened component by component without following a link, a
 * link followed only when root or the effective user owns it, as the
 * kernel's protected links have it (psFileOpenDirs). A unit that comes back
 * to a file, or makes one beside it, keeps this descriptor with the file
 * and acts inside it from then on, so that another user who can change a
 * directory on the way cannot move the work elsewhere. The descriptor
 * (O_PATH, close-on-exec) and name set to the last component, or -1 with
 * errno: EISDIR when path names no file (ends in "/", ".", ".."), EACCES
 * for a directory reached through another user's link, or the lookup's
 * own. */
int psOpenFileDirectory(const char* path, std::string& name);
/* psOpenOwnFile and psFopenOwnFile for the file name inside directory. */
int psOpenOwnFileAt(int directory, const char* name, int flags, mode_t createMode);
FILE* psFopenOwnFileAt(int directory, const char* name, const char* mode, mode_t createMode);

/* Copies from to to in pieces of chunk bytes (at most 65536): 0, 942 when
 * either file cannot be opened, 152 on a read error, 165 when the target
 * cannot be written in full, 102 when memory runs out. A file copied onto
 * itself is left as it is. */
int psCopyFileBinary(const char* from, const char* to, size_t chunk);
int psCopyFileBinaryW(const wchar_t* from, const wchar_t* to, size_t chunk);
/* Line by line: 1 when copied, 0 when a file cannot be opened, read or
 * written. */
int psCopyFileText(const char* from, const char* to);
int psCopyFileTextW(const wchar_t* from, const wchar_t* to);

/* remove and rename: 0 or -1. */
short psRemove(const char* path);
short psRemoveW(const wchar_t* path);
short psRename(const char* from, const char* to);
short psRenameW(const wchar_t* from, const wchar_t* to);

#endif
