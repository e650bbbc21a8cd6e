# A time limit on a connection is SQLite's progress handler, reached through
# the handle of QtSql's driver (the same system library).
find_package(SQLite3 REQUIRED)
target_link_libraries(App PRIVATE SQLite::SQLite3)
