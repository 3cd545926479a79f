/*
 * Derives the per-kind tables of Action from each kind's ActionKind description, by alternative
 * index. It also checks at compile time that the loaded kinds' read order and list order are each
 * a permutation of 0 up to the number of loaded kinds.
 */
#include "types/action.h"

#include "types/enum_text.h"

namespace zentor::types {

namespace {

// A table of one value per kind, by alternative index.
template <class Value, class Pick>
std::array<Value, actionKindCount> perKind(Pick pick)
{
    return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        // Each pick gets a default-constructed ActionKind of the alternative at that index, so the
        // array's slots line up with Action::index().
        return std::array<Value, actionKindCount>{pick(ActionKind<std::variant_alternative_t<Index, Action>>())...};
    }(std::make_index_sequence<actionKindCount>());
}

// Loading reads and lists each loaded kind once.
constexpr bool loadOrdersArePermutations()
{
    std::array<int, actionKindCount> reads{};
    std::array<int, actionKindCount> listings{};
    std::size_t loaded = 0;
    forEachActionKind([&]<class Record>(std::type_identity<Record>) {
        if (const auto order = ActionKind<Record>::loading) {
            ++loaded;
            if (order->read >= 0 && std::size_t(order->read) < actionKindCount)
                ++reads[std::size_t(order->read)];
            if (order->listed >= 0 && std::size_t(order->listed) < actionKindCount)
                ++listings[std::size_t(order->listed)];
        }
    });
    for (std::size_t i = 0; i < actionKindCount; ++i) {
        // Each slot below the loaded count needs exactly one kind, and each slot above it needs
        // none. E.g. two kinds that both read at 8 fail, and so does a single loaded kind that
        // reads at 1.
        if (reads[i] != (i < loaded ? 1 : 0) || listings[i] != (i < loaded ? 1 : 0))
            return false;
    }
    return true;
}
static_assert(loadOrdersArePermutations());

// A kind whose description gives no phase has 0 from ActionKindOf.
const std::array<int, actionKindCount> actionPhases = perKind<int>([](auto kind) { return kind.phase; });

const std::array<const char*, actionKindCount> actionTypeNames =
    perKind<const char*>([](auto kind) { return kind.names.record; });

} // namespace

const std::array<QString, actionKindCount> actionKindNames =
    perKind<QString>([](auto kind) { return QString::fromLatin1(kind.names.kind); });

QString actionKindName(const Action& action)
{
    return actionKindNames[action.index()];
}

std::optional<std::size_t> actionKindIndex(const QString& kindName)
{
    return enumFromText<std::size_t>(actionKindNames, kindName);
}

int actionPhase(const Action& action)
{
    return actionPhases[action.index()];
}

const char* actionTypeName(const Action& action)
{
    return actionTypeNames[action.index()];
}

QDebug operator<<(QDebug debug, const Action& action)
{
    debug << QString::fromLatin1(actionTypeName(action));
    return debug;
}

} // namespace zentor::types
