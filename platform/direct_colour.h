// Direct colour for a terminal that takes 24-bit colour while its terminfo
// type only knows 256 (a COLORTERM of truecolor or 24bit, or the Tc flag,
// beside xterm-256color or tmux-256color): the display is drawn with 256
// colour numbers, and on the way to the terminal the sequences that select
// the numbers standing for the 16 EGA colours become 24-bit ones.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Pairs of whole sequences: each `first` becomes its `second`.
using SequenceMap = std::vector<std::pair<std::string, std::string>>;

// `sgr` (what the terminal's setaf or setab give for colour `number`) with
// its "38;5;N" or "48;5;N" turned into "38;2;R;G;B" or "48;2;R;G;B" of
// 0xRRGGBB `rgb`, the rest kept; empty when `sgr` selects the colour in
// another form.
std::string direct_form(std::string_view sgr, int number, uint32_t rgb);

// `bytes` with, at each ESC, the longest sequence of `map` that starts there
// replaced; every other byte stays as it is.
std::string replace_sequences(std::string_view bytes, const SequenceMap& map);

}  // namespace platform
