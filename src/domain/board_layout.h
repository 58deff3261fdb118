#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/monthly_record.h" // Json

namespace qv {

struct BoardPosition {
    double x = 0;
    double y = 0;
    bool operator==(const BoardPosition&) const = default;
};

// One card. Width and height may hold NaN when a stored layout had something that is not
// a number there; the board falls back to the type's default size for those.
struct BoardNode {
    std::string id;
    std::string type;
    BoardPosition position;
    double width = 0;
    double height = 0;
    Json data = Json::object(); // "label" plus whatever older layouts carried
    bool operator==(const BoardNode& o) const;
};

struct BoardViewport {
    double x = 0;
    double y = 0;
    double zoom = 1;
    bool operator==(const BoardViewport&) const = default;
};

struct BoardLayout {
    std::vector<BoardNode> nodes;
    std::optional<BoardViewport> viewport;
    bool operator==(const BoardLayout&) const = default;
};

struct PanelSize {
    double width = 360;
    double height = 360;
};

inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 2.0;

// One node per row of kCardTypes (domain/card_types.h), in its order.
const std::vector<BoardNode>& defaultBoardNodes();
// Default size of a panel type; 360 × 360 for a type this version does not know.
PanelSize defaultPanelSizes(std::string_view type);
BoardViewport defaultBoardViewport();
// Appends, in table order, the default card of every panel type the list lacks.
std::vector<BoardNode> completeBoardNodes(std::vector<BoardNode> nodes);

// Stored node/viewport JSON ↔ records. Reading never throws: missing or odd members read
// as empty texts, 0 positions, NaN sizes and an empty data object.
BoardNode boardNodeFromJson(const Json& j);
Json boardNodeToJson(const BoardNode& n);
std::optional<BoardViewport> boardViewportFromJson(const Json& j);
Json boardViewportToJson(const BoardViewport& v);

// Layout text as stored per workspace: object form, bare-array form, or unreadable
// (→ built-in default nodes, no viewport). Nodes are always completed.
BoardLayout readStoredLayout(const std::optional<std::string>& text);
// {"nodes":[…],"viewport":{…}} without white space; viewport left out when none.
std::string writeLayoutText(const BoardLayout& layout);
Json layoutToJson(const BoardLayout& layout);

// Parses the user's saved default (settings store). None when the text gives no usable
// layout, so the caller falls back to the built-in default.
std::optional<BoardLayout> readDefaultLayoutText(const std::optional<std::string>& text);
BoardLayout builtInDefaultLayout();

} // namespace qv
