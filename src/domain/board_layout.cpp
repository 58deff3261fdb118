#include "domain/board_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "domain/card_types.h"
#include "domain/json_text.h"
#include "domain/money.h"

namespace qv {

bool BoardNode::operator==(const BoardNode& o) const {
    const auto sameNumber = [](double a, double b) {
        return a == b || (std::isnan(a) && std::isnan(b));
    };
    return id == o.id && type == o.type && position == o.position && sameNumber(width, o.width) &&
           sameNumber(height, o.height) && data == o.data;
}

namespace {

BoardNode defaultNode(const CardType& card) {
    BoardNode n;
    n.id = card.nodeId;
    n.type = card.type;
    n.position = {card.x, card.y};
    n.width = card.width;
    n.height = card.height;
    n.data = Json{{"label", std::string(card.title)}};
    return n;
}

double numberOr(const Json& obj, const char* key, double fallback) {
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        return fallback;
    return it->get<double>();
}

std::string textOr(const Json& obj, const char* key) {
    if (!obj.is_object())
        return {};
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

std::optional<Json> parseJson(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    Json j = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

std::vector<BoardNode> nodesFromArray(const Json& arr) {
    std::vector<BoardNode> nodes;
    nodes.reserve(arr.size());
    for (const Json& n : arr)
        nodes.push_back(boardNodeFromJson(n));
    return nodes;
}

} // namespace

const std::vector<BoardNode>& defaultBoardNodes() {
    static const std::vector<BoardNode> nodes = [] {
        std::vector<BoardNode> all;
        all.reserve(kCardTypes.size());
        for (const CardType& card : kCardTypes)
            all.push_back(defaultNode(card));
        return all;
    }();
    return nodes;
}

PanelSize defaultPanelSizes(std::string_view type) {
    if (const auto kind = cardKindOf(type)) {
        const CardType& card = cardType(*kind);
        return {card.width, card.height};
    }
    return {};
}

BoardViewport defaultBoardViewport() {
    return {340, 126, 0.488};
}

BoardLayout builtInDefaultLayout() {
    return {defaultBoardNodes(), defaultBoardViewport()};
}

namespace {

// Room kept between a card placed under the others and the lowest of them.
constexpr double kFreePlaceGap = 40;

struct CardRect {
    double left, top, right, bottom;
};

// The card as the board shows it (a size it cannot read takes the type's default);
// none when its place is no number at all.
std::optional<CardRect> rectOf(const BoardNode& n) {
    const PanelSize fallback = defaultPanelSizes(n.type);
    const double w = std::isfinite(n.width) ? n.width : fallback.width;
    const double h = std::isfinite(n.height) ? n.height : fallback.height;
    if (!std::isfinite(n.position.x) || !std::isfinite(n.position.y))
        return std::nullopt;
    return CardRect{n.position.x, n.position.y, n.position.x + w, n.position.y + h};
}

bool overlapsAny(const CardRect& r, const std::vector<BoardNode>& nodes) {
    for (const BoardNode& n : nodes) {
        const auto o = rectOf(n);
        if (o && r.left < o->right && o->left < r.right && r.top < o->bottom && o->top < r.bottom)
            return true;
    }
    return false;
}

// A card the layout lacks goes to its default place when that is free; a layout the user
// arranged may have a card there, and then it goes under all of them, at the left edge of
// the leftmost, where it covers nothing.
BoardNode placedInFreeSpace(BoardNode card, const std::vector<BoardNode>& nodes) {
    const auto own = rectOf(card);
    if (!own || !overlapsAny(*own, nodes))
        return card;
    double left = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    for (const BoardNode& n : nodes) {
        if (const auto r = rectOf(n)) {
            left = std::min(left, r->left);
            bottom = std::max(bottom, r->bottom);
        }
    }
    card.position = {left, bottom + kFreePlaceGap};
    return card;
}

} // namespace

std::vector<BoardNode> completeBoardNodes(std::vector<BoardNode> nodes) {
    std::vector<const BoardNode*> missing;
    for (const BoardNode& def : defaultBoardNodes()) {
        bool present = false;
        for (const BoardNode& n : nodes) {
            if (n.type == def.type) {
                present = true;
                break;
            }
        }
        if (!present)
            missing.push_back(&def);
    }
    for (const BoardNode* def : missing)
        nodes.push_back(placedInFreeSpace(*def, nodes));
    return nodes;
}

BoardNode boardNodeFromJson(const Json& j) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    BoardNode n;
    n.id = textOr(j, "id");
    n.type = textOr(j, "type");
    if (j.is_object()) {
        if (auto it = j.find("position"); it != j.end()) {
            n.position.x = numberOr(*it, "x", 0);
            n.position.y = numberOr(*it, "y", 0);
        }
        if (auto it = j.find("data"); it != j.end() && it->is_object())
            n.data = *it;
    }
    n.width = numberOr(j, "width", nan);
    n.height = numberOr(j, "height", nan);
    return n;
}

Json boardNodeToJson(const BoardNode& n) {
    Json j = Json::object();
    j["id"] = n.id;
    j["type"] = n.type;
    j["position"] = Json{{"x", jsonNumber(n.position.x)}, {"y", jsonNumber(n.position.y)}};
    j["width"] = jsonNumber(n.width);
    j["height"] = jsonNumber(n.height);
    j["data"] = n.data.is_object() ? n.data : Json::object();
    return j;
}

std::optional<BoardViewport> boardViewportFromJson(const Json& j) {
    if (!j.is_object())
        return std::nullopt;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Odd members are kept as NaN: the board then fits the cards instead of using them.
    return BoardViewport{numberOr(j, "x", nan), numberOr(j, "y", nan), numberOr(j, "zoom", nan)};
}

Json boardViewportToJson(const BoardViewport& v) {
    return Json{{"x", jsonNumber(v.x)}, {"y", jsonNumber(v.y)}, {"zoom", jsonNumber(v.zoom)}};
}

Json layoutToJson(const BoardLayout& layout) {
    Json nodes = Json::array();
    for (const BoardNode& n : layout.nodes)
        nodes.push_back(boardNodeToJson(n));
    Json j = Json::object();
    j["nodes"] = std::move(nodes);
    if (layout.viewport)
        j["viewport"] = boardViewportToJson(*layout.viewport);
    return j;
}

std::string writeLayoutText(const BoardLayout& layout) {
    return dumpJson(layoutToJson(layout));
}

BoardLayout readStoredLayout(const std::optional<std::string>& text) {
    BoardLayout layout;
    const auto j = parseJson(text);
    if (!j) {
        layout.nodes = defaultBoardNodes();
        return layout;
    }
    if (j->is_array()) {
        layout.nodes = completeBoardNodes(nodesFromArray(*j));
        return layout;
    }
    if (j->is_object()) {
        auto nodes = j->find("nodes");
        layout.nodes = completeBoardNodes(
            nodes != j->end() && nodes->is_array() ? nodesFromArray(*nodes) : defaultBoardNodes());
        if (auto vp = j->find("viewport"); vp != j->end())
            layout.viewport = boardViewportFromJson(*vp);
        return layout;
    }
    // Valid JSON of another kind (a number, a text): nothing usable was stored.
    layout.nodes = defaultBoardNodes();
    return layout;
}

std::optional<BoardLayout> readDefaultLayoutText(const std::optional<std::string>& text) {
    const auto j = parseJson(text);
    if (!j)
        return std::nullopt;
    if (j->is_array() && !j->empty())
        return BoardLayout{completeBoardNodes(nodesFromArray(*j)), std::nullopt};
    if (j->is_object()) {
        auto nodes = j->find("nodes");
        if (nodes != j->end() && nodes->is_array() && !nodes->empty()) {
            BoardLayout layout{completeBoardNodes(nodesFromArray(*nodes)), std::nullopt};
            if (auto vp = j->find("viewport"); vp != j->end())
                layout.viewport = boardViewportFromJson(*vp);
            return layout;
        }
    }
    return std::nullopt;
}

} // namespace qv
