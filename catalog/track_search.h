#pragma once
// Finding songs by name: a song matches when every word of the input occurs
// in its search key (title, singer, album, file and folder names, pinyin),
// folded as search_folding.h says. Best matches come first: titles equal to
// the input, then titles that begin with it, then songs with every word in
// the title or singer, then the rest; within each group the library's path
// order holds.

#include "catalog/library.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sonvela::catalog {

// Indexes into library.tracks(), best first. An input without words matches
// every song.
std::vector<std::uint32_t> find_tracks_by_name(const Library& library, std::string_view input);

// The same ranking, only the results [first, first + count); a later page of
// a recent search continues that search.
std::vector<std::uint32_t> find_tracks_page(const Library& library, std::string_view input,
                                            std::size_t first, std::size_t count);

}  // namespace sonvela::catalog
