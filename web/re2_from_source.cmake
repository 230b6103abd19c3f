# RE2, the expect lines' regular expressions, compiled from its sources for
# the web build: the release Debian's libre2-dev is built from (its headers
# are the same), as npm's re2 1.17.7 carries it. scripts/install-dependencies
# web unpacks it into tools/web/re2/.
set(ORVANE_RE2_SOURCE "${CMAKE_SOURCE_DIR}/tools/web/re2/vendor" CACHE PATH "RE2's sources for the web build")
if(NOT EXISTS "${ORVANE_RE2_SOURCE}/re2/re2.cc")
  message(FATAL_ERROR "RE2's sources are not in ${ORVANE_RE2_SOURCE} (scripts/install-dependencies web)")
endif()
set(re2_sources "")
foreach(f util/rune util/strutil re2/bitstate re2/compile re2/dfa re2/filtered_re2 re2/mimics_pcre re2/nfa
          re2/onepass re2/parse re2/perl_groups re2/prefilter re2/prefilter_tree re2/prog re2/re2 re2/regexp re2/set
          re2/simplify re2/stringpiece re2/tostring re2/unicode_casefold re2/unicode_groups)
  list(APPEND re2_sources "${ORVANE_RE2_SOURCE}/${f}.cc")
endforeach()
add_library(re2_from_source STATIC ${re2_sources})
target_include_directories(re2_from_source SYSTEM PUBLIC "${ORVANE_RE2_SOURCE}")
