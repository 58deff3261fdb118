#pragma once

#include <string>
#include <vector>

#include "domain/board_layout.h"

namespace qv {

// Cards never come out of a stored layout narrower or lower than this, even though the grips
// allow heights down to kMinCardHeight: a layout saved with a squashed card opens usable.
inline constexpr double kReadMinCardSide = 220;
inline constexpr double kMinCardWidth = 220;
inline constexpr double kMinCardHeight = 160;
inline constexpr double kMaxCardSide = 4000;

// The board's own copy of one card. Sizes here are always finite whole numbers; the position
// keeps whatever fractions the user left it at.
struct BoardCard {
    std::string id;
    std::string type;
    BoardPosition position;
    double width = 0;
    double height = 0;
    Json data = Json::object();
    bool operator==(const BoardCard&) const = default;
};

// Whole number the way the stored layouts were always rounded: halves go up.
double roundToWholeUnit(double v);

std::vector<BoardCard> toBoardCards(const std::vector<BoardNode>& nodes);
std::vector<BoardNode> fromBoardCards(const std::vector<BoardCard>& cards);

// The title a placeholder shows for a card: its stored label, else its type.
std::string cardTitle(const BoardNode& node);

} // namespace qv
