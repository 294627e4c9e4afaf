// The search's walk: forward through the stored display lines, loading as it goes, to
// the first line that holds a pattern, letters a to z folded (Find) or every byte exact
// (Scan). Where the match is shown, and what is typed to start a search, is the
// viewer's.
#pragma once

#include <cstdint>

#include "search/pattern.h"
#include "store/line_store.h"
#include "store/pass_over.h"
#include "store/store_position.h"

namespace search {

// How the walk goes through the file. Both leave the store, its anchors and its chunk
// exactly alike; the line-by-line walk is the reference the faster one is held to.
enum class Walk : std::uint8_t {
    // Stretches of the file whose raw bytes cannot hold the pattern are passed over on
    // record sizes alone, without decoding their lines.
    passingOver,
    // Every line of every load is decoded and tested.
    lineByLine,
};

// What is looked for: the pattern, ended by its terminator, and whether letters fold.
struct Query {
    const std::uint8_t* pattern = nullptr;
    bool foldLetters = false;
};

// The match test on a text of n bytes, pattern ended by its terminator: every
// occurrence counts, overlapping starts included.
[[nodiscard]] bool textHoldsPattern(const std::uint8_t* text, std::uint8_t n, const std::uint8_t* pattern,
                                    bool foldLetters);
// Whether the text of the stored line at p holds the pattern.
[[nodiscard]] bool lineMatches(const store::LineStore&, store::StorePosition p, Query);

// Walks forward from p (index i) to the first line that matches; true with p and i at
// it, false at the file's end (or at a chunk that gives no line, which reads as the
// end). Every load on the way corrects the anchors, as a step would.
[[nodiscard]] bool walkToMatch(store::LineStore&, store::PassOverScratch&, Query, Walk, store::StorePosition& p,
                               std::uint16_t& i);

}  // namespace search
