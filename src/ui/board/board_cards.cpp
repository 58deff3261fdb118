#include "ui/board/board_cards.h"

#include <algorithm>
#include <cmath>

#include "domain/card_types.h"

namespace qv {

double roundToWholeUnit(double v) {
    return std::floor(v + 0.5);
}

std::vector<BoardCard> toBoardCards(const std::vector<BoardNode>& nodes) {
    std::vector<BoardCard> cards;
    cards.reserve(nodes.size());
    for (const BoardNode& n : nodes) {
        const PanelSize fallback = defaultPanelSizes(n.type);
        const auto side = [](double stored, double dflt) {
            return std::isfinite(stored) ? std::max(kReadMinCardSide, roundToWholeUnit(stored))
                                         : dflt;
        };
        BoardCard c;
        c.id = n.id;
        c.type = n.type;
        c.position = n.position;
        c.width = side(n.width, fallback.width);
        c.height = side(n.height, fallback.height);
        c.data = n.data.is_object() ? n.data : Json::object();
        cards.push_back(std::move(c));
    }
    return cards;
}

std::vector<BoardNode> fromBoardCards(const std::vector<BoardCard>& cards) {
    std::vector<BoardNode> nodes;
    nodes.reserve(cards.size());
    for (const BoardCard& c : cards) {
        BoardNode n;
        n.id = c.id;
        n.type = c.type.empty() ? std::string(cardType(CardKind::Roster).type) : c.type;
        const PanelSize fallback = defaultPanelSizes(n.type);
        n.position = c.position;
        n.width = std::isfinite(c.width) ? roundToWholeUnit(c.width) : fallback.width;
        n.height = std::isfinite(c.height) ? roundToWholeUnit(c.height) : fallback.height;
        n.data = c.data.is_object() ? c.data : Json::object();
        nodes.push_back(std::move(n));
    }
    return nodes;
}

std::string cardTitle(const BoardNode& node) {
    if (node.data.is_object()) {
        auto it = node.data.find("label");
        if (it != node.data.end() && it->is_string() && !it->get<std::string>().empty())
            return it->get<std::string>();
    }
    return node.type;
}

} // namespace qv
