// Test stand-in for the client runtime's message repository, shared by all
// tests of the base library: it answers with texts the tests choose, or those
// of the catalog sources, and only while it is open. Linked as a whole archive
// ahead of the library (neb_test_repository), it wins over the real repository.
#ifndef FAKE_REPOSITORY_H
#define FAKE_REPOSITORY_H

#include <functional>
#include <string>

namespace fake_repository {

// No texts, opening succeeds, counters at 0, no lookup hook.
void reset();
// The texts of the project's catalog sources (catalog/*.msg), in both
// languages, tagged or not by their severity letter as the repository does.
void loadCatalogSources();
// A text (a printf format, tag included when it is to be kept) in both
// languages; severity is the catalog's severity letter.
void setText(unsigned number, const std::string& text, char severity = 'E');
// Replaces the text of the user's language only.
void setLocalised(unsigned number, const std::string& text);
void remove(unsigned number);
// The result of the next openings.
void setInitRc(int rc);
int initCalls();
int termCalls();
// Called with the number at the start of every lookup.
void setLookupHook(std::function<void(unsigned)> hook);

} // namespace fake_repository

#endif
