-- Applied once to a newly created registry, before the first schema script.
PRAGMA application_id = 998119892; -- 0x3b7e19d4
PRAGMA foreign_keys = ON;
PRAGMA trusted_schema = OFF;
