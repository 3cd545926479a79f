SELECT type FROM pragma_table_list WHERE name = :table COLLATE NOCASE;
