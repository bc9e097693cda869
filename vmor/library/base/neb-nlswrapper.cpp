/*
 * Opens the message repository once under a process-wide mutex and serves every lookup through
 * lookup, which checks the initialised flag, asks the English or localised catalog under the lock
 * and turns the returned copy into a wide NEB_MsgString. The variadic entry points only pass their
 * va_list through, and formatted texts are sized by a first vsnprintf pass.
 */
#include "neb-nlswrapper.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "neb-cstring.h"
#include "neb-date.h"
#include "neb-exithook.h"
#include "neb-msgcatexception.h"
#include "neb-mutex.h"
#include "nls/amsgrtrv.h"

#ifndef DORVAN_BUILD_DATE
#define DORVAN_BUILD_DATE __DATE__
#endif

static NEB_ExitHook sExitHook;

namespace {

// Serialises opening and every lookup: the repository's own lock is a no-op.
NEB_Mutex sMutex;
// Read without the mutex by every lookup.
std::atomic<bool> sInitialised{false};
// Stored by init and read by every checked fetch; getMessageV passes a null context instead.
std::atomic<const void*> sContext{nullptr};

// Releases the repository's message copies with std::free on every way out of lookup, also when
// widening throws.
struct FreeText {
    void operator()(char* text) const { std::free(text); }
};

// The text formatted in a buffer sized to it, so no text is ever cut.
std::string formatV(const char* format, va_list args) {
    // vsnprintf consumes the list it reads, so the length pass works on a copy and the original
    // stays usable for the second pass.
    va_list probe;
    va_copy(probe, args);
    int length = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (length <= 0)
        return std::string();
    // One extra byte for the terminating null that vsnprintf writes; resize drops it. For "rc =
    // %d" with 5 the length is 6 and the buffer 7.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatV(format, args);
    va_end(args);
    return text;
}

NEB_WString widen(const std::string& text) {
    return NEB_WString(NEB_CString(text.data(), text.size()));
}

// A tagged catalog text reads "RNV9213E body"; the house form puts a colon
// after the tag: "RNV9213E: body".
std::string withColon(const char* text) {
    // Texts of eight characters or fewer, or with another letter at index 7, are returned
    // unchanged.
    std::string result(text);
    if (result.size() > 8 && (result[7] == 'E' || result[7] == 'I' || result[7] == 'W') &&
        result[8] == ' ')
        result.insert(8, 1, ':');
    return result;
}

NEB_MsgString lookup(int source, unsigned msgNumber, va_list inserts, const void* context) {
    if (!sInitialised.load())
        throw NEB_MsgCatException(
            NEB_MsgString(NEB_WString("missed to call NEB_NlsWrapper_init"), 0, nullptr));
    // The flag is checked before locking so an uninitialised call fails without waiting; the
    // repository itself is only called under the lock.
    NEB_MutexGuard guard(sMutex);
    std::unique_ptr<char, FreeText> text(source == neb_nls_detail::ENGLISH
                                             ? nlGetEnglishMessageCopy(msgNumber, inserts)
                                             : nlGetMessageCopy(msgNumber, inserts));
    if (!text)
        return NEB_MsgString(NEB_WString(), -1, nullptr);
    return NEB_MsgString(widen(withColon(text.get())), static_cast<int>(msgNumber), context);
}

} // namespace

void NEB_NlsWrapper_init(const char* catalogName, const char* directory, bool force,
                         const void* context) {
    NEB_MutexGuard guard(sMutex);
    if (sInitialised.load() && !force)
        return;
    sInitialised.store(true);
    sContext.store(context);
    // The repository refuses an empty name; a null one must not reach it.
    if (catalogName == nullptr)
        catalogName = "";
    if (directory == nullptr)
        directory = "";
    int rc = nlInitRepository(catalogName, directory);
    // The message names the English catalog's path built from the given directory and name.
    if (rc != 0)
        throw NEB_MsgCatException(NEB_MsgString(
            widen(format("Unable to open the message repository '%s/EN_US/%s'.  rc = %d\n",
                         directory, catalogName, rc)),
            0, nullptr));
}

void NEB_NlsWrapper_terminate() {
    nlTermRepository();
}

NEB_MsgString neb_nls_detail::fetch(int source, unsigned msgNumber, ...) {
    va_list inserts;
    va_start(inserts, msgNumber);
    // Every va_start needs its va_end in the same function, on the throwing path too, so the
    // exception is caught only to close the list and rethrow.
    try {
        NEB_MsgString result = lookup(source, msgNumber, inserts, sContext.load());
        va_end(inserts);
        return result;
    } catch (...) {
        va_end(inserts);
        throw;
    }
}

NEB_MsgString NEB_NlsWrapper_getMessageV(unsigned msgNumber, va_list inserts) {
    return lookup(neb_nls_detail::LOCALISED, msgNumber, inserts, nullptr);
}

NEB_WString NEB_NlsWrapper_formatUntagged(char severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string body = formatV(format, args);
    va_end(args);
    char prefix[16];
    // Seven-character placeholder tag, severity letter and space take ten bytes with the null;
    // severity 'W' gives "RNV____W ".
    std::snprintf(prefix, sizeof prefix, "RNV____%c ", severity);
    return widen(prefix + body);
}

int NEB_NlsWrapper_getSeverity(unsigned msgNumber) {
    NEB_MutexGuard guard(sMutex);
    return nlGetSeverityClass(static_cast<int>(msgNumber));
}

NEB_MsgString NEB_NlsWrapper_getLegalNotice() {
    // This unit's compile date unless DORVAN_BUILD_DATE is defined; only its year goes into
    // message 108.
    NEB_Date built{NEB_CString(DORVAN_BUILD_DATE)};
    int year = built.getYear();
    NEB_MsgString notice(NEB_WString(), -1, nullptr);
    NEB_MsgString opening = NEB_NlsWrapper_getMessage(107, "RNV0107T");
    NEB_MsgString english = NEB_NlsWrapper_getEnglishMessage(108, "RNV0108T", year);
    NEB_MsgString localised = NEB_NlsWrapper_getMessage(108, "RNV0108T", year);
    NEB_MsgString closing = NEB_NlsWrapper_getMessage(109, "RNV0109T");
    // Opening and English text always; the localised text follows only when it differs, so an
    // English-language user sees that sentence once, then the closing.
    NEB_MsgString joined(opening, english);
    if (!(english == localised))
        joined = NEB_MsgString(joined, localised);
    notice = NEB_MsgString(joined, closing);
    return notice;
}
