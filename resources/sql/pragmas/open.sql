-- Applied every time an existing registry is opened.
-- The check reads every page; its report is not examined. The quick form
-- leaves out the cross-check of every index entry, which with the lookup
-- indexes would make each opening grow faster than the registry.
PRAGMA quick_check;
PRAGMA trusted_schema = OFF;
PRAGMA foreign_keys = ON;
-- What a deleted row held is overwritten in the file, not only unlinked:
-- repository logins that older versions kept in URLs leave no trace once
-- their rows are replaced. (Some SQLite builds do this by default.)
PRAGMA secure_delete = ON;
