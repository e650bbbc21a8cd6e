#pragma once

#include <QString>

#include <optional>

namespace marigold {

class SqlSession;

// Runs on the database thread while a file is opened, before any other
// statement: creates the schema in a new file, upgrades an older one, and
// writes the schema version last. All of it is one transaction, so a failure
// leaves the file as it was and the next opening starts again.
void prepareSchema(SqlSession &session);

[[nodiscard]] int readUserVersion(SqlSession &session);

// Why a file from elsewhere may not be opened as ours, or nothing when it may.
// It may hold only our tables, each a plain table with our columns (a file of
// an older version the rules table of its time, and no groups yet), and
// SQLite's own and indexes beside them: no views, triggers, virtual tables or
// computed columns, whose reading runs what the file says. Reads only the
// file's schema; must come before anything else opens the file as ours.
[[nodiscard]] std::optional<QString> foreignSchemaProblem(SqlSession &session);

// Renumbers every rule link a0, a1, ... (global links first, then by scene;
// within each, the former key order reversed), re-keying each link by its
// profile, rule and scene.
void resetLinkOrders(SqlSession &session);

// Splits the one-line rules of an old file into their columns.
void migrateRules(SqlSession &session);

} // namespace marigold
