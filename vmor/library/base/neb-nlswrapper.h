// The base library's one door to the message repository of the client
// runtime: opens it once per process and fetches messages by number.
//
// Inserts follow the catalog message's insert order and may only be narrow
// texts and integers: anything else passed through a variable argument list
// would be undefined, so the fetch functions are templates that refuse other
// types at compile time and forward to the va_list entry point.
#ifndef NEB_NLSWRAPPER_H
#define NEB_NLSWRAPPER_H

#include <cstdarg>
#include <type_traits>

#include "neb-msgstring.h"
#include "neb-wstring.h"

// Opens the repository (English catalog in <directory>/EN_US/<catalogName>
// and the catalog of the user's language); again only when force is set.
// Throws NEB_MsgCatException when the repository cannot be opened.
void NEB_NlsWrapper_init(const char* catalogName, const char* directory, bool force,
                         const void* context);

// Closes the repository; the wrapper stays initialised.
void NEB_NlsWrapper_terminate();

// The message with its inserts; a null context. Throws NEB_MsgCatException
// before NEB_NlsWrapper_init.
NEB_MsgString NEB_NlsWrapper_getMessageV(unsigned msgNumber, va_list inserts);

// "RNV____<severity> " followed by the formatted text; needs no catalog.
NEB_WString NEB_NlsWrapper_formatUntagged(char severity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The repository's severity class of the message: 0 for numbers of 0 and
// below, 1 informational, 2 warning, 255 anything else.
int NEB_NlsWrapper_getSeverity(unsigned msgNumber);

// The legal notice: messages 107, 108 (with the build year) and 109.
NEB_MsgString NEB_NlsWrapper_getLegalNotice();

namespace neb_nls_detail {

template <typename T>
struct IsInsert
    : std::integral_constant<
          bool, std::is_same<T, const char*>::value || std::is_same<T, char*>::value ||
                    (std::is_integral<T>::value && !std::is_same<T, wchar_t>::value &&
                     !std::is_same<T, char16_t>::value && !std::is_same<T, char32_t>::value)> {};

template <typename... Ts> struct AllInserts : std::true_type {};
template <typename T, typename... Ts>
struct AllInserts<T, Ts...>
    : std::integral_constant<bool, IsInsert<T>::value && AllInserts<Ts...>::value> {};

enum Source { LOCALISED = 0, ENGLISH = 1 };

// Takes the inserts as a C variable argument list; only called through the
// checked templates below.
NEB_MsgString fetch(int source, unsigned msgNumber, ...);

} // namespace neb_nls_detail

// The message in the user's language (English when missing there) with the
// wrapper's context. The key is the message's symbolic name, for the reader of
// the calling code only. A missing message gives an empty text, number -1.
template <typename... Inserts>
NEB_MsgString NEB_NlsWrapper_getMessage(unsigned msgNumber, const char* key, Inserts... inserts) {
    (void)key;
    static_assert(neb_nls_detail::AllInserts<Inserts...>::value,
                  "message inserts must be narrow texts (const char*) or integers");
    return neb_nls_detail::fetch(neb_nls_detail::LOCALISED, msgNumber, inserts...);
}

// As NEB_NlsWrapper_getMessage, with the English catalog asked first.
template <typename... Inserts>
NEB_MsgString NEB_NlsWrapper_getEnglishMessage(unsigned msgNumber, const char* key,
                                               Inserts... inserts) {
    (void)key;
    static_assert(neb_nls_detail::AllInserts<Inserts...>::value,
                  "message inserts must be narrow texts (const char*) or integers");
    return neb_nls_detail::fetch(neb_nls_detail::ENGLISH, msgNumber, inserts...);
}

#endif
