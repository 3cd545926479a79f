/*
 * Copies one package's rows from every action table into memory, and stores them again under a
 * given package id. read and write both visit the eleven per-kind vectors of the tuple with
 * std::apply.
 */
#include "act/package_action_rows.h"

#include "registry/registry_helpers.h"

#include <tuple>

namespace zentor::registry {

std::optional<PackageActionRows> PackageActionRows::read(const PackageRegistry& registry, int packageId)
{
    PackageActionRows result;
    bool readable = true;
    const auto readKind = [&]<class Row>(std::vector<Row>& kindRows) {
        auto selected = registry.actionsTable<Row>().selectChecked(rowsWhere(column::packageId, packageId));
        if (selected)
            kindRows = std::move(*selected);
        else
            readable = false;
    };
    // Every table is queried even after one fails, and any failure makes the whole read empty.
    std::apply([&](auto&... kinds) { (readKind(kinds), ...); }, result.rows);
    if (!readable)
        return std::nullopt;
    return result;
}

bool PackageActionRows::write(const PackageRegistry& registry, int packageId) const
{
    bool stored = true;
    const auto writeKind = [&]<class Row>(const std::vector<Row>& kindRows) {
        for (Row row : kindRows) {
            // The row is a copy, so its package_id can be replaced; action_id is passed to insert
            // as the member left out.
            row.package_id = packageId;
            // insert is evaluated before stored, so every row is still tried after an earlier
            // failure.
            stored = registry.actionsTable<Row>().insert({row}, {}, &Row::action_id).size() == 1 && stored;
        }
    };
    std::apply([&](const auto&... kinds) { (writeKind(kinds), ...); }, rows);
    return stored;
}

} // namespace zentor::registry
